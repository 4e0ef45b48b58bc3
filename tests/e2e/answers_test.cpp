// Answers files on temporary machines: answers that name their question stay
// right when the machine differs, a recorded run replays to the same files
// and log, and a wrong answer stops the run before the destination is touched.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using e2e::contains;

namespace {

// A run of the installer headless with an answers file and no key script
// unless one is given; stdin is /dev/null.
struct answers_run {
    // Holds what e2e::run_argv returned. The tests below expect 0 for a finished run, 2 for an
    // answer the installer does not take, and 3 when it needed an answer it could not get.
    int status = -1;
    // The dump the installer wrote to the path given with --screens, read back after the run.
    // shown and last_screen cut it into single screens with e2e::split_screens.
    std::string screens;
    std::string error_output;
};

// Writes the answers into the machine's folder, builds the command line, runs it and reads the
// results back before returning, so the caller may run the same machine again and still compare
// the earlier result. What one run leaves on the drives is there for the next: the tests with
// several runs on one machine depend on that.
answers_run run_with_answers(const e2e::temp_machine& m, const std::string& answers,
                             const std::vector<std::string>& options,
                             const std::string& program = INSTALL_PROGRAM, const char* keys = nullptr) {
    // Counts runs over the whole test process, not per machine, so a machine's first file may well
    // be answers.7. Only the difference matters: a second run on the same machine must not write
    // over the files of the first.
    static int run_number = 0;
    std::string n = std::to_string(++run_number);
    m.write("answers." + n, answers);
    std::vector<std::string> argv = {program, "--machine", m.path("machine.ini"), "--answers",
                                     m.path("answers." + n), "--screens", m.path("ascreens." + n)};
    // Without a key script the option is left out altogether rather than given an empty file, so
    // the installer is not told of any keys.
    if (keys) {
        m.write("akeys." + n, keys);
        argv.insert(argv.end(), {"--keys", m.path("akeys." + n)});
    }
    // The caller's options go last. They mix host options such as --answers-only with the
    // installer's own such as /LOG.
    argv.insert(argv.end(), options.begin(), options.end());
    std::string error_file = m.path("astderr." + n);
    answers_run r;
    // Both file arguments name the same file, so one string is enough to search afterwards.
    r.status = e2e::run_argv(argv, error_file, error_file);
    r.screens = m.read("ascreens." + n);
    r.error_output = m.read("astderr." + n);
    return r;
}

// The standard machine with more hard drives, each with room.
void machine_with_drives(const e2e::temp_machine& m, const std::string& drives, bool handoff_done = true) {
    // The standard machine comes first because it lays out the disks and drive C:. The profile
    // given at the end then describes the same folders again, with the extra drives added.
    e2e::standard_machine(m, handoff_done);
    std::string profile = "[machine]\ndos = 6.22\ncwd = A:\\\n[drives]\nA = disks/disk1, disks/disk2\nC = c\n";
    // Each letter must be an upper-case ASCII one: adding 32 gives its lower-case form, so 'E'
    // (69) becomes 'e' (101), the profile gets the line "E = e" and the folder e is made for it.
    for (char drive : drives) {
        profile += std::string(1, drive) + " = " + std::string(1, static_cast<char>(drive + 32)) + "\n";
        m.make_dir(std::string(1, static_cast<char>(drive + 32)));
    }
    m.profile(profile);
}

// The demo product on its three install disks, made by the disk builder;
// drive A: holds the disks in the order given ("132": disk 1, 3, then 2).
// Drive C: (and the extra drives) with room; the hand-off done.
void demo_machine(const e2e::temp_machine& m, const std::string& media_order = "123",
                  const std::string& extra_drives = "") {
    fs::copy(std::string(SOURCE_DIR) + "/examples/demo/product", m.path("product"),
             fs::copy_options::recursive);
    m.copy_program(KERNEL_PROGRAM, "product/KERNEL.EXE");
    fs::copy_file(std::string(SOURCE_DIR) + "/examples/demo/layout", m.path("layout"));
    // Paths stand in single quotes so that the shell keeps one with blanks as a single argument.
    // Only standard output is thrown away, so what the builder writes to standard error still
    // reaches the test's output.
    std::string command = std::string("'") + MKDISKS_PROGRAM + "' --layout '" + m.path("layout") +
                          "' --product '" + m.path("product") + "' --sfx '" +
                          SFX_PROGRAM + "' --install '" + INSTALL_PROGRAM + "' --bootmend '" +
                          BOOTMEND_PROGRAM + "' --out '" + m.path("disks") + "' >/dev/null";
    // A failed ASSERT leaves only this helper, not the test that called it, and it compiles only
    // because the helper returns void.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string media;
    // Turns the digits into the media list of drive A:, so "132" becomes "disks/disk1,
    // disks/disk3, disks/disk2". A digit left out, as in "12", leaves that disk built but never to
    // be had in the drive.
    for (char disk : media_order) media += std::string(media.empty() ? "" : ", ") + "disks/disk" + disk;
    std::string profile = "[machine]\ndos = 6.22\ncwd = A:\\\n[drives]\nA = " + media + "\nC = c\n";
    for (char drive : extra_drives) {
        std::string folder(1, static_cast<char>(drive + 32));
        profile += std::string(1, drive) + " = " + folder + "\n";
        m.make_dir(folder);
    }
    m.profile(profile);
    fs::copy(std::string(SOURCE_DIR) + "/examples/demo/c", m.path("c"), fs::copy_options::recursive);
    // Marks the boot hand-off as done, so that the installer goes on to its questions. The test of
    // the first run before a reboot removes this file again.
    m.write("c/BOOTMEND.TRV", "Complete");
}

// Whether every file of the demo product arrived in the directory unchanged.
::testing::AssertionResult has_demo_product(const e2e::temp_machine& m, const std::string& directory) {
    // Walks the product and not the installed directory, so files that exist only in the
    // destination, such as a user's own driver, do not count as a difference. The first file that
    // differs ends the walk and is named in the failure.
    for (const auto& entry : fs::recursive_directory_iterator(m.path("product"))) {
        if (entry.is_directory()) continue;
        std::string relative = fs::relative(entry.path(), m.path("product")).string();
        // The comparison is with the path relative to the product folder, so only the TULO.INI at
        // the top is passed over; one in a subfolder would still be compared.
        if (relative == "TULO.INI") continue;  // the installer writes its keys into it
        if (m.read(directory + "/" + relative) != m.read("product/" + relative))
            return ::testing::AssertionFailure() << relative << " is missing or differs";
    }
    return ::testing::AssertionSuccess();
}

// Each search starts one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa". The log checks use whole sentences, which cannot overlap themselves.
int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Looks only for the five folders and not at what is in them, which suits runs on the standard
// machine, where no demo product is there to compare with.
bool has_product_tree(const e2e::temp_machine& m, const std::string& directory) {
    for (const char* sub : {"SYSTEM", "STATE", "DOCUMENT", "DOWNLOAD", "SYSTEM/SPOOL"})
        if (!fs::is_directory(m.path(directory + "/" + sub))) return false;
    return true;
}

// Every file and folder below a drive folder, with the contents of files.
std::map<std::string, std::string> drive_contents(const e2e::temp_machine& m, const std::string& drive) {
    // Two of these maps can be compared with ==, which checks names, kinds and contents at once.
    // Times and permissions are not part of it, so two runs made at different moments can still be
    // equal.
    std::map<std::string, std::string> contents;
    // A drive folder that is absent gives the same empty map as one with nothing in it.
    if (!fs::exists(m.path(drive))) return contents;
    for (const auto& entry : fs::recursive_directory_iterator(m.path(drive))) {
        std::string relative = fs::relative(entry.path(), m.path(drive)).string();
        // Folders get a fixed mark in place of contents, so that an empty folder made by the
        // installer shows up as a difference as well.
        contents[relative] = entry.is_directory() ? "<dir>" : m.read(drive + "/" + relative);
    }
    return contents;
}

// Whether some screen of the dump shows the text in its main window.
bool shown(const std::string& dump, const std::string& text) {
    // Only the main window's text is searched, so words that appear elsewhere on a screen do not
    // count. A test that wants the other parts, such as the copying lines, searches the whole dump
    // instead.
    for (const std::string& screen : e2e::split_screens(dump))
        if (contains(e2e::main_text(screen), text)) return true;
    return false;
}

// The comparison of a replay with its recording uses this for the screen each run ended on. A dump
// without screens gives an empty string instead of reading past an empty vector.
std::string last_screen(const std::string& dump) {
    std::vector<std::string> screens = e2e::split_screens(dump);
    return screens.empty() ? "" : screens.back();
}

// The README's answers file for a fresh install of the demo product.
std::string readme_answers(const std::string& title) {
    // Finds the first README line that begins with the title, skips one line, then takes the lines
    // indented by four blanks with the indent removed, up to the first line that lacks it. The
    // README's wording is therefore part of the test: when no line begins with the title, the
    // stream is at its end and the result is empty.
    std::ifstream in(std::string(SOURCE_DIR) + "/README.md");
    std::string answers, line;
    while (std::getline(in, line) && line.rfind(title, 0) != 0) {
    }
    std::getline(in, line);  // the blank line before the block
    while (std::getline(in, line) && line.rfind("    ", 0) == 0) answers += line.substr(4) + "\n";
    return answers;
}

// Read once while the program starts, before any test runs, and shared by the tests that make a
// plain fresh install. It needs only the source directory, so it does not depend on the order in
// which other globals are set up.
const std::string demo_fresh_install = readme_answers("A fresh install of the demo product");

// The fresh install with another drive named.
std::string fresh_install_on(const std::string& drive) {
    // The drive is given with its colon, as "E:". The 22 characters replaced are exactly the
    // length of "destination drive = C:", so the line break and the answers after it stay. If the
    // README names another drive, the answers come back unchanged.
    std::string answers = demo_fresh_install;
    std::size_t at = answers.find("destination drive = C:");
    if (at != std::string::npos) answers.replace(at, 22, "destination drive = " + drive);
    return answers;
}

// Matches the two lines as neighbours and with the closing line break, so a kernel started in
// C:\TARSIVO\SYSTEM is not taken for one started in C:\TARSIVO.
bool kernel_started_in(const std::string& output, const std::string& directory) {
    return contains(output, "KERNEL stand-in started\nCurrent directory: " + directory + "\n");
}

// Runs the same install once by answers and once by keys on two equal machines. With C: and E:
// both ways reach E:. With C:, D: and E: the answers still reach E:, while the one Down of the key
// script stops at D:.
TEST(answers_file, names_the_drive_where_a_key_script_counts_menu_items) {
    // Drawn up on a machine with C: and E:; then one with D: between them.
    const std::string keys =
        "Enter Enter Enter  Down Enter  Enter  swap Enter  swap Enter  Enter Enter Enter Enter Enter";
    // Each round makes both machines anew, because an install leaves files that would change the
    // questions of the next one.
    for (const std::string drives : {"E", "DE"}) {
        SCOPED_TRACE("drives C: and " + drives);
        e2e::temp_machine by_answers, by_keys;
        demo_machine(by_answers, "123", drives);
        demo_machine(by_keys, "123", drives);

        answers_run r = run_with_answers(by_answers, fresh_install_on("E:"), {"--answers-only"});
        EXPECT_EQ(r.status, 0) << r.error_output;
        EXPECT_TRUE(shown(r.screens, "Please select the drive on which you would like to install"));
        EXPECT_TRUE(has_demo_product(by_answers, "e/TARSIVO"));
        EXPECT_TRUE(kernel_started_in(r.error_output, "E:\\TARSIVO")) << r.error_output;
        // This has force in the round with D:, where the drive exists and was on offer; in the
        // other round there is no folder d at all.
        EXPECT_FALSE(fs::exists(by_answers.path("d/TARSIVO")));

        e2e::run_result k = e2e::run_install(by_keys, keys);
        // The key script's Down lands on the second item, whichever drive it is.
        const std::string second = drives == "E" ? "E" : "D";
        EXPECT_TRUE(has_demo_product(by_keys, (second == "E" ? "e" : "d") + std::string("/TARSIVO")));
        EXPECT_TRUE(kernel_started_in(k.output, second + ":\\TARSIVO")) << k.output;
    }
}

// Two runs with one answers file on one machine. The first finds the hand-off undone, changes
// CONFIG.SYS and ends with status 0 without installing; the second continues from the files the
// first left and installs. Answers to questions the first run never reached must not make it fail.
TEST(answers_file, the_same_file_serves_the_first_run_that_needs_the_reboot) {
    e2e::temp_machine m;
    demo_machine(m);
    // Undoes the last step of demo_machine, which had marked the hand-off as complete.
    fs::remove(m.path("c/BOOTMEND.TRV"));
    // The line expected in CONFIG.SYS after the first run loads the program from this very path,
    // C:\DOS\SETVER.EXE.
    m.copy_program(SETVER_PROGRAM, "c/DOS/SETVER.EXE");
    // The installer and BOOTMEND as the disk builder put them on disk 1.
    const std::string installer = m.path("disks/disk1/INSTALL.EXE");

    answers_run first = run_with_answers(m, demo_fresh_install, {"--answers-only"}, installer);
    EXPECT_EQ(first.status, 0) << first.error_output;
    EXPECT_TRUE(shown(first.screens, "we have added a line to your MS-DOS \"CONFIG.SYS\" file"));
    EXPECT_TRUE(contains(m.read("c/CONFIG.SYS"), "DEVICE=C:\\DOS\\SETVER.EXE"));
    EXPECT_FALSE(fs::exists(m.path("c/TARSIVO")));

    answers_run after_reboot = run_with_answers(m, demo_fresh_install, {"--answers-only"}, installer);
    EXPECT_EQ(after_reboot.status, 0) << after_reboot.error_output;
    EXPECT_TRUE(has_demo_product(m, "c/TARSIVO"));
    EXPECT_TRUE(kernel_started_in(after_reboot.error_output, "C:\\TARSIVO")) << after_reboot.error_output;
}

// Makes one install by keys while recording the answers, then repeats it on a second machine from
// the recording alone. Both machines must start out equal, since their drives are compared file by
// file at the end.
TEST(answers_file, a_recorded_run_replays_to_the_same_files_and_log) {
    e2e::temp_machine recorded, replayed;
    for (const e2e::temp_machine* m : {&recorded, &replayed}) {
        demo_machine(*m, "123", "E");
        // The file makes \OLD a directory that is not empty, which brings up the "directory
        // exists" message. It is written on both machines so that the replay meets the same
        // message.
        m->write("e/OLD/NOTES.TXT", "a directory that is not empty\r\n");
    }
    // Suite question Yes, the DOS application; ESC at the drive menu taken
    // back; a directory that exists refused, then a new one; the disks put
    // in at the swap prompts, ESC at the second one taken back.
    const std::string keys =
        "Enter Enter Down Enter Down Enter  Esc n Down Enter  Home \"OLD\" Enter  x "
        "Backspace Backspace Backspace \"NEW\" Enter  swap Enter  Esc n swap Enter  "
        "Enter  Down Enter  Enter  Enter  Enter";
    // The run is given /LOG just as the replay is: the log lies on C:, so the comparison of the
    // drives covers it too.
    e2e::run_result by_keys =
        e2e::run_install(recorded, keys, {"/LOG"}, {"--record-answers", recorded.path("recorded.txt")});
    // The recording holds the detours as well as the final choices. At the drive menu Esc and n
    // give "destination drive = Esc" and "return to first screen = No", then Down Enter gives E:.
    // Typing OLD gives \OLD; after the message three Backspaces take those letters away again and
    // NEW gives \NEW. Each "swap Enter" is recorded as "disk swap = auto".
    const std::string answers = recorded.read("recorded.txt");
    EXPECT_TRUE(contains(answers, "destination drive = Esc\nreturn to first screen = No\n"
                                  "destination drive = E:\nnew directory = \\OLD\n"
                                  "directory exists = continue\nnew directory = \\NEW\n"
                                  "disk swap = auto\ndisk swap = Esc\nabort process = No\n"
                                  "disk swap = auto\nsuggested changes = continue\n"
                                  "boot changes = No Changes at This Time\nadd to path = Yes\n"
                                  "changes made = continue\ninstallation complete = continue\n"))
        << answers;

    answers_run replay = run_with_answers(replayed, answers, {"--answers-only", "/LOG"});
    EXPECT_EQ(by_keys.status, 0);
    EXPECT_EQ(replay.status, 0);
    EXPECT_TRUE(has_demo_product(replayed, "e/NEW"));
    EXPECT_TRUE(contains(replay.error_output, "Current directory: E:\\NEW")) << "the kernel started";
    // Both drives are compared: E: has the installed product and the untouched \OLD, C: has the
    // boot files and the log.
    for (const char* drive : {"c", "e"}) {
        SCOPED_TRACE(drive);
        EXPECT_EQ(drive_contents(replayed, drive), drive_contents(recorded, drive));
    }
    EXPECT_TRUE(contains(replayed.read("c/INSTALL.LOG"), "Input: \\NEW"));
    EXPECT_EQ(last_screen(replay.screens), last_screen(by_keys.screens));
}

// The plainest complete install: no keys are given, and --answers-only keeps the run from asking
// anywhere else. The checks cover the files, the log, the screens, the boot file and the start of
// the kernel.
TEST(answers_file, installs_the_three_disk_product_from_the_answers_alone) {
    e2e::temp_machine m;
    demo_machine(m);
    answers_run r = run_with_answers(m, demo_fresh_install, {"--answers-only", "/LOG"});
    EXPECT_EQ(r.status, 0) << r.error_output;
    EXPECT_TRUE(has_demo_product(m, "c/TARSIVO"));
    // One swap prompt for each change of disk, none for the first.
    EXPECT_EQ(count_of(m.read("c/INSTALL.LOG"), "Alert:  Please remove the current Install disk"), 2);
    EXPECT_TRUE(contains(r.screens, "   Copying ")) << "the copying lines are shown";
    EXPECT_TRUE(contains(m.read("c/AUTOEXEC.BAT"), "C:\\TARSIVO")) << "on the PATH";
    // The installer writes this key itself, which is why has_demo_product leaves TULO.INI out and
    // the key is checked here.
    EXPECT_TRUE(contains(m.read("c/TARSIVO/TULO.INI"), "continueSetup = true"));
    // The kernel stand-in took the installer's place in the destination.
    EXPECT_TRUE(contains(r.error_output, "KERNEL stand-in started\nCurrent directory: C:\\TARSIVO\n"))
        << r.error_output;
}

// Each of the README's three answers files, one after another on one demo
// machine, does what the README says it does.
TEST(answers_file, the_readme_answers_install_then_replace_then_reinstall_the_video_drivers) {
    // The order of the three runs matters: the second replaces the copy the first installed, and
    // the third mends drivers in the copy the second left. User changes made between the runs
    // serve as marks that must survive.
    e2e::temp_machine m;
    demo_machine(m);
    // Taken before the first run, because afterwards this text should be found only in the backup
    // CONFIG.OLD, byte for byte.
    const std::string old_config = m.read("c/CONFIG.SYS");

    // "A fresh install of the demo product": every suggested change made, on the PATH.
    answers_run fresh = run_with_answers(m, readme_answers("A fresh install of the demo product"),
                                         {"--answers-only"});
    EXPECT_EQ(fresh.status, 0) << fresh.error_output;
    EXPECT_TRUE(has_demo_product(m, "c/TARSIVO"));
    EXPECT_TRUE(kernel_started_in(fresh.error_output, "C:\\TARSIVO")) << fresh.error_output;
    EXPECT_TRUE(contains(fresh.error_output, "TULO.INI [system] continueSetup: true")) << fresh.error_output;
    EXPECT_TRUE(contains(m.read("c/CONFIG.SYS"), "FILES = 30\r\n")) << m.read("c/CONFIG.SYS");
    EXPECT_TRUE(contains(m.read("c/CONFIG.SYS"), "BUFFERS = 20\r\n")) << m.read("c/CONFIG.SYS");
    EXPECT_EQ(m.read("c/CONFIG.OLD"), old_config);
    EXPECT_TRUE(contains(m.read("c/AUTOEXEC.BAT"), "C:\\TARSIVO")) << m.read("c/AUTOEXEC.BAT");

    // "Replace the copy in C:\TARSIVO, keeping its TULO.INI and the boot files
    // as they are": the user's settings and own driver survive, the driver
    // check sees them (and "reset drivers = No" keeps them), a damaged product
    // file is delivered anew.
    std::string user_ini = m.read("c/TARSIVO/TULO.INI");
    // Must stop the test when the line is absent: the next statement passes the result of find
    // straight to replace, which throws when nothing was found.
    ASSERT_TRUE(contains(user_ini, "driver = MOUSE.DRV")) << user_ini;
    // 18 is the length of "driver = MOUSE.DRV". The new name makes the driver check report a
    // driver it does not know, and also shows later that the user's setting was kept.
    user_ini.replace(user_ini.find("driver = MOUSE.DRV"), 18, "driver = MYMOUSE.DRV");
    user_ini += "[screen]\r\nblanking = 7\r\n";
    m.write("c/TARSIVO/TULO.INI", user_ini);
    // The damaged file proves that product files are really delivered again: has_demo_product
    // after the replace fails if this text is still there.
    m.write("c/TARSIVO/TRV.EXE", "damaged");
    // Both boot files are read after the first run, so they include its changes. From here on the
    // answers decline further changes, and CONFIG.SYS is compared with this text after each of the
    // two later runs.
    const std::string config = m.read("c/CONFIG.SYS");
    const std::string autoexec = m.read("c/AUTOEXEC.BAT");
    answers_run replace = run_with_answers(m, readme_answers("Replace the copy in C:\\TARSIVO"),
                                           {"--answers-only"});
    EXPECT_EQ(replace.status, 0) << replace.error_output;
    EXPECT_TRUE(shown(replace.screens, "unknown to Tarsivo")) << "the driver check read the user's file";
    const std::string kept_ini = m.read("c/TARSIVO/TULO.INI");
    EXPECT_TRUE(contains(kept_ini, "driver = MYMOUSE.DRV")) << kept_ini;
    EXPECT_TRUE(contains(kept_ini, "[screen]\r\nblanking = 7\r\n")) << kept_ini;
    EXPECT_FALSE(fs::exists(m.path("c/TARSIVO/TULO.BAK"))) << "not reset";
    // The fresh install left this value true and the replace leaves it false, so the line also
    // shows that the kernel read a TULO.INI updated by this run.
    EXPECT_TRUE(contains(replace.error_output, "TULO.INI [system] continueSetup: false")) << replace.error_output;
    EXPECT_EQ(m.read("c/CONFIG.SYS"), config);
    EXPECT_EQ(m.read("c/AUTOEXEC.BAT"), autoexec);
    EXPECT_TRUE(has_demo_product(m, "c/TARSIVO"));
    EXPECT_TRUE(kernel_started_in(replace.error_output, "C:\\TARSIVO")) << replace.error_output;

    // "Re-install the video drivers of that copy and start it": the video
    // drivers come back, nothing else is touched, the kernel starts in the
    // setup of the new video drivers.
    fs::remove(m.path("c/TARSIVO/SYSTEM/VGA.DRV"));
    // Three states of a video driver are tried: VGA.DRV is gone, EGA.DRV is damaged and HERC.DRV
    // is untouched, and all three must equal the product's afterwards. LASER.PRN lies in the same
    // folder but is a printer driver, so its changed text has to stay.
    m.write("c/TARSIVO/SYSTEM/EGA.DRV", "damaged");
    m.write("c/TARSIVO/SYSTEM/LASER.PRN", "the user's own printer driver");
    answers_run video = run_with_answers(m, readme_answers("Re-install the video drivers of that copy"),
                                         {"--answers-only"});
    EXPECT_EQ(video.status, 0) << video.error_output;
    for (const char* driver : {"SYSTEM/VGA.DRV", "SYSTEM/EGA.DRV", "SYSTEM/HERC.DRV"})
        EXPECT_EQ(m.read(std::string("c/TARSIVO/") + driver), m.read(std::string("product/") + driver)) << driver;
    EXPECT_EQ(m.read("c/TARSIVO/SYSTEM/LASER.PRN"), "the user's own printer driver");
    EXPECT_TRUE(contains(m.read("c/TARSIVO/TULO.INI"), "[screen]\r\nblanking = 7\r\n"));
    EXPECT_EQ(m.read("c/CONFIG.SYS"), config);
    EXPECT_TRUE(kernel_started_in(video.error_output, "C:\\TARSIVO")) << video.error_output;
    EXPECT_TRUE(contains(video.error_output, "TULO.INI [system] setupMode: 4")) << video.error_output;
    EXPECT_TRUE(contains(video.error_output, "TULO.INI [system] continueSetup: true")) << video.error_output;
}

// Runs the fresh install with different media lists in drive A: and counts the wrong-disk alerts
// in the log, which shows how many unsuitable disks "disk swap = auto" went through before it
// found the right one or gave up.
TEST(answers_file, disk_swap_auto_tries_each_medium_once) {
    struct swap_case {
        const char* name;
        const char* media;
        // The exact number of alerts expected; one more would mean that a disk was tried again for
        // the same prompt.
        int wrong_disk_alerts;
        // Also chooses the branch of checks below: with a text the run must stop with status 3 and
        // this message, without one it must finish.
        const char* ends_with;  // null: the product is installed and started
    };
    // The counts fit a walk onward through the list and round to its start. For "132", disk 2 is
    // wanted and disk 3 comes up (one alert), then disk 2; disk 3 is wanted and disk 1 comes up
    // (two), then disk 3. For "12", disk 2 follows at once, but neither disk 1 nor disk 2 will do
    // as disk 3, so two alerts are logged and the run ends.
    const swap_case cases[] = {
        {"disks in order", "123", 0, nullptr},
        {"the third disk before the second", "132", 2, nullptr},
        {"the third disk missing", "12", 2,
         "wrong disk: You have inserted the wrong Install disk.  Please verify that Install Disk 3 is "
         "in the drive."},
    };
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        demo_machine(m, c.media);
        answers_run r = run_with_answers(m, demo_fresh_install, {"--answers-only", "/LOG"});
        const std::string log = m.read("c/INSTALL.LOG");
        EXPECT_EQ(count_of(log, "Alert:  You have inserted the wrong Install disk."), c.wrong_disk_alerts) << log;
        // When the run stops, only a file of the third disk is required to be absent: the first
        // two disks had been accepted by then, so their files may be there.
        if (c.ends_with) {
            EXPECT_EQ(r.status, 3);
            EXPECT_TRUE(contains(r.error_output, c.ends_with)) << r.error_output;
            EXPECT_FALSE(fs::exists(m.path("c/TARSIVO/SYSTEM/VGA.DRV"))) << "the third disk's files";
        } else {
            EXPECT_EQ(r.status, 0) << r.error_output;
            EXPECT_TRUE(has_demo_product(m, "c/TARSIVO"));
        }
    }
}

// Each case has one answer the installer must refuse, with a message that names the line and,
// where it can, the values allowed. A refused answer gives status 2, unlike a missing one, which
// gives 3.
TEST(answers_file, a_wrong_answer_ends_with_status_2_before_the_destination_is_touched) {
    struct wrong_case {
        const char* name;
        std::string answers;
        const char* message;
    };
    const std::string to_drive = "welcome = continue\nfirst question = No\nsuite present = No\n";
    const wrong_case cases[] = {
        {"a drive the menu does not offer", to_drive + "destination drive = D:\nnew directory = \\TARSIVO\n",
         "line 4: \"destination drive\" does not take \"D:\"; it takes one of \"C:\", \"E:\", or \"Esc\""},
        {"a directory longer than the field holds",
         to_drive + "destination drive = E:\nnew directory = \\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FF\n",
         "line 5: \"new directory\" does not take \"\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FF\"; "
         "it takes a path of at most 47 characters"},
        {"a blank in the directory", to_drive + "destination drive = E:\nnew directory = \\MY DIR\n",
         "line 5: \"new directory\" does not take \"\\MY DIR\""},
        {"an item of no menu", "welcome = continue\nfirst question = No\nsuite present = Yes\nhosting = DOS\n",
         "line 4: \"hosting\" does not take \"DOS\"; it takes one of \"Install as a Zelwyn Arcadel "
         "Application\", \"Install as a DOS Application\", or \"Esc\""},
        {"a question of no name", "# fresh\nwelcome = continue\nfirst  question = No\nsuit present = No\n",
         "line 4: no question is named \"suit present\""},
    };
    for (const wrong_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        // Only C: and E: exist here, which is why D: is refused and why that message offers just
        // those two and Esc.
        machine_with_drives(m, "E");
        answers_run r = run_with_answers(m, c.answers, {"--answers-only"});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(contains(r.error_output, c.message)) << r.error_output;
        // Drive E: began empty and must still be so, without even an empty directory made for the
        // install.
        EXPECT_EQ(drive_contents(m, "e"), (std::map<std::string, std::string>{}));
        EXPECT_FALSE(fs::exists(m.path("c/TARSIVO")));
    }
}

// The answers leave out "suite present", which comes between two questions they do answer. With
// --answers-only the run has to stop there; without it the key script may fill the gap and the
// file carries on.
TEST(answers_file, a_question_without_an_answer_falls_back_or_ends_the_run) {
    const std::string answers = "welcome = continue\nfirst question = No\ndestination drive = E:\n"
                                "new directory = \\TARSIVO\n";
    e2e::temp_machine only, with_keys;
    machine_with_drives(only, "E");
    machine_with_drives(with_keys, "E");

    answers_run stopped = run_with_answers(only, answers, {"--answers-only"});
    // Status 3 stands for an answer that was needed and not there; a wrong answer would give 2.
    EXPECT_EQ(stopped.status, 3);
    EXPECT_TRUE(contains(stopped.error_output, "no answer for \"suite present\"")) << stopped.error_output;
    EXPECT_FALSE(fs::exists(only.path("e/TARSIVO")));

    // The key script answers the suite question; the file the rest.
    answers_run mixed = run_with_answers(with_keys, answers, {}, INSTALL_PROGRAM, "Enter");
    EXPECT_TRUE(has_product_tree(with_keys, "e/TARSIVO")) << mixed.error_output;
}

// ---- Every question is asked by some run ------------------------------------

// The question names the README lists.
std::set<std::string> listed_questions() {
    // Takes the name from table rows that begin with a name in backquotes, so a row starting "|
    // `disk swap` |" gives "disk swap". Headings and rulers have no backquotes and are passed
    // over. Only lower-case letters and blanks match: a question named with a digit or hyphen
    // would be reported as not listed.
    std::ifstream in(std::string(SOURCE_DIR) + "/README.md");
    std::set<std::string> names;
    const std::regex row("^\\| `([a-z ]+)` \\|.*");
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, match, row)) names.insert(match[1]);
    return names;
}

// The names in a recorded answers file, and its comment lines.
void recorded_names(const std::string& recorded, std::set<std::string>* names,
                    std::vector<std::string>* comments) {
    // Adds to both containers without clearing them, so the caller passes fresh ones for each run.
    std::istringstream in(recorded);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            comments->push_back(line);
            continue;
        }
        // Cuts at the first " = ", so "destination drive = E:" gives "destination drive" and an
        // answer that itself contains " = " does no harm.
        names->insert(line.substr(0, line.find(" = ")));
    }
}

// Texts for the TULO.INI of directories that scenarios prepare. This one passes as a copy of the
// product's own version: the video driver scenario takes it after refusing the suite and version
// 1.5.
const char* const standalone_16 = "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.6\r\n";
// An older copy: refused for the video drivers and as a new directory, but accepted when the
// answer is to replace it.
const char* const standalone_15 = "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.5\r\n";
const char* const standalone_no_version = "[system]\r\nstandalone = true\r\n";
// With standalone false a directory counts as the suite's, though only together with a KERNEL.EXE,
// as the NOKERN case below shows.
const char* const suite_ini = "[system]\r\nstandalone = false\r\n";

// One installer run: how its machine is made, the keys pressed and the installer's arguments. What
// is expected is the same for all runs and stands in the loop at the end of the test.
struct scenario {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything; whatever
    // they need comes from the machine or from constants.
    void (*prepare)(const e2e::temp_machine& m);
    const char* keys;
    std::vector<std::string> args;
};

// Records the answers of many short runs and compares the names found with the README's list in
// both directions. A new question therefore needs both a row in the README and a scenario here
// that reaches it.
TEST(question_coverage, every_listed_question_is_asked_by_some_run_and_named) {
    const scenario scenarios[] = {
        {"start away from the install disk, ESC at the welcome and the first question",
         [](const e2e::temp_machine& m) {
             e2e::standard_machine(m);
             m.profile("[machine]\ncwd = C:\\\n[drives]\nA = disks/disk1, disks/disk2\nC = c\n");
         },
         "Enter  Esc n Enter  Esc y", {}},
        {"an install description that cannot be used",
         [](const e2e::temp_machine& m) {
             e2e::standard_machine(m);
             m.write("disks/disk1/INSTALL.INI", std::string(100, 'T') + "\r\n" + e2e::sample_description());
         },
         "Enter", {}},
        {"the reboot for an added line",
         [](const e2e::temp_machine& m) { e2e::standard_machine(m); m.write("c/BOOTMEND.TRV", "Updated CONFIG.SYS"); },
         "Enter", {}},
        {"the reboot for the version table",
         [](const e2e::temp_machine& m) { e2e::standard_machine(m); m.write("c/BOOTMEND.TRV", "Reboot Required"); },
         "Enter", {}},
        {"an unusable BOOTMEND status",
         [](const e2e::temp_machine& m) { e2e::standard_machine(m); m.write("c/BOOTMEND.TRV", "Pending"); },
         "Enter", {}},
        {"the suite's directory refused three ways",
         [](const e2e::temp_machine& m) {
             e2e::standard_machine(m);
             // Four directories are tried in turn: ZELWYN is a standalone copy, NOKERN has the
             // suite's settings but no KERNEL.EXE, NONE does not exist, and SUITE has both and is
             // taken.
             m.write("c/ZELWYN/TULO.INI", standalone_no_version);
             m.write("c/NOKERN/TULO.INI", suite_ini);
             m.write("c/SUITE/TULO.INI", suite_ini);
             m.write("c/SUITE/KERNEL.EXE", "kernel");
         },
         "Enter Enter Down Enter Enter  Enter x  Home \"C:\\\\NOKERN\" Enter x  Home \"C:\\\\NONE\" Enter x  "
         "Home \"C:\\\\SUITE\" Enter  Enter", {}},
        {"the new directory refused five ways on the only drive",
         [](const e2e::temp_machine& m) {
             e2e::standard_machine(m);
             // The refusals come in the order of the keys: nothing typed after Home, then a
             // directory with foreign files, the suite's own, a copy of version 1.5 and one
             // without a version. FRESH does not exist yet and is accepted.
             m.write("c/FILES/NOTES.TXT", "notes\r\n");
             m.write("c/SUITE/TULO.INI", suite_ini);
             m.write("c/VER/TULO.INI", standalone_15);
             m.write("c/NOVER/TULO.INI", standalone_no_version);
         },
         "Enter Enter Enter  Enter  Home Enter x  Home \"FILES\" Enter x  Home \"SUITE\" Enter x  "
         "Home \"VER\" Enter x  Home \"NOVER\" Enter x  Home \"FRESH\" Enter  Enter", {}},
        {"no drive with room",
         [](const e2e::temp_machine& m) {
             e2e::standard_machine(m, true, "[free]\nC = 1000\n");
         },
         "Enter Enter Enter  Enter", {}},
        {"the copy to upgrade from refused once, then the new directory",
         [](const e2e::temp_machine& m) {
             machine_with_drives(m, "E");
             m.write("c/SUITE/TULO.INI", suite_ini);
         },
         "Enter Down Enter  Enter  Esc y  Enter  Enter  Enter x  Home \"C:\\\\SUITE\" Enter  Enter  Enter  "
         "Enter", {}},
        {"the video drivers: the copy refused three ways, then every wrong disk",
         [](const e2e::temp_machine& m) {
             e2e::standard_machine(m);
             // Four swaps lead from disk 1 to disk 2 past three wrong media: a folder without
             // VERSION.ID, one of another product and one of an older version. Each brings up its
             // own question.
             m.profile("[machine]\ncwd = A:\\\n[drives]\n"
                       "A = disks/disk1, disks/none, disks/other, disks/old, disks/disk2\nC = c\n");
             m.make_dir("disks/none");
             m.write("disks/other/VERSION.ID", "Zorbit\r\n1.6\r\n1\r\n");
             m.write("disks/old/VERSION.ID", "Tarsivo\r\n1.5\r\n1\r\n");
             m.write("c/SUITE/TULO.INI", suite_ini);
             m.write("c/VER/TULO.INI", standalone_15);
             m.write("c/GOOD/TULO.INI", standalone_16);
         },
         "Enter Down Enter  Down Down Enter  Home \"C:\\\\GOOD\\\\X\" Enter x  Home \"C:\\\\SUITE\" Enter x  "
         "Home \"C:\\\\VER\" Enter x  Home \"C:\\\\GOOD\" Enter  Esc n Enter  swap Enter  swap Enter  "
         "swap Enter  swap Enter  Enter", {}},
        {"the video drivers for a copy whose installation did not finish",
         [](const e2e::temp_machine& m) {
             e2e::standard_machine(m);
             m.write("c/GOOD/TULO.INI", standalone_16);
             // The TULO.INI alone would make this a copy fit for new drivers, as in the scenario
             // before; this KERNEL.BAT is what marks its installation as unfinished.
             m.write("c/GOOD/KERNEL.BAT",
                     "@echo off\r\necho This software may no longer be used because an install operation\r\n"
                     "echo was terminated before it finished.  Please reinstall and try again.\r\necho \a\r\n");
         },
         "Enter Down Enter  Down Down Enter  Home \"C:\\\\GOOD\" Enter  Enter", {}},
        {"the re-install menu's Quit", [](const e2e::temp_machine& m) { e2e::standard_machine(m); },
         "Enter Down Enter  Down Down Down Down Down Enter", {}},
        {"a replace without room for the update",
         [](const e2e::temp_machine& m) {
             e2e::standard_machine(m, true, "[free]\nC = 1000\n");
             m.write("c/GOOD/TULO.INI", standalone_16);
         },
         "Enter Down Enter  Enter  Down Enter  Home \"C:\\\\GOOD\" Enter  Enter", {}},
        {"an archive that fails part way",
         [](const e2e::temp_machine& m) {
             e2e::standard_machine(m);
             // A shell script takes the place of the archive program and exits with 3 at once,
             // which the installer sees as a failed extraction.
             m.write("disks/disk1/DISK1.EXE", "#!/bin/sh\nexit 3\n");
             // The script has to be executable to be started at all; the permissions are added to
             // those the file already has.
             fs::permissions(m.path("disks/disk1/DISK1.EXE"), fs::perms::owner_all, fs::perm_options::add);
         },
         "Enter Enter Enter  Enter  Enter  Enter", {}},
        {"a fresh install of the demo product with every suggested change",
         [](const e2e::temp_machine& m) { demo_machine(m); },
         "Enter Enter Enter  Enter  Enter  swap Enter  swap Enter  Enter  Enter  Enter  Enter  Enter", {}},
        {"a replace that resets TULO.INI and declines the boot changes",
         [](const e2e::temp_machine& m) {
             demo_machine(m);
             // The constant is made a std::string first, since two C strings cannot be joined with
             // +. The driver named here is what brings up the driver question after the replace.
             m.write("c/TARSIVO/TULO.INI", std::string(standalone_15) + "[ui]\r\ndriver = OLDVGA.DRV\r\n");
             m.write("c/TARSIVO/SYSTEM/QFORMS/DEFAULT.INI", "[system]\r\n");
         },
         "Enter Down Enter  Enter  Down Enter  Enter  swap Enter  swap Enter  Down Enter  Down Enter  Enter  "
         "Down Enter  Down Enter  Enter  Enter", {}},
        {"a replace whose kept TULO.INI is read-only: the reset and the update fail",
         [](const e2e::temp_machine& m) {
             demo_machine(m);
             m.write("c/TARSIVO/TULO.INI", std::string(standalone_15) + "[ui]\r\ndriver = OLDVGA.DRV\r\n");
             // Without a further argument fs::permissions replaces the whole mode, so only reading
             // by the owner is left.
             fs::permissions(m.path("c/TARSIVO/TULO.INI"), fs::perms::owner_read);
         },
         "Enter Down Enter  Enter  Down Enter  Enter  swap Enter  swap Enter  Down Enter  Down Enter  Enter  "
         "Enter", {}},
        {"a replace whose kept TULO.INI cannot be set aside: a folder has its parked name",
         [](const e2e::temp_machine& m) {
             demo_machine(m);
             m.write("c/TARSIVO/TULO.INI", standalone_16);
             m.make_dir("c/TARSIVO/!ULO.INI");
         },
         "Enter Down Enter  Enter  Down Enter  Enter  Enter", {}},
        {"the suite set into the suite's directory, the suite not entered",
         [](const e2e::temp_machine& m) {
             demo_machine(m);
             m.write("c/ZELWYN/TULO.INI", suite_ini);
             m.copy_program(KERNEL_PROGRAM, "c/ZELWYN/KERNEL.EXE");
         },
         "Enter Enter Down Enter Enter  Enter  swap Enter  Enter", {}},
        {"the video drivers from the third disk, the product not started",
         [](const e2e::temp_machine& m) {
             demo_machine(m);
             m.write("c/TARSIVO/TULO.INI", standalone_16);
         },
         "Enter Down Enter  Down Down Enter  Enter  swap Enter  swap Enter  Enter", {}},
        {"removal answered No", [](const e2e::temp_machine& m) { e2e::standard_machine(m); }, "Enter",
         {"/DEL"}},
    };
    // Collects the names over all scenarios, as no single run reaches every question.
    std::set<std::string> asked;
    for (const scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        e2e::temp_machine m;
        s.prepare(m);
        // The exit status is not looked at, because several scenarios are meant to end in a
        // refusal or failure. What counts is the recording.
        e2e::run_install(m, s.keys, s.args, {"--record-answers", m.path("recorded.txt")});
        std::set<std::string> names;
        std::vector<std::string> comments;
        recorded_names(m.read("recorded.txt"), &names, &comments);
        // Catches a run that recorded nothing, for instance because it never started; its empty
        // set would otherwise go unnoticed in the union.
        EXPECT_FALSE(names.empty());
        // Only the heading: every wait answered had a name.
        EXPECT_EQ(comments.size(), 1u) << m.read("recorded.txt");
        asked.insert(names.begin(), names.end());
    }
    // The first loop finds questions the installer asks but the README does not list, the second
    // finds listed names that no scenario reached.
    std::set<std::string> listed = listed_questions();
    for (const std::string& name : asked) EXPECT_TRUE(listed.count(name)) << name << " is not listed";
    for (const std::string& name : listed) EXPECT_TRUE(asked.count(name)) << name << " is not asked";
}

}  // namespace
