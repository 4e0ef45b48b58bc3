// The FAT12 and FAT16 reader of diskette and disk images.
#include "platform/host/fat.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos.h"

namespace host {

namespace {

// DOS never lets a directory hold more than 65,536 entries.
constexpr std::uint64_t directory_limit = 65536u * 32u;

// The low byte comes first: 34h 12h is 1234h. Reading by bytes works at any address and on any
// host.
std::uint16_t word_at(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened before the shift, as a top byte of 80h or more would not fit a signed int.
std::uint32_t long_at(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// 0, or -1 when the image does not hold all `count` bytes at `offset`.
int read_image(const fat_source& source, std::uint64_t offset, void* buffer, std::size_t count) {
    // Written as a subtraction because offset + count could wrap around and pass the test.
    if (offset > source.size || count > source.size - offset) return -1;
    // An image is either in memory or behind a file descriptor; the memory copy is used when there
    // is one.
    if (source.bytes) {
        std::memcpy(buffer, source.bytes + offset, count);
        return 0;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // pread leaves the file position alone and may give less than asked for, hence the loop.
        ssize_t got = pread(source.fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // A 0 here means that the file is now shorter than source.size says.
        if (got <= 0) return -1;
        done += static_cast<std::size_t>(got);
    }
    return 0;
}

bool is_power_of_two(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// For a layout that makes no sense. The code matters to fat_open, which tries the next kind of
// layout after this one, but gives up at once after broken().
int refuse(std::string* problem, const std::string& what) {
    if (problem) *problem = what;
    return dos::error_unknown_media;
}

// For a layout that was accepted but whose data cannot be read or followed.
int broken(std::string* problem, const std::string& what) {
    if (problem) *problem = what;
    return dos::error_sector_not_found;
}

// The layout a boot sector gives, before the allocation table is read.
struct geometry {
    // All are 32 bits wide, though most come from one or two bytes, so that products of them do
    // not overflow early.
    std::uint32_t sector_bytes, cluster_sectors, reserved, fats, root_entries, total, fat_sectors;
    std::uint8_t media;
};

// Checks a geometry against itself and the image and fills in the volume.
int lay_out(const geometry& g, std::uint64_t base, std::uint64_t image_size, fat_volume* v, std::string* problem) {
    // The range checks stand first because the sizes are divisors further down. The numbers after
    // them are traced for a 360 KB diskette: 512-byte sectors, 2 per cluster, 1 reserved, 2 FATs
    // of 2 sectors, 112 root entries, 720 sectors.
    if (g.sector_bytes < 512 || g.sector_bytes > 4096 || !is_power_of_two(g.sector_bytes))
        return refuse(problem, "boot sector: " + std::to_string(g.sector_bytes) + " bytes per sector");
    if (g.cluster_sectors == 0 || g.cluster_sectors > 128 || !is_power_of_two(g.cluster_sectors))
        return refuse(problem, "boot sector: " + std::to_string(g.cluster_sectors) + " sectors per cluster");
    // At most 4096 * 128 here, so the product fits 32 bits.
    if (g.sector_bytes * g.cluster_sectors > 65536) return refuse(problem, "boot sector: clusters over 64 KB");
    if (g.reserved == 0) return refuse(problem, "boot sector: no reserved sector");
    if (g.fats == 0 || g.fats > 4) return refuse(problem, "boot sector: " + std::to_string(g.fats) + " FATs");
    if (g.root_entries == 0 || g.fat_sectors == 0)
        return refuse(problem, "boot sector: no root directory or FAT size (FAT32 is not read)");
    if (g.media != 0xF0 && g.media < 0xF8)
        return refuse(problem, "boot sector: media descriptor " + std::to_string(g.media));
    // Rounded up to whole sectors: 112 * 32 = 3584 bytes are 7 sectors.
    std::uint64_t root_sectors = (static_cast<std::uint64_t>(g.root_entries) * 32 + g.sector_bytes - 1) / g.sector_bytes;
    // All that lies before the data: 1 + 2 * 2 + 7 = 12 sectors.
    std::uint64_t meta = g.reserved + static_cast<std::uint64_t>(g.fats) * g.fat_sectors + root_sectors;
    // This also keeps the subtraction g.total - meta from going below zero.
    if (g.total == 0 || meta >= g.total)
        return refuse(problem, "boot sector: the FATs and root directory claim more than the disk's " +
                                   std::to_string(g.total) + " sectors");
    if (base + static_cast<std::uint64_t>(g.total) * g.sector_bytes > image_size)
        return refuse(problem, "the image is shorter than its boot sector says (" + std::to_string(g.total) +
                                   " sectors of " + std::to_string(g.sector_bytes) + " bytes)");
    // (720 - 12) / 2 = 354 clusters; sectors left over at the end that do not fill a cluster are
    // not counted.
    std::uint64_t clusters = (g.total - meta) / g.cluster_sectors;
    if (clusters == 0) return refuse(problem, "boot sector: no room for data");
    if (clusters >= 65525) return refuse(problem, "a FAT32 file system (only FAT12 and FAT16 are read)");
    v->base = base;
    v->sector_bytes = g.sector_bytes;
    v->cluster_bytes = g.sector_bytes * g.cluster_sectors;
    v->cluster_count = static_cast<std::uint32_t>(clusters);
    // The cluster count alone decides the width of the entries, not any text in the boot sector or
    // the partition type: 354 clusters mean 12 bits.
    v->fat_bits = clusters < 4085 ? 12 : 16;
    v->root_entries = g.root_entries;
    v->media = g.media;
    std::uint64_t fat_offset = base + static_cast<std::uint64_t>(g.reserved) * g.sector_bytes;
    // The root directory follows all copies of the FAT, though only the first copy is read.
    v->root_offset = fat_offset + static_cast<std::uint64_t>(g.fats) * g.fat_sectors * g.sector_bytes;
    v->data_offset = base + meta * g.sector_bytes;

    // Clusters are numbered from 2, so the table has two entries more: 356, which at 12 bits take
    // (356 * 3 + 1) / 2 = 534 bytes.
    std::uint64_t entries = clusters + 2;
    std::uint64_t fat_bytes = v->fat_bits == 12 ? (entries * 3 + 1) / 2 : entries * 2;
    // Otherwise the table would be read on into whatever follows the FAT.
    if (fat_bytes > static_cast<std::uint64_t>(g.fat_sectors) * g.sector_bytes)
        return refuse(problem, "boot sector: the FAT is too small for the disk's clusters");
    std::vector<unsigned char> raw(static_cast<std::size_t>(fat_bytes));
    if (read_image(v->source, fat_offset, raw.data(), raw.size()) != 0)
        return broken(problem, "the FAT cannot be read");
    v->fat.assign(static_cast<std::size_t>(entries), 0);
    v->free_clusters = 0;
    for (std::uint64_t n = 0; n < entries; ++n) {
        std::uint32_t value;
        if (v->fat_bits == 12) {
            // Two 12-bit entries share three bytes. Entry 2 starts at byte 3 and is the low 12
            // bits of the word there; entry 3 starts at byte 4 and is the high 12 bits.
            std::uint32_t pair = word_at(&raw[static_cast<std::size_t>(n * 3 / 2)]);
            value = (n & 1) ? pair >> 4 : pair & 0xFFF;
            // The 12-bit marks are turned into the common ones, so that the code that follows
            // chains need not know the width.
            if (value >= 0xFF8) value = fat_end;
            else if (value == 0xFF7) value = fat_bad;
        } else {
            value = word_at(&raw[static_cast<std::size_t>(n * 2)]);
            if (value >= 0xFFF8) value = fat_end;
        }
        v->fat[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(value);
        // Entries 0 and 1 stand for no cluster and are not counted as free.
        if (n >= 2 && value == 0) ++v->free_clusters;
    }
    return 0;
}

// The geometry of a BIOS parameter block at `sector`.
geometry geometry_of(const unsigned char* sector) {
    // Only picks the fields out; any sector gives some geometry, and lay_out decides whether it
    // makes sense.
    geometry g{};
    g.sector_bytes = word_at(sector + 0x0B);
    g.cluster_sectors = sector[0x0D];
    g.reserved = word_at(sector + 0x0E);
    g.fats = sector[0x10];
    g.root_entries = word_at(sector + 0x11);
    g.total = word_at(sector + 0x13);
    // A disk of 65,536 sectors or more does not fit the 16-bit count, which is then 0, and the
    // 32-bit field holds the number.
    if (g.total == 0) g.total = long_at(sector + 0x20);
    g.media = sector[0x15];
    g.fat_sectors = word_at(sector + 0x16);
    return g;
}

// The first diskettes had no parameter block: their size and the media byte
// in the FAT say which format they are.
bool early_diskette_geometry(const fat_source& source, geometry* g) {
    struct format {
        std::uint64_t bytes;
        std::uint8_t media;
        std::uint32_t cluster_sectors, root_entries, fat_sectors;
    };
    static const format formats[] = {
        {163840, 0xFE, 1, 64, 1},
        {184320, 0xFC, 1, 64, 2},
        {327680, 0xFF, 2, 112, 1},
        {368640, 0xFD, 2, 112, 2},
    };
    unsigned char media = 0;
    // These formats have one reserved sector of 512 bytes, so byte 512 is the first of the FAT,
    // which repeats the media byte.
    if (read_image(source, 512, &media, 1) != 0) return false;
    for (const format& f : formats) {
        // Size and media byte must both match; either alone is too weak a sign.
        if (source.size != f.bytes || media != f.media) continue;
        *g = geometry{512, f.cluster_sectors, 1, 2, f.root_entries, static_cast<std::uint32_t>(f.bytes / 512),
                      f.fat_sectors, f.media};
        return true;
    }
    return false;
}

// The start of the first FAT12 or FAT16 partition of a partitioned disk
// image, or 0.
std::uint64_t first_fat_partition(const unsigned char* sector, std::uint64_t image_size) {
    // Without the 55h AAh mark at its end the sector is not taken for a partition table.
    if (sector[510] != 0x55 || sector[511] != 0xAA) return 0;
    for (int slot = 0; slot < 4; ++slot) {
        // Four entries of 16 bytes from 1BEh, with the type at byte 4 and the first sector at byte
        // 8. A partition that starts at sector 63 gives 63 * 512 = 32,256.
        const unsigned char* entry = sector + 0x1BE + slot * 16;
        unsigned char type = entry[4];
        if (type != 0x01 && type != 0x04 && type != 0x06 && type != 0x0E) continue;
        std::uint64_t start = static_cast<std::uint64_t>(long_at(entry + 8)) * 512;
        // An entry whose boot sector would lie outside the image is passed over and the next slot
        // is tried.
        if (start > 0 && start + 512 <= image_size) return start;
    }
    return 0;
}

// A name part of a directory entry, blanks at the end removed; false when
// it holds a character DOS never puts in a name.
bool name_part(const unsigned char* bytes, std::size_t width, std::string* out) {
    std::size_t length = width;
    while (length > 0 && bytes[length - 1] == ' ') --length;
    // The text is stored before it is checked, so *out is of use only when the result is true.
    // Characters from 80h up are let through, as DOS names may hold them.
    out->assign(reinterpret_cast<const char*>(bytes), length);
    for (unsigned char c : *out)
        if (c < 0x20 || std::strchr("\"*+,./:;<=>?[\\]|", c) != nullptr) return false;
    return true;
}

// Appends the entries of one block of directory data; false at the end mark.
bool read_entries(const unsigned char* block, std::size_t size, std::vector<fat_entry>* entries) {
    for (std::size_t at = 0; at + 32 <= size; at += 32) {
        const unsigned char* raw = block + at;
        // Nothing after this mark is in use, and the false tells fat_read_directory not to follow
        // the chain any further.
        if (raw[0] == 0x00) return false;
        // E5h marks a deleted entry.
        if (raw[0] == 0xE5) continue;
        unsigned attributes = raw[11] & 0x3F;
        if (attributes == 0x0F) continue;  // a part of a long name
        unsigned char first[8];
        // The name is copied because its first byte may have to change and the block is read-only.
        std::memcpy(first, raw, 8);
        if (first[0] == 0x05) first[0] = 0xE5;  // a name that starts with E5h
        fat_entry entry;
        entry.attributes = attributes;
        entry.first_cluster = word_at(raw + 26);
        entry.size = long_at(raw + 28);
        // A label uses all 11 characters as one text, without a dot and without the checks of
        // name_part. If it is all blanks, find_last_not_of gives npos, which plus 1 is 0, and the
        // whole text is erased.
        if (attributes & fat_attr_volume) {
            std::string label(reinterpret_cast<const char*>(raw), 11);
            label.erase(label.find_last_not_of(' ') + 1);
            if (label.empty()) continue;
            entry.name = label;
            entries->push_back(entry);
            continue;
        }
        // These come before name_part, which refuses a dot.
        if (std::memcmp(raw, ".          ", 11) == 0 || std::memcmp(raw, "..         ", 11) == 0) {
            entry.name = raw[1] == '.' ? ".." : ".";
            entries->push_back(entry);
            continue;
        }
        std::string base, extension;
        // A name that DOS could not have written drops this entry only; the rest of the directory
        // is still listed.
        if (!name_part(first, 8, &base) || !name_part(raw + 8, 3, &extension) || base.empty()) continue;
        // Blanks may stand inside a name, never at its start.
        if (base[0] == ' ') continue;
        entry.name = extension.empty() ? base : base + "." + extension;
        entries->push_back(entry);
    }
    return true;
}

// Cluster 2 is the first of the data area. On the 360 KB diskette that area starts at 12 * 512 =
// 6144, so cluster 3 is at 7168. A number below 2 would wrap, so callers keep to data clusters.
std::uint64_t cluster_offset(const fat_volume& v, std::uint32_t cluster) {
    return v.data_offset + static_cast<std::uint64_t>(cluster - 2) * v.cluster_bytes;
}

// With 354 clusters the valid numbers are 2 to 355.
bool is_data_cluster(const fat_volume& v, std::uint32_t cluster) {
    return cluster >= 2 && cluster < v.cluster_count + 2;
}

}  // namespace

// Tries three layouts in turn: the boot sector's own parameters, an early diskette without them,
// and the first FAT partition. Each is tried only while the one before was refused as unknown.
int fat_open(const fat_source& source, fat_volume* out, std::string* problem) {
    *out = fat_volume{};
    // Has to be set before lay_out, which reads the FAT through it.
    out->source = source;
    unsigned char sector[512];
    if (read_image(source, 0, sector, sizeof sector) != 0)
        return refuse(problem, "the image is shorter than a sector");
    geometry g = geometry_of(sector);
    std::string first_problem;
    int status = lay_out(g, 0, source.size, out, &first_problem);
    if (status == dos::error_unknown_media && early_diskette_geometry(source, &g))
        status = lay_out(g, 0, source.size, out, nullptr);
    if (status == dos::error_unknown_media) {
        std::uint64_t start = first_fat_partition(sector, source.size);
        unsigned char boot[512];
        if (start > 0 && read_image(source, start, boot, sizeof boot) == 0) {
            std::string partition_problem;
            status = lay_out(geometry_of(boot), start, source.size, out, &partition_problem);
            // When a partition was found, its problem tells more than the first sector's;
            // otherwise the first message is kept.
            if (status != 0) first_problem = "its partition: " + partition_problem;
        }
    }
    if (status != 0) {
        // A failed try may have filled in part of the volume, so it is cleared again. Its cluster
        // count of 0 then makes the directory and file functions refuse it.
        if (problem) *problem = first_problem;
        *out = fat_volume{};
        out->source = source;
        return status;
    }
    // The label: the root directory's label entry, else the boot sector's.
    std::vector<fat_entry> root;
    std::string ignored;
    // A root directory that cannot be read costs only the label; the volume still counts as open.
    if (fat_read_directory(*out, 0, &root, &ignored) == 0) {
        for (const fat_entry& entry : root)
            if (entry.attributes & fat_attr_volume) {
                out->label = entry.name;
                break;
            }
    }
    return 0;
}

// Cluster 0 stands for the root directory, which has a fixed place and no chain; any other number
// starts a chain. After a failure, *entries keeps what was read up to then.
int fat_read_directory(const fat_volume& v, std::uint32_t first_cluster, std::vector<fat_entry>* entries,
                       std::string* problem) {
    entries->clear();
    if (v.cluster_count == 0) return refuse(problem, "no file system");
    if (first_cluster == 0) {
        std::vector<unsigned char> block(static_cast<std::size_t>(v.root_entries) * 32);
        if (read_image(v.source, v.root_offset, block.data(), block.size()) != 0)
            return broken(problem, "the root directory cannot be read");
        read_entries(block.data(), block.size(), entries);
        return 0;
    }
    std::vector<bool> seen(v.cluster_count + 2, false);
    std::vector<unsigned char> block(v.cluster_bytes);
    std::uint64_t total = 0;
    std::uint32_t cluster = first_cluster;
    for (;;) {
        // Tested before the number is used as an index into seen and v.fat.
        if (!is_data_cluster(v, cluster))
            return broken(problem, "its FAT chain leaves the disk at cluster " + std::to_string(cluster));
        if (seen[cluster]) return broken(problem, "its FAT chain loops at cluster " + std::to_string(cluster));
        seen[cluster] = true;
        total += v.cluster_bytes;
        // A chain may go one cluster past the limit before it is refused.
        if (total > directory_limit + v.cluster_bytes)
            return broken(problem, "the directory is larger than DOS allows");
        if (read_image(v.source, cluster_offset(v, cluster), block.data(), block.size()) != 0)
            return broken(problem, "cluster " + std::to_string(cluster) + " cannot be read");
        if (!read_entries(block.data(), block.size(), entries)) return 0;
        std::uint16_t next = v.fat[cluster];
        if (next == fat_end) return 0;
        if (next == fat_bad || next == 0)
            return broken(problem, "its FAT chain is broken at cluster " + std::to_string(cluster));
        cluster = next;
    }
}

// The file's size says how much of the chain is wanted: 2500 bytes in clusters of 1024 need 3. A
// chain that ends sooner is an error; one that goes on longer is not followed.
int fat_file_clusters(const fat_volume& v, const fat_entry& file, std::vector<std::uint32_t>* clusters,
                      std::string* problem) {
    clusters->clear();
    if (v.cluster_count == 0 || v.cluster_bytes == 0) return refuse(problem, "no file system");
    std::uint64_t needed = (static_cast<std::uint64_t>(file.size) + v.cluster_bytes - 1) / v.cluster_bytes;
    // An empty file has no clusters, whatever its entry gives as the first.
    if (needed == 0) return 0;
    // Also keeps a wild size in a damaged entry from reserving a huge list.
    if (needed > v.cluster_count) return broken(problem, "its size is larger than the disk");
    std::vector<bool> seen(v.cluster_count + 2, false);
    clusters->reserve(static_cast<std::size_t>(needed));
    std::uint32_t cluster = file.first_cluster;
    for (;;) {
        if (!is_data_cluster(v, cluster))
            return broken(problem, "its FAT chain leaves the disk at cluster " + std::to_string(cluster));
        if (seen[cluster]) return broken(problem, "its FAT chain loops at cluster " + std::to_string(cluster));
        seen[cluster] = true;
        clusters->push_back(cluster);
        // Leaves before the FAT entry of the last cluster is looked at, so that entry need not be
        // an end mark.
        if (clusters->size() == needed) return 0;
        std::uint16_t next = v.fat[cluster];
        if (next == fat_end) return broken(problem, "its FAT chain ends before the file does");
        if (next == fat_bad || next == 0)
            return broken(problem, "its FAT chain is broken at cluster " + std::to_string(cluster));
        cluster = next;
    }
}

// Returns the bytes read, 0 at or past the end of the file, or -1. The list is the one
// fat_file_clusters builds, so a read at any offset finds its cluster without following the chain
// again.
long fat_read_file(const fat_volume& v, const std::vector<std::uint32_t>& clusters, std::uint32_t size,
                   std::uint64_t offset, void* buffer, std::size_t count) {
    if (offset >= size || count == 0) return 0;
    // Cut to what is left of the file, so that the unused rest of its last cluster is never handed
    // out.
    if (count > size - offset) count = static_cast<std::size_t>(size - offset);
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        std::uint64_t at = offset + done;
        std::size_t index = static_cast<std::size_t>(at / v.cluster_bytes);
        if (index >= clusters.size()) return -1;
        std::uint32_t within = static_cast<std::uint32_t>(at % v.cluster_bytes);
        // Reads to the end of this cluster at most, as the next may lie elsewhere: offset 1500
        // with 1024-byte clusters is byte 476 of the second, so up to 548 bytes.
        std::size_t piece = std::min<std::size_t>(count - done, v.cluster_bytes - within);
        // A failure gives -1 even if earlier pieces are already in the buffer.
        if (read_image(v.source, cluster_offset(v, clusters[index]) + within, out + done, piece) != 0) return -1;
        done += piece;
    }
    return static_cast<long>(done);
}

}  // namespace host
