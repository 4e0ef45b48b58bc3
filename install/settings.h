// State the whole installer shares, below every floor that reads it: the
// product settings from the install description, the destination, the
// message table and the one way out of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/sysconfig/sysconfig.h"

// ---- Message table (installer.cpp) ------------------------------------------

constexpr int message_count = 21;
extern const char* const message_table[message_count];

enum message_entry {
    msg_install_as_suite_application = 0,
    msg_install_as_dos_application = 1,
    msg_reinstall = 2,
    msg_reinstall_into_suite = 3,
    msg_reinstall_video = 4,
    msg_reinstall_printer = 5,
    msg_reinstall_mouse = 6,
    msg_quit = 7,
    msg_install_new_directory = 8,
    msg_replace_original = 9,
    msg_other_options = 10,
    msg_make_all_changes = 11,
    msg_no_changes = 12,
    msg_files_buffers_only = 13,
    msg_escape_first_screen = 14,
    msg_escape_main_menu = 15,
    msg_escape_exit = 16,
    msg_escape_abort = 17,
    msg_not_enough_space = 18,
    msg_abort_warning = 19,
    msg_not_enough_memory = 20,
};

// The one way out: restores the screen, writes the log, exits with 0.
[[noreturn]] void exit_installer();
// The name of a wait (install/tui/tui.h); 0 is a wait without a name.
enum class question : int16_t;
// One alert, then exit_installer.
[[noreturn]] void fatal_alert(const char* text, question q = question{});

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
    char product_dir[path_size] = {};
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
    int16_t longest_set_name = 0;
};

extern product_settings product;

bool file_set_contains(const file_set& set, const char* name);

// ---- Destination (destination.cpp) ------------------------------------------

// Paths with drive and without a trailing backslash.
extern char destination_dir[path_size];
extern char previous_dir[path_size];
