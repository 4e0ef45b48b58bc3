// DOS files, directories, drives and child programs on host folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/machine.h"
#include "tests/unit/unit_support.h"

namespace fs = std::filesystem;

namespace {

// Reads character by character through the dos layer, so the result shows what text mode makes of
// CR LF and Ctrl-Z and what "rb" leaves alone. A refused open comes back as the literal "(cannot
// open)" and not as "", because an empty file also reads as "".
std::string read_all(const char* path, const char* mode = "r") {
    dos::unique_file f(dos::open_file(path, mode));
    if (!f) return "(cannot open)";
    std::string text;
    // `c` is an int so that the negative end value stays apart from the characters; the cast to
    // char comes after the test.
    for (int c; (c = dos::read_char(f.get())) >= 0;) text.push_back(static_cast<char>(c));
    return text;
}

// Returns 0 when write_bytes accepted the whole string. The count is of the caller's bytes, not of
// those on disk: "one\ntwo\n" counts as 8 although text mode stores 10. The file closes as `f`
// goes out of scope, so callers may read the host file straight after.
int write_all(const char* path, const std::string& bytes, const char* mode = "w") {
    dos::unique_file f(dos::open_file(path, mode));
    if (!f) return -1;
    return dos::write_bytes(f.get(), bytes.data(), bytes.size()) == bytes.size() ? 0 : -1;
}

// Drives are counted from 0 for A:, so 2 is C:. A failed call gives "(none)", which no real
// directory text can equal, as those begin with a drive letter.
std::string current_directory_of(int drive) {
    char text[96] = "";
    if (dos::get_current_directory(drive, text, sizeof text) != 0) return "(none)";
    return text;
}

// A: two install disks, C: a hard drive, D: a drive with a [free] cap.
struct platform_files : ::testing::Test {
    // GoogleTest builds a new fixture object for each test, so every test starts from its own
    // folder and none sees files that another one left.
    unit::temp_folder folder;
    // Builds the host folders first and then the machine that maps drives onto them. Drive A:
    // starts with disk1 in place; disk2 is reached after host::swap_media. The profile's `cwd`
    // makes C: (drive 2) the current drive at its root, which the relative paths in the tests rely
    // on. B: is left out on purpose of the profile, so tests can use it as a missing drive.
    void SetUp() override {
        for (const char* drive : {"disks/disk1", "disks/disk2", "c", "d"})
            fs::create_directories(folder.path(drive));
        folder.write("disks/disk1/Disk1/Install.ini", "description");
        // Lies beside the drive folders, one level above c and d, so a path or link that got out
        // of C: by one step would find it.
        folder.write("secret.txt", "outside every drive");
        // The dos:: calls take no machine argument: current drive, current directories and
        // inserted disk are state of the whole process. Loading the machine here resets what an
        // earlier test changed.
        unit::load_machine(folder,
                           "[machine]\ncwd = C:\\\n[drives]\nA = disks/disk1, disks/disk2\nC = c\nD = d\n"
                           "[free]\nD = 12345\n");
    }
    // symlink_status looks at the link itself, so a link that leads nowhere still counts as
    // existing. The link deletion test needs this: with a check that follows links, a dangling
    // link would seem gone before it was deleted.
    bool host_exists(const std::string& relative) const {
        std::error_code ignored;
        return fs::exists(fs::symlink_status(folder.path(relative), ignored));
    }
    // The iterator gives names in no fixed order, so the result suits failure messages and the
    // test for an empty folder (""), not a comparison with a list of several names.
    std::string host_name_in(const std::string& relative_folder) const {
        std::string names;
        for (const auto& entry : fs::directory_iterator(folder.path(relative_folder)))
            names += (names.empty() ? "" : " ") + entry.path().filename().string();
        return names;
    }
};

// The host name is Disk1/Install.ini, which none of the DOS spellings but the third matches
// exactly. The others cover slashes, "." and ".." inside a path, ".." above the root, which stays
// at the root, and a doubled backslash, which counts as one.
TEST_F(platform_files, names_are_found_without_regard_to_case) {
    const char* paths[] = {
        "A:\\DISK1\\INSTALL.INI", "a:\\disk1\\install.ini", "A:/Disk1/Install.ini",
        "A:\\DISK1\\.\\..\\DISK1\\INSTALL.INI", "A:\\..\\..\\DISK1\\INSTALL.INI", "A:\\\\DISK1\\INSTALL.INI",
    };
    for (const char* path : paths) EXPECT_EQ(read_all(path), "description") << path;
}

// Needs a host file system that tells case apart, since three files differ in nothing else.
// "README.txt" matches none of them exactly; in byte order capitals sort before small letters, so
// README.TXT comes before ReadMe.Txt and readme.txt and is the one opened.
TEST_F(platform_files, an_exact_match_comes_before_other_cases) {
    folder.write("c/readme.txt", "lower");
    folder.write("c/README.TXT", "upper");
    folder.write("c/ReadMe.Txt", "mixed");
    EXPECT_EQ(read_all("C:\\readme.txt"), "lower");
    EXPECT_EQ(read_all("C:\\ReadMe.Txt"), "mixed");
    EXPECT_EQ(read_all("C:\\README.txt"), "upper") << "the first in sorted order";
}

// Existing parts of a path keep their host spelling (c/Games), while a name that is created gets
// capitals, eight characters and three for the extension: LongFileName.Text becomes LONGFILE.TEX.
// A dot at the end with nothing after it is dropped.
TEST_F(platform_files, new_names_are_upper_case_and_cut_to_eight_three) {
    fs::create_directories(folder.path("c/Games"));
    struct row {
        const char* dos;
        const char* host;
    } cases[] = {
        {"C:\\notes.txt", "c/NOTES.TXT"},
        {"C:\\games\\Score.dat", "c/Games/SCORE.DAT"},
        {"C:\\LongFileName.Text", "c/LONGFILE.TEX"},
        {"C:\\Trailing.", "c/TRAILING"},
    };
    for (const row& r : cases) {
        ASSERT_EQ(write_all(r.dos, "x"), 0) << r.dos;
        EXPECT_TRUE(host_exists(r.host)) << r.dos << " made " << host_name_in("c");
    }
    ASSERT_EQ(dos::make_directory("c:\\newdir"), 0);
    EXPECT_TRUE(fs::is_directory(folder.path("c/NEWDIR")));
}

TEST_F(platform_files, paths_never_leave_their_drive) {
    fs::create_directories(folder.path("c/real"));
    folder.write("c/real/FILE.TXT", "inside");
    // Two links that stay inside the drive, one to a folder and one to a file, must go on working;
    // the rows with error 0 read through both.
    fs::create_symlink(folder.path("c/real"), folder.path("c/INSIDE"));
    fs::create_symlink("real/FILE.TXT", folder.path("c/ALIAS.TXT"));
    // Leads to the folder that holds all drives, so a path through it would reach secret.txt.
    fs::create_symlink(folder.root, folder.path("c/OUT"));
    fs::create_symlink(folder.path("secret.txt"), folder.path("c/LEAK.TXT"));
    // The target does not exist yet. A plain host open for writing follows such a link and creates
    // the target, here a file outside the drive.
    fs::create_symlink(folder.path("new.txt"), folder.path("c/DANGLE.TXT"));

    // ".." at the root is dropped before the lookup, so C:\..\..\etc\passwd means C:\ETC\PASSWD
    // and fails on the missing folder, while C:\..\secret.txt means C:\SECRET.TXT and fails on the
    // missing file. A link that leads out reads as a missing folder in the middle of a path and as
    // access denied in last place.
    struct row {
        const char* path;
        const char* mode;
        int error;  // 0: opens and reads `text`
        const char* text;
    } cases[] = {
        {"C:\\..\\..\\etc\\passwd", "r", dos::error_path_not_found, ""},
        {"C:\\..\\secret.txt", "r", dos::error_file_not_found, ""},
        {"C:..\\secret.txt", "r", dos::error_file_not_found, ""},
        {"C:\\OUT\\secret.txt", "r", dos::error_path_not_found, ""},
        {"C:\\LEAK.TXT", "r", dos::error_access_denied, ""},
        {"C:\\LEAK.TXT", "w", dos::error_access_denied, ""},
        {"C:\\DANGLE.TXT", "w", dos::error_access_denied, ""},
        {"C:\\INSIDE\\FILE.TXT", "r", 0, "inside"},
        {"C:\\ALIAS.TXT", "r", 0, "inside"},
    };
    for (const row& r : cases) {
        // The error is checked right after this open, with no other dos call between, because a
        // later call can replace it.
        dos::unique_file f(dos::open_file(r.path, r.mode));
        if (r.error == 0) {
            EXPECT_EQ(read_all(r.path), r.text) << r.path;
        } else {
            EXPECT_EQ(f, nullptr) << r.path;
            EXPECT_EQ(dos::last_error(), r.error) << r.path;
        }
    }
    // The "w" row on LEAK.TXT would have emptied this file if the open had followed the link
    // before refusing.
    EXPECT_EQ(folder.read("secret.txt"), "outside every drive");
    EXPECT_FALSE(host_exists("new.txt")) << "nothing is created through a link";
    // Without a backslash after the colon the path starts at the current directory of C:, which is
    // the root here, so ".." has nowhere to go and the file lands in c.
    ASSERT_EQ(write_all("C:..\\X.TXT", "x"), 0);
    EXPECT_TRUE(host_exists("c/X.TXT")) << "'..' at the root stays at the root";
}

// Names that are too long are cut, but these are refused and not repaired. The error depends on
// the place and the mode: a bad last name gives file not found when reading and access denied when
// creating, and a bad folder name gives path not found. A second dot and an empty part before the
// dot count as bad names too. A drive that does not exist and an empty path give path not found.
TEST_F(platform_files, names_with_characters_dos_never_allows_are_refused) {
    struct row {
        const char* path;
        const char* mode;
        int error;
    } cases[] = {
        {"C:\\A*B.TXT", "w", dos::error_access_denied},
        {"C:\\WHAT?.TXT", "r", dos::error_file_not_found},
        {"C:\\PIPE|.TXT", "w", dos::error_access_denied},
        {"C:\\QUOTE\".TXT", "w", dos::error_access_denied},
        {"C:\\LESS<.TXT", "w", dos::error_access_denied},
        {"C:\\A:B\\FILE.TXT", "w", dos::error_path_not_found},
        {"C:\\TAB\t.TXT", "w", dos::error_access_denied},
        {"C:\\TWO.DOTS.TXT", "w", dos::error_access_denied},
        {"C:\\...", "w", dos::error_access_denied},
        {"C:\\.HIDDEN", "w", dos::error_access_denied},
        {"Q:\\FILE.TXT", "w", dos::error_path_not_found},
        {"", "r", dos::error_path_not_found},
    };
    for (const row& r : cases) {
        EXPECT_EQ(dos::open_file(r.path, r.mode), nullptr) << r.path;
        EXPECT_EQ(dos::last_error(), r.error) << r.path;
    }
    // Guards against a host file made under a mended or shortened name before the error was
    // returned.
    EXPECT_EQ(host_name_in("c"), "") << "nothing was created";
}

TEST_F(platform_files, open_refuses_what_dos_refuses) {
    fs::create_directories(folder.path("c/SUB"));
    folder.write("c/LOCKED.TXT", "keep");
    // Takes away the write bits but keeps the file readable, so the last line of the test can
    // still read it. When the tests run as root the host would allow the writes, and then the
    // refusals have to come from a check of the bits.
    fs::permissions(folder.path("c/LOCKED.TXT"), fs::perms::owner_read | fs::perms::group_read);
    // A file used as a folder (LOCKED.TXT\X.TXT) counts as a missing path, not as a missing file.
    // The last two rows have modes outside the accepted set, and these report access denied too.
    struct row {
        const char* path;
        const char* mode;
        int error;
    } cases[] = {
        {"C:\\SUB", "r", dos::error_access_denied},
        {"C:\\SUB", "w", dos::error_access_denied},
        {"C:\\", "r", dos::error_access_denied},
        {"C:\\LOCKED.TXT", "w", dos::error_access_denied},
        {"C:\\LOCKED.TXT", "r+", dos::error_access_denied},
        {"C:\\LOCKED.TXT", "a", dos::error_access_denied},
        {"C:\\MISSING.TXT", "r", dos::error_file_not_found},
        {"C:\\NOPE\\X.TXT", "w", dos::error_path_not_found},
        {"C:\\LOCKED.TXT\\X.TXT", "r", dos::error_path_not_found},
        {"C:\\NEW.TXT", "x", dos::error_access_denied},
        {"C:\\NEW.TXT", "wq", dos::error_access_denied},
    };
    for (const row& r : cases) {
        EXPECT_EQ(dos::open_file(r.path, r.mode), nullptr) << r.path << " " << r.mode;
        EXPECT_EQ(dos::last_error(), r.error) << r.path << " " << r.mode;
    }
    // A refusal must come before the file is touched: mode "w" empties a file as it opens it.
    EXPECT_EQ(read_all("C:\\LOCKED.TXT"), "keep");
}

TEST_F(platform_files, text_mode_reads_dos_lines) {
    struct row {
        const char* name;
        // In the Ctrl-Z rows the literal is split after \x1A because a hex escape takes in all hex
        // digits that follow; joined to "after" it would also swallow the "a" and the "f".
        std::string on_disk;
        std::string text;
    } cases[] = {
        {"CR LF becomes LF", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"lone CR stays", "a\rb\r", "a\rb\r"},
        {"CR before CR LF", "a\r\r\nb", "a\r\nb"},
        {"LF alone stays", "a\nb", "a\nb"},
        {"Ctrl-Z ends the file", std::string("end\r\n\x1A" "after\r\n"), "end\n"},
        {"CR then Ctrl-Z", std::string("x\r\x1A" "y"), "x\r"},
        {"empty", "", ""},
    };
    // Only the CR directly before an LF is dropped, and in one pass: a, CR, CR, LF, b gives a, CR,
    // LF, b, and the pair that remains is not joined again. Ctrl-Z ends the text even with bytes
    // after it, and a CR just before it is kept. "r" and "rt" must agree, and "rb" must return
    // every byte on disk.
    for (const row& r : cases) {
        folder.write("c/T.TXT", r.on_disk);
        EXPECT_EQ(read_all("C:\\T.TXT"), r.text) << r.name;
        EXPECT_EQ(read_all("C:\\T.TXT", "rt"), r.text) << r.name;
        EXPECT_EQ(read_all("C:\\T.TXT", "rb"), r.on_disk) << r.name;

        dos::unique_file f(dos::open_file("C:\\T.TXT", "r"));
        char buffer[64];
        // The block read has to translate just as the single character read does. It asks for 64
        // bytes, more than any row holds, so it must meet the end; that is what makes at_end true
        // below, also where Ctrl-Z ends the text before the last byte of the file.
        std::size_t got = dos::read_bytes(f.get(), buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, got), r.text) << r.name;
        EXPECT_TRUE(dos::at_end(f.get())) << r.name;
    }
}

TEST_F(platform_files, at_end_is_set_by_the_read_that_meets_the_end) {
    folder.write("c/T.TXT", "ab\r\n");
    dos::unique_file f(dos::open_file("C:\\T.TXT", "r"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos::read_char(f.get()), 'a');
    EXPECT_EQ(dos::read_char(f.get()), 'b');
    EXPECT_EQ(dos::read_char(f.get()), '\n');
    // All four bytes on disk are used up here, but no read has met the end yet. A loop that tests
    // at_end before each read therefore gets one extra -1.
    EXPECT_FALSE(dos::at_end(f.get()));
    EXPECT_EQ(dos::read_char(f.get()), -1);
    EXPECT_TRUE(dos::at_end(f.get()));
    // The third argument is the origin, 0 for the start and 2 for the end, and the result is the
    // new position.
    EXPECT_EQ(dos::seek_file(f.get(), 1, 0), 1);
    EXPECT_FALSE(dos::at_end(f.get())) << "a seek starts reading again";
    EXPECT_EQ(dos::read_char(f.get()), 'b');
    // Positions count bytes on disk, not translated characters: "ab\r\n" ends at 4, although
    // reading it gave three characters.
    EXPECT_EQ(dos::seek_file(f.get(), 0, 2), 4);
}

// Each LF gets its own CR, so "a\n\nb" becomes a, CR, LF, CR, LF, b, while a CR that is written
// alone stays alone. All rows write the same file, and the second result (6 bytes) is shorter than
// the first (10), so a "w" that did not empty the file would show.
TEST_F(platform_files, text_mode_writes_cr_lf) {
    struct row {
        const char* mode;
        std::string written;
        std::string on_disk;
    } cases[] = {
        {"w", "one\ntwo\n", "one\r\ntwo\r\n"},
        {"wt", "a\n\nb", "a\r\n\r\nb"},
        {"wb", "one\ntwo\n", "one\ntwo\n"},
        {"w", "cr\r", "cr\r"},
    };
    for (const row& r : cases) {
        ASSERT_EQ(write_all("C:\\OUT.TXT", r.written, r.mode), 0) << r.mode;
        EXPECT_EQ(folder.read("c/OUT.TXT"), r.on_disk) << r.mode;
    }
    dos::unique_file f(dos::open_file("C:\\OUT.TXT", "w"));
    // Unlike write_bytes this returns 0 for success, not a count.
    EXPECT_EQ(dos::write_text(f.get(), "line\n"), 0);
    // Closing first makes sure that nothing is still buffered when the host file is read.
    f.reset();
    EXPECT_EQ(folder.read("c/OUT.TXT"), "line\r\n");
}

TEST_F(platform_files, append_and_update_modes) {
    folder.write("c/LOG.TXT", "first\r\n");
    // Append works in text mode as well: the LF is stored as CR LF after the content in place.
    ASSERT_EQ(write_all("C:\\LOG.TXT", "second\n", "a"), 0);
    EXPECT_EQ(folder.read("c/LOG.TXT"), "first\r\nsecond\r\n");

    // Reads and writes share one position and follow each other without a seek: reading 'f' leaves
    // it at 1, writing "I" replaces the 'i' there, and the next read gives the 'r' at 2. C streams
    // require a seek or flush at such a change of direction, so a layer built on them has to
    // supply it.
    dos::unique_file f(dos::open_file("C:\\LOG.TXT", "r+b"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos::read_char(f.get()), 'f');
    EXPECT_EQ(dos::write_bytes(f.get(), "I", 1), 1u);
    EXPECT_EQ(dos::read_char(f.get()), 'r');
    f.reset();
    EXPECT_EQ(folder.read("c/LOG.TXT"), "fIrst\r\nsecond\r\n");

    dos::unique_file reader(dos::open_file("C:\\LOG.TXT", "r"));
    // The write reports no bytes and sets the error, and does not fail silently.
    EXPECT_EQ(dos::write_bytes(reader.get(), "x", 1), 0u) << "a file opened for reading is not written";
    EXPECT_EQ(dos::last_error(), dos::error_access_denied);
}

TEST_F(platform_files, delete_file_cases) {
    folder.write("c/GONE.TXT", "x");
    folder.write("c/LOCKED.TXT", "x");
    // A POSIX host decides on deletion by the write bit of the folder, not of the file, so it
    // would let this file go. The DOS rule for read-only files has to be applied before the host
    // is asked.
    fs::permissions(folder.path("c/LOCKED.TXT"), fs::perms::owner_read);
    fs::create_directories(folder.path("c/SUB"));
    struct row {
        const char* path;
        int result, error;
    } cases[] = {
        {"C:\\gone.txt", 0, dos::error_none},
        {"C:\\GONE.TXT", -1, dos::error_file_not_found},
        {"C:\\LOCKED.TXT", -1, dos::error_access_denied},
        {"C:\\SUB", -1, dos::error_access_denied},
        {"C:\\NOPE\\GONE.TXT", -1, dos::error_path_not_found},
    };
    // The rows run in order on the same files: the second expects GONE.TXT to be missing because
    // the first deleted it.
    for (const row& r : cases) {
        EXPECT_EQ(dos::delete_file(r.path), r.result) << r.path;
        EXPECT_EQ(dos::last_error(), r.error) << r.path;
    }
    EXPECT_FALSE(host_exists("c/GONE.TXT"));
    EXPECT_TRUE(host_exists("c/LOCKED.TXT"));
}

// The rows build on each other. The first four are refused and must leave Old.txt in place; the
// fifth moves it to c/Sub/NEW.TXT and the sixth renames the folder, so the file ends up as
// c/MOVED/NEW.TXT. The TAKEN.TXT row matters because a POSIX rename replaces an existing file
// without asking.
TEST_F(platform_files, rename_file_cases) {
    folder.write("c/Old.txt", "old");
    folder.write("c/TAKEN.TXT", "taken");
    folder.write("d/OTHER.TXT", "other");
    fs::create_directories(folder.path("c/Sub/Deeper"));
    struct row {
        const char* from;
        const char* to;
        int result, error;
    } cases[] = {
        {"C:\\OLD.TXT", "C:\\TAKEN.TXT", -1, dos::error_access_denied},
        {"C:\\MISSING.TXT", "C:\\NEW.TXT", -1, dos::error_file_not_found},
        {"C:\\OLD.TXT", "D:\\OLD.TXT", -1, 17},
        {"C:\\OLD.TXT", "C:\\NOPE\\OLD.TXT", -1, dos::error_path_not_found},
        {"C:\\old.txt", "C:\\sub\\new.txt", 0, dos::error_none},
        {"C:\\SUB", "C:\\MOVED", 0, dos::error_none},
    };
    for (const row& r : cases) {
        EXPECT_EQ(dos::rename_file(r.from, r.to), r.result) << r.from << " -> " << r.to;
        // A success must also clear the error: the fifth row expects error_none straight after
        // four failures.
        EXPECT_EQ(dos::last_error(), r.error) << r.from << " -> " << r.to;
    }
    EXPECT_EQ(folder.read("c/MOVED/NEW.TXT"), "old");
    EXPECT_TRUE(fs::is_directory(folder.path("c/MOVED/Deeper")));
    EXPECT_EQ(folder.read("c/TAKEN.TXT"), "taken");
    EXPECT_EQ(folder.read("d/OTHER.TXT"), "other");

    // The current directory lies one level below the folder to be renamed, not in it. Renaming any
    // parent would leave the drive with a current directory that no longer exists.
    ASSERT_EQ(dos::change_directory("C:\\MOVED\\DEEPER"), 0);
    EXPECT_EQ(dos::rename_file("C:\\MOVED", "C:\\AWAY"), -1) << "it holds the current directory of C:";
}

TEST_F(platform_files, attributes_follow_the_write_bits) {
    folder.write("c/FILE.TXT", "x");
    fs::create_directories(folder.path("c/SUB"));
    unsigned attributes = 0;
    // A writable file shows the archive bit alone, and a directory shows the directory bit without
    // archive.
    ASSERT_EQ(dos::get_attributes("C:\\file.txt", &attributes), 0);
    EXPECT_EQ(attributes, unsigned{dos::attr_archive});
    ASSERT_EQ(dos::get_attributes("C:\\SUB", &attributes), 0);
    EXPECT_EQ(attributes, unsigned{dos::attr_directory});
    EXPECT_EQ(dos::get_attributes("C:\\NONE.TXT", &attributes), -1);
    EXPECT_EQ(dos::last_error(), dos::error_file_not_found);

    // Setting read-only has to take the write bit from owner, group and others alike; the mask
    // below tests all three. The bits are then enough to have the open for writing refused.
    ASSERT_EQ(dos::set_attributes("C:\\FILE.TXT", dos::attr_read_only | dos::attr_archive), 0);
    ASSERT_EQ(dos::get_attributes("C:\\FILE.TXT", &attributes), 0);
    EXPECT_EQ(attributes, unsigned{dos::attr_read_only | dos::attr_archive});
    EXPECT_EQ(fs::status(folder.path("c/FILE.TXT")).permissions() &
                  (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    EXPECT_EQ(dos::open_file("C:\\FILE.TXT", "w"), nullptr);
    EXPECT_EQ(dos::last_error(), dos::error_access_denied);

    // Leaving read-only out of the new value gives write permission back, which the write below
    // proves.
    ASSERT_EQ(dos::set_attributes("C:\\FILE.TXT", dos::attr_archive), 0);
    ASSERT_EQ(dos::get_attributes("C:\\FILE.TXT", &attributes), 0);
    EXPECT_EQ(attributes, unsigned{dos::attr_archive});
    EXPECT_EQ(write_all("C:\\FILE.TXT", "y"), 0);

    // Directory and volume say what an entry is and cannot be set on a file.
    EXPECT_EQ(dos::set_attributes("C:\\FILE.TXT", dos::attr_directory), -1);
    EXPECT_EQ(dos::set_attributes("C:\\FILE.TXT", dos::attr_volume), -1);
}

// Joins the names of one search with spaces, in the order in which they are found. `error` gets
// the reason when the search does not even start, and 0 otherwise; the normal end of a search that
// found something is checked here and not handed on.
std::string found_names(const char* pattern, unsigned mask, int* error) {
    dos::find_data data;
    std::string names;
    *error = 0;
    // The search lives in `data`: find_next gets nothing else, so the same object has to be passed
    // on unchanged.
    if (dos::find_first(pattern, mask, &data) != 0) {
        *error = dos::last_error();
        return names;
    }
    do names += (names.empty() ? "" : " ") + std::string(data.name);
    while (dos::find_next(&data) == 0);
    EXPECT_EQ(dos::last_error(), dos::error_no_more_files);
    return names;
}

TEST_F(platform_files, find_matches_dos_patterns) {
    for (const char* name : {"README.TXT", "R01.TMP", "R02.TMP", "RX.TMP", "NOEXT", "lower.txt",
                             "SUB/INNER.TXT",
                             // no 8.3 names: not shown
                             "Long File Name.txt", "toolongname.txt", "two.dots.txt", "caf\xC3\xA9.txt"})
        folder.write(std::string("c/") + name, "x");
    fs::create_symlink(folder.path("secret.txt"), folder.path("c/LEAK.TXT"));
    struct row {
        const char* pattern;
        unsigned mask;
        const char* names;
        int error;
    } cases[] = {
        {"C:\\*.*", 0, "LOWER.TXT NOEXT R01.TMP R02.TMP README.TXT RX.TMP", 0},
        {"C:\\*.*", dos::attr_directory, "LOWER.TXT NOEXT R01.TMP R02.TMP README.TXT RX.TMP SUB", 0},
        {"C:\\*", 0, "NOEXT", 0},
        {"C:\\*", dos::attr_directory, "NOEXT SUB", 0},
        {"C:\\*.TXT", 0, "LOWER.TXT README.TXT", 0},
        {"c:\\*.txt", 0, "LOWER.TXT README.TXT", 0},
        {"C:\\R0?.TMP", 0, "R01.TMP R02.TMP", 0},
        {"C:\\R??.TMP", 0, "R01.TMP R02.TMP RX.TMP", 0},
        {"C:\\R*", 0, "", dos::error_no_more_files},
        {"C:\\R*.*", 0, "R01.TMP R02.TMP README.TXT RX.TMP", 0},
        {"C:\\readme.txt", 0, "README.TXT", 0},
        {"C:\\SUB\\*.*", 0, "INNER.TXT", 0},
        {"C:\\SUB\\*.*", dos::attr_directory, ". .. INNER.TXT", 0},
        {"C:\\SUB\\*.TXT", dos::attr_directory, "INNER.TXT", 0},
        {"C:\\*.BAK", 0, "", dos::error_no_more_files},
        {"C:\\NOPE\\*.*", 0, "", dos::error_path_not_found},
    };
    for (const row& r : cases) {
        int error = 0;
        EXPECT_EQ(found_names(r.pattern, r.mask, &error), r.names) << r.pattern;
        EXPECT_EQ(error, r.error) << r.pattern;
    }
}

TEST_F(platform_files, find_reports_size_and_attributes) {
    folder.write("c/DATA.BIN", std::string(1234, 'x'));
    fs::permissions(folder.path("c/DATA.BIN"), fs::perms::owner_read);
    dos::find_data data;
    // A mask of 0 still finds a read-only file: the mask adds directories but does not filter by
    // read-only. A plain name works as a pattern with one match, so the following find_next fails.
    ASSERT_EQ(dos::find_first("C:\\DATA.BIN", 0, &data), 0);
    EXPECT_STREQ(data.name, "DATA.BIN");
    EXPECT_EQ(data.size, 1234u);
    EXPECT_EQ(data.attributes, unsigned{dos::attr_read_only | dos::attr_archive});
    EXPECT_EQ(dos::find_next(&data), -1);
}

TEST_F(platform_files, make_change_and_remove_directories) {
    ASSERT_EQ(dos::make_directory("C:\\TARSIVO"), 0);
    // Names are compared without regard to case, so this must not create a second host folder
    // beside TARSIVO.
    EXPECT_EQ(dos::make_directory("C:\\tarsivo"), -1);
    EXPECT_EQ(dos::last_error(), dos::error_access_denied);
    // Only the last part of a path is created; the missing parent A is an error.
    EXPECT_EQ(dos::make_directory("C:\\A\\B"), -1);
    EXPECT_EQ(dos::last_error(), dos::error_path_not_found);
    ASSERT_EQ(dos::make_directory("C:\\TARSIVO\\SYSTEM"), 0);

    ASSERT_EQ(dos::change_directory("C:\\TARSIVO"), 0);
    EXPECT_EQ(current_directory_of(2), "C:\\TARSIVO");
    // A name without a backslash in front starts from the current directory, and ".." goes up one
    // level.
    ASSERT_EQ(dos::change_directory("SYSTEM"), 0);
    EXPECT_EQ(current_directory_of(2), "C:\\TARSIVO\\SYSTEM");
    ASSERT_EQ(dos::change_directory(".."), 0);
    EXPECT_EQ(current_directory_of(2), "C:\\TARSIVO");
    EXPECT_EQ(dos::change_directory("C:\\MISSING"), -1);
    EXPECT_EQ(dos::last_error(), dos::error_path_not_found);
    folder.write("c/FILE.TXT", "x");
    // A file in the place of a directory is reported as a missing path. After both failed changes
    // the current directory must still be the old one.
    EXPECT_EQ(dos::change_directory("C:\\FILE.TXT"), -1);
    EXPECT_EQ(dos::last_error(), dos::error_path_not_found);
    EXPECT_EQ(current_directory_of(2), "C:\\TARSIVO");

    // Two reasons to refuse hold here, as TARSIVO is the current directory and also contains
    // SYSTEM. The current directory is the one that is reported.
    EXPECT_EQ(dos::remove_directory("C:\\TARSIVO"), -1);
    EXPECT_EQ(dos::last_error(), dos::error_current_directory);
    // Moving to the root takes away the first reason, so the next call shows the refusal of a
    // directory that is not empty.
    ASSERT_EQ(dos::change_directory("C:\\"), 0);
    EXPECT_EQ(dos::remove_directory("C:\\TARSIVO"), -1) << "not empty";
    EXPECT_EQ(dos::last_error(), dos::error_access_denied);
    EXPECT_EQ(dos::remove_directory("C:\\TARSIVO\\MISSING"), -1);
    EXPECT_EQ(dos::last_error(), dos::error_path_not_found);
    EXPECT_EQ(dos::remove_directory("C:\\FILE.TXT"), -1);
    // The inner directory has to go first, since the outer one can be removed only when empty.
    ASSERT_EQ(dos::remove_directory("C:\\TARSIVO\\SYSTEM"), 0);
    ASSERT_EQ(dos::remove_directory("C:\\TARSIVO"), 0);
    EXPECT_FALSE(host_exists("c/TARSIVO"));
}

// The check has to cover the current directory of every drive: D: is not the current drive here,
// and yet its directory is protected.
TEST_F(platform_files, the_current_directory_of_another_drive_cannot_be_removed) {
    ASSERT_EQ(dos::make_directory("D:\\WORK"), 0);
    ASSERT_EQ(dos::change_directory("D:\\WORK"), 0);
    EXPECT_EQ(dos::current_drive(), 2) << "change_directory keeps the current drive";
    EXPECT_EQ(dos::remove_directory("D:\\WORK"), -1);
    EXPECT_EQ(dos::last_error(), dos::error_current_directory);
}

TEST_F(platform_files, each_drive_keeps_its_own_current_directory) {
    folder.write("c/TOOLS/README.TXT", "c tools");
    // Changes the directory of A: while C: remains the current drive, so paths without a drive
    // letter go on meaning C:. That is why INSTALL.INI alone is not found below, but A:INSTALL.INI
    // is.
    ASSERT_EQ(dos::change_directory("A:\\DISK1"), 0);
    ASSERT_EQ(dos::change_directory("C:\\TOOLS"), 0);
    struct row {
        const char* path;
        const char* text;
    } cases[] = {
        {"A:INSTALL.INI", "description"},
        {"a:..\\disk1\\install.ini", "description"},
        {"README.TXT", "c tools"},
        {"\\TOOLS\\README.TXT", "c tools"},
        {"C:README.TXT", "c tools"},
        {"INSTALL.INI", "(cannot open)"},
    };
    for (const row& r : cases) EXPECT_EQ(read_all(r.path), r.text) << r.path;
    // The text is in capitals although the host folder is called Disk1.
    EXPECT_EQ(current_directory_of(0), "A:\\DISK1");
    EXPECT_EQ(current_directory_of(2), "C:\\TOOLS");
    // A drive whose directory was not changed reports its root, and drive 1, which the profile
    // does not define, reports failure.
    EXPECT_EQ(current_directory_of(3), "D:\\");
    EXPECT_EQ(current_directory_of(1), "(none)");
    // "C:\TOOLS" takes 8 characters and the closing null, 9 bytes in all. With 5 the call has to
    // fail and not cut the text.
    char small[5];
    EXPECT_EQ(dos::get_current_directory(2, small, sizeof small), -1) << "C:\\TOOLS does not fit";
}

TEST_F(platform_files, select_drive_keeps_the_current_one_for_a_missing_drive) {
    struct row {
        int select;
        int current;
    } cases[] = {{0, 0}, {1, 0}, {3, 3}, {25, 3}, {-1, 3}, {26, 3}, {2, 2}};
    for (const row& r : cases) {
        EXPECT_EQ(dos::select_drive(r.select), 26) << r.select;
        EXPECT_EQ(dos::current_drive(), r.current) << r.select;
    }
}

TEST_F(platform_files, free_bytes_are_capped_by_the_profile) {
    // The profile's cap holds where the host has more room. C: has no cap and shows the host's
    // figure; the test needs more than 12345 free bytes there. A missing drive (1) and a number
    // past Z: (26) both give 0.
    EXPECT_EQ(dos::free_bytes(3), 12345u);
    EXPECT_GT(dos::free_bytes(2), 12345u);
    EXPECT_EQ(dos::free_bytes(1), 0u);
    EXPECT_EQ(dos::free_bytes(26), 0u);
}

// DOS reports at most 2 GiB less one byte, also from a cap above it.
TEST_F(platform_files, free_bytes_never_pass_what_dos_reports) {
    // 5000000000 does not fit into 32 bits. Cut to 32 bits it would be 705032704, which is below
    // the DOS limit and would wrongly become the answer on a host with enough room.
    unit::load_machine(folder, "[drives]\nC = c\nD = d\n[free]\nD = 5000000000\n");
    std::uint64_t host = fs::space(folder.path("c")).available;
    // With more than 2 GiB free on the host both drives report 2147483647; with less, both report
    // the host's own figure, because the cap on D: is larger than either.
    std::uint64_t expected = std::min<std::uint64_t>(host, dos::most_free_bytes);
    EXPECT_EQ(dos::most_free_bytes, 2147483647u);
    EXPECT_EQ(dos::free_bytes(2), expected);
    EXPECT_EQ(dos::free_bytes(3), std::min<std::uint64_t>(expected, 5000000000u));
}

// Links that the drive hides (out of it, to nothing, round in a loop) are
// found only when asked for, as empty files, and deleted as links; links
// inside the drive show what they lead to.
TEST_F(platform_files, hidden_links_are_found_when_asked_and_deleted_as_links) {
    fs::create_directories(folder.path("c/DIR/INNER"));
    folder.write("c/DIR/FILE.TXT", "file");
    fs::create_symlink(folder.path("secret.txt"), folder.path("c/DIR/OUT.TXT"));
    // Leads to the folder behind A:. A target that belongs to another drive is still outside C:.
    fs::create_symlink(folder.path("disks"), folder.path("c/DIR/OUTDIR"));
    fs::create_symlink(folder.path("c/NOWHERE"), folder.path("c/DIR/GONE.TXT"));
    fs::create_symlink("LOOP", folder.path("c/DIR/LOOP"));
    fs::create_symlink("INNER", folder.path("c/DIR/INLINK"));
    fs::create_symlink("FILE.TXT", folder.path("c/DIR/FILELINK.TXT"));
    // The name has no 8.3 form, so the link is not listed even when hidden links are asked for,
    // and it is still there at the end.
    fs::create_symlink(folder.path("c/NOWHERE"), folder.path("c/DIR/Long Link Name"));
    struct entry {
        std::string name;
        unsigned attributes;
        bool is_link;
    };
    auto listed = [](unsigned mask) {
        std::vector<entry> entries;
        dos::find_data data;
        for (int more = dos::find_first("C:\\DIR\\*.*", mask, &data); more == 0; more = dos::find_next(&data))
            entries.push_back({data.name, data.attributes, data.is_link});
        return entries;
    };
    std::string plain;
    for (const entry& e : listed(dos::attr_directory)) plain += e.name + " ";
    EXPECT_EQ(plain, ". .. FILE.TXT FILELINK.TXT INLINK INNER ");
    std::string all;
    // Builds one word for each entry: "@" marks a link and "/" a directory, so INLINK@/ is a link
    // that leads to a directory inside the drive.
    for (const entry& e : listed(dos::attr_directory | dos::find_hidden_links)) {
        all += e.name + (e.is_link ? "@" : "") + (e.attributes & dos::attr_directory ? "/ " : " ");
        // A hidden link carries the archive bit alone, even OUTDIR, which leads to a real folder.
        // A caller that goes down into entries marked as directories therefore does not follow it
        // out of the drive.
        if (e.name == "GONE.TXT" || e.name == "OUT.TXT" || e.name == "OUTDIR" || e.name == "LOOP") {
            EXPECT_EQ(e.attributes, unsigned{dos::attr_archive}) << e.name;
        }
    }
    EXPECT_EQ(all, "./ ../ FILE.TXT FILELINK.TXT@ GONE.TXT@ INLINK@/ INNER/ LOOP@ OUT.TXT@ OUTDIR@ ");

    // delete_file refuses real directories, but INLINK and OUTDIR must go because the link is what
    // gets removed. The checks after the loop show that no target was touched, neither inside the
    // drive nor outside.
    for (const char* name : {"OUT.TXT", "OUTDIR", "GONE.TXT", "LOOP", "INLINK", "FILELINK.TXT"}) {
        std::string path = std::string("C:\\DIR\\") + name;
        EXPECT_EQ(dos::delete_file(path.c_str()), 0) << name;
        EXPECT_FALSE(host_exists(std::string("c/DIR/") + name)) << name;
    }
    // Kept as a sorted list because the host gives no fixed order and one of the names contains
    // spaces.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder.path("c/DIR"))) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"FILE.TXT", "INNER", "Long Link Name"}));
    EXPECT_EQ(folder.read("secret.txt"), "outside every drive");
    EXPECT_TRUE(host_exists("disks/disk1/Disk1/Install.ini"));
    EXPECT_EQ(folder.read("c/DIR/FILE.TXT"), "file");
    EXPECT_TRUE(fs::is_directory(folder.path("c/DIR/INNER")));
}

// One rename over the file in place: after it the new name holds the old
// file; refused, or failed, both stay as they were.
TEST_F(platform_files, replace_file_cases) {
    // Two rows guard against losing the file. MINE.DAT onto mine.dat is one and the same file. For
    // LINK.DAT onto MINE.DAT a plain host rename would put the link in the file's place, and it
    // would then lead to itself with the content gone.
    struct row {
        const char* name;
        const char* from;
        const char* to;
        int result, error;
        const char* to_holds;  // afterwards, below c/; null: as before
    } cases[] = {
        {"over a file", "C:\\MINE.DAT", "C:\\THEIRS.DAT", 0, dos::error_none, "mine"},
        {"onto a free name", "C:\\MINE.DAT", "C:\\FREE.DAT", 0, dos::error_none, "mine"},
        {"over a read-only file", "C:\\MINE.DAT", "C:\\LOCKED.DAT", -1, dos::error_access_denied, nullptr},
        {"over a directory", "C:\\MINE.DAT", "C:\\SUB", -1, dos::error_access_denied, nullptr},
        {"a directory", "C:\\SUB", "C:\\THEIRS.DAT", -1, dos::error_access_denied, nullptr},
        {"onto itself in other case", "C:\\MINE.DAT", "C:\\mine.dat", -1, dos::error_access_denied, nullptr},
        {"a link onto what it leads to", "C:\\LINK.DAT", "C:\\MINE.DAT", -1, dos::error_access_denied, nullptr},
        {"onto another drive", "C:\\MINE.DAT", "D:\\THEIRS.DAT", -1, 17, nullptr},
        {"a missing file", "C:\\NONE.DAT", "C:\\THEIRS.DAT", -1, dos::error_file_not_found, nullptr},
    };
    for (const row& r : cases) {
        SCOPED_TRACE(r.name);
        // The successful rows move MINE.DAT away and the second leaves FREE.DAT behind, so every
        // row starts from a fresh set of files. fs::remove takes a link itself and not its target,
        // and LINK.DAT has to be gone because create_symlink fails on a name that exists.
        for (const char* name :
             {"c/MINE.DAT", "c/THEIRS.DAT", "c/FREE.DAT", "c/LOCKED.DAT", "c/LINK.DAT", "d/THEIRS.DAT"})
            fs::remove(folder.path(name));
        fs::create_directories(folder.path("c/SUB"));
        folder.write("c/MINE.DAT", "mine");
        folder.write("c/THEIRS.DAT", "theirs");
        folder.write("c/LOCKED.DAT", "locked");
        folder.write("d/THEIRS.DAT", "theirs");
        // On a POSIX host a rename replaces a read-only file if the folder can be written, so this
        // refusal has to come from the dos layer.
        fs::permissions(folder.path("c/LOCKED.DAT"), fs::perms::owner_read);
        fs::create_symlink("MINE.DAT", folder.path("c/LINK.DAT"));

        EXPECT_EQ(dos::replace_file(r.from, r.to), r.result);
        EXPECT_EQ(dos::last_error(), r.error);
        if (r.to_holds) {
            // Turns the DOS target into a host path by taking what follows the last backslash:
            // C:\FREE.DAT becomes c/FREE.DAT. This works for targets in the root of C: that are
            // spelled in capitals, as they are in both successful rows.
            std::string to = std::string("c/") + (std::strrchr(r.to, '\\') + 1);
            EXPECT_EQ(folder.read(to), r.to_holds);
            EXPECT_FALSE(host_exists("c/MINE.DAT"));
        } else {
            EXPECT_EQ(folder.read("c/MINE.DAT"), "mine");
            EXPECT_EQ(folder.read("c/THEIRS.DAT"), "theirs");
            EXPECT_EQ(folder.read("c/LOCKED.DAT"), "locked");
            EXPECT_TRUE(fs::is_directory(folder.path("c/SUB")));
        }
        fs::permissions(folder.path("c/LOCKED.DAT"), fs::perms::owner_all);
    }
}

TEST_F(platform_files, same_file_follows_case_dots_and_links) {
    folder.write("c/SUB/FILE.TXT", "x");
    folder.write("c/SUB/OTHER.TXT", "y");
    fs::create_symlink("SUB", folder.path("c/LINK"));
    fs::create_symlink("FILE.TXT", folder.path("c/SUB/ALIAS.TXT"));
    // Compares what the paths lead to and not their text, for directories as well as files. A path
    // that leads to nothing is the same as no other and gives false, not an error.
    struct row {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"C:\\SUB\\FILE.TXT", "c:\\sub\\file.txt", true},
        {"C:\\SUB\\FILE.TXT", "C:\\SUB\\.\\FILE.TXT", true},
        {"C:\\SUB\\FILE.TXT", "C:\\LINK\\FILE.TXT", true},
        {"C:\\SUB\\FILE.TXT", "C:\\SUB\\ALIAS.TXT", true},
        {"C:\\SUB", "C:\\LINK", true},
        {"C:\\SUB\\FILE.TXT", "C:\\SUB\\OTHER.TXT", false},
        {"C:\\SUB\\FILE.TXT", "C:\\SUB\\NONE.TXT", false},
        {"C:\\SUB\\FILE.TXT", "D:\\FILE.TXT", false},
    };
    for (const row& r : cases) EXPECT_EQ(dos::same_file(r.a, r.b), r.same) << r.a << " " << r.b;
}

// ---- Child programs --------------------------------------------------------

struct child_programs : platform_files {
    // The execute bit is needed: without it the start fails as for PLAIN.TXT in the first test
    // below.
    void script(const std::string& relative, const std::string& body) {
        folder.write(relative, "#!/bin/sh\n" + body);
        fs::permissions(folder.path(relative), fs::perms::owner_all);
    }
    // Runs a program that is expected to start and returns its whole output. args[0] is the name
    // that the program is called by, not its first parameter. A failed start is noted with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::string captured(const char* path, const std::vector<std::string>& args, dos::child_result* result) {
        std::string output;
        int error_number = 0;
        // The callback gets a pointer and a size, and appending by size keeps null bytes, which
        // the output of `env -0` contains.
        int status = dos::run_program_captured(
            path, args, [&](const char* data, std::size_t size) { output.append(data, size); }, result,
            &error_number);
        EXPECT_EQ(status, 0) << path << " errno " << error_number;
        return output;
    }
};

TEST_F(child_programs, programs_that_cannot_start) {
    folder.write("c/PLAIN.TXT", "not a program");
    folder.write("c/GARBAGE.EXE", "\x01\x02 not a program either");
    fs::permissions(folder.path("c/GARBAGE.EXE"), fs::perms::owner_all);
    fs::create_directories(folder.path("c/DIR.EXE"));
    // A missing file, a missing folder and a directory give the same number, while a file without
    // the execute bit and one that the host cannot run each give their own. GARBAGE.EXE must fail
    // and not be handed to a shell, as execvp would do with it.
    struct row {
        const char* path;
        int error_number;
    } cases[] = {
        {"C:\\MISSING.EXE", 2}, {"C:\\NOPE\\RUN.EXE", 2}, {"C:\\DIR.EXE", 2}, {"C:\\PLAIN.TXT", 13},
        {"C:\\GARBAGE.EXE", 8},
    };
    for (const row& r : cases) {
        dos::child_result result{-5, -5};
        int error_number = 0;
        EXPECT_EQ(dos::run_program(r.path, {r.path}, &result, &error_number), -1) << r.path;
        EXPECT_EQ(error_number, r.error_number) << r.path;
        // Cleared so that the second call has to set the number itself; a value left by the first
        // would hide a missing one.
        error_number = 0;
        EXPECT_EQ(dos::run_program_captured(r.path, {r.path}, [](const char*, std::size_t) {}, &result,
                                            &error_number),
                  -1);
        EXPECT_EQ(error_number, r.error_number) << r.path;
    }
}

TEST_F(child_programs, output_arrives_in_order_with_the_exit_code) {
    // `"$@"` leaves out the program name, and the format is repeated for each parameter, so the
    // output is "one|two words|". The blank inside "two words" shows that parameters are passed on
    // whole and are not split again.
    script("c/TOOLS/PRINT.EXE", "printf 'ab\\ncd'\nprintf '%s|' \"$@\"\nprintf 'err' >&2\nexit 3\n");
    std::string seen;
    dos::child_result result{-1, -1};
    int error_number = 0;
    // Standard error is the parent's, not captured; held here so that the
    // test run shows none of the child's output.
    testing::internal::CaptureStderr();
    int status = dos::run_program_captured("c:\\tools\\print.exe", {"C:\\TOOLS\\PRINT.EXE", "one", "two words"},
                                           [&](const char* data, std::size_t size) { seen.append(data, size); },
                                           &result, &error_number);
    // The capture is ended before the ASSERT, which leaves the test on failure and would otherwise
    // leave standard error redirected.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "err");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(seen, "ab\ncdone|two words|");
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.termination, 0);

    // Without capture the child writes to the parent's own output.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    status = dos::run_program("C:\\TOOLS\\PRINT.EXE", {"PRINT"}, &result, &error_number);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "err");
    // There are no parameters this time, and printf then uses its format once with an empty value,
    // which gives the single "|".
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ab\ncd|");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(result.exit_code, 3);
}

TEST_F(child_programs, output_arrives_while_the_child_still_runs) {
    // The first line, then the child waits for the marker that the first
    // block's delivery leaves; it never ends without it.
    std::string marker = folder.path("c/SEEN");
    // The script waits at most 200 turns of 0.05 seconds, about ten seconds, and then ends with
    // code 9 and without its second line. A parent that held the output back until the end would
    // thus fail the test and not hang it.
    script("c/SLOW.EXE", "printf 'first\\r\\n'\ni=0\nwhile [ ! -e '" + marker +
                             "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                             "[ -e '" + marker + "' ] || exit 9\nprintf 'second\\r\\n'\n");
    std::vector<std::string> blocks;
    dos::child_result result{-1, -1};
    int error_number = 0;
    ASSERT_EQ(dos::run_program_captured("C:\\SLOW.EXE", {"C:\\SLOW.EXE"},
                                        [&](const char* data, std::size_t size) {
                                            blocks.emplace_back(data, size);
                                            // Runs for the second block as well, where it just
                                            // writes the marker again.
                                            folder.write("c/SEEN", "");
                                        },
                                        &result, &error_number),
              0);
    EXPECT_EQ(result.exit_code, 0);
    // The wait between the two lines is what separates them into two blocks. The CR LF arrives
    // unchanged: captured output is passed on raw and not translated as text mode would do.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], "first\r\n");
    EXPECT_EQ(blocks[1], "second\r\n");
}

TEST_F(child_programs, much_output_does_not_block) {
    script("c/LOTS.EXE", "i=0\nwhile [ $i -lt 2000 ]; do echo 0123456789012345678901234567890123456789; "
                         "i=$((i+1)); done\n");
    dos::child_result result{-1, -1};
    std::string output = captured("C:\\LOTS.EXE", {"C:\\LOTS.EXE"}, &result);
    // 2000 lines of 40 digits and a newline make 82000 bytes, more than the 65536 that a Linux
    // pipe holds by default. A parent that waited for the child's end before reading would wait
    // for ever.
    EXPECT_EQ(output.size(), 2000u * 41u);
    EXPECT_EQ(result.exit_code, 0);
}

TEST_F(child_programs, termination_tells_how_the_child_ended) {
    // A child that ends by itself has termination 0 and its own code, up to 255. One ended by a
    // signal has code 0, and termination tells INT (1) from TERM (2). If the signal did not end
    // the shell, `sleep 5` would run out and the script would end normally, which the termination
    // check would notice.
    struct row {
        const char* body;
        int exit_code, termination;
    } cases[] = {
        {"exit 0\n", 0, 0},
        {"exit 255\n", 255, 0},
        {"kill -INT $$\nsleep 5\n", 0, 1},
        {"kill -TERM $$\nsleep 5\n", 0, 2},
    };
    for (const row& r : cases) {
        script("c/END.EXE", r.body);
        dos::child_result result{-1, -1};
        int error_number = 0;
        ASSERT_EQ(dos::run_program("C:\\END.EXE", {"C:\\END.EXE"}, &result, &error_number), 0) << r.body;
        EXPECT_EQ(result.exit_code, r.exit_code) << r.body;
        EXPECT_EQ(result.termination, r.termination) << r.body;
    }
}

TEST_F(child_programs, the_child_runs_in_the_dos_current_directory) {
    script("c/TOOLS/WHERE.EXE", "pwd -P\nprintf '%s' \"$DOSHOST_PROGRAM\"\n");
    fs::create_directories(folder.path("disks/disk1/Sub"));
    ASSERT_EQ(dos::change_directory("A:\\SUB"), 0);
    // change_directory sets the directory of A: but not the current drive, so both calls are
    // needed before the child starts in A:\SUB.
    dos::select_drive(0);
    dos::child_result result{};
    // The program is started by its full path but called C:WHERE.EXE; the child must see the
    // latter in DOSHOST_PROGRAM.
    std::string output = captured("C:\\TOOLS\\WHERE.EXE", {"C:WHERE.EXE"}, &result);
    // `pwd -P` prints the path with links resolved, so the expected path is made canonical too;
    // the temporary folder may itself lie behind a link.
    EXPECT_EQ(output, fs::canonical(folder.path("disks/disk1/Sub")).string() + "\nC:WHERE.EXE");
}

// The hand-down as the child saw it, put into this process's environment.
void take_environment(const std::string& nul_separated) {
    // Entries are divided by null bytes because a value may hold line breaks, which could not be
    // told from the end of an entry otherwise.
    std::size_t at = 0;
    while (at < nul_separated.size()) {
        std::size_t end = nul_separated.find('\0', at);
        // Takes in a last entry that has no null byte after it.
        if (end == std::string::npos) end = nul_separated.size();
        std::string entry = nul_separated.substr(at, end - at);
        std::size_t equals = entry.find('=');
        // Only names that begin with DOSHOST_ are taken, so the rest of this process's environment
        // stays as it was. The split is at the first "=", and any later ones remain part of the
        // value.
        if (equals != std::string::npos && entry.rfind("DOSHOST_", 0) == 0)
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        at = end + 1;
    }
}

TEST_F(child_programs, the_child_inherits_the_machine) {
    script("c/ENV.EXE", "exec env -0\n");
    folder.write("disks/disk2/DISK2.TXT", "second");
    fs::create_directories(folder.path("c/Work"));
    // Puts disk2 into A: before the child starts. Reading A:\DISK2.TXT at the end works only if
    // the inserted disk was handed down as well.
    host::swap_media();
    ASSERT_EQ(dos::change_directory("C:\\WORK"), 0);
    dos::select_drive(0);
    setenv("DOSHOST_CWD_Q", "\\STALE", 1);  // from our own parent; not passed on

    dos::child_result result{};
    std::string environment = captured("C:\\ENV.EXE", {"A:\\ENV.EXE"}, &result);
    unsetenv("DOSHOST_CWD_Q");
    EXPECT_EQ(environment.find("DOSHOST_CWD_Q="), std::string::npos);
    take_environment(environment);
    EXPECT_STREQ(getenv("DOSHOST_PROGRAM"), "A:\\ENV.EXE");

    // Loads a different machine in between, with C: on the folder d and no other drive, so
    // whatever is right afterwards must have come from the environment.
    unit::load_machine(folder, "[drives]\nC = d\n");
    std::string error;
    ASSERT_EQ(host::load_inherited_machine(&error), 0) << error;
    // The name handed down wins over the host path given here.
    EXPECT_EQ(host::own_dos_path("/elsewhere/env"), "A:\\ENV.EXE");
    EXPECT_EQ(dos::current_drive(), 0);
    EXPECT_EQ(current_directory_of(2), "C:\\WORK");
    EXPECT_EQ(read_all("A:\\DISK2.TXT"), "second");
    EXPECT_EQ(dos::free_bytes(3), 12345u);
    // What take_environment sets lasts as long as the process, so these names are removed again
    // before later tests run.
    for (const char* name : {"DOSHOST_MACHINE_TEXT", "DOSHOST_MACHINE_BASE", "DOSHOST_MEDIA", "DOSHOST_DRIVE",
                             "DOSHOST_CWD_A", "DOSHOST_CWD_C", "DOSHOST_CWD_D"})
        unsetenv(name);
}

TEST_F(child_programs, replace_program_puts_the_child_in_place) {
    script("c/NEXT.EXE", "pwd -P > \"$1\"\nprintf '%s' \"$DOSHOST_PROGRAM\" >> \"$1\"\nexit 7\n");
    fs::create_directories(folder.path("c/Here"));
    ASSERT_EQ(dos::change_directory("C:\\HERE"), 0);
    std::string report = folder.path("report.txt");
    // replace_program does not return when it works, so it has to run in a forked copy to let the
    // test go on.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dos::replace_program("C:\\NEXT.EXE", {"C:\\NEXT.EXE", report});
        // Reached only if the replacement failed; 99 differs from the script's 7. _exit leaves
        // without running the exit handlers or writing out the buffers that the copy shares with
        // the test program.
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(folder.read("report.txt"), fs::canonical(folder.path("c/Here")).string() + "\nC:\\NEXT.EXE");

    std::string before = fs::current_path().string();
    EXPECT_EQ(dos::replace_program("C:\\MISSING.EXE", {"C:\\MISSING.EXE"}), -1) << "the program goes on";
    folder.write("c/BROKEN.EXE", "no interpreter");
    fs::permissions(folder.path("c/BROKEN.EXE"), fs::perms::owner_all);
    // The host refuses this file only when it is asked to start it, so a host folder that was
    // changed for the start has to be changed back afterwards.
    EXPECT_EQ(dos::replace_program("C:\\BROKEN.EXE", {"C:\\BROKEN.EXE"}), -1);
    EXPECT_EQ(fs::current_path().string(), before) << "a failed replace leaves the host folder as it was";
}

}  // namespace
