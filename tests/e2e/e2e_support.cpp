// Temporary DOS machines and headless runs of the real programs.
#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/host/process.h"

namespace fs = std::filesystem;

namespace e2e {

// mkdtemp replaces the X's in place, so it needs a writable buffer ending in a zero byte rather
// than the string's constant data. If it fails, `root` stays empty, which the destructor checks
// before it removes anything.
temp_machine::temp_machine() {
    std::string pattern = (fs::temp_directory_path() / "dosmachine.XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    char* made = mkdtemp(buffer.data());
    root = made ? made : "";
}

temp_machine::~temp_machine() {
    // The overload with an error code does not report a failed removal by an exception, which must
    // not leave a destructor.
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
}

std::string temp_machine::path(const std::string& relative) const { return root + "/" + relative; }

// Creates missing parent folders and replaces an existing file. Binary mode keeps the content byte
// for byte, which the "\r\n" line ends and program images need.
void temp_machine::write(const std::string& relative, const std::string& content) const {
    fs::path target = path(relative);
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << content;
}

// A file that is missing or cannot be opened reads as an empty string, so a test comparing content
// fails on the comparison instead of an exception.
std::string temp_machine::read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool temp_machine::exists(const std::string& relative) const { return fs::exists(path(relative)); }

void temp_machine::make_dir(const std::string& relative) const {
    fs::create_directories(path(relative));
}

void temp_machine::copy_program(const std::string& program, const std::string& relative) const {
    fs::path target = path(relative);
    fs::create_directories(target.parent_path());
    fs::copy_file(program, target, fs::copy_options::overwrite_existing);
    // Adds permissions without taking any away, so the copy can be started whatever mode the
    // source had.
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
}

void temp_machine::profile(const std::string& text) const { write("machine.ini", text); }

namespace {

std::string dos_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace

std::string sample_description() {
    // The lists have no headings: only their order and the "END" lines tell them apart, so an
    // entry added or dropped before an "END" is fine but a missing "END" shifts all that follows.
    // Each of the six sets is three lines, then its files, then "END"; the last set has no files.
    return dos_lines({
        "Tarsivo", "1.6", "version", "trv", "\\TARSIVO", "\\TARSIVO2", "\\ZELWYN", "TRV.BAT",
        "10 minutes", "STATE\\*.STA", "TRV.EXE", "1-800-555-0100", "1-703-555-0199", "100000",
        "30", "20",
        // archives and their disks
        "DISK1.EXE", "0", "DISK2.EXE", "1", "END",
        // disk names
        "Install Disk 1", "Install Disk 2", "END",
        // delete, rename, keep, CONFIG.SYS and AUTOEXEC.BAT block lists
        "END", "END", "END", "END", "END",
        // video, printer, mouse, suite, fifth, sixth sets
        "1", "20000", "2 minutes", "SYSTEM\\VGA.DRV", "SYSTEM\\EGA.DRV", "END",
        "1", "10000", "1 minute", "SYSTEM\\LASER.PRN", "END",
        "1", "5000", "1 minute", "SYSTEM\\MOUSE.DRV", "END",
        "0", "50000", "3 minutes", "TRV.EXE", "END",
        "1", "0", "1 minute", "SYSTEM\\COMM.DRV", "END",
        "1", "0", "1 minute", "END",
    });
}

// The disks hold only the description and version files; a test that needs archives adds them with
// make_archive_program(). `extra_profile` comes before [drives] and so belongs to [machine]; its
// lines must end in a newline.
void standard_machine(const temp_machine& m, bool handoff_done, const std::string& extra_profile) {
    m.profile("[machine]\ndos = 6.22\ncwd = A:\\\n" + extra_profile +
              "[drives]\nA = disks/disk1, disks/disk2\nC = c\n");
    m.write("disks/disk1/INSTALL.INI", sample_description());
    m.write("disks/disk1/VERSION.ID", "Tarsivo\r\n1.6\r\n0\r\n");
    m.write("disks/disk2/VERSION.ID", "Tarsivo\r\n1.6\r\n1\r\n");
    m.write("c/CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n");
    if (handoff_done) m.write("c/BOOTMEND.TRV", "Complete");
}

bool make_archive_program(const temp_machine& m, const std::string& program, const std::string& from,
                          const std::vector<std::string>& names) {
    // `program` and `from` are relative to the machine's folder, where the script runs. The ZIP is
    // appended behind a copy of the sfx program, and shutil.copy carries its execute permission
    // over. Paths stand in single quotes in both script and shell command, so they must not
    // contain one.
    std::string script = "import shutil, zipfile\nshutil.copy('" SFX_PROGRAM "', 'ARCHIVE.NEW')\n"
                         "z = zipfile.ZipFile('ARCHIVE.NEW', 'a', zipfile.ZIP_DEFLATED)\n";
    for (const std::string& name : names) script += "z.write('" + from + "/" + name + "', '" + name + "')\n";
    script += "z.close()\n";
    m.write("make_archive.py", script);
    m.make_dir(fs::path(program).parent_path().string());
    std::string command = "cd '" + m.root + "' && python3 make_archive.py && mv ARCHIVE.NEW '" + program + "'";
    return std::system(command.c_str()) == 0;
}

int run_argv(const std::vector<std::string>& argv, const std::string& output_file, const std::string& error_file) {
    // A copy of its own, because execv takes pointers to non-const characters. The first argument
    // must be a path, since execv does not search PATH.
    std::vector<std::string> arguments = argv;
    pid_t child = fork();
    if (child == 0) {
        int in = open("/dev/null", O_RDONLY);
        int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // When both streams go to one file they share a descriptor and with it the file position.
        // Opened twice, each would write from its own position and overwrite the other's text.
        int out = output_file == error_file ? err : open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> pointers;
        for (std::string& a : arguments) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        execv(arguments[0].c_str(), pointers.data());
        // Reached only if execv failed. _exit ends the child without flushing the buffers or
        // running the exit handlers it copied from the test process; 127 is what a shell reports
        // for a command it cannot find.
        _exit(127);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // WNOHANG returns at once, so the loop can watch the clock as well as the child. After 60
    // seconds the child is killed and then waited for, so that no zombie stays behind.
    while (waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal gives 128 plus its number, as in a shell: one that ran into the
    // time limit returns 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_in_dosbox(const temp_machine& m, const std::vector<std::string>& commands, std::string* output) {
    m.make_dir("dosbox-home");
    // env sets the variables for this one child, leaving the test process as it is. The home
    // folder inside the machine keeps the user's own DOSBox settings out of the run.
    std::vector<std::string> argv = {"/usr/bin/env", "HOME=" + m.path("dosbox-home"), "SDL_VIDEODRIVER=dummy",
                                     "SDL_AUDIODRIVER=dummy", host::find_program("dosbox")};
    for (const std::string& command : commands) argv.insert(argv.end(), {"-c", command});
    // Without a final exit DOSBox would stay at its prompt until run_argv() killed it.
    argv.insert(argv.end(), {"-c", "exit"});
    int status = run_argv(argv, m.path("dosbox.out"), m.path("dosbox.out"));
    if (output) *output = m.read("dosbox.out");
    return status;
}

run_result run_program(const temp_machine& m, const std::string& program, const std::string& keys,
                       const std::vector<std::string>& args,
                       const std::vector<std::string>& host_options) {
    // Counts over all machines in the process, so several runs on one machine each keep their own
    // keys, screens and output files.
    static int run_number = 0;
    ++run_number;
    std::string keys_file = m.path("keys." + std::to_string(run_number));
    std::string screens_file = m.path("screens." + std::to_string(run_number));
    std::string error_file = m.path("stderr." + std::to_string(run_number));
    std::string output_file = m.path("stdout." + std::to_string(run_number));
    m.write("keys." + std::to_string(run_number), keys);

    std::vector<std::string> argv = {program, "--machine", m.path("machine.ini"), "--keys",
                                     keys_file, "--screens", screens_file};
    // Options for the host side come first and the program's own arguments, such as /LOG, last.
    argv.insert(argv.end(), host_options.begin(), host_options.end());
    argv.insert(argv.end(), args.begin(), args.end());

    run_result result;
    result.status = run_argv(argv, output_file, error_file);
    result.screens = m.read("screens." + std::to_string(run_number));
    result.error_output = m.read("stderr." + std::to_string(run_number));
    result.output = m.read("stdout." + std::to_string(run_number));
    return result;
}

run_result run_install(const temp_machine& m, const std::string& keys,
                       const std::vector<std::string>& args,
                       const std::vector<std::string>& host_options) {
    return run_program(m, INSTALL_PROGRAM, keys, args, host_options);
}

std::vector<std::string> split_screens(const std::string& dump) {
    std::vector<std::string> screens;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        // A header line starts a new screen and is not stored itself. Anything before the first
        // header is dropped, and an empty dump gives no screens.
        if (line.rfind("=== screen ", 0) == 0) {
            screens.emplace_back();
            continue;
        }
        if (screens.empty()) continue;
        screens.back() += line + "\n";
    }
    return screens;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

namespace {

std::u32string decode(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The first byte tells how many more follow and how many of its bits count. U+2554 is E2
        // 95 94: two more bytes, E2 & 0x0F = 2, then 2 << 6 | 0x15 = 0x95, then 0x95 << 6 | 0x14 =
        // 0x2554. The input is taken to be valid UTF-8.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t value = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(value);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string encode(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Three bytes reach up to U+FFFF, which includes the box-drawing characters of the
            // screens.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}


}  // namespace

// Column and row count from 0, in characters rather than bytes, hence the decoding. Rows are
// joined with a space and runs of spaces become one, so text wrapped over several rows can be
// compared as a single sentence.
std::string area_text(const std::string& screen, int column, int row, int width, int height) {
    std::istringstream in(screen);
    std::string line;
    std::string joined;
    for (int r = 0; std::getline(in, line) && r < row + height; ++r) {
        if (r < row) continue;
        std::u32string cells = decode(line);
        if (static_cast<int>(cells.size()) > column)
            joined += encode(cells.substr(static_cast<std::size_t>(column),
                                          static_cast<std::size_t>(width)));
        joined += ' ';
    }
    std::string collapsed;
    // A space is skipped at the start of the text or after another space, which leaves at most one
    // at the very end for the loop below.
    for (char c : joined)
        if (!(c == ' ' && (collapsed.empty() || collapsed.back() == ' '))) collapsed += c;
    while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    return collapsed;
}

std::string main_text(const std::string& screen) { return area_text(screen, 6, 8, 68, 12); }
std::string popup_text(const std::string& screen) { return area_text(screen, 14, 10, 52, 7); }

// A popup is recognised by the double-line corner of its frame at column 12 of row 9. popup_text()
// reads from column 14 of row 10, just inside that frame; if the frame moves, both must change.
bool popup_open(const std::string& screen) {
    std::istringstream rows(screen);
    std::string row;
    for (int r = 0; r <= 9 && std::getline(rows, row); ++r)
        if (r == 9) {
            std::u32string cells = decode(row);
            return cells.size() > 12 && cells[12] == U'\u2554';  // top-left corner
        }
    return false;
}

screen_run run_screens(const temp_machine& m, const std::string& keys,
                       const std::vector<std::string>& args,
                       const std::vector<std::string>& host_options) {
    screen_run r;
    // Fills only the base part of the result; the two lists are derived from its screens
    // afterwards. One entry goes into `shown` for each screen, so both lists can be used with the
    // same index.
    static_cast<run_result&>(r) = run_install(m, keys, args, host_options);
    r.screens_list = split_screens(r.screens);
    for (const std::string& screen : r.screens_list)
        r.shown.push_back(popup_open(screen) ? "popup: " + popup_text(screen) : main_text(screen));
    return r;
}

::testing::AssertionResult shows_in_order(const screen_run& r, const std::vector<std::string>& texts) {
    // Other screens may come between two texts, but each text needs a later screen than the one
    // before it, because `at` moves past every match. The same text listed twice must therefore be
    // shown on two screens.
    std::size_t at = 0;
    for (const std::string& text : texts) {
        while (at < r.shown.size() && !contains(r.shown[at], text)) ++at;
        if (at == r.shown.size()) {
            std::string all;
            for (const std::string& s : r.shown) all += "\n  [" + s.substr(0, 140) + "]";
            return ::testing::AssertionFailure() << "\"" << text << "\" not shown in order in:" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// A xorshift generator: the same size and seed give the same bytes on every run. The seed must not
// be 0, since shifts and XORs keep 0 at 0 and all the bytes would be zero.
std::string noise(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

}  // namespace e2e
