// A temporary DOS machine for the fuzz targets, made once per process, and
// the checks they share. A failed check aborts, which libFuzzer reports.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host.h"

namespace fuzz {

// The machine's folder: drives below it as the profile names them.
// Kept for the whole process (never freed), so that the clean-up at exit
// still finds it.
inline const std::string& machine_folder() {
    static const std::string* root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzzmachine.XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        auto* kept = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(machine_folder(), ignored);
        });
        return kept;
    }();
    return *root;
}

inline std::string host_path(const std::string& relative) { return machine_folder() + "/" + relative; }

inline void write_host_file(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(host_path(relative)).parent_path());
    std::ofstream(host_path(relative), std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_host_file(const std::string& relative) {
    std::ifstream in(host_path(relative), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Loads a profile whose drive folders lie below the machine's folder.
inline void load_machine(const std::string& profile) {
    std::string error;
    if (host::load_machine_text(profile.c_str(), machine_folder().c_str(), &error) != 0) {
        fprintf(stderr, "machine: %s\n", error.c_str());
        abort();
    }
}

inline void check(bool holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "invariant broken: %s\n", what);
        abort();
    }
}

inline std::string text_of(const uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz
