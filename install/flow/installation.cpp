// Installation runs: the stand-alone product in its three modes, the suite
// set into the suite's directory, one driver set into a present copy, and
// the launch of the product that ends each of them.
#include <string>

#include "install/common/install_log.h"
#include "install/dialogues/dialogues.h"
#include "install/flow/flow.h"
#include "install/media/media.h"
#include "install/sysconfig/sysconfig.h"
#include "install/tui/tui.h"
#include "platform/host.h"

namespace {

constexpr int escape_abort = 3;

// Status of the installer when KERNEL.EXE cannot take its place.
constexpr int kernel_start_failed = 1;

const char* const loading_product = "\n   Loading ^s...";
const char* const loading_setup = "\n   Loading ^s Setup...";
const char* const loading_suite = "\n   Loading ^g...";

// One beep and the No/Yes menu: true only for a Yes.
bool beep_and_ask_yes(question q) {
    scr_beep();
    return menu_no_yes(q) == 0 && yes_no_answer() == 1;
}

// A copy whose TULO.INI lacks the keys of its installation must not start:
// the run ends here, saying so.
[[noreturn]] void stop_without_settings() {
    set_text_arg(destination_dir);
    fatal_alert(
        "Install could not update the initialization file TULO.INI in ^x, so the installation is "
        "not complete.  Make room on the hard drive, or make TULO.INI writable, and run INSTALL "
        "again.",
        question::settings_not_written);
}

// The closing line of the completion text: how to start the product later.
void show_how_to_start(bool batch_written) {
    if (!batch_written) {
        std::string text = std::string("\nThe batch file ") + product.batch_name +
                           " could not be created.  For subsequent sessions, you may enter ^s by "
                           "changing to the ^x directory and typing \"KERNEL /NOMEM\".";
        show_text(text.c_str());
    } else if (boot_changes_made & boot_change_path) {
        show_text("\nFor subsequent sessions, you may enter ^s by typing \"TRV\" at any command prompt.");
    } else {
        std::string closing =
            "\nFor subsequent sessions, you may enter ^s by changing to the ^x directory and typing "
            "\"TRV\".";
        if (boot_changes_accepted & boot_change_path && boot_files_analysis().path_full)
            closing +=
                "  ^s has not been added to your PATH because it is full: DOS reads at most 127 "
                "characters of the PATH line in your AUTOEXEC.BAT file.";
        show_text(closing.c_str());
    }
}

const char* dos_error_text(int code) {
    switch (code) {
    case dos::error_file_not_found:
    case dos::error_path_not_found: return "not found";
    case dos::error_access_denied: return "access denied";
    default: return "cannot be run";
    }
}

}  // namespace

bool finished_installation = false;

int16_t run_installation(int16_t mode) {
    log_line("mode = %u", static_cast<int>(mode));
    if (mode == mode_fresh || mode == mode_new_directory) {
        if (choose_destination() != 0) return -2;
    }
    set_escape_question(escape_abort);
    run_full_extraction(mode);
    if (mode == mode_new_directory) upgrade_from_previous();
    scr_beep();

    int drivers = check_tulo_drivers();
    if (drivers != 0 && drivers != 1) exit_installer();
    bool reset = drivers == 1;
    // The installation that this run completes reset TULO.INI already.
    if (!reset && mode != mode_fresh && destination_unfinished && tulo_ini_was_reset()) {
        log_line("TULO.INI was reset by the unfinished installation");
        reset = true;
    }
    const bool upgrade_path = mode != mode_fresh && !reset;
    if (update_tulo_ini(upgrade_path ? 0 : 1, 0, 1) != 0) stop_without_settings();
    boot_files_screen();
    // Written last, over its marker, so that it starts the product only once
    // the installation is complete. Without it the product can still be
    // started; the closing line says how.
    const bool batch_written = write_start_batch() == 0;
    if (!batch_written) remove_marker(product.batch_name);  // it would say the copy is unfinished

    clear_window(main_window);
    set_text_arg(destination_dir);
    const char* const ask_questions =
        "We will now ask you a few questions that will help us customize ^s to your computer "
        "configuration.  After that, ^s will automatically launch.";
    if (!users_files_carried_over) {
        // Never "since you upgraded" when the user's files did not all come
        // along; the log names each one.
        std::string text =
            "^s installation has completed, but Install could not carry over all of your files from "
            "your previous version of ^s.";
        if (!upgrade_path) text += std::string("  ") + ask_questions;
        show_text(text.c_str());
    } else if (upgrade_path) {
        show_text(
            "^s installation has completed successfully.  Since you upgraded from a previous version "
            "of ^s, you will be able to skip the configuration portion of the installation process "
            "and proceed directly to ^s.");
    } else {
        show_text((std::string("^s installation has completed successfully.  ") + ask_questions).c_str());
    }
    show_how_to_start(batch_written);
    set_escape_question(escape_abort);
    // Complete now: the markers go once the log is written, also when the
    // user leaves here without starting the product.
    finished_installation = true;
    press_enter(question::installation_complete);
    launch_product(upgrade_path ? loading_product : loading_setup);
}

int16_t install_into_suite() {
    if (locate_suite() != 0) return -2;
    run_set_extraction(product.sets[set_suite], true);
    if (update_tulo_ini(0, 0, 0) != 0) stop_without_settings();
    delete_state_files();
    clear_window(main_window);
    show_text(
        "^s Version ^v has been installed in your ^g directory.  To use ^s simply double-click on "
        "the ^s icon from Deskfold.\n\nWould you like to enter ^g now?");
    if (beep_and_ask_yes(question::enter_suite)) launch_product(loading_suite);
    return 0;
}

int16_t reinstall_drivers(const file_set& set) {
    if (locate_existing_copy(true) != 0) return -2;
    run_set_extraction(set, false);
    int16_t setup_mode = 0;
    if (&set == &product.sets[set_video_drivers]) setup_mode = 4;
    if (&set == &product.sets[set_mouse_drivers]) setup_mode = 5;
    if (update_tulo_ini(1, setup_mode, 1) != 0) stop_without_settings();
    clear_window(main_window);
    show_text(
        "The requested drivers have been installed.  The next time you enter ^s, the Setup program "
        "will be run in order to allow you to reconfigure ^s using the new drivers.\n\nWould you "
        "like to enter ^s now?  Select \"No\" for other installation options.");
    if (beep_and_ask_yes(question::start_product)) launch_product(loading_setup);
    return 0;
}

void launch_product(const char* text) {
    change_dir(destination_dir);
    scr_clear_screen();
    create_window(popup_window, 12, 9, 56, 9, 2, 1, 4);
    show_text(text);
    // The loading text stays on the screen while the kernel loads.
    ui_release();
    log_flush();
    if (finished_installation) remove_unfinished_markers();
    dos::replace_program("KERNEL.EXE", {" "});
    // Still here: the screen and the log are already given up.
    std::string message = std::string("KERNEL.EXE in ") + destination_dir + " " +
                          dos_error_text(dos::last_error()) + "; the product was not started";
    host::exit_with_message(kernel_start_failed, message.c_str());
}
