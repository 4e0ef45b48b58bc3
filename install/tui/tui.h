// Text user interface: screen layer, windows, message texts, prompts, menus
// and the path editor.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// ---- Screen layer (screen.cpp) ---------------------------------------------
// Positions are relative to the viewport; colours are colour indices 0..12.

constexpr int colour_count = 13;

void scr_init();
void scr_shutdown();
void scr_set_viewport(int column, int row, int width, int height);
void scr_box(int column, int row, int width, int height, int colour);
void scr_text_colour(int colour);
void scr_fill_colour(int colour);
void scr_goto(int column, int row);
int scr_where_column();
int scr_where_row();
void scr_write(const char* text);
void scr_write_centred(const char* text, int width);
void scr_putc(char character);
void scr_back();
void scr_fill_run(char character, int colour, int count);
void scr_field(const char* text, int colour, int width);
void scr_newline();
void scr_clear();
void scr_clear_screen();
void scr_cursor_show();
void scr_cursor_hide();
void scr_beep();
int scr_scheme();                       // active colour scheme 0..3
std::uint8_t scr_attribute(int colour);  // colour index through the active scheme

// Saved screen rectangle (characters and attributes); the layout is internal.
struct screen_rect;
screen_rect* scr_save_rect(int column, int row, int width, int height);
void scr_restore_rect(screen_rect* saved);  // puts it back and frees it
void scr_free_rect(screen_rect* saved);

struct saved_screen;
saved_screen* scr_save_screen();
void scr_restore_screen(saved_screen* saved);  // puts it back and frees it
void scr_free_screen(saved_screen* saved);

// Picks the scheme for a video mode and display combination code.
int colour_scheme_for(int video_mode, int display_combination);

// ---- Windows (windows.cpp) -------------------------------------------------

constexpr int text_size = 96;  // word, line and message argument: 95 characters

struct window {
    int16_t area_col = 0;
    int16_t area_row = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t colour = 0;
    char word[text_size] = {};
    char line[text_size] = {};
    int16_t word_len = 0;
    int16_t line_len = 0;
    int16_t newline_pending = 0;
    int16_t centred = 0;
    int16_t cursor_col = 0;
    int16_t cursor_row = 0;
};

constexpr int title_window = 1;
constexpr int main_window = 2;
constexpr int status_window = 3;
constexpr int popup_window = 15;

using code_text_fn = const char* (*)(char letter);

void ui_open(const char* const questions[4], code_text_fn code_text);
void ui_close();
void ui_release();
void create_window(int id, int x, int y, int w, int h, int margin_x, int margin_y, int colour);
void select_window(int id);
void leave_window();
void clear_window(int id);
void open_popup(const char* text);
void close_popup();
int current_window_id();
window* current_window();  // null when none
const char* escape_question(int index);
code_text_fn code_text_callback();

// ---- Message texts (text.cpp) ----------------------------------------------

void show_text(const char* text);
// The text with its ^ codes expanded, as show_text would show it unwrapped.
std::string expanded_text(const char* text);
// The row of the current window on which show_text of each text in turn
// would leave the cursor, nothing drawn; past the last row when they would
// scroll.
int text_end_row(std::initializer_list<const char*> texts);
void set_text_arg(const char* text);
const char* text_arg();
void put_line(const char* text);
void set_centred();

// ---- Question names (questions.cpp) ----------------------------------------
// Every wait has a name, so that an answers file can answer it. Each name is
// asked at one place only.

enum class question : int16_t {
    unnamed = 0,
    install_disk_drive,
    description_refused,
    config_reboot,
    setver_reboot,
    bootmend_error,
    welcome,
    first_question,
    suite_present,
    hosting,
    reinstall_options,
    new_or_replace,
    remove_copy,
    only_drive,
    destination_drive,
    no_drive_space,
    new_directory,
    empty_directory_name,
    directory_exists,
    suite_in_directory,
    version_in_directory,
    previous_version_in_directory,
    existing_copy,
    copy_not_found,
    copy_is_suite,
    copy_other_version,
    copy_unfinished,
    previous_copy,
    previous_copy_not_found,
    suite_directory,
    suite_not_found,
    suite_is_standalone,
    suite_incompatible,
    reset_drivers,
    confirm_reset,
    reset_failed,
    disk_swap,
    not_an_install_disk,
    wrong_software,
    wrong_version,
    wrong_disk,
    not_enough_space,
    archive_failed,
    archive_failed_clean_up,
    set_archive_failed,
    kept_file_not_set_aside,
    settings_not_written,
    suggested_changes,
    boot_changes,
    add_to_path,
    changes_declined,
    changes_made,
    installation_complete,
    enter_suite,
    start_product,
    return_to_first_screen,
    return_to_main_menu,
    exit_program,
    abort_process,
    count
};

// What a question takes besides Esc (where ESC works).
enum class answer_form : int8_t {
    menu,    // the text of one of its items
    drive,   // a drive of its menu, as C:
    yes_no,  // Yes or No
    path,    // the field's text
    key,     // continue: a press-a-key screen or an alert
    disk,    // continue, or auto: the next medium into the drive
};

struct question_entry {
    const char* name;
    answer_form form;
    bool takes_esc;
    const char* const* items;  // a menu's fixed items, null when the wait brings them
    int item_count;
    int protected_count;       // a path field: leading characters editing keeps
    int max_len;               // a path field: its longest text
};

const question_entry& question_info(question q);
// The question with this name (as host::parse_answers keeps names), or unnamed.
question question_named(const char* name);
// Whether the answer has a form the question takes, before the run. 0, or
// -1 with what it takes in accepts.
int check_answer_form(question q, const char* answer, std::string* accepts);
// Checks every line of the answers file. 0, or -1 with the message for the
// first line that names no question or does not fit its question.
int check_answers(std::string* message);

// The answer for a wait: null text when the keys decide. Ends the run with
// status 3 under --answers-only when there is none.
struct given_answer {
    const char* text = nullptr;
    int line = 0;
};
given_answer answer_for(question q);
bool answer_is(const given_answer& answer, const char* word);
// What the question takes, for messages; a menu's items when given.
std::string answers_taken(question q, const char* const items[] = nullptr, int count = 0);
std::string answers_taken(const question_entry& entry);
// An answer that does not fit its wait: the message names the line, the
// question and what it takes; status 2.
[[noreturn]] void refuse_answer(question q, const given_answer& answer, const std::string& accepts);
// Adds the answer to the record of --record-answers.
void record_answer(question q, const char* text);
// Whether the disk prompts are answered by putting in the next medium.
bool disk_swaps_automatic();

// ---- Keyboard and prompts (prompts.cpp) ------------------------------------

constexpr uint16_t key_enter = 0x1C0D;
constexpr uint16_t key_space = 0x3920;
constexpr uint16_t key_esc = 0x011B;
constexpr uint16_t key_backspace = 0x0E08;
constexpr uint16_t key_up = 0x4800;
constexpr uint16_t key_down = 0x5000;
constexpr uint16_t key_home = 0x4700;
constexpr uint16_t key_del = 0x5300;

bool key_ready();
uint16_t read_key();
char get_key(question q = question::unnamed);
// What press_enter shows before it waits.
extern const char press_enter_text[];
char press_enter(question q = question::unnamed);
int alert(const char* text, question q = question::unnamed);
// Shows the alert as a wait answered, then ends the run with the status and
// the alert's text: for an unattended run that cannot go on.
[[noreturn]] void end_at_alert(const char* text, question q, int status);
int ask_yes_no(const char* text, question q = question::unnamed);
void set_escape_question(int index);
int escape_question_index();
int ask_escape_question();
void arm_attention_tone();
void disarm_attention_tone();
// Called before a program ends while prompts may be open; the exit path of
// the program that owns the screen (the installer's exit_installer).
using exit_fn = void (*)();
void set_exit_procedure(exit_fn exit_procedure);

// ---- The way out (installer.cpp) -------------------------------------------
// Defined by the program that owns the screen.

// The one way out: restores the screen, writes the log, exits with 0.
[[noreturn]] void exit_installer();
// One alert, then exit_installer.
[[noreturn]] void fatal_alert(const char* text, question q = question::unnamed);

// ---- Menus and line input (menus.cpp, line_input.cpp) ----------------------

int run_menu(int esc_mode, int item_width, int visible, int count, int first,
             const char* const items[], question q = question::unnamed);
int menu_no_yes(question q = question::unnamed);
int menu_yes_no(question q = question::unnamed);
int yes_no_answer();  // 1 Yes, 0 No, -2 after a confirmed ESC

int edit_line(int path_mode, int protected_count, int field_width, int max_len,
              const char* initial, question q = question::unnamed);
const char* input_line();
// Whether a typed character may follow the text in a DOS path (folds case).
bool path_character_allowed(const char* text, int len, char* ch);
// Whether a path field with this initial text would end up holding the
// answer when a user typed it: the protected characters kept, then each
// character by the path rules, within max_len. The field's text in result
// (text_size bytes).
bool path_field_takes(const char* answer, int protected_count, int max_len, const char* initial,
                      char* result);
