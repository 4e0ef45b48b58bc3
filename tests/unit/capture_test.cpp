// The capture's line builder: which output lines of an archive program
// become copying lines in the status window, and what they show.
#include <string>
#include <vector>

#include "install/media/media.h"
#include "tests/unit/unit_support.h"

namespace {

// The fixture plays archive output through the capture as if a program had written it. The tests
// then read either the row on the screen or the line kept for the log.
struct capture : unit::installer_screen {
    // Each string is the whole standard output of one archive run.
    void run_children(const std::vector<std::string>& runs) {
        // The cases of one test share one fixture, so without this a case expecting an empty row
        // would still find the copying line of the case before it. It runs once per case, not once
        // per run, so a line shown by the first run may stay on view during the second.
        clear_window(status_window);
        for (const std::string& output : runs) {
            // The begin and end calls enclose each run separately. This lets the cases with two
            // strings check that an unfinished line such as "  Inflating: A.TXT" doesn't run on
            // into the next program's output.
            capture_begin();
            // Characters go in one at a time, so the line builder has to keep its partial line
            // between calls.
            for (char c : output) capture_char(c);
            capture_end();
        }
    }
};

TEST_F(capture, progress_lines_become_copying_lines) {
    struct capture_case {
        const char* name;
        std::vector<std::string> runs;
        std::string shown;  // the status row afterwards
    };
    // "  Inflating: " is 13 characters, so 187 more make a line of exactly 200.
    const std::string long_name(187, 'N');
    // The cases turn on the colon being the 12th character: "  Inflating:" has it there, "
    // Inflating:" has it 11th and shows nothing. A carriage return ends the line and a line feed
    // is dropped, so "Banner\n  Inflating:" becomes one line with its colon 18th. In the long case
    // "   Copying " takes 11 columns and the name 67, which leaves no room for the closing dots.
    const capture_case cases[] = {
        {"a stored entry", {" Extracting: TRV.RES\r\n"}, "   Copying TRV.RES..."},
        {"slashes become backslashes", {"  Inflating: SYSTEM/QFORMS/VGA.DRV\r\n"},
         "   Copying SYSTEM\\QFORMS\\VGA.DRV..."},
        {"trailing blanks dropped", {"  Inflating: A.TXT     \r\n"}, "   Copying A.TXT..."},
        {"11 characters ending in a colon", {" Inflating:\r\n"}, ""},
        {"12 characters with the colon", {"  Inflating:\r\n"}, "   Copying ..."},
        {"only blanks after the colon", {"  Inflating:        \r\n"}, "   Copying ..."},
        {"colon one place early", {" Inflating: A.TXT\r\n"}, ""},
        {"banners and totals show nothing", {"PKSFX (R)   Version 2.04g\r\n", "Total: 3 files\r\n"}, ""},
        {"a line feed alone joins the next line", {"  Inflat\ning: A.TXT\r\n"}, "   Copying A.TXT..."},
        {"a line feed alone ends no line", {"Banner\n  Inflating: A.TXT\r\n"}, ""},
        {"a carriage return alone ends a line", {"  Inflating: A.TXT\r  Inflating: B.TXT\r"},
         "   Copying B.TXT..."},
        {"the newest line is shown", {"  Inflating: A.TXT\r\n  Inflating: B.TXT\r\n"}, "   Copying B.TXT..."},
        {"an unterminated last line is never shown", {"  Inflating: A.TXT"}, ""},
        {"nor does it prefix the next run", {"  Inflating: A.TXT", "  Inflating: B.TXT\r\n"},
         "   Copying B.TXT..."},
        {"the next run's first line stays its own", {"  Inflating: A.TXT", "B.TXT\r\n"}, ""},
        // 70 characters of name fit in the 83-character line; 67 fit the row.
        {"a 200-character progress line", {"  Inflating: " + long_name + "\r\n"},
         "   Copying " + std::string(67, 'N')},
        {"a 200-character banner before a progress line",
         {std::string(200, '=') + "\r\n  Inflating: A.TXT\r\n"}, "   Copying A.TXT..."},
    };
    for (const capture_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_children(c.runs);
        EXPECT_EQ(unit::status_row_text(), c.shown);
    }
}

TEST_F(capture, copying_lines_go_to_the_current_window) {
    clear_window(status_window);
    // Selecting the main window after the status window was cleared shows that the copying line
    // follows the current window and isn't tied to the status row.
    select_window(main_window);
    capture_begin();
    for (char c : std::string("  Inflating: A.TXT\r\n")) capture_char(c);
    capture_end();
    EXPECT_EQ(unit::status_row_text(), "");
    EXPECT_EQ(unit::main_row_text(1), "   Copying A.TXT...");
}

}  // namespace

// What the archive program said last about its run: the reason the log
// gives for a failure.
TEST_F(capture, the_last_line_that_is_no_progress_line_is_kept) {
    struct said_case {
        const char* name;
        std::vector<std::string> runs;
        std::string said;
    };
    // At 84 characters this is one longer than the 83-character line used for progress, so the
    // kept text needs a longer limit of its own.
    const std::string refusal = "Refused (its folder leads out of the destination), not unpacked: DOCUMENT/README.TXT";
    // An unterminated last line counts here, although it never becomes a copying line. Blank lines
    // and progress lines leave the kept text alone, while a new run starts with none: a refusal in
    // the first run is gone after a second that only inflates.
    const said_case cases[] = {
        {"a refusal after the progress lines",
         {"Self-extracting archive DISK2.EXE\r\n  Inflating: SYSTEM/VGA.DRV\r\n" + refusal + "\r\n"}, refusal},
        {"progress lines after it", {"The archive is damaged.\r\n  Inflating: A.TXT\r\n Extracting: B.TXT\r\n"},
         "The archive is damaged."},
        {"only progress lines", {"  Inflating: A.TXT\r\n"}, ""},
        {"blank lines say nothing", {"Cannot write, not unpacked: A.TXT\r\n\r\n    \r\n"},
         "Cannot write, not unpacked: A.TXT"},
        {"the last of several", {"First.\r\nSecond.\r\n"}, "Second."},
        {"a last line without its line end", {"  Inflating: A.TXT\r\nUnexpected end"}, "Unexpected end"},
        {"a lone CR ends a line", {"One.\rTwo.\r"}, "Two."},
        {"a line feed alone ends no line", {"One\nTwo\r\n"}, "OneTwo"},
        {"slashes and control characters as written", {"Not in the archive: A/\x1b[2J\r\n"},
         "Not in the archive: A/\x1b[2J"},
        {"a long line keeps its first 255 characters", {std::string(100000, 'x') + "\r\n"}, std::string(255, 'x')},
        {"each run says its own", {"Refused (a link), not unpacked: A\r\n", "  Inflating: B.TXT\r\n"}, ""},
    };
    for (const said_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_children(c.runs);
        EXPECT_EQ(archive_said_last(), c.said);
    }
}

// A plain TEST under its own suite name, since this needs no installer screen and googletest
// doesn't allow TEST and TEST_F to share a suite.
TEST(capture_text, control_characters_are_made_visible_within_the_room) {
    struct visible_case {
        const char* name;
        std::string text;
        std::size_t room;
        std::string shown;
    };
    // Text that is too long keeps equal parts of its beginning and end around three dots: for a
    // room of 67, 32 + 3 + 32. With a room of 11 each side gets 4, but the fourth character would
    // split ^A on the left and ^B on the right, so both halves are dropped and only 9 characters
    // come back.
    const visible_case cases[] = {
        {"plain text fits", "The archive is damaged.", 67, "The archive is damaged."},
        {"escape, tab and delete", "A\x1b[2J\tB\x7f", 67, "A^[[2J^IB^?"},
        {"bytes beyond ASCII stay", "\x82t\xe9", 67, "\x82t\xe9"},
        {"exactly the room", std::string(67, 'a'), 67, std::string(67, 'a')},
        {"longer: its beginning and its end",
         "Refused (its folder leads out of the destination), not unpacked: DOCUMENT/README.TXT", 67,
         "Refused (its folder leads out of...ot unpacked: DOCUMENT/README.TXT"},
        {"a ^ pair is never cut", "abc\x01" + std::string(10, 'm') + "\x02xyz", 11, "abc...xyz"},
        {"no room for more than the gap", "abcdef", 2, ".."},
    };
    for (const visible_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string shown = visible_within(c.text, c.room);
        EXPECT_EQ(shown, c.shown);
        // The size is that of the visible form, where a control character counts as two.
        EXPECT_LE(shown.size(), c.room);
    }
}
