// Stand-alone removal with its refusals, the saved-state files of a suite
// install, and the start batch file.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/media/media.h"
#include "tests/unit/unit_support.h"

namespace fs = std::filesystem;

namespace {

const char* const standalone_ini = "[system]\r\nstandalone = true\r\n";

struct removal : unit::installer_screen {
    void SetUp() override {
        unit::installer_screen::SetUp();
        log_reset();
        log_enable();
        product = product_settings{};
        copy_text(product.batch_name, path_size, "TRV.BAT");
        copy_text(product.state_pattern, path_size, "STATE\\*.STA");
        copy_text(destination_dir, path_size, "C:\\TRV");
    }
    void TearDown() override {
        product = product_settings{};
        destination_dir[0] = '\0';
        log_reset();
        unit::installer_screen::TearDown();
    }
    bool exists(const std::string& relative) const {
        std::error_code ignored;
        return fs::exists(fs::symlink_status(folder.path(relative), ignored));
    }
    // The names left in a host folder, sorted.
    std::vector<std::string> left_in(const std::string& relative) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path(relative)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file made read-only, hidden or system the DOS way.
    void write_with_attributes(const std::string& relative, const char* dos_path, unsigned attributes) {
        folder.write(relative, "x");
        ASSERT_EQ(dos::set_attributes(dos_path, attributes), 0) << dos_path;
    }
    // The status window's text row without its frame.
    static std::string status_line() {
        std::string row = unit::screen_row(23);
        const std::string edge = "\xE2\x95\x91";
        if (row.rfind(edge, 0) == 0) row.erase(0, edge.size());
        if (row.size() >= edge.size() && row.compare(row.size() - edge.size(), edge.size(), edge) == 0)
            row.erase(row.size() - edge.size());
        while (!row.empty() && row.back() == ' ') row.pop_back();
        return row;
    }
    static bool logged(const std::string& line) {
        for (int i = 0; i < log_count(); ++i)
            if (line == log_entry(i)) return true;
        return false;
    }
};

// ---- Removal -----------------------------------------------------------------

TEST_F(removal, whole_tree_goes_and_links_are_removed_as_links) {
    folder.write("c/TRV/TULO.INI", standalone_ini);
    folder.write("c/TRV/KERNEL.EXE", "kernel");
    write_with_attributes("c/TRV/README.TXT", "C:\\TRV\\README.TXT", dos::attr_read_only);
    write_with_attributes("c/TRV/IO.SYS", "C:\\TRV\\IO.SYS",
                          dos::attr_read_only | dos::attr_hidden | dos::attr_system);
    folder.write("c/TRV/STATE/SUB/DEEP/LAST.STA", "deep");
    fs::create_directories(folder.path("c/TRV/DOWNLOAD"));
    write_with_attributes("c/TRV/STATE/LOCKED.STA", "C:\\TRV\\STATE\\LOCKED.STA", dos::attr_read_only);
    // Links that point out of the copy: to a directory and to a file.
    folder.write("c/KEEP/MINE.TXT", "the user's");
    fs::create_symlink(folder.path("c/KEEP"), folder.path("c/TRV/DOCUMENT"));
    fs::create_symlink(folder.path("c/KEEP/MINE.TXT"), folder.path("c/TRV/STATE/MINE.LNK"));

    EXPECT_EQ(remove_standalone_copy(), 0);

    EXPECT_TRUE(left_in("c/TRV").empty()) << left_in("c/TRV").size() << " entries left";
    EXPECT_EQ(folder.read("c/KEEP/MINE.TXT"), "the user's");
    char current[path_size];
    ASSERT_EQ(dos::get_current_directory(2, current, sizeof current), 0);
    EXPECT_STREQ(current, "C:\\") << "no directory to be removed stays current";
    EXPECT_EQ(status_line(), "") << "the status window is cleared";
}

TEST_F(removal, link_out_of_the_drive_stays_unseen_with_its_target) {
    folder.write("c/TRV/TULO.INI", standalone_ini);
    folder.write("outside/SECRET.TXT", "not on any drive");
    fs::create_symlink(folder.path("outside"), folder.path("c/TRV/OUT"));

    remove_standalone_copy();

    EXPECT_EQ(left_in("c/TRV"), std::vector<std::string>{"OUT"});
    EXPECT_EQ(folder.read("outside/SECRET.TXT"), "not on any drive");
}

TEST_F(removal, refuses_what_is_no_stand_alone_copy) {
    struct refusal {
        const char* name;
        const char* destination;
        const char* ini_file;  // relative to c/, null for none
        const char* ini;
        const char* survivor;  // a file below c/ that must stay
    };
    const refusal cases[] = {
        {"the drive's root", "C:\\", "TULO.INI", standalone_ini, "c/TULO.INI"},
        {"the drive alone", "C:", "TULO.INI", standalone_ini, "c/TULO.INI"},
        {"the root through dots", "C:\\TRV\\..", "TRV/TULO.INI", standalone_ini, "c/TRV/TULO.INI"},
        {"the suite's directory", "C:\\ZELWYN", "ZELWYN/TULO.INI", "[system]\r\nstandalone = false\r\n",
         "c/ZELWYN/TULO.INI"},
        {"no installation at all", "C:\\DATA", nullptr, nullptr, "c/DATA/LETTER.DOC"},
    };
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.name);
        log_reset();
        log_enable();
        folder.write("c/DATA/LETTER.DOC", "letter");
        if (r.ini_file) folder.write(std::string("c/") + r.ini_file, r.ini);
        copy_text(destination_dir, path_size, r.destination);

        EXPECT_EQ(remove_standalone_copy(), -1);

        EXPECT_TRUE(exists(r.survivor));
        EXPECT_TRUE(exists("c/DATA/LETTER.DOC"));
        EXPECT_TRUE(logged(std::string("Removal refused: ") + r.destination));
    }
}

TEST_F(removal, tree_walk_alone_is_refused) {
    folder.write("c/TRV/TULO.INI", standalone_ini);
    folder.write("c/DATA/LETTER.DOC", "letter");
    for (const char* directory : {"C:\\DATA", "C:\\TRV", "C:\\"}) {
        remove_tree(directory);
        EXPECT_TRUE(logged(std::string("Removal refused: ") + directory)) << directory;
    }
    EXPECT_TRUE(exists("c/DATA/LETTER.DOC"));
    EXPECT_TRUE(exists("c/TRV/TULO.INI"));
}

// ---- Saved-state files ------------------------------------------------------------

TEST_F(removal, state_files_matching_the_pattern_are_deleted) {
    folder.write("c/TRV/STATE/MAIN.STA", "1");
    folder.write("c/TRV/STATE/MAIL.STA", "2");
    folder.write("c/TRV/STATE/NOTES.TXT", "3");
    folder.write("c/TRV/MAIN.STA", "not in STATE");
    write_with_attributes("c/TRV/STATE/LOCKED.STA", "C:\\TRV\\STATE\\LOCKED.STA", dos::attr_read_only);

    delete_state_files();

    EXPECT_EQ(left_in("c/TRV/STATE"), (std::vector<std::string>{"LOCKED.STA", "NOTES.TXT"}));
    EXPECT_TRUE(exists("c/TRV/MAIN.STA"));
}

// ---- Start batch file -------------------------------------------------------------

TEST_F(removal, start_batch_file_bytes) {
    struct batch_case {
        const char* name;
        const char* destination;
        const char* host_file;
        const char* bytes;
    };
    const batch_case cases[] = {
        {"the usual directory", "C:\\PRODUCT", "c/PRODUCT/TRV.BAT",
         "@ECHO OFF\r\nC:\r\nCD \\PRODUCT\r\nKERNEL /NOMEM\r\n"},
        {"a nested directory", "C:\\APPS\\NET\\TRV", "c/APPS/NET/TRV/TRV.BAT",
         "@ECHO OFF\r\nC:\r\nCD \\APPS\\NET\\TRV\r\nKERNEL /NOMEM\r\n"},
    };
    for (const batch_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(fs::path(folder.path(c.host_file)).parent_path());
        folder.write(c.host_file, "an older batch file that is longer than the new one\r\n\r\n\r\n");
        copy_text(destination_dir, path_size, c.destination);
        write_start_batch();
        EXPECT_EQ(folder.read(c.host_file), c.bytes);
        EXPECT_EQ(status_line(), "");
    }
}

TEST_F(removal, start_batch_file_that_cannot_be_made_leaves_the_status_line) {
    copy_text(destination_dir, path_size, "C:\\GONE");
    write_start_batch();
    EXPECT_FALSE(exists("c/GONE"));
    EXPECT_EQ(status_line(), "   Creating Batch File...");
}

}  // namespace
