// Whole host files as bytes: the one reader of the disk builder.
#pragma once

#include <string>
#include <vector>

namespace mkdisks {

using bytes = std::vector<unsigned char>;

int read_host_file(const std::string& path, bytes* out, std::string* error);

}  // namespace mkdisks
