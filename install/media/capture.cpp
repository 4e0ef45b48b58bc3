// Capture of the archive program's standard output: each progress line it
// prints becomes one copying line in the current (status) window.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "install/media/media.h"
#include "install/tui/tui.h"
#include "platform/bios.h"

namespace {

char line_buffer[capture_line_size];
uint16_t line_length = 0;
std::vector<std::string> names_seen;
bool line_shown = false;  // a copying line since the screen was last shown
// The line being read as the program wrote it (a longer one keeps its first
// 255 characters), and its last line that was no progress line: what it
// said about its run.
constexpr std::size_t said_line_size = 255;
std::string raw_line;
std::string said_last;

bool is_progress_line(const std::string& line) { return line.size() >= 12 && line[11] == ':'; }

// Blank lines say nothing; progress lines are shown as copying lines.
void end_raw_line() {
    if (!is_progress_line(raw_line) && raw_line.find_first_not_of(' ') != std::string::npos) said_last = raw_line;
    raw_line.clear();
}

// A character as a line of text shows it: a control character as ^ and the
// letter of its code, DEL as ^?.
std::string visible_character(char c) {
    unsigned char code = static_cast<unsigned char>(c);
    if (code < 0x20) return {'^', static_cast<char>(code + 0x40)};
    if (code == 0x7F) return "^?";
    return {c};
}

// A progress line has a colon as its 12th character: eleven characters of
// verb and blanks, the colon, a blank, the name.
void end_line() {
    if (line_length >= 12 && line_buffer[11] == ':') {
        uint16_t end = line_length;
        while (end > 13 && line_buffer[end - 1] == ' ') --end;
        char name[capture_line_size + 1] = {};
        if (end > 13) std::memcpy(name, line_buffer + 13, end - 13u);
        if (name[0]) names_seen.emplace_back(name);
        scr_write("\r\n   Copying ");
        scr_write(name);
        scr_write("...");
        line_shown = true;
    }
    line_length = 0;
}

}  // namespace

void capture_begin() {
    line_length = 0;
    raw_line.clear();
    said_last.clear();
}

const std::vector<std::string>& unpacked_names() { return names_seen; }

void forget_unpacked_names() { names_seen.clear(); }

// The host routes only the child's standard output here, for one run; there
// is no route to put back. A last line without its line end is what the
// program said last too (it is never shown as a copying line).
void capture_end() {
    if (!raw_line.empty()) end_raw_line();
}

const std::string& archive_said_last() { return said_last; }

std::string visible_within(const std::string& text, std::size_t room) {
    std::vector<std::string> shown;
    std::size_t length = 0;
    for (char c : text) {
        shown.push_back(visible_character(c));
        length += shown.back().size();
    }
    std::string out;
    if (length <= room) {
        for (const std::string& piece : shown) out += piece;
        return out;
    }
    // Its beginning says what happened and its end names the file: both
    // stay, the middle gives way to "...". A ^ pair is never cut.
    const std::string gap = "...";
    if (room <= gap.size()) return gap.substr(0, room);
    const std::size_t head_room = (room - gap.size()) / 2, tail_room = room - gap.size() - head_room;
    std::size_t head = 0, head_length = 0;
    while (head < shown.size() && head_length + shown[head].size() <= head_room) head_length += shown[head++].size();
    std::size_t tail = shown.size(), tail_length = 0;
    while (tail > head && tail_length + shown[tail - 1].size() <= tail_room) tail_length += shown[--tail].size();
    for (std::size_t i = 0; i < head; ++i) out += shown[i];
    out += gap;
    for (std::size_t i = tail; i < shown.size(); ++i) out += shown[i];
    return out;
}

// The installer waits for no key while the child runs: what a block of its
// output showed is shown now, once (a headless run shows nothing until the
// next wait).
void capture_output(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) capture_char(data[i]);
    if (!line_shown) return;
    line_shown = false;
    bios::present();
}

void capture_char(char c) {
    if (c == '\n') return;
    if (c == '\r') {
        end_raw_line();
        return end_line();
    }
    if (raw_line.size() < said_line_size) raw_line.push_back(c);
    // A longer line keeps its first 83 characters; the rest is dropped.
    if (line_length >= capture_line_size) return;
    line_buffer[line_length++] = c == '/' ? '\\' : c;
}
