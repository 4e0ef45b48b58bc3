// Screen layer: viewport, colours, cursor, frames and rectangles written
// straight into the text page, as into video memory.
#include <algorithm>
#include <cstring>
#include <vector>

#include "install/tui/tui.h"
#include "platform/bios.h"

namespace {

// Attribute bytes per colour index, one row per scheme.
constexpr std::uint8_t schemes[4][colour_count] = {
    {0x07, 0x07, 0x07, 0x70, 0x07, 0x07, 0x70, 0x07, 0x07, 0x70, 0x07, 0x07, 0x70},
    {0x07, 0x07, 0x07, 0x70, 0x07, 0x07, 0x70, 0x07, 0x07, 0x70, 0x07, 0x07, 0x70},
    {0x00, 0x1F, 0x17, 0x71, 0x4F, 0x4F, 0xF4, 0x8F, 0x8F, 0x08, 0x8F, 0x8F, 0x08},
    {0x87, 0x17, 0x17, 0x71, 0x17, 0x17, 0x71, 0x17, 0x17, 0x71, 0x17, 0x17, 0x71},
};

constexpr std::uint8_t frame_top_left = 0xC9;
constexpr std::uint8_t frame_top_right = 0xBB;
constexpr std::uint8_t frame_bottom_right = 0xBC;
constexpr std::uint8_t frame_bottom_left = 0xC8;
constexpr std::uint8_t frame_horizontal = 0xCD;
constexpr std::uint8_t frame_vertical = 0xBA;

// The one state behind all the scr_ functions. The viewport is kept in screen coordinates, the
// cursor relative to it. The two attributes are stored already translated, so a change of scheme
// does not reach them until the colours are set again.
struct screen_state {
    int view_col = 0;
    int view_row = 0;
    int view_width = bios::screen_columns;
    int view_height = bios::screen_rows;
    int cursor_col = 0;  // relative to the viewport
    int cursor_row = 0;
    std::uint8_t text_attribute = 0x07;
    std::uint8_t fill_attribute = 0x07;
    bool cursor_shown = false;
    int scheme = 2;
};

screen_state screen;

// An index out of range becomes colour 0 rather than reading past the row. With scheme 2, colour 1
// gives 0x1F and colour 13 gives 0x00, the same as colour 0.
std::uint8_t translate(int colour) {
    if (colour < 0 || colour >= colour_count) colour = 0;
    return schemes[screen.scheme][colour];
}

// Cells lie row by row: on a screen of 80 columns, column 5 of row 2 is cell 165. Positions off
// the screen give null, and callers skip those cells.
bios::cell* cell_at(int column, int row) {  // screen coordinates
    if (column < 0 || row < 0 || column >= bios::screen_columns || row >= bios::screen_rows)
        return nullptr;
    return bios::video_memory() + row * bios::screen_columns + column;
}

// Writes one glyph at a viewport position; outside the viewport it is dropped.
void put_glyph(int column, int row, std::uint8_t character, std::uint8_t attribute) {
    // Clips to the viewport first; cell_at then clips to the screen, which is needed because a
    // viewport may reach beyond the screen's edges.
    if (column < 0 || row < 0 || column >= screen.view_width || row >= screen.view_height) return;
    if (bios::cell* c = cell_at(screen.view_col + column, screen.view_row + row)) {
        c->character = character;
        c->attribute = attribute;
    }
}

// The hardware cursor follows the cursor, and hides outside the viewport.
void sync_cursor() {
    // The cursor may rest just past the last column: after ten glyphs in a viewport 10 wide it is
    // at column 10, which counts as outside, so it is hidden.
    bool inside = screen.cursor_col >= 0 && screen.cursor_col < screen.view_width &&
                  screen.cursor_row >= 0 && screen.cursor_row < screen.view_height;
    if (screen.cursor_shown && inside) {
        int col = screen.view_col + screen.cursor_col;
        int row = screen.view_row + screen.cursor_row;
        if (bios::cursor_column() != col || bios::cursor_row() != row)
            bios::set_cursor_position(col, row);
        if (!bios::cursor_visible()) bios::set_cursor_visible(true);
    } else if (bios::cursor_visible()) {
        bios::set_cursor_visible(false);
    }
}

void scroll_up_one() {
    // Goes from the top down so that each row is copied before it is overwritten. From the bottom
    // up, the last row would be spread over all the others.
    for (int row = 1; row < screen.view_height; ++row)
        for (int col = 0; col < screen.view_width; ++col) {
            bios::cell* from = cell_at(screen.view_col + col, screen.view_row + row);
            bios::cell* to = cell_at(screen.view_col + col, screen.view_row + row - 1);
            if (from && to) *to = *from;
        }
    // The freed row is blanked in the fill attribute, not in the colour of the text being written.
    for (int col = 0; col < screen.view_width; ++col)
        put_glyph(col, screen.view_height - 1, ' ', screen.fill_attribute);
}

void line_feed() {
    // On the last row the text moves up and the cursor row stays. The column is left alone in both
    // cases; returning to column 0 is up to the caller.
    if (screen.cursor_row + 1 >= screen.view_height)
        scroll_up_one();
    else
        ++screen.cursor_row;
}

// Does not wrap: at the right edge further characters are dropped and the cursor stays at
// view_width. The hardware cursor is not moved here, so callers finish with sync_cursor.
void write_glyph(std::uint8_t character) {
    if (screen.cursor_col < screen.view_width) {
        put_glyph(screen.cursor_col, screen.cursor_row, character, screen.text_attribute);
        ++screen.cursor_col;
    }
}

}  // namespace

// The order of the tests matters. Mode 7 gives 0 whatever the display code; mode 2 with code 0x0B
// gives 3, as the display code is tested before the mode; mode 2 with another code gives 1, and
// mode 3 with another code gives 2.
int colour_scheme_for(int video_mode, int display_combination) {
    if (video_mode == 7) return 0;
    if (display_combination == 0x07 || display_combination == 0x0B) return 3;
    if (video_mode == 0 || video_mode == 2) return 1;
    return 2;
}

void scr_init() {
    bios::take_break_signals();
    bios::take_break_flag();
    bios::set_video_mode(3);
    // With blinking off, the top bit of an attribute selects a bright background. Otherwise
    // attributes such as 0x8F and 0x87 in the schemes would blink.
    bios::set_blinking(false);
    screen = screen_state{};
    // The mode is read back rather than assumed to be the 3 just asked for. The scheme has to be
    // set before any colour is, because colours are translated when they are set.
    screen.scheme = colour_scheme_for(bios::video_mode(), bios::display_combination());
    scr_fill_colour(0);
    bool mono_monitor = bios::video_mode() == 7 || screen.scheme == 3 || screen.scheme == 0;
    // The upper four bits of an attribute are its background, so the border takes the background
    // of colour 0.
    if (!mono_monitor) bios::set_border(translate(0) >> 4);
    scr_clear_screen();
}

void scr_shutdown() {
    // The former handling is put back first, so that a break noted during the run and raised again
    // on the next line meets that handling. The picture itself is left to scr_restore_screen.
    bios::restore_break_signals();
    if (bios::take_break_flag()) bios::raise_break();
}

// A negative size becomes 0, and a viewport without area drops everything written to it. The
// position is not limited. The cursor goes to the top left corner, while the text and fill colours
// are kept.
void scr_set_viewport(int column, int row, int width, int height) {
    screen.view_col = column;
    screen.view_row = row;
    screen.view_width = std::max(0, width);
    screen.view_height = std::max(0, height);
    screen.cursor_col = 0;
    screen.cursor_row = 0;
    sync_cursor();
}

void scr_box(int column, int row, int width, int height, int colour) {
    std::uint8_t attribute = translate(colour);
    // Writes in screen coordinates past put_glyph, because the frame lies outside the viewport
    // that is set for its inside.
    auto put = [&](int c, int r, std::uint8_t ch) {
        if (bios::cell* cell = cell_at(c, r)) *cell = {ch, attribute};
    };
    int right = column + width - 1;
    int bottom = row + height - 1;
    put(column, row, frame_top_left);
    for (int c = column + 1; c < right; ++c) put(c, row, frame_horizontal);
    put(right, row, frame_top_right);
    for (int r = row + 1; r < bottom; ++r) put(right, r, frame_vertical);
    put(right, bottom, frame_bottom_right);
    for (int c = right - 1; c > column; --c) put(c, bottom, frame_horizontal);
    put(column, bottom, frame_bottom_left);
    for (int r = bottom - 1; r > row; --r) put(column, r, frame_vertical);
    // The inside is one cell smaller on each side: a box at column 10 with width 20 has its right
    // edge at column 29 and a viewport from column 11, 18 wide.
    scr_set_viewport(column + 1, row + 1, width - 2, height - 2);
    // The inside takes the colour after the frame's in the table, so a frame in colour 1 is filled
    // with colour 2. Viewport and fill colour must both be set before scr_clear, which uses them.
    // The text colour is left to the caller.
    scr_fill_colour(colour + 1);
    scr_clear();
}

void scr_text_colour(int colour) { screen.text_attribute = translate(colour); }
void scr_fill_colour(int colour) { screen.fill_attribute = translate(colour); }

// Positions outside the viewport are kept as given; the cursor is then merely hidden and glyphs
// are dropped.
void scr_goto(int column, int row) {
    screen.cursor_col = column;
    screen.cursor_row = row;
    sync_cursor();
}

int scr_where_column() { return screen.cursor_col; }
int scr_where_row() { return screen.cursor_row; }

void scr_putc(char character) {
    // The cast matters where char is signed: characters from 128 up would be negative without it.
    switch (static_cast<std::uint8_t>(character)) {
    case 7: scr_beep(); break;
    case 8: scr_back(); return;
    // Moves down without returning to column 0, so text with a bare line feed goes on in the same
    // column of the next row. scr_newline does both.
    case 10: line_feed(); break;
    case 13: screen.cursor_col = 0; break;
    default: write_glyph(static_cast<std::uint8_t>(character)); break;
    }
    sync_cursor();
}

void scr_write(const char* text) {
    for (; *text; ++text) scr_putc(*text);
}

void scr_write_centred(const char* text, int width) {
    int length = static_cast<int>(std::strlen(text));
    int shift = width - length;
    // The shift is added to the current column, so callers go to column 0 first. Width 20 and
    // length 5 move it by 7. Width 10 and length 13 give a shift of -3 and a move of -2, where
    // plain division would give -1.
    screen.cursor_col += shift >= 0 ? shift / 2 : -((1 - shift) / 2);  // floor halving
    // Characters left of column 0 are only counted, so a text that is too long loses both ends: in
    // the case of -2 the first two are skipped, ten are shown and the last is dropped. Control
    // codes are not acted on here, but written as glyphs.
    for (; *text; ++text) {
        if (screen.cursor_col >= 0)
            write_glyph(static_cast<std::uint8_t>(*text));
        else
            ++screen.cursor_col;
    }
    sync_cursor();
}

// Moves the cursor without erasing, and stops at column 0 instead of going to the row above.
void scr_back() {
    if (screen.cursor_col > 0) --screen.cursor_col;
    sync_cursor();
}

// Leaves the cursor where it is, and stops at the right edge of the viewport.
void scr_fill_run(char character, int colour, int count) {
    std::uint8_t attribute = translate(colour);
    for (int i = 0; i < count && screen.cursor_col + i < screen.view_width; ++i)
        put_glyph(screen.cursor_col + i, screen.cursor_row, static_cast<std::uint8_t>(character),
                  attribute);
}

void scr_field(const char* text, int colour, int width) {
    scr_text_colour(colour);
    int start = screen.cursor_col;
    scr_write(text);
    int taken = screen.cursor_col - start;
    // A text of 4 in a field of 10 is followed by 6 blanks. A text longer than the field is
    // followed by blanks to the viewport's edge, where scr_fill_run stops. The cursor stays behind
    // the text, ready for typing, and the text colour stays set.
    int count = taken > width ? screen.view_width : width - taken;
    scr_fill_run(' ', colour, count);
}

void scr_newline() {
    screen.cursor_col = 0;
    line_feed();
    sync_cursor();
}

void scr_clear() {
    for (int row = 0; row < screen.view_height; ++row)
        for (int col = 0; col < screen.view_width; ++col)
            put_glyph(col, row, ' ', screen.fill_attribute);
}

// The viewport is the whole screen afterwards and the fill colour is 0, so a caller working in a
// window has to set both again.
void scr_clear_screen() {
    scr_set_viewport(0, 0, bios::screen_columns, bios::screen_rows);
    scr_fill_colour(0);
    scr_clear();
}

// Records the wish only; sync_cursor still hides the cursor while it is outside the viewport.
void scr_cursor_show() {
    screen.cursor_shown = true;
    sync_cursor();
}

void scr_cursor_hide() {
    screen.cursor_shown = false;
    sync_cursor();
}

void scr_beep() { bios::beep(); }

int scr_scheme() { return screen.scheme; }
std::uint8_t scr_attribute(int colour) { return translate(colour); }

struct screen_rect {
    int column, row, width, height;
    std::vector<bios::cell> cells;
};

// Takes screen coordinates, not positions in the viewport. The caller owns the result and ends it
// with either scr_restore_rect or scr_free_rect, not both.
screen_rect* scr_save_rect(int column, int row, int width, int height) {
    auto* saved = new screen_rect{column, row, width, height, {}};
    saved->cells.reserve(static_cast<std::size_t>(std::max(0, width * height)));
    for (int r = row; r < row + height; ++r)
        for (int c = column; c < column + width; ++c) {
            bios::cell* cell = cell_at(c, r);
            // A cell off the screen is stored as a blank, so that the list keeps width times
            // height entries and the restoring loop stays in step.
            saved->cells.push_back(cell ? *cell : bios::cell{' ', 0x07});
        }
    return saved;
}

void scr_restore_rect(screen_rect* saved) {
    if (!saved) return;
    std::size_t i = 0;
    for (int r = saved->row; r < saved->row + saved->height; ++r)
        for (int c = saved->column; c < saved->column + saved->width; ++c, ++i)
            if (bios::cell* cell = cell_at(c, r)) *cell = saved->cells[i];
    delete saved;
}

void scr_free_rect(screen_rect* saved) { delete saved; }

// Holds the page, the mode and the hardware cursor, but not the viewport, colours or scheme kept
// in screen_state.
struct saved_screen {
    std::vector<bios::cell> cells;
    int mode;
    int cursor_col, cursor_row;
    bool cursor_visible;
};

saved_screen* scr_save_screen() {
    bios::cell* video = bios::video_memory();
    auto* saved = new saved_screen{
        std::vector<bios::cell>(video, video + bios::screen_columns * bios::screen_rows),
        bios::video_mode(), bios::cursor_column(), bios::cursor_row(), bios::cursor_visible()};
    return saved;
}

void scr_restore_screen(saved_screen* saved) {
    if (!saved) return;
    // Comes before the copy, since setting a mode normally clears the page and moves the cursor.
    if (bios::video_mode() != saved->mode) bios::set_video_mode(saved->mode);
    std::copy(saved->cells.begin(), saved->cells.end(), bios::video_memory());
    bios::set_cursor_position(saved->cursor_col, saved->cursor_row);
    bios::set_cursor_visible(saved->cursor_visible);
    // Turned on in every case: scr_init turned it off, and saved_screen holds no earlier setting.
    bios::set_blinking(true);
    delete saved;
}

void scr_free_screen(saved_screen* saved) { delete saved; }
