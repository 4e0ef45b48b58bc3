// The machine profile, system facts, media swaps, own paths and the machine
// handed down to child programs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/machine.h"
#include "tests/unit/unit_support.h"

namespace {

std::string current_directory_of(int drive) {
    char text[96] = "";
    if (dos::get_current_directory(drive, text, sizeof text) != 0) return "(none)";
    return text;
}

using unit::clear_hand_down;
using unit::hand_down_to_self;

struct machine_profile : ::testing::Test {
    unit::temp_folder folder;
    void SetUp() override {
        for (const char* drive : {"a1", "a2", "c/Dos", "c/Games/Chess", "d"})
            std::filesystem::create_directories(folder.path(drive));
        clear_hand_down();
    }
    void TearDown() override { clear_hand_down(); }
    int load(const std::string& profile, std::string* error) {
        return host::load_machine_text(profile.c_str(), folder.root.c_str(), error);
    }
};

struct bad_profile {
    const char* name;
    const char* text;
    const char* message;  // what the error must say, file and line first
};

TEST_F(machine_profile, bad_profiles_name_the_line_and_what_is_wrong) {
    const bad_profile cases[] = {
        {"unknown key", "[machine]\nspeed = 5\n", "profile:2: unknown key 'speed' in [machine]"},
        {"unknown section", "[drives]\nC = c\n[disks]\n", "profile:3: unknown section [disks]"},
        {"unclosed section", "[drives\n", "profile:1: bad section line '[drives'"},
        {"key outside a section", "C = c\n", "profile:1: key 'C' outside a section"},
        {"no equals sign", "[drives]\nC c\n", "profile:2: expected KEY = VALUE, not 'C c'"},
        {"floppies out of range", "[machine]\nfloppies = 3\n",
         "profile:2: floppies must be 0, 1 or 2, not 3"},
        {"floppies not a number", "[machine]\nfloppies = one\n", "profile:2: bad number 'one'"},
        {"negative floppies", "[machine]\nfloppies = -1\n", "profile:2: bad number '-1'"},
        {"bad dos version", "[machine]\ndos = six\n", "profile:2: bad DOS version 'six'"},
        {"dos version zero", "[machine]\ndos = 0.5\n", "profile:2: bad DOS version '0.5'"},
        {"bad display", "[machine]\ndisplay = plasma\n", "profile:2: bad display 'plasma'"},
        {"two-letter drive", "[drives]\nC = c\nAA = d\n", "profile:3: bad drive letter 'AA'"},
        {"digit as drive", "[drives]\n1 = d\n", "profile:2: bad drive letter '1'"},
        {"empty medium", "[drives]\nA = a1,,a2\n", "profile:2: drive A: empty medium name"},
        {"no medium", "[drives]\nA =\n", "profile:2: drive A: no medium given"},
        {"drive given twice", "[drives]\nC = c\nc = d\n", "profile:3: drive C: given twice"},
        {"bad free number", "[drives]\nC = c\n[free]\nC = lots\n", "profile:4: bad number 'lots'"},
        {"free for a missing drive", "[free]\nD = 100\n[drives]\nC = c\n",
         "profile:2: no drive D: in [drives]"},
        {"cwd without colon", "[machine]\ncwd = C\n[drives]\nC = c\n", "profile:2: bad cwd 'C'"},
        {"cwd relative", "[machine]\ncwd = C:DOS\n[drives]\nC = c\n", "profile:2: bad cwd 'C:DOS'"},
        {"cwd on a missing drive", "[machine]\ncwd = D:\\\n[drives]\nC = c\n",
         "profile:2: cwd names drive D: which is not in [drives]"},
        {"cwd directory missing", "[drives]\nC = c\n[machine]\ncwd = C:\\MISSING\n",
         "profile:4: cwd 'C:\\MISSING' is not a directory"},
        {"cwd on an empty drive longer than DOS keeps",
         "[machine]\ncwd = A:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\n"
         "[drives]\nA = gone\nC = c\n",
         "profile:2: cwd 'A:\\ABCDEFGH\\"},
        {"comments and blank lines count", "; the machine\n\n[Machine]   ; its facts\nbogus = 1\n",
         "profile:4: unknown key 'bogus' in [machine]"},
    };
    for (const bad_profile& row : cases) {
        std::string error;
        EXPECT_EQ(load(row.text, &error), -1) << row.name;
        EXPECT_EQ(error.rfind(row.message, 0), 0u) << row.name << ": " << error;
    }
}

TEST_F(machine_profile, a_bad_profile_keeps_the_machine_that_was_loaded) {
    std::string error;
    ASSERT_EQ(load("[drives]\nC = c\nD = d\n", &error), 0) << error;
    ASSERT_EQ(load("[drives]\nE = c\n[machine]\nfloppies = 9\n", &error), -1);
    EXPECT_EQ(host::drive_root_folder(3), std::filesystem::canonical(folder.path("d")).string());
    EXPECT_EQ(host::drive_root_folder(4), "");
}

struct good_profile {
    const char* name;
    const char* text;
    int major, minor;
    std::uint16_t equipment;
    host::display_kind display;
    const char* current;  // current drive and directory
};

TEST_F(machine_profile, good_profiles_give_their_facts) {
    using host::display_kind;
    const good_profile cases[] = {
        {"defaults", "[drives]\nC = c\n", 6, 22, 0x01, display_kind::colour, "C:\\"},
        {"two floppies, DOS 5", "[MACHINE]\nDOS = 5.0\nFloppies = 2\ndisplay = color\n[Drives]\nc = c\n",
         5, 0, 0x41, display_kind::colour, "C:\\"},
        {"no floppy, monochrome", "[machine]\nfloppies = 0\ndisplay = mono\n[drives]\nC = c\n", 6, 22, 0x00,
         display_kind::mono, "C:\\"},
        {"one-digit minor is tenths", "[machine]\ndos = 6.2\ndisplay = BW\n[drives]\nC = c\n", 6, 20, 0x01,
         display_kind::bw, "C:\\"},
        {"VGA with monochrome monitor", "[machine]\ndisplay = mono-vga ; grey\n[drives]\nC = c\n",
         6, 22, 0x01, display_kind::mono_vga, "C:\\"},
        {"start on the floppy", "[machine]\ncwd = a:\\\n[drives]\nA = a1, a2\nC = c\n", 6, 22, 0x01,
         display_kind::colour, "A:\\"},
        {"start in a directory, any case", "[machine]\ncwd = c:\\games\\chess\n[drives]\nC = c\n",
         6, 22, 0x01, display_kind::colour, "C:\\GAMES\\CHESS"},
        {"start at the drive alone", "[drives]\nC = c\nD = d\n[machine]\ncwd = D:\n", 6, 22, 0x01,
         display_kind::colour, "D:\\"},
    };
    for (const good_profile& row : cases) {
        std::string error;
        ASSERT_EQ(load(row.text, &error), 0) << row.name << ": " << error;
        dos::version_number version = dos::dos_version();
        EXPECT_EQ(version.major, row.major) << row.name;
        EXPECT_EQ(version.minor, row.minor) << row.name;
        EXPECT_EQ(bios::equipment_word() & 0xC1, row.equipment) << row.name;
        EXPECT_EQ(host::the_machine().display, row.display) << row.name;
        EXPECT_EQ(current_directory_of(dos::current_drive()), row.current) << row.name;
    }
}

TEST_F(machine_profile, without_cwd_the_host_folder_gives_drive_and_directory) {
    std::filesystem::path before = std::filesystem::current_path();
    std::string error;
    std::filesystem::current_path(folder.path("c/Games/Chess"));
    int inside = load("[drives]\nA = a1\nC = c\nD = d\n", &error);
    std::string inside_directory = current_directory_of(dos::current_drive());
    std::filesystem::current_path(folder.root);
    int outside = load("[drives]\nA = a1\nD = d\n", &error);
    int outside_drive = dos::current_drive();
    std::filesystem::current_path(before);

    EXPECT_EQ(inside, 0);
    EXPECT_EQ(inside_directory, "C:\\GAMES\\CHESS");
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(outside_drive, 3) << "no C: and no drive holding the host folder: the first drive from C: on";
}

TEST_F(machine_profile, profile_file_errors_name_the_file) {
    folder.write("machine.ini", "[machine]\r\ndos = 6.22\r\nfloppies = 7\r\n");
    std::string path = folder.path("machine.ini");
    std::string error;
    EXPECT_EQ(host::load_machine_file(path.c_str(), &error), -1);
    EXPECT_EQ(error, path + ":3: floppies must be 0, 1 or 2, not 7");

    std::string missing = folder.path("missing.ini");
    EXPECT_EQ(host::load_machine_file(missing.c_str(), &error), -1);
    EXPECT_EQ(error, missing + ": cannot be read");
}

TEST_F(machine_profile, profile_file_folders_are_relative_to_the_file) {
    folder.write("m/machine.ini", "[drives]\nC = ../c\n[free]\nC = 4096\n");
    std::string error;
    ASSERT_EQ(host::load_machine_file(folder.path("m/machine.ini").c_str(), &error), 0) << error;
    EXPECT_EQ(host::drive_root_folder(2), std::filesystem::canonical(folder.path("c")).string());
    EXPECT_EQ(host::the_machine().profile_path,
              std::filesystem::canonical(folder.path("m/machine.ini")).string());
    EXPECT_EQ(dos::free_bytes(2), 4096u);
}

TEST_F(machine_profile, swap_media_cycles_the_first_drive_with_several) {
    folder.write("a1/VERSION.ID", "disk 1");
    folder.write("a2/VERSION.ID", "disk 2");
    std::filesystem::create_directories(folder.path("a1/SUB"));
    std::string error;
    ASSERT_EQ(load("[drives]\nA = a1, a2\nB = d\nC = c\n", &error), 0) << error;
    auto inserted_disk = [] {
        dos::unique_file f(dos::open_file("A:\\VERSION.ID", "r"));
        std::string text;
        for (int c; f && (c = dos::read_char(f.get())) >= 0;) text.push_back(static_cast<char>(c));
        return text;
    };
    ASSERT_EQ(dos::change_directory("A:\\SUB"), 0);
    EXPECT_EQ(inserted_disk(), "disk 1");
    host::swap_media();
    EXPECT_EQ(inserted_disk(), "disk 2");
    EXPECT_EQ(current_directory_of(0), "A:\\") << "a new medium starts at its root";
    host::swap_media();
    EXPECT_EQ(inserted_disk(), "disk 1");
}

TEST_F(machine_profile, host_paths_map_to_dos_paths) {
    std::string error;
    ASSERT_EQ(load("[machine]\ncwd = D:\\\n[drives]\nA = a1\nC = c\nD = d\n", &error), 0) << error;
    struct row {
        std::string host;
        const char* dos;
    } cases[] = {
        {folder.path("c/Dos/setver.exe"), "C:\\DOS\\SETVER.EXE"},
        {folder.path("c"), "C:\\"},
        {folder.path("a1/INSTALL.EXE"), "A:\\INSTALL.EXE"},
        {folder.path("a1/../c/Games"), "C:\\GAMES"},
        {"/usr/bin/install", "D:\\INSTALL"},  // outside every drive: root of the current one
    };
    for (const row& r : cases) EXPECT_EQ(host::dos_path_of_host(r.host), r.dos) << r.host;
}

TEST_F(machine_profile, own_dos_path_takes_what_a_parent_handed_down_once) {
    std::string error;
    ASSERT_EQ(load("[drives]\nA = a1\nC = c\n", &error), 0) << error;
    setenv("DOSHOST_PROGRAM", "A:\\INSTALL.EXE", 1);
    EXPECT_EQ(host::own_dos_path("/somewhere/install"), "A:\\INSTALL.EXE");
    EXPECT_EQ(getenv("DOSHOST_PROGRAM"), nullptr) << "its own children must not inherit it";
    EXPECT_EQ(host::own_dos_path(folder.path("a1/setup.exe").c_str()), "A:\\SETUP.EXE");
}

TEST_F(machine_profile, nothing_handed_down_is_no_error) {
    std::string error = "stale";
    EXPECT_EQ(host::load_inherited_machine(&error), -1);
    EXPECT_EQ(error, "");
}

TEST_F(machine_profile, a_child_inherits_media_drive_and_directories) {
    folder.write("a2/DISK2/README.TXT", "second disk");
    std::string error;
    ASSERT_EQ(load("[machine]\nfloppies = 2\n[drives]\nA = a1, a2\nC = c\n", &error), 0) << error;
    host::swap_media();
    ASSERT_EQ(dos::change_directory("A:\\DISK2"), 0);
    ASSERT_EQ(dos::change_directory("C:\\DOS"), 0);
    dos::select_drive(0);
    hand_down_to_self();

    ASSERT_EQ(load("[drives]\nD = d\n", &error), 0) << error;
    ASSERT_EQ(host::load_inherited_machine(&error), 0) << error;
    EXPECT_EQ(dos::current_drive(), 0);
    EXPECT_EQ(current_directory_of(0), "A:\\DISK2");
    EXPECT_EQ(current_directory_of(2), "C:\\DOS");
    EXPECT_EQ(bios::equipment_word() & 0xC1, 0x41);
    dos::unique_file f(dos::open_file("README.TXT", "r"));
    EXPECT_NE(f, nullptr) << "the swapped disk is still in the drive";
}

TEST_F(machine_profile, a_child_inherits_a_machine_from_a_profile_file) {
    folder.write("machine.ini", "[machine]\ndos = 5.0\n[drives]\nC = c\nD = d\n");
    std::string error;
    ASSERT_EQ(host::load_machine_file(folder.path("machine.ini").c_str(), &error), 0) << error;
    ASSERT_EQ(dos::change_directory("C:\\GAMES\\CHESS"), 0);
    dos::select_drive(3);
    hand_down_to_self();
    EXPECT_EQ(getenv("DOSHOST_MACHINE_TEXT"), nullptr);

    ASSERT_EQ(load("[drives]\nC = d\n", &error), 0) << error;
    ASSERT_EQ(host::load_inherited_machine(&error), 0) << error;
    EXPECT_EQ(dos::dos_version().major, 5);
    EXPECT_EQ(dos::current_drive(), 3);
    EXPECT_EQ(current_directory_of(2), "C:\\GAMES\\CHESS");
}

TEST_F(machine_profile, a_handed_down_directory_that_is_gone_becomes_the_root) {
    std::string error;
    ASSERT_EQ(load("[drives]\nC = c\n", &error), 0) << error;
    ASSERT_EQ(dos::change_directory("C:\\DOS"), 0);
    hand_down_to_self();
    std::filesystem::remove(folder.path("c/Dos"));
    ASSERT_EQ(host::load_inherited_machine(&error), 0) << error;
    EXPECT_EQ(current_directory_of(2), "C:\\");
}

}  // namespace
