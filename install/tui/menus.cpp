// Highlight-bar menus and the two yes/no menus.
#include "install/common/install_log.h"
#include "install/tui/tui.h"
#include "platform/answers.h"
#include "platform/bios.h"

namespace {

constexpr int menu_column = 8;
// Result of the last yes/no menu: 1 for Yes, 0 for No, -2 after an escape.
int answer = 0;

void draw_menu(int first_row, int item_width, int visible, int count, int first_shown,
               int selected, const char* const items[]) {
    window* w = current_window();
    int base = w ? w->colour : 0;
    for (int i = 0; i < visible && first_shown + i < count; ++i) {
        scr_goto(menu_column, first_row + i);
        int item = first_shown + i;
        scr_field(items[item], item == selected ? base + 2 : base + 1, item_width);
    }
}

}  // namespace

// Returns the index of the chosen item, or -2 for an escape or an empty menu. With esc_mode 0 an
// Esc must first be confirmed; any other value leaves at once.
int run_menu(int esc_mode, int item_width, int visible, int count, int first,
             const char* const items[], question q) {
    if (count <= 0 || visible <= 0) return -2;
    scr_newline();
    scr_newline();
    int first_row = scr_where_row();
    int first_shown = 0;
    int selected = first >= 0 && first < count ? first : 0;
    for (;;) {
        draw_menu(first_row, item_width, visible, count, first_shown, selected, items);
        uint16_t key = 0;
        given_answer given = answer_for(q);
        if (given.text) {
            // The item named, shown selected as after the user's keys.
            host::show_answered_wait();
            int named = -1;
            // Items are compared before "Esc", so an item with that name would be chosen; among
            // equal names the first wins.
            for (int i = 0; i < count && named < 0; ++i)
                if (answer_is(given, items[i])) named = i;
            if (named < 0 && !answer_is(given, "Esc"))
                refuse_answer(q, given, answers_taken(q, items, count));
            if (named >= 0) {
                selected = named;
                // Scrolls just far enough to put the item on the last visible row: item 7 with 5
                // rows gives first_shown 3, showing 3 to 7.
                if (selected - first_shown >= visible) first_shown = selected - visible + 1;
                draw_menu(first_row, item_width, visible, count, first_shown, selected, items);
            }
            key = named >= 0 ? key_enter : key_esc;
        } else {
            while (!key_ready()) bios::wait_for_key("menu");
            key = read_key();
        }
        uint8_t character = key & 0xFF;
        if (character == '\r' || key == key_space) {
            log_line("Menu select: %s", items[selected]);
            record_answer(q, items[selected]);
            return selected;
        }
        if (character == 27) {
            record_answer(q, "Esc");
            if (esc_mode != 0 || ask_escape_question()) return -2;
        } else if (key == key_down) {
            // The bar wraps round only when all items fit. With 10 items and 5 rows it stays on
            // item 9, so first_shown need never jump back to the top.
            if (++selected >= count) selected = count > visible ? count - 1 : 0;
            if (selected - first_shown >= visible) ++first_shown;
        } else if (key == key_up) {
            // Mirrors the step down: a menu that scrolls stops at item 0, a shorter one wraps to
            // its last item.
            if (--selected < 0) selected = count > visible ? 0 : count - 1;
            if (selected < first_shown) --first_shown;
        }
    }
}

// The return value tells only whether a choice was made (0) or escaped (-2); the choice itself is
// read through yes_no_answer.
int menu_no_yes(question q) {
    static const char* const items[] = {"No", "Yes"};
    int index = run_menu(0, 5, 2, 2, 0, items, q);
    answer = index < 0 ? -2 : index;
    return index < 0 ? -2 : 0;
}

int menu_yes_no(question q) {
    static const char* const items[] = {"Yes", "No"};
    int index = run_menu(0, 5, 2, 2, 0, items, q);
    // Yes is item 0 here, so the index is turned round to give 1 for Yes, as in menu_no_yes.
    answer = index < 0 ? -2 : 1 - index;
    return index < 0 ? -2 : 0;
}

int yes_no_answer() { return answer; }
