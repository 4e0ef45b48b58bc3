// The capture's line builder: which output lines of an archive program
// become copying lines in the status window, and what they show.
#include <string>
#include <vector>

#include "install/media/media.h"
#include "tests/unit/unit_support.h"

namespace {

struct capture : unit::installer_screen {
    // Each string is the whole standard output of one archive run.
    void run_children(const std::vector<std::string>& runs) {
        clear_window(status_window);
        for (const std::string& output : runs) {
            capture_begin();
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
    const std::string long_name(187, 'N');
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
    select_window(main_window);
    capture_begin();
    for (char c : std::string("  Inflating: A.TXT\r\n")) capture_char(c);
    capture_end();
    EXPECT_EQ(unit::status_row_text(), "");
    EXPECT_EQ(unit::main_row_text(1), "   Copying A.TXT...");
}

}  // namespace
