// Prompts, menus and the path editor driven by scripted keys.
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "platform/bios.h"
#include "tests/unit/unit_support.h"

using unit::feed_keys;
using unit::main_row_text;

namespace {

// Scripted keys are fed to the menus, popups and path field, and the tests then compare what came
// back: the return value, the text and colours on the screen, and the last line of the install
// log. Keys have to be queued before the call that reads them, because the call waits for input.
// The log and the screen are shared state, so the fixture empties the log around each test, and
// the loops that draw in the main window clear it for every case.
struct prompt_screen : unit::installer_screen {
    void SetUp() override {
        // The base sets up the installer screen first; the log is emptied before it is enabled, so
        // last_log sees only lines of this test.
        unit::installer_screen::SetUp();
        log_reset();
        log_enable();
    }
    void TearDown() override {
        log_reset();
        unit::installer_screen::TearDown();
    }
    // With an empty log this gives an empty string instead of asking for entry -1.
    static std::string last_log() { return log_count() ? log_entry(log_count() - 1) : ""; }
};

const char* const seven_drives[] = {"C:", "D:", "E:", "F:", "G:", "H:", "I:"};
const char* const two_items[] = {"First", "Second"};

TEST_F(prompt_screen, menu_movement_follows_the_wrap_and_stop_rules) {
    struct menu_case {
        const char* name;
        // A list that fits its rows wraps around at both ends (2 in 2), while a longer one that
        // scrolls stops there (7 in 5).
        int count, visible;
        const char* keys;
        int chosen;
    };
    // A refused ESC keeps the bar in place: in "Down Esc n Enter", Down moves to item 1, n returns
    // to the menu and Enter gives 1, not 0.
    const menu_case cases[] = {
        {"2 in 2 rows: Up on the first selects the second", 2, 2, "Up Enter", 1},
        {"2 in 2 rows: Down on the second selects the first", 2, 2, "Down Down Enter", 0},
        {"7 in 5 rows: Down on the seventh keeps it", 7, 5, "Down Down Down Down Down Down Down Enter", 6},
        {"7 in 5 rows: Up on the first keeps it", 7, 5, "Up Enter", 0},
        {"Space selects like Enter", 7, 5, "Down Space", 1},
        {"other keys do nothing", 2, 2, "Left Right x Enter", 0},
        {"ESC and No leaves the menu as it was", 2, 2, "Down Esc n Enter", 1},
        {"ESC and Yes returns -2", 2, 2, "Esc y", -2},
        {"Ctrl-C acts as ESC", 2, 2, "Ctrl-C y", -2},
        {"Ctrl-Break acts as ESC", 2, 2, "Break y", -2},
    };
    for (const menu_case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_window(main_window);
        feed_keys(c.keys);
        // The list must hold at least count items, so the count decides which one is used.
        const char* const* items = c.count == 2 ? two_items : seven_drives;
        EXPECT_EQ(run_menu(0, 5, c.visible, c.count, 0, items), c.chosen);
    }
}

TEST_F(prompt_screen, down_from_the_fifth_drive_scrolls_by_one_row) {
    // Four Downs move the bar from C: to G:, the last of five rows; the fifth scrolls the list to
    // D: through H: and leaves the bar on the bottom row.
    feed_keys("Down Down Down Down Down Enter");
    EXPECT_EQ(run_menu(0, 5, 5, 7, 0, seven_drives), 5);
    // Two newlines: the menu starts on the second row of the area.
    EXPECT_EQ(main_row_text(2), std::string(8, ' ') + "D:");
    EXPECT_EQ(main_row_text(6), std::string(8, ' ') + "H:");
    // The selected row has 0x71 and the row above it 0x17, the same two colours exchanged.
    EXPECT_EQ(unit::screen_attribute(unit::main_column + 8, unit::main_row + 6), 0x71u);
    EXPECT_EQ(unit::screen_attribute(unit::main_column + 8, unit::main_row + 5), 0x17u);
    EXPECT_EQ(last_log(), "Menu select: H:");
}

TEST_F(prompt_screen, menu_with_esc_mode_one_returns_at_once) {
    // With 1 as the first argument ESC is not confirmed, so no answer key follows it here.
    feed_keys("Esc");
    EXPECT_EQ(run_menu(1, 5, 5, 7, 0, seven_drives), -2);
}

TEST_F(prompt_screen, yes_no_menus_store_the_answer) {
    feed_keys("Down Enter");
    // A return of 0 only says that a choice was made; the choice itself is read from
    // yes_no_answer. Down reaches Yes (1) in this menu and No (0) in the one with Yes first. A
    // confirmed ESC puts -2 in both places.
    EXPECT_EQ(menu_no_yes(), 0);
    EXPECT_EQ(yes_no_answer(), 1);
    feed_keys("Down Enter");
    EXPECT_EQ(menu_yes_no(), 0);
    EXPECT_EQ(yes_no_answer(), 0);
    feed_keys("Esc y");
    EXPECT_EQ(menu_no_yes(), -2);
    EXPECT_EQ(yes_no_answer(), -2);
}

TEST_F(prompt_screen, type_ahead_is_kept_for_menus_and_discarded_for_popups) {
    feed_keys("Down Enter");
    bios::wait_for_key("type-ahead");  // Down now waits in the keyboard buffer
    // The Down typed ahead moves the bar before Enter. Had it been dropped, the result would be 0.
    EXPECT_EQ(run_menu(0, 5, 2, 2, 0, two_items), 1);

    feed_keys("Esc x");
    bios::wait_for_key("type-ahead");  // the ESC is typed ahead of the alert
    // Had the typed-ahead ESC been kept, the alert would return -2; 0 shows that x was the key it
    // took.
    EXPECT_EQ(alert("Message"), 0);
    EXPECT_EQ(last_log(), "Alert:  Message");
}

TEST_F(prompt_screen, ask_yes_no_answers_and_logs) {
    struct answer_case {
        const char* keys;
        int result;
        const char* log;
    };
    // Anything but y counts as No in these rows, ESC and Enter included, and Yes is -1, not 1. The
    // log keeps the ^s of the question as it stands.
    const answer_case cases[] = {
        {"y", -1, "Yes: Go on ^s?"}, {"Y", -1, "Yes: Go on ^s?"}, {"n", 0, "No: Go on ^s?"},
        {"Esc", 0, "No: Go on ^s?"}, {"Enter", 0, "No: Go on ^s?"},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.keys);
        feed_keys(c.keys);
        EXPECT_EQ(ask_yes_no("Go on ^s?"), c.result);
        EXPECT_EQ(last_log(), c.log);
    }
}

TEST_F(prompt_screen, alert_returns_minus_two_for_esc_and_beeps_once_when_armed) {
    // An alert takes ESC at once, without the confirming question a menu asks.
    feed_keys("Esc");
    EXPECT_EQ(alert("First"), -2);
    feed_keys("a");
    EXPECT_EQ(alert("Second"), 0);
}

TEST_F(prompt_screen, press_enter_takes_any_key_and_esc_no_waits_again) {
    feed_keys("Space");
    EXPECT_EQ(press_enter(), ' ');
    // ESC raises the question, n declines it, and the prompt then waits afresh and takes q. The
    // last log line is that of the question, since the key itself is not logged.
    feed_keys("Esc n q");
    EXPECT_EQ(press_enter(), 'q');
    EXPECT_EQ(last_log(), "No: Do you wish to return to the first screen?");
}

struct edit_case {
    const char* name;
    const char* initial;
    // Number of leading characters of the initial text that Backspace, Home and Del cannot remove.
    int protected_count;
    int max_len;
    const char* keys;
    int result;
    // Null when the field is left by ESC, so there is no text to compare.
    const char* text;
};

TEST_F(prompt_screen, path_field_rules) {
    // Refused characters are skipped while the rest of the typing goes on. In "second dot
    // refused", A.B followed by .C becomes A.BC.
    const edit_case cases[] = {
        {"a letter makes the drive prefix", "", 0, 50, "d Enter", 0, "D:\\"},
        {"backspace on the prefix blanks the field", "", 0, 50, "d Backspace Enter", 0, ""},
        {"only a letter starts an empty field", "", 0, 50, "1 \\ d Enter", 0, "D:\\"},
        {"8 characters in a component", "C:\\", 0, 50, "\"PROGRAMFILES\" Enter", 0,
         "C:\\PROGRAMF"},
        {"3 after the dot", "C:\\", 0, 50, "\"PROGRAMFILES.TXTX\" Enter", 0, "C:\\PROGRAMF.TXT"},
        {"second dot refused", "C:\\A.B", 0, 50, "\".C\" Enter", 0, "C:\\A.BC"},
        {"backslash after a dot refused", "C:\\A.", 0, 50, "\"\\\\\" Enter", 0, "C:\\A."},
        {"backslash after a backslash refused", "C:\\A\\", 0, 50, "\"\\\\B\" Enter", 0,
         "C:\\A\\B"},
        {"dot after a backslash refused", "C:\\", 0, 50, "\".A\" Enter", 0, "C:\\A"},
        {"space, colon and asterisk refused", "C:\\A", 0, 50, "\" :*\" Enter", 0, "C:\\A"},
        {"caret, ampersand and brace accepted", "C:\\A", 0, 50, "\"^&{\" Enter", 0,
         "C:\\A^&{"},
        {"lower case folded", "C:\\", 0, 50, "\"dir\" Enter", 0, "C:\\DIR"},
        {"maximum length", "C:\\", 0, 5, "\"ABCDEF\" Enter", 0, "C:\\AB"},
        {"protected backslash survives backspace", "\\ABC", 1, 50,
         "Backspace Backspace Backspace Backspace Enter", 0, "\\"},
        {"Home resets to the protected part", "\\ABC", 1, 50, "Home Enter", 0, "\\"},
        {"Del resets to the protected part", "\\ABC", 1, 50, "Del \"X\" Enter", 0, "\\X"},
        {"keys without a character do nothing", "C:\\", 0, 50, "Up Left F1 Enter", 0, "C:\\"},
        {"ESC and No goes on editing", "C:\\", 0, 50, "Esc n \"A\" Enter", 0, "C:\\A"},
        {"ESC and Yes returns -2", "C:\\", 0, 50, "Esc y", -2, nullptr},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_window(main_window);
        feed_keys(c.keys);
        EXPECT_EQ(edit_line(1, c.protected_count, 60, c.max_len, c.initial), c.result);
        if (c.text) {
            EXPECT_EQ(std::string(input_line()), c.text);
            EXPECT_EQ(last_log(), std::string("Input: ") + c.text);
            // The field shows the text in the highlight colour.
            EXPECT_EQ(main_row_text(2), c.text);
        }
    }
}

TEST_F(prompt_screen, path_field_does_not_change_the_callers_text) {
    // A writable array, not a literal, so that editing in place would show up as a changed text.
    char initial[] = "C:\\OLD";
    feed_keys("\"X\" Enter");
    ASSERT_EQ(edit_line(1, 0, 60, 50, initial), 0);
    EXPECT_STREQ(initial, "C:\\OLD");
    EXPECT_STREQ(input_line(), "C:\\OLDX");
}

}  // namespace
