// The texts that the disks carry: INSTALL.INI in its line order and each
// disk's VERSION.ID.
#pragma once

#include <cstdint>
#include <string>

#include "tools/mkdisks/layout.h"

namespace mkdisks {

std::string format_install_description(const layout& l, int64_t required,
                                       const int archive_index[6], const int64_t set_required[6]);

// Product name, version and the disk's number from 0.
std::string format_version_id(const layout& l, int disk);

}  // namespace mkdisks
