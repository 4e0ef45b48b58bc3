// Names inside a folder: the one rule for list and archive names, device
// names, and where a path leads through the host's links.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "tests/unit/unit_support.h"

namespace fs = std::filesystem;

namespace {

// Two tables drive this code. The first gives name_stays_inside nothing but text, so no files are
// needed: a name passes when it is relative, has no drive, dot step or empty part, and no part of
// it is a device. The second gives path_stays_inside full DOS paths on a drive built by the
// fixture, because there the answer depends on where symbolic links on the host lead. Each of its
// rows is asked twice, once about the last name itself and once about what that name leads to.
TEST(platform_names, the_rule_for_names_inside_a_folder) {
    struct row {
        const char* name;
        bool inside;
    } cases[] = {
        {"TRV.EXE", true},
        {"SYSTEM\\VGA.DRV", true},
        {"system/qforms/default.ini", true},
        {"STATE\\*.STA", true},
        {"CONFIG.SYS", true},
        {"CONSOLE.DAT", true},
        {"COM5", true},
        {"LPT4.TXT", true},
        {"XNUL", true},
        {"NUL2.TXT", true},
        {"CLOCK", true},
        {"", false},
        {"..", false},
        {".", false},
        {"..\\AUTOEXEC.BAT", false},
        {"../AUTOEXEC.BAT", false},
        {"SYSTEM\\..\\..\\AUTOEXEC.BAT", false},
        {"SYSTEM\\..", false},
        {".\\TRV.EXE", false},
        {"SYSTEM\\\\VGA.DRV", false},
        {"SYSTEM\\", false},
        {"\\AUTOEXEC.BAT", false},
        {"/AUTOEXEC.BAT", false},
        {"C:\\AUTOEXEC.BAT", false},
        {"C:AUTOEXEC.BAT", false},
        {"SYSTEM\\D:X", false},
        {"CON", false},
        {"con", false},
        {"NUL.TXT", false},
        {"Prn.Dat", false},
        {"AUX", false},
        {"COM1", false},
        {"COM4.LOG", false},
        {"LPT1", false},
        {"LPT3", false},
        {"CLOCK$", false},
        {"clock$.x", false},
        {"CON\\FILE.TXT", false},
        {"SYSTEM\\NUL\\FILE.TXT", false},
        {"SYSTEM/AUX", false},
    };
    // The name is printed in quotes so that a failing empty name still shows up in the message.
    for (const row& r : cases) {
        EXPECT_EQ(dos::name_stays_inside(r.name), r.inside) << '"' << r.name << '"';
    }
    // An extension does not stop a name from being a device, but the digit is part of it: LPT2.PRN
    // is one and LPT is not.
    EXPECT_TRUE(dos::is_device_name("LPT2.PRN"));
    EXPECT_FALSE(dos::is_device_name("LPT"));
    EXPECT_FALSE(dos::is_device_name(""));
}

// C: with the folder C:\DEST and links in it that lead to other places.
struct platform_paths : ::testing::Test {
    unit::temp_folder folder;
    // Folders come first because a link or file needs its parent to exist.
    void SetUp() override {
        fs::create_directories(folder.path("c/DEST/SUB"));
        fs::create_directories(folder.path("c/DATA"));
        fs::create_directories(folder.path("outside"));
        folder.write("c/DEST/FILE.TXT", "x");
        folder.write("c/DATA/USER.TXT", "user's");
        // A relative target is resolved from the folder holding the link, so ../DATA seen from
        // c/DEST is c/DATA: still on drive C: but no longer under C:\DEST.
        fs::create_symlink("../DATA", folder.path("c/DEST/OUT"));
        fs::create_symlink("SUB", folder.path("c/DEST/IN"));
        fs::create_symlink("../DATA/USER.TXT", folder.path("c/DEST/USER.LNK"));
        fs::create_symlink("FILE.TXT", folder.path("c/DEST/FILE.LNK"));
        // The target is an absolute host path beside c, not below it, so following this link
        // leaves drive C: altogether.
        fs::create_symlink(folder.path("outside"), folder.path("c/DEST/GONE"));
        fs::create_symlink("DEST", folder.path("c/ALIAS"));
        // The folder outside is also drive D:, which gives the D:\X.TXT row a real drive to be
        // refused on.
        unit::load_machine(folder, "[machine]\ncwd = C:\\\n[drives]\nC = c\nD = outside\n");
    }
};

TEST_F(platform_paths, a_path_stays_inside_unless_a_link_leads_out) {
    struct row {
        const char* path;
        const char* folder;
        bool entry;    // the link itself
        bool content;  // what a last link leads to
    } cases[] = {
        {"C:\\DEST\\FILE.TXT", "C:\\DEST", true, true},
        {"C:\\DEST\\NEW.TXT", "C:\\DEST", true, true},
        {"C:\\DEST\\SUB\\NEW.TXT", "C:\\DEST", true, true},
        {"C:\\DEST\\SUB\\*.*", "C:\\DEST", true, true},
        {"C:\\DEST\\IN\\NEW.TXT", "C:\\DEST", true, true},
        {"C:\\DEST\\FILE.LNK", "C:\\DEST", true, true},
        {"C:\\DEST\\OUT\\USER.TXT", "C:\\DEST", false, false},
        {"C:\\DEST\\OUT\\*.*", "C:\\DEST", false, false},
        {"C:\\DEST\\USER.LNK", "C:\\DEST", true, false},
        {"C:\\DEST\\OUT", "C:\\DEST", true, false},
        {"C:\\DEST\\GONE", "C:\\DEST", true, true},
        {"C:\\DEST\\GONE\\X.TXT", "C:\\DEST", true, true},   // never reached: the drive ends there
        {"C:\\DEST\\MISSING\\X.TXT", "C:\\DEST", true, true},
        {"C:\\DEST\\..\\DATA\\USER.TXT", "C:\\DEST", false, false},
        {"C:\\DATA\\USER.TXT", "C:\\DEST", false, false},
        {"C:\\ALIAS\\FILE.TXT", "C:\\DEST", true, true},     // the folder by another way
        {"C:\\DEST\\FILE.TXT", "C:\\ALIAS", true, true},
        {"C:\\DEST", "C:\\DEST", false, false},               // held by C:\, not by itself
        {"C:\\DEST\\FILE.TXT", "C:\\NONE", false, false},
        {"C:\\DEST\\FILE.TXT", "C:\\DEST\\FILE.TXT", false, false},
        {"D:\\X.TXT", "C:\\DEST", false, false},
    };
    for (const row& r : cases) {
        // The last argument picks the question. For USER.LNK, false asks about the link, which
        // lies in C:\DEST, and true asks about C:\DATA\USER.TXT, which does not.
        EXPECT_EQ(dos::path_stays_inside(r.path, r.folder, false), r.entry) << r.path << " in " << r.folder;
        EXPECT_EQ(dos::path_stays_inside(r.path, r.folder, true), r.content) << r.path << " in " << r.folder;
    }
}

}  // namespace
