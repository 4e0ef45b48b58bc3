// Start-up and exit: the command line, the title and the one way out of the
// program.
#include <cstdio>
#include <cstring>
#include <string>

#include "install/common/install_log.h"
#include "install/common/message_table.h"
#include "install/flow/flow.h"
#include "install/tui/tui.h"
#include "platform/answers.h"
#include "platform/host.h"

// Takes the program from its arguments to its exit: options, unattended answers, screen,
// description, windows, and then either the removal screen or the hand-off and the welcome loop.
// Texts carry ^ codes that code_text resolves from the product settings, so the description is
// read before the title is shown. Normal ends and fatal alerts pass through exit_installer, which
// closes the screen before it writes the log.
const char* const title_text =
    "^s Version ^v Installation\n"
    "Copyright (c) 1994 ^c.  All rights reserved.\n"
    "^k\n"
    "Customer Relations: ^n";

int16_t removal_mode = 0;
char program_path[path_size] = {};

namespace {

// Accepts one leading / or -, so "/del" and "-DEL" both match DEL; an empty argument fails at its
// first character.
bool option_is(const char* argument, const char* name) {
    return (argument[0] == '/' || argument[0] == '-') && equal_ignoring_case(argument + 1, name);
}

// Restores the screen and writes the log when a key script runs out or a
// signal from outside ends the program.
void restore_screen_and_write_log() {
    ui_close();
    log_flush();
}

}  // namespace

void parse_command_line(int count, const char* const vector[]) {
    // Starts at 1 because element 0 is the program's path. Unknown arguments are ignored.
    for (int i = 1; i < count; ++i) {
        const char* argument = vector[i];
        if (!argument) continue;
        if (option_is(argument, "DEL"))
            removal_mode = 1;
        else if (option_is(argument, "LOG"))
            log_enable();
    }
}

// The status is 0 even when fatal_alert leads here.
void exit_installer() {
    ui_close();
    log_flush();
    host::exit_process(0);
}

void fatal_alert(const char* text, question q) {
    alert(text, q);
    exit_installer();
}

const char* code_text(char letter) {
    // Static so that the pointer outlives the call; the next ^d overwrites it.
    static char required[16];
    switch (letter) {
    case 's': return product.name;
    case 'v': return product.version;
    case 'p': return product.product_dir;
    case 'P': return product.suite_dir;
    case 'n': return product.phone;
    case 'N': return product.phone_abroad;
    case 'd':
        std::snprintf(required, sizeof required, "%ld", static_cast<long>(product.required_bytes));
        return required;
    case 'c': return "Tarsivo";
    case 'g': return "Zelwyn Arcadel";
    case 'G': return "PC/TULO";
    // The archive program the disks carry: sfx, reading ZIP with libarchive.
    case 'k': return "Self-extracting ZIP archives by sfx, unpacked with libarchive";
    default: return nullptr;
    }
}

void installer_main(int count, const char* const vector[]) {
    // Kept for start_bootmend, which takes the first three characters, such as "A:\", to find
    // BOOTMEND.EXE.
    copy_text(program_path, sizeof program_path, count > 0 && vector[0] ? vector[0] : "");
    parse_command_line(count, vector);
    std::string refused;
    if (check_answers(&refused) != 0) host::end_unattended(2, refused);
    // The order must match the escape_ constants in the other files, 0 for the first screen up to
    // 3 for abort, which set_escape_question takes.
    static const char* const questions[4] = {
        message_table[msg_escape_first_screen], message_table[msg_escape_main_menu],
        message_table[msg_escape_exit], message_table[msg_escape_abort]};
    // Both are registered before the screen opens, so an end from outside at a later point still
    // restores it.
    host::on_script_end(restore_screen_and_write_log);
    host::on_signal_end(restore_screen_and_write_log);
    set_exit_procedure(exit_installer);
    ui_open(questions, code_text);
    read_install_description();
    create_window(title_window, 0, 0, 80, 6, 1, 1, 7);
    create_window(main_window, 4, 7, 72, 14, 2, 1, 1);
    create_window(status_window, 0, 22, 80, 3, 1, 1, 10);
    select_window(title_window);
    set_centred();
    show_text(title_text);
    // Removal skips the BOOTMEND hand-off and exits whatever the screen returns.
    if (removal_mode) {
        standalone_removal_screen();
        exit_installer();
    }
    bootmend_handoff();
    welcome_loop();
    exit_installer();
}
