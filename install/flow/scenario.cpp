// The scenario screens: welcome loop, first question, suite question and
// hosting menu, re-install menu, new-or-replace menu and the removal screen.
#include "install/common/message_table.h"
#include "install/flow/flow.h"
#include "install/media/media.h"
#include "install/tui/tui.h"

// Asks what kind of installation is wanted and starts the matching run. The screens report by
// value: 0 means done, and -2 means that the user stepped back or declined. The welcome loop
// starts again on anything but 0, whereas the re-install menu drops the results of its runs and
// shows itself again until Quit or Esc. suite_hosted carries the hosting choice from the suite
// question to the welcome loop, and the question shown on Esc is set anew as the user moves
// between levels.
int16_t suite_hosted = 0;

namespace {

constexpr int escape_first_screen = 0;
constexpr int escape_main_menu = 1;
constexpr int escape_exit = 2;

void show_screen(const char* text) {
    clear_window(main_window);
    show_text(text);
}

}  // namespace

// Returns only when a path ends with 0, after which installer_main exits. A run that launches the
// product does not come back here at all.
void welcome_loop() {
    for (;;) {
        set_escape_question(escape_exit);
        show_screen(
            "Welcome to the ^s installation program!  This one-time process will install ^s on "
            "your hard drive according to your personal preferences.  Take the time to answer the "
            "following simple questions about your computer, and you'll be online in less than 15 "
            "minutes.\n\nOur Customer Relations staff is available to assist you if you have "
            "difficulty installing ^s.  Dial ^n (or ^N if you live outside the continental United "
            "States), to speak to a Technical Services Representative.");
        press_enter(question::welcome);

        // From here Esc offers the way back to the first screen instead of leaving the program,
        // which matches the continue below.
        set_escape_question(escape_first_screen);
        show_screen(
            "During this installation process you will be presented with several menus.  Use the "
            "Up/Down cursor keys to highlight the appropriate response to each, then press Enter "
            "to register your selection.  If at any time you realize that you've made a mistake, "
            "press the ESC key to return to the first screen.\n\nHave you installed ^s before on "
            "this computer?  Answer \"Yes\" if any version of ^s is currently on your hard drive.");
        // A negative result means Esc. The choice itself is read afterwards through yes_no_answer,
        // where 1 is Yes.
        if (menu_no_yes(question::first_question) < 0) continue;

        int16_t result;
        if (yes_no_answer() == 1) {
            result = reinstall_menu();
        } else {
            // Cleared first because ask_suite_present leaves it alone when the answer is No;
            // otherwise a choice from an earlier round of the loop would still count.
            suite_hosted = 0;
            if (ask_suite_present() != 0) continue;
            result = suite_hosted == 0 ? run_installation(mode_fresh) : install_into_suite();
        }
        if (result == 0) return;
    }
}

// Returns 0 once the questions are answered, whether or not the suite is present; the hosting
// choice is left in suite_hosted. Esc at either menu gives -2.
int16_t ask_suite_present() {
    show_screen(
        "^g (tm) is a suite of applications based on the ^G (tm) operating system.  The ^s "
        "software was developed as a ^G application but does not require ^g to be used.  Do you "
        "have ^g installed on your hard drive?");
    if (menu_no_yes(question::suite_present) < 0) return -2;
    if (yes_no_answer() != 1) return 0;

    show_screen(
        "^s may be used as an application launched from the command line like most DOS programs, "
        "or it may be used within ^g as a ^G application.  Installing ^s as a ^G application will "
        "save disk space and allow you to use ^s and other ^g applications simultaneously.  Please "
        "indicate how you would like ^s to be installed on your system.");
    const char* items[] = {message_table[msg_install_as_suite_application],
                           message_table[msg_install_as_dos_application]};
    int chosen = run_menu(0, 45, 2, 2, 0, items, question::hosting);
    if (chosen < 0) return -2;
    // The suite application is item 0 and the DOS application item 1, so 1 - 0 = 1 means hosted by
    // the suite and 1 - 1 = 0 means stand-alone.
    suite_hosted = static_cast<int16_t>(1 - chosen);
    return 0;
}

// Quit returns 0 and so ends the installer through the welcome loop, while Esc returns -2 and
// leads back to the welcome screen.
int16_t reinstall_menu() {
    for (;;) {
        clear_window(main_window);
        disarm_attention_tone();
        show_text(
            "You indicated that you have previously installed ^s on this computer.  Please select "
            "one of the following installation options:");
        // Set in every round, because the actions below change it and then come back to this menu.
        set_escape_question(escape_first_screen);
        const char* items[6];
        // The six message numbers must be consecutive from msg_reinstall, since both this loop and
        // the switch below add the item number to it.
        for (int i = 0; i < 6; ++i) items[i] = message_table[msg_reinstall + i];
        int chosen = run_menu(0, 56, 6, 6, 0, items, question::reinstall_options);
        if (chosen < 0) return -2;
        switch (msg_reinstall + chosen) {
        case msg_reinstall:
            set_escape_question(escape_main_menu);
            // The result is not used: after a declined or finished action the menu simply appears
            // again.
            new_or_replace_menu();
            break;
        case msg_reinstall_into_suite:
            set_escape_question(escape_main_menu);
            install_into_suite();
            break;
        case msg_reinstall_video:
        case msg_reinstall_printer:
        case msg_reinstall_mouse:
            set_escape_question(escape_main_menu);
            // The driver items start at index 2, and their file sets must follow set_video_drivers
            // in the same order. Item 3, for example, takes set_video_drivers + 1.
            reinstall_drivers(product.sets[set_video_drivers + (chosen - 2)]);
            break;
        default:  // Quit
            return 0;
        }
    }
}

int16_t new_or_replace_menu() {
    show_screen(
        "You may elect to replace your existing version of ^s or install the new version in a "
        "directory of its own.\n\nWARNING!  We recommend installing in a new directory so that "
        "your original working version of ^s can still be used to communicate with Customer "
        "Relations should you have difficulty setting up Version ^v.");
    const char* items[3];
    for (int i = 0; i < 3; ++i) items[i] = message_table[msg_install_new_directory + i];
    int chosen = run_menu(0, 50, 3, 3, 0, items, question::new_or_replace);
    switch (chosen) {
    case 0:
        // The previous copy is located before the run, which then asks for the new directory
        // itself and brings over the user's files with upgrade_from_previous.
        if (locate_previous_copy() != 0) return -2;
        return run_installation(mode_new_directory);
    case 1:
        // In mode_replace run_installation does not ask for a destination, so the copy must be
        // located and its directory tree made before it starts.
        if (locate_existing_copy(false) != 0) return -2;
        clear_window(main_window);
        create_product_tree();
        return run_installation(mode_replace);
    case 2:
        return 0;
    default:
        return -2;
    }
}

// Esc and No both return -2 before anything is located or erased; only a Yes goes on.
int16_t standalone_removal_screen() {
    show_screen(
        "This option allows you to remove a stand-alone version of ^s after you have added ^s to "
        "your ^g directory, in order to save valuable disk space.\n\nWARNING!  This process will "
        "erase all files in your ^s directory and its sub-directories.  Move any important "
        "personal files to a safe place before using this feature.\n\nDo you wish to continue?");
    if (menu_no_yes(question::remove_copy) < 0 || yes_no_answer() != 1) return -2;
    if (locate_existing_copy(false) != 0) return -2;
    clear_window(main_window);
    remove_standalone_copy();
    // Comes last because DOS removes a directory only when it is empty.
    dos::remove_directory(destination_dir);
    return 0;
}
