// The one safe way to replace a user's file: a temporary beside it, checked
// writes, flushed, then one rename, so a full disk or a killed process never
// leaves half a file.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/faults.h"
#include "platform/host/machine.h"
#include "platform/host/paths.h"
#include "platform/host/rewrite.h"

namespace {

// Written in pieces, so that a full disk or a kill can meet any of them.
constexpr std::size_t write_piece = 4096;

int fail_with(int code) {
    host::set_last_error(code);
    return -1;
}

int dos_error_of(int number) {
    switch (number) {
        case ENOSPC:
        case EDQUOT: return dos::error_disk_full;
        case EROFS: return dos::error_write_protect;
        case ENOENT: return dos::error_path_not_found;
        default: return dos::error_access_denied;
    }
}

// A temporary is ".NAME.~PID.N": a dot name is no DOS name, so it never
// shows in a listing, and the process number tells whose it is.
std::string temporary_prefix(const std::string& name) { return "." + name + ".~"; }

// The process number of a temporary's name, or 0 when it is none.
long owner_of_temporary(const std::string& entry) {
    if (entry.size() < 4 || entry[0] != '.') return 0;
    std::size_t mark = entry.rfind(".~");
    if (mark == std::string::npos || mark == 0) return 0;
    std::string rest = entry.substr(mark + 2);
    std::size_t dot = rest.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= rest.size()) return 0;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (i != dot && (rest[i] < '0' || rest[i] > '9')) return 0;
    return std::atol(rest.substr(0, dot).c_str());
}

}  // namespace

// Temporaries that a killed or crashed writer left behind in this folder:
// only regular files whose writer is no longer running.
void host::remove_stale_temporaries(int folder) {
    for (const std::string& entry : host::sorted_entries_at(folder)) {
        long owner = owner_of_temporary(entry);
        if (owner <= 0 || owner == static_cast<long>(getpid())) continue;
        if (kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (fstatat(folder, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        unlinkat(folder, entry.c_str(), 0);
    }
}

namespace {

// Creates a temporary for `name` that no other writer uses: 0 with its
// descriptor and entry, or the errno.
int create_temporary(int folder, const std::string& name, mode_t mode, int* fd, std::string* entry) {
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *entry = temporary_prefix(name) + std::to_string(getpid()) + "." + std::to_string(++serial);
        *fd = openat(folder, entry->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (*fd >= 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

}  // namespace

namespace {

// One rewrite under way: its temporary written, not yet flushed or renamed.
struct staged_rewrite {
    int folder = -1;
    std::string entry;
    std::string name;
    std::string temporary;
    int fd = -1;
    int error = 0;  // the DOS error that stopped it
};

// Abandons a rewrite: its temporary goes, the old entry stays.
void abandon(staged_rewrite* work, int error) {
    if (work->fd >= 0) close(work->fd);
    work->fd = -1;
    if (!work->temporary.empty()) unlinkat(work->folder, work->temporary.c_str(), 0);
    work->temporary.clear();
    work->error = error;
}

// Writes the new content into a temporary beside the entry and starts its
// way to the disk without waiting for it. False with work->error set.
bool stage_rewrite(staged_rewrite* work, mode_t mode, const void* data, std::size_t size) {
    if (int planned = host::planned_fault(host::fault_operation::create, work->name)) {
        if (planned == host::fault_kill) host::kill_process_now();
        work->error = planned;
        return false;
    }
    if (int number = create_temporary(work->folder, work->name, mode, &work->fd, &work->temporary)) {
        work->temporary.clear();
        abandon(work, dos_error_of(number));
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        std::size_t piece = std::min(write_piece, size - done);
        int planned = host::planned_fault(host::fault_operation::write, work->name);
        if (planned == host::fault_kill) {
            // Killed in the middle of a piece: half of it reached the disk.
            ssize_t half = write(work->fd, bytes + done, piece / 2);
            (void)half;
            fsync(work->fd);
            host::kill_process_now();
        }
        if (planned) {
            abandon(work, planned);
            return false;
        }
        ssize_t wrote = write(work->fd, bytes + done, piece);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            abandon(work, dos_error_of(wrote < 0 ? errno : ENOSPC));
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (fchmod(work->fd, mode) != 0) {
        abandon(work, dos_error_of(errno));
        return false;
    }
    // Only started here, so that several rewrites reach the disk together.
    sync_file_range(work->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

// Waits until the temporary is on the disk, then renames it over the entry.
// False with work->error set.
bool commit_rewrite(staged_rewrite* work) {
    int number = fsync(work->fd) != 0 ? errno : 0;
    int planned = 0;
    if (number == 0) {
        planned = host::planned_fault(host::fault_operation::close, work->name);
        if (planned == host::fault_kill) host::kill_process_now();
    }
    int fd = work->fd;
    work->fd = -1;
    if (close(fd) != 0 && number == 0) number = errno;
    if (number == 0 && planned == 0) {
        planned = host::planned_fault(host::fault_operation::rename, work->name);
        if (planned == host::fault_kill) host::kill_process_now();
    }
    if (number == 0 && planned == 0 &&
        renameat(work->folder, work->temporary.c_str(), work->folder, work->entry.c_str()) != 0)
        number = errno;
    if (number != 0 || planned != 0) {
        abandon(work, planned ? planned : dos_error_of(number));
        return false;
    }
    work->temporary.clear();
    return true;
}

// The mode of the new file, or the DOS error that forbids the rewrite.
int mode_for_rewrite(const host::resolved_path& where, mode_t* mode) {
    if (where.is_root || where.is_directory) return dos::error_access_denied;
    if (where.on_image()) return dos::error_write_protect;
    *mode = 0644;
    struct stat old_info {};
    if (where.exists &&
        fstatat(where.target_folder.get(), where.target_entry.c_str(), &old_info, AT_SYMLINK_NOFOLLOW) == 0) {
        // DOS refuses to write a read-only file; so do we.
        if ((old_info.st_mode & S_IWUSR) == 0) return dos::error_access_denied;
        *mode = old_info.st_mode & 07777;
    }
    return 0;
}

bool same_folder(int a, int b) {
    struct stat first {}, second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Adds the folder to `folders` unless it is there already; true when added.
bool add_folder(std::vector<int>* folders, int folder) {
    for (int known : *folders)
        if (same_folder(known, folder)) return false;
    folders->push_back(folder);
    return true;
}

}  // namespace

int dos::rewrite_file(const char* path, const void* data, std::size_t size) {
    rewrite_request request{};
    request.path = path;
    request.data = data;
    request.size = size;
    return rewrite_files(&request, 1);
}

int dos::rewrite_files(rewrite_request* requests, std::size_t count) {
    std::vector<host::resolved_path> places(count);
    std::vector<staged_rewrite> work(count);
    std::vector<int> cleaned;  // folders rid of stale temporaries already
    for (std::size_t i = 0; i < count; ++i) {
        rewrite_request& request = requests[i];
        host::resolved_path& where = places[i];
        int code = 0;
        mode_t mode = 0644;
        if (!request.path || host::resolve_dos_path(request.path, host::resolve_mode::creation, &where, &code) != 0) {
            work[i].error = code ? code : error_path_not_found;
            continue;
        }
        if (int refused = mode_for_rewrite(where, &mode)) {
            work[i].error = refused;
            continue;
        }
        work[i].folder = where.folder.get();
        work[i].entry = where.entry;
        work[i].name = where.last_name;
        if (add_folder(&cleaned, work[i].folder)) host::remove_stale_temporaries(work[i].folder);
        stage_rewrite(&work[i], mode, request.data, request.size);
    }
    std::vector<int> renamed_in;
    for (staged_rewrite& each : work) {
        if (each.fd >= 0 && commit_rewrite(&each)) add_folder(&renamed_in, each.folder);
    }
    // The renames themselves must reach the disk too: once per folder.
    for (int folder : renamed_in) fsync(folder);

    int last = error_none;
    for (std::size_t i = 0; i < count; ++i) {
        requests[i].error = work[i].error;
        if (work[i].error) last = work[i].error;
    }
    host::set_last_error(last);
    return last == error_none ? 0 : -1;
}

int host::rewrite_entry(int folder, const std::string& entry, const std::string& name, mode_t mode,
                        const void* data, std::size_t size) {
    remove_stale_temporaries(folder);
    staged_rewrite work;
    work.folder = folder;
    work.entry = entry;
    work.name = name;
    if (!stage_rewrite(&work, mode, data, size) || !commit_rewrite(&work)) return fail_with(work.error);
    fsync(folder);
    host::set_last_error(dos::error_none);
    return 0;
}
