// Extraction driven through the real installer on temporary machines, with
// small shell programs standing in for the self-extracting archives: disk
// swaps, copying lines, the space check, the failure messages with and
// without the clean-up, the abort markers and the file-set re-installs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

using e2e::contains;
using e2e::shows_in_order;
using e2e::noise;

namespace {

// Compared byte for byte with the batch files that an unfinished installation leaves behind, so
// the CR LF line ends, the double blank after the full stop and the bell character all count.
const char* const abort_batch =
    "@echo off\r\n"
    "echo This software may no longer be used because an install operation\r\n"
    "echo was terminated before it finished.  Please reinstall and try again.\r\n"
    "echo \a\r\n";
// The first waits after a full extraction and after a set extraction.
const char* const completed = "Tarsivo installation has completed successfully.";
const char* const drivers_installed = "The requested drivers have been installed.";
// The main window's first row, above the pop-ups of the extraction.
const char* const being_installed = "Tarsivo is now being installed on your hard drive";
// Checked against main_first_row_at, which returns a single row of 68 columns, so the constant
// holds no more of the sentence than stands on that row.
const char* const set_being_installed = "The required files are now being installed on your hard";
// The prefix "popup: " is what run_screens puts before the text of an open pop-up. Keeping it in
// the constant means that the same words in the main window would not match.
const char* const memory_message =
    "popup: There is insufficient memory available to install Tarsivo. Please reboot and try again.";
// Expected when the archive program does not exist on the disk, which the log records as codes -1
// & 2.
const char* const missing_message = "popup: One or more files are missing from the Install Disk.";
// Expected for several results of the archive program: the tests reach it with exit status 1 (an
// entry refused), 3 (a damaged archive) and 51 (an archive cut short).
const char* const damaged_message =
    "popup: One or more files are damaged on the Install Disk, or the disk has been removed.";
const char* const full_message = "popup: Your hard drive is full. Delete unnecessary files and try again.";

// Welcome, first question "No", suite question "No", the only drive, the
// default directory.
const std::string fresh_install = "Enter Enter Enter Enter Enter ";
// Welcome, first question "Yes", "Re-Install", "Replace Original Version",
// the directory as offered.
const std::string replace_install = "Enter Down Enter Enter Down Enter Enter ";
// Welcome, first question "Yes": the re-install menu.
const std::string reinstall_menu = "Enter Down Enter ";

// The TULO.INI of a copy that is already installed, at the same version 1.6 as the description.
// The re-install tests write it into C:\TARSIVO before the run.
const char* const copy_ini = "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.6\r\n";

// One file set of the description. The archive is a 0-based index into layout::archives, not a
// disk number. The required bytes come on top of a fixed 198656 in the space check, so 20000 here
// is logged as Required = 218656.
struct file_set_lines {
    int archive = 0;
    int required = 0;
    std::vector<std::string> names;
};

// The install description's lists; the rest as in e2e::sample_description.
struct layout {
    // Program name and 0-based disk, the disk being an index into disk_names: {"DISK2.EXE", 1}
    // lies on the second disk, in the folder disks/disk2. Archives that follow each other on one
    // disk need no swap prompt between them.
    std::vector<std::pair<std::string, int>> archives = {{"DISK1.EXE", 0}};
    std::vector<std::string> disk_names = {"Install Disk 1"};
    // The rename list holds pairs of lines, the old name and then the new one. The delete and keep
    // lists hold one name per line.
    std::vector<std::string> delete_list, rename_list, keep_list;
    // The position decides the use: the tests reach set 0 through the video driver menu line, set
    // 1 through the printer line and set 3 through the suite install. The replace tests also find
    // files of sets 3 and 4 counted as existing space.
    file_set_lines sets[6] = {{0, 0, {"SYSTEM\\VGA.DRV"}}, {0, 0, {"SYSTEM\\LASER.PRN"}},
                              {0, 0, {"SYSTEM\\MOUSE.DRV"}}, {0, 0, {"TRV.EXE"}}, {0, 0, {}}, {0, 0, {}}};
};

// Builds the text of INSTALL.INI. Nothing in it is labelled, so a value is known only by its
// position and by the END lines; a line added or dropped shifts the meaning of what follows.
std::string description(const layout& l) {
    // The 100000 is the number of required bytes. With the fixed 198656 it gives the 298656 that
    // the space tests expect in the log and in the shortfall message.
    std::vector<std::string> lines = {"Tarsivo", "1.6", "version", "trv", "\\TARSIVO", "\\TARSIVO2",
                                      "\\ZELWYN", "TRV.BAT", "10 minutes", "STATE\\*.STA", "TRV.EXE",
                                      "1-800-555-0100", "1-703-555-0199", "100000", "30", "20"};
    // The pairs share a single END after the last one, so one archive gives the three lines
    // DISK1.EXE, 0 and END.
    for (const auto& [name, disk] : l.archives) {
        lines.push_back(name);
        lines.push_back(std::to_string(disk));
    }
    lines.push_back("END");
    // An empty list still writes its END. Without that line the next list would be read in its
    // place.
    for (const auto* list : {&l.disk_names, &l.delete_list, &l.rename_list, &l.keep_list}) {
        lines.insert(lines.end(), list->begin(), list->end());
        lines.push_back("END");
    }
    lines.insert(lines.end(), {"END", "END"});  // CONFIG.SYS and AUTOEXEC.BAT block lists
    // All six sets are written, unused ones too: an empty set becomes 0, 0, "1 minute" and END.
    for (const file_set_lines& set : l.sets) {
        lines.push_back(std::to_string(set.archive));
        lines.push_back(std::to_string(set.required));
        lines.push_back("1 minute");
        lines.insert(lines.end(), set.names.begin(), set.names.end());
        lines.push_back("END");
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A machine with three install disks in drive A: and the hard drive C:.
struct product_machine {
    // A temp_machine cannot be copied, so neither can a product_machine. Tests that loop over
    // cases declare a new one inside the loop, and no case sees the files of the one before.
    e2e::temp_machine machine;

    // Writes what the tests have in common; the archive programs are added separately with
    // archive(). The extra profile text must end with a newline, because the [drives] heading
    // follows it directly.
    void set_up(const layout& l, const std::string& extra_profile = "") const {
        // The extra text stands between the [machine] keys and [drives], so a bare key joins
        // [machine], while "[free]\nC = 1000\n" opens a section of its own. Drive A: lists three
        // folders, and "swap" in a key string moves on to the next.
        machine.profile("[machine]\ndos = 6.22\ncwd = A:\\\n" + extra_profile +
                        "[drives]\nA = disks/disk1, disks/disk2, disks/disk3\nC = c\n");
        machine.write("disks/disk1/INSTALL.INI", description(l));
        // The folders count from 1 but the number inside VERSION.ID counts from 0, like the disk
        // numbers of the description: disks/disk3 says 2.
        for (int disk = 0; disk < 3; ++disk)
            machine.write("disks/disk" + std::to_string(disk + 1) + "/VERSION.ID",
                          "Tarsivo\r\n1.6\r\n" + std::to_string(disk) + "\r\n");
        machine.write("c/CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n");
        machine.write("c/BOOTMEND.TRV", "Complete");
    }

    // An archive program on disk n (1-based folder): `body` runs with $dest
    // the host folder of the DOS destination and $name the named file;
    // put NAME TEXT prints a progress line and unpacks one file.
    void archive(int disk, const std::string& program, const std::string& body) const {
        // The script relies on the argument order -o, -d, destination, file name. It cuts the
        // drive letter from the third argument and turns backslashes into slashes, so C:\TARSIVO
        // becomes /TARSIVO below the host folder c. A run for the whole archive has no fourth
        // argument and leaves $name empty. put prints its line before it writes the file, as an
        // archive that stops halfway would have done.
        std::string relative = "disks/disk" + std::to_string(disk) + "/" + program;
        machine.write(relative, "#!/bin/sh\n"
                                "dest=\"" + machine.path("c") + "$(printf '%s' \"${3#?:}\" | tr '\\\\' '/')\"\n"
                                "name=\"$(printf '%s' \"$4\" | tr '\\\\' '/')\"\n"
                                "put() {\n"
                                "  printf '  Inflating: %s\\r\\n' \"$1\"\n"
                                "  mkdir -p \"$(dirname \"$dest/$1\")\"\n"
                                "  printf '%s' \"$2\" > \"$dest/$1\"\n"
                                "}\n" + body);
        // The file is written as plain text, so the right to execute has to be added before the
        // installer can start it.
        std::filesystem::permissions(machine.path(relative), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    }

    // The tests that read the log start the installer with /LOG.
    std::string log() const { return machine.read("c/INSTALL.LOG"); }
};

// Gives a TEST_F the members of product_machine without a qualifier, for tests that need one
// machine. The table-driven tests use plain TEST instead, because a fixture would share its
// machine between the cases.
struct extraction : ::testing::Test, product_machine {};


// Counts waits, not separate appearances: a pop-up that stays open over two waits counts twice. An
// expected 2 for the swap prompt therefore also means that each prompt was met by a single wait.
int count_shown(const e2e::screen_run& r, const std::string& text) {
    int count = 0;
    for (const std::string& shown : r.shown) count += contains(shown, text) ? 1 : 0;
    return count;
}

// An area of the first wait that shows the text.
std::string area_at(const e2e::screen_run& r, const std::string& text, int column, int row, int width) {
    // Entry i of shown and entry i of screens_list belong to the same wait, so a match in the text
    // gives the screen to read from.
    for (std::size_t i = 0; i < r.shown.size(); ++i)
        if (contains(r.shown[i], text)) return e2e::area_text(r.screens_list[i], column, row, width, 1);
    return "(not shown)";
}
// The status window's text row of the first wait that shows the text, its
// leading blanks kept.
std::string status_at(const e2e::screen_run& r, const std::string& text) {
    // The double vertical line of the window frame in UTF-8. It takes three bytes, so positions in
    // the row are byte offsets and not screen columns.
    const std::string frame = "\xE2\x95\x91";
    for (std::size_t i = 0; i < r.shown.size(); ++i) {
        if (!contains(r.shown[i], text)) continue;
        std::istringstream rows(r.screens_list[i]);
        std::string row;
        // Reads 24 lines and leaves the last of them in row: the row numbered 23 when the 25 rows
        // of a screen are counted from 0.
        for (int n = 0; n <= 23 && std::getline(rows, row); ++n) {
        }
        // rfind with position 0 tests whether the row begins with the frame. A screen without the
        // status window is reported as such instead of being cut at the wrong place.
        if (row.rfind(frame, 0) != 0) return "(no status window)";
        // The search for the right edge starts behind the left one, which would otherwise be found
        // again. What remains is the text between them, such as "   Copying BIG.DAT..." with its
        // padding.
        row = row.substr(frame.size(), row.find(frame, frame.size()) - frame.size());
        // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so a cleared
        // status row comes back as the empty string that the completion checks expect.
        return row.substr(0, row.find_last_not_of(' ') + 1);
    }
    return "(not shown)";
}
// A pop-up has its top edge on row 9, so row 8 of the main window stays readable while one is
// open.
std::string main_first_row_at(const e2e::screen_run& r, const std::string& text) {
    return area_at(r, text, 6, 8, 68);
}

// ---- Real archives: DISKn.EXE is the sfx program with a ZIP attached --------------


// The product folder and three archives, one per disk.
struct real_product : extraction {
    // Entry i goes onto disk i + 1. The order inside an entry matters: its last file is the one
    // that the status row still names at the next swap prompt, SYSTEM/EGA.DRV for disk 1 and
    // DOCUMENT/README.TXT for disk 2.
    const std::vector<std::vector<std::string>> archive_files = {
        {"TULO.INI", "TRV.EXE", "TRV.RES", "SYSTEM/VGA.DRV", "SYSTEM/EGA.DRV"},
        {"SYSTEM/QFORMS/DEFAULT.INI", "DOCUMENT/README.TXT"},
        {"SYSTEM/LASER.PRN", "SYSTEM/MOUSE.DRV", "DOWNLOAD/NEWS/ISSUE1.TXT"}};

    // Must agree with archive_files: the printer and mouse sets name archive 2 because LASER.PRN
    // and MOUSE.DRV are packed into DISK3.EXE. Set names use backslashes, the archive entries
    // slashes.
    layout product_layout() const {
        layout l;
        l.archives = {{"DISK1.EXE", 0}, {"DISK2.EXE", 1}, {"DISK3.EXE", 2}};
        l.disk_names = {"Install Disk 1", "Install Disk 2", "Install Disk 3"};
        l.sets[0] = {0, 0, {"SYSTEM\\VGA.DRV", "SYSTEM\\EGA.DRV"}};
        l.sets[1] = {2, 0, {"SYSTEM\\LASER.PRN"}};
        l.sets[2] = {2, 0, {"SYSTEM\\MOUSE.DRV"}};
        return l;
    }

    // Lays out the product once under product/, packs the archives from it and keeps it as the
    // reference for installed_as_shipped. A fatal failure here keeps GoogleTest from running the
    // test body on incomplete disks.
    void SetUp() override {
        set_up(product_layout());
        // Shipped with the keys a fresh install writes, so that it stays as shipped.
        machine.write("product/TULO.INI",
                      "[system]\r\ncontinueSetup = true\r\nsetupMode = 0\r\nstandalone = true\r\n"
                      "[ui]\r\nexec on startup = TRV.EXE\r\n[trv]\r\nversion = 1.6\r\n");
        // Noise does not shrink under deflate, while the long runs of one letter below shrink to
        // almost nothing. TRV.RES joins both kinds in one file.
        machine.write("product/TRV.EXE", noise(70000, 1));
        machine.write("product/TRV.RES", noise(1000, 4) + std::string(4000, 'r'));
        machine.write("product/SYSTEM/VGA.DRV", noise(5000, 2));
        machine.write("product/SYSTEM/EGA.DRV", std::string(9000, 'E'));
        machine.write("product/SYSTEM/QFORMS/DEFAULT.INI", "[system]\r\nstandalone = true\r\n");
        // Ends with byte 1A, the end mark of DOS text files. The byte comparison fails if
        // unpacking treats it as the end instead of writing it out.
        machine.write("product/DOCUMENT/README.TXT", "Read me.\r\nSecond line.\r\n\x1a");
        machine.write("product/SYSTEM/LASER.PRN", noise(3000, 3));
        // An empty file must still be created, which installed_as_shipped checks by looking for
        // the file before it compares the contents.
        machine.write("product/SYSTEM/MOUSE.DRV", "");
        machine.write("product/DOWNLOAD/NEWS/ISSUE1.TXT", std::string(20000, 'n'));
        for (std::size_t i = 0; i < archive_files.size(); ++i)
            ASSERT_TRUE(e2e::make_archive_program(machine,
                                                  "disks/disk" + std::to_string(i + 1) + "/DISK" +
                                                      std::to_string(i + 1) + ".EXE",
                                                  "product", archive_files[i]));
    }

    ::testing::AssertionResult installed_as_shipped(const std::string& name) const {
        // Tested before the contents so that a file never unpacked is reported as missing and not
        // as different.
        if (!machine.exists("c/TARSIVO/" + name)) return ::testing::AssertionFailure() << name << " missing";
        if (machine.read("c/TARSIVO/" + name) != machine.read("product/" + name))
            return ::testing::AssertionFailure() << name << " differs";
        return ::testing::AssertionSuccess();
    }
};

// The whole path with real archives: three disks, two swaps, then each packed file compared with
// its source. It includes TULO.INI, which the installer updates after unpacking and which matches
// only because it was shipped with those keys.
TEST_F(real_product, fresh_install_unpacks_the_product_tree_byte_for_byte) {
    e2e::screen_run r = e2e::run_screens(machine, fresh_install + "swap Enter swap Enter");
    const std::string to_disk2 = "popup: Please remove the current Install disk and replace it with Install Disk 2.";
    const std::string to_disk3 = "popup: Please remove the current Install disk and replace it with Install Disk 3.";
    EXPECT_TRUE(shows_in_order(r, {to_disk2, to_disk3}));
    EXPECT_EQ(count_shown(r, "popup: Please remove the current Install disk"), 2);
    // The row keeps the last line of the finished archive while the prompt is up, and the slashes
    // of the ZIP entry appear as backslashes.
    EXPECT_EQ(status_at(r, to_disk2), "   Copying SYSTEM\\EGA.DRV...");
    EXPECT_EQ(status_at(r, to_disk3), "   Copying DOCUMENT\\README.TXT...");
    for (const auto& files : archive_files)
        for (const std::string& name : files) EXPECT_TRUE(installed_as_shipped(name));
}

// The drivers and TRV.EXE are packed in the same DISK1.EXE, so the old contents of TRV.EXE at the
// end show that the archive was asked for the set's files alone. VGA.DRV covers overwriting,
// EGA.DRV a file that was not there.
TEST_F(real_product, driver_reinstall_unpacks_only_the_named_files) {
    machine.write("c/TARSIVO/TULO.INI", copy_ini);
    machine.write("c/TARSIVO/SYSTEM/VGA.DRV", "an old driver");
    machine.write("c/TARSIVO/TRV.EXE", "the present program");
    // "Re-Install Video Drivers Only", the directory as offered: the set's
    // archive is on disk 1, already in the drive.
    e2e::screen_run r = e2e::run_screens(machine, reinstall_menu + "Down Down Enter Enter");
    EXPECT_TRUE(shows_in_order(r, {drivers_installed}));
    EXPECT_EQ(count_shown(r, "popup: Please remove the current Install disk"), 0);
    EXPECT_TRUE(installed_as_shipped("SYSTEM/VGA.DRV"));
    EXPECT_TRUE(installed_as_shipped("SYSTEM/EGA.DRV"));
    EXPECT_EQ(machine.read("c/TARSIVO/TRV.EXE"), "the present program");
}

TEST_F(real_product, damaged_archive_is_followed_by_the_clean_up) {
    // The second disk's archive loses its end: its central directory and part
    // of its data.
    const std::string disk2 = machine.read("disks/disk2/DISK2.EXE");
    machine.write("disks/disk2/DISK2.EXE", disk2.substr(0, disk2.size() - 120));
    std::filesystem::permissions(machine.path("disks/disk2/DISK2.EXE"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    e2e::screen_run r = e2e::run_screens(machine, fresh_install + "swap Enter Enter", {"/LOG"});
    // Disk 1 unpacks completely before the failure on disk 2, so the clean-up has to reach back to
    // files of an earlier archive.
    EXPECT_TRUE(shows_in_order(r, {"popup: Please remove the current Install disk", damaged_message}));
    EXPECT_TRUE(contains(log(), "PKSFX: codes 51 & 0\r\n")) << log();  // cut short
    // Every file of disk 1 is gone, TRV.RES too, which is in no set, and
    // with them the emptied destination.
    EXPECT_FALSE(machine.exists("c/TARSIVO"));
}

// An entry the archive program refuses (here: a folder of the copy is a link
// out of it) fails the run with its status 1; the screen keeps the text of
// that result, and the log says why in the program's own words.
TEST_F(real_product, the_log_gives_the_archive_programs_reason_for_a_refusal) {
    machine.write("c/TARSIVO/TULO.INI", copy_ini);
    // The folder must exist for the link to lead somewhere: a file written through it would land
    // here, and the check for an empty folder at the end would notice it.
    machine.make_dir("c/DATA");
    // The link is relative to its own folder: ../DATA seen from c/TARSIVO is c/DATA. TULO.INI is
    // written first, since c/TARSIVO has to exist before a link can be made in it.
    std::filesystem::create_directory_symlink("../DATA", machine.path("c/TARSIVO/DOCUMENT"));
    e2e::screen_run r = e2e::run_screens(machine, replace_install + "swap Enter Enter", {"/LOG"});
    EXPECT_TRUE(shows_in_order(r, {"popup: Please remove the current Install disk", damaged_message}));
    EXPECT_EQ(r.status, 0) << r.error_output;
    // The local variable hides the member function of the same name from its own declaration on,
    // hence the this->.
    std::string log = this->log();
    // The reason is longer than the log allows, so the expected line has its middle replaced by
    // three dots while the beginning and the file name stay readable.
    EXPECT_TRUE(contains(log, "PKSFX: codes 1 & 0\r\n"
                              "PKSFX said: Refused (its folder leads out of...ot unpacked: DOCUMENT/README.TXT\r\n"))
        << log;
    EXPECT_TRUE(std::filesystem::is_empty(machine.path("c/DATA")));
}

TEST_F(real_product, a_medium_taken_away_during_the_run_is_an_empty_drive) {
    // While disk 1's archive runs, the folders of disks 1 and 3 go away (the
    // archive program starts after that and inherits the machine); disk 2's
    // archive puts disk 3 back. The archives must not refuse the machine.
    auto wrap = [this](int disk, const std::string& before) {
        // Moves the real archive program to the machine's root, out of reach of the folders that
        // will vanish, and puts a script in its place. The exec hands over the arguments and makes
        // the archive's exit status that of the script.
        std::string name = "disks/disk" + std::to_string(disk) + "/DISK" + std::to_string(disk);
        std::filesystem::rename(machine.path(name + ".EXE"), machine.path("archive" + std::to_string(disk)));
        machine.write(name + ".EXE", "#!/bin/sh\n" + before + "exec \"" +
                                         machine.path("archive" + std::to_string(disk)) + "\" \"$@\"\n");
        std::filesystem::permissions(machine.path(name + ".EXE"), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    };
    const std::string disks = machine.path("disks");
    // A move that fails ends with status 99 and so turns up as a failed archive, instead of
    // letting the test pass with the folders still in place.
    wrap(1, "mv \"" + disks + "/disk1\" \"" + disks + "/away1\" && mv \"" + disks + "/disk3\" \"" + disks +
                "/away3\" || exit 99\n");
    // Disk 3 is back before its own swap prompt comes, which is what allows the installation to
    // complete. Disk 1 is not brought back.
    wrap(2, "mv \"" + disks + "/away3\" \"" + disks + "/disk3\" || exit 99\n");
    e2e::screen_run r = e2e::run_screens(machine, fresh_install + "swap Enter swap Enter", {"/LOG"});
    EXPECT_TRUE(shows_in_order(r, {"popup: Please remove the current Install disk", completed}));
    EXPECT_EQ(count_shown(r, damaged_message), 0);
    EXPECT_FALSE(machine.exists("disks/disk1")) << "the medium stayed away";
    for (const auto& files : archive_files)
        for (const std::string& name : files) EXPECT_TRUE(installed_as_shipped(name));
}

// The same three-disk route with scripts. DISK3.EXE and DISK4.EXE share a disk, so four archives
// still give two prompts.
TEST_F(extraction, fresh_install_across_three_disks) {
    layout l;
    l.archives = {{"DISK1.EXE", 0}, {"DISK2.EXE", 1}, {"DISK3.EXE", 2}, {"DISK4.EXE", 2}};
    l.disk_names = {"Install Disk 1", "Install Disk 2", "Install Disk 3"};
    set_up(l);
    // The first and last lines printed here are not progress lines. The status row at the next
    // prompt must still name SYSTEM\VGA.DRV, so the closing "Total" line may not replace it.
    archive(1, "DISK1.EXE", "printf 'PKSFX self-extractor\\r\\n'\nput TULO.INI '[trv]'\nput TRV.EXE kernel\n"
                            "put SYSTEM/VGA.DRV vga\nprintf 'Total: 3 files\\r\\n'\n");
    archive(2, "DISK2.EXE", "put SYSTEM/QFORMS/DEFAULT.INI defaults\n");
    archive(3, "DISK3.EXE", "put DOCUMENT/README.TXT readme\n");
    archive(3, "DISK4.EXE", "put SYSTEM/LASER.PRN laser\n");

    e2e::screen_run r = e2e::run_screens(machine, fresh_install + "swap Enter swap Enter", {"/LOG"});
    const std::string to_disk2 = "popup: Please remove the current Install disk and replace it with Install Disk 2.";
    const std::string to_disk3 = "popup: Please remove the current Install disk and replace it with Install Disk 3.";
    EXPECT_TRUE(shows_in_order(r, {to_disk2, to_disk3, completed}));
    EXPECT_TRUE(contains(main_first_row_at(r, to_disk2), being_installed));
    // One prompt per change of disk, none for the first.
    EXPECT_EQ(count_shown(r, "popup: Please remove the current Install disk"), 2);
    // Each swap prompt finds the last copying line of the disk before.
    EXPECT_EQ(status_at(r, to_disk2), "   Copying SYSTEM\\VGA.DRV...");
    EXPECT_EQ(status_at(r, to_disk3), "   Copying SYSTEM\\QFORMS\\DEFAULT.INI...");
    // Cleared after the last archive and after the update of TULO.INI.
    EXPECT_EQ(status_at(r, completed), "");
    // The archive delivered a TULO.INI with nothing but the section heading; the version line
    // under it was added by the installer.
    EXPECT_TRUE(contains(machine.read("c/TARSIVO/TULO.INI"), "[trv]\r\nversion = 1.6\r\n"));

    const std::pair<const char*, const char*> files[] = {
        {"TRV.EXE", "kernel"}, {"SYSTEM/VGA.DRV", "vga"}, {"SYSTEM/QFORMS/DEFAULT.INI", "defaults"},
        {"DOCUMENT/README.TXT", "readme"}, {"SYSTEM/LASER.PRN", "laser"}};
    for (const auto& [name, content] : files) EXPECT_EQ(machine.read(std::string("c/TARSIVO/") + name), content);
    // No space check in a fresh install.
    EXPECT_FALSE(contains(log(), "Existing ="));
    EXPECT_EQ(count_shown(r, "Analyzing Directory"), 0);
}

// The archive itself succeeds but delivers no TULO.INI, and a fresh install has no older one to
// fall back on. The run must report this in place of the completion text and still exit with 0.
TEST_F(extraction, without_a_tulo_ini_to_take_its_keys_the_installation_ends_unfinished) {
    set_up(layout{});
    archive(1, "DISK1.EXE", "put TRV.EXE kernel\n");
    e2e::screen_run r = e2e::run_screens(machine, fresh_install + "Enter", {"/LOG"});
    EXPECT_TRUE(shows_in_order(r, {"popup: Install could not update the initialization file TULO.INI in "
                                   "C:\\TARSIVO, so the installation is not complete."}));
    EXPECT_EQ(count_shown(r, completed), 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(log(), "No TULO.INI to update: C:\\TARSIVO\\TULO.INI\r\n")) << log();
}

// Covers how existing files reduce the space needed, and that the check comes before anything is
// deleted, renamed or unpacked.
TEST_F(extraction, replace_install_counts_what_exists_and_stops_short_of_space) {
    layout l;
    l.keep_list = {"KEPT.DAT"};
    l.rename_list = {"OLD.DAT", "NEW.DAT"};
    l.delete_list = {"OBSOLETE.TXT"};
    // Sizes count in steps of 2048 bytes: 1 byte gives 2048, 2048 stays 2048, 2049 gives 4096 and
    // an empty file 0. KEPT.DAT and OLD.DAT are on the keep and rename lists and must not count;
    // each would add 6144 for its 5000 bytes.
    l.sets[4].names = {"ONE.DAT", "FULL.DAT", "SYSTEM\\OVER.DAT", "EMPTY.DAT", "KEPT.DAT", "OLD.DAT"};
    set_up(l, "[free]\nC = 1000\n");
    archive(1, "DISK1.EXE", "put TRV.EXE kernel\n");
    machine.write("c/TARSIVO/TULO.INI", copy_ini);
    machine.write("c/TARSIVO/ONE.DAT", std::string(1, 'x'));
    machine.write("c/TARSIVO/FULL.DAT", std::string(2048, 'x'));
    machine.write("c/TARSIVO/SYSTEM/OVER.DAT", std::string(2049, 'x'));
    machine.write("c/TARSIVO/EMPTY.DAT", "");
    machine.write("c/TARSIVO/KEPT.DAT", std::string(5000, 'k'));
    machine.write("c/TARSIVO/OLD.DAT", std::string(5000, 'o'));
    machine.write("c/TARSIVO/OBSOLETE.TXT", "still here");

    e2e::screen_run r = e2e::run_screens(machine, replace_install + "Enter", {"/LOG"});
    // 2048 + 2048 + 4096 + 0 exist; 298656 are required.
    const std::string shortfall =
        "popup: There is not enough space on your hard drive to update the software. This update "
        "requires 290464 bytes free.";
    // The amount asked for is the requirement less what exists, 298656 - 8192 = 290464, and not
    // the further difference to the 1000 bytes free.
    EXPECT_TRUE(shows_in_order(r, {shortfall}));
    EXPECT_EQ(status_at(r, shortfall), "   Analyzing Directory...");
    EXPECT_TRUE(contains(log(), "Existing = 8192, Required = 298656, Free 1000\r\n")) << log();
    EXPECT_EQ(r.status, 0);
    // Nothing on disk has changed.
    EXPECT_EQ(machine.read("c/TARSIVO/OBSOLETE.TXT"), "still here");
    EXPECT_EQ(machine.read("c/TARSIVO/OLD.DAT"), std::string(5000, 'o'));
    EXPECT_TRUE(machine.exists("c/TARSIVO/KEPT.DAT"));
    EXPECT_FALSE(machine.exists("c/TARSIVO/TRV.EXE"));
}

TEST_F(extraction, replace_over_a_complete_copy_passes_on_a_full_drive) {
    layout l;
    set_up(l, "[free]\nC = 0\n");
    archive(1, "DISK1.EXE", "put TRV.EXE new-kernel\n");
    machine.write("c/TARSIVO/TULO.INI", copy_ini);
    // 300000 bytes take 147 steps of 2048, that is 301056. This exceeds the 298656 required, so
    // the update may go ahead with no byte free.
    machine.write("c/TARSIVO/TRV.EXE", std::string(300000, 'k'));

    e2e::screen_run r = e2e::run_screens(machine, replace_install, {"/LOG"});
    // No wait shows the extraction's text: the completion text follows it.
    EXPECT_TRUE(shows_in_order(r, {completed}));
    EXPECT_TRUE(contains(log(), "Existing = 301056, Required = 298656, Free 0\r\n")) << log();
    EXPECT_EQ(machine.read("c/TARSIVO/TRV.EXE"), "new-kernel");
}

// Each case makes the first archive fail in another way and checks the message, the logged codes
// and what is left on C:. A lack of memory and a missing program leave the destination in place; a
// full drive and a damaged archive remove it.
TEST(extraction_failure, archive_failures_with_and_without_the_clean_up) {
    struct failure_case {
        const char* name;
        const char* ending;  // the archive program's last line; null: no program
        const char* message;
        const char* log_line;
        bool cleaned_up;
    };
    const failure_case cases[] = {
        {"exit 5: short of memory", "exit 5", memory_message, "PKSFX: codes 5 & 0", false},
        {"exit 50: the drive is full", "exit 50", full_message, "PKSFX: codes 50 & 0", true},
        {"exit 3: a damaged archive", "exit 3", damaged_message, "PKSFX: codes 3 & 0", true},
        {"a missing program", nullptr, missing_message, "PKSFX: codes -1 & 2", false},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        product_machine p;
        e2e::temp_machine& machine = p.machine;
        layout l;
        p.set_up(l);
        // A null ending writes no program at all, so disk 1 lacks the DISK1.EXE that its
        // description names. In the other cases two files are unpacked before the failure, VGA.DRV
        // from a set and README.TXT from none.
        if (c.ending)
            p.archive(1, "DISK1.EXE", std::string("put SYSTEM/VGA.DRV vga\nput README.TXT readme\n") + c.ending + "\n");
        e2e::screen_run r = e2e::run_screens(machine, fresh_install + "Enter", {"/LOG"});
        EXPECT_TRUE(shows_in_order(r, {c.message}));
        EXPECT_TRUE(contains(main_first_row_at(r, c.message), being_installed));
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(contains(p.log(), std::string(c.log_line) + "\r\n")) << p.log();
        // The clean-up takes every file the archive began to unpack, in a set
        // or not, then the emptied tree: nothing is left to take markers.
        // Without it the files stay, and the markers written before the
        // first archive say that the copy is unfinished.
        EXPECT_EQ(machine.exists("c/TARSIVO"), !c.cleaned_up);
        // Two conditions together: a program must have run to unpack the file, and no clean-up may
        // have followed. Of the four cases only exit 5 meets both.
        EXPECT_EQ(machine.exists("c/TARSIVO/SYSTEM/VGA.DRV"), c.ending && !c.cleaned_up);
        EXPECT_EQ(machine.exists("c/TARSIVO/README.TXT"), c.ending && !c.cleaned_up);
        if (!c.cleaned_up) {
            EXPECT_EQ(machine.read("c/TARSIVO/TULO.BAT"), abort_batch);
            EXPECT_EQ(machine.read("c/TARSIVO/KERNEL.BAT"), abort_batch);
            EXPECT_EQ(machine.read("c/TARSIVO/TRV.BAT"), abort_batch);
            EXPECT_TRUE(machine.exists("c/TARSIVO/STATE"));
        }
    }
}

// The script creates the file BROKEN beside the destination before it interrupts itself, so the
// second run finds it and goes on to the end. VGA.DRV is written before the break, which gives the
// "Yes" answer something to clean up.
TEST(extraction_failure, an_archive_ended_by_a_break_is_the_users_abort) {
    struct break_case {
        const char* name;
        const char* answer;  // to "Do you wish to abort this process?"
        bool completed;
    };
    const break_case cases[] = {
        {"No: the archive runs again from its start", "n", true},
        {"Yes: the abort, with the clean-up", "y", false},
    };
    for (const break_case& c : cases) {
        SCOPED_TRACE(c.name);
        product_machine p;
        e2e::temp_machine& machine = p.machine;
        p.set_up(layout{});
        // The first run ends by a break (as when Ctrl-C reaches it), the next
        // one finishes.
        p.archive(1, "DISK1.EXE",
                  "put SYSTEM/VGA.DRV vga\n"
                  "if [ ! -e \"$dest/../BROKEN\" ]; then : > \"$dest/../BROKEN\"; kill -INT $$; fi\n"
                  "put README.TXT readme\nput TULO.INI '[trv]'\n");
        e2e::screen_run r = e2e::run_screens(machine, fresh_install + c.answer + " Enter", {"/LOG"});
        EXPECT_TRUE(shows_in_order(r, {"popup: Do you wish to abort this process?"}));
        EXPECT_EQ(count_shown(r, "damaged"), 0);
        // The break is logged in both cases, whatever the answer, and no ordinary result line for
        // the archive may appear beside it.
        EXPECT_TRUE(contains(p.log(), "Break during the archive run: codes 256\r\n")) << p.log();
        EXPECT_FALSE(contains(p.log(), "PKSFX: codes")) << p.log();
        EXPECT_EQ(count_shown(r, completed), c.completed ? 1 : 0);
        EXPECT_EQ(machine.exists("c/TARSIVO/README.TXT"), c.completed);
        EXPECT_EQ(machine.exists("c/TARSIVO/SYSTEM/VGA.DRV"), c.completed);
        if (!c.completed) {
            EXPECT_EQ(r.status, 0);
        }
    }
}

// The script signals its parent, the installer, and goes on working. The installer has to wait for
// the archive, start no other, write its log and then end with the status of the signal.
TEST(extraction_failure, a_signal_without_a_terminal_ends_the_run_once_the_archive_has_ended) {
    struct signal_case {
        const char* name;
        int status;
    };
    // The statuses are 128 plus the signal number: TERM 15 gives 143, HUP 1 gives 129, INT 2 gives
    // 130 and QUIT 3 gives 131.
    const signal_case cases[] = {{"TERM", 143}, {"HUP", 129}, {"INT", 130}, {"QUIT", 131}};
    for (const signal_case& c : cases) {
        SCOPED_TRACE(c.name);
        product_machine p;
        e2e::temp_machine& machine = p.machine;
        layout l;
        // Both archives lie on the first disk, so no swap prompt stands between them and could be
        // the reason why the second does not run.
        l.archives = {{"DISK1.EXE", 0}, {"DISK2.EXE", 0}};
        p.set_up(l);
        // The signal comes while the archive still writes and prints.
        p.archive(1, "DISK1.EXE", std::string("put TRV.EXE kernel\nkill -") + c.name +
                                      " $PPID\nsleep 0.2\nput SYSTEM/VGA.DRV vga\n");
        p.archive(1, "DISK2.EXE", "put README.TXT readme\n");
        e2e::screen_run r = e2e::run_screens(machine, fresh_install + "Enter", {"/LOG"});
        EXPECT_EQ(r.status, c.status) << r.error_output;
        EXPECT_EQ(machine.read("c/TARSIVO/SYSTEM/VGA.DRV"), "vga") << "the archive ran to its end";
        EXPECT_FALSE(machine.exists("c/TARSIVO/README.TXT")) << "no archive after the signal";
        std::string log = p.log();
        EXPECT_TRUE(contains(log, "mode = 0\r\n")) << "the log is written: " << log;
        EXPECT_FALSE(contains(log, "PKSFX")) << log;
        EXPECT_FALSE(contains(log, "Alert")) << log;
    }
}

// Kept files wait under a parked name whose first character is replaced by "!", in the same
// folder: STATE\PREFS.STA becomes STATE\!REFS.STA. An abort at the second disk removes what the
// first archive unpacked but leaves the parked files alone.
TEST_F(extraction, aborted_replace_leaves_kept_files_parked_and_the_markers) {
    layout l;
    l.archives = {{"DISK1.EXE", 0}, {"DISK2.EXE", 1}};
    l.disk_names = {"Install Disk 1", "Install Disk 2"};
    l.keep_list = {"USER.DAT", "STATE\\PREFS.STA"};
    set_up(l);
    archive(1, "DISK1.EXE", "put TRV.EXE kernel\nput SYSTEM/VGA.DRV vga\n");
    archive(2, "DISK2.EXE", "put SYSTEM/LASER.PRN laser\n");
    machine.write("c/TARSIVO/TULO.INI", copy_ini);
    machine.write("c/TARSIVO/USER.DAT", "mine");
    machine.write("c/TARSIVO/STATE/PREFS.STA", "prefs");

    e2e::screen_run r = e2e::run_screens(machine, replace_install + "Esc y", {"/LOG"});
    EXPECT_TRUE(shows_in_order(
        r, {"popup: Please remove the current Install disk", "popup: Do you wish to abort this process?"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(machine.read("c/TARSIVO/!SER.DAT"), "mine");
    EXPECT_EQ(machine.read("c/TARSIVO/STATE/!REFS.STA"), "prefs");
    EXPECT_FALSE(machine.exists("c/TARSIVO/USER.DAT"));
    EXPECT_FALSE(machine.exists("c/TARSIVO/TRV.EXE"));
    EXPECT_FALSE(machine.exists("c/TARSIVO/SYSTEM"));
    // Of the four lines of copy_ini one remains. The version entry is gone, and so are both
    // section headings.
    EXPECT_EQ(machine.read("c/TARSIVO/TULO.INI"), "standalone = true\r\n");
    EXPECT_EQ(machine.read("c/TARSIVO/TULO.BAT"), abort_batch);
    EXPECT_EQ(machine.read("c/TARSIVO/KERNEL.BAT"), abort_batch);
}

// A kept file that cannot be moved aside would be overwritten by the first
// archive: the run ends before it, says which file, and leaves the copy
// marked unfinished; the same installation run again completes it with the
// user's files.
TEST(extraction_failure, a_kept_file_that_cannot_be_set_aside_stops_before_the_first_archive) {
    struct stuck_case {
        const char* name;
        const char* plan;  // DOS_FAULTS; empty: a folder has the parked name of USER.DAT
        const char* shown;
        const char* logged;
    };
    // A plan names the operation, the file, which occurrence is to fail, the error and the
    // program. In the third case USER.DAT has already been parked when the second file fails.
    const stuck_case cases[] = {
        {"a folder has its parked name", "",
         "popup: Install could not set aside your file C:\\TARSIVO\\USER.DAT to keep it",
         "Couldn't set aside C:\\TARSIVO\\USER.DAT\r\n"},
        {"the first kept file, access denied", "rename USER.DAT 1 access-denied install",
         "popup: Install could not set aside your file C:\\TARSIVO\\USER.DAT to keep it, so Tarsivo has not been "
         "installed. Make sure that the file and its directory can be changed, and run INSTALL again.",
         "Couldn't set aside C:\\TARSIVO\\USER.DAT\r\n"},
        {"the second one, its parked name on a write-protected disk", "rename !REFS.STA 1 write-protect install",
         "popup: Install could not set aside your file C:\\TARSIVO\\STATE\\PREFS.STA to keep it",
         "Couldn't set aside C:\\TARSIVO\\STATE\\PREFS.STA\r\n"},
    };
    for (const stuck_case& c : cases) {
        SCOPED_TRACE(c.name);
        product_machine p;
        e2e::temp_machine& machine = p.machine;
        layout l;
        l.keep_list = {"USER.DAT", "STATE\\PREFS.STA"};
        p.set_up(l);
        // The archive brings its own USER.DAT and PREFS.STA, so finding the user's text after the
        // second run proves that the files were put back over the delivered ones.
        p.archive(1, "DISK1.EXE", "put TRV.EXE kernel\nput USER.DAT delivered\nput STATE/PREFS.STA delivered\n");
        machine.write("c/TARSIVO/TULO.INI", copy_ini);
        machine.write("c/TARSIVO/USER.DAT", "mine");
        machine.write("c/TARSIVO/STATE/PREFS.STA", "prefs");
        // A completed replacement starts this program, and its one line is the whole output
        // expected of the second run.
        machine.write("c/TARSIVO/KERNEL.EXE", "#!/bin/sh\necho KERNEL started\n");
        std::filesystem::permissions(machine.path("c/TARSIVO/KERNEL.EXE"), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);

        // A folder under the name !SER.DAT blocks the rename without an injected fault.
        if (!*c.plan) machine.make_dir("c/TARSIVO/!SER.DAT");
        // The environment belongs to the test process and is inherited by the programs it starts.
        // The variable has to be removed right after the run, or the second installation would
        // meet the same fault.
        setenv("DOS_FAULTS", c.plan, 1);
        e2e::screen_run r = e2e::run_screens(machine, replace_install + "Enter", {"/LOG"});
        unsetenv("DOS_FAULTS");
        EXPECT_EQ(r.status, 0) << r.error_output;
        EXPECT_TRUE(shows_in_order(r, {c.shown}));
        EXPECT_EQ(count_shown(r, completed), 0);
        EXPECT_TRUE(contains(p.log(), c.logged)) << p.log();
        EXPECT_FALSE(contains(p.log(), "PKSFX")) << "no archive ran: " << p.log();
        EXPECT_FALSE(machine.exists("c/TARSIVO/TRV.EXE"));
        // Accepts the file under either name, since a failure at the second kept file may leave
        // the first one parked. What must not happen is that the user's text is lost.
        EXPECT_TRUE(machine.exists("c/TARSIVO/USER.DAT") ? machine.read("c/TARSIVO/USER.DAT") == "mine"
                                                          : machine.read("c/TARSIVO/!SER.DAT") == "mine");
        EXPECT_EQ(machine.read("c/TARSIVO/STATE/PREFS.STA"), "prefs");
        EXPECT_EQ(machine.read("c/TARSIVO/TULO.BAT"), abort_batch);
        EXPECT_EQ(machine.read("c/TARSIVO/KERNEL.BAT"), abort_batch);

        if (!*c.plan) std::filesystem::remove(machine.path("c/TARSIVO/!SER.DAT"));  // the user moves the folder away
        e2e::screen_run again = e2e::run_screens(machine, replace_install + "Enter", {"/LOG"});
        EXPECT_EQ(again.status, 0) << again.error_output;
        EXPECT_EQ(again.output, "KERNEL started\n");
        EXPECT_TRUE(shows_in_order(again, {completed}));
        EXPECT_EQ(machine.read("c/TARSIVO/TRV.EXE"), "kernel");
        EXPECT_EQ(machine.read("c/TARSIVO/USER.DAT"), "mine");
        EXPECT_EQ(machine.read("c/TARSIVO/STATE/PREFS.STA"), "prefs");
        for (const char* gone : {"!SER.DAT", "STATE/!REFS.STA", "TULO.BAT", "KERNEL.BAT"})
            EXPECT_FALSE(machine.exists(std::string("c/TARSIVO/") + gone)) << gone;
    }
}

// A kept file that cannot be put back over the delivered copy stays under
// its parked name: the completion text says that not all of the user's
// files came along, instead of "since you upgraded".
TEST_F(extraction, a_kept_file_not_put_back_is_said_at_the_completion) {
    layout l;
    l.keep_list = {"USER.DAT", "STATE\\PREFS.STA"};
    set_up(l);
    archive(1, "DISK1.EXE", "put TRV.EXE kernel\nput USER.DAT delivered\n");
    machine.write("c/TARSIVO/TULO.INI", copy_ini);
    machine.write("c/TARSIVO/USER.DAT", "mine");
    machine.write("c/TARSIVO/STATE/PREFS.STA", "prefs");
    // Parking USER.DAT renames to !SER.DAT once; putting it back is the second.
    setenv("DOS_FAULTS", "rename !SER.DAT 2 access-denied install", 1);
    e2e::screen_run r = e2e::run_screens(machine, replace_install + "Enter", {"/LOG"});
    unsetenv("DOS_FAULTS");
    EXPECT_TRUE(shows_in_order(r, {"Tarsivo installation has completed, but Install could not carry over all of "
                                   "your files from your previous version of Tarsivo."}));
    EXPECT_EQ(count_shown(r, "Since you upgraded"), 0);
    EXPECT_TRUE(contains(log(), "Couldn't put back C:\\TARSIVO\\USER.DAT\r\n")) << log();
    EXPECT_EQ(machine.read("c/TARSIVO/!SER.DAT"), "mine");
    EXPECT_EQ(machine.read("c/TARSIVO/USER.DAT"), "delivered");
    // The failure with the first kept file must not keep the second from being put back.
    EXPECT_EQ(machine.read("c/TARSIVO/STATE/PREFS.STA"), "prefs");
}

// Being on the keep list protects a driver only while it exists: VGA.DRV is there and is skipped,
// EGA.DRV is on the list but missing and is unpacked, and CGA.DRV is not on the list and is
// overwritten.
TEST_F(extraction, driver_reinstall_skips_kept_files_that_exist) {
    layout l;
    l.archives = {{"DISK1.EXE", 0}, {"DISK2.EXE", 1}};
    l.disk_names = {"Install Disk 1", "Install Disk 2"};
    l.keep_list = {"SYSTEM\\VGA.DRV", "SYSTEM\\EGA.DRV"};
    l.sets[0] = {1, 20000, {"SYSTEM\\VGA.DRV", "SYSTEM\\EGA.DRV", "SYSTEM\\CGA.DRV"}};
    set_up(l);
    const std::string calls = machine.path("calls");
    // Appends each argument followed by a bar to a file outside both drives. That shows the exact
    // command lines and also how often the program was started.
    archive(2, "DISK2.EXE", "printf '%s|' \"$@\" >> \"" + calls + "\"\nput \"$name\" driver\n");
    machine.write("c/TARSIVO/TULO.INI", copy_ini);
    machine.write("c/TARSIVO/SYSTEM/VGA.DRV", "user's");
    machine.write("c/TARSIVO/SYSTEM/CGA.DRV", "old");

    // "Re-Install Video Drivers Only", the directory as offered, the swap.
    e2e::screen_run r = e2e::run_screens(machine, reinstall_menu + "Down Down Enter Enter swap Enter", {"/LOG"});
    EXPECT_TRUE(shows_in_order(r, {"popup: Please remove the current Install disk", drivers_installed}));
    // Two runs with one file name each, in the order of the set, and none for VGA.DRV.
    EXPECT_EQ(machine.read("calls"), "-o|-d|C:\\TARSIVO|SYSTEM\\EGA.DRV|-o|-d|C:\\TARSIVO|SYSTEM\\CGA.DRV|");
    EXPECT_EQ(machine.read("c/TARSIVO/SYSTEM/VGA.DRV"), "user's");
    EXPECT_EQ(machine.read("c/TARSIVO/SYSTEM/EGA.DRV"), "driver");
    EXPECT_EQ(machine.read("c/TARSIVO/SYSTEM/CGA.DRV"), "driver");
    // VGA.DRV is kept, so only CGA.DRV counts; 20000 + 198656 are required.
    EXPECT_TRUE(contains(log(), "Existing = 2048, Required = 218656, Free = ")) << log();
}

TEST_F(extraction, abort_at_the_disk_prompt_of_a_driver_reinstall_changes_nothing) {
    layout l;
    l.archives = {{"DISK1.EXE", 0}, {"DISK2.EXE", 1}};
    l.disk_names = {"Install Disk 1", "Install Disk 2"};
    // The new name is the very driver of the set. If a driver re-install carried out the renames,
    // OLD.DRV would disappear and the text of VGA.DRV would change.
    l.rename_list = {"OLD.DRV", "SYSTEM\\VGA.DRV"};
    l.sets[0] = {1, 0, {"SYSTEM\\VGA.DRV"}};
    set_up(l);
    archive(2, "DISK2.EXE", "put \"$name\" driver\n");
    machine.write("c/TARSIVO/TULO.INI", copy_ini);
    machine.write("c/TARSIVO/SYSTEM/VGA.DRV", "old driver");
    machine.write("c/TARSIVO/OLD.DRV", "renamed only for the suite");

    e2e::screen_run r = e2e::run_screens(machine, reinstall_menu + "Down Down Enter Enter Esc y");
    EXPECT_TRUE(shows_in_order(r, {"popup: Please remove the current Install disk",
                                   "popup: Do you wish to abort this process?"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(machine.read("c/TARSIVO/SYSTEM/VGA.DRV"), "old driver");
    EXPECT_EQ(machine.read("c/TARSIVO/OLD.DRV"), "renamed only for the suite");
    // Unlike an aborted replacement, this abort leaves TULO.INI as it was and writes no marker
    // batch file, because the present copy is still complete.
    EXPECT_EQ(machine.read("c/TARSIVO/TULO.INI"), copy_ini);
    EXPECT_FALSE(machine.exists("c/TARSIVO/TULO.BAT"));
}

// In both cases the first file of the set is unpacked and the second fails with status 3. The
// suite install then deletes the first file, while the driver re-install leaves it in the existing
// copy.
TEST(extraction_failure, failed_set_extraction_deletes_the_set_only_for_the_suite) {
    struct set_case {
        const char* name;
        std::string keys;
        const char* directory;
        bool set_deleted;
    };
    const set_case cases[] = {
        // Suite question "Yes", "Install as a Zelwyn Arcadel Application", the field.
        {"suite install", "Enter Enter Down Enter Enter Enter Enter", "c/ZELWYN", true},
        // "Re-Install Printer Drivers Only", the field.
        {"printer drivers", reinstall_menu + "Down Down Down Enter Enter Enter", "c/TARSIVO", false},
    };
    for (const set_case& c : cases) {
        SCOPED_TRACE(c.name);
        product_machine p;
        e2e::temp_machine& machine = p.machine;
        layout l;
        l.sets[1] = {0, 0, {"SYSTEM\\LASER.PRN", "SYSTEM\\DOT.PRN"}};
        l.sets[3] = {0, 0, {"TRV.EXE", "TRV.RES"}};
        p.set_up(l);
        // The case patterns pick the second file of either set, TRV.RES or DOT.PRN, and end before
        // put, so that file is never written.
        p.archive(1, "DISK1.EXE", "case \"$name\" in *.RES|*DOT.PRN) exit 3;; esac\nput \"$name\" unpacked\n");
        machine.write("c/ZELWYN/TULO.INI", "[system]\r\nwindowed = true\r\n");
        machine.write("c/ZELWYN/KERNEL.EXE", "MZ");
        machine.write("c/TARSIVO/TULO.INI", copy_ini);

        e2e::screen_run r = e2e::run_screens(machine, c.keys, {"/LOG"});
        EXPECT_TRUE(shows_in_order(r, {damaged_message}));
        EXPECT_TRUE(contains(main_first_row_at(r, damaged_message), set_being_installed));
        EXPECT_TRUE(contains(p.log(), "PKSFX: codes 3 & 0\r\n")) << p.log();
        // The file unpacked before the failure: TRV.EXE of set 3 for the suite, LASER.PRN of set 1
        // for the printer drivers.
        const std::string first = std::string(c.directory) + (c.set_deleted ? "/TRV.EXE" : "/SYSTEM/LASER.PRN");
        EXPECT_EQ(machine.exists(first), !c.set_deleted);
        EXPECT_EQ(r.status, 0);
    }
}

// The archive writes 1 MiB without a line end, far more than a pipe holds. If the installer
// stopped reading, the script would block there and never print the line for BIG.DAT.
TEST_F(extraction, only_standard_output_is_captured_and_the_pipe_never_stalls) {
    layout l;
    set_up(l);
    archive(1, "DISK1.EXE",
            "printf '  Inflating: ERR.TXT\\r\\n' >&2\n"
            "head -c 1048576 /dev/zero | tr '\\000' x\n"
            "printf '\\r\\n  Inflating: BIG.DAT\\r\\n'\n"
            "exit 5\n");
    e2e::screen_run r = e2e::run_screens(machine, fresh_install + "Enter");
    // Exit status 5 is used for its pop-up, which holds the screen at a wait while the status row
    // still shows the last copying line.
    ASSERT_TRUE(shows_in_order(r, {memory_message}));
    EXPECT_EQ(status_at(r, memory_message), "   Copying BIG.DAT...");
    // The archive's standard error passes through to the installer's own, so the line is found
    // there word for word and must not be taken for progress on a screen.
    EXPECT_TRUE(contains(r.error_output, "  Inflating: ERR.TXT\r\n"));
    for (const std::string& screen : r.screens_list) EXPECT_FALSE(contains(screen, "ERR.TXT"));
}

}  // namespace
