// The message table: the program's fixed menu items, escape questions and
// messages, referred to by entry number.
#pragma once

constexpr int message_count = 21;
extern const char* const message_table[message_count];

enum message_entry {
    msg_install_as_suite_application = 0,
    msg_install_as_dos_application = 1,
    msg_reinstall = 2,
    msg_reinstall_into_suite = 3,
    msg_reinstall_video = 4,
    msg_reinstall_printer = 5,
    msg_reinstall_mouse = 6,
    msg_quit = 7,
    msg_install_new_directory = 8,
    msg_replace_original = 9,
    msg_other_options = 10,
    msg_make_all_changes = 11,
    msg_no_changes = 12,
    msg_files_buffers_only = 13,
    msg_escape_first_screen = 14,
    msg_escape_main_menu = 15,
    msg_escape_exit = 16,
    msg_escape_abort = 17,
    msg_not_enough_space = 18,
    msg_abort_warning = 19,
    msg_not_enough_memory = 20,
};
