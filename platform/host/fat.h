// The FAT file system of diskette and disk images (FAT12 and FAT16), read
// only: the boot sector, the allocation table, directories and file data.
// Every value is checked against the image, so that a hostile image gives an
// error and never a loop, a read outside it or an allocation it dictates.
// Internal to the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Where an image's bytes come from: an open host file, or memory.
struct fat_source {
    int fd = -1;
    const unsigned char* bytes = nullptr;
    std::uint64_t size = 0;
};

struct fat_volume {
    fat_source source;
    std::uint64_t base = 0;  // where the volume starts in the image (a partition)
    std::uint32_t sector_bytes = 0;
    std::uint32_t cluster_bytes = 0;
    std::uint32_t cluster_count = 0;  // data clusters, numbered from 2
    int fat_bits = 0;                 // 12 or 16
    std::uint64_t root_offset = 0;    // in the image
    std::uint32_t root_entries = 0;
    std::uint64_t data_offset = 0;    // cluster 2, in the image
    std::uint8_t media = 0;           // the media descriptor byte
    // The first allocation table, one entry per cluster from 0 to
    // cluster_count + 1: 0 free, fat_end for the last cluster of a chain,
    // fat_bad for a bad cluster, else the next cluster.
    std::vector<std::uint16_t> fat;
    std::uint32_t free_clusters = 0;
    std::string label;  // 11 characters at most, blanks at the end removed; empty when none
};

constexpr std::uint16_t fat_end = 0xFFFF;
constexpr std::uint16_t fat_bad = 0xFFF7;

// A directory entry as DOS shows it.
struct fat_entry {
    std::string name;  // "NAME.EXT", upper case as stored; "." and ".." as they are
    unsigned attributes = 0;
    std::uint32_t first_cluster = 0;
    std::uint32_t size = 0;
};

// The volume label entry's attribute and a long-name part's.
constexpr unsigned fat_attr_volume = 0x08;
constexpr unsigned fat_attr_directory = 0x10;

// Reads the boot sector (of the image, or of its first FAT partition) and the
// first allocation table. 0, or dos::error_unknown_media (no FAT12 or FAT16
// file system we read) with *problem saying what is wrong.
int fat_open(const fat_source& source, fat_volume* out, std::string* problem);

// The entries of a directory (first_cluster 0: the root) in their order,
// with the volume label entry (attribute fat_attr_volume) among them;
// deleted and long-name entries and names DOS never shows are left out.
// 0, or dos::error_sector_not_found (a chain that leaves the disk, breaks
// or loops, a directory larger than DOS allows) with *problem.
int fat_read_directory(const fat_volume& volume, std::uint32_t first_cluster, std::vector<fat_entry>* entries,
                       std::string* problem);

// The clusters that hold a file's data, as many as its size needs.
// 0, or dos::error_sector_not_found with *problem.
int fat_file_clusters(const fat_volume& volume, const fat_entry& file, std::vector<std::uint32_t>* clusters,
                      std::string* problem);

// Reads up to `count` bytes of a file at `offset` (data past `size` is never
// read). The number of bytes read, or -1 when the image cannot be read there.
long fat_read_file(const fat_volume& volume, const std::vector<std::uint32_t>& clusters, std::uint32_t size,
                   std::uint64_t offset, void* buffer, std::size_t count);

}  // namespace host
