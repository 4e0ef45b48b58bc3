// The archive's file mapped once for the run: every reader takes its bytes
// from the mapping, so that skipping an entry costs no read and a stored
// entry goes to its file without a copy.
#include "tools/sfx/archive_file.h"

#include <archive.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tools/sfx/sfx.h"

namespace sfx {

namespace {

// A mapped file cut short under us faults on the pages that are gone.
void on_bus_error(int) {
    static const char line[] = "The archive file changed while it was read.\r\n";
    ssize_t written = write(STDOUT_FILENO, line, sizeof line - 1);
    (void)written;
    _exit(exit_bad_archive);
}

la_ssize_t read_range(archive*, void* client, const void** buffer) {
    auto* range = static_cast<byte_range*>(client);
    // At most 1 GB a block, so that no count overflows on the way.
    std::uint64_t rest = std::min<std::uint64_t>(range->size - range->position, std::uint64_t{1} << 30);
    *buffer = range->data + range->position;
    range->position += rest;
    return static_cast<la_ssize_t>(rest);
}

la_int64_t seek_range(archive*, void* client, la_int64_t offset, int whence) {
    auto* range = static_cast<byte_range*>(client);
    std::int64_t base = whence == SEEK_SET ? 0
                        : whence == SEEK_CUR ? static_cast<std::int64_t>(range->position)
                                             : static_cast<std::int64_t>(range->size);
    std::int64_t target = base + offset;
    if (target < 0 || static_cast<std::uint64_t>(target) > range->size) return ARCHIVE_FATAL;
    range->position = static_cast<std::uint64_t>(target);
    return target;
}

la_int64_t skip_range(archive*, void* client, la_int64_t request) {
    auto* range = static_cast<byte_range*>(client);
    std::uint64_t skipped = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)),
                                                    range->size - range->position);
    range->position += skipped;
    return static_cast<la_int64_t>(skipped);
}

}  // namespace

int map_archive_file(const std::string& path, mapped_file* out) {
    *out = mapped_file{};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    out->size = static_cast<std::uint64_t>(info.st_size);
    if (out->size > 0) {
        // Every page at once: the run reads all of them, in far fewer faults.
        void* mapped = mmap(nullptr, out->size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped == MAP_FAILED) {
            close(fd);
            *out = mapped_file{};
            return -1;
        }
        out->data = static_cast<const unsigned char*>(mapped);
    }
    close(fd);
    struct sigaction action {};
    action.sa_handler = on_bus_error;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
    return 0;
}

archive* open_range_reader(byte_range* range, std::string* error) {
    archive* reader = archive_read_new();
    archive_read_support_format_zip_seekable(reader);
    archive_read_set_read_callback(reader, read_range);
    archive_read_set_seek_callback(reader, seek_range);
    archive_read_set_skip_callback(reader, skip_range);
    archive_read_set_callback_data(reader, range);
    if (archive_read_open1(reader) != ARCHIVE_OK) {
        const char* message = archive_error_string(reader);
        *error = message ? message : "not a ZIP archive";
        archive_read_free(reader);
        return nullptr;
    }
    return reader;
}

}  // namespace sfx
