// The one safe way to replace a user's file: a temporary beside it, checked
// writes, flushed, then one rename, so a full disk or a killed process never
// leaves half a file.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "platform/host/machine.h"
#include "platform/host/paths.h"

namespace {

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

// The folder part of a host path (the path up to its last slash).
std::string folder_of(const std::string& host_path) {
    std::size_t slash = host_path.rfind('/');
    return slash == std::string::npos ? std::string(".") : host_path.substr(0, slash);
}

}  // namespace

int dos::rewrite_file(const char* path, const void* data, std::size_t size) {
    host::resolved_path where;
    int code = 0;
    if (!path || host::resolve_dos_path(path, host::resolve_mode::creation, &where, &code) != 0) return -1;
    if (where.is_root || where.is_directory) return fail_with(error_access_denied);

    mode_t mode = 0644;
    struct stat old_info {};
    if (where.exists && stat(where.host.c_str(), &old_info) == 0) {
        // DOS refuses to write a read-only file; so do we.
        if ((old_info.st_mode & S_IWUSR) == 0) return fail_with(error_access_denied);
        mode = old_info.st_mode & 07777;
    }

    // A dot name is no DOS name: a leftover temporary never shows in a listing.
    std::string temporary = folder_of(where.host) + "/." + where.last_name + ".~" + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return fail_with(dos_error_of(errno));
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    int number = 0;
    while (done < size) {
        ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            number = wrote < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (number == 0 && fsync(fd) != 0) number = errno;
    if (close(fd) != 0 && number == 0) number = errno;
    if (number == 0 && fchmodat(AT_FDCWD, temporary.c_str(), mode, 0) != 0) number = errno;
    if (number == 0 && ::rename(temporary.c_str(), where.host.c_str()) != 0) number = errno;
    if (number != 0) {
        unlink(temporary.c_str());
        return fail_with(dos_error_of(number));
    }
    // The rename itself must reach the disk too.
    int folder = open(folder_of(where.host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    host::set_last_error(error_none);
    return 0;
}
