// The question sequence driven through the real installer with key scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

// Drives the installer with scripted keys on a temporary DOS machine and checks which screens come
// up, in what order, and how the program ends. A test passes a key string to install, gets back
// the captured screens, and shows_in_order looks for the expected phrases one after another. The
// constants here are those phrases, each picked to stand for one screen or pop-up. The fixtures
// build a new machine for each test, but several runs inside one test share it, so files left by
// one run are there for the next. A script that runs out while a screen still waits gives status
// 3; a program that ends by itself gives 0.
const char* const welcome = "Welcome to the Tarsivo installation program!";
const char* const first_question = "Have you installed Tarsivo before on this computer?";
const char* const suite_question = "Do you have Zelwyn Arcadel installed on your hard drive?";
const char* const hosting_question = "Please indicate how you would like Tarsivo to be installed";
const char* const reinstall_text = "You indicated that you have previously installed Tarsivo";
const char* const new_or_replace_text = "You may elect to replace your existing version of Tarsivo";
const char* const removal_text = "This option allows you to remove a stand-alone version";
const char* const ask_first_screen = "Do you wish to return to the first screen?";
const char* const ask_main_menu = "Do you wish to return to the main menu?";
const char* const ask_exit = "Do you wish to exit this program?";
const char* const single_drive = "drive C: is the only hard drive in your system";
const char* const suite_location = "Zelwyn Arcadel is usually installed on the C: drive";
const char* const copy_location = "Tarsivo is usually installed on the C: drive";
const char* const previous_location = "wish to install Tarsivo version 1.6 in a new directory";

using e2e::shows_in_order;
using run = e2e::screen_run;

// Takes the keys as one space-separated string and the DOS arguments, such as /LOG, as a list. The
// attribute test also calls e2e::run_install directly, because it needs a host option as well.
run install(const e2e::temp_machine& m, const std::string& keys,
            const std::vector<std::string>& args = {}) {
    return e2e::run_screens(m, keys, args);
}

// An empty string counts as blank too, since find_first_not_of finds nothing in it.
bool blank(const std::string& screen) { return screen.find_first_not_of(" \n") == std::string::npos; }

// Googletest constructs the fixture anew for each TEST_F, so no test sees files written by
// another.
struct scenario : ::testing::Test {
    e2e::temp_machine machine;
    void SetUp() override { e2e::standard_machine(machine); }
};

TEST_F(scenario, title_shows_product_maker_and_telephone) {
    run r = install(machine, "");
    // Fatal, because front() below needs at least one screen.
    ASSERT_FALSE(r.screens_list.empty());
    const std::string& screen = r.screens_list.front();
    EXPECT_TRUE(e2e::contains(screen, "Tarsivo Version 1.6 Installation"));
    EXPECT_TRUE(e2e::contains(screen, "Copyright (c) 1994 Tarsivo."));
    // The credit names the archive program the disks carry, on a line of its own.
    EXPECT_TRUE(e2e::contains(screen, "║        Self-extracting ZIP archives by sfx, unpacked with libarchive         ║\n"))
        << screen;
    EXPECT_FALSE(e2e::contains(screen, "PKSFX"));
    EXPECT_TRUE(e2e::contains(screen, "Customer Relations: 1-800-555-0100"));
    EXPECT_TRUE(e2e::contains(r.shown.front(), welcome));
    EXPECT_EQ(r.status, 3);  // the script ended while the welcome screen waited
    EXPECT_TRUE(e2e::contains(r.error_output, "press_enter")) << r.error_output;
}

TEST_F(scenario, escape_on_the_welcome_screen) {
    // Esc raises the exit question and n declines it, so the welcome screen comes back and the
    // script runs out there, hence status 3. The "popup: " prefix is part of the searched text, so
    // the question has to be reported as a pop-up.
    run no = install(machine, "Esc n");
    EXPECT_TRUE(shows_in_order(no, {welcome, "popup: " + std::string(ask_exit), welcome}));
    EXPECT_EQ(no.status, 3);

    run yes = install(machine, "Esc y");
    EXPECT_TRUE(shows_in_order(yes, {welcome, ask_exit}));
    EXPECT_EQ(yes.status, 0);
    EXPECT_TRUE(blank(yes.screens_list.back()));  // the DOS screen is back
}

TEST_F(scenario, escape_at_the_first_question_returns_to_welcome) {
    // Enter leaves the welcome screen; the first Esc is declined with n and shows the question
    // again, the second is confirmed with y and leads back to welcome, where the script ends.
    run r = install(machine, "Enter Esc n Esc y");
    EXPECT_TRUE(shows_in_order(
        r, {welcome, first_question, ask_first_screen, first_question, ask_first_screen, welcome}));
    EXPECT_EQ(r.status, 3);
}

TEST_F(scenario, no_and_no_lead_to_the_fresh_installation) {
    // The second and third Enter take the row highlighted at the start, which is No in both
    // questions.
    run r = install(machine, "Enter Enter Enter");
    EXPECT_TRUE(shows_in_order(r, {welcome, first_question, suite_question, single_drive}));
}

TEST_F(scenario, hosting_menu_choices_and_escape) {
    // The first Down Enter answers Yes to the suite question and opens the hosting menu; the
    // second picks that menu's second row, the stand-alone installation.
    run dos = install(machine, "Enter Enter Down Enter Down Enter");
    EXPECT_TRUE(shows_in_order(dos, {suite_question, hosting_question, single_drive}));

    // Here the hosting menu gets a plain Enter, so its first row, installation into the suite, is
    // taken.
    run suite = install(machine, "Enter Enter Down Enter Enter");
    EXPECT_TRUE(shows_in_order(suite, {hosting_question, suite_location}));

    run escape = install(machine, "Enter Enter Down Enter Esc n Esc y");
    EXPECT_TRUE(shows_in_order(
        escape, {hosting_question, ask_first_screen, hosting_question, ask_first_screen, welcome}));
}

TEST_F(scenario, escape_at_the_suite_question_returns_to_welcome) {
    run r = install(machine, "Enter Enter Esc y");
    EXPECT_TRUE(shows_in_order(r, {suite_question, ask_first_screen, welcome}));
}

TEST_F(scenario, reinstall_menu_rows) {
    struct row_case {
        const char* name;
        const char* keys;
        std::vector<std::string> shown;
    };
    // "Enter Down Enter" answers Yes to the first question and reaches the re-install menu; the
    // number of Downs after it selects the row. None is Re-Install, one the suite, two video,
    // three printer and four mouse drivers. The three driver rows lead to the same copy-location
    // text.
    const row_case cases[] = {
        {"Re-Install", "Enter Down Enter Enter", {reinstall_text, new_or_replace_text}},
        {"into the suite, ESC returns to the menu", "Enter Down Enter Down Enter Esc y",
         {reinstall_text, suite_location, ask_main_menu, reinstall_text}},
        {"video drivers", "Enter Down Enter Down Down Enter", {reinstall_text, copy_location}},
        {"printer drivers, ESC returns to the menu", "Enter Down Enter Down Down Down Enter Esc y",
         {copy_location, ask_main_menu, reinstall_text}},
        {"mouse drivers", "Enter Down Enter Down Down Down Down Enter", {copy_location}},
        {"ESC returns to welcome", "Enter Down Enter Esc y", {reinstall_text, ask_first_screen, welcome}},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.name);
        run r = install(machine, c.keys);
        EXPECT_TRUE(shows_in_order(r, c.shown));
    }
}

TEST_F(scenario, quit_ends_the_program) {
    // Up on the first row wraps round to the last one, Quit, so this holds however many rows lie
    // between.
    run r = install(machine, "Enter Down Enter Up Enter");
    EXPECT_TRUE(shows_in_order(r, {reinstall_text}));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(blank(r.screens_list.back()));
}

TEST_F(scenario, new_or_replace_menu_rows) {
    struct row_case {
        const char* name;
        const char* keys;
        std::vector<std::string> shown;
    };
    // One more Enter than in the re-install table gets through Re-Install to this menu. "Up Enter"
    // wraps to its last row, which goes back to the re-install menu.
    const row_case cases[] = {
        {"new directory", "Enter Down Enter Enter Enter", {new_or_replace_text, previous_location}},
        {"replace", "Enter Down Enter Enter Down Enter", {new_or_replace_text, copy_location}},
        {"other options", "Enter Down Enter Enter Up Enter", {new_or_replace_text, reinstall_text}},
        {"ESC asks for the main menu", "Enter Down Enter Enter Esc y",
         {new_or_replace_text, ask_main_menu, reinstall_text}},
        {"ESC in the previous-copy field returns to the re-install menu",
         "Enter Down Enter Enter Enter Esc y", {previous_location, ask_main_menu, reinstall_text}},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.name);
        run r = install(machine, c.keys);
        EXPECT_TRUE(shows_in_order(r, c.shown));
    }
}

TEST_F(scenario, other_install_options_shows_the_menu_with_its_first_item_highlighted) {
    run r = install(machine, "Enter Down Enter Enter Up Enter");
    ASSERT_TRUE(shows_in_order(r, {new_or_replace_text, reinstall_text}));
    // The same keys again, now with --attrs, so that colours are dumped along with the text.
    e2e::run_result with_attrs =
        e2e::run_install(machine, "Enter Down Enter Enter Up Enter", {}, {"--attrs"});
    std::vector<std::string> screens = e2e::split_screens(with_attrs.screens);
    // The index size() - 2 below would wrap round with fewer than two screens.
    ASSERT_GE(screens.size(), 2u);
    // The screen before the exit dump is the re-install menu again; its
    // attribute rows follow the 25 text rows.
    const std::string& last = screens[screens.size() - 2];
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = last.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(last.substr(start, end - start));
    // 25 text rows and 25 attribute rows; the indexes below rely on this exact split.
    ASSERT_EQ(rows.size(), 50u);
    std::size_t first_item = 0;
    while (first_item < 25 && !e2e::contains(rows[first_item], "Re-Install")) ++first_item;
    // Below 24 rather than 25, so that the row after the first item is still a text row with an
    // attribute row of its own.
    ASSERT_LT(first_item, 24u);
    // An attribute is two hex digits per cell, so column 14 starts at character 28. 71 and 17 are
    // the same two colours with foreground and background swapped.
    EXPECT_EQ(rows[25 + first_item].substr(14 * 2, 2), "71");  // highlight bar
    EXPECT_EQ(rows[25 + first_item + 1].substr(14 * 2, 2), "17");
}

TEST_F(scenario, removal_screen_with_del) {
    // Removed beforehand so that a BOOTMEND.TRV found after a run could only come from that run.
    std::remove(machine.path("c/BOOTMEND.TRV").c_str());

    run no = install(machine, "Enter", {"/DEL"});
    EXPECT_TRUE(shows_in_order(no, {removal_text}));
    EXPECT_EQ(no.status, 0);
    EXPECT_FALSE(machine.exists("c/BOOTMEND.TRV"));  // the hand-off is skipped

    // Together the three runs spell the option /DEL, /del and -Del: case does not matter, and a
    // dash does as well as a slash. Confirming the question here ends the program with 0 instead
    // of showing the welcome screen.
    run escape = install(machine, "Esc y", {"/del"});
    EXPECT_TRUE(shows_in_order(escape, {removal_text, ask_first_screen}));
    EXPECT_EQ(escape.status, 0);

    run yes = install(machine, "Down Enter Esc y", {"-Del"});
    EXPECT_TRUE(shows_in_order(yes, {removal_text, copy_location, ask_first_screen}));
    EXPECT_EQ(yes.status, 0);
    EXPECT_FALSE(machine.exists("c/BOOTMEND.TRV"));
}

TEST_F(scenario, log_records_the_answers_with_log_option) {
    run r = install(machine, "Enter Down Enter Up Enter", {"/LOG"});
    EXPECT_EQ(r.status, 0);
    std::string log = machine.read("c/INSTALL.LOG");
    EXPECT_TRUE(e2e::contains(log, "Menu select: Yes\r\n")) << log;
    EXPECT_TRUE(e2e::contains(log, "Menu select: Quit\r\n")) << log;

    // Both runs share the machine, so the first log has to go before its absence can show that a
    // run without /LOG writes none.
    std::remove(machine.path("c/INSTALL.LOG").c_str());
    run quiet = install(machine, "Enter Down Enter Up Enter");
    EXPECT_FALSE(machine.exists("c/INSTALL.LOG"));
}

}  // namespace

namespace {

const char* const select_drive = "Please select the drive that contains the Install disk:";
const char* const wrong_drive = "The drive that you specified does not contain the Install disk.";

// Started from C:\ with the install disk in A:.
struct started_from_c : ::testing::Test {
    e2e::temp_machine machine;
    void SetUp() override {
        e2e::standard_machine(machine);
        machine.profile("[machine]\ncwd = C:\\\n[drives]\nA = disks/disk1, disks/disk2\nC = c\n");
    }
    // The drive box is taller than the usual pop-up: 52 x 10 from row 8.
    static std::string drive_box_text(const std::string& screen) {
        return e2e::area_text(screen, 14, 8, 52, 10);
    }
};

TEST_F(started_from_c, asks_for_the_install_disk_drive_until_it_is_found) {
    // Down to C:, which holds no INSTALL.INI; asked again, A: is taken.
    run r = install(machine, "Down Enter Enter");
    // One screen for each wait for a key and one at the exit: the question, the box after Down,
    // the wrong-drive message after Enter, welcome after the second Enter, and the exit dump when
    // the keys run out.
    ASSERT_EQ(r.screens_list.size(), 5u);
    const std::string& first = r.screens_list[0];
    EXPECT_TRUE(e2e::contains(drive_box_text(first), select_drive));
    EXPECT_TRUE(e2e::contains(drive_box_text(first), "A: C:"));  // one diskette drive: no B:
    EXPECT_TRUE(e2e::contains(drive_box_text(r.screens_list[2]), wrong_drive));
    EXPECT_TRUE(e2e::contains(r.shown[3], "Welcome to the Tarsivo installation program!"));
}

TEST_F(started_from_c, escape_at_the_drive_question_ends_without_a_question) {
    // No "do you wish to exit" pop-up follows this Esc; a pop-up would add a third screen and
    // leave the script waiting with status 3.
    run r = install(machine, "Esc");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.screens_list.size(), 2u);  // the question and the exit
    EXPECT_TRUE(blank(r.screens_list.back()));
}

}  // namespace
