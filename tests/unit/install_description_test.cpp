// The command line, the install description reader and the drive scan.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "tests/unit/unit_support.h"

namespace {

// Options match as whole words in either case, so "/Del" counts while "/DELETE", a bare "DEL" and
// a lone "/" do not. Unknown options are passed over without an error, and several may stand on
// one line.
TEST(command_line, options_are_whole_words_behind_slash_or_hyphen) {
    struct option_case {
        // Includes the program path as the first element, as argv does. That is why the case
        // holding just "/DEL" expects no removal.
        std::vector<const char*> args;
        int removal;
        bool log;
    };
    const option_case cases[] = {
        {{"A:\\INSTALL.EXE", "/del"}, 1, false},  {{"A:\\INSTALL.EXE", "-DEL"}, 1, false},
        {{"A:\\INSTALL.EXE", "/Del"}, 1, false},  {{"A:\\INSTALL.EXE", "/DELETE"}, 0, false},
        {{"A:\\INSTALL.EXE", "DEL"}, 0, false},   {{"A:\\INSTALL.EXE", "/log"}, 0, true},
        {{"A:\\INSTALL.EXE", "-LOG", "/DEL"}, 1, true},
        {{"A:\\INSTALL.EXE", "/X", "LOG", "/"}, 0, false},
        {{"/DEL"}, 0, false},  // the program's own path is not an option
    };
    for (const option_case& c : cases) {
        // Both results live in global state. Without the reset, the 1 and true left by the "-LOG",
        // "/DEL" case could pass for results of the case after it.
        removal_mode = 0;
        log_reset();
        parse_command_line(static_cast<int>(c.args.size()), c.args.data());
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(removal_mode, c.removal) << shown;
        EXPECT_EQ(log_enabled(), c.log) << shown;
    }
    // The last case may have left these set, and other tests in this process read the same
    // globals.
    removal_mode = 0;
    log_reset();
}

// Every line gets its CR and LF, the last one too. A test that needs an unfinished last line has
// to cut two bytes off.
std::string dos_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A description with the given tail after the 16 fixed lines.
std::vector<std::string> head_lines() {
    return {"Tarsivo", "1.6", "version", "trv", "  \\TARSIVO   ", "\\TARSIVO2", "\\ZELWYN",
            "TRV.BAT", "10 minutes", "STATE\\*.STA", "TRV.EXE", "555-0100", "555-0199", "0",
            "30", "20"};
}

std::vector<std::string> full_lines() {
    std::vector<std::string> lines = head_lines();
    // Pairs of archive and disk number, then the disk names, then five name lists, each closed by
    // END in varying case. Six file sets follow, each with archive index, bytes, time text and its
    // files up to END. The fifth has no files, and the last holds the longest name.
    std::vector<std::string> rest = {
        "DISK1.EXE", "0", "DISK2.EXE", "1", "end",
        "Disk 1", "Disk 2", "End",
        "OLD.DAT", "END", "A.OLD", "A.NEW", "END", "MY.DAT", "END", "TSR", "END", "MENU", "END",
        "1", "20000", "2 minutes", "SYSTEM\\VGA.DRV", "SYSTEM\\EGA.DRV", "END",
        "1", "10000", "1 minute", "SYSTEM\\LASER.PRN", "END",
        "1", "5000", "1 minute", "SYSTEM\\MOUSE.DRV", "END",
        "0", "50000", "3 minutes", "TRV.EXE", "END",
        "1", "0", "1 minute", "END",
        "1", "0", "1 minute", "SYSTEM\\VERYLONGN.DRV", "END"};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// Each test gets its own settings and error text, so lists filled by one parse do not reach
// another test. Within a test the same object is parsed into again.
struct description_reader_test : ::testing::Test {
    unit::temp_folder folder;
    product_settings settings;
    // Starts out empty so that it can be printed by a failing check even when the reader wrote no
    // message.
    char error[160] = {};

    void SetUp() override {
        std::filesystem::create_directories(folder.path("c"));
        // Maps drive C to the folder c, which lets parse write the file by its host path and open
        // it by its DOS path.
        unit::load_machine(folder, "[machine]\ncwd = C:\\\n[drives]\nC = c\n");
    }
    int parse(const std::string& bytes) {
        folder.write("c/INSTALL.INI", bytes);
        dos::unique_file f(dos::open_file("C:\\INSTALL.INI", "r"));
        EXPECT_TRUE(f);
        // -9 is neither the 0 nor the -1 that the tests expect, so a file that would not open is
        // not mistaken for a refusal by the reader.
        return f ? parse_install_description(f.get(), &settings, error, sizeof error) : -9;
    }
};

TEST_F(description_reader_test, reads_every_field_in_order) {
    ASSERT_EQ(parse(dos_lines(full_lines())), 0) << error;
    EXPECT_STREQ(settings.name, "Tarsivo");
    EXPECT_STREQ(settings.product_dir, "  \\TARSIVO");  // trailing blanks go, leading stay
    EXPECT_STREQ(settings.phone_abroad, "555-0199");
    EXPECT_EQ(settings.required_bytes, 198656);  // 0 plus the allowance
    EXPECT_EQ(settings.min_files, 30);
    EXPECT_EQ(settings.min_buffers, 20);
    ASSERT_EQ(settings.archives.size(), 2u);  // "end" in lower case ends the list
    EXPECT_EQ(settings.archives[1].name, "DISK2.EXE");
    EXPECT_EQ(settings.archives[1].disk, 1);
    EXPECT_EQ(settings.disk_names, (std::vector<std::string>{"Disk 1", "Disk 2"}));
    EXPECT_EQ(settings.rename_list, (std::vector<std::string>{"A.OLD", "A.NEW"}));
    EXPECT_EQ(settings.sets[set_video_drivers].count, 2);
    // The allowance is added to each set as well as to the base figure: 20000 + 198656 = 218656.
    EXPECT_EQ(settings.sets[set_video_drivers].required_bytes, 20000 + 198656);
    EXPECT_STREQ(settings.sets[set_printer_drivers].time_text, "1 minute");
    // The fourth set is the one whose first line is "0". The others name archive 1, so a reader
    // that was one block off would show here.
    EXPECT_EQ(settings.sets[set_suite].archive_index, 0);
    EXPECT_EQ(settings.sets[set_fifth].count, 0);
    EXPECT_EQ(settings.longest_set_name, 20);  // SYSTEM\VERYLONGN.DRV
    // Names compare without regard to case but in full: "SYSTEM\EGA" is only the start of an entry
    // and does not match. An empty set contains nothing.
    EXPECT_TRUE(file_set_contains(settings.sets[set_video_drivers], "system\\ega.drv"));
    EXPECT_FALSE(file_set_contains(settings.sets[set_video_drivers], "SYSTEM\\EGA"));
    EXPECT_FALSE(file_set_contains(settings.sets[set_fifth], "ANY"));
}

TEST_F(description_reader_test, a_list_without_end_ends_at_the_end_of_the_file) {
    std::vector<std::string> lines = head_lines();
    // The file stops inside the delete list. What has been read so far is kept, and the lists and
    // sets that would follow stay empty instead of causing an error.
    for (const char* l : {"A.EXE", "0", "END", "Disk 1", "END", "X.DAT", "Y.DAT"}) lines.push_back(l);
    // and no line end after the last line
    std::string bytes = dos_lines(lines);
    // Takes off the last CR and LF, so "Y.DAT" runs straight into the end of the file and must
    // still be stored.
    bytes.resize(bytes.size() - 2);
    ASSERT_EQ(parse(bytes), 0) << error;
    EXPECT_EQ(settings.delete_list, (std::vector<std::string>{"X.DAT", "Y.DAT"}));
    EXPECT_TRUE(settings.rename_list.empty());
    EXPECT_EQ(settings.sets[set_sixth].count, 0);
}

TEST_F(description_reader_test, refuses_lines_and_lists_beyond_their_capacity) {
    struct refusal_case {
        const char* name;
        std::vector<std::string> lines;
        const char* message;
    };
    std::vector<std::string> long_text = full_lines();
    long_text[0] = std::string(96, 'N');
    std::vector<std::string> very_long = full_lines();
    // 301 characters also exceed the 95 allowed for a text, yet the message names 255. The limit
    // for a raw line applies first, and a text of 96 to 255 gets the smaller figure.
    very_long[4] = "\\" + std::string(300, 'D');
    std::vector<std::string> long_number = full_lines();
    long_number[13] = "1234567890123456";
    std::vector<std::string> full_delete_list = head_lines();
    for (const char* l : {"END", "END"}) full_delete_list.push_back(l);
    for (int i = 0; i < 65; ++i) full_delete_list.push_back("F" + std::to_string(i) + ".DAT");
    std::vector<std::string> many_archives = head_lines();
    for (int i = 0; i < 21; ++i) {
        many_archives.push_back("A" + std::to_string(i) + ".EXE");
        many_archives.push_back("0");
    }
    const refusal_case cases[] = {
        {"text over 95", long_text, "line 1 is longer than 95 characters"},
        {"line over 255", very_long, "line 5 is longer than 255 characters"},
        {"number over 15", long_number, "line 14 is longer than 15 characters"},
        {"list over 64", full_delete_list, "line 83 is beyond the capacity of its list"},
        {"archives over 20", many_archives, "line 57 is beyond the capacity of the archive list"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(dos_lines(c.lines)), -1);
        EXPECT_NE(std::string(error).find(c.message), std::string::npos) << error;
    }
}

TEST_F(description_reader_test, an_enormous_line_is_refused_without_being_kept) {
    struct enormous_case {
        const char* name;
        std::string head;  // the lines before it
        const char* message;
    };
    // In the last case the 300 blanks alone break the limit. Leading blanks count towards the
    // length, so the reader cannot skip them without bound while looking for text.
    const enormous_case cases[] = {
        {"the first line", "", "line 1 is longer than 255 characters"},
        {"a text line", "Tarsivo\r\n1.6\r\nversion\r\ntrv\r\n", "line 5 is longer than 255 characters"},
        {"blanks ahead of the text", "Tarsivo\r\n" + std::string(300, ' ') + "x", "line 2 is longer than 255 characters"},
    };
    for (const enormous_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A gigabyte without a line end, sparse on the host.
        folder.write("c/INSTALL.INI", c.head);
        // truncate grows the file to 1073741824 bytes, and the added part reads as zero bytes, so
        // no line end ever comes.
        ASSERT_EQ(truncate(folder.path("c/INSTALL.INI").c_str(), 1L << 30), 0);
        struct rusage before {}, after {};
        getrusage(RUSAGE_SELF, &before);
        dos::unique_file f(dos::open_file("C:\\INSTALL.INI", "r"));
        ASSERT_TRUE(f);
        EXPECT_EQ(parse_install_description(f.get(), &settings, error, sizeof error), -1);
        getrusage(RUSAGE_SELF, &after);
        EXPECT_NE(std::string(error).find(c.message), std::string::npos) << error;
        // ru_maxrss is a peak and is counted in kilobytes on Linux, so the difference is how far
        // the peak rose during the read. The bound is 64 MB, far below the gigabyte in the file.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << "kilobytes taken while reading";
    }
}

struct drive_scan : ::testing::Test {
    unit::temp_folder folder;
    // Both arguments are pasted in as whole lines and must end in a line feed. The first lands
    // inside [machine], ahead of cwd, and would otherwise run into it.
    void machine(const std::string& machine_section, const std::string& free_section) {
        for (const char* d : {"a", "b", "c", "d", "e"})
            std::filesystem::create_directories(folder.path(d));
        unit::load_machine(folder, "[machine]\n" + machine_section +
                                       "cwd = C:\\\n[drives]\nA = a\nB = b\nC = c\nD = d\nE = e\n"
                                       "[free]\n" + free_section);
    }
    static std::vector<std::string> listed(bool all) {
        // list_drives fills the shared drive_list and returns how many entries count. They are
        // copied out here, so a later scan cannot change a result already taken.
        int count = list_drives(all);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.emplace_back(drive_list[i]);
        return names;
    }
};

TEST_F(drive_scan, one_floppy_leaves_out_b) {
    // Folder b exists and is mapped all the same, so B: is missing because of the floppy count and
    // not for want of a drive.
    machine("floppies = 1\n", "");
    EXPECT_EQ(listed(true), (std::vector<std::string>{"A:", "C:", "D:", "E:"}));
    EXPECT_EQ(current_drive(), 2);  // the scan puts the current drive back
}

TEST_F(drive_scan, two_floppies_list_b) {
    machine("floppies = 2\n", "");
    EXPECT_EQ(listed(true), (std::vector<std::string>{"A:", "B:", "C:", "D:", "E:"}));
}

TEST_F(drive_scan, hard_drives_need_strictly_more_than_the_required_bytes) {
    machine("", "C = 298656\nD = 298657\nE = 1000\n");
    // With the allowance of 198656 this makes 298656, exactly what C has free. D has one byte more
    // and is the only one listed, and the floppies A and B are left out as well.
    product.required_bytes = 100000 + required_bytes_allowance;
    EXPECT_EQ(listed(false), (std::vector<std::string>{"D:"}));
}

}  // namespace
