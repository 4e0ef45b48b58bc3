// The files of each disk and their sizes against the disk's capacity.
#include "tools/mkdisks/disk_contents.h"

#include "tools/mkdisks/description.h"
#include "tools/mkdisks/zip_writer.h"

namespace mkdisks {

int assemble_disks(const layout& l, const product_index& index, const std::string& product,
                   const disk_programs& programs, disk_contents* disks, std::string* error) {
    disks->assign(l.disks.size(), {});
    const std::string& description = programs.description;
    (*disks)[0].push_back({"INSTALL.INI", bytes(description.begin(), description.end())});
    (*disks)[0].push_back({"INSTALL.EXE", programs.install, true});
    (*disks)[0].push_back({"BOOTMEND.EXE", programs.bootmend, true});
    for (std::size_t d = 0; d < l.disks.size(); ++d) {
        std::string id = format_version_id(l, static_cast<int>(d));
        (*disks)[d].push_back({"VERSION.ID", bytes(id.begin(), id.end())});
    }
    for (const archive_plan& a : l.archives) {
        disk_file program{a.name, {}, true};
        if (build_program(a, index, product, programs.stub, &program.content, error) != 0)
            return -1;
        (*disks)[a.disk].push_back(std::move(program));
    }
    return 0;
}

int check_capacities(const layout& l, const disk_contents& disks, std::string* summary,
                     std::string* error) {
    summary->clear();
    for (std::size_t d = 0; d < l.disks.size(); ++d) {
        uint64_t used = 0;
        std::string parts;
        for (const disk_file& f : disks[d]) {
            used += f.content.size();
            parts += (parts.empty() ? "" : ", ") + f.name + " " + std::to_string(f.content.size());
        }
        if (used > l.disks[d].capacity) {
            *error = "disk " + std::to_string(d + 1) + " (" + l.disks[d].name + ") needs " +
                     std::to_string(used) + " bytes, more than its capacity of " +
                     std::to_string(l.disks[d].capacity) + " (" + parts + ")";
            return -1;
        }
        *summary += "disk" + std::to_string(d + 1) + ": " + l.disks[d].name + ": " +
                    std::to_string(used) + " of " + std::to_string(l.disks[d].capacity) +
                    " bytes (" + parts + ")\n";
    }
    return 0;
}

}  // namespace mkdisks
