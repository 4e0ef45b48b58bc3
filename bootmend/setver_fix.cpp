// BOOTMEND's routines over CONFIG.SYS, the SETVER program and the status file.
#include "bootmend/setver_fix.h"

#include <cstdio>
#include <cstring>

#include "platform/dos.h"

namespace {

constexpr const char* status_file = "C:\\BOOTMEND.TRV";
constexpr const char* dos_setver = "C:\\DOS\\SETVER.EXE";
constexpr const char* backup_file = "C:\\CONFIG.AAA";
constexpr const char* config_file = "C:\\CONFIG.SYS";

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

// The whole file as bytes; false when it cannot be read.
bool read_whole_file(const char* path, std::string* bytes) {
    bytes->clear();
    dos::unique_file f(dos::open_file(path, "rb"));
    if (!f) return false;
    char block[4096];
    for (;;) {
        std::size_t got = dos::read_bytes(f.get(), block, sizeof block);
        bytes->append(block, got);
        if (got < sizeof block) break;
    }
    return true;
}

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string setver_path_of_line(std::string line) {
    // The line buffer is a C string: a NUL ends what the line says.
    line.resize(std::strlen(line.c_str()));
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
    // Only the first line that loads SETVER counts. A piece that continues
    // a longer line is no line of its own: the tail of a long remark never
    // counts as a DEVICE= line.
    bool starts_line = true;
    while (setver_path.empty() && read_line_piece(config.get(), &piece)) {
        if (starts_line) setver_path = setver_path_of_line(piece);
        starts_line = piece.back() == '\n';
    }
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
    unsigned attributes = 0;
    if (dos::get_attributes(config_file, &attributes) != 0 || (attributes & dos::attr_read_only) != 0) return -1;
    std::string old_bytes;
    if (!read_whole_file(config_file, &old_bytes)) return -1;

    // DOS and our own reader stop at the first Ctrl-Z, so the new lines go
    // just before it; an editor's Ctrl-Z at the very end is replaced, and
    // whatever follows an earlier one is kept as it was.
    std::string added = std::string("\r\nREM Following line added by TRV install program\r\nDEVICE=") + path + "\r\n";
    std::size_t end_mark = old_bytes.find(static_cast<char>(ctrl_z));
    std::string new_bytes;
    if (end_mark == std::string::npos) new_bytes = old_bytes + added;
    else if (end_mark + 1 == old_bytes.size()) new_bytes = old_bytes.substr(0, end_mark) + added;
    else new_bytes = old_bytes.substr(0, end_mark) + added + old_bytes.substr(end_mark);

    // The first backup is never replaced by a later run. It is written the
    // safe way, so an interrupted one leaves no backup at all, and without
    // it CONFIG.SYS is not touched: the reboot text promises the backup.
    if (!file_exists(backup_file) && dos::rewrite_file(backup_file, old_bytes.data(), old_bytes.size()) != 0)
        return -1;
    return dos::rewrite_file(config_file, new_bytes.data(), new_bytes.size());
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
