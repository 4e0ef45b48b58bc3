// Programs started by what they are: host programs, DOS self-extracting
// archives and DOS programs, these run in DOSBox through our launcher; and
// the DOS programs' bytes checked against their assembly sources.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/dosbox.h"
#include "platform/host/process.h"
#include "platform/host/session.h"
#include "tests/unit/disk_image_support.h"
#include "tests/unit/temp_folder.h"
#include "tests/unit/unit_support.h"
#include "tools/dos/dos_kernel.h"

namespace fs = std::filesystem;

namespace {

// SAY.COM: writes its command tail to standard output and ends with 42.
//     mov cl, [80h] / xor ch, ch / mov dx, 81h / mov bx, 1 / mov ah, 40h
//     int 21h / mov ax, 4C2Ah / int 21h
const std::string say_program("\x8A\x0E\x80\x00\x30\xED\xBA\x81\x00\xBB\x01\x00\xB4\x40\xCD\x21\xB8\x2A\x4C\xCD\x21",
                              21);

// The length is passed with sizeof because the program's bytes may hold zeros, at which a plain C
// string would end. sizeof gives the whole size only while kernel_stand_in is an array; for a
// pointer it would give the pointer's size.
const std::string kernel_program(reinterpret_cast<const char*>(dos_programs::kernel_stand_in),
                                 sizeof dos_programs::kernel_stand_in);

// Builds the record that ends a ZIP file: four signature bytes, sixteen zero bytes, the comment's
// length in two bytes with the low one first, then the comment. Without a comment that makes 22
// bytes. "made by a test" has 14 characters, so its length is written as 0E 00. A comment must
// stay below 65536 characters to fit the two bytes.
std::string zip_end(const std::string& comment) {
    std::string record("PK\x05\x06", 4);
    record += std::string(16, '\0');
    record += static_cast<char>(comment.size() & 0xFF);
    record += static_cast<char>(comment.size() >> 8);
    return record + comment;
}

// The kind follows from the first bytes, the last bytes and the DOS name together. The ELF row
// shows that the start decides before a ZIP end or a name in .EXE does. The .COM rows have no mark
// at their start, so there the name decides, in upper or lower case.
TEST(program_kinds, the_file_says_how_a_program_starts) {
    using host::program_kind;
    // The length 6 is needed: the fourth byte is zero, and without a length the string would stop
    // after three bytes.
    const std::string mz("MZ\x90\x00\x03\x00", 6);
    struct row {
        const char* name;
        std::string bytes;
        const char* dos_name;
        program_kind kind;
    } cases[] = {
        {"an ELF program", std::string("\x7F" "ELF\x02\x01\x01", 7) + zip_end(""), "DISK1.EXE", program_kind::host},
        {"a script", "#!/bin/sh\nexit 0\n", "DISK1.EXE", program_kind::host},
        {"a DOS program", mz + std::string(300, '\0'), "KERNEL.EXE", program_kind::dos},
        {"a DOS program marked ZM", "ZM" + std::string(300, '\0'), "OLD.EXE", program_kind::dos},
        {"an MZ stub with a ZIP", mz + std::string(300, '\0') + zip_end(""), "DISK1.EXE",
         program_kind::self_extracting},
        {"an MZ stub with a ZIP and its comment", mz + std::string(64, '\0') + zip_end("made by a test"),
         "DISK2.EXE", program_kind::self_extracting},
        {"an end record whose comment misses the end", mz + zip_end("x") + "trailing", "DISK3.EXE",
         program_kind::dos},
        {"a .COM program", say_program, "SAY.COM", program_kind::dos},
        {"a .com in any case", say_program, "say.com", program_kind::dos},
        {"other bytes named .EXE", "\x01\x02 not a program", "GARBAGE.EXE", program_kind::host},
        {"a text file", "plain text", "README.TXT", program_kind::host},
    };
    for (const row& r : cases) {
        // At most 65557 bytes of the end are passed: the 22 bytes of the end record plus 65535,
        // the longest comment two bytes can count. The rows here are shorter and go in whole.
        std::string end = r.bytes.size() > 65557 ? r.bytes.substr(r.bytes.size() - 65557) : r.bytes;
        // Only 64 bytes of the start are passed. In the row with 300 zeros the ZIP record begins
        // at byte 306, so only the end can show it. In the row with "trailing" the record counts a
        // comment of 1 byte while 9 bytes follow, so it does not reach the end of the file and the
        // program stays a DOS one.
        EXPECT_EQ(host::kind_of_program(r.bytes.substr(0, 64), end, r.dos_name), r.kind) << r.name;
    }
}

// One lookup of programs: DOSBox for the platform, and every tool the
// tests skip without, so that a test is skipped exactly when the platform
// would not find its program.
TEST(program_lookup, finds_a_runnable_file_on_path_only) {
    unit::temp_folder folder;
    for (const char* name : {"bin/tool", "bin/dosbox", "other/tool"}) {
        folder.write(name, "#!/bin/sh\n");
        fs::permissions(folder.path(name), fs::perms::owner_all);
    }
    folder.write("plain/tool", "not runnable");
    // Folders normally carry execute rights too, so a check of the rights alone would take
    // folder/tool for a program.
    fs::create_directories(folder.path("folder/tool"));
    const std::string bin = folder.path("bin"), other = folder.path("other");
    // Copied into a string because the setenv calls below may change what getenv points to.
    const std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    const fs::path saved_folder = fs::current_path();
    struct row {
        const char* name;
        std::string path;  // PATH for the lookup
        std::string program;
        std::string expected;
    } cases[] = {
        {"on PATH", bin, "tool", bin + "/tool"},
        {"the first folder that holds it", other + ":" + bin, "tool", other + "/tool"},
        {"a file that cannot run is passed over", folder.path("plain") + ":" + bin, "tool", bin + "/tool"},
        {"a folder of that name is passed over", folder.path("folder") + ":" + bin, "tool", bin + "/tool"},
        {"not on PATH, though in a system folder", "/nonexistent", "sh", ""},
        {"an empty entry is the current folder", "/nonexistent::", "tool", "./tool"},
        {"a path is taken as it is", "/nonexistent", bin + "/tool", bin + "/tool"},
        {"a path that cannot run", bin, folder.path("plain/tool"), ""},
        {"no name", bin, "", ""},
    };
    // bin becomes the current folder so that an empty PATH entry has a tool to find, which comes
    // back as ./tool.
    fs::current_path(bin);
    for (const row& r : cases) {
        setenv("PATH", r.path.c_str(), 1);
        EXPECT_EQ(host::find_program(r.program), r.expected) << r.name;
    }
    // The current folder still holds a tool here, so the empty result also shows that a missing
    // PATH is not treated like an empty entry.
    unsetenv("PATH");
    EXPECT_EQ(host::find_program("tool"), "") << "no PATH";
    fs::current_path(saved_folder);

    // DOSBox: the profile's program, else dosbox, by the same lookup.
    setenv("PATH", (other + ":" + bin).c_str(), 1);
    // other comes first on PATH but holds only tool, so dosbox is found in bin. With dosbox = tool
    // in the profile the first folder wins again, giving other/tool.
    unit::load_machine(folder, "[drives]\nC = bin\n");
    EXPECT_EQ(host::dosbox_program(), bin + "/dosbox");
    unit::load_machine(folder, "[machine]\ndosbox = tool\n[drives]\nC = bin\n");
    EXPECT_EQ(host::dosbox_program(), other + "/tool");
    setenv("PATH", saved_path.c_str(), 1);
}

// The bytes in the sources are what their assembly sources give.
TEST(dos_program_bytes, agree_with_their_assembly_sources) {
    if (host::find_program("nasm").empty()) GTEST_SKIP() << "needs nasm to assemble the DOS programs' sources";
    unit::temp_folder folder;
    struct row {
        const char* source;
        std::string bytes;
    } cases[] = {
        {SOURCE_DIR "/platform/host/dosrun.asm",
         std::string(host::dos_launcher().begin(), host::dos_launcher().end())},
        {SOURCE_DIR "/tools/dos/kernel.asm", kernel_program},
    };
    for (const row& r : cases) {
        std::string output = folder.path("assembled.bin");
        // The rows share one output file, so a failed assembly must end the test: the comparison
        // could otherwise read the bytes of the row before.
        ASSERT_EQ(unit::run_tool({"nasm", "-f", "bin", "-o", output, r.source}), 0) << r.source;
        EXPECT_EQ(unit::read_bytes_of(output), r.bytes) << r.source;
    }
}

struct dos_programs : ::testing::Test {
    unit::temp_folder folder;
    void SetUp() override {
        fs::create_directories(folder.path("c/TARSIVO"));
        fs::create_directories(folder.path("home"));
        fs::create_directories(folder.path("tmp"));
        unit::clear_hand_down();
        // DOSBox without a display or sound, and with a home of its own.
        saved_home = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", folder.path("home").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Run folders are looked for under this TMPDIR, so run_folders_left can tell whether a run
        // removed its own.
        setenv("TMPDIR", folder.path("tmp").c_str(), 1);
    }
    void TearDown() override {
        setenv("HOME", saved_home.c_str(), 1);
        unsetenv("TMPDIR");
        unit::clear_hand_down();
    }
    std::string saved_home;

    // Gives back what the program wrote, or "(not started)" when the start failed, so one
    // comparison checks both the start and the output. The output may come in several pieces; they
    // are appended in the order they arrive.
    std::string run(const char* path, const std::vector<std::string>& args, dos::child_result* result,
                    int* error_number) {
        std::string output;
        int status = dos::run_program_captured(
            path, args, [&output](const char* data, std::size_t size) { output.append(data, size); }, result,
            error_number);
        return status == 0 ? output : "(not started)";
    }
    bool run_folders_left() const { return !fs::is_empty(folder.path("tmp")); }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper only and the test would go on. The do-while makes it one
// statement that takes a semicolon.
#define SKIP_WITHOUT_DOSBOX()                                                                           \
    do {                                                                                                \
        if (host::find_program("dosbox").empty()) GTEST_SKIP() << "needs DOSBox (the dosbox package)"; \
    } while (0)

TEST_F(dos_programs, without_dosbox_a_dos_program_cannot_be_started) {
    folder.write("c/SAY.COM", say_program);
    folder.write("c/TARSIVO/KERNEL.EXE", kernel_program);
    unit::load_machine(folder, "[machine]\ndosbox = no-such-dosbox\n[drives]\nC = c\n");
    for (const char* program : {"C:\\SAY.COM", "C:\\TARSIVO\\KERNEL.EXE"}) {
        dos::child_result result{-1, -1};
        int error_number = 0;
        EXPECT_EQ(run(program, {program}, &result, &error_number), "(not started)") << program;
        EXPECT_EQ(error_number, ENOENT) << program;
        EXPECT_EQ(dos::run_program(program, {program}, &result, &error_number), -1) << program;
        EXPECT_EQ(dos::replace_program(program, {" "}), -1) << program;
        // Other reports may stand in the list as well, so the test looks for its line among them
        // instead of comparing the whole list.
        bool said = false;
        for (const std::string& line : host::reports_at_exit())
            said = said || line == std::string(program) + " is a DOS program: it needs DOSBox (the dosbox package, "
                                                          "or [machine] dosbox = PROGRAM in the machine profile)";
        EXPECT_TRUE(said) << program;
    }
    EXPECT_FALSE(run_folders_left());
}

TEST_F(dos_programs, dosbox_runs_a_dos_program_with_its_tail_directory_and_exit_code) {
    SKIP_WITHOUT_DOSBOX();
    folder.write("c/TOOLS/SAY.COM", say_program);
    folder.write("c/TARSIVO/KERNEL.EXE", kernel_program);
    unit::load_machine(folder, "[machine]\ncwd = C:\\TARSIVO\n[drives]\nA = nowhere\nC = c\n");
    dos::child_result result{-1, -1};
    int error_number = 0;
    // No text of the tail is taken as a DOS command: redirections, pipes,
    // variables and quotes arrive as they are.
    std::vector<std::string> args = {"C:\\TOOLS\\SAY.COM", "a>b", "|", "%PATH%", "\"quoted words\"", "&", "x^y"};
    EXPECT_EQ(run("C:\\TOOLS\\SAY.COM", args, &result, &error_number), " a>b | %PATH% \"quoted words\" & x^y");
    // 42 is the 2Ah in SAY.COM's last call, mov ax, 4C2Ah.
    EXPECT_EQ(result.exit_code, 42);
    EXPECT_EQ(result.termination, 0);

    // The name has no directory, so the program is found through the current directory C:\TARSIVO,
    // which is also where its STARTED.TXT is read from below.
    ASSERT_EQ(dos::run_program("KERNEL.EXE", {"KERNEL.EXE", "/NOMEM"}, &result, &error_number), 0) << error_number;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(folder.read("c/TARSIVO/STARTED.TXT"), "Command tail: [ /NOMEM]\r\nDirectory: C:\\TARSIVO\r\n");
    EXPECT_FALSE(run_folders_left()) << "the run's folder is removed";

    // The blank ahead of the argument counts too: 1 + 125 makes a tail of 126 characters, and the
    // start is refused before SAY.COM can write anything.
    std::vector<std::string> long_tail = {"C:\\TOOLS\\SAY.COM", std::string(125, 'x')};
    EXPECT_EQ(run("C:\\TOOLS\\SAY.COM", long_tail, &result, &error_number), "(not started)");
    EXPECT_EQ(error_number, E2BIG) << "a tail longer than DOS keeps";
}

TEST_F(dos_programs, a_dosbox_that_cannot_start_says_why) {
    SKIP_WITHOUT_DOSBOX();
    folder.write("c/SAY.COM", say_program);
    unit::load_machine(folder, "[drives]\nC = c\n");
    // This setting outlives the test, but the fixture's SetUp puts dummy back before the next one
    // runs.
    setenv("SDL_VIDEODRIVER", "no-such-video", 1);
    dos::child_result result{-1, -1};
    int error_number = 0;
    EXPECT_EQ(run("C:\\SAY.COM", {"C:\\SAY.COM"}, &result, &error_number), "(not started)");
    EXPECT_EQ(error_number, EIO);
    // Only the beginning of the line is compared, as the text after "Exit to error:" is DOSBox's
    // own.
    bool said = false;
    for (const std::string& line : host::reports_at_exit())
        said = said || line.rfind("DOSBox ended before C:\\SAY.COM could start: Exit to error:", 0) == 0;
    EXPECT_TRUE(said) << "DOSBox's own reason is said";
    EXPECT_FALSE(run_folders_left());
}

TEST_F(dos_programs, dosbox_reads_a_dos_program_off_a_diskette_image) {
    SKIP_WITHOUT_DOSBOX();
    SKIP_WITHOUT_IMAGE_TOOLS();
    ASSERT_EQ(unit::make_fat_image(folder.path("disk.img"), 1440, {}, {"BIN"}, {{"BIN/SAY.COM", say_program}}), "");
    // The current directory is on the image, so SAY.COM without a drive can only come from the
    // diskette.
    unit::load_machine(folder, "[machine]\ncwd = A:\\BIN\n[drives]\nA = disk.img\nC = c\n");
    dos::child_result result{-1, -1};
    int error_number = 0;
    EXPECT_EQ(run("SAY.COM", {"SAY.COM", "from", "the", "diskette"}, &result, &error_number), " from the diskette");
    EXPECT_EQ(result.exit_code, 42);
    EXPECT_FALSE(run_folders_left());
}

}  // namespace
