// State the whole installer shares, below every floor that reads it: the
// product settings from the install description and the destination.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/common/file_utils.h"

// ---- Product settings (install_description.cpp) ----------------------------

constexpr int archive_capacity = 20;
constexpr int disk_name_capacity = 10;
constexpr int list_capacity = 64;
constexpr int text_field_length = 95;
constexpr int number_line_length = 15;
constexpr int32_t required_bytes_allowance = 198656;

struct file_set {
    int16_t count = 0;
    int16_t archive_index = 0;
    int32_t required_bytes = 0;
    char time_text[path_size] = {};
    std::vector<std::string> names;
};

struct archive_entry {
    std::string name;
    int16_t disk = 0;
};

// The values index product.sets, and file_set_count is that array's length, so it has to stay one
// above the highest index when a set is added.
enum file_set_index {
    set_video_drivers = 0,
    set_printer_drivers = 1,
    set_mouse_drivers = 2,
    set_suite = 3,
    set_fifth = 4,
    set_sixth = 5,
    file_set_count = 6,
};

struct product_settings {
    char name[path_size] = {};
    char version[path_size] = {};
    char version_key[path_size] = {};
    char version_section[path_size] = {};
    // Put directly behind a drive such as "C:" with nothing in between, so the leading backslash
    // has to be part of the value.
    char product_dir[path_size] = {};
    // The initial entry of choose_destination when a probe file could be created in product_dir on
    // the chosen drive.
    char suggested_dir[path_size] = {};
    char suite_dir[path_size] = {};
    char batch_name[path_size] = {};
    char time_text[path_size] = {};
    char state_pattern[path_size] = {};
    char startup_program[path_size] = {};
    char phone[path_size] = {};
    char phone_abroad[path_size] = {};
    int32_t required_bytes = 0;
    int16_t min_files = 0;
    int16_t min_buffers = 0;
    std::vector<archive_entry> archives;
    std::vector<std::string> disk_names;
    std::vector<std::string> delete_list;
    std::vector<std::string> rename_list;
    std::vector<std::string> keep_list;
    std::vector<std::string> config_block_list;
    std::vector<std::string> autoexec_block_list;
    file_set sets[file_set_count];
    char source_dir[path_size] = {};
    // choose_destination subtracts this from the 63 characters of a DOS path to limit the
    // directory entry: 12 leaves 51 characters, and anything above 60 still leaves 3.
    int16_t longest_set_name = 0;
};

extern product_settings product;

bool file_set_contains(const file_set& set, const char* name);

// ---- Destination (destination.cpp) ------------------------------------------

// Paths with drive and without a trailing backslash.
extern char destination_dir[path_size];
// locate_previous_copy fills this from destination_dir once the check has passed; it needs its own
// buffer because choose_destination writes the new directory over destination_dir.
extern char previous_dir[path_size];
