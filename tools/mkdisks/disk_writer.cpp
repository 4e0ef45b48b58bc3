// The disks written aside and put in place only when all are written.
#include "tools/mkdisks/disk_writer.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tools/mkdisks/image_writer.h"

namespace fs = std::filesystem;

namespace mkdisks {

namespace {

// Builds a set of disks in a temporary folder below the output folder, then renames them into
// place one by one. The two public functions share stage_and_swap and hand it two callbacks: one
// names disk d, the other builds it at a given path. Folders are filled file by file, while an
// image is first made whole in memory and then written as a single file. No earlier disk is
// touched until every build callback has returned 0.
int write_file(const fs::path& path, const bytes& content, bool program, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffered bytes, so a write that fails only at the end still shows in the
    // stream state tested below.
    out.close();
    std::error_code failed;
    fs::permissions(path, program ? fs::perms(0755) : fs::perms(0644), failed);
    if (!out || failed) {
        *error = "cannot write " + path.string();
        return -1;
    }
    return 0;
}

// write_one(d, path) makes disk d (from 0) at path inside a fresh folder of
// OUT; then each is renamed to OUT/name_of(d).
int stage_and_swap(const std::string& out_dir, std::size_t count,
                   const std::function<std::string(std::size_t)>& name_of,
                   const std::function<int(std::size_t, const fs::path&)>& write_one,
                   std::string* error) {
    std::error_code failed;
    fs::create_directories(out_dir, failed);
    // The stage lies inside out_dir so that the renames stay within one file system. mkdtemp
    // replaces the X's in this very string, which then names the new folder.
    std::string stage = out_dir + "/.mkdisks.XXXXXX";
    if (failed || !mkdtemp(stage.data())) {
        *error = "cannot make a folder in " + out_dir;
        return -1;
    }
    int result = 0;
    for (std::size_t d = 0; d < count && result == 0; ++d)
        result = write_one(d, fs::path(stage) / name_of(d));
    for (std::size_t d = 0; d < count && result == 0; ++d) {
        std::string name = name_of(d);
        // A rename cannot replace a folder that has files in it, so the old disk goes first. A
        // disk that was not there before is no error.
        fs::remove_all(fs::path(out_dir) / name, failed);
        fs::rename(fs::path(stage) / name, fs::path(out_dir) / name, failed);
        if (failed) {
            *error = "cannot put " + name + " in place in " + out_dir + ": " + failed.message();
            result = -1;
        }
    }
    // Reached after success and failure alike, so half-built disks go away with the stage.
    fs::remove_all(stage, failed);
    return result;
}

}  // namespace

int write_disk_folders(const std::string& out_dir, const disk_contents& disks,
                       std::string* error) {
    auto name_of = [](std::size_t d) { return "disk" + std::to_string(d + 1); };
    auto write_one = [&](std::size_t d, const fs::path& folder) {
        std::error_code failed;
        if (!fs::create_directory(folder, failed) || failed) {
            *error = "cannot make " + folder.string();
            return -1;
        }
        for (const disk_file& file : disks[d])
            if (write_file(folder / file.name, file.content, file.program, error) != 0) return -1;
        return 0;
    };
    return stage_and_swap(out_dir, disks.size(), name_of, write_one, error);
}

// labels needs an entry for each disk, in the order of disks.
int write_disk_images(const std::string& out_dir, const disk_contents& disks,
                      const std::vector<std::string>& labels, std::time_t when,
                      std::string* error) {
    auto name_of = [](std::size_t d) { return "disk" + std::to_string(d + 1) + ".img"; };
    auto write_one = [&](std::size_t d, const fs::path& path) {
        bytes image;
        // A serial number of its own for every disk of the build.
        uint32_t serial = static_cast<uint32_t>(when) + static_cast<uint32_t>(d);
        if (make_floppy_image(labels[d], disks[d], when, serial, &image, error) != 0) {
            *error = "disk " + std::to_string(d + 1) + ": " + *error;
            return -1;
        }
        return write_file(path, image, false, error);
    };
    return stage_and_swap(out_dir, disks.size(), name_of, write_one, error);
}

}  // namespace mkdisks
