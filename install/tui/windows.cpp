// Window layer: the table of numbered windows, the current window, the
// pop-up box, and the saved DOS screen.
#include "install/tui/tui.h"
#include "platform/bios.h"

namespace {

// Draws text windows on the screen and keeps an area, colour and parked cursor for each number, so
// that output can move between windows and resume where it stopped. At most one window is current:
// selecting another first parks the old cursor, then sets viewport, colours and cursor from the
// new record. ui_open has to come first, because it saves the screen that ui_close puts back, and
// ui_close finishes through ui_release. A pop-up is an ordinary window whose covered cells are
// saved beforehand.
constexpr int window_slots = 16;

struct window_table {
    window windows[window_slots];
    bool exists[window_slots] = {};
    int current = 0;  // 0: none
};

window_table table;
saved_screen* dos_screen = nullptr;
screen_rect* popup_saved = nullptr;
int popup_previous = 0;
const char* questions_in_force[4] = {"", "", "", ""};
code_text_fn code_text_in_force = nullptr;
bool ui_is_open = false;

// Slot 0 is refused because 0 in table.current means no window, which leaves ids 1 to 15.
bool valid_id(int id) { return id > 0 && id < window_slots; }

}  // namespace

void ui_open(const char* const questions[4], code_text_fn code_text) {
    dos_screen = scr_save_screen();
    scr_init();
    scr_cursor_hide();
    // Only the pointers are kept, so the strings must outlive the session; null entries become
    // empty text.
    for (int i = 0; i < 4; ++i) questions_in_force[i] = questions[i] ? questions[i] : "";
    code_text_in_force = code_text;
    table = window_table{};
    ui_is_open = true;
}

void ui_close() {
    if (!ui_is_open) return;
    scr_restore_screen(dos_screen);
    dos_screen = nullptr;
    ui_release();
}

void ui_release() {
    if (!ui_is_open) return;
    scr_free_screen(dos_screen);
    dos_screen = nullptr;
    scr_free_rect(popup_saved);  // a pop-up left open is simply dropped
    popup_saved = nullptr;
    scr_shutdown();
    ui_is_open = false;
    bios::present();
}

void create_window(int id, int x, int y, int w, int h, int margin_x, int margin_y, int colour) {
    if (!valid_id(id)) return;
    // Parks the cursor before the reset. If id were still current, select_window below would store
    // the old cursor in the fresh record.
    leave_window();
    window& record = table.windows[id];
    record = window{};
    record.area_col = static_cast<int16_t>(x + margin_x);
    record.area_row = static_cast<int16_t>(y + margin_y);
    // The margin counts on both sides: the pop-up, 56 wide with margin 2, gets 52 columns of text.
    record.width = static_cast<int16_t>(w - 2 * margin_x);
    record.height = static_cast<int16_t>(h - 2 * margin_y);
    record.colour = static_cast<int16_t>(colour);
    table.exists[id] = true;
    scr_box(x, y, w, h, colour);
    select_window(id);
}

void select_window(int id) {
    // Runs before the check, so an unusable id leaves no window current.
    leave_window();
    if (!valid_id(id) || !table.exists[id]) return;
    window& record = table.windows[id];
    scr_set_viewport(record.area_col, record.area_row, record.width, record.height);
    scr_fill_colour(record.colour + 1);
    scr_text_colour(record.colour + 1);
    scr_goto(record.cursor_col, record.cursor_row);
    table.current = id;
}

void leave_window() {
    if (table.current == 0) return;
    window& record = table.windows[table.current];
    record.cursor_col = static_cast<int16_t>(scr_where_column());
    record.cursor_row = static_cast<int16_t>(scr_where_row());
    table.current = 0;
}

void clear_window(int id) {
    select_window(id);
    window* record = current_window();
    if (!record || table.current != id) return;
    scr_fill_colour(record->colour);
    scr_clear();
    scr_goto(0, 0);
    record->word[0] = '\0';
    record->line[0] = '\0';
    record->word_len = 0;
    record->line_len = 0;
    record->newline_pending = 0;
    record->centred = 0;
    record->cursor_col = 0;
    record->cursor_row = 0;
}

void open_popup(const char* text) {
    // Noted before create_window, which makes the pop-up current.
    popup_previous = table.current;
    scr_free_rect(popup_saved);  // pop-ups never nest; drop a stale save
    popup_saved = scr_save_rect(12, 9, 56, 9);
    create_window(popup_window, 12, 9, 56, 9, 2, 1, 4);
    show_text(text);
}

void close_popup() {
    leave_window();
    scr_restore_rect(popup_saved);
    popup_saved = nullptr;
    table.exists[popup_window] = false;
    // Without a window to return to, the viewport would stay confined to the closed box.
    if (popup_previous != 0)
        select_window(popup_previous);
    else
        scr_set_viewport(0, 0, bios::screen_columns, bios::screen_rows);
}

int current_window_id() { return table.current; }

window* current_window() { return table.current ? &table.windows[table.current] : nullptr; }

const char* escape_question(int index) {
    if (index < 0 || index > 3) return "";
    return questions_in_force[index];
}

code_text_fn code_text_callback() { return code_text_in_force; }
