// The layout file: the product settings of the install description, the
// disks and their archives, the six file sets and the lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mkdisks {

// Capacities of the installer's reader; a description beyond them is refused there.
constexpr std::size_t archive_capacity = 20;
constexpr std::size_t disk_capacity = 10;
constexpr std::size_t list_capacity = 64;
constexpr int64_t required_allowance = 198656;  // the reader adds it to every byte count
constexpr int64_t required_limit = INT32_MAX - required_allowance;

extern const char* const set_names[6];

// The text lines of the description, in file order, with their layout keys.
extern const char* const product_text_keys[13];
constexpr int batch_file_text = 7;  // the start batch file's name, upper case

struct disk_plan {
    std::string name;
    std::string label;  // of its diskette image; empty: from the name
    uint64_t capacity = 0;
    bool has_capacity = false;
    int line = 0;
};

struct archive_plan {
    std::string name;
    int disk = 0;  // from 0, as the description counts
    int line = 0;
    std::vector<std::string> entries;  // as the layout names them, normalised
    std::vector<std::string> files;    // stored DOS paths, resolved
};

struct set_plan {
    std::string archive;
    bool has_required = false;
    int64_t required = 0;
    std::string time;
    std::vector<std::string> names;
    int line = 0;
};

struct layout {
    int product_line = 0;  // of its [product] header; 0 when there is none
    std::string text[13];
    bool has_text[13] = {};
    bool has_required = false;
    int64_t required = 0;
    int64_t files = 0, buffers = 0;
    bool has_files = false, has_buffers = false;
    std::vector<disk_plan> disks;
    std::vector<archive_plan> archives;
    set_plan sets[6];
    std::vector<std::string> delete_list, rename_list, keep_list, config_block, autoexec_block;
};

// Reads the layout text; on a refusal gives -1 and "FILE:LINE: cause" in error.
int parse_layout(const std::string& text, const std::string& file_name, layout* l,
                 std::string* error);

}  // namespace mkdisks
