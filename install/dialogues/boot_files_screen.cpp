// The boot-file screen: the changes recommended for CONFIG.SYS and
// AUTOEXEC.BAT, which of them to make, whether to add the product to the
// PATH, and what became of them.
#include <algorithm>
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

// Runs the boot-file dialogue from analysis to closing text, with boot_files_screen as the driver.
// The analysis has to come first, because the recommendation bits and the findings are read from
// its results. The questions then turn recommendations into bits of boot_changes_accepted, and
// only after them are the boot files changed and the suggestion copies written. The closing text
// combines the accepted bits with what those two writing steps report, so a failed write is told
// apart from a declined change.
constexpr uint16_t config_changes = boot_change_files | boot_change_buffers;

// The remove line with as many findings as leave the first line of the
// screen and the prompt in view; the rest reads "and others".
std::string fitting_remove_sentence(const boot_analysis& found) {
    const std::vector<std::string>& findings = found.findings;
    // Matches can outnumber the listed findings: with 5 findings and 7 matches even the full list
    // ends in "others".
    const std::size_t matches = static_cast<std::size_t>(found.config_matches + found.autoexec_matches);
    const int last_row = current_window() ? current_window()->height - 1 : 0;
    std::string sentence;
    // Tries the longest list first and drops one finding per round until the text fits. Stopping
    // at 1 keeps the unsigned counter from wrapping. If even one finding is too long, that
    // shortest sentence is returned all the same; with no findings the result is empty.
    for (std::size_t shown = findings.size(); shown >= 1; --shown) {
        sentence = boot_remove_sentence(findings, shown, shown < findings.size() || matches > shown);
        // Measured together with the Enter prompt, since a sentence that fits alone could still
        // push the prompt past the last row.
        if (text_end_row({sentence.c_str(), press_enter_text}) <= last_row) break;
    }
    return sentence;
}

void show_recommendations() {
    clear_window(main_window);
    show_text(
        "It is recommended that the following changes be made to your CONFIG.SYS and AUTOEXEC.BAT "
        "files in order to increase compatibility with ^s:\n\n");
    char number[16];
    if (boot_changes_recommended & boot_change_files) {
        // The setting is a signed 16-bit field; going through uint16_t first prints a stored
        // -25536 as 40000 instead of a huge 32-bit number.
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(static_cast<uint16_t>(product.min_files)));
        set_text_arg(number);
        show_text("   - Increase FILES to ^x.");
    }
    if (boot_changes_recommended & boot_change_buffers) {
        std::snprintf(number, sizeof number, "%u",
                      static_cast<unsigned>(static_cast<uint16_t>(product.min_buffers)));
        // The buffer and the ^x argument are shared with the FILES line, so each value has to be
        // set just before the text that shows it.
        set_text_arg(number);
        show_text("   - Increase BUFFERS to ^x.");
    }
    if (boot_changes_recommended & boot_change_block_list)
        show_text(fitting_remove_sentence(boot_files_analysis()).c_str());
    press_enter(question::suggested_changes);
}

void ask_which_changes() {
    clear_window(main_window);
    show_text(
        "Install can make the recommended changes for you or allow you to make them yourself.  How "
        "do you wish to proceed?");
    const char* const items[] = {message_table[msg_make_all_changes], message_table[msg_no_changes],
                                 message_table[msg_files_buffers_only]};
    // The third item makes sense only when FILES or BUFFERS is recommended. With the block list
    // alone the count is 2, which hides the item and keeps choice 2 from being returned.
    int count = (boot_changes_recommended & config_changes) ? 3 : 2;
    int choice = run_menu(0, 30, 3, count, 0, items, question::boot_changes);
    if (choice < 0) exit_installer();
    // Choice 1 has no branch: boot_changes_accepted keeps the 0 that boot_files_screen gave it.
    if (choice == 0) boot_changes_accepted = boot_changes_recommended;
    // Takes out the block-list bit alone, so a recommendation of FILES plus block list is accepted
    // as FILES, without adding a BUFFERS change that nobody recommended.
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
    // Added with |= because the mask may already hold the answer from ask_which_changes.
    if (yes_no_answer() == 1) boot_changes_accepted |= boot_change_path;
}

struct copy_names {
    const char* copy;
    const char* boot_file;
};
constexpr copy_names config_names{"CONFIG.TRV", "CONFIG.SYS"};
constexpr copy_names autoexec_names{"AUTOEXEC.TRV", "AUTOEXEC.BAT"};

// The suggestion copies that were written, after `lead` ("For your
// convenience, "): both in the words of the text that names both, one with
// the other named as not written. Empty when none was written.
std::string written_copies_text(const std::string& lead, const char* purpose, const boot_suggestion_copies& copies) {
    const char* const closing =
        "  If you experience problems with ^s, you should consider incorporating those suggestions.";
    std::string text;
    if (copies.config && copies.autoexec) {
        text = lead + "the files CONFIG.TRV and AUTOEXEC.TRV have been created for you to " + purpose +
               ".  Those files reflect all of our suggestions." + closing;
    } else if (copies.config || copies.autoexec) {
        // Exactly one flag is set in this branch, so testing config alone settles both which copy
        // was written and which is missing.
        const copy_names& written = copies.config ? config_names : autoexec_names;
        const copy_names& missing = copies.config ? autoexec_names : config_names;
        text = lead + "the file " + written.copy + " has been created for you to " + purpose +
               ".  It reflects our suggestions for " + written.boot_file + "; " + missing.copy +
               " could not be written." + closing;
    }
    // A sentence of its own begins with a capital.
    if ((lead.empty() || lead.back() == '\n') && text.size() > lead.size())
        text[lead.size()] = upper_ascii(text[lead.size()]);
    // With the lead "\n" the character at index 1 is raised, giving "\nThe files"; after "For your
    // convenience, " it stays lower case. When no copy was written the text is still empty, and
    // the size test keeps the index inside it.
    return text;
}

void show_closing(uint16_t accepted, const boot_files_replaced& replaced, const boot_suggestion_copies& copies) {
    const uint16_t without_path = static_cast<uint16_t>(~boot_change_path);
    clear_window(main_window);
    // Reached with 0 only when something was recommended, because boot_files_screen skips the
    // closing otherwise. It returns before the replacement results are looked at.
    if (accepted == 0) {
        std::string text = "You chose not to accept the suggested changes to your system files.  ";
        std::string written = written_copies_text("For your convenience, ", "review", copies);
        text += written.empty() ? "The files CONFIG.TRV and AUTOEXEC.TRV, which would reflect our suggestions, "
                                  "could not be written."
                                : written;
        show_text(text.c_str());
        press_enter(question::changes_declined);
        return;
    }
    // A file that the accepted changes left byte for byte as it was is
    // neither updated nor one that could not be.
    const bool config_failed = !replaced.config && !replaced.config_unchanged;
    const bool autoexec_failed = !replaced.autoexec && !replaced.autoexec_unchanged;
    // The cases run from both files updated, through one updated, to both failed and one failed;
    // what remains for the last branch is that both were unchanged.
    if (replaced.config && replaced.autoexec) {
        show_text(
            "Your system files have been updated.  For reference, the previous contents of those "
            "files have been saved as CONFIG.OLD and AUTOEXEC.OLD.  The changes made will take effect "
            "the next time you boot your system.");
    } else if (replaced.config || replaced.autoexec) {
        const char* updated = replaced.config ? "CONFIG.SYS" : "AUTOEXEC.BAT";
        const char* backup = replaced.config ? "CONFIG.OLD" : "AUTOEXEC.OLD";
        const char* left = replaced.config ? "AUTOEXEC.BAT" : "CONFIG.SYS";
        std::string text = std::string("Your ") + updated +
                           " file has been updated.  For reference, its previous contents have been "
                           "saved as " + backup +
                           ".  The changes made will take effect the next time you boot your system.";
        // Asks about the file that was not updated: if CONFIG.SYS was replaced, only a failed
        // AUTOEXEC.BAT is mentioned, and an unchanged one is passed over in silence.
        if (replaced.config ? autoexec_failed : config_failed)
            text += std::string("\n") + left + " could not be updated and has been left as it was.";
        show_text(text.c_str());
    } else if (config_failed && autoexec_failed) {
        show_text(
            "Install could not update your system files.  CONFIG.SYS and AUTOEXEC.BAT have been left "
            "as they were.");
    } else if (config_failed || autoexec_failed) {
        show_text(config_failed ? "CONFIG.SYS could not be updated and has been left as it was."
                                : "AUTOEXEC.BAT could not be updated and has been left as it was.");
    } else {
        show_text("Your system files already include the changes you accepted and have been left as they were.");
    }
    if (copies.needed) {
        // The PATH answer is masked out because it comes from a separate question. With FILES and
        // block list recommended, accepting FILES and PATH compares FILES against both and counts
        // as a partial acceptance.
        if ((accepted & without_path) != boot_changes_recommended) {
            std::string written =
                written_copies_text("\nBecause you did not accept all suggested changes, ", "examine", copies);
            show_text(written.empty() ? "\nBecause you did not accept all suggested changes, the files "
                                        "CONFIG.TRV and AUTOEXEC.TRV were to be created for you to "
                                        "examine, but they could not be written."
                                      : written.c_str());
        } else {
            show_text(written_copies_text("\n", "examine", copies).c_str());
        }
    }
    press_enter(question::changes_made);
}

}  // namespace

std::string boot_remove_sentence(const std::vector<std::string>& findings, std::size_t shown, bool others) {
    // The default for shown is the largest size_t, so the minimum turns it into the whole list and
    // keeps the end iterator in range.
    std::vector<std::string> items(findings.begin(),
                                   findings.begin() + static_cast<std::ptrdiff_t>(std::min(shown, findings.size())));
    if (others) items.emplace_back("others");
    std::string text = "   - Remove ";
    if (items.size() == 1) return text + items[0] + ".";
    // Joins all items but the last. Findings A, B, C with shown 2 and others set give three items
    // and "A, B, and others."; two items get a space instead of the comma. Writing i + 1 < size()
    // avoids the wrap of size() - 1 on an empty list.
    for (std::size_t i = 0; i + 1 < items.size(); ++i) text += items[i] + (items.size() >= 3 ? ", " : " ");
    if (!items.empty()) text += "and " + items.back();
    return text + ".";
}

void boot_files_screen() {
    // The three masks are shared and outlive this call, so an earlier run's bits have to be
    // cleared before the analysis and the questions add theirs.
    boot_changes_recommended = 0;
    boot_changes_accepted = 0;
    boot_changes_made = 0;
    process_boot_files(0);
    if (boot_changes_recommended) {
        show_recommendations();
        ask_which_changes();
    }
    // Independent of the recommendations: the PATH question can be the only one asked.
    if (!boot_files_analysis().path_entries.empty()) ask_about_path();

    // Stays at its defaults when nothing was accepted; show_closing then returns before reading
    // it.
    boot_files_replaced replaced;
    if (boot_changes_accepted) replaced = make_accepted_boot_changes();
    // A full PATH stays as it is, so that answer changes nothing here; the
    // completion text says why.
    uint16_t accepted = boot_changes_accepted;
    // Only the local copy loses the bit; boot_changes_accepted keeps the user's answer. If PATH
    // was the sole change accepted and nothing was recommended, this leaves 0 and no closing
    // appears.
    if (boot_files_analysis().path_full) accepted = static_cast<uint16_t>(accepted & ~boot_change_path);
    boot_suggestion_copies copies = write_boot_suggestion_copies();

    if (accepted || boot_changes_recommended) show_closing(accepted, replaced, copies);
}
