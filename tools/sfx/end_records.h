// Where a ZIP archive lies in a file and what its central directory holds,
// found from its end records the way unzip finds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sfx {

// One record of the central directory.
struct central_entry {
    std::string name;            // as stored: bytes unchanged, '/' or '\' between folders
    std::uint16_t flags = 0;     // general purpose bits
    std::uint16_t method = 0;    // compression method; for AES the one inside
    bool aes = false;            // WinZip AES (method 99)
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t local_offset = 0;  // of its local header, from the archive's start
};

// General purpose bits: encrypted (traditional or strong).
constexpr std::uint16_t flag_encrypted = 0x0001;
constexpr std::uint16_t flag_strong_encryption = 0x0040;

struct archive_layout {
    std::uint64_t start = 0;  // where in the file the archive's offset 0 lies
    std::uint64_t end = 0;    // just past the fixed part of the end record (the comment left out)
    std::vector<central_entry> entries;  // in central-directory order
};

enum class layout_result { found, no_archive, damaged, truncated };

// Where the program image at the start of the file ends (an ELF image or a
// DOS MZ program); 0 when the file starts with neither.
std::uint64_t program_image_end(const unsigned char* file, std::uint64_t size);

// Finds the end record (after a comment of up to 65,535 bytes), the Zip64
// end records before it when there are, and the central directory they
// name, whatever precedes the archive and whether its offsets count from
// the file's start (zip -A) or from the archive's own. Every record of the
// central directory is read and checked against the count of the end
// record. Without an end record: no_archive when nothing follows the
// program image, truncated when a ZIP starts there, else damaged. `reason`
// says what is wrong when damaged.
layout_result find_archive(const unsigned char* file, std::uint64_t size, archive_layout* out,
                           std::string* reason);

// The name of a compression method for a message: "Deflate64", "method 77".
std::string method_name(std::uint16_t method);

}  // namespace sfx
