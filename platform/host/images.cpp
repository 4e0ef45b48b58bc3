// The diskette and disk images in the drives: opened through the FAT
// reader, kept while their file stays the same, read as streams.
#include "platform/host/images.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/dos.h"
#include "platform/host/machine.h"
#include "platform/host/session.h"

namespace host {

namespace {

// What an image file was when it was opened, to see that it changed.
struct file_identity {
    // Device and inode show a path that now leads to another file; size and modification time show
    // one rewritten in place.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const file_identity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

file_identity identity_of(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// The last image opened in each drive, or why it could not be read.
struct drive_image {
    // Empty in an unused slot. image_in_drive turns an empty path away before it compares, so an
    // unused slot never matches.
    std::string path;
    file_identity identity;
    // Null while error is nonzero. The slot is only one of the owners: a stream opened earlier
    // keeps its image and descriptor alive after the slot is refilled.
    std::shared_ptr<const disk_image> image;
    int error = 0;
};

drive_image opened[26];

std::string medium_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Needs a drive of 0 to 25. Drive 0, path /tmp/disk1.img, an empty `where` and "cannot be read"
// give "A: disk1.img: cannot be read".
void note(int drive, const std::string& path, const std::string& where, const std::string& problem) {
    std::string line = std::string(1, static_cast<char>('A' + drive)) + ": " + medium_name(path) + ": " +
                       (where.empty() ? "" : where + ": ") + problem;
    report_at_exit(line);
}

// A stream's state: the file's clusters and where it is read.
struct image_stream {
    std::shared_ptr<const disk_image> image;
    std::vector<std::uint32_t> clusters;
    std::uint32_t size = 0;
    // May lie beyond size, since seek_stream sets no upper limit.
    std::uint64_t position = 0;
};

ssize_t read_stream(void* cookie, char* buffer, size_t count) {
    auto* stream = static_cast<image_stream*>(cookie);
    long got = fat_read_file(stream->image->volume, stream->clusters, stream->size, stream->position, buffer, count);
    if (got < 0) {
        errno = EIO;
        return -1;
    }
    // Moves by what was read, not by what was asked for, so the next call goes on at the right
    // byte after a short read.
    stream->position += static_cast<std::uint64_t>(got);
    return got;
}

ssize_t refuse_write(void*, const char*, size_t) {
    errno = EROFS;
    return -1;
}

int seek_stream(void* cookie, off64_t* offset, int whence) {
    auto* stream = static_cast<image_stream*>(cookie);
    long long base = whence == SEEK_SET ? 0
                     : whence == SEEK_CUR ? static_cast<long long>(stream->position)
                                          : static_cast<long long>(stream->size);
    // Refuses a target before byte 0. At position 100 with SEEK_CUR, an offset of -100 lands on 0
    // and -101 fails, leaving the position as it was.
    if (*offset < -base) {
        errno = EINVAL;
        return -1;
    }
    // The new absolute position also goes back through `offset`, as fopencookie requires of a seek
    // function.
    stream->position = static_cast<std::uint64_t>(base + *offset);
    *offset = static_cast<off64_t>(stream->position);
    return 0;
}

// Runs at fclose and gives up the stream's share of the image; the last share to go closes the
// descriptor.
int close_stream(void* cookie) {
    delete static_cast<image_stream*>(cookie);
    return 0;
}

}  // namespace

disk_image::~disk_image() {
    if (fd >= 0) close(fd);
}

int image_in_drive(int drive, std::shared_ptr<const disk_image>* out) {
    out->reset();
    if (drive < 0 || drive >= 26) return dos::error_invalid_drive;
    std::string path = inserted_medium(drive);
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return dos::error_not_ready;
    drive_image& kept = opened[drive];
    file_identity now = identity_of(info);
    // A remembered failure is answered here too, with a null image, so an unchanged bad file is
    // neither opened nor reported again.
    if (kept.path == path && kept.identity == now) {
        *out = kept.image;
        return kept.error;
    }
    kept = drive_image{};
    kept.path = path;
    // Taken before the open: if the file changes in between, the next call sees another identity
    // and opens it afresh.
    kept.identity = now;
    auto image = std::make_shared<disk_image>();
    image->path = path;
    image->drive = drive;
    image->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (image->fd < 0) {
        // ENOENT here means the file vanished after the stat above, which counts as an empty drive
        // and is not reported.
        kept.error = errno == ENOENT ? dos::error_not_ready : dos::error_unknown_media;
        if (kept.error != dos::error_not_ready) note(drive, path, "", "cannot be read");
        return kept.error;
    }
    struct stat opened_info {};
    if (fstat(image->fd, &opened_info) != 0) return kept.error = dos::error_not_ready;
    // A block device tells its size only when asked where its end is.
    off_t size = S_ISREG(opened_info.st_mode) ? opened_info.st_size : lseek(image->fd, 0, SEEK_END);
    fat_source source;
    source.fd = image->fd;
    // A failed lseek gives -1, which becomes size 0 rather than a huge unsigned number.
    source.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    std::string problem;
    // On failure the slot keeps only the error; the local pointer is the sole owner, so returning
    // closes the descriptor.
    if (int code = fat_open(source, &image->volume, &problem)) {
        note(drive, path, "", problem);
        return kept.error = code;
    }
    kept.image = image;
    *out = image;
    return 0;
}

int image_directory(const disk_image& image, std::uint32_t first_cluster, const std::string& dos_path,
                    std::vector<fat_entry>* entries) {
    std::string problem;
    int code = fat_read_directory(image.volume, first_cluster, entries, &problem);
    if (code != 0) note_image_problem(image, dos_path, problem);
    return code;
}

FILE* open_image_stream(const std::shared_ptr<const disk_image>& image, const fat_entry& file,
                        const std::string& dos_path) {
    // Owned by this function until fopencookie succeeds; from then on close_stream deletes it.
    auto* stream = new image_stream;
    stream->image = image;
    stream->size = file.size;
    std::string problem;
    // The cluster list is made once, at the open, so a broken chain fails here and not in the
    // middle of a read.
    if (int code = fat_file_clusters(image->volume, file, &stream->clusters, &problem)) {
        note_image_problem(*image, dos_path, problem);
        delete stream;
        set_last_error(code);
        return nullptr;
    }
    cookie_io_functions_t functions{read_stream, refuse_write, seek_stream, close_stream};
    FILE* result = fopencookie(stream, "r", functions);
    if (!result) {
        delete stream;
        set_last_error(dos::error_too_many_open_files);
    }
    return result;
}

int copy_image_file(const disk_image& image, const fat_entry& file, const std::string& dos_path, int fd) {
    std::vector<std::uint32_t> clusters;
    std::string problem;
    if (int code = fat_file_clusters(image.volume, file, &clusters, &problem)) {
        note_image_problem(image, dos_path, problem);
        set_last_error(code);
        return -1;
    }
    std::vector<unsigned char> block(65536);
    // An empty file skips the loop and succeeds with nothing written. After a failure, the blocks
    // already written stay in `fd`.
    for (std::uint64_t at = 0; at < file.size;) {
        long got = fat_read_file(image.volume, clusters, file.size, at, block.data(), block.size());
        // Zero bytes before the end of the file is an error as well; otherwise `at` would stand
        // still and the loop would not end.
        if (got <= 0) {
            note_image_problem(image, dos_path, "cannot be read at byte " + std::to_string(at));
            set_last_error(dos::error_sector_not_found);
            return -1;
        }
        // write may take only part of a block, so the rest is offered again from `done`.
        for (long done = 0; done < got;) {
            ssize_t wrote = write(fd, block.data() + done, static_cast<std::size_t>(got - done));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                // A write that returns 0 sets no errno, so it is reported as a full disk.
                set_last_error(dos_error_of_errno(wrote < 0 ? errno : ENOSPC));
                return -1;
            }
            done += wrote;
        }
        at += static_cast<std::uint64_t>(got);
    }
    return 0;
}

void note_image_problem(const disk_image& image, const std::string& dos_path, const std::string& problem) {
    note(image.drive, image.path, dos_path, problem);
}

}  // namespace host
