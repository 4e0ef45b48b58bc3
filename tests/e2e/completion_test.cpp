// Installations run to their end by the real installer: the completion
// texts, the keys left in TULO.INI, the loading text left on the screen and
// the kernel started in the installer's place; and the /DEL removal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

using e2e::contains;
using e2e::shows_in_order;

namespace {

namespace fs = std::filesystem;

// Ends inside [trv], so a line appended to it lands in that section; the replace test adds its
// driver line this way.
const char* const standalone_ini = "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.6\r\n";
// Has neither a standalone key nor a [ui] section. After a suite install the kernel must report
// both as "(missing)", which shows that the installer did not add them.
const char* const suite_ini = "[system]\r\nwindowed = true\r\n";

// Expected together with the closing line, joined by one blank, as a single running text. It
// belongs to the endings that start Tarsivo with continueSetup = false.
const char* const upgraded_text =
    "Tarsivo installation has completed successfully. Since you upgraded from a previous version of "
    "Tarsivo, you will be able to skip the configuration portion of the installation process and "
    "proceed directly to Tarsivo.";
// The counterpart for endings where Setup still has to run: a fresh install, or a replace whose
// TULO.INI was reset. The kernel then finds continueSetup = true.
const char* const questions_text =
    "Tarsivo installation has completed successfully. We will now ask you a few questions that will "
    "help us customize Tarsivo to your computer configuration. After that, Tarsivo will "
    "automatically launch.";
const char* const drivers_text =
    "The requested drivers have been installed. The next time you enter Tarsivo, the Setup program "
    "will be run in order to allow you to reconfigure Tarsivo using the new drivers.";
const char* const suite_text =
    "Tarsivo Version 1.6 has been installed in your Zelwyn Arcadel directory. To use Tarsivo simply "
    "double-click on the Tarsivo icon from Deskfold.";
// Expected after a completion text, it proves that the installer went back to the menu instead of
// ending.
const char* const reinstall_menu_text =
    "You indicated that you have previously installed Tarsivo on this computer.";
const char* const removal_text = "This option allows you to remove a stand-alone version of Tarsivo";

// Welcome, first question "Yes": the re-install menu.
const std::string to_reinstall_menu = "Enter Down Enter ";

// The closing line that names the directory.
std::string closing_line(const std::string& directory) {
    // Takes the directory as DOS writes it, such as C:\TARSIVO, not the c/TARSIVO form used for
    // files of the test machine. With the PATH change accepted a different sentence is expected.
    return "For subsequent sessions, you may enter Tarsivo by changing to the " + directory +
           " directory and typing \"TRV\".";
}

// The kernel stand-in's report of how it was started: in the directory, with
// the one-blank argument vector.
std::string kernel_start(const std::string& directory) {
    // Argument 0 is a single blank here, while a kernel run directly reports its own path there.
    // The report therefore tells a start by the installer from any ordinary one.
    return "Current directory: " + directory + "\nArguments: 1\nArgument 0: \" \"\n";
}

// Builds the second half of the kernel's report. The values are compared as printed text, so an
// absent key is expected as "(missing)". Callers compare the whole output for equality, and an
// extra or reordered line fails the test.
std::string kernel_keys(const char* continue_setup, const char* setup_mode, const char* standalone,
                        const char* exec) {
    // The first literal has to become a std::string, because two character pointers cannot be
    // added.
    return std::string("TULO.INI [system] continueSetup: ") + continue_setup +
           "\nTULO.INI [system] setupMode: " + setup_mode + "\nTULO.INI [system] standalone: " +
           standalone + "\nTULO.INI [ui] exec on startup: " + exec + "\n";
}

// Pieces of the sample description: the keep list carries TULO.INI and the
// user's files through a replace install and into a new directory; the
// rename list takes the old communication settings to their new name.
std::string description_with_lists() {
    std::string text = e2e::sample_description();
    // Four empty lists follow the last disk. The first two stay empty, the third takes rename
    // pairs (old name, then new name, on separate lines) and the fourth takes the names to keep.
    // Each list needs its own END.
    const std::string lists = "Install Disk 2\r\nEND\r\nEND\r\nEND\r\nEND\r\n";
    std::size_t at = text.find(lists);
    // An ASSERT cannot be used in a function that returns a value, so a sample without these lists
    // yields an empty description, and the installs that depend on it fail.
    if (at == std::string::npos) return "";
    return text.replace(at, lists.size(),
                        "Install Disk 2\r\nEND\r\nEND\r\nOLDCOMM.INI\r\nCOMM.INI\r\nEND\r\n"
                        "TULO.INI\r\nPREFS.DAT\r\nADDRESS.BK\r\nEND\r\n");
}

// Neither this nor the default file has continueSetup, setupMode or "exec on startup". When the
// kernel reports values for them after a fresh install, they were written during that run.
const char* const shipped_ini = "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.6\r\n";
const char* const default_ini = "[system]\r\nscreenBlank = 5\r\n";

// GoogleTest builds a new fixture, and so a new machine, for each test. Cases looped inside one
// test share the machine, which is why the loops remove or rewrite what the case before left
// behind.
struct completion : ::testing::Test {
    e2e::temp_machine machine;
    // The product tree must be complete before the archives are made from it. A failed ASSERT here
    // keeps the test body from running, so no test goes on with half a set of disks.
    void SetUp() override {
        e2e::standard_machine(machine);
        machine.write("disks/disk1/INSTALL.INI", description_with_lists());
        // The product: the kernel and its files on disk 1, the drivers on disk 2.
        machine.copy_program(KERNEL_PROGRAM, "product/KERNEL.EXE");
        machine.write("product/TULO.INI", shipped_ini);
        machine.write("product/SYSTEM/QFORMS/DEFAULT.INI", default_ini);
        // Plain text is enough: the tests look for this name in the kernel's report and expect no
        // output from the program itself.
        machine.write("product/TRV.EXE", "the product's program");
        // Differs from the "user's preferences" that the tests write, so the content found
        // afterwards tells which of the two files survived.
        machine.write("product/PREFS.DAT", "shipped preferences");
        // Each driver holds its own name, so a test can tell that the right file was unpacked
        // under the right name.
        for (const char* driver : {"VGA.DRV", "EGA.DRV", "LASER.PRN", "MOUSE.DRV", "COMM.DRV"})
            machine.write(std::string("product/SYSTEM/") + driver, std::string("driver ") + driver);
        // The list, with names relative to the product directory, decides what this disk carries.
        // The drivers lie in the same tree but are left to disk 2.
        ASSERT_TRUE(e2e::make_archive_program(
            machine, "disks/disk1/DISK1.EXE", "product",
            {"KERNEL.EXE", "TULO.INI", "SYSTEM/QFORMS/DEFAULT.INI", "TRV.EXE", "PREFS.DAT"}));
        // Since the drivers are on this disk alone, finding one installed proves that the disk
        // change in the key script worked.
        ASSERT_TRUE(e2e::make_archive_program(machine, "disks/disk2/DISK2.EXE", "product",
                                              {"SYSTEM/VGA.DRV", "SYSTEM/EGA.DRV", "SYSTEM/LASER.PRN",
                                               "SYSTEM/MOUSE.DRV", "SYSTEM/COMM.DRV"}));
    }

    // A present stand-alone copy with its kernel and the default TULO.INI.
    void present_copy(const std::string& dir, const std::string& ini) const {
        // The directory is given relative to the machine, as c/TARSIVO. Just three files are
        // written and others in the directory stay, so a caller that needs an untouched copy
        // removes the directory first.
        machine.write(dir + "/TULO.INI", ini);
        machine.write(dir + "/SYSTEM/QFORMS/DEFAULT.INI", default_ini);
        machine.copy_program(KERNEL_PROGRAM, dir + "/KERNEL.EXE");
    }
    // TRV.STA must be gone after a suite install and OTHER.DAT must still be there; the pair shows
    // that the installer removes its own saved state and not the whole STATE directory.
    void suite(const std::string& dir) const {
        machine.write(dir + "/TULO.INI", suite_ini);
        machine.write(dir + "/STATE/TRV.STA", "saved state");
        machine.write(dir + "/STATE/OTHER.DAT", "the suite's own");
        machine.copy_program(KERNEL_PROGRAM, dir + "/KERNEL.EXE");
    }
};

// The last screen: the loading text in the pop-up on an otherwise clear screen.
::testing::AssertionResult loading_text_left(const e2e::screen_run& r, const std::string& text) {
    // Has to come first, as back() on an empty vector is undefined.
    if (r.screens_list.empty()) return ::testing::AssertionFailure() << "no screen";
    const std::string& last = r.screens_list.back();
    if (!e2e::popup_open(last)) return ::testing::AssertionFailure() << "no pop-up:\n" << last;
    if (e2e::popup_text(last) != text)
        return ::testing::AssertionFailure() << "pop-up shows [" << e2e::popup_text(last) << "]";
    // None of the loading texts contains this word, so finding it means that part of the
    // installer's screen outside the pop-up was not cleared.
    if (contains(last, "Installation")) return ::testing::AssertionFailure() << "title still there";
    return ::testing::AssertionSuccess();
}

// ---- Fresh install and new directory -----------------------------------------------

TEST_F(completion, fresh_install_with_and_without_the_path_change) {
    // The cases share all keys up to the PATH question; what differs is the answer, the closing
    // sentence and the resulting AUTOEXEC.BAT.
    struct fresh_case {
        const char* name;
        const char* path_keys;  // the PATH question and what follows it
        std::string closing;
        const char* path_line;  // the PATH as AUTOEXEC.BAT has it afterwards
    };
    // Accepting turns "PATH C:\DOS" into "PATH=C:\DOS;C:\TARSIVO" and brings the sentence about
    // any command prompt. Declining leaves the line as it was, with its blank instead of the
    // equals sign, and the closing text names the directory to change to.
    const fresh_case cases[] = {
        {"PATH accepted", "Enter Enter ",
         "For subsequent sessions, you may enter Tarsivo by typing \"TRV\" at any command prompt.",
         "PATH=C:\\DOS;C:\\TARSIVO\r\n"},
        {"PATH declined", "Down Enter ", closing_line("C:\\TARSIVO"), "PATH C:\\DOS\r\n"},
    };
    for (const fresh_case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the first case's copy still in place the second run would not be a fresh install.
        fs::remove_all(machine.path("c/TARSIVO"));
        // Written anew for each case because the accepted one changes it.
        machine.write("c/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
        // Welcome, "No", "No", the only drive, the directory as offered, disk 2.
        e2e::screen_run r = e2e::run_screens(
            machine, std::string("Enter Enter Enter Enter Enter swap Enter ") + c.path_keys + "Enter");
        EXPECT_EQ(r.status, 0) << r.error_output;
        // The order matters: the disk is asked for first, the PATH question follows, and the
        // completion text is expected as one piece with its closing sentence.
        EXPECT_TRUE(shows_in_order(r, {"popup: Please remove the current Install disk and replace it with "
                                       "Install Disk 2. Press any key to continue.",
                                       "Would you like to be able to start up Tarsivo by typing a short "
                                       "command from any directory?",
                                       std::string(questions_text) + " " + c.closing}));
        EXPECT_TRUE(loading_text_left(r, "Loading Tarsivo Setup..."));
        EXPECT_EQ(r.output, "KERNEL stand-in started\n" + kernel_start("C:\\TARSIVO") +
                                kernel_keys("true", "0", "true", "TRV.EXE"));
        // The drive is selected before CD, because in DOS changing a directory does not change the
        // current drive. The kernel is then started from its own directory.
        EXPECT_EQ(machine.read("c/TARSIVO/TRV.BAT"), "@ECHO OFF\r\nC:\r\nCD \\TARSIVO\r\nKERNEL /NOMEM\r\n");
        EXPECT_EQ(machine.read("c/TARSIVO/SYSTEM/MOUSE.DRV"), "driver MOUSE.DRV");
        // No earlier copy exists, so although PREFS.DAT is on the keep list the shipped file is
        // the one expected.
        EXPECT_EQ(machine.read("c/TARSIVO/PREFS.DAT"), "shipped preferences");
        EXPECT_TRUE(contains(machine.read("c/TARSIVO/TULO.INI"), "[trv]\r\nversion = 1.6\r\n"));
        std::string autoexec = machine.read("c/AUTOEXEC.BAT");
        EXPECT_TRUE(contains(autoexec, c.path_line)) << autoexec;
    }
}

TEST_F(completion, new_directory_takes_the_users_files_from_the_previous_copy) {
    // The driver line and the old version make both halves of the upgrade visible: the driver must
    // survive from the user's file, while 1.5 must become 1.6. VGA.DRV is among the shipped
    // drivers.
    present_copy("c/TARSIVO", "[system]\r\nstandalone = true\r\ndriver = VGA.DRV\r\n[trv]\r\nversion = 1.5\r\n");
    machine.write("c/TARSIVO/PREFS.DAT", "user's preferences");
    // Stands under its old name to exercise the rename list. ADDRESS.BK is on the keep list but is
    // deliberately not created, which covers a kept file that the user does not have.
    machine.write("c/TARSIVO/OLDCOMM.INI", "modem settings");
    // Re-install, "Install in a New Directory", the previous copy as offered,
    // the only drive, the suggested directory, disk 2, the completion text.
    e2e::screen_run r = e2e::run_screens(
        machine, to_reinstall_menu + "Enter Enter Enter Enter Enter swap Enter Enter", {"/LOG"});
    EXPECT_EQ(r.status, 0) << r.error_output;
    // C:\TARSIVO is taken by the previous copy, so the suggested directory, accepted with Enter,
    // is C:\TARSIVO2.
    EXPECT_TRUE(shows_in_order(r, {std::string(upgraded_text) + " " + closing_line("C:\\TARSIVO2")}));
    EXPECT_TRUE(loading_text_left(r, "Loading Tarsivo..."));
    EXPECT_EQ(r.output, "KERNEL stand-in started\n" + kernel_start("C:\\TARSIVO2") +
                            kernel_keys("false", "0", "true", "TRV.EXE"));

    EXPECT_EQ(machine.read("c/TARSIVO2/PREFS.DAT"), "user's preferences");
    EXPECT_EQ(machine.read("c/TARSIVO2/COMM.INI"), "modem settings");
    // The settings must arrive under the new name alone, and the absent ADDRESS.BK must not turn
    // into an empty file.
    EXPECT_FALSE(machine.exists("c/TARSIVO2/OLDCOMM.INI"));
    EXPECT_FALSE(machine.exists("c/TARSIVO2/ADDRESS.BK"));
    std::string ini = machine.read("c/TARSIVO2/TULO.INI");
    EXPECT_TRUE(contains(ini, "driver = VGA.DRV\r\n")) << "the user's TULO.INI, kept: " << ini;
    EXPECT_TRUE(contains(ini, "[trv]\r\nversion = 1.6\r\n")) << ini;
    EXPECT_EQ(machine.read("c/TARSIVO2/TRV.BAT"), "@ECHO OFF\r\nC:\r\nCD \\TARSIVO2\r\nKERNEL /NOMEM\r\n");
    EXPECT_EQ(machine.read("c/TARSIVO/PREFS.DAT"), "user's preferences") << "the previous copy stays";

    std::string log = machine.read("c/INSTALL.LOG");
    // The two ADDRESS.BK lines are one string, so the "not found" message has to follow its own
    // "Upgrading" line directly. The OLDCOMM.INI line shows the rename happening during the copy.
    for (const char* line : {"mode = 2\r\n",
                             "Upgrading: C:\\TARSIVO\\PREFS.DAT to C:\\TARSIVO2\\PREFS.DAT\r\n",
                             "Upgrading: C:\\TARSIVO\\ADDRESS.BK to C:\\TARSIVO2\\ADDRESS.BK\r\n"
                             "File not found to upgrade: C:\\TARSIVO\\ADDRESS.BK\r\n",
                             "Upgrading: C:\\TARSIVO\\OLDCOMM.INI to C:\\TARSIVO2\\COMM.INI\r\n"})
        EXPECT_TRUE(contains(log, line)) << line << log;
}

// A file of the previous copy that could not be written into the new one:
// the completion text says that not all of them came along, never "since
// you upgraded"; the rest is as after any upgrade.
TEST_F(completion, new_directory_says_when_the_users_files_did_not_all_come_along) {
    const std::string not_carried =
        "Tarsivo installation has completed, but Install could not carry over all of your files from your "
        "previous version of Tarsivo.";
    // A null comm means that COMM.INI must not exist afterwards; users_ini tells whether the
    // TULO.INI in the new directory is expected to carry the user's driver line.
    struct copy_case {
        const char* name;
        const char* plan;
        const char* logged;
        const char* comm;  // COMM.INI afterwards
        bool users_ini;
    };
    // Each plan breaks one file and the others must still come along. With TULO.INI failing, for
    // example, PREFS.DAT and COMM.INI are the user's, but the driver line is missing from
    // TULO.INI.
    const copy_case cases[] = {
        {"TULO.INI cannot be created", "create TULO.INI 1 access-denied install",
         "Couldn't create C:\\TARSIVO2\\TULO.INI to upgrade", "modem settings", false},
        {"the drive fills up in PREFS.DAT", "write PREFS.DAT 1 disk-full install",
         "Couldn't create C:\\TARSIVO2\\PREFS.DAT to upgrade", "modem settings", true},
        {"COMM.INI cannot take its name", "rename COMM.INI 1 write-protect install",
         "Couldn't create C:\\TARSIVO2\\COMM.INI to upgrade", nullptr, true},
    };
    for (const copy_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left in the new directory by the case before could pass for files carried over in
        // this one.
        fs::remove_all(machine.path("c/TARSIVO2"));
        present_copy("c/TARSIVO", "[system]\r\nstandalone = true\r\ndriver = VGA.DRV\r\n[trv]\r\nversion = 1.5\r\n");
        machine.write("c/TARSIVO/PREFS.DAT", "user's preferences");
        machine.write("c/TARSIVO/OLDCOMM.INI", "modem settings");
        // Set for the one installer run. The last argument replaces any value the variable already
        // has.
        setenv("DOS_FAULTS", c.plan, 1);
        e2e::screen_run r = e2e::run_screens(
            machine, to_reinstall_menu + "Enter Enter Enter Enter Enter swap Enter Enter", {"/LOG"});
        // The variable belongs to the whole test process, so it is cleared straight after the run;
        // otherwise the fault would also hit later runs.
        unsetenv("DOS_FAULTS");
        EXPECT_EQ(r.status, 0) << r.error_output;
        EXPECT_TRUE(shows_in_order(r, {not_carried + " " + closing_line("C:\\TARSIVO2")}));
        // Looks through everything shown during the run, since the ordinary upgrade text must not
        // appear even for a moment.
        for (const std::string& shown : r.shown) EXPECT_FALSE(contains(shown, "Since you upgraded")) << shown;
        // Otherwise as any upgrade: no Setup, the keys in the TULO.INI there.
        EXPECT_TRUE(loading_text_left(r, "Loading Tarsivo..."));
        // Holds for the TULO.INI failure too: the keys are written into whatever TULO.INI the new
        // directory has, so the kernel reports the same values in every case.
        EXPECT_EQ(r.output, "KERNEL stand-in started\n" + kernel_start("C:\\TARSIVO2") +
                                kernel_keys("false", "0", "true", "TRV.EXE"));
        EXPECT_TRUE(contains(machine.read("c/INSTALL.LOG"), std::string(c.logged) + "\r\n"))
            << machine.read("c/INSTALL.LOG");
        EXPECT_EQ(contains(machine.read("c/TARSIVO2/TULO.INI"), "driver = VGA.DRV"), c.users_ini);
        // The expected content is derived from the plan: just the disk-full case names PREFS, and
        // there the shipped file must remain instead of a partly written one.
        EXPECT_EQ(machine.read("c/TARSIVO2/PREFS.DAT"),
                  std::string(c.plan).find("PREFS") == std::string::npos ? "user's preferences" : "shipped preferences");
        EXPECT_EQ(machine.exists("c/TARSIVO2/COMM.INI"), c.comm != nullptr);
        // Comparing a string with a null pointer is undefined, so the content is checked just
        // where a file is expected.
        if (c.comm) {
            EXPECT_EQ(machine.read("c/TARSIVO2/COMM.INI"), c.comm);
        }
    }
}

// Rename pairs and kept names that leave a copy are skipped: the user's boot
// files are neither overwritten nor copied into the new directory.
TEST_F(completion, new_directory_install_never_reaches_past_either_copy) {
    // Builds its own lists instead of the fixture's. One rename pair leads out of the new copy
    // (PREFS.DAT to ..\AUTOEXEC.BAT), the other takes its source from outside the old one
    // (..\CONFIG.SYS to STOLEN.TXT), and the keep list names ..\AUTOEXEC.BAT beside the ordinary
    // TULO.INI.
    std::string text = e2e::sample_description();
    const std::string lists = "Install Disk 2\r\nEND\r\nEND\r\nEND\r\nEND\r\n";
    std::size_t at = text.find(lists);
    // Stops the test here, because replace() throws when its position is npos.
    ASSERT_NE(at, std::string::npos);
    machine.write("disks/disk1/INSTALL.INI",
                  text.replace(at, lists.size(),
                               "Install Disk 2\r\nEND\r\nEND\r\nPREFS.DAT\r\n..\\AUTOEXEC.BAT\r\n"
                               "..\\CONFIG.SYS\r\nSTOLEN.TXT\r\nEND\r\nTULO.INI\r\n..\\AUTOEXEC.BAT\r\nEND\r\n"));
    present_copy("c/TARSIVO", "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.5\r\n");
    machine.write("c/TARSIVO/PREFS.DAT", "user's preferences");
    // Read before the run so that the file can be compared with itself afterwards, whatever the
    // standard machine put in it.
    const std::string config = machine.read("c/CONFIG.SYS");

    e2e::screen_run r = e2e::run_screens(
        machine, to_reinstall_menu + "Enter Enter Enter Enter Enter swap Enter Enter", {"/LOG"});
    EXPECT_EQ(r.status, 0) << r.error_output;

    // Followed literally, ..\AUTOEXEC.BAT from C:\TARSIVO2 is C:\AUTOEXEC.BAT, so a file here
    // would mean that the first pair had been carried out.
    EXPECT_FALSE(machine.exists("c/AUTOEXEC.BAT"));
    EXPECT_EQ(machine.read("c/CONFIG.SYS"), config);
    EXPECT_FALSE(machine.exists("c/TARSIVO2/STOLEN.TXT"));
    EXPECT_FALSE(machine.exists("c/TARSIVO2/AUTOEXEC.BAT"));
    // PREFS.DAT is not on this keep list and its rename pair is skipped, so the shipped file
    // stays.
    EXPECT_EQ(machine.read("c/TARSIVO2/PREFS.DAT"), "shipped preferences");
    std::string log = machine.read("c/INSTALL.LOG");
    for (const char* line : {"Unsafe name skipped: ..\\AUTOEXEC.BAT\r\n", "Unsafe name skipped: ..\\CONFIG.SYS\r\n"})
        EXPECT_TRUE(contains(log, line)) << line << log;
    // A skipped name must be rejected before the copy is attempted; neither the source nor the
    // target side of an "Upgrading" line may show a path that climbs out.
    EXPECT_FALSE(contains(log, "Upgrading: C:\\TARSIVO\\..")) << log;
    EXPECT_FALSE(contains(log, "to C:\\TARSIVO2\\..")) << log;
}

// ---- Replace ----------------------------------------------------------------------

TEST_F(completion, replace_with_and_without_the_tulo_ini_reset) {
    struct replace_case {
        const char* name;
        const char* driver_keys;  // answers to the unknown-driver questions
        const char* text;
        const char* loading;
        const char* continue_setup;
        bool backup;
    };
    // Declining takes one answer, keeps the unknown driver in TULO.INI and leaves no TULO.BAK.
    // Accepting takes two, after which OLDVGA.DRV is gone from TULO.INI, TULO.BAK exists and Setup
    // has to run again.
    const replace_case cases[] = {
        {"declined reset", "Enter ", upgraded_text, "Loading Tarsivo...", "false", false},
        {"accepted reset", "Down Enter Down Enter ", questions_text, "Loading Tarsivo Setup...", "true",
         true},
    };
    for (const replace_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(machine.path("c/TARSIVO"));
        // OLDVGA.DRV is not among the five drivers on disk 2, which is what brings up the
        // unknown-driver question.
        present_copy("c/TARSIVO", std::string(standalone_ini) + "driver = OLDVGA.DRV\r\n");
        // Re-install, "Replace Original Version", the field as offered, then
        // the driver questions and the completion text.
        e2e::screen_run r = e2e::run_screens(
            machine, to_reinstall_menu + "Enter Down Enter Enter swap Enter " + c.driver_keys + "Enter");
        EXPECT_EQ(r.status, 0) << r.error_output;
        EXPECT_TRUE(shows_in_order(r, {"following drivers which are unknown to Tarsivo: OLDVGA.DRV",
                                       std::string(c.text) + " " + closing_line("C:\\TARSIVO")}));
        EXPECT_TRUE(loading_text_left(r, c.loading));
        EXPECT_EQ(r.output, "KERNEL stand-in started\n" + kernel_start("C:\\TARSIVO") +
                                kernel_keys(c.continue_setup, "0", "true", "TRV.EXE"));
        EXPECT_EQ(machine.read("c/TARSIVO/TRV.BAT"),
                  "@ECHO OFF\r\nC:\r\nCD \\TARSIVO\r\nKERNEL /NOMEM\r\n");
        EXPECT_EQ(machine.exists("c/TARSIVO/TULO.BAK"), c.backup);
        std::string ini = machine.read("c/TARSIVO/TULO.INI");
        EXPECT_TRUE(contains(ini, "version = 1.6\r\n")) << ini;
        // Checks both directions at once: the old driver is present exactly when no reset, and so
        // no backup, was made.
        EXPECT_EQ(contains(ini, "OLDVGA.DRV"), !c.backup) << ini;
    }
}

TEST_F(completion, escape_at_the_completion_text_ends_and_keeps_the_files) {
    present_copy("c/TARSIVO", standalone_ini);
    // The first Esc opens the abort question and "n" returns to the completion text; the second
    // Esc followed by "y" ends the run. That is why the text and the pop-up are each expected
    // twice, in turn.
    e2e::screen_run r =
        e2e::run_screens(machine, to_reinstall_menu + "Enter Down Enter Enter swap Enter Esc n Esc y");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(shows_in_order(r, {upgraded_text, "popup: Do you wish to abort this process?", upgraded_text,
                                   "popup: Do you wish to abort this process?"}));
    EXPECT_EQ(r.output, "") << "no kernel";
    // The batch file and the drivers are in place before the completion text appears, so aborting
    // there still leaves a complete installation, without starting the kernel.
    EXPECT_TRUE(machine.exists("c/TARSIVO/TRV.BAT"));
    EXPECT_TRUE(machine.exists("c/TARSIVO/SYSTEM/VGA.DRV"));
}

// ---- Driver sets ------------------------------------------------------------------

TEST_F(completion, each_driver_set_asks_setup_for_its_mode) {
    struct driver_case {
        const char* name;
        const char* menu_keys;  // from the top of the re-install menu
        const char* setup_mode;
    };
    // The number of Down keys is the position in the menu. The printer set has the same mode 0 as
    // a full install, so there it is continueSetup = true that sends the kernel to Setup.
    const driver_case cases[] = {
        {"video drivers", "Down Down Enter ", "4"},
        {"printer drivers", "Down Down Down Enter ", "0"},
        {"mouse drivers", "Down Down Down Down Enter ", "5"},
    };
    for (const driver_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(machine.path("c/TARSIVO"));
        present_copy("c/TARSIVO", standalone_ini);
        // The field as offered, then "Yes" to entering Tarsivo.
        e2e::screen_run r =
            e2e::run_screens(machine, to_reinstall_menu + c.menu_keys + "Enter swap Enter Down Enter");
        EXPECT_EQ(r.status, 0) << r.error_output;
        EXPECT_TRUE(shows_in_order(r, {std::string(drivers_text) +
                                       " Would you like to enter Tarsivo now? Select \"No\" for other "
                                       "installation options."}));
        EXPECT_TRUE(loading_text_left(r, "Loading Tarsivo Setup..."));
        EXPECT_EQ(r.output, "KERNEL stand-in started\n" + kernel_start("C:\\TARSIVO") +
                                kernel_keys("true", c.setup_mode, "true", "TRV.EXE"));
        // The directory was removed at the start of the case, so a batch file here could come from
        // this run alone.
        EXPECT_FALSE(machine.exists("c/TARSIVO/TRV.BAT")) << "no batch file for a driver set";
    }
}

TEST_F(completion, driver_set_answered_no_shows_the_menu_again) {
    present_copy("c/TARSIVO", standalone_ini);
    e2e::screen_run r = e2e::run_screens(machine, to_reinstall_menu + "Down Down Enter Enter swap Enter Enter");
    EXPECT_EQ(r.status, 3) << "the script ends at the menu";
    // The menu also appears at the start of the run; expecting it after the drivers text makes
    // sure that it is the second showing.
    EXPECT_TRUE(shows_in_order(r, {drivers_text, reinstall_menu_text}));
    EXPECT_EQ(r.output, "") << "no kernel";
    // The mode is written before the question is answered, so Setup is still due the next time
    // Tarsivo is entered.
    EXPECT_TRUE(contains(machine.read("c/TARSIVO/TULO.INI"), "setupMode = 4\r\n"));
}

// ---- Suite ------------------------------------------------------------------------

TEST_F(completion, suite_install_from_both_menus) {
    struct suite_case {
        const char* name;
        std::string keys;  // up to the suite's field, taken as offered
        const char* answer;
        int status;
        const char* after;  // shown after the question, or null
        bool kernel;
    };
    // Welcome, first question "No", suite question "Yes", hosting menu.
    const std::string from_hosting = "Enter Enter Down Enter Enter Enter ";
    const std::string from_reinstall = to_reinstall_menu + "Down Enter Enter ";
    // "No" depends on where the install began: from the hosting menu the program ends with status
    // 0, from the re-install menu it shows that menu again, and the key script running out there
    // gives status 3.
    const suite_case cases[] = {
        {"hosting menu, Yes", from_hosting, "Down Enter", 0, nullptr, true},
        {"hosting menu, No ends", from_hosting, "Enter", 0, nullptr, false},
        {"re-install menu, No shows the menu", from_reinstall, "Enter", 3, reinstall_menu_text, false},
        {"re-install menu, Yes", from_reinstall, "Down Enter", 0, nullptr, true},
    };
    for (const suite_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(machine.path("c/ZELWYN"));
        // Puts back TRV.STA, which each run is expected to remove.
        suite("c/ZELWYN");
        e2e::screen_run r = e2e::run_screens(machine, c.keys + c.answer);
        EXPECT_EQ(r.status, c.status) << r.error_output;
        std::vector<std::string> order = {std::string(suite_text) +
                                          " Would you like to enter Zelwyn Arcadel now?"};
        if (c.after) order.push_back(c.after);
        EXPECT_TRUE(shows_in_order(r, order));
        EXPECT_FALSE(machine.exists("c/ZELWYN/STATE/TRV.STA"));
        EXPECT_TRUE(machine.exists("c/ZELWYN/STATE/OTHER.DAT"));
        std::string ini = machine.read("c/ZELWYN/TULO.INI");
        // The two keys are matched as neighbouring lines in this order. They are written whether
        // or not the kernel is started afterwards.
        EXPECT_TRUE(contains(ini, "continueSetup = false\r\nsetupMode = 0\r\n")) << ini;
        EXPECT_FALSE(contains(ini, "standalone")) << ini;
        if (c.kernel) {
            EXPECT_TRUE(loading_text_left(r, "Loading Zelwyn Arcadel..."));
            EXPECT_EQ(r.output, "KERNEL stand-in started\n" + kernel_start("C:\\ZELWYN") +
                                    kernel_keys("false", "0", "(missing)", "(missing)"));
        } else {
            EXPECT_EQ(r.output, "");
        }
    }
}

// ---- The kernel that cannot start ---------------------------------------------------

TEST_F(completion, kernel_that_cannot_start_says_so_and_fails) {
    present_copy("c/TARSIVO", standalone_ini);
    // A driver set is chosen below because a full install would bring KERNEL.EXE back from disk 1.
    fs::remove(machine.path("c/TARSIVO/KERNEL.EXE"));
    e2e::screen_run r = e2e::run_screens(machine, to_reinstall_menu + "Down Down Enter Enter swap Enter Down Enter");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.error_output, "install: KERNEL.EXE in C:\\TARSIVO not found; the product was not started\n");
    // The loading text is drawn before the start is attempted, so it stays on the screen even when
    // the start fails.
    EXPECT_TRUE(loading_text_left(r, "Loading Tarsivo Setup..."));
}

// ---- The demo ---------------------------------------------------------------------

TEST(completion_demo, demo_machine_installs_and_starts_the_kernel_stand_in) {
    e2e::temp_machine m;
    std::string build = fs::path(INSTALL_PROGRAM).parent_path().string();
    // SOURCE_DIR must expand to a string literal, as it is joined to its neighbours by the
    // preprocessor's output. The single quotes keep paths with blanks in one piece for the shell.
    std::string command = "bash '" SOURCE_DIR "/tools/make_demo_machine.sh' '" + build + "' '" + m.path("demo") +
                          "' >/dev/null";
    // Without the demo machine nothing below can run, so the test stops here and shows the
    // command.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string installer = m.path("demo/disks/disk1/INSTALL.EXE");
    // The demo's own profile, after the one run_program names.
    const std::vector<std::string> demo_profile = {"--machine", m.path("demo/machine.ini")};

    // The first run registers the product with SETVER and asks for a reboot.
    e2e::run_result first = e2e::run_program(m, installer, "Enter", {}, demo_profile);
    EXPECT_EQ(first.status, 0) << first.error_output;
    // Welcome, "No", "No", the only drive, the directory, disks 2 and 3, the
    // recommended changes, "Make All Suggested Changes", PATH "Yes", the
    // closing text, the completion text.
    e2e::run_result r = e2e::run_program(
        m, installer, "Enter Enter Enter Enter Enter swap Enter swap Enter Enter Enter Enter Enter Enter", {},
        demo_profile);
    EXPECT_EQ(r.status, 0) << r.error_output;
    // The demo starts "TRV", without the extension that the fixture's installs report.
    EXPECT_EQ(r.output, "KERNEL stand-in started\n" + kernel_start("C:\\TARSIVO") +
                            kernel_keys("true", "0", "true", "TRV"));
    EXPECT_TRUE(m.exists("demo/c/TARSIVO/KERNEL.EXE"));
    EXPECT_EQ(m.read("demo/c/TARSIVO/TRV.BAT"), "@ECHO OFF\r\nC:\r\nCD \\TARSIVO\r\nKERNEL /NOMEM\r\n");
}

// ---- The kernel stand-in alone ---------------------------------------------------

TEST_F(completion, kernel_stand_in_reports_its_start_and_tulo_ini) {
    struct kernel_case {
        const char* name;
        const char* ini;  // null: no TULO.INI
        std::vector<std::string> args;
        std::string expected;
    };
    // In the first case continueSetup occurs twice and the first value, true, counts. The
    // standalone key stands under [other], so for [system] it is missing. Names match without
    // regard to case, and with or without blanks around the equals sign.
    const kernel_case cases[] = {
        {"keys in any case, the first line of each",
         "[SYSTEM]\r\nContinueSetup = true\r\nsetupmode=4\r\ncontinueSetup = false\r\n[other]\r\n"
         "standalone = true\r\n[ui]\r\nEXEC ON STARTUP = TRV.EXE\r\n",
         {"/NOMEM"},
         "Current directory: C:\\TRV\nArguments: 2\nArgument 0: \"C:\\TRV\\KERNEL.EXE\"\nArgument 1: "
         "\"/NOMEM\"\n" + kernel_keys("true", "4", "(missing)", "TRV.EXE")},
        {"no TULO.INI", nullptr, {},
         "Current directory: C:\\TRV\nArguments: 1\nArgument 0: \"C:\\TRV\\KERNEL.EXE\"\n"
         "TULO.INI: none in this directory\n"},
    };
    for (const kernel_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        // Maps drive C to the directory c and starts in C:\TRV, which is where the kernel looks
        // for TULO.INI.
        m.profile("[machine]\ncwd = C:\\TRV\n[drives]\nC = c\n");
        m.copy_program(KERNEL_PROGRAM, "c/TRV/KERNEL.EXE");
        if (c.ini) m.write("c/TRV/TULO.INI", c.ini);
        e2e::run_result r = e2e::run_program(m, m.path("c/TRV/KERNEL.EXE"), "", c.args);
        EXPECT_EQ(r.status, 0) << r.error_output;
        EXPECT_EQ(r.output, "KERNEL stand-in started\n" + c.expected);
    }
}

// ---- Removal ----------------------------------------------------------------------

TEST_F(completion, del_removes_the_copy_but_not_what_its_links_point_to) {
    present_copy("c/TARSIVO", standalone_ini);
    machine.write("c/TARSIVO/README.TXT", "read me");
    // Read-only files, one at the top and one two levels down, must not stop the removal.
    fs::permissions(machine.path("c/TARSIVO/README.TXT"), fs::perms::owner_read);
    machine.write("c/TARSIVO/STATE/DEEP/LAST.STA", "state");
    fs::permissions(machine.path("c/TARSIVO/STATE/DEEP/LAST.STA"), fs::perms::owner_read);
    machine.write("c/MINE/LETTER.DOC", "the user's letter");
    // A link inside the copy to a directory of the user's. A removal that descended through it
    // would delete LETTER.DOC.
    fs::create_symlink(machine.path("c/MINE"), machine.path("c/TARSIVO/DOCUMENT"));

    // The removal question "Yes", the field as offered.
    e2e::screen_run r = e2e::run_screens(machine, "Down Enter Enter", {"/DEL", "/LOG"});
    EXPECT_EQ(r.status, 0) << r.error_output;
    EXPECT_TRUE(shows_in_order(r, {removal_text, "Tarsivo is usually installed on the C: drive"}));
    // symlink_status looks at the entry itself without following it, so a link left under this
    // name would also be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(machine.path("c/TARSIVO"))));
    EXPECT_EQ(machine.read("c/MINE/LETTER.DOC"), "the user's letter");
    EXPECT_EQ(r.output, "");
}

// Links that DOS cannot follow, out of the drive or to nothing, go with the
// copy as links; what they point to stays.
TEST_F(completion, del_removes_links_that_dos_cannot_see) {
    present_copy("c/TARSIVO", standalone_ini);
    machine.write("outside/SECRET.TXT", "outside every drive");
    // Three kinds of link: to a directory outside the drives, to a file outside them, and to a
    // target that does not exist. If one were left behind, the directory could not be removed.
    fs::create_symlink(machine.path("outside"), machine.path("c/TARSIVO/OUT"));
    fs::create_symlink(machine.path("outside/SECRET.TXT"), machine.path("c/TARSIVO/SYSTEM/SECRET.TXT"));
    fs::create_symlink(machine.path("c/NOWHERE"), machine.path("c/TARSIVO/STATE.LNK"));

    e2e::screen_run r = e2e::run_screens(machine, "Down Enter Enter", {"/DEL", "/LOG"});
    EXPECT_EQ(r.status, 0) << r.error_output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(machine.path("c/TARSIVO"))));
    EXPECT_EQ(machine.read("outside/SECRET.TXT"), "outside every drive");
}

TEST_F(completion, del_refuses_a_drive_root_that_looks_like_a_copy) {
    // A TULO.INI with standalone = true makes the root look like a stand-alone copy, so the
    // refusal has to rest on the place and not on the missing marks of a copy.
    machine.write("c/TULO.INI", standalone_ini);
    machine.write("c/LETTERS/MINE.DOC", "the user's letter");
    // "Yes", the field emptied and C:\ typed instead.
    std::string keys = "Down Enter Home";
    // From Home, ten Del keys clear ten characters, the length of C:\TARSIVO.
    for (int i = 0; i < 10; ++i) keys += " Del";
    e2e::screen_run r = e2e::run_screens(machine, keys + " \"C:\\\\\" Enter", {"/DEL", "/LOG"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(machine.read("c/LETTERS/MINE.DOC"), "the user's letter");
    EXPECT_TRUE(machine.exists("c/TULO.INI"));
    EXPECT_TRUE(contains(machine.read("c/INSTALL.LOG"), "Removal refused: C:\r\n"));
}

TEST_F(completion, del_answered_no_removes_nothing) {
    present_copy("c/TARSIVO", standalone_ini);
    // Enter alone takes the answer offered first, which is "No"; the other removal tests need Down
    // to reach "Yes".
    e2e::screen_run r = e2e::run_screens(machine, "Enter", {"/DEL"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(machine.exists("c/TARSIVO/KERNEL.EXE"));
}

}  // namespace
