// The file that holds the archive, mapped for the run, and libarchive
// readers over the archive's own bytes in it.
#pragma once

#include <cstdint>
#include <string>

struct archive;

namespace sfx {

struct mapped_file {
    const unsigned char* data = nullptr;
    std::uint64_t size = 0;
};

// Maps the host file read-only for the rest of the run. 0, or -1 when it
// cannot be read. A file that shrinks while it is read ends the run with
// status 3 and a line that says so.
int map_archive_file(const std::string& path, mapped_file* out);

// The bytes [start, end) of a mapped file as libarchive reads them: offset
// 0 is `start`. libarchive keeps the pointer.
struct byte_range {
    const unsigned char* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
};

// A seekable ZIP reader over the range, opened; null when libarchive
// refuses it (the reason in *error).
archive* open_range_reader(byte_range* range, std::string* error);

}  // namespace sfx
