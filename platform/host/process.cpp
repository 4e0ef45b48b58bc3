// Child programs: started on the host with the machine handed down, waited
// for, their output captured, or put in place of the running program.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos.h"
#include "platform/host/images.h"
#include "platform/host/machine.h"
#include "platform/host/paths.h"
#include "platform/host/presenter.h"
#include "platform/host/session.h"

extern char** environ;

namespace {

// Everything a start needs, made before fork so that the child only execs.
struct launch {
    std::string program;
    // A program copied off a diskette image: started through this
    // descriptor of its private copy in memory.
    host::descriptor copy;
    std::string folder;  // the host folder it starts in; empty: where we are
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

// A program on a diskette image, copied into a private file in memory that
// nothing else can reach or change. 0, or -1 with the errno.
int copy_off_image(const host::resolved_path& where, launch* out, int* error_number) {
    host::descriptor copy(memfd_create(where.last_name.c_str(), 0));
    if (copy.get() < 0) return refuse(errno, error_number);
    if (host::copy_image_file(*where.image, where.image_entry, where.dos, copy.get()) != 0)
        return refuse(EIO, error_number);
    // A script is read by its interpreter through the descriptor, so only a
    // binary's copy is closed at the start.
    char head[2] = {0, 0};
    if (pread(copy.get(), head, sizeof head, 0) != 2 || std::memcmp(head, "#!", 2) != 0)
        fcntl(copy.get(), F_SETFD, FD_CLOEXEC);
    out->program = "/proc/self/fd/" + std::to_string(copy.get());
    out->copy = std::move(copy);
    return 0;
}

int prepare_launch(const char* path, const std::vector<std::string>& args, launch* out, int* error_number) {
    host::resolved_path where;
    int ignored = 0;
    if (host::resolve_dos_path(path, host::resolve_mode::existing, &where, &ignored) != 0 || where.is_directory)
        return refuse(ENOENT, error_number);
    if (where.on_image()) {
        if (copy_off_image(where, out, error_number) != 0) return -1;
    } else {
        struct stat info {};
        if (stat(where.host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return refuse(ENOENT, error_number);
        if (access(where.host.c_str(), X_OK) != 0) return refuse(EACCES, error_number);
        out->program = where.host;
    }
    out->folder = host::current_host_folder();
    // The host argv[0] must be the host path; the DOS one travels aside.
    out->arguments.push_back(out->program);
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

// Goes to the program's folder and becomes the program; returns only when
// it cannot, with errno set.
void start_program(launch& what) {
    if (!what.folder.empty() && chdir(what.folder.c_str()) != 0) return;
    if (what.copy.get() >= 0)
        fexecve(what.copy.get(), what.argument_pointers.data(), what.environment_pointers.data());
    else
        execve(what.program.c_str(), what.argument_pointers.data(), what.environment_pointers.data());
}

// Forks and execs; an exec that fails comes back through a pipe, so that a
// program that cannot start is -1 and never a child exiting with 127.
int spawn(launch& what, int output, pid_t* child, int* error_number) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return refuse(errno, error_number);
    pid_t pid = fork();
    if (pid < 0) {
        int number = errno;
        close(report[0]);
        close(report[1]);
        return refuse(number, error_number);
    }
    if (pid == 0) {
        close(report[0]);
        if (output >= 0) dup2(output, STDOUT_FILENO);
        for (int signal_number : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) signal(signal_number, SIG_DFL);
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        start_program(what);
        int number = errno;
        ssize_t written = write(report[1], &number, sizeof number);
        (void)written;
        _exit(127);
    }
    close(report[1]);
    int number = 0;
    ssize_t got;
    do {
        got = read(report[0], &number, sizeof number);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof number)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return refuse(number, error_number);
    }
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
                              const std::function<void(char)>& on_output, child_result* result,
                              int* error_number) {
    launch what;
    if (prepare_launch(path, args, &what, error_number) != 0) return -1;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return refuse(errno, error_number);
    pid_t child = 0;
    int started = spawn(what, output[1], &child, error_number);
    close(output[1]);
    if (started != 0) {
        close(output[0]);
        return -1;
    }
    // Read until every writer is gone; the child never blocks on a full pipe.
    char block[4096];
    for (;;) {
        ssize_t got = read(output[0], block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i)
            if (on_output) on_output(block[i]);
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
    start_program(what);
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
