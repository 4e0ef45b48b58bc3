// A break pressed after the last key was read: it reaches the host only once
// the installer's screen is put back, its log written and its last screen
// dumped.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "install/common/install_log.h"
#include "platform/bios.h"
#include "platform/host/session.h"
#include "tests/unit/unit_support.h"

namespace {

struct BreakAtExit : unit::installer_screen {};

TEST_F(BreakAtExit, LogAndLastScreenComeFirstThenTheBreakEndsTheProgram) {
    folder.write("c/CONFIG.SYS", "FILES=30\r\n");
    std::string screens = folder.path("screens");
    auto exit_with_a_break_pending = [&] {
        host::dump_screens_to(screens.c_str(), false);
        log_enable();
        log_line("Menu select: %s", "No");
        show_text("LAST WORDS");
        bios::set_break_flag();  // Ctrl-C after the last key was read
        exit_installer();
    };
    EXPECT_EXIT(exit_with_a_break_pending(), ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(folder.read("c/INSTALL.LOG"), "Menu select: No\r\n");
    std::string dump = folder.read("screens");
    EXPECT_NE(dump.find("=== screen 1 ==="), std::string::npos) << "the last screen, once";
    EXPECT_EQ(dump.find("=== screen 2 ==="), std::string::npos);
}

TEST_F(BreakAtExit, WithoutABreakTheInstallerEndsWithZero) {
    folder.write("c/CONFIG.SYS", "FILES=30\r\n");
    auto exit_plainly = [] {
        log_enable();
        log_line("Menu select: %s", "Yes");
        exit_installer();
    };
    EXPECT_EXIT(exit_plainly(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(folder.read("c/INSTALL.LOG"), "Menu select: Yes\r\n");
}

}  // namespace
