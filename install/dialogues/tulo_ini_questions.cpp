// The questions about TULO.INI: the unknown drivers it names and whether to
// reset it, and the status lines shown while it is written.
#include <string>

#include "install/dialogues/dialogues.h"
#include "install/sysconfig/sysconfig.h"
#include "install/tui/tui.h"

namespace {

// menu_no_yes as a three-way answer: -2 ESC confirmed, 1 Yes, 0 No.
int ask_no_yes(question q) {
    // The menu's own result serves only to detect ESC; which item was chosen is read afterwards
    // through yes_no_answer.
    if (menu_no_yes(q) < 0) return -2;
    return yes_no_answer() == 1 ? 1 : 0;
}

void show_status(const char* text) {
    clear_window(status_window);
    show_text(text);
}

}  // namespace

int update_tulo_ini(int continue_setup, int16_t setup_mode, int standalone) {
    show_status("   Updating Initialization File...");
    int written = write_tulo_keys(continue_setup, setup_mode, standalone);
    if (written == -1) return -1;  // no TULO.INI: the status line stays
    clear_window(status_window);
    // Any other non-zero result also becomes -1, but with the status line cleared, so callers
    // can't tell the two failures apart by the value.
    return written == 0 ? 0 : -1;
}

int check_tulo_drivers() {
    unknown_drivers unknown = find_unknown_drivers();
    // Returns before any window is touched, so a file without unknown drivers causes no visible
    // step.
    if (unknown.count == 0) return 0;

    clear_window(main_window);
    show_text(
        "The initialization file (TULO.INI) for your previous version of ^s references the "
        "following drivers which are unknown to ^s:");
    std::string listed = std::string("\n   ") + unknown.list;
    show_text(listed.c_str());
    show_text(
        "\nSince this release contains updated system files, use of older drivers may lead to "
        "serious problems.  Would you like to reset your TULO.INI file to use only standard "
        "drivers?");
    int answer = ask_no_yes(question::reset_drivers);
    // Both No (0) and a confirmed ESC (-2) already are this function's own return values, so they
    // pass through unchanged here and after the second question.
    if (answer != 1) return answer;

    clear_window(main_window);
    show_text(
        "Replacing your TULO.INI file will cause many of your system preferences, such as screen "
        "blanking, to be reverted to default settings.  Your ^s preferences, account information, "
        "and address book will not be affected.  For reference, your old TULO.INI file will be "
        "saved as TULO.BAK.\n\nAre you sure you want to reset your TULO.INI file?");
    answer = ask_no_yes(question::confirm_reset);
    if (answer != 1) return answer;
    // The reset runs only after two Yes answers. A failed reset gives 0, the same as a declined
    // one, so 1 guarantees that the file was replaced.
    return reset_tulo_ini() == 0 ? 1 : 0;
}

int reset_tulo_ini() {
    show_status("   Resetting Initialization File...");
    int result = restore_default_tulo_ini();
    // Cleared whatever the result, unlike update_tulo_ini, which leaves its line standing when the
    // write returns -1.
    clear_window(status_window);
    return result;
}
