// Keyboard and prompts: key reading with Ctrl-Break and Ctrl-C as ESC,
// press_enter, pop-up alerts and yes/no questions, the escape question.
#include "install/sysconfig/sysconfig.h"
#include "install/tui/tui.h"
#include "platform/bios.h"

namespace {

int escape_index = 0;
bool attention_tone = false;
exit_fn exit_procedure = nullptr;

constexpr char esc_character = 27;

// Waits, without type-ahead handling, until a key or a break is there.
void wait_until_key_ready(const char* what) {
    while (!key_ready()) bios::wait_for_key(what);
}

}  // namespace

bool key_ready() { return bios::break_flag() || bios::key_ready(); }

uint16_t read_key() {
    wait_until_key_ready("key");
    if (bios::take_break_flag()) return key_esc;
    uint16_t key = bios::read_key();
    if ((key & 0xFF) == 3) {  // Ctrl-C typed into the buffer
        bios::take_break_flag();
        return key_esc;
    }
    return key;
}

// Discards type-ahead, then waits for one key and gives its character.
char get_key_for(const char* what) {
    while (bios::key_ready()) bios::read_key();
    wait_until_key_ready(what);
    return static_cast<char>(read_key() & 0xFF);
}

char get_key() { return get_key_for("key"); }

void set_exit_procedure(exit_fn procedure) { exit_procedure = procedure; }

char press_enter() {
    show_text("\nPress Enter to continue.");
    for (;;) {
        char character = get_key_for("press_enter");
        if (character != esc_character) return character;
        if (ask_escape_question() && exit_procedure) exit_procedure();
    }
}

int alert(const char* text) {
    open_popup(text);
    log_line("Alert:  %s", text);
    set_centred();
    scr_newline();
    scr_text_colour(6);
    put_line("Press any key to continue.");
    if (attention_tone) scr_beep();
    char character = get_key_for("alert");
    close_popup();
    attention_tone = false;
    return character == esc_character ? -2 : 0;
}

int ask_yes_no(const char* text) {
    open_popup(text);
    set_centred();
    scr_text_colour(6);
    scr_newline();
    put_line("Press \"Y\" or \"N\".");
    char character = get_key_for("ask_yes_no");
    close_popup();
    if (upper_ascii(character) == 'Y') {
        log_line("Yes: %s", text);
        return -1;
    }
    log_line("No: %s", text);
    return 0;
}

void set_escape_question(int index) {
    if (index >= 0 && index <= 3) escape_index = index;
}

int escape_question_index() { return escape_index; }

int ask_escape_question() { return ask_yes_no(escape_question(escape_index)); }

void arm_attention_tone() { attention_tone = true; }
void disarm_attention_tone() { attention_tone = false; }
