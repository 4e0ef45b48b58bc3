// Text user interface: screen layer, windows, message texts, prompts, menus
// and the path editor.
#pragma once

#include <cstdint>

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
void set_text_arg(const char* text);
const char* text_arg();
void put_line(const char* text);
void set_centred();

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
char get_key();
char press_enter();
int alert(const char* text);
int ask_yes_no(const char* text);
void set_escape_question(int index);
int escape_question_index();
int ask_escape_question();
void arm_attention_tone();
void disarm_attention_tone();
// Called before a program ends while prompts may be open; the exit path of
// the program that owns the screen (the installer's exit_installer).
using exit_fn = void (*)();
void set_exit_procedure(exit_fn exit_procedure);

// ---- Menus and line input (menus.cpp, line_input.cpp) ----------------------

int run_menu(int esc_mode, int item_width, int visible, int count, int first,
             const char* const items[]);
int menu_no_yes();
int menu_yes_no();
int yes_no_answer();  // 1 Yes, 0 No, -2 after a confirmed ESC

int edit_line(int path_mode, int protected_count, int field_width, int max_len,
              const char* initial);
const char* input_line();
// Whether a typed character may follow the text in a DOS path (folds case).
bool path_character_allowed(const char* text, int len, char* ch);
