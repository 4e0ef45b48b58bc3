// The FAT reader on any diskette image: the first four bytes give the
// image's size (up to 4 MiB), the rest are its first bytes, zeros follow.
// Opening, walking every directory and reading every file never crashes,
// never loops, never reads outside the image, and what it gives is
// consistent with the boot sector it accepted.
#include <cstring>
#include <vector>

#include "platform/host/fat.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Lays the input over a zeroed buffer, opens it as a FAT volume and, if that succeeds, checks the
// volume's numbers and walks its tree. The walk takes directories from a stack, pushes the
// subdirectories it meets by their first cluster, and for files fetches the cluster list and reads
// the content block by block. Caps on directories, files and bytes bound the work for one input.
// The buffer is shared between runs, so a run has to wipe what it copied in before it returns.
constexpr std::size_t largest_image = 4u << 20;

void walk(const host::fat_volume& volume) {
    // Data clusters start at 2, so 0 is free to stand for the root directory.
    std::vector<std::uint32_t> directories = {0};
    std::vector<std::uint32_t> walked;
    std::vector<host::fat_entry> entries;
    std::vector<std::uint32_t> clusters;
    std::vector<unsigned char> block(4096);
    std::string problem;
    std::size_t files = 0;
    while (!directories.empty() && walked.size() < 64) {
        std::uint32_t directory = directories.back();
        directories.pop_back();
        walked.push_back(directory);
        if (host::fat_read_directory(volume, directory, &entries, &problem) != 0) {
            fuzz::check(!problem.empty(), "a failed directory says why");
            continue;
        }
        fuzz::check(entries.size() <= 65536, "a directory holds at most 65,536 entries");
        for (const host::fat_entry& entry : entries) {
            fuzz::check(!entry.name.empty() && entry.name.size() <= 12, "an entry has an 8.3 name");
            if (entry.attributes & host::fat_attr_volume) continue;
            if (entry.attributes & host::fat_attr_directory) {
                if (entry.name == "." || entry.name == "..") continue;
                bool seen = false;
                // Directories still waiting on the stack are not compared, so a cluster named
                // twice may be walked twice; the cap of 64 walked directories ends the loop even
                // then.
                for (std::uint32_t d : walked) seen = seen || d == entry.first_cluster;
                if (!seen && directories.size() < 64) directories.push_back(entry.first_cluster);
                continue;
            }
            if (++files > 256) return;
            if (host::fat_file_clusters(volume, entry, &clusters, &problem) != 0) {
                fuzz::check(!problem.empty(), "a failed file says why");
                continue;
            }
            // Rounds up: with clusters of 512 bytes, 513 bytes need 2 clusters, 512 need 1 and an
            // empty file needs none.
            std::uint64_t needed = (static_cast<std::uint64_t>(entry.size) + volume.cluster_bytes - 1) /
                                   volume.cluster_bytes;
            fuzz::check(clusters.size() == needed, "a file has the clusters its size needs");
            for (std::uint32_t c : clusters)
                fuzz::check(c >= 2 && c < volume.cluster_count + 2, "every cluster lies on the disk");
            std::uint64_t limit = std::min<std::uint64_t>(entry.size, 256 * 1024);
            for (std::uint64_t at = 0; at < limit;) {
                long got = host::fat_read_file(volume, clusters, entry.size, at, block.data(), block.size());
                // A negative result becomes a huge unsigned number in the second comparison, so a
                // read error breaks this check too; the break below is for 0.
                fuzz::check(got <= static_cast<long>(block.size()) && static_cast<std::uint64_t>(got) <= entry.size - at,
                            "a read gives at most what was asked and what the file holds");
                if (got <= 0) break;
                at += static_cast<std::uint64_t>(got);
            }
            fuzz::check(host::fat_read_file(volume, clusters, entry.size, entry.size, block.data(), 1) == 0,
                        "nothing is read past the end of a file");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static std::vector<unsigned char>* image = new std::vector<unsigned char>(largest_image, 0);
    std::uint32_t declared = static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16) |
                             static_cast<std::uint32_t>(data[3]) << 24;
    std::size_t body = std::min(size - 4, largest_image);
    // The remainder keeps the declared size between 0 and 4 MiB (4,194,305 gives 0). A longer body
    // wins, so the bytes copied in lie inside the image.
    std::size_t image_size = std::max<std::size_t>(body, declared % (largest_image + 1));
    std::memcpy(image->data(), data + 4, body);

    host::fat_source source;
    source.bytes = image->data();
    source.size = image_size;
    host::fat_volume volume;
    std::string problem;
    if (host::fat_open(source, &volume, &problem) == 0) {
        fuzz::check(volume.fat_bits == 12 || volume.fat_bits == 16, "FAT12 or FAT16");
        // Entries 0 and 1 of a FAT belong to no cluster, hence the two extra.
        fuzz::check(volume.fat.size() == volume.cluster_count + 2u, "one FAT entry per cluster");
        fuzz::check(volume.free_clusters <= volume.cluster_count, "no more free clusters than clusters");
        fuzz::check(volume.data_offset + static_cast<std::uint64_t>(volume.cluster_count) * volume.cluster_bytes <=
                        image_size,
                    "the data area lies in the image");
        fuzz::check(volume.label.size() <= 11, "a label of 11 characters at most");
        walk(volume);
    } else {
        fuzz::check(!problem.empty(), "a refused image says why");
    }
    // Clearing just the bytes copied in makes the buffer all zeros again, which the next run
    // counts on for the part behind its own body.
    std::memset(image->data(), 0, body);
    return 0;
}
