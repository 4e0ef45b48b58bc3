// The log formatter, the 200-line store and INSTALL.LOG.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/common/install_log.h"
#include "tests/unit/sysconfig_test_drive.h"

namespace {

// Gives the tests a way to pass plain arguments to format_log_line, which takes a va_list. The
// line is stored first so that va_end runs before the return.
std::string format(const char* format_text, ...) {
    std::va_list values;
    va_start(values, format_text);
    std::string line = format_log_line(format_text, values);
    va_end(values);
    return line;
}

// Exactly 20 characters, so 59 more fill a line to its limit of 79. The cut cases below count on
// this length.
const std::string prefix20 = "Twenty characters: x";
const std::string text100(100, 's');

struct format_case {
    const char* name;
    std::string line;
    std::string expected;
};

TEST(FormatLogLine, ItemsAndPlainCharacters) {
    // %u keeps the low 16 bits and prints them as signed: 40000 - 65536 = -25536, and 0x12345
    // becomes 0x2345, which is 9029. An unknown pair such as %d vanishes without using up an
    // argument, so the 7 still goes to the %u behind it.
    const std::vector<format_case> cases = {
        {"plain", format("Boot files not found."), "Boot files not found."},
        {"16-bit", format("mode = %u", 2), "mode = 2"},
        {"65535 reads -1", format("%u", 65535), "-1"},
        {"above 32767 is negative", format("%u", 40000), "-25536"},
        {"16 bits only", format("%u", 0x12345), "9029"},
        {"most negative 16-bit", format("%u", -32768), "-32768"},
        {"32-bit", format("Free %l", int32_t{1474560}), "Free 1474560"},
        {"32-bit signed", format("%l", INT32_MIN), "-2147483648"},
        {"string", format("Menu select: %s", "Install"), "Menu select: Install"},
        {"null string prints nothing", format("[%s]", static_cast<const char*>(nullptr)), "[]"},
        {"several items in order",
         format("Existing = %l, Required = %l, Free = %l", int32_t{1}, int32_t{-2}, int32_t{3}),
         "Existing = 1, Required = -2, Free = 3"},
        {"unknown pair takes no value", format("a%db %u %s", 7, "x"), "ab 7 x"},
        {"percent percent is dropped", format("100%% sure"), "100 sure"},
        {"trailing percent ends the line", format("ready%"), "ready"},
        {"empty format", format(""), ""},
    };
    for (const format_case& c : cases) EXPECT_EQ(c.line, c.expected) << c.name;
}

TEST(FormatLogLine, CutsAtTheFirstItemThatDoesNotFit) {
    const std::string plain90(90, 'p');
    const std::string pad68(68, '.');
    const std::string pad69(69, '.');
    const std::string pad73(73, '.');
    const std::string pad74(74, '.');
    const std::string fit59(59, 'f');
    const std::string fit58(58, 'f');
    // A string is cut to the room left, but a number goes in whole or not at all. Room is measured
    // by the longest possible number: 6 characters for %u, so 73 + 6 = 79 fits and 74 does not,
    // even for a 1. %l needs 11, so 68 fits and 69 does not. After an item that does not fit,
    // nothing more is added, not even the plain X.
    const std::vector<format_case> cases = {
        {"90 plain characters keep 79", format(plain90.c_str()), plain90.substr(0, 79)},
        {"long string after a prefix fills to 79, nothing after",
         format((prefix20 + "%s tail %u").c_str(), text100.c_str(), 5),
         prefix20 + text100.substr(0, 59)},
        {"string reaching exactly 79 ends the line",
         format((prefix20 + "%sX%u").c_str(), fit59.c_str(), 1), prefix20 + fit59},
        {"string reaching 78 lets one character follow",
         format((prefix20 + "%sXY").c_str(), fit58.c_str()), prefix20 + fit58 + "X"},
        {"string cut to 95 before fitting", format("%s", std::string(200, 'q').c_str()),
         std::string(79, 'q')},
        {"%u fits behind 73 characters", format((pad73 + "%u").c_str(), -32768), pad73 + "-32768"},
        {"%u does not fit behind 74", format((pad74 + "%uX").c_str(), 1), pad74},
        {"%l fits behind 68 characters", format((pad68 + "%l").c_str(), INT32_MIN),
         pad68 + "-2147483648"},
        {"%l does not fit behind 69", format((pad69 + "%lX").c_str(), int32_t{1}), pad69},
        {"full line drops a later string", format((plain90 + "%s").c_str(), "x"),
         plain90.substr(0, 79)},
    };
    for (const format_case& c : cases) {
        EXPECT_EQ(c.line, c.expected) << c.name;
        EXPECT_LE(c.line.size(), 79u) << c.name;
    }
}

// The line store and its enabled state belong to the whole process, so both ends of each test
// reset them.
class InstallLog : public ::testing::Test {
protected:
    void SetUp() override { log_reset(); }
    void TearDown() override { log_reset(); }
};

TEST_F(InstallLog, NothingIsKeptOrWrittenWithoutLogEnable) {
    test_drive drive;
    // CONFIG.SYS marks the boot drive. With it in place, a missing INSTALL.LOG can only come from
    // logging being off.
    drive.write("c/CONFIG.SYS", "FILES=30\r\n");
    EXPECT_FALSE(log_enabled());
    log_line("Menu select: %s", "Install");
    EXPECT_EQ(log_count(), 0);
    log_flush();
    EXPECT_FALSE(drive.exists("c/INSTALL.LOG"));

    // Flushing while logging is off must not empty a log left by an earlier run either.
    drive.write("c/INSTALL.LOG", "from before\r\n");
    log_flush();
    EXPECT_EQ(drive.read("c/INSTALL.LOG"), "from before\r\n");
}

TEST_F(InstallLog, KeepsTheFirst200Lines) {
    log_enable();
    EXPECT_TRUE(log_enabled());
    for (int i = 1; i <= 205; ++i) log_line("Process code: %u", i);
    EXPECT_EQ(log_count(), 200);
    EXPECT_STREQ(log_entry(0), "Process code: 1");
    EXPECT_STREQ(log_entry(199), "Process code: 200");
    EXPECT_EQ(log_entry(200), nullptr);
    EXPECT_EQ(log_entry(-1), nullptr);
}

// Builds the file as it should stand on disk. The closing mark is an extra line and not one of the
// 200 stored ones.
std::string expected_log(int lines, bool full) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "Input: line " + std::to_string(i) + "\r\n";
    if (full) text += "*** Log full ***\r\n";
    return text;
}

TEST_F(InstallLog, FlushWritesInstallLogInTheBootDriveRoot) {
    struct flush_case {
        const char* name;
        int logged;
        int written;
        bool full;
    };
    // The mark appears once the store is full, not only when a line has been lost: exactly 200
    // lines already bring it, 199 do not.
    const std::vector<flush_case> cases = {
        {"no line", 0, 0, false},
        {"a few lines", 3, 3, false},
        {"199 lines", 199, 199, false},
        {"exactly 200", 200, 200, true},
        {"more than 200", 230, 200, true},
    };
    for (const flush_case& c : cases) {
        log_reset();
        // CONFIG.SYS is put on D alone, so the log has to follow the boot drive and leave C
        // without a file. The drive is made inside the loop, so no case sees the log of the one
        // before.
        test_drive drive(true);
        drive.write("d/CONFIG.SYS", "FILES=30\r\n");
        log_enable();
        for (int i = 1; i <= c.logged; ++i) log_line("Input: line %u", i);
        log_flush();
        EXPECT_FALSE(drive.exists("c/INSTALL.LOG")) << c.name;
        EXPECT_EQ(drive.read("d/INSTALL.LOG"), expected_log(c.written, c.full)) << c.name;
    }
}

TEST_F(InstallLog, SecondFlushWritesTheWholeLogAgain) {
    test_drive drive;
    drive.write("c/CONFIG.SYS", "");
    drive.write("c/INSTALL.LOG", std::string(5000, 'o'));  // truncated, not appended to
    log_enable();
    log_line("Input: line %u", 1);
    log_flush();
    log_line("Input: line %u", 2);
    log_flush();
    EXPECT_EQ(drive.read("c/INSTALL.LOG"), expected_log(2, false));
    EXPECT_EQ(log_count(), 2);
}

TEST_F(InstallLog, NoBootDriveNoFile) {
    test_drive drive;
    // Logging is on, but no drive has a CONFIG.SYS, so there is nowhere to write. The flush gives
    // up quietly and keeps the line in the store.
    log_enable();
    log_line("Boot files not found.");
    log_flush();
    EXPECT_FALSE(drive.exists("c/INSTALL.LOG"));
    EXPECT_EQ(log_count(), 1);
}

}  // namespace
