// The video BIOS on the host: the text page, the mode the display allows,
// the display combination, the cursor and the border.
#include <algorithm>

#include "platform/bios.h"
#include "platform/host/machine.h"
#include "platform/host/presenter.h"
#include "platform/host/session.h"

namespace bios {

namespace {

constexpr cell blank_cell{' ', 0x07};

struct video_state {
    cell page[screen_columns * screen_rows];
    int mode = -1;  // -1: the display's own mode, which it has at power-on
    int cursor_column = 0;
    int cursor_row = 0;
    bool cursor_visible = true;
    std::uint8_t border = 0;
    bool blinking = true;

    video_state() { std::fill(std::begin(page), std::end(page), blank_cell); }
};

video_state video;

int own_mode(host::display_kind display) {
    switch (display) {
    case host::display_kind::mono: return 7;
    case host::display_kind::bw: return 2;
    case host::display_kind::colour:
    case host::display_kind::mono_vga: return 3;
    }
    return 3;
}

}  // namespace

cell* video_memory() { return video.page; }

int video_mode() { return video.mode >= 0 ? video.mode : own_mode(host::the_machine().display); }

void set_video_mode(int mode) {
    host::display_kind display = host::the_machine().display;
    // A monochrome adapter only has mode 7; a black-and-white display shows
    // every colour mode as mode 2.
    if (display == host::display_kind::mono)
        mode = 7;
    else if (display == host::display_kind::bw)
        mode = 2;
    video.mode = mode;
    std::fill(std::begin(video.page), std::end(video.page), blank_cell);
    video.cursor_column = 0;
    video.cursor_row = 0;
    video.cursor_visible = true;
    video.blinking = true;
    video.border = 0;
}

int display_combination() {
    switch (host::the_machine().display) {
    case host::display_kind::colour: return 8;
    case host::display_kind::mono: return 1;
    case host::display_kind::bw: return 2;
    case host::display_kind::mono_vga: return 7;
    }
    return 8;
}

void set_border(std::uint8_t colour) { video.border = colour & 0x0F; }

// Only noted: the terminal shows bit 7 as a bright background either way, as
// the installer wants it, and a terminal has no honest way to blink a cell.
void set_blinking(bool on) { video.blinking = on; }

void set_cursor_position(int column, int row) {
    video.cursor_column = column;
    video.cursor_row = row;
}

void set_cursor_visible(bool visible) { video.cursor_visible = visible; }

int cursor_column() { return video.cursor_column; }
int cursor_row() { return video.cursor_row; }
bool cursor_visible() { return video.cursor_visible; }

void present() {
    // A signal from outside ends the program at a screen update, with or
    // without a terminal.
    host::end_if_terminated();
    host::active_presenter().present();
}

}  // namespace bios

namespace host {

std::uint8_t border_colour() { return bios::video.border; }

}  // namespace host
