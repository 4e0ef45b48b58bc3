// Install-disk verification: the swap prompt, the identity file checks in
// their order, ESC at every alert, and the current disk number.
#include <filesystem>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/flow/flow.h"
#include "install/media/media.h"
#include "platform/host/presenter.h"
#include "tests/unit/unit_support.h"

using unit::feed_keys;

namespace {

const char* const swap_alert = "Alert:  Please remove the current Install disk and replace it with ^x.";
const char* const not_install_disk = "Alert:  This is not an Install disk for ^s.  Please insert ^x.";
// Log lines hold 79 characters: the longer alerts are cut there.
const char* const wrong_software =
    "Alert:  This Install disk is for the wrong software.  Please insert ^x for ^s.";
const char* const wrong_version =
    "Alert:  This Install disk is for the wrong version of ^s.  Please insert Versio";
const char* const wrong_disk =
    "Alert:  You have inserted the wrong Install disk.  Please verify that ^x is in ";
const char* const answered_no = "No: Do you wish to abort this process?";
const char* const answered_yes = "Yes: Do you wish to abort this process?";

// Drive A: holds two media (disks/first, disks/second, the first inserted);
// the installer started from A:\ and the current drive is C:.
struct disk_prompt : unit::installer_screen {
    void SetUp() override {
        unit::installer_screen::SetUp();
        std::filesystem::create_directories(folder.path("disks/first"));
        std::filesystem::create_directories(folder.path("disks/second"));
        unit::load_machine(folder,
                           "[machine]\ncwd = C:\\\n[drives]\nA = disks/first, disks/second\nC = c\n");
        unit::set_up_disk_product();
        log_reset();
        log_enable();
    }
    void TearDown() override {
        product = product_settings{};
        current_disk = 0;
        log_reset();
        unit::installer_screen::TearDown();
    }

    void first_medium(const std::string& identity) const {
        folder.write("disks/first/VERSION.ID", identity);
    }
    void second_medium(const std::string& identity) const {
        folder.write("disks/second/VERSION.ID", identity);
    }

    static std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        for (int i = 0; i < log_count(); ++i) lines.emplace_back(log_entry(i));
        return lines;
    }
};

TEST_F(disk_prompt, the_current_disk_is_not_asked_for) {
    first_medium("Zorbit\r\n9\r\n7\r\n");
    for (int16_t disk : {0, 2}) {
        SCOPED_TRACE(disk);
        current_disk = disk;
        feed_keys("Enter");  // for an alert shown by mistake; dropped after
        EXPECT_EQ(prompt_for_disk(disk), 0);
        host::clear_keys();
        EXPECT_EQ(current_disk, disk);
        EXPECT_EQ(log_count(), 0);
        EXPECT_EQ(current_drive(), 2);  // the install-source directory was not made current
    }
}

TEST_F(disk_prompt, accepted_identity_files) {
    struct accepted_case {
        const char* name;
        std::string identity;
        int16_t wanted;
        int16_t current_before;
    };
    const accepted_case cases[] = {
        {"exact", "Tarsivo\r\n1.6\r\n1\r\n", 1, 0},
        {"trailing blanks", "Tarsivo   \r\n1.6 \r\n1  \r\n", 1, 0},
        {"case differences", "TARSIVO\r\n1.6\r\n1\r\n", 1, 0},
        {"no final line end", "Tarsivo\r\n1.6\r\n2", 2, 0},
        {"number with blanks and sign ahead", "Tarsivo\r\n1.6\r\n  +2 (second)\r\n", 2, 0},
        {"two lines read disk 0", "Tarsivo\r\n1.6\r\n", 0, 1},
        {"a line longer than 255 characters stays one line",
         "Tarsivo" + std::string(300, ' ') + "\r\n1.6\r\n1\r\n", 1, 0},
    };
    for (const accepted_case& c : cases) {
        SCOPED_TRACE(c.name);
        select_drive(2);
        second_medium(c.identity);
        first_medium(c.identity);
        current_disk = c.current_before;
        log_reset();
        log_enable();
        feed_keys("Enter");  // dismisses the swap prompt
        EXPECT_EQ(prompt_for_disk(c.wanted), 0);
        EXPECT_EQ(current_disk, c.wanted);
        EXPECT_EQ(log_lines(), std::vector<std::string>{swap_alert});
        EXPECT_EQ(current_drive(), 0);  // A: with its directory is current
        EXPECT_STREQ(text_arg(), product.disk_names[static_cast<std::size_t>(c.wanted)].c_str());
    }
}

TEST_F(disk_prompt, only_the_first_failing_check_is_reported) {
    struct refused_case {
        const char* name;
        const char* identity;  // null: no VERSION.ID
        const char* refusal;
    };
    const refused_case cases[] = {
        {"no identity file", nullptr, not_install_disk},
        {"wrong product and wrong number", "Zorbit\r\n1.6\r\n2\r\n", wrong_software},
        {"wrong product and wrong version", "Zorbit\r\n2.0\r\n1\r\n", wrong_software},
        {"wrong version and wrong number", "Tarsivo\r\n1.5\r\n2\r\n", wrong_version},
        {"wrong number", "Tarsivo\r\n1.6\r\n2\r\n", wrong_disk},
        {"two lines read disk 0", "Tarsivo\r\n1.6\r\n", wrong_disk},
        {"a number past 16 bits is not wrapped onto disk 1", "Tarsivo\r\n1.6\r\n65537\r\n", wrong_disk},
        {"an empty file", "", wrong_software},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder.path("disks/first/VERSION.ID"));
        if (c.identity) first_medium(c.identity);
        current_disk = 0;
        log_reset();
        log_enable();
        // Swap prompt dismissed, the refusal: ESC and No shows it again,
        // ESC and Yes aborts.
        feed_keys("Enter Esc n Esc y");
        EXPECT_EQ(prompt_for_disk(1), -2);
        EXPECT_EQ(current_disk, 0);
        EXPECT_EQ(log_lines(), (std::vector<std::string>{swap_alert, c.refusal, answered_no, c.refusal,
                                                         answered_yes}));
    }
}

TEST_F(disk_prompt, escape_at_the_swap_prompt) {
    feed_keys("Esc n Esc y");
    EXPECT_EQ(prompt_for_disk(1), -2);
    EXPECT_EQ(current_disk, 0);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{swap_alert, answered_no, swap_alert, answered_yes}));
    EXPECT_EQ(current_drive(), 2);  // aborted before the source was made current
}

TEST_F(disk_prompt, wrong_disk_then_the_right_one_after_a_swap) {
    first_medium("Tarsivo\r\n1.6\r\n0\r\n");
    second_medium("Tarsivo\r\n1.6\r\n1\r\n");
    arm_attention_tone();
    int beeps_before = host::headless_beeps();
    feed_keys("Enter swap Enter");
    EXPECT_EQ(prompt_for_disk(1), 0);
    EXPECT_EQ(current_disk, 1);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{swap_alert, wrong_disk}));
    // The armed tone sounds at the swap prompt only.
    EXPECT_EQ(host::headless_beeps(), beeps_before + 1);

    // Disk 1 now counts as present: asking again shows nothing.
    EXPECT_EQ(prompt_for_disk(1), 0);
    EXPECT_EQ(log_count(), 2);
}

TEST_F(disk_prompt, any_key_but_escape_dismisses_the_alerts) {
    first_medium("Tarsivo\r\n1.6\r\n1\r\n");
    feed_keys("Down");  // a key without a character
    EXPECT_EQ(prompt_for_disk(1), 0);
    EXPECT_EQ(current_disk, 1);
}

}  // namespace
