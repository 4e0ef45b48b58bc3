// The files of each disk and their sizes against the disk's capacity.
#include "tools/mkdisks/disk_contents.h"

#include <algorithm>

#include "tools/mkdisks/description.h"
#include "tools/mkdisks/image_writer.h"
#include "tools/mkdisks/names.h"
#include "tools/mkdisks/zip_writer.h"

namespace mkdisks {

// Gathers each disk's files in memory, derives volume labels and checks that the files fit. The
// contents built here are what check_capacities measures, so it has to run afterwards, with the
// same layout. For images it also reads one label per disk from the medium, in the disk order that
// image_labels produces. Failures return -1 with the reason in error.
int assemble_disks(const layout& l, const product_index& index, const std::string& product,
                   const disk_programs& programs, disk_contents* disks, std::string* error) {
    // Drops earlier contents and makes one empty list per disk; the pushes to disk 0 below need at
    // least one disk.
    disks->assign(l.disks.size(), {});
    const std::string& description = programs.description;
    (*disks)[0].push_back({"INSTALL.INI", bytes(description.begin(), description.end())});
    (*disks)[0].push_back({"INSTALL.EXE", programs.install, true});
    (*disks)[0].push_back({"BOOTMEND.EXE", programs.bootmend, true});
    for (std::size_t d = 0; d < l.disks.size(); ++d) {
        std::string id = format_version_id(l, static_cast<int>(d));
        (*disks)[d].push_back({"VERSION.ID", bytes(id.begin(), id.end())});
    }
    // a.disk counts from 0 and must be a valid index into l.disks. A failure midway leaves the
    // disks filled so far in place.
    for (const archive_plan& a : l.archives) {
        disk_file program{a.name, {}, true};
        if (build_program(a, index, product, programs.stub, &program.content, error) != 0)
            return -1;
        (*disks)[a.disk].push_back(std::move(program));
    }
    return 0;
}

int image_labels(const layout& l, std::vector<std::string>* labels, std::string* error) {
    labels->clear();
    for (std::size_t d = 0; d < l.disks.size(); ++d) {
        // A label given in the layout wins; the disk's name is only the fallback.
        std::string label = l.disks[d].label;
        if (label.empty()) label = volume_label_from_name(l.disks[d].name);
        if (label.empty()) {
            *error = "disk " + std::to_string(d + 1) + " (" + l.disks[d].name +
                     ") gives no volume label: give it a 'label'";
            return -1;
        }
        labels->push_back(label);
    }
    return 0;
}

int check_capacities(const layout& l, const disk_contents& disks, const disk_medium& medium,
                     std::string* summary, std::string* error) {
    summary->clear();
    // A cluster of 1 turns the rounding below into a plain sum of file sizes.
    const uint64_t cluster = medium.images ? image_cluster_size : 1;
    for (std::size_t d = 0; d < l.disks.size(); ++d) {
        uint64_t capacity = l.disks[d].capacity;
        if (medium.images) capacity = std::min(capacity, image_data_bytes);
        uint64_t used = 0;
        std::string parts;
        for (const disk_file& f : disks[d]) {
            // Rounds up to whole clusters: with 512-byte ones, 513 bytes count as 1024 and an
            // empty file as 0. The parts text keeps the unrounded sizes, so they can add up to
            // less than used.
            used += (f.content.size() + cluster - 1) / cluster * cluster;
            parts += (parts.empty() ? "" : ", ") + f.name + " " + std::to_string(f.content.size());
        }
        // A disk filled exactly to its capacity passes. On failure, summary still holds the lines
        // of the disks before this one.
        if (used > capacity) {
            *error = "disk " + std::to_string(d + 1) + " (" + l.disks[d].name + ") needs " +
                     std::to_string(used) + " bytes, more than its capacity of " +
                     std::to_string(capacity) + " (" + parts + ")" +
                     (medium.images ? "; on a diskette image each file takes whole 512-byte "
                                      "clusters"
                                    : "");
            return -1;
        }
        std::string disk = "disk" + std::to_string(d + 1);
        if (medium.images) disk += ".img";
        std::string name = l.disks[d].name;
        if (medium.images) name += " [" + medium.labels[d] + "]";
        *summary += disk + ": " + name + ": " + std::to_string(used) + " of " +
                    std::to_string(capacity) + " bytes (" + parts + ")\n";
    }
    return 0;
}

}  // namespace mkdisks
