// Install-disk verification: the swap prompt and the check of the inserted
// disk by its identity file VERSION.ID.
#include <string>

#include "install/common/settings.h"
#include "install/media/media.h"
#include "install/tui/tui.h"
#include "platform/answers.h"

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
    if (!read_physical_line(line, f, line_size - 1)) return std::string();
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

struct refusal {
    const char* text;  // null: the disk asked for is in the drive
    question name;
};

// The first refusal that applies to the inserted disk.
refusal disk_refusal(int16_t n) {
    disk_identity identity;
    if (!read_disk_identity(&identity))
        return {"This is not an Install disk for ^s.  Please insert ^x.", question::not_an_install_disk};
    if (!equal_ignoring_case(identity.product_name, product.name))
        return {"This Install disk is for the wrong software.  Please insert ^x for ^s.",
                question::wrong_software};
    if (!equal_ignoring_case(identity.version, product.version))
        return {"This Install disk is for the wrong version of ^s.  Please insert Version ^v ^x.",
                question::wrong_version};
    if (identity.disk_number != n)
        return {"You have inserted the wrong Install disk.  Please verify that ^x is in the drive.",
                question::wrong_disk};
    return {nullptr, question::unnamed};
}

// Shows the alert until a key other than ESC dismisses it (0), or ESC is
// confirmed by the escape question (-2).
int alert_until_dismissed(const char* text, question q) {
    for (;;) {
        if (alert(text, q) != -2) return 0;
        if (ask_escape_question()) return -2;
    }
}

}  // namespace

int16_t prompt_for_disk(int16_t n) {
    if (n == current_disk) return 0;
    bool named = n >= 0 && static_cast<std::size_t>(n) < product.disk_names.size();
    set_text_arg(named ? product.disk_names[static_cast<std::size_t>(n)].c_str() : "");

    const char* swap = "Please remove the current Install disk and replace it with ^x.";
    if (alert_until_dismissed(swap, question::disk_swap) != 0) return -2;
    change_dir(product.source_dir);  // a failure is ignored: the identity check still decides

    // Unattended, every medium is tried once; then the run ends, never loops.
    int media_tried = 0;
    while (n != current_disk) {
        refusal found = disk_refusal(n);
        if (!found.text) {
            current_disk = n;
            break;
        }
        if (disk_swaps_automatic() && ++media_tried >= host::swappable_media_count())
            end_at_alert(found.text, found.name, 3);
        if (alert_until_dismissed(found.text, found.name) != 0) return -2;
    }
    return 0;
}
