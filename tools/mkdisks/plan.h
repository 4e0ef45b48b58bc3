// The plan: which stored files each archive takes, the file sets checked
// against their archives, and the byte counts of the install description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdisks/layout.h"
#include "tools/mkdisks/product.h"

namespace mkdisks {

// Turns each archive's entries (a file, a folder, a pattern, or * for every
// file that no other entry takes) into its stored file names.
int resolve_archives(layout* l, const product_index& index, std::string* error);

// Each set's archive index and required bytes; refuses a set name that its archive lacks.
int check_sets(const layout& l, const product_index& index, int archive_index[6],
               int64_t set_required[6], std::string* error);

// The description's required bytes: the layout's figure, else every packed
// file rounded up to 2048 bytes, as the installer counts them.
int count_required(const layout& l, const product_index& index, int64_t* required,
                   std::string* error);

}  // namespace mkdisks
