// Screen dumps: CP437 glyphs as UTF-8 text rows, attribute rows, the dump
// file; and the video modes each display allows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/host.h"
#include "platform/host/cp437.h"
#include "platform/host/machine.h"
#include "platform/host/session.h"
#include "tests/unit/temp_folder.h"

namespace {

// Most tests here write cells straight into the BIOS video memory and read them back through
// host::screen_text, host::screen_attributes or the dump file. The glyph tests need no screen and
// check the conversion between CP437 and UTF-8 in both directions. Display kind, video memory and
// cursor are shared state, so the fixture sets the display and then the mode before each of its
// tests. The display test switches that shared kind case by case and checks what a mode set leaves
// behind.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

void put(int column, int row, std::uint8_t character, std::uint8_t attribute = 0x07) {
    // Cells lie row after row: with 80 columns, column 5 of row 5 is cell 405. Nothing checks the
    // range, so callers must stay on the screen.
    bios::video_memory()[row * bios::screen_columns + column] = {character, attribute};
}

void put_text(int column, int row, const char* text, std::uint8_t attribute = 0x07) {
    for (; *text; ++text) put(column++, row, static_cast<std::uint8_t>(*text), attribute);
}

class ScreenDump : public ::testing::Test {
protected:
    void SetUp() override {
        // The display kind comes before the mode because it decides which mode a request ends in;
        // the monochrome adapter answers a request for 3 with 7.
        host::the_machine().display = host::display_kind::colour;
        // The mode set also clears the screen to attribute 07 and homes the cursor, which the
        // expected rows below count on.
        bios::set_video_mode(3);
    }
};

TEST(CodePage437, GlyphsAsUtf8) {
    struct glyph_case {
        std::uint8_t character;
        const char* utf8;
    };
    // 0x00 and 0x20 both show as a plain space, while 0xFF becomes a no-break space and so stays
    // distinct.
    const glyph_case cases[] = {
        {0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xC8, "╚"}, {0xBC, "╝"},
        {0xDA, "┌"}, {0xC4, "─"}, {0xB3, "│"}, {0xC5, "┼"}, {0xB0, "░"}, {0xDB, "█"},
        {0x01, "☺"}, {0x10, "►"}, {0x1A, "→"}, {0x7F, "⌂"}, {0x81, "ü"}, {0x9B, "¢"},
        {0xE1, "ß"}, {0xE3, "π"}, {0xF8, "°"}, {0xFE, "■"}, {0xFF, "\u00A0"}, {0x41, "A"},
        {0x20, " "}, {0x00, " "},
    };
    for (const glyph_case& c : cases) {
        std::string text;
        host::append_utf8(text, host::cp437_to_unicode(c.character));
        EXPECT_EQ(text, c.utf8) << "character " << static_cast<int>(c.character);
    }
}

TEST(CodePage437, EveryCharacterHasItsOwnGlyph) {
    // Starts at 1 because 0 shares the space with 0x20, and the way back can give only one of
    // them.
    for (int character = 1; character < 256; ++character) {
        char32_t glyph = host::cp437_to_unicode(static_cast<std::uint8_t>(character));
        EXPECT_EQ(host::unicode_to_cp437(glyph), character) << "character " << character;
    }
    // The euro sign is not in CP437; -1 lies outside the 0 to 255 of real characters.
    EXPECT_EQ(host::unicode_to_cp437(U'€'), -1);
}

TEST(CodePage437, Utf8DecodesWhatItEncodes) {
    for (int character = 0; character < 256; ++character) {
        std::string text;
        char32_t glyph = host::cp437_to_unicode(static_cast<std::uint8_t>(character));
        host::append_utf8(text, glyph);
        std::size_t at = 0;
        EXPECT_EQ(host::decode_utf8(text, &at), static_cast<long>(glyph));
        // The position must end behind the whole sequence, such as three bytes for a box glyph.
        EXPECT_EQ(at, text.size());
    }
    // In order: a continuation byte alone, a two-byte lead with nothing after it, a three-byte
    // sequence cut short, and a three-byte lead followed by plain letters.
    const char* malformed[] = {"\x80", "\xC3", "\xE2\x95", "\xE2\x41\x41"};
    for (const char* text : malformed) {
        std::size_t at = 0;
        EXPECT_EQ(host::decode_utf8(text, &at), -1) << text;
        // A loop over a text would never end if a bad byte left the position unchanged.
        EXPECT_GT(at, 0u) << "moves on past a bad byte";
    }
}

TEST_F(ScreenDump, TextRowsShowBoxGlyphsWithoutTrailingBlanks) {
    put(0, 0, 0xC9);
    for (int c = 1; c < 9; ++c) put(c, 0, 0xCD);
    put(9, 0, 0xBB);
    put(0, 1, 0xBA);
    // Seven letters from column 2 fill columns 2 to 8, right up to the border in column 9, and
    // column 1 stays blank.
    put_text(2, 1, "Tarsivo");
    put(9, 1, 0xBA);
    put(0, 2, 0xC8);
    for (int c = 1; c < 9; ++c) put(c, 2, 0xCD);
    put(9, 2, 0xBC);
    put_text(3, 4, "blue blanks", 0x1F);
    for (int c = 14; c < 80; ++c) put(c, 4, ' ', 0x1F);  // coloured blanks are still blanks
    // A glyph in the last column keeps the 79 blanks before it; only blanks after the last glyph
    // are cut.
    put(79, 5, 'X');
    put_text(0, 6, "end");
    put(3, 6, 0x00);  // a null shows blank

    std::vector<std::string> rows = lines_of(host::screen_text());
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0], "╔════════╗");
    EXPECT_EQ(rows[1], "║ Tarsivo║");
    EXPECT_EQ(rows[2], "╚════════╝");
    EXPECT_EQ(rows[3], "");
    EXPECT_EQ(rows[4], "   blue blanks");
    EXPECT_EQ(rows[5], std::string(79, ' ') + "X");
    EXPECT_EQ(rows[6], "end");
    EXPECT_EQ(rows[24], "");
    // Checked on the raw text, since lines_of gives the same rows with or without the last
    // newline.
    EXPECT_EQ(host::screen_text().back(), '\n');
}

TEST_F(ScreenDump, AttributeRowsAreEightyLowerCaseHexBytes) {
    put(0, 0, 'A', 0x1F);
    put(1, 0, 'B', 0xF4);
    put(79, 24, ' ', 0xAB);
    std::vector<std::string> rows = lines_of(host::screen_attributes());
    ASSERT_EQ(rows.size(), 25u);
    for (const std::string& row : rows) EXPECT_EQ(row.size(), 160u);
    // Two digits a cell: 1f and f4 as put, then 07 from the untouched third cell.
    EXPECT_EQ(rows[0].substr(0, 6), "1ff407");
    std::string all_sevens;
    for (int i = 0; i < 80; ++i) all_sevens += "07";
    EXPECT_EQ(rows[12], all_sevens);
    // Offset 156 is 78 cells of two digits, so this is the last pair of cells.
    EXPECT_EQ(rows[24].substr(156), "07ab");
}

TEST_F(ScreenDump, DumpFileHoldsNumberedScreensWithOptionalAttributes) {
    unit::temp_folder folder;
    ASSERT_EQ(host::dump_screens_to(folder.path("screens").c_str(), false), 0);
    put_text(0, 0, "first");
    host::write_screen_dump();
    // As long as "first", so it covers the old word completely.
    put_text(0, 0, "again");
    host::write_screen_dump();
    host::dump_screens_to(nullptr, false);
    // Each screen is a heading, one row of text and 24 empty rows, which makes 25 rows.
    std::string text_only = folder.read("screens");
    EXPECT_EQ(text_only, "=== screen 1 ===\nfirst\n" + std::string(24, '\n') +
                             "=== screen 2 ===\nagain\n" + std::string(24, '\n'));

    ASSERT_EQ(host::dump_screens_to(folder.path("screens").c_str(), true), 0);
    host::write_screen_dump();
    host::dump_screens_to(nullptr, false);
    // Skips the bytes of the first dump, so that only the appended part is looked at.
    std::vector<std::string> lines = lines_of(folder.read("screens").substr(text_only.size()));
    ASSERT_EQ(lines.size(), 1u + 25u + 25u) << "appended, numbered from 1 again";
    EXPECT_EQ(lines[0], "=== screen 1 ===");
    EXPECT_EQ(lines[1], "again");
    EXPECT_EQ(lines[26].size(), 160u);
    EXPECT_EQ(lines[50].substr(0, 4), "0707");
}

TEST_F(ScreenDump, NoDumpWithoutAFile) {
    unit::temp_folder folder;
    host::dump_screens_to(nullptr, false);
    host::write_screen_dump();
    EXPECT_EQ(folder.read("screens"), "");
    EXPECT_EQ(host::dump_screens_to("/no/such/folder/screens", false), -1);
}

// ---- Video modes of the displays ----------------------------------------------

TEST_F(ScreenDump, EachDisplayAllowsItsModes) {
    struct display_case {
        const char* name;
        host::display_kind display;
        int requested;
        int mode;
        int combination;
    };
    // The combination follows the display and not the mode: colour answers 8 in modes 2, 3 and 7
    // alike.
    const display_case cases[] = {
        {"colour keeps colour text", host::display_kind::colour, 3, 3, 8},
        {"colour may go monochrome", host::display_kind::colour, 7, 7, 8},
        {"colour in black and white", host::display_kind::colour, 2, 2, 8},
        {"monochrome adapter stays in 7", host::display_kind::mono, 3, 7, 1},
        {"black and white answers 2", host::display_kind::bw, 3, 2, 2},
        {"black and white for 0 too", host::display_kind::bw, 0, 2, 2},
        {"monochrome VGA runs mode 3", host::display_kind::mono_vga, 3, 3, 7},
    };
    for (const display_case& c : cases) {
        host::the_machine().display = c.display;
        // Coloured text, a moved cursor and a hidden cursor give the mode set something to undo in
        // each case.
        put_text(5, 5, "old", 0x4F);
        bios::set_cursor_position(10, 10);
        bios::set_cursor_visible(false);
        bios::set_video_mode(c.requested);
        EXPECT_EQ(bios::video_mode(), c.mode) << c.name;
        EXPECT_EQ(bios::display_combination(), c.combination) << c.name;
        EXPECT_EQ(lines_of(host::screen_text())[5], "") << c.name << ": the mode set clears";
        EXPECT_EQ(bios::video_memory()[5 * 80 + 5].attribute, 0x07) << c.name;
        EXPECT_EQ(bios::cursor_column(), 0) << c.name;
        EXPECT_EQ(bios::cursor_row(), 0) << c.name;
        EXPECT_TRUE(bios::cursor_visible()) << c.name;
    }
    // The last case leaves the shared machine on monochrome VGA.
    host::the_machine().display = host::display_kind::colour;
}

TEST_F(ScreenDump, CursorKeepsWhatItIsTold) {
    bios::set_cursor_position(17, 23);
    bios::set_cursor_visible(false);
    EXPECT_EQ(bios::cursor_column(), 17);
    EXPECT_EQ(bios::cursor_row(), 23);
    EXPECT_FALSE(bios::cursor_visible());
    bios::present();  // headless: draws nothing and changes nothing
    EXPECT_EQ(bios::cursor_column(), 17);
}

}  // namespace
