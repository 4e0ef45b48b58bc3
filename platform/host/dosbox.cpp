// DOS programs in DOSBox: the run's private folder, the configuration that
// mounts every drive at its letter, the launcher's job, and the result.
#include "platform/host/dosbox.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/images.h"
#include "platform/host/machine.h"
#include "platform/host/process.h"
#include "platform/host/session.h"

namespace host {

namespace {

// DOSRUN.COM, assembled from dosrun.asm (a test checks that they agree).
const std::vector<unsigned char> launcher_bytes = {
    0xB4, 0x4A, 0xBB, 0x00, 0x10, 0xCD, 0x21, 0xB8, 0x00, 0x3D, 0xBA, 0xC7, 0x01, 0xCD, 0x21, 0x73,
    0x03, 0xE9, 0x92, 0x00, 0x89, 0xC3, 0xB4, 0x3F, 0xB9, 0x80, 0x01, 0xBA, 0xE1, 0x01, 0xCD, 0x21,
    0x9C, 0xB4, 0x3E, 0xCD, 0x21, 0x9D, 0x72, 0x7E, 0x8A, 0x16, 0xE1, 0x01, 0xB4, 0x0E, 0xCD, 0x21,
    0xBA, 0xF1, 0x01, 0xB4, 0x3B, 0xCD, 0x21, 0x80, 0x3E, 0xE2, 0x01, 0x00, 0x74, 0x18, 0xB4, 0x3C,
    0x31, 0xC9, 0xBA, 0x91, 0x02, 0xCD, 0x21, 0x72, 0x4B, 0x89, 0xC3, 0xB9, 0x01, 0x00, 0xB4, 0x46,
    0xCD, 0x21, 0xB4, 0x3E, 0xCD, 0x21, 0xC7, 0x06, 0xDF, 0x01, 0x00, 0xFE, 0xE8, 0x4C, 0x00, 0x8C,
    0x0E, 0xD3, 0x01, 0x8C, 0x0E, 0xD7, 0x01, 0x8C, 0x0E, 0xDB, 0x01, 0x89, 0x26, 0xDD, 0x01, 0xB8,
    0x00, 0x4B, 0xBA, 0x41, 0x02, 0xBB, 0xCF, 0x01, 0xCD, 0x21, 0xFA, 0x8C, 0xCB, 0x8E, 0xD3, 0x2E,
    0x8B, 0x26, 0xDD, 0x01, 0xFB, 0x8E, 0xDB, 0x8E, 0xC3, 0x72, 0x0B, 0xB4, 0x4D, 0xCD, 0x21, 0xA3,
    0xDF, 0x01, 0xEB, 0x0A, 0xB0, 0x05, 0xA2, 0xDF, 0x01, 0xC6, 0x06, 0xE0, 0x01, 0xFF, 0xE8, 0x0A,
    0x00, 0xB8, 0x00, 0x4C, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21, 0xB4, 0x3C, 0x31, 0xC9, 0xBA,
    0xB1, 0x02, 0xCD, 0x21, 0x72, 0x10, 0x89, 0xC3, 0xB4, 0x40, 0xB9, 0x02, 0x00, 0xBA, 0xDF, 0x01,
    0xCD, 0x21, 0xB4, 0x3E, 0xCD, 0x21, 0xC3, 0x4A, 0x4F, 0x42, 0x2E, 0x44, 0x41, 0x54, 0x00, 0x00,
    0x00, 0xE1, 0x02, 0x00, 0x00, 0x5C, 0x00, 0x00, 0x00, 0x6C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00,
};

// Offsets in JOB.DAT, as dosrun.asm reads it.
constexpr std::size_t job_size = 384;
// The fields lie back to back: the directory takes bytes 16 to 95, the program 96 to 175, the
// capture name 176 to 207 and the result name 208 to 239. The tail at 256 is a count byte, up to
// 125 characters and a carriage return, so it ends at byte 382 at the latest, inside the 384.
constexpr std::size_t job_directory = 16, job_program = 96, job_capture = 176, job_result = 208, job_tail = 256;
constexpr std::size_t job_field = 80, job_file_field = 32;

// Diskette images DOSBox mounts as diskettes: the sizes it knows.
bool is_diskette_size(std::uint64_t size) {
    for (std::uint64_t known : {163840u, 184320u, 327680u, 368640u, 737280u, 1228800u, 1474560u, 2949120u})
        if (size == known) return true;
    return false;
}

// Only these characters stand in the configuration: no quoting is needed.
bool is_plain_path(const std::string& path) {
    // A blank, a quote, a colon or a backslash is refused, and so is an empty path.
    for (char c : path)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
              c == '_' || c == '-'))
            return false;
    return !path.empty();
}

// Tries TMPDIR first, then /tmp, and gives "" when neither works. A TMPDIR with a blank in it is
// passed over, because the path goes unquoted into the configuration. mkdtemp replaces the X's in
// place with plain characters and makes the folder for this user alone.
std::string make_run_folder() {
    const char* temporary = getenv("TMPDIR");
    for (std::string base : {std::string(temporary ? temporary : ""), std::string("/tmp")}) {
        if (base.empty()) continue;
        std::string pattern = base + "/dosbox.XXXXXX";
        if (!is_plain_path(pattern) || !mkdtemp(pattern.data())) continue;
        return pattern;
    }
    return "";
}

// The stream is closed before its state is read, since the last buffered bytes are written only
// then and a full disk may show no earlier.
bool write_file(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

// A file that cannot be opened reads as empty. finish_dosbox_run and the watcher depend on this to
// tell that the launcher left no result.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The width counts the closing NUL: a field of 80 holds 79 characters. A longer text is refused
// whole, never cut, as a cut path would name something else.
bool put_field(std::vector<unsigned char>* job, std::size_t offset, std::size_t width, const std::string& text) {
    if (text.size() + 1 > width) return false;
    std::memcpy(job->data() + offset, text.c_str(), text.size() + 1);
    return true;
}

std::string letter(int drive) { return std::string(1, static_cast<char>('A' + drive)); }

// The mount line of a drive's medium through its link in the run folder;
// empty when DOSBox cannot hold it (said at exit).
std::string mount_line(int drive, const std::string& folder) {
    // The medium's own path may hold characters the configuration cannot take, so DOSBox is given
    // a link instead: the run folder's plain path, the drive letter and, for an image, .IMG.
    std::string medium = inserted_medium(drive);
    medium_kind kind = inserted_medium_kind(drive);
    if (kind == medium_kind::absent) return "";
    if (drive == 25) {
        report_at_exit("Z: is DOSBox's own drive: the DOS program does not see the machine's Z:");
        return "";
    }
    std::string link = folder + "/" + letter(drive) + (kind == medium_kind::image ? ".IMG" : "");
    std::error_code failed;
    std::filesystem::create_symlink(medium, link, failed);
    if (failed) return "";
    // Drives 0 and 1 are A: and B:.
    bool floppy = drive < 2;
    if (kind == medium_kind::folder)
        return "mount " + letter(drive) + " " + link + (floppy ? " -t floppy" : "");
    struct stat info {};
    if (stat(medium.c_str(), &info) != 0) return "";
    std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    // The size is tested before the partition, so an image of a diskette size is mounted as a
    // diskette whatever its drive letter.
    if (is_diskette_size(size)) return "imgmount " + letter(drive) + " " + link + " -t floppy";
    std::shared_ptr<const disk_image> image;
    // A base above 0 means that the file system was found inside a partition, not at the start of
    // the image.
    if (image_in_drive(drive, &image) == 0 && image->volume.base > 0) {
        // DOSBox takes a disk image with its geometry: 63 sectors, 16 heads.
        std::uint64_t cylinders = (size / 512 + 1007) / 1008;
        // A cylinder is 63 * 16 = 1008 sectors and a part of one counts as whole: 33,554,432 bytes
        // are 65,536 sectors, 65 cylinders and 16 sectors more, so 66.
        return "imgmount " + letter(drive) + " " + link + " -t hdd -size 512,63,16," + std::to_string(cylinders);
    }
    report_at_exit(letter(drive) + ": " + std::filesystem::path(medium).filename().string() +
                   ": DOSBox mounts diskette images and partitioned disk images only; the DOS program does not "
                   "see this drive");
    return "";
}

// Reports a failure both ways, as an errno to the caller and as the last DOS error, and returns -1
// so that callers can return its result directly. Only ENOENT becomes "file not found"; every
// other number becomes "access denied".
int refuse(int number, int* error_number) {
    if (error_number) *error_number = number;
    set_last_error(number == ENOENT ? dos::error_file_not_found : dos::error_access_denied);
    return -1;
}

}  // namespace

const std::vector<unsigned char>& dos_launcher() { return launcher_bytes; }

std::string dosbox_program() {
    return find_program(the_machine().dosbox.empty() ? "dosbox" : the_machine().dosbox);
}

// All checks that need no disk come before the folder is made, so those refusals leave nothing
// behind. Once the folder exists, a failure has to go through remove_dosbox_run.
int prepare_dosbox_run(const resolved_path& program, const std::vector<std::string>& args, bool capture,
                       dosbox_run* out, int* error_number) {
    *out = dosbox_run{};
    std::string dosbox = dosbox_program();
    if (dosbox.empty()) {
        report_at_exit(program.dos + " is a DOS program: it needs DOSBox (the dosbox package, or "
                       "[machine] dosbox = PROGRAM in the machine profile)");
        return refuse(ENOENT, error_number);
    }
    std::string tail;
    // Each argument gets a blank before it, the first too, as a DOS command tail has it: PROG with
    // A and B gives " A B", a count of 4. args[0] is the program and is left out.
    for (std::size_t i = 1; i < args.size(); ++i) tail += " " + args[i];
    if (tail.size() > longest_command_tail) return refuse(E2BIG, error_number);

    // The launcher's drive: a letter the machine leaves free.
    const machine& m = the_machine();
    int run_drive = -1;
    // Looks from Y: down to D: and takes the first free letter. Z: belongs to DOSBox itself, and
    // A: to C: are never used for the launcher.
    for (int d = 24; d >= 3 && run_drive < 0; --d)
        if (!m.drives[d].present) run_drive = d;
    if (run_drive < 0) {
        report_at_exit("no drive letter is left for DOSBox to start " + program.dos);
        return refuse(EMFILE, error_number);
    }
    // Zeros everywhere first, so that what no field fills stays zero.
    std::vector<unsigned char> job(job_size, 0);
    job[0] = static_cast<unsigned char>(m.current_drive);
    job[1] = capture ? 1 : 0;
    std::string run_letter = letter(run_drive);
    if (!put_field(&job, job_directory, job_field, letter(m.current_drive) + ":" +
                                                       m.drives[m.current_drive].current_directory) ||
        !put_field(&job, job_program, job_field, program.dos))
        return refuse(ENAMETOOLONG, error_number);
    // These two results need no test: a letter and a fixed name make 13 characters, well within
    // the 32 of the field.
    put_field(&job, job_capture, job_file_field, run_letter + ":\\OUTPUT.TXT");
    put_field(&job, job_result, job_file_field, run_letter + ":\\RESULT.DAT");
    // The count leaves out the carriage return that follows the text.
    job[job_tail] = static_cast<unsigned char>(tail.size());
    std::memcpy(job.data() + job_tail + 1, tail.data(), tail.size());
    job[job_tail + 1 + tail.size()] = '\r';

    out->folder = make_run_folder();
    if (out->folder.empty()) return refuse(EACCES, error_number);
    // Only this subfolder is mounted as the launcher's drive. The links, the configuration and the
    // log stay one level above it, out of the DOS program's reach on that letter.
    std::string run_folder = out->folder + "/RUN";
    std::string autoexec = "@echo off\r\n";
    for (int d = 0; d < 26; ++d) {
        if (!m.drives[d].present) continue;
        // A drive that cannot be mounted gives an empty line and is left out; the run goes on
        // without it.
        std::string line = mount_line(d, out->folder);
        if (!line.empty()) autoexec += line + "\r\n";
    }
    // The launcher's drive is mounted last and made current, so that DOSRUN.COM is found by its
    // bare name. The exit line is reached when the launcher returns, and it ends DOSBox.
    autoexec += "mount " + run_letter + " " + run_folder + "\r\n" + run_letter + ":\r\nDOSRUN.COM\r\nexit\r\n";
    std::string configuration = "[sdl]\r\nautolock=false\r\n[autoexec]\r\n" + autoexec;
    // The chain stops at the first step that fails, and the removal then takes the links made by
    // mount_line along with the folder.
    if (mkdir(run_folder.c_str(), 0700) != 0 ||
        !write_file(run_folder + "/DOSRUN.COM", launcher_bytes.data(), launcher_bytes.size()) ||
        !write_file(run_folder + "/JOB.DAT", job.data(), job.size()) ||
        !write_file(out->folder + "/dosbox.conf", configuration.data(), configuration.size())) {
        remove_dosbox_run(out);
        return refuse(EACCES, error_number);
    }
    out->program = dosbox;
    out->dos_program = program.dos;
    out->arguments = {dosbox, "-conf", out->folder + "/dosbox.conf"};
    out->log = out->folder + "/dosbox.log";
    return 0;
}

namespace {

// DOSBox writes everything, its errors too, on its standard output.
std::string dosbox_error(const std::string& log) {
    std::string text = read_file(log);
    std::size_t at = text.find("Exit to error:");
    if (at == std::string::npos) return "";
    // If the log ends without a newline, the length becomes huge and substr stops at the end of
    // the text.
    std::string line = text.substr(at, text.find('\n', at) - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The DOS numbers are 2 file not found, 3 path not found, 5 access denied, 8 not enough memory and
// 11 bad format. Any other is reported as a general input/output error.
int errno_of_dos_error(int code) {
    switch (code) {
        case 2:
        case 3: return ENOENT;
        case 5: return EACCES;
        case 8: return ENOMEM;
        case 11: return ENOEXEC;
        default: return EIO;
    }
}

}  // namespace

// The result, the output and the log must all be read before the folder goes, since they live in
// it.
int finish_dosbox_run(dosbox_run* run, const std::function<void(const char*, std::size_t)>* on_output,
                      dos::child_result* result, int* error_number) {
    std::string outcome = read_file(run->folder + "/RUN/RESULT.DAT");
    std::string output = read_file(run->folder + "/RUN/OUTPUT.TXT");
    std::string error = dosbox_error(run->log);
    remove_dosbox_run(run);
    // The output is handed over before the result is judged, so the caller gets what was captured
    // even when the run counts as failed.
    if (on_output && *on_output && !output.empty()) (*on_output)(output.data(), output.size());
    if (outcome.size() != 2) {
        report_at_exit("DOSBox ended before " + run->dos_program + " could start" +
                       (error.empty() ? "" : ": " + error));
        return refuse(EIO, error_number);
    }
    auto code = static_cast<unsigned char>(outcome[0]);
    auto how = static_cast<unsigned char>(outcome[1]);
    // With FFh in the second byte the program never started and the first byte is a DOS error: 02
    // FF becomes ENOENT. Otherwise the first byte is the exit code: 03 00 is code 3, ended in way
    // 0.
    if (how == 0xFF) return refuse(errno_of_dos_error(code), error_number);
    dos::child_result got{code, how == 0xFE ? 2 : how};
    if (result) *result = got;
    set_last_error(dos::error_none);
    return 0;
}

// Clearing the name makes a second call do nothing, and a run that never got a folder is left
// alone.
void remove_dosbox_run(dosbox_run* run) {
    if (run->folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(run->folder, ignored);
    run->folder.clear();
}

// Replacing a process keeps its number, so the watcher can go on watching its parent after DOSBox
// has taken over.
int clean_up_after_replacement(const dosbox_run& run) {
    pid_t parent = getpid();
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGUSR1);
    sigset_t before;
    // Blocked before the fork, so that the watcher is born with it blocked. A signal that comes
    // before sigtimedwait then stays pending, where it would otherwise kill the watcher before it
    // cleans up.
    sigprocmask(SIG_BLOCK, &wanted, &before);
    pid_t watcher = fork();
    // The caller's side, also when fork failed and watcher is -1: the signal mask goes back to
    // what it was.
    if (watcher != 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return watcher;
    }
    // The watcher: nothing of the program's but standard error, deaf to
    // the terminal's signals, woken when the process it watches ends.
    for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTOU, SIGPIPE, SIGTERM})
        signal(signal_number, SIG_IGN);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
    }
    // Inherited descriptors have to go: a pipe held open here would keep its reader from seeing
    // the end of the output.
    close_range(3, ~0u, 0);
    prctl(PR_SET_PDEATHSIG, SIGUSR1);
    // The parent number changes once the parent is gone. Testing it before each wait also covers a
    // parent that ended before prctl was called, when no signal comes; the one-second limit
    // repeats the test.
    while (getppid() == parent) {
        timespec second{1, 0};
        sigtimedwait(&wanted, nullptr, &second);
    }
    std::string outcome = read_file(run.folder + "/RUN/RESULT.DAT");
    if (outcome.size() != 2) {
        std::string error = dosbox_error(run.log);
        std::string line = std::string(program_name()) + ": DOSBox ended before " + run.dos_program +
                           " could start" + (error.empty() ? "" : ": " + error) + "\n";
        ssize_t written = write(STDERR_FILENO, line.data(), line.size());
        (void)written;
    }
    std::error_code ignored;
    std::filesystem::remove_all(run.folder, ignored);
    // Not exit, which would run the exit handlers and flush the output buffers copied from the
    // parent a second time.
    _exit(0);
}

}  // namespace host
