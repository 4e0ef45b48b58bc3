// The installer on DOS material: install disks as diskette images, DOS
// self-extracting archives unpacked by our archive program with the results
// of a host one, DOS programs run in DOSBox (the archive program and the
// kernel of the launch), and a DOS program without DOSBox as a missing one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/process.h"
#include "tests/e2e/e2e_support.h"
#include "tests/unit/disk_image_support.h"
#include "tools/dos/dos_kernel.h"

namespace fs = std::filesystem;
using e2e::contains;
using e2e::shows_in_order;

namespace {

// A small DOS program (MZ) that prints `message` with DOS function 09h and
// ends with `exit_code`:
//     push cs / pop ds / mov dx, 0Eh / mov ah, 9 / int 21h
//     mov ax, 4C00h + exit_code / int 21h / message db ..., "$"
std::string dos_program(const std::string& message, unsigned char exit_code) {
    // The length 10 is given because the bytes hold a 00, which would end a plain C string. The
    // code is 10 + 1 + 3 = 14 bytes long, so the message starts at offset 0Eh, the value loaded
    // into DX. Change an instruction and that offset must change too. Function 09h stops at the
    // first "$", so `message` must not contain one.
    std::string code("\x0E\x1F\xBA\x0E\x00\xB4\x09\xCD\x21\xB8", 10);
    // The low byte of the word moved into AX, so it lands in AL. The 4Ch that follows is the high
    // byte, AH, the DOS function that ends a program with the status in AL.
    code += static_cast<char>(exit_code);
    code += std::string("\x4C\xCD\x21", 3) + message + "$";
    std::size_t size = 32 + code.size();
    std::string header(32, '\0');
    auto word = [&header](std::size_t at, std::size_t value) {
        header[at] = static_cast<char>(value & 0xFF);
        header[at + 1] = static_cast<char>(value >> 8 & 0xFF);
    };
    header[0] = 'M';
    header[1] = 'Z';
    // The size is stored as bytes in the last 512-byte page and pages rounded up. With "
    // Inflating: TRV.EXE\r\n" (22 bytes) the file is 32 + 14 + 22 + 1 = 69 bytes: 69 here and (69
    // + 511) / 512 = 1 below.
    word(2, size % 512);
    word(4, (size + 511) / 512);
    word(8, 2);        // header paragraphs
    word(10, 0x10);    // paragraphs beyond the image: the stack
    word(12, 0x10);
    // SS and CS stay 0 in the header, so code and stack share the load segment and the stack grows
    // down from byte 256 of it. Keep messages short enough to stay well below that.
    word(16, 0x100);   // SP
    word(24, 0x1C);    // relocation table
    return header + code;
}

// Exit code 0 and a line that names no file. Python's zipfile can append a ZIP behind it, since it
// adds a new archive to the end of a file that is not a ZIP yet.
const std::string dos_stub = dos_program("This archive is unpacked by the installer.\r\n", 0);

// One "question = answer" line for each question of a first installation. The directory chosen
// here is why the tests look for results in c/TARSIVO. The demo test puts two more answers in
// front of these.
const char* const fresh_answers =
    "welcome = continue\n"
    "first question = No\n"
    "suite present = No\n"
    "only drive = continue\n"
    "new directory = \\TARSIVO\n"
    "disk swap = auto\n"
    "suggested changes = continue\n"
    "boot changes = Make All Suggested Changes\n"
    "add to path = Yes\n"
    "changes made = continue\n"
    "installation complete = continue\n";

// Two install disks of a small product. `stub`: what the archives are
// behind (the sfx program for host archives, a DOS stub else); `images`:
// the disks are diskette images made with mtools, else folders.
struct dos_media : ::testing::Test {
    e2e::temp_machine machine;
    // Indexed from 0, so entry 0 goes into DISK1.EXE. Each name serves both as the path below
    // product/ and as the name inside the ZIP.
    const std::vector<std::vector<std::string>> disk_files = {
        {"KERNEL.EXE", "TULO.INI", "TRV.EXE", "SYSTEM/QFORMS/DEFAULT.INI"},
        {"SYSTEM/VGA.DRV", "SYSTEM/EGA.DRV", "SYSTEM/LASER.PRN", "SYSTEM/MOUSE.DRV", "DOCUMENT/README.TXT"}};

    // Prepares the product, drive C and the answers, but no disks: a test calls make_disks()
    // itself, after any change it wants in product/ or `extra_machine`.
    void SetUp() override {
        // A kernel small enough for a diskette: says how it was started.
        machine.write("product/KERNEL.EXE", "#!/bin/sh\nprintf 'kernel %s in %s with %s\\n' \"$DOSHOST_PROGRAM\" "
                                            "\"$DOSHOST_CWD_C\" \"$#\"\n");
        // Python's zipfile stores the file mode with each member, so the execute permission the
        // script needs has to be set before the archive is made.
        fs::permissions(machine.path("product/KERNEL.EXE"), fs::perms::owner_all, fs::perm_options::add);
        machine.write("product/TULO.INI", "[system]\r\nstandalone = true\r\n[trv]\r\nversion = 1.6\r\n");
        machine.write("product/SYSTEM/QFORMS/DEFAULT.INI", "[system]\r\nscreenBlank = 5\r\n");
        // One repeated byte deflates to very little, which keeps the archive small, while the
        // different text at the end makes a copy that is cut short compare unequal.
        machine.write("product/TRV.EXE", std::string(30000, 't') + "the product's program");
        for (const char* driver : {"VGA.DRV", "EGA.DRV", "LASER.PRN", "MOUSE.DRV"})
            machine.write(std::string("product/SYSTEM/") + driver, std::string("driver ") + driver);
        machine.write("product/DOCUMENT/README.TXT", "Read me.\r\n");
        machine.write("c/CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n");
        machine.write("c/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
        // The state standard_machine() writes for a finished hand-off, so these installs go
        // straight to the installer's own screens.
        machine.write("c/BOOTMEND.TRV", "Complete");
        machine.write("answers.txt", fresh_answers);
    }

    // DISKn.EXE: `stub` with a ZIP of the disk's files appended by Python's
    // zipfile, into the folder `to`.
    void make_archive(const std::string& stub, int disk, const std::string& to) const {
        // `disk` counts from 0 and `to` is relative to the machine's folder, where the script
        // runs. ASSERT_EQ needs a function that returns void, and a failure leaves only this
        // function, not the test that called it.
        machine.write("stub.bin", stub);
        std::string script = "import shutil, zipfile\nshutil.copy('stub.bin', 'ARCHIVE.NEW')\n"
                             "z = zipfile.ZipFile('ARCHIVE.NEW', 'a', zipfile.ZIP_DEFLATED)\n";
        for (const std::string& name : disk_files[static_cast<std::size_t>(disk)])
            script += "z.write('product/" + name + "', '" + name + "')\n";
        script += "z.close()\n";
        machine.write("make_archive.py", script);
        std::string target = to + "/DISK" + std::to_string(disk + 1) + ".EXE";
        machine.make_dir(to);
        std::string command = "cd '" + machine.root + "' && python3 make_archive.py && mv ARCHIVE.NEW '" + target + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The stub was written as an ordinary file and shutil.copy keeps its mode, so the execute
        // permission is added to the finished archive.
        fs::permissions(machine.path(target), fs::perms::owner_all, fs::perm_options::add);
    }

    // The disks in disks/disk1 and disks/disk2, as folders or images.
    void make_disks(const std::string& stub, bool images) const {
        // Each disk is first put together in staged/, then either moved into place as a folder or
        // copied file by file into an image. Staged folders stay behind in the image case.
        for (int disk = 0; disk < 2; ++disk) {
            std::string folder = "staged/disk" + std::to_string(disk + 1);
            if (disk == 0) machine.write(folder + "/INSTALL.INI", e2e::sample_description());
            // The third line is the disk's number counted from 0, matching the numbers beside
            // DISK1.EXE and DISK2.EXE in sample_description().
            machine.write(folder + "/VERSION.ID", "Tarsivo\r\n1.6\r\n" + std::to_string(disk) + "\r\n");
            make_archive(stub, disk, folder);
            std::string medium = "disks/disk" + std::to_string(disk + 1);
            if (!images) {
                // The rename needs disks/ to exist and the target folder to be absent or empty, so
                // a test that makes disks twice has to remove the old ones first.
                fs::create_directories(machine.path("disks"));
                fs::rename(machine.path(folder), machine.path(medium));
                continue;
            }
            std::vector<unit::image_file> files;
            // The iterator does not go into subfolders and only the bare file name is kept, so
            // everything on a disk must lie directly in its staged folder.
            for (const auto& entry : fs::directory_iterator(machine.path(folder)))
                files.push_back({entry.path().filename().string(), unit::read_bytes_of(entry.path().string())});
            ASSERT_EQ(unit::make_fat_image(machine.path(medium + ".img"), 1440,
                                           {"-n", "DISK " + std::to_string(disk + 1)}, {}, files),
                      "");
        }
        std::string media = images ? "disks/disk1.img, disks/disk2.img" : "disks/disk1, disks/disk2";
        // `extra_machine` lands inside the [machine] section because it comes before [drives]. It
        // is read only here, so it must be set before make_disks() is called.
        machine.profile("[machine]\ndos = 6.22\ncwd = A:\\\n" + extra_machine + "[drives]\nA = " + media +
                        "\nC = c\n");
    }

    e2e::screen_run install() const {
        // The keys are empty, so every answer comes from answers.txt. run_program() puts the host
        // options before /LOG on the command line.
        return e2e::run_screens(machine, "", {"/LOG"},
                                {"--answers", machine.path("answers.txt"), "--answers-only"});
    }

    std::string tree_of(const std::string& folder) const {
        std::string listing;
        for (const auto& entry : fs::recursive_directory_iterator(machine.path(folder))) {
            listing += fs::relative(entry.path(), machine.path(folder)).string();
            // Folders are listed by name alone, so an extra empty one still shows up. std::hash
            // values are only comparable within one run of the process, which is enough because
            // both listings are made in the same test.
            if (entry.is_regular_file())
                listing += " " + std::to_string(std::hash<std::string>{}(unit::read_bytes_of(entry.path().string())));
            listing += "\n";
        }
        return listing;
    }

    // Extra lines for the [machine] section, each ending in a newline; empty by default.
    std::string extra_machine;
};

// The install from host archives is the reference. Its screens, output and resulting drive C are
// kept in memory, then the same product is installed twice from DOS archives and compared with
// them.
TEST_F(dos_media, dos_self_extracting_archives_on_images_install_as_host_archives_do) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    make_disks(unit::read_bytes_of(SFX_PROGRAM), false);
    e2e::screen_run host = install();
    ASSERT_EQ(host.status, 0) << host.error_output;
    ASSERT_TRUE(shows_in_order(host, {"Tarsivo installation has completed successfully."}));
    std::string host_tree = tree_of("c");
    // Checks the reference itself against the product, since the comparisons below would also pass
    // if all the installs were wrong in the same way.
    for (const std::string& name : disk_files[1])
        EXPECT_EQ(machine.read("c/TARSIVO/" + name), machine.read("product/" + name)) << name;

    struct row {
        const char* name;
        bool images;
    } cases[] = {{"DOS archives in folders", false}, {"DOS archives on diskette images", true}};
    for (const row& r : cases) {
        SCOPED_TRACE(r.name);
        // Nothing of the previous install may remain, or files left over could hide ones that were
        // not unpacked. The three start files must then match those of SetUp() byte for byte,
        // because whole trees are compared.
        fs::remove_all(machine.path("c"));
        fs::remove_all(machine.path("disks"));
        fs::remove_all(machine.path("staged"));
        machine.write("c/CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n");
        machine.write("c/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
        machine.write("c/BOOTMEND.TRV", "Complete");
        make_disks(dos_stub, r.images);
        e2e::screen_run dos = install();
        EXPECT_EQ(dos.status, 0) << dos.error_output;
        EXPECT_EQ(dos.shown, host.shown) << "the same screens, copying lines and all";
        EXPECT_EQ(dos.output, host.output) << "the same kernel started";
        EXPECT_EQ(tree_of("c"), host_tree) << "the same files, the log among them";
        EXPECT_EQ(dos.error_output, "");
    }
}

TEST_F(dos_media, started_from_the_host_on_an_image_bootmend_is_found_beside_the_installer) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    machine.write("c/BOOTMEND.TRV", "");
    // SetUp() left the state "Complete"; with the file gone the hand-off counts as not yet done
    // and BOOTMEND has to be started.
    fs::remove(machine.path("c/BOOTMEND.TRV"));
    // BOOTMEND.EXE on the image: a script that says how it was started and
    // that nothing needs doing.
    std::string bootmend = "#!/bin/sh\nprintf '%s|%s|%s' \"$DOSHOST_PROGRAM\" \"$DOSHOST_DRIVE\" \"$#\" > '" +
                           machine.path("c/started.txt") + "'\nprintf 'Not Applicable' > '" +
                           machine.path("c/BOOTMEND.TRV") + "'\n";
    // No archives are on this image, because the run ends at the welcome screen before one is
    // needed.
    ASSERT_EQ(unit::make_fat_image(machine.path("disks/disk1.img"), 1440, {}, {},
                                   {{"INSTALL.INI", e2e::sample_description()},
                                    {"VERSION.ID", "Tarsivo\r\n1.6\r\n0\r\n"},
                                    {"BOOTMEND.EXE", bootmend}}),
              "");
    machine.profile("[machine]\ndos = 6.22\ncwd = A:\\\n[drives]\nA = disks/disk1.img\nC = c\n");
    // The keys run out at the welcome screen.
    e2e::screen_run r = e2e::run_screens(machine, "");
    // Program path, drive and number of arguments, joined by the script's printf: BOOTMEND is
    // started by its DOS path on A: and without arguments.
    EXPECT_EQ(machine.read("c/started.txt"), "A:\\BOOTMEND.EXE|A|0");
    EXPECT_TRUE(shows_in_order(r, {"Welcome to the Tarsivo installation program!"})) << r.error_output;
}

TEST_F(dos_media, an_archive_on_a_damaged_image_is_a_missing_file_and_said_so) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    make_disks(dos_stub, true);
    // DISK2.EXE's FAT chain on disk 2 loops back to its first cluster.
    std::string image = unit::read_bytes_of(machine.path("disks/disk2.img"));
    // On a 1440 KB diskette the root directory follows one boot sector and two FATs of 9 sectors:
    // 1 + 2 * 9 = 19. Names are stored as 8 + 3 characters padded with spaces and without the dot.
    std::size_t root = 19 * 512, entry = image.find("DISK2   EXE", root);
    // The root directory has 224 entries of 32 bytes. A name that is not found gives npos, the
    // largest value, so this stops that case too.
    ASSERT_LT(entry, root + 224 * 32);
    unsigned first = static_cast<unsigned char>(image[entry + 26]) | static_cast<unsigned char>(image[entry + 27]) << 8;
    // FAT12 packs two 12-bit entries into three bytes, from byte 512 on. Cluster 2 is at 512 + 3 =
    // 515 and cluster 3 at 512 + 4 = 516, sharing byte 516.
    std::size_t at = 512 + first * 3 / 2;
    unsigned pair = static_cast<unsigned char>(image[at]) | static_cast<unsigned char>(image[at + 1]) << 8;
    // An odd cluster has the upper 12 bits of the pair and an even one the lower 12; the other 4
    // bits belong to the neighbour and are kept. For cluster 3 the pair becomes its old low digit
    // | 0x30, so the entry points to itself.
    pair = first & 1 ? (pair & 0x000F) | first << 4 : (pair & 0xF000) | first;
    unit::patch_bytes(machine.path("disks/disk2.img"), at, std::string{static_cast<char>(pair & 0xFF),
                                                                     static_cast<char>(pair >> 8)});
    e2e::screen_run r = install();
    EXPECT_TRUE(shows_in_order(r, {"popup: Please remove the current Install disk",
                                   "popup: One or more files are missing from the Install Disk."}));
    // The user sees the same popup as in the test without DOSBox; the second code in the log tells
    // the two apart, 5 here and 2 there.
    EXPECT_TRUE(contains(machine.read("c/INSTALL.LOG"), "PKSFX: codes -1 & 5\r\n"));
    EXPECT_TRUE(contains(r.error_output, "install: A: disk2.img: A:\\DISK2.EXE: its FAT chain loops at cluster " +
                                             std::to_string(first) + "\n"))
        << r.error_output;
    EXPECT_EQ(machine.read("c/TARSIVO/TRV.EXE"), machine.read("product/TRV.EXE")) << "disk 1 was read";
}

TEST_F(dos_media, a_dos_program_without_dosbox_is_a_missing_program) {
    // Set before make_disks(), which writes the profile. The name is one no host program should
    // have, so the outcome does not depend on whether DOSBox is installed.
    extra_machine = "dosbox = no-such-dosbox\n";
    make_disks(dos_program("  Inflating: TRV.EXE\r\n", 0), false);
    // The archive on disk 1 is a plain DOS program: no archive is appended.
    machine.write("disks/disk1/DISK1.EXE", dos_program("  Inflating: TRV.EXE\r\n", 0));
    e2e::screen_run r = install();
    EXPECT_TRUE(shows_in_order(r, {"popup: One or more files are missing from the Install Disk."}));
    EXPECT_TRUE(contains(machine.read("c/INSTALL.LOG"), "PKSFX: codes -1 & 2\r\n"));
    EXPECT_TRUE(contains(r.error_output, "install: A:\\DISK1.EXE is a DOS program: it needs DOSBox"))
        << r.error_output;
}

// DOSBox headless, with a home and temporary folder of the test's own.
struct in_dosbox : dos_media {
    std::string saved_home;
    // The variables are set in the test process itself; the installer and the DOSBox it starts
    // inherit them. TMPDIR points to an empty folder so that whatever is left there after a run
    // came from that run.
    void SetUp() override {
        dos_media::SetUp();
        machine.make_dir("home");
        machine.make_dir("tmp");
        saved_home = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", machine.path("home").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("TMPDIR", machine.path("tmp").c_str(), 1);
    }
    // TMPDIR has to go before the next test: temp_machine asks for the temporary folder in its
    // constructor, and this one is deleted together with the machine.
    void TearDown() override {
        setenv("HOME", saved_home.c_str(), 1);
        unsetenv("TMPDIR");
    }
    // The run folders are gone (the watcher of a replaced program removes
    // its folder just after the end).
    bool run_folders_removed() const {
        // Polls for at most 200 * 10 ms = 2 seconds and returns as soon as the folder is empty;
        // the last look decides.
        for (int wait = 0; wait < 200 && !fs::is_empty(machine.path("tmp")); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::is_empty(machine.path("tmp"));
    }
};

// Usable only directly in a test body, because GTEST_SKIP returns from the function it stands in.
#define SKIP_WITHOUT_DOSBOX()                                                                           \
    do {                                                                                                \
        if (host::find_program("dosbox").empty()) GTEST_SKIP() << "needs DOSBox (the dosbox package)"; \
    } while (0)

TEST_F(in_dosbox, the_launch_hands_over_to_a_dos_kernel) {
    SKIP_WITHOUT_DOSBOX();
    SKIP_WITHOUT_IMAGE_TOOLS();
    // Replaces the shell script of SetUp() before the archives are made. The size is passed
    // explicitly since a program image can contain zero bytes.
    machine.write("product/KERNEL.EXE",
                  std::string(reinterpret_cast<const char*>(dos_programs::kernel_stand_in),
                              sizeof dos_programs::kernel_stand_in));
    make_disks(dos_stub, true);
    e2e::screen_run r = install();
    EXPECT_EQ(r.status, 0) << r.error_output;
    // Written by the DOS kernel on the emulated drive C and read back from the host folder, so it
    // shows that the program ran, in the product's directory and without arguments.
    EXPECT_EQ(machine.read("c/TARSIVO/STARTED.TXT"), "Command tail: []\r\nDirectory: C:\\TARSIVO\r\n");
    ASSERT_FALSE(r.screens_list.empty());
    EXPECT_EQ(e2e::popup_text(r.screens_list.back()), "Loading Tarsivo Setup...");
    EXPECT_EQ(r.output, "") << "DOSBox's own lines stay off the screen";
    EXPECT_TRUE(run_folders_removed());
}

TEST_F(in_dosbox, a_dos_archive_program_runs_in_dosbox_with_its_lines_and_exit_code) {
    SKIP_WITHOUT_DOSBOX();
    make_disks(dos_stub, false);
    // Disk 1's archive: a DOS program that names a file and ends with 50,
    // the archive program's status for a full drive.
    machine.write("disks/disk1/DISK1.EXE", dos_program("  Inflating: TRV.EXE\r\n", 50));
    e2e::screen_run r = install();
    const std::string full = "popup: Your hard drive is full. Delete unnecessary files and try again.";
    EXPECT_TRUE(shows_in_order(r, {full}));
    // Here the first code is the program's own exit status; in the tests where the archive could
    // not be used it is -1.
    EXPECT_TRUE(contains(machine.read("c/INSTALL.LOG"), "PKSFX: codes 50 & 0\r\n"));
    for (std::size_t i = 0; i < r.shown.size(); ++i)
        if (contains(r.shown[i], full)) {
            // `shown` and `screens_list` have the same indexes, so the full screen behind the
            // popup can be looked up. The area is 78 columns of row 23, counted from 0.
            EXPECT_EQ(e2e::area_text(r.screens_list[i], 1, 23, 78, 1), "Copying TRV.EXE...")
                << "the DOS program's line reached the status window";
            break;
        }
    EXPECT_TRUE(run_folders_removed());
}

}  // namespace

namespace {

// The demo of tools/demo.sh --images: laid out by make_demo_machine.sh on
// diskette images, installed headless as the README's answers install it,
// ending with the DOS kernel stand-in in DOSBox.
TEST_F(in_dosbox, the_demo_on_diskette_images_ends_in_dosbox) {
    SKIP_WITHOUT_DOSBOX();
    SKIP_WITHOUT_IMAGE_TOOLS();
    const std::string build = fs::path(INSTALL_PROGRAM).parent_path().string();
    std::uint64_t programs = 0;
    for (const char* name : {"INSTALL.EXE", "BOOTMEND.EXE"})
        programs += fs::file_size(build + "/disk-programs/" + name);
    // 1457664 bytes is the data area of a 1440 KB diskette: 2880 sectors less 33 for boot sector,
    // FATs and root directory, times 512. 64 KB of it are left for the other files, so the
    // programs may take 1392128 bytes.
    if (programs > 1457664 - 64 * 1024)
        GTEST_SKIP() << "this build's stripped programs take " << programs
                     << " bytes, too many for a diskette (a sanitizer build)";
    std::string command = "bash '" SOURCE_DIR "/tools/make_demo_machine.sh' '" + build + "' '" +
                          machine.path("demo") + "' --images >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(contains(machine.read("demo/machine.ini"),
                         "A = disks/disk1.img, disks/disk2.img, disks/disk3.img\n"));
    // Both reboot answers are needed by the first run only, but the two runs share one file. The
    // std::string is there because two C strings cannot be added.
    machine.write("demo/answers.txt", "config reboot = continue\nsetver reboot = continue\n" +
                                          std::string(fresh_answers));
    // BOOTMEND (off disk 1) asks for the reboot first; the second run installs.
    for (int run = 1; run <= 2; ++run) {
        // run_argv() is called directly because run_screens() would use machine.ini at the top of
        // the temporary folder, while the demo has its own below demo/. The output files are
        // overwritten by each run, so a failure prints the errors of its own run.
        int status = e2e::run_argv({INSTALL_PROGRAM, "--machine", machine.path("demo/machine.ini"), "--headless",
                                    "--answers", machine.path("demo/answers.txt"), "--answers-only"},
                                   machine.path("out.txt"), machine.path("err.txt"));
        EXPECT_EQ(status, 0) << "run " << run << ": " << machine.read("err.txt");
    }
    EXPECT_EQ(machine.read("demo/c/BOOTMEND.TRV"), "Complete");
    EXPECT_EQ(machine.read("demo/c/TARSIVO/STARTED.TXT"), "Command tail: []\r\nDirectory: C:\\TARSIVO\r\n");
    EXPECT_EQ(machine.read("demo/c/TARSIVO/TRV.RES"), unit::read_bytes_of(SOURCE_DIR "/examples/demo/product/TRV.RES"));
    EXPECT_TRUE(run_folders_removed());
}

}  // namespace
