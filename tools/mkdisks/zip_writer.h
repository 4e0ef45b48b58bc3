// Archive programs: a ZIP archive of product files, written with libarchive,
// appended to a program stub with its offsets moved past the stub.
#pragma once

#include <cstdint>
#include <string>

#include "tools/mkdisks/host_file.h"
#include "tools/mkdisks/layout.h"
#include "tools/mkdisks/product.h"

namespace mkdisks {

// Moves every offset of the central directory past the stub, as zip -A does,
// so that the program is a standard ZIP file as it stands.
int adjust_offsets(bytes& zip, uint64_t stub_size, std::string* error);

// The stub followed by the archive's files read from the product folder.
int build_program(const archive_plan& a, const product_index& index, const std::string& product,
                  const bytes& stub, bytes* program, std::string* error);

}  // namespace mkdisks
