// The host session: program name, screen dumps, and the ways out of the
// process, each of which gives the terminal back.
#pragma once

#include <string>
#include <vector>

namespace host {

// Appends screens to this file from now on, numbered from 1; attributes too
// when `attributes`. Null stops the dumps. 0, or -1.
int dump_screens_to(const char* path, bool attributes);
// One dump, when dumps are on.
void write_screen_dump();
// The dump that ends a run, written once: at exit, or before the process is
// replaced by another program.
void write_exit_dump();

// The key script ran out during the wait `what`: the dump is written, the
// handler of on_script_end runs, the terminal is given back, one line goes
// to standard error and the process ends with 3.
[[noreturn]] void end_of_key_script(const char* what);

// A termination signal ends the program: the handler of on_signal_end runs
// (once), the last dump is written, the terminal is given back and the
// process ends with 128 + signal_number. Not for signal handlers.
[[noreturn]] void end_by_signal(int signal_number);
// The termination signal that came and has not ended the program yet, or 0.
int termination_signal_taken();
// Whether a break was passed on at the end (bios::raise_break) and must
// reach the host once the program's exit work is done.
bool bios_break_at_exit();

// The name the program's messages start with.
const char* program_name();

// A problem that the program's screen cannot show (a damaged diskette image,
// a DOS program without DOSBox): each line is written once to standard
// error, "NAME: line", when the program ends and the terminal is given back.
void report_at_exit(const std::string& line);
const std::vector<std::string>& reports_at_exit();

}  // namespace host
