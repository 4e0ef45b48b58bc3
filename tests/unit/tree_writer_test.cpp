// The tree writer of the archive program: names without regard to case,
// links out of the destination, folders swapped while files are written,
// the safe replacement and the limit of open folders.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/tree_writer.h"
#include "tests/unit/fault_support.h"
#include "tests/unit/unit_support.h"

namespace fs = std::filesystem;

namespace {

// C: with C:\DEST, and a folder outside every drive.
struct tree_writer_test : ::testing::Test {
    unit::temp_folder folder;
    // Folders are known by number: 0 is the destination, subfolders are above 0 and -1 is a
    // failure. The numbers belong to the last open_tree, so tests that rebuild c/DEST open the
    // tree again.
    host::tree_writer tree;
    void SetUp() override {
        fs::create_directories(folder.path("c/DEST"));
        fs::create_directories(folder.path("c/OUTSIDE"));
        fs::create_directories(folder.path("elsewhere"));
        // Only c is served as a drive, so elsewhere has no DOS path and can be reached from C:
        // through a link alone.
        unit::load_machine(folder, "[machine]\ncwd = C:\\\n[drives]\nC = c\n");
    }
    // The fault plan lies outside the fixture object, and TearDown runs even when an ASSERT ends a
    // test early.
    void TearDown() override { host::set_fault_plan("", nullptr); }
    // A failing ASSERT leaves only this helper; the calling test carries on after it.
    void open_destination() { ASSERT_EQ(host::open_tree("C:\\DEST", &tree), 0); }
    // Writes a new file through the tree; 0 or -1.
    int write_new(int at, const std::string& name, const std::string& data) {
        host::tree_file file;
        if (host::tree_create_file(&tree, at, name, 0644, &file) != 0) return -1;
        if (host::tree_write(&file, data.data(), data.size()) != 0) {
            // A failed write removes the started file instead of closing it, so no half-written
            // file is left to confuse the checks on folder contents.
            host::tree_remove_file(&tree, &file);
            return -1;
        }
        return host::tree_close_file(&file, nullptr);
    }
    std::vector<std::string> names_in(const std::string& relative) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path(relative)))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted before tests compare
        // them with a list. Links and leftover temporaries are listed too.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(tree_writer_test, names_resolve_without_regard_to_case_and_new_ones_are_upper_case) {
    struct row {
        const char* name;
        std::vector<std::string> host_files;  // below c/DEST, made before
        const char* folder;                   // DOS name asked for
        const char* file;
        const char* host_path;                // where the new content lands, below c/DEST
    };
    // The last row has no exact NEW.TXT, so byte order decides: "New.txt" sorts before "new.txt"
    // because the upper-case E and W... come before lower case.
    const row rows[] = {
        {"a folder in lower case is that folder", {"system/OLD.TXT"}, "SYSTEM", "NEW.TXT", "system/NEW.TXT"},
        {"a folder in mixed case is that folder", {"System/OLD.TXT"}, "SYSTEM", "NEW.TXT", "System/NEW.TXT"},
        {"a missing folder and file are made in upper case", {}, "SYSTEM", "NEW.TXT", "SYSTEM/NEW.TXT"},
        {"a file in lower case is replaced under its own name", {"SYSTEM/new.txt"}, "SYSTEM", "NEW.TXT",
         "SYSTEM/new.txt"},
        {"of two spellings the one DOS writes wins", {"SYSTEM/new.txt", "SYSTEM/NEW.TXT"}, "SYSTEM", "NEW.TXT",
         "SYSTEM/NEW.TXT"},
        {"else the first in sorted order, as the resolver picks", {"SYSTEM/new.txt", "SYSTEM/New.txt"}, "SYSTEM",
         "NEW.TXT", "SYSTEM/New.txt"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from a new destination and a tree opened on it, as folders known from
        // the row before no longer exist.
        fs::remove_all(folder.path("c/DEST"));
        fs::create_directories(folder.path("c/DEST"));
        for (const std::string& file : r.host_files) folder.write("c/DEST/" + file, "old");
        open_destination();
        int sub = host::tree_subfolder(&tree, 0, r.folder, true);
        ASSERT_GT(sub, 0);
        host::tree_entry there = host::tree_look_up(&tree, sub, r.file);
        std::string content = std::string("new content of ") + r.file;
        // Creating refuses a name that is taken, so the look-up decides between creating and
        // replacing, as a caller has to.
        if (there.kind == host::tree_entry_kind::missing) {
            ASSERT_EQ(write_new(sub, r.file, content), 0);
        } else {
            ASSERT_EQ(there.kind, host::tree_entry_kind::file);
            // The three bytes of "old": the look-up found the file made above, whatever the case
            // of its name.
            EXPECT_EQ(there.size, 3);
            ASSERT_EQ(host::tree_replace_file(&tree, sub, r.file, content.data(), content.size(), 0644, nullptr), 0);
        }
        EXPECT_EQ(folder.read(std::string("c/DEST/") + r.host_path), content);
        // The DOS services see the same file under the DOS name.
        std::string dos_path = std::string("C:\\DEST\\") + r.folder + "\\" + r.file;
        dos::unique_file f(dos::open_file(dos_path.c_str(), "rb"));
        ASSERT_TRUE(f);
        char buffer[64] = {};
        // The count read is used as the length, so extra or missing bytes show up. The content has
        // 22 bytes and fits the buffer.
        EXPECT_EQ(std::string(buffer, dos::read_bytes(f.get(), buffer, sizeof buffer)), content);
    }
    // Names are asked for as DOS writes them.
    EXPECT_EQ(host::tree_subfolder(&tree, 0, "lower", true), -1);
    // Fourteen letters, where a DOS name has room for eight before the dot. The name is refused,
    // not shortened.
    EXPECT_EQ(host::tree_subfolder(&tree, 0, "LONGFOLDERNAME", true), -1);
    host::tree_file file;
    EXPECT_EQ(host::tree_create_file(&tree, 0, "new.txt", 0644, &file), -1);
    // The refusal comes before anything is made on the host.
    EXPECT_FALSE(fs::exists(folder.path("c/DEST/new.txt")));
}

TEST_F(tree_writer_test, a_link_is_followed_only_to_a_folder_inside_the_destination) {
    struct row {
        const char* name;
        const char* target;  // of c/DEST/SUB, relative to the temporary folder
        bool followed;
        const char* lands;   // where a file written into SUB lands when followed
    };
    // Followed means strictly below the destination. The drive's root contains the destination but
    // is not inside it, and a link to a missing folder is refused even though its target path
    // would lie inside.
    const row rows[] = {
        {"to another folder of the drive", "c/OUTSIDE", false, nullptr},
        {"out of the drive", "elsewhere", false, nullptr},
        {"to the drive's root", "c", false, nullptr},
        {"to a folder inside the destination", "c/DEST/REAL", true, "c/DEST/REAL/NEW.TXT"},
        {"to nothing", "c/DEST/MISSING", false, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(folder.path("c/DEST"));
        fs::create_directories(folder.path("c/DEST/REAL"));
        fs::create_symlink(folder.path(r.target), folder.path("c/DEST/SUB"));
        open_destination();
        int sub = host::tree_subfolder(&tree, 0, "SUB", true);
        if (!r.followed) {
            EXPECT_EQ(sub, -1);
            // symlink_status looks at the link itself. The request to create the folder must not
            // put a real one in the link's place.
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder.path("c/DEST/SUB")))) << "the link stays";
            continue;
        }
        ASSERT_GT(sub, 0);
        // A folder reached through an accepted link counts as in place, so callers can use the
        // same check before each file.
        EXPECT_TRUE(host::tree_folder_in_place(&tree, sub));
        ASSERT_EQ(write_new(sub, "NEW.TXT", "ours"), 0);
        // Read by the real path, not through the link, to show where the bytes landed.
        EXPECT_EQ(folder.read(r.lands), "ours");
    }
    // Neither folder is emptied between the rows, so a file that any row let out would still be
    // here.
    EXPECT_EQ(names_in("c/OUTSIDE"), std::vector<std::string>{});
    EXPECT_EQ(names_in("elsewhere"), std::vector<std::string>{});
}

TEST_F(tree_writer_test, a_file_link_is_never_written_through) {
    folder.write("c/OUTSIDE/THEIRS.TXT", "theirs");
    folder.write("elsewhere/THEIRS.TXT", "theirs");
    fs::create_symlink(folder.path("c/OUTSIDE/THEIRS.TXT"), folder.path("c/DEST/INSIDE.TXT"));
    fs::create_symlink(folder.path("elsewhere/THEIRS.TXT"), folder.path("c/DEST/OUT.TXT"));
    // The target does not exist. An ordinary creating open would follow the link and make
    // c/OUTSIDE/NEW.TXT, which the last check rules out.
    fs::create_symlink(folder.path("c/OUTSIDE/NEW.TXT"), folder.path("c/DEST/DANGLING.TXT"));
    open_destination();
    for (const char* name : {"INSIDE.TXT", "OUT.TXT", "DANGLING.TXT"}) {
        SCOPED_TRACE(name);
        // A link is neither missing nor a file, so a caller that picks between creating and
        // replacing by this kind has no reason to do either.
        EXPECT_EQ(host::tree_look_up(&tree, 0, name).kind, host::tree_entry_kind::other);
        host::tree_file file;
        EXPECT_EQ(host::tree_create_file(&tree, 0, name, 0644, &file), -1);
        EXPECT_EQ(host::tree_replace_file(&tree, 0, name, "ours", 4, 0644, nullptr), -1);
        // The link itself must survive as well: a replacement by rename would leave its target
        // alone but put a file in its place.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder.path(std::string("c/DEST/") + name))));
    }
    EXPECT_EQ(folder.read("c/OUTSIDE/THEIRS.TXT"), "theirs");
    EXPECT_EQ(folder.read("elsewhere/THEIRS.TXT"), "theirs");
    EXPECT_FALSE(fs::exists(folder.path("c/OUTSIDE/NEW.TXT")));
}

TEST_F(tree_writer_test, a_folder_swapped_between_two_files_is_not_written_into_again) {
    struct row {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything and get the temporary
        // folder as an argument.
        void (*swap)(const unit::temp_folder&);  // after the first file
    };
    const row rows[] = {
        {"the folder renamed out of the destination, a link to it in its place",
         [](const unit::temp_folder& f) {
             // A renamed directory is still the same directory, and an open handle goes with it.
             // The link then leads from the old path to that very folder, so comparing the folders
             // behind the path and the handle would find no difference.
             fs::rename(f.path("c/DEST/DIR/SUB"), f.path("c/OUTSIDE/SUB"));
             fs::create_symlink(f.path("c/OUTSIDE/SUB"), f.path("c/DEST/DIR/SUB"));
         }},
        {"the folder replaced by a link out of the drive",
         [](const unit::temp_folder& f) {
             fs::remove_all(f.path("c/DEST/DIR/SUB"));
             fs::create_symlink(f.path("elsewhere"), f.path("c/DEST/DIR/SUB"));
         }},
        {"its parent renamed out of the destination, a link in its place",
         [](const unit::temp_folder& f) {
             // SUB itself is untouched inside its parent, so the change shows only when the
             // folders above it are checked too.
             fs::rename(f.path("c/DEST/DIR"), f.path("c/OUTSIDE/DIR"));
             fs::create_symlink(f.path("c/OUTSIDE/DIR"), f.path("c/DEST/DIR"));
         }},
        {"the folder renamed out of the destination, nothing in its place",
         [](const unit::temp_folder& f) { fs::rename(f.path("c/DEST/DIR/SUB"), f.path("c/OUTSIDE/SUB")); }},
        {"the folder replaced by another folder of the same name",
         [](const unit::temp_folder& f) {
             // The path again names a real folder, not a link; only its identity tells it from the
             // one opened before.
             fs::rename(f.path("c/DEST/DIR/SUB"), f.path("c/OUTSIDE/SUB"));
             fs::create_directories(f.path("c/DEST/DIR/SUB"));
         }},
    };
    // The first pass leaves the tree its usual limit of open folders; the second forces handles
    // closed, so that SUB would have to be found again by its path.
    for (bool evicted : {false, true}) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (evicted ? ", its handle closed for room" : ""));
            fs::remove_all(folder.path("c/DEST"));
            fs::remove_all(folder.path("c/OUTSIDE"));
            fs::create_directories(folder.path("c/DEST"));
            fs::create_directories(folder.path("c/OUTSIDE"));
            open_destination();
            // Set before the folders are opened, so that opening OTHER later leaves no room for
            // SUB.
            if (evicted) tree.open_limit = 1;
            int dir = host::tree_subfolder(&tree, 0, "DIR", true);
            int sub = host::tree_subfolder(&tree, dir, "SUB", true);
            ASSERT_GT(sub, 0);
            // Makes sure the folder counted as in place before the swap, so the later refusal
            // comes from the swap alone.
            ASSERT_TRUE(host::tree_folder_in_place(&tree, sub));
            ASSERT_EQ(write_new(sub, "FIRST.TXT", "first"), 0);
            r.swap(folder);
            // Another folder opened makes the tree close the others first.
            if (evicted) {
                ASSERT_GT(host::tree_subfolder(&tree, 0, "OTHER", true), 0);
            }
            EXPECT_FALSE(host::tree_folder_in_place(&tree, sub));
            // The number is given out again although the folder is no longer in place. A valid
            // number is therefore no permission to write; tree_folder_in_place has to be asked
            // before each file.
            EXPECT_EQ(host::tree_subfolder(&tree, dir, "SUB", true), sub) << "known folders stay known";
            if (evicted) {
                // A closed handle is not opened again on another folder.
                host::tree_file file;
                // Tried only in this pass. While the handle is still open, the test relies on the
                // answer of tree_folder_in_place instead.
                EXPECT_EQ(host::tree_create_file(&tree, sub, "SECOND.TXT", 0644, &file), -1);
            }
            EXPECT_EQ(names_in("elsewhere"), std::vector<std::string>{});
            std::vector<std::string> outside_files;
            for (const auto& entry : fs::recursive_directory_iterator(folder.path("c/OUTSIDE")))
                if (entry.is_regular_file()) outside_files.push_back(entry.path().filename().string());
            // FIRST.TXT was written before the swap and moves along with a renamed folder; where
            // the folder was deleted nothing is found. SECOND.TXT must not turn up here.
            EXPECT_TRUE(outside_files.empty() || outside_files == std::vector<std::string>{"FIRST.TXT"});
        }
    }
}

TEST_F(tree_writer_test, more_folders_than_the_limit_are_closed_and_opened_again) {
    open_destination();
    // Far below the 17 folders used: the destination, four below it and twelve below those.
    tree.open_limit = 3;
    // Files into 4 x 3 folders in an order that keeps needing closed ones.
    std::vector<int> leaves;
    for (int top = 0; top < 4; ++top) {
        int dir = host::tree_subfolder(&tree, 0, "DIR" + std::to_string(top), true);
        ASSERT_GT(dir, 0);
        for (int below = 0; below < 3; ++below) {
            int leaf = host::tree_subfolder(&tree, dir, "SUB" + std::to_string(below), true);
            ASSERT_GT(leaf, 0);
            // Leaves are stored parent by parent, so leaf number 7 is DIR2/SUB1.
            leaves.push_back(leaf);
        }
    }
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            // The second round runs backwards, from leaf 11 down to 0, so the folders are needed
            // in a different order from the one they were opened in.
            std::size_t at = round == 0 ? i : leaves.size() - 1 - i;
            // Closing and opening again by the tree itself must not look like a swapped folder.
            ASSERT_TRUE(host::tree_folder_in_place(&tree, leaves[at]));
            std::string name = "F" + std::to_string(round) + ".TXT";
            ASSERT_EQ(write_new(leaves[at], name, "file " + std::to_string(at)), 0);
            // Two levels below the destination: the limit and one path.
            EXPECT_LE(tree.open_count, tree.open_limit + 2);
        }
    }
    for (std::size_t at = 0; at < leaves.size(); ++at) {
        // Undoes the numbering from above: 7 / 3 is 2 and 7 % 3 is 1.
        std::string path = "c/DEST/DIR" + std::to_string(at / 3) + "/SUB" + std::to_string(at % 3);
        EXPECT_EQ(names_in(path), (std::vector<std::string>{"F0.TXT", "F1.TXT"})) << path;
        // The content carries the leaf's number, so a handle opened again on the wrong folder
        // would show as a wrong number.
        EXPECT_EQ(folder.read(path + "/F1.TXT"), "file " + std::to_string(at));
    }
}

TEST_F(tree_writer_test, a_file_is_created_only_where_nothing_is_and_replaced_safely) {
    struct row {
        const char* name;
        const char* plan;    // planned faults during the replacement
        bool read_only;      // the old file
        int result;
        const char* content; // of c/DEST/OLD.TXT afterwards
        unsigned mode;
    };
    // Success takes the mode asked for, 0755; in the other rows the old file keeps both its
    // content and its own mode.
    const row rows[] = {
        {"a plain file is replaced with the mode asked", "", false, 0, "new content", 0755},
        {"a read-only file is refused", "", true, -1, "old", 0444},
        {"a full drive keeps the old file", "write OLD.TXT 1 disk-full", false, -1, "old", 0644},
        {"a failed rename keeps the old file", "rename OLD.TXT 1 access-denied", false, -1, "old", 0644},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(folder.path("c/DEST"));
        folder.write("c/DEST/OLD.TXT", "old");
        // On POSIX a rename over a file needs rights on the folder, not on the file, so a
        // read-only file is kept only if the replacement looks at its mode first.
        chmod(folder.path("c/DEST/OLD.TXT").c_str(), r.read_only ? 0444 : 0644);
        open_destination();
        unit::fault_plan_guard plan(r.plan);
        struct timespec modified = {981173106, 0};
        // The length is given apart from the text: "new content" has 11 bytes without its ending
        // null.
        EXPECT_EQ(host::tree_replace_file(&tree, 0, "OLD.TXT", "new content", 11, 0755, &modified), r.result);
        EXPECT_EQ(folder.read("c/DEST/OLD.TXT"), r.content);
        struct stat info {};
        ASSERT_EQ(stat(folder.path("c/DEST/OLD.TXT").c_str(), &info), 0);
        // The mask drops the file type, which st_mode holds beside the permission bits.
        EXPECT_EQ(info.st_mode & 07777, r.mode);
        if (r.result == 0) {
            // Checked on success only, as a kept file still has the time at which the test wrote
            // it.
            EXPECT_EQ(info.st_mtime, 981173106);
        }
        EXPECT_EQ(names_in("c/DEST"), std::vector<std::string>{"OLD.TXT"}) << "no temporary is left";
    }

    // A file that appears after the look-up is never written over.
    host::tree_writer fresh;
    ASSERT_EQ(host::open_tree("C:\\DEST", &fresh), 0);
    // The look-up comes first on purpose: its answer is out of date once the file below appears,
    // so creating has to check for itself.
    EXPECT_EQ(host::tree_look_up(&fresh, 0, "LATE.TXT").kind, host::tree_entry_kind::missing);
    folder.write("c/DEST/LATE.TXT", "theirs");
    host::tree_file file;
    EXPECT_EQ(host::tree_create_file(&fresh, 0, "LATE.TXT", 0644, &file), -1);
    // Tells the refusal of a taken name from other failures, which also return -1.
    EXPECT_EQ(dos::last_error(), dos::error_file_exists);
    EXPECT_EQ(folder.read("c/DEST/LATE.TXT"), "theirs");

    // A partly written file is removed again.
    ASSERT_EQ(host::tree_create_file(&fresh, 0, "PART.TXT", 0644, &file), 0);
    ASSERT_EQ(host::tree_write(&file, "half", 4), 0);
    host::tree_remove_file(&fresh, &file);
    EXPECT_FALSE(fs::exists(folder.path("c/DEST/PART.TXT")));
    // The tree must agree with the disk again, so that the name is free for another try.
    EXPECT_EQ(host::tree_look_up(&fresh, 0, "PART.TXT").kind, host::tree_entry_kind::missing);
}

TEST_F(tree_writer_test, the_destination_must_be_a_directory_inside_a_drive) {
    folder.write("c/FILE.TXT", "a file");
    fs::create_symlink(folder.path("elsewhere"), folder.path("c/AWAY"));
    struct row {
        const char* destination;
        int result;
    };
    // Case does not matter and a drive's root is allowed. AWAY is a link in the drive that leads
    // out of it, and Q: is not in the machine's profile.
    const row rows[] = {{"C:\\DEST", 0}, {"c:\\dest", 0}, {"C:\\", 0}, {"C:\\FILE.TXT", -1},
                        {"C:\\NOWHERE", -1}, {"C:\\AWAY", -1}, {"Q:\\DEST", -1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.destination);
        // The same tree is used for all rows, so opening also has to work on one that was open or
        // has just failed to open.
        EXPECT_EQ(host::open_tree(r.destination, &tree), r.result);
    }
}

}  // namespace
