// How a child program is started: what its file is decides. Internal to the
// platform.
#pragma once

#include <string>

namespace host {

enum class program_kind {
    host,             // an ELF program or a script: started on the host
    self_extracting,  // a DOS program with a ZIP archive appended: our archive program unpacks it
    dos,              // any other DOS program (MZ, or a .COM): run in DOSBox
};

// What a program is, from the first bytes of its file, its last 65,557
// bytes (where a ZIP archive's end record lies) and its DOS name.
program_kind kind_of_program(const std::string& head, const std::string& end, const std::string& dos_name);

// True for a regular file that this process may run.
bool is_runnable(const std::string& path);

// A program as the platform looks one up (DOSBox and the tests' tools alike):
// a name with a '/' as it is, else in the first folder of PATH that holds it
// as a runnable file (an empty entry is the current folder). Empty when none.
std::string find_program(const std::string& name);

// The archive program that unpacks DOS self-extracting archives: sfx beside
// the running program, else in ../libexec/tarsivo beside it. Empty when
// there is none.
std::string archive_program();

}  // namespace host
