// DOS programs run in DOSBox: every drive of the machine mounted at its
// letter, the program started by a launcher of ours (DOSRUN.COM, source in
// dosrun.asm) from a job file, so that no text of the caller's ever passes
// through the DOS shell, and its exit code brought back. Internal to the
// platform.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/paths.h"

namespace host {

// The DOSBox program: the profile's [machine] dosbox (a path, or a name
// looked up on PATH), else dosbox on the PATH. Empty when there is none.
std::string dosbox_program();

// A run being prepared or under way: its private folder holds the launcher,
// the job, a link per drive, DOSBox's configuration and its log.
struct dosbox_run {
    std::string folder;
    std::string program;  // the DOSBox executable
    std::vector<std::string> arguments;
    std::string log;      // where DOSBox's own output goes
    std::string dos_program;
};

// The longest DOS command tail, as DOS keeps it.
constexpr std::size_t longest_command_tail = 125;

// Lays out the run of the DOS program `program` with the command tail made
// of args[1..]; `capture`: its standard output is kept for finish_dosbox_run.
// 0, or -1 with the errno (ENOENT without DOSBox, said once at exit; E2BIG
// for a tail too long).
int prepare_dosbox_run(const resolved_path& program, const std::vector<std::string>& args, bool capture,
                       dosbox_run* out, int* error_number);

// After DOSBox has ended: the program's result and its captured output,
// then the folder is removed. 0, or -1 with the errno when the launcher
// could not start the program.
int finish_dosbox_run(dosbox_run* run, const std::function<void(const char*, std::size_t)>* on_output,
                      dos::child_result* result, int* error_number);

// Removes the folder of a run that is not going on.
void remove_dosbox_run(dosbox_run* run);

// For a DOSBox that takes this process's place: a small watcher process
// removes the run's folder when the process ends (and says DOSBox's own
// error when the program never ran). Its process number, or -1.
int clean_up_after_replacement(const dosbox_run& run);

// The bytes of the launcher, DOSRUN.COM.
const std::vector<unsigned char>& dos_launcher();

}  // namespace host
