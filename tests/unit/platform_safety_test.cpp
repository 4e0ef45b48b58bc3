// The platform under attack and failure: a directory swapped for a link
// while files are opened, leftovers of a killed rewrite, and planned faults.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/host/faults.h"
#include "tests/unit/fault_support.h"
#include "tests/unit/unit_support.h"

namespace fs = std::filesystem;

namespace {

// These tests run the file operations against real host folders while something goes wrong: a
// directory turns into a link, an earlier writer has died, or a planned fault strikes. Each test
// gets a fresh temporary folder with c as drive C: and outside beside it, beyond the drive.
// Operations go through the DOS calls, while setup and checks mostly go straight to the host
// folder, so that a wrong result cannot hide behind the code being tested. The fault plan is
// shared by the whole process and has to be replaced after each test.
struct platform_safety : ::testing::Test {
    unit::temp_folder folder;
    void SetUp() override {
        fs::create_directories(folder.path("c"));
        fs::create_directories(folder.path("outside"));
        unit::load_machine(folder, "[machine]\ncwd = C:\\\n[drives]\nC = c\n");
    }
    // Runs after a failed assertion too, so a plan set by one test cannot strike the file
    // operations of the next.
    void TearDown() override { host::set_fault_plan("", nullptr); }
};

// While another thread keeps swapping C:\SUB between a real directory and
// a link out of the drive, every operation reaches the real directory or
// fails: nothing outside is created, changed or removed.
TEST_F(platform_safety, a_directory_swapped_for_a_link_never_leads_out) {
    folder.write("c/SUB/VICTIM.TXT", "inside");
    folder.write("outside/VICTIM.TXT", "outside");
    // SWAP starts as the link and SUB as the directory; each exchange trades their places.
    fs::create_symlink(folder.path("outside"), folder.path("c/SWAP"));
    std::atomic<bool> done{false};
    std::string sub = folder.path("c/SUB"), swap = folder.path("c/SWAP");
    // RENAME_EXCHANGE trades the two names in one step, so C:\SUB exists at every moment, as the
    // directory or as the link. Two plain renames would leave a gap in which calls fail merely
    // because the name is missing.
    std::thread swapper([&] {
        while (!done) renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    });
    // Results are ignored on purpose: any call may fail when it meets the link. Only the state of
    // the outside folder afterwards counts, and many rounds are needed for an exchange to fall in
    // the middle of a call.
    for (int i = 0; i < 3000; ++i) {
        if (dos::file* f = dos::open_file("C:\\SUB\\NEW.TXT", "w")) dos::close_file(f);
        if (dos::file* f = dos::open_file("C:\\SUB\\VICTIM.TXT", "a")) dos::close_file(f);
        dos::rewrite_file("C:\\SUB\\VICTIM.TXT", "inside", 6);
        // Setting and clearing are separate calls, so an exchange can fall between them. If the
        // first went through the link and the second did not, the outside file would stay
        // read-only, which the mode check at the end looks for.
        dos::set_attributes("C:\\SUB\\VICTIM.TXT", dos::attr_read_only);
        dos::set_attributes("C:\\SUB\\VICTIM.TXT", 0);
        dos::rename_file("C:\\SUB\\NEW.TXT", "C:\\SUB\\MOVED.TXT");
        dos::delete_file("C:\\SUB\\MOVED.TXT");
        dos::delete_file("C:\\SUB\\NEW.TXT");
        dos::make_directory("C:\\SUB\\NEWDIR");
        dos::remove_directory("C:\\SUB\\NEWDIR");
    }
    // The flag must be set before the join, since the thread loops until it sees it. The join must
    // come before the checks, so that nothing moves while they read.
    done = true;
    swapper.join();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path("outside")))
        names.push_back(entry.path().filename().string());
    // Comparing the whole list catches both an extra name created outside and the loss of
    // VICTIM.TXT.
    EXPECT_EQ(names, std::vector<std::string>{"VICTIM.TXT"});
    EXPECT_EQ(folder.read("outside/VICTIM.TXT"), "outside");
    struct stat info {};
    ASSERT_EQ(stat(folder.path("outside/VICTIM.TXT").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u) << "made read-only through the link";
}

TEST_F(platform_safety, links_inside_the_drive_still_lead_where_they_point) {
    folder.write("c/REAL/DEEP/FILE.TXT", "deep");
    fs::create_symlink("REAL", folder.path("c/LINK"));
    // Seen from c/REAL, the target climbs to c and comes back down to c/REAL/DEEP, so ".." in a
    // link is fine as long as it stays within the drive.
    fs::create_symlink("../REAL/DEEP", folder.path("c/REAL/UP"));
    // The target is an absolute host path, but it lies below the drive's folder, so it must still
    // open.
    fs::create_symlink(folder.path("c/REAL/DEEP/FILE.TXT"), folder.path("c/ABS.TXT"));
    fs::create_symlink("LOOP", folder.path("c/LOOP"));
    // Two steps up from c/REAL pass the drive's root, which is where following has to stop.
    fs::create_symlink("../../outside", folder.path("c/REAL/ESCAPE"));
    struct row {
        const char* path;
        const char* text;  // null: cannot be opened
    } cases[] = {
        {"C:\\LINK\\DEEP\\FILE.TXT", "deep"},
        {"C:\\REAL\\UP\\FILE.TXT", "deep"},
        {"C:\\LINK\\UP\\FILE.TXT", "deep"},
        {"C:\\ABS.TXT", "deep"},
        {"C:\\LOOP", nullptr},
        {"C:\\REAL\\ESCAPE\\X.TXT", nullptr},
    };
    for (const row& r : cases) {
        dos::unique_file f(dos::open_file(r.path, "rb"));
        if (!r.text) {
            EXPECT_EQ(f, nullptr) << r.path;
            continue;
        }
        ASSERT_TRUE(f) << r.path;
        // The buffer starts as zeros and at most 15 of its 16 bytes are read, so the text always
        // ends in a null for the comparison.
        char text[16] = {};
        dos::read_bytes(f.get(), text, sizeof text - 1);
        EXPECT_STREQ(text, r.text) << r.path;
    }
    dos::find_data found;
    ASSERT_EQ(dos::find_first("C:\\LINK\\DEEP\\*.*", 0, &found), 0);
    EXPECT_STREQ(found.name, "FILE.TXT");
    EXPECT_EQ(found.size, 4u);
    // The folder holds one file, so the second search step must report the end and not offer "."
    // or "..".
    EXPECT_EQ(dos::find_next(&found), -1);
}

TEST_F(platform_safety, a_rewrite_clears_what_a_killed_one_left) {
    // A writer that no longer runs: a process number that is free.
    pid_t gone = fork();
    // _exit leaves the child at once, without running the test program's exit handlers or flushing
    // its copied output buffers.
    if (gone == 0) _exit(0);
    // Until it is waited for, an ended child still occupies its process number and would look like
    // a living writer.
    waitpid(gone, nullptr, 0);
    std::string stale = ".CONFIG.SYS.~" + std::to_string(gone) + ".1";
    folder.write("c/" + stale, "half a file");
    // This leftover belongs to another target, yet rewriting CONFIG.SYS must clear it too: the
    // sweep covers the folder, not just the file being written.
    folder.write("c/.OTHER.TXT.~" + std::to_string(gone) + ".7", "half another");
    // Not ours to remove: a running writer's, and names of another shape.
    std::string running = ".AUTOEXEC.BAT.~" + std::to_string(getppid()) + ".1";
    // The parent process stands in for a writer at work, as its number is in use while the test
    // runs.
    folder.write("c/" + running, "in progress");
    // "12x" is not a process number, so this is a user's own hidden file and must survive.
    folder.write("c/.HIDDEN.~12x.1", "user's");
    ASSERT_EQ(dos::rewrite_file("C:\\CONFIG.SYS", "FILES=30\r\n", 10), 0);
    EXPECT_EQ(folder.read("c/CONFIG.SYS"), "FILES=30\r\n");
    std::vector<std::string> left = unit::hidden_names(folder.path("c"));
    // Directory order is not fixed, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".AUTOEXEC.BAT.~" + std::to_string(getppid()) + ".1",
                                              ".HIDDEN.~12x.1"}));
}

TEST_F(platform_safety, a_rewrite_keeps_the_mode_and_refuses_what_dos_refuses) {
    folder.write("c/KEEP.TXT", "old");
    // With the common umask 022 a new file would get 0644, so finding 0640 afterwards shows that
    // the mode was carried over.
    chmod(folder.path("c/KEEP.TXT").c_str(), 0640);
    ASSERT_EQ(dos::rewrite_file("C:\\KEEP.TXT", "new", 3), 0);
    struct stat info {};
    ASSERT_EQ(stat(folder.path("c/KEEP.TXT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    folder.write("c/LOCKED.TXT", "locked");
    // On the host, replacing a name needs write permission on the folder, not on the file. The
    // refusal therefore has to come from looking at the file's mode; a bare rename over it would
    // succeed.
    chmod(folder.path("c/LOCKED.TXT").c_str(), 0444);
    fs::create_directories(folder.path("c/DIR"));
    struct row {
        const char* path;
        int error;
    } cases[] = {
        {"C:\\LOCKED.TXT", dos::error_access_denied},
        {"C:\\DIR", dos::error_access_denied},
        {"C:\\", dos::error_access_denied},
        {"C:\\NOPE\\X.TXT", dos::error_path_not_found},
    };
    for (const row& r : cases) {
        EXPECT_EQ(dos::rewrite_file(r.path, "x", 1), -1) << r.path;
        // The error is read straight after the failed call, before another call can set it.
        EXPECT_EQ(dos::last_error(), r.error) << r.path;
    }
    EXPECT_EQ(folder.read("c/LOCKED.TXT"), "locked");
    // A refused rewrite must not leave its working file behind either.
    EXPECT_EQ(unit::hidden_names(folder.path("c")), std::vector<std::string>{});
}

TEST_F(platform_safety, files_rewritten_together_each_succeed_or_fail_alone) {
    folder.write("c/A.BAT", "old a");
    folder.write("c/LOCKED.BAT", "locked");
    chmod(folder.path("c/LOCKED.BAT").c_str(), 0444);
    folder.write("c/C.BAT", "old c");
    // The plan makes the first write to C.BAT fail as if the disk were full; LOCKED.BAT fails by
    // its own mode, so two different errors meet in one batch.
    unit::fault_plan_guard faults("write C.BAT 1 disk-full");
    dos::rewrite_request requests[4] = {};
    const char* paths[] = {"C:\\A.BAT", "C:\\LOCKED.BAT", "C:\\C.BAT", "C:\\D.BAT"};
    for (int i = 0; i < 4; ++i) {
        requests[i].path = paths[i];
        requests[i].data = "new";
        requests[i].size = 3;
    }
    // The result is -1 when some request fails, but the others are still carried out: requests 0
    // and 3 succeed around the failures of 1 and 2.
    EXPECT_EQ(dos::rewrite_files(requests, 4), -1);
    EXPECT_EQ(requests[0].error, 0);
    EXPECT_EQ(requests[1].error, dos::error_access_denied);
    EXPECT_EQ(requests[2].error, dos::error_disk_full);
    EXPECT_EQ(requests[3].error, 0);
    // Of the two failures the later one, request 2, is reported, even though request 3 succeeded
    // after it.
    EXPECT_EQ(dos::last_error(), dos::error_disk_full);
    EXPECT_EQ(folder.read("c/A.BAT"), "new");
    EXPECT_EQ(folder.read("c/LOCKED.BAT"), "locked");
    // The fault struck before the old file was replaced, so its text is whole.
    EXPECT_EQ(folder.read("c/C.BAT"), "old c");
    EXPECT_EQ(folder.read("c/D.BAT"), "new");
    EXPECT_EQ(unit::hidden_names(folder.path("c")), std::vector<std::string>{});
}

TEST_F(platform_safety, planned_faults_meet_the_nth_operation_of_a_name) {
    struct row {
        const char* plan;
        // An empty string means that no step fails.
        const char* operation;  // the step that must fail
        int error;
    } cases[] = {
        {"create NOTE.TXT 1 disk-full", "open", dos::error_disk_full},
        {"write note.txt 2 write-protect", "write 2", dos::error_write_protect},
        {"close NOTE.TXT 1 access-denied", "close", dos::error_access_denied},
        {"rename NOTE.TXT 1 access-denied", "rename", dos::error_access_denied},
        {"delete MOVED.TXT 1 write-protect", "delete", dos::error_write_protect},
        {"write OTHER.TXT 1 disk-full; create NOTE.TXT 2 disk-full", "", 0},
        // Tests run as the program "host"; a fault for another program is not theirs.
        {"create NOTE.TXT 1 disk-full host", "open", dos::error_disk_full},
        {"create NOTE.TXT 1 disk-full install", "", 0},
    };
    for (const row& r : cases) {
        SCOPED_TRACE(r.plan);
        // An earlier row may have stopped before or after the rename, leaving either name. Both
        // are removed directly on the host, so this does not count as an operation of the plan.
        fs::remove(folder.path("c/NOTE.TXT"));
        fs::remove(folder.path("c/MOVED.TXT"));
        unit::fault_plan_guard faults(r.plan);
        std::string failed;
        dos::file* f = dos::open_file("C:\\NOTE.TXT", "w");
        if (!f) {
            failed = "open";
        } else {
            // Each step runs only if those before it succeeded. With "write note.txt 2
            // write-protect" the first write passes and the second fails, so failed becomes "write
            // 2"; the lower-case name in the plan still matches NOTE.TXT.
            if (dos::write_text(f, "one") != 0) failed = "write 1";
            if (failed.empty() && dos::write_text(f, "two") != 0) failed = "write 2";
            // The file is closed even after a failed write, to release it, but the first failure
            // keeps its place as the reported step.
            if (dos::close_file(f) != 0 && failed.empty()) failed = "close";
            if (failed.empty() && dos::rename_file("C:\\NOTE.TXT", "C:\\MOVED.TXT") != 0) failed = "rename";
            if (failed.empty() && dos::delete_file("C:\\MOVED.TXT") != 0) failed = "delete";
        }
        EXPECT_EQ(failed, r.operation);
        // Rows without a fault make no claim about last_error, since no call failed.
        if (r.error) {
            EXPECT_EQ(dos::last_error(), r.error);
        }
    }
}

TEST_F(platform_safety, a_plan_that_cannot_be_read_is_refused_with_its_reason) {
    struct row {
        const char* plan;
        const char* reason;
    } cases[] = {
        {"write CONFIG.SYS", "is not OPERATION NAME N RESULT"},
        {"write CONFIG.SYS 0 kill", "is not OPERATION NAME N RESULT"},
        {"write CONFIG.SYS 1 kill install extra", "is not OPERATION NAME N RESULT [PROGRAM]"},
        {"append CONFIG.SYS 1 kill", "unknown operation \"append\""},
        {"write CONFIG.SYS 1 explode", "unknown result \"explode\""},
    };
    for (const row& r : cases) {
        std::string error;
        EXPECT_EQ(host::set_fault_plan(r.plan, &error), -1) << r.plan;
        // Only part of the message is compared, so it may also quote the plan entry.
        EXPECT_NE(error.find(r.reason), std::string::npos) << r.plan << ": " << error;
    }
}

}  // namespace
