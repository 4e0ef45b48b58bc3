// Extraction pieces called directly: the existing-bytes count, the delete,
// rename and keep lists, the clean-up with its marker files, the archive
// runs and their results, and whole extractions that succeed.
#include <filesystem>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/media/media.h"
#include "platform/host/presenter.h"
#include "tests/unit/fault_support.h"
#include "tests/unit/unit_support.h"

namespace fs = std::filesystem;
using unit::feed_keys;

namespace {

// The text expected in TULO.BAT and KERNEL.BAT after an aborted installation. It is compared byte
// for byte, so the CR LF line ends and the bell character in the last echo count.
const char* const abort_batch =
    "@echo off\r\n"
    "echo This software may no longer be used because an install operation\r\n"
    "echo was terminated before it finished.  Please reinstall and try again.\r\n"
    "echo \a\r\n";

// A: two install disks (disks/first inserted), C: the hard drive; the
// destination is C:\TARSIVO and the installer started from A:\.
struct extraction : unit::installer_screen {
    void SetUp() override {
        unit::installer_screen::SetUp();
        fs::create_directories(folder.path("disks/first"));
        fs::create_directories(folder.path("disks/second"));
        fs::create_directories(folder.path("c/TARSIVO"));
        unit::load_machine(folder, "[machine]\ncwd = A:\\\n[drives]\nA = disks/first, disks/second\nC = c\n");
        // product, destination_dir, current_disk and the log are globals shared by the tests of
        // this program, so each test starts from known values and TearDown clears them again. The
        // index in disk_names is the disk's number; with current_disk at 0 the first disk counts
        // as inserted and is not asked for.
        product = product_settings{};
        copy_text(product.name, path_size, "Tarsivo");
        copy_text(product.version, path_size, "1.6");
        copy_text(product.source_dir, path_size, "A:\\");
        product.disk_names = {"Install Disk 1", "Install Disk 2"};
        copy_text(destination_dir, path_size, "C:\\TARSIVO");
        current_disk = 0;
        // The clean-up deletes files that an archive reported as unpacked. Names left from an
        // earlier test would make it delete files this test expects to stay.
        forget_unpacked_names();
        capture_begin();  // nothing said by an archive of an earlier test
        log_reset();
        log_enable();
    }
    void TearDown() override {
        product = product_settings{};
        destination_dir[0] = '\0';
        current_disk = 0;
        log_reset();
        unit::installer_screen::TearDown();
    }

    std::string dest(const std::string& name) const { return folder.path("c/TARSIVO/" + name); }
    bool exists(const std::string& relative) const { return fs::exists(folder.path(relative)); }

    // An archive program: a shell script in a drive folder.
    void script(const std::string& relative, const std::string& body) const {
        // The first line lets the host start the file as a program although its DOS name ends in
        // .EXE; the right to execute it is added below without taking away the rights it has.
        folder.write(relative, "#!/bin/sh\n" + body);
        fs::permissions(folder.path(relative), fs::perms::owner_all, fs::perm_options::add);
    }

    static std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        for (int i = 0; i < log_count(); ++i) lines.emplace_back(log_entry(i));
        return lines;
    }
};

// Builds a file set whose count agrees with its names. The count is taken from set.names, since
// the parameter has been moved from by then.
file_set set_of(std::vector<std::string> names, int16_t archive = 0, int32_t required = 0) {
    file_set set;
    set.names = std::move(names);
    set.count = static_cast<int16_t>(set.names.size());
    set.archive_index = archive;
    set.required_bytes = required;
    return set;
}

TEST_F(extraction, existing_bytes_round_each_file_up_to_2048) {
    folder.write("c/TARSIVO/ONE.DAT", std::string(1, 'x'));
    folder.write("c/TARSIVO/FULL.DAT", std::string(2048, 'x'));
    folder.write("c/TARSIVO/SYSTEM/OVER.DAT", std::string(2049, 'x'));
    folder.write("c/TARSIVO/EMPTY.DAT", "");
    folder.write("c/TARSIVO/KEPT.DAT", std::string(10, 'x'));
    folder.write("c/TARSIVO/OLD.DAT", std::string(10, 'x'));
    folder.write("c/OUTSIDE.DAT", std::string(10, 'x'));
    // The lower case is on purpose: kept.dat must still match the name KEPT.DAT in the sets below.
    product.keep_list = {"kept.dat"};
    // The rename list is flat: old name, new name, and so on in pairs. Only the old name of a pair
    // is skipped by the count.
    product.rename_list = {"OLD.DAT", "NEW.DAT"};
    struct bytes_case {
        const char* name;
        std::vector<std::string> names;
        bool skip_kept;
        uint32_t expected;
    };
    // The four files together give 2048 + 2048 + 4096 + 0 = 8192. Without skipping, KEPT.DAT,
    // OLD.DAT and ONE.DAT count one block each, 3 x 2048 = 6144. OUTSIDE.DAT does exist, so the
    // last row would give 2048 if the name were followed out of the destination.
    const bytes_case cases[] = {
        {"1 byte", {"ONE.DAT"}, true, 2048},
        {"2048 bytes", {"FULL.DAT"}, true, 2048},
        {"2049 bytes in a subdirectory", {"SYSTEM\\OVER.DAT"}, true, 4096},
        {"empty", {"EMPTY.DAT"}, true, 0},
        {"missing", {"NONE.DAT"}, true, 0},
        {"all four", {"ONE.DAT", "FULL.DAT", "SYSTEM\\OVER.DAT", "EMPTY.DAT"}, true, 8192},
        {"kept and old rename names skipped", {"KEPT.DAT", "OLD.DAT", "ONE.DAT"}, true, 2048},
        {"and counted without skip-kept", {"KEPT.DAT", "OLD.DAT", "ONE.DAT"}, false, 6144},
        {"a name leaving the destination counts nothing", {"..\\OUTSIDE.DAT"}, false, 0},
    };
    for (const bytes_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(existing_bytes(set_of(c.names), c.skip_kept), c.expected);
    }
}

TEST_F(extraction, lists_delete_rename_and_park) {
    folder.write("c/TARSIVO/OBSOLETE.EXE", "old");
    folder.write("c/TARSIVO/A.OLD", "a");
    folder.write("c/TARSIVO/B.OLD", "b");
    folder.write("c/TARSIVO/B.NEW", "in the way");
    folder.write("c/TARSIVO/USER.DAT", "mine");
    // Parked by an installation that did not finish: the user's file, and
    // the one under its name is the copy that installation delivered.
    folder.write("c/TARSIVO/!ONG.DAT", "mine, parked");
    folder.write("c/TARSIVO/LONG.DAT", "delivered before");
    folder.write("c/TARSIVO/STATE/PREFS.STA", "prefs");
    product.delete_list = {"OBSOLETE.EXE", "MISSING.EXE"};
    // Three pairs with one question each: a plain rename, an old name in other case whose new name
    // is already taken by a file, and a pair whose old name does not exist. B.NEW must end up with
    // the bytes of B.OLD, not "in the way".
    product.rename_list = {"A.OLD", "A.NEW", "b.old", "B.NEW", "GONE.OLD", "GONE.NEW"};
    product.keep_list = {"USER.DAT", "STATE\\PREFS.STA", "ABSENT.DAT", "LONG.DAT"};

    apply_delete_list();
    apply_rename_list();
    // false sets the kept files aside, true puts them back. The parked name replaces the first
    // character of the file name with an exclamation mark and leaves the directory alone:
    // STATE\PREFS.STA becomes STATE\!REFS.STA.
    park_kept_files(false);
    EXPECT_FALSE(fs::exists(dest("OBSOLETE.EXE")));
    EXPECT_EQ(folder.read("c/TARSIVO/A.NEW"), "a");
    EXPECT_EQ(folder.read("c/TARSIVO/B.NEW"), "b");
    EXPECT_FALSE(fs::exists(dest("A.OLD")));
    EXPECT_FALSE(fs::exists(dest("B.OLD")));
    EXPECT_EQ(folder.read("c/TARSIVO/!SER.DAT"), "mine");
    EXPECT_FALSE(fs::exists(dest("USER.DAT")));
    // LONG.DAT was there under both names. Parking it again would have put the delivered bytes
    // over the user's only copy, so the parked file must keep its contents.
    EXPECT_EQ(folder.read("c/TARSIVO/!ONG.DAT"), "mine, parked");
    EXPECT_EQ(folder.read("c/TARSIVO/STATE/!REFS.STA"), "prefs");
    EXPECT_FALSE(fs::exists(dest("!BSENT.DAT")));

    // The archives deliver copies; restoring puts the user's back over them.
    folder.write("c/TARSIVO/USER.DAT", "delivered");
    folder.write("c/TARSIVO/ABSENT.DAT", "delivered");
    folder.write("c/TARSIVO/LONG.DAT", "delivered");
    park_kept_files(true);
    EXPECT_EQ(folder.read("c/TARSIVO/USER.DAT"), "mine");
    EXPECT_EQ(folder.read("c/TARSIVO/LONG.DAT"), "mine, parked");
    EXPECT_EQ(folder.read("c/TARSIVO/STATE/PREFS.STA"), "prefs");
    // ABSENT.DAT had nothing parked, so the restore leaves the delivered file in place.
    EXPECT_EQ(folder.read("c/TARSIVO/ABSENT.DAT"), "delivered");
    EXPECT_FALSE(fs::exists(dest("!SER.DAT")));
    EXPECT_FALSE(fs::exists(dest("STATE/!REFS.STA")));
}

TEST_F(extraction, names_that_leave_the_destination_are_never_acted_on) {
    folder.write("c/VICTIM.TXT", "victim");
    folder.write("c/TARSIVO/HERE.TXT", "here");
    folder.write("c/OTHER/FILE.TXT", "other");
    const std::vector<std::string> unsafe = {"..\\VICTIM.TXT", "\\VICTIM.TXT", "C:\\VICTIM.TXT",
                                             "C:VICTIM.TXT", "SUB\\..\\..\\VICTIM.TXT", "../VICTIM.TXT",
                                             "/VICTIM.TXT"};
    for (const std::string& name : unsafe) {
        SCOPED_TRACE(name);
        log_reset();
        log_enable();
        product.delete_list = {name};
        // The name is tried on both sides of a pair: as the target, where HERE.TXT would move out
        // of the destination, and as the source, where the outside file would be brought in over
        // HERE.TXT.
        product.rename_list = {"HERE.TXT", name, name, "HERE.TXT"};
        product.keep_list = {name};
        apply_delete_list();
        apply_rename_list();
        park_kept_files(false);
        delete_set_files(set_of({name}));
        EXPECT_EQ(folder.read("c/VICTIM.TXT"), "victim");
        EXPECT_EQ(folder.read("c/TARSIVO/HERE.TXT"), "here");
        // This is the name VICTIM.TXT would have got if the parking had followed the path out.
        EXPECT_FALSE(exists("c/!ICTIM.TXT"));
        EXPECT_EQ(log_count(), 5);  // delete, both pairs, park, set: each skipped and logged
        EXPECT_EQ(std::string(log_entry(0)), "Unsafe name skipped: " + name);
    }
}

// A device name opens a device wherever it stands, and a folder link out
// of the destination leads elsewhere: names with either are skipped and
// logged in every list, as a ".." is.
TEST_F(extraction, device_names_and_paths_through_links_out_are_never_acted_on) {
    folder.write("c/WINDOWS/VICTIM.TXT", "victim");
    fs::create_symlink(folder.path("c/WINDOWS"), dest("SYSTEM"));
    // A relative link is resolved from the folder that holds it, so this one leads from c/TARSIVO
    // to c/WINDOWS, the same folder as the absolute link above.
    fs::create_symlink("../WINDOWS", dest("RELATIVE"));
    folder.write("c/TARSIVO/HERE.TXT", "here");
    struct unsafe_case {
        const char* name;
        const char* host_file;  // below c/, which must stay as it is; null: none
    };
    const unsafe_case cases[] = {
        {"SYSTEM\\VICTIM.TXT", "WINDOWS/VICTIM.TXT"},
        {"system\\victim.txt", "WINDOWS/VICTIM.TXT"},
        {"RELATIVE\\VICTIM.TXT", "WINDOWS/VICTIM.TXT"},
        {"CON", "TARSIVO/CON"},
        {"nul.txt", "TARSIVO/nul.txt"},
        {"PRN", "TARSIVO/PRN"},
        {"AUX\\VICTIM.TXT", "TARSIVO/AUX/VICTIM.TXT"},
        {"COM1", "TARSIVO/COM1"},
        {"com4.dat", "TARSIVO/com4.dat"},
        {"LPT3.DAT", "TARSIVO/LPT3.DAT"},
        {"CLOCK$", "TARSIVO/CLOCK$"},
        {"SUB\\LPT1\\FILE.TXT", "TARSIVO/SUB/LPT1/FILE.TXT"},
    };
    for (const unsafe_case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the host the device names are ordinary file names, so a real file is put there: if a
        // list acted on the name, the file would be gone or changed. The rows also show that case,
        // an extension, or a place in the middle of a path does not make a device name ordinary.
        folder.write(std::string("c/") + c.host_file, "victim");
        log_reset();
        log_enable();
        product.delete_list = {c.name};
        product.rename_list = {"HERE.TXT", c.name, c.name, "HERE.TXT"};
        product.keep_list = {c.name};
        apply_delete_list();
        apply_rename_list();
        park_kept_files(false);
        park_kept_files(true);
        delete_set_files(set_of({c.name}));
        EXPECT_EQ(folder.read(std::string("c/") + c.host_file), "victim");
        EXPECT_EQ(folder.read("c/TARSIVO/HERE.TXT"), "here");
        EXPECT_EQ(log_count(), 6);  // delete, both pairs, park, restore, set: each skipped and logged
        for (const std::string& line : log_lines())
            EXPECT_EQ(line, std::string("Unsafe name skipped: ") + c.name);
    }
    // Both files exist at this point with 6 bytes each, so counting them would give 2 x 2048 =
    // 4096.
    EXPECT_EQ(existing_bytes(set_of({"SYSTEM\\VICTIM.TXT", "CON"}), false), 0u);
}

// DOS renames a file onto its own name by deleting it first; a pair whose
// names lead to one file (other case, a link to the other) is skipped, and
// so is a kept file whose parked name is its own.
TEST_F(extraction, a_rename_onto_the_same_file_keeps_it) {
    struct same_case {
        const char* name;
        std::vector<std::string> renames;
        std::vector<std::string> kept;
        const char* holder;  // below c/TARSIVO: the file that must still hold "mine"
    };
    // In the link rows a real rename would lose the data: moving LINK.DAT over USER.DAT would
    // leave a link that points to its own name. The last row keeps a file whose first character is
    // already the exclamation mark, so its parked name equals its own.
    const same_case cases[] = {
        {"other case", {"USER.DAT", "user.dat"}, {}, "USER.DAT"},
        {"a folder in other case", {"SYSTEM\\USER.DAT", "system\\USER.DAT"}, {}, "SYSTEM/USER.DAT"},
        {"a link to the other name", {"LINK.DAT", "USER.DAT"}, {}, "USER.DAT"},
        {"the other name a link to it", {"USER.DAT", "LINK.DAT"}, {}, "USER.DAT"},
        {"a kept file parked under its own name", {}, {"!SER.DAT"}, "!SER.DAT"},
    };
    for (const same_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since a rename or parking in one case could change what the
        // next one starts from.
        fs::remove_all(folder.path("c/TARSIVO"));
        folder.write("c/TARSIVO/USER.DAT", "mine");
        folder.write("c/TARSIVO/!SER.DAT", "mine");
        folder.write("c/TARSIVO/SYSTEM/USER.DAT", "mine");
        fs::create_symlink("USER.DAT", dest("LINK.DAT"));
        product.rename_list = c.renames;
        product.keep_list = c.kept;
        apply_rename_list();
        park_kept_files(false);
        park_kept_files(true);
        EXPECT_EQ(folder.read(std::string("c/TARSIVO/") + c.holder), "mine");
    }
}

// The user's kept file goes back over the delivered copy in one rename:
// whatever fails, one of the two is under the file's name, and the user's
// is never lost.
TEST_F(extraction, a_failed_restore_leaves_the_users_file_or_the_delivered_one) {
    // A plan names the operation, the file, which matching call is hit, and what happens to it.
    // The loops give 2 x 4 = 8 rename plans, covering the parked name and the real one. The two
    // delete plans would catch a restore that first deletes the delivered copy and then fails or
    // is cut off with nothing under the name.
    product.keep_list = {"USER.DAT"};
    std::vector<std::string> plans;
    for (const char* name : {"!SER.DAT", "USER.DAT"})
        for (const char* result : {"disk-full", "access-denied", "write-protect", "kill"})
            plans.push_back(std::string("rename ") + name + " 1 " + result);
    plans.push_back("delete USER.DAT 1 access-denied");
    plans.push_back("delete USER.DAT 1 kill");
    for (const std::string& plan : plans) {
        SCOPED_TRACE(plan);
        fs::remove_all(folder.path("c/TARSIVO"));
        folder.write("c/TARSIVO/USER.DAT", "delivered");
        folder.write("c/TARSIVO/!SER.DAT", "mine");
        // A kill ends the process it happens in, so these plans run in a child. The child's return
        // value and log are out of reach here; the files it leaves behind are checked below like
        // those of the other plans.
        if (plan.find("kill") != std::string::npos) {
            unit::run_in_child(plan, [] {
                park_kept_files(true);
                return 0;
            });
        } else {
            unit::fault_plan_guard guard(plan);
            log_reset();
            log_enable();
            int result = park_kept_files(true);
            // Said when the user's file is still parked.
            bool put_back = folder.read("c/TARSIVO/USER.DAT") == "mine";
            // The result must agree with what is on the disk: 0 when the user's bytes are back
            // under the name, -1 with one log line when they are still parked. A plan that hits no
            // call ends in the first outcome.
            EXPECT_EQ(result, put_back ? 0 : -1);
            EXPECT_EQ(log_lines(), put_back ? std::vector<std::string>{}
                                            : std::vector<std::string>{"Couldn't put back C:\\TARSIVO\\USER.DAT"});
        }
        ASSERT_TRUE(exists("c/TARSIVO/USER.DAT")) << "the product has no USER.DAT";
        std::string now = folder.read("c/TARSIVO/USER.DAT");
        // Both outcomes are allowed, but with the delivered copy in place the user's bytes must
        // still be under the parked name, where a later restore can find them.
        if (now == "delivered") {
            EXPECT_EQ(folder.read("c/TARSIVO/!SER.DAT"), "mine");
        } else {
            EXPECT_EQ(now, "mine");
        }
        EXPECT_TRUE(unit::hidden_names(dest("")).empty());
    }
}

// A kept file that cannot be parked would be overwritten by the archives:
// the parking stops at it and says which file it is. A kept file that is
// not there, or a folder of that name, is nothing to park.
TEST_F(extraction, a_kept_file_that_cannot_be_set_aside_stops_the_parking) {
    struct park_case {
        const char* name;
        const char* plan;
        int result;
        const char* stuck;
        std::vector<std::string> parked;    // below c/TARSIVO, holding the file's bytes
        std::vector<std::string> in_place;  // under their own names still
    };
    const park_case cases[] = {
        {"access denied", "rename USER.DAT 1 access-denied", -1, "C:\\TARSIVO\\USER.DAT", {"!.DAT"},
         {"USER.DAT", "STATE/PREFS.STA"}},
        {"the disk full", "rename USER.DAT 1 disk-full", -1, "C:\\TARSIVO\\USER.DAT", {"!.DAT"},
         {"USER.DAT", "STATE/PREFS.STA"}},
        {"the parked name refused", "rename !SER.DAT 1 write-protect", -1, "C:\\TARSIVO\\USER.DAT", {"!.DAT"},
         {"USER.DAT", "STATE/PREFS.STA"}},
        {"the last one", "rename PREFS.STA 1 access-denied", -1, "C:\\TARSIVO\\STATE\\PREFS.STA",
         {"!.DAT", "!SER.DAT"}, {"STATE/PREFS.STA"}},
        {"a missing file fails nothing", "rename ABSENT.DAT 1 access-denied", 0, "",
         {"!.DAT", "!SER.DAT", "STATE/!REFS.STA"}, {}},
        {"no fault", "", 0, "", {"!.DAT", "!SER.DAT", "STATE/!REFS.STA"}, {}},
    };
    // The order carries the test. A.DAT comes before the file that fails and must already be
    // parked, STATE\PREFS.STA comes after it and must be untouched. ABSENT.DAT is missing and SUB
    // is a folder; neither may stop the parking on its way to USER.DAT.
    product.keep_list = {"A.DAT", "ABSENT.DAT", "SUB", "USER.DAT", "STATE\\PREFS.STA"};
    for (const park_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path("c/TARSIVO"));
        // Each file holds its own path below TARSIVO, so the in_place check can compare the
        // contents with the name. A.DAT loses its only letter before the dot when parked and
        // becomes !.DAT.
        folder.write("c/TARSIVO/A.DAT", "A.DAT");
        folder.write("c/TARSIVO/USER.DAT", "USER.DAT");
        folder.write("c/TARSIVO/STATE/PREFS.STA", "STATE/PREFS.STA");
        fs::create_directories(dest("SUB/INNER"));
        log_reset();
        log_enable();
        std::string stuck;
        int result = 0;
        {
            // The plan is limited to the parking itself; the guard's scope ends before the files
            // are checked.
            unit::fault_plan_guard guard(c.plan);
            result = park_kept_files(false, &stuck);
        }
        EXPECT_EQ(result, c.result);
        // stuck gets the full DOS path of the file that stopped the parking and stays empty when
        // nothing did.
        EXPECT_EQ(stuck, c.stuck);
        EXPECT_EQ(log_lines(), c.result == 0 ? std::vector<std::string>{}
                                             : std::vector<std::string>{std::string("Couldn't set aside ") + c.stuck});
        for (const std::string& name : c.parked) EXPECT_TRUE(exists("c/TARSIVO/" + name)) << name;
        for (const std::string& name : c.in_place) EXPECT_EQ(folder.read("c/TARSIVO/" + name), name);
        EXPECT_TRUE(fs::is_directory(dest("SUB/INNER")));
    }
}

// The clean-up removes empty folders of the destination only: it never
// walks through a link, whether in the destination or the destination
// itself, so the empty folders of the user's own folders stay.
TEST_F(extraction, clean_up_never_walks_through_a_link) {
    struct link_case {
        const char* name;
        const char* link;  // below c/
        std::string target;
    };
    // A relative target counts from the folder of the link: ../../DATA in TARSIVO/SYSTEM leads up
    // to c and then to c/DATA, while DATA beside TARSIVO is c/DATA directly.
    const link_case cases[] = {
        {"a folder link in the destination", "TARSIVO/DOCUMENT", folder.path("c/DATA")},
        {"a relative folder link deeper down", "TARSIVO/SYSTEM/DATA", "../../DATA"},
        {"the destination itself a link", "TARSIVO", "DATA"},
        {"a link out of the drive", "TARSIVO/OUT", folder.path("outside")},
        {"a dangling link", "TARSIVO/GONE", folder.path("c/NOWHERE")},
        {"a file link", "TARSIVO/SYSTEM/USER.TXT", folder.path("c/DATA/USER.TXT")},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.name);
        // After the case where TARSIVO is itself a link this removes the link and not the folder
        // it leads to, as remove_all does not follow links.
        fs::remove_all(folder.path("c/TARSIVO"));
        // An empty folder that really belongs to the destination. It must be gone afterwards,
        // which shows that the clean-up did its work beside the link and did not just stop at it.
        fs::create_directories(dest("SYSTEM/SPOOL"));
        folder.write("c/DATA/USER.TXT", "the user's");
        fs::create_directories(folder.path("c/DATA/EMPTY"));
        fs::create_directories(folder.path("c/DATA/SUB/EMPTIER"));
        fs::create_directories(folder.path("outside/EMPTY"));
        // The link can only be made when nothing stands under its name, so the folder built above
        // has to go first.
        if (std::string(c.link) == "TARSIVO") fs::remove_all(folder.path("c/TARSIVO"));
        fs::create_symlink(c.target, folder.path(std::string("c/") + c.link));

        clean_up_after_abort();

        EXPECT_TRUE(exists("c/DATA/EMPTY"));
        EXPECT_TRUE(exists("c/DATA/SUB/EMPTIER"));
        EXPECT_TRUE(exists("outside/EMPTY"));
        EXPECT_EQ(folder.read("c/DATA/USER.TXT"), "the user's");
        EXPECT_FALSE(exists("c/TARSIVO/SYSTEM/SPOOL"));
        fs::remove_all(folder.path("c/DATA"));
    }
}

// DOS reports at most 2 GiB less one byte free; the space check's log line
// shows what it compared, never a negative figure.
TEST_F(extraction, the_free_figure_is_what_dos_reports) {
    script("disks/first/DISK1.EXE", "exit 0\n");
    product.archives = {{"DISK1.EXE", 0}};
    select_drive(0);
    // The set is empty and requires nothing, so the space check has 0 on both sides and its log
    // line comes first.
    run_set_extraction(set_of({}, 0, 0), false);
    ASSERT_GE(log_count(), 1);
    std::string space = log_entry(0);
    const std::string head = "Existing = 0, Required = 0, Free = ";
    ASSERT_EQ(space.rfind(head, 0), 0u) << space;
    // stoll takes a minus sign as well, so a negative figure would be read as one and fail the
    // check below.
    long long free = std::stoll(space.substr(head.size()));
    fs::space_info host = fs::space(folder.path("c"));
    EXPECT_GE(free, 0) << space;
    EXPECT_LE(free, 2147483647LL) << space;
    // With 2147483648 bytes or more free on the host, the figure must stop at 2147483647. Below
    // that only the range is checked, because the free space can change between the two
    // measurements.
    if (host.available >= (1ull << 31)) {
        EXPECT_EQ(free, 2147483647LL) << space;
    }
}

TEST_F(extraction, clean_up_removes_the_sets_and_empty_directories_and_leaves_markers) {
    product.sets[set_video_drivers] = set_of({"SYSTEM\\VGA.DRV"});
    product.sets[set_sixth] = set_of({"TRV.EXE", "SYSTEM\\QFORMS\\DEFAULT.INI"});
    folder.write("c/TARSIVO/SYSTEM/VGA.DRV", "vga");
    folder.write("c/TARSIVO/TRV.EXE", "trv");
    folder.write("c/TARSIVO/SYSTEM/QFORMS/DEFAULT.INI", "ini");
    // Three folders, one inside the other. STATE becomes empty only after DEEPER and DEEP are
    // gone, so the removal has to work from the inside out. SYSTEM goes the same way once the two
    // set files in it are deleted.
    fs::create_directories(dest("STATE/DEEP/DEEPER"));
    // This file is in no set and was not unpacked, so it stays and keeps its folder DOCUMENT.
    folder.write("c/TARSIVO/DOCUMENT/LETTER.DOC", "user's");
    folder.write("c/TARSIVO/!SER.DAT", "parked");
    folder.write("c/TARSIVO/TULO.INI", "[system]\r\nstandalone = true\r\n[ui]\r\n");

    clean_up_after_abort();
    EXPECT_EQ(unit::status_row_text(), "   Cleaning up...");
    EXPECT_FALSE(fs::exists(dest("SYSTEM")));
    EXPECT_FALSE(fs::exists(dest("TRV.EXE")));
    EXPECT_FALSE(fs::exists(dest("STATE")));
    EXPECT_EQ(folder.read("c/TARSIVO/DOCUMENT/LETTER.DOC"), "user's");
    EXPECT_EQ(folder.read("c/TARSIVO/!SER.DAT"), "parked");
    // The old file is replaced, not edited: the section headings are gone and the one line is
    // left.
    EXPECT_EQ(folder.read("c/TARSIVO/TULO.INI"), "standalone = true\r\n");
    EXPECT_EQ(folder.read("c/TARSIVO/TULO.BAT"), abort_batch);
    EXPECT_EQ(folder.read("c/TARSIVO/KERNEL.BAT"), abort_batch);
    char current[path_size] = "";
    ASSERT_EQ(dos::get_current_directory(2, current, sizeof current), 0);
    EXPECT_STREQ(current, "C:\\");
}

TEST_F(extraction, clean_up_takes_what_a_new_copy_unpacked_and_only_the_sets_of_a_replaced_one) {
    const std::string into = folder.path("c/TARSIVO");
    // Two files in no set, one in a set, and the kept file delivered over the parked one.
    script("disks/first/DISK1.EXE", "printf '  Inflating: DOCUMENT/README.TXT\\r\\n Extracting: TRV.RES\\r\\n"
                                    "  Inflating: TRV.EXE\\r\\n  Inflating: USER.DAT\\r\\n'\n"
                                    "mkdir -p \"" + into + "/DOCUMENT\"\n"
                                    "for f in DOCUMENT/README.TXT TRV.RES TRV.EXE USER.DAT; do printf 'new' > \"" +
                                    into + "/$f\"; done\n");
    // The archive program prints the names and writes the files separately, so what the clean-up
    // knows about README.TXT and TRV.RES comes from the progress lines alone.
    product.archives = {{"DISK1.EXE", 0}};
    product.keep_list = {"USER.DAT"};
    product.sets[set_suite] = set_of({"TRV.EXE"});
    struct clean_up_case {
        const char* name;
        int16_t mode;
        bool unpacked_left;  // README.TXT and TRV.RES after the clean-up
    };
    // Replace comes last on purpose: the names unpacked by the two runs before must not count for
    // it. TRV.EXE goes in the three cases because it is in a set, while README.TXT and TRV.RES go
    // only where the copy was new.
    const clean_up_case cases[] = {{"fresh install", 0, false},
                                   {"new directory", 2, false},
                                   {"replace: the copy keeps all but its sets", 1, true}};
    for (const clean_up_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(into);
        folder.write("c/TARSIVO/USER.DAT", "the user's");
        // Neither in a set nor named by the archive, so it must survive in each mode.
        folder.write("c/TARSIVO/OLD.DAT", "there before");
        select_drive(0);
        run_full_extraction(c.mode);
        // What the restore put back is the user's again; it is parked again
        // as an abort after the archive would find it.
        park_kept_files(false);
        clean_up_after_abort();
        EXPECT_EQ(exists("c/TARSIVO/DOCUMENT/README.TXT"), c.unpacked_left);
        EXPECT_EQ(exists("c/TARSIVO/TRV.RES"), c.unpacked_left);
        EXPECT_FALSE(exists("c/TARSIVO/TRV.EXE"));
        EXPECT_FALSE(exists("c/TARSIVO/USER.DAT")) << "the delivered copy goes";
        EXPECT_EQ(folder.read("c/TARSIVO/!SER.DAT"), "the user's");
        EXPECT_EQ(folder.read("c/TARSIVO/OLD.DAT"), "there before");
        // OLD.DAT and the parked file are left, so the destination is not empty and gets its
        // markers.
        EXPECT_EQ(folder.read("c/TARSIVO/KERNEL.BAT"), abort_batch);
    }
}

TEST_F(extraction, clean_up_of_a_destination_that_empties_writes_no_markers) {
    product.sets[set_suite] = set_of({"TRV.EXE"});
    folder.write("c/TARSIVO/TRV.EXE", "trv");
    fs::create_directories(dest("SYSTEM/SPOOL"));
    fs::create_directories(dest("DOWNLOAD"));
    change_dir("C:\\TARSIVO\\SYSTEM");  // the current directory would hold it
    clean_up_after_abort();
    EXPECT_FALSE(exists("c/TARSIVO"));
    EXPECT_TRUE(exists("c"));
    EXPECT_FALSE(exists("c/TULO.INI"));
}

TEST_F(extraction, archive_runs_and_their_results) {
    // Each program records its arguments and working folder, then ends as told.
    const std::string record = "printf '%s|' \"$@\" > \"" + folder.path("c/ARGS") + "\"; pwd > \"" +
                               folder.path("c/WHERE") + "\"\n";
    script("disks/first/OK.EXE", record + "exit 0\n");
    script("disks/first/MEMORY.EXE", record + "exit 5\n");
    script("disks/first/HIGH.EXE", record + "exit 255\n");
    // The script sends the signal to itself; the sleep keeps it from reaching its end with an
    // ordinary exit code before the signal takes effect.
    script("disks/first/BREAK.EXE", record + "kill -INT $$\nsleep 5\n");
    script("disks/first/KILLED.EXE", record + "kill -TERM $$\nsleep 5\n");
    // NOWHERE.EXE is in the list but has no file, while the case with index 9 lies past the six
    // entries. Both must come back as -1.
    product.archives = {{"OK.EXE", 0},     {"MEMORY.EXE", 0}, {"HIGH.EXE", 0},
                        {"BREAK.EXE", 0},  {"KILLED.EXE", 0}, {"NOWHERE.EXE", 0}};
    struct run_case {
        const char* name;
        int16_t archive;
        const char* file;  // null: the whole archive
        int result;
        const char* arguments;  // null: not started
        const char* log;        // the line archive_failure_message writes
    };
    // Exit codes from 0 to 255 are returned as they are. A break gives 256 and another signal 512,
    // both above that range, so neither can be mistaken for an exit code. The second logged number
    // is the error of a start that failed: 2 is ENOENT, and 0 stands there when the program ran.
    const run_case cases[] = {
        {"exit code 0", 0, nullptr, 0, "-o|-d|C:\\TARSIVO|", "PKSFX: codes 0 & 0"},
        {"one file", 0, "SYSTEM\\VGA.DRV", 0, "-o|-d|C:\\TARSIVO|SYSTEM\\VGA.DRV|", "PKSFX: codes 0 & 0"},
        {"exit code 5", 1, nullptr, 5, "-o|-d|C:\\TARSIVO|", "PKSFX: codes 5 & 0"},
        {"exit code 255", 2, nullptr, 255, "-o|-d|C:\\TARSIVO|", "PKSFX: codes 255 & 0"},
        {"ended by a break", 3, nullptr, 256, "-o|-d|C:\\TARSIVO|", "PKSFX: codes 256 & 0"},
        {"ended otherwise", 4, nullptr, 512, "-o|-d|C:\\TARSIVO|", "PKSFX: codes 512 & 0"},
        {"missing program", 5, nullptr, -1, nullptr, "PKSFX: codes -1 & 2"},
        {"no such archive in the list", 9, nullptr, -1, nullptr, "PKSFX: codes -1 & 2"},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each run, so that an ARGS file found afterwards was written by this run
        // and its absence proves that nothing was started.
        fs::remove(folder.path("c/ARGS"));
        log_reset();
        log_enable();
        EXPECT_EQ(run_archive(c.archive, c.file), c.result);
        if (c.arguments) {
            EXPECT_EQ(folder.read("c/ARGS"), c.arguments);
            // Started in the current directory, the install-source directory A:\.
            EXPECT_EQ(fs::canonical(folder.read("c/WHERE").substr(0, folder.read("c/WHERE").find('\n'))),
                      fs::canonical(folder.path("disks/first")));
        } else {
            EXPECT_FALSE(exists("c/ARGS"));
        }
        archive_failure_message(c.result);
        EXPECT_EQ(log_lines().back(), c.log);
    }
}

// The log gives the archive program's own reason after the codes: its last
// line that was no progress line, control characters made visible, cut to
// fit the log's line with its end (the name) kept.
TEST_F(extraction, a_failed_run_logs_what_the_archive_program_said_last) {
    struct said_case {
        const char* name;
        // The text goes through the shell's printf, so its escapes are doubled here and turned
        // into CR, LF, ESC and BEL only when the script runs.
        const char* output;  // printf format of the program
        int status;
        std::vector<std::string> logged;  // the last lines of the log
    };
    // The first row fills the log line to 79 characters: 12 for "PKSFX said: ", 32 from the start
    // of the text, 3 dots and 32 from its end. In the third row ESC shows as ^[ and BEL as ^G, so
    // the sequence cannot act on a screen that displays the log.
    const said_case cases[] = {
        {"a refused entry",
         "Self-extracting archive DISK1.EXE\\r\\n  Inflating: TRV.EXE\\r\\nRefused (its folder leads out of the "
         "destination), not unpacked: DOCUMENT/README.TXT\\r\\n",
         1,
         {"PKSFX: codes 1 & 0",
          "PKSFX said: Refused (its folder leads out of...ot unpacked: DOCUMENT/README.TXT"}},
        {"a damaged archive, then a progress line", "The archive is damaged.\\r\\n  Inflating: A.TXT\\r\\n", 3,
         {"PKSFX: codes 3 & 0", "PKSFX said: The archive is damaged."}},
        {"control characters", "Not in the archive: \\033[2J\\007\\r\\n", 11,
         {"PKSFX: codes 11 & 0", "PKSFX said: Not in the archive: ^[[2J^G"}},
        {"nothing but progress lines", "  Inflating: A.TXT\\r\\n", 50, {"PKSFX: codes 50 & 0"}},
    };
    for (const said_case& c : cases) {
        SCOPED_TRACE(c.name);
        script("disks/first/SAYS.EXE", std::string("printf '") + c.output + "'\nexit " + std::to_string(c.status) + "\n");
        product.archives = {{"SAYS.EXE", 0}};
        log_reset();
        log_enable();
        select_window(status_window);
        // Starting the capture anew drops what the program of the row before said, so a row with
        // progress lines only cannot log an old reason.
        capture_begin();
        int result = run_archive(0, nullptr);
        capture_end();
        EXPECT_EQ(result, c.status);
        archive_failure_message(result);
        std::vector<std::string> lines = log_lines();
        // Must stop the test, not just fail: with fewer lines than expected the iterator below
        // would point before the beginning of the vector.
        ASSERT_GE(lines.size(), c.logged.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.logged.size()), lines.end()),
                  c.logged);
        // Together with the comparison above this means that nothing else was logged. For the last
        // row it shows that no "PKSFX said" line is written when there is no reason to give.
        EXPECT_EQ(lines.size(), c.logged.size());
    }
}

TEST_F(extraction, command_tail_holds_125_characters) {
    script("disks/first/OK.EXE", "exit 0\n");
    product.archives = {{"OK.EXE", 0}};
    // " -o -d C:\" and 57 D, a blank and the name: 68 + name characters.
    copy_text(destination_dir, path_size, ("C:\\" + std::string(57, 'D')).c_str());
    // 68 + 57 = 125 characters still fit, and with 58 the tail has 126 and the program is not
    // started. The script ignores its arguments, so neither the long directory nor the file has to
    // exist.
    EXPECT_EQ(run_archive(0, std::string(57, 'N').c_str()), 0);
    EXPECT_EQ(run_archive(0, std::string(58, 'N').c_str()), -1);
    EXPECT_STREQ(archive_failure_message(-1), message_table[msg_not_enough_memory]);
    // 7 is E2BIG, the error for a tail that is too long. It gets the message about memory, unlike
    // the results 1 to 3, which blame the disk.
    EXPECT_EQ(log_lines().back(), "PKSFX: codes -1 & 7");
}

TEST_F(extraction, failure_messages_for_each_result) {
    const char* const damaged =
        "One or more files are damaged on the Install Disk, or the disk has been removed.  Please try "
        "again.  If this message persists, call Customer Relations at ^n or ^N.";
    struct message_case {
        int result;
        const char* message;
    };
    // The rows stand on both sides of each special value: 3 and 8 around the memory results 4 to
    // 7, 9 and 11 around 10, 49 and 51 around 50. 517 is 2 x 256 + 5 and must not be taken for
    // exit code 5, so it gives the general message.
    const message_case cases[] = {
        {1, damaged},   {2, damaged},   {3, damaged},
        {4, message_table[msg_not_enough_memory]},
        {5, message_table[msg_not_enough_memory]},
        {6, message_table[msg_not_enough_memory]},
        {7, message_table[msg_not_enough_memory]},
        {8, damaged},   {9, damaged},
        {10, "Internal Error #1001.  Please call Customer Relations at ^n or ^N."},
        {11, damaged},  {49, damaged},
        {50, "Your hard drive is full.  Delete unnecessary files and try again."},
        {51, damaged},  {255, damaged}, {256, damaged}, {517, damaged},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_STREQ(archive_failure_message(c.result), c.message);
        // Only the first number is compared, because the second is an error number that this test
        // does not set.
        EXPECT_EQ(log_lines().back().rfind("PKSFX: codes " + std::to_string(c.result) + " & ", 0), 0u);
    }
}

TEST_F(extraction, full_extraction_across_two_disks) {
    const std::string into = folder.path("c/TARSIVO");
    script("disks/first/DISK1.EXE", "printf 'PKSFX banner\\r\\n  Inflating: TRV.EXE\\r\\n'\n"
                                    "printf 'trv' > \"" + into + "/TRV.EXE\"\n");
    script("disks/second/DISK2.EXE", "printf ' Extracting: USER.DAT\\r\\n'\n"
                                     "printf 'delivered' > \"" + into + "/USER.DAT\"\n"
                                     "printf 'delivered' > \"" + into + "/NEW.DAT\"\n");
    // The identity file gives the product, the version and the disk's number, one to a line, and
    // must match product and the second archive's disk 1. The first disk needs none, as
    // current_disk already is 0.
    folder.write("disks/second/VERSION.ID", "Tarsivo\r\n1.6\r\n1\r\n");
    product.archives = {{"DISK1.EXE", 0}, {"DISK2.EXE", 1}};
    // One kept file exists beforehand and one does not. USER.DAT must come back with the user's
    // bytes, while NEW.DAT has nothing parked and keeps the delivered ones.
    product.keep_list = {"USER.DAT", "NEW.DAT"};
    folder.write("c/TARSIVO/USER.DAT", "mine");
    select_drive(0);
    int beeps_before = host::headless_beeps();
    // The keys are queued before the run because it does not return in between: swap puts in the
    // second medium while the prompt waits, then Enter dismisses it.
    feed_keys("swap Enter");
    run_full_extraction(0);
    EXPECT_EQ(folder.read("c/TARSIVO/TRV.EXE"), "trv");
    EXPECT_EQ(folder.read("c/TARSIVO/USER.DAT"), "mine");
    EXPECT_EQ(folder.read("c/TARSIVO/NEW.DAT"), "delivered");
    EXPECT_FALSE(exists("c/TARSIVO/!SER.DAT"));
    // One swap prompt, sounded by the tone armed after the first disk.
    EXPECT_EQ(log_lines(), std::vector<std::string>{
                               "Alert:  Please remove the current Install disk and replace it with ^x."});
    EXPECT_EQ(host::headless_beeps(), beeps_before + 1);
    EXPECT_EQ(current_disk, 1);
    EXPECT_EQ(escape_question_index(), 3);
    EXPECT_EQ(unit::status_row_text(), "");  // cleared after the last archive
}

// A kept file not set aside ends a replace before its first archive; in a
// new copy the file under a kept name is one an earlier run of the
// installation put there, and the run goes on.
TEST_F(extraction, a_kept_file_not_set_aside_stops_only_the_replace) {
    const std::string into = folder.path("c/TARSIVO");
    script("disks/first/DISK1.EXE", "printf ' Extracting: USER.DAT\\r\\n'\n"
                                    "printf 'delivered' > \"" + into + "/USER.DAT\"\n");
    product.archives = {{"DISK1.EXE", 0}};
    product.disk_names = {"Install Disk 1"};
    product.keep_list = {"USER.DAT"};
    select_drive(0);
    struct mode_case {
        const char* name;
        int16_t mode;
        bool stops;
        const char* user_dat;  // afterwards
    };
    const mode_case cases[] = {
        {"replace", 1, true, "mine"},
        {"fresh, run again", 0, false, "delivered"},
        {"new directory, run again", 2, false, "delivered"},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("c/TARSIVO/USER.DAT", "mine");
        log_reset();
        log_enable();
        if (c.stops) {
            // Queued for the alert that the stopped run shows in the child process. The child
            // works on its own copy of the queue, so the key is still waiting here afterwards and
            // has to be cleared before the next case.
            feed_keys("Enter");
            // The stopped replace ends the whole process with code 0, so it has to run in a child.
            // Its log is lost with it, but the files are shared, and USER.DAT below shows that the
            // archive did not run.
            EXPECT_EXIT(
                {
                    unit::fault_plan_guard guard("rename USER.DAT 1 access-denied");
                    run_full_extraction(c.mode);
                },
                ::testing::ExitedWithCode(0), "");
            host::clear_keys();
        } else {
            unit::fault_plan_guard guard("rename USER.DAT 1 access-denied");
            run_full_extraction(c.mode);
            EXPECT_EQ(log_lines().front(), "Couldn't set aside C:\\TARSIVO\\USER.DAT");
        }
        // In the two new-copy modes nothing was parked, so there is nothing to put back and the
        // delivered bytes stay.
        EXPECT_EQ(folder.read("c/TARSIVO/USER.DAT"), c.user_dat);
        EXPECT_FALSE(exists("c/TARSIVO/!SER.DAT"));
    }
}

TEST_F(extraction, the_swapping_sentence_needs_two_install_disks) {
    script("disks/first/DISK1.EXE", "exit 0\n");
    product.archives = {{"DISK1.EXE", 0}};
    copy_text(product.time_text, path_size, "10 minutes");
    struct disks_case {
        std::vector<std::string> disk_names;
        bool swapping;
    };
    const disks_case cases[] = {{{"Install Disk 1"}, false}, {{"Install Disk 1", "Install Disk 2"}, true}};
    for (const disks_case& c : cases) {
        SCOPED_TRACE(c.disk_names.size());
        product.disk_names = c.disk_names;
        select_drive(0);
        run_full_extraction(0);
        // The text is wrapped over several rows of the window, so the rows are joined with blanks
        // before sentences are looked for.
        std::string shown;
        for (int row = 0; row < 12; ++row) shown += unit::main_row_text(row) + " ";
        EXPECT_EQ(shown.rfind("Tarsivo is now being installed on your hard drive in the directory that ", 0), 0u)
            << shown;
        EXPECT_NE(shown.find("less than 10 minutes."), std::string::npos) << shown;
        // Compares two truth values, so the sentence must be there with two disk names and must be
        // missing with one.
        EXPECT_EQ(shown.find("Some disk swapping will be required.  A tone will be sounded when ") !=
                      std::string::npos,
                  c.swapping)
            << shown;
    }
}

TEST_F(extraction, set_extraction_runs_one_file_at_a_time) {
    const std::string calls = folder.path("c/CALLS");
    // The arguments are -o, -d, the destination and the file, so $4 is the file. One line is
    // appended for each run, which makes CALLS show both the number of runs and their order.
    script("disks/first/DISK1.EXE", "printf '%s\\n' \"$4\" >> \"" + calls + "\"\n");
    product.archives = {{"DISK1.EXE", 0}};
    // Both names are on the keep list, but only VGA.DRV exists. A kept file that is in place is
    // skipped; CGA.DRV is missing, so there is nothing of the user's to protect and it is
    // extracted.
    product.keep_list = {"SYSTEM\\VGA.DRV", "SYSTEM\\CGA.DRV"};
    product.rename_list = {"OLD.DRV", "SYSTEM\\EGA.DRV"};
    folder.write("c/TARSIVO/SYSTEM/VGA.DRV", "kept");
    folder.write("c/TARSIVO/SYSTEM/EGA.DRV", "stale");
    folder.write("c/TARSIVO/OLD.DRV", "renamed");
    select_drive(0);
    struct set_case {
        const char* name;
        bool suite_install;
        const char* calls;
        bool old_renamed;
    };
    const set_case cases[] = {
        {"drivers: kept file in place skipped, the rest deleted and extracted", false,
         "SYSTEM\\EGA.DRV\nSYSTEM\\CGA.DRV\n", false},
        {"suite: the rename list first", true, "SYSTEM\\EGA.DRV\nSYSTEM\\CGA.DRV\n", true},
    };
    for (const set_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script appends, so the lines of the case before have to go first.
        fs::remove(calls);
        log_reset();
        log_enable();
        // The case before deleted this file. In the suite case OLD.DRV is renamed over it, and the
        // result is then deleted as a file of the set.
        folder.write("c/TARSIVO/SYSTEM/EGA.DRV", "stale");
        run_set_extraction(set_of({"SYSTEM\\VGA.DRV", "SYSTEM\\EGA.DRV", "SYSTEM\\CGA.DRV"}, 0, 300000),
                           c.suite_install);
        EXPECT_EQ(folder.read("c/CALLS"), c.calls);
        EXPECT_EQ(folder.read("c/TARSIVO/SYSTEM/VGA.DRV"), "kept");
        // The set's own files are deleted before their runs, so the stale copy
        // (or the renamed one) is gone: this archive program unpacks nothing.
        EXPECT_FALSE(exists("c/TARSIVO/SYSTEM/EGA.DRV"));
        EXPECT_EQ(exists("c/TARSIVO/OLD.DRV"), !c.old_renamed);
        // VGA.DRV is kept and not counted; the stale EGA.DRV counts 2048.
        ASSERT_GE(log_count(), 1);
        std::string space = log_entry(0);
        // Both "stale" and "renamed" are under 2048 bytes, so the count is one block whichever of
        // them is there when it is taken. The free figure depends on the host and is left out of
        // the comparison.
        EXPECT_EQ(space.rfind("Existing = 2048, Required = 300000, Free = ", 0), 0u) << space;
    }
}

}  // namespace
