// The install description reader on any bytes: it accepts or refuses
// naming a line, and what it accepts fits every field and list.
#include <cstring>

#include "install/flow/flow.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Hands the input to parse_install_description as INSTALL.INI and checks the answer. A refusal has
// to carry a message that names a line. After an accepted description fits looks at the fixed
// character fields and list_fits at the string lists, both against text_field_length. Because fits
// uses strnlen, a field without its NUL counts as path_size characters and is not read beyond
// that.
bool fits(const char* field) { return strnlen(field, path_size) <= static_cast<std::size_t>(text_field_length); }

// The number of entries is held against the capacity first, then the length of each entry; an
// empty list passes.
bool list_fits(const std::vector<std::string>& list, std::size_t capacity) {
    if (list.size() > capacity) return false;
    for (const std::string& entry : list)
        if (entry.size() > static_cast<std::size_t>(text_field_length)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comma operator makes the folder first, then loads the profile that names it, and yields
    // true. As a static initialiser this happens for the first input and not again.
    static const bool ready = (std::filesystem::create_directories(fuzz::host_path("c")),
                               fuzz::load_machine("[machine]\ncwd = C:\\\n[drives]\nC = c\n"), true);
    (void)ready;
    fuzz::write_host_file("c/INSTALL.INI", fuzz::text_of(data, size));
    dos::unique_file f(dos::open_file("C:\\INSTALL.INI", "r"));
    fuzz::check(f != nullptr, "the description opens");
    product_settings s;
    char error[160] = {};
    int result = parse_install_description(f.get(), &s, error, sizeof error);
    fuzz::check(result == 0 || result == -1, "0 or -1");
    if (result == -1) {
        fuzz::check(std::strstr(error, "INSTALL.INI cannot be used: line ") != nullptr, "a refusal names its line");
        return 0;
    }
    for (const char* field : {s.name, s.version, s.version_key, s.version_section, s.product_dir, s.suggested_dir,
                              s.suite_dir, s.batch_name, s.time_text, s.state_pattern, s.startup_program, s.phone,
                              s.phone_abroad})
        fuzz::check(fits(field), "a text field within 95 characters");
    fuzz::check(s.archives.size() <= static_cast<std::size_t>(archive_capacity), "archives within capacity");
    for (const archive_entry& a : s.archives)
        fuzz::check(a.name.size() <= static_cast<std::size_t>(text_field_length), "an archive name fits");
    fuzz::check(list_fits(s.disk_names, disk_name_capacity), "disk names fit");
    for (const auto* list : {&s.delete_list, &s.rename_list, &s.keep_list, &s.config_block_list,
                             &s.autoexec_block_list})
        fuzz::check(list_fits(*list, list_capacity), "a list fits");
    for (const file_set& set : s.sets) {
        fuzz::check(list_fits(set.names, list_capacity), "a file set fits");
        // The count is kept apart from the vector, so the parser has to keep the two in step.
        fuzz::check(set.count == static_cast<int16_t>(set.names.size()), "a set counts its names");
        fuzz::check(fits(set.time_text), "a set's time text fits");
    }
    return 0;
}
