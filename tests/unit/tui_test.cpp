// Screen layer, windows and message texts: wrapping, centring, codes,
// frames, pop-ups and colour schemes.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "tests/unit/unit_support.h"

using unit::main_row_text;
using unit::screen_attribute;
using unit::screen_row;

namespace {

// The installer screen with fixed product settings, so that expected texts can be written out: ^s
// shows Tarsivo, ^v shows 1.6 and ^d shows 2598656. Each test starts in an empty main window,
// whose text area has rows 0 to 11 and shows 68 columns.
struct text_screen : unit::installer_screen {
    void SetUp() override {
        unit::installer_screen::SetUp();
        // The settings are global; a fresh value drops what an earlier test put there, such as a
        // name that holds a code.
        product = product_settings{};
        copy_text(product.name, sizeof product.name, "Tarsivo");
        copy_text(product.version, sizeof product.version, "1.6");
        product.required_bytes = 2598656;
        clear_window(main_window);
    }
};

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

TEST_F(text_screen, empty_text_prints_nothing_and_keeps_the_cursor) {
    show_text("AB");
    int col = scr_where_column(), row = scr_where_row();
    show_text("");
    EXPECT_EQ(scr_where_column(), col);
    EXPECT_EQ(scr_where_row(), row);
    EXPECT_EQ(main_row_text(0), "AB");
    EXPECT_EQ(main_row_text(1), "");
}

TEST_F(text_screen, two_newlines_leave_one_blank_row) {
    show_text("A\n\nB");
    EXPECT_EQ(main_row_text(0), "A");
    EXPECT_EQ(main_row_text(1), "");
    EXPECT_EQ(main_row_text(2), "B");
}

TEST_F(text_screen, leading_newline_after_a_message_leaves_one_blank_row) {
    show_text("First.");
    // A new message starts on its own row anyway, so its leading newline adds the blank one.
    show_text("\nSecond.");
    EXPECT_EQ(main_row_text(0), "First.");
    EXPECT_EQ(main_row_text(1), "");
    EXPECT_EQ(main_row_text(2), "Second.");
}

TEST_F(text_screen, words_wrap_below_the_window_width) {
    struct wrap_case {
        const char* name;
        std::string text;
        std::string first_row;
        std::string second_row;
    };
    std::string six_words;
    for (int i = 0; i < 6; ++i) six_words += repeat('x', 9) + " ";  // 60 columns
    // A line may reach 67 columns: 60 + 7 stays, 60 + 8 wraps. In the last case 65 letters, the
    // full stop and one space make 67, so the second space already belongs to the next row.
    const wrap_case cases[] = {
        {"line plus word below 68", six_words + repeat('y', 7), six_words + repeat('y', 7), ""},
        {"word making exactly 68 wraps", six_words + repeat('y', 8), six_words, repeat('y', 8)},
        {"second space of a full stop starts the next line",
         repeat('x', 65) + ".  B", repeat('x', 65) + ".", " B"},
    };
    for (const wrap_case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_window(main_window);
        show_text(c.text.c_str());
        // The expected text ends in the space after the sixth word, but rows are read back without
        // trailing blanks.
        std::string first = c.first_row;
        while (!first.empty() && first.back() == ' ') first.pop_back();
        EXPECT_EQ(main_row_text(0), first);
        EXPECT_EQ(main_row_text(1), c.second_row);
    }
}

TEST_F(text_screen, over_long_first_word_gets_an_empty_row_and_is_cut_at_the_edge) {
    // The word fits no row, yet it wraps like any other and leaves row 0 empty. Of its 70 letters
    // the last two are lost at the edge.
    show_text(repeat('z', 70).c_str());
    EXPECT_EQ(main_row_text(0), "");
    EXPECT_EQ(main_row_text(1), repeat('z', 68));
}

TEST_F(text_screen, words_longer_than_the_word_buffer_are_split_without_overflow) {
    // 300 letters make three pieces of 95 and one of 15; the first starts on row 1, as with any
    // word that is too long.
    show_text(repeat('w', 300).c_str());
    // Split into pieces of at most 95, each on its own row, cut at 68.
    EXPECT_EQ(main_row_text(1), repeat('w', 68));
    EXPECT_EQ(main_row_text(2), repeat('w', 68));
}

TEST_F(text_screen, a_long_text_scrolls_the_area) {
    std::string text;
    // The last line ends in a newline too. Were it carried out at once, the area would scroll once
    // more, with line4 on top and an empty row at the bottom.
    for (int i = 1; i <= 14; ++i) text += "line" + std::to_string(i) + "\n";
    show_text(text.c_str());
    // 14 lines and the deferred newline: the area shows the last rows.
    EXPECT_EQ(main_row_text(0), "line3");
    EXPECT_EQ(main_row_text(11), "line14");
    // The row just below the text area must stay free of scrolled text.
    EXPECT_EQ(screen_row(unit::main_row + 12).find("line"), std::string::npos);
}

TEST_F(text_screen, text_end_row_counts_the_rows_show_text_would_take) {
    std::string six_words;
    for (int i = 0; i < 6; ++i) six_words += repeat('x', 9) + " ";  // 60 columns
    struct measure_case {
        const char* name;
        std::vector<std::string> before;  // shown first
        std::vector<std::string> texts;   // measured, then shown
        int row;
    };
    // Rows count from 0, on from what is already shown: "First." is on row 0, "Second." on 1, the
    // newline leaves 2 blank and the prompt is on 3. The row with ^s has 60 + 7 columns as written
    // but 60 + 12 once expanded, so it wraps. In the last row 13 newlines lead to row 13, beyond
    // the area.
    const measure_case cases[] = {
        {"one line", {}, {"AB"}, 0},
        {"nothing", {}, {""}, 0},
        {"a blank row between", {}, {"A\n\nB"}, 2},
        {"a second text starts a row", {"First."}, {"Second."}, 1},
        {"a leading newline leaves a blank row", {"First."}, {"Second.", "\nPress Enter to continue."}, 3},
        {"a word making exactly 68 wraps", {}, {six_words + repeat('y', 8)}, 1},
        {"an over-long first word", {}, {repeat('z', 70)}, 1},
        {"a code expands before it wraps", {}, {six_words + "12345^s"}, 1},
        {"past the last row", {}, {repeat('a', 3) + "\n" + repeat('b', 3) + "\n\n\n\n\n\n\n\n\n\n\n\nc"}, 13},
    };
    for (const measure_case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_window(main_window);
        for (const std::string& text : c.before) show_text(text.c_str());
        std::string screen_before;
        for (int row = 0; row < 12; ++row) screen_before += main_row_text(row) + "\n";
        int column = scr_where_column(), row = scr_where_row();
        // A braced list has a fixed length, so the cases hold one or two texts and each length has
        // its own call.
        int measured = c.texts.size() == 1 ? text_end_row({c.texts[0].c_str()})
                                           : text_end_row({c.texts[0].c_str(), c.texts[1].c_str()});
        EXPECT_EQ(measured, c.row);
        // Nothing drawn, the cursor where it was.
        std::string screen_after;
        for (int r = 0; r < 12; ++r) screen_after += main_row_text(r) + "\n";
        EXPECT_EQ(screen_after, screen_before);
        EXPECT_EQ(scr_where_column(), column);
        EXPECT_EQ(scr_where_row(), row);
        // Shown for real, the text ends where it was measured to (within the area).
        for (const std::string& text : c.texts) show_text(text.c_str());
        // Measuring goes on past the area, but real output scrolls and keeps the cursor on the
        // last row: 13 becomes 11.
        EXPECT_EQ(scr_where_row(), std::min(c.row, 11));
    }
}

TEST_F(text_screen, codes_expand_safely) {
    struct code_case {
        const char* name;
        const char* argument;
        const char* text;
        const char* shown;
    };
    // Codes inside an argument are expanded as well, so "^s disk" shows the product name. A code
    // met again within its own expansion stays as written; otherwise "x^xy" would never end.
    const code_case cases[] = {
        {"argument", "A:", "Drive ^x now", "Drive A: now"},
        {"argument holding a code", "^s disk", "^x", "Tarsivo disk"},
        {"setting", "", "^s ^v", "Tarsivo 1.6"},
        {"required bytes as plain digits", "", "^d bytes", "2598656 bytes"},
        {"fixed names", "", "^c ^g ^G", "Tarsivo Zelwyn Arcadel PC/TULO"},
        {"unknown code shown as it stands", "", "a^qb", "a^qb"},
        {"trailing caret", "", "end^", "end^"},
        {"argument naming itself", "x^xy", "^x", "x^xy"},
    };
    for (const code_case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_window(main_window);
        // Set in each case, even to nothing, so that no argument is left over from the case
        // before.
        set_text_arg(c.argument);
        show_text(c.text);
        EXPECT_EQ(main_row_text(0), c.shown);
    }
}

TEST_F(text_screen, a_setting_that_names_its_own_code_ends) {
    // The outer ^s is replaced by the name, and the ^s inside the name stays as it is.
    copy_text(product.name, sizeof product.name, "T^sV");
    show_text("^s");
    EXPECT_EQ(main_row_text(0), "T^sV");
}

TEST_F(text_screen, centred_title_line_starts_where_the_halving_says) {
    clear_window(title_window);
    set_centred();
    // An even length leaves equal margins: 22 + 34 + 22 is 78, and the two frame columns make 80.
    std::string line = repeat('c', 34);
    show_text(line.c_str());
    // Text area from column 1; (78 - 34) / 2 = 22.
    EXPECT_EQ(screen_row(1), "\xE2\x95\x91" + repeat(' ', 22) + line + repeat(' ', 22) +
                                 "\xE2\x95\x91");
}

TEST_F(text_screen, frames_use_double_lines_and_the_scheme_colours) {
    // The attributes below hold for scheme 2 only, the one for a colour display in mode 3.
    EXPECT_EQ(scr_scheme(), 2);
    // Main window frame box 4,7 72x14.
    EXPECT_EQ(screen_row(7).substr(0, 4 + 3), "    \xE2\x95\x94");  // ╔
    // Searched for instead of indexed, since three-byte glyphs before it move its byte offset away
    // from its column.
    EXPECT_NE(screen_row(7).find("\xE2\x95\x97"), std::string::npos);  // ╗
    EXPECT_EQ(screen_row(20).substr(4, 3), "\xE2\x95\x9A");            // ╚
    EXPECT_NE(screen_row(20).find("\xE2\x95\x9D"), std::string::npos);  // ╝
    EXPECT_EQ(screen_attribute(4, 7), 0x1Fu);   // frame: bright white on blue
    EXPECT_EQ(screen_attribute(10, 10), 0x1Fu); // cleared in the frame's index
    EXPECT_EQ(screen_attribute(0, 6), 0x00u);   // background black
    EXPECT_EQ(screen_attribute(0, 0), 0x8Fu);   // title frame white on dark grey
    EXPECT_EQ(screen_attribute(0, 22), 0x8Fu);  // status frame
}

TEST_F(text_screen, popup_restores_the_screen_and_cursor_exactly) {
    // Long enough to lie under the box, and the newlines put the cursor away from the home
    // position, so both have something to restore.
    show_text("Some text in the main window that lies under the pop-up box.\n\n\n\nMore.");
    std::string before_text = host::screen_text();
    std::string before_attrs = host::screen_attributes();
    int col = scr_where_column(), row = scr_where_row();

    open_popup("Hello there");
    EXPECT_EQ(current_window_id(), popup_window);
    // Without a visible change, the comparison after closing would prove nothing.
    EXPECT_NE(host::screen_text(), before_text);
    EXPECT_EQ(screen_attribute(12, 9), 0x4Fu);  // pop-up frame white on red
    close_popup();

    EXPECT_EQ(host::screen_text(), before_text);
    EXPECT_EQ(host::screen_attributes(), before_attrs);
    EXPECT_EQ(current_window_id(), main_window);
    EXPECT_EQ(scr_where_column(), col);
    EXPECT_EQ(scr_where_row(), row);
}

TEST(colour_schemes, chosen_from_mode_and_monitor) {
    struct scheme_case {
        int mode, combination, scheme;
    };
    // Mode 7 is decided first, then the monitors 0x07 and 0x0B. Monitor 0x02 gives scheme 1 only
    // together with mode 0 or 2; in mode 3 it gets the colour scheme 2.
    const scheme_case cases[] = {
        {7, 0x01, 0}, {7, 0x07, 0},  // mode 7 wins over the monitor
        {3, 0x07, 3}, {3, 0x0B, 3}, {2, 0x02, 1}, {0, 0x02, 1}, {3, 0x08, 2}, {3, 0x02, 2},
    };
    for (const scheme_case& c : cases)
        EXPECT_EQ(colour_scheme_for(c.mode, c.combination), c.scheme)
            << "mode " << c.mode << " display " << c.combination;
}

TEST(colour_schemes, follow_the_display_kind_of_the_machine) {
    struct kind_case {
        const char* display;
        int scheme;
        unsigned highlight;   // main window highlight attribute
        unsigned background;  // the screen outside the windows
    };
    // Goes the whole way from the display name in the profile to the cells on screen, where the
    // test above only asks the choosing function.
    const kind_case cases[] = {{"colour", 2, 0x71, 0x00},
                               {"mono", 0, 0x70, 0x07},
                               {"bw", 1, 0x70, 0x07},
                               {"mono-vga", 3, 0x71, 0x87}};
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.display);
        unit::temp_folder folder;
        std::filesystem::create_directories(folder.path("c"));
        unit::load_machine(folder, std::string("[machine]\ndisplay = ") + c.display +
                                       "\n[drives]\nC = c\n");
        static const char* const questions[4] = {"", "", "", ""};
        ui_open(questions, code_text);
        EXPECT_EQ(scr_scheme(), c.scheme);
        EXPECT_EQ(scr_attribute(3), c.highlight);
        EXPECT_EQ(screen_attribute(40, 12), c.background);
        // Closed in each case, so that the next display opens its own screen and chooses its
        // scheme anew.
        ui_close();
    }
}

TEST(screen_layer, writes_beyond_the_viewport_are_dropped) {
    unit::temp_folder folder;
    std::filesystem::create_directories(folder.path("c"));
    unit::load_machine(folder, "[drives]\nC = c\n");
    static const char* const questions[4] = {"", "", "", ""};
    ui_open(questions, code_text);
    scr_set_viewport(10, 5, 4, 2);
    scr_fill_colour(0);
    // Only four of the eight letters fit the viewport; the rest are dropped and do not wrap to its
    // second row.
    scr_write("abcdefgh");
    EXPECT_EQ(screen_row(5), std::string(10, ' ') + "abcd");
    scr_field("xy", 1, 3);
    // Positions count from the viewport's corner: this is column 10 of screen row 6.
    scr_goto(0, 1);
    // The carriage return lets 2 overwrite 1, and the backspace steps back so that 3 overwrites 2.
    // One digit is left.
    scr_write("1\r2\b3");
    EXPECT_EQ(screen_row(6), std::string(10, ' ') + "3");
    ui_close();
    // The DOS screen from before comes back.
    EXPECT_EQ(screen_row(5), "");
}

}  // namespace
