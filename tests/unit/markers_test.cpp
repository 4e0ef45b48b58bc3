// The marker files of an unfinished installation: written, recognised by
// their exact text, removed only when they are markers; and a directory that
// holds nothing but folders.
#include <filesystem>
#include <string>
#include <vector>

#include "install/media/media.h"
#include "tests/unit/unit_support.h"

namespace fs = std::filesystem;

namespace {

const char* const warning =
    "@echo off\r\n"
    "echo This software may no longer be used because an install operation\r\n"
    "echo was terminated before it finished.  Please reinstall and try again.\r\n"
    "echo \a\r\n";

struct markers : unit::installer_screen {
    void SetUp() override {
        unit::installer_screen::SetUp();
        fs::create_directories(folder.path("c/TARSIVO"));
        product = product_settings{};
        copy_text(product.batch_name, path_size, "TRV.BAT");
        copy_text(destination_dir, path_size, "C:\\TARSIVO");
    }
    void TearDown() override {
        product = product_settings{};
        destination_dir[0] = '\0';
        unit::installer_screen::TearDown();
    }
    bool exists(const std::string& relative) const { return fs::exists(folder.path(relative)); }
};

TEST_F(markers, written_before_the_first_change_and_removed_when_complete) {
    ASSERT_TRUE(write_unfinished_markers());
    for (const char* name : {"TULO.BAT", "KERNEL.BAT", "TRV.BAT"})
        EXPECT_EQ(folder.read(std::string("c/TARSIVO/") + name), warning) << name;
    EXPECT_TRUE(holds_unfinished_installation("C:\\TARSIVO"));
    // The start batch file is written for real before the end.
    folder.write("c/TARSIVO/TRV.BAT", "@ECHO OFF\r\nC:\r\nCD \\TARSIVO\r\nKERNEL /NOMEM\r\n");
    remove_unfinished_markers();
    EXPECT_FALSE(exists("c/TARSIVO/TULO.BAT"));
    EXPECT_FALSE(exists("c/TARSIVO/KERNEL.BAT"));
    EXPECT_TRUE(exists("c/TARSIVO/TRV.BAT")) << "a start batch file that is no marker stays";
    EXPECT_FALSE(holds_unfinished_installation("C:\\TARSIVO"));
}

TEST_F(markers, a_destination_that_takes_no_marker_says_so) {
    copy_text(destination_dir, path_size, "C:\\GONE");
    EXPECT_FALSE(write_unfinished_markers());
    EXPECT_FALSE(exists("c/GONE"));
}

TEST_F(markers, only_the_exact_warning_is_a_marker) {
    const std::string text = warning;
    struct marker_case {
        const char* name;
        const char* file;
        std::string content;
        bool unfinished;
    };
    const marker_case cases[] = {
        {"KERNEL.BAT with the warning", "KERNEL.BAT", text, true},
        {"TULO.BAT with the warning", "TULO.BAT", text, true},
        {"the start batch file alone is no sign", "TRV.BAT", text, false},
        {"a batch file of the product's own", "KERNEL.BAT", "@echo off\r\nkernel /nomem\r\n", false},
        {"the warning and more", "KERNEL.BAT", text + "echo more\r\n", false},
        {"the warning cut short", "TULO.BAT", text.substr(0, text.size() - 2), false},
        {"the warning with LF line ends", "TULO.BAT",
         "@echo off\necho This software may no longer be used because an install operation\n"
         "echo was terminated before it finished.  Please reinstall and try again.\necho \a\n",
         false},
    };
    for (const marker_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path("c/TARSIVO"));
        folder.write(std::string("c/TARSIVO/") + c.file, c.content);
        EXPECT_EQ(holds_unfinished_installation("C:\\TARSIVO"), c.unfinished);
        remove_unfinished_markers();
        EXPECT_EQ(exists(std::string("c/TARSIVO/") + c.file), !c.unfinished && std::string(c.file) != "TRV.BAT")
            << "only markers are removed";
    }
}

TEST_F(markers, a_directory_of_empty_folders_holds_no_file) {
    struct tree_case {
        const char* name;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        bool no_file;
    };
    const tree_case cases[] = {
        {"empty", {}, {}, true},
        {"the product tree", {"SYSTEM/SPOOL", "STATE", "DOCUMENT", "DOWNLOAD"}, {}, true},
        {"a file at the top", {"SYSTEM"}, {"README.TXT"}, false},
        {"a file deep down", {"SYSTEM/SPOOL"}, {"SYSTEM/SPOOL/JOB.SPL"}, false},
        {"a temporary of a killed writer is no DOS file", {"SYSTEM"}, {"SYSTEM/.VGA.DRV.~99999.1"}, true},
    };
    for (const tree_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path("c/TARSIVO"));
        fs::create_directories(folder.path("c/TARSIVO"));
        for (const std::string& dir : c.folders) fs::create_directories(folder.path("c/TARSIVO/" + dir));
        for (const std::string& file : c.files) folder.write("c/TARSIVO/" + file, "x");
        EXPECT_EQ(holds_no_file("C:\\TARSIVO"), c.no_file);
    }
    folder.write("c/PLAIN", "a file");
    EXPECT_FALSE(holds_no_file("C:\\PLAIN"));
    EXPECT_FALSE(holds_no_file("C:\\NONE"));
    EXPECT_FALSE(holds_no_file("C:\\PLAIN\\SUB"));
}

}  // namespace
