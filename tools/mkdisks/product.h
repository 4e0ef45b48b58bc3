// The product folder: every host file below it by its stored DOS path, and
// the files that no archive can hold, with the reason.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mkdisks {

struct product_file {
    std::string host_path;  // relative, as on the host
    bool usable = true;     // a regular file with DOS names all the way
    std::string problem;
    uint64_t size = 0;
    int64_t mtime = 0;
};

struct product_index {
    std::map<std::string, product_file> files;  // by stored DOS path
    std::vector<product_file> unusable;         // names that have no DOS form, links
    std::set<std::string> folders;              // stored DOS paths of folders
};

int scan_product(const std::string& root, product_index* index, std::string* error);

}  // namespace mkdisks
