// Message texts: ^ code expansion, word wrap to the current window's width,
// and the deferred newline between printed lines.
#include <cstring>
#include <initializer_list>
#include <string>

#include "install/tui/tui.h"

namespace {

constexpr int max_word = text_size - 1;
// Bounds for settings that name codes: no code expands inside itself, and one
// text never produces more than this many characters.
constexpr int expansion_budget = 4096;

char message_argument[text_size] = {};
// While set, rows are counted here instead of drawn (text_end_row).
int* counted_row = nullptr;

struct expansion {
    window* w;
    std::string* out = nullptr;  // collects the characters instead of the window
    int budget = expansion_budget;
    bool active[128] = {};  // codes being expanded, against self-reference
};

void new_row() {
    if (counted_row)
        ++*counted_row;
    else
        scr_newline();
}

void put_line_in(window* w, const char* text) {
    if (w->newline_pending) new_row();
    if (!counted_row) {
        if (w->centred) {
            scr_goto(0, scr_where_row());
            scr_write_centred(text, w->width);
        } else {
            scr_write(text);
        }
    }
    w->newline_pending = 1;
}

void end_line(window* w) {
    if (w->line_len == 0) {
        new_row();
        return;
    }
    put_line_in(w, w->line);
    w->line_len = 0;
    w->line[0] = '\0';
}

void flush_word(window* w) {
    if (w->word_len == 0) return;
    if (w->word_len + w->line_len >= w->width) end_line(w);
    // A line and a word each hold at most 95 characters; the width check
    // above keeps their sum far below that except for one over-long word.
    int room = max_word - w->line_len;
    int count = w->word_len < room ? w->word_len : room;
    std::memcpy(w->line + w->line_len, w->word, static_cast<std::size_t>(count));
    w->line_len = static_cast<int16_t>(w->line_len + count);
    w->line[w->line_len] = '\0';
    w->word_len = 0;
    w->word[0] = '\0';
}

void append_to_word(window* w, char character) {
    if (w->word_len >= max_word) flush_word(w);  // an over-long word is split
    w->word[w->word_len++] = character;
    w->word[w->word_len] = '\0';
}

void expand_into(expansion& e, const char* text);

void expand_character(expansion& e, char character) {
    if (e.budget <= 0) return;
    --e.budget;
    if (e.out) {
        e.out->push_back(character);
        return;
    }
    window* w = e.w;
    if (character == ' ') {
        append_to_word(w, ' ');
        flush_word(w);
    } else if (character == '\n') {
        flush_word(w);
        end_line(w);
    } else {
        append_to_word(w, character);
    }
}

void expand_code(expansion& e, char letter) {
    auto index = static_cast<unsigned char>(letter);
    const char* replacement = nullptr;
    if (index < 128 && !e.active[index]) {
        if (letter == 'x') {
            replacement = message_argument;
        } else if (code_text_fn code_text = code_text_callback()) {
            replacement = code_text(letter);
        }
    }
    if (!replacement) {  // unknown, or naming itself: shown as it stands
        expand_character(e, '^');
        expand_character(e, letter);
        return;
    }
    e.active[index] = true;
    expand_into(e, replacement);
    e.active[index] = false;
}

void expand_into(expansion& e, const char* text) {
    for (; *text && e.budget > 0; ++text) {
        if (*text == '^') {
            if (text[1] == '\0') {  // a trailing ^ is shown as itself
                expand_character(e, '^');
                return;
            }
            ++text;
            expand_code(e, *text);
        } else {
            expand_character(e, *text);
        }
    }
}

}  // namespace

void show_text(const char* text) {
    window* w = current_window();
    if (!w || !text) return;
    expansion e{w};
    expand_into(e, text);
    flush_word(w);
    if (w->line_len != 0) end_line(w);
}

std::string expanded_text(const char* text) {
    std::string out;
    expansion e{nullptr, &out};
    if (text) expand_into(e, text);
    return out;
}

void set_text_arg(const char* text) {
    std::strncpy(message_argument, text ? text : "", max_word);
    message_argument[max_word] = '\0';
}

const char* text_arg() { return message_argument; }

int text_end_row(std::initializer_list<const char*> texts) {
    window* w = current_window();
    int row = scr_where_row();
    if (!w) return row;
    window scratch = *w;
    counted_row = &row;
    for (const char* text : texts) {
        if (!text) continue;
        expansion e{&scratch};
        expand_into(e, text);
        flush_word(&scratch);
        if (scratch.line_len != 0) end_line(&scratch);
    }
    counted_row = nullptr;
    return row;
}

void put_line(const char* text) {
    window* w = current_window();
    if (!w) return;
    put_line_in(w, text);
}

void set_centred() {
    if (window* w = current_window()) w->centred = 1;
}
