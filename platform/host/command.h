// The host's command interpreter: the pure word splitter behind
// dos::run_command_line. Internal to the platform.
#pragma once

#include <string>
#include <vector>

namespace host {

// Splits a command line into words at blanks and tabs. "..." is one word
// with the quotes taken off (an open quote runs to the end of the line).
// "> nul", ">nul", ">> nul" (any case, also NUL:) set *to_nul and give no
// word. 0, or -1 for any other redirection or pipe ("> file", "<", "|"),
// and for a ">" with nothing after it.
int split_command_line(const char* line, std::vector<std::string>* words, bool* to_nul);

// The DOS path of the program a command word names: with extension .COM or
// .EXE as it is, without one .COM first and then .EXE. A bare name is
// looked for in the current directory only. 0, or -1 when there is none.
int find_command_program(const std::string& word, std::string* dos_path);

// The built-in COPY: one file to another, byte for byte. `quiet` leaves out
// the line that DOS prints. 0, or 1 when nothing was copied.
int copy_command(const std::vector<std::string>& words, bool quiet);

}  // namespace host
