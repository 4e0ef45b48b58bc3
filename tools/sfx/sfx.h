// The self-extracting archive program of the install disks: what its parts
// share. A copy of this program with a standard ZIP archive appended is
// DISKn.EXE; main.cpp wires the parts.
#pragma once

#include <string>
#include <vector>

namespace sfx {

// The exit statuses the installer maps to its messages.
enum exit_status : int {
    exit_done = 0,
    exit_warning = 1,
    exit_bad_archive = 3,
    exit_bad_parameters = 10,
    exit_no_name_found = 11,
    exit_disk_full = 50,
    exit_truncated = 51,
};

// ---- The DOS arguments (options.cpp) ----------------------------------------------

struct options {
    bool replace = false;      // -o
    bool directories = false;  // -d
    std::string destination;
    std::vector<std::string> names;
};

// The program's part of --help: the DOS arguments, what is read and refused,
// the exit statuses.
extern const char* const usage_text;

// 0, 1 for -h, or -1 with the reason. args[0] is the program's own path.
int parse_arguments(const std::vector<std::string>& args, options* out, std::string* error);

// ---- Output ----------------------------------------------------------------------

// One line on standard output, ended in CR LF and flushed at once: the
// installer shows each progress line as soon as its CR arrives.
void say(const std::string& line);
// Several lines at once, each already ended in CR LF: one write.
void say_lines(const std::string& lines);

// ---- Unpacking (unpack.cpp) -------------------------------------------------------

// Unpacks the archive in the host file `archive_file` into the destination
// named by `opts`. The exit status; every line on the way is said.
int unpack_archive(const options& opts, const std::string& archive_file);

}  // namespace sfx
