// The FAT12 image writer: a standard 1.44 MB diskette (512-byte sectors, one
// sector a cluster, 2 FATs of 9 sectors, 224 root entries, media byte F0).
#include "tools/mkdisks/image_writer.h"

#include <algorithm>
#include <cstring>

#include "tools/mkdisks/dos_programs.h"

namespace mkdisks {

namespace {

// Builds a diskette image in one zeroed byte vector, filling the boot sector, the root directory
// and the file data, and the FATs last. The constants derive the first sector of each area from
// the sizes of those before it, and the static asserts tie them to the figures in the header. One
// pass over the files moves the directory entry and the next free cluster forward together. The
// FAT grows in a buffer of its own until it is copied in, so a refusal midway leaves an incomplete
// image in the output.
constexpr std::size_t sector = 512;
constexpr std::size_t total_sectors = 2880;
constexpr std::size_t fat_sectors = 9;
constexpr std::size_t fat_count = 2;
constexpr std::size_t root_sectors = image_root_entries * 32 / sector;  // 14
constexpr std::size_t fat_start = 1;                                    // after the boot sector
constexpr std::size_t root_start = fat_start + fat_count * fat_sectors;  // 19
constexpr std::size_t data_start = root_start + root_sectors;            // 33
constexpr std::size_t cluster_count = total_sectors - data_start;        // 2847
static_assert(cluster_count * sector == image_data_bytes);
static_assert(total_sectors * sector == image_size);

// Low byte first: 2880, or 0x0B40, is stored as 40 0B.
void put16(bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

void put32(bytes& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// FAT12: two entries share three bytes.
void set_fat_entry(bytes& fat, std::size_t cluster, unsigned value) {
    // Clusters 2 and 3 share bytes 3 to 5: the values 0x003 and 0xFFF become 03 F0 FF. The masks
    // keep the neighbour's half of the middle byte, so entries can be set in either order.
    std::size_t at = cluster * 3 / 2;
    if (cluster % 2 == 0) {
        fat[at] = static_cast<unsigned char>(value);
        fat[at + 1] = static_cast<unsigned char>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        fat[at] = static_cast<unsigned char>((fat[at] & 0x0F) | ((value << 4) & 0xF0));
        fat[at + 1] = static_cast<unsigned char>(value >> 4);
    }
}

// "INSTALL.INI" as the 11 bytes of a directory entry: "INSTALL INI".
void put_dos_name(bytes& b, std::size_t at, const std::string& name) {
    // Without a dot the whole name is the base and the extension stays blank. Parts longer than 8
    // and 3 characters are cut.
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::memset(&b[at], ' ', 11);
    std::memcpy(&b[at], base.data(), std::min<std::size_t>(base.size(), 8));
    std::memcpy(&b[at + 8], ext.data(), std::min<std::size_t>(ext.size(), 3));
}

// Packs local time into the two 16-bit words of a directory entry. 15 March 2024 gives 44 << 9 | 3
// << 5 | 15 = 22639; seconds are halved to fit five bits.
void dos_stamp(std::time_t when, unsigned* date, unsigned* time) {
    std::tm local{};
    localtime_r(&when, &local);
    // The year has seven bits counted from 1980, hence the range up to 2107.
    int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    *date = static_cast<unsigned>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    *time = static_cast<unsigned>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

}  // namespace

int make_floppy_image(const std::string& label, const std::vector<disk_file>& files,
                      std::time_t when, uint32_t serial, bytes* image, std::string* error) {
    // The label takes an entry too, which leaves room for 223 files.
    if (files.size() + 1 > image_root_entries) {
        *error = "more files than the root directory of a diskette holds";
        return -1;
    }
    bytes& b = *image;
    b.assign(image_size, 0);

    // Boot sector with the BIOS parameter block of a 1.44 MB diskette.
    const unsigned char jump[3] = {0xEB, 0x3C, 0x90};
    std::memcpy(&b[0], jump, 3);
    std::memcpy(&b[3], "MKDISKS ", 8);
    put16(b, 11, sector);
    b[13] = 1;  // sectors a cluster
    put16(b, 14, fat_start);
    b[16] = fat_count;
    put16(b, 17, image_root_entries);
    put16(b, 19, total_sectors);
    b[21] = 0xF0;
    put16(b, 22, fat_sectors);
    put16(b, 24, 18);  // sectors a track
    put16(b, 26, 2);   // heads
    b[36] = 0x00;      // drive number
    b[38] = 0x29;      // the serial, label and type follow
    put32(b, 39, serial);
    std::memset(&b[43], ' ', 11);
    std::memcpy(&b[43], label.data(), std::min<std::size_t>(label.size(), 11));
    std::memcpy(&b[54], "FAT12   ", 8);
    // The code has to end before the signature at 510, which leaves it at most 448 bytes.
    std::memcpy(&b[0x3E], boot_code, boot_code_size);
    b[510] = 0x55;
    b[511] = 0xAA;

    bytes fat(fat_sectors * sector, 0);
    set_fat_entry(fat, 0, 0xFF0);  // the media byte
    set_fat_entry(fat, 1, 0xFFF);

    unsigned date = 0, time = 0;
    dos_stamp(when, &date, &time);
    std::size_t entry = root_start * sector;
    std::memset(&b[entry], ' ', 11);
    std::memcpy(&b[entry], label.data(), std::min<std::size_t>(label.size(), 11));
    b[entry + 11] = 0x08;  // volume label
    put16(b, entry + 22, time);
    put16(b, entry + 24, date);

    // Data clusters are numbered from 2, so cluster 2 is the sector at data_start; hence the - 2
    // in the sums below.
    std::size_t next_cluster = 2;
    for (const disk_file& file : files) {
        // Rounds up: 512 bytes take one cluster, 513 take two, and an empty file takes none.
        std::size_t clusters = (file.content.size() + sector - 1) / sector;
        if (next_cluster - 2 + clusters > cluster_count) {
            *error = "the files do not fit on a diskette of " + std::to_string(image_data_bytes) +
                     " bytes";
            return -1;
        }
        entry += 32;
        put_dos_name(b, entry, file.name);
        b[entry + 11] = 0x20;  // archive
        put16(b, entry + 14, time);
        put16(b, entry + 16, date);
        put16(b, entry + 18, date);
        put16(b, entry + 22, time);
        put16(b, entry + 24, date);
        // An empty file owns no cluster, which FAT marks with a first cluster of 0.
        put16(b, entry + 26, clusters ? static_cast<unsigned>(next_cluster) : 0);
        put32(b, entry + 28, static_cast<uint32_t>(file.content.size()));
        if (!file.content.empty())
            std::memcpy(&b[(data_start + next_cluster - 2) * sector], file.content.data(),
                        file.content.size());
        // Each entry points to the next cluster and the last holds the end mark: 1025 bytes from
        // cluster 2 give 2 -> 3, 3 -> 4, 4 -> 0xFFF.
        for (std::size_t c = 0; c < clusters; ++c)
            set_fat_entry(fat, next_cluster + c,
                          c + 1 == clusters ? 0xFFF : static_cast<unsigned>(next_cluster + c + 1));
        next_cluster += clusters;
    }
    // The copies land at sectors 1 and 10 and are identical.
    for (std::size_t copy = 0; copy < fat_count; ++copy)
        std::copy(fat.begin(), fat.end(), b.begin() + (fat_start + copy * fat_sectors) * sector);
    return 0;
}

}  // namespace mkdisks
