// The disks as host folders OUT/disk1, OUT/disk2, ...
#pragma once

#include <string>

#include "tools/mkdisks/disk_contents.h"

namespace mkdisks {

// Writes every disk into a fresh folder beside the old ones, then swaps them
// in, so that a failed build leaves the earlier disks as they were.
int write_disk_folders(const std::string& out_dir, const disk_contents& disks,
                       std::string* error);

}  // namespace mkdisks
