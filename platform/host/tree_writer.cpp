// Many new files below one destination: its folders are kept open for the
// run with their entries by DOS name, instead of resolving every path again
// component by component.
#include "platform/host/tree_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/host/faults.h"
#include "platform/host/machine.h"
#include "platform/host/rewrite.h"

namespace host {

namespace {

int fail(int code) {
    set_last_error(code);
    return -1;
}

int fail_errno(int number) { return fail(dos_error_of_errno(number)); }

// A planned fault of the operation on `name`: 0, or -1 with the error set;
// a planned kill ends the process here.
int check_planned(fault_operation operation, const std::string& name) {
    int planned = planned_fault(operation, name);
    if (planned == fault_kill) kill_process_now();
    return planned != 0 ? fail(planned) : 0;
}

std::string dos_join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
}

// Reads the folder's entries once. Of host names that differ only in case
// the first in sorted order wins, as the resolver chooses; the upper-case
// spelling, when there, sorts first.
void list_entries(tree_folder* folder, int fd) {
    if (folder->listed) return;
    // A rewrite killed in an earlier run may have left its temporary here;
    // a run that writes into the folder again takes it away.
    remove_stale_temporaries(fd);
    folder->entries.clear();
    for (const std::string& name : sorted_entries_at(fd)) folder->entries.emplace(upper_ascii(name), name);
    folder->listed = true;
}

tree_folder& folder_at(tree_writer* tree, int index) { return tree->folders[static_cast<std::size_t>(index)]; }

// Names are asked for as DOS writes them: 8.3 and upper case.
bool is_dos_name(const std::string& name) { return is_valid_short_name(name) && upper_ascii(name) == name; }

bool is_folder(const tree_writer* tree, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < tree->folders.size();
}

int add_folder(tree_writer* tree, int parent, const std::string& name, tree_folder folder) {
    struct stat info {};
    if (fstat(folder.fd.get(), &info) != 0) return fail_errno(errno);
    folder.device = info.st_dev;
    folder.inode = info.st_ino;
    folder.parent = parent;
    int index = static_cast<int>(tree->folders.size());
    tree->folders.push_back(std::move(folder));
    ++tree->open_count;
    folder_at(tree, parent).subfolders[name] = index;
    return index;
}

// Before a folder is opened: past the limit every folder but the
// destination is closed; those needed again are opened again.
void make_room(tree_writer* tree) {
    if (tree->open_count < tree->open_limit) return;
    for (std::size_t i = 1; i < tree->folders.size(); ++i) tree->folders[i].fd = descriptor();
    tree->open_count = 0;
}

int open_through_link(tree_writer* tree, int parent, const std::string& name);

// The open descriptor of a folder, opened again when it was closed for
// room: only when its parent still holds that very folder (or, reached
// through a link, the link still leads to it). -1 when it is gone.
int folder_fd(tree_writer* tree, int index) {
    tree_folder& f = folder_at(tree, index);
    if (f.fd.get() >= 0 || index == 0) return f.fd.get();
    descriptor again;
    if (f.through_link) {
        resolved_path reached;
        int ignored = 0;
        if (resolve_dos_path(f.dos.c_str(), resolve_mode::existing, &reached, &ignored) != 0 ||
            !reached.is_directory || !lies_inside(real_path_of(reached.host), tree->real_root))
            return -1;
        again = descriptor(openat(reached.target_folder.get(), reached.target_entry.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else {
        int parent = folder_fd(tree, f.parent);
        if (parent < 0) return -1;
        again = descriptor(openat(parent, f.entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat info {};
    if (again.get() < 0 || fstat(again.get(), &info) != 0 || info.st_dev != f.device || info.st_ino != f.inode)
        return -1;
    tree_folder& reopened = folder_at(tree, index);  // the same: nothing was added meanwhile
    reopened.fd = std::move(again);
    ++tree->open_count;
    return reopened.fd.get();
}

// A link in the destination: followed only as the resolver follows links,
// and only to a folder inside the destination.
int open_through_link(tree_writer* tree, int parent, const std::string& name) {
    std::string dos = dos_join(tree->folders[static_cast<std::size_t>(parent)].dos, name);
    resolved_path reached;
    if (resolve_dos_path(dos.c_str(), resolve_mode::existing, &reached) != 0) return -1;
    if (!reached.is_directory || !lies_inside(real_path_of(reached.host), tree->real_root))
        return fail(dos::error_access_denied);
    tree_folder folder;
    folder.fd = descriptor(openat(reached.target_folder.get(), reached.target_entry.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd.get() < 0) return fail_errno(errno);
    folder.dos = reached.dos;
    folder.entry = name;
    folder.through_link = true;
    return add_folder(tree, parent, name, std::move(folder));
}

}  // namespace

int open_tree(const char* destination, tree_writer* tree) {
    *tree = tree_writer{};
    resolved_path where;
    if (resolve_dos_path(destination, resolve_mode::existing, &where) != 0) return -1;
    if (!where.is_directory) return fail(dos::error_path_not_found);
    if (where.on_image()) return fail(dos::error_write_protect);
    tree_folder root;
    root.fd = descriptor(openat(where.target_folder.get(), where.target_entry.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd.get() < 0) return fail_errno(errno);
    struct stat info {};
    if (fstat(root.fd.get(), &info) != 0) return fail_errno(errno);
    root.device = info.st_dev;
    root.inode = info.st_ino;
    root.dos = where.dos;
    tree->drive = where.drive;
    tree->real_root = real_path_of(where.host);
    if (tree->real_root.empty()) return fail(dos::error_path_not_found);
    tree->folders.push_back(std::move(root));
    // New files get their mode whatever the umask; most need no change.
    tree->creation_mask = umask(0);
    umask(tree->creation_mask);
    set_last_error(dos::error_none);
    return 0;
}

int tree_subfolder(tree_writer* tree, int folder, const std::string& name, bool create) {
    if (!is_folder(tree, folder) || !is_dos_name(name)) return fail(dos::error_path_not_found);
    {
        tree_folder& parent = folder_at(tree, folder);
        auto known = parent.subfolders.find(name);
        if (known != parent.subfolders.end()) return known->second;
    }
    make_room(tree);
    int parent_fd = folder_fd(tree, folder);
    if (parent_fd < 0) return fail(dos::error_path_not_found);
    bool made = false;
    std::string host_name;
    for (int attempt = 0; attempt < 2 && host_name.empty(); ++attempt) {
        tree_folder& parent = folder_at(tree, folder);
        list_entries(&parent, parent_fd);
        auto entry = parent.entries.find(name);
        if (entry != parent.entries.end()) {
            host_name = entry->second;
        } else if (!create) {
            return fail(dos::error_path_not_found);
        } else if (mkdirat(parent_fd, name.c_str(), 0777) == 0) {
            parent.entries.emplace(name, name);
            host_name = name;
            made = true;
        } else if (errno == EEXIST) {
            parent.listed = false;  // made meanwhile by another: look again
        } else {
            return fail_errno(errno);
        }
    }
    if (host_name.empty()) return fail(dos::error_access_denied);

    tree_folder sub;
    sub.fd = descriptor(openat(parent_fd, host_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.fd.get() < 0) {
        int number = errno;
        struct stat info {};
        if (fstatat(parent_fd, host_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            return open_through_link(tree, folder, name);
        if (number == ENOENT) folder_at(tree, folder).listed = false;
        return fail(number == ENOTDIR ? dos::error_path_not_found : dos_error_of_errno(number));
    }
    sub.dos = dos_join(folder_at(tree, folder).dos, name);
    sub.entry = host_name;
    // A folder made just now is known to be empty.
    sub.listed = made;
    return add_folder(tree, folder, name, std::move(sub));
}

bool tree_folder_in_place(tree_writer* tree, int folder) {
    if (!is_folder(tree, folder)) return false;
    make_room(tree);
    for (int at = folder; at > 0;) {
        const tree_folder& f = folder_at(tree, at);
        struct stat info {};
        if (f.through_link) {
            // The link is resolved again, the whole way from the drive.
            resolved_path again;
            int ignored = 0;
            return resolve_dos_path(f.dos.c_str(), resolve_mode::existing, &again, &ignored) == 0 &&
                   again.is_directory &&
                   fstatat(again.target_folder.get(), again.target_entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                   info.st_dev == f.device && info.st_ino == f.inode &&
                   lies_inside(real_path_of(again.host), tree->real_root);
        }
        int parent_fd = folder_fd(tree, f.parent);
        if (parent_fd < 0) return false;
        const tree_folder& checked = folder_at(tree, at);
        if (fstatat(parent_fd, checked.entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_dev != checked.device || info.st_ino != checked.inode)
            return false;
        at = checked.parent;
    }
    return true;
}

tree_entry tree_look_up(tree_writer* tree, int folder, const std::string& name) {
    tree_entry found;
    int fd = is_folder(tree, folder) ? folder_fd(tree, folder) : -1;
    if (fd < 0) {
        found.kind = tree_entry_kind::other;
        return found;
    }
    tree_folder& f = folder_at(tree, folder);
    list_entries(&f, fd);
    auto entry = f.entries.find(name);
    if (entry == f.entries.end()) return found;
    struct stat info {};
    if (fstatat(fd, entry->second.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            f.entries.erase(entry);  // removed by another since the listing
            return found;
        }
        found.kind = tree_entry_kind::other;
        return found;
    }
    found.kind = S_ISREG(info.st_mode) ? tree_entry_kind::file : tree_entry_kind::other;
    found.size = S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : 0;
    return found;
}

int tree_reserve_file(tree_writer* tree, int folder, const std::string& name, tree_reservation* out) {
    *out = tree_reservation{};
    if (!is_folder(tree, folder) || !is_dos_name(name)) return fail(dos::error_access_denied);
    int folder_descriptor = folder_fd(tree, folder);
    if (folder_descriptor < 0) return fail(dos::error_path_not_found);
    tree_folder& f = folder_at(tree, folder);
    list_entries(&f, folder_descriptor);
    if (f.entries.count(name)) return fail(dos::error_file_exists);
    // Its own descriptor: the tree may close the folder's meanwhile for room.
    out->folder = descriptor(fcntl(folder_descriptor, F_DUPFD_CLOEXEC, 0));
    if (out->folder.get() < 0) return fail_errno(errno);
    f.entries.emplace(name, name);
    out->folder_index = folder;
    out->name = name;
    out->creation_mask = tree->creation_mask;
    set_last_error(dos::error_none);
    return 0;
}

int tree_make_reserved(tree_reservation* reservation, mode_t mode, tree_file* out) {
    *out = tree_file{};
    descriptor folder = std::move(reservation->folder);
    if (folder.get() < 0) return fail(dos::error_invalid_handle);
    if (check_planned(fault_operation::create, reservation->name) != 0) return -1;
    // O_EXCL: never over an entry that appeared since, nor through a link.
    int fd = openat(folder.get(), reservation->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode);
    if (fd < 0) return fail_errno(errno);
    // The mode as asked, whatever the umask.
    if ((mode & reservation->creation_mask) != 0 && fchmod(fd, mode) != 0) {
        int number = errno;
        close(fd);
        unlinkat(folder.get(), reservation->name.c_str(), 0);
        return fail_errno(number);
    }
    out->fd = fd;
    out->folder = reservation->folder_index;
    out->entry = reservation->name;
    set_last_error(dos::error_none);
    return 0;
}

int tree_create_file(tree_writer* tree, int folder, const std::string& name, mode_t mode, tree_file* out) {
    *out = tree_file{};
    tree_reservation reservation;
    if (tree_reserve_file(tree, folder, name, &reservation) != 0) return -1;
    if (tree_make_reserved(&reservation, mode, out) == 0) return 0;
    // Not made: the name is free again.
    int error = dos::last_error();
    folder_at(tree, folder).entries.erase(name);
    return fail(error);
}

int tree_write(tree_file* file, const void* data, std::size_t size) {
    if (file->fd < 0) return fail(dos::error_invalid_handle);
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (int planned = planned_fault(fault_operation::write, file->entry)) {
        if (planned == fault_kill) {
            // Killed in the middle: half of this write reached the disk.
            ssize_t half = write(file->fd, bytes, size / 2);
            (void)half;
            kill_process_now();
        }
        return fail(planned);
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = write(file->fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return fail_errno(errno);
        if (wrote == 0) return fail(dos::error_disk_full);
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

int tree_close_file(tree_file* file, const struct timespec* modified) {
    if (file->fd < 0) return fail(dos::error_invalid_handle);
    if (modified) {
        struct timespec times[2] = {{0, UTIME_OMIT}, *modified};
        futimens(file->fd, times);
    }
    int planned = planned_fault(fault_operation::close, file->entry);
    if (planned == fault_kill) kill_process_now();
    int closed = close(file->fd);
    int number = errno;
    file->fd = -1;
    if (planned != 0) return fail(planned);
    if (closed != 0) return fail_errno(number);
    set_last_error(dos::error_none);
    return 0;
}

void tree_remove_file(tree_writer* tree, tree_file* file) {
    if (file->fd >= 0) {
        close(file->fd);
        file->fd = -1;
    }
    if (!is_folder(tree, file->folder)) return;
    if (check_planned(fault_operation::remove, file->entry) != 0) return;
    int fd = folder_fd(tree, file->folder);
    if (fd >= 0 && unlinkat(fd, file->entry.c_str(), 0) == 0) folder_at(tree, file->folder).entries.erase(file->entry);
}

int tree_replace_file(tree_writer* tree, int folder, const std::string& name, const void* data,
                      std::size_t size, mode_t mode, const struct timespec* modified) {
    int fd = is_folder(tree, folder) ? folder_fd(tree, folder) : -1;
    if (fd < 0) return fail(dos::error_path_not_found);
    tree_folder& f = folder_at(tree, folder);
    list_entries(&f, fd);
    auto entry = f.entries.find(name);
    if (entry == f.entries.end()) return fail(dos::error_file_not_found);
    const std::string host_name = entry->second;
    struct stat info {};
    if (fstatat(fd, host_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return fail_errno(errno);
    // Only a plain file is replaced, and DOS refuses to write a read-only one.
    if (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0) return fail(dos::error_access_denied);
    if (rewrite_entry(fd, host_name, name, mode, data, size) != 0) return -1;
    if (modified) {
        struct timespec times[2] = {{0, UTIME_OMIT}, *modified};
        utimensat(fd, host_name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    set_last_error(dos::error_none);
    return 0;
}

}  // namespace host
