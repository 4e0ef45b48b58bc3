// The one-line input field with the DOS path rules.
#include <cstring>
#include <string>

#include "install/common/file_utils.h"
#include "install/common/install_log.h"
#include "install/tui/tui.h"
#include "platform/answers.h"
#include "platform/bios.h"

namespace {

// One byte of the buffer stays reserved for the terminator, so len may reach this value and
// input[len] is still inside the array.
constexpr int input_capacity = text_size - 1;
// Shared state: edit_line overwrites it on entry and input_line hands it out afterwards.
char input[text_size] = {};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The current component is the text after the last backslash.
struct component {
    // Counts the dot and the extension too, so it measures the bare name only while has_dot is
    // false.
    int length;
    bool has_dot;
    int after_dot;
};

// For "C:\DOS.A" the component starts at index 3, which gives length 5, has_dot true and after_dot
// 8 - 6 - 1 = 1.
component current_component(const char* text, int len) {
    int start = 0;
    for (int i = 0; i < len; ++i)
        if (text[i] == '\\') start = i + 1;
    component c{len - start, false, 0};
    for (int i = start; i < len; ++i)
        if (text[i] == '.') {
            c.has_dot = true;
            c.after_dot = len - i - 1;
        }
    return c;
}

}  // namespace

// Whether a typed character may follow text[0..len) in a DOS path; folds
// lower case. The empty-text case (drive prefix) is the caller's.
bool path_character_allowed(const char* text, int len, char* ch) {
    *ch = upper_ascii(*ch);
    char c = *ch;
    // strchr also finds the terminating zero, so a zero character would pass this test; edit_line
    // and path_field_takes both stop zeros before calling.
    if (!is_letter(c) && !is_digit(c) && !std::strchr("_\\.@~-`'{}()&^%$#!", c)) return false;
    char previous = len > 0 ? text[len - 1] : '\0';
    component part = current_component(text, len);
    if (c == '\\') return previous != '\\' && previous != '.';
    if (c == '.') return !part.has_dot && previous != '\\';
    // Must come before the length test, since length includes the extension: "AUTOEXEC.B" has
    // length 10 and may still take two characters.
    if (part.has_dot) return part.after_dot < 3;
    return part.length < 8;
}

// Replays a prepared answer under the rules that edit_line applies to typed keys. When it returns
// false, result may be partly filled and without a terminator, so it must not be used.
bool path_field_takes(const char* answer, int protected_count, int max_len, const char* initial,
                      char* result) {
    const char* text = answer ? answer : "";
    const char* start = initial ? initial : "";
    int kept = static_cast<int>(std::strlen(start));
    if (kept > protected_count) kept = protected_count;
    int len = 0;
    // What editing never removes must begin the answer.
    for (; len < kept; ++len) {
        // An answer shorter than the protected part fails here, because its terminator differs
        // from start[len]; the loop therefore never reads past its end.
        if (upper_ascii(text[len]) != upper_ascii(start[len])) return false;
        result[len] = start[len];
    }
    for (const char* at = text + len; *at; ++at) {
        if (len >= max_len || len >= input_capacity) return false;
        char ch = *at;
        if (len == 0) {
            // A letter into the empty field makes the drive prefix "X:".
            if (!is_letter(ch) || at[1] != ':' || at[2] != '\\') return false;
            result[0] = upper_ascii(ch);
            result[1] = ':';
            result[2] = '\\';
            len = 3;
            // Together with the loop's own increment this steps over all three characters of the
            // drive prefix.
            at += 2;
            continue;
        }
        if (!path_character_allowed(result, len, &ch)) return false;
        result[len++] = ch;
    }
    result[len] = '\0';
    return true;
}

// Returns 0 on Enter, with the text left for input_line, and -2 once an Esc is confirmed.
// Backspace, Home and Del never remove the first protected_count characters.
int edit_line(int path_mode, int protected_count, int field_width, int max_len,
              const char* initial, question q) {
    window* w = current_window();
    int highlight = (w ? w->colour : 0) + 2;
    scr_newline();
    scr_newline();
    const int c0 = scr_where_column();
    const int row = scr_where_row();

    std::strncpy(input, initial ? initial : "", input_capacity);
    // strncpy writes no terminator when initial fills the whole capacity.
    input[input_capacity] = '\0';
    int len = static_cast<int>(std::strlen(input));
    auto redraw = [&] {
        input[len] = '\0';
        scr_goto(c0, row);
        scr_field(input, highlight, field_width);
        scr_goto(c0 + len, row);
    };
    redraw();
    scr_cursor_show();
    scr_text_colour(highlight);

    for (;;) {
        given_answer answer = answer_for(q);
        uint16_t key = 0;
        if (answer.text) {
            // The field shows the answer as if the user had typed it.
            host::show_answered_wait();
            char typed[text_size];
            if (answer_is(answer, "Esc")) {
                // Only the key is set, so the branches below log and record a prepared answer just
                // as they do a typed one.
                key = key_esc;
            } else if (path_mode && path_field_takes(answer.text, protected_count, max_len, initial, typed)) {
                std::memcpy(input, typed, sizeof typed);
                len = static_cast<int>(std::strlen(input));
                redraw();
                key = key_enter;
            } else {
                question_entry limits = question_info(q);
                limits.protected_count = protected_count;
                limits.max_len = max_len;
                refuse_answer(q, answer, answers_taken(limits));
            }
        } else {
            while (!key_ready()) bios::wait_for_key("edit_line");
            key = read_key();
        }
        char ch = static_cast<char>(key & 0xFF);
        if (ch == '\r') {
            input[len] = '\0';
            scr_cursor_hide();
            log_line("Input: %s", input);
            record_answer(q, input);
            return 0;
        }
        if (ch == 27) {
            // Recorded before the confirmation, so an Esc that the user then takes back is in the
            // record too.
            record_answer(q, "Esc");
            scr_cursor_hide();
            if (ask_escape_question()) return -2;
            // The question's pop-up has used the cursor and text colour, so both are restored
            // before editing goes on with the text unchanged.
            scr_goto(c0 + len, row);
            scr_cursor_show();
            scr_text_colour(highlight);
            continue;
        }
        if (key == key_backspace) {
            if (len == 0 || len <= protected_count) continue;
            // The drive prefix came in with one keystroke and goes with one; removing only the
            // backslash would leave "C:", a state the typing rules never produce.
            if (path_mode && len == 3 && is_letter(input[0])) {
                scr_goto(c0, row);
                scr_fill_run(' ', highlight, field_width);
                len = protected_count;
                input[len] = '\0';
                scr_goto(c0 + len, row);
            } else {
                scr_back();
                scr_putc(' ');
                scr_back();
                input[--len] = '\0';
            }
            continue;
        }
        if (key == key_home || key == key_del) {
            // Never lengthens the text: with 3 characters and protected_count 5, len stays 3.
            len = protected_count < len ? protected_count : len;
            redraw();
            continue;
        }
        // Has to follow the editing keys above: Home and Del carry no character, and this line
        // drops whatever has none.
        if (ch == '\0' || len >= max_len || len >= input_capacity) continue;
        if (path_mode) {
            if (len == 0) {
                if (!is_letter(ch)) continue;
                input[0] = upper_ascii(ch);
                input[1] = ':';
                input[2] = '\\';
                len = 3;
                redraw();
                continue;
            }
            if (!path_character_allowed(input, len, &ch)) continue;
        }
        // ch was already folded to upper case by path_character_allowed in path mode, so screen
        // and buffer agree without a redraw.
        scr_putc(ch);
        input[len++] = ch;
        input[len] = '\0';
    }
}

const char* input_line() { return input; }
