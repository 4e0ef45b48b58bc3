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

// Temporaries that a killed or crashed writer left behind in this folder:
// only regular files whose writer is no longer running.
void remove_stale_temporaries(int folder) {
    for (const std::string& entry : host::sorted_entries_at(folder)) {
        long owner = owner_of_temporary(entry);
        if (owner <= 0 || owner == static_cast<long>(getpid())) continue;
        if (kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (fstatat(folder, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        unlinkat(folder, entry.c_str(), 0);
    }
}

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

int dos::rewrite_file(const char* path, const void* data, std::size_t size) {
    host::resolved_path where;
    int code = 0;
    if (!path || host::resolve_dos_path(path, host::resolve_mode::creation, &where, &code) != 0) return -1;
    if (where.is_root || where.is_directory) return fail_with(error_access_denied);
    if (where.on_image()) return fail_with(error_write_protect);

    mode_t mode = 0644;
    struct stat old_info {};
    if (where.exists &&
        fstatat(where.target_folder.get(), where.target_entry.c_str(), &old_info, AT_SYMLINK_NOFOLLOW) == 0) {
        // DOS refuses to write a read-only file; so do we.
        if ((old_info.st_mode & S_IWUSR) == 0) return fail_with(error_access_denied);
        mode = old_info.st_mode & 07777;
    }
    return host::rewrite_entry(where.folder.get(), where.entry, where.last_name, mode, data, size);
}

int host::rewrite_entry(int folder, const std::string& entry, const std::string& name, mode_t mode,
                        const void* data, std::size_t size) {
    remove_stale_temporaries(folder);

    if (int planned = host::planned_fault(host::fault_operation::create, name)) {
        if (planned == host::fault_kill) host::kill_process_now();
        return fail_with(planned);
    }
    int fd = -1;
    std::string temporary;
    if (int number = create_temporary(folder, name, mode, &fd, &temporary)) return fail_with(dos_error_of(number));

    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    int number = 0;
    int planned = 0;
    while (done < size && number == 0 && planned == 0) {
        std::size_t piece = std::min(write_piece, size - done);
        planned = host::planned_fault(host::fault_operation::write, name);
        if (planned == host::fault_kill) {
            // Killed in the middle of a piece: half of it reached the disk.
            ssize_t half = write(fd, bytes + done, piece / 2);
            (void)half;
            fsync(fd);
            host::kill_process_now();
        }
        if (planned) break;
        ssize_t wrote = write(fd, bytes + done, piece);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) number = wrote < 0 ? errno : ENOSPC;
        else done += static_cast<std::size_t>(wrote);
    }
    if (number == 0 && planned == 0 && fchmod(fd, mode) != 0) number = errno;
    if (number == 0 && planned == 0 && fsync(fd) != 0) number = errno;
    if (number == 0 && planned == 0) {
        planned = host::planned_fault(host::fault_operation::close, name);
        if (planned == host::fault_kill) host::kill_process_now();
    }
    if (close(fd) != 0 && number == 0) number = errno;
    if (number == 0 && planned == 0) {
        planned = host::planned_fault(host::fault_operation::rename, name);
        if (planned == host::fault_kill) host::kill_process_now();
    }
    if (number == 0 && planned == 0 && renameat(folder, temporary.c_str(), folder, entry.c_str()) != 0)
        number = errno;
    if (number != 0 || planned != 0) {
        unlinkat(folder, temporary.c_str(), 0);
        return fail_with(planned ? planned : dos_error_of(number));
    }
    // The rename itself must reach the disk too.
    fsync(folder);
    host::set_last_error(dos::error_none);
    return 0;
}
