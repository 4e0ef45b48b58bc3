// The upgrade copy: the user's settings files from the previous version's
// directory into a new installation.
#include <cstring>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/media/media.h"
#include "install/tui/tui.h"

namespace {

constexpr unsigned any_file = dos::attr_read_only | dos::attr_hidden | dos::attr_system;

// The whole file in blocks of copy_block_size, until a block comes back
// short. False when fewer bytes arrived than the directory says it holds.
bool read_whole_file(const char* path, dos::file* source, std::string* bytes) {
    std::vector<char> block(copy_block_size);
    for (;;) {
        std::size_t got = dos::read_bytes(source, block.data(), block.size());
        bytes->append(block.data(), got);
        if (got < block.size()) break;
    }
    dos::find_data entry;
    return dos::find_first(path, any_file, &entry) == 0 && entry.size == bytes->size();
}

}  // namespace

int upgrade_from_previous() {
    select_window(status_window);
    show_text("   Upgrading from previous version...");
    int result = 0;
    for (const std::string& name : product.keep_list)
        if (copy_for_upgrade(name.c_str(), name.c_str()) != 0) result = -1;
    // The list holds old and new names one after the other.
    for (std::size_t i = 0; i + 1 < product.rename_list.size(); i += 2)
        if (copy_for_upgrade(product.rename_list[i].c_str(), product.rename_list[i + 1].c_str()) != 0) result = -1;
    if (result != 0) users_files_carried_over = false;
    clear_window(status_window);
    return result;
}

int copy_for_upgrade(const char* source, const char* target) {
    char from[path_size], to[path_size];
    // Read from the previous copy only and written into the new one only;
    // the target is replaced, never written through a link.
    bool source_usable = path_inside(from, previous_dir, source, path_use::content);
    // A kept name is source and target: logged once.
    bool log_target = source_usable || std::strcmp(source, target) != 0;
    bool target_usable = path_inside(to, destination_dir, target, path_use::entry, log_target);
    if (!source_usable || !target_usable) return 0;
    log_line("Upgrading: %s to %s", from, to);

    dos::unique_file input(dos::open_file(from, "rb"));
    if (!input) {
        log_line("File not found to upgrade: %s", from);
        return 0;
    }
    std::string bytes;
    bool complete = read_whole_file(from, input.get(), &bytes);
    input.reset();
    if (!complete) {
        // What was read is not the user's file; the delivered one stays.
        log_line("Couldn't read %s to upgrade", from);
        return -1;
    }
    // Through a temporary: a full disk never leaves half a file under the
    // user's name.
    if (dos::rewrite_file(to, bytes.data(), bytes.size()) != 0) {
        log_line("Couldn't create %s to upgrade", to);
        return -1;
    }
    return 0;
}
