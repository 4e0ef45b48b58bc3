// Keyboard and prompts: key reading with Ctrl-Break and Ctrl-C as ESC,
// press_enter, pop-up alerts and yes/no questions, the escape question.
#include "install/common/file_utils.h"
#include "install/common/install_log.h"
#include "install/tui/tui.h"
#include "platform/answers.h"
#include "platform/bios.h"
#include "platform/host.h"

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

namespace {

// The character of a named press-a-key wait: taken from its answer without
// waiting (continue as Enter, Esc as ESC, auto swaps the medium first), or
// read from the keys. Either way the answer goes to the record.
char key_for_question(question q, const char* what) {
    given_answer answer = answer_for(q);
    if (answer.text) {
        if (check_answer_form(q, answer.text, nullptr) != 0 ||
            question_info(q).form == answer_form::yes_no)
            refuse_answer(q, answer, answers_taken(q));
        host::show_answered_wait();
        bool esc = answer_is(answer, "Esc");
        if (answer_is(answer, "auto")) host::swap_media();
        record_answer(q, esc ? "Esc" : answer_is(answer, "auto") ? "auto" : "continue");
        return esc ? esc_character : '\r';
    }
    std::uint64_t media = host::inserted_media();
    char character = get_key_for(what);
    // A disk put in while the prompt waited is what the answer auto does.
    bool swapped = question_info(q).form == answer_form::disk && host::inserted_media() != media;
    record_answer(q, character == esc_character ? "Esc" : swapped ? "auto" : "continue");
    return character;
}

}  // namespace

char get_key(question q) { return key_for_question(q, "key"); }

void set_exit_procedure(exit_fn procedure) { exit_procedure = procedure; }

const char press_enter_text[] = "\nPress Enter to continue.";

char press_enter(question q) {
    show_text(press_enter_text);
    for (;;) {
        char character = key_for_question(q, "press_enter");
        if (character != esc_character) return character;
        if (ask_escape_question() && exit_procedure) exit_procedure();
    }
}

namespace {

void open_alert(const char* text) {
    open_popup(text);
    log_line("Alert:  %s", text);
    set_centred();
    scr_newline();
    scr_text_colour(6);
    put_line("Press any key to continue.");
}

}  // namespace

int alert(const char* text, question q) {
    open_alert(text);
    if (attention_tone) scr_beep();
    char character = key_for_question(q, "alert");
    close_popup();
    attention_tone = false;
    return character == esc_character ? -2 : 0;
}

void end_at_alert(const char* text, question q, int status) {
    open_alert(text);
    host::show_answered_wait();
    host::end_unattended(status, std::string(question_info(q).name) + ": " + expanded_text(text));
}

int ask_yes_no(const char* text, question q) {
    open_popup(text);
    set_centred();
    scr_text_colour(6);
    scr_newline();
    put_line("Press \"Y\" or \"N\".");
    char character;
    given_answer answer = answer_for(q);
    if (answer.text) {
        if (!answer_is(answer, "Yes") && !answer_is(answer, "No"))
            refuse_answer(q, answer, answers_taken(q));
        host::show_answered_wait();
        character = answer_is(answer, "Yes") ? 'Y' : 'N';
    } else {
        character = get_key_for("ask_yes_no");
    }
    record_answer(q, upper_ascii(character) == 'Y' ? "Yes" : "No");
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

int ask_escape_question() {
    static const question names[4] = {question::return_to_first_screen, question::return_to_main_menu,
                                      question::exit_program, question::abort_process};
    return ask_yes_no(escape_question(escape_index), names[escape_index]);
}

void arm_attention_tone() { attention_tone = true; }
void disarm_attention_tone() { attention_tone = false; }
