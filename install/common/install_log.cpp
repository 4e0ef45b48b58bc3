// The install log: short lines kept in memory during the run and written to
// INSTALL.LOG in the root of the boot drive at its end.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "install/common/file_utils.h"
#include "install/common/install_log.h"

namespace {

constexpr std::size_t longest_string_item = 95;
// A plain character, %u (6 characters of -32768) and %l (11 characters of
// -2147483648) are taken only while the line is at most this long.
constexpr std::size_t room_for_character = log_line_length - 1;
constexpr std::size_t room_for_int16 = log_line_length - 6;
constexpr std::size_t room_for_int32 = log_line_length - 11;

int16_t log_is_enabled = 0;
std::vector<std::string> log_lines;

}  // namespace

std::string format_log_line(const char* format, std::va_list values) {
    std::string line;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            if (line.size() > room_for_character) break;
            line.push_back(*p++);
            continue;
        }
        char item = p[1];
        if (item == '\0') break;
        p += 2;
        if (item == 's') {
            const char* text = va_arg(values, const char*);
            if (!text) text = "";
            std::size_t length = strnlen(text, longest_string_item);
            if (line.size() + length > room_for_character) {
                // Cut to fill the line exactly; nothing more fits after it.
                line.append(text, static_cast<std::size_t>(log_line_length) - line.size());
                break;
            }
            line.append(text, length);
        } else if (item == 'u') {
            int value = va_arg(values, int);
            if (line.size() > room_for_int16) break;
            char digits[8];
            std::snprintf(digits, sizeof digits, "%d",
                          static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(value))));
            line.append(digits);
        } else if (item == 'l') {
            int32_t value = va_arg(values, int32_t);
            if (line.size() > room_for_int32) break;
            char digits[16];
            std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(value));
            line.append(digits);
        }
        // Any other pair prints nothing and takes no value.
    }
    return line;
}

void log_enable() { log_is_enabled = -1; }

bool log_enabled() { return log_is_enabled != 0; }

void log_line(const char* format, ...) {
    if (!log_is_enabled || log_lines.size() >= static_cast<std::size_t>(log_capacity)) return;
    std::va_list values;
    va_start(values, format);
    try {
        std::string line = format_log_line(format, values);
        log_lines.push_back(std::move(line));
    } catch (const std::bad_alloc&) {
        // No memory for the line: it is dropped.
    }
    va_end(values);
}

void log_flush() {
    if (!log_is_enabled) return;
    char drive[3];
    if (!find_boot_drive(drive)) return;
    char log_path[path_size];
    path_join(log_path, {drive, "INSTALL.LOG"});
    dos::unique_file log_file(dos::open_file(log_path, "w"));
    if (!log_file) return;
    for (const std::string& line : log_lines) write_line(line.c_str(), log_file.get());
    if (log_lines.size() == static_cast<std::size_t>(log_capacity))
        write_line("*** Log full ***", log_file.get());
}

int log_count() { return static_cast<int>(log_lines.size()); }

const char* log_entry(int index) {
    if (index < 0 || index >= log_count()) return nullptr;
    return log_lines[static_cast<std::size_t>(index)].c_str();
}

void log_reset() {
    log_is_enabled = 0;
    log_lines.clear();
}
