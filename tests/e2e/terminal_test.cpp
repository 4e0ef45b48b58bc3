// The terminal presenter in a real terminal (tmux): glyphs, colours, keys,
// resizing, and the terminal given back on every way out. Also the host
// options of a program without a terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/process.h"
#include "tests/e2e/e2e_support.h"

namespace {

// The path is built from INSTALL_PROGRAM's own folder, so both programs must be built into the
// same directory; a build that separates them breaks each test that starts keyecho.
std::string keyecho_program() {
    return (std::filesystem::path(INSTALL_PROGRAM).parent_path() / "keyecho").string();
}

// Wraps the text in single quotes, where a POSIX shell leaves each character alone. A quote inside
// the text closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
// Empty text gives '', which still counts as one argument.
std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the command through the shell and returns its standard output. The exit status is dropped
// at pclose, so callers who need it append an echo of $? to the command. When popen fails the
// result is an empty string, the same as for a command that prints nothing.
std::string command_output(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}


// ---- What the terminal shows, from capture-pane -e ---------------------------------

struct shown_cell {
    // The bytes of one UTF-8 character, so a box-drawing glyph is three bytes long but still one
    // cell.
    std::string glyph;
    int foreground = -1;  // terminal colour number, -1 the default
    int background = -1;
    bool bold = false;
    bool reverse = false;
};

using shown_screen = std::vector<std::vector<shown_cell>>;

// Changes the pen in place, parameter by parameter from left to right, so later ones win: 0;1;34
// first resets the pen, then sets bold and foreground 4. Codes without a branch here are passed
// over.
void apply_sgr(const std::vector<int>& parameters, shown_cell* pen) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        int p = parameters[i];
        if (p == 0) {
            *pen = shown_cell{};
        } else if (p == 1) {
            pen->bold = true;
        } else if (p == 22) {
            pen->bold = false;
        } else if (p == 7) {
            pen->reverse = true;
        } else if (p == 27) {
            pen->reverse = false;
        } else if (p >= 30 && p <= 37) {
            pen->foreground = p - 30;
        } else if (p == 39) {
            pen->foreground = -1;
        } else if (p >= 40 && p <= 47) {
            pen->background = p - 40;
        } else if (p == 49) {
            pen->background = -1;
        } else if (p >= 90 && p <= 97) {
            // The bright range follows the eight plain colours: 97 gives 97 - 90 + 8 = 15, the
            // same number that 38;5;15 would give, so a test can compare one value whichever form
            // the capture uses.
            pen->foreground = p - 90 + 8;
        } else if (p >= 100 && p <= 107) {
            pen->background = p - 100 + 8;
        } else if ((p == 38 || p == 48) && i + 2 < parameters.size() && parameters[i + 1] == 5) {
            (p == 38 ? pen->foreground : pen->background) = parameters[i + 2];
            // Steps over the 5 and the colour number; the loop's own increment then passes the 38
            // or 48. Without this, the 1 of 38;5;1 would be read again as a code of its own and
            // switch on bold.
            i += 2;
        }
    }
}

// Walks the capture byte by byte: a newline opens a row, an escape sequence changes the pen, and
// anything else becomes a cell with the pen's colours. There is at least one row even for an empty
// capture, and a final newline leaves an empty last row.
shown_screen parse_capture(const std::string& capture) {
    shown_screen screen(1);
    // Lives across rows on purpose: a colour set in one row holds into the next until another
    // sequence changes it. Its glyph stays empty, and each cell gets its own after copying the
    // pen.
    shown_cell pen;
    for (std::size_t i = 0; i < capture.size();) {
        unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == '\n') {
            screen.emplace_back();
            ++i;
        } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            // Looks for the byte that ends the sequence, the first one from 0x40 to 0x7E. In
            // ESC[1;34m it stops at the m, and the parameters are the text between the bracket and
            // there, 1;34.
            std::size_t end = i + 2;
            while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
            // Sequences that end in another letter have no effect on the pen and are skipped
            // whole.
            if (end < capture.size() && capture[end] == 'm') {
                std::vector<int> parameters;
                std::stringstream list(capture.substr(i + 2, end - i - 2));
                std::string number;
                // An empty field counts as 0, as the terminal standard has it, so ;1 reads as 0;1:
                // reset, then bold.
                while (std::getline(list, number, ';'))
                    parameters.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
                // ESC[m has no fields at all, so the loop above adds nothing; it means the same as
                // ESC[0m and must still reset the pen.
                if (parameters.empty()) parameters.push_back(0);
                apply_sgr(parameters, &pen);
            }
            // When the sequence is cut off by the end of the capture, this puts i past the size
            // and the outer loop ends.
            i = end + 1;
        } else if (c == 0x1B) {
            i += 2;
        } else {
            // The lead byte tells the length of a UTF-8 character: below 0x80 one byte, below 0xE0
            // two, below 0xF0 three, else four. The corner ╔ starts with 0xE2 and so takes three
            // bytes, which keeps one glyph to one cell.
            std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            shown_cell cell = pen;
            cell.glyph = capture.substr(i, length);
            screen.back().push_back(cell);
            i += length;
        }
    }
    return screen;
}

// Joins the glyphs of a row for text searches. A row beyond the screen gives an empty string, so a
// search in it fails as an ordinary expectation and does not read out of range.
std::string row_text(const shown_screen& screen, std::size_t row) {
    std::string text;
    if (row < screen.size())
        for (const shown_cell& cell : screen[row]) text += cell.glyph;
    return text;
}

// ---- A tmux server of our own, its socket in the machine's folder ---------------------

class terminal_session {
public:
    // Holds whatever a session leaves behind: the tmux socket and configuration, the run script,
    // the pid, the modes and the key record. Since each session has its own folder, it also has
    // its own tmux server.
    e2e::temp_machine machine;

    // Read when start() runs, so a test must set it before. At 30 lines there is room for the hint
    // line below the 25 rows of the program's screen; at 25 there is none.
    int pane_height = 30;
    // Pasted into the command without quoting, so it may hold several NAME=value words or nothing.
    // Like pane_height it must be set before start().
    std::string environment;  // more variables for the program, as for env
    // The apostrophe makes the title pass through shell_quote's special case. The tests compare
    // against this exact text after the program has ended.
    static constexpr const char* shell_title = "the shell's title";

    // The status line is switched off because it would take a row from the pane, and the tests
    // count on exact sizes. Drive A: gets two folders, which act as the two disks that Ctrl-D goes
    // through.
    terminal_session() {
        machine.write("tmux.conf", "set -g status off\nset -g history-limit 0\n");
        machine.make_dir("d1");
        machine.make_dir("d2");
        machine.make_dir("c");
        machine.profile("[drives]\nA = d1, d2\nC = c\n");
    }
    // Ends the pane's shell too, which would otherwise sleep on for minutes. The body runs before
    // the members are destroyed, so the socket's folder still exists when tmux needs it.
    ~terminal_session() { tmux("kill-server"); }
    // A copy would share the socket path, and whichever object was destroyed first would kill the
    // other's server.
    terminal_session(const terminal_session&) = delete;
    terminal_session& operator=(const terminal_session&) = delete;

    // TMUX is removed from the environment so that the tests also work when started from inside a
    // tmux pane. Errors go to /dev/null: a command that fails, say because the pane is not up yet,
    // gives empty output, and the polling methods simply try again.
    std::string tmux(const std::string& arguments) const {
        return command_output("env -u TMUX tmux -S " + shell_quote(machine.path("tmux.socket")) + " -f " +
                              shell_quote(machine.path("tmux.conf")) + " " + arguments + " 2>/dev/null");
    }

    // Starts keyecho in an 80x30 pane (pane_height lines); the pane's shell
    // reports its exit status and the terminal modes before and after, then
    // stays. An empty term leaves TERM unset.
    void start(const std::string& term, const std::vector<std::string>& options = {},
               const std::string& path = keyecho_program()) {
        // TERM is set for the program alone. The pane is the same tmux in each test; what changes
        // is the terminal description the program goes by when it writes. The UTF-8 locale is
        // needed for the box-drawing glyphs.
        std::string program = "env " + (term.empty() ? std::string("-u TERM") : "TERM=" + term) +
                              " LANG=C.UTF-8 " + environment + " " + shell_quote(path) +
                              " --machine " + shell_quote(machine.path("machine.ini")) + " --record " +
                              shell_quote(machine.path("record"));
        // The extra options follow --machine and --record, each quoted by itself, so an option
        // with blanks or quotes arrives as one argument.
        for (const std::string& option : options) program += " " + shell_quote(option);
        // A Ctrl-C reaches the whole process group: the pane's shell must outlive it.
        // The modes after are renamed into place, so that a test never reads them half written.
        // The shell's own title first, to see it given back.
        machine.write("run.sh", "trap : INT\nprintf '\\033]2;%s\\033\\\\' " + shell_quote(shell_title) +
                                    "\nstty -g > " + shell_quote(machine.path("modes.before")) +
                                    "\nsh -c 'echo $$ > \"$0\"; exec \"$@\"' " +
                                    shell_quote(machine.path("pid")) + " " + program +
                                    "\necho \"EXITED $?\"\nstty -g > " +
                                    shell_quote(machine.path("modes.part")) + " && mv " +
                                    shell_quote(machine.path("modes.part")) + " " +
                                    shell_quote(machine.path("modes.after")) + "\nexec sleep 600\n");
        // The script path is quoted twice: once for the shell that tmux starts in the pane, and
        // once more for the shell that runs this tmux command. The script ends in a long sleep,
        // which keeps the pane open so that the exit line, the title and the screen state can
        // still be read after the program is gone.
        tmux("new-session -d -s t -x 80 -y " + std::to_string(pane_height) + " " +
             shell_quote("sh " + shell_quote(machine.path("run.sh"))));
    }

    // Without colours the result is plain text for find(); with them it carries the escape
    // sequences that parse_capture reads. Rows can be shorter than the pane is wide, which is why
    // the tests check a row's size before they index a cell.
    std::string capture(bool colours) const { return tmux(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t t"); }
    shown_screen screen() const { return parse_capture(capture(true)); }
    // Asks tmux to expand a format such as #{alternate_on} for the pane. The format is placed
    // between single quotes and so must not contain one. The newline tmux adds is removed, so
    // results can be compared with ==.
    std::string value(const char* format) const {
        std::string text = tmux(std::string("display-message -p -t t '") + format + "'");
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // The names go to the shell unquoted, so several keys can be given with blanks between them,
    // and a key with a backslash must bring its own quotes.
    void keys(const std::string& names) const { tmux("send-keys -t t " + names); }
    // The terminal's window title as the program set it (OSC 0 or 2).
    std::string title() const { return value("#{pane_title}"); }
    // Compares the whole title, not a part of it. The title reaches tmux separately from the text
    // on the screen, so a test that has just seen new text may still have to wait for the title.
    bool wait_for_title(const std::string& text, int seconds = 10) const {
        return wait_until([&] { return title() == text; }, seconds);
    }
    // The run script's inner shell writes its own process number and then replaces itself by env,
    // which in turn becomes the program, so the number stays valid for a signal. Call this after
    // some text of the program has been seen; by then the file has been written.
    pid_t program_pid() const { return static_cast<pid_t>(std::atol(machine.read("pid").c_str())); }

    // Polls until the condition holds; false after the deadline.
    bool wait_until(const std::function<bool()>& condition, int seconds = 10) const {
        // The steady clock keeps the deadline right when the system time is changed during a test.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // One last look, for a condition that came true during the final sleep or while a slow
        // tmux call ran past the deadline.
        return condition();
    }
    // Succeeds at once if the text is already on the screen, so after a key press wait for
    // something that was not shown before. Text that runs over the end of a row is not found,
    // because the capture has a newline there.
    bool wait_for_text(const std::string& text, int seconds = 10) const {
        return wait_until([&] { return capture(false).find(text) != std::string::npos; }, seconds);
    }
};

// A macro and not a function because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the helper and the test would go on.
#define SKIP_WITHOUT_TMUX() \
    if (host::find_program("tmux").empty()) GTEST_SKIP() << "tmux is not installed"

// Codes the key echo shows, in the order read.
std::vector<std::string> echoed_codes(const std::string& capture) {
    // The codes come out row by row and left to right, so the last element is the newest key.
    // KeysArriveAsBiosCodes depends on that.
    std::vector<std::string> codes;
    std::istringstream lines(capture);
    std::string line;
    for (int row = 0; std::getline(lines, line); ++row) {
        // The echo takes up rows 10 to 19, counted from 0; text above and below would otherwise be
        // taken for codes.
        if (row < 10 || row >= 20) continue;
        // The first echo row starts with the label KEYS, which is cut off: "KEYS 4800 5000" yields
        // 4800 and 5000. The rows after it carry on the list without a label.
        std::istringstream words(row == 10 && line.rfind("KEYS", 0) == 0 ? line.substr(4) : line);
        std::string word;
        while (words >> word) codes.push_back(word);
    }
    return codes;
}

// The hint line's text, which the title carries too.
const char* const hint_d1 = "Ctrl-D: next disk into A: (now d1, 1 of 2)   Ctrl-C: same as Esc";

// ---- Tests ------------------------------------------------------------------------

TEST(Terminal, FrameGlyphsAndColoursReachTheTerminal) {
    SKIP_WITHOUT_TMUX();
    struct colour_case {
        const char* term;
        int frame_foreground;  // bright white: 15, or 7 in bold with eight colours
        bool frame_bold;
        int bright_background;  // bright white, or its dark counterpart
    };
    // With 256 colours bright white is colour 15 in both places. With eight colours there is no
    // 15: the foreground becomes 7 in bold, and the background, which bold does not brighten,
    // becomes plain 7.
    const colour_case cases[] = {
        {"tmux-256color", 15, false, 15},
        {"screen", 7, true, 7},
    };
    for (const colour_case& c : cases) {
        SCOPED_TRACE(c.term);
        terminal_session session;
        session.start(c.term);
        ASSERT_TRUE(session.wait_for_text("keyecho: press keys")) << session.capture(false);
        shown_screen screen = session.screen();
        // The sizes are asserted first because the cells below are indexed directly. Row 25, the
        // 26th, holds the hint line.
        ASSERT_GE(screen.size(), 26u);
        ASSERT_GE(screen[0].size(), 40u);
        ASSERT_GE(screen[4].size(), 40u);
        struct glyph_at {
            std::size_t row, column;
            const char* glyph;
        };
        // The corners and a few edges of a box 40 columns wide and five rows high, with rows and
        // columns counted from 0.
        const glyph_at frame[] = {{0, 0, "╔"}, {0, 1, "═"}, {0, 39, "╗"},
                                  {1, 0, "║"}, {4, 0, "╚"}, {4, 39, "╝"}};
        for (const glyph_at& g : frame) {
            const shown_cell& cell = screen[g.row][g.column];
            EXPECT_EQ(cell.glyph, g.glyph) << g.row << "," << g.column;
            EXPECT_EQ(cell.foreground, c.frame_foreground) << g.glyph;
            EXPECT_EQ(cell.bold, c.frame_bold) << g.glyph;
            // The BIOS numbers blue 1 and red 4, while terminals number them the other way round.
            // A colour passed on without conversion would show up here as 1; the red text below
            // checks the other half of the swap.
            EXPECT_EQ(cell.background, 4) << g.glyph << ": BIOS blue is curses colour 4";
        }
        ASSERT_GE(screen[6].size(), 6u);
        EXPECT_EQ(row_text(screen, 6).substr(0, 6), "BRIGHT");
        EXPECT_EQ(screen[6][0].foreground, 1) << "BIOS red is curses colour 1";
        // Attribute bit 7 is to give a bright background and not blinking text, so the expected
        // colour is 15, or 7 where there are eight colours.
        EXPECT_EQ(screen[6][0].background, c.bright_background) << "attribute bit 7";
        EXPECT_NE(row_text(screen, 25).find("Ctrl-D: next disk into A: (now d1, 1 of 2)"), std::string::npos)
            << "help line below the 25 rows";
    }
}

TEST(Terminal, KeysArriveAsBiosCodes) {
    SKIP_WITHOUT_TMUX();
    struct key_case {
        // The name tmux uses for the key, which can differ from the one in the record: DC is
        // recorded as Del and PPage as PgUp.
        const char* tmux_key;
        // Four hex digits: the scan code, then the character. Enter is 1C and 0D; Up has no
        // character and so ends in 00.
        const char* code;
        const char* token;  // as the record writes it
    };
    const key_case cases[] = {
        {"Up", "4800", "Up"},         {"Down", "5000", "Down"},   {"Home", "4700", "Home"},
        {"DC", "5300", "Del"},        {"BSpace", "0E08", "Backspace"}, {"Escape", "011B", "Esc"},
        {"Left", "4B00", "Left"},     {"Right", "4D00", "Right"}, {"End", "4F00", "End"},
        {"IC", "5200", "Ins"},        {"PPage", "4900", "PgUp"},  {"NPage", "5100", "PgDn"},
        {"F1", "3B00", "F1"},         {"F10", "4400", "F10"},     {"F12", "8600", "F12"},
        {"Enter", "1C0D", "Enter"},   {"Tab", "0F09", "Tab"},     {"a", "1E61", "a"},
        {"Y", "1559", "Y"},           {"1", "0231", "1"},         {"'\\'", "2B5C", "\\"},
    };
    terminal_session session;
    session.start("tmux-256color");
    ASSERT_TRUE(session.wait_for_text("keyecho: press keys")) << session.capture(false);
    std::string expected_record;
    std::size_t sent = 0;
    for (const key_case& c : cases) {
        session.keys(c.tmux_key);
        ++sent;
        // Each key is sent after the one before has been echoed. So the newest code belongs to
        // this key, and an Escape cannot run together with the bytes of the next key into one
        // sequence.
        bool arrived = session.wait_until([&] { return echoed_codes(session.capture(false)).size() >= sent; });
        std::vector<std::string> codes = echoed_codes(session.capture(false));
        // Must come before codes.back(), which is undefined on an empty vector.
        ASSERT_TRUE(arrived) << c.tmux_key << "\n" << session.capture(false);
        EXPECT_EQ(codes.back(), c.code) << c.tmux_key;
        expected_record += std::string(c.token) + "\n";
    }
    // The q that ends keyecho is recorded as well, which is why the expected record gets one more
    // line.
    session.keys("q");
    ASSERT_TRUE(session.wait_for_text("EXITED 0")) << session.capture(false);
    EXPECT_EQ(session.machine.read("record"), expected_record + "q\n");
}

TEST(Terminal, TerminalIsGivenBackOnEveryWayOut) {
    SKIP_WITHOUT_TMUX();
    struct way_out {
        const char* name;
        int signal_number;  // 0: the q key
        int status;         // -1: a crash, whose status a sanitizer may choose
    };
    // A program ended by a signal reports 128 plus its number: SIGTERM is 15 and gives 143, SIGHUP
    // 1 gives 129, SIGQUIT 3 gives 131.
    const way_out cases[] = {{"normal exit", 0, 0},       {"SIGTERM", SIGTERM, 143},
                             {"SIGHUP", SIGHUP, 129},     {"SIGQUIT", SIGQUIT, 131},
                             {"crash SIGSEGV", SIGSEGV, -1}, {"crash SIGABRT", SIGABRT, -1}};
    for (const way_out& c : cases) {
        SCOPED_TRACE(c.name);
        terminal_session session;
        session.start("tmux-256color");
        ASSERT_TRUE(session.wait_for_text("keyecho: press keys")) << session.capture(false);
        // Checked while the program runs, so that the 0 expected after the exit shows a real
        // change.
        EXPECT_EQ(session.value("#{alternate_on}"), "1") << "drawn on the alternate screen";
        EXPECT_TRUE(session.wait_for_title(hint_d1)) << session.title();
        if (c.signal_number == 0)
            session.keys("q");
        else
            ASSERT_EQ(kill(session.program_pid(), c.signal_number), 0);
        // For a crash the text is just "EXITED " and matches whatever status is reported; the
        // check after the wait then rules out 0. In the other cases the number is part of the
        // text, as in "EXITED 143".
        std::string exited = "EXITED " + (c.status < 0 ? std::string() : std::to_string(c.status));
        ASSERT_TRUE(session.wait_for_text(exited)) << session.capture(false);
        if (c.status < 0) {
            EXPECT_EQ(session.capture(false).find("EXITED 0"), std::string::npos);
        }
        EXPECT_EQ(session.value("#{alternate_on}"), "0") << "alternate screen left";
        EXPECT_EQ(session.value("#{cursor_flag}"), "1") << "cursor shown again";
        EXPECT_EQ(session.title(), terminal_session::shell_title) << "the title given back";
        EXPECT_EQ(session.capture(false).find("keyecho: press keys"), std::string::npos);
        // The script prints the EXITED line before it runs stty, so seeing that line does not mean
        // the file is there yet.
        ASSERT_TRUE(session.wait_until([&] { return session.machine.exists("modes.after"); }));
        // stty -g prints the terminal's modes in one line, so comparing two strings covers all of
        // the modes it reports, not just echo or line input.
        EXPECT_EQ(session.machine.read("modes.after"), session.machine.read("modes.before"))
            << "terminal modes restored";
    }
}

TEST(Terminal, SmallTerminalSaysSoAndRedrawsWhenResized) {
    SKIP_WITHOUT_TMUX();
    terminal_session session;
    session.start("tmux-256color");
    ASSERT_TRUE(session.wait_for_text("keyecho: press keys")) << session.capture(false);
    // Shrinks the window under the running program, both sides at once, to less than the 80x25 it
    // needs.
    session.tmux("resize-window -t t -x 60 -y 20");
    ASSERT_TRUE(session.wait_for_text("Terminal is 60x20; 80x25 needed")) << session.capture(false);
    EXPECT_EQ(session.title(), hint_d1) << "the hint at every size";
    EXPECT_EQ(session.capture(false).find("╔"), std::string::npos) << "no frame drawn into a small terminal";
    // A key typed blind is dropped, with a beep.
    ASSERT_EQ(session.value("#{window_bell_flag}"), "0");
    session.keys("Up");
    ASSERT_TRUE(session.wait_until([&] { return session.value("#{window_bell_flag}") == "1"; }))
        << "a beep for the dropped key";
    // Exactly the smallest size that is accepted, so this also checks the boundary: 80x25 has to
    // count as large enough.
    session.tmux("resize-window -t t -x 80 -y 25");
    ASSERT_TRUE(session.wait_for_text("keyecho: press keys")) << session.capture(false);
    session.keys("Down");
    // The code has to follow the label directly. Had the Up typed blind been kept for later, the
    // row would read KEYS 4800 5000 and this text would not be found.
    ASSERT_TRUE(session.wait_for_text("KEYS 5000")) << session.capture(false);
    shown_screen screen = session.screen();
    ASSERT_FALSE(screen[0].empty());
    EXPECT_EQ(screen[0][0].glyph, "╔");
    EXPECT_EQ(screen[0][0].background, 4);
    EXPECT_EQ(session.capture(false).find("Terminal is"), std::string::npos);
    session.keys("q");
    EXPECT_TRUE(session.wait_for_text("EXITED 0"));
    EXPECT_EQ(session.machine.read("record"), "Down\nq\n") << "the blind key never reached the program";
}

TEST(Terminal, CtrlCIsABreakAndCtrlDChangesTheDisk) {
    SKIP_WITHOUT_TMUX();
    terminal_session session;
    session.start("tmux-256color");
    ASSERT_TRUE(session.wait_for_text("(now d1, 1 of 2)")) << session.capture(false);
    EXPECT_TRUE(session.wait_for_title(hint_d1)) << session.title();
    // With two folders in the profile the disk goes from d1 to d2 here, and the second Ctrl-D
    // further down brings it back to d1.
    session.keys("C-d");
    ASSERT_TRUE(session.wait_for_text("(now d2, 2 of 2)")) << session.capture(false);
    EXPECT_TRUE(session.wait_for_title("Ctrl-D: next disk into A: (now d2, 2 of 2)   Ctrl-C: same as Esc"))
        << session.title();
    session.keys("C-c");
    ASSERT_TRUE(session.wait_for_text("BREAK")) << session.capture(false);
    // Checked after BREAK has appeared, when the program has already dealt with the key; earlier,
    // the absence of an exit line would prove nothing.
    EXPECT_EQ(session.capture(false).find("EXITED"), std::string::npos) << "a break does not end it";
    session.keys("C-d");
    ASSERT_TRUE(session.wait_for_text("(now d1, 1 of 2)")) << session.capture(false);
    session.keys("q");
    ASSERT_TRUE(session.wait_for_text("EXITED 0")) << session.capture(false);
    // Disk changes and breaks are recorded along with ordinary keys and in the order they were
    // made, Ctrl-D as swap and Ctrl-C as Break.
    EXPECT_EQ(session.machine.read("record"), "swap\nBreak\nswap\nq\n");
}

TEST(Terminal, InstallerFirstRunShowsTheRebootTextAndGivesTheTerminalBack) {
    SKIP_WITHOUT_TMUX();
    terminal_session session;
    e2e::standard_machine(session.machine, false);
    session.machine.copy_program(INSTALL_PROGRAM, "disks/disk1/INSTALL.EXE");
    session.machine.copy_program(BOOTMEND_PROGRAM, "disks/disk1/BOOTMEND.EXE");
    session.machine.copy_program(SETVER_PROGRAM, "c/DOS/SETVER.EXE");
    // The third argument takes the place of keyecho: the installer runs from the disk folder of
    // the machine, so drive A: is where it was started.
    session.start("tmux-256color", {}, session.machine.path("disks/disk1/INSTALL.EXE"));
    ASSERT_TRUE(session.wait_for_text("Press Enter to continue.")) << session.capture(false);
    // BOOTMEND ran as a child and shows nothing of its own.
    shown_screen screen = session.screen();
    EXPECT_NE(row_text(screen, 1).find("Tarsivo Version 1.6 Installation"), std::string::npos);
    EXPECT_NE(row_text(screen, 8).find("Thank you for trying Tarsivo!"), std::string::npos)
        << session.capture(false);
    EXPECT_EQ(session.machine.read("c/BOOTMEND.TRV"), "Complete");
    session.keys("Enter");
    ASSERT_TRUE(session.wait_for_text("EXITED 0")) << session.capture(false);
    EXPECT_EQ(session.value("#{alternate_on}"), "0");
    ASSERT_TRUE(session.wait_until([&] { return session.machine.exists("modes.after"); }));
    EXPECT_EQ(session.machine.read("modes.after"), session.machine.read("modes.before"));
}

TEST(Terminal, CopyingLineShowsWhileTheArchiveProgramStillRuns) {
    SKIP_WITHOUT_TMUX();
    terminal_session session;
    e2e::standard_machine(session.machine);
    session.machine.copy_program(INSTALL_PROGRAM, "disks/disk1/INSTALL.EXE");
    // The archive program prints one progress line, then waits to be released.
    const std::string release = session.machine.path("release");
    // The script looks for the release file every 0.05 seconds, 200 times, so it gives up after
    // about ten seconds even when a failed test never creates the file. The doubled backslashes
    // leave \r\n for the shell's printf to turn into the line end.
    session.machine.write("disks/disk1/DISK1.EXE",
                          "#!/bin/sh\nprintf '  Inflating: SLOW.DAT\\r\\n'\n"
                          "for i in $(seq 200); do [ -e " + shell_quote(release) + " ] && exit 0; sleep 0.05; done\n"
                          "exit 0\n");
    // The script has to be executable to be started as a program. The bits are added, so the
    // others stay as they are.
    std::filesystem::permissions(session.machine.path("disks/disk1/DISK1.EXE"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    session.start("tmux-256color", {}, session.machine.path("disks/disk1/INSTALL.EXE"));
    // Welcome, first question, suite question, the only drive, the directory.
    for (const char* screen : {"Welcome to the Tarsivo", "During this installation", "Zelwyn Arcadel (tm)",
                               "is the only hard drive", "normally installs itself"}) {
        // Waits for each screen before answering it; keys sent ahead could land on a different
        // question.
        ASSERT_TRUE(session.wait_for_text(screen)) << session.capture(false);
        session.keys("Enter");
    }
    // The release file does not exist yet, so the script is still in its loop. An installer that
    // collected the output and showed it at the end could not have this line on the screen now.
    ASSERT_TRUE(session.wait_for_text("   Copying SLOW.DAT...")) << session.capture(false);
    EXPECT_FALSE(session.machine.exists("release"));
    // Lets the script leave its loop with status 0, after which the installer can go on to ask for
    // the second disk.
    session.machine.write("release", "");
    ASSERT_TRUE(session.wait_for_text("it with Install Disk 2.")) << session.capture(false);
}

// The installer at the copying line of an archive program that waits until
// the file "release" exists; each start of the program adds a line to "runs".
void start_at_a_running_archive(terminal_session& session) {
    // An ASSERT that fails in here ends this function alone, not the test that called it; the
    // failure is recorded, but the caller's next lines still run.
    e2e::standard_machine(session.machine);
    session.machine.copy_program(INSTALL_PROGRAM, "disks/disk1/INSTALL.EXE");
    const std::string release = session.machine.path("release");
    // Appending, not overwriting, is what makes the file a count of starts: one line for each time
    // the installer runs the script.
    session.machine.write("disks/disk1/DISK1.EXE",
                          "#!/bin/sh\necho run >> " + shell_quote(session.machine.path("runs")) +
                              "\nprintf '  Inflating: SLOW.DAT\\r\\n'\n"
                              "for i in $(seq 200); do [ -e " + shell_quote(release) +
                              " ] && exit 0; sleep 0.05; done\nexit 0\n");
    std::filesystem::permissions(session.machine.path("disks/disk1/DISK1.EXE"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    // /LOG makes the installer write c/INSTALL.LOG, which the callers read afterwards.
    session.start("tmux-256color", {"/LOG"}, session.machine.path("disks/disk1/INSTALL.EXE"));
    for (const char* screen : {"Welcome to the Tarsivo", "During this installation", "Zelwyn Arcadel (tm)",
                               "is the only hard drive", "normally installs itself"}) {
        ASSERT_TRUE(session.wait_for_text(screen)) << session.capture(false);
        session.keys("Enter");
    }
    ASSERT_TRUE(session.wait_for_text("   Copying SLOW.DAT...")) << session.capture(false);
}

TEST(Terminal, CtrlCWhileAnArchiveRunsIsTheUsersAbortNotADamagedDisk) {
    SKIP_WITHOUT_TMUX();
    terminal_session session;
    start_at_a_running_archive(session);
    session.keys("C-c");
    ASSERT_TRUE(session.wait_for_text("Do you wish to abort this process?")) << session.capture(false);
    // The break ends the script before it can finish by itself, and that early end must be put
    // down to the user and not reported as a bad disk.
    EXPECT_EQ(session.capture(false).find("damaged"), std::string::npos);
    // No: the archive program, ended by the break, runs again.
    session.machine.write("release", "");
    // The release file is written before this answer, so the second run finds it at its first look
    // and ends at once. In the other order the installer could be watching a script that is still
    // waiting.
    session.keys("n");
    ASSERT_TRUE(session.wait_for_text("it with Install Disk 2.")) << session.capture(false);
    // One line from the start in the helper and one from the repeat after "n"; a single line would
    // mean that the archive was passed over.
    EXPECT_EQ(session.machine.read("runs"), "run\nrun\n");
    // The same question comes up for Escape at the disk prompt, and this time it is answered with
    // yes, which ends the installer with 0.
    session.keys("Escape");
    ASSERT_TRUE(session.wait_for_text("Do you wish to abort this process?")) << session.capture(false);
    session.keys("y");
    ASSERT_TRUE(session.wait_for_text("EXITED 0")) << session.capture(false);
    EXPECT_EQ(session.machine.read("c/INSTALL.LOG").find("PKSFX"), std::string::npos)
        << session.machine.read("c/INSTALL.LOG");
}

TEST(Terminal, SignalWhileAnArchiveRunsEndsTheInstallerWhenTheArchiveEnds) {
    SKIP_WITHOUT_TMUX();
    terminal_session session;
    start_at_a_running_archive(session);
    // kill() goes to the installer's process alone, not to its group as a Ctrl-C does, so the
    // script keeps running and the installer has to wait for it.
    ASSERT_EQ(kill(session.program_pid(), SIGTERM), 0);
    // That nothing happens cannot be polled for, so the test gives a premature exit 300 ms to show
    // itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(session.capture(false).find("EXITED"), std::string::npos) << "the archive still runs";
    session.machine.write("release", "");
    // The signal is acted on once the script has ended: the status is 128 + 15, and the prompt for
    // the next disk is not reached.
    ASSERT_TRUE(session.wait_for_text("EXITED 143")) << session.capture(false);
    EXPECT_EQ(session.capture(false).find("Install Disk 2"), std::string::npos);
    EXPECT_NE(session.machine.read("c/INSTALL.LOG").find("mode = 0"), std::string::npos) << "the log is written";
}

TEST(Terminal, LoadingTextStaysWhileTheKernelTakesTheInstallersPlace) {
    SKIP_WITHOUT_TMUX();
    terminal_session session;
    e2e::standard_machine(session.machine);
    session.machine.write("c/TARSIVO/TULO.INI", "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.6\r\n");
    session.machine.copy_program(KERNEL_PROGRAM, "c/TARSIVO/KERNEL.EXE");
    session.machine.write("product/SYSTEM/VGA.DRV", "video");
    session.machine.write("product/SYSTEM/EGA.DRV", "video");
    // Packs the two driver files written above under product into a program on the second disk, so
    // the setup below has something real to unpack.
    ASSERT_TRUE(e2e::make_archive_program(session.machine, "disks/disk2/DISK2.EXE", "product",
                                          {"SYSTEM/VGA.DRV", "SYSTEM/EGA.DRV"}));
    // Re-install menu, "Re-Install Video Drivers Only", the field, disk 2, "Yes".
    session.machine.write("keys", "Enter Down Enter Down Down Enter Enter swap Enter Down Enter");
    session.start("tmux-256color", {"--keys", session.machine.path("keys")}, INSTALL_PROGRAM);
    ASSERT_TRUE(session.wait_for_text("Press any key to end.")) << session.capture(false);
    // One capture serves the checks below, so the positions compared belong to the same moment.
    std::string shown = session.capture(false);
    std::size_t loading = shown.find("Loading Tarsivo Setup...");
    std::size_t kernel = shown.find("KERNEL stand-in started");
    ASSERT_NE(loading, std::string::npos) << shown;
    // Positions in the capture grow from top to bottom, so a smaller one means that the loading
    // text stands above the kernel's.
    EXPECT_LT(loading, kernel) << shown;
    EXPECT_NE(shown.find("Current directory: C:\\TARSIVO"), std::string::npos) << shown;
    EXPECT_EQ(session.value("#{alternate_on}"), "0") << "the kernel writes on the normal screen";
    EXPECT_EQ(session.title(), terminal_session::shell_title) << "the hint goes with the terminal";
    // Typed into the pane, unlike the keys before it, which came from the script file.
    session.keys("x");
    ASSERT_TRUE(session.wait_for_text("EXITED 0")) << session.capture(false);
    // The shell creates the file before stty has written into it.
    ASSERT_TRUE(session.wait_until([&] { return !session.machine.read("modes.after").empty(); }));
    EXPECT_EQ(session.machine.read("modes.after"), session.machine.read("modes.before"));
}

TEST(Terminal, CtrlBackslashIsAnOrdinaryKey) {
    SKIP_WITHOUT_TMUX();
    terminal_session session;
    session.start("tmux-256color");
    ASSERT_TRUE(session.wait_for_text("keyecho: press keys")) << session.capture(false);
    // The inner quotes are for the shell in tmux(), which would otherwise take the backslash as an
    // escape.
    session.keys("'C-\\'");
    ASSERT_TRUE(session.wait_for_text("KEYS 2B1C")) << session.capture(false);
    // In the usual terminal modes this key makes the terminal send SIGQUIT, which would end the
    // program. Seeing its code echoed and no exit line shows that the program has taken it over as
    // input.
    EXPECT_EQ(session.capture(false).find("EXITED"), std::string::npos) << "Ctrl-\\ ends nothing";
    EXPECT_EQ(session.value("#{alternate_on}"), "1");
    session.keys("q");
    ASSERT_TRUE(session.wait_for_text("EXITED 0")) << session.capture(false);
    ASSERT_TRUE(session.wait_until([&] { return session.machine.exists("modes.after"); }));
    // The quit character is among the modes that stty -g prints, so this comparison fails if it
    // stays switched off.
    EXPECT_EQ(session.machine.read("modes.after"), session.machine.read("modes.before"))
        << "the quit character is back";
}

// ---- The installer in the terminal ------------------------------------------------------

const char* const welcome_text = "Welcome to the Tarsivo installation program!";
const char* const first_question = "Have you installed Tarsivo before on this computer?";
const char* const suite_question = "Do you have Zelwyn Arcadel installed on your hard drive?";

// The standard machine with the programs on disk 1; the installer starts
// from there with /LOG.
void start_installer(terminal_session& session, const std::string& term) {
    e2e::standard_machine(session.machine);
    session.machine.copy_program(INSTALL_PROGRAM, "disks/disk1/INSTALL.EXE");
    session.machine.copy_program(BOOTMEND_PROGRAM, "disks/disk1/BOOTMEND.EXE");
    session.start(term, {"/LOG"}, session.machine.path("disks/disk1/INSTALL.EXE"));
}

// Where a text starts on the screen; false when it is not there.
bool find_text(const shown_screen& screen, const std::string& text, std::size_t* row, std::size_t* column) {
    // Searches from the top and stops at the first row that has the text, so a text that occurs
    // twice gives its upper place. It cannot run from one row into the next. When nothing is found
    // the outputs are left untouched, hence the ASSERT around each call.
    for (std::size_t r = 0; r < screen.size(); ++r) {
        std::string line;
        // The search works on bytes, but the caller needs a cell. In the row ║No the bytes 0 to 2
        // belong to cell 0 and the N at byte 3 to cell 1, so a match at 3 gives column 1.
        std::vector<std::size_t> cell_of_byte;
        for (std::size_t c = 0; c < screen[r].size(); ++c) {
            line += screen[r][c].glyph;
            // Grows the map by as many entries as the glyph has bytes, each of them holding this
            // cell's number.
            cell_of_byte.resize(line.size(), c);
        }
        std::size_t at = line.find(text);
        if (at != std::string::npos) {
            *row = r;
            *column = cell_of_byte[at];
            return true;
        }
    }
    return false;
}

TEST(Terminal, InstallerEndedBySignalGivesTheTerminalBackAndWritesItsLog) {
    SKIP_WITHOUT_TMUX();
    struct signal_case {
        const char* name;
        int signal_number;
        int status;
    };
    const signal_case cases[] = {{"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}, {"SIGQUIT", SIGQUIT, 131}};
    for (const signal_case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal_session session;
        start_installer(session, "tmux-256color");
        ASSERT_TRUE(session.wait_for_text(welcome_text)) << session.capture(false);
        session.keys("Enter");
        ASSERT_TRUE(session.wait_for_text(first_question)) << session.capture(false);
        // The bar is on No when the menu opens, so Enter alone picks it; this is the one answer
        // that the log check at the end expects.
        session.keys("Enter");  // "No"
        ASSERT_TRUE(session.wait_for_text(suite_question)) << session.capture(false);
        // Sent while the installer waits for a key at a question, unlike the test above where a
        // child program is running.
        ASSERT_EQ(kill(session.program_pid(), c.signal_number), 0);
        ASSERT_TRUE(session.wait_for_text("EXITED " + std::to_string(c.status))) << session.capture(false);
        EXPECT_EQ(session.value("#{alternate_on}"), "0") << "alternate screen left";
        EXPECT_EQ(session.value("#{cursor_flag}"), "1") << "cursor shown again";
        ASSERT_TRUE(session.wait_until([&] { return session.machine.exists("modes.after"); }));
        EXPECT_EQ(session.machine.read("modes.after"), session.machine.read("modes.before"));
        // The whole file is compared: the first question was answered and the second was not, so
        // there is exactly one entry.
        EXPECT_EQ(session.machine.read("c/INSTALL.LOG"), "Menu select: No\r\n") << "the log is written";
    }
}

TEST(Terminal, InstallerAnswersNothingWhileTheTerminalIsTooSmall) {
    SKIP_WITHOUT_TMUX();
    terminal_session session;
    // One line short of the 25 needed, and set before start_installer because the pane is created
    // there.
    session.pane_height = 24;
    start_installer(session, "tmux-256color");
    ASSERT_TRUE(session.wait_for_text("Terminal is 80x24; 80x25 needed")) << session.capture(false);
    EXPECT_EQ(session.capture(false).find("Welcome"), std::string::npos);
    ASSERT_EQ(session.value("#{window_bell_flag}"), "0");
    session.keys("Enter");
    // If these keys were kept for later, the Enters would carry the installer past its first
    // screen after the resize, and the Ctrl-C would open its question. The checks below look for
    // each of these.
    session.keys("C-c");
    session.keys("Enter");
    ASSERT_TRUE(session.wait_until([&] { return session.value("#{window_bell_flag}") == "1"; }))
        << "a beep for the dropped keys";
    session.tmux("resize-window -t t -x 80 -y 25");
    ASSERT_TRUE(session.wait_for_text(welcome_text)) << "still the first screen\n" << session.capture(false);
    EXPECT_EQ(session.capture(false).find(first_question), std::string::npos);
    EXPECT_EQ(session.capture(false).find("Do you wish"), std::string::npos) << "the Ctrl-C asked nothing";
    session.keys("Escape");
    ASSERT_TRUE(session.wait_for_text("Do you wish to exit this program?")) << session.capture(false);
    session.keys("y");
    ASSERT_TRUE(session.wait_for_text("EXITED 0")) << session.capture(false);
    // Both keys were pressed after the resize, so they are all that the record may hold.
    EXPECT_EQ(session.machine.read("record"), "Esc\ny\n") << "no key typed blind was read";
    EXPECT_EQ(session.machine.read("c/INSTALL.LOG").find("Menu select"), std::string::npos)
        << session.machine.read("c/INSTALL.LOG");
}

TEST(Terminal, WithoutColoursTheSelectedMenuItemStandsOut) {
    SKIP_WITHOUT_TMUX();
    struct mono_case {
        const char* term;
        const char* environment;
    };
    // Two ways to a screen without colours: a terminal description that has none, and NO_COLOR set
    // on a terminal that has 256.
    const mono_case cases[] = {{"vt100", ""}, {"tmux-256color", "NO_COLOR=1"}};
    for (const mono_case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.environment);
        terminal_session session;
        session.environment = c.environment;
        start_installer(session, c.term);
        ASSERT_TRUE(session.wait_for_text(welcome_text)) << session.capture(false);
        session.keys("Enter");
        ASSERT_TRUE(session.wait_for_text(first_question)) << session.capture(false);
        shown_screen screen = session.screen();
        std::size_t no_row, no_column, yes_row, yes_column;
        // The blank after the word keeps the search from stopping at a longer word that starts
        // with the same letters.
        ASSERT_TRUE(find_text(screen, "No ", &no_row, &no_column)) << session.capture(false);
        ASSERT_TRUE(find_text(screen, "Yes ", &yes_row, &yes_column)) << session.capture(false);
        const shown_cell& selected = screen[no_row][no_column];
        const shown_cell& other = screen[yes_row][yes_column];
        EXPECT_TRUE(selected.reverse) << "the highlight bar in reverse video";
        EXPECT_FALSE(other.reverse);
        for (const shown_cell* cell : {&selected, &other}) {
            EXPECT_EQ(cell->foreground, -1) << "no colours";
            EXPECT_EQ(cell->background, -1) << "no colours";
        }
        session.keys("Down");
        ASSERT_TRUE(session.wait_until([&] {
            shown_screen now = session.screen();
            // The sizes are tested before the cell is read because the capture may be taken in the
            // middle of a redraw, when the row can be short or missing. Both cells are checked, so
            // two highlighted items at once do not pass.
            return now.size() > yes_row && now[yes_row].size() > yes_column && now[yes_row][yes_column].reverse &&
                   !now[no_row][no_column].reverse;
        })) << "the bar moves to Yes";
        session.keys("Escape");
        ASSERT_TRUE(session.wait_for_text("Do you wish to return to the first screen?"));
        shown_screen popup = session.screen();
        std::size_t row, column;
        ASSERT_TRUE(find_text(popup, "Do you wish", &row, &column));
        // Bright text cannot be shown by a colour here, so bold has to carry the difference.
        EXPECT_TRUE(popup[row][column].bold) << "the pop-up's bright text in bold";
    }
}

TEST(Terminal, EightColoursKeepTheGreyOfTitleAndStatus) {
    SKIP_WITHOUT_TMUX();
    terminal_session session;
    start_installer(session, "xterm");
    ASSERT_TRUE(session.wait_for_text(welcome_text)) << session.capture(false);
    shown_screen screen = session.screen();
    std::size_t row, column;
    ASSERT_TRUE(find_text(screen, "Tarsivo Version 1.6 Installation", &row, &column)) << session.capture(false);
    const shown_cell& title = screen[row][column];
    // With eight colours there is no separate dark grey: its number 8 cut down to the lower eight
    // would be 0, black. The expected result is 7, the one grey among the eight.
    EXPECT_EQ(title.background, 7) << "dark grey shown as the grey there is, not black";
    // Since the background has become 7, text in the same 7 would vanish.
    EXPECT_NE(title.foreground, 7) << "the text stays readable on it";
    ASSERT_GE(screen.size(), 23u);
    ASSERT_FALSE(screen[22].empty());
    EXPECT_EQ(screen[22][0].background, 7) << "the status window's frame";
    ASSERT_TRUE(find_text(screen, "Welcome", &row, &column));
    EXPECT_EQ(screen[row][column].background, 4) << "the main window stays blue";
    session.keys("Escape");
    ASSERT_TRUE(session.wait_for_text("Do you wish to exit this program?"));
    session.keys("y");
    EXPECT_TRUE(session.wait_for_text("EXITED 0"));
}

TEST(Terminal, At80x25TheTitleNamesCtrlDAtTheSwapPrompt) {
    SKIP_WITHOUT_TMUX();
    struct title_case {
        const char* term;
        bool has_title;  // the terminal description says how to set one
    };
    // A status line that is the title (tsl, fsl); xterm's (XT); neither.
    const title_case cases[] = {{"tmux-256color", true}, {"xterm", true}, {"screen", false}};
    for (const title_case& c : cases) {
        SCOPED_TRACE(c.term);
        terminal_session session;
        // The program's own 25 rows fill the pane, which leaves the window title as the one place
        // for the hint.
        session.pane_height = 25;
        e2e::standard_machine(session.machine);
        session.machine.copy_program(INSTALL_PROGRAM, "disks/disk1/INSTALL.EXE");
        // Ends at once with status 0, so that the installer goes straight on to asking for the
        // second disk.
        session.machine.write("disks/disk1/DISK1.EXE", "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(session.machine.path("disks/disk1/DISK1.EXE"),
                                     std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        session.start(c.term, {}, session.machine.path("disks/disk1/INSTALL.EXE"));
        for (const char* screen : {"Welcome to the Tarsivo", "During this installation", "Zelwyn Arcadel (tm)",
                                   "is the only hard drive", "normally installs itself"}) {
            ASSERT_TRUE(session.wait_for_text(screen)) << session.capture(false);
            session.keys("Enter");
        }
        ASSERT_TRUE(session.wait_for_text("it with Install Disk 2.")) << session.capture(false);
        EXPECT_EQ(session.capture(false).find("Ctrl-D"), std::string::npos) << "no room for the hint line";
        const std::string disk2 = "Ctrl-D: next disk into A: (now disk2, 2 of 2)   Ctrl-C: same as Esc";
        if (c.has_title) {
            EXPECT_EQ(session.title(), "Ctrl-D: next disk into A: (now disk1, 1 of 2)   Ctrl-C: same as Esc");
            session.keys("C-d");
            EXPECT_TRUE(session.wait_for_title(disk2)) << session.title();
        } else {
            // Without a way to set the title the program must leave it alone, so the text the
            // shell wrote is still there while the installer runs.
            EXPECT_EQ(session.title(), terminal_session::shell_title);
        }
        session.keys("Escape");
        ASSERT_TRUE(session.wait_for_text("Do you wish to abort this process?")) << session.capture(false);
        session.keys("y");
        ASSERT_TRUE(session.wait_for_text("EXITED 0")) << session.capture(false);
        EXPECT_EQ(session.title(), terminal_session::shell_title) << "the title given back";
    }
}

TEST(Terminal, TerminalThatCannotPlaceTheCursorIsRefused) {
    SKIP_WITHOUT_TMUX();
    struct refused_case {
        const char* term;
        const char* message;
    };
    // An empty term makes start() remove TERM from the environment altogether, which is a
    // different case from an unusable value and has its own message.
    const refused_case cases[] = {{"dumb", "TERM=\"dumb\", which cannot move the cursor: set TERM"},
                                  {"", "TERM is not set: set it"}};
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.term);
        terminal_session session;
        start_installer(session, c.term);
        ASSERT_TRUE(session.wait_for_text("EXITED 2")) << session.capture(false);
        std::string shown = session.capture(false);
        // The pane wraps the message at 80 columns.
        std::string joined;
        // Turns the line ends made by the pane's wrapping into blanks, so the message becomes one
        // line again.
        for (char ch : shown) joined += ch == '\n' ? ' ' : ch;
        std::string message = c.message;
        std::string words;
        // Splits into words and joins them with single blanks, which evens out the padding left by
        // the wrapping; the expected message goes through the same steps. shown serves as the word
        // buffer here, since its text is already kept in joined.
        for (std::istringstream in(joined); in >> shown;) words += shown + " ";
        std::string wanted;
        for (std::istringstream in(message); in >> shown;) wanted += shown + " ";
        EXPECT_NE(words.find(wanted), std::string::npos) << joined;
        // The installer was started with /LOG, so a missing log shows that it stopped before doing
        // any of its work.
        EXPECT_FALSE(session.machine.exists("c/INSTALL.LOG")) << "nothing run blind";
    }
}

// ---- Without a terminal ------------------------------------------------------------

TEST(HostOptions, KeyScriptRunsHeadlessWithOneDumpPerWaitAndOneAtExit) {
    e2e::temp_machine m;
    m.make_dir("c");
    m.profile("[drives]\nC = c\n");
    e2e::run_result run = e2e::run_program(m, keyecho_program(), "Up \"ab\" q", {}, {"--attrs"});
    EXPECT_EQ(run.status, 0) << run.error_output;
    std::vector<std::string> screens = e2e::split_screens(run.screens);
    // The quoted "ab" is two keys, so the program waits for Up, a, b and q, which makes four
    // screens; the one at the exit is the fifth.
    ASSERT_EQ(screens.size(), 5u) << "four waits and the exit";
    // Taken from the last screen, which has to show Up, a and b but not the q that ended the
    // program.
    EXPECT_TRUE(e2e::contains(screens[4], "KEYS 4800 1E61 3062\n"));
    EXPECT_TRUE(e2e::contains(screens[0], "╔══"));
    // Each pair of hex digits is one cell's attribute. 1f is bright white on blue, the colours of
    // the frame's top edge.
    EXPECT_TRUE(e2e::contains(screens[0], "\n1f1f1f"));
    std::istringstream rows(screens[0]);
    std::string row;
    int count = 0;
    while (std::getline(rows, row)) ++count;
    // Counts the lines of the first dump: --attrs adds a row of attributes for each row of text.
    EXPECT_EQ(count, 50) << "25 text rows and 25 attribute rows";
}

TEST(HostOptions, UsedUpScriptEndsWithThreeNamingTheWait) {
    e2e::temp_machine m;
    m.make_dir("c");
    m.profile("[drives]\nC = c\n");
    struct script_case {
        const char* keys;
        std::size_t screens;
    };
    // The program dumps the screen at each wait and at the exit. An empty script fails at the
    // first wait, giving 1 + 1 = 2 screens; Up Down serves two waits and fails at the third,
    // giving 3 + 1 = 4. A comment supplies no key and so counts like an empty script.
    const script_case cases[] = {{"", 2}, {"Up Down", 4}, {"# nothing but a comment\n", 2}};
    for (const script_case& c : cases) {
        e2e::run_result run = e2e::run_program(m, keyecho_program(), c.keys);
        EXPECT_EQ(run.status, 3) << c.keys;
        EXPECT_EQ(run.error_output, "keyecho: key script used up while waiting for a key (keyecho)\n");
        EXPECT_EQ(e2e::split_screens(run.screens).size(), c.screens) << c.keys;
    }
}

TEST(HostOptions, BadOptionOrScriptEndsWithTwoAndOneLine) {
    e2e::temp_machine m;
    m.make_dir("c");
    m.profile("[drives]\nC = c\n");
    struct bad_case {
        const char* name;
        std::string keys;
        std::vector<std::string> options;
        std::string message;
    };
    const bad_case cases[] = {
        {"unknown option", "q", {"--colour"}, "unknown option --colour"},
        {"bad key", "Up\nFoo", {}, "line 2: unknown key \"Foo\""},
        {"missing key file", "q", {"--keys", m.path("none.keys")}, "none.keys: cannot read the key script"},
        {"record folder missing", "q", {"--record", m.path("no/record")}, "cannot write the key record"},
    };
    for (const bad_case& c : cases) {
        e2e::run_result run = e2e::run_program(m, keyecho_program(), c.keys, {}, c.options);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_NE(run.error_output.find(c.message), std::string::npos) << c.name << ": " << run.error_output;
        // One newline in all, so the message is a single line with no usage text after it.
        EXPECT_EQ(std::count(run.error_output.begin(), run.error_output.end(), '\n'), 1) << c.name;
    }
}

TEST(HostOptions, ProgramSeesItsOwnDosPathAndTheRemainingArguments) {
    e2e::temp_machine m;
    m.copy_program(keyecho_program(), "work/keyecho");
    m.copy_program(keyecho_program(), "c/TOOLS/keyecho");
    m.write("work/k", "q");
    // Used by the second half of the test; the first start does not name it with --machine and
    // must not pick it up.
    m.profile("[drives]\nC = c\n");

    // Without a profile, drive C: is the folder the program starts in, and one line says so.
    std::string status = command_output("cd " + shell_quote(m.path("work")) +
                                        " && ./keyecho --keys k --screens s /X -- --Y </dev/null 2>err; echo $?");
    // The double dash ends the host options, so --Y goes to the program and is not refused as
    // unknown, while /X is passed on without it. The exit status is the last thing echoed, and the
    // error output goes to a file for the exact comparison below.
    EXPECT_EQ(status, "0\n");
    EXPECT_TRUE(e2e::contains(m.read("work/s"), "PROGRAM C:\\KEYECHO /X --Y\n")) << m.read("work/s");
    // The program names the folder with symbolic links resolved, so the expected path has to be
    // resolved too; the temporary folder may itself lie behind a link.
    EXPECT_EQ(m.read("work/err"), "keyecho: no --machine FILE: drive C: is " +
                                      std::filesystem::canonical(m.path("work")).string() + ", no floppy drive\n");

    // With a profile, drive C: is the folder c, so the program's place in c/TOOLS becomes the DOS
    // path C:\TOOLS, in capitals.
    e2e::run_result run = e2e::run_program(m, m.path("c/TOOLS/keyecho"), "q", {"/LOG"});
    EXPECT_EQ(run.status, 0) << run.error_output;
    EXPECT_TRUE(e2e::contains(run.screens, "PROGRAM C:\\TOOLS\\KEYECHO /LOG\n")) << run.screens;
}

TEST(HostOptions, BareInstallerSaysWhichMachineItAssumesAndWhereTheDemoIs) {
    e2e::temp_machine m;
    m.make_dir("empty");
    m.make_dir("bin");
    m.write("k", "Esc");  // the drive menu: INSTALL.INI is not in this folder
    // The names a user starts the installer by: the package's, and the disk's.
    std::filesystem::create_symlink(INSTALL_PROGRAM, m.path("bin/tarsivo-install"));
    std::filesystem::create_symlink(INSTALL_PROGRAM, m.path("bin/INSTALL.EXE"));
    const std::string folder = std::filesystem::canonical(m.path("empty")).string();
    struct start_case {
        const char* name;
        std::string program;
        std::string options;
        std::string error_output;
    };
    m.profile("[drives]\nC = empty\n");
    // What follows the program's name in the message. The name in front changes with the link it
    // was started by, which is why each case adds its own.
    const std::string line = ": no --machine FILE: drive C: is " + folder +
                             ", no floppy drive (the demo machine: run tarsivo-demo)\n";
    const start_case cases[] = {
        {"bare", INSTALL_PROGRAM, "", "install" + line},
        {"bare, by the package's name", m.path("bin/tarsivo-install"), "", "tarsivo-install" + line},
        {"bare, from the install disk", m.path("bin/INSTALL.EXE"), "", "INSTALL.EXE" + line},
        {"with a profile", INSTALL_PROGRAM, " --machine " + shell_quote(m.path("machine.ini")), ""},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's screens, which would otherwise satisfy the check below even
        // if this run wrote none.
        std::filesystem::remove(m.path("s"));
        // The program starts inside the empty folder, so the script and both outputs are named
        // through the parent; that keeps the folder empty for each case.
        std::string status = command_output("cd " + shell_quote(folder) + " && " + shell_quote(c.program) +
                                            c.options + " --keys ../k --screens ../s </dev/null 2>../err; echo $?");
        EXPECT_EQ(status, "0\n");
        EXPECT_EQ(m.read("err"), c.error_output);
        EXPECT_TRUE(e2e::contains(m.read("s"), "Please select the drive that contains the Install"))
            << m.read("s");
    }
}

TEST(HostOptions, HelpAndVersionPrintAndEndWithZero) {
    std::string program = shell_quote(keyecho_program());
    // Since command_output drops the exit status, it is echoed after the output and checked as
    // part of the text.
    EXPECT_NE(command_output(program + " --version; echo \"status $?\"").find("keyecho 1.0\nstatus 0"),
              std::string::npos);
    std::string help = command_output(program + " --help; echo \"status $?\"");
    for (const char* option : {"--machine FILE", "--keys FILE", "--record FILE", "--screens FILE", "--attrs",
                               "--headless", "status 0"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(HostOptions, EachProgramsHelpDescribesThatProgram) {
    struct help_case {
        std::string program;
        std::vector<std::string> parts;  // each must be in its --help
    };
    const help_case cases[] = {
        {INSTALL_PROGRAM,
         {"[HOST OPTIONS] [/DEL] [/LOG]", "/DEL  remove a stand-alone copy", "/LOG  write the install log",
          "Esc, then Y", "Key scripts", "0x1C0D", "Exit status of the installer itself: 0", "--machine FILE",
          "128+N"}},
        {BOOTMEND_PROGRAM, {"BOOTMEND", "C:\\BOOTMEND.TRV", "255", "--machine FILE"}},
        {SETVER_PROGRAM, {"NAME /DELETE", "SETVER.TBL", "Exit status of SETVER itself"}},
    };
    for (const help_case& c : cases) {
        SCOPED_TRACE(c.program);
        std::string program = shell_quote(c.program);
        // Standard input is /dev/null, so the help has to come out without a terminal or a key
        // script.
        std::string help = command_output(program + " --help </dev/null; echo \"status $?\"");
        // The status line is part of both outputs, so this compares the exit status along with the
        // text.
        EXPECT_EQ(command_output(program + " -h </dev/null; echo \"status $?\""), help) << "-h is --help";
        EXPECT_NE(help.find("\nstatus 0\n"), std::string::npos) << help;
        for (const std::string& part : c.parts) EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
    }
    std::string bootmend_help = command_output(shell_quote(BOOTMEND_PROGRAM) + " --help");
    EXPECT_EQ(bootmend_help.find("/DEL"), std::string::npos) << "the installer's options are not BOOTMEND's";
}

TEST(HostOptions, WithoutTerminalAndKeyScriptTheMessageSaysWhatIsNeeded) {
    e2e::temp_machine m;
    e2e::standard_machine(m);
    m.copy_program(INSTALL_PROGRAM, "disks/disk1/INSTALL.EXE");
    std::string run = shell_quote(m.path("disks/disk1/INSTALL.EXE")) + " --machine " +
                      shell_quote(m.path("machine.ini"));
    struct nowhere_case {
        const char* options;
        const char* because;
    };
    // Input is no terminal in either case, yet the second must name --headless as the reason,
    // because that option was given explicitly.
    const nowhere_case cases[] = {{"", "standard input is no terminal"},
                                  {" --headless", "--headless leaves the terminal alone"}};
    for (const nowhere_case& c : cases) {
        // The order of the redirections matters: errors go to the pipe first, and standard output
        // is dropped after that. The other way round, both would end up in /dev/null.
        std::string output = command_output(run + c.options + " </dev/null 2>&1 >/dev/null; echo \"status $?\"");
        EXPECT_NE(output.find("install: needs a terminal or --keys FILE: no key script was given and " +
                              std::string(c.because)),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("status 3"), std::string::npos) << output;
        // A used-up key script ends with status 3 as well, so the number alone does not tell the
        // two apart; the wording must.
        EXPECT_EQ(output.find("used up"), std::string::npos) << output;
    }
}

}  // namespace
