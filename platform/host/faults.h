// Planned failures of file operations, for tests: the Nth create, write,
// close, rename or delete of a named file fails with a chosen DOS error, or
// the process is killed right there. Internal to the platform.
#pragma once

#include <string>

namespace host {

enum class fault_operation { create, write, close, rename, remove };

// What a planned fault asks for: nothing, a DOS error, or the end.
constexpr int fault_kill = -1;

// Counts one operation on the file whose DOS name (8.3, any case) is given
// and answers 0, a DOS error number or fault_kill. The plan comes from the
// environment variable DOS_FAULTS on first use, or from set_fault_plan. With
// DOS_FAULT_TRACE naming a file, each counted operation is appended to it as
// a line "PROGRAM OPERATION NAME N".
int planned_fault(fault_operation operation, const std::string& dos_name);

// Ends the process as kill -9 would.
[[noreturn]] void kill_process_now();

// Plan text: entries separated by ';', each "OPERATION NAME N RESULT
// [PROGRAM]" with OPERATION create|write|close|rename|delete, N counted from
// 1 in this process, RESULT disk-full|access-denied|write-protect|kill, and
// PROGRAM the program it is for (install, sfx, bootmend ...; left out: any).
// Counters start again. 0, or -1 with the reason in *error.
int set_fault_plan(const char* text, std::string* error);

}  // namespace host
