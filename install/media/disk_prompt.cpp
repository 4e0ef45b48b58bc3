// Install-disk verification: the swap prompt and the check of the inserted
// disk by its identity file VERSION.ID.
#include <string>

#include "install/settings.h"
#include "install/media/media.h"
#include "install/tui/tui.h"

int16_t current_disk = 0;

namespace {

// VERSION.ID: product name, product version, disk number.
struct disk_identity {
    char product_name[path_size] = {};
    char version[path_size] = {};
    int32_t disk_number = 0;
};

// One line with its trailing blanks removed and cut to limit characters; a
// missing line reads as empty. Longer lines stay one line, so a long first
// line cannot shift the next ones.
std::string identity_line(dos::file* f, std::size_t limit) {
    std::string line;
    if (!read_physical_line(line, f)) return std::string();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.size() > limit) line.resize(limit);
    return line;
}

// Reads VERSION.ID of the current directory; false when it cannot be opened.
bool read_disk_identity(disk_identity* identity) {
    dos::unique_file f(dos::open_file("VERSION.ID", "r"));
    if (!f) return false;
    copy_text(identity->product_name, sizeof identity->product_name,
              identity_line(f.get(), text_field_length).c_str());
    copy_text(identity->version, sizeof identity->version,
              identity_line(f.get(), text_field_length).c_str());
    identity->disk_number = parse_long(identity_line(f.get(), number_line_length).c_str());
    return true;
}

// The first refusal that applies to the inserted disk, or null for disk n.
const char* disk_refusal(int16_t n) {
    disk_identity identity;
    if (!read_disk_identity(&identity))
        return "This is not an Install disk for ^s.  Please insert ^x.";
    if (!equal_ignoring_case(identity.product_name, product.name))
        return "This Install disk is for the wrong software.  Please insert ^x for ^s.";
    if (!equal_ignoring_case(identity.version, product.version))
        return "This Install disk is for the wrong version of ^s.  Please insert Version ^v ^x.";
    if (identity.disk_number != n)
        return "You have inserted the wrong Install disk.  Please verify that ^x is in the drive.";
    return nullptr;
}

// Shows the alert until a key other than ESC dismisses it (0), or ESC is
// confirmed by the escape question (-2).
int alert_until_dismissed(const char* text) {
    for (;;) {
        if (alert(text) != -2) return 0;
        if (ask_escape_question()) return -2;
    }
}

}  // namespace

int16_t prompt_for_disk(int16_t n) {
    if (n == current_disk) return 0;
    bool named = n >= 0 && static_cast<std::size_t>(n) < product.disk_names.size();
    set_text_arg(named ? product.disk_names[static_cast<std::size_t>(n)].c_str() : "");

    const char* swap = "Please remove the current Install disk and replace it with ^x.";
    if (alert_until_dismissed(swap) != 0) return -2;
    change_dir(product.source_dir);  // a failure is ignored: the identity check still decides

    while (n != current_disk) {
        const char* refusal = disk_refusal(n);
        if (!refusal) {
            current_disk = n;
            break;
        }
        if (alert_until_dismissed(refusal) != 0) return -2;
    }
    return 0;
}
