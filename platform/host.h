// Start-up and end of a program on the host: host options, the machine
// profile, key scripts, screen dumps and the presenter.
#pragma once

#include <string>
#include <vector>

namespace host {

// Consumes the host options (those starting with "--"), loads the machine
// profile (from --machine, else the one a parent handed down), starts the
// key source and the presenter. Returns the DOS argument vector: element 0 is
// the program's own DOS path, the rest are the remaining arguments. A bad
// option or profile prints one line on standard error and exits with 2;
// --help (or -h) and --version print and exit with 0. `help_text` is the
// program's own part of --help: the DOS arguments after the program name on
// the usage line, then what it does and its exit statuses; the host options
// follow it.
// `own_options` are host options of this program alone, each taking a value
// like --machine ("--NAME VALUE" or "--NAME=VALUE", before or between the DOS
// arguments); their value is stored when given. The program's help text
// describes them.
// Without a machine profile from --machine or a parent, drive C: is the
// current folder and one line on standard error says so, ending with
// `default_machine_hint` in brackets when there is one.
struct program_option {
    const char* name;    // with its dashes, e.g. "--archive"
    std::string* value;
};
std::vector<std::string> start(int argc, char** argv, const char* program_name,
                               const char* version_text, const char* help_text = nullptr,
                               const std::vector<program_option>& own_options = {},
                               const char* default_machine_hint = nullptr);

// Ends the process: the presenter gives the terminal back, a last screen
// dump is written when dumps are on.
[[noreturn]] void exit_process(int code);
// As exit_process, with one line "NAME: message" on standard error once the
// terminal is given back.
[[noreturn]] void exit_with_message(int code, const char* message);

// Called when a key script is used up while the program waits for a key,
// before the process ends with exit status 3. The installer restores its
// screen and writes its log there.
void on_script_end(void (*handler)());

// Called when a signal from outside (SIGTERM, SIGHUP, SIGQUIT, or the
// terminal going away) ends the program while it has the terminal, before the
// terminal is given back and the process ends with 128 + the signal. The
// installer restores its screen and writes its log there.
void on_signal_end(void (*handler)());

// ---- For tests: a machine without a terminal -----------------------------

// Loads a machine profile from text; relative paths are taken from base_dir.
// 0, or -1 with a message naming the line.
int load_machine_text(const char* text, const char* base_dir, std::string* error);
// Appends keys from key-script text. 0, or -1 with a message naming the token.
int load_key_text(const char* text, std::string* error);
// Drops any keys not yet read.
void clear_keys();
// Puts the next medium into the first floppy drive that has several.
void swap_media();
// Writes the screen as UTF-8 text rows (trailing blanks removed), 25 lines.
std::string screen_text();
// 25 rows of 80 two-digit hexadecimal attribute bytes.
std::string screen_attributes();

}  // namespace host
