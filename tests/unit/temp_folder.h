// A temporary folder for a test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace unit {

// Owns a uniquely named directory for the life of the object: the constructor makes it, the
// methods work on paths below it, and the destructor deletes the tree.
struct temp_folder {
    std::string root;
    temp_folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "unitmachine.XXXXXX").string();
        // mkdtemp replaces the X characters inside pattern itself, so pattern then holds the real
        // name.
        root = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~temp_folder() {
        std::error_code ignored;
        // With an error_code a failed removal is reported there instead of thrown from the
        // destructor.
        std::filesystem::remove_all(root, ignored);
    }
    std::string path(const std::string& relative) const { return root + "/" + relative; }
    void write(const std::string& relative, const std::string& content) const {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        std::ofstream(path(relative), std::ios::binary) << content;
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
};

}  // namespace unit
