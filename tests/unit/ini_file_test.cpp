// The INI model: lookups, changes, walks and the rewrite of TULO.INI.
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "install/common/file_utils.h"
#include "install/common/ini_file.h"
#include "tests/unit/fault_support.h"
#include "tests/unit/sysconfig_test_drive.h"
#include <random>

namespace {

// The same folder named twice: ini_load takes the DOS path, while the drive helpers take the path
// on the host. The two must stay in step, or a test would write one file and load another.
const char* const tulo_dir = "C:\\TULO";
const char* const tulo_ini = "c/TULO/TULO.INI";

// The ini_ functions share one model for the whole process, so it is dropped before and after each
// test. A test that stops early at an ASSERT therefore hands no lines and no pending change to the
// next one.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override { ini_discard(); }
    void TearDown() override { ini_discard(); }

    // Writes TULO.INI, loads it, runs the change and saves; returns the bytes on disk.
    std::string rewrite(const std::string& before, const std::function<void()>& change) {
        drive.write(tulo_ini, before);
        // EXPECT and not ASSERT, because gtest's fatal checks can only be used in functions that
        // return void. After a failed load the change still runs, and the byte comparison in the
        // caller fails as well.
        EXPECT_EQ(ini_load(tulo_dir), 0);
        change();
        EXPECT_EQ(ini_save(), 0);
        return drive.read(tulo_ini);
    }

    // gtest builds a new fixture object for each test, so files on the drive do not carry over
    // between tests. The rounds of a loop inside one test do share it.
    test_drive drive;
};

// Shared by the two lookup tests. Two near misses, "[ui] ; colours" and "[ ui ]", stand ahead of
// "[Ui]", which is the first header that matches ui. The last "[ui]" shows that the first matching
// section wins and equal ones are not merged.
const char* const lookup_file =
    "; lines ahead of any header\r\n"
    "standalone = true\r\n"
    "[SYSTEM]\r\n"
    "Standalone = TRUE\r\n"
    "setupModeOld = 1\r\n"
    "setupMode = 2\r\n"
    "   spaced   =   value with spaces   \r\n"
    "noequals\r\n"
    "empty =\r\n"
    "[flags]\r\n"
    ";standalone = true\r\n"
    "letterT = t\r\n"
    "yes = yes\r\n"
    "false = false\r\n"
    "tabbed =\ttrue\r\n"
    "[ui] ; colours\r\n"
    "color = blue\r\n"
    "[ ui ]\r\n"
    "color = red\r\n"
    "[Ui]\r\n"
    "color = green\r\n"
    "[ui]\r\n"
    "color = never reached\r\n";

TEST_F(IniFile, LooksUpValuesBySectionAndKey) {
    drive.write(tulo_ini, lookup_file);
    ASSERT_EQ(ini_load(tulo_dir), 0);

    struct get_case {
        const char* section;
        const char* key;
        const char* expected;  // null: missing
    };
    // A section may be given bare or as a header: "system" and "[system]" find the same one, while
    // "[ui] ; colours" is matched as it stands. Case does not count. A key matches the first line
    // that begins with it. A line without "=" has no value and gives null, while "empty =" gives
    // an empty string.
    const std::vector<get_case> cases = {
        {"system", "standalone", "TRUE"},
        {"SYSTEM", "STANDALONE", "TRUE"},
        {"[system]", "standalone", "TRUE"},
        {"system", "setupMode", "1"},  // a prefix: setupModeOld comes first
        {"system", "setupModeOld", "1"},
        {"system", "spaced", "value with spaces"},
        {"system", "noequals", nullptr},
        {"system", "empty", ""},
        {"system", "missing", nullptr},
        {"flags", "standalone", nullptr},  // only a comment holds it
        {"flags", ";standalone", "true"},
        {"ui", "color", "green"},  // neither the commented header nor the spaced one
        {"[ui] ; colours", "color", "blue"},
        {"[ ui ]", "color", "red"},
        {"network", "color", nullptr},
        {"", "standalone", nullptr},  // lines ahead of the first header are no section's
    };
    for (const get_case& c : cases) {
        // The marker text shows that a failed lookup leaves the caller's buffer alone, so a
        // default placed there beforehand survives. A lookup that succeeds returns the buffer
        // itself.
        char out[path_size] = "untouched";
        char* result = ini_get_string(out, sizeof out, c.section, c.key);
        std::string label = std::string(c.section) + " / " + c.key;
        if (!c.expected) {
            EXPECT_EQ(result, nullptr) << label;
            EXPECT_STREQ(out, "untouched") << label;
        } else {
            EXPECT_EQ(result, out) << label;
            EXPECT_STREQ(out, c.expected) << label;
        }
    }
}

TEST_F(IniFile, ReadsFlagsFromTheFirstLetter) {
    drive.write(tulo_ini, lookup_file);
    ASSERT_EQ(ini_load(tulo_dir), 0);
    // True is -1, not 1, and needs a value that starts with t in either case: "t" and "TRUE"
    // count, "yes" does not. Blanks around a value are trimmed but tabs are not, so "tabbed"
    // starts with a tab and reads 0. A missing key also reads 0 and cannot be told from false.
    const std::vector<std::pair<const char*, int>> flags = {
        {"letterT", -1}, {"yes", 0}, {"false", 0}, {"tabbed", 0}, {"standalone", 0}, {"missing", 0},
    };
    for (const auto& [key, expected] : flags) EXPECT_EQ(ini_get_bool("flags", key), expected) << key;
    EXPECT_EQ(ini_get_bool("system", "standalone"), -1);
}

TEST_F(IniFile, CutsAValueToTheCallersBuffer) {
    drive.write(tulo_ini, "[system]\r\nversion = " + std::string(300, 'v') + "\r\n");
    ASSERT_EQ(ini_load(tulo_dir), 0);
    // Eight bytes more than the call is told about, all filled with '#'. The value may take
    // path_size - 1 characters and its terminator, so out[path_size] must still be '#'.
    char out[path_size + 8];
    std::memset(out, '#', sizeof out);
    ASSERT_EQ(ini_get_string(out, path_size, "system", "version"), out);
    EXPECT_EQ(std::string(out), std::string(path_size - 1, 'v'));
    EXPECT_EQ(out[path_size], '#');

    // Six bytes hold five characters and the terminator.
    char tiny[6];
    ASSERT_NE(ini_get_string(tiny, sizeof tiny, "system", "version"), nullptr);
    EXPECT_STREQ(tiny, "vvvvv");
}

TEST_F(IniFile, SetsRewriteTheFileInOrder) {
    // 308 characters, beyond the 255 that a set line may have. Lines that were only read are not
    // cut, so this one must come back whole.
    const std::string long_line = "drivers=" + std::string(300, 'd');
    struct set_case {
        const char* name;
        std::string before;
        std::function<void()> change;
        std::string after;
    };
    // A replaced line takes the key as the caller spelled it, with " = " between key and value. A
    // new key goes last in its section, behind any blank lines, and a new section goes last in the
    // file. One set rewrites the whole file, so untouched lines lose their outer blanks too,
    // though not their tabs. In the case cut to 255, "version = " takes 10 characters and leaves
    // 245 for the value.
    const std::vector<set_case> cases = {
        {"section ending in blank lines gets the key after them",
         "[system]\r\na = 1\r\n\r\n\r\n[ui]\r\nb = 2\r\n", [] { ini_set_string("system", "c", "3"); },
         "[system]\r\na = 1\r\n\r\n\r\nc = 3\r\n[ui]\r\nb = 2\r\n"},
        {"missing section goes at the end", "[system]\r\na = 1\r\n",
         [] { ini_set_string("network", "port", "7"); },
         "[system]\r\na = 1\r\n[network]\r\nport = 7\r\n"},
        {"first of two equal keys replaced in place",
         "[system]\r\nmode=1\r\nother=x\r\nMODE = 9\r\n", [] { ini_set_string("system", "Mode", "5"); },
         "[system]\r\nMode = 5\r\nother=x\r\nMODE = 9\r\n"},
        {"prefix key replaces the longer key",
         "[system]\r\nsetupModeOld = 1\r\nsetupMode = 2\r\n",
         [] { ini_set_int("system", "setupMode", -3); },
         "[system]\r\nsetupMode = -3\r\nsetupMode = 2\r\n"},
        {"headers in capitals and with comments kept as read",
         "[SYSTEM]\r\na = 1\r\n[ui] ; colours\r\nb = 2\r\n",
         [] { ini_set_bool("system", "standalone", 1); },
         "[SYSTEM]\r\na = 1\r\nstandalone = true\r\n[ui] ; colours\r\nb = 2\r\n"},
        {"a commented header is another section", "[ui] ; colours\r\nb = 2\r\n",
         [] { ini_set_bool("ui", "mono", 0); },
         "[ui] ; colours\r\nb = 2\r\n[ui]\r\nmono = false\r\n"},
        {"every line trimmed after a set",
         "   [system]   \r\n   a = 1   \r\n\tb = 2\t\r\n     \r\n  ; note  \r\n",
         [] { ini_set_string("system", "c", "3"); },
         "[system]\r\na = 1\r\n\tb = 2\t\r\n\r\n; note\r\nc = 3\r\n"},
        {"lines ahead of the first header kept ahead of it",
         "; top\r\n  x = 1  \r\n\r\n[system]\r\n", [] { ini_set_string("system", "x", "2"); },
         "; top\r\nx = 1\r\n\r\n[system]\r\nx = 2\r\n"},
        {"only lines ahead of any header", "; top\r\n",
         [] { ini_set_string("system", "x", "2"); }, "; top\r\n[system]\r\nx = 2\r\n"},
        {"long line stays one line", "[system]\r\n" + long_line + "\r\n[ui]\r\n",
         [] { ini_set_string("ui", "b", "2"); }, "[system]\r\n" + long_line + "\r\n[ui]\r\nb = 2\r\n"},
        {"set line cut to 255", "[system]\r\n",
         [] { ini_set_string("system", "version", std::string(300, 'v').c_str()); },
         "[system]\r\nversion = " + std::string(245, 'v') + "\r\n"},
        {"last line without a line end", "[system]\r\na = 1",
         [] { ini_set_string("system", "b", "2"); }, "[system]\r\na = 1\r\nb = 2\r\n"},
        {"Ctrl-Z ends the file", "[system]\r\na = 1\r\n\x1a[junk]\r\n",
         [] { ini_set_string("system", "a", "2"); }, "[system]\r\na = 2\r\n"},
        {"empty file", "", [] { ini_set_string("system", "a", "1"); }, "[system]\r\na = 1\r\n"},
        {"two sets of one key", "[system]\r\n",
         [] {
             // The second set finds the line the first one added, although section and key differ
             // in case, and replaces it. The file ends up with one line, spelled as in the last
             // call.
             ini_set_string("system", "a", "1");
             ini_set_string("SYSTEM", "A", "2");
         },
         "[system]\r\nA = 2\r\n"},
    };
    // Each round writes the file anew before loading, so the cases do not depend on their order.
    for (const set_case& c : cases) EXPECT_EQ(rewrite(c.before, c.change), c.after) << c.name;
}

TEST_F(IniFile, LastLineWithoutLineEndIsRead) {
    // The fixture's last line stops at the end of the file, which must count as the end of a line,
    // or the key "last" would be lost.
    drive.write(tulo_ini, fixture_bytes("no_final_line_end.txt"));
    ASSERT_EQ(ini_load(tulo_dir), 0);
    char out[path_size];
    ASSERT_NE(ini_get_string(out, sizeof out, "system", "last"), nullptr);
    EXPECT_STREQ(out, "no line end");
    EXPECT_EQ(ini_get_bool("system", "standalone"), -1);
}

TEST_F(IniFile, SaveWithoutSetLeavesTheFileAlone) {
    // The outer blanks are bait: a save that wrote the model out would trim them, and the byte
    // comparison at the end would show it.
    const std::string before = "  [system]  \r\n  standalone = true   \r\n\r\n";
    drive.write(tulo_ini, before);
    const std::string host_file = drive.path(tulo_ini);
    // A time far in the past. Even a rewrite with the same bytes would move the modification time
    // to the present, so the check on st_mtime catches what comparing contents cannot.
    struct utimbuf old_times = {1000000000, 1000000000};
    ASSERT_EQ(utime(host_file.c_str(), &old_times), 0);

    ASSERT_EQ(ini_load(tulo_dir), 0);
    char out[path_size];
    EXPECT_NE(ini_get_string(out, sizeof out, "system", "standalone"), nullptr);
    // The walk counts the key line and the blank line but not the header, hence 2. It also shows
    // that reading and walking do not mark the model as changed.
    EXPECT_EQ(ini_for_each_line([](const char*, const char*) { return 0; }), 2);
    EXPECT_EQ(ini_save(), 0);

    struct stat after {};
    ASSERT_EQ(stat(host_file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, 1000000000);
    EXPECT_EQ(drive.read(tulo_ini), before);
    // The model is gone after the save.
    EXPECT_EQ(ini_get_string(out, sizeof out, "system", "standalone"), nullptr);
}

TEST_F(IniFile, SecondLoadDiscardsChangesWithoutWriting) {
    drive.write(tulo_ini, "[system]\r\na = 1\r\n");
    ASSERT_EQ(ini_load(tulo_dir), 0);
    // Never saved, so the second load has to drop it. If it outlived the load, the lookup would
    // give 2 and the save would put "a = 2" on disk.
    ini_set_string("system", "a", "2");
    ASSERT_EQ(ini_load(tulo_dir), 0);
    char out[path_size];
    ASSERT_NE(ini_get_string(out, sizeof out, "system", "a"), nullptr);
    EXPECT_STREQ(out, "1");
    EXPECT_EQ(ini_save(), 0);
    EXPECT_EQ(drive.read(tulo_ini), "[system]\r\na = 1\r\n");
}

TEST_F(IniFile, MissingFileLeavesAnEmptyModel) {
    drive.write(tulo_ini, "[system]\r\na = 1\r\n");
    ASSERT_EQ(ini_load(tulo_dir), 0);
    // A failed load does not fall back on the model loaded before: the old lines are gone as well.
    EXPECT_EQ(ini_load("C:\\ELSEWHERE"), -1);
    // The visitor asks to stop at once, which would make the walk return -1 if a line were left. A
    // result of 0 means it was not called.
    EXPECT_EQ(ini_for_each_line([](const char*, const char*) { return 1; }), 0);
    char out[path_size];
    EXPECT_EQ(ini_get_string(out, sizeof out, "system", "a"), nullptr);
    // With nothing changed, saving succeeds without touching the disk, so the missing directory is
    // neither an error nor created.
    EXPECT_EQ(ini_save(), 0);
    EXPECT_FALSE(drive.exists("c/ELSEWHERE"));
    // A directory too long for a path is refused the same way.
    EXPECT_EQ(ini_load(("C:\\" + std::string(90, 'L')).c_str()), -1);
}

TEST_F(IniFile, SaveThatCannotCreateTheFileKeepsTheModel) {
    drive.write(tulo_ini, "[system]\r\na = 1\r\n");
    ASSERT_EQ(ini_load(tulo_dir), 0);
    ini_set_string("system", "a", "2");
    // Takes the directory away between the set and the save, so the save has nowhere to put its
    // file.
    std::filesystem::remove_all(drive.path("c/TULO"));

    // A save that works ends by dropping the model, but a failed one must keep both the lines and
    // the pending change. Otherwise a second attempt would find nothing to write and report
    // success.
    EXPECT_EQ(ini_save(), -1);
    char out[path_size];
    ASSERT_NE(ini_get_string(out, sizeof out, "system", "a"), nullptr);
    EXPECT_STREQ(out, "2");

    drive.make_dir("c/TULO");  // the next save finds its directory again
    EXPECT_EQ(ini_save(), 0);
    EXPECT_EQ(drive.read(tulo_ini), "[system]\r\na = 2\r\n");
}

// A TULO.INI over 8 KB: written in three pieces.
std::string large_ini() {
    std::string text = "[system]\r\nstandalone = true\r\n";
    // Adds lines until the text passes 9000 bytes. With the last section the result is 9068 bytes,
    // and it ends in "blue" and a line end, six bytes that the tests cut off to put "red" in their
    // place.
    for (int i = 0; text.size() < 9000; ++i) text += "key" + std::to_string(i) + " = " + std::string(40, 'v') + "\r\n";
    return text + "[ui]\r\ncolor = blue\r\n";
}

// After a failed save the file is as it was, no temporary is left, the
// model is kept and the next save writes it.
void expect_failed_save_kept_everything(const test_drive& drive, const std::string& before) {
    // Call this with no fault active, since it saves once more and expects that to work. That save
    // drops the model and leaves "red" on disk, so the caller must write and load the file again
    // before its next round.
    EXPECT_EQ(drive.read(tulo_ini), before);
    EXPECT_EQ(unit::hidden_names(drive.path("c/TULO")), std::vector<std::string>{});
    char out[path_size];
    ASSERT_NE(ini_get_string(out, sizeof out, "ui", "color"), nullptr);
    EXPECT_STREQ(out, "red");
    EXPECT_EQ(ini_save(), 0);
    EXPECT_EQ(drive.read(tulo_ini), before.substr(0, before.size() - 6) + "red\r\n");
}

TEST_F(IniFile, AFailedSaveLeavesTheFileWholeAndSaysSo) {
    const std::string before = large_ini();
    // Each plan reads operation, file, count and result. The three writes match the three pieces
    // of the large file, so a shorter file would not reach "write TULO.INI 3".
    const char* points[] = {"create TULO.INI 1", "write TULO.INI 1", "write TULO.INI 2", "write TULO.INI 3",
                            "close TULO.INI 1",  "rename TULO.INI 1"};
    for (const char* point : points) {
        for (const char* result : unit::fault_results) {
            std::string plan = std::string(point) + " " + result;
            SCOPED_TRACE(plan);
            drive.write(tulo_ini, before);
            ASSERT_EQ(ini_load(tulo_dir), 0);
            ini_set_string("ui", "color", "red");
            {
                // The inner block ends the plan before the check that follows, whose own save has
                // to succeed.
                unit::fault_plan_guard faults(plan);
                EXPECT_EQ(ini_save(), -1);
            }
            expect_failed_save_kept_everything(drive, before);
        }
    }
}

TEST_F(IniFile, AFullDiskLeavesTheFileWholeAndSaysSo) {
    const std::string before = large_ini();
    // No room at all, too little for the first piece, room up to the 8 KB mark, and one byte too
    // few: the new file has 9067 bytes, as "red" is one shorter than "blue", and 9068 - 2 leaves
    // 9066.
    for (std::size_t room : {std::size_t{0}, std::size_t{100}, std::size_t{8192}, before.size() - 2}) {
        SCOPED_TRACE(room);
        drive.write(tulo_ini, before);
        ASSERT_EQ(ini_load(tulo_dir), 0);
        ini_set_string("ui", "color", "red");
        // The limit covers only the call inside the lambda, so the save in the check afterwards
        // has its room back.
        EXPECT_EQ(unit::run_with_room(room, [] { return ini_save(); }), -1);
        expect_failed_save_kept_everything(drive, before);
    }
}

TEST_F(IniFile, KilledAtAnyPointTheFileIsOldOrNew) {
    const std::string before = large_ini();
    const std::string after = before.substr(0, before.size() - 6) + "red\r\n";
    // Loads for itself instead of relying on a model loaded earlier, so it works the same in a
    // child process and, at the end of the test, in this one.
    auto save_red = [] {
        if (ini_load(tulo_dir) != 0) return -1;
        ini_set_string("ui", "color", "red");
        return ini_save();
    };
    // Every planned point, then a few hundred random moments.
    std::vector<std::string> plans;
    for (const char* point : {"create TULO.INI 1", "write TULO.INI 1", "write TULO.INI 2", "write TULO.INI 3",
                              "close TULO.INI 1", "rename TULO.INI 1"})
        plans.push_back(std::string(point) + " kill");
    for (const std::string& plan : plans) {
        SCOPED_TRACE(plan);
        drive.write(tulo_ini, before);
        // 128 plus the signal number marks a death by signal; with SIGKILL as 9 that is 137. Any
        // other status means the child got past the planned point.
        EXPECT_EQ(unit::run_in_child(plan, save_red), 128 + SIGKILL);
        // Only the old bytes will do here. Even a kill at the rename comes before the new file has
        // taken the name.
        EXPECT_EQ(drive.read(tulo_ini), before);
    }
    // Long enough that a save takes a while.
    std::string big = "[system]\r\n";
    while (big.size() < 300000) big += "line = " + std::string(60, 'x') + "\r\n";
    big += "[ui]\r\ncolor = blue\r\n";
    const std::string big_after = big.substr(0, big.size() - 6) + "red\r\n";
    // The fixed seed gives the same delays in each run of one build. Where a delay of 0 to 6000
    // microseconds lands in the save still depends on the speed of the machine.
    std::mt19937 random(1222);
    std::uniform_int_distribution<int> moment(0, 6000);
    int killed = 0;
    for (int run = 0; run < 250; ++run) {
        drive.write(tulo_ini, big);
        // The empty plan sets no fault, so only the delay ends the child. If the save finishes
        // first, the status is not 128 + SIGKILL and the round is not counted as killed.
        int status = unit::run_in_child("", save_red, std::chrono::microseconds(moment(random)));
        killed += status == 128 + SIGKILL ? 1 : 0;
        std::string now = drive.read(tulo_ini);
        // Both outcomes are right, as the kill may fall before or after the new file takes the
        // name. A mix or a shortened file is not.
        ASSERT_TRUE(now == big || now == big_after) << "run " << run << ": cut at " << now.size() << " bytes";
    }
    EXPECT_GT(killed, 25) << "too few saves were interrupted to tell anything";
    // The next save clears what the killed ones left.
    drive.write(tulo_ini, before);
    EXPECT_EQ(save_red(), 0);
    EXPECT_EQ(drive.read(tulo_ini), after);
    EXPECT_EQ(unit::hidden_names(drive.path("c/TULO")), std::vector<std::string>{});
}

TEST_F(IniFile, LinesGoBackByteForByte) {
    using namespace std::string_literals;
    struct byte_case {
        const char* name;
        std::string before;
        std::string after;
    };
    // The s suffix keeps the text behind a NUL, where a plain literal turned into a std::string
    // would end. In the second case "[sys\0tem]" must not be taken for "[system]", or x would be
    // added there. In the third a CR without LF does not end the line.
    const byte_case cases[] = {
        {"a NUL inside an unchanged line", "[system]\r\nname = a\0b\r\nx = 1\r\n"s,
         "[system]\r\nname = a\0b\r\nx = 2\r\n"s},
        {"a NUL in a header", "[sys\0tem]\r\n[system]\r\nx = 1\r\n"s, "[sys\0tem]\r\n[system]\r\nx = 2\r\n"s},
        {"bytes beyond ASCII and a lone CR", "[system]\r\n\xE9t\xE9 = \x81\rz\r\nx = 1\r\n",
         "[system]\r\n\xE9t\xE9 = \x81\rz\r\nx = 2\r\n"},
    };
    for (const byte_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only x changes. The set is still needed, because without one the save would skip writing
        // and prove nothing about the other lines.
        EXPECT_EQ(rewrite(c.before, [] { ini_set_string("system", "x", "2"); }), c.after);
    }
}

// The visitor gets just a header and a line, with no argument for the caller's own data, so what
// it collects lives here. Each walk that checks it must clear it first.
std::vector<std::pair<std::string, std::string>> visited;
// How many lines record_line accepts before it asks to stop. -1 equals no size, so the walk runs
// to its end.
int stop_at = -1;

int record_line(const char* header, const char* line) {
    // Checked before storing: with stop_at at 2, the third call returns 1 and two lines stay
    // recorded.
    if (static_cast<int>(visited.size()) == stop_at) return 1;
    visited.emplace_back(header, line);
    return 0;
}

TEST_F(IniFile, WalksEveryLineOfEverySection) {
    visited.clear();
    stop_at = -1;
    EXPECT_EQ(ini_for_each_line(record_line), 0);  // empty model
    EXPECT_TRUE(visited.empty());

    drive.write(tulo_ini, "; ahead\r\n[system]\r\n[ui] ; c\r\n  a = 1\r\n\r\n[drivers]\r\nmouse=ps2\r\n");
    ASSERT_EQ(ini_load(tulo_dir), 0);
    EXPECT_EQ(ini_for_each_line(record_line), 3);
    // "; ahead" belongs to no section and "[system]" has no lines, so neither shows up. The blank
    // line does, as an empty string. Headers arrive as written, comment included, and lines arrive
    // trimmed.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"[ui] ; c", "a = 1"}, {"[ui] ; c", ""}, {"[drivers]", "mouse=ps2"}};
    EXPECT_EQ(visited, expected);

    visited.clear();
    stop_at = 2;
    // Any stop by the visitor turns the result into -1 instead of a count, so the caller cannot
    // learn from it how far the walk came.
    EXPECT_EQ(ini_for_each_line(record_line), -1);
    EXPECT_EQ(visited.size(), 2u);
}

TEST_F(IniFile, SetOnAnEmptyModelCreatesTheSectionInMemory) {
    // Nothing has been loaded, so the first set has to create the section and the second must find
    // it again. Since no save follows, the discard below is what removes both keys.
    EXPECT_EQ(ini_set_string("system", "a", "1"), 0);
    EXPECT_EQ(ini_set_int("system", "n", 32767), 0);
    char out[path_size];
    ASSERT_NE(ini_get_string(out, sizeof out, "SYSTEM", "a"), nullptr);
    EXPECT_STREQ(out, "1");
    ASSERT_NE(ini_get_string(out, sizeof out, "system", "n"), nullptr);
    EXPECT_STREQ(out, "32767");
    ini_discard();
    EXPECT_EQ(ini_get_string(out, sizeof out, "system", "a"), nullptr);
}

}  // namespace
