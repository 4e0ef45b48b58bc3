// The destination screens driven through the real installer: the drive
// choice, the new directory and its tree, and the fields that look for the
// present copy, the copy to upgrade from and the suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

using e2e::contains;

namespace {

const char* const welcome = "Welcome to the Tarsivo installation program!";
const char* const ask_first_screen = "Do you wish to return to the first screen?";
const char* const single_drive =
    "Tarsivo has determined that drive C: is the only hard drive in your system that contains "
    "enough free space to hold Tarsivo.";
const char* const drive_menu = "Please select the drive on which you would like to install Tarsivo:";
const char* const normal_prompt =
    "Tarsivo normally installs itself in a directory called \\TARSIVO. If you would like to install "
    "Tarsivo in a different directory, enter the path below:";
// This prompt takes the place of normal_prompt when the default directory is there already and
// cannot be used as it stands. The tests look for one and for the absence of the other to tell
// which way the installer went.
const char* const suggested_prompt =
    "Since you already have a directory called \\TARSIVO on the designated drive, a different "
    "directory name has been suggested below.";
const char* const copy_location =
    "Tarsivo is usually installed on the C: drive in a directory called \\TARSIVO.";
// Only a piece from the middle of a sentence, so it serves for searching in a screen and not as
// the whole prompt.
const char* const previous_location = "wish to install Tarsivo version 1.6 in a new directory";
const char* const suite_location = "Zelwyn Arcadel is usually installed on the C: drive";
// The standard machine's disks hold no archive programs: the extraction that
// follows an accepted destination stops at the first archive it runs.
const char* const archive_missing = "One or more files are missing from the Install Disk.";
// The video drivers come from the archive on the second disk.
const char* const second_disk_asked = "Please remove the current Install disk and replace it with Install Disk 2.";
const char* const must_enter = "You must enter at least one character for the directory name.";
const char* const already_exists = "A directory by that name already exists. Please choose another.";
const char* const copy_missing =
    "Tarsivo is not in the directory that you specified. Please review your selection.";

// From the welcome screen: welcome, first question "No", suite question "No".
const std::string to_destination = "Enter Enter Enter ";
// Welcome, first question "Yes", then the re-install menu.
const std::string to_reinstall_menu = "Enter Down Enter ";

// The main window's last row with text: the field while a path is asked.
std::string field_text(const std::string& screen) {
    // The scan covers rows 8 to 19, counted from zero, and lets each row with text overwrite the
    // one before, so the lowest one wins. If no row in that range has text between two frame
    // marks, the result is empty.
    std::istringstream rows(screen);
    std::string row, field;
    const std::string frame = "\xE2\x95\x91";
    for (int r = 0; std::getline(rows, row) && r < 20; ++r) {
        if (r < 8) continue;
        // The outermost two marks bound the row. When the row has just one, find and rfind give
        // the same position and there is no inside to cut out, so the row is passed over.
        std::size_t left = row.find(frame), right = row.rfind(frame);
        if (left == std::string::npos || right == left) continue;
        // The frame mark is a string of several bytes, so the offsets move by frame.size(). A step
        // of one would leave part of the mark in the text.
        std::string inside = row.substr(left + frame.size(), right - left - frame.size());
        std::size_t first = inside.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        // Only the outer blanks go; blanks within the text stay. The check above has found a
        // character that is no blank, so find_last_not_of cannot fail here.
        field = inside.substr(first, inside.find_last_not_of(' ') - first + 1);
    }
    return field;
}

using e2e::shows_in_order;

// Each wait of a run as e2e::screen_run has it, and the path field's text.
struct run : e2e::screen_run {
    // Entry i belongs to shown[i] of the base. It is the empty string where a pop-up was open,
    // because the row found then could be the pop-up's and not the field's.
    std::vector<std::string> fields;
};

// Runs the installer on the machine with the given key script and adds the field texts. Whatever
// the machine should hold has to be written before this call. Files stay between calls, so a
// second run on the same machine meets what the first one left.
run install(const e2e::temp_machine& m, const std::string& keys,
            const std::vector<std::string>& args = {}) {
    run r;
    // Assigns the base part alone; fields is still empty afterwards and is filled from the screens
    // in the loop below, in the same order.
    static_cast<e2e::screen_run&>(r) = e2e::run_screens(m, keys, args);
    for (const std::string& screen : r.screens_list)
        r.fields.push_back(e2e::popup_open(screen) ? "" : field_text(screen));
    return r;
}

// Joins the waits into one text. It serves both as a failure message and for checks that something
// appeared on no screen of the run at all.
std::string all_shown(const run& r) {
    std::string all;
    for (const std::string& s : r.shown) all += "\n  [" + s + "]";
    return all;
}

// The field of the first wait that shows the text, and of the first wait
// after each pop-up that is not a pop-up itself: what a prompt starts with.
std::vector<std::string> fields_at_each_prompt(const run& r, const std::string& prompt) {
    // Typing in a field gives further waits with the same prompt, and those must not count. For
    // the waits prompt, prompt, pop-up, prompt the result holds the fields of the first and the
    // fourth.
    std::vector<std::string> fields;
    bool fresh = true;
    for (std::size_t i = 0; i < r.shown.size(); ++i) {
        bool popup = r.shown[i].rfind("popup: ", 0) == 0;
        // The index comes from shown but is used on fields as well, so both lists need the same
        // length.
        if (!popup && fresh && contains(r.shown[i], prompt)) fields.push_back(r.fields[i]);
        // A pop-up arms the search again, and the first wait with the prompt disarms it. Other
        // screens in between leave it as it was. A prompt that comes back without a pop-up before
        // it is therefore not recorded a second time.
        fresh = popup ? true : (fresh && !contains(r.shown[i], prompt));
    }
    return fields;
}

bool is_dir(const e2e::temp_machine& m, const std::string& relative) {
    return std::filesystem::is_directory(m.path(relative));
}

::testing::AssertionResult has_product_tree(const e2e::temp_machine& m, const std::string& dir) {
    // SYSTEM comes before SYSTEM/SPOOL, so when the whole branch is absent the message names the
    // parent. The check stops at the first directory it misses.
    for (const char* sub : {"SYSTEM", "STATE", "DOCUMENT", "DOWNLOAD", "SYSTEM/SPOOL"})
        if (!is_dir(m, dir + "/" + sub))
            return ::testing::AssertionFailure() << dir << "/" << sub << " missing";
    return ::testing::AssertionSuccess();
}

// Works on its own copy of the text, so calls can be nested, as the entry length test does. The
// string to look for must not be empty: it would match at every position and the loop would not
// end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // string is not replaced again: "a" to "aa" in "aba" gives "aabaa" and stops.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The tests use this as the suite's file: it has no standalone entry. It is the counterpart of the
// next one, which has the entry but records no version.
const char* const suite_ini = "[system]\r\nwindowed = true\r\n";
const char* const standalone_ini = "[system]\r\nstandalone = true\r\n";

// The framework builds a new fixture for each test, so machine starts afresh there. Tests that
// loop over cases either make a machine of their own for each case or remove the directory that
// the case before has filled.
struct destination : ::testing::Test {
    e2e::temp_machine machine;
    void SetUp() override { e2e::standard_machine(machine); }
    // Replaces the description on the first disk. SetUp has run by then, so the text given here is
    // the one that the next install call meets.
    void description(const std::string& text) const { machine.write("disks/disk1/INSTALL.INI", text); }
};

// ---- Drives -------------------------------------------------------------------

TEST_F(destination, one_drive_waits_for_a_key_and_escape_asks_first) {
    // The two answers are both tried in one run: "n" leads back to the same drive screen, and "y"
    // after a second Esc leads to the welcome screen.
    run escape = install(machine, to_destination + "Esc n Esc y");
    EXPECT_TRUE(shows_in_order(escape, {single_drive, "popup: " + std::string(ask_first_screen),
                                        single_drive, "popup: " + std::string(ask_first_screen), welcome}));
    EXPECT_FALSE(contains(all_shown(escape), drive_menu));

    // A key without a character takes the drive too.
    run cursor = install(machine, to_destination + "Down");
    EXPECT_TRUE(shows_in_order(cursor, {single_drive, normal_prompt}));
    EXPECT_EQ(fields_at_each_prompt(cursor, normal_prompt), std::vector<std::string>{"\\TARSIVO"});
}

TEST_F(destination, several_drives_offer_those_with_room) {
    machine.make_dir("d");
    machine.make_dir("e");
    // The machine is set up a second time with two more drives. E has 1000 bytes free, far below
    // the 298656 that the program asks for, so it must be missing from the menu, while D must be
    // offered next to C.
    e2e::standard_machine(machine, true, "[drives]\nD = d\nE = e\n[free]\nE = 1000\n");

    // Down moves from C to D, the first Enter takes the drive and the second the directory as
    // offered. The tree must then be on D and nothing on C.
    run chosen = install(machine, to_destination + "Down Enter Enter");
    EXPECT_TRUE(shows_in_order(chosen, {drive_menu + std::string(" C: D:"), normal_prompt,
                                        "popup: " + std::string(archive_missing)}))
        << all_shown(chosen);
    EXPECT_FALSE(contains(all_shown(chosen), " E:"));
    EXPECT_TRUE(has_product_tree(machine, "d/TARSIVO"));
    EXPECT_FALSE(machine.exists("c/TARSIVO"));

    run escape = install(machine, to_destination + "Esc y");
    EXPECT_TRUE(shows_in_order(escape, {drive_menu, ask_first_screen, welcome}));
}

TEST_F(destination, no_drive_with_room_ends_the_program) {
    e2e::standard_machine(machine, true, "[free]\nC = 298656\n");  // not more than required
    run r = install(machine, to_destination + "Enter");
    EXPECT_TRUE(shows_in_order(
        r, {"popup: None of the hard drives in your system has enough free space to hold Tarsivo. The "
            "installation process requires a drive with at least 298656 bytes free."}));
    // The Enter has closed the alert and the program has ended by itself. A run whose keys are
    // used up while an alert is open gives 3 instead, as the test of refused directories shows.
    EXPECT_EQ(r.status, 0);
}

// ---- The new directory ----------------------------------------------------------

TEST_F(destination, existing_default_directory_suggests_another_on_every_round) {
    // The file makes the difference: an existing directory with nothing in it is accepted, as a
    // later test shows.
    machine.write("c/TARSIVO/README.TXT", "kept\r\n");
    run r = install(machine, to_destination +
                                 "Enter "                  // the drive
                                 "Home Enter Enter "       // the backslash alone, alert
                                 "Home \"TARSIVO\" Enter Enter "  // exists, alert
                                 "\"3\" Enter");
    EXPECT_TRUE(shows_in_order(r, {suggested_prompt, "popup: " + std::string(must_enter), suggested_prompt,
                                   "popup: " + std::string(already_exists), suggested_prompt,
                                   "popup: " + std::string(archive_missing)}));
    EXPECT_FALSE(contains(all_shown(r), normal_prompt));
    // After the backslash alone the field starts again with the suggestion, but after a refused
    // name it starts with that name. This is why typing just "3" in the last round yields
    // \TARSIVO3.
    EXPECT_EQ(fields_at_each_prompt(r, suggested_prompt),
              (std::vector<std::string>{"\\TARSIVO2", "\\TARSIVO2", "\\TARSIVO"}));
    EXPECT_TRUE(has_product_tree(machine, "c/TARSIVO3"));
    EXPECT_FALSE(machine.exists("c/TARSIVO2"));
    EXPECT_FALSE(machine.exists("c/TARSIVO/R061270S.TMP"));  // the probe is gone again
    EXPECT_FALSE(machine.exists("c/TARSIVO/SYSTEM"));
}

TEST_F(destination, backslash_alone_keeps_the_initial_text) {
    run r = install(machine, to_destination + "Enter Home Enter Enter");
    EXPECT_TRUE(shows_in_order(r, {normal_prompt, "popup: " + std::string(must_enter), normal_prompt}));
    EXPECT_EQ(fields_at_each_prompt(r, normal_prompt),
              (std::vector<std::string>{"\\TARSIVO", "\\TARSIVO"}));
    // A refused entry must leave nothing behind on the disk, not even the default directory that
    // the field offers again.
    EXPECT_FALSE(machine.exists("c/TARSIVO"));
}

TEST_F(destination, new_directory_with_parents_and_a_trailing_backslash) {
    // After Home the typed text follows the leading backslash, which the script does not type.
    // Each backslash to type is written twice within the quoted part of the script, and twice
    // again for C++; the log line below shows single ones.
    run r = install(machine, to_destination + "Enter Home \"APPS\\\\NET\\\\TRV\\\\\" Enter", {"/LOG"});
    EXPECT_TRUE(shows_in_order(r, {normal_prompt, "popup: " + std::string(archive_missing)}));
    EXPECT_TRUE(has_product_tree(machine, "c/APPS/NET/TRV"));
    std::string log = machine.read("c/INSTALL.LOG");
    EXPECT_TRUE(contains(log, "Input: \\APPS\\NET\\TRV\\\r\n")) << log;
}

TEST_F(destination, existing_empty_directory_is_accepted) {
    // Nothing is put into the directory. With one foreign file in it the same entry would be
    // refused, which is the first case of the next test.
    machine.make_dir("c/EMPTY");
    run r = install(machine, to_destination + "Enter Home \"EMPTY\" Enter");
    EXPECT_TRUE(shows_in_order(r, {normal_prompt, "popup: " + std::string(archive_missing)}));
    EXPECT_TRUE(has_product_tree(machine, "c/EMPTY"));
}

TEST_F(destination, directories_that_are_refused) {
    struct refused_case {
        const char* name;
        const char* entry;
        const char* file;  // created below c/ before the run
        const char* content;
        const char* alert;
    };
    // The entry is typed after the leading backslash and the file is made below c/. In the last
    // case PLAIN is a file, so no directory SUB can exist or be made below it, and the alert
    // expected is the one for a name already taken.
    const refused_case cases[] = {
        {"files but no TULO.INI", "OLD", "OLD/NOTES.TXT", "notes\r\n", already_exists},
        {"the suite's directory", "ZELWYN", "ZELWYN/TULO.INI", suite_ini,
         "That is your Zelwyn Arcadel directory. If you wish to install Tarsivo there, press ESC twice to "
         "return to the first screen and indicate, when asked, that you are a Zelwyn Arcadel user."},
        {"a stand-alone copy with its version", "OLD", "OLD/TULO.INI",
         "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.5\r\n",
         "Version 1.5 of Tarsivo is in the directory that you specified. To reinstall Version 1.6 there, "
         "press ESC twice and indicate, when asked, that you have installed Tarsivo before."},
        {"a stand-alone copy without a version", "OLD", "OLD/TULO.INI", standalone_ini,
         "A previous version of Tarsivo is in that directory. If you wish to install Version 1.6 there, "
         "press ESC twice and indicate, when asked, that you have installed Tarsivo before."},
        {"a path below a file", "PLAIN\\\\SUB", "PLAIN", "not a directory", already_exists},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, because several cases use the same directory OLD and would
        // otherwise meet each other's files.
        e2e::temp_machine m;
        e2e::standard_machine(m);
        m.write(std::string("c/") + c.file, c.content);
        run r = install(m, to_destination + "Enter Home \"" + c.entry + "\" Enter");
        EXPECT_TRUE(shows_in_order(r, {normal_prompt, std::string("popup: ") + c.alert}));
        EXPECT_EQ(r.status, 3);  // the alert waits
        // A refusal must not touch what is there: the file has to read the same afterwards, and no
        // part of the product's tree may appear beside it.
        EXPECT_EQ(m.read(std::string("c/") + c.file), c.content);
        EXPECT_FALSE(m.exists("c/OLD/SYSTEM"));
        EXPECT_FALSE(m.exists("c/ZELWYN/SYSTEM"));
    }
}

// The marker an installation leaves that did not finish.
const char* const abort_batch =
    "@echo off\r\necho This software may no longer be used because an install operation\r\n"
    "echo was terminated before it finished.  Please reinstall and try again.\r\necho \a\r\n";

TEST_F(destination, an_unfinished_installation_is_taken_as_the_installers_own) {
    struct unfinished_case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> files;  // below c/TARSIVO
        std::vector<const char*> folders;
    };
    // The cases differ in what is left to recognize. The first two have KERNEL.BAT with the abort
    // text, beside quite different TULO.INI files. The third has no file at all, only directories
    // of the product's own tree. In the first, the standalone line stands outside any [system]
    // section.
    const unfinished_case cases[] = {
        {"left by a clean-up: its TULO.INI reads as the suite's",
         {{"TULO.INI", "standalone = true\r\n"}, {"TULO.BAT", abort_batch}, {"KERNEL.BAT", abort_batch},
          {"!SER.DAT", "kept"}},
         {}},
        {"killed while unpacking: the product's own TULO.INI",
         {{"TULO.INI", "[ui]\r\ngeneric = VGA.DRV\r\n"}, {"KERNEL.BAT", abort_batch}, {"TRV.EXE", "part"}},
         {}},
        {"killed after it made the tree, before its markers", {}, {"SYSTEM/SPOOL", "STATE", "DOCUMENT"}},
    };
    for (const unfinished_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        e2e::standard_machine(m);
        for (const auto& [name, content] : c.files) m.write(std::string("c/TARSIVO/") + name, content);
        for (const char* dir : c.folders) m.make_dir(std::string("c/TARSIVO/") + dir);
        // The directory as offered, as in the installation that did not finish.
        run r = install(m, to_destination + "Enter Enter Enter", {"/LOG"});
        EXPECT_TRUE(shows_in_order(r, {normal_prompt, std::string("popup: ") + archive_missing}));
        // The directory is not empty, so the suggestion of another name is what would come if the
        // leftovers were not recognized. The two loops below exclude the alerts for a foreign
        // directory and for the suite's.
        EXPECT_FALSE(shows_in_order(r, {suggested_prompt}));
        for (const std::string& shown : r.shown) EXPECT_FALSE(contains(shown, "already exists")) << shown;
        for (const std::string& shown : r.shown) EXPECT_FALSE(contains(shown, "That is your")) << shown;
        EXPECT_TRUE(m.exists("c/TARSIVO/SYSTEM/SPOOL"));
        EXPECT_TRUE(contains(m.read("c/INSTALL.LOG"), "Unfinished installation in C:\\TARSIVO\r\n"));
    }
}

TEST_F(destination, a_replace_goes_on_into_its_unfinished_copy) {
    e2e::temp_machine m;
    e2e::standard_machine(m);
    m.write("c/TARSIVO/TULO.INI", "standalone = true\r\n");
    m.write("c/TARSIVO/TULO.BAT", abort_batch);
    m.write("c/TARSIVO/KERNEL.BAT", abort_batch);
    // "Re-Install", "Replace Original Version", the directory as offered.
    run r = install(m, to_reinstall_menu + "Enter Down Enter Enter Enter", {"/LOG"});
    EXPECT_TRUE(shows_in_order(r, {copy_location, std::string("popup: ") + archive_missing}));
    // The same TULO.INI reads as the suite's, and choosing the suite's directory here would bring
    // this alert. The marker files have to be considered before that reading for the replacement
    // to go on.
    for (const std::string& shown : r.shown) EXPECT_FALSE(contains(shown, "not a stand-alone version")) << shown;
    EXPECT_TRUE(contains(m.read("c/INSTALL.LOG"), "Unfinished installation in C:\\TARSIVO\r\n"));
}

TEST_F(destination, entry_length_leaves_room_for_the_longest_set_name) {
    struct length_case {
        const char* name;
        std::string description;
        const char* made;      // the deepest directory made
        const char* not_made;  // one more character would have made this
    };
    // All five names have to be shortened. "SYSTEM\LASER.PRN" has 16 characters and "SYSTEM\C.DRV"
    // has 12; a single name left as it was, such as "SYSTEM\EGA.DRV" with 14, would still set the
    // limit.
    const std::string short_names = replaced(
        replaced(replaced(replaced(replaced(e2e::sample_description(), "SYSTEM\\VGA.DRV", "SYSTEM\\V.DRV"),
                                   "SYSTEM\\EGA.DRV", "SYSTEM\\E.DRV"),
                          "SYSTEM\\LASER.PRN", "SYSTEM\\L.PRN"),
                 "SYSTEM\\MOUSE.DRV", "SYSTEM\\M.DRV"),
        "SYSTEM\\COMM.DRV", "SYSTEM\\C.DRV");
    // Entry and longest name together come to 63 in both cases: 47 + 16 and 51 + 12. The entry
    // counts its leading backslash: five parts of 9 characters make 45, then "\F" makes 47 and
    // "\FFFFF" makes 51.
    const length_case cases[] = {
        {"longest name 16: 47 characters", e2e::sample_description(),
         "c/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/F",
         "c/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FF"},
        {"longest name 12: 51 characters", short_names,
         "c/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFF",
         "c/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFF"},
    };
    for (const length_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        e2e::standard_machine(m);
        m.write("disks/disk1/INSTALL.INI", c.description);
        // Eight F are typed in both cases, more than either limit admits. The surplus characters
        // are dropped without an alert, and the shortened path is the one that gets made.
        run r = install(m, to_destination +
                               "Enter Home \"AAAAAAAA\\\\BBBBBBBB\\\\CCCCCCCC\\\\DDDDDDDD\\\\"
                               "EEEEEEEE\\\\FFFFFFFF\" Enter");
        EXPECT_TRUE(shows_in_order(r, {normal_prompt, "popup: " + std::string(archive_missing)}));
        EXPECT_TRUE(has_product_tree(m, c.made));
        EXPECT_FALSE(m.exists(c.not_made));
    }
}

// ---- The present copy ------------------------------------------------------------

TEST_F(destination, driver_reinstall_wants_this_version_in_any_case) {
    // The line ends on both sides make the match a whole line, so a "1.6" inside other text of the
    // description stays. The capital A is there to be compared with the small one in the first
    // case.
    description(replaced(e2e::sample_description(), "\r\n1.6\r\n", "\r\n1.6A\r\n"));
    struct copy_case {
        const char* name;
        const char* ini;  // null: no TULO.INI
        const char* shown;
    };
    // Only the first case is accepted, and the request for the second disk is the sign of it. The
    // case without a version checks just the beginning of the alert that the case before it gives
    // in full.
    const copy_case cases[] = {
        {"same version in other case", "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.6a\r\n",
         second_disk_asked},
        {"another version", "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.5\r\n",
         "The directory you specified contains a version of Tarsivo other than 1.6A. It is not "
         "compatible with this software. Please make another selection."},
        {"no version recorded", standalone_ini,
         "The directory you specified contains a version of Tarsivo other than 1.6A."},
        {"the suite", suite_ini,
         "The given directory contains Zelwyn Arcadel, not a stand-alone version of Tarsivo. Please "
         "review your selection."},
        {"nothing there", nullptr, copy_missing},
    };
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's machine, and with it the changed description, so the copy
        // of the case before has to go. Removing a directory that is not there is no error.
        std::filesystem::remove_all(machine.path("c/TARSIVO"));
        if (c.ini) machine.write("c/TARSIVO/TULO.INI", c.ini);
        // Re-install menu, "Re-Install Video Drivers Only", the field as offered.
        run r = install(machine, to_reinstall_menu + "Down Down Enter Enter");
        EXPECT_TRUE(shows_in_order(r, {copy_location, std::string("popup: ") + c.shown}));
        // This field carries the drive letter, unlike the one for a new directory, which is asked
        // for after the drive has been chosen.
        EXPECT_EQ(fields_at_each_prompt(r, copy_location), std::vector<std::string>{"C:\\TARSIVO"});
    }
}

TEST_F(destination, present_copy_field_shows_the_last_entry_after_a_refusal) {
    machine.write("c/TARSIVO/TULO.INI", standalone_ini);
    // "Home c" and the quoted name give a full path, C:\OLD, as the second prompt shows. The last
    // entry ends in a backslash and must still find the copy: the alert is then about its version
    // and not about a missing program.
    run r = install(machine, to_reinstall_menu + "Down Down Enter Home c \"OLD\" Enter Enter "
                                                 "Home c \"TARSIVO\\\\\" Enter",
                    {"/LOG"});
    EXPECT_TRUE(shows_in_order(r, {copy_location, "popup: " + std::string(copy_missing), copy_location,
                                   "popup: The directory you specified contains a version of "
                                   "Tarsivo other than 1.6."}));
    EXPECT_EQ(fields_at_each_prompt(r, copy_location),
              (std::vector<std::string>{"C:\\TARSIVO", "C:\\OLD"}));
    std::string log = machine.read("c/INSTALL.LOG");
    // The stand-alone copy without a version is logged with standalone as -1 and an empty version,
    // so the line ends right after the blank.
    EXPECT_TRUE(contains(log, "check_tulo_ini:  standalone -1, compatible 0, version \r\n")) << log;
}

TEST_F(destination, replacing_accepts_any_stand_alone_copy_and_completes_its_tree) {
    // No version is recorded in this copy. The re-install of drivers refuses such a copy, but a
    // replacement takes it. SYSTEM is made beforehand so that the installer has to cope with a
    // tree that is partly there.
    machine.write("c/TARSIVO/TULO.INI", standalone_ini);
    machine.make_dir("c/TARSIVO/SYSTEM");
    // Re-install menu, "Re-Install", "Replace Original Version", the field as offered.
    run r = install(machine, to_reinstall_menu + "Enter Down Enter Enter");
    EXPECT_TRUE(shows_in_order(r, {copy_location, "popup: " + std::string(archive_missing)}));
    EXPECT_TRUE(has_product_tree(machine, "c/TARSIVO"));
}

TEST_F(destination, previous_copy_may_be_the_suite) {
    machine.write("c/ZELWYN/TULO.INI", suite_ini);
    // Re-install menu, "Re-Install", "Install in a New Directory".
    run r = install(machine, to_reinstall_menu + "Enter Enter Enter Enter Home c \"ZELWYN\" Enter");
    EXPECT_TRUE(shows_in_order(r, {previous_location, "popup: " + std::string(copy_missing),
                                   previous_location, single_drive}));
    EXPECT_EQ(fields_at_each_prompt(r, previous_location),
              (std::vector<std::string>{"C:\\TARSIVO", "C:\\TARSIVO"}));
}

TEST_F(destination, suite_directory_needs_the_suite_with_its_kernel) {
    struct suite_case {
        const char* name;
        const char* ini;  // null: no TULO.INI
        bool kernel;
        const char* shown;
    };
    // The second case has the kernel too, so the refusal there can only come from the standalone
    // entry. The third differs from the first in nothing but the absent KERNEL.EXE.
    const suite_case cases[] = {
        {"the suite with its kernel", suite_ini, true, archive_missing},
        {"a stand-alone copy", standalone_ini, true,
         "The directory that you specified contains a stand-alone application, not the full Zelwyn "
         "Arcadel package. Please verify that you have given the correct directory."},
        {"the suite without its kernel", suite_ini, false,
         "The directory that you specified contains a version of Zelwyn Arcadel that is not "
         "compatible with Tarsivo Version 1.6. You will have to upgrade your Zelwyn Arcadel software "
         "to install Tarsivo."},
        {"nothing there", nullptr, false,
         "Zelwyn Arcadel is not in the directory that you specified. Please review your selection."},
    };
    for (const suite_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(machine.path("c/ZELWYN"));
        if (c.ini) machine.write("c/ZELWYN/TULO.INI", c.ini);
        // Two bytes are enough for the accepted case; the file need not be a program that runs.
        if (c.kernel) machine.write("c/ZELWYN/KERNEL.EXE", "MZ");
        // Suite question "Yes", "Install as a Zelwyn Arcadel Application", the field as offered.
        run r = install(machine, "Enter Enter Down Enter Enter Enter");
        EXPECT_TRUE(shows_in_order(r, {suite_location, std::string("popup: ") + c.shown}));
        EXPECT_EQ(fields_at_each_prompt(r, suite_location), std::vector<std::string>{"C:\\ZELWYN"});
    }
}

}  // namespace
