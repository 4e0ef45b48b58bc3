// Child programs: started on the host with the machine handed down, waited
// for, their output captured, or put in place of the running program.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/dos.h"
#include "platform/host/dosbox.h"
#include "platform/host/images.h"
#include "platform/host/machine.h"
#include "platform/host/paths.h"
#include "platform/host/presenter.h"
#include "platform/host/process.h"
#include "platform/host/session.h"

extern char** environ;

namespace {

// A captured child's output is taken at most this often while it runs.
constexpr int frame_milliseconds = 16;

// Everything a start needs, made before fork so that the child only execs.
struct launch {
    std::string program;
    // A program copied off a diskette image: started through this
    // descriptor of its private copy in memory.
    host::descriptor copy;
    // The copy is the archive that the archive program reads, not the
    // program started.
    bool copy_is_data = false;
    std::string folder;  // the host folder it starts in; empty: where we are
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argument_pointers;
    std::vector<char*> environment_pointers;
    // A DOS program: DOSBox runs it, its output going to the run's log.
    bool in_dosbox = false;
    host::dosbox_run dosbox;
    ~launch() { host::remove_dosbox_run(&dosbox); }
};

int refuse(int number, int* error_number) {
    if (error_number) *error_number = number;
    host::set_last_error(number == ENOENT ? dos::error_file_not_found : dos::error_access_denied);
    return -1;
}

// Where a ZIP archive's end record can lie: its 22 bytes and a comment of
// up to 65,535.
constexpr std::size_t zip_end_reach = 22 + 65535;

// The first bytes and the end of an open program file.
void read_head_and_end(int fd, std::string* head, std::string* end) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return;
    auto size = static_cast<std::size_t>(info.st_size);
    head->resize(std::min<std::size_t>(size, 64));
    ssize_t got = pread(fd, head->data(), head->size(), 0);
    head->resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    std::size_t reach = std::min(size, zip_end_reach);
    end->resize(reach);
    got = pread(fd, end->data(), reach, static_cast<off_t>(size - reach));
    end->resize(got > 0 ? static_cast<std::size_t>(got) : 0);
}

// A program on a diskette image, copied into a private file in memory that
// nothing else can reach or change. 0, or -1 with the errno.
int copy_off_image(const host::resolved_path& where, launch* out, int* error_number) {
    host::descriptor copy(memfd_create(where.last_name.c_str(), 0));
    if (copy.get() < 0) return refuse(errno, error_number);
    if (host::copy_image_file(*where.image, where.image_entry, where.dos, copy.get()) != 0)
        return refuse(EIO, error_number);
    out->copy = std::move(copy);
    return 0;
}

int prepare_launch(const char* path, const std::vector<std::string>& args, bool capture, launch* out,
                   int* error_number) {
    host::resolved_path where;
    int ignored = 0;
    if (host::resolve_dos_path(path, host::resolve_mode::existing, &where, &ignored) != 0 || where.is_directory)
        return refuse(ENOENT, error_number);
    std::string head, end, file;
    if (where.on_image()) {
        if (copy_off_image(where, out, error_number) != 0) return -1;
        read_head_and_end(out->copy.get(), &head, &end);
        file = "/proc/self/fd/" + std::to_string(out->copy.get());
    } else {
        struct stat info {};
        if (stat(where.host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return refuse(ENOENT, error_number);
        host::descriptor opened(open(where.host.c_str(), O_RDONLY | O_CLOEXEC));
        if (opened.get() >= 0) read_head_and_end(opened.get(), &head, &end);
        file = where.host;
    }
    host::program_kind kind = host::kind_of_program(head, end, where.last_name);
    out->folder = host::current_host_folder();
    if (kind == host::program_kind::dos) {
        out->copy = host::descriptor();
        if (host::prepare_dosbox_run(where, args, capture, &out->dosbox, error_number) != 0) return -1;
        out->in_dosbox = true;
        out->program = out->dosbox.program;
        out->arguments = out->dosbox.arguments;
    } else if (kind == host::program_kind::self_extracting) {
        // Our archive program reads the archive out of the file (a copy in
        // memory that it inherits, for one on an image), with the same
        // arguments, output and exit statuses.
        out->program = host::archive_program();
        if (out->program.empty()) {
            host::report_at_exit(where.dos + " is a DOS self-extracting archive: the archive program sfx, which "
                                 "unpacks it, is not beside this program");
            return refuse(ENOENT, error_number);
        }
        if (out->copy.get() >= 0) fcntl(out->copy.get(), F_SETFD, 0);
        out->arguments = {out->program, "--archive", file, "--"};
        out->copy_is_data = true;
    } else if (out->copy.get() >= 0) {
        // A script is read by its interpreter through the descriptor, so only
        // a binary's copy is closed at the start.
        if (head.rfind("#!", 0) != 0) fcntl(out->copy.get(), F_SETFD, FD_CLOEXEC);
        out->program = file;
    } else {
        if (access(where.host.c_str(), X_OK) != 0) return refuse(EACCES, error_number);
        out->program = where.host;
    }
    // The host argv[0] must be the host path; the DOS one travels aside.
    if (out->arguments.empty()) out->arguments.push_back(out->program);
    if (!out->in_dosbox)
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
    if (what.copy.get() >= 0 && !what.copy_is_data)
        fexecve(what.copy.get(), what.argument_pointers.data(), what.environment_pointers.data());
    else
        execve(what.program.c_str(), what.argument_pointers.data(), what.environment_pointers.data());
}

// Starts the program in a child that shares our memory until its exec (no
// copy of this process's pages): in the launch's folder, its standard output
// on `output` when that is not -1 (and its standard error too for DOSBox,
// which says everything on both: into its log, off the screen), the break
// and termination signals at their defaults, no signal blocked. A program
// copied into memory is started through its descriptor. An exec that fails
// is -1 with its error number, never a child exiting with 127.
int spawn(launch& what, int output, pid_t* child, int* error_number) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (output >= 0 && what.in_dosbox) posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    if (!what.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, what.folder.c_str());
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}) sigaddset(&defaults, signal_number);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string program = what.copy.get() >= 0 && !what.copy_is_data
                              ? "/proc/self/fd/" + std::to_string(what.copy.get())
                              : what.program;
    pid_t pid = 0;
    int number = posix_spawn(&pid, program.c_str(), &actions, &attributes, what.argument_pointers.data(),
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

namespace {

host::descriptor open_log(const launch& what) {
    if (!what.in_dosbox) return host::descriptor();
    return host::descriptor(open(what.dosbox.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

}  // namespace

int dos::run_program(const char* path, const std::vector<std::string>& args, child_result* result,
                     int* error_number) {
    launch what;
    if (prepare_launch(path, args, false, &what, error_number) != 0) return -1;
    host::descriptor log = open_log(what);
    pid_t child = 0;
    // The child may use the terminal itself; it gets it in its normal modes.
    host::active_presenter().suspend();
    int started = spawn(what, log.get(), &child, error_number);
    if (started == 0) wait_for_child(child, result);
    host::active_presenter().resume();
    if (started != 0) return -1;
    int finished = what.in_dosbox ? host::finish_dosbox_run(&what.dosbox, nullptr, result, error_number) : 0;
    host::end_if_terminated();
    return finished;
}

int dos::run_program_captured(const char* path, const std::vector<std::string>& args,
                              const std::function<void(const char* data, std::size_t size)>& on_output,
                              child_result* result, int* error_number) {
    launch what;
    if (prepare_launch(path, args, true, &what, error_number) != 0) return -1;
    if (what.in_dosbox) {
        // DOSBox keeps the program's output in a file, delivered when it ends;
        // a signal from outside waits until it is delivered.
        host::descriptor log = open_log(what);
        pid_t child = 0;
        host::hold_termination_for_child(true);
        int finished = spawn(what, log.get(), &child, error_number);
        if (finished == 0) {
            wait_for_child(child, result);
            finished = host::finish_dosbox_run(&what.dosbox, &on_output, result, error_number);
        }
        host::hold_termination_for_child(false);
        host::end_if_terminated();
        return finished == 0 ? 0 : -1;
    }
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return refuse(errno, error_number);
    // Room for a frame's output and more: the child seldom waits for us.
    fcntl(output[0], F_SETPIPE_SZ, 1 << 20);
    pid_t child = 0;
    // A signal from outside ends the program once the child has ended, not
    // at a progress line while it still writes.
    host::hold_termination_for_child(true);
    int started = spawn(what, output[1], &child, error_number);
    close(output[1]);
    if (started != 0) {
        close(output[0]);
        host::hold_termination_for_child(false);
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
    host::hold_termination_for_child(false);
    host::end_if_terminated();
    return 0;
}

int dos::replace_program(const char* path, const std::vector<std::string>& args) {
    launch what;
    int number = 0;
    if (prepare_launch(path, args, false, &what, &number) != 0) return -1;
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    host::write_exit_dump();
    host::active_presenter().suspend();
    host::leave_last_frame();
    std::fflush(nullptr);
    // DOSBox in our place: its chatter into its log, under the loading text
    // nothing but what the program shows; a watcher removes the run's
    // folder when it ends.
    host::descriptor log = open_log(what);
    int kept_output = -1, kept_error = -1;
    pid_t watcher = -1;
    if (what.in_dosbox && log.get() >= 0) {
        kept_output = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        kept_error = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        watcher = host::clean_up_after_replacement(what.dosbox);
        dup2(log.get(), STDOUT_FILENO);
        dup2(log.get(), STDERR_FILENO);
    }
    start_program(what);
    number = errno;
    if (watcher > 0) {
        kill(watcher, SIGKILL);
        while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (auto [kept, standard] : {std::pair{kept_output, STDOUT_FILENO}, std::pair{kept_error, STDERR_FILENO}})
        if (kept >= 0) {
            dup2(kept, standard);
            close(kept);
        }
    host::active_presenter().resume();
    // Still here: the running program goes on where it was.
    if (here >= 0) {
        if (fchdir(here) != 0) {
        }
        close(here);
    }
    return refuse(number, nullptr);
}

namespace host {

program_kind kind_of_program(const std::string& head, const std::string& end, const std::string& dos_name) {
    if (head.rfind("\x7F" "ELF", 0) == 0 || head.rfind("#!", 0) == 0) return program_kind::host;
    if (head.rfind("MZ", 0) == 0 || head.rfind("ZM", 0) == 0) {
        // The end record of a ZIP archive, with its comment length reaching
        // exactly to the end of the file.
        for (std::size_t at = end.size(); at >= 22; --at) {
            std::size_t record = at - 22;
            if (end.compare(record, 4, "PK\x05\x06") != 0) continue;
            std::size_t comment = static_cast<unsigned char>(end[record + 20]) |
                                  static_cast<unsigned char>(end[record + 21]) << 8;
            if (record + 22 + comment == end.size()) return program_kind::self_extracting;
        }
        return program_kind::dos;
    }
    // DOS runs a .COM file whatever its bytes.
    std::size_t dot = dos_name.rfind('.');
    if (dot != std::string::npos && upper_ascii(dos_name.substr(dot + 1)) == "COM") return program_kind::dos;
    return program_kind::host;
}

bool is_runnable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string find_program(const std::string& name) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return is_runnable(name) ? name : "";
    const char* path = getenv("PATH");
    if (!path) return "";
    std::string folders = path;
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = std::min(folders.find(':', start), folders.size());
        std::string folder = folders.substr(start, end - start);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (is_runnable(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

std::string archive_program() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "";
    std::filesystem::path folder = std::filesystem::path(std::string(buffer, static_cast<std::size_t>(length))).parent_path();
    for (const std::filesystem::path& candidate : {folder / "sfx", folder / ".." / "libexec" / "tarsivo" / "sfx"})
        if (is_runnable(candidate.string())) return candidate.lexically_normal().string();
    return "";
}

}  // namespace host
