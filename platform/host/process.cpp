// Child programs: started on the host with the machine handed down, waited
// for, their output captured, or put in place of the running program.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/host/machine.h"
#include "platform/host/paths.h"
#include "platform/host/presenter.h"
#include "platform/host/session.h"

extern char** environ;

namespace {

// A captured child's output is taken at most this often while it runs.
constexpr int frame_milliseconds = 16;

// Everything a start needs, made before fork so that the child only execs.
struct launch {
    std::string program;
    std::string folder;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argument_pointers;
    std::vector<char*> environment_pointers;
};

int refuse(int number, int* error_number) {
    if (error_number) *error_number = number;
    host::set_last_error(number == ENOENT ? dos::error_file_not_found : dos::error_access_denied);
    return -1;
}

int prepare_launch(const char* path, const std::vector<std::string>& args, launch* out, int* error_number) {
    host::resolved_path where;
    int ignored = 0;
    if (host::resolve_dos_path(path, host::resolve_mode::existing, &where, &ignored) != 0)
        return refuse(ENOENT, error_number);
    struct stat info {};
    if (stat(where.host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return refuse(ENOENT, error_number);
    if (access(where.host.c_str(), X_OK) != 0) return refuse(EACCES, error_number);

    out->program = where.host;
    out->folder = host::current_host_folder();
    // The host argv[0] must be the host path; the DOS one travels aside.
    out->arguments.push_back(where.host);
    for (std::size_t i = 1; i < args.size(); ++i) out->arguments.push_back(args[i]);
    for (char** entry = environ; entry && *entry; ++entry)
        if (!host::is_hand_down_entry(*entry)) out->environment.emplace_back(*entry);
    for (std::string& entry : host::child_environment()) out->environment.push_back(std::move(entry));
    out->environment.push_back(host::program_path_entry(args.empty() ? where.dos : args[0]));

    for (std::string& argument : out->arguments) out->argument_pointers.push_back(argument.data());
    out->argument_pointers.push_back(nullptr);
    for (std::string& entry : out->environment) out->environment_pointers.push_back(entry.data());
    out->environment_pointers.push_back(nullptr);
    return 0;
}

// Starts the program in a child that shares our memory until its exec (no
// copy of this process's pages), its standard output on `output` when that
// is not -1, the break and termination signals at their defaults, no signal
// blocked, in the launch's folder. An exec that fails is -1 with its error
// number, never a child exiting with 127.
int spawn(launch& what, int output, pid_t* child, int* error_number) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, what.folder.c_str());
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) sigaddset(&defaults, signal_number);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int number = posix_spawn(&pid, what.program.c_str(), &actions, &attributes, what.argument_pointers.data(),
                             what.environment_pointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (number != 0) return refuse(number, error_number);
    *child = pid;
    return 0;
}

void wait_for_child(pid_t child, dos::child_result* result) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) break;
    }
    dos::child_result outcome{0, 0};
    if (WIFEXITED(status)) {
        outcome.exit_code = WEXITSTATUS(status) & 0xFF;
    } else if (WIFSIGNALED(status)) {
        outcome.termination = WTERMSIG(status) == SIGINT ? 1 : 2;
    }
    if (result) *result = outcome;
    host::set_last_error(dos::error_none);
}

}  // namespace

int dos::run_program(const char* path, const std::vector<std::string>& args, child_result* result,
                     int* error_number) {
    launch what;
    if (prepare_launch(path, args, &what, error_number) != 0) return -1;
    pid_t child = 0;
    // The child may use the terminal itself; it gets it in its normal modes.
    host::active_presenter().suspend();
    int started = spawn(what, -1, &child, error_number);
    if (started == 0) wait_for_child(child, result);
    host::active_presenter().resume();
    return started == 0 ? 0 : -1;
}

int dos::run_program_captured(const char* path, const std::vector<std::string>& args,
                              const std::function<void(const char* data, std::size_t size)>& on_output,
                              child_result* result, int* error_number) {
    launch what;
    if (prepare_launch(path, args, &what, error_number) != 0) return -1;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return refuse(errno, error_number);
    // Room for a frame's output and more: the child seldom waits for us.
    fcntl(output[0], F_SETPIPE_SZ, 1 << 20);
    pid_t child = 0;
    int started = spawn(what, output[1], &child, error_number);
    close(output[1]);
    if (started != 0) {
        close(output[0]);
        return -1;
    }
    fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
    // Until every writer is gone, once per frame: take what the pipe holds,
    // hand it on in one block, then sleep. A write into the pipe wakes
    // nobody; the last writer's end does (poll reports it without asking).
    std::string taken;
    char block[65536];
    for (;;) {
        bool ended = false;
        for (;;) {
            ssize_t got = read(output[0], block, sizeof block);
            if (got > 0) {
                taken.append(block, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            ended = got == 0 || errno != EAGAIN;
            break;
        }
        if (!taken.empty() && on_output) on_output(taken.data(), taken.size());
        taken.clear();
        if (ended) break;
        struct pollfd hang_up {output[0], 0, 0};
        poll(&hang_up, 1, frame_milliseconds);
    }
    close(output[0]);
    wait_for_child(child, result);
    return 0;
}

int dos::replace_program(const char* path, const std::vector<std::string>& args) {
    launch what;
    int number = 0;
    if (prepare_launch(path, args, &what, &number) != 0) return -1;
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    host::write_exit_dump();
    host::active_presenter().suspend();
    host::leave_last_frame();
    std::fflush(nullptr);
    if (chdir(what.folder.c_str()) == 0)
        execve(what.program.c_str(), what.argument_pointers.data(), what.environment_pointers.data());
    number = errno;
    host::active_presenter().resume();
    // Still here: the running program goes on where it was.
    if (here >= 0) {
        if (fchdir(here) != 0) {
        }
        close(here);
    }
    return refuse(number, nullptr);
}
