// Paths, text lines, numbers, directories, drives and copies.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/common/file_utils.h"
#include "tests/unit/sysconfig_test_drive.h"

namespace {

// ---- Pure text operations --------------------------------------------------

struct join_case {
    const char* name;
    std::vector<const char*> pieces;
    // Null marks the one case whose result is built at run time from long_dir, because a literal
    // cannot hold it; the loop then expects long_dir + "\\12345". A real text must stand here for
    // all other cases.
    const char* expected;
};

// Turns a vector of pieces into the braced list that path_join takes. A braced list has its length
// fixed in the source, so each count needs a branch of its own. The result becomes a std::string
// before dest goes out of scope.
std::string join(const std::vector<const char*>& pieces) {
    char dest[path_size];
    // The fill leaves no zero in the buffer by chance, so a result that was not terminated, or
    // that relied on an empty destination, would show up as trailing x characters.
    std::memset(dest, 'x', sizeof dest);
    switch (pieces.size()) {
    case 1: return path_join(dest, {pieces[0]});
    case 2: return path_join(dest, {pieces[0], pieces[1]});
    case 3: return path_join(dest, {pieces[0], pieces[1], pieces[2]});
    }
    // Reached for no pieces or more than three. A new table row with four pieces fails its
    // comparison with this text until a branch for it is added above.
    return "unsupported";
}

TEST(PathJoin, JoinsWithSingleBackslashes) {
    const std::string long_dir = "C:\\" + std::string(86, 'D');  // 89 characters
    const std::vector<join_case> cases = {
        {"drive and name", {"C:", "CONFIG.SYS"}, "C:\\CONFIG.SYS"},
        {"drive root and name", {"C:\\", "CONFIG.SYS"}, "C:\\CONFIG.SYS"},
        {"directory ending in backslash", {"C:\\PRODUCT\\", "TULO.INI"}, "C:\\PRODUCT\\TULO.INI"},
        {"empty first piece", {"", "CONFIG.SYS"}, "CONFIG.SYS"},
        {"piece with inner backslashes", {"C:\\TULO", "SYSTEM\\QFORMS\\DEFAULT.INI"},
         "C:\\TULO\\SYSTEM\\QFORMS\\DEFAULT.INI"},
        {"three pieces", {"C:", "TULO", "TULO.INI"}, "C:\\TULO\\TULO.INI"},
        {"leading backslash of a piece kept", {"C:\\TULO", "\\X"}, "C:\\TULO\\\\X"},
        {"only one trailing backslash removed", {"C:\\A\\\\", "B"}, "C:\\A\\\\B"},
        {"single piece", {"C:\\"}, "C:\\"},
        {"exactly 95 characters", {long_dir.c_str(), "12345"}, nullptr},
        {"96 characters leave nothing", {long_dir.c_str(), "123456"}, ""},
    };
    for (const join_case& c : cases) {
        std::string expected = c.expected ? c.expected : long_dir + "\\12345";
        EXPECT_EQ(join(c.pieces), expected) << c.name;
    }
    // Checks the table's own arithmetic: 89 characters, a backslash and five more make 95.
    // Changing the length of long_dir without this line could move both limit cases off the limit
    // unnoticed.
    EXPECT_EQ((long_dir + "\\12345").size(), 95u);
}

// Source and destination overlap here. A join that emptied dest before reading its pieces would
// lose "C:\\TULO\\", so the first piece must be read, or left in place, before anything overwrites
// it.
TEST(PathJoin, DestinationMayBeItsOwnFirstPiece) {
    char dest[path_size] = "C:\\TULO\\";
    path_join(dest, {dest, "KERNEL.EXE"});
    EXPECT_STREQ(dest, "C:\\TULO\\KERNEL.EXE");
}

TEST(AppendStrings, AppendsInOrderAndCutsAtTheDestinationSize) {
    // The existing three characters count against the size. "TULO" brings the text to 7 and the
    // backslash to 8, so only 3 of the 11 usable places are left and "A.EXE" is cut to "A.E".
    char dest[12] = "C:\\";
    append_strings(dest, sizeof dest, {"TULO", "\\", "A.EXE"});
    EXPECT_STREQ(dest, "C:\\TULO\\A.E");  // 11 characters and the zero

    // The array is four bytes larger than the size passed on. With "AB" in place there is room for
    // five more characters, "CDEFG", and the zero lands at index 7; a write past that would change
    // a '#'.
    char guarded[8 + 4];
    std::memset(guarded, '#', sizeof guarded);
    std::strcpy(guarded, "AB");
    append_strings(guarded, 8, {"CDEFGHIJ"});
    EXPECT_STREQ(guarded, "ABCDEFG");
    EXPECT_EQ(std::string(guarded + 8, 4), "####");  // nothing written behind the size

    char untouched[8] = "AB";
    // An empty list must leave the text that is already there, since the function appends and does
    // not start afresh.
    append_strings(untouched, sizeof untouched, {});
    EXPECT_STREQ(untouched, "AB");
}

TEST(StripTrailingBackslash, RemovesOneBackslashAtMost) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"C:\\", "C:"}, {"", ""}, {"C:\\TULO\\", "C:\\TULO"}, {"C:\\TULO", "C:\\TULO"},
        {"C:\\A\\\\", "C:\\A\\"}, {"\\", ""},
    };
    for (const auto& [input, expected] : cases) {
        // The function shortens the path in place, so it needs a writable copy; the inputs are
        // string literals, which must not be written to.
        char path[path_size];
        std::strcpy(path, input);
        EXPECT_STREQ(strip_trailing_backslash(path), expected) << input;
    }
}

TEST(SkipBlanks, SkipsSpacesOnly) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"   x = 1", "x = 1"}, {"\tx", "\tx"}, {"  \tx", "\tx"}, {"    ", ""}, {"", ""}, {"x ", "x "},
    };
    for (const auto& [input, expected] : cases) EXPECT_STREQ(skip_blanks(input), expected) << input;
}

TEST(ParseLong, FollowsTheDecimalConversionOfTheCLibrary) {
    // Overflow keeps the low 32 bits: 2147483648 is 2^31 and turns into INT32_MIN, while
    // 4294967297 is 2^32 + 1 and leaves 1. Text without a leading number gives 0, the same as a
    // real zero, so the value alone does not report bad input.
    const std::vector<std::pair<const char*, int32_t>> cases = {
        {"20,0", 20},
        {" -7", -7},
        {"\t+12", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"12abc", 12},
        {"\n5", 0},  // only spaces and tabs are skipped
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MIN},  // overflow wraps
        {"4294967297", 1},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_long(text), expected) << text;
}

TEST(RoundUp, RoundsToAMultipleOfTheUnit) {
    struct round_case {
        uint32_t value, unit, expected;
    };
    // 4097 needs three units of 2048, hence 6144. For 0xFFFFF801 the next multiple is 2^32, which
    // would wrap to 0 in 32 bits; a size computed that way would look tiny, so the result
    // saturates instead.
    const std::vector<round_case> cases = {
        {4097, 2048, 6144},
        {4096, 2048, 4096},
        {0, 2048, 0},
        {1, 2048, 2048},
        {0xFFFFF800u, 2048, 0xFFFFF800u},  // the largest multiple of 2048 stays
        // Past 4 GB the result would not fit: the largest value stands in.
        {0xFFFFF801u, 2048, UINT32_MAX},
        {UINT32_MAX, 2048, UINT32_MAX},
        {5, 0, 5},  // no unit, no rounding (and no division by zero)
    };
    for (const round_case& c : cases)
        EXPECT_EQ(round_up(c.value, c.unit), c.expected) << c.value << " by " << c.unit;
}

TEST(CaseHelpers, CompareAsciiLettersWithoutCase) {
    EXPECT_TRUE(equal_ignoring_case("[System]", "[SYSTEM]"));
    // Both orders are tried, because a comparison that stops at the end of one of its arguments
    // would take a mere prefix for an equal text in one order only.
    EXPECT_FALSE(equal_ignoring_case("[system]", "[system] ;x"));
    EXPECT_FALSE(equal_ignoring_case("[system] ;x", "[system]"));
    EXPECT_TRUE(equal_ignoring_case("", ""));
    EXPECT_FALSE(equal_ignoring_case("\x81", "\x9a"));  // only ASCII letters fold

    EXPECT_TRUE(starts_with_ignoring_case("setupModeOld = 1", "SETUPMODE"));
    EXPECT_TRUE(starts_with_ignoring_case("abc", ""));
    EXPECT_FALSE(starts_with_ignoring_case("setup", "setupMode"));
    EXPECT_FALSE(starts_with_ignoring_case(";standalone", "standalone"));
}

TEST(CopyText, CutsToTheDestinationAndTerminates) {
    char dest[6 + 2];
    std::memset(dest, '#', sizeof dest);
    copy_text(dest, 6, "value with spaces");
    EXPECT_STREQ(dest, "value");
    EXPECT_EQ(dest[6], '#');
    // A null source is allowed and counts as empty text. The old "value" must be gone afterwards,
    // not left standing.
    copy_text(dest, 6, nullptr);
    EXPECT_STREQ(dest, "");
    copy_text(dest, 6, "ab");
    EXPECT_STREQ(dest, "ab");
}

// ---- Reading and writing text files --------------------------------------

std::vector<std::string> read_all_lines(const char* path) {
    // Collects what read_line delivers until the end. An empty buffer alone does not end the loop,
    // since a blank line looks the same; only an empty buffer with the stream at its end does.
    std::vector<std::string> lines;
    dos::unique_file f(dos::open_file(path, "r"));
    // The marker takes the place of the lines, so a file that did not open fails the caller's
    // comparison with a readable text and cannot pass for an empty file.
    if (!f) return {"cannot open"};
    char buffer[line_size];
    for (;;) {
        read_line(buffer, f.get());
        if (buffer[0] == '\0' && dos::at_end(f.get())) break;
        lines.push_back(buffer);
    }
    return lines;
}

std::vector<std::string> read_all_physical_lines(const char* path) {
    // Unlike read_line, read_physical_line reports the end through its return value, so blank
    // lines need no extra test here.
    std::vector<std::string> lines;
    dos::unique_file f(dos::open_file(path, "r"));
    if (!f) return {"cannot open"};
    std::string line;
    while (read_physical_line(line, f.get())) lines.push_back(line);
    return lines;
}

TEST(ReadLine, ReadsDosTextLines) {
    test_drive drive;
    // The drive object takes host-style names, with the drive letter as the first folder, while
    // the functions under test get the DOS path. "c/LINES.TXT" is thus C:\\LINES.TXT.
    drive.write("c/LINES.TXT", fixture_bytes("crlf_lines.txt"));
    drive.write("c/NOEND.TXT", fixture_bytes("no_final_line_end.txt"));

    // Trailing blanks go, a tab stays, a line of spaces is empty, Ctrl-Z ends the file.
    EXPECT_EQ(read_all_lines("C:\\LINES.TXT"),
              (std::vector<std::string>{"first line", "tab at end\t", "", "  indented",
                                        "last before ctrl-z"}));
    // A last line without a line end still arrives.
    EXPECT_EQ(read_all_lines("C:\\NOEND.TXT"),
              (std::vector<std::string>{"[system]", "standalone = true", "last = no line end"}));
}

TEST(ReadLine, LongLineArrivesInPiecesOf255) {
    test_drive drive;
    std::string long_line(300, 'L');
    // A digit at each tenth place makes the pieces distinguishable: among 300 equal letters a
    // character lost at the cut could only be seen by length. The cut at 255 falls between the
    // digits at 250 and 260.
    for (std::size_t i = 0; i < long_line.size(); i += 10) long_line[i] = '0' + (i / 10) % 10;
    drive.write("c/LONG.TXT", long_line + "\r\nnext\r\n" + std::string(255, 'E') + "\r\nend\r\n");

    EXPECT_EQ(read_all_lines("C:\\LONG.TXT"),
              (std::vector<std::string>{long_line.substr(0, 255), long_line.substr(255), "next",
                                        // exactly 255: its line end comes alone
                                        std::string(255, 'E'), "", "end"}));
}

TEST(ReadPhysicalLine, ReturnsWholeLinesAsTheyAre) {
    test_drive drive;
    drive.write("c/LINES.TXT", fixture_bytes("crlf_lines.txt"));
    drive.write("c/NOEND.TXT", fixture_bytes("no_final_line_end.txt"));
    std::string long_line(300, 'L');
    drive.write("c/LONG.TXT", long_line + "\r\n\r\nnext");

    // The same fixture as in the ReadLine test, but here the trailing blanks stay and the line of
    // spaces keeps its five. Code that must write a line back unchanged needs this reader, not
    // read_line.
    EXPECT_EQ(read_all_physical_lines("C:\\LINES.TXT"),
              (std::vector<std::string>{"first line   ", "tab at end\t", "     ", "  indented",
                                        "last before ctrl-z"}));
    EXPECT_EQ(read_all_physical_lines("C:\\NOEND.TXT"),
              (std::vector<std::string>{"[system]", "standalone = true", "last = no line end"}));
    EXPECT_EQ(read_all_physical_lines("C:\\LONG.TXT"),
              (std::vector<std::string>{long_line, "", "next"}));

    // The old content shows that a failed read also clears the line, so a caller that ignores the
    // result does not work on the previous line again.
    std::string line = "left over";
    EXPECT_FALSE(read_physical_line(line, nullptr));
    EXPECT_EQ(line, "");
}

TEST(ReadPhysicalLine, KeepsAtMostWhatTheCallerAsksAndDropsTheRestOfTheLine) {
    test_drive drive;
    drive.write("c/KEEP.TXT", std::string(100000, 'K') + "\r\nnext\r\n" + std::string(10, 'T') + "\r\n" +
                                  std::string(11, 'U'));
    dos::unique_file f(dos::open_file("C:\\KEEP.TXT", "r"));
    ASSERT_TRUE(f);
    // The rows follow the order of the lines in the file, because all reads share one stream. If
    // the rest of the first line were not dropped, the second row would get ten more K characters
    // instead of "next".
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"a long line is cut", std::string(10, 'K')},
        {"the next line is whole", "next"},
        {"a line of exactly the kept length", std::string(10, 'T')},
        {"a last line without a line end, one over", std::string(10, 'U')},
    };
    std::string line;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read_physical_line(line, f.get(), 10));
        EXPECT_EQ(line, c.expected);
    }
    // The eleventh U must have been dropped with its line although no line end follows it;
    // otherwise this read would succeed and deliver a single "U".
    EXPECT_FALSE(read_physical_line(line, f.get(), 10));
}

TEST(ReadNumericLines, TakeTheLeadingNumberOfTheFirst15Characters) {
    test_drive drive;
    const std::vector<std::pair<std::string, int16_t>> int_cases = {
        {"20,0", 20},
        {" -7", -7},
        {"abc", 0},
        {"", 0},
        {"0000000000000123", 12},   // the 16th character is not significant
        {"   -000000000019", -1},   // 15 characters: "   -00000000001"
        {"32767", 32767},
        {"65535", -1},              // wraps in 16 bits
        {"-32769", 32767},
    };
    std::string text;
    for (const auto& c : int_cases) text += c.first + "\r\n";
    drive.write("c/INTS.TXT", text);
    dos::unique_file ints(dos::open_file("C:\\INTS.TXT", "r"));
    ASSERT_TRUE(ints);
    // Each call must use up its whole line, including what lies behind the 15th character. If the
    // "9" cut from "   -000000000019" stayed in the stream, the next call would give 9 where 32767
    // is expected.
    for (const auto& [line, expected] : int_cases) EXPECT_EQ(read_int_line(ints.get()), expected) << line;

    const std::vector<std::pair<std::string, int32_t>> long_cases = {
        {"100000", 100000},
        {"2147483647", INT32_MAX},
        {"  -2147483648", INT32_MIN},
        {"000000000000001234", 1},  // cut to "000000000000001"
        {"4294967295", -1},
    };
    text.clear();
    for (const auto& c : long_cases) text += c.first + "\r\n";
    drive.write("c/LONGS.TXT", text);
    dos::unique_file longs(dos::open_file("C:\\LONGS.TXT", "r"));
    ASSERT_TRUE(longs);
    for (const auto& [line, expected] : long_cases)
        EXPECT_EQ(read_long_line(longs.get()), expected) << line;
    // The end of the file reads as 0, just like a line that holds 0, so a caller cannot recognise
    // the end by this value.
    EXPECT_EQ(read_long_line(longs.get()), 0);  // at the end
}

TEST(WriteLine, EndsEveryLineInCrLf) {
    test_drive drive;
    {
        // The inner block closes the file before its bytes are compared; output still waiting in a
        // buffer would otherwise be missing from the read below.
        dos::unique_file f(dos::open_file("C:\\OUT.TXT", "w"));
        ASSERT_TRUE(f);
        EXPECT_EQ(write_line("DEVICE=C:\\DOS\\SETVER.EXE", f.get()), 0);
        EXPECT_EQ(write_line("", f.get()), 0);
        EXPECT_EQ(write_line("last", f.get()), 0);
    }
    EXPECT_EQ(drive.read("c/OUT.TXT"), "DEVICE=C:\\DOS\\SETVER.EXE\r\n\r\nlast\r\n");
    EXPECT_EQ(write_line("x", nullptr), -1);
}

// ---- Files, directories and drives ---------------------------------------

TEST(FileExists, AnswersMinusOneForAReadableFile) {
    test_drive drive;
    drive.write("c/TULO/KERNEL.EXE", "MZ");
    // Found is -1 and missing is 0, so the result works as a truth value. This is the reverse of
    // make_dir_path and change_dir, where 0 means success and -1 failure.
    EXPECT_EQ(file_exists("C:\\TULO\\KERNEL.EXE"), -1);
    EXPECT_EQ(file_exists("c:\\tulo\\kernel.exe"), -1);
    EXPECT_EQ(file_exists("C:\\TULO\\MISSING.EXE"), 0);
    EXPECT_EQ(file_exists("C:\\NODIR\\KERNEL.EXE"), 0);
    EXPECT_EQ(file_exists("Q:\\KERNEL.EXE"), 0);
}

TEST(FindBootDrive, FirstDriveFromCWithAConfigSys) {
    char buffer[3] = "??";
    test_drive drive(true);
    drive.write("c/SUB/CONFIG.SYS", "not in the root\r\n");
    EXPECT_EQ(find_boot_drive(buffer), nullptr);

    drive.write("d/CONFIG.SYS", "");
    // The result is the caller's own buffer, which needs three bytes for letter, colon and zero,
    // and lives only as long as that buffer. An empty CONFIG.SYS is enough for a drive to count.
    EXPECT_EQ(find_boot_drive(buffer), buffer);
    EXPECT_STREQ(buffer, "D:");

    drive.write("c/config.sys", "FILES=30\r\n");  // host names in any case
    EXPECT_STREQ(find_boot_drive(buffer), "C:");
}

TEST(MakeDirPath, MakesEveryMissingLevel) {
    test_drive drive;
    drive.make_dir("c/A");
    drive.write("c/FILE", "not a directory");

    struct dir_case {
        const char* name;
        const char* path;
        int expected;
        const char* host_dir;  // must exist afterwards
    };
    // The rows share one drive and depend on their order: the first makes C:\\A\\B\\C, and the
    // third expects that same path to be refused because it now exists. A null host_dir skips the
    // check for a directory.
    const std::vector<dir_case> cases = {
        {"two missing levels", "C:\\A\\B\\C", 0, "c/A/B/C"},
        // Refused, so that the destination screen finds out what is in it.
        {"existing directory", "C:\\A", -1, "c/A"},
        {"existing deeper directory", "C:\\A\\B\\C", -1, "c/A/B/C"},
        {"one level", "C:\\NEW", 0, "c/NEW"},
        {"all levels missing", "C:\\X\\Y\\Z", 0, "c/X/Y/Z"},
        {"below a file", "C:\\FILE\\SUB\\DIR", -1, nullptr},
        {"a file of that name", "C:\\FILE", -1, nullptr},
        {"missing drive", "Q:\\A\\B", -1, nullptr},
    };
    for (const dir_case& c : cases) {
        EXPECT_EQ(make_dir_path(c.path), c.expected) << c.name;
        if (c.host_dir) {
            EXPECT_TRUE(drive.is_dir(c.host_dir)) << c.name;
        }
    }
    EXPECT_FALSE(drive.exists("c/FILE/SUB"));
}

TEST(ChangeDir, MakesThePathsDriveAndDirectoryCurrent) {
    test_drive drive(true);
    drive.make_dir("c/TULO");
    drive.make_dir("d/GAMES/OLD");
    char current[path_size];

    // Drives count from 0 for A:, so 2 is C: and 3 is D:. The call returns a number of drives,
    // which must be above 3 for D: to be among them.
    ASSERT_EQ(select_drive(2) > 3, true);  // C: current; DOS reports the logical drives
    EXPECT_EQ(current_drive(), 2);

    EXPECT_EQ(change_dir("d:\\GAMES\\OLD"), 0);
    EXPECT_EQ(current_drive(), 3);
    ASSERT_EQ(dos::get_current_directory(3, current, sizeof current), 0);
    EXPECT_STREQ(current, "D:\\GAMES\\OLD");

    EXPECT_EQ(change_dir("C:\\TULO"), 0);
    EXPECT_EQ(current_drive(), 2);
    ASSERT_EQ(dos::get_current_directory(2, current, sizeof current), 0);
    EXPECT_STREQ(current, "C:\\TULO");

    // A failed change must leave the drive's current directory as it was, which the next two lines
    // confirm.
    EXPECT_EQ(change_dir("C:\\MISSING"), -1);
    ASSERT_EQ(dos::get_current_directory(2, current, sizeof current), 0);
    EXPECT_STREQ(current, "C:\\TULO");

    // Without a drive the current drive stays.
    EXPECT_EQ(change_dir("\\"), 0);
    EXPECT_EQ(current_drive(), 2);
    ASSERT_EQ(dos::get_current_directory(2, current, sizeof current), 0);
    EXPECT_STREQ(current, "C:\\");

    select_drive(20);  // no such drive: the current one stays
    EXPECT_EQ(current_drive(), 2);
}

TEST(CopyStream, CopiesEveryByteInBlocks) {
    test_drive drive;
    const std::vector<std::size_t> sizes = {0,
                                            1,
                                            copy_block_size - 1,
                                            copy_block_size,
                                            copy_block_size + 1,
                                            3 * copy_block_size};
    for (std::size_t size : sizes) {
        std::string bytes(size, '\0');
        // The i / 251 term breaks the 256-byte period that i * 7 alone would have: offsets 0 and
        // 256 hold 0 and 1, not the same value. Blocks copied twice or in the wrong order are then
        // easier to notice.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        if (size > 10) bytes[10] = 0x1A;  // Ctrl-Z is a byte like any other here
        drive.write("c/SOURCE.BIN", bytes);

        // Plain pointers are used on purpose: copy_stream closes both files, and a unique_file
        // would close them a second time.
        dos::file* source = dos::open_file("C:\\SOURCE.BIN", "rb");
        dos::file* target = dos::open_file("C:\\TARGET.BIN", "wb");
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
        copy_stream(source, target);  // closes both

        // Matters for size 0, where the copy must still leave an empty file behind.
        EXPECT_TRUE(drive.exists("c/TARGET.BIN")) << size;
        EXPECT_EQ(drive.read("c/TARGET.BIN"), bytes) << size;
    }
}

TEST(ReadWholeFile, ReadsEveryByteOrRefuses) {
    test_drive drive;
    drive.make_dir("c/DIR");
    const std::vector<std::size_t> sizes = {0, 1, copy_block_size - 1, copy_block_size, copy_block_size + 1,
                                            3 * copy_block_size + 5};
    for (std::size_t size : sizes) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 7) & 0xFF);
        if (size > 3) bytes.replace(0, 3, "\r\x1a\n");  // no text mode: CR, Ctrl-Z and LF stay
        drive.write("c/WHOLE.BIN", bytes);
        // The old text must be replaced, not appended to; in the refused cases below it must be
        // cleared as well, so that no caller takes stale bytes for the file's content.
        std::string read = "left over";
        EXPECT_EQ(read_whole_file("C:\\WHOLE.BIN", read), 0) << size;
        EXPECT_EQ(read, bytes) << size;
    }
    struct refused_case {
        const char* name;
        const char* path;
    };
    const refused_case refused[] = {
        {"a missing file", "C:\\MISSING.BIN"},
        {"a directory", "C:\\DIR"},
        {"an empty path, as a join too long leaves it", ""},
    };
    for (const refused_case& c : refused) {
        std::string read = "left over";
        EXPECT_EQ(read_whole_file(c.path, read), -1) << c.name;
        EXPECT_EQ(read, "") << c.name;
    }
}

TEST(CopyStream, CopiesOnlyWhatIsLeftOfTheSource) {
    test_drive drive;
    drive.write("c/SOURCE.BIN", "headerBODY");
    dos::file* source = dos::open_file("C:\\SOURCE.BIN", "rb");
    ASSERT_NE(source, nullptr);
    char header[6];
    // Reading six bytes moves the source past "header". The copy goes on from that position
    // without rewinding, which lets a caller examine a header first and then copy only the body.
    ASSERT_EQ(dos::read_bytes(source, header, sizeof header), sizeof header);
    copy_stream(source, dos::open_file("C:\\TARGET.BIN", "wb"));
    EXPECT_EQ(drive.read("c/TARGET.BIN"), "BODY");
}

}  // namespace
