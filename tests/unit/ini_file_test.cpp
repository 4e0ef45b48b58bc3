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

#include "install/sysconfig/sysconfig.h"
#include "tests/unit/sysconfig_test_drive.h"

namespace {

const char* const tulo_dir = "C:\\TULO";
const char* const tulo_ini = "c/TULO/TULO.INI";

class IniFile : public ::testing::Test {
protected:
    void SetUp() override { ini_discard(); }
    void TearDown() override { ini_discard(); }

    // Writes TULO.INI, loads it, runs the change and saves; returns the bytes on disk.
    std::string rewrite(const std::string& before, const std::function<void()>& change) {
        drive.write(tulo_ini, before);
        EXPECT_EQ(ini_load(tulo_dir), 0);
        change();
        EXPECT_EQ(ini_save(), 0);
        return drive.read(tulo_ini);
    }

    test_drive drive;
};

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
    const std::vector<std::pair<const char*, int>> flags = {
        {"letterT", -1}, {"yes", 0}, {"false", 0}, {"tabbed", 0}, {"standalone", 0}, {"missing", 0},
    };
    for (const auto& [key, expected] : flags) EXPECT_EQ(ini_get_bool("flags", key), expected) << key;
    EXPECT_EQ(ini_get_bool("system", "standalone"), -1);
}

TEST_F(IniFile, CutsAValueToTheCallersBuffer) {
    drive.write(tulo_ini, "[system]\r\nversion = " + std::string(300, 'v') + "\r\n");
    ASSERT_EQ(ini_load(tulo_dir), 0);
    char out[path_size + 8];
    std::memset(out, '#', sizeof out);
    ASSERT_EQ(ini_get_string(out, path_size, "system", "version"), out);
    EXPECT_EQ(std::string(out), std::string(path_size - 1, 'v'));
    EXPECT_EQ(out[path_size], '#');

    char tiny[6];
    ASSERT_NE(ini_get_string(tiny, sizeof tiny, "system", "version"), nullptr);
    EXPECT_STREQ(tiny, "vvvvv");
}

TEST_F(IniFile, SetsRewriteTheFileInOrder) {
    const std::string long_line = "drivers=" + std::string(300, 'd');
    struct set_case {
        const char* name;
        std::string before;
        std::function<void()> change;
        std::string after;
    };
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
             ini_set_string("system", "a", "1");
             ini_set_string("SYSTEM", "A", "2");
         },
         "[system]\r\nA = 2\r\n"},
    };
    for (const set_case& c : cases) EXPECT_EQ(rewrite(c.before, c.change), c.after) << c.name;
}

TEST_F(IniFile, LastLineWithoutLineEndIsRead) {
    drive.write(tulo_ini, fixture_bytes("no_final_line_end.txt"));
    ASSERT_EQ(ini_load(tulo_dir), 0);
    char out[path_size];
    ASSERT_NE(ini_get_string(out, sizeof out, "system", "last"), nullptr);
    EXPECT_STREQ(out, "no line end");
    EXPECT_EQ(ini_get_bool("system", "standalone"), -1);
}

TEST_F(IniFile, SaveWithoutSetLeavesTheFileAlone) {
    const std::string before = "  [system]  \r\n  standalone = true   \r\n\r\n";
    drive.write(tulo_ini, before);
    const std::string host_file = drive.path(tulo_ini);
    struct utimbuf old_times = {1000000000, 1000000000};
    ASSERT_EQ(utime(host_file.c_str(), &old_times), 0);

    ASSERT_EQ(ini_load(tulo_dir), 0);
    char out[path_size];
    EXPECT_NE(ini_get_string(out, sizeof out, "system", "standalone"), nullptr);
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
    EXPECT_EQ(ini_load("C:\\ELSEWHERE"), -1);
    EXPECT_EQ(ini_for_each_line([](const char*, const char*) { return 1; }), 0);
    char out[path_size];
    EXPECT_EQ(ini_get_string(out, sizeof out, "system", "a"), nullptr);
    EXPECT_EQ(ini_save(), 0);
    EXPECT_FALSE(drive.exists("c/ELSEWHERE"));
    // A directory too long for a path is refused the same way.
    EXPECT_EQ(ini_load(("C:\\" + std::string(90, 'L')).c_str()), -1);
}

TEST_F(IniFile, SaveThatCannotCreateTheFileKeepsTheModel) {
    drive.write(tulo_ini, "[system]\r\na = 1\r\n");
    ASSERT_EQ(ini_load(tulo_dir), 0);
    ini_set_string("system", "a", "2");
    std::filesystem::remove_all(drive.path("c/TULO"));

    EXPECT_EQ(ini_save(), -1);
    char out[path_size];
    ASSERT_NE(ini_get_string(out, sizeof out, "system", "a"), nullptr);
    EXPECT_STREQ(out, "2");

    drive.make_dir("c/TULO");  // the next save finds its directory again
    EXPECT_EQ(ini_save(), 0);
    EXPECT_EQ(drive.read(tulo_ini), "[system]\r\na = 2\r\n");
}

std::vector<std::pair<std::string, std::string>> visited;
int stop_at = -1;

int record_line(const char* header, const char* line) {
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
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"[ui] ; c", "a = 1"}, {"[ui] ; c", ""}, {"[drivers]", "mouse=ps2"}};
    EXPECT_EQ(visited, expected);

    visited.clear();
    stop_at = 2;
    EXPECT_EQ(ini_for_each_line(record_line), -1);
    EXPECT_EQ(visited.size(), 2u);
}

TEST_F(IniFile, SetOnAnEmptyModelCreatesTheSectionInMemory) {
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
