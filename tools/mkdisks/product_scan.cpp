// The product scan: one walk of the product folder, each host file filed
// under its DOS name or set aside with the reason it cannot be stored.
#include "tools/mkdisks/product.h"

#include <sys/stat.h>

#include <filesystem>

#include "tools/mkdisks/names.h"

namespace fs = std::filesystem;

namespace mkdisks {

int scan_product(const std::string& root, product_index* index, std::string* error) {
    std::error_code failed;
    if (!fs::is_directory(root, failed)) {
        *error = "the product folder " + root + " is not a folder";
        return -1;
    }
    // Names relative to the folder as written: a link is named as the product
    // has it, never by where it points.
    fs::path base = fs::path(root).lexically_normal();
    fs::recursive_directory_iterator it(base, failed), end;
    for (; !failed && it != end; it.increment(failed)) {
        std::string host = it->path().lexically_relative(base).generic_string();
        std::string stored = dos_path(host);
        fs::file_status status = it->symlink_status();
        if (fs::is_directory(status)) {
            if (!stored.empty()) index->folders.insert(stored);
            continue;
        }
        product_file file;
        file.host_path = host;
        if (fs::is_symlink(status)) {
            file.usable = false;
            file.problem = "is a symbolic link; archives hold plain files only";
        } else if (!fs::is_regular_file(status)) {
            file.usable = false;
            file.problem = "is not a plain file";
        } else if (stored.empty()) {
            file.usable = false;
            std::string device = device_in(host);
            file.problem = device.empty()
                               ? "has a name that is not a DOS name (8.3 names in every folder)"
                               : device_refusal(device);
        } else if (index->files.count(stored)) {
            file.usable = false;
            file.problem = "has the same DOS name as " + index->files[stored].host_path;
        }
        if (!file.usable) {
            index->unusable.push_back(file);
            continue;
        }
        struct stat info {};
        if (stat(it->path().c_str(), &info) != 0) {
            *error = "cannot read " + it->path().string();
            return -1;
        }
        file.size = static_cast<uint64_t>(info.st_size);
        file.mtime = info.st_mtime;
        index->files[stored] = file;
    }
    if (failed) {
        *error = "cannot list the product folder " + root + ": " + failed.message();
        return -1;
    }
    return 0;
}

}  // namespace mkdisks
