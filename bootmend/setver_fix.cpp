// BOOTMEND's routines over CONFIG.SYS, the SETVER program and the status file.
#include "bootmend/setver_fix.h"

#include <cstdio>

#include "platform/dos.h"

namespace {

constexpr const char* status_file = "C:\\BOOTMEND.TRV";
constexpr const char* dos_setver = "C:\\DOS\\SETVER.EXE";
constexpr const char* backup_file = "C:\\CONFIG.AAA";

// A CONFIG.SYS line buffer holds 255 bytes: 254 characters a read.
constexpr std::size_t line_buffer_size = 255;
// Commands are formatted into a buffer this size; a longer one is not run.
constexpr std::size_t command_buffer_size = 128;

constexpr int ctrl_z = 0x1A;

// The one SETVER path buffer. A path taken from a line is at most
// 254 - 7 + 4 characters (after "DEVICE=", plus ".EXE"), so it always fits.
std::string setver_path;

bool file_exists(const char* path) {
    unsigned attributes = 0;
    return dos::get_attributes(path, &attributes) == 0;
}

// Reads as fgets does with a 255-byte buffer: up to and including the next
// line end, at most 254 characters; a longer line comes in pieces.
bool read_line_piece(dos::file* f, std::string* piece) {
    piece->clear();
    while (piece->size() < line_buffer_size - 1) {
        int c = dos::read_char(f);
        if (c < 0) break;
        piece->push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !piece->empty();
}

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string setver_path_of_line(std::string line) {
    for (char& c : line) c = upper_char(c);
    std::size_t word = 0;
    while (word < line.size() && is_space(line[word])) ++word;
    // DEVICE= and DEVICEHIGH= both load drivers; REM DEVICE= does not.
    if (line.compare(word, 6, "DEVICE") != 0) return "";
    std::size_t equals = line.find('=');
    // A line without "=" names no program: skipped.
    if (equals == std::string::npos) return "";
    std::size_t start = equals + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    // SETVER is looked for in the program part only, so that the path never
    // ends before it begins.
    std::size_t found = line.find("SETVER", start);
    if (found == std::string::npos) return "";
    std::size_t after = found + 6;
    // Switches, remarks and the line end go; a bare SETVER gets ".EXE".
    if (line.compare(after, 4, ".EXE") != 0) {
        line.resize(after);
        line += ".EXE";
    }
    return line.substr(start, after + 4 - start);
}

const char* find_setver_line(const char* boot_file) {
    dos::unique_file config(dos::open_file(boot_file, "r"));
    if (!config) return nullptr;
    setver_path.clear();
    std::string piece;
    // Only the first line that loads SETVER counts.
    while (setver_path.empty() && read_line_piece(config.get(), &piece))
        setver_path = setver_path_of_line(piece);
    return setver_path.empty() ? nullptr : setver_path.c_str();
}

const char* find_setver_program() {
    if (!file_exists(dos_setver)) return nullptr;
    setver_path = dos_setver;
    return setver_path.c_str();
}

int add_setver_line(const char* path) {
    // Whether CONFIG.SYS can be updated at all is known before the backup
    // is made: a missing or locked file gets no backup and no claim of an
    // update.
    dos::unique_file config(dos::open_file("c:\\config.sys", "r+"));
    if (!config) return -1;

    // An editor's Ctrl-Z at the end would hide the new lines from every
    // reader, DOS included, so they take its place.
    long end = dos::seek_file(config.get(), 0, 2);
    if (end < 0) return -1;
    long append_at = end;
    if (end > 0) {
        dos::unique_file raw(dos::open_file("c:\\config.sys", "rb"));
        if (raw && dos::seek_file(raw.get(), end - 1, 0) == end - 1 && dos::read_char(raw.get()) == ctrl_z)
            append_at = end - 1;
    }

    // The first backup is never overwritten by a later run.
    if (!file_exists(backup_file)) dos::run_command_line("COPY C:\\CONFIG.SYS C:\\CONFIG.AAA > nul");

    if (dos::seek_file(config.get(), append_at, 0) != append_at) return -1;
    // Text mode writes each \n as CR LF, so the remark always starts a line
    // of its own, also after a last line without a line end.
    std::string device_line = std::string("\nDEVICE=") + path + "\n";
    if (dos::write_text(config.get(), "\nREM Following line added by TRV install program") != 0 ||
        dos::write_text(config.get(), device_line.c_str()) != 0)
        return -1;
    return dos::close_file(config.release()) == 0 ? 0 : -1;
}

// Through the command interpreter, as on DOS; on the host that is our own
// (dos::run_command_line), which never hands the line to a host shell.
void set_version_entry(const char* path, const char* entry) {
    char command[command_buffer_size];
    int length = std::snprintf(command, sizeof command, "%s %s > nul", path, entry);
    // A cut command would run SETVER with a wrong name or none: not run.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof command) return;
    dos::run_command_line(command);
}

int write_status(const char* text) {
    dos::unique_file status(dos::open_file(status_file, "w"));
    if (!status) return -1;
    if (dos::write_text(status.get(), text) != 0) return -1;
    return dos::close_file(status.release()) == 0 ? 0 : -1;
}
