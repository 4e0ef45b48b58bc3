// Drives for the file tests of the system configuration: C: (and D: when
// asked) as folders of a unit::temp_folder, and the fixture files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/unit/unit_support.h"

inline void load_drives(const unit::temp_folder& folder, bool with_drive_d = false) {
    std::filesystem::create_directories(folder.path("c"));
    std::string profile = "[drives]\nC = c\n";
    if (with_drive_d) {
        std::filesystem::create_directories(folder.path("d"));
        profile += "D = d\n";
    }
    unit::load_machine(folder, profile);
}

// A temporary folder whose C: (and D:) the machine serves.
struct test_drive : unit::temp_folder {
    explicit test_drive(bool with_drive_d = false) { load_drives(*this, with_drive_d); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(path(relative)); }
    bool is_dir(const std::string& relative) const {
        return std::filesystem::is_directory(path(relative));
    }
    void make_dir(const std::string& relative) const {
        std::filesystem::create_directories(path(relative));
    }
};

inline std::string fixture_bytes(const std::string& name) {
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
