// Stand-alone removal, the saved-state files of a suite install and the
// start batch file.
#include <cstring>

#include "install/common/ini_file.h"
#include "install/common/install_log.h"
#include "install/media/media.h"
#include "install/tui/tui.h"

namespace {

constexpr unsigned any_file =
    dos::attr_read_only | dos::attr_hidden | dos::attr_system;

// The stand-alone copy that remove_standalone_copy has checked; remove_tree
// works only on it and below it. Empty outside a removal.
char removal_root[path_size] = {};

bool is_dot_name(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// "C:", "C:\" and anything that names no directory below a drive's root.
bool is_drive_root(const char* path) {
    return std::strlen(path) < 2 || path[1] != ':' || path[2] == '\0' ||
           (path[2] == '\\' && path[3] == '\0');
}

// A "." or ".." component could climb out of the checked copy.
bool has_dot_component(const char* path) {
    const char* component = path;
    for (const char* p = path;; ++p) {
        if (*p == '\\' || *p == '\0') {
            std::size_t length = static_cast<std::size_t>(p - component);
            if ((length == 1 && component[0] == '.') ||
                (length == 2 && component[0] == '.' && component[1] == '.'))
                return true;
            if (*p == '\0') return false;
            component = p + 1;
        }
    }
}

// Whether directory is the checked copy or lies below it.
bool inside_removal_root(const char* directory) {
    std::size_t length = std::strlen(removal_root);
    if (length == 0 || is_drive_root(directory) || has_dot_component(directory)) return false;
    if (std::strlen(directory) < length) return false;
    char head[path_size];
    copy_text(head, length + 1, directory);
    if (!equal_ignoring_case(head, removal_root)) return false;
    return directory[length] == '\0' || directory[length] == '\\';
}

// The destination as a stand-alone copy that may be erased: no drive root,
// no suite (its TULO.INI says stand-alone). The canonical form comes from
// making it the drive's current directory, so "C:\." is seen as the root.
bool destination_is_removable_copy(char* canonical) {
    if (is_drive_root(destination_dir) || has_dot_component(destination_dir)) return false;
    int drive = upper_ascii(destination_dir[0]) - 'A';
    if (dos::change_directory(destination_dir) != 0 ||
        dos::get_current_directory(drive, canonical, path_size) != 0)
        return false;
    if (is_drive_root(canonical)) return false;
    if (ini_load(destination_dir) != 0) return false;
    bool standalone = ini_get_bool("system", "standalone") != 0;
    ini_discard();
    return standalone;
}

void show_progress(const char* text) {
    select_window(status_window);
    show_text(text);
}

}  // namespace

int16_t remove_standalone_copy() {
    select_window(status_window);
    char canonical[path_size] = {};
    bool removable = destination_is_removable_copy(canonical);
    // No directory to be removed may stay current.
    if (destination_dir[0] != '\0' && destination_dir[1] == ':') {
        char root[4] = {destination_dir[0], ':', '\\', '\0'};
        dos::change_directory(root);
    }
    if (!removable) {
        log_line("Removal refused: %s", destination_dir);
        clear_window(status_window);
        return -1;
    }
    copy_text(removal_root, sizeof removal_root, destination_dir);
    if (entry_is_link(destination_dir)) {
        // A copy that is a link goes as a link: the folder it points to is
        // the user's.
        set_text_arg(destination_dir);
        show_text("   Removing ^x...");
        dos::delete_file(destination_dir);
    } else {
        remove_tree(destination_dir);
    }
    removal_root[0] = '\0';
    clear_window(status_window);
    return 0;
}

void remove_tree(const char* directory) {
    if (!inside_removal_root(directory)) {
        log_line("Removal refused: %s", directory);
        return;
    }
    // Never through a link: what it leads to is no part of the copy.
    if (entry_is_link(directory)) return;
    char pattern[path_size];
    path_join(pattern, {directory, "*.*"});
    if (!pattern[0]) return;
    // DOS deletes the entries of a read-only folder; the host wants it
    // writable first.
    unsigned attributes = 0;
    if (dos::get_attributes(directory, &attributes) == 0 && (attributes & dos::attr_read_only))
        dos::set_attributes(directory, attributes & ~unsigned{dos::attr_read_only});
    dos::find_data found;
    // Links that lead nowhere the drive follows are listed too, so that the
    // copy's folder does not keep what DOS cannot see.
    if (dos::find_first(pattern, any_file | dos::attr_directory | dos::find_hidden_links, &found) != 0) return;
    do {
        if (is_dot_name(found.name)) continue;
        char path[path_size];
        path_join(path, {directory, found.name});
        if (!path[0]) continue;
        set_text_arg(path);
        show_text("   Removing ^x...");
        if (found.is_link) {
            // Removed as a link: what it points to is no part of the copy.
            dos::delete_file(path);
        } else if (found.attributes & dos::attr_directory) {
            remove_tree(path);
            dos::remove_directory(path);
        } else {
            if (found.attributes & dos::attr_read_only)
                dos::set_attributes(path, found.attributes & ~unsigned{dos::attr_read_only});
            dos::delete_file(path);
        }
    } while (dos::find_next(&found) == 0);
}

void delete_state_files() {
    char pattern[path_size];
    if (!path_inside(pattern, destination_dir, product.state_pattern, path_use::entry)) return;
    dos::find_data found;
    if (dos::find_first(pattern, any_file | dos::find_hidden_links, &found) != 0) return;
    do {
        char name[path_size] = "STATE\\";
        append_strings(name, sizeof name, {found.name});
        char path[path_size];
        // A link goes as a link; a read-only file stays.
        if (path_inside(path, destination_dir, name, path_use::entry)) dos::delete_file(path);
    } while (dos::find_next(&found) == 0);
}

int write_start_batch() {
    show_progress("   Creating Batch File...");
    char path[path_size];
    if (!path_inside(path, destination_dir, product.batch_name, path_use::entry) || std::strlen(destination_dir) < 2)
        return -1;
    char text[path_size * 2];
    text[0] = '\0';
    char drive[3] = {destination_dir[0], destination_dir[1], '\0'};
    append_strings(text, sizeof text,
                   {"@ECHO OFF\r\n", drive, "\r\nCD ", destination_dir + 2, "\r\nKERNEL /NOMEM\r\n"});
    if (dos::rewrite_file(path, text, std::strlen(text)) != 0) {
        log_line("Couldn't create %s", path);
        return -1;
    }
    clear_window(status_window);
    return 0;
}
