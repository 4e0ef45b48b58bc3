// The diskette and disk images in the machine's drives: each read through
// the FAT reader, opened again whenever its file changes, and the problems
// found on them said once. Internal to the platform.
#pragma once

#include <stdio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/fat.h"

namespace host {

struct disk_image {
    std::string path;  // the host file
    int drive = -1;
    int fd = -1;
    fat_volume volume;
    disk_image() = default;
    disk_image(const disk_image&) = delete;
    disk_image& operator=(const disk_image&) = delete;
    ~disk_image();
};

// The image in a drive: 0, or the DOS error of a drive whose diskette cannot
// be read (error_not_ready when the file is gone, fat_unknown_media when it
// holds no FAT file system we read).
int image_in_drive(int drive, std::shared_ptr<const disk_image>* out);

// Looks a directory up on an image: 0 with its entries, or the DOS error
// (the problem said once, naming `dos_path`).
int image_directory(const disk_image& image, std::uint32_t first_cluster, const std::string& dos_path,
                    std::vector<fat_entry>* entries);

// A read-only stream of a file on an image (fopencookie), or null with the
// DOS error set.
FILE* open_image_stream(const std::shared_ptr<const disk_image>& image, const fat_entry& file,
                        const std::string& dos_path);

// Copies a file on an image into an open host descriptor. 0, or -1 with the
// DOS error set.
int copy_image_file(const disk_image& image, const fat_entry& file, const std::string& dos_path, int fd);

// A problem found on an image ("A: disk1.img: A:\DIR\NAME: its FAT chain
// loops at cluster 5"), said once when the program ends.
void note_image_problem(const disk_image& image, const std::string& dos_path, const std::string& problem);

}  // namespace host
