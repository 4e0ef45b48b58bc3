// The upgrade copy from the previous version's directory, with its log lines.
#include <filesystem>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/media/media.h"
#include "platform/host/faults.h"
#include "tests/unit/unit_support.h"

namespace fs = std::filesystem;

namespace {

// The fixture points previous_dir and destination_dir at C:\OLD and C:\NEW, which the tests reach
// on the host as c/OLD and c/NEW below the folder of installer_screen. A test writes files there,
// fills the keep and rename lists of product or calls copy_for_upgrade itself, and then compares
// the files left in c/NEW and the log lines. The settings, the two directories and the log are
// shared state of the installer, so SetUp gives them known values and TearDown clears them for the
// next test.
struct upgrade : unit::installer_screen {
    void SetUp() override {
        // The base goes first here and last in TearDown, because the lines between use its folder.
        unit::installer_screen::SetUp();
        log_reset();
        log_enable();
        product = product_settings{};
        copy_text(previous_dir, path_size, "C:\\OLD");
        copy_text(destination_dir, path_size, "C:\\NEW");
        fs::create_directories(folder.path("c/OLD"));
        fs::create_directories(folder.path("c/NEW"));
    }
    void TearDown() override {
        product = product_settings{};
        previous_dir[0] = destination_dir[0] = '\0';
        log_reset();
        unit::installer_screen::TearDown();
    }
    // Copies the log out as strings, so that a test can compare the whole log, order and count
    // included, with a single expectation.
    static std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        for (int i = 0; i < log_count(); ++i) lines.emplace_back(log_entry(i));
        return lines;
    }
};

TEST_F(upgrade, keep_and_rename_lists_with_a_missing_source) {
    // ADDRESS.BK is the one name here without a source file in c/OLD; it stands between two that
    // exist, so the copy after it shows that the run went on.
    product.keep_list = {"PREFS.DAT", "ADDRESS.BK", "SYSTEM\\ACCOUNT.DAT"};
    product.rename_list = {"OLDCOMM.INI", "COMM.INI"};
    folder.write("c/OLD/PREFS.DAT", "user's preferences");
    folder.write("c/OLD/SYSTEM/ACCOUNT.DAT", "account");
    folder.write("c/OLD/OLDCOMM.INI", "modem settings");
    // The delivered file is longer than the user's, so a copy that wrote over its start without
    // cutting it would leave a tail and fail the comparison below.
    folder.write("c/NEW/PREFS.DAT", "shipped preferences, longer than the user's");
    fs::create_directories(folder.path("c/NEW/SYSTEM"));

    // Set before the call, since the expectation below is that a missing source does not turn it
    // to false.
    users_files_carried_over = true;
    // A file the previous copy lacks is nothing that failed.
    EXPECT_EQ(upgrade_from_previous(), 0);
    EXPECT_TRUE(users_files_carried_over);

    EXPECT_EQ(folder.read("c/NEW/PREFS.DAT"), "user's preferences");
    EXPECT_EQ(folder.read("c/NEW/SYSTEM/ACCOUNT.DAT"), "account");
    EXPECT_EQ(folder.read("c/NEW/COMM.INI"), "modem settings");
    EXPECT_FALSE(fs::exists(folder.path("c/NEW/OLDCOMM.INI"))) << "no file under the old name";
    EXPECT_FALSE(fs::exists(folder.path("c/NEW/ADDRESS.BK")));
    // The whole log is compared: keep list before rename list, each in list order, and the missing
    // source reported right after its own "Upgrading" line.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "Upgrading: C:\\OLD\\PREFS.DAT to C:\\NEW\\PREFS.DAT",
                               "Upgrading: C:\\OLD\\ADDRESS.BK to C:\\NEW\\ADDRESS.BK",
                               "File not found to upgrade: C:\\OLD\\ADDRESS.BK",
                               "Upgrading: C:\\OLD\\SYSTEM\\ACCOUNT.DAT to C:\\NEW\\SYSTEM\\ACCOUNT.DAT",
                               "Upgrading: C:\\OLD\\OLDCOMM.INI to C:\\NEW\\COMM.INI",
                           }));
}

// A name of the keep list or of either side of a rename pair that leaves
// its directory, by its own text or through a link, is skipped and logged:
// nothing outside the two copies is read or written.
TEST_F(upgrade, names_that_leave_either_copy_are_skipped) {
    // kept and renames become the keep and rename lists of one run, renames as old name and new
    // name in turn. logged is the complete log expected, so a skipped name must not leave an
    // "Upgrading" line either.
    struct leave_case {
        const char* name;
        std::vector<std::string> kept;
        std::vector<std::string> renames;
        std::vector<std::string> logged;
    };
    const leave_case cases[] = {
        {"a kept name with a parent", {"..\\AUTOEXEC.BAT"}, {}, {"Unsafe name skipped: ..\\AUTOEXEC.BAT"}},
        {"a new name with a parent", {}, {"USER.DAT", "..\\AUTOEXEC.BAT"},
         {"Unsafe name skipped: ..\\AUTOEXEC.BAT"}},
        {"an old name with a parent", {}, {"..\\CONFIG.SYS", "STOLEN.TXT"}, {"Unsafe name skipped: ..\\CONFIG.SYS"}},
        {"both names", {}, {"..\\CONFIG.SYS", "..\\AUTOEXEC.BAT"},
         {"Unsafe name skipped: ..\\CONFIG.SYS", "Unsafe name skipped: ..\\AUTOEXEC.BAT"}},
        {"a root", {"\\CONFIG.SYS"}, {}, {"Unsafe name skipped: \\CONFIG.SYS"}},
        {"a drive", {}, {"USER.DAT", "C:\\AUTOEXEC.BAT"}, {"Unsafe name skipped: C:\\AUTOEXEC.BAT"}},
        {"a drive without a root", {}, {"C:CONFIG.SYS", "STOLEN.TXT"}, {"Unsafe name skipped: C:CONFIG.SYS"}},
        {"a device", {}, {"USER.DAT", "CON"}, {"Unsafe name skipped: CON"}},
        {"a file link out of the previous copy", {"LINK.SYS"}, {}, {"Unsafe name skipped: LINK.SYS"}},
        {"a folder link out of the new copy", {"SUB\\USER.DAT"}, {}, {"Unsafe name skipped: SUB\\USER.DAT"}},
    };
    folder.write("c/OLD/USER.DAT", "preferences");
    // SUB is a real folder in the previous copy but a link in the new one, so the last case leaves
    // only on the writing side. LINK.SYS is the opposite: it leaves on the reading side.
    folder.write("c/OLD/SUB/USER.DAT", "preferences");
    fs::create_symlink(folder.path("c/CONFIG.SYS"), folder.path("c/OLD/LINK.SYS"));
    fs::create_directories(folder.path("c/DATA"));
    fs::create_symlink(folder.path("c/DATA"), folder.path("c/NEW/SUB"));
    for (const leave_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty log, because its log is compared whole.
        log_reset();
        log_enable();
        // Both outside files are written anew for each case, so damage done in one case is not
        // reported again by the next.
        folder.write("c/AUTOEXEC.BAT", "the user's boot file");
        folder.write("c/CONFIG.SYS", "the user's configuration");
        // Clears what an earlier case may have copied and keeps the link SUB, which the last case
        // needs and the check on the folder's contents expects.
        for (const auto& entry : fs::directory_iterator(folder.path("c/NEW")))
            if (entry.path().filename() != "SUB") fs::remove_all(entry.path());
        product.keep_list = c.kept;
        product.rename_list = c.renames;

        upgrade_from_previous();

        EXPECT_EQ(folder.read("c/AUTOEXEC.BAT"), "the user's boot file");
        EXPECT_EQ(folder.read("c/CONFIG.SYS"), "the user's configuration");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder.path("c/NEW")))
            left.push_back(entry.path().filename().string());
        // Only the link may be there: a STOLEN.TXT would mean that a file outside the previous
        // copy had been read.
        EXPECT_EQ(left, std::vector<std::string>{"SUB"});
        EXPECT_TRUE(fs::is_empty(folder.path("c/DATA")));
        EXPECT_EQ(log_lines(), c.logged);
    }
}

// Calls copy_for_upgrade directly, so no list has to be filled. The sizes lie around a block of
// 8192 bytes: nothing, one byte less, exactly one, and 20000, which is two full blocks and 3616
// bytes.
TEST_F(upgrade, copies_are_byte_for_byte_across_block_edges) {
    struct size_case {
        const char* name;
        std::size_t size;
    };
    const size_case cases[] = {
        {"empty", 0},
        {"one byte short of a block", 8191},
        {"one full block and an empty read", 8192},
        {"three blocks", 20000},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        // The i / 256 term shifts the pattern by one every 256 bytes. Without it the bytes would
        // repeat every 256, and a block of 8192 written twice or in the wrong place would look
        // right; with it byte 0 is 0 and byte 8192 is 32.
        for (std::size_t i = 0; i < c.size; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
        // The size check keeps the empty case from writing past the end of its string.
        if (c.size > 2) bytes[1] = '\x1A', bytes[2] = '\r';  // no text mode on the way
        folder.write("c/OLD/BOOK.ADR", bytes);
        copy_for_upgrade("BOOK.ADR", "BOOK.ADR");
        EXPECT_EQ(folder.read("c/NEW/BOOK.ADR"), bytes);
    }
}

TEST_F(upgrade, target_that_cannot_be_written_keeps_the_delivered_file) {
    // target is the new name given to copy_for_upgrade, fault_plan the host failure to bring
    // about, and log the second of the two lines expected.
    struct target_case {
        const char* name;
        const char* target;
        const char* fault_plan;  // null: none
        bool read_only;          // the delivered file
        const char* log;
    };
    const target_case cases[] = {
        {"directory missing", "GONE\\PREFS.DAT", nullptr, false,
         "Couldn't create C:\\NEW\\GONE\\PREFS.DAT to upgrade"},
        {"read-only delivered file", "PREFS.DAT", nullptr, true, "Couldn't create C:\\NEW\\PREFS.DAT to upgrade"},
        {"disk full part way", "PREFS.DAT", "write PREFS.DAT 1 disk-full", false,
         "Couldn't create C:\\NEW\\PREFS.DAT to upgrade"},
        {"failing close", "PREFS.DAT", "close PREFS.DAT 1 disk-full", false,
         "Couldn't create C:\\NEW\\PREFS.DAT to upgrade"},
    };
    // The user's file is 20000 bytes of one letter, so even a partly written target cannot be
    // taken for the delivered "shipped".
    folder.write("c/OLD/PREFS.DAT", std::string(20000, 'u'));
    for (const target_case& c : cases) {
        SCOPED_TRACE(c.name);
        log_reset();
        log_enable();
        // The write permissions come back before the file is written again, because the read-only
        // case leaves PREFS.DAT closed to the write of the case after it. In the first case the
        // file does not exist yet, hence the check.
        fs::permissions(folder.path("c/NEW"), fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(folder.path("c/NEW/PREFS.DAT")))
            fs::permissions(folder.path("c/NEW/PREFS.DAT"), fs::perms::owner_write, fs::perm_options::add);
        folder.write("c/NEW/PREFS.DAT", "shipped");
        // The attribute is set after the delivered text is written, as it would stop that write
        // too.
        if (c.read_only) {
            ASSERT_EQ(dos::set_attributes("C:\\NEW\\PREFS.DAT", dos::attr_read_only), 0);
        }
        std::string error;
        ASSERT_EQ(host::set_fault_plan(c.fault_plan ? c.fault_plan : "", &error), 0) << error;

        EXPECT_EQ(copy_for_upgrade("PREFS.DAT", c.target), -1);

        // The plan is cleared before anything is read back and before the next ASSERT, which can
        // leave the test early and would otherwise leave the fault set.
        host::set_fault_plan("", &error);
        std::vector<std::string> lines = log_lines();
        // An ASSERT, because lines[1] below needs two lines to exist.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.log);
        EXPECT_EQ(folder.read("c/NEW/PREFS.DAT"), "shipped");
        EXPECT_FALSE(fs::exists(folder.path("c/NEW/GONE")));
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder.path("c/NEW")))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"PREFS.DAT"}) << "no temporary is left";
    }
}

// Whether every file of the previous copy came along, for the completion
// text: a copy not written or not read fails, and the others are copied all
// the same.
TEST_F(upgrade, a_copy_that_fails_is_said_and_the_rest_go_on) {
    // The flag users_files_carried_over is expected to agree with result: true for 0, false for
    // -1.
    struct carried_case {
        const char* name;
        const char* fault_plan;
        int result;
        std::vector<std::string> copied;  // below c/NEW, holding the user's bytes
    };
    const carried_case cases[] = {
        {"every copy written", "", 0, {"PREFS.DAT", "COMM.INI"}},
        {"a kept file not written", "create PREFS.DAT 1 disk-full", -1, {"COMM.INI"}},
        {"a renamed one not put in place", "rename COMM.INI 1 access-denied", -1, {"PREFS.DAT"}},
    };
    // MISSING.DAT has no source in any case, and the first case still expects 0: only a copy that
    // was tried and failed counts.
    product.keep_list = {"PREFS.DAT", "MISSING.DAT"};
    product.rename_list = {"OLDCOMM.INI", "COMM.INI"};
    // Each source holds the name it will have in c/NEW, so OLDCOMM.INI holds "COMM.INI". The check
    // at the end of the loop can then compare a file with its own name.
    folder.write("c/OLD/PREFS.DAT", "PREFS.DAT");
    folder.write("c/OLD/OLDCOMM.INI", "COMM.INI");
    for (const carried_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so a file copied by an earlier case cannot pass for one
        // copied now.
        fs::remove_all(folder.path("c/NEW"));
        fs::create_directories(folder.path("c/NEW"));
        users_files_carried_over = true;
        std::string error;
        ASSERT_EQ(host::set_fault_plan(c.fault_plan, &error), 0) << error;
        int result = upgrade_from_previous();
        host::set_fault_plan("", &error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(users_files_carried_over, c.result == 0);
        for (const std::string& name : c.copied) EXPECT_EQ(folder.read("c/NEW/" + name), name);
    }
    // TearDown does not reset this flag, and the last case leaves it false, so it is put back here
    // for the tests that follow.
    users_files_carried_over = true;
}

}  // namespace
