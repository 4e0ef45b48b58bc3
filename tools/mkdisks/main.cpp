// The disk builder: from a product folder and a layout file it writes the
// install disk folders (INSTALL.INI, VERSION.ID on every disk, the archive
// programs, INSTALL.EXE and BOOTMEND.EXE). An archive program is a copy of
// the sfx stub with a ZIP archive appended, its offsets adjusted past the stub.
// With --images the disks are diskette images and the stub a DOS program.
// This file reads the options and runs the steps in order.
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <utility>

#include "tools/mkdisks/description.h"
#include "tools/mkdisks/disk_contents.h"
#include "tools/mkdisks/disk_writer.h"
#include "tools/mkdisks/dos_programs.h"
#include "tools/mkdisks/host_file.h"
#include "tools/mkdisks/layout.h"
#include "tools/mkdisks/notes.h"
#include "tools/mkdisks/plan.h"
#include "tools/mkdisks/product.h"

using namespace mkdisks;

namespace {

// parse_options fills it and build reads it. An empty string stands for an option that was not
// given, so an option given with an empty value is reported as missing too.
struct options {
    std::string layout, product, sfx, install, bootmend, out;
    // Makes --sfx optional in parse_options and switches build to labels and the image writer.
    bool images = false;
};

// The exit statuses in this text are the values that main returns, so the two have to change
// together.
const char usage[] =
    "Usage: mkdisks --layout FILE --product DIR --sfx PATH --install PATH --bootmend PATH\n"
    "               --out DIR\n"
    "       mkdisks --images --layout FILE --product DIR [--sfx PATH] --install PATH\n"
    "               --bootmend PATH --out DIR\n"
    "Writes the install disks DIR/disk1, DIR/disk2, ... of the product in the folder\n"
    "--product as the layout file describes them: INSTALL.INI, INSTALL.EXE and\n"
    "BOOTMEND.EXE on disk 1, VERSION.ID on every disk, and each disk's archive\n"
    "programs, each a copy of the --sfx program with a ZIP archive appended.\n"
    "With --images the disks are 1.44 MB diskette images DIR/disk1.img, ... (FAT12,\n"
    "each labelled after its disk) and every archive program is a small DOS stub\n"
    "with the ZIP appended. Earlier disks are replaced only when the whole build\n"
    "succeeds.\n"
    "\n"
    "  --layout FILE    the layout: product settings, disks, archives, file sets\n"
    "                   and lists (the README describes it)\n"
    "  --product DIR    the product tree as the destination directory gets it\n"
    "  --sfx PATH       the archive program that every archive is appended to\n"
    "                   (with --images: the built-in DOS stub unless given)\n"
    "  --install PATH   the installer, copied as INSTALL.EXE\n"
    "  --bootmend PATH  BOOTMEND, copied as BOOTMEND.EXE\n"
    "  --out DIR        where the disks go\n"
    "  --images         diskette images instead of folders: at most 1457664 bytes\n"
    "                   a disk (less where the layout says so), each file taking\n"
    "                   whole 512-byte clusters\n"
    "  -h, --help       this text\n"
    "  --version        the program's version\n"
    "\n"
    "Exit status: 0 the disks were written; 1 the layout was refused or a file\n"
    "could not be read or written (one line on standard error names the cause);\n"
    "2 bad options.\n";

// Returns 0 with the needed paths set, or -1 with the reason in *error. Arguments are taken from
// left to right and --help and --version end the process on the spot, so they work without the
// needed options but not behind a bad argument: "mkdisks --foo --help" stops at --foo.
int parse_options(int argc, char** argv, options* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        if (arg == "--version") {
            std::puts("mkdisks 1.0");
            std::exit(0);
        }
        if (arg == "--images") {
            o->images = true;
            continue;
        }
        // Picks the field that the next argument goes into; null marks an unknown argument. An
        // option given twice keeps its last value.
        std::string* target = arg == "--layout"   ? &o->layout
                              : arg == "--product"  ? &o->product
                              : arg == "--sfx"      ? &o->sfx
                              : arg == "--install"  ? &o->install
                              : arg == "--bootmend" ? &o->bootmend
                              : arg == "--out"      ? &o->out
                                                    : nullptr;
        if (!target) {
            *error = "unknown argument " + arg;
            return -1;
        }
        // The value is the following argument, so one must exist before ++i steps onto it. It is
        // taken as it stands, even when it begins with dashes.
        if (i + 1 >= argc) {
            *error = arg + " needs a value";
            return -1;
        }
        *target = argv[++i];
    }
    // Checked only after the loop, because --images may stand behind the other options and decides
    // whether --sfx is needed. The table holds pointers to the fields, which lets the loop below
    // single out sfx by its address rather than its text.
    const std::pair<const std::string*, const char*> needed[] = {
        {&o->layout, "--layout"},   {&o->product, "--product"},   {&o->sfx, "--sfx"},
        {&o->install, "--install"}, {&o->bootmend, "--bootmend"}, {&o->out, "--out"}};
    for (const auto& [value, name] : needed)
        if (value->empty() && !(o->images && value == &o->sfx)) {
            *error = std::string(name) + " is missing";
            return -1;
        }
    return 0;
}

// Runs the build and returns 0, or -1 with *error set by the step that failed. The order matters:
// each step reads what earlier ones filled in, and the writers, the only steps given o.out, come
// after every check.
int build(const options& o, std::string* error) {
    bytes layout_text;
    if (read_host_file(o.layout, &layout_text, error) != 0) return -1;
    layout l;
    if (parse_layout(std::string(layout_text.begin(), layout_text.end()), o.layout, &l, error) != 0)
        return -1;
    product_index index;
    // The scan comes first because resolve_archives matches the layout's entries against the
    // index. It fills the file lists inside l, which check_sets and count_required then read, so
    // neither can move above this line.
    if (scan_product(o.product, &index, error) != 0 || resolve_archives(&l, index, error) != 0)
        return -1;
    int archive_index[6];
    int64_t set_required[6];
    // On success all six entries of both arrays are filled, also for sets that name no archive, so
    // they need no starting values.
    if (check_sets(l, index, archive_index, set_required, error) != 0) return -1;
    int64_t required = 0;
    if (count_required(l, index, &required, error) != 0) return -1;

    disk_medium medium;
    medium.images = o.images;
    // Labels are worked out only for images; for folders medium.labels stays as constructed.
    if (o.images && image_labels(l, &medium.labels, error) != 0) return -1;

    disk_programs programs;
    // An empty path gets this far only with --images, since parse_options refuses it otherwise.
    // Folder disks therefore always carry the program given with --sfx.
    if (o.sfx.empty())
        programs.stub = dos_archive_stub();
    else if (read_host_file(o.sfx, &programs.stub, error) != 0)
        return -1;
    if (read_host_file(o.install, &programs.install, error) != 0 ||
        read_host_file(o.bootmend, &programs.bootmend, error) != 0)
        return -1;
    // Needs the byte counts and archive indexes from above, and must be set before assemble_disks,
    // which receives the description as part of programs.
    programs.description = format_install_description(l, required, archive_index, set_required);
    disk_contents disks;
    // Filled by check_capacities but held back until the disks are written.
    std::string summary;
    if (assemble_disks(l, index, o.product, programs, &disks, error) != 0 ||
        check_capacities(l, disks, medium, &summary, error) != 0)
        return -1;
    // Notes never change the exit status. They go to standard error once the checks have passed
    // and before writing starts, so they appear even when the writing then fails.
    for (const std::string& note : product_notes(l, index, o.product))
        std::fprintf(stderr, "mkdisks: note: %s\n", note.c_str());
    // Both writers report through the same 0 or failure result; only the image writer takes the
    // labels and the current time.
    int written = o.images ? write_disk_images(o.out, disks, medium.labels, std::time(nullptr), error)
                           : write_disk_folders(o.out, disks, error);
    if (written != 0) return -1;
    // Standard output tells only of disks that were written.
    std::fputs(summary.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    std::string error;
    // Bad options give status 2 and a hint at --help; a failure in build gives status 1, so a
    // calling script can tell a wrong command line from a refused layout or an unreadable file.
    if (parse_options(argc, argv, &o, &error) != 0) {
        std::fprintf(stderr, "mkdisks: %s (--help shows the usage)\n", error.c_str());
        return 2;
    }
    if (build(o, &error) != 0) {
        std::fprintf(stderr, "mkdisks: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
