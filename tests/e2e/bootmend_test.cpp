// BOOTMEND on temporary machines: CONFIG.SYS, its backup, SETVER's table and
// the status file afterwards; and the SETVER stand-in on its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

// The tests compare CONFIG.SYS byte for byte, so this must be exactly the remark that BOOTMEND
// writes.
const char* const remark = "REM Following line added by TRV install program";
// The order counts, because whole tables are compared: KERNEL.EXE, SETUP.EXE, then INSTALL.EXE.
const std::string three_entries = "KERNEL.EXE 5.00\r\nSETUP.EXE 5.00\r\nINSTALL.EXE 5.00\r\n";

// A machine with drive C:, the given DOS version and CONFIG.SYS (none when
// null), and the SETVER stand-in at each of the given places below c/.
void make_machine(const e2e::temp_machine& m, const char* dos_version, const char* config_sys,
                  const std::vector<std::string>& setver_places = {"DOS/SETVER.EXE"}) {
    // The profile ties drive C: to the folder c of the temporary machine and sets the version that
    // BOOTMEND sees.
    m.profile(std::string("[machine]\ndos = ") + dos_version + "\n[drives]\nC = c\n");
    m.make_dir("c");
    if (config_sys) m.write("c/CONFIG.SYS", config_sys);
    // SETVER keeps its table beside its own program file. With copies in two folders, the table
    // that fills up tells which one BOOTMEND ran.
    for (const std::string& place : setver_places) m.copy_program(SETVER_PROGRAM, "c/" + place);
}

// The exit status says little about the outcome: it is 0 even after an error that BOOTMEND could
// record. The tests therefore read the status file as well.
int run_bootmend(const e2e::temp_machine& m) { return e2e::run_program(m, BOOTMEND_PROGRAM, "").status; }

// The bytes BOOTMEND adds for a DEVICE= line.
std::string added_lines(const std::string& setver_path) {
    // The leading line end keeps the remark off an unfinished last line: "BUFFERS=20" is followed
    // by CR LF and then REM. After a file that already ends its last line it leaves a blank line.
    return std::string("\r\n") + remark + "\r\nDEVICE=" + setver_path + "\r\n";
}

// ---- Version check -----------------------------------------------------------

TEST(Bootmend, DosFiveAndOlderIsNotApplicable) {
    // 5.0 is the edge case here; the tests with 6.22 and 7.10 expect BOOTMEND to do its work.
    for (const char* version : {"5.0", "4.01", "3.30"}) {
        SCOPED_TRACE(version);
        e2e::temp_machine m;
        const std::string config = "FILES=30\r\nBUFFERS=20\r\n";
        make_machine(m, version, config.c_str());
        EXPECT_EQ(run_bootmend(m), 0);
        EXPECT_EQ(m.read("c/BOOTMEND.TRV"), "Not Applicable");
        EXPECT_EQ(m.read("c/CONFIG.SYS"), config);
        EXPECT_FALSE(m.exists("c/CONFIG.AAA"));
        // No table means that SETVER was not asked to enter anything, even though it is installed.
        EXPECT_FALSE(m.exists("c/DOS/SETVER.TBL"));
    }
}

// ---- CONFIG.SYS loads SETVER already -----------------------------------------

TEST(Bootmend, SetverAlreadyLoadedOnlySetsTheTable) {
    // Both tables are checked because filling the right one is not enough: a run that also used
    // the other SETVER would go unnoticed.
    struct loaded_case {
        const char* name;
        std::string config;
        const char* table;       // where the entries must land, below c/
        const char* not_table;   // where they must not
    };
    // "REM " and 250 dashes make 254 characters, the longest line that is still read in one piece.
    const std::string long_remark = "REM " + std::string(250, '-');  // 254 characters
    // In the NUL row the first line says no more than DEVICE=C:\DOS, which names no SETVER, so the
    // second line decides. The '\0' is added as a character because a string literal converted to
    // std::string would stop there.
    const loaded_case cases[] = {
        {"DEVICEHIGH in lower case with a switch", "files=30\r\ndevicehigh=c:\\dos\\setver.exe /q\r\n",
         "DOS/SETVER.TBL", "UTIL/SETVER.TBL"},
        {"bare SETVER without extension", "DEVICE=C:\\UTIL\\SETVER\r\n", "UTIL/SETVER.TBL",
         "DOS/SETVER.TBL"},
        {"first of two SETVER lines", "DEVICE=C:\\UTIL\\SETVER.EXE\r\nDEVICE=C:\\DOS\\SETVER.EXE\r\n",
         "UTIL/SETVER.TBL", "DOS/SETVER.TBL"},
        {"blanks around the equals sign", "  Device =  C:\\UTIL\\SETVER.EXE\r\n", "UTIL/SETVER.TBL",
         "DOS/SETVER.TBL"},
        {"REM line does not count", "REM DEVICE=C:\\DOS\\SETVER.EXE\r\nDEVICE=C:\\UTIL\\SETVER.EXE\r\n",
         "UTIL/SETVER.TBL", "DOS/SETVER.TBL"},
        {"line without equals sign skipped", "DEVICE C:\\DOS\\SETVER.EXE\r\nDEVICE=C:\\UTIL\\SETVER.EXE\r\n",
         "UTIL/SETVER.TBL", "DOS/SETVER.TBL"},
        {"last line without line end", "FILES=30\r\nDEVICE=C:\\UTIL\\SETVER.EXE", "UTIL/SETVER.TBL",
         "DOS/SETVER.TBL"},
        {"a line of 254 characters ends where the next begins",
         long_remark + "\r\nDEVICE=C:\\UTIL\\SETVER.EXE\r\n", "UTIL/SETVER.TBL", "DOS/SETVER.TBL"},
        {"a NUL ends what a line says", std::string("DEVICE=C:\\DOS") + '\0' + "\\SETVER.EXE\r\nDEVICE=C:\\UTIL\\SETVER.EXE\r\n",
         "UTIL/SETVER.TBL", "DOS/SETVER.TBL"},
    };
    for (const loaded_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        // CONFIG.SYS is left out here and written on the next line, since make_machine takes a C
        // string and would cut the NUL row short.
        make_machine(m, "6.22", nullptr, {"DOS/SETVER.EXE", "UTIL/SETVER.EXE"});
        m.write("c/CONFIG.SYS", c.config);  // bytes, NULs included
        EXPECT_EQ(run_bootmend(m), 0);
        EXPECT_EQ(m.read("c/BOOTMEND.TRV"), "Reboot Required");
        // With SETVER loaded already, CONFIG.SYS keeps its bytes and no backup is due. The reboot
        // is asked for because of the table.
        EXPECT_EQ(m.read("c/CONFIG.SYS"), c.config);
        EXPECT_FALSE(m.exists("c/CONFIG.AAA"));
        EXPECT_EQ(m.read(std::string("c/") + c.table), three_entries);
        EXPECT_FALSE(m.exists(std::string("c/") + c.not_table));
    }
}

// A DOS path of exactly `length` characters to a SETVER.EXE, with its
// folders made on the machine.
std::string setver_path_of_length(const e2e::temp_machine& m, std::size_t length) {
    // The length must be 13, which is "C:" with this name and no folder, or at least 15. With 14,
    // one character would be left over, too few for a folder and its backslash.
    const std::string name = "\\SETVER.EXE";
    std::string dos = "C:";
    std::string host = "c";
    // For 104 characters, 91 are left for folders. Nine folders of 8 take 9 each and leave 10; a
    // folder of 7 then takes 8, and one of 1 takes the last 2.
    while (dos.size() + name.size() < length) {
        std::size_t room = length - dos.size() - name.size();
        // Each folder takes a backslash and up to 8 characters; never leave
        // a remainder of 1, which no folder can fill.
        std::size_t folder = room >= 11 ? 8 : room <= 9 ? room - 1 : room - 3;
        std::string part(folder, 'D');
        // The DOS path and the host path grow by the same folder in each round, so the returned
        // path always names the place where the program is copied.
        dos += "\\" + part;
        host += "/" + part;
    }
    m.copy_program(SETVER_PROGRAM, host + "/SETVER.EXE");
    return dos + name;
}

TEST(Bootmend, CommandsLongerThanTheBufferAreNotRun) {
    // "PATH install.exe 5.00 > nul" is the path plus 23 characters; with its
    // end it must fit 128 bytes.
    struct long_case {
        std::size_t path_length;
        std::string table;
    };
    // With the end character, 104 + 23 + 1 is exactly 128, so all three commands run. One
    // character more drops install.exe, the longest name; kernel.exe is one shorter and goes at
    // 106, setup.exe at 107. At 110 the command without its redirection is 110 + 17 = 127
    // characters, so a cut command would still be a complete one.
    const long_case cases[] = {
        {104, three_entries},
        {105, "KERNEL.EXE 5.00\r\nSETUP.EXE 5.00\r\n"},
        {106, "SETUP.EXE 5.00\r\n"},
        {107, ""},
        // Cut to 127 characters, "PATH install.exe 5.00" would still run.
        {110, ""},
    };
    for (const long_case& c : cases) {
        SCOPED_TRACE(c.path_length);
        e2e::temp_machine m;
        // The machine starts without SETVER and CONFIG.SYS, because the path has to be built on it
        // before the DEVICE line can name it.
        make_machine(m, "6.22", nullptr, {});
        std::string path = setver_path_of_length(m, c.path_length);
        ASSERT_EQ(path.size(), c.path_length);
        m.write("c/CONFIG.SYS", "DEVICE=" + path + "\r\n");
        EXPECT_EQ(run_bootmend(m), 0);
        // Commands that were left out do not change the status; the table alone shows them.
        EXPECT_EQ(m.read("c/BOOTMEND.TRV"), "Reboot Required");
        // Dropping "C:" in front and the 11 characters of \SETVER.EXE behind leaves the folders.
        // The backslashes are then turned round for the host.
        std::string table = "c" + path.substr(2, path.size() - 2 - 11) + "/SETVER.TBL";
        for (char& ch : table)
            if (ch == '\\') ch = '/';
        EXPECT_EQ(m.read(table), c.table);
    }
}

// ---- The line is added ---------------------------------------------------------

TEST(Bootmend, AddsTheLineOnceAndKeepsTheFirstBackup) {
    struct added_case {
        const char* name;
        std::string config;
        std::string expected;  // CONFIG.SYS after the first run
    };
    const std::string rem_line = "REM DEVICE=C:\\DOS\\SETVER.EXE\r\n";
    // In the first row SETVER appears behind REM, which does not count as loaded, so the line is
    // still added. A Ctrl-Z as the last byte gives way to the new lines, which DOS would not read
    // behind it.
    const added_case cases[] = {
        {"last line with line end", "FILES=30\r\n" + rem_line,
         "FILES=30\r\n" + rem_line + added_lines("C:\\DOS\\SETVER.EXE")},
        {"last line without line end", "FILES=30\r\nBUFFERS=20",
         "FILES=30\r\nBUFFERS=20" + added_lines("C:\\DOS\\SETVER.EXE")},
        {"empty file", "", added_lines("C:\\DOS\\SETVER.EXE")},
        {"Ctrl-Z at the end is replaced", "FILES=30\r\n\x1A",
         "FILES=30\r\n" + added_lines("C:\\DOS\\SETVER.EXE")},
        {"DEVICE line of another driver", "DEVICE=C:\\DOS\\HIMEM.SYS\r\n",
         "DEVICE=C:\\DOS\\HIMEM.SYS\r\n" + added_lines("C:\\DOS\\SETVER.EXE")},
    };
    for (const added_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m, "6.22", c.config.c_str());
        EXPECT_EQ(run_bootmend(m), 0);
        EXPECT_EQ(m.read("c/BOOTMEND.TRV"), "Updated CONFIG.SYS");
        EXPECT_EQ(m.read("c/CONFIG.SYS"), c.expected);
        // Existence is checked by itself because of the empty file, whose backup must be an empty
        // file and not a missing one.
        EXPECT_TRUE(m.exists("c/CONFIG.AAA"));
        EXPECT_EQ(m.read("c/CONFIG.AAA"), c.config);
        EXPECT_EQ(m.read("c/DOS/SETVER.TBL"), three_entries);

        // The next run finds its own line and changes nothing but the table.
        m.write("c/DOS/SETVER.TBL", "");
        EXPECT_EQ(run_bootmend(m), 0);
        EXPECT_EQ(m.read("c/BOOTMEND.TRV"), "Reboot Required");
        EXPECT_EQ(m.read("c/CONFIG.SYS"), c.expected);
        // The backup must still hold the user's file, not the CONFIG.SYS that already has the
        // added lines.
        EXPECT_EQ(m.read("c/CONFIG.AAA"), c.config);
        EXPECT_EQ(m.read("c/DOS/SETVER.TBL"), three_entries);
    }
}

// Where DOS stops reading decides: the new lines go before the first
// Ctrl-Z, and a piece of a line longer than 254 characters is no line.
TEST(Bootmend, TheLineGoesWhereDosReadsIt) {
    struct reading_case {
        const char* name;
        std::string config;
        std::string expected;
    };
    const std::string added = added_lines("C:\\DOS\\SETVER.EXE");
    const std::string long_remark = "REM " + std::string(250, 'x');  // 254 characters
    // Text behind a Ctrl-Z is kept but loads nothing, so the DEVICE line there does not stop the
    // addition. "\x1A" stands in a literal of its own because the D and E of DEVICE are hex digits
    // and would join the escape. In the last row 604 characters precede DEVICE; two pieces of 254
    // leave 96, which puts it inside the third piece.
    const reading_case cases[] = {
        {"Ctrl-Z before the last line end", "FILES=20\r\n\x1A\r\n", "FILES=20\r\n" + added + "\x1A\r\n"},
        {"text hidden behind a Ctrl-Z is kept", "FILES=20\r\n\x1A" "DEVICE=C:\\UTIL\\SETVER.EXE\r\n",
         "FILES=20\r\n" + added + "\x1A" "DEVICE=C:\\UTIL\\SETVER.EXE\r\n"},
        {"the tail of a long remark", long_remark + "DEVICE=C:\\UTIL\\SETVER.EXE\r\n",
         long_remark + "DEVICE=C:\\UTIL\\SETVER.EXE\r\n" + added},
        {"the third piece of a longer remark",
         "REM " + std::string(600, 'y') + "DEVICE=C:\\UTIL\\SETVER.EXE\r\nFILES=20\r\n",
         "REM " + std::string(600, 'y') + "DEVICE=C:\\UTIL\\SETVER.EXE\r\nFILES=20\r\n" + added},
    };
    for (const reading_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        // SETVER also exists in UTIL, so a run that took the hidden or cut text for a real line
        // would find a program there and fill the wrong table.
        make_machine(m, "6.22", c.config.c_str(), {"DOS/SETVER.EXE", "UTIL/SETVER.EXE"});
        EXPECT_EQ(run_bootmend(m), 0);
        EXPECT_EQ(m.read("c/BOOTMEND.TRV"), "Updated CONFIG.SYS");
        EXPECT_EQ(m.read("c/CONFIG.SYS"), c.expected);
        EXPECT_EQ(m.read("c/CONFIG.AAA"), c.config);
        EXPECT_EQ(m.read("c/DOS/SETVER.TBL"), three_entries);
        EXPECT_FALSE(m.exists("c/UTIL/SETVER.TBL"));
        // The next run sees its own line: nothing added twice.
        EXPECT_EQ(run_bootmend(m), 0);
        EXPECT_EQ(m.read("c/BOOTMEND.TRV"), "Reboot Required");
        EXPECT_EQ(m.read("c/CONFIG.SYS"), c.expected);
    }
}

TEST(Bootmend, AnOlderBackupIsNeverOverwritten) {
    e2e::temp_machine m;
    make_machine(m, "7.10", "FILES=40\r\n");
    // The older backup differs from the present CONFIG.SYS, so overwriting it would show.
    m.write("c/CONFIG.AAA", "the very first backup\r\n");
    EXPECT_EQ(run_bootmend(m), 0);
    EXPECT_EQ(m.read("c/BOOTMEND.TRV"), "Updated CONFIG.SYS");
    EXPECT_EQ(m.read("c/CONFIG.SYS"), "FILES=40\r\n" + added_lines("C:\\DOS\\SETVER.EXE"));
    EXPECT_EQ(m.read("c/CONFIG.AAA"), "the very first backup\r\n");
}

// ---- Errors --------------------------------------------------------------------

TEST(Bootmend, ErrorsLeaveConfigSysAlone) {
    struct error_case {
        const char* name;
        const char* config;  // null: no CONFIG.SYS
        bool dos_setver;
        bool read_only;
        const char* status;
    };
    // When both SETVER and CONFIG.SYS are missing, the status names SETVER. The third row has
    // SETVER, so there the missing CONFIG.SYS is what gets reported.
    const error_case cases[] = {
        {"no SETVER anywhere", "FILES=30\r\nREM DEVICE=C:\\DOS\\SETVER.EXE\r\n", false, false,
         "ERROR: SETVER.EXE could not be found."},
        {"no CONFIG.SYS and no SETVER", nullptr, false, false, "ERROR: SETVER.EXE could not be found."},
        {"no CONFIG.SYS", nullptr, true, false, "ERROR: CONFIG.SYS could not be updated."},
        {"read-only CONFIG.SYS", "FILES=30\r\n", true, true, "ERROR: CONFIG.SYS could not be updated."},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m, "6.22", c.config, c.dos_setver ? std::vector<std::string>{"DOS/SETVER.EXE"}
                                                       : std::vector<std::string>{});
        // The permission is taken away after make_machine has written the file, which would
        // otherwise be refused as well.
        if (c.read_only) chmod(m.path("c/CONFIG.SYS").c_str(), 0444);
        // These errors are reported through the status file while the exit status stays 0.
        EXPECT_EQ(run_bootmend(m), 0);
        EXPECT_EQ(m.read("c/BOOTMEND.TRV"), c.status);
        if (c.config) EXPECT_EQ(m.read("c/CONFIG.SYS"), c.config);
        else EXPECT_FALSE(m.exists("c/CONFIG.SYS"));
        EXPECT_FALSE(m.exists("c/CONFIG.AAA"));
        // Where SETVER exists but CONFIG.SYS cannot be updated, its table is left alone too:
        // entries are of no use until CONFIG.SYS loads SETVER.
        EXPECT_FALSE(m.exists("c/DOS/SETVER.TBL"));
    }
}

TEST(Bootmend, StatusFileThatCannotBeCreatedGives255) {
    struct status_case {
        const char* version;
        const char* config;
    };
    // One row for each outcome that is not an error, so that each way of ending has to notice the
    // failed status file.
    const status_case cases[] = {
        {"5.0", "FILES=30\r\n"},                            // Not Applicable
        {"6.22", "DEVICE=C:\\DOS\\SETVER.EXE\r\n"},         // Reboot Required
        {"6.22", "FILES=30\r\n"},                           // Updated CONFIG.SYS
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.config);
        e2e::temp_machine m;
        make_machine(m, c.version, c.config);
        // A folder with the status file's name makes creating the file fail, without any planned
        // fault.
        m.make_dir("c/BOOTMEND.TRV");
        EXPECT_EQ(run_bootmend(m), 255);
        EXPECT_TRUE(fs::is_directory(m.path("c/BOOTMEND.TRV")));
    }
}

// ---- Failures in the middle of a write --------------------------------------------

// Plans faults for the programs this test starts, for its lifetime.
struct planned_faults {
    // The plan travels in this process's environment, which started programs inherit. The
    // destructor clears it however the block is left, so keep the object in a block that ends
    // before any run that must go undisturbed.
    explicit planned_faults(const std::string& plan) { setenv("DOS_FAULTS", plan.c_str(), 1); }
    ~planned_faults() { unsetenv("DOS_FAULTS"); }
};

// Names in the drive folder that DOS would not show: leftover temporaries.
std::vector<std::string> hidden_names(const e2e::temp_machine& m) {
    // Temporaries have host names that begin with a dot. The iterator leaves out "." and "..", so
    // every name collected is a real leftover.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m.path("c"))) {
        std::string name = entry.path().filename().string();
        if (name[0] == '.') names.push_back(name);
    }
    return names;
}

// The two files are always whole: CONFIG.SYS old or new, the backup the old
// file or missing; the status never claims what did not happen. Then a run
// without faults completes the work with no leftover.
void expect_whole_after(const e2e::temp_machine& m, const std::string& old_config, const std::string& new_config,
                        bool killed, bool status_may_be_empty = false) {
    // At this point old and new are both acceptable, as the fault may have struck before or after
    // the new file took its place. The checks on the status below narrow this down.
    std::string config = m.read("c/CONFIG.SYS");
    EXPECT_TRUE(config == old_config || config == new_config) << "CONFIG.SYS is cut: " << config.size() << " bytes";
    if (m.exists("c/CONFIG.AAA")) {
        EXPECT_EQ(m.read("c/CONFIG.AAA"), old_config) << "the backup is cut";
    }
    if (m.exists("c/BOOTMEND.TRV")) {
        // A cut status write still says its first letter, which is all that
        // install reads; an empty one reads as an error.
        std::string status = m.read("c/BOOTMEND.TRV");
        const std::string updated = "Updated CONFIG.SYS", refused = "ERROR: CONFIG.SYS could not be updated.";
        // A cut text counts as the status it begins with, so "Upd" is read as the update. The
        // complete update text is also shorter than the refusal and passes through unchanged. An
        // empty status claims nothing and is not compared.
        if (status_may_be_empty && status.size() < refused.size() && status.size() > 0) {
            if (status[0] == 'U') status = updated;
            if (status[0] == 'E') status = refused;
        }
        // Claiming the update binds both files: CONFIG.SYS must be the new one and the backup must
        // hold the old one.
        if (status == updated) {
            EXPECT_EQ(config, new_config);
            EXPECT_EQ(m.read("c/CONFIG.AAA"), old_config);
        } else if (!status.empty() || !status_may_be_empty) {
            // A status other than the update must be the refusal, and then CONFIG.SYS may not have
            // changed.
            EXPECT_EQ(status, refused);
            EXPECT_EQ(config, old_config);
        }
    }
    // A killed program cannot remove its temporaries, so they are accepted here; the next run has
    // to clear them away.
    if (!killed) {
        EXPECT_EQ(hidden_names(m), std::vector<std::string>{});
    }

    // Faults and limits must have ended before the caller gets here, since this run has to
    // succeed.
    EXPECT_EQ(run_bootmend(m), 0);
    std::string status = m.read("c/BOOTMEND.TRV");
    // Which of the two appears depends on how far the first run came: if the new CONFIG.SYS was
    // already in place, the second run finds SETVER loaded.
    EXPECT_TRUE(status == "Updated CONFIG.SYS" || status == "Reboot Required") << status;
    EXPECT_EQ(m.read("c/CONFIG.SYS"), new_config);
    EXPECT_EQ(m.read("c/CONFIG.AAA"), old_config);
    EXPECT_EQ(hidden_names(m), std::vector<std::string>{}) << "a leftover temporary stayed";
}

TEST(Bootmend, EveryFailurePointLeavesBothFilesWholeAndTheStatusTrue) {
    // Over 4 KB, so that each file is written in more than one piece.
    std::string old_config = "FILES=30\r\n";
    while (old_config.size() < 6000) old_config += "REM " + std::string(60, '=') + "\r\n";
    // The test fixes the new file in advance, so a mixture of old and new bytes equals neither
    // text.
    const std::string new_config = old_config + added_lines("C:\\DOS\\SETVER.EXE");
    // A point names the operation, the file and which occurrence fails. CONFIG.AAA and CONFIG.SYS
    // have a second write because they are longer than 4 KB; the short status text has one. The 13
    // points with 4 results each give 52 runs.
    const char* points[] = {
        "create CONFIG.AAA 1", "write CONFIG.AAA 1", "write CONFIG.AAA 2", "close CONFIG.AAA 1",
        "rename CONFIG.AAA 1", "create CONFIG.SYS 1", "write CONFIG.SYS 1", "write CONFIG.SYS 2",
        "close CONFIG.SYS 1",  "rename CONFIG.SYS 1", "create BOOTMEND.TRV 1", "write BOOTMEND.TRV 1",
        "close BOOTMEND.TRV 1",
    };
    for (const char* point : points) {
        for (const char* result : {"disk-full", "access-denied", "write-protect", "kill"}) {
            std::string plan = std::string(point) + " " + result;
            SCOPED_TRACE(plan);
            e2e::temp_machine m;
            make_machine(m, "6.22", old_config.c_str());
            int status = 0;
            {
                // The inner block ends the plan before expect_whole_after starts its own BOOTMEND,
                // which would otherwise meet the same fault.
                planned_faults faults(plan);
                status = run_bootmend(m);
            }
            bool killed = std::string(result) == "kill";
            bool status_fault = std::string(point).find("BOOTMEND.TRV") != std::string::npos;
            // A killed program is reported as 128 plus the signal number, 137 for SIGKILL. A fault
            // in the status file gives 255, since nothing else can report it, while faults in the
            // other two files give 0 and are told in the status.
            EXPECT_EQ(status, killed ? 128 + SIGKILL : status_fault ? 255 : 0);
            // The status may be empty or cut in two cases: the run was killed, or the fault hit
            // the status file itself.
            expect_whole_after(m, old_config, new_config, killed, killed || status_fault);
        }
    }
}

// The child's files may grow to `limit` bytes, as on a disk that fills up
// there.
e2e::run_result run_bootmend_with_room(const e2e::temp_machine& m, rlim_t limit) {
    // The limit applies to each file by itself and passes to the started program. Lowering the
    // soft limit alone allows the old value to be restored afterwards without special rights.
    struct rlimit old_limit {};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit room = old_limit;
    room.rlim_cur = limit;
    // An ignored signal stays ignored in the started program. With the default action SIGXFSZ
    // would end BOOTMEND before it could report the failed write.
    signal(SIGXFSZ, SIG_IGN);  // a write beyond the room fails instead
    setrlimit(RLIMIT_FSIZE, &room);
    e2e::run_result r = e2e::run_program(m, BOOTMEND_PROGRAM, "");
    // This process is under the limit too, so it is lifted before the test writes any more files.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, SIG_DFL);
    return r;
}

TEST(Bootmend, AFullDiskLeavesConfigSysAsItWasAndSaysSo) {
    // Longer than the status text, which must still find room.
    const std::string old_config = "FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nDOS=HIGH,UMB\r\n";
    const std::string added = added_lines("C:\\DOS\\SETVER.EXE");
    const std::string new_config = old_config + added;
    struct room_case {
        const char* name;
        std::size_t room;
    };
    // The first room holds the line end and "REM Foll". Taking 12 off the full size stops before
    // SETVER.EXE and its line end, 10 + 2 characters; taking 1 off separates the last CR from its
    // LF.
    const room_case cases[] = {
        {"full in the remark", old_config.size() + 10},
        {"full after DEVICE=C:\\", new_config.size() - 12},
        {"full before the last line end", new_config.size() - 1},
    };
    for (const room_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m, "6.22", old_config.c_str());
        EXPECT_EQ(run_bootmend_with_room(m, c.room).status, 0);
        EXPECT_EQ(m.read("c/BOOTMEND.TRV"), "ERROR: CONFIG.SYS could not be updated.");
        EXPECT_EQ(m.read("c/CONFIG.SYS"), old_config);
        // CONFIG.SYS does not load SETVER after the failed update, so no entries may have been
        // made.
        EXPECT_FALSE(m.exists("c/DOS/SETVER.TBL"));
        // Space freed: the next run backs up the undamaged file.
        expect_whole_after(m, old_config, new_config, false);
    }
}

// Starts BOOTMEND and kills it after `delay`; true when the kill came
// before it ended.
bool run_bootmend_killed_after(const e2e::temp_machine& m, std::chrono::microseconds delay) {
    // BOOTMEND is started by hand here because run_program returns when the program has ended,
    // which is too late to kill it.
    std::string machine_file = m.path("machine.ini");
    pid_t child = fork();
    if (child == 0) {
        // The child gives up its input and output, so hundreds of runs leave nothing in the test's
        // own output.
        int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
        std::string program = BOOTMEND_PROGRAM;
        std::string option = "--machine";
        char* argv[] = {program.data(), option.data(), machine_file.data(), nullptr};
        execv(program.c_str(), argv);
        // Reached when the program could not be started. _exit leaves without running the test
        // program's own clean-up in the child, and the normal exit makes the function return
        // false.
        _exit(127);
    }
    // The delay goes into the nanoseconds alone, so it must stay below one second. The longest
    // used here is 12000 microseconds, or 12,000,000 nanoseconds.
    struct timespec pause {0, static_cast<long>(delay.count()) * 1000};
    nanosleep(&pause, nullptr);
    // A child that has already ended keeps its process number until waitpid, so the signal cannot
    // reach another process.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // True when a signal ended the child; a BOOTMEND that finished in time exits normally and
    // gives false.
    return WIFSIGNALED(status);
}

TEST(Bootmend, KilledAtAnyMomentItLeavesNoCutFile) {
    // Large enough that the backup and the append take a while.
    std::string old_config = "FILES=30\r\n";
    while (old_config.size() < 400000) old_config += "REM " + std::string(70, '#') + "\r\n";
    const std::string new_config = old_config + added_lines("C:\\DOS\\SETVER.EXE");
    e2e::temp_machine m;
    make_machine(m, "6.22", old_config.c_str());
    // The fixed seed repeats the same series of delays in every test run, though where each one
    // hits BOOTMEND still depends on the machine's speed.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> moment(0, 12000);
    int killed_runs = 0;
    // All runs share one machine, so later runs also start among the temporaries that killed ones
    // left behind.
    for (int run = 0; run < 300; ++run) {
        bool killed = run_bootmend_killed_after(m, std::chrono::microseconds(moment(random)));
        killed_runs += killed ? 1 : 0;
        std::string config = m.read("c/CONFIG.SYS");
        // ASSERT stops at the first damaged file, as the following runs would start from it and
        // prove nothing.
        ASSERT_TRUE(config == old_config || config == new_config)
            << "run " << run << ": CONFIG.SYS is cut at " << config.size() << " bytes";
        if (m.exists("c/CONFIG.AAA")) {
            ASSERT_EQ(m.read("c/CONFIG.AAA"), old_config) << "run " << run << ": the backup is cut";
        }
        // Back to the first state for the next moment; leftovers stay.
        if (config == new_config) {
            // With the new CONFIG.SYS left in place, later runs would find SETVER loaded and write
            // neither file. The backup goes as well, so that its writing can be interrupted again.
            m.write("c/CONFIG.SYS", old_config);
            fs::remove(m.path("c/CONFIG.AAA"));
        }
        // The status goes after every run, whether it was written or not; removing a file that
        // does not exist is no error.
        fs::remove(m.path("c/BOOTMEND.TRV"));
    }
    // On a machine where BOOTMEND mostly ends before the kill, the checks above would pass without
    // having tested an interruption.
    EXPECT_GT(killed_runs, 30) << "too few runs were interrupted to tell anything";
    // Passing true allows for temporaries of killed runs. The loop has removed the status file, so
    // the two files are checked first, and then one undisturbed run must finish the work and clear
    // the leftovers.
    expect_whole_after(m, old_config, new_config, true);
}

// ---- The SETVER stand-in ---------------------------------------------------------

struct SetverStandIn : ::testing::Test {
    e2e::temp_machine m;
    std::string program;
    void SetUp() override {
        // SETVER goes to its default place in DOS, and its table is expected beside it.
        make_machine(m, "6.22", "FILES=30\r\n");
        program = m.path("c/DOS/SETVER.EXE");
    }
    e2e::run_result setver(const std::vector<std::string>& args) { return e2e::run_program(m, program, "", args); }
};

TEST_F(SetverStandIn, SetsReplacesListsAndDeletesEntries) {
    // No table file exists yet at this point; listing it must not be an error.
    EXPECT_EQ(setver({}).output, "No entries found in version table.\n");
    EXPECT_EQ(setver({"kernel.exe", "5.00"}).status, 0);
    // A single digit after the point counts as tenths, so 6.2 is stored as 6.20. Names are stored
    // in upper case.
    EXPECT_EQ(setver({"Setup.Exe", "6.2"}).status, 0);
    EXPECT_EQ(setver({"KERNEL.EXE", "5.0"}).status, 0);  // replaces, keeps its place
    EXPECT_EQ(m.read("c/DOS/SETVER.TBL"), "KERNEL.EXE 5.00\r\nSETUP.EXE 6.20\r\n");

    e2e::run_result listed = setver({});
    EXPECT_EQ(listed.status, 0);
    // The listing pads the name to 15 columns and ends lines with a plain newline, unlike the
    // table file with its single blank and CR LF.
    EXPECT_EQ(listed.output, "KERNEL.EXE     5.00\nSETUP.EXE      6.20\n");

    EXPECT_EQ(setver({"kernel.exe", "/DELETE"}).status, 0);
    EXPECT_EQ(m.read("c/DOS/SETVER.TBL"), "SETUP.EXE 6.20\r\n");
    // The short form in lower case must work like /DELETE. Removing the last entry leaves an empty
    // table.
    EXPECT_EQ(setver({"SETUP.EXE", "/d"}).status, 0);
    EXPECT_EQ(m.read("c/DOS/SETVER.TBL"), "");
}

TEST_F(SetverStandIn, ATableWrittenByHandIsReadAsDosWould) {
    // Lower-case names, extra blanks, junk lines; a later line of the same
    // name wins.
    m.write("c/DOS/SETVER.TBL", "kernel.exe 5.00\r\n  SETUP.EXE\t 6.00  \r\njunk\r\n\r\nKERNEL.EXE 6.22\r\n");
    // The later 6.22 replaces the value, but KERNEL.EXE keeps the place of its first line. The
    // line without a version and the empty one are passed over.
    EXPECT_EQ(setver({}).output, "KERNEL.EXE     6.22\nSETUP.EXE      6.00\n");
}

TEST_F(SetverStandIn, BadArgumentsSayWhyAndChangeNothing) {
    // The table starts with an entry that some rows name as well, so a command that was carried
    // out in spite of its error would alter it.
    m.write("c/DOS/SETVER.TBL", "KERNEL.EXE 5.00\r\n");
    struct bad_case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each row breaks one rule: the number of arguments, a plain 8.3 name without folder or
    // wildcard, or a version with a point, two digits at most behind it and a value in range. The
    // last row asks to delete a name that the table does not hold.
    const bad_case cases[] = {
        {{"kernel.exe"}, "Required parameter missing"},
        {{"kernel.exe", "5.00", "extra"}, "Too many parameters"},
        {{"C:\\KERNEL.EXE", "5.00"}, "Invalid filename"},
        {{"*.EXE", "5.00"}, "Invalid filename"},
        {{"TOOLONGNAME.EXE", "5.00"}, "Invalid filename"},
        {{"kernel.exe", "5"}, "Invalid version number"},
        {{"kernel.exe", "10.00"}, "Invalid version number"},
        {{"kernel.exe", "2.10"}, "Invalid version number"},
        {{"kernel.exe", "5.000"}, "Invalid version number"},
        {{"kernel.exe", "5.x"}, "Invalid version number"},
        {{"setup.exe", "/DELETE"}, "Entry not found in version table."},
    };
    for (const bad_case& c : cases) {
        // The first row has a single argument, so the second is read only where there is one.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        e2e::run_result r = setver(c.args);
        EXPECT_EQ(r.status, 1);
        // Only the first line of output is compared, so SETVER may print more after the message.
        EXPECT_EQ(r.output.substr(0, r.output.find('\n')), c.message);
        EXPECT_EQ(m.read("c/DOS/SETVER.TBL"), "KERNEL.EXE 5.00\r\n");
    }
}

}  // namespace
