// What each disk holds: its files in order, checked against its capacity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdisks/host_file.h"
#include "tools/mkdisks/layout.h"
#include "tools/mkdisks/product.h"

namespace mkdisks {

struct disk_file {
    std::string name;
    bytes content;
    bool program = false;
};

using disk_contents = std::vector<std::vector<disk_file>>;

// The programs and texts that go onto the disks, besides the archives.
struct disk_programs {
    bytes stub, install, bootmend;
    std::string description;  // INSTALL.INI
};

// INSTALL.INI, INSTALL.EXE and BOOTMEND.EXE on disk 1, VERSION.ID on every
// disk, then each disk's archive programs.
int assemble_disks(const layout& l, const product_index& index, const std::string& product,
                   const disk_programs& programs, disk_contents* disks, std::string* error);

// Where the disks go: folders, or diskette images with their labels.
struct disk_medium {
    bool images = false;
    std::vector<std::string> labels;  // one a disk, for images
};

// The labels of the images: the layout's, else made from the disk names.
int image_labels(const layout& l, std::vector<std::string>* labels, std::string* error);

// Refuses a disk whose files pass its capacity (on an image at most a
// diskette's 1457664 bytes, each file taking whole 512-byte clusters); else
// gives a summary line for each disk, to be shown once the disks are written.
int check_capacities(const layout& l, const disk_contents& disks, const disk_medium& medium,
                     std::string* summary, std::string* error);

}  // namespace mkdisks
