// First-run hand-off: starts BOOTMEND once per machine and acts on the
// status it leaves in C:\BOOTMEND.TRV.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "install/flow/flow.h"
#include "install/tui/tui.h"

namespace {

constexpr const char* status_path = "C:\\BOOTMEND.TRV";
constexpr const char* error_copy_path = "c:\\bootmend.err";
constexpr int escape_exit = 2;

const char* const reboot_text_added_line =
    "Thank you for trying Tarsivo!  In order to run Tarsivo we have added a line to your MS-DOS "
    "\"CONFIG.SYS\" file (your previous version is saved as \"CONFIG.AAA\").  Please use the "
    "following instructions to continue:\n\n1) Remove the Tarsivo 1.6 Install Disk\n2) Reboot "
    "your computer by pressing the reset button \n   (or by pressing Ctrl-Alt-Del keys at the "
    "same time) \n3) Repeat installation.  \n   (Re-insert the Tarsivo Install Disk.)";

const char* const reboot_text_version_table =
    "Thank you for trying Tarsivo!  In order to run Tarsivo we have updated your setver table.  "
    "Please use the following instructions to make Tarsivo compatible with your version of "
    "MS-DOS.\n\n1) Remove the Tarsivo 1.6 Install Disk\n2) Reboot your computer by pressing the "
    "reset button\n   (or by pressing Ctrl-Alt-Del keys at the same time)\n3) Repeat "
    "installation.  \n   (Re-insert the Tarsivo Install Disk.)";

const char* const unexpected_error_text =
    "An unexpected error has occurred.\n\nSee C:\\BOOTMEND.ERR for more information.\n\nOur "
    "Customer Relations staff is available to assist you if you have difficulty installing ^s.  "
    "Dial ^n (or ^N if you live outside the continental United States), to speak to a Technical "
    "Services Representative.";

void start_bootmend() {
    write_status_file("Pending");
    char bootmend_path[path_size] = {};
    std::memcpy(bootmend_path, program_path, std::min<std::size_t>(3, std::strlen(program_path)));
    append_strings(bootmend_path, sizeof bootmend_path, {"BOOTMEND.EXE"});
    set_escape_question(escape_exit);
    clear_window(main_window);
    dos::child_result result{};
    int error_number = 0;
    if (dos::run_program(bootmend_path, {bootmend_path}, &result, &error_number) != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "ERROR spawning \"%s\", errno = %d", bootmend_path,
                      error_number);
        write_status_file(text);
    }
}

// The first character of the status file; -1 when it is empty or unreadable.
int read_status_character() {
    dos::unique_file f(dos::open_file(status_path, "r"));
    return f ? dos::read_char(f.get()) : -1;
}

[[noreturn]] void show_and_exit(const char* text, question q) {
    show_text(text);
    press_enter(q);
    exit_installer();
}

}  // namespace

int write_status_file(const char* text) {
    dos::unique_file f(dos::open_file(status_path, "w"));
    if (!f) return -1;
    dos::write_text(f.get(), text);
    return 0;
}

void bootmend_handoff() {
    if (!file_exists(status_path)) start_bootmend();
    int status = read_status_character();
    set_escape_question(escape_exit);
    switch (status) {
    case 'U':
        write_status_file("Complete");
        clear_window(main_window);
        show_and_exit(reboot_text_added_line, question::config_reboot);
    case 'R':
        write_status_file("Complete");
        select_window(main_window);  // the title window is current when BOOTMEND did not run now
        show_and_exit(reboot_text_version_table, question::setver_reboot);
    case 'C':
    case 'N':
        return;
    default:
        // An unusable status (also one that cannot be read) is kept for the
        // user under another name, and the next run starts over.
        clear_window(main_window);
        if (file_exists(error_copy_path)) dos::delete_file(error_copy_path);
        if (dos::rename_file("c:\\bootmend.trv", error_copy_path) != 0) {
            // The error copy cannot be replaced (read-only, say): the status
            // goes all the same, so that this error is shown once and the
            // next run starts BOOTMEND again.
            dos::delete_file(status_path);
        }
        show_and_exit(unexpected_error_text, question::bootmend_error);
    }
}
