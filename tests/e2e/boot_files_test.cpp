// CONFIG.SYS and AUTOEXEC.BAT through a whole fresh install by the real
// installer: the bytes the boot files hold afterwards, the texts that say
// what became of them, and (where DOSBox is installed) what a DOS shell
// makes of the AUTOEXEC.BAT that was written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host/process.h"
#include "tests/e2e/e2e_support.h"

using e2e::contains;
using e2e::shows_in_order;

namespace {

namespace fs = std::filesystem;

// With FILES=30 and BUFFERS=20 the install has nothing to suggest for CONFIG.SYS, so rows built on
// this text alone need no answer for suggested changes.
const char* const fine_config = "FILES=30\r\nBUFFERS=20\r\n";

// The sample description with one archive on disk 1 and the block lists
// OLDCACHE, NET (CONFIG.SYS) and TSR.EXE (AUTOEXEC.BAT).
std::string description_with_block_lists() {
    // Two exact stretches of the sample are replaced. An empty result means one of them was not
    // found, and the fixture refuses that instead of installing from an unsuitable description.
    std::string text = e2e::sample_description();
    const std::string archives = "DISK1.EXE\r\n0\r\nDISK2.EXE\r\n1\r\nEND\r\n";
    const std::string lists = "Install Disk 2\r\nEND\r\nEND\r\nEND\r\nEND\r\nEND\r\nEND\r\n";
    std::size_t at = text.find(archives);
    if (at == std::string::npos) return "";
    // DISK2.EXE leaves the list because the fixture builds DISK1.EXE alone. The second search
    // starts afresh, since this replacement shortens the text and moves what follows.
    text.replace(at, archives.size(), "DISK1.EXE\r\n0\r\nEND\r\n");
    at = text.find(lists);
    if (at == std::string::npos) return "";
    return text.replace(at, lists.size(),
                        "Install Disk 2\r\nEND\r\nEND\r\nEND\r\nEND\r\nOLDCACHE\r\nNET\r\nEND\r\nTSR.EXE\r\nEND\r\n");
}

// A fresh install into C:\TARSIVO up to the boot files; the rest of the
// answers are the row's.
const std::string to_boot_files =
    "welcome = continue\nfirst question = No\nsuite present = No\nonly drive = continue\n"
    "new directory = \\TARSIVO\n";

// One machine serves all rows of a test. The disks and the product archive are made once here,
// while drive c is wiped and filled again by each row.
struct boot_files_run : ::testing::Test {
    e2e::temp_machine machine;
    void SetUp() override {
        e2e::standard_machine(machine);
        std::string description = description_with_block_lists();
        ASSERT_FALSE(description.empty());
        machine.write("disks/disk1/INSTALL.INI", description);
        // The program is packed into DISK1.EXE below and starts at the end of the install, so its
        // first output line later proves that the launch took place.
        machine.copy_program(KERNEL_PROGRAM, "product/KERNEL.EXE");
        machine.write("product/TULO.INI", "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.6\r\n");
        machine.write("product/TRV.EXE", "the product's program");
        ASSERT_TRUE(
            e2e::make_archive_program(machine, "disks/disk1/DISK1.EXE", "product", {"KERNEL.EXE", "TULO.INI", "TRV.EXE"}));
    }

    // Runs the install with the answers alone (any other question ends the
    // run with status 3), /LOG on.
    e2e::screen_run install_with(const std::string& answers) const {
        // The answers are joined as plain text, so a row's part must end with a line end or it
        // would run into the closing answer. Because unanswered questions fail the run, a row also
        // states which questions must not come up.
        machine.write("answers.txt", to_boot_files + answers + "installation complete = continue\n");
        return e2e::run_screens(machine, "", {"/LOG"}, {"--answers", machine.path("answers.txt"), "--answers-only"});
    }
    // A word for a file that does not exist lets the tables demand its absence in the same column
    // as its bytes, and keeps it apart from an empty file.
    std::string content(const std::string& name) const {
        return machine.exists("c/" + name) ? machine.read("c/" + name) : "(absent)";
    }
};

// The full PATH row joins this text, the closing and the PATH notice with single spaces, and so
// expects them as one connected text.
const char* const questions_text =
    "Tarsivo installation has completed successfully. We will now ask you a few questions that will "
    "help us customize Tarsivo to your computer configuration. After that, Tarsivo will "
    "automatically launch.";
// This closing is due when the folder was really added to the PATH. A failed write, a full PATH, a
// refusal or an AUTOEXEC.BAT without a PATH line calls for the other one.
const char* const on_path_closing =
    "For subsequent sessions, you may enter Tarsivo by typing \"TRV\" at any command prompt.";
const char* const directory_closing =
    "For subsequent sessions, you may enter Tarsivo by changing to the C:\\TARSIVO directory and typing \"TRV\".";

TEST_F(boot_files_run, each_mend_keeps_the_users_lines) {
    // The folder has 104 characters. The user's own line, PATH C:\DOS; and the folder, is 12 + 104
    // = 116 and fits in 127, but the new one would be 9 + 6 + 1 + 104 + 1 + 10 = 131.
    const std::string long_dir = "C:\\" + std::string(101, 'U');  // SET PATH= with C:\TARSIVO: 131
    std::string many_findings;
    // Every line matches two blocked names, NET in the folder and OLDCACHE in the file name, so 35
    // lines give 70 findings.
    for (int i = 0; i < 35; ++i) many_findings += "DEVICE=C:\\NET\\OLDCACHE" + std::to_string(i) + ".SYS\r\n";
    std::string many_disabled;
    // A line gets one REM for each finding, hence two here. The row with C:\OLDCACHE.SYS matches a
    // single name and expects a single REM.
    for (int i = 0; i < 35; ++i) many_disabled += "REM REM DEVICE=C:\\NET\\OLDCACHE" + std::to_string(i) + ".SYS\r\n";
    // A row holds the two boot files before the install, the answers, and four files after it. The
    // _after fields are the boot files themselves; the _copy fields are CONFIG.TRV and
    // AUTOEXEC.TRV, which hold the suggestions when changes were not all accepted or could not be
    // written.
    struct mend_case {
        const char* name;
        std::string config;
        std::string autoexec;
        const char* plan;  // DOS_FAULTS, or null
        std::string answers;
        std::string config_after;
        std::string autoexec_after;
        std::string config_copy;
        std::string autoexec_copy;
        std::vector<std::string> shown;   // in order
        std::vector<std::string> logged;  // lines INSTALL.LOG holds
        std::vector<std::string> not_shown;
    };
    // AUTOEXEC.BAT keeps its bytes in these: only CONFIG.SYS is named.
    const std::string config_updated =
        "Your CONFIG.SYS file has been updated. For reference, its previous contents have been saved as "
        "CONFIG.OLD.";
    // For rows in which AUTOEXEC.BAT alone changes. When one file changed, naming both or calling
    // them the system files would be untrue, which the not_shown texts check.
    const std::string autoexec_updated =
        "Your AUTOEXEC.BAT file has been updated. For reference, its previous contents have been saved as "
        "AUTOEXEC.OLD.";
    // A plan's number picks the occurrence that fails. In the second row the first creation of
    // AUTOEXEC.TRV fails, so AUTOEXEC.BAT keeps its bytes, yet the file exists at the end with SET
    // PATH=C:\DOS and without the product's folder. Rows whose AUTOEXEC.BAT has no PATH line give
    // no answer about the PATH, because that question must not appear. A file that is rewritten
    // gets CR LF at its line ends, even where CR stood alone.
    const mend_case cases[] = {
        {"a command beginning with PATH stays", fine_config, "@ECHO OFF\r\nPATH C:\\DOS\r\nPATHCHK /Q\r\n", nullptr,
         "add to path = Yes\nchanges made = continue\n", fine_config,
         "@ECHO OFF\r\nSET PATH=C:\\DOS;C:\\TARSIVO\r\nPATHCHK /Q\r\n", "(absent)", "(absent)",
         {autoexec_updated, on_path_closing}, {"Path: C:\\DOS"}, {"system files", "CONFIG.OLD"}},
        // CONFIG.SYS keeps its bytes: it is neither called updated nor backed up.
        {"No Changes, then the PATH, with AUTOEXEC.TRV not written", "FILES=10\r\nBUFFERS=20\r\n",
         "@ECHO OFF\r\nPATH C:\\DOS\r\n", "create AUTOEXEC.TRV 1 access-denied",
         "suggested changes = continue\nboot changes = No Changes at This Time\nadd to path = Yes\n"
         "changes made = continue\n",
         "FILES=10\r\nBUFFERS=20\r\n", "@ECHO OFF\r\nPATH C:\\DOS\r\n", "FILES = 30\r\nBUFFERS=20\r\n",
         "@ECHO OFF\r\nSET PATH=C:\\DOS\r\n",
         {"AUTOEXEC.BAT could not be updated and has been left as it was. Because you did not accept all suggested "
          "changes, the files CONFIG.TRV and AUTOEXEC.TRV have been created for you to examine.",
          directory_closing},
         {"Menu select: No Changes at This Time", "Couldn't write C:\\AUTOEXEC.TRV"},
         {"CONFIG.SYS file has been updated", "system files have been updated", "CONFIG.OLD"}},
        {"CR alone ends a line", "FILES=10\rDEVICE=C:\\DOS\\HIMEM.SYS\rBUFFERS=20\r", "@ECHO OFF\r\n", nullptr,
         "suggested changes = continue\nboot changes = Make All Suggested Changes\nchanges made = continue\n",
         "FILES = 30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nBUFFERS=20\r\n", "@ECHO OFF\r\n", "(absent)", "(absent)",
         {"- Increase FILES to 30.", config_updated, directory_closing},
         {"DEVICE=C:\\DOS\\HIMEM.SYS", "Files = 10, Buffers = 20"}, {"system files", "AUTOEXEC.OLD"}},
        {"FILES after a tab, BUFFERS indented and 0: one line of each", "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES\t=\t10\r\n  BUFFERS=0\r\n",
         "@ECHO OFF\r\n", nullptr,
         "suggested changes = continue\nboot changes = Adjust FILES and BUFFERS Only\nchanges made = continue\n",
         "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES = 30\r\nBUFFERS = 20\r\n", "@ECHO OFF\r\n", "(absent)", "(absent)",
         {"- Increase FILES to 30. - Increase BUFFERS to 20.", config_updated},
         {"Files = 10, Buffers = 0"}, {"system files", "AUTOEXEC.OLD"}},
        {"a full PATH stays as it was", fine_config, "PATH C:\\DOS;" + long_dir + "\r\n", nullptr, "add to path = Yes\n",
         fine_config, "PATH C:\\DOS;" + long_dir + "\r\n", "(absent)", "(absent)",
         {std::string(questions_text) + " " + directory_closing +
          " Tarsivo has not been added to your PATH because it is full: DOS reads at most 127 characters of the "
          "PATH line in your AUTOEXEC.BAT file."},
         {"PATH full, not added: C:\\TARSIVO"}, {}},
        {"declined: only the copy written is named", "FILES=10\r\nBUFFERS=20\r\nDEVICE=C:\\OLDCACHE.SYS\r\n",
         "@ECHO OFF\r\nPATH C:\\DOS\r\n", "create AUTOEXEC.TRV 1 disk-full",
         "suggested changes = continue\nboot changes = No Changes at This Time\nadd to path = No\n"
         "changes declined = continue\n",
         "FILES=10\r\nBUFFERS=20\r\nDEVICE=C:\\OLDCACHE.SYS\r\n", "@ECHO OFF\r\nPATH C:\\DOS\r\n",
         "FILES = 30\r\nBUFFERS=20\r\nREM DEVICE=C:\\OLDCACHE.SYS\r\n", "(absent)",
         {"For your convenience, the file CONFIG.TRV has been created for you to review. It reflects our "
          "suggestions for CONFIG.SYS; AUTOEXEC.TRV could not be written.",
          directory_closing},
         {"Couldn't write C:\\AUTOEXEC.TRV"}, {}},
        {"70 findings: the first line stays in view", fine_config + many_findings, "@ECHO OFF\r\n", nullptr,
         "suggested changes = continue\nboot changes = No Changes at This Time\nchanges declined = continue\n",
         fine_config + many_findings, "@ECHO OFF\r\n", fine_config + many_disabled, "@ECHO OFF\r\n",
         {"It is recommended that the following changes be made to your CONFIG.SYS and AUTOEXEC.BAT files in order "
          "to increase compatibility with Tarsivo: - Remove OLDCACHE, NET, OLDCACHE, NET,",
          "You chose not to accept the suggested changes"},
         {"Incompatible: NET"}, {}},
    };
    for (const mend_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The product, log, backups and copies of the row before would otherwise be found by this
        // install and could satisfy checks it did not earn.
        fs::remove_all(machine.path("c"));
        // Wiping the drive removed the status file too, so it is written again before the install
        // starts.
        machine.write("c/BOOTMEND.TRV", "Complete");
        machine.write("c/CONFIG.SYS", c.config);
        machine.write("c/AUTOEXEC.BAT", c.autoexec);
        // The installer inherits the plan through the environment. It is cleared right after the
        // run, or the next row, which may have no plan of its own, would meet the same faults.
        if (c.plan) setenv("DOS_FAULTS", c.plan, 1);
        e2e::screen_run r = install_with(c.answers);
        unsetenv("DOS_FAULTS");
        EXPECT_EQ(r.status, 0) << r.error_output;
        EXPECT_EQ(content("CONFIG.SYS"), c.config_after);
        EXPECT_EQ(content("AUTOEXEC.BAT"), c.autoexec_after);
        EXPECT_EQ(content("CONFIG.TRV"), c.config_copy);
        EXPECT_EQ(content("AUTOEXEC.TRV"), c.autoexec_copy);
        // A changed boot file has its old bytes as backup; a backup is never anything else.
        for (auto [backup, before, after] : {std::tuple{"CONFIG.OLD", &c.config, &c.config_after},
                                             std::tuple{"AUTOEXEC.OLD", &c.autoexec, &c.autoexec_after}}) {
            // A changed file without a backup fails here, because content gives "(absent)" instead
            // of the old bytes. An unchanged file may go without one, but a backup that does exist
            // must still match.
            if (*after != *before || machine.exists(std::string("c/") + backup)) {
                EXPECT_EQ(content(backup), *before) << backup;
            }
        }
        EXPECT_TRUE(shows_in_order(r, c.shown));
        // These texts must be missing from all screens of the run, not just from the last one.
        for (const std::string& shown : r.shown)
            for (const std::string& text : c.not_shown) EXPECT_FALSE(contains(shown, text)) << shown;
        // The added line end pins where a logged line stops, so "Incompatible: NET" is not
        // satisfied by a longer name that begins the same way.
        std::string log = machine.read("c/INSTALL.LOG");
        for (const std::string& line : c.logged) EXPECT_TRUE(contains(log, line + "\r\n")) << log;
        // Searching backwards from position 0 can match at the very start alone, so the program's
        // line must be the first output.
        EXPECT_EQ(r.output.rfind("KERNEL stand-in started\n", 0), 0u) << r.output;
    }
}

// ---- What a DOS shell makes of the AUTOEXEC.BAT written ------------------------------

// Runs C:\AUTOEXEC.BAT of the machine's drive C: in DOSBox and gives the
// PATH it left ("PATH=..."), or what went wrong.
std::string path_after_autoexec(const e2e::temp_machine& m) {
    std::string output;
    // CALL comes back to the command list when the batch file ends, so the PATH is printed in the
    // same shell that ran it.
    int status = e2e::run_in_dosbox(
        m, {"mount c " + m.path("c"), "c:", "call c:\\autoexec.bat", "path > c:\\path.txt"}, &output);
    // Failures come back as text as well. The caller compares the result with the expected PATH,
    // so the reason appears in the failed comparison.
    if (status != 0) return "dosbox status " + std::to_string(status) + ": " + output;
    // DOS turns the name path.txt into upper case, and that is how the host sees the file.
    if (!m.exists("c/PATH.TXT")) return "no PATH.TXT: " + output;
    // The redirected output ends with a line end that the expected values do not carry.
    std::string text = m.read("c/PATH.TXT");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

TEST_F(boot_files_run, dos_runs_the_written_autoexec_with_the_users_path_and_the_product) {
    if (host::find_program("dosbox").empty())
        GTEST_SKIP() << "dosbox is not installed (Debian package in tools/install_packages.sh)";
    // The path field is all that the PATH command prints, including the leading "PATH=".
    struct shell_case {
        const char* name;
        std::string autoexec;
        std::string path;
    };
    // The user's folders must come first and the product's last. PATHCHK and SET PATHEXT resemble
    // a PATH line without being one, while @PATH is one despite its first character.
    const shell_case cases[] = {
        {"a command beginning with PATH", "@ECHO OFF\r\nPATH C:\\DOS\r\nPATHCHK /Q\r\n", "PATH=C:\\DOS;C:\\TARSIVO"},
        {"CR alone between the lines", "@ECHO OFF\rPATH C:\\DOS\rSET PATHEXT=.COM\r", "PATH=C:\\DOS;C:\\TARSIVO"},
        {"@PATH", "@ECHO OFF\r\n@PATH C:\\DOS;C:\\UTIL\r\n", "PATH=C:\\DOS;C:\\UTIL;C:\\TARSIVO"},
    };
    for (const shell_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(machine.path("c"));
        machine.write("c/BOOTMEND.TRV", "Complete");
        machine.write("c/CONFIG.SYS", fine_config);
        machine.write("c/AUTOEXEC.BAT", c.autoexec);
        // Each row has a PATH with room, so AUTOEXEC.BAT changes and the screen that reports the
        // changes always follows.
        e2e::screen_run r = install_with("add to path = Yes\nchanges made = continue\n");
        EXPECT_EQ(r.status, 0) << r.error_output;
        EXPECT_TRUE(shows_in_order(r, {on_path_closing}));
        EXPECT_EQ(path_after_autoexec(machine), c.path) << machine.read("c/AUTOEXEC.BAT");
    }
}

}  // namespace
