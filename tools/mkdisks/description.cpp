// INSTALL.INI and VERSION.ID as DOS text files, CR LF line ends.
#include "tools/mkdisks/description.h"

#include <vector>

namespace mkdisks {

// Builds both texts as bare values, one per line and without keys, so a value is known only by its
// position and the order of the calls is the format. Lists carry no count; a line END closes each
// one. Both functions return the whole text as a string and write no file.
std::string format_install_description(const layout& l, int64_t required,
                                       const int archive_index[6], const int64_t set_required[6]) {
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\r\n"; };
    auto list = [&line](const std::vector<std::string>& entries) {
        for (const std::string& entry : entries) line(entry);
        line("END");
    };
    for (const std::string& text : l.text) line(text);
    line(std::to_string(required));
    line(std::to_string(l.files));
    line(std::to_string(l.buffers));
    for (const archive_plan& a : l.archives) {
        line(a.name);
        line(std::to_string(a.disk));
    }
    line("END");
    std::vector<std::string> disk_names;
    for (const disk_plan& d : l.disks) disk_names.push_back(d.name);
    list(disk_names);
    list(l.delete_list);
    list(l.rename_list);
    list(l.keep_list);
    list(l.config_block);
    list(l.autoexec_block);
    // Set i takes its values from position i of both arrays and of l.sets, so l.sets needs at
    // least six entries.
    for (int i = 0; i < 6; ++i) {
        line(std::to_string(archive_index[i]));
        line(std::to_string(set_required[i]));
        line(l.sets[i].time);
        list(l.sets[i].names);
    }
    return out;
}

std::string format_version_id(const layout& l, int disk) {
    return l.text[0] + "\r\n" + l.text[1] + "\r\n" + std::to_string(disk) + "\r\n";
}

}  // namespace mkdisks
