// Destination selection: the drive and directory of a new copy, the present
// copy, the copy to upgrade from and the suite's directory, each recognised
// by its TULO.INI.
#include <cstring>
#include <string>

#include "install/flow/flow.h"
#include "install/sysconfig/sysconfig.h"
#include "install/tui/tui.h"

char destination_dir[path_size] = {};
char previous_dir[path_size] = {};

namespace {

constexpr char esc_character = 27;
constexpr const char* probe_name = "\\R061270S.TMP";
constexpr int path_field_width = 60;
constexpr int full_path_length = 50;
// A DOS path holds 63 characters: the directory leaves room for the longest
// file name of the sets below it.
constexpr int dos_path_length = 63;
constexpr int shortest_field_length = 3;

// Pieces put one after the other into a path buffer; false (and an empty
// buffer) when they do not fit, so that no cut name is ever touched.
bool concatenate_path(char* dest, std::initializer_list<const char*> pieces) {
    std::string joined;
    for (const char* piece : pieces) joined += piece ? piece : "";
    if (joined.size() > static_cast<std::size_t>(path_size - 1)) {
        dest[0] = '\0';
        return false;
    }
    std::memcpy(dest, joined.c_str(), joined.size() + 1);
    return true;
}

void show_screen(const char* text) {
    clear_window(main_window);
    show_text(text);
}

// check_tulo_ini of the destination; an empty entry holds no installation
// (it would name a file of the current directory).
int check_destination() { return destination_dir[0] ? check_tulo_ini() : -1; }

// Takes a drive: the one qualifying drive after a key, or one from the menu.
// 0 with the drive name in drive, or -2 after a confirmed ESC.
int16_t choose_drive(char* drive, std::size_t drive_size) {
    clear_window(main_window);
    int count = list_drives(false);
    if (count == 0)
        fatal_alert(
            "None of the hard drives in your system has enough free space to hold ^s.  The "
            "installation process requires a drive with at least ^d bytes free.  Delete unused "
            "files and try again.",
            question::no_drive_space);
    if (count == 1) {
        set_text_arg(drive_list[0]);
        show_text(
            "^s has determined that drive ^x is the only hard drive in your system that contains "
            "enough free space to hold ^s.\n\nPress any key to continue.");
        while (get_key(question::only_drive) == esc_character)
            if (ask_escape_question()) return -2;
        copy_text(drive, drive_size, drive_list[0]);
        return 0;
    }
    show_text(
        "^s has determined that the following hard drives exist in your system and have enough "
        "free space available for our software.  Please select the drive on which you would like "
        "to install ^s:");
    const char* items[drive_list_capacity];
    for (int i = 0; i < count; ++i) items[i] = drive_list[i];
    int chosen = run_menu(0, 5, 5, count, 0, items, question::destination_drive);
    if (chosen < 0) return -2;
    copy_text(drive, drive_size, drive_list[chosen]);
    return 0;
}

// Whether the default product directory exists on the drive: a probe file
// can be created in it.
bool default_directory_exists(const char* drive) {
    char probe[path_size];
    if (!concatenate_path(probe, {drive, product.product_dir, probe_name})) return false;
    dos::file* f = dos::open_file(probe, "w");
    if (!f) return false;
    dos::close_file(f);
    dos::delete_file(probe);
    return true;
}

// The alert for a directory that choose_destination cannot create.
void refuse_existing_directory() {
    if (check_destination() != 0) {
        alert("A directory by that name already exists.  Please choose another.",
              question::directory_exists);
    } else if (!tulo_check.standalone) {
        alert(
            "That is your ^g directory.  If you wish to install ^s there, press ESC twice to "
            "return to the first screen and indicate, when asked, that you are a ^g user.",
            question::suite_in_directory);
    } else if (tulo_check.found_version[0] != '\0') {
        set_text_arg(tulo_check.found_version);
        alert(
            "Version ^x of ^s is in the directory that you specified.  To reinstall Version ^v "
            "there, press ESC twice and indicate, when asked, that you have installed ^s before.",
            question::version_in_directory);
    } else {
        alert(
            "A previous version of ^s is in that directory.  If you wish to install Version ^v "
            "there, press ESC twice and indicate, when asked, that you have installed ^s before.",
            question::previous_version_in_directory);
    }
}

// The full-path field of the screens that look for an installation: shows
// the message and sets the destination from the entry. entry holds the
// field's initial text and keeps the last entry for the next round.
int16_t ask_full_path(const char* message, char* entry, question q) {
    show_screen(message);
    if (edit_line(1, 0, path_field_width, full_path_length, entry, q) != 0) return -2;
    copy_text(entry, path_size, input_line());
    upper_case(entry);
    copy_text(destination_dir, sizeof destination_dir, entry);
    strip_trailing_backslash(destination_dir);
    return 0;
}

// The first guess: the usual directory on C:, also the first initial text.
void start_on_drive_c(char* entry, const char* usual_dir) {
    if (!concatenate_path(entry, {"C:", usual_dir})) copy_text(entry, path_size, "C:\\");
    copy_text(destination_dir, sizeof destination_dir, entry);
}

}  // namespace

int16_t choose_destination() {
    char drive[3];
    if (choose_drive(drive, sizeof drive) != 0) return -2;

    const bool suggested = default_directory_exists(drive);
    char initial[path_size];
    copy_text(initial, sizeof initial, suggested ? product.suggested_dir : product.product_dir);
    int max_len = dos_path_length - product.longest_set_name;
    if (max_len < shortest_field_length) max_len = shortest_field_length;

    for (;;) {
        show_screen(suggested
                        ? "Since you already have a directory called ^p on the designated drive, "
                          "a different directory name has been suggested below.  Press Enter to "
                          "accept the suggestion, or make changes as needed."
                        : "^s normally installs itself in a directory called ^p.  If you would "
                          "like to install ^s in a different directory, enter the path below:");
        if (edit_line(1, 1, path_field_width, max_len, initial, question::new_directory) != 0) return -2;
        if (std::strlen(input_line()) < 2) {
            alert("You must enter at least one character for the directory name.",
                  question::empty_directory_name);
            continue;
        }
        copy_text(initial, sizeof initial, input_line());
        upper_case(initial);
        if (!concatenate_path(destination_dir, {drive, initial})) {
            refuse_existing_directory();  // an empty destination: the "already exists" alert
            continue;
        }
        strip_trailing_backslash(destination_dir);

        // The root as the drive's current directory, so that no current
        // directory keeps an empty destination from being removed and made
        // again: an existing empty directory is accepted.
        char root[4] = {drive[0], ':', '\\', '\0'};
        dos::change_directory(root);
        dos::remove_directory(destination_dir);
        if (make_dir_path(destination_dir) == 0) {
            create_product_tree();
            return 0;
        }
        refuse_existing_directory();
    }
}

int16_t locate_existing_copy(bool version_test) {
    char entry[path_size];
    start_on_drive_c(entry, product.product_dir);
    for (;;) {
        if (ask_full_path(
                "^s is usually installed on the C: drive in a directory called ^p.  If your "
                "present copy of ^s is located there, simply press Enter now.  Otherwise, enter "
                "the appropriate path below:",
                entry, question::existing_copy) != 0)
            return -2;
        if (check_destination() != 0)
            alert("^s is not in the directory that you specified.  Please review your selection.",
                  question::copy_not_found);
        else if (!tulo_check.standalone)
            alert(
                "The given directory contains ^g, not a stand-alone version of ^s.  Please review "
                "your selection.",
                question::copy_is_suite);
        else if (version_test && !equal_ignoring_case(tulo_check.found_version, product.version))
            alert(
                "The directory you specified contains a version of ^s other than ^v.  It is not "
                "compatible with this software.  Please make another selection.",
                question::copy_other_version);
        else
            return 0;
    }
}

int16_t locate_previous_copy() {
    char entry[path_size];
    start_on_drive_c(entry, product.product_dir);
    for (;;) {
        if (ask_full_path(
                "You have indicated that you wish to install ^s version ^v in a new directory.\n\n"
                "^s will retain your preferences, address book, communications settings, account "
                "information, and other customized options from your previous copy of the "
                "software.\n\nPlease enter the path of the ^s software you currently use below.  "
                "It will not be modified in any way.",
                entry, question::previous_copy) != 0)
            return -2;
        if (check_destination() == 0) {
            copy_text(previous_dir, sizeof previous_dir, destination_dir);
            return 0;
        }
        alert("^s is not in the directory that you specified.  Please review your selection.",
              question::previous_copy_not_found);
    }
}

int16_t locate_suite() {
    char entry[path_size];
    start_on_drive_c(entry, product.suite_dir);
    for (;;) {
        if (ask_full_path(
                "^g is usually installed on the C: drive in a directory called ^P.  If your "
                "present copy of ^g is located there, simply press Enter now.  Otherwise, enter "
                "the appropriate path below:",
                entry, question::suite_directory) != 0)
            return -2;
        if (check_destination() != 0)
            alert("^g is not in the directory that you specified.  Please review your selection.",
                  question::suite_not_found);
        else if (tulo_check.standalone)
            alert(
                "The directory that you specified contains a stand-alone application, not the full "
                "^g package.  Please verify that you have given the correct directory.",
                question::suite_is_standalone);
        else if (!tulo_check.kernel_present)
            alert(
                "The directory that you specified contains a version of ^g that is not compatible "
                "with ^s Version ^v.  You will have to upgrade your ^g software to install ^s.",
                question::suite_incompatible);
        else
            return 0;
    }
}

void create_product_tree() {
    for (const char* name : {"SYSTEM", "STATE", "DOCUMENT", "DOWNLOAD", "SYSTEM\\SPOOL"}) {
        char path[path_size];
        path_join(path, {destination_dir, name});
        if (path[0]) dos::make_directory(path);  // an existing one is passed over
    }
}
