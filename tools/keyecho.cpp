// keyecho: a frame in colours, then the BIOS code of every key read, until
// "q"; below them its own DOS path and arguments. The terminal test watches
// it through a real terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/host.h"

namespace {

// Writes straight into the cells of video memory, which lie row after row, so a position is row *
// screen_columns + column. Text that reaches the right edge is cut there and does not run on into
// the next row; the row itself is not checked, so callers pass one on the screen. main puts its
// labels, key codes and argument line on the screen this way.
void put_text(int column, int row, const char* text, std::uint8_t attribute) {
    bios::cell* cells = bios::video_memory();
    for (; *text && column < bios::screen_columns; ++text, ++column)
        cells[row * bios::screen_columns + column] = {static_cast<std::uint8_t>(*text), attribute};
}

// Fills the rectangle too, with blanks in the given attribute. Unlike put_text it cuts nothing at
// the edge, so the whole frame must fit the screen.
void put_frame(int column, int row, int width, int height, std::uint8_t attribute) {
    bios::cell* cells = bios::video_memory();
    auto at = [&](int c, int r) -> bios::cell& { return cells[r * bios::screen_columns + c]; };
    for (int r = row; r < row + height; ++r)
        for (int c = column; c < column + width; ++c) {
            bool top = r == row, bottom = r == row + height - 1;
            bool left = c == column, right = c == column + width - 1;
            // The glyphs are the double-line box characters of the PC character set. The edge
            // tests leave out the corners, which have glyphs of their own.
            std::uint8_t glyph = ' ';
            if ((top || bottom) && !left && !right) glyph = 0xCD;
            if ((left || right) && !top && !bottom) glyph = 0xBA;
            if (top && left) glyph = 0xC9;
            if (top && right) glyph = 0xBB;
            if (bottom && left) glyph = 0xC8;
            if (bottom && right) glyph = 0xBC;
            at(c, r) = {glyph, attribute};
        }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = host::start(
        argc, argv, "keyecho", "keyecho 1.0",
        "[DOS ARGUMENTS]\n"
        "Shows a frame in colours and the BIOS code of every key read, until q;\n"
        "for the terminal tests.\n"
        "\n"
        "Exit status of keyecho itself: 0.\n"
        "\n");
    bios::take_break_signals();
    // The mode comes before any drawing, since setting a video mode clears the screen.
    bios::set_video_mode(3);
    // With blinking off, the top bit of an attribute selects a bright background. The BRIGHT label
    // relies on it: 0xF4 is red on bright white, and would otherwise be blinking red on light
    // grey.
    bios::set_blinking(false);
    bios::set_cursor_visible(false);
    put_frame(0, 0, 40, 5, 0x1F);
    put_text(2, 2, "keyecho: press keys, q ends", 0x1F);
    put_text(0, 6, "BRIGHT", 0xF4);
    put_text(0, 10, "KEYS", 0x07);
    std::string program = "PROGRAM";
    for (const std::string& argument : args) program += " " + argument;
    put_text(0, 20, program.c_str(), 0x07);

    // Codes start at column 4, just right of the word KEYS, which takes columns 0 to 3.
    int column = 4;
    int row = 10;
    for (;;) {
        while (!bios::key_ready() && !bios::break_flag()) bios::wait_for_key("keyecho");
        // The wait above also ends for a break, when there may be no key to read, so the break is
        // dealt with first and the loop goes back to waiting.
        if (bios::take_break_flag()) {
            put_text(0, 8, "BREAK", 0x0E);
            continue;
        }
        std::uint16_t key = bios::read_key();
        // The low byte of a BIOS key code is the character and the high byte the scan code, so
        // only the low byte is compared. A capital Q does not end the program.
        if ((key & 0xFF) == 'q') break;
        char code[8];
        std::snprintf(code, sizeof code, " %04X", static_cast<unsigned>(key));
        // A code takes five columns, a blank and four digits. On 80 columns the last one of a row
        // starts at 74; the next would start at 79 and wraps. Rows run from 10 to 19 and then
        // begin again at 10, so the argument line in row 20 is not overwritten.
        if (column + 5 > bios::screen_columns) {
            column = 4;
            row = row + 1 < 20 ? row + 1 : 10;
        }
        put_text(column, row, code, 0x07);
        column += 5;
    }
    bios::restore_break_signals();
    host::exit_process(0);
}
