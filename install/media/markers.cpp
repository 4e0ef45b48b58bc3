// The marker files of an unfinished installation: TULO.BAT, KERNEL.BAT and
// the start batch file print a warning instead of starting the product.
// They are written before the first change to the destination and removed
// only when the installation is complete, so that a copy that is not whole
// cannot be started, and so that the installer knows its own unfinished copy
// when the same installation runs again.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/common/message_table.h"
#include "install/media/media.h"

namespace {

constexpr unsigned any_entry = dos::attr_read_only | dos::attr_hidden | dos::attr_system | dos::attr_directory;

// The text in DOS text mode: every newline a CR LF.
std::string dos_text(const char* text) {
    std::string content;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') content.push_back('\r');
        content.push_back(*p);
    }
    return content;
}

// Whether directory\name holds exactly the warning of the marker files.
bool holds_warning(const char* directory, const char* name) {
    char path[path_size];
    if (!path_inside(path, directory, name, path_use::content, false)) return false;
    std::string expected = dos_text(message_table[msg_abort_warning]);
    dos::unique_file f(dos::open_file(path, "rb"));
    if (!f) return false;
    std::string got(expected.size() + 1, '\0');
    std::size_t read = dos::read_bytes(f.get(), got.data(), got.size());
    return read == expected.size() && got.compare(0, read, expected) == 0;
}

const char* const batch_markers[] = {"TULO.BAT", "KERNEL.BAT"};

// A marker file: its name in the destination and its text.
struct marker {
    const char* name;
    const char* text;
};

// Writes the marker files into the destination together, waiting for the
// disk once; a name that is gone takes none. Whether each was written.
std::vector<bool> write_markers(const std::vector<marker>& markers) {
    std::vector<std::array<char, path_size>> paths(markers.size());
    std::vector<std::string> contents(markers.size());
    std::vector<dos::rewrite_request> requests;
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (!markers[i].name[0] || !path_inside(paths[i].data(), destination_dir, markers[i].name, path_use::entry))
            continue;
        contents[i] = dos_text(markers[i].text);
        dos::rewrite_request request{};
        request.path = paths[i].data();
        request.data = contents[i].data();
        request.size = contents[i].size();
        requests.push_back(request);
        asked.push_back(i);
    }
    dos::rewrite_files(requests.data(), requests.size());
    std::vector<bool> written(markers.size(), false);
    for (std::size_t i = 0; i < requests.size(); ++i) written[asked[i]] = requests[i].error == 0;
    return written;
}

// TULO.BAT, KERNEL.BAT and the start batch file with the warning, and any
// `more` before them; true when one of the first two was written.
bool write_warning_batches(std::vector<marker> more = {}) {
    std::size_t first = more.size();
    for (const char* name : batch_markers) more.push_back({name, message_table[msg_abort_warning]});
    more.push_back({product.batch_name, message_table[msg_abort_warning]});
    std::vector<bool> written = write_markers(more);
    return written[first] || written[first + 1];
}

}  // namespace

bool write_unfinished_markers() {
    bool written = write_warning_batches();
    if (!written) log_line("Couldn't mark %s as unfinished", destination_dir);
    return written;
}

void remove_marker(const char* name) {
    if (!name[0] || !holds_warning(destination_dir, name)) return;
    char path[path_size];
    if (path_inside(path, destination_dir, name, path_use::entry, false)) dos::delete_file(path);
}

void remove_unfinished_markers() {
    // The start batch file first: the last marker to go keeps the copy known.
    remove_marker(product.batch_name);
    for (const char* name : batch_markers) remove_marker(name);
}

void write_abort_markers() {
    write_warning_batches({{"TULO.INI", "standalone = true\n"}});
}

bool holds_unfinished_installation(const char* directory) {
    for (const char* name : batch_markers)
        if (holds_warning(directory, name)) return true;
    return false;
}

bool holds_no_file(const char* directory) {
    unsigned attributes = 0;
    if (dos::get_attributes(directory, &attributes) != 0 || !(attributes & dos::attr_directory)) return false;
    char pattern[path_size];
    path_join(pattern, {directory, "*.*"});
    if (!pattern[0]) return false;
    std::vector<std::string> subdirectories;
    dos::find_data found;
    for (int more = dos::find_first(pattern, any_entry, &found); more == 0; more = dos::find_next(&found)) {
        if (std::strcmp(found.name, ".") == 0 || std::strcmp(found.name, "..") == 0) continue;
        if (found.is_link || !(found.attributes & dos::attr_directory)) return false;
        subdirectories.emplace_back(found.name);
    }
    for (const std::string& name : subdirectories) {
        char path[path_size];
        path_join(path, {directory, name.c_str()});
        if (!path[0] || !holds_no_file(path)) return false;
    }
    return true;
}
