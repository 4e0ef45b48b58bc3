// The disks as host folders OUT/disk1, OUT/disk2, ... or as diskette images
// OUT/disk1.img, OUT/disk2.img, ...
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "tools/mkdisks/disk_contents.h"

namespace mkdisks {

// Each writes every disk beside the old ones first, then swaps them in, so
// that a failed build leaves the earlier disks as they were.
int write_disk_folders(const std::string& out_dir, const disk_contents& disks,
                       std::string* error);
int write_disk_images(const std::string& out_dir, const disk_contents& disks,
                      const std::vector<std::string>& labels, std::time_t when,
                      std::string* error);

}  // namespace mkdisks
