// The disk folders, written aside and put in place only when all are written.
#include "tools/mkdisks/disk_writer.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace mkdisks {

namespace {

int write_file(const fs::path& path, const disk_file& file, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.content.data()),
              static_cast<std::streamsize>(file.content.size()));
    out.close();
    std::error_code failed;
    fs::permissions(path, file.program ? fs::perms(0755) : fs::perms(0644), failed);
    if (!out || failed) {
        *error = "cannot write " + path.string();
        return -1;
    }
    return 0;
}

}  // namespace

int write_disk_folders(const std::string& out_dir, const disk_contents& disks,
                       std::string* error) {
    std::error_code failed;
    fs::create_directories(out_dir, failed);
    std::string pattern = out_dir + "/.mkdisks.XXXXXX";
    if (failed || !mkdtemp(pattern.data())) {
        *error = "cannot make a folder in " + out_dir;
        return -1;
    }
    for (std::size_t d = 0; d < disks.size(); ++d) {
        fs::path folder = fs::path(pattern) / ("disk" + std::to_string(d + 1));
        fs::create_directory(folder, failed);
        for (const disk_file& file : disks[d])
            if (failed || write_file(folder / file.name, file, error) != 0) {
                if (failed) *error = "cannot make " + folder.string();
                fs::remove_all(pattern, failed);
                return -1;
            }
    }
    for (std::size_t d = 0; d < disks.size(); ++d) {
        std::string name = "disk" + std::to_string(d + 1);
        fs::remove_all(fs::path(out_dir) / name, failed);
        fs::rename(fs::path(pattern) / name, fs::path(out_dir) / name, failed);
        if (failed) {
            *error = "cannot put " + name + " in place in " + out_dir + ": " + failed.message();
            return -1;
        }
    }
    fs::remove(pattern, failed);
    return 0;
}

}  // namespace mkdisks
