// Diskette images: a 1.44 MB FAT12 image holding a disk's files in its root
// directory, under a volume label.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tools/mkdisks/disk_contents.h"
#include "tools/mkdisks/host_file.h"

namespace mkdisks {

constexpr uint64_t image_size = 1474560;      // 2880 sectors of 512 bytes
constexpr uint64_t image_data_bytes = 1457664;  // 2847 clusters of one sector
constexpr uint64_t image_cluster_size = 512;
constexpr std::size_t image_root_entries = 224;  // the volume label takes one

// The image of one disk: boot sector, two FATs, the root directory with the
// label first and the files in order, each file in consecutive clusters.
// `when` stamps the directory entries. -1 with the cause when they do not fit.
int make_floppy_image(const std::string& label, const std::vector<disk_file>& files,
                      std::time_t when, uint32_t serial, bytes* image, std::string* error);

}  // namespace mkdisks
