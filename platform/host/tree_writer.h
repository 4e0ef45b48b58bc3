// Writing many new files below one destination directory, as an archive
// program does: the destination is resolved once through the DOS path
// resolver, and its subfolders are then reached through open handles kept
// for the run, each with its entries by upper-case name, so that a file
// costs about one open of its own. Internal to the platform.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/host/paths.h"

namespace host {

// One folder of the tree, opened without following a link on the host.
struct tree_folder {
    descriptor fd;           // closed when other folders needed the room
    std::string dos;         // its DOS path, e.g. "C:\DEST\SYSTEM"
    int parent = -1;         // index in tree_writer::folders; -1 for the destination
    std::string entry;       // its host name in the parent
    dev_t device = 0;        // what was opened, to see that it is still there
    ino_t inode = 0;
    bool through_link = false;  // reached through a link inside the destination
    bool listed = false;        // `entries` holds the folder's entries
    std::map<std::string, std::string> entries;  // upper-case name -> host name
    std::map<std::string, int> subfolders;       // upper-case name -> index
};

// The destination and the folders below it opened so far; [0] is the
// destination itself. Past `open_limit` open folders the others are closed
// and opened again when needed (checked to be the same folders), so that a
// tree of any size never runs out of descriptors.
struct tree_writer {
    int drive = -1;          // 0 = A:
    std::string real_root;   // host folder of the destination, links resolved
    std::vector<tree_folder> folders;
    std::size_t open_limit = 128;
    std::size_t open_count = 0;  // folders below the destination now open
    mode_t creation_mask = 022;  // the process's umask when the tree was opened
};

// Resolves the DOS directory `destination`. 0, or -1 with the DOS error set
// (also when it is no directory).
int open_tree(const char* destination, tree_writer* tree);

// The index of the subfolder `name` (an upper-case 8.3 name) of `folder`,
// made when missing and `create`; -1 with the DOS error set when it cannot
// be made, is no folder or would lead out of the destination (a link is
// followed only to a folder inside it).
int tree_subfolder(tree_writer* tree, int folder, const std::string& name, bool create);

// Whether every folder from the destination down to `folder` is still the
// one that was opened: a folder renamed away or swapped for a link since
// is not written into again.
bool tree_folder_in_place(tree_writer* tree, int folder);

enum class tree_entry_kind { missing, file, other };  // other: a folder, a link, a device
struct tree_entry {
    tree_entry_kind kind = tree_entry_kind::missing;
    std::int64_t size = 0;
};
// What the folder holds under `name` (upper-case 8.3), without regard to case.
tree_entry tree_look_up(tree_writer* tree, int folder, const std::string& name);

// A new file being written.
struct tree_file {
    int fd = -1;
    int folder = -1;
    std::string entry;  // host name, also the DOS name for planned faults
};

// Creates `name` in `folder` with `mode`; never over an entry that is there
// (also one that appeared since the look-up). 0, or -1 with the DOS error.
int tree_create_file(tree_writer* tree, int folder, const std::string& name, mode_t mode, tree_file* out);

// The same in two steps, so that one thread decides where files go and
// others make them: tree_reserve_file takes `name` in `folder` (refused as
// tree_create_file refuses it) and holds the folder open for it;
// tree_make_reserved then creates the file without touching the tree, on
// any thread. A reservation dropped unmade leaves its name taken.
struct tree_reservation {
    descriptor folder;  // a duplicate of the folder's descriptor
    int folder_index = -1;
    std::string name;
    mode_t creation_mask = 022;
};
int tree_reserve_file(tree_writer* tree, int folder, const std::string& name, tree_reservation* out);
// 0, or -1 with the DOS error; the reservation is used up either way.
int tree_make_reserved(tree_reservation* reservation, mode_t mode, tree_file* out);
// Writes all of `data`. 0, or -1 with the DOS error (disk full and others).
int tree_write(tree_file* file, const void* data, std::size_t size);
// Sets the modification time (when not null) and closes. 0, or -1 with the
// DOS error; the file is closed either way.
int tree_close_file(tree_file* file, const struct timespec* modified);
// Deletes a file made by tree_create_file (closing it first when open).
void tree_remove_file(tree_writer* tree, tree_file* file);

// Replaces the plain file `name` of `folder` with the whole of `data` in one
// step (the safe rewrite: on failure the old file stays as it was), with
// `mode` and the modification time `modified` (when not null). A read-only
// file is refused. 0, or -1 with the DOS error.
int tree_replace_file(tree_writer* tree, int folder, const std::string& name, const void* data,
                      std::size_t size, mode_t mode, const struct timespec* modified);

}  // namespace host
