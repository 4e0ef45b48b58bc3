// PC BIOS services: equipment word, keyboard, break flag, beep and the text
// screen as an 80x25 array of (character, attribute) cells.
#pragma once

#include <cstdint>

namespace bios {

// INT 11h. Bit 0: diskette drives installed; bits 6-7: their count minus one.
std::uint16_t equipment_word();

// ---- Keyboard --------------------------------------------------------------
// Keys are BIOS key codes: scan code << 8 | character code.

// INT 16h AH=01h: true when a key is waiting. Never waits. A scripted key is
// waiting only after wait_for_key() delivered it.
bool key_ready();
// INT 16h AH=00h: the next key; waits (through wait_for_key) when none is ready.
std::uint16_t read_key();
// Blocks without using the processor until a key is ready or the break flag
// is set. `what` names the wait for diagnostics (e.g. "menu"). Each wait is
// one screen dump when dumps are on.
void wait_for_key(const char* what);

// The break flag: set by Ctrl-Break and Ctrl-C (SIGINT on the host).
bool break_flag();
void set_break_flag();
bool take_break_flag();  // returns the flag and clears it in one step
// Takes over or gives back the break signals. While taken, they only set the flag.
void take_break_signals();
void restore_break_signals();
// Lets a break that arrived at the very end reach the host as usual, once
// the program ends through host::exit_process (after its log is written).
void raise_break();

// INT 10h AX=0E07h.
void beep();

// ---- Video -----------------------------------------------------------------

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

struct cell {
    std::uint8_t character;  // code page 437
    std::uint8_t attribute;  // high nibble background, low nibble foreground
};

// The text page, row-major: screen_columns * screen_rows cells.
cell* video_memory();

// INT 10h AH=0Fh: current video mode (3 colour text, 7 monochrome, 2 black and white).
int video_mode();
// INT 10h AH=00h: sets a text mode and clears the screen. A display that cannot
// show the mode keeps its own (mode 7 on a monochrome adapter, 2 on a
// black-and-white display).
void set_video_mode(int mode);
// INT 10h AX=1A00h: display combination code of the active display
// (1 MDA, 2 CGA, 7 VGA monochrome analog, 8 VGA colour analog).
int display_combination();
void set_border(std::uint8_t colour);
void set_blinking(bool on);

// Hardware cursor.
void set_cursor_position(int column, int row);
void set_cursor_visible(bool visible);
int cursor_column();
int cursor_row();
bool cursor_visible();

// Shows what changed in video memory. Called by waits; callers call it after
// output that must be seen while no key is awaited (progress lines).
void present();

}  // namespace bios
