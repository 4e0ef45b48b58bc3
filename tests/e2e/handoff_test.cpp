// The first-run hand-off between the installer and BOOTMEND, through the
// status file C:\BOOTMEND.TRV.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

// Runs the real installer on a temporary DOS machine and checks how it acts on the status file
// that BOOTMEND leaves. A test plants a status, or copies the programs in so that BOOTMEND writes
// one, then plays keys to the installer. It compares the first screen, the exit status and which
// of BOOTMEND.TRV and BOOTMEND.ERR remains. Tests that loop reuse one machine, so each pass must
// first put back the files that the pass before it changed.
const char* const welcome = "Welcome to the Tarsivo installation program!";
const char* const added_line = "we have added a line to your MS-DOS \"CONFIG.SYS\" file";
const char* const version_table = "we have updated your setver table";
const char* const unexpected = "An unexpected error has occurred.";

struct handoff : ::testing::Test {
    e2e::temp_machine machine;
    // Tests that plant no status rely on this machine starting without one: only then does the
    // installer try to start BOOTMEND.
    void SetUp() override { e2e::standard_machine(machine, false); }

    // The main-window text of the first wait.
    std::string first_shown(const e2e::run_result& r) {
        // A run that never waited gives an empty text, so the caller's check fails with a message
        // instead of reading the front of an empty list.
        auto screens = e2e::split_screens(r.screens);
        return screens.empty() ? "" : e2e::main_text(screens.front());
    }
};

TEST_F(handoff, acts_on_the_first_character_of_the_status) {
    struct status_case {
        const char* status;
        const char* shown;
        const char* status_after;  // null: moved to c:\bootmend.err
        // 3 is the result when the keys run out while the installer still waits. The single Enter
        // ends a reboot text (0) but only passes the welcome screen (3).
        int exit_status;
    };
    // The match is case-sensitive: "Complete" leads to the welcome screen, while "complete" is
    // treated like an unknown status. The empty status has no first character and must also end as
    // an error.
    const status_case cases[] = {
        {"Updated CONFIG.SYS", added_line, "Complete", 0},
        {"Reboot Required", version_table, "Complete", 0},
        {"Complete", welcome, "Complete", 3},
        {"Not Applicable", welcome, "Not Applicable", 3},
        {"complete", unexpected, nullptr, 0},
        {"Pending", unexpected, nullptr, 0},
        {"ERROR: SETVER.EXE could not be found.", unexpected, nullptr, 0},
        {"", unexpected, nullptr, 0},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(std::string("status \"") + c.status + "\"");
        machine.write("c/BOOTMEND.TRV", c.status);
        // Planted anew in each pass, so that an exact match below proves the old text was
        // overwritten.
        machine.write("c/BOOTMEND.ERR", "an older error that must not survive");
        e2e::run_result r = e2e::run_install(machine, "Enter");
        EXPECT_TRUE(e2e::contains(first_shown(r), c.shown)) << first_shown(r);
        EXPECT_EQ(r.status, c.exit_status);
        if (c.status_after) {
            EXPECT_EQ(machine.read("c/BOOTMEND.TRV"), c.status_after);
        } else {
            EXPECT_FALSE(machine.exists("c/BOOTMEND.TRV"));
            EXPECT_EQ(machine.read("c/BOOTMEND.ERR"), c.status);  // replaced, not appended
        }
    }
}

// The user may switch off at the reboot text, so "Complete" must be on disk before the wait.
// Written later, it would leave the old status and the next start would show the same text again.
TEST_F(handoff, complete_is_written_before_the_reboot_text_waits) {
    machine.write("c/BOOTMEND.TRV", "Updated CONFIG.SYS");
    e2e::run_result r = e2e::run_install(machine, "");  // switched off at the reboot text
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(machine.read("c/BOOTMEND.TRV"), "Complete");
    e2e::run_result next = e2e::run_install(machine, "");
    EXPECT_TRUE(e2e::contains(first_shown(next), welcome));
}

TEST_F(handoff, escape_at_a_reboot_text_ends_the_program_either_way) {
    // "Esc y" confirms the exit; "Esc n x" declines it, and x then answers the reboot text itself.
    for (const char* keys : {"Esc y", "Esc n x"}) {
        SCOPED_TRACE(keys);
        // Needed in each pass, as a handled status has become "Complete".
        machine.write("c/BOOTMEND.TRV", "Reboot Required");
        e2e::run_result r = e2e::run_install(machine, keys);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(e2e::contains(r.screens, "Do you wish to exit this program?"));
    }
}

// With neither a status nor BOOTMEND.EXE, the failed start is itself recorded as an error and ends
// in BOOTMEND.ERR like any other error status.
TEST_F(handoff, missing_bootmend_is_reported_through_the_error_copy) {
    e2e::run_result r = e2e::run_install(machine, "Enter");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(e2e::contains(first_shown(r), unexpected)) << first_shown(r);
    EXPECT_FALSE(machine.exists("c/BOOTMEND.TRV"));
    // The installer runs from outside every drive: the root of the current drive.
    EXPECT_EQ(machine.read("c/BOOTMEND.ERR"), "ERROR spawning \"A:\\BOOTMEND.EXE\", errno = 2");
}

TEST_F(handoff, first_run_starts_bootmend_from_the_install_disk_root) {
    // INSTALL.EXE sits in SETUP and BOOTMEND.EXE one level up, so the run succeeds only if
    // BOOTMEND is looked for in the root of the disk.
    machine.copy_program(INSTALL_PROGRAM, "disks/disk1/SETUP/INSTALL.EXE");
    machine.copy_program(BOOTMEND_PROGRAM, "disks/disk1/BOOTMEND.EXE");
    machine.copy_program(SETVER_PROGRAM, "c/DOS/SETVER.EXE");
    e2e::run_result r =
        e2e::run_program(machine, machine.path("disks/disk1/SETUP/INSTALL.EXE"), "Enter");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(e2e::contains(first_shown(r), added_line)) << first_shown(r);
    EXPECT_EQ(machine.read("c/BOOTMEND.TRV"), "Complete");
    EXPECT_TRUE(e2e::contains(machine.read("c/CONFIG.SYS"), "DEVICE=C:\\DOS\\SETVER.EXE"));

    // After the reboot: straight to the welcome screen, BOOTMEND not run again.
    std::string config = machine.read("c/CONFIG.SYS");
    e2e::run_result again =
        e2e::run_program(machine, machine.path("disks/disk1/SETUP/INSTALL.EXE"), "");
    EXPECT_TRUE(e2e::contains(first_shown(again), welcome));
    // Comparing the whole file also catches a second SETVER line.
    EXPECT_EQ(machine.read("c/CONFIG.SYS"), config);
}

TEST_F(handoff, an_error_copy_that_cannot_be_replaced_is_reported_once) {
    machine.copy_program(BOOTMEND_PROGRAM, "disks/disk1/BOOTMEND.EXE");
    machine.copy_program(SETVER_PROGRAM, "c/DOS/SETVER.EXE");
    struct blocked_case {
        const char* name;
        std::function<void()> block;
    };
    const blocked_case cases[] = {
        {"read-only BOOTMEND.ERR",
         [this] {
             machine.write("c/BOOTMEND.ERR", "an older error");
             chmod(machine.path("c/BOOTMEND.ERR").c_str(), 0444);
         }},
        {"BOOTMEND.ERR a directory", [this] { machine.make_dir("c/BOOTMEND.ERR"); }},
    };
    for (const blocked_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pass before may have left a file or a directory here; remove_all takes either, and a
        // missing path is no error.
        std::filesystem::remove_all(machine.path("c/BOOTMEND.ERR"));
        // The run of BOOTMEND in the pass before added its line; without a fresh file the second
        // pass would not start from the same state.
        machine.write("c/CONFIG.SYS", "FILES=30\r\n");
        machine.write("c/BOOTMEND.TRV", "Pending");
        c.block();
        e2e::run_result r = e2e::run_install(machine, "Enter");
        EXPECT_TRUE(e2e::contains(first_shown(r), unexpected)) << first_shown(r);
        // The status must go even when it cannot be kept as BOOTMEND.ERR. Otherwise each start
        // would read "Pending" again and never reach BOOTMEND.
        EXPECT_FALSE(machine.exists("c/BOOTMEND.TRV")) << "the status would stick";
        // The next run starts over and BOOTMEND does its work.
        e2e::run_result next = e2e::run_install(machine, "Enter");
        EXPECT_TRUE(e2e::contains(first_shown(next), added_line)) << first_shown(next);
        EXPECT_EQ(machine.read("c/BOOTMEND.TRV"), "Complete");
    }
}

TEST_F(handoff, a_failed_config_sys_update_is_never_shown_as_done) {
    machine.copy_program(BOOTMEND_PROGRAM, "disks/disk1/BOOTMEND.EXE");
    machine.copy_program(SETVER_PROGRAM, "c/DOS/SETVER.EXE");
    const std::string config = "FILES=30\r\nBUFFERS=20\r\n";
    // A plan names the operation, the file, which occurrence fails and the result: "write
    // CONFIG.AAA 1 write-protect" fails the first write to CONFIG.AAA.
    for (const char* plan : {"create CONFIG.AAA 1 disk-full", "write CONFIG.AAA 1 write-protect",
                             "write CONFIG.SYS 1 disk-full", "rename CONFIG.SYS 1 access-denied"}) {
        SCOPED_TRACE(plan);
        std::filesystem::remove(machine.path("c/CONFIG.AAA"));
        // Removed so that the text checked at the end comes from this pass.
        std::filesystem::remove(machine.path("c/BOOTMEND.ERR"));
        machine.write("c/CONFIG.SYS", config);
        setenv("DOS_FAULTS", plan, 1);
        e2e::run_result r = e2e::run_install(machine, "Enter");
        // The variable belongs to the whole test process, so left set it would reach later runs
        // too.
        unsetenv("DOS_FAULTS");
        EXPECT_TRUE(e2e::contains(first_shown(r), unexpected)) << first_shown(r);
        EXPECT_FALSE(e2e::contains(r.screens, "your previous version is saved"));
        // Must hold even when the fault hits the write or rename of CONFIG.SYS itself.
        EXPECT_EQ(machine.read("c/CONFIG.SYS"), config);
        EXPECT_EQ(machine.read("c/BOOTMEND.ERR"), "ERROR: CONFIG.SYS could not be updated.");
    }
}

TEST_F(handoff, removal_mode_neither_reads_nor_writes_the_status) {
    // "Pending" would bring the error screen and be moved to BOOTMEND.ERR in a normal run, so
    // finding it untouched shows that /DEL bypasses the hand-off.
    machine.write("c/BOOTMEND.TRV", "Pending");
    e2e::run_result r = e2e::run_install(machine, "Enter", {"/DEL"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(machine.read("c/BOOTMEND.TRV"), "Pending");
    EXPECT_FALSE(machine.exists("c/BOOTMEND.ERR"));
}

}  // namespace
