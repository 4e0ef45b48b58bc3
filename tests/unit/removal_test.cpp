// Stand-alone removal with its refusals, the saved-state files of a suite
// install, and the start batch file.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/media/media.h"
#include "tests/unit/fault_support.h"
#include "tests/unit/unit_support.h"

namespace fs = std::filesystem;

namespace {

// Removal goes ahead only for a folder whose TULO.INI says this. The same file with standalone =
// false is refused with -1, see refuses_what_is_no_stand_alone_copy.
const char* const standalone_ini = "[system]\r\nstandalone = true\r\n";

// The host folder's c subfolder plays drive C:, so C:\TRV in the code under test is c/TRV for the
// host checks. Input reaches that code through the globals product and destination_dir. Results
// come back as return values, files, log lines and the status window.
struct removal : unit::installer_screen {
    void SetUp() override {
        unit::installer_screen::SetUp();
        // Tests look for log lines and some expect a count of zero, so each one has to start with
        // an empty log that is switched on.
        log_reset();
        log_enable();
        product = product_settings{};
        copy_text(product.batch_name, path_size, "TRV.BAT");
        copy_text(product.state_pattern, path_size, "STATE\\*.STA");
        copy_text(destination_dir, path_size, "C:\\TRV");
    }
    void TearDown() override {
        // These globals outlive the fixture object. Without the reset, a later test would inherit
        // this one's destination and patterns.
        product = product_settings{};
        destination_dir[0] = '\0';
        log_reset();
        unit::installer_screen::TearDown();
    }
    // symlink_status looks at the link itself. Following it would report a dangling link as
    // absent, and a test would miss one that removal had left behind. The error_code overload
    // makes a failed lookup count as absent instead of throwing.
    bool exists(const std::string& relative) const {
        std::error_code ignored;
        return fs::exists(fs::symlink_status(folder.path(relative), ignored));
    }
    // The names left in a host folder, sorted.
    std::vector<std::string> left_in(const std::string& relative) const {
        // Lists one level only. The folder itself must exist, since directory_iterator throws
        // otherwise. If it is a link, the target's names are listed.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path(relative)))
            names.push_back(entry.path().filename().string());
        // The order of directory_iterator is unspecified, so the lists could not be compared
        // without sorting.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file made read-only, hidden or system the DOS way.
    void write_with_attributes(const std::string& relative, const char* dos_path, unsigned attributes) {
        // The file has to exist before it can be given attributes. The ASSERT on the next line
        // leaves only this helper, so after a failure the calling test still runs on.
        folder.write(relative, "x");
        ASSERT_EQ(dos::set_attributes(dos_path, attributes), 0) << dos_path;
    }
    // The status window's text row without its frame.
    static std::string status_line() {
        std::string row = unit::screen_row(23);
        // The UTF-8 bytes of the double vertical frame line, three bytes for one screen column.
        // That is why the code cuts by edge.size() and not by one character.
        const std::string edge = "\xE2\x95\x91";
        if (row.rfind(edge, 0) == 0) row.erase(0, edge.size());
        // The size test comes first because row.size() - edge.size() would wrap around on a
        // shorter row. Blanks are then cut only at the right end, so a message keeps its indent: "
        // Creating Batch File..." retains its three leading blanks.
        if (row.size() >= edge.size() && row.compare(row.size() - edge.size(), edge.size(), edge) == 0)
            row.erase(row.size() - edge.size());
        while (!row.empty() && row.back() == ' ') row.pop_back();
        return row;
    }
    // Compares whole entries, so the expected text must be the complete log line.
    static bool logged(const std::string& line) {
        for (int i = 0; i < log_count(); ++i)
            if (line == log_entry(i)) return true;
        return false;
    }
};

// ---- Removal -----------------------------------------------------------------

TEST_F(removal, whole_tree_goes_and_links_are_removed_as_links) {
    folder.write("c/TRV/TULO.INI", standalone_ini);
    folder.write("c/TRV/KERNEL.EXE", "kernel");
    write_with_attributes("c/TRV/README.TXT", "C:\\TRV\\README.TXT", dos::attr_read_only);
    // DOS refuses to delete read-only files and a directory search passes over hidden and system
    // ones unless asked. Removal must deal with both or this file stays.
    write_with_attributes("c/TRV/IO.SYS", "C:\\TRV\\IO.SYS",
                          dos::attr_read_only | dos::attr_hidden | dos::attr_system);
    // Two nested folders: each can go only after everything in it has gone, so the walk has to
    // work from the bottom up.
    folder.write("c/TRV/STATE/SUB/DEEP/LAST.STA", "deep");
    fs::create_directories(folder.path("c/TRV/DOWNLOAD"));
    // Removing the copy takes this file too, whereas delete_state_files leaves a read-only state
    // file alone.
    write_with_attributes("c/TRV/STATE/LOCKED.STA", "C:\\TRV\\STATE\\LOCKED.STA", dos::attr_read_only);
    // Links that point out of the copy: to a directory and to a file.
    folder.write("c/KEEP/MINE.TXT", "the user's");
    fs::create_symlink(folder.path("c/KEEP"), folder.path("c/TRV/DOCUMENT"));
    fs::create_symlink(folder.path("c/KEEP/MINE.TXT"), folder.path("c/TRV/STATE/MINE.LNK"));

    EXPECT_EQ(remove_standalone_copy(), 0);

    // A successful removal empties the copy's folder but leaves the folder itself, which other
    // tests then take away with dos::remove_directory.
    EXPECT_TRUE(left_in("c/TRV").empty()) << left_in("c/TRV").size() << " entries left";
    EXPECT_EQ(folder.read("c/KEEP/MINE.TXT"), "the user's");
    char current[path_size];
    // Drive numbers count from 0 for A:, so 2 is C:. The ASSERT keeps the next check from reading
    // an unfilled buffer.
    ASSERT_EQ(dos::get_current_directory(2, current, sizeof current), 0);
    EXPECT_STREQ(current, "C:\\") << "no directory to be removed stays current";
    EXPECT_EQ(status_line(), "") << "the status window is cleared";
}

// Each kind of link in a copy goes as a link, also those that DOS cannot
// follow: what it points to stays as it was, nothing below a folder link is
// walked, and the copy's folder is left empty for its removal.
TEST_F(removal, every_link_in_the_copy_goes_as_a_link) {
    struct link_case {
        const char* name;
        const char* link;  // below c/TRV
        // A string and not a pointer, because most targets are host paths put together at run
        // time.
        std::string target;
    };
    // Relative targets are resolved from the folder holding the link: from c/TRV/SYSTEM,
    // ../../KEEP is c/KEEP and .. is c/TRV itself. A walk that followed the latter would come back
    // to where it started.
    const link_case cases[] = {
        {"a folder link inside the drive", "DOCUMENT", folder.path("c/KEEP")},
        {"a relative folder link", "SYSTEM/KEEP", "../../KEEP"},
        {"a file link", "STATE/MINE.LNK", folder.path("c/KEEP/MINE.TXT")},
        {"a link to the copy's own folder", "SYSTEM/UP", ".."},
        {"a dangling link", "STATE/GONE.LNK", folder.path("c/NOWHERE")},
        {"a folder link out of the drive", "OUT", folder.path("outside")},
        {"a file link out of the drive", "OUTFILE.TXT", folder.path("outside/SECRET.TXT")},
        {"a link to itself", "LOOP", "LOOP"},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous pass left, even a failed one. fs::remove_all deletes links
        // without following them, so KEEP and outside are not touched by it.
        fs::remove_all(folder.path("c/TRV"));
        folder.write("c/KEEP/MINE.TXT", "the user's");
        // An empty folder shows a walk that strays through the link and removes directories, which
        // the check of MINE.TXT alone would not.
        fs::create_directories(folder.path("c/KEEP/EMPTY"));
        folder.write("outside/SECRET.TXT", "not on any drive");
        folder.write("c/TRV/TULO.INI", standalone_ini);
        folder.write("c/TRV/SYSTEM/VGA.DRV", "vga");
        fs::create_directories(folder.path("c/TRV/STATE"));
        // Made last, since the folder that holds the link must already exist.
        fs::create_symlink(c.target, folder.path(std::string("c/TRV/") + c.link));

        EXPECT_EQ(remove_standalone_copy(), 0);
        // DOS removes only empty directories, so any entry left over keeps c/TRV in place and the
        // next check fails.
        dos::remove_directory(destination_dir);

        EXPECT_FALSE(exists("c/TRV")) << (exists("c/TRV") ? left_in("c/TRV").front() : "");
        EXPECT_EQ(folder.read("c/KEEP/MINE.TXT"), "the user's");
        EXPECT_TRUE(exists("c/KEEP/EMPTY"));
        EXPECT_EQ(folder.read("outside/SECRET.TXT"), "not on any drive");
    }
}

// DOS deletes the entries of a read-only folder; the host would refuse
// them to any user but root.
TEST_F(removal, read_only_folders_in_the_copy_are_emptied_and_removed) {
    folder.write("c/TRV/TULO.INI", standalone_ini);
    folder.write("c/TRV/LOCKED/FILE.TXT", "x");
    folder.write("c/TRV/LOCKED/DEEP/FILE.TXT", "x");
    fs::create_symlink(folder.path("c/NOWHERE"), folder.path("c/TRV/LOCKED/GONE.LNK"));
    // Locked only after the contents are in place. Read and search permission without write lets
    // the owner list a folder but not delete its entries.
    for (const char* locked : {"c/TRV/LOCKED/DEEP", "c/TRV/LOCKED", "c/TRV"})
        fs::permissions(folder.path(locked), fs::perms::owner_read | fs::perms::owner_exec);

    // Root ignores permission bits, so the work has to run without its rights for the test to mean
    // anything. The status is zero only if both the removal and the deletion of the emptied folder
    // succeed.
    int status = unit::run_unprivileged(folder.root, [] {
        if (remove_standalone_copy() != 0) return 1;
        return dos::remove_directory(destination_dir);
    });

    EXPECT_EQ(status, 0);
    EXPECT_FALSE(exists("c/TRV"));
}

// A copy's folder that is itself a link goes as a link: the folder it
// points to is the user's and stays whole.
TEST_F(removal, a_copy_that_is_a_link_goes_as_a_link) {
    folder.write("c/REAL/TULO.INI", standalone_ini);
    folder.write("c/REAL/KERNEL.EXE", "kernel");
    fs::create_directories(folder.path("c/REAL/STATE"));
    // The relative target is resolved from c/, so C:\TRV leads to c/REAL and its TULO.INI is found
    // through the link.
    fs::create_symlink("REAL", folder.path("c/TRV"));

    EXPECT_EQ(remove_standalone_copy(), 0);
    dos::remove_directory(destination_dir);

    EXPECT_FALSE(exists("c/TRV"));
    EXPECT_EQ(left_in("c/REAL"), (std::vector<std::string>{"KERNEL.EXE", "STATE", "TULO.INI"}));
}

TEST_F(removal, refuses_what_is_no_stand_alone_copy) {
    struct refusal {
        const char* name;
        const char* destination;
        const char* ini_file;  // relative to c/, null for none
        const char* ini;
        const char* survivor;  // a file below c/ that must stay
    };
    // The first three have a valid stand-alone TULO.INI, so only the location can cause the
    // refusal: C:\TRV\.. comes down to C:\. The fourth fails on the setting, the fifth on having
    // no TULO.INI.
    const refusal cases[] = {
        {"the drive's root", "C:\\", "TULO.INI", standalone_ini, "c/TULO.INI"},
        {"the drive alone", "C:", "TULO.INI", standalone_ini, "c/TULO.INI"},
        {"the root through dots", "C:\\TRV\\..", "TRV/TULO.INI", standalone_ini, "c/TRV/TULO.INI"},
        {"the suite's directory", "C:\\ZELWYN", "ZELWYN/TULO.INI", "[system]\r\nstandalone = false\r\n",
         "c/ZELWYN/TULO.INI"},
        {"no installation at all", "C:\\DATA", nullptr, nullptr, "c/DATA/LETTER.DOC"},
    };
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.name);
        log_reset();
        log_enable();
        folder.write("c/DATA/LETTER.DOC", "letter");
        if (r.ini_file) folder.write(std::string("c/") + r.ini_file, r.ini);
        copy_text(destination_dir, path_size, r.destination);

        EXPECT_EQ(remove_standalone_copy(), -1);

        EXPECT_TRUE(exists(r.survivor));
        EXPECT_TRUE(exists("c/DATA/LETTER.DOC"));
        // The log names the destination as it was given, dots included, not the resolved path.
        EXPECT_TRUE(logged(std::string("Removal refused: ") + r.destination));
    }
}

// Calling remove_tree directly does nothing but log a refusal, even for C:\TRV with its valid
// TULO.INI. The walk works only as part of remove_standalone_copy.
TEST_F(removal, tree_walk_alone_is_refused) {
    folder.write("c/TRV/TULO.INI", standalone_ini);
    folder.write("c/DATA/LETTER.DOC", "letter");
    for (const char* directory : {"C:\\DATA", "C:\\TRV", "C:\\"}) {
        remove_tree(directory);
        EXPECT_TRUE(logged(std::string("Removal refused: ") + directory)) << directory;
    }
    EXPECT_TRUE(exists("c/DATA/LETTER.DOC"));
    EXPECT_TRUE(exists("c/TRV/TULO.INI"));
}

// ---- Saved-state files ------------------------------------------------------------

TEST_F(removal, state_files_matching_the_pattern_are_deleted) {
    folder.write("c/TRV/STATE/MAIN.STA", "1");
    folder.write("c/TRV/STATE/MAIL.STA", "2");
    folder.write("c/TRV/STATE/NOTES.TXT", "3");
    // Matches *.STA but lies outside STATE, so it shows that the folder part of the pattern counts
    // too.
    folder.write("c/TRV/MAIN.STA", "not in STATE");
    write_with_attributes("c/TRV/STATE/LOCKED.STA", "C:\\TRV\\STATE\\LOCKED.STA", dos::attr_read_only);

    delete_state_files();

    // LOCKED.STA matches the pattern but survives because it is read-only.
    EXPECT_EQ(left_in("c/TRV/STATE"), (std::vector<std::string>{"LOCKED.STA", "NOTES.TXT"}));
    EXPECT_TRUE(exists("c/TRV/MAIN.STA"));
}

// The state files are looked for and deleted in the copy only: a pattern
// that leaves it is skipped and logged, a STATE folder that is a link is
// not reached through, and a link in STATE goes as a link.
TEST_F(removal, state_files_never_reach_past_the_copy) {
    struct state_case {
        const char* name;
        const char* pattern;
        // Runs after the standard tree is built and before the deletion, to change the tree for
        // this case.
        std::function<void()> arrange;
        std::vector<std::string> left_in_state;  // what c/TRV/STATE holds after
        std::vector<std::string> left_in_data;   // what c/DATA holds after
        const char* log;                         // null: nothing logged
    };
    // Joined to C:\TRV, the first pattern would name C:\DATA\*.STA. For a refused pattern the log
    // quotes the pattern itself, not the files it would match.
    const state_case cases[] = {
        {"a pattern that climbs out", "..\\DATA\\*.STA", [] {}, {"MAIN.STA"}, {"MAIN.STA"},
         "Unsafe name skipped: ..\\DATA\\*.STA"},
        {"a pattern with a drive", "C:\\DATA\\*.STA", [] {}, {"MAIN.STA"}, {"MAIN.STA"},
         "Unsafe name skipped: C:\\DATA\\*.STA"},
        {"a STATE folder that is a link",
         "STATE\\*.STA",
         [this] {
             // The real folder must go first, as a link cannot be made under a name in use.
             fs::remove_all(folder.path("c/TRV/STATE"));
             fs::create_symlink("../DATA", folder.path("c/TRV/STATE"));
         },
         {"MAIN.STA"},  // seen through the link: c/DATA
         {"MAIN.STA"},
         "Unsafe name skipped: STATE\\*.STA"},
        {"a dangling link, a link out of the drive and a link to a file elsewhere",
         "STATE\\*.STA",
         [this] {
             // None of the three targets may be touched, yet all three links must go along with
             // the ordinary MAIN.STA, which leaves STATE empty.
             fs::create_symlink(folder.path("c/NOWHERE.STA"), folder.path("c/TRV/STATE/GONE.STA"));
             fs::create_symlink(folder.path("outside/OUT.STA"), folder.path("c/TRV/STATE/OUT.STA"));
             fs::create_symlink(folder.path("c/DATA/MAIN.STA"), folder.path("c/TRV/STATE/LINK.STA"));
         },
         {},
         {"MAIN.STA"},
         nullptr},
    };
    for (const state_case& c : cases) {
        SCOPED_TRACE(c.name);
        log_reset();
        log_enable();
        fs::remove_all(folder.path("c/TRV"));
        fs::remove_all(folder.path("c/DATA"));
        folder.write("c/TRV/STATE/MAIN.STA", "1");
        folder.write("c/DATA/MAIN.STA", "the user's");
        folder.write("outside/OUT.STA", "outside every drive");
        copy_text(product.state_pattern, path_size, c.pattern);
        c.arrange();

        delete_state_files();

        EXPECT_EQ(left_in("c/TRV/STATE"), c.left_in_state);
        EXPECT_EQ(left_in("c/DATA"), c.left_in_data);
        EXPECT_EQ(folder.read("c/DATA/MAIN.STA"), "the user's");
        EXPECT_EQ(folder.read("outside/OUT.STA"), "outside every drive");
        if (c.log) {
            EXPECT_TRUE(logged(c.log)) << c.log;
        } else {
            // Links inside STATE are deleted as normal matches, so no unsafe name is reported for
            // them.
            EXPECT_EQ(log_count(), 0);
        }
    }
}

// ---- Start batch file -------------------------------------------------------------

TEST_F(removal, start_batch_file_name_that_leaves_the_copy_is_skipped) {
    folder.write("c/AUTOEXEC.BAT", "the user's");
    fs::create_directories(folder.path("c/TRV"));
    // These leave the copy by a parent step, from the root, or through a drive prefix. The last
    // two are DOS devices, and a device name stays one with an extension, so NUL.BAT is no file
    // either.
    for (const char* name : {"..\\AUTOEXEC.BAT", "\\AUTOEXEC.BAT", "C:AUTOEXEC.BAT", "CON", "NUL.BAT"}) {
        SCOPED_TRACE(name);
        log_reset();
        log_enable();
        copy_text(product.batch_name, path_size, name);
        write_start_batch();
        EXPECT_EQ(folder.read("c/AUTOEXEC.BAT"), "the user's");
        EXPECT_TRUE(left_in("c/TRV").empty());
        EXPECT_TRUE(logged(std::string("Unsafe name skipped: ") + name));
    }
    // No name at all: nothing written, and no name to call unsafe.
    log_reset();
    log_enable();
    // Both names are emptied, so the two calls below must each return without writing, deleting or
    // logging.
    product.batch_name[0] = '\0';
    product.state_pattern[0] = '\0';
    write_start_batch();
    delete_state_files();
    EXPECT_TRUE(left_in("c/TRV").empty());
    EXPECT_EQ(log_count(), 0);
}

TEST_F(removal, start_batch_file_bytes) {
    struct batch_case {
        const char* name;
        const char* destination;
        const char* host_file;
        const char* bytes;
    };
    // The destination is split into a drive line and a CD line: C:\APPS\NET\TRV gives C: and then
    // CD \APPS\NET\TRV, since CD alone does not change the current drive. Each line ends in CR LF,
    // the last one included.
    const batch_case cases[] = {
        {"the usual directory", "C:\\PRODUCT", "c/PRODUCT/TRV.BAT",
         "@ECHO OFF\r\nC:\r\nCD \\PRODUCT\r\nKERNEL /NOMEM\r\n"},
        {"a nested directory", "C:\\APPS\\NET\\TRV", "c/APPS/NET/TRV/TRV.BAT",
         "@ECHO OFF\r\nC:\r\nCD \\APPS\\NET\\TRV\r\nKERNEL /NOMEM\r\n"},
    };
    for (const batch_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(fs::path(folder.path(c.host_file)).parent_path());
        // Were the old file overwritten without being cut to length, its tail would follow the new
        // text and the byte comparison would fail.
        folder.write(c.host_file, "an older batch file that is longer than the new one\r\n\r\n\r\n");
        copy_text(destination_dir, path_size, c.destination);
        write_start_batch();
        EXPECT_EQ(folder.read(c.host_file), c.bytes);
        EXPECT_EQ(status_line(), "");
    }
}

TEST_F(removal, start_batch_file_that_cannot_be_made_leaves_the_status_line) {
    // This folder is never created, and write_start_batch does not create it either. The message
    // put up before the attempt then stays, while a successful write clears it.
    copy_text(destination_dir, path_size, "C:\\GONE");
    write_start_batch();
    EXPECT_FALSE(exists("c/GONE"));
    EXPECT_EQ(status_line(), "   Creating Batch File...");
}

}  // namespace
