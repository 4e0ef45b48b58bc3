// The boot-file screen: the changes recommended for CONFIG.SYS and
// AUTOEXEC.BAT, which of them to make, whether to add the product to the
// PATH, and what became of them.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "install/common/message_table.h"
#include "install/common/settings.h"
#include "install/dialogues/dialogues.h"
#include "install/sysconfig/sysconfig.h"
#include "install/tui/tui.h"

namespace {

constexpr uint16_t config_changes = boot_change_files | boot_change_buffers;

void show_recommendations() {
    clear_window(main_window);
    show_text(
        "It is recommended that the following changes be made to your CONFIG.SYS and AUTOEXEC.BAT "
        "files in order to increase compatibility with ^s:\n\n");
    char number[16];
    if (boot_changes_recommended & boot_change_files) {
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(static_cast<uint16_t>(product.min_files)));
        set_text_arg(number);
        show_text("   - Increase FILES to ^x.");
    }
    if (boot_changes_recommended & boot_change_buffers) {
        std::snprintf(number, sizeof number, "%u",
                      static_cast<unsigned>(static_cast<uint16_t>(product.min_buffers)));
        set_text_arg(number);
        show_text("   - Increase BUFFERS to ^x.");
    }
    if (boot_changes_recommended & boot_change_block_list)
        show_text(boot_remove_sentence(boot_files_analysis().findings).c_str());
    press_enter(question::suggested_changes);
}

void ask_which_changes() {
    clear_window(main_window);
    show_text(
        "Install can make the recommended changes for you or allow you to make them yourself.  How "
        "do you wish to proceed?");
    const char* const items[] = {message_table[msg_make_all_changes], message_table[msg_no_changes],
                                 message_table[msg_files_buffers_only]};
    int count = (boot_changes_recommended & config_changes) ? 3 : 2;
    int choice = run_menu(0, 30, 3, count, 0, items, question::boot_changes);
    if (choice < 0) exit_installer();
    if (choice == 0) boot_changes_accepted = boot_changes_recommended;
    if (choice == 2)
        boot_changes_accepted = static_cast<uint16_t>(boot_changes_recommended & ~boot_change_block_list);
}

void ask_about_path() {
    clear_window(main_window);
    show_text(
        "Normally, you will have to change to ^s's directory in order to use ^s.  Would you like to be "
        "able to start up ^s by typing a short command from any directory?\n\nIf you choose \"Yes,\" "
        "^s will be added to the path in your AUTOEXEC.BAT file.  Your path specifies which "
        "directories on your hard drive will be searched for commands that you type.");
    if (menu_yes_no(question::add_to_path) < 0) exit_installer();
    if (yes_no_answer() == 1) boot_changes_accepted |= boot_change_path;
}

void show_closing(bool config_replaced, bool autoexec_replaced, bool copies_written) {
    const uint16_t without_path = static_cast<uint16_t>(~boot_change_path);
    clear_window(main_window);
    if (boot_changes_accepted == 0) {
        show_text(
            "You chose not to accept the suggested changes to your system files.  For your "
            "convenience, the files CONFIG.TRV and AUTOEXEC.TRV have been created for you to review.  "
            "Those files reflect all of our suggestions.  If you experience problems with ^s, you "
            "should consider incorporating those suggestions.");
        press_enter(question::changes_declined);
        return;
    }
    if (config_replaced && autoexec_replaced) {
        show_text(
            "Your system files have been updated.  For reference, the previous contents of those "
            "files have been saved as CONFIG.OLD and AUTOEXEC.OLD.  The changes made will take effect "
            "the next time you boot your system.");
    } else if (config_replaced || autoexec_replaced) {
        const char* updated = config_replaced ? "CONFIG.SYS" : "AUTOEXEC.BAT";
        const char* backup = config_replaced ? "CONFIG.OLD" : "AUTOEXEC.OLD";
        const char* left = config_replaced ? "AUTOEXEC.BAT" : "CONFIG.SYS";
        std::string text = std::string("Your ") + updated +
                           " file has been updated.  For reference, its previous contents have been "
                           "saved as " + backup +
                           ".  The changes made will take effect the next time you boot your system.\n" +
                           left + " could not be updated and has been left as it was.";
        show_text(text.c_str());
    } else {
        show_text(
            "Install could not update your system files.  CONFIG.SYS and AUTOEXEC.BAT have been left "
            "as they were.");
    }
    if ((boot_changes_made & without_path) != boot_changes_recommended) {
        if ((boot_changes_accepted & without_path) != boot_changes_recommended) {
            show_text(
                "\nBecause you did not accept all suggested changes, the files CONFIG.TRV and "
                "AUTOEXEC.TRV have been created for you to examine.  Those files reflect all of our "
                "suggestions.  If you experience problems with ^s, you should consider incorporating "
                "those suggestions.");
        } else if (copies_written) {
            show_text(
                "\nThe files CONFIG.TRV and AUTOEXEC.TRV have been created for you to examine.  Those "
                "files reflect all of our suggestions.  If you experience problems with ^s, you should "
                "consider incorporating those suggestions.");
        }
    }
    press_enter(question::changes_made);
}

}  // namespace

std::string boot_remove_sentence(const std::vector<std::string>& findings) {
    std::string text = "   - Remove ";
    if (findings.size() == 1) return text + findings[0] + ".";
    for (std::size_t i = 0; i + 1 < findings.size(); ++i)
        text += findings[i] + (findings.size() >= 3 ? ", " : " ");
    if (!findings.empty()) text += "and " + findings.back();
    return text + ".";
}

void boot_files_screen() {
    boot_changes_recommended = 0;
    boot_changes_accepted = 0;
    boot_changes_made = 0;
    process_boot_files(0);
    if (boot_changes_recommended) {
        show_recommendations();
        ask_which_changes();
    }
    if (!boot_files_analysis().path_entries.empty()) ask_about_path();

    boot_files_replaced replaced;
    if (boot_changes_accepted) replaced = make_accepted_boot_changes();
    bool copies_written = write_boot_suggestion_copies();

    if (boot_changes_accepted || boot_changes_recommended)
        show_closing(replaced.config, replaced.autoexec, copies_written);
}
