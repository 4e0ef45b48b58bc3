// The terminal presenter (ncurses): video memory as CP437 glyphs in 16
// colours, the keyboard as BIOS key codes, and the terminal given back on
// every way out.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/bios.h"
#include "platform/host.h"
#include "platform/host/cp437.h"
#include "platform/host/key_source.h"
#include "platform/host/machine.h"
#include "platform/host/presenter.h"
#include "platform/host/session.h"

namespace host {

namespace {

constexpr int rows = bios::screen_rows;
constexpr int columns = bios::screen_columns;

// BIOS colour order (blue 1, red 4) to curses order (red 1, blue 4).
constexpr short curses_colour_of[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// SIGINT is here for the times the break handler does not hold it.
constexpr int signals_taken[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGWINCH};
constexpr int signal_count = sizeof signals_taken / sizeof signals_taken[0];
// A crash gives the terminal back before the signal takes its course.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int crash_signal_count = sizeof crash_signals / sizeof crash_signals[0];

struct terminal_state {
    bool active = false;
    bool suspended = false;
    SCREEN* screen = nullptr;
    std::FILE* own_output = nullptr;  // the controlling terminal, when standard output is not it
    int input_fd = STDIN_FILENO;
    int output_fd = STDOUT_FILENO;
    bool colours = false;
    bool sixteen_colours = false;
    int pair_of[256] = {};  // curses pair per (foreground << 4 | background); 0 = none yet
    int next_pair = 1;
    bios::cell shown[rows * columns] = {};
    bool redraw_all = true;
    bool too_small = false;
    int too_small_lines = 0;
    int too_small_columns = 0;
    int cursor_shown = -1;  // what curs_set was last told
    std::uint8_t border_shown = 0;
    std::string help_shown;
    // The window title carries the hint line's text, for terminals that
    // show no 26th row: set and cleared by these, empty when it has none.
    std::string title_start;
    std::string title_end;
    std::string title_shown;
    struct sigaction saved_actions[signal_count] = {};
    struct sigaction saved_crash_actions[crash_signal_count] = {};
    struct termios shell_modes {};
    bool have_shell_modes = false;
};

terminal_state terminal;

// Written and read by the signal handlers.
int wake_pipe[2] = {-1, -1};
std::atomic<int> termination_signal{0};
std::atomic<bool> resize_pending{false};
std::atomic<bool> signal_restore_armed{false};
char restore_sequence[256];
std::size_t restore_length = 0;
// The title pushed onto the terminal's title stack, to be popped on the way out.
std::atomic<bool> title_pushed{false};

// xterm's title stack: push and pop both the icon name and the window title.
constexpr char title_push[] = "\033[22;0t";
constexpr char title_pop[] = "\033[23;0t";
// An empty title first, for terminals without the stack: no hint stays behind.
char title_restore_sequence[64];
std::size_t title_restore_length = 0;

void write_all(const char* text, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
        ssize_t wrote = write(terminal.output_fd, text + done, length - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
}

// Puts the terminal back from inside a signal handler, where endwin may not run.
void restore_terminal_in_handler() {
    if (terminal.have_shell_modes) tcsetattr(terminal.input_fd, TCSANOW, &terminal.shell_modes);
    if (restore_length > 0) {
        ssize_t written = write(terminal.output_fd, restore_sequence, restore_length);
        (void)written;
    }
    if (title_pushed.exchange(false)) {
        ssize_t written = write(terminal.output_fd, title_restore_sequence, title_restore_length);
        (void)written;
    }
}

extern "C" void on_terminate_signal(int signal_number) {
    if (!signal_restore_armed.load()) {
        // The terminal is already given back: the host's own handling.
        ::signal(signal_number, SIG_DFL);
        raise(signal_number);
        return;
    }
    // The program ends at its next screen update or key wait, where its
    // exit work (screen, log) may run; a second signal ends it at once.
    int expected = 0;
    if (!termination_signal.compare_exchange_strong(expected, signal_number)) {
        restore_terminal_in_handler();
        _exit(128 + expected);
    }
    wake_presenter();
}

extern "C" void on_crash_signal(int signal_number, siginfo_t* info, void*) {
    if (signal_restore_armed.exchange(false)) restore_terminal_in_handler();
    for (int i = 0; i < crash_signal_count; ++i)
        if (crash_signals[i] == signal_number) sigaction(signal_number, &terminal.saved_crash_actions[i], nullptr);
    // A fault happens again on return, now with the handler that was there
    // before (the default, or a sanitizer's); a sent signal is sent again.
    if (!info || info->si_code <= 0) raise(signal_number);
}

extern "C" void on_resize_signal(int) {
    resize_pending.store(true);
    wake_presenter();
}

// A terminfo string, or null when the terminal has none.
const char* capability(const char* name) {
    char* text = tigetstr(name);
    return text && text != reinterpret_cast<char*>(-1) ? text : nullptr;
}

void append_capability(const char* name) {
    const char* text = capability(name);
    if (!text) return;
    std::size_t length = std::strlen(text);
    if (restore_length + length >= sizeof restore_sequence) return;
    std::memcpy(restore_sequence + restore_length, text, length);
    restore_length += length;
}

// How this terminal sets its title: a status line that is the title (tsl
// and fsl, as tmux and rxvt describe theirs), else xterm's own sequence where
// the description says it is an xterm (XT). Others get no title.
void find_title_sequences() {
    const char* start = nullptr;
    const char* end = nullptr;
    const char* to_status = capability("tsl");
    const char* from_status = capability("fsl");
    if (tigetflag("hs") > 0 && to_status && from_status) {
        start = tiparm(to_status, 0);
        end = from_status;
    } else if (tigetflag("XT") > 0) {
        start = "\033]0;";
        end = "\007";
    }
    // Built, then moved in: GCC 12 at -O3 sees a false overlap in assigning a literal.
    terminal.title_start = start && *start && end && *end ? std::string(start) : std::string();
    terminal.title_end = terminal.title_start.empty() ? std::string() : std::string(end);
    title_restore_length = 0;
    if (terminal.title_start.empty()) return;
    std::string restore = terminal.title_start + terminal.title_end + title_pop;
    if (restore.size() < sizeof title_restore_sequence) {
        std::memcpy(title_restore_sequence, restore.data(), restore.size());
        title_restore_length = restore.size();
    }
}

bool locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// ---- Colours ---------------------------------------------------------------

int colour_pair(short foreground, short background) {
    int key = foreground << 4 | background;
    if (terminal.pair_of[key]) return terminal.pair_of[key];
    if (terminal.next_pair >= COLOR_PAIRS) return 0;
    init_extended_pair(terminal.next_pair, foreground, background);
    terminal.pair_of[key] = terminal.next_pair;
    return terminal.next_pair++;
}

// Bit 7 is a bright background, as with blinking switched off.
void curses_colours(std::uint8_t attribute, attr_t* attributes, int* pair) {
    int foreground = attribute & 0x0F;
    int background = attribute >> 4;
    *attributes = A_NORMAL;
    *pair = 0;
    if (!terminal.colours) {
        // As a monochrome display shows the colour scheme: the light
        // backgrounds (light grey and the bright colours but dark grey) are
        // highlights in reverse video, bright foregrounds are bold.
        if (background == 7 || background > 8) *attributes |= A_REVERSE;
        if (foreground & 8) *attributes |= A_BOLD;
        return;
    }
    short fg = curses_colour_of[foreground & 7];
    short bg = curses_colour_of[background & 7];
    if (terminal.sixteen_colours) {
        if (foreground & 8) fg = static_cast<short>(fg + 8);
        if (background & 8) bg = static_cast<short>(bg + 8);
    } else {
        // Eight colours: a bright background shows as its dark counterpart,
        // but dark grey stays a grey (light grey is the only one there is)
        // and text of that grey turns black, so that it stays readable.
        if (background == 8) {
            bg = COLOR_WHITE;
            if ((foreground & 7) == 7) fg = COLOR_BLACK;
        }
        if (foreground & 8 && fg != COLOR_BLACK) *attributes |= A_BOLD;
    }
    *pair = colour_pair(fg, bg);
}

void put_glyph(int row, int column, char32_t glyph, std::uint8_t attribute) {
    attr_t attributes;
    int pair;
    curses_colours(attribute, &attributes, &pair);
    wchar_t text[2] = {static_cast<wchar_t>(glyph), 0};
    cchar_t cell;
    setcchar(&cell, text, attributes, 0, &pair);
    mvadd_wch(row, column, &cell);
}

// ---- Drawing -----------------------------------------------------------------

std::string help_text() {
    const machine& m = the_machine();
    for (int drive = 0; drive < 2; ++drive) {
        const drive_info& info = m.drives[drive];
        if (!info.present || info.media.size() < 2) continue;
        int inserted = info.inserted;
        if (inserted < 0 || inserted >= static_cast<int>(info.media.size())) inserted = 0;
        std::string name =
            std::filesystem::path(info.media[static_cast<std::size_t>(inserted)]).filename().string();
        return " Ctrl-D: next disk into " + std::string(1, static_cast<char>('A' + drive)) + ": (now " +
               name + ", " + std::to_string(inserted + 1) + " of " + std::to_string(info.media.size()) +
               ")   Ctrl-C: same as Esc";
    }
    return " Ctrl-C: same as Esc";
}

// The hint as a title: no control characters (C0, DEL, C1), which could end
// the title sequence early or start another one.
std::string title_text(const std::string& hint) {
    std::string text;
    std::size_t at = 0;
    while (at < hint.size()) {
        long glyph = decode_utf8(hint, &at);
        if (glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) glyph = '?';
        append_utf8(text, static_cast<char32_t>(glyph));
    }
    std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The title shows the hint at every size, also while the screen cannot be shown.
void show_title() {
    if (terminal.title_start.empty()) return;
    std::string text = title_text(help_text());
    if (title_pushed.load() && text == terminal.title_shown) return;
    std::string sequence;
    if (!title_pushed.load()) sequence = title_push;
    sequence += terminal.title_start + text + terminal.title_end;
    write_all(sequence.data(), sequence.size());
    terminal.title_shown = text;
    title_pushed.store(true);
}

// The title that was there before, given back with the terminal.
void restore_title() {
    if (!title_pushed.exchange(false)) return;
    write_all(title_restore_sequence, title_restore_length);
}

void paint_margins() {
    std::uint8_t attribute = static_cast<std::uint8_t>(border_colour() << 4 | 0x07);
    for (int row = 0; row < LINES; ++row)
        for (int column = row < rows ? columns : 0; column < COLS; ++column)
            if (row != rows) put_glyph(row, column, U' ', attribute);
}

void show_help_line() {
    if (LINES <= rows) return;
    std::string text = help_text();
    if (text == terminal.help_shown && !terminal.redraw_all) return;
    terminal.help_shown = text;
    std::size_t at = 0;
    for (int column = 0; column < COLS; ++column) {
        long glyph = at < text.size() ? decode_utf8(text, &at) : ' ';
        put_glyph(rows, column, glyph < 0 ? U'?' : static_cast<char32_t>(glyph), 0x70);
    }
}

void show_too_small() {
    if (terminal.too_small && terminal.too_small_lines == LINES && terminal.too_small_columns == COLS)
        return;
    terminal.too_small = true;
    terminal.too_small_lines = LINES;
    terminal.too_small_columns = COLS;
    erase();
    char message[64];
    std::snprintf(message, sizeof message, "Terminal is %dx%d; %dx%d needed, keys are ignored", COLS, LINES,
                  columns, rows);
    mvaddnstr(0, 0, message, COLS);
    curs_set(0);
    terminal.cursor_shown = 0;
    refresh();
}

void take_resize() {
    if (!resize_pending.exchange(false)) return;
    struct winsize size {};
    if (ioctl(terminal.output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    terminal.redraw_all = true;
}

bool terminal_too_small() { return LINES < rows || COLS < columns; }

// A termination signal that came ends the program here, in the main flow,
// where its exit work may run (which presents again: no second ending).
void end_if_terminated() {
    static bool ending = false;
    int signal_number = termination_signal.load();
    if (signal_number == 0 || ending) return;
    ending = true;
    end_by_signal(signal_number);
}

void present_terminal() {
    if (!terminal.active || terminal.suspended) return;
    end_if_terminated();
    take_resize();
    if (terminal_too_small()) {
        show_too_small();
        show_title();
        return;
    }
    if (terminal.too_small) {
        terminal.too_small = false;
        terminal.redraw_all = true;
    }
    if (terminal.border_shown != border_colour()) terminal.redraw_all = true;
    if (terminal.redraw_all) {
        clearok(stdscr, TRUE);
        terminal.border_shown = border_colour();
        paint_margins();
    }
    const bios::cell* cells = bios::video_memory();
    for (int i = 0; i < rows * columns; ++i) {
        bios::cell now = cells[i];
        bios::cell& was = terminal.shown[i];
        if (!terminal.redraw_all && now.character == was.character && now.attribute == was.attribute)
            continue;
        put_glyph(i / columns, i % columns, cp437_to_unicode(now.character), now.attribute);
        was = now;
    }
    show_help_line();
    terminal.redraw_all = false;

    int column = bios::cursor_column();
    int row = bios::cursor_row();
    int visible = bios::cursor_visible() && column >= 0 && column < columns && row >= 0 && row < rows;
    if (visible) move(row, column);
    if (visible != terminal.cursor_shown) {
        curs_set(visible);
        terminal.cursor_shown = visible;
    }
    refresh();
    // After the refresh, which has sent everything curses held.
    show_title();
}

// ---- Keys ----------------------------------------------------------------------

std::uint16_t function_key_code(wint_t key) {
    switch (key) {
    case KEY_UP: return 0x4800;
    case KEY_DOWN: return 0x5000;
    case KEY_LEFT: return 0x4B00;
    case KEY_RIGHT: return 0x4D00;
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND: return 0x4700;
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT: return 0x4F00;
    case KEY_PPAGE:
    case KEY_A3: return 0x4900;
    case KEY_NPAGE:
    case KEY_C3: return 0x5100;
    case KEY_DC: return 0x5300;
    case KEY_IC: return 0x5200;
    case KEY_BACKSPACE: return 0x0E08;
    case KEY_ENTER: return 0x1C0D;
    case KEY_BTAB: return 0x0F00;
    case KEY_F(11): return 0x8500;
    case KEY_F(12): return 0x8600;
    default: break;
    }
    if (key >= static_cast<wint_t>(KEY_F(1)) && key <= static_cast<wint_t>(KEY_F(10)))
        return static_cast<std::uint16_t>((0x3B + (key - KEY_F(1))) << 8);
    return 0;
}

std::uint16_t character_code(wint_t character) {
    switch (character) {
    case 10:
    case 13: return 0x1C0D;
    case 8:
    case 127: return 0x0E08;
    case 9: return 0x0F09;
    case 27: return 0x011B;
    case 3: return 0x2E03;
    default: break;
    }
    switch (character) {  // Ctrl with \ ] 6 -: their keys, as on DOS
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    default: break;
    }
    if (character >= 1 && character <= 26) {  // Ctrl and a letter: the letter's key
        std::uint16_t letter = character_key('a' + character - 1);
        return static_cast<std::uint16_t>((letter & 0xFF00) | character);
    }
    if (character < 0x80) return character_key(character);
    int glyph = unicode_to_cp437(static_cast<char32_t>(character));
    return glyph < 0 ? 0 : character_key(static_cast<unsigned>(glyph));
}

constexpr wint_t swap_key = 4;  // Ctrl-D: the next disk

// One key without waiting: a code, -1 when none is there, -2 for input that
// was no key (the disk swap, a resize).
int read_terminal_key() {
    wint_t input = 0;
    int status = wget_wch(stdscr, &input);
    if (status == ERR) return -1;
    if (status == KEY_CODE_YES) {
        if (input == KEY_RESIZE) {
            terminal.redraw_all = true;
            present_terminal();
            return -2;
        }
        std::uint16_t code = function_key_code(input);
        return code ? code : -2;
    }
    if (input == swap_key) {
        record_token("swap");
        swap_media();
        present_terminal();
        return -2;
    }
    std::uint16_t code = character_code(input);
    return code ? code : -2;
}

void drain_wake_pipe() {
    char buffer[64];
    while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

// Keys typed while the screen cannot be shown answer nothing: dropped, with
// a beep so that the user hears that they did nothing.
void drop_typed_input() {
    wint_t input = 0;
    int status;
    bool dropped = false;
    while ((status = wget_wch(stdscr, &input)) != ERR) {
        if (status == KEY_CODE_YES && input == KEY_RESIZE)
            resize_pending.store(true);
        else
            dropped = true;
    }
    if (dropped) beep();
}

[[noreturn]] void end_by_lost_terminal() {
    int expected = 0;
    termination_signal.compare_exchange_strong(expected, SIGHUP);
    end_if_terminated();
    end_by_signal(SIGHUP);
}

// Waits until the terminal has input or the wake pipe is written; true for
// a wake. A terminal that is gone ends the program.
bool wait_for_input_or_wake() {
    struct pollfd watched[2] = {{terminal.input_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int ready = termination_signal.load() ? 0 : poll(watched, 2, -1);
    end_if_terminated();
    if (ready > 0 && (watched[1].revents & POLLIN)) {
        drain_wake_pipe();
        return true;
    }
    if (ready > 0 && (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(watched[0].revents & POLLIN))
        end_by_lost_terminal();
    return false;
}

int next_terminal_key(bool wait) {
    if (!terminal.active || terminal.suspended) return -1;
    for (;;) {
        end_if_terminated();
        if (resize_pending.load()) present_terminal();
        if (terminal_too_small()) {
            present_terminal();
            drop_typed_input();
            if (drop_break()) beep();  // a Ctrl-C typed blind answers nothing either
            if (!wait) return -1;
            if (wait_for_input_or_wake()) {
                if (drop_break()) beep();
                return -1;
            }
            continue;
        }
        int key = read_terminal_key();
        if (key >= 0) return key;
        if (key == -2) continue;
        // A break or a resize wakes the wait: the caller decides.
        if (!wait || wait_for_input_or_wake()) return -1;
    }
}

void beep_terminal() {
    if (terminal.active && !terminal.suspended) beep();
}

void suspend_terminal() {
    if (!terminal.active || terminal.suspended) return;
    def_prog_mode();
    endwin();
    restore_title();
    terminal.suspended = true;
}

void resume_terminal() {
    if (!terminal.active || !terminal.suspended) return;
    terminal.suspended = false;
    reset_prog_mode();
    terminal.redraw_all = true;
    present_terminal();
}

void shutdown_terminal() {
    if (!terminal.active) return;
    signal_restore_armed.store(false);
    for (int i = 0; i < signal_count; ++i) {
        struct sigaction current {};
        sigaction(signals_taken[i], nullptr, &current);
        // SIGINT may belong to the break handler just now; leave it to its owner.
        if (current.sa_handler == on_terminate_signal || current.sa_handler == on_resize_signal)
            sigaction(signals_taken[i], &terminal.saved_actions[i], nullptr);
    }
    for (int i = 0; i < crash_signal_count; ++i) {
        struct sigaction current {};
        sigaction(crash_signals[i], nullptr, &current);
        if (current.sa_sigaction == on_crash_signal)
            sigaction(crash_signals[i], &terminal.saved_crash_actions[i], nullptr);
    }
    if (terminal.suspended) {
        reset_prog_mode();
        terminal.suspended = false;
    }
    curs_set(1);
    endwin();
    restore_title();
    delscreen(terminal.screen);
    terminal.screen = nullptr;
    if (terminal.own_output) std::fclose(terminal.own_output);
    terminal.own_output = nullptr;
    for (int& fd : wake_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    terminal.active = false;
}

}  // namespace

const presenter terminal_presenter = {present_terminal, next_terminal_key, beep_terminal,
                                      suspend_terminal, resume_terminal,   shutdown_terminal};

void leave_last_frame() {
    if (&active_presenter() != &terminal_presenter || !terminal.active || !terminal.suspended) return;
    // The rows that hold something, as plain text below what the normal
    // screen already shows.
    std::string frame = screen_text();
    std::size_t first = frame.find_first_not_of('\n');
    if (first == std::string::npos) return;
    std::size_t last = frame.find_last_not_of('\n');
    std::string text;
    for (char c : frame.substr(first, last - first + 1)) {
        if (c == '\n') text += '\r';
        text += c;
    }
    text += "\r\n";
    for (std::size_t done = 0; done < text.size();) {
        ssize_t wrote = write(terminal.output_fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
}

void wake_presenter() {
    if (wake_pipe[1] < 0) return;
    char byte = 0;
    ssize_t written = write(wake_pipe[1], &byte, 1);
    (void)written;
}

int termination_signal_taken() { return termination_signal.load(); }

int start_terminal(std::string* error) {
    if (terminal.active) return 0;
    const char* name = std::getenv("TERM");
    if (!name || !*name) {
        if (error)
            *error = "TERM is not set: set it to the terminal's type (for example TERM=xterm-256color), "
                     "or give --keys FILE to run without a terminal";
        return -1;
    }
    // Only the character type: numbers and messages stay in the C locale.
    std::setlocale(LC_CTYPE, "");
    if (!locale_is_utf8()) std::setlocale(LC_CTYPE, "C.UTF-8");

    std::FILE* output = stdout;
    if (!isatty(STDOUT_FILENO)) {
        terminal.own_output = std::fopen("/dev/tty", "w");
        if (!terminal.own_output) {
            if (error) *error = "standard output is no terminal and /dev/tty cannot be opened";
            return -1;
        }
        output = terminal.own_output;
    }
    terminal.input_fd = STDIN_FILENO;
    terminal.output_fd = fileno(output);
    terminal.have_shell_modes = tcgetattr(terminal.input_fd, &terminal.shell_modes) == 0;
    for (int i = 0; i < signal_count; ++i) sigaction(signals_taken[i], nullptr, &terminal.saved_actions[i]);

    terminal.screen = newterm(nullptr, output, stdin);
    const char* moves_cursor = terminal.screen ? tigetstr("cup") : nullptr;
    if (!moves_cursor || moves_cursor == reinterpret_cast<char*>(-1)) {
        if (error)
            *error = std::string("cannot use the terminal TERM=\"") + name + "\"" +
                     (terminal.screen ? ", which cannot move the cursor" : "") +
                     ": set TERM to the terminal's type (for example TERM=xterm-256color), "
                     "or give --keys FILE to run without a terminal";
        if (terminal.screen) {
            endwin();
            delscreen(terminal.screen);
            terminal.screen = nullptr;
        }
        if (terminal.own_output) std::fclose(terminal.own_output);
        terminal.own_output = nullptr;
        return -1;
    }
    set_term(terminal.screen);
    cbreak();  // keeps ISIG: Ctrl-C is SIGINT, the break
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(25);
    // Ctrl-\ is a key, as on DOS: no quit character while we have the terminal.
    struct termios modes {};
    if (tcgetattr(terminal.input_fd, &modes) == 0) {
        modes.c_cc[VQUIT] = _POSIX_VDISABLE;
        tcsetattr(terminal.input_fd, TCSANOW, &modes);
        def_prog_mode();
    }
    const char* no_colour = std::getenv("NO_COLOR");
    if (has_colors() && !(no_colour && *no_colour)) {
        start_color();
        terminal.colours = true;
        terminal.sixteen_colours = COLORS >= 16;
    }
    curs_set(0);
    terminal.cursor_shown = 0;

    restore_length = 0;
    append_capability("sgr0");
    append_capability("cnorm");
    append_capability("rmcup");
    find_title_sequences();

    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    signal_restore_armed.store(true);
    for (int signal_number : signals_taken) {
        struct sigaction action {};
        action.sa_handler = signal_number == SIGWINCH ? on_resize_signal : on_terminate_signal;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
    for (int i = 0; i < crash_signal_count; ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_crash_signal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(crash_signals[i], &action, &terminal.saved_crash_actions[i]);
    }
    terminal.active = true;
    terminal.redraw_all = true;
    return 0;
}

}  // namespace host
