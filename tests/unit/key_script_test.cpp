// Key scripts: parsing, the one-key pending slot, breaks, swaps, the record
// and the end of a script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/host.h"
#include "platform/host/key_source.h"
#include "platform/host/machine.h"
#include "platform/host/presenter.h"
#include "platform/host/session.h"
#include "tests/unit/temp_folder.h"

namespace {

using host::script_item;

script_item key(std::uint16_t code) { return {script_item::key, code}; }
const script_item break_item{script_item::break_key, 0};
const script_item swap_item{script_item::swap, 0};

std::string describe(const std::vector<script_item>& items) {
    std::string text;
    for (const script_item& item : items) {
        char one[16];
        if (item.kind == script_item::key)
            std::snprintf(one, sizeof one, "%04X ", static_cast<unsigned>(item.code));
        else
            std::snprintf(one, sizeof one, "%s ", item.kind == script_item::swap ? "swap" : "Break");
        text += one;
    }
    return text;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

using unit::temp_folder;

// ---- Parsing -------------------------------------------------------------------

struct parse_case {
    const char* name;
    const char* text;
    std::vector<script_item> expected;
};

TEST(KeyScriptParsing, TokensGiveTheirKeys) {
    const parse_case cases[] = {
        {"names in any case", "enter ESC space BackSpace tab UP down Left RIGHT home END del INS",
         {key(0x1C0D), key(0x011B), key(0x3920), key(0x0E08), key(0x0F09), key(0x4800), key(0x5000),
          key(0x4B00), key(0x4D00), key(0x4700), key(0x4F00), key(0x5300), key(0x5200)}},
        {"function keys", "F1 f2 F10 f11 F12",
         {key(0x3B00), key(0x3C00), key(0x4400), key(0x8500), key(0x8600)}},
        {"ctrl-c and break", "Ctrl-C CTRL-c Break bReAk", {key(0x2E03), key(0x2E03), break_item, break_item}},
        {"single characters with US scan codes", "y N 1 \\ : . a A ~ ?",
         {key(0x1579), key(0x314E), key(0x0231), key(0x2B5C), key(0x273A), key(0x342E), key(0x1E61),
          key(0x1E41), key(0x297E), key(0x353F)}},
        {"quoted text types each character", "\"C:\\DOS\"",
         {key(0x2E43), key(0x273A), key(0x2B5C), key(0x2044), key(0x184F), key(0x1F53)}},
        {"escapes inside quotes", R"("a\"b\\c")",
         {key(0x1E61), key(0x2822), key(0x3062), key(0x2B5C), key(0x2E63)}},
        {"quoted blank and hash", R"("a #")", {key(0x1E61), key(0x3920), key(0x0423)}},
        {"hash needs quotes", R"("#")", {key(0x0423)}},
        {"empty quotes type nothing", R"(Enter "" Esc)", {key(0x1C0D), key(0x011B)}},
        {"comments run to the line end", "Enter # Esc Esc\nSpace#Tab\n  # all comment\nTab",
         {key(0x1C0D), key(0x3920), key(0x0F09)}},
        {"raw codes", "0x1C0D 0X011b 0xff 0x0", {key(0x1C0D), key(0x011B), key(0x00FF), key(0x0000)}},
        {"swap is no key", "swap Enter SWAP", {swap_item, key(0x1C0D), swap_item}},
        {"page keys", "PgUp pgdn", {key(0x4900), key(0x5100)}},
        {"code page 437 character", "\"\xC3\xBC\" \xC3\xA9", {key(0x0081), key(0x0082)}},
        {"white space of every kind", " \t\r\nEnter\r\n\tEsc\r\n", {key(0x1C0D), key(0x011B)}},
        {"nothing at all", "", {}},
    };
    for (const parse_case& c : cases) {
        std::vector<script_item> items;
        std::string error;
        ASSERT_EQ(host::parse_key_script(c.text, &items, &error), 0) << c.name << ": " << error;
        EXPECT_EQ(describe(items), describe(c.expected)) << c.name;
    }
}

struct error_case {
    const char* name;
    const char* text;
    const char* message;
};

TEST(KeyScriptParsing, BadTokensAreNamedWithTheirLine) {
    const error_case cases[] = {
        {"unknown name", "Enter Foo", "line 1: unknown key \"Foo\""},
        {"line counted", "Enter\n# comment\n yes", "line 3: unknown key \"yes\""},
        {"raw code too long", "0x12345", "unknown key \"0x12345\""},
        {"raw code not hex", "0xZZ", "unknown key \"0xZZ\""},
        {"raw code without digits", "0x", "unknown key \"0x\""},
        {"open quote", "Enter\n\"abc", "line 2: quoted text without its closing quote: \"abc"},
        {"quote ends at the line end", "\"ab\ncd\"", "line 1: quoted text without its closing quote"},
        {"text glued to quotes", "\"ab\"cd", "line 1: text after the closing quote: \"ab\"cd"},
        {"control character", "\x01", "unknown key"},
        {"glyph outside code page 437", "\xE2\x82\xAC", "unknown key"},
        {"quoted glyph outside code page 437", "\"\xE2\x82\xAC\"", "cannot type the text"},
    };
    for (const error_case& c : cases) {
        std::vector<script_item> items{key(0x1C0D)};
        std::string error;
        EXPECT_EQ(host::parse_key_script(c.text, &items, &error), -1) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(items.size(), 1u) << c.name << ": a bad script adds nothing";
    }
}

TEST(KeyScriptParsing, RecordTokensReadBackAsTheSameKey) {
    struct token_case {
        std::uint16_t code;
        const char* token;
    };
    const token_case cases[] = {
        {0x1C0D, "Enter"},   {0x011B, "Esc"},    {0x3920, "Space"},    {0x0E08, "Backspace"},
        {0x4800, "Up"},      {0x5300, "Del"},    {0x8600, "F12"},      {0x2E03, "Ctrl-C"},
        {0x1E61, "a"},       {0x1E41, "A"},      {0x2B5C, "\\"},       {0x0423, "\"#\""},
        {0x2822, "\"\\\"\""}, {0x1234, "0x1234"}, {0x0082, "0x0082"},  {0x0061, "0x0061"},
        {0x0000, "0x0000"},  {0x4900, "PgUp"},   {0x0F00, "0x0F00"},
    };
    for (const token_case& c : cases) {
        EXPECT_EQ(host::key_token(c.code), c.token);
        std::vector<script_item> items;
        std::string error;
        ASSERT_EQ(host::parse_key_script(host::key_token(c.code).c_str(), &items, &error), 0) << error;
        ASSERT_EQ(items.size(), 1u) << c.token;
        EXPECT_EQ(items[0].kind, script_item::key);
        EXPECT_EQ(items[0].code, c.code) << c.token;
    }
}

// ---- The key source --------------------------------------------------------------

class KeySource : public ::testing::Test {
protected:
    temp_folder folder;

    void SetUp() override {
        host::use_key_script(true);
        host::clear_keys();
        bios::take_break_flag();
        host::record_keys_to(nullptr);
        ASSERT_EQ(host::dump_screens_to(folder.path("screens").c_str(), false), 0);
    }
    void TearDown() override {
        host::dump_screens_to(nullptr, false);
        host::record_keys_to(nullptr);
        host::clear_keys();
        bios::take_break_flag();
    }
    void load(const char* text) {
        std::string error;
        ASSERT_EQ(host::load_key_text(text, &error), 0) << error;
    }
    int dumps() { return count_of(read_file(folder.path("screens")), "=== screen "); }
};

TEST_F(KeySource, ScriptedKeyIsReadyOnlyAfterAWait) {
    load("a b");
    EXPECT_FALSE(bios::key_ready());
    bios::wait_for_key("test");
    EXPECT_TRUE(bios::key_ready());
    EXPECT_TRUE(bios::key_ready()) << "asking twice delivers nothing more";
    EXPECT_EQ(bios::read_key(), 0x1E61);
    EXPECT_FALSE(bios::key_ready());
    bios::wait_for_key("test");
    EXPECT_EQ(bios::read_key(), 0x3062);
    EXPECT_EQ(dumps(), 2);
}

TEST_F(KeySource, DiscardingTypeAheadEatsNoScriptedKey) {
    load("y n");
    int discarded = 0;
    while (bios::key_ready()) {
        bios::read_key();
        ++discarded;
    }
    EXPECT_EQ(discarded, 0);
    bios::wait_for_key("prompt");
    EXPECT_EQ(bios::read_key(), 0x1579);
}

TEST_F(KeySource, EachWaitIsOneNumberedDump) {
    load("1 2 3");
    for (int i = 0; i < 3; ++i) {
        bios::wait_for_key("menu");
        bios::read_key();
    }
    std::string dump = read_file(folder.path("screens"));
    EXPECT_EQ(dumps(), 3);
    EXPECT_NE(dump.find("=== screen 1 ===\n"), std::string::npos);
    EXPECT_NE(dump.find("=== screen 3 ===\n"), std::string::npos);
    EXPECT_EQ(dump.find("=== screen 4 ==="), std::string::npos);
}

TEST_F(KeySource, WaitWithAKeyPendingTakesNoOtherToken) {
    load("a b");
    bios::wait_for_key("first");
    bios::wait_for_key("second");
    EXPECT_EQ(bios::read_key(), 0x1E61);
    EXPECT_FALSE(bios::key_ready()) << "b stays in the script";
    bios::wait_for_key("third");
    EXPECT_EQ(bios::read_key(), 0x3062);
    EXPECT_EQ(dumps(), 3);
}

TEST_F(KeySource, ReadKeyWithNothingPendingWaitsItself) {
    load("z");
    EXPECT_EQ(bios::read_key(), 0x2C7A);
    EXPECT_EQ(dumps(), 1);
}

TEST_F(KeySource, BreakSetsTheFlagInsteadOfAKey) {
    load("Break Enter");
    bios::wait_for_key("menu");
    EXPECT_TRUE(bios::break_flag());
    EXPECT_FALSE(bios::key_ready());
    EXPECT_TRUE(bios::take_break_flag());
    EXPECT_FALSE(bios::break_flag());
    bios::wait_for_key("menu");
    EXPECT_EQ(bios::read_key(), 0x1C0D);
}

TEST_F(KeySource, WaitWithTheBreakFlagSetTakesNoToken) {
    load("Enter");
    bios::set_break_flag();
    bios::wait_for_key("menu");
    EXPECT_FALSE(bios::key_ready());
    bios::take_break_flag();
    bios::wait_for_key("menu");
    EXPECT_TRUE(bios::key_ready());
}

TEST_F(KeySource, ReadKeyWaitsPastABreak) {
    load("Break x");
    EXPECT_EQ(bios::read_key(), 0x2D78);
    EXPECT_TRUE(bios::take_break_flag());
}

TEST_F(KeySource, ClearKeysDropsScriptAndPendingKey) {
    load("a b c");
    bios::wait_for_key("test");
    host::clear_keys();
    EXPECT_FALSE(bios::key_ready());
    load("d");
    EXPECT_EQ(bios::read_key(), 0x2064);
}

TEST_F(KeySource, SwapPutsTheNextMediumInOnTheWay) {
    std::filesystem::create_directories(folder.path("disk1"));
    std::filesystem::create_directories(folder.path("disk2"));
    std::filesystem::create_directories(folder.path("c"));
    std::string error;
    ASSERT_EQ(host::load_machine_text("[drives]\nA = disk1, disk2\nC = c\n", folder.root.c_str(), &error), 0)
        << error;
    ASSERT_EQ(host::the_machine().drives[0].inserted, 0);
    load("swap Enter swap swap Esc");
    bios::wait_for_key("disk");
    EXPECT_EQ(host::the_machine().drives[0].inserted, 1);
    EXPECT_EQ(bios::read_key(), 0x1C0D);
    bios::wait_for_key("disk");
    EXPECT_EQ(host::the_machine().drives[0].inserted, 1) << "two swaps cycle back to the second";
    EXPECT_EQ(bios::read_key(), 0x011B);
    EXPECT_EQ(dumps(), 2);
}

TEST_F(KeySource, RecordReadsBackAsTheSameKeys) {
    ASSERT_EQ(host::record_keys_to(folder.path("record").c_str()), 0);
    const char* script = R"(Up a "#" "\"" 0x0082 Ctrl-C F11 Break Enter \)";
    load(script);
    std::vector<std::uint16_t> keys_read;
    while (keys_read.size() < 9) {
        while (!bios::key_ready() && !bios::break_flag()) bios::wait_for_key("test");
        if (bios::take_break_flag()) continue;
        keys_read.push_back(bios::read_key());
    }
    host::record_keys_to(nullptr);

    std::vector<script_item> original;
    std::vector<script_item> replayed;
    std::string error;
    ASSERT_EQ(host::parse_key_script(script, &original, &error), 0) << error;
    std::string record = read_file(folder.path("record"));
    ASSERT_EQ(host::parse_key_script(record.c_str(), &replayed, &error), 0) << error << "\n" << record;
    EXPECT_EQ(describe(replayed), describe(original)) << record;
    std::vector<script_item> read_items;
    for (std::uint16_t code : keys_read) read_items.push_back(key(code));
    original.erase(original.begin() + 7);  // the Break
    EXPECT_EQ(describe(read_items), describe(original));
    EXPECT_EQ(count_of(record, "\n"), 10) << "one token a line";
}

TEST_F(KeySource, RecordAppendsToAnExistingFile) {
    {
        std::ofstream out(folder.path("record"));
        out << "Esc\n";
    }
    ASSERT_EQ(host::record_keys_to(folder.path("record").c_str()), 0);
    load("Tab");
    bios::read_key();
    host::record_keys_to(nullptr);
    EXPECT_EQ(read_file(folder.path("record")), "Esc\nTab\n");
}

TEST_F(KeySource, RecordOfAnUnwritableFileFails) {
    EXPECT_EQ(host::record_keys_to(folder.path("no/such/folder/record").c_str()), -1);
}

TEST_F(KeySource, BeepWithoutTerminalIsCounted) {
    int before = host::headless_beeps();
    bios::beep();
    bios::beep();
    EXPECT_EQ(host::headless_beeps(), before + 2);
}

// ---- End of the script -------------------------------------------------------------

void put_row(const char* text) {
    bios::cell* cells = bios::video_memory();
    for (int i = 0; text[i]; ++i) cells[i] = {static_cast<std::uint8_t>(text[i]), 0x07};
}

void restore_and_say_so() {
    put_row("RESTORED");
    std::fprintf(stderr, "handler ran\n");
}

TEST_F(KeySource, UsedUpScriptDumpsRunsTheHandlerAndEndsWithThree) {
    bios::set_video_mode(3);
    put_row("SCRIPT");
    load("Enter");
    host::on_script_end(restore_and_say_so);
    auto run_out = [] {
        bios::wait_for_key("menu");
        bios::read_key();
        bios::wait_for_key("menu");
    };
    EXPECT_EXIT(run_out(), ::testing::ExitedWithCode(3),
                "handler ran.*key script used up while waiting for a key \\(menu\\)");
    host::on_script_end(nullptr);

    std::string dump = read_file(folder.path("screens"));
    EXPECT_EQ(dumps(), 3) << "two waits and the last screen";
    EXPECT_EQ(dump.find("RESTORED"), std::string::npos) << "dumped before the handler ran";
    EXPECT_EQ(count_of(dump, "SCRIPT\n"), 3);
}

TEST_F(KeySource, NoScriptAtAllEndsAtTheFirstWait) {
    EXPECT_EXIT(bios::wait_for_key("press_enter"), ::testing::ExitedWithCode(3),
                "key script used up while waiting for a key \\(press_enter\\)");
}

TEST_F(KeySource, ReadKeyNamesItsOwnWait) {
    EXPECT_EXIT(bios::read_key(), ::testing::ExitedWithCode(3),
                "used up while waiting for a key \\(key\\)");
}

}  // namespace
