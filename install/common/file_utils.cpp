// Paths, text lines, drives and file copies: the small helpers every part of
// the installer uses.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "install/common/file_utils.h"
#include "install/common/install_log.h"

namespace {

constexpr std::size_t path_length = path_size - 1;
constexpr std::size_t line_length = line_size - 1;
constexpr std::size_t numeric_length = 15;  // what a numeric line can say

// The one reader of text files. Appends characters to `out` until a line end
// has been taken or `limit` characters are in it; the line end stays in the
// text. False when not a single character could be read.
bool read_text_piece(std::string& out, dos::file* f, std::size_t limit) {
    out.clear();
    if (!f) return false;
    while (out.size() < limit) {
        int c = dos::read_char(f);
        if (c < 0) break;
        out.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !out.empty();
}

bool is_directory(const char* path) {
    unsigned attributes = 0;
    return dos::get_attributes(path, &attributes) == 0 && (attributes & dos::attr_directory) != 0;
}

}  // namespace

char* path_join(char* dest, std::initializer_list<const char*> pieces) {
    // Built aside so that a piece may be dest itself.
    std::string work;
    for (const char* piece : pieces) {
        if (!work.empty() && work.back() == '\\') work.pop_back();
        if (!work.empty()) work.push_back('\\');
        if (piece) work.append(piece);
        if (work.size() > path_length) {
            // A cut path would name another file; leave nothing to open.
            dest[0] = '\0';
            return dest;
        }
    }
    std::memcpy(dest, work.c_str(), work.size() + 1);
    return dest;
}

bool path_inside(char* out, const char* directory, const char* name, path_use use, bool log_refusal) {
    out[0] = '\0';
    // No name names nothing: nothing to skip.
    if (!name || !name[0]) return false;
    if (!dos::name_stays_inside(name)) {
        if (log_refusal) log_line("Unsafe name skipped: %s", name);
        return false;
    }
    path_join(out, {directory, name});
    if (!out[0]) return false;
    if (!dos::path_stays_inside(out, directory, use == path_use::content)) {
        if (log_refusal) log_line("Unsafe name skipped: %s", name);
        out[0] = '\0';
        return false;
    }
    return true;
}

bool entry_is_link(const char* path) {
    dos::find_data found;
    constexpr unsigned every_entry = dos::attr_read_only | dos::attr_hidden | dos::attr_system |
                                     dos::attr_directory | dos::find_hidden_links;
    return dos::find_first(path, every_entry, &found) == 0 && found.is_link;
}

char* append_strings(char* dest, std::size_t dest_size, std::initializer_list<const char*> strings) {
    if (dest_size == 0) return dest;
    std::size_t used = strnlen(dest, dest_size - 1);
    for (const char* text : strings) {
        if (!text) continue;
        std::size_t room = dest_size - 1 - used;
        std::size_t length = strnlen(text, room);
        std::memmove(dest + used, text, length);
        used += length;
    }
    dest[used] = '\0';
    return dest;
}

char* strip_trailing_backslash(char* path) {
    std::size_t length = std::strlen(path);
    if (length > 0 && path[length - 1] == '\\') path[length - 1] = '\0';
    return path;
}

const char* skip_blanks(const char* text) {
    while (*text == ' ') ++text;
    return text;
}

char* skip_blanks(char* text) {
    while (*text == ' ') ++text;
    return text;
}

bool read_physical_line(std::string& line, dos::file* f, std::size_t keep) {
    if (!read_text_piece(line, f, keep == std::string::npos ? keep : keep + 1)) return false;
    if (line.back() == '\n') {
        line.pop_back();
        return true;
    }
    // Longer than the caller keeps: the rest of the line is read and dropped.
    if (line.size() > keep) {
        line.resize(keep);
        for (int c = dos::read_char(f); c >= 0 && c != '\n'; c = dos::read_char(f)) {
        }
    }
    return true;
}

int read_whole_file(const char* path, std::string& bytes) {
    bytes.clear();
    dos::unique_file f(path && path[0] ? dos::open_file(path, "rb") : nullptr);
    if (!f) return -1;
    long size = dos::seek_file(f.get(), 0, 2);
    if (size < 0 || dos::seek_file(f.get(), 0, 0) != 0) return -1;
    std::vector<char> block(copy_block_size);
    for (;;) {
        std::size_t got = dos::read_bytes(f.get(), block.data(), block.size());
        bytes.append(block.data(), got);
        if (got < block.size()) break;
    }
    return bytes.size() == static_cast<std::size_t>(size) ? 0 : -1;
}

char* read_line(char* buffer, dos::file* f) {
    // Like the C library's line reader: up to 255 characters including the
    // line end, so a longer line arrives in pieces (and a line of exactly 255
    // characters is followed by an empty one, its line end alone).
    std::string piece;
    buffer[0] = '\0';
    if (!read_text_piece(piece, f, line_length)) return buffer;
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == ' ')) piece.pop_back();
    std::memcpy(buffer, piece.c_str(), piece.size() + 1);
    return buffer;
}

int32_t parse_long(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    // Unsigned, so that a number too big for 32 bits wraps instead of
    // overflowing.
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<uint32_t>(*text++ - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

int32_t read_long_line(dos::file* f) {
    char line[line_size];
    read_line(line, f);
    line[numeric_length] = '\0';
    return parse_long(line);
}

int16_t read_int_line(dos::file* f) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(read_long_line(f))));
}

int write_line(const char* text, dos::file* f) {
    if (!f) return -1;
    if (dos::write_text(f, text) != 0) return -1;
    return dos::write_text(f, "\n") == 0 ? 0 : -1;
}

int file_exists(const char* path) {
    dos::unique_file f(dos::open_file(path, "rb"));
    return f ? -1 : 0;
}

char* find_boot_drive(char* buffer) {
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        buffer[0] = letter;
        buffer[1] = ':';
        buffer[2] = '\0';
        char config_path[path_size];
        path_join(config_path, {buffer, "CONFIG.SYS"});
        dos::unique_file config(dos::open_file(config_path, "r"));
        if (config) return buffer;
    }
    return nullptr;
}

int make_dir_path(const char* path) {
    // An existing directory fails here (access denied) and is refused: the
    // destination screen takes -1 as "look at what is in it".
    if (dos::make_directory(path) == 0) return 0;
    if (dos::last_error() != dos::error_path_not_found) return -1;

    std::size_t length = std::strlen(path);
    if (length > path_length) return -1;
    char level[path_size];
    for (std::size_t i = 3; i < length; ++i) {
        if (path[i] != '\\') continue;
        std::memcpy(level, path, i);
        level[i] = '\0';
        if (dos::make_directory(level) == 0) continue;
        if (is_directory(level)) continue;
        return -1;
    }
    // Only an existing directory counts: the last level can still fail (a
    // full or write-protected disk, a bad name).
    if (dos::make_directory(path) == 0 || is_directory(path)) return 0;
    return -1;
}

int change_dir(const char* path) {
    if (path[0] != '\0' && path[1] == ':') select_drive(upper_ascii(path[0]) - 'A');
    return dos::change_directory(path) == 0 ? 0 : -1;
}

int current_drive() { return dos::current_drive(); }

int select_drive(int drive) { return dos::select_drive(drive) & 0xFF; }

uint32_t round_up(uint32_t value, uint32_t unit) {
    if (unit == 0 || value % unit == 0) return value;
    uint64_t rounded = (static_cast<uint64_t>(value / unit) + 1) * unit;
    // Beyond 32 bits the largest value stands in: a size that rounds up past
    // 4 GB must never look small.
    return rounded > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(rounded);
}

void copy_stream(dos::file* source, dos::file* target) {
    dos::unique_file source_file(source);
    dos::unique_file target_file(target);
    try {
        std::vector<char> buffer(copy_block_size);
        if (source && target) {
            for (;;) {
                std::size_t got = dos::read_bytes(source, buffer.data(), buffer.size());
                if (got > 0) dos::write_bytes(target, buffer.data(), got);
                if (got < buffer.size()) break;
            }
        }
    } catch (const std::bad_alloc&) {
        // No buffer: nothing is copied, both files are still closed.
    }
    target_file.reset();
    source_file.reset();
}

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char* upper_case(char* text) {
    for (char* p = text; *p; ++p) *p = upper_ascii(*p);
    return text;
}

bool equal_ignoring_case(const char* a, const char* b) {
    while (*a && upper_ascii(*a) == upper_ascii(*b)) ++a, ++b;
    return *a == '\0' && *b == '\0';
}

bool starts_with_ignoring_case(const char* text, const char* prefix) {
    while (*prefix) {
        if (upper_ascii(*text) != upper_ascii(*prefix)) return false;
        ++text, ++prefix;
    }
    return true;
}

void copy_text(char* dest, std::size_t dest_size, const char* source) {
    if (dest_size == 0) return;
    std::size_t length = source ? strnlen(source, dest_size - 1) : 0;
    if (length > 0) std::memmove(dest, source, length);
    dest[length] = '\0';
}
