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

void capture_begin() { line_length = 0; }

const std::vector<std::string>& unpacked_names() { return names_seen; }

void forget_unpacked_names() { names_seen.clear(); }

// The host routes only the child's standard output here, for one run; there
// is no route to put back.
void capture_end() {}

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
    if (c == '\r') return end_line();
    // A longer line keeps its first 83 characters; the rest is dropped.
    if (line_length >= capture_line_size) return;
    line_buffer[line_length++] = c == '/' ? '\\' : c;
}
