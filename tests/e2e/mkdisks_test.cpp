// The disk builder: its refusals, the install description read back by the
// installer's own reader, the disk identity files and the archives as unzip
// lists and unpacks them.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install/flow/flow.h"
#include "platform/host.h"
#include "platform/host/process.h"
#include "tests/e2e/e2e_support.h"

namespace fs = std::filesystem;
using e2e::noise;

namespace {

// Result of one finished command. The status stays -1 when no normal exit was seen, which no
// expected status in these tests matches. The DOSBox helper fills in the status and the output and
// leaves error_output empty.
struct command_result {
    int status = -1;
    std::string output;
    std::string error_output;
};

// Runs a shell command with its output kept in the machine's folder.
command_result run_command(const e2e::temp_machine& m, const std::string& command) {
    // Static, so the number runs on across the tests of one process: the first run writes
    // cmd.out.1 and cmd.err.1, the next cmd.out.2 and cmd.err.2. A later run in the same machine
    // therefore keeps the earlier captures.
    static int run_number = 0;
    std::string out = "cmd.out." + std::to_string(++run_number);
    std::string err = "cmd.err." + std::to_string(run_number);
    // The text goes through the shell with the redirections appended. That is why a caller can put
    // an environment assignment in front of the program, as mtools() does. In a line of several
    // commands the redirections would apply to the last one.
    int status = std::system((command + " >" + m.path(out) + " 2>" + m.path(err)).c_str());
    command_result r;
    // std::system returns a wait status, not an exit code, so exit code 1 has to be unpacked
    // before the tests can compare it with 1. An end by signal, or a failure to start the shell,
    // becomes -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = m.read(out);
    r.error_output = m.read(err);
    return r;
}


// Builds CRLF text whose lines differ just in their number: text_file("EGA driver", 50) runs from
// "EGA driver 0" to "EGA driver 49". The repetition lets deflate shrink it, which the zipinfo
// check on the compression method relies on. A repeat of 0 gives an empty string.
std::string text_file(const std::string& line, int repeat) {
    std::string text;
    for (int i = 0; i < repeat; ++i) text += line + " " + std::to_string(i) + "\r\n";
    return text;
}

// The product folder, by host name (some in lower case, as a host folder may have them).
const std::vector<std::pair<std::string, std::string>>& product_files() {
    // Built once and shared, so the bytes that SetUp writes are the bytes that product_bytes
    // measures. The names are matched with their exact case. TULO.INI must stay the second entry,
    // because the test of the notes restores it by index.
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"kernel.exe", noise(3000, 7)},
        {"TULO.INI", "[system]\r\nkeyboard = KEYBOARD.DRV\r\n[trv]\r\nversion = 1.6\r\n"},
        {"SYSTEM/QFORMS/DEFAULT.INI", "[system]\r\nkeyboard = KEYBOARD.DRV\r\n"},
        {"TRV.EXE", noise(5000, 11)},
        {"TRV.RES", text_file("resource line", 400)},
        {"system/vga.drv", text_file("VGA driver", 100)},
        {"SYSTEM/EGA.DRV", text_file("EGA driver", 50)},
        {"SYSTEM/MOUSE.DRV", ""},
        {"SYSTEM/KEYBOARD.DRV", text_file("keyboard driver", 30)},
        {"DATA/DEEP/BLOB.DAT", noise(70000, 3)},
    };
    return files;
}

std::string base_layout() {
    return "; a small product on three disks\n"
           "[product]\n"
           "name = Tarsivo\nversion = 1.6\nversion key = version\nversion section = trv\n"
           "directory = \\TARSIVO\nsuggested directory = \\TARSIVO2\nsuite directory = \\ZELWYN\n"
           "batch file = TRV.BAT\ntime = 15 minutes\nstate files = STATE\\*.STA\nstartup = TRV\n"
           "phone = 1-800-555-0142\nphone abroad = 1-703-555-0187\nfiles = 30\nbuffers = 20\n"
           "[disk]\nname = Install Disk 1\ncapacity = 1000000\n"
           "file = KERNEL.EXE\nfile = *\n"
           "[disk]\nname = Install Disk 2\ncapacity = 1000000\n"
           "archive = TRVAPP.EXE\nfile = TRV.EXE\nfile = trv.res\n"
           "archive = DATA.EXE\nfile = DATA\n"
           "[disk]\nname = Install Disk 3\ncapacity = 1000000\n"
           "file = SYSTEM\\*.DRV\n"
           "[set video drivers]\narchive = DISK3.EXE\ntime = 3 minutes\n"
           "file = SYSTEM\\VGA.DRV\nfile = system/ega.drv\n"
           "[set mouse drivers]\narchive = DISK3.EXE\nrequired bytes = 40000\ntime = 1 minute\n"
           "file = SYSTEM\\MOUSE.DRV\n"
           "[set suite]\narchive = TRVAPP.EXE\ntime = 6 minutes\nfile = TRV.EXE\nfile = TRV.RES\n"
           "[set sixth]\narchive = DISK3.EXE\ntime = 1 minute\nfile = SYSTEM\\KEYBOARD.DRV\n"
           "[delete]\nSYSTEM\\OLDCOMM.DRV\nSTATE\\TEMP.STA\n"
           "[rename]\nADDRESS.BK = ADDRESS.BAK\nOLD\\A.DAT = NEW\\A.DAT\n"
           "[keep]\nSTATE\\ACCOUNT.STA\n"
           "[config.sys block]\nOLDTSR\n"
           "[autoexec.bat block]\nOLDMENU\nDOSKEY /X\n";
}

struct mkdisks_test : ::testing::Test {
    e2e::temp_machine m;

    void SetUp() override {
        for (const auto& [name, content] : product_files()) m.write("product/" + name, content);
        m.write("INSTALL.BIN", "installer stand-in\n");
        m.write("BOOTMEND.BIN", "bootmend stand-in\n");
        // The stub is noise rather than a program. It gives the archives a recognisable beginning
        // of 1500 bytes to compare, and being longer than the DOS stub it also lets the image test
        // tell the two apart by size.
        m.write("STUB.BIN", noise(1500, 5));
    }

    // Writes the layout to a file named "layout", the name that the expected messages carry in
    // front of the line number, and runs the builder in folder mode. An empty out means the
    // machine's "disks" folder, where disk_listing and disk_bytes look.
    command_result build(const std::string& layout, const std::string& out = "") {
        m.write("layout", layout);
        return run_command(m, std::string(MKDISKS_PROGRAM) + " --layout " + m.path("layout") +
                                  " --product " + m.path("product") + " --sfx " +
                                  m.path("STUB.BIN") + " --install " + m.path("INSTALL.BIN") +
                                  " --bootmend " + m.path("BOOTMEND.BIN") + " --out " +
                                  (out.empty() ? m.path("disks") : out));
    }

    // Returns a set, because a directory iterator gives names in no particular order. A disk
    // folder that does not exist makes the iterator throw, which fails the test instead of giving
    // an empty list.
    std::set<std::string> disk_listing(int disk) const {
        std::set<std::string> names;
        for (const auto& entry :
             fs::directory_iterator(m.path("disks/disk" + std::to_string(disk))))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Adds up plain file sizes without rounding to clusters. This is how folder mode counts a disk
    // against its capacity, while images count whole 512-byte clusters.
    uint64_t disk_bytes(int disk) const {
        uint64_t total = 0;
        for (const auto& entry :
             fs::directory_iterator(m.path("disks/disk" + std::to_string(disk))))
            total += entry.file_size();
        return total;
    }
};

// Replaces the first occurrence and no other. In the base layout "file = TRV.EXE\n" therefore
// changes the archive of disk 2 and leaves the suite set alone, and "directory = \TARSIVO" hits
// the product directory that comes before the suggested one. Text that is not found is reported as
// a failure and the input comes back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // std::string::replace throws when its position lies past the end, so the failure already
    // reported above must not reach it.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Runs the builder once for each broken layout or product folder. A refusal means status 1, a
// message naming the cause, nothing on standard output and no disks folder.
TEST_F(mkdisks_test, refuses_a_layout_naming_its_cause_and_writes_nothing) {
    struct refusal {
        const char* name;
        // An empty "from" leaves the layout as it is, for cases where the product folder is at
        // fault. An empty "to" deletes the text found.
        std::string from, to;  // changes the base layout
        // Its letter case counts: SYSTEM/VGA.DRV must become a second file beside system/vga.drv,
        // so that case needs a host file system that tells upper and lower case apart.
        std::string product_file;  // an extra host file in the product folder
        std::string message;
    };
    const std::string base = base_layout();
    // Cuts out the text from [product] up to the first [disk]. One case deletes this part, and
    // another keeps nothing but it.
    const std::string product_section =
        base.substr(base.find("[product]"), base.find("[disk]") - base.find("[product]"));
    std::string delete_many = "[delete]\n";
    // Makes 65 names, F0.DAT to F64.DAT. They take the place of the section heading, so the two
    // entries of the base layout still follow and the list holds 67, above the limit of 64.
    for (int i = 0; i < 65; ++i) delete_many += "F" + std::to_string(i) + ".DAT\n";
    // Cases are told apart by what they edit. "archive = DISK3.EXE\ntime = 1 minute\n" matches
    // just the sixth set, for example, because the mouse set has a "required bytes" line between
    // the two and the video set takes 3 minutes.
    const refusal cases[] = {
        {"set file not in the product", "file = SYSTEM\\MOUSE.DRV\n", "file = SYSTEM\\NOPE.DRV\n",
         "",
         "file set mouse drivers names SYSTEM\\NOPE.DRV, which archive DISK3.EXE does not hold"},
        {"set file in another archive", "file = SYSTEM\\KEYBOARD.DRV\n", "file = TULO.INI\n", "",
         "file set sixth names TULO.INI, which archive DISK3.EXE does not hold"},
        {"set archive that no disk holds", "archive = DISK3.EXE\ntime = 1 minute\n",
         "archive = DISK9.EXE\ntime = 1 minute\n", "",
         "file set sixth names archive DISK9.EXE, which no disk holds"},
        {"long name in an archive", "file = KERNEL.EXE\n", "file = KERNELFILE.EXE\n", "",
         "file 'KERNELFILE.EXE' is not a DOS name"},
        {"pattern that takes nothing", "file = SYSTEM\\*.DRV\n", "file = SYSTEM\\*.XYZ\n", "",
         "archive DISK3.EXE names SYSTEM\\*.XYZ, which the product folder does not hold"},
        {"two archives take the rest", "file = TRV.EXE\n", "file = *\n", "",
         "archives DISK1.EXE and TRVAPP.EXE both take the rest of the product (*)"},
        {"long product name under a folder", "", "", "DATA/Read Me.txt",
         "archive DATA.EXE: product file DATA/Read Me.txt has a name that is not a DOS name"},
        {"long product name left to the rest", "", "", "notes.text",
         "archive DISK1.EXE: product file notes.text has a name that is not a DOS name"},
        {"two host names, one DOS name", "", "", "SYSTEM/VGA.DRV", "has the same DOS name as"},
        {"device name", "file = TRV.EXE\n", "file = CON.EXE\n", "",
         "file 'CON.EXE' holds the device name CON, which DOS opens as a device whatever the "
         "extension"},
        {"device name as a folder in the keep list", "STATE\\ACCOUNT.STA\n", "AUX\\ACCOUNT.STA\n",
         "", "file 'AUX\\ACCOUNT.STA' holds the device name AUX"},
        {"device name of an archive", "archive = DATA.EXE", "archive = LPT1.EXE", "",
         "archive 'LPT1.EXE' holds the device name LPT1"},
        {"device name of the batch file", "batch file = TRV.BAT", "batch file = nul.bat", "",
         "'batch file' 'nul.bat' holds the device name NUL"},
        {"device name of a directory", "suite directory = \\ZELWYN",
         "suite directory = \\ZELWYN\\CLOCK$", "",
         "'suite directory' '\\ZELWYN\\CLOCK$' holds the device name CLOCK$"},
        {"device name among the product files", "", "", "DATA/com1.txt",
         "archive DATA.EXE: product file DATA/com1.txt holds the device name COM1"},
        {"product key missing", "phone = 1-800-555-0142\n", "", "",
         "layout:2: [product] has no 'phone'"},
        {"files missing", "files = 30\n", "", "", "layout:2: [product] has no 'files'"},
        {"no product section", product_section, "", "", "layout: the layout has no [product]"},
        {"no disk", base, "; only the product\n" + product_section, "",
         "layout: the layout has no [disk]"},
        {"archive not a program", "archive = DATA.EXE", "archive = DATA.ZIP", "",
         "archive 'DATA.ZIP' is not a DOS program name"},
        {"parent folder in the delete list", "SYSTEM\\OLDCOMM.DRV\n", "..\\AUTOEXEC.BAT\n", "",
         "file '..\\AUTOEXEC.BAT' is not a DOS name"},
        {"drive in the keep list", "STATE\\ACCOUNT.STA\n", "C:\\ACCOUNT.STA\n", "",
         "file 'C:\\ACCOUNT.STA' is not a DOS name"},
        {"root in the rename list", "ADDRESS.BK = ADDRESS.BAK", "ADDRESS.BK = \\ADDRESS.BAK", "",
         "rename '\\ADDRESS.BAK' is not a DOS name"},
        {"three-part name in a set", "file = SYSTEM\\VGA.DRV\n", "file = SYSTEM\\VGA.DRV.OLD\n", "",
         "file 'SYSTEM\\VGA.DRV.OLD' is not a DOS name"},
        {"directory with a drive", "directory = \\TARSIVO", "directory = C:\\TARSIVO", "",
         "'directory' 'C:\\TARSIVO' is not a DOS directory"},
        {"END in a block list", "OLDTSR\n", "end\n", "", "the name reads END, which ends a list"},
        {"delete list beyond 64", "[delete]\n", delete_many, "",
         "the list holds more than 64 entries"},
        {"archive name missing in the product", "file = DATA\n", "file = DATA2\n", "",
         "archive DATA.EXE names DATA2, which the product folder does not hold"},
        {"disk without capacity", "name = Install Disk 2\ncapacity = 1000000\n",
         "name = Install Disk 2\n", "", "the disk has no 'capacity'"},
        {"unknown key", "files = 30\n", "file = 30\n", "", "unknown key 'file' in [product]"},
        {"text beyond its field", "phone = 1-800-555-0142", "phone = " + std::string(96, '5'), "",
         "'phone' is longer than 95 characters"},
        {"disk without a name", "name = Install Disk 3\n", "", "", "the disk has no 'name'"},
    };
    for (const refusal& c : cases) {
        // A folder left by a case that wrongly succeeded would otherwise make the following cases
        // fail as well.
        fs::remove_all(m.path("disks"));
        if (!c.product_file.empty()) m.write("product/" + c.product_file, "x");
        std::string layout = c.from.empty() ? base_layout() : replaced(base_layout(), c.from, c.to);
        command_result r = build(layout);
        // Removed before the checks, because the next case builds from the same product folder and
        // would be refused for this file instead of its own cause.
        if (!c.product_file.empty()) fs::remove(m.path("product/" + c.product_file));
        // Status 1 stands for a refused build. Wrong command-line options give 2, as the test of
        // the options shows.
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_TRUE(e2e::contains(r.error_output, "mkdisks: ")) << c.name;
        // Searched for apart from the "mkdisks: " prefix, because a message about a layout line
        // has the layout's name and line number in between.
        EXPECT_TRUE(e2e::contains(r.error_output, c.message)) << c.name << "\n" << r.error_output;
        EXPECT_FALSE(m.exists("disks")) << c.name;
        // The line is the one to look at, never a line 0; nothing on standard output.
        EXPECT_FALSE(e2e::contains(r.error_output, ":0:")) << c.name << "\n" << r.error_output;
        EXPECT_EQ(r.output, "") << c.name;
    }
}

// Puts one link at a time into the product folder and expects a refusal, whether the entry reaches
// it through a folder, through *, through a pattern or by its exact name.
TEST_F(mkdisks_test, refuses_a_symbolic_link_anywhere_an_entry_takes_by_its_own_name) {
    struct link_case {
        const char* name;
        // The target is the text stored in the link and is resolved from the link's own folder.
        // From product/SYSTEM/QFORMS, "../../../outside.txt" leads to outside.txt in the machine's
        // folder. The targets are chosen so that none occurs in the expected message, or the check
        // that the target is not named would fail.
        std::string link, target;  // a link in the product folder, by host name
        std::string from, to;      // changes the base layout
        std::string message;
    };
    // Real files outside the product, so that a builder that followed the links would find
    // something to pack and the case would fail by succeeding.
    m.write("outside.txt", "not the product's\n");
    fs::create_directories(m.path("outside-folder"));
    m.write("outside-folder/SECRET.DAT", "not the product's either\n");
    const std::string product = m.path("product");
    // The last case has a name that is no DOS name and is a link as well. It expects the message
    // about the link, so that check has to come before the one on the name.
    const link_case cases[] = {
        {"file link inside a folder entry", "DATA/LINK.DAT", "/etc/passwd", "", "",
         "archive DATA.EXE: product file DATA/LINK.DAT is a symbolic link"},
        {"folder link inside a folder entry", "DATA/SUBLINK", "../SYSTEM", "", "",
         "archive DATA.EXE: product file DATA/SUBLINK is a symbolic link"},
        {"link out of the product under *", "ESCAPE.TXT", "../outside.txt", "", "",
         "archive DISK1.EXE: product file ESCAPE.TXT is a symbolic link"},
        {"deep link under *", "SYSTEM/QFORMS/OLD.INI", "../../../outside.txt", "", "",
         "archive DISK1.EXE: product file SYSTEM/QFORMS/OLD.INI is a symbolic link"},
        {"dangling link under a pattern", "SYSTEM/GONE.DRV", "NOWHERE.DRV", "", "",
         "archive DISK3.EXE: product file SYSTEM/GONE.DRV is a symbolic link"},
        {"file link named by its entry", "TRVLINK.EXE", "TRV.EXE", "file = trv.res\n",
         "file = trv.res\nfile = TRVLINK.EXE\n",
         "archive TRVAPP.EXE: product file TRVLINK.EXE is a symbolic link"},
        {"folder link named by its entry", "DATALINK", "../outside-folder", "file = DATA\n",
         "file = DATA\nfile = DATALINK\n",
         "archive DATA.EXE: product file DATALINK is a symbolic link"},
        {"link with a long name in a folder entry", "DATA/DEEP/Link To Data", "BLOB.DAT", "", "",
         "archive DATA.EXE: product file DATA/DEEP/Link To Data is a symbolic link"},
    };
    for (const link_case& c : cases) {
        fs::remove_all(m.path("disks"));
        // create_symlink does not look at its target, which is what makes the dangling link to
        // NOWHERE.DRV possible.
        fs::create_symlink(c.target, product + "/" + c.link);
        std::string layout = c.from.empty() ? base_layout() : replaced(base_layout(), c.from, c.to);
        command_result r = build(layout);
        // Removes the link itself and not what it points to, so the product folder is whole again
        // for the next case.
        fs::remove(product + "/" + c.link);
        EXPECT_EQ(r.status, 1) << c.name;
        // Here the message must follow the prefix directly: these refusals speak of a product file
        // and carry no layout line.
        EXPECT_TRUE(e2e::contains(r.error_output, "mkdisks: " + c.message))
            << c.name << "\n" << r.error_output;
        // Named as the product has it, never by where it points.
        EXPECT_FALSE(e2e::contains(r.error_output, c.target)) << c.name << "\n" << r.error_output;
        EXPECT_FALSE(m.exists("disks")) << c.name;
        EXPECT_EQ(r.output, "") << c.name;
    }
}

// The completion text names the command "TRV" whatever the layout says.
TEST_F(mkdisks_test, a_note_tells_of_a_batch_file_that_the_completion_text_does_not_name) {
    // The note gives the batch file in upper case, and the same text is expected for "PELMO.BAT"
    // and "pelmo.bat". The name is thus compared and shown without regard to the case used in the
    // layout.
    const std::string note = "mkdisks: note: batch file PELMO.BAT: the installer's completion text tells the "
                             "user to type \"TRV\" to start the product, which only batch file = TRV.BAT "
                             "makes true\n";
    struct batch_case {
        const char* batch;
        bool noted;
    } cases[] = {{"TRV.BAT", false}, {"trv.bat", false}, {"PELMO.BAT", true}, {"pelmo.bat", true}};
    for (const batch_case& c : cases) {
        SCOPED_TRACE(c.batch);
        fs::remove_all(m.path("disks"));
        std::string layout = base_layout();
        // 20 is the length of "batch file = TRV.BAT": 13 characters up to the name and 7 for the
        // name. If that line of the base layout changes, the count must change with it.
        layout.replace(layout.find("batch file = TRV.BAT"), 20, std::string("batch file = ") + c.batch);
        command_result r = build(layout);
        // A note is advice: the build still succeeds.
        EXPECT_EQ(r.status, 0) << r.error_output;
        EXPECT_EQ(e2e::contains(r.error_output, note), c.noted) << r.error_output;
        // Looks for a piece of the note as well, so that a note in slightly different words would
        // still be caught for the two names that should give none.
        EXPECT_EQ(e2e::contains(r.error_output, "TRV\""), c.noted) << r.error_output;
    }
}

// Varies TULO.INI and checks which notes the builder prints about it. The disks are written in
// each of these cases, because notes do not refuse a build.
TEST_F(mkdisks_test, notes_tell_of_a_missing_tulo_ini_and_of_drivers_the_disks_do_not_ship) {
    struct note_case {
        const char* name;
        bool has_tulo_ini;
        std::string tulo_ini;
        std::string extra_file;            // an extra product file under SYSTEM
        // The number and the order are both checked; each text has to be contained in its note and
        // need not be the whole line.
        std::vector<std::string> notes;    // each a note line's text, in order
    };
    const std::string sets_ship =
        "which no driver file set holds: the installer's driver check calls it unknown";
    const note_case cases[] = {
        {"every driver shipped", true,
         "[system]\r\nkeyboard = KEYBOARD.DRV\r\n[ui]\r\ngeneric = vga.drv\r\n", "", {}},
        {"no TULO.INI", false, "", "",
         {"the product has no TULO.INI; without it the installer cannot recognise an installed "
          "copy"}},
        {"a driver that the product lacks", true,
         "[system]\r\nkeyboard = KEYBOARD.DRV\r\n[ui]\r\ngeneric = SVGA.DRV\r\n", "",
         {"TULO.INI line 4 names driver SVGA.DRV, which the product does not hold as "
          "SYSTEM\\SVGA.DRV"}},
        {"each driver key", true,
         "[SYSTEM]\nserial=COMM.DRV\nKEYBOARD = KEYBOARD.DRV\n[ui]\nspecific = LASER.PRN\n"
         "[trv]\nDriver = lost.drv\n", "",
         {"TULO.INI line 2 names driver COMM.DRV, which the product does not hold as "
          "SYSTEM\\COMM.DRV",
          "TULO.INI line 5 names driver LASER.PRN, which the product does not hold",
          "TULO.INI line 7 names driver LOST.DRV, which the product does not hold"}},
        {"keys that name no driver", true,
         "driver = BEFORE.DRV\r\n[ui]\r\nkeyboard = A.DRV\r\nserial = B.DRV\r\n"
         "[system]\r\nkeyboardType = C.DRV\r\ndrivers = D.DRV\r\ngeneric = E.DRV\r\n"
         ";driver = F.DRV\r\n",
         "", {}},
        {"a driver in the product but in no driver set", true,
         "[system]\r\nkeyboard = KEYBOARD.DRV\r\ndriver = EXTRA.DRV\r\n", "SYSTEM/EXTRA.DRV",
         {"TULO.INI line 3 names driver EXTRA.DRV, " + sets_ship}},
        {"nothing read past Ctrl-Z", true, "[ui]\r\ngeneric = VGA.DRV\r\n\x1a[ui]\r\ngeneric = X.DRV\r\n",
         "", {}},
    };
    for (const note_case& c : cases) {
        fs::remove_all(m.path("disks"));
        // Deleted first, so that the case without a TULO.INI does not find the one from SetUp or
        // from the case before.
        fs::remove(m.path("product/TULO.INI"));
        if (c.has_tulo_ini) m.write("product/TULO.INI", c.tulo_ini);
        if (!c.extra_file.empty()) m.write("product/" + c.extra_file, "driver");
        command_result r = build(base_layout());
        // Without this, EXTRA.DRV would still be in the product for the cases that follow.
        if (!c.extra_file.empty()) fs::remove(m.path("product/" + c.extra_file));
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.error_output;
        EXPECT_TRUE(m.exists("disks/disk1/INSTALL.INI")) << c.name;
        std::vector<std::string> notes;
        std::istringstream lines(r.error_output);
        for (std::string line; std::getline(lines, line);) {
            const std::string prefix = "mkdisks: note: ";
            // Notes about files that are in no archive concern another matter and are left out.
            // The prefix is cut off, so the comparison starts at the text of the note.
            if (line.compare(0, prefix.size(), prefix) == 0 && !e2e::contains(line, "in no archive"))
                notes.push_back(line.substr(prefix.size()));
        }
        EXPECT_EQ(notes.size(), c.notes.size()) << c.name << "\n" << r.error_output;
        // The loop below indexes both lists with one counter, so unequal lengths must not reach
        // it. The remaining cases still run.
        if (notes.size() != c.notes.size()) continue;
        for (std::size_t i = 0; i < notes.size(); ++i)
            EXPECT_TRUE(e2e::contains(notes[i], c.notes[i])) << c.name << "\n" << notes[i];
    }
    m.write("product/TULO.INI", product_files()[1].second);
}

// The arguments name files such as L and P that the test does not create. The expected complaint
// is about the options and not about those files, so the options have to be checked first.
TEST_F(mkdisks_test, options_are_checked_before_anything_is_read) {
    struct option_case {
        const char* name;
        std::string arguments;
        int status;
        std::string output, error_output;  // parts of each; empty: nothing at all
    };
    // An empty part means that the text itself must be empty. A plain search for an empty string
    // would succeed in whatever text it was given and check nothing.
    auto matches = [](const std::string& text, const std::string& part) {
        return part.empty() ? text.empty() : e2e::contains(text, part);
    };
    // Wrong usage gives status 2, apart from the 1 of a refused layout. With several options
    // missing the first one is named: no arguments at all complain about --layout.
    const option_case cases[] = {
        {"help", "--help", 0, "Usage: mkdisks --layout FILE", ""},
        {"short help", "-h", 0, "Exit status: 0 the disks were written", ""},
        {"version", "--version", 0, "mkdisks 1.0", ""},
        {"nothing", "", 2, "", "mkdisks: --layout is missing"},
        {"unknown", "--layout L --bogus", 2, "", "mkdisks: unknown argument --bogus"},
        {"value missing", "--layout", 2, "", "mkdisks: --layout needs a value"},
        {"one missing", "--layout L --product P --sfx S --install I --out O", 2, "",
         "mkdisks: --bootmend is missing"},
    };
    for (const option_case& c : cases) {
        command_result r = run_command(m, std::string(MKDISKS_PROGRAM) + " " + c.arguments);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_TRUE(matches(r.output, c.output)) << c.name << "\n" << r.output;
        EXPECT_TRUE(matches(r.error_output, c.error_output)) << c.name << "\n" << r.error_output;
    }
}

// Measures disk 2 with room to spare, then builds it again with exactly that capacity and with one
// byte less.
TEST_F(mkdisks_test, a_disk_holds_exactly_its_capacity_and_not_a_byte_more) {
    ASSERT_EQ(build(base_layout()).status, 0);
    // The measured size stays valid when the capacity is edited, because disk 2 holds VERSION.ID
    // and two archives, and the capacity goes into none of them.
    uint64_t used = disk_bytes(2);
    std::string exact = "name = Install Disk 2\ncapacity = " + std::to_string(used) + "\n";
    std::string short_by_one =
        "name = Install Disk 2\ncapacity = " + std::to_string(used - 1) + "\n";
    // The name line is part of the search text because the capacity line is the same for the three
    // disks. Searching for the capacity alone would change disk 1.
    const std::string disk2 = "name = Install Disk 2\ncapacity = 1000000\n";

    command_result fits = build(replaced(base_layout(), disk2, exact));
    EXPECT_EQ(fits.status, 0) << fits.error_output;

    // Read after the build that fitted and compared after the refused one, to show that a refusal
    // does not touch disks already there.
    std::string before = m.read("disks/disk2/TRVAPP.EXE");
    command_result over = build(replaced(base_layout(), disk2, short_by_one));
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.output, "");  // no summary of disk 1, which fitted
    EXPECT_TRUE(e2e::contains(over.error_output,
                              "disk 2 (Install Disk 2) needs " + std::to_string(used) +
                                  " bytes, more than its capacity of " + std::to_string(used - 1)))
        << over.error_output;
    // The refused build left the earlier disks as they were.
    EXPECT_EQ(m.read("disks/disk2/TRVAPP.EXE"), before);

    // Disks that cannot be written: no summary either.
    command_result unwritable = build(base_layout(), m.path("STUB.BIN") + "/disks");
    // STUB.BIN is a plain file, so no folder can be made beneath it. That makes the write fail
    // without depending on permissions, which would not stop a test run as root.
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_TRUE(e2e::contains(unwritable.error_output, "mkdisks: cannot make a folder in"))
        << unwritable.error_output;
    EXPECT_EQ(unwritable.output, "");
    // The first 22 characters are exactly "disk1: Install Disk 1:", 7 up to the name and 15 for
    // the name with its colon. It shows that a successful build does print the summary that the
    // failed ones must leave out.
    EXPECT_EQ(fits.output.substr(0, 22), "disk1: Install Disk 1:");
}

// The space expected for the named files, with each size rounded up to a multiple of 2048.
// SYSTEM/EGA.DRV has 740 bytes and counts 2048, while the empty SYSTEM/MOUSE.DRV counts 0. Names
// must match product_files exactly, because an unknown one adds nothing and gives no error.
uint32_t product_bytes(std::initializer_list<const char*> names) {
    uint32_t total = 0;
    for (const char* name : names)
        for (const auto& [host, content] : product_files())
            if (host == name) total += static_cast<uint32_t>((content.size() + 2047) / 2048 * 2048);
    return total;
}

// Builds the disks, mounts disk 1 as drive A: and lets the installer's own parser read
// INSTALL.INI. Writer and reader are thereby held to the same format, field by field.
TEST_F(mkdisks_test, the_install_description_reads_back_through_the_installer) {
    // A text of 95 characters, the most that its field holds.
    const std::string longest_phone(95, '7');
    // 95 characters must survive whole; the test of the refusals shows that 96 are turned away.
    command_result r = build(replaced(base_layout(), "phone abroad = 1-703-555-0187",
                                      "phone abroad = " + longest_phone));
    ASSERT_EQ(r.status, 0) << r.error_output;
    std::string error;
    // Drive A: has to be set up before the file is opened, because open_file is given a DOS path
    // that means something only through this table.
    ASSERT_EQ(host::load_machine_text("[drives]\nA = disks/disk1\n", m.root.c_str(), &error), 0)
        << error;
    dos::unique_file f(dos::open_file("A:\\INSTALL.INI", "r"));
    ASSERT_TRUE(f);
    product_settings s;
    char message[160] = {};
    ASSERT_EQ(parse_install_description(f.get(), &s, message, sizeof message), 0) << message;

    // Pairs the text fields of the settings with the values of the base layout, except for the
    // longer phone number set above.
    const std::vector<std::pair<const char*, std::string>> texts = {
        {s.name, "Tarsivo"},          {s.version, "1.6"},           {s.version_key, "version"},
        {s.version_section, "trv"},   {s.product_dir, "\\TARSIVO"}, {s.suggested_dir, "\\TARSIVO2"},
        {s.suite_dir, "\\ZELWYN"},    {s.batch_name, "TRV.BAT"},    {s.time_text, "15 minutes"},
        {s.state_pattern, "STATE\\*.STA"}, {s.startup_program, "TRV"},
        {s.phone, "1-800-555-0142"},  {s.phone_abroad, longest_phone}};
    for (const auto& [field, expected] : texts) EXPECT_EQ(std::string(field), expected);
    uint32_t all = product_bytes({"kernel.exe", "TULO.INI", "SYSTEM/QFORMS/DEFAULT.INI", "TRV.EXE",
                                  "TRV.RES", "system/vga.drv", "SYSTEM/EGA.DRV", "SYSTEM/MOUSE.DRV",
                                  "SYSTEM/KEYBOARD.DRV", "DATA/DEEP/BLOB.DAT"});
    // The reader adds 198656 bytes to the figure in the description, and the same amount turns up
    // in each file set below.
    EXPECT_EQ(static_cast<uint32_t>(s.required_bytes), all + 198656u);
    EXPECT_EQ(s.min_files, 30);
    EXPECT_EQ(s.min_buffers, 20);

    std::vector<std::pair<std::string, int>> archives;
    // The disk number counts from 0, so DISK3.EXE on the third disk gives 2.
    for (const archive_entry& a : s.archives) archives.emplace_back(a.name, a.disk);
    EXPECT_EQ(archives,
              (std::vector<std::pair<std::string, int>>{
                  {"DISK1.EXE", 0}, {"TRVAPP.EXE", 1}, {"DATA.EXE", 1}, {"DISK3.EXE", 2}}));
    using names = std::vector<std::string>;
    EXPECT_EQ(s.disk_names, (names{"Install Disk 1", "Install Disk 2", "Install Disk 3"}));
    EXPECT_EQ(s.delete_list, (names{"SYSTEM\\OLDCOMM.DRV", "STATE\\TEMP.STA"}));
    // One flat list in which old and new names alternate: entries 0 and 1 are the first rename,
    // entries 2 and 3 the second.
    EXPECT_EQ(s.rename_list, (names{"ADDRESS.BK", "ADDRESS.BAK", "OLD\\A.DAT", "NEW\\A.DAT"}));
    EXPECT_EQ(s.keep_list, (names{"STATE\\ACCOUNT.STA"}));
    EXPECT_EQ(s.config_block_list, (names{"OLDTSR"}));
    EXPECT_EQ(s.autoexec_block_list, (names{"OLDMENU", "DOSKEY /X"}));

    // What one file set should read back as, including the sets that the layout does not mention.
    struct set_case {
        int index;
        // An index into the archive list from 0, so 3 is DISK3.EXE. A set missing from the layout
        // also reads 0, which is the index of DISK1.EXE too; its empty file list is what tells the
        // two apart.
        int archive;
        uint32_t required;  // before the allowance the reader adds
        const char* time;
        names files;
    };
    // The video set sums its drivers: 1490 and 740 bytes round up to 2048 each, so 4096. The mouse
    // set's one file is empty and would give 0, and the 40000 stated in the layout is used. The
    // layout's "system/ega.drv" comes back in upper case with a backslash.
    const set_case sets[] = {
        {set_video_drivers,
         3,
         product_bytes({"system/vga.drv", "SYSTEM/EGA.DRV"}),
         "3 minutes",
         {"SYSTEM\\VGA.DRV", "SYSTEM\\EGA.DRV"}},
        {set_printer_drivers, 0, 0, "", {}},
        {set_mouse_drivers, 3, 40000, "1 minute", {"SYSTEM\\MOUSE.DRV"}},
        {set_suite, 1, product_bytes({"TRV.EXE", "TRV.RES"}), "6 minutes", {"TRV.EXE", "TRV.RES"}},
        {set_fifth, 0, 0, "", {}},
        {set_sixth,
         3,
         product_bytes({"SYSTEM/KEYBOARD.DRV"}),
         "1 minute",
         {"SYSTEM\\KEYBOARD.DRV"}},
    };
    for (const set_case& c : sets) {
        const file_set& set = s.sets[c.index];
        EXPECT_EQ(set.archive_index, c.archive) << c.index;
        // For the video set this is 4096 + 198656 = 202752. Sets that the layout leaves out also
        // carry the addition, on top of 0.
        EXPECT_EQ(static_cast<uint32_t>(set.required_bytes), c.required + 198656u) << c.index;
        EXPECT_EQ(std::string(set.time_text), c.time) << c.index;
        EXPECT_EQ(set.names, c.files) << c.index;
        EXPECT_EQ(set.count, static_cast<int16_t>(c.files.size())) << c.index;
    }
    // "SYSTEM\KEYBOARD.DRV" has 19 characters and is the longest name in the sets.
    EXPECT_EQ(s.longest_set_name, static_cast<int16_t>(std::string("SYSTEM\\KEYBOARD.DRV").size()));
}

// Checks the complete listing of each disk folder, so an extra file fails just as a missing one
// does.
TEST_F(mkdisks_test, every_disk_carries_its_identity_and_disk_one_the_programs) {
    // The version has a space and a word in it, to show that the whole text up to the end of the
    // line reaches VERSION.ID.
    ASSERT_EQ(build(replaced(base_layout(), "version = 1.6", "version = 2.0 beta")).status, 0);
    struct disk_case {
        int disk;
        std::set<std::string> files;
        // Three CRLF lines: product name, version and the number of the disk counted from 0. The
        // folder disk1 therefore holds a 0.
        std::string version_id;
    };
    const disk_case cases[] = {
        {1, {"INSTALL.INI", "VERSION.ID", "INSTALL.EXE", "BOOTMEND.EXE", "DISK1.EXE"},
         "Tarsivo\r\n2.0 beta\r\n0\r\n"},
        {2, {"VERSION.ID", "TRVAPP.EXE", "DATA.EXE"}, "Tarsivo\r\n2.0 beta\r\n1\r\n"},
        {3, {"VERSION.ID", "DISK3.EXE"}, "Tarsivo\r\n2.0 beta\r\n2\r\n"},
    };
    for (const disk_case& c : cases) {
        EXPECT_EQ(disk_listing(c.disk), c.files) << c.disk;
        EXPECT_EQ(m.read("disks/disk" + std::to_string(c.disk) + "/VERSION.ID"), c.version_id);
    }
    EXPECT_EQ(m.read("disks/disk1/INSTALL.EXE"), m.read("INSTALL.BIN"));
    EXPECT_EQ(m.read("disks/disk1/BOOTMEND.EXE"), m.read("BOOTMEND.BIN"));
    struct stat info {};
    ASSERT_EQ(stat(m.path("disks/disk1/INSTALL.EXE").c_str(), &info), 0);
    // Comparing the bytes says nothing about the file mode, so the owner's execute permission is
    // checked separately.
    EXPECT_TRUE(info.st_mode & S_IXUSR);
}

// Reads the archive programs with the separate tools unzip and zipinfo, so the builder's ZIP
// writing is not judged by the project's own code.
TEST_F(mkdisks_test, each_archive_program_is_the_stub_and_a_zip_that_unzip_lists_and_unpacks) {
    ASSERT_EQ(build(base_layout()).status, 0);
    struct archive_case {
        std::string program;
        // The entries are expected sorted by their DOS names: kernel.exe is stored as KERNEL.EXE
        // and comes before SYSTEM and TULO.INI.
        std::vector<std::string> stored;  // in archive order
        // Runs parallel to "stored" by index. The two differ where the host name is in lower case,
        // as with system/vga.drv.
        std::vector<std::string> hosts;   // the product files they come from
    };
    const archive_case cases[] = {
        {"disk1/DISK1.EXE",
         {"KERNEL.EXE", "SYSTEM/QFORMS/DEFAULT.INI", "TULO.INI"},
         {"kernel.exe", "SYSTEM/QFORMS/DEFAULT.INI", "TULO.INI"}},
        {"disk2/TRVAPP.EXE", {"TRV.EXE", "TRV.RES"}, {"TRV.EXE", "TRV.RES"}},
        {"disk2/DATA.EXE", {"DATA/DEEP/BLOB.DAT"}, {"DATA/DEEP/BLOB.DAT"}},
        {"disk3/DISK3.EXE",
         {"SYSTEM/EGA.DRV", "SYSTEM/KEYBOARD.DRV", "SYSTEM/MOUSE.DRV", "SYSTEM/VGA.DRV"},
         {"SYSTEM/EGA.DRV", "SYSTEM/KEYBOARD.DRV", "SYSTEM/MOUSE.DRV", "system/vga.drv"}},
    };
    std::string stub = m.read("STUB.BIN");
    for (const archive_case& c : cases) {
        std::string program = m.path("disks/" + c.program);
        // The stub must stand unchanged at the very start, because that is where a program file
        // begins.
        EXPECT_EQ(m.read("disks/" + c.program).substr(0, stub.size()), stub) << c.program;

        // -Z1 prints one bare name on each line in the order of the archive's directory, so a
        // plain text comparison checks names, number and order together.
        command_result listing = run_command(m, "unzip -Z1 " + program);
        EXPECT_EQ(listing.status, 0) << c.program;
        std::string expected;
        for (const std::string& name : c.stored) expected += name + "\n";
        EXPECT_EQ(listing.output, expected) << c.program;

        // Offsets moved past the stub: unzip finds nothing to warn about.
        command_result test = run_command(m, "unzip -t " + program);
        EXPECT_EQ(test.status, 0) << c.program << "\n" << test.output << test.error_output;
        // unzip warns of extra bytes when the offsets in a ZIP take no account of what stands in
        // front of it.
        EXPECT_FALSE(e2e::contains(test.output + test.error_output, "extra bytes")) << c.program;

        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            // -p writes the unpacked bytes alone to standard output. SYSTEM/MOUSE.DRV covers the
            // entry of length zero.
            command_result content = run_command(m, "unzip -p " + program + " " + c.stored[i]);
            EXPECT_EQ(content.output, m.read("product/" + c.hosts[i])) << c.stored[i];
        }
    }
    // Text is deflated; noise that deflate cannot shrink is stored.
    struct method_case {
        std::string program, stored, method;
    };
    // In zipinfo's listing "defN" means normal deflate and "stor" means stored without
    // compression.
    const method_case methods[] = {
        {"disk2/TRVAPP.EXE", "TRV.RES", "defN"},
        {"disk2/TRVAPP.EXE", "TRV.EXE", "stor"},
        {"disk2/DATA.EXE", "DATA/DEEP/BLOB.DAT", "stor"},
        {"disk3/DISK3.EXE", "SYSTEM/VGA.DRV", "defN"},
    };
    for (const method_case& c : methods) {
        command_result info =
            run_command(m, "zipinfo " + m.path("disks/" + c.program) + " " + c.stored);
        // The blanks on both sides make the method match as a column of its own and not as part of
        // a name.
        EXPECT_TRUE(e2e::contains(info.output, " " + c.method + " ")) << c.stored << "\n"
                                                                      << info.output;
    }
}

// Builds the demo layout from the source tree, so an edit to the example that the builder or the
// reader no longer accepts shows up here.
TEST_F(mkdisks_test, the_demo_layout_builds_three_disks_that_the_reader_accepts) {
    // Copied first, because a kernel has to be added and the source tree must stay as it is.
    fs::copy(std::string(SOURCE_DIR) + "/examples/demo/product", m.path("demo"),
             fs::copy_options::recursive);
    m.write("demo/KERNEL.EXE", "kernel stand-in");
    command_result r = run_command(
        m, std::string(MKDISKS_PROGRAM) + " --layout " + SOURCE_DIR + "/examples/demo/layout" +
               " --product " + m.path("demo") + " --sfx " + m.path("STUB.BIN") + " --install " +
               m.path("INSTALL.BIN") + " --bootmend " + m.path("BOOTMEND.BIN") + " --out " +
               m.path("disks"));
    ASSERT_EQ(r.status, 0) << r.error_output;
    // Stricter than a zero status: a single note would fail the test too.
    EXPECT_EQ(r.error_output, "");  // every product file is in an archive
    std::string error;
    ASSERT_EQ(host::load_machine_text("[drives]\nA = disks/disk1\n", m.root.c_str(), &error), 0);
    dos::unique_file f(dos::open_file("A:\\INSTALL.INI", "r"));
    ASSERT_TRUE(f);
    product_settings s;
    char message[160] = {};
    ASSERT_EQ(parse_install_description(f.get(), &s, message, sizeof message), 0) << message;
    ASSERT_EQ(s.archives.size(), 3u);
    for (std::size_t i = 0; i < s.archives.size(); ++i) {
        // The demo has one archive on each disk, so archive i belongs to disk i counted from 0,
        // and its folder is named i + 1.
        EXPECT_EQ(s.archives[i].disk, static_cast<int16_t>(i));
        EXPECT_TRUE(m.exists("disks/disk" + std::to_string(i + 1) + "/" + s.archives[i].name));
    }
    EXPECT_TRUE(m.exists("disks/disk3/VERSION.ID"));
}

}  // namespace

namespace {

// Every file below a folder, by its path relative to it, with its bytes.
std::map<std::string, std::string> tree(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Folders get no entry of their own, so an empty folder does not show in the result.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        // For an empty file this stream operation sets the fail state of the target, but str()
        // still gives the empty string that belongs in the map.
        content << in.rdbuf();
        // Relative names with "/" make the keys of two trees comparable although their roots
        // differ.
        files[fs::relative(entry.path(), root).generic_string()] = content.str();
    }
    return files;
}

// The whole way in one test: real programs are built into disks, the installer runs on them
// through its screens, and the installed files are compared with the product they came from.
TEST(mkdisks_install, the_demo_product_installs_from_its_three_built_disks_and_starts) {
    e2e::temp_machine m;
    fs::copy(std::string(SOURCE_DIR) + "/examples/demo/product", m.path("product"),
             fs::copy_options::recursive);
    // The kernel goes in before the disks are built, so that it is packed, installed and finally
    // started like the rest of the product.
    m.copy_program(KERNEL_PROGRAM, "product/KERNEL.EXE");
    command_result built = run_command(
        m, std::string(MKDISKS_PROGRAM) + " --layout " + SOURCE_DIR + "/examples/demo/layout" +
               " --product " + m.path("product") + " --sfx " + SFX_PROGRAM + " --install " +
               INSTALL_PROGRAM + " --bootmend " + BOOTMEND_PROGRAM + " --out " + m.path("disks"));
    ASSERT_EQ(built.status, 0) << built.error_output;
    // Drive A: lists the three disk folders, and the two "swap" steps in the keys below move on
    // through them. The order of the folders must therefore be that of the disks.
    m.profile("[machine]\ndos = 6.22\nfloppies = 1\ncwd = A:\\\n"
              "[drives]\nA = disks/disk1, disks/disk2, disks/disk3\nC = c\n");
    m.write("c/CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n");
    m.write("c/BOOTMEND.TRV", "Complete");

    // Not installed before, no suite, drive C:, the default directory, the
    // two disk changes; then the boot-file changes, the path, the closing
    // texts, and the product starts.
    e2e::screen_run r = e2e::run_screens(
        m, "Enter Enter Enter Enter Enter swap Enter swap Enter Enter Enter Enter Enter\n");
    // The order matters: the request for disk 2 has to appear before the one for disk 3.
    EXPECT_TRUE(e2e::shows_in_order(r, {"replace it with Install Disk 2.",
                                        "replace it with Install Disk 3."}))
        << r.error_output;
    EXPECT_EQ(r.status, 0) << r.error_output;
    EXPECT_TRUE(e2e::contains(r.output, "KERNEL stand-in started")) << r.output;
    EXPECT_TRUE(e2e::contains(r.output, "Current directory: C:\\TARSIVO")) << r.output;
    // A stop here, and not just a failure, because tree() throws on a folder that does not exist.
    ASSERT_TRUE(m.exists("c/TARSIVO"));
    // Every product file arrives byte for byte; TULO.INI only gains the keys
    // that the installation writes into it afterwards.
    std::map<std::string, std::string> installed = tree(m.path("c/TARSIVO"));
    for (const auto& [name, content] : tree(m.path("product"))) {
        // Checked before the lookup below, because operator[] on a map would quietly add an empty
        // entry for a missing name.
        ASSERT_TRUE(installed.count(name)) << name;
        if (name != "TULO.INI") {
            EXPECT_EQ(installed[name], content) << name;
            continue;
        }
        // getline leaves the CR on each line, so a CRLF line must be found in the installed file
        // with its CR. Added keys do not disturb this comparison.
        std::istringstream lines(content);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(e2e::contains(installed[name], line)) << line;
    }
}

}  // namespace

// ---- Diskette images ----------------------------------------------------------------

namespace {


// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave the helper and not the test. The do/while makes a use with its semicolon a single
// statement.
#define SKIP_WITHOUT(tool)                                                                \
    do {                                                                                  \
        if (host::find_program(tool).empty()) GTEST_SKIP() << tool << " is not installed (Debian package " \
                                              "in tools/install_packages.sh)";            \
    } while (0)

// The assignment in front sets the variable for this one command, and makes mtools leave out most
// of its consistency checks on the image.
std::string mtools(const std::string& command) { return "MTOOLS_SKIP_CHECK=1 " + command; }

// A file of an image, read with mcopy.
std::string image_file(const e2e::temp_machine& m, const std::string& image,
                       const std::string& name) {
    // The final "-" sends the file to standard output, where run_command captures it. The exit
    // status is dropped, so a failed copy shows up as wrong content in the caller's comparison.
    return run_command(m, mtools("mcopy -n -i " + m.path(image) + " ::" + name + " -")).output;
}

// The names of an image's root directory as mdir lists them, upper case.
std::set<std::string> image_listing(const e2e::temp_machine& m, const std::string& image) {
    // In this bare form an entry reads like "::/DISK1.EXE". Lines without that beginning are
    // passed over, and its three characters are cut off to leave the plain name.
    command_result r = run_command(m, mtools("mdir -b -i " + m.path(image) + " ::"));
    std::set<std::string> names;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("::/", 0) == 0) names.insert(line.substr(3));
    return names;
}

std::string image_label(const e2e::temp_machine& m, const std::string& image) {
    std::string out = run_command(m, mtools("mlabel -s -i " + m.path(image) + " ::")).output;
    const std::string prefix = " Volume label is ";
    std::size_t at = out.find(prefix);
    // The text returned for a missing label is no possible label, so the comparison fails and
    // shows what mlabel said instead.
    if (at == std::string::npos) return "(none: " + out + ")";
    // Takes the rest of the output after the prefix; the line end and the blanks that pad a label
    // are trimmed from its end below.
    std::string label = out.substr(at + prefix.size());
    while (!label.empty() && (label.back() == '\n' || label.back() == ' ')) label.pop_back();
    return label;
}

// DOS commands run in DOSBox, headless, with the image as drive A: and the
// machine's folder "dos-c" as C:, so that output redirected to C: can be read.
command_result run_in_dosbox(const e2e::temp_machine& m, const std::string& image,
                             const std::vector<std::string>& commands) {
    m.make_dir("dos-c");
    // Both mounts must come before the caller's commands, which use A: and C:.
    std::vector<std::string> all = {"mount c " + m.path("dos-c"), "imgmount a " + m.path(image) + " -t floppy"};
    all.insert(all.end(), commands.begin(), commands.end());
    command_result r;
    r.status = e2e::run_in_dosbox(m, all, &r.output);
    return r;
}

// The bytes nasm makes of a source in tools/dos.
std::string assembled(const e2e::temp_machine& m, const std::string& source) {
    command_result r = run_command(m, "nasm -f bin -o " + m.path(source + ".bin") + " " +
                                          SOURCE_DIR + "/tools/dos/" + source + ".asm");
    // A failure here does not stop the test, so a caller that needs the bytes has to check that
    // they are not empty.
    EXPECT_EQ(r.status, 0) << r.error_output;
    return m.read(source + ".bin");
}

// Returns the summary line of one disk without its line end, or an empty string when the disk has
// none. The ": " after the name keeps "disk1" from matching "disk1.img".
std::string summary_field(const std::string& summary, const std::string& disk) {
    std::size_t at = summary.find(disk + ": ");
    return at == std::string::npos ? "" : summary.substr(at, summary.find('\n', at) - at);
}

// The used bytes of a summary line "diskN.img: NAME [LABEL]: USED of CAPACITY bytes (...)".
uint64_t summary_used(const std::string& line) {
    std::size_t of = line.find(" of ");
    // Searches backwards from " of ", because a line holds an earlier ": " after the image name.
    // From "disk3.img: Install Disk 3 [INSTALL D 3]: 4096 of 1457664 bytes" it picks 4096. The
    // line must have this form and the disk name must not contain " of ".
    std::size_t start = line.rfind(": ", of) + 2;
    return std::stoull(line.substr(start, of - start));
}

// Inherits the product and the folder build, so a test can make the same layout both ways and
// compare the results.
struct mkdisks_images_test : mkdisks_test {
    // Passes no --sfx, so the archives get the builder's own DOS stub; "extra" can add the option
    // back. The images go to their own folder and do not disturb "disks".
    command_result build_images(const std::string& layout, const std::string& extra = "") {
        m.write("layout", layout);
        return run_command(m, std::string(MKDISKS_PROGRAM) + " --images --layout " +
                                  m.path("layout") + " --product " + m.path("product") +
                                  " --install " + m.path("INSTALL.BIN") + " --bootmend " +
                                  m.path("BOOTMEND.BIN") + " --out " + m.path("images") + " " +
                                  extra);
    }
};

// Compares each image with the folder made from the same layout, read with mtools, and has
// fsck.fat check the file system.
TEST_F(mkdisks_images_test, images_hold_what_the_folders_hold_as_mtools_and_fsck_read_them) {
    SKIP_WITHOUT("mdir");
    SKIP_WITHOUT("fsck.fat");
    ASSERT_EQ(build(base_layout()).status, 0);
    command_result r = build_images(base_layout());
    ASSERT_EQ(r.status, 0) << r.error_output;
    EXPECT_FALSE(m.exists("images/disk1"));  // images instead of folders
    for (int disk = 1; disk <= 3; ++disk) {
        std::string image = "images/disk" + std::to_string(disk) + ".img";
        std::string folder = "disks/disk" + std::to_string(disk);
        ASSERT_TRUE(m.exists(image)) << image;
        // A 1.44 MB diskette: 2880 sectors of 512 bytes.
        EXPECT_EQ(fs::file_size(m.path(image)), 1474560u) << image;
        EXPECT_EQ(image_listing(m, image), disk_listing(disk)) << image;
        EXPECT_EQ(image_label(m, image), "INSTALL D " + std::to_string(disk)) << image;

        command_result check = run_command(m, "fsck.fat -n -v " + m.path(image));
        EXPECT_EQ(check.status, 0) << check.output << check.error_output;
        // Some words lack their first letter so that they match with a capital or a small one, as
        // in "Error" and "error".
        for (const char* complaint : {"differ", "rror", "Free cluster summary", "ree space"})
            EXPECT_FALSE(e2e::contains(check.output + check.error_output, complaint))
                << image << "\n" << check.output;

        for (const std::string& name : disk_listing(disk)) {
            std::string content = image_file(m, image, name);
            // The archives are the .EXE files other than the installer's two programs. They need
            // their own comparison because their stub differs between the two builds. The length
            // check keeps size() - 4 from wrapping around for short names.
            bool archive = name != "INSTALL.EXE" && name != "BOOTMEND.EXE" &&
                           name.size() > 4 && name.substr(name.size() - 4) == ".EXE";
            if (!archive) {
                EXPECT_EQ(content, m.read(folder + "/" + name)) << image << " " << name;
                continue;
            }
            // The same ZIP behind another stub: the same entries, offsets moved past it.
            m.write("from-image.exe", content);
            command_result listing = run_command(m, "unzip -Z1 " + m.path("from-image.exe"));
            command_result expected = run_command(m, "unzip -Z1 " + m.path(folder + "/" + name));
            EXPECT_EQ(listing.output, expected.output) << name;
            command_result test = run_command(m, "unzip -t " + m.path("from-image.exe"));
            EXPECT_EQ(test.status, 0) << name << "\n" << test.output << test.error_output;
            EXPECT_FALSE(e2e::contains(test.output + test.error_output, "extra bytes")) << name;
            // "MZ" is the signature of a DOS program, which the noise used as the stub of the
            // folder build is not meant to supply.
            EXPECT_EQ(content.substr(0, 2), "MZ") << name;
            // The DOS stub is shorter than the 1500 bytes of STUB.BIN, and the ZIP behind it is
            // the same, so the whole file must be smaller.
            EXPECT_LT(content.size(), m.read(folder + "/" + name).size()) << name;
        }
    }
    // The summary names each image, its label and what it holds, on standard output only.
    EXPECT_TRUE(e2e::contains(summary_field(r.output, "disk2.img"),
                              "disk2.img: Install Disk 2 [INSTALL D 2]: "))
        << r.output;
}

TEST_F(mkdisks_images_test, labels_come_from_the_disk_names_or_the_layout) {
    SKIP_WITHOUT("mlabel");
    struct label_case {
        std::string name, label_line, label;
    };
    // A label has at most 11 characters and a number at the end of the name is kept. "Install Disk
    // 1" is cut to "INSTALL D" plus " 1", and "Setup Disk Number 10" to "SETUP DI" plus " 10".
    // Characters such as ":" and "/" turn into blanks, and a "label" line takes precedence over
    // the name.
    const label_case rounds[][3] = {
        {{"Install Disk 1", "", "INSTALL D 1"},
         {"Disk 2", "", "DISK 2"},
         {"Tarsivo programs", "", "TARSIVO PRO"}},
        {{"Zusatz: Treiber/3", "", "ZUSATZ TR 3"},
         {"Install Disk 2", "label = disk_two\n", "DISK_TWO"},
         {"Setup Disk Number 10", "", "SETUP DI 10"}},
    };
    for (const auto& round : rounds) {
        std::string layout = base_layout();
        for (int d = 0; d < 3; ++d) {
            // The line end is part of the search text, so the label line can be put between the
            // name and the capacity, still inside the section of the right disk.
            std::string from = "name = Install Disk " + std::to_string(d + 1) + "\n";
            layout = replaced(layout, from, "name = " + round[d].name + "\n" + round[d].label_line);
        }
        fs::remove_all(m.path("images"));
        command_result r = build_images(layout);
        ASSERT_EQ(r.status, 0) << r.error_output;
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(image_label(m, "images/disk" + std::to_string(d + 1) + ".img"),
                      round[d].label)
                << round[d].name;
        }
    }
}

// The images of a good build are left in place on purpose and compared after each refusal.
TEST_F(mkdisks_images_test, refusals_are_those_of_folders_and_leave_earlier_images) {
    ASSERT_EQ(build_images(base_layout()).status, 0);
    std::string before = m.read("images/disk2.img");
    struct refusal {
        const char* name;
        std::string from, to, message;
    };
    // "INSTALLDISK2" has 12 characters, one more than a label holds. "***" leaves no character
    // that a label could use, so the builder asks for an explicit one.
    const refusal cases[] = {
        {"a long name", "file = KERNEL.EXE\n", "file = KERNELFILE.EXE\n",
         "file 'KERNELFILE.EXE' is not a DOS name"},
        {"a label too long", "name = Install Disk 2\n",
         "name = Install Disk 2\nlabel = INSTALLDISK2\n",
         "'label' 'INSTALLDISK2' is not a volume label"},
        {"a label with a dot", "name = Install Disk 2\n", "name = Install Disk 2\nlabel = D.2\n",
         "'label' 'D.2' is not a volume label"},
        {"a name without a label", "name = Install Disk 2\n", "name = ***\n",
         "disk 2 (***) gives no volume label: give it a 'label'"},
    };
    for (const refusal& c : cases) {
        command_result r = build_images(replaced(base_layout(), c.from, c.to));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_TRUE(e2e::contains(r.error_output, "mkdisks: ")) << c.name;
        EXPECT_TRUE(e2e::contains(r.error_output, c.message)) << c.name << "\n" << r.error_output;
        EXPECT_EQ(r.output, "") << c.name;
        EXPECT_EQ(m.read("images/disk2.img"), before) << c.name;
    }
}

// Finds the size of a filler file that makes disk 3 exactly full, using the excess reported by a
// refused build, and then checks that the full image is sound.
TEST_F(mkdisks_images_test, a_diskette_holds_1457664_bytes_in_whole_clusters_and_not_one_more) {
    SKIP_WITHOUT("mdir");
    SKIP_WITHOUT("fsck.fat");
    // The layout's capacity of disk 3 is far above a diskette's: the diskette counts.
    std::string big = replaced(base_layout(), "name = Install Disk 3\ncapacity = 1000000\n",
                               "name = Install Disk 3\ncapacity = 100000000\n");
    command_result r = build_images(big);
    ASSERT_EQ(r.status, 0) << r.error_output;
    std::string line = summary_field(r.output, "disk3.img");
    EXPECT_TRUE(e2e::contains(line, " of 1457664 bytes")) << r.output;
    // Each file counts in 512-byte clusters: VERSION.ID's 17 bytes take 512.
    uint64_t used = summary_used(line);
    EXPECT_EQ(used % 512, 0u) << line;

    // Fill disk 3 to its last cluster with one more stored (incompressible) driver.
    uint64_t free_bytes = 1457664 - used;
    // One cluster more than is free, so the build must be refused. The pattern SYSTEM\*.DRV takes
    // the file into DISK3.EXE without a change to the layout.
    m.write("product/SYSTEM/FILL.DRV", noise(free_bytes + 512, 17));
    r = build_images(big);
    ASSERT_EQ(r.status, 1);
    std::size_t needs = r.error_output.find("needs ");
    ASSERT_NE(needs, std::string::npos) << r.error_output;
    // The number starts 6 characters on, after "needs ". The excess covers the additional cluster
    // and whatever the ZIP entry itself costs, which the test does not have to know.
    uint64_t over = std::stoull(r.error_output.substr(needs + 6)) - 1457664;
    EXPECT_TRUE(e2e::contains(r.error_output, "more than its capacity of 1457664"))
        << r.error_output;
    EXPECT_TRUE(e2e::contains(r.error_output, "each file takes whole 512-byte clusters"))
        << r.error_output;
    EXPECT_EQ(r.output, "");

    // Stored data shrinks the archive byte for byte. With an excess of 1024, the file becomes
    // free_bytes - 512 and the archive loses exactly two clusters, which ends at 1457664.
    m.write("product/SYSTEM/FILL.DRV", noise(free_bytes + 512 - over, 17));
    r = build_images(big);
    ASSERT_EQ(r.status, 0) << r.error_output;
    EXPECT_EQ(summary_used(summary_field(r.output, "disk3.img")), 1457664u) << r.output;
    command_result check = run_command(m, "fsck.fat -n " + m.path("images/disk3.img"));
    EXPECT_EQ(check.status, 0) << check.output << check.error_output;
    // fsck.fat prints used and total clusters, so equal numbers mean that not one is free.
    EXPECT_TRUE(e2e::contains(check.output, "2847/2847 clusters")) << check.output;
    // The last file reads back whole, up to the last sector of the image.
    m.write("last.exe", image_file(m, "images/disk3.img", "DISK3.EXE"));
    command_result content = run_command(m, "unzip -p " + m.path("last.exe") + " SYSTEM/FILL.DRV");
    EXPECT_EQ(content.output, m.read("product/SYSTEM/FILL.DRV"));

    // A layout that says less holds.
    std::string used_text = std::to_string(1457664 - 512);
    // The filler is still in the product, so disk 3 needs the full 1457664. The nine-digit
    // capacity occurs in the layout for disk 3 alone; those of the other disks are shorter.
    r = build_images(replaced(big, "capacity = 100000000", "capacity = " + used_text));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(e2e::contains(r.error_output, "needs 1457664 bytes, more than its capacity of " +
                                                  used_text))
        << r.error_output;
}

// Assembles the sources again and looks for the result in an image, so that a source and the bytes
// the builder writes cannot drift apart unnoticed.
TEST_F(mkdisks_images_test, the_dos_programs_are_their_sources_assembled) {
    SKIP_WITHOUT("nasm");
    ASSERT_EQ(build_images(base_layout()).status, 0);
    std::string image = m.read("images/disk1.img");
    std::string stub = assembled(m, "sfxstub");
    // An empty string would be found at position 0, and the checks below would pass without
    // showing a thing.
    ASSERT_FALSE(stub.empty());
    EXPECT_LT(stub.size(), 512u);
    // Every archive program starts with the stub, at the start of a cluster.
    std::size_t at = image.find(stub);
    ASSERT_NE(at, std::string::npos);
    // Clusters are 512 bytes and the data area begins on a sector boundary, so a file's first byte
    // lies at a multiple of 512 in the image.
    EXPECT_EQ(at % 512, 0u);
    std::string boot = assembled(m, "bootsect");
    // The boot code follows the 62 bytes of jump, parameters and label fields that open a FAT
    // diskette's boot sector.
    EXPECT_EQ(image.substr(0x3E, boot.size()), boot);
    // The last two bytes of the sector hold the signature that marks it as a boot sector.
    EXPECT_EQ(image.substr(510, 2), "\x55\xAA");

    // --sfx with --images: that program instead of the DOS stub.
    ASSERT_EQ(build_images(base_layout(), "--sfx " + m.path("STUB.BIN")).status, 0);
    // Read again, because the string still holds the image from the build before.
    image = m.read("images/disk1.img");
    EXPECT_EQ(image.find(stub), std::string::npos);
    EXPECT_NE(image.find(m.read("STUB.BIN")), std::string::npos);
}

TEST_F(mkdisks_images_test, dosbox_lists_the_image_and_runs_the_stub) {
    SKIP_WITHOUT("dosbox");
    ASSERT_EQ(build_images(base_layout()).status, 0);
    // "a:" has to come before the commands that give names without a drive. "if errorlevel" must
    // follow DISK1.EXE directly, since it tests the status of the last program, and it is true for
    // that number or a higher one.
    command_result r = run_in_dosbox(m, "images/disk1.img",
                                     {"dir a: > c:\\dir.txt", "a:", "type VERSION.ID > c:\\id.txt",
                                      "DISK1.EXE > c:\\stub.txt",
                                      "if errorlevel 1 echo status 1 or more > c:\\status.txt"});
    EXPECT_EQ(r.status, 0) << r.output << r.error_output;
    // The commands write the names in lower case, but DOS creates the files in upper case, so that
    // is how the host finds them.
    std::string dir = m.read("dos-c/DIR.TXT");
    // DIR pads the name to 8 characters and puts the extension after a blank, so INSTALL.INI reads
    // "INSTALL  INI" with two blanks.
    for (const char* name : {"INSTALL  INI", "INSTALL  EXE", "BOOTMEND EXE", "VERSION  ID",
                             "DISK1    EXE"})
        EXPECT_TRUE(e2e::contains(dir, name)) << name << "\n" << dir;
    EXPECT_TRUE(e2e::contains(dir, "5 File(s)")) << dir;
    EXPECT_EQ(m.read("dos-c/ID.TXT"), "Tarsivo\r\n1.6\r\n0\r\n");
    EXPECT_EQ(m.read("dos-c/STUB.TXT"),
              "This is an archive of install disk files. INSTALL.EXE on the first\r\n"
              "install disk unpacks it: run INSTALL there.\r\n");
    // It unpacked nothing, and says so by its status.
    EXPECT_TRUE(e2e::contains(m.read("dos-c/STATUS.TXT"), "status 1 or more"));
}

// Builds the demo images with the real stripped programs, which have to fit on a diskette together
// with the rest of disk 1.
TEST_F(mkdisks_images_test, the_demo_images_are_complete_with_the_stripped_programs) {
    SKIP_WITHOUT("mdir");
    const std::string install = std::string(DISK_PROGRAMS_DIR) + "/INSTALL.EXE";
    const std::string bootmend = std::string(DISK_PROGRAMS_DIR) + "/BOOTMEND.EXE";
    ASSERT_TRUE(fs::exists(install) && fs::exists(bootmend));
    // The three programs end up on disk 1: two as files and the kernel inside TRVSYS.EXE. The
    // kernel is counted uncompressed, which makes the sum a cautious estimate.
    uint64_t programs = fs::file_size(install) + fs::file_size(bootmend) +
                        fs::file_size(std::string(DISK_PROGRAMS_DIR) + "/KERNEL.EXE");
    // Keeps 64 KB of the diskette for the other contents of disk 1, so the limit is 1392128 bytes.
    // Larger programs skip the test instead of failing it.
    if (programs > 1457664 - 64 * 1024)
        GTEST_SKIP() << "this build's stripped programs take " << programs
                     << " bytes, too many for a diskette (a sanitizer build)";
    // Shows that the programs in this folder really are smaller than the ones the build makes for
    // direct use.
    EXPECT_LT(fs::file_size(install), fs::file_size(INSTALL_PROGRAM));
    fs::copy(std::string(SOURCE_DIR) + "/examples/demo/product", m.path("demo"),
             fs::copy_options::recursive);
    // The demo product with the kernel stand-in, as make_demo_machine.sh lays it out.
    fs::copy_file(std::string(DISK_PROGRAMS_DIR) + "/KERNEL.EXE", m.path("demo/KERNEL.EXE"));
    command_result r = run_command(
        m, std::string(MKDISKS_PROGRAM) + " --images --layout " + SOURCE_DIR +
               "/examples/demo/layout --product " + m.path("demo") + " --install " + install +
               " --bootmend " + bootmend + " --out " + m.path("images"));
    ASSERT_EQ(r.status, 0) << r.error_output;
    EXPECT_EQ(image_listing(m, "images/disk1.img"),
              (std::set<std::string>{"INSTALL.INI", "INSTALL.EXE", "BOOTMEND.EXE", "VERSION.ID",
                                     "TRVSYS.EXE"}));
    for (const std::string& program : {install, bootmend}) {
        std::string name = fs::path(program).filename().string();
        std::string content = image_file(m, "images/disk1.img", name);
        EXPECT_EQ(content.size(), fs::file_size(program)) << name;
        std::ifstream in(program, std::ios::binary);
        // The additional parentheses around the first argument keep the compiler from reading this
        // line as the declaration of a function.
        std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(content == expected) << name;  // byte for byte, not printed
    }
    EXPECT_EQ(image_listing(m, "images/disk3.img"),
              (std::set<std::string>{"VERSION.ID", "TRVDRV.EXE"}));
    m.write("trvsys.exe", image_file(m, "images/disk1.img", "TRVSYS.EXE"));
    // Unpacks the kernel from the archive taken out of the image, so its bytes are checked through
    // both the ZIP and the file system.
    command_result kernel = run_command(m, "unzip -p " + m.path("trvsys.exe") + " KERNEL.EXE");
    EXPECT_TRUE(kernel.output == m.read("demo/KERNEL.EXE"));  // byte for byte, not printed
    // The stripped installer still runs and answers.
    command_result version = run_command(m, install + " --version");
    EXPECT_EQ(version.status, 0) << version.error_output;
    EXPECT_FALSE(version.output.empty());
}

}  // namespace
