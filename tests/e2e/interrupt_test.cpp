// Installations with real install disks that go wrong: every write the
// installer makes fails in turn, with what the screens claim checked against
// the disk; and the same installation run again after a kill at any moment
// (of the installer, of an archive program, of both), which must complete it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

using e2e::contains;
using e2e::noise;

namespace {

namespace fs = std::filesystem;

// ---- The product and its install disks ----------------------------------------

const char* const layout_text =
    "[product]\nname = Tarsivo\nversion = 1.6\nversion key = version\nversion section = trv\n"
    "directory = \\TARSIVO\nsuggested directory = \\TARSIVO2\nsuite directory = \\ZELWYN\n"
    "batch file = TRV.BAT\ntime = 15 minutes\nstate files = STATE\\*.STA\nstartup = TRV.EXE\n"
    "phone = 1-800-555-0142\nphone abroad = 1-703-555-0187\nfiles = 30\nbuffers = 20\n"
    "[disk]\nname = Install Disk 1\ncapacity = 134217728\narchive = TRVSYS.EXE\nfile = *\n"
    "[disk]\nname = Install Disk 2\ncapacity = 134217728\narchive = TRVAPP.EXE\nfile = TRV.EXE\n"
    "file = TRV.RES\n"
    "[disk]\nname = Install Disk 3\ncapacity = 134217728\narchive = TRVDRV.EXE\nfile = SYSTEM\\*.DRV\n"
    "file = SYSTEM\\*.PRN\n"
    "[set video drivers]\narchive = TRVDRV.EXE\ntime = 3 minutes\nfile = SYSTEM\\VGA.DRV\n"
    "file = SYSTEM\\EGA.DRV\n"
    "[set printer drivers]\narchive = TRVDRV.EXE\ntime = 2 minutes\nfile = SYSTEM\\LASER.PRN\n"
    "[set mouse drivers]\narchive = TRVDRV.EXE\ntime = 1 minute\nfile = SYSTEM\\MOUSE.DRV\n"
    "[set suite]\narchive = TRVAPP.EXE\ntime = 6 minutes\nfile = TRV.EXE\nfile = TRV.RES\n"
    "[set fifth]\narchive = TRVDRV.EXE\ntime = 1 minute\nfile = SYSTEM\\COMM.DRV\n"
    "[set sixth]\narchive = TRVDRV.EXE\ntime = 1 minute\nfile = SYSTEM\\KEYBOARD.DRV\n"
    "[delete]\nSYSTEM\\OLDCOMM.DRV\n"
    "[rename]\nADDRESS.BK = ADDRESS.BAK\n"
    "[keep]\nTULO.INI\nSTATE\\ACCOUNT.STA\nDOCUMENT\\NOTES.TXT\n"
    "[config.sys block]\nOLDTSR\n"
    "[autoexec.bat block]\nOLDMENU\n";


const char* const shipped_ini =
    "[system]\r\nkeyboard = KEYBOARD.DRV\r\nserial = COMM.DRV\r\n[ui]\r\ngeneric = VGA.DRV\r\n"
    "[trv]\r\nversion = 1.6\r\n";
const char* const default_ini = "[system]\r\nscreenBlank = 5\r\n";
// The kernel: says that it started, in which directory.
const char* const kernel_script = "#!/bin/sh\necho \"KERNEL started in $PWD\"\n";

// Product files by DOS path (with /), as they must arrive.
std::map<std::string, std::string> product_files() {
    return {
        {"KERNEL.EXE", kernel_script},
        {"TULO.INI", shipped_ini},
        {"SYSTEM/QFORMS/DEFAULT.INI", default_ini},
        {"DOCUMENT/README.TXT", "Read me.\r\n"},
        {"DOCUMENT/GUIDE.TXT", noise(300000, 7)},
        {"DOCUMENT/NOTES.TXT", "shipped notes\r\n"},
        {"TRV.EXE", noise(400000, 1)},
        {"TRV.RES", noise(50000, 2) + std::string(20000, 'r')},
        {"SYSTEM/VGA.DRV", noise(60000, 3)},
        {"SYSTEM/EGA.DRV", std::string(9000, 'E')},
        {"SYSTEM/LASER.PRN", noise(30000, 4)},
        {"SYSTEM/MOUSE.DRV", "mouse"},
        {"SYSTEM/COMM.DRV", noise(20000, 5)},
        {"SYSTEM/KEYBOARD.DRV", "keyboard"},
    };
}

// The product folder and its three install disks (below the folder this
// returns), made by mkdisks once for the programs as they are built. Each
// test runs in a test program of its own: the disks are kept in the build
// tree under a name made of the programs' times and sizes and the product,
// made under another name and renamed into place, so that parallel tests
// share one set and a rebuilt program gets a new one.
std::string make_disks_once() {
    std::string key;
    for (const char* program : {MKDISKS_PROGRAM, SFX_PROGRAM, INSTALL_PROGRAM, BOOTMEND_PROGRAM}) {
        struct stat info {};
        stat(program, &info);
        key += std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
               std::to_string(info.st_size) + ";";
    }
    std::string product_text = layout_text;
    for (const auto& [name, bytes] : product_files()) product_text += name + "\n" + bytes;
    key += std::to_string(std::hash<std::string>{}(product_text));
    const std::string name = std::to_string(std::hash<std::string>{}(key));
    const fs::path root = INTERRUPT_DISKS_DIR, done = root / name;
    if (fs::exists(done / "disks" / "disk3" / "VERSION.ID")) return done.string();
    std::error_code ignored;
    fs::create_directories(root, ignored);
    // Sets of programs that are gone, and halves whose maker is gone.
    for (const auto& entry : fs::directory_iterator(root, ignored)) {
        std::string other = entry.path().filename().string();
        std::size_t part = other.find(".part.");
        if (other == name || (part != std::string::npos && ::kill(std::atoi(other.c_str() + part + 6), 0) == 0))
            continue;
        fs::remove_all(entry.path(), ignored);
    }
    const fs::path work = root / (name + ".part." + std::to_string(getpid()));
    fs::remove_all(work, ignored);
    auto write = [&](const std::string& relative, const std::string& bytes) {
        fs::create_directories((work / relative).parent_path());
        std::ofstream(work / relative, std::ios::binary) << bytes;
    };
    for (const auto& [file, bytes] : product_files()) write("product/" + file, bytes);
    fs::permissions(work / "product/KERNEL.EXE", fs::perms::owner_all, fs::perm_options::add);
    write("layout", layout_text);
    std::string command = std::string("'") + MKDISKS_PROGRAM + "' --layout '" + (work / "layout").string() +
                          "' --product '" + (work / "product").string() + "' --sfx '" + SFX_PROGRAM +
                          "' --install '" + INSTALL_PROGRAM + "' --bootmend '" + BOOTMEND_PROGRAM + "' --out '" +
                          (work / "disks").string() + "' >/dev/null";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "mkdisks failed";
    fs::rename(work, done, ignored);  // another test may have put the same set there first
    fs::remove_all(work, ignored);
    return done.string();
}

const std::string& disks() {
    static const std::string folder = make_disks_once();
    return folder;
}

// ---- The three installations ---------------------------------------------------------

const char* const config_sys = "FILES=20\r\nBUFFERS=10\r\nDEVICE=C:\\OLDTSR.SYS\r\n";
const char* const autoexec_bat = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
const char* const users_ini =
    "[system]\r\nstandalone = true\r\nkeyboard = KEYBOARD.DRV\r\n[ui]\r\ndriver = OLDVGA.DRV\r\n"
    "[trv]\r\nversion = 1.5\r\n";

struct scenario {
    const char* name;
    bool present_copy;        // C:\TARSIVO holds the user's copy of version 1.5
    const char* destination;  // the host folder below the machine
    const char* answers;
};

// Alerts that a failed write may bring are answered too.
#define FAILURE_ANSWERS                                                                        \
    "settings not written = continue\nreset failed = continue\narchive failed = continue\n" \
    "archive failed clean up = continue\nkept file not set aside = continue\n"

const scenario fresh = {
    "fresh", false, "c/TARSIVO",
    "welcome = continue\nfirst question = No\nsuite present = No\nonly drive = continue\n"
    "new directory = \\TARSIVO\ndisk swap = auto\nsuggested changes = continue\n"
    "boot changes = Make All Suggested Changes\nadd to path = Yes\nchanges made = continue\n"
    "installation complete = continue\n" FAILURE_ANSWERS};
const scenario replace_with_reset = {
    "replace with reset", true, "c/TARSIVO",
    "welcome = continue\nfirst question = Yes\nreinstall options = Re-Install\n"
    "new or replace = Replace Original Version\nexisting copy = C:\\TARSIVO\ndisk swap = auto\n"
    "reset drivers = Yes\nconfirm reset = Yes\nsuggested changes = continue\n"
    "boot changes = No Changes at This Time\nadd to path = No\nchanges declined = continue\n"
    "installation complete = continue\n" FAILURE_ANSWERS};
const scenario new_directory = {
    "new directory", true, "c/TARSIVO2",
    "welcome = continue\nfirst question = Yes\nreinstall options = Re-Install\n"
    "new or replace = Install in a New Directory\nprevious copy = C:\\TARSIVO\nonly drive = continue\n"
    "new directory = \\TARSIVO2\ndisk swap = auto\nreset drivers = No\nsuggested changes = continue\n"
    "boot changes = Make All Suggested Changes\nadd to path = Yes\nchanges made = continue\n"
    "installation complete = continue\n" FAILURE_ANSWERS};

// The user's files of the present copy.
const std::map<std::string, std::string> users_files = {
    {"TULO.INI", users_ini},
    {"STATE/ACCOUNT.STA", "account of the user"},
    {"DOCUMENT/NOTES.TXT", "notes of the user"},
    {"ADDRESS.BK", "address book of the user"},
};

// A machine for one run: drive A: the install disks made once, C: its own.
void prepare_machine(const e2e::temp_machine& m, const scenario& s) {
    const std::string& d = disks();
    m.profile("[machine]\ndos = 6.22\ncwd = A:\\\n[drives]\nA = " + d + "/disks/disk1, " + d + "/disks/disk2, " +
              d + "/disks/disk3\nC = c\n");
    m.write("c/CONFIG.SYS", config_sys);
    m.write("c/AUTOEXEC.BAT", autoexec_bat);
    m.write("c/BOOTMEND.TRV", "Complete");
    m.write("answers", s.answers);
    if (!s.present_copy) return;
    for (const auto& [name, bytes] : users_files) m.write("c/TARSIVO/" + name, bytes);
    m.write("c/TARSIVO/SYSTEM/OLDCOMM.DRV", "an old driver");
    m.write("c/TARSIVO/SYSTEM/VGA.DRV", "the old video driver");
    m.write("c/TARSIVO/SYSTEM/QFORMS/DEFAULT.INI", default_ini);
    m.write("c/TARSIVO/TRV.EXE", "the old program");
    m.write("c/TARSIVO/TRV.BAT", "@ECHO OFF\r\nC:\r\nCD \\TARSIVO\r\nKERNEL /NOMEM\r\n");
    m.write("c/TARSIVO/KERNEL.EXE", kernel_script);
    fs::permissions(m.path("c/TARSIVO/KERNEL.EXE"), fs::perms::owner_all, fs::perm_options::add);
}

// ---- Running the installer --------------------------------------------------------------

struct installer_run {
    int status = -1;
    std::string screens;
    std::string output;
    std::string errors;
};

enum class kill_target { none, installer, archive_program, everything };

struct timed_kill {
    kill_target target = kill_target::none;
    std::chrono::microseconds after{0};
    int signal_number = SIGKILL;
};

// The first child of a process, or 0.
pid_t first_child(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    long child = 0;
    return in >> child ? static_cast<pid_t>(child) : 0;
}

// Runs the installer headless with the machine's answers file, DOS_FAULTS as
// given, in a process group of its own; a timed kill meets the installer,
// its archive program or both. Returns when every program of the group has
// ended, so that no archive program left running writes into the next run.
installer_run run_installer(const e2e::temp_machine& m, const std::string& faults, timed_kill kill_plan = {},
                            const std::string& trace_file = "") {
    static int run_number = 0;
    std::string number = std::to_string(++run_number);
    std::string screens = m.path("screens." + number), output = m.path("stdout." + number),
                errors = m.path("stderr." + number);
    std::vector<std::string> argv = {INSTALL_PROGRAM, "--machine", m.path("machine.ini"), "--headless",
                                     "--answers", m.path("answers"), "--screens", screens, "/LOG"};
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        if (faults.empty())
            unsetenv("DOS_FAULTS");
        else
            setenv("DOS_FAULTS", faults.c_str(), 1);
        if (trace_file.empty())
            unsetenv("DOS_FAULT_TRACE");
        else
            setenv("DOS_FAULT_TRACE", trace_file.c_str(), 1);
        int in = open("/dev/null", O_RDONLY);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> pointers;
        for (std::string& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        execv(argv[0].c_str(), pointers.data());
        _exit(127);
    }
    setpgid(child, child);
    if (kill_plan.target != kill_target::none) {
        std::this_thread::sleep_for(kill_plan.after);
        if (kill_plan.target == kill_target::everything) {
            ::kill(-child, kill_plan.signal_number);
        } else {
            pid_t archive = kill_plan.target == kill_target::archive_program ? first_child(child) : 0;
            ::kill(archive ? archive : child, kill_plan.signal_number);
        }
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the installer ran for more than 60 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // An archive program whose installer was killed runs on to its end.
    while (::kill(-child, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    installer_run r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.screens = m.read("screens." + number);
    r.output = m.read("stdout." + number);
    r.errors = m.read("stderr." + number);
    return r;
}

bool product_started(const installer_run& r) { return contains(r.output, "KERNEL started"); }

// The install log and what the waits showed, for a failure's message.
std::string report(const e2e::temp_machine& m, const installer_run& r);

// Every text the waits showed: the main window and any pop-up.
std::vector<std::string> shown_texts(const installer_run& r) {
    std::vector<std::string> texts;
    for (const std::string& screen : e2e::split_screens(r.screens))
        texts.push_back(e2e::popup_open(screen) ? "popup: " + e2e::popup_text(screen) : e2e::main_text(screen));
    return texts;
}

std::string report(const e2e::temp_machine& m, const installer_run& r) {
    std::string text = "\n--- log\n" + m.read("c/INSTALL.LOG") + "--- shown";
    for (const std::string& shown : shown_texts(r)) text += "\n  [" + shown.substr(0, 150) + "]";
    return text + "\n--- errors\n" + r.errors;
}

bool shows(const installer_run& r, const std::string& text) {
    for (const std::string& shown : shown_texts(r))
        if (contains(shown, text)) return true;
    return false;
}

// ---- What a finished installation holds -------------------------------------------------

// Names that DOS does not show: temporaries of a writer that was killed.
std::vector<std::string> hidden_names(const e2e::temp_machine& m) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(m.path("c")))
        if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().string());
    return names;
}

}  // namespace

namespace {

// ---- Every write of the installer failed in turn ---------------------------------------

// The start batch file of a destination below C:.
std::string start_batch(const std::string& dir) {
    return "@ECHO OFF\r\nC:\r\nCD \\" + dir.substr(dir.find('/') + 1) + "\r\nKERNEL /NOMEM\r\n";
}

bool has_installation_keys(const std::string& ini) {
    for (const char* key : {"\r\ncontinueSetup = ", "\r\nsetupMode = 0\r\n", "\r\nstandalone = true\r\n",
                            "\r\nexec on startup = TRV.EXE\r\n", "[trv]\r\nversion = 1.6\r\n"})
        if (!contains(ini, key)) return false;
    return true;
}

// The user's own file is somewhere: under its name or, parked, under its
// name with "!" for its first letter.
bool kept_somewhere(const e2e::temp_machine& m, const std::string& dir, const std::string& name,
                    const std::string& bytes) {
    std::size_t slash = name.rfind('/');
    std::string parked = name.substr(0, slash + 1) + "!" + name.substr(slash + 2);
    for (const std::string& candidate : {name, parked})
        if (m.exists(dir + "/" + candidate) && m.read(dir + "/" + candidate) == bytes) return true;
    return false;
}

// What the closing texts of the boot-file screen claim, against the boot
// files, their backups and the suggestion copies.
::testing::AssertionResult boot_claims_hold(const e2e::temp_machine& m, const installer_run& r) {
    const bool config_changed = m.read("c/CONFIG.SYS") != config_sys;
    const bool autoexec_changed = m.read("c/AUTOEXEC.BAT") != autoexec_bat;
    const bool config_kept = m.exists("c/CONFIG.OLD") && m.read("c/CONFIG.OLD") == config_sys;
    const bool autoexec_kept = m.exists("c/AUTOEXEC.OLD") && m.read("c/AUTOEXEC.OLD") == autoexec_bat;
    struct claim {
        const char* text;
        bool holds;
    };
    const claim claims[] = {
        {"Your system files have been updated.", config_changed && autoexec_changed && config_kept && autoexec_kept},
        {"Your CONFIG.SYS file has been updated.", config_changed && config_kept && !autoexec_changed},
        {"Your AUTOEXEC.BAT file has been updated.", autoexec_changed && autoexec_kept && !config_changed},
        {"CONFIG.SYS and AUTOEXEC.BAT have been left as they were.", !config_changed && !autoexec_changed},
        {"Your system files already include the changes", !config_changed && !autoexec_changed},
        {"CONFIG.SYS could not be updated and has been left as it was.", !config_changed},
        {"AUTOEXEC.BAT could not be updated and has been left as it was.", !autoexec_changed},
        {"the files CONFIG.TRV and AUTOEXEC.TRV have been created", m.exists("c/CONFIG.TRV") && m.exists("c/AUTOEXEC.TRV")},
        {"the file CONFIG.TRV has been created", m.exists("c/CONFIG.TRV")},
        {"the file AUTOEXEC.TRV has been created", m.exists("c/AUTOEXEC.TRV")},
    };
    for (const claim& c : claims)
        if (shows(r, c.text) && !c.holds) return ::testing::AssertionFailure() << "shown, not so on disk: " << c.text;
    return ::testing::AssertionSuccess();
}

// What the screens of a run claim, against what is on the disk.
::testing::AssertionResult claims_hold(const e2e::temp_machine& m, const installer_run& r, const scenario& s) {
    const std::string dir = s.destination;
    const std::string ini = m.read(dir + "/TULO.INI");
    if (r.status != 0 && !product_started(r))
        return ::testing::AssertionFailure() << "status " << r.status << ": " << r.errors;
    if (shows(r, "installation has completed successfully") || product_started(r)) {
        if (!has_installation_keys(ini))
            return ::testing::AssertionFailure() << "completed, but TULO.INI lacks its keys:\n" << ini;
        for (const auto& [name, bytes] : product_files()) {
            if (name == "TULO.INI" || name == "DOCUMENT/NOTES.TXT") continue;  // kept
            if (m.read(dir + "/" + name) != bytes)
                return ::testing::AssertionFailure() << "completed, but " << name << " is not as shipped";
        }
    }
    if (shows(r, "typing \"TRV\"") && m.read(dir + "/TRV.BAT") != start_batch(dir))
        return ::testing::AssertionFailure() << "TRV announced, but TRV.BAT holds [" << m.read(dir + "/TRV.BAT") << "]";
    // "Since you upgraded" only with the user's files in the installation.
    if (shows(r, "Since you upgraded from a previous version")) {
        if (!contains(ini, "driver = OLDVGA.DRV"))
            return ::testing::AssertionFailure() << "upgraded, but TULO.INI is not the user's:\n" << ini;
        for (const auto& [name, bytes] : users_files) {
            const std::string there = name == "ADDRESS.BK" ? "ADDRESS.BAK" : name;
            if (name != "TULO.INI" && m.read(dir + "/" + there) != bytes)
                return ::testing::AssertionFailure() << "upgraded, but " << there << " is not the user's";
        }
    }
    bool reset_made = contains(ini, "screenBlank = 5") && m.read(dir + "/TULO.BAK") == users_ini;
    if (shows(r, "We will now ask you a few questions") && s.present_copy && !reset_made)
        return ::testing::AssertionFailure() << "the reset path, but TULO.INI was not reset:\n" << ini;
    if (shows(r, "Are you sure you want to reset your TULO.INI file?") && !reset_made &&
        !shows(r, "has not been reset") && !shows(r, "installation is not complete"))
        return ::testing::AssertionFailure() << "a confirmed reset neither made nor said to have failed";
    if (s.present_copy) {
        for (const char* name : {"STATE/ACCOUNT.STA", "DOCUMENT/NOTES.TXT"})
            if (!kept_somewhere(m, "c/TARSIVO", name, users_files.at(name)))
                return ::testing::AssertionFailure() << "the user's " << name << " is lost";
        // The user's settings: in TULO.INI (with the keys added), parked, or
        // in TULO.BAK after a reset.
        bool settings_kept = false;
        for (const char* name : {"TULO.INI", "!ULO.INI", "TULO.BAK"})
            settings_kept = settings_kept || contains(m.read(std::string("c/TARSIVO/") + name), "driver = OLDVGA.DRV");
        if (!settings_kept) return ::testing::AssertionFailure() << "the user's TULO.INI is lost";
    }
    if (::testing::AssertionResult boot = boot_claims_hold(m, r); !boot) return boot;
    if (!hidden_names(m).empty()) return ::testing::AssertionFailure() << "a temporary is left: " << hidden_names(m)[0];
    return ::testing::AssertionSuccess();
}

struct fault_target {
    const scenario* installation;
    const char* name;  // the file whose writes fail
};

std::string target_name(const ::testing::TestParamInfo<fault_target>& info) {
    std::string name = std::string(info.param.installation->name) + "_" + info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The whole set of failures when INTERRUPT_RUNS asks for more than CI runs.
bool full_sweep() {
    const char* runs = std::getenv("INTERRUPT_RUNS");
    return runs && std::atoi(runs) > 0;
}

struct failed_write : ::testing::TestWithParam<fault_target> {};

TEST_P(failed_write, screens_claim_nothing_that_is_not_on_disk) {
    const scenario& s = *GetParam().installation;
    const char* const results[] = {"disk-full", "access-denied", "write-protect"};
    int runs = 0, variant = 0;
    for (const char* operation : {"create", "write", "close", "rename"}) {
        for (int nth = 1; nth <= 2; ++nth) {
            for (const char* result : results) {
                // In CI one result per write point, taken in turn; all three in the full sweep.
                if (!full_sweep() && result != results[variant % 3]) continue;
                std::string plan = std::string(operation) + " " + GetParam().name + " " + std::to_string(nth) +
                                   " " + result + " install";
                SCOPED_TRACE(plan);
                e2e::temp_machine m;
                prepare_machine(m, s);
                installer_run r = run_installer(m, plan);
                EXPECT_TRUE(claims_hold(m, r, s)) << report(m, r);
                ++runs;
            }
            ++variant;
        }
    }
    std::printf("[ fault runs ] %s %s: %d\n", s.name, GetParam().name, runs);
}

INSTANTIATE_TEST_SUITE_P(
    each_write, failed_write,
    ::testing::Values(fault_target{&fresh, "TRV.BAT"}, fault_target{&fresh, "TULO.INI"},
                      fault_target{&fresh, "KERNEL.BAT"}, fault_target{&fresh, "TULO.BAT"},
                      fault_target{&replace_with_reset, "TULO.INI"}, fault_target{&replace_with_reset, "TULO.BAK"},
                      fault_target{&replace_with_reset, "TRV.BAT"}, fault_target{&new_directory, "TULO.INI"},
                      fault_target{&new_directory, "TRV.BAT"}, fault_target{&fresh, "CONFIG.SYS"},
                      fault_target{&fresh, "AUTOEXEC.BAT"}, fault_target{&fresh, "CONFIG.OLD"},
                      fault_target{&fresh, "AUTOEXEC.OLD"}, fault_target{&replace_with_reset, "CONFIG.TRV"},
                      fault_target{&replace_with_reset, "AUTOEXEC.TRV"}),
    target_name);

}  // namespace

namespace {

const scenario replace = {
    "replace", true, "c/TARSIVO",
    "welcome = continue\nfirst question = Yes\nreinstall options = Re-Install\n"
    "new or replace = Replace Original Version\nexisting copy = C:\\TARSIVO\ndisk swap = auto\n"
    "reset drivers = No\nsuggested changes = continue\nboot changes = No Changes at This Time\n"
    "add to path = No\nchanges declined = continue\ninstallation complete = continue\n" FAILURE_ANSWERS};
// Every file and folder below the machine's C: drive with the bytes of each
// file; the install log is the run's own.
std::map<std::string, std::string> drive_c(const e2e::temp_machine& m) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(m.path("c"))) {
        std::string relative = fs::relative(entry.path(), m.path("c")).string();
        if (relative == "INSTALL.LOG") continue;
        contents[relative] = entry.is_directory() ? "<dir>" : m.read("c/" + relative);
    }
    return contents;
}

// The drive after an uninterrupted installation, once per scenario.
const std::map<std::string, std::string>& reference(const scenario& s) {
    static std::map<std::string, std::map<std::string, std::string>> made;
    auto found = made.find(s.name);
    if (found != made.end()) return found->second;
    e2e::temp_machine m;
    prepare_machine(m, s);
    installer_run r = run_installer(m, "");
    EXPECT_EQ(r.status, 0) << s.name << ": " << r.errors;
    EXPECT_TRUE(product_started(r)) << s.name << ": " << r.errors;
    return made[s.name] = drive_c(m);
}

// The drive is what the uninterrupted installation left: every file byte
// for byte, no temporary, no marker, no parked file.
::testing::AssertionResult same_as_reference(const e2e::temp_machine& m, const scenario& s) {
    const std::map<std::string, std::string>& expected = reference(s);
    std::map<std::string, std::string> got = drive_c(m);
    std::ostringstream differences;
    for (const auto& [name, bytes] : expected) {
        auto at = got.find(name);
        if (at == got.end())
            differences << "\n  missing: " << name;
        else if (at->second != bytes)
            differences << "\n  differs: " << name << (bytes.size() < 200 ? " [" + at->second + "] wanted [" + bytes + "]" : "");
    }
    for (const auto& [name, bytes] : got)
        if (!expected.count(name)) differences << "\n  extra: " << name;
    if (differences.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.str();
}

// The files DOS shows on the C: drive: no temporary, no folder (the product
// tree made before the first change starts nothing).
std::map<std::string, std::string> visible_files(const e2e::temp_machine& m) {
    std::map<std::string, std::string> contents = drive_c(m);
    for (auto at = contents.begin(); at != contents.end();)
        at = contains("/" + at->first, "/.") || at->second == "<dir>" ? contents.erase(at) : std::next(at);
    return contents;
}

// ---- Interrupted at any moment, then the same installation again ----------------------

// A file operation that an uninterrupted run passes: a fault planned there
// meets the run at that moment.
struct trace_point {
    std::string program, operation, name, nth;
};

struct run_trace {
    std::vector<trace_point> points;
    std::chrono::microseconds duration{0};
};

// Each file operation of an uninterrupted run, in order, and how long it took.
const run_trace& trace_of(const scenario& s) {
    static std::map<std::string, run_trace> made;
    auto found = made.find(s.name);
    if (found != made.end()) return found->second;
    e2e::temp_machine m;
    prepare_machine(m, s);
    auto start = std::chrono::steady_clock::now();
    installer_run r = run_installer(m, "", {}, m.path("trace"));
    run_trace trace;
    trace.duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(product_started(r)) << r.errors;
    std::istringstream lines(m.read("trace"));
    for (trace_point p; lines >> p.program >> p.operation >> p.name >> p.nth;) trace.points.push_back(p);
    EXPECT_FALSE(trace.points.empty());
    return made[s.name] = trace;
}

// An interruption: a fault plan (a kill, or a failure an installation ends
// at) and a timed kill; the answers of the interrupted run when it differs.
struct interruption {
    std::string what;
    std::string faults;
    timed_kill kill;
    std::string answers;
};

// Interruptions that every run tries: an abort at a disk prompt, an archive
// that fails on a full drive or a locked file, the fault switch's power cut
// as the first archive starts.
std::vector<interruption> fixed_interruptions(const scenario& s) {
    std::string abort_at_disk_2 = s.answers;
    abort_at_disk_2.replace(abort_at_disk_2.find("disk swap = auto"), 16, "disk swap = Esc\nabort process = Yes");
    // The installer killed as it writes the keys into TULO.INI: its last write
    // of the file, after any reset.
    std::string keys_written;
    for (const trace_point& p : trace_of(s).points)
        if (p.program == "install" && p.operation == "create" && p.name == "TULO.INI")
            keys_written = "create TULO.INI " + p.nth + " kill install";
    return {
        {"power cut as the keys are written into TULO.INI", keys_written, {}, ""},
        {"abort at the prompt for disk 2", "", {}, abort_at_disk_2},
        {"the drive fills up in the middle of TRV.EXE", "write TRV.EXE 3 disk-full sfx", {}, ""},
        {"GUIDE.TXT cannot be created", "create GUIDE.TXT 1 access-denied sfx", {}, ""},
        {"power cut as KERNEL.EXE is unpacked", "create KERNEL.EXE 1 kill", {}, ""},
        {"power cut in the middle of VGA.DRV", "write VGA.DRV 2 kill", {}, ""},
    };
}

// Interruptions at random moments: the fault switch's kill at a random
// operation of the run, or a kill -9 after a random time of the installer,
// of the archive program then running, or of both.
interruption random_interruption(const scenario& s, std::mt19937& random) {
    const run_trace& trace = trace_of(s);
    if (std::uniform_int_distribution<int>(0, 1)(random) == 0 && !trace.points.empty()) {
        const trace_point& p = trace.points[std::uniform_int_distribution<std::size_t>(0, trace.points.size() - 1)(random)];
        std::string plan = p.operation + " " + p.name + " " + p.nth + " kill " + p.program;
        return {"the fault switch's kill at " + plan, plan, {}, ""};
    }
    timed_kill kill;
    kill.after = std::chrono::microseconds(
        std::uniform_int_distribution<long>(0, static_cast<long>(trace.duration.count()))(random));
    const kill_target targets[] = {kill_target::installer, kill_target::archive_program, kill_target::everything};
    const char* const names[] = {"the installer", "the archive program", "every program"};
    int target = std::uniform_int_distribution<int>(0, 2)(random);
    kill.target = targets[target];
    // Now and then a signal the installer ends at, after its log, instead.
    const int signals[] = {SIGKILL, SIGKILL, SIGKILL, SIGTERM, SIGHUP, SIGINT};
    kill.signal_number = signals[std::uniform_int_distribution<int>(0, 5)(random)];
    if (kill.signal_number != SIGKILL) kill.target = kill_target::installer;
    std::string what = kill.signal_number == SIGKILL ? std::string("kill -9 of ") + names[target]
                                                     : std::string("signal ") + std::to_string(kill.signal_number) +
                                                           " to the installer";
    return {what + " after " + std::to_string(kill.after.count()) + " us", "", kill, ""};
}

// The marker files that keep an unfinished copy from starting.
bool marked_unfinished(const e2e::temp_machine& m, const std::string& dir) {
    const std::string warning = "was terminated before it finished.  Please reinstall and try again.";
    for (const char* marker : {"/KERNEL.BAT", "/TULO.BAT"})
        if (m.exists(dir + marker) && contains(m.read(dir + marker), warning)) return true;
    return false;
}

// Whether a folder holds a file that DOS shows (a temporary it does not), at
// any depth.
bool holds_a_file(const e2e::temp_machine& m, const std::string& dir) {
    if (!fs::exists(m.path(dir))) return false;
    for (const auto& entry : fs::recursive_directory_iterator(m.path(dir)))
        if (!entry.is_directory() && entry.path().filename().string()[0] != '.') return true;
    return false;
}

// A complete installation: no marker, TULO.INI with its keys, every file of
// the product. A kill between the end of the installer's work and the start
// of the kernel leaves one; it is no interruption.
bool complete_copy(const e2e::temp_machine& m, const scenario& s) {
    if (marked_unfinished(m, s.destination) || !has_installation_keys(m.read(std::string(s.destination) + "/TULO.INI")))
        return false;
    for (const auto& [name, bytes] : product_files())
        if (name != "TULO.INI" && name != "DOCUMENT/NOTES.TXT" &&
            m.read(std::string(s.destination) + "/" + name) != bytes)
            return false;
    return true;
}

int interruption_count() {
    const char* runs = std::getenv("INTERRUPT_RUNS");
    return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 8;
}

unsigned interruption_seed() {
    const char* seed = std::getenv("INTERRUPT_SEED");
    return seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 14u;
}

struct rerun : ::testing::TestWithParam<const scenario*> {};

TEST_P(rerun, after_any_interruption_the_same_installation_completes_it) {
    const scenario& s = *GetParam();
    reference(s);
    std::mt19937 random(interruption_seed());
    std::vector<interruption> tried = fixed_interruptions(s);
    for (int i = 0; i < interruption_count(); ++i) tried.push_back(random_interruption(s, random));
    int interrupted = 0, completed = 0, finished_anyway = 0;
    for (const interruption& cut : tried) {
        SCOPED_TRACE(cut.what);
        e2e::temp_machine m;
        prepare_machine(m, s);
        const std::map<std::string, std::string> before = visible_files(m);
        if (!cut.answers.empty()) m.write("answers", cut.answers);
        installer_run first = run_installer(m, cut.faults, cut.kill);
        if (product_started(first) || complete_copy(m, s)) {
            ++finished_anyway;  // the cut came too late to meet the run
            continue;
        }
        ++interrupted;
        // An unfinished copy that was changed must not start.
        if (visible_files(m) != before && holds_a_file(m, s.destination)) {
            EXPECT_TRUE(marked_unfinished(m, s.destination)) << "changed, yet not marked unfinished";
        }
        m.write("answers", s.answers);
        installer_run again = run_installer(m, "");
        EXPECT_EQ(again.status, 0) << again.errors;
        bool done = product_started(again) && same_as_reference(m, s);
        EXPECT_TRUE(product_started(again)) << again.errors << "\n" << shown_texts(again).back();
        EXPECT_TRUE(same_as_reference(m, s));
        if (done) ++completed;
    }
    std::printf("[ interruptions ] %s: %d tried, %d completed by running the installation again, %d came after "
                "its end (seed %u)\n",
                s.name, interrupted, completed, finished_anyway, interruption_seed());
    EXPECT_EQ(completed, interrupted);
}

std::string scenario_name(const ::testing::TestParamInfo<const scenario*>& info) {
    std::string name = info.param->name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(each_installation, rerun,
                         ::testing::Values(&fresh, &replace, &replace_with_reset, &new_directory), scenario_name);

}  // namespace
