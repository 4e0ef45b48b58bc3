// A headless machine in a temporary folder, and the installer's screen with
// its three windows, for tests that call the installer's code directly.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "install/common/message_table.h"
#include "install/flow/flow.h"
#include "install/media/media.h"
#include "install/tui/tui.h"
#include "platform/host.h"
#include "platform/host/machine.h"
#include "tests/unit/temp_folder.h"

namespace unit {

// Loads a machine whose drives are folders below the temporary folder.
inline void load_machine(const temp_folder& folder, const std::string& profile) {
    std::string error;
    ASSERT_EQ(host::load_machine_text(profile.c_str(), folder.root.c_str(), &error), 0) << error;
}

// Takes the hand-down variables out of the test's own environment again.
inline void clear_hand_down() {
    std::vector<std::string> names;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (host::is_hand_down_entry(text)) names.push_back(text.substr(0, text.find('=')));
    }
    for (const std::string& name : names) unsetenv(name.c_str());
}

// What child_environment writes, put into this process's environment.
inline void hand_down_to_self() {
    for (const std::string& entry : host::child_environment()) {
        std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

inline void feed_keys(const std::string& keys) {
    std::string error;
    ASSERT_EQ(host::load_key_text(keys.c_str(), &error), 0) << error;
}

// One row of the screen as UTF-8 text without trailing blanks.
inline std::string screen_row(int row) {
    std::istringstream in(host::screen_text());
    std::string line;
    for (int r = 0; std::getline(in, line); ++r)
        if (r == row) return line;
    return "";
}

// The attribute byte of one cell.
inline unsigned screen_attribute(int column, int row) {
    std::istringstream in(host::screen_attributes());
    std::string line;
    for (int r = 0; std::getline(in, line); ++r)
        if (r == row) return static_cast<unsigned>(std::stoul(line.substr(column * 2, 2), nullptr, 16));
    return 0xFFFF;
}

// The status window's single text row: screen row 23 from column 1, 78
// wide, without trailing blanks.
inline std::string status_row_text() {
    std::string row = screen_row(23);
    // The frame glyph in column 0 is 3 bytes of UTF-8; the text follows.
    std::string text = row.size() > 3 ? row.substr(3) : "";
    std::size_t frame = text.find("\xE2\x95\x91");
    if (frame != std::string::npos) text = text.substr(0, frame);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The installer's screen: ui_open and the title, main and status windows;
// the main window is current.
struct installer_screen : ::testing::Test {
    temp_folder folder;

    void SetUp() override {
        std::filesystem::create_directories(folder.path("c"));
        load_machine(folder, "[drives]\nC = c\n");
        host::clear_keys();
        static const char* const questions[4] = {
            message_table[msg_escape_first_screen], message_table[msg_escape_main_menu],
            message_table[msg_escape_exit], message_table[msg_escape_abort]};
        ui_open(questions, code_text);
        create_window(title_window, 0, 0, 80, 6, 1, 1, 7);
        create_window(main_window, 4, 7, 72, 14, 2, 1, 1);
        create_window(status_window, 0, 22, 80, 3, 1, 1, 10);
        clear_window(main_window);
        set_escape_question(0);
    }
    void TearDown() override {
        ui_close();
        host::clear_keys();
    }
};

// The main window's text area starts at this screen row and column.
constexpr int main_row = 8;
constexpr int main_column = 6;

// The part of a screen row (UTF-8, as the screen or a dump gives it) inside
// the main window's text area.
inline std::string main_area_of(const std::string& row) {
    // Rows are UTF-8; the frame glyphs before the area are 3 bytes each.
    std::size_t column = 0, byte = 0;
    while (byte < row.size() && column < static_cast<std::size_t>(main_column)) {
        unsigned char c = static_cast<unsigned char>(row[byte]);
        byte += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++column;
    }
    std::string area = byte < row.size() ? row.substr(byte) : "";
    std::size_t frame = area.find("\xE2\x95\x91");  // the right frame edge
    if (frame != std::string::npos) area = area.substr(0, frame);
    while (!area.empty() && area.back() == ' ') area.pop_back();
    return area;
}

// The part of a screen row inside the main window's text area.
inline std::string main_row_text(int area_row) { return main_area_of(screen_row(main_row + area_row)); }

// The product of the disk-prompt tests: Tarsivo 1.6 from A:\ on three
// named disks, disk 0 in the drive, ESC asking to abort.
inline void set_up_disk_product() {
    product = product_settings{};
    copy_text(product.name, path_size, "Tarsivo");
    copy_text(product.version, path_size, "1.6");
    copy_text(product.source_dir, path_size, "A:\\");
    product.disk_names = {"Install Disk 1", "Install Disk 2", "Install Disk 3"};
    current_disk = 0;
    set_escape_question(3);
}

}  // namespace unit
