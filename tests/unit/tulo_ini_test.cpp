// TULO.INI of the destination: the installation check, the update after an
// installation, the unknown-driver check with its questions, and the reset.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/dialogues/dialogues.h"
#include "install/flow/flow.h"
#include "install/sysconfig/sysconfig.h"
#include "tests/unit/fault_support.h"
#include "tests/unit/unit_support.h"

using unit::feed_keys;
using unit::main_row_text;

namespace {

// Runs the TULO.INI routines against real files in a temporary folder that stands in for drive C,
// and judges them by return code, file contents, log entries and screen rows. SetUp fills the
// globals the routines read: product, destination_dir and tulo_check. A test then writes an INI
// file, queues any keys before the call that will ask for them, and calls one routine.
// Table-driven tests share one folder, log and window across their cases, so a loop must clear
// whatever an earlier case could leave behind. The last tests inject write failures and check
// which settings survive on disk.
struct tulo_ini : unit::installer_screen {
    void SetUp() override {
        unit::installer_screen::SetUp();
        std::filesystem::create_directories(folder.path("c/TRV"));
        log_reset();
        log_enable();
        product = product_settings{};
        copy_text(product.name, path_size, "Tarsivo");
        copy_text(product.version, path_size, "1.6");
        copy_text(product.version_key, path_size, "version");
        copy_text(product.version_section, path_size, "trv");
        copy_text(product.startup_program, path_size, "TRV.EXE");
        // The driver tests rely on these lists. INI values such as vga.drv match SYSTEM\VGA.DRV,
        // so the folder part and the case of letters do not count. SUITE.DRV is listed here too,
        // yet the driver check is expected to report it as unknown.
        product.sets[set_video_drivers].names = {"SYSTEM\\VGA.DRV", "SYSTEM\\EGA.DRV"};
        product.sets[set_printer_drivers].names = {"SYSTEM\\LASER.PRN"};
        product.sets[set_mouse_drivers].names = {"SYSTEM\\MOUSE.DRV"};
        product.sets[set_suite].names = {"SYSTEM\\SUITE.DRV"};
        product.sets[set_fifth].names = {"SYSTEM\\COMM.DRV"};
        product.sets[set_sixth].names = {"SYSTEM\\KBD.DRV"};
        copy_text(destination_dir, path_size, "C:\\TRV");
        // The check's result is a global that outlives a test, so it starts empty here; otherwise
        // a version found by one test could satisfy another.
        tulo_check = tulo_check_result{};
    }
    // Undoes the globals before the base class closes the screen, so that tests in other fixtures
    // do not inherit this product or destination.
    void TearDown() override {
        product = product_settings{};
        destination_dir[0] = '\0';
        log_reset();
        unit::installer_screen::TearDown();
    }

    void write_ini(const std::string& text) const { folder.write("c/TRV/TULO.INI", text); }
    std::string read_ini() const { return folder.read("c/TRV/TULO.INI"); }
    bool exists(const std::string& relative) const {
        return std::filesystem::exists(folder.path(relative));
    }

    // Returns matching entries in log order. Searching backwards from position 0 can match at the
    // very start only, so an entry with the prefix further inside is not counted.
    static std::vector<std::string> log_with_prefix(const std::string& prefix) {
        std::vector<std::string> found;
        for (int i = 0; i < log_count(); ++i)
            if (std::string(log_entry(i)).rfind(prefix, 0) == 0) found.push_back(log_entry(i));
        return found;
    }

    // The main window's rows, for finding the indented driver list.
    static std::vector<std::string> main_rows() {
        std::vector<std::string> rows;
        // The main window is 14 rows high with its frame, which leaves these 12 rows of text.
        for (int row = 0; row < 12; ++row) rows.push_back(main_row_text(row));
        return rows;
    }
    // Tells whether a routine stayed silent. Rows arrive without trailing blanks, so a row of
    // spaces counts as empty.
    static bool main_window_blank() {
        for (const std::string& row : main_rows())
            if (!row.empty()) return false;
        return true;
    }
};

// ---- check_tulo_ini ---------------------------------------------------------

TEST_F(tulo_ini, check_reads_standalone_kernel_and_version) {
    struct check_case {
        const char* name;
        const char* ini;
        bool kernel;
        // True is -1 here, while kernel_present uses 1 for true. Comparing either field with the
        // other's value would fail.
        int16_t standalone;
        int16_t kernel_present;
        const char* version;
        const char* log;
    };
    // The standalone value counts as true for "true", "TRUE" and plain "t", but not for "yes". The
    // version is looked up in the section named by product.version_section, which is why the one
    // under [ui] yields an empty string. The expected log text then ends in a space.
    const check_case cases[] = {
        {"stand-alone copy with a version", "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.5\r\n",
         false, -1, 0, "1.5", "check_tulo_ini:  standalone -1, compatible 0, version 1.5"},
        {"suite with its kernel", "[system]\r\nwindowed = 1\r\n", true, 0, 1, "",
         "check_tulo_ini:  standalone 0, compatible 1, version "},
        {"headers and keys in other case", "[SYSTEM]\r\nStandalone = TRUE\r\n[TRV]\r\nVersion = 1.6a\r\n",
         false, -1, 0, "1.6a", "check_tulo_ini:  standalone -1, compatible 0, version 1.6a"},
        {"standalone yes is not true", "[system]\r\nstandalone = yes\r\n", false, 0, 0, "",
         "check_tulo_ini:  standalone 0, compatible 0, version "},
        {"version in another section is not seen", "[system]\r\nstandalone = t\r\n[ui]\r\nversion = 9\r\n",
         false, -1, 0, "", "check_tulo_ini:  standalone -1, compatible 0, version "},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_ini(c.ini);
        // The folder is shared by the cases, so the kernel file written for the suite case would
        // otherwise still be found by the three cases after it.
        std::filesystem::remove(folder.path("c/TRV/KERNEL.EXE"));
        if (c.kernel) folder.write("c/TRV/KERNEL.EXE", "MZ");
        log_reset();
        log_enable();
        ASSERT_EQ(check_tulo_ini(), 0);
        EXPECT_EQ(tulo_check.standalone, c.standalone);
        EXPECT_EQ(tulo_check.kernel_present, c.kernel_present);
        EXPECT_STREQ(tulo_check.found_version, c.version);
        // One entry per check is part of the expectation, which is why the log is emptied just
        // before the call.
        ASSERT_EQ(log_count(), 1);
        EXPECT_STREQ(log_entry(0), c.log);
        EXPECT_EQ(read_ini(), c.ini);  // only read, never rewritten
    }
}

// A second check must overwrite the first one's result. The file is found, so the return is 0, but
// standalone falls back to 0 and the version to an empty string instead of staying "1.5".
TEST_F(tulo_ini, check_of_a_marker_only_file_after_a_check_that_found_a_version) {
    write_ini("[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.5\r\n");
    ASSERT_EQ(check_tulo_ini(), 0);
    ASSERT_STREQ(tulo_check.found_version, "1.5");

    // What the clean-up of an aborted extraction leaves: a key outside every
    // section, which nothing sees.
    std::filesystem::create_directories(folder.path("c/ABORTED"));
    folder.write("c/ABORTED/TULO.INI", "standalone = true\r\n");
    copy_text(destination_dir, path_size, "C:\\ABORTED");
    ASSERT_EQ(check_tulo_ini(), 0);
    EXPECT_EQ(tulo_check.standalone, 0);
    EXPECT_STREQ(tulo_check.found_version, "");
    EXPECT_EQ(tulo_check.kernel_present, 0);
}

// A missing file gives -1 and leaves the earlier result and the log alone. The fields are preset
// to values that differ from their defaults, so a routine that cleared them first would be caught.
TEST_F(tulo_ini, check_without_a_file_changes_nothing) {
    tulo_check.standalone = -1;
    tulo_check.kernel_present = 1;
    copy_text(tulo_check.found_version, path_size, "1.2");
    EXPECT_EQ(check_tulo_ini(), -1);
    EXPECT_EQ(tulo_check.standalone, -1);
    EXPECT_EQ(tulo_check.kernel_present, 1);
    EXPECT_STREQ(tulo_check.found_version, "1.2");
    EXPECT_EQ(log_count(), 0);
}

TEST_F(tulo_ini, check_cuts_a_version_longer_than_its_field) {
    std::string long_version(140, '7');
    write_ini("[trv]\r\nversion = " + long_version + "\r\n");
    ASSERT_EQ(check_tulo_ini(), 0);
    // The last place in the field is kept for the terminating zero, so path_size - 1 of the 140
    // digits remain.
    EXPECT_EQ(std::string(tulo_check.found_version), long_version.substr(0, path_size - 1));
}

// ---- update_tulo_ini ---------------------------------------------------------

TEST_F(tulo_ini, update_writes_the_keys_in_place_and_appends_the_missing_ones) {
    // With standalone 0, neither the standalone key nor "exec on startup" is touched; the version,
    // continueSetup and setupMode are written either way.
    struct update_case {
        const char* name;
        int continue_setup;
        int16_t setup_mode;
        int standalone;
        const char* before;
        const char* after;
    };
    // An existing key keeps its position and a missing one goes to the end of its section: in the
    // first case setupMode lands after continueSetup and before [ui]. A missing section goes to
    // the end of the file, so the last case exposes the order of the writes: version first, then
    // the three [system] keys, then the startup program. Text ahead of the first section is
    // preserved.
    const update_case cases[] = {
        {"stand-alone after new video drivers", 1, 4, 1,
         "[system]\r\nstandalone = false\r\ncontinueSetup = false\r\n[ui]\r\ncolour = 3\r\n",
         "[system]\r\nstandalone = true\r\ncontinueSetup = true\r\nsetupMode = 4\r\n"
         "[ui]\r\ncolour = 3\r\nexec on startup = TRV.EXE\r\n[trv]\r\nversion = 1.6\r\n"},
        {"into the suite leaves the stand-alone keys alone", 0, 0, 0,
         "[system]\r\nstandalone = false\r\n[ui]\r\nexec on startup = ZEL.EXE\r\n"
         "[trv]\r\nversion = 1.5\r\n",
         "[system]\r\nstandalone = false\r\ncontinueSetup = false\r\nsetupMode = 0\r\n"
         "[ui]\r\nexec on startup = ZEL.EXE\r\n[trv]\r\nversion = 1.6\r\n"},
        {"missing sections are appended in the order set", 1, -1, 1, "; kept ahead\r\n",
         "; kept ahead\r\n[trv]\r\nversion = 1.6\r\n[system]\r\ncontinueSetup = true\r\n"
         "setupMode = -1\r\nstandalone = true\r\n[ui]\r\nexec on startup = TRV.EXE\r\n"},
    };
    for (const update_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_ini(c.before);
        EXPECT_EQ(update_tulo_ini(c.continue_setup, c.setup_mode, c.standalone), 0);
        EXPECT_EQ(read_ini(), c.after);
        EXPECT_EQ(unit::screen_row(23).find("Updating"), std::string::npos);  // status cleared
    }
}

// Callers cannot count on a clear status line after a failure: the message goes away on success,
// but stays when there is no file to update. The update does not create the file either.
TEST_F(tulo_ini, update_without_a_file_writes_nothing_and_keeps_the_status_line) {
    EXPECT_EQ(update_tulo_ini(1, 0, 1), -1);
    EXPECT_FALSE(exists("c/TRV/TULO.INI"));
    EXPECT_NE(unit::screen_row(23).find("   Updating Initialization File..."), std::string::npos)
        << unit::screen_row(23);
}

// ---- check_tulo_drivers --------------------------------------------------------

TEST_F(tulo_ini, driver_lines_and_the_list_shown) {
    struct driver_case {
        const char* name;
        const char* ini;
        const char* list;  // null: no screen
        // Can be higher than the number of names shown, because a driver is logged before the list
        // is found to be full.
        int unknown_logged;
    };
    // The length limit works on the list built so far. Four names of 10 characters with three
    // separators of 2 make 46, which is past 40; the fifth driver is still logged but shown as
    // "etc.", and the sixth is never reached, hence 5 logged. In the last case the first name
    // alone has 44 characters, so it is shown whole and x.drv becomes "etc.", with 2 logged.
    const driver_case cases[] = {
        {"only known drivers",
         "[ui]\r\ngeneric = vga.drv\r\nspecific=EGA.DRV\r\n[system]\r\nkeyboard = kbd.drv\r\n"
         "serial = comm.drv\r\n[printers]\r\ndriver = laser.prn\r\n[mouse]\r\ndriver = MOUSE.DRV\r\n",
         nullptr, 0},
        {"one unknown in lower case", "[video]\r\ndriver = old.drv\r\n", "OLD.DRV", 1},
        {"without spaces around the equals sign", "[video]\r\ndriver=old.drv\r\n", "OLD.DRV", 1},
        {"a longer key is not a driver key", "[video]\r\ndrivers = old.drv\r\ndriverName = x.drv\r\n",
         nullptr, 0},
        {"keyboard in [ui] is no driver line", "[ui]\r\nkeyboard = old.kbd\r\n", nullptr, 0},
        {"keyboard in [system] is one", "[System]\r\nkeyboard = old.kbd\r\nkeyboardType = 4\r\n",
         "OLD.KBD", 1},
        {"generic and specific only in [ui]",
         "[system]\r\ngeneric = a.drv\r\n[UI]\r\ngeneric = b.drv\r\nspecific = c.drv\r\n",
         "B.DRV and C.DRV", 2},
        {"a suite file is no driver of this release", "[net]\r\ndriver = suite.drv\r\n", "SUITE.DRV", 1},
        {"two unknown", "[a]\r\ndriver = one.drv\r\n[b]\r\ndriver = two.drv\r\n",
         "ONE.DRV and TWO.DRV", 2},
        {"three unknown",
         "[a]\r\ndriver = one.drv\r\ndriver = two.drv\r\n[system]\r\nserial = three.drv\r\n",
         "ONE.DRV, TWO.DRV, and THREE.DRV", 3},
        {"a name met twice is listed twice", "[a]\r\ndriver = one.drv\r\n[b]\r\ndriver = one.drv\r\n",
         "ONE.DRV and ONE.DRV", 2},
        {"the walk stops past 40 characters",
         "[a]\r\ndriver = aaaaaa.drv\r\ndriver = bbbbbb.drv\r\ndriver = cccccc.drv\r\n"
         "driver = dddddd.drv\r\ndriver = eeeeee.drv\r\ndriver = ffffff.drv\r\n",
         "AAAAAA.DRV, BBBBBB.DRV, CCCCCC.DRV, DDDDDD.DRV, etc.", 5},
        {"a first name beyond the limit",
         "[a]\r\ndriver = abcdefghijabcdefghijabcdefghijabcdefghij.drv\r\ndriver = x.drv\r\n",
         "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ.DRV, etc.", 2},
    };
    for (const driver_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_ini(c.ini);
        log_reset();
        log_enable();
        // Without this, the list of an earlier case would still be on screen and the blank-window
        // check would fail for a case with known drivers.
        clear_window(main_window);
        // No, if asked; a key left over is dropped, so that a question
        // asked by mistake fails the case instead of waiting.
        feed_keys("Enter");
        EXPECT_EQ(check_tulo_drivers(), 0);
        host::clear_keys();
        EXPECT_EQ(static_cast<int>(log_with_prefix("Unknown driver in TULO.INI: ").size()),
                  c.unknown_logged);
        EXPECT_EQ(read_ini(), c.ini);
        // A null list means no question was asked, so the window must still be blank and there are
        // no rows to search.
        if (!c.list) {
            EXPECT_TRUE(main_window_blank());
            continue;
        }
        std::vector<std::string> rows = main_rows();
        bool listed = false;
        // The whole row has to match, indent included, so an extra name or a missing "etc." fails
        // the case.
        for (const std::string& row : rows) listed = listed || row == std::string("   ") + c.list;
        std::string shown;
        for (const std::string& row : rows) shown += row + "\n";
        EXPECT_TRUE(listed) << shown;
        EXPECT_EQ(rows[0].rfind("The initialization file (TULO.INI) for your previous version of", 0),
                  0u);
    }
}

// The value is shown in upper case and shortened, and its log entry fills a log line exactly,
// prefix included. A change to either length must keep 120 characters long enough to reach that
// limit.
TEST_F(tulo_ini, an_overlong_driver_value_is_listed_cut_to_its_field) {
    std::string value(120, 'q');
    write_ini("[a]\r\ndriver = " + value + "\r\n");
    feed_keys("Enter");
    EXPECT_EQ(check_tulo_drivers(), 0);
    std::vector<std::string> found = log_with_prefix("Unknown driver in TULO.INI: QQQ");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size(), static_cast<std::size_t>(log_line_length));
}

// Unlike the installation check and the update, which return -1 without a file, the driver check
// treats this as nothing to ask about and returns 0.
TEST_F(tulo_ini, driver_check_without_a_file_shows_nothing) {
    feed_keys("Enter");
    EXPECT_EQ(check_tulo_drivers(), 0);
    host::clear_keys();
    EXPECT_TRUE(main_window_blank());
    EXPECT_FALSE(exists("c/TRV/TULO.INI"));
}

// Covers the three results: 0 when the file is kept, 1 when it was reset, and -2 when ESC was
// confirmed. A reset needs Yes at both questions.
TEST_F(tulo_ini, driver_questions_and_their_answers) {
    const std::string old_ini = "[video]\r\ndriver = old.drv\r\n";
    const std::string defaults = "[system]\r\nstandalone = true\r\n\x1a";
    struct answer_case {
        const char* name;
        const char* keys;
        int result;
        bool reset;
    };
    // Both questions start on No, so a bare Enter declines and "Down Enter" accepts. In "Esc n
    // Enter" the n returns to the first question with No still selected, and Enter then picks it.
    const answer_case cases[] = {
        {"No", "Enter", 0, false},
        {"Yes, then No", "Down Enter Enter", 0, false},
        {"Yes, then Yes resets", "Down Enter Down Enter", 1, true},
        {"ESC and No leaves the question as it was", "Esc n Enter", 0, false},
        {"ESC confirmed at the first question", "Esc y", -2, false},
        {"ESC confirmed at the second question", "Down Enter Esc y", -2, false},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case that resets leaves a backup behind, which would make the later cases look as if
        // they had reset the file too.
        std::filesystem::remove(folder.path("c/TRV/TULO.BAK"));
        write_ini(old_ini);
        // Written again for each case so that a reset has something to copy; it ends in Ctrl-Z to
        // show that this byte reaches TULO.INI as well.
        folder.write("c/TRV/SYSTEM/QFORMS/DEFAULT.INI", defaults);
        feed_keys(c.keys);
        EXPECT_EQ(check_tulo_drivers(), c.result);
        EXPECT_EQ(read_ini(), c.reset ? defaults : old_ini);
        EXPECT_EQ(exists("c/TRV/TULO.BAK"), c.reset);
    }
}

TEST_F(tulo_ini, second_question_warns_about_the_preferences) {
    write_ini("[video]\r\ndriver = old.drv\r\n");
    feed_keys("Down Enter Enter");
    EXPECT_EQ(check_tulo_drivers(), 0);
    EXPECT_EQ(main_row_text(0).rfind("Replacing your TULO.INI file will cause many of your", 0), 0u)
        << main_row_text(0);
    // Both answers are logged, the Yes to the first question and the No to the second, so the
    // second question does not replace the record of the first.
    EXPECT_EQ(log_with_prefix("Menu select: ").size(), 2u);
}

// ---- reset_tulo_ini -------------------------------------------------------------

TEST_F(tulo_ini, reset_keeps_the_old_file_as_backup) {
    // The default copy is copied byte for byte: CR LF, a Ctrl-Z and what
    // follows it, no final line end.
    const std::string defaults = "[system]\r\nstandalone = true\r\n\x1a after\r\nlast";
    struct reset_case {
        const char* name;
        bool old_backup;
        bool default_copy;
    };
    const reset_case cases[] = {
        {"no backup yet", false, true},
        {"an existing backup is replaced", true, true},
        {"without the default copy", false, false},
        {"without the default copy, over a backup", true, false},
    };
    for (const reset_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the INI file, backup and default copy of the case before, so each file present
        // is one this case asked for.
        std::filesystem::remove_all(folder.path("c/TRV"));
        write_ini("[video]\r\ndriver = old.drv\r\n");
        if (c.old_backup) folder.write("c/TRV/TULO.BAK", "older backup\r\n");
        if (c.default_copy) folder.write("c/TRV/SYSTEM/QFORMS/DEFAULT.INI", defaults);
        log_reset();
        log_enable();
        EXPECT_EQ(reset_tulo_ini(), 0);
        // Holds in all four cases: the backup is the file just replaced, never the older backup.
        EXPECT_EQ(folder.read("c/TRV/TULO.BAK"), "[video]\r\ndriver = old.drv\r\n");
        EXPECT_EQ(exists("c/TRV/TULO.INI"), c.default_copy);
        if (c.default_copy) {
            EXPECT_EQ(read_ini(), defaults);
        }
        ASSERT_EQ(log_count(), 1);
        EXPECT_STREQ(log_entry(0), "Resetting TULO.INI file from defaults");
        EXPECT_EQ(unit::screen_row(23).find("Resetting"), std::string::npos);  // status cleared
    }
}

// ---- Failures in the middle of a write -------------------------------------------

const char* const write_points[] = {"create", "write", "close", "rename"};

// An update is all or nothing: whichever step fails, the old text must still be there in full,
// even when the process dies in the middle.
TEST_F(tulo_ini, update_that_cannot_write_leaves_the_file_and_says_so) {
    const std::string before = "[system]\r\nstandalone = true\r\n[ui]\r\ncolor = blue\r\n";
    for (const char* point : write_points) {
        for (const char* result : {"disk-full", "access-denied", "write-protect", "kill"}) {
            std::string plan = std::string(point) + " TULO.INI 1 " + result;
            SCOPED_TRACE(plan);
            write_ini(before);
            if (std::string(result) == "kill") {
                // The kill ends the process that runs the update, so it has to happen in a child;
                // the expected value is 128 plus the signal number, as a shell would report it.
                EXPECT_EQ(unit::run_in_child(plan, [] { return update_tulo_ini(1, 0, 1); }), 128 + SIGKILL);
            } else {
                // The guard lives to the end of this block, so the plan covers the update but not
                // the file access that follows.
                unit::fault_plan_guard faults(plan);
                EXPECT_EQ(update_tulo_ini(1, 0, 1), -1);
            }
            EXPECT_EQ(read_ini(), before);
        }
    }
    // With no fault planned the same call succeeds, which shows that the failures above came from
    // the plans. Hidden leftovers are looked for after this success, since a killed run had no
    // chance to remove its own.
    EXPECT_EQ(update_tulo_ini(1, 0, 1), 0);
    EXPECT_NE(read_ini(), before);
    EXPECT_EQ(unit::hidden_names(folder.path("c/TRV")), std::vector<std::string>{});
}

// If the old settings cannot be saved, the reset must give up with -1 before it touches TULO.INI.
TEST_F(tulo_ini, reset_without_a_backup_never_replaces_the_file) {
    const std::string old_ini = "[video]\r\ndriver = old.drv\r\n";
    struct blocked_case {
        const char* name;
        // Sets up the obstacle. It runs after the folder has been emptied and refilled, because
        // the emptying would remove it again.
        std::function<void()> block;
    };
    const blocked_case cases[] = {
        {"TULO.BAK read-only",
         [this] {
             folder.write("c/TRV/TULO.BAK", "older backup\r\n");
             chmod(folder.path("c/TRV/TULO.BAK").c_str(), 0444);
         }},
        {"TULO.BAK a directory", [this] { std::filesystem::create_directories(folder.path("c/TRV/TULO.BAK")); }},
    };
    for (const blocked_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("c/TRV"));
        write_ini(old_ini);
        folder.write("c/TRV/SYSTEM/QFORMS/DEFAULT.INI", "[system]\r\n");
        c.block();
        EXPECT_EQ(reset_tulo_ini(), -1);
        EXPECT_EQ(read_ini(), old_ini);
        // Asked through the driver check: the file was not reset.
        feed_keys("Down Enter Down Enter");
        // Two Yes answers would give 1 after a successful reset. The failed one gives 0, the same
        // result as answering No, so the caller carries on with the old file.
        EXPECT_EQ(check_tulo_drivers(), 0);
        EXPECT_EQ(read_ini(), old_ini);
    }
}

// Goes through both files written by a reset, four steps and four results, 32 combinations in all.
// The rule under test is that the old settings exist in at least one of TULO.INI and TULO.BAK at
// whatever moment the reset stops.
TEST_F(tulo_ini, reset_at_every_failure_point_keeps_the_old_settings) {
    const std::string old_ini = "[video]\r\ndriver = old.drv\r\n";
    const std::string defaults = "[system]\r\nstandalone = true\r\n";
    const std::string older_backup = "older backup\r\n";
    for (const char* name : {"TULO.BAK", "TULO.INI"}) {
        for (const char* point : write_points) {
            for (const char* result : {"disk-full", "access-denied", "write-protect", "kill"}) {
                std::string plan = std::string(point) + " " + name + " 1 " + result;
                SCOPED_TRACE(plan);
                std::filesystem::remove_all(folder.path("c/TRV"));
                write_ini(old_ini);
                // An older backup with its own text makes it possible to tell whether the backup
                // had already been replaced when the failure struck.
                folder.write("c/TRV/TULO.BAK", older_backup);
                folder.write("c/TRV/SYSTEM/QFORMS/DEFAULT.INI", defaults);
                int outcome = 0;
                if (std::string(result) == "kill") {
                    EXPECT_EQ(unit::run_in_child(plan, [] { return reset_tulo_ini(); }), 128 + SIGKILL);
                } else {
                    unit::fault_plan_guard faults(plan);
                    outcome = reset_tulo_ini();
                    EXPECT_EQ(outcome, -1);
                }
                std::string ini = read_ini(), backup = folder.read("c/TRV/TULO.BAK");
                // Neither file may be missing, empty or half written: each holds exactly its text
                // from before the reset or its complete new one.
                EXPECT_TRUE(ini == old_ini || ini == defaults) << ini;
                EXPECT_TRUE(backup == older_backup || backup == old_ini) << backup;
                // Fixes the order of the two writes. The defaults may be in place only once the
                // backup holds the old settings; in the reverse order, a kill between the writes
                // would lose them.
                if (ini == defaults) {
                    EXPECT_EQ(backup, old_ini) << "the old settings are nowhere";
                }
                // A reported failure is held to more than a kill: TULO.INI must be the old one and
                // no hidden file may remain, because the routine was still running and could clean
                // up.
                if (std::string(result) != "kill") {
                    EXPECT_EQ(ini, old_ini);
                    EXPECT_EQ(unit::hidden_names(folder.path("c/TRV")), std::vector<std::string>{});
                }
            }
        }
    }
}

}  // namespace
