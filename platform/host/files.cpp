// DOS files, attributes, directory searches, directories and drives on host
// folders. Every path goes through the one resolver.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/dos.h"
#include "platform/host/faults.h"
#include "platform/host/images.h"
#include "platform/host/machine.h"
#include "platform/host/paths.h"

namespace {

// Per thread: the archive program writes files on several threads.
thread_local int dos_error = dos::error_none;

// Not in the shared list: only a rename across drives gives it.
constexpr int error_not_same_device = 17;

// The end mark of DOS text files. read_char stops at it in text mode; binary reads pass it
// through.
constexpr char ctrl_z = 0x1A;

// Gives a DOS code for whatever errno comes in: numbers without a case of their own, such as
// EACCES, become access denied.
int error_of_errno(int number) {
    switch (number) {
        case ENOENT: return dos::error_file_not_found;
        case ENOTDIR: return dos::error_path_not_found;
        case EMFILE:
        case ENFILE: return dos::error_too_many_open_files;
        case EROFS: return dos::error_write_protect;
        case ENOSPC:
        case EDQUOT: return dos::error_disk_full;
        case EEXIST: return dos::error_file_exists;
        default: return dos::error_access_denied;
    }
}

// The -1 lets methods that return int or long record the error and leave in one statement. Those
// that return a pointer or a byte count call it for the record and return their own null or 0.
int fail(int code) {
    host::set_last_error(code);
    return -1;
}

// What the resolver reached, looked at without following a link again.
int stat_target(const host::resolved_path& where, struct stat* info) {
    return fstatat(where.target_folder.get(), where.target_entry.c_str(), info, AT_SYMLINK_NOFOLLOW);
}

// Looks at the owner's write bit alone, not at whether this process may write. An entry that
// cannot be examined counts as writable, which leaves it to the operation that follows to report
// the error.
bool is_read_only(const host::resolved_path& where) {
    struct stat info {};
    return stat_target(where, &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

// A planned fault for an operation: 0, or -1 with the error set (a planned
// kill ends the process here).
int check_planned(host::fault_operation operation, const std::string& name) {
    // Each call counts as one operation in the plan, so callers make it once, after the checks
    // that can refuse and just before the host call. Moving it ahead of those checks would shift
    // the counts that plans rely on.
    int planned = host::planned_fault(operation, name);
    if (planned == host::fault_kill) host::kill_process_now();
    if (planned != 0) return fail(planned);
    return 0;
}

// Whether two entries of open folders are one file (a link itself, not
// followed).
bool same_entry(int folder_a, const std::string& a, int folder_b, const std::string& b) {
    // Device and inode together identify a host file, so hard links under different names compare
    // equal. When either entry cannot be examined the answer is false.
    struct stat info_a {}, info_b {};
    return fstatat(folder_a, a.c_str(), &info_a, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstatat(folder_b, b.c_str(), &info_b, AT_SYMLINK_NOFOLLOW) == 0 && info_a.st_dev == info_b.st_dev &&
           info_a.st_ino == info_b.st_ino;
}

// The errors of a drive whose diskette is missing or cannot be read, which
// DOS gives as they are rather than as a missing path.
bool is_medium_error(int code) {
    return code == dos::error_not_ready || code == dos::error_unknown_media || code == dos::error_sector_not_found;
}

}  // namespace

void host::set_last_error(int code) { dos_error = code; }

int host::dos_error_of_errno(int number) { return error_of_errno(number); }

int dos::last_error() { return dos_error; }

// ---- Files ---------------------------------------------------------------

struct dos::file {
    // Owned by this struct: close_file closes it and then deletes the struct, after which the
    // handle must not be used.
    FILE* stream = nullptr;
    // Text mode turns CR LF into LF on reading and back on writing, and ends reading at Ctrl-Z. It
    // is on unless the open mode has a 'b'.
    bool text = true;
    bool can_read = false;
    bool can_write = false;
    // Set when a read meets the end of the file or a Ctrl-Z in text. Reads then return nothing
    // more until seek_file clears it.
    bool ended = false;
    // What the stream did last, kept for turn_to; idle after opening and after a seek, when either
    // direction may follow at once.
    enum { idle, reading, writing } direction = idle;
    std::string name;  // DOS name, for planned faults
};

namespace {

// The C library wants a flush or a seek between reading and writing.
void turn_to(dos::file* f, bool writing) {
    // A seek by 0 leaves the position where it is but meets the C library's rule. Calls in an
    // unchanged direction do neither seek nor flush, so runs of reads or writes keep their
    // buffering.
    if (writing && f->direction == dos::file::reading) std::fseek(f->stream, 0, SEEK_CUR);
    if (!writing && f->direction == dos::file::writing) std::fflush(f->stream);
    f->direction = writing ? dos::file::writing : dos::file::reading;
}

}  // namespace

dos::file* dos::open_file(const char* path, const char* mode) {
    if (!mode || !std::strchr("rwa", mode[0])) {
        fail(error_access_denied);
        return nullptr;
    }
    bool plus = false, binary = false;
    // The letters after the first may come in any order, so "rb+" and "r+b" mean the same. A 't'
    // is accepted and changes nothing, since text is the default.
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+') plus = true;
        else if (*m == 'b') binary = true;
        else if (*m != 't') {
            fail(error_access_denied);
            return nullptr;
        }
    }
    char kind = mode[0];
    host::resolved_path where;
    // Reading needs a file that is there, while 'w' and 'a' may name a new one, so the resolver is
    // told to accept a last component that does not exist yet.
    host::resolve_mode how = kind == 'r' ? host::resolve_mode::existing : host::resolve_mode::creation;
    if (host::resolve_dos_path(path, how, &where) != 0) return nullptr;
    if (where.is_directory) {
        fail(error_access_denied);
        return nullptr;
    }
    // "r+" counts as writing too, and so meets the write-protect and read-only checks below.
    bool writes = kind != 'r' || plus;
    if (where.on_image()) {
        // A diskette image is a write-protected diskette.
        if (writes) {
            fail(error_write_protect);
            return nullptr;
        }
        FILE* stream = host::open_image_stream(where.image, where.image_entry, where.dos);
        if (!stream) return nullptr;
        file* f = new file;
        f->stream = stream;
        f->text = !binary;
        // can_write stays false here, so write_bytes refuses the handle and close_file counts no
        // planned close for it.
        f->can_read = true;
        f->name = where.last_name;
        host::set_last_error(error_none);
        return f;
    }
    // Checked here and not left to the host, because a process with enough rights, such as root,
    // could open a file for writing in spite of its cleared write bit.
    if (writes && where.exists && is_read_only(where)) {
        fail(error_access_denied);
        return nullptr;
    }
    // Comes before the open, so that a planned failure or kill strikes while an existing file
    // still has its contents; O_TRUNC below would empty it. Opening with "r+" creates nothing and
    // is not counted.
    if (kind != 'r' && check_planned(host::fault_operation::create, where.last_name) != 0) return nullptr;
    int flags = O_CLOEXEC;
    if (kind == 'r') flags |= plus ? O_RDWR : O_RDONLY;
    if (kind == 'w') flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    if (kind == 'a') flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    // What was checked is what is opened: never through a link that
    // appeared since.
    flags |= O_NOFOLLOW;
    // Opened relative to the folder descriptor that the resolver holds, so a folder renamed in the
    // meantime does not lead elsewhere. The process's umask takes its bits from 0666.
    int descriptor = ::openat(where.target_folder.get(), where.target_entry.c_str(), flags, 0666);
    if (descriptor < 0) {
        fail(error_of_errno(errno));
        return nullptr;
    }
    // The descriptor already carries the flags, so the stream needs just the letter and the plus.
    // Without a plus the second character ends the string: "w", or "w+" with it.
    char stream_mode[3] = {kind, plus ? '+' : '\0', '\0'};
    FILE* stream = fdopen(descriptor, stream_mode);
    if (!stream) {
        ::close(descriptor);
        fail(error_of_errno(errno));
        return nullptr;
    }
    file* f = new file;
    f->stream = stream;
    f->text = !binary;
    f->can_read = kind == 'r' || plus;
    f->can_write = writes;
    f->name = where.last_name;
    host::set_last_error(error_none);
    return f;
}

int dos::close_file(file* f) {
    if (!f) return fail(error_invalid_handle);
    // Counted for handles that can write, whether or not anything was written through them.
    int planned = f->can_write ? host::planned_fault(host::fault_operation::close, f->name) : 0;
    if (planned == host::fault_kill) {
        // The kill comes after the buffered data has gone to the host file, so it stands for a
        // process that dies with its writes done but the file not closed.
        std::fflush(f->stream);
        host::kill_process_now();
    }
    // Closing writes out what is still buffered, so a full disk may show itself here first.
    // Callers that write must look at the result of close_file as well as at that of the writes.
    int status = std::fclose(f->stream);
    // Kept before the delete, which may change errno.
    int number = errno;
    // The handle is gone from here on, also when a planned or real error is returned below; a
    // caller must not close it a second time.
    delete f;
    if (planned != 0) return fail(planned);
    if (status != 0) return fail(error_of_errno(number));
    return 0;
}

int dos::read_char(file* f) {
    if (!f) return fail(error_invalid_handle);
    if (!f->can_read) return fail(error_access_denied);
    // The end gives -1 without setting an error, the same value as a failure. at_end tells the two
    // apart: it is true after the end was met.
    if (f->ended) return -1;
    turn_to(f, false);
    int c = std::getc(f->stream);
    if (c == EOF) {
        f->ended = true;
        return -1;
    }
    if (!f->text) return c;
    if (c == ctrl_z) {
        // The rest of the file is not text.
        f->ended = true;
        return -1;
    }
    if (c == '\r') {
        // Looks one character ahead: "\r\n" gives a single '\n', while in "\rX" the CR is returned
        // and X is put back for the next read.
        int next = std::getc(f->stream);
        if (next == '\n') return '\n';
        // A lone CR stays; the end behind it is met by the next read.
        if (next == EOF) std::clearerr(f->stream);
        else std::ungetc(next, f->stream);
    }
    return c;
}

std::size_t dos::read_bytes(file* f, void* buffer, std::size_t count) {
    if (!f) {
        fail(error_invalid_handle);
        return 0;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Goes through read_char for the line ends and Ctrl-Z, so the count is of characters
    // delivered, not of bytes stored: "a\r\nb" fills three bytes of the buffer. A file not open
    // for reading is refused there.
    if (f->text) {
        std::size_t done = 0;
        while (done < count) {
            int c = read_char(f);
            if (c < 0) break;
            bytes[done++] = static_cast<unsigned char>(c);
        }
        return done;
    }
    if (!f->can_read) {
        fail(error_access_denied);
        return 0;
    }
    if (f->ended || count == 0) return 0;
    turn_to(f, false);
    std::size_t done = std::fread(bytes, 1, count, f->stream);
    // A short read marks the end, so at_end is true at once. When the count is met exactly, the
    // end is noticed by the next read.
    if (done < count) f->ended = true;
    return done;
}

std::size_t dos::write_bytes(file* f, const void* data, std::size_t count) {
    if (!f) {
        fail(error_invalid_handle);
        return 0;
    }
    // Refused before planned_fault is asked, so a write on a read-only handle does not use up a
    // count.
    if (!f->can_write) {
        fail(error_access_denied);
        return 0;
    }
    turn_to(f, true);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // One call is one counted write, whatever its length. A planned error returns 0 with nothing
    // of this call written; for a kill, a call with 5 bytes leaves the first 2, stored raw even in
    // text mode.
    if (int planned = host::planned_fault(host::fault_operation::write, f->name)) {
        if (planned == host::fault_kill) {
            // Killed in the middle: half of this write reached the disk.
            std::fwrite(bytes, 1, count / 2, f->stream);
            std::fflush(f->stream);
            host::kill_process_now();
        }
        fail(planned);
        return 0;
    }
    if (!f->text) {
        std::size_t done = std::fwrite(bytes, 1, count, f->stream);
        if (done < count) fail(error_of_errno(errno));
        return done;
    }
    // Counts the caller's bytes and not the CRs put in, so writing "a\nb" stores four bytes and
    // returns 3. That lets write_text compare the result with the length it passed.
    std::size_t done = 0;
    for (; done < count; ++done) {
        if (bytes[done] == '\n' && std::putc('\r', f->stream) == EOF) break;
        if (std::putc(bytes[done], f->stream) == EOF) break;
    }
    if (done < count) fail(error_of_errno(errno));
    return done;
}

int dos::write_text(file* f, const char* text) {
    if (!text) return -1;
    // The terminating zero is not written.
    std::size_t length = std::strlen(text);
    return write_bytes(f, text, length) == length ? 0 : -1;
}

long dos::seek_file(file* f, long offset, int origin) {
    if (!f) return fail(error_invalid_handle);
    // The origins are 0 for the start, 1 for the current position and 2 for the end; others are
    // refused.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) return fail(error_access_denied);
    if (std::fseek(f->stream, offset, whence) != 0) return fail(error_of_errno(errno));
    // Lets reading go on after the end or a Ctrl-Z was met, once the position has moved.
    f->ended = false;
    f->direction = file::idle;
    // Positions count stored bytes in text mode too: after reading 'a' and '\n' from "a\r\nb" the
    // position is 3, not 2.
    return std::ftell(f->stream);
}

// Becomes true after a read has met the end, not when the last byte was delivered. A null handle
// counts as ended, so a loop on it stops.
bool dos::at_end(file* f) { return !f || f->ended; }

int dos::delete_file(const char* path) {
    host::resolved_path where;
    // The last component as it is: a link is removed itself, wherever it
    // points, and its target's write bit says nothing about it.
    if (host::resolve_dos_path(path, host::resolve_mode::entry, &where) != 0) return -1;
    if (where.on_image()) return fail(where.is_directory ? error_access_denied : error_write_protect);
    if (!where.is_link && where.is_directory) return fail(error_access_denied);
    if (!where.is_link && is_read_only(where)) return fail(error_access_denied);
    if (check_planned(host::fault_operation::remove, where.last_name) != 0) return -1;
    // Uses folder and entry, which name the link itself, where the opening and attribute methods
    // use target_folder and target_entry, which name what it leads to.
    if (unlinkat(where.folder.get(), where.entry.c_str(), 0) != 0) return fail(error_of_errno(errno));
    host::set_last_error(error_none);
    return 0;
}

namespace {

// True when the DOS directory is the current directory of some drive, or
// holds one.
bool holds_a_current_directory(const host::resolved_path& directory) {
    // Compares real host paths, because two DOS paths can reach one folder through links. A folder
    // whose real path cannot be found is taken to hold nothing.
    std::string target = host::real_path_of(directory.host);
    if (target.empty()) return false;
    const host::machine& m = host::the_machine();
    for (int d = 0; d < 26; ++d) {
        if (!m.drives[d].present) continue;
        std::string path = std::string(1, static_cast<char>('A' + d)) + ":" + m.drives[d].current_directory;
        host::resolved_path current;
        int ignored = 0;
        if (host::resolve_dos_path(path.c_str(), host::resolve_mode::existing, &current, &ignored) != 0)
            continue;
        std::string real = host::real_path_of(current.host);
        // The '/' check keeps a folder from matching a longer name beside it: "/c/GAME" holds
        // "/c/GAME/SAVE" but not "/c/GAMES".
        if (real == target || (real.size() > target.size() && real.compare(0, target.size(), target) == 0 &&
                               real[target.size()] == '/'))
            return true;
    }
    return false;
}

}  // namespace

// Renames files and directories within one drive and does not replace an existing name;
// replace_file is there for that. The refusals come before the planned faults, so a refused rename
// is not counted.
int dos::rename_file(const char* from, const char* to) {
    host::resolved_path source, target;
    if (host::resolve_dos_path(from, host::resolve_mode::existing, &source) != 0) return -1;
    if (source.is_root) return fail(error_access_denied);
    int code = 0;
    if (host::resolve_dos_path(to, host::resolve_mode::creation, &target, &code) != 0) return -1;
    if (source.drive != target.drive) return fail(error_not_same_device);
    if (target.exists || target.is_root) return fail(error_access_denied);
    if (source.on_image()) return fail(error_write_protect);
    // A moved current directory would leave its drive nowhere.
    if (source.is_directory && holds_a_current_directory(source)) return fail(error_access_denied);
    // One rename counts under both names, so a plan can name either the old or the new one. When
    // the fault on the old name strikes, the new name is not counted.
    if (check_planned(host::fault_operation::rename, source.last_name) != 0 ||
        check_planned(host::fault_operation::rename, target.last_name) != 0)
        return -1;
    // Never over a name that appeared since the check.
    int moved = renameat2(source.folder.get(), source.entry.c_str(), target.folder.get(), target.entry.c_str(),
                          RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL)
        moved = renameat(source.folder.get(), source.entry.c_str(), target.folder.get(), target.entry.c_str());
    // A name that appeared late gives the same access denied as the check above, where
    // error_of_errno would say that the file exists.
    if (moved != 0) return fail(errno == EEXIST ? error_access_denied : error_of_errno(errno));
    host::set_last_error(error_none);
    return 0;
}

// Puts one file in the place of another in a single host rename, so that another process sees the
// old contents or the new under the target's name, with no moment when the name is missing.
int dos::replace_file(const char* from, const char* to) {
    host::resolved_path source, target;
    if (host::resolve_dos_path(from, host::resolve_mode::existing, &source) != 0) return -1;
    if (source.is_root || source.is_directory) return fail(error_access_denied);
    int code = 0;
    if (host::resolve_dos_path(to, host::resolve_mode::creation, &target, &code) != 0) return -1;
    // With nothing to replace, rename_file does the work, with its own resolving and its guard
    // against a name that appears meanwhile.
    if (!target.exists) return rename_file(from, to);
    if (source.drive != target.drive) return fail(error_not_same_device);
    if (source.on_image()) return fail(error_write_protect);
    // The host's rename asks for write permission on the folder and not on the file, so a
    // read-only target has to be refused here.
    if (target.is_root || target.is_directory || is_read_only(target)) return fail(error_access_denied);
    // One file under two names, or a link to the other: the rename would
    // move nothing, or put a link to nothing in the file's place.
    if (same_entry(source.folder.get(), source.entry, target.folder.get(), target.entry) ||
        same_entry(source.target_folder.get(), source.target_entry, target.target_folder.get(),
                   target.target_entry))
        return fail(error_access_denied);
    if (check_planned(host::fault_operation::rename, source.last_name) != 0 ||
        check_planned(host::fault_operation::rename, target.last_name) != 0)
        return -1;
    if (renameat(source.folder.get(), source.entry.c_str(), target.folder.get(), target.entry.c_str()) != 0)
        return fail(error_of_errno(errno));
    // The one step must reach the disk as one.
    fsync(target.folder.get());
    host::set_last_error(error_none);
    return 0;
}

// Sees through different spellings of a path and through links. A path that does not resolve gives
// false, even when both are the same text.
bool dos::same_file(const char* a, const char* b) {
    host::resolved_path first, second;
    int ignored = 0;
    if (host::resolve_dos_path(a, host::resolve_mode::existing, &first, &ignored) != 0 ||
        host::resolve_dos_path(b, host::resolve_mode::existing, &second, &ignored) != 0)
        return false;
    // An image holds no links: its names are its files.
    if (first.on_image() || second.on_image()) return first.dos == second.dos;
    return same_entry(first.target_folder.get(), first.target_entry, second.target_folder.get(),
                      second.target_entry);
}

// Attributes of a host file are made up from its mode: directory or archive, plus read-only when
// the owner's write bit is off. An image entry gives its stored bits. With a null pointer the call
// just tests that the path exists.
int dos::get_attributes(const char* path, unsigned* attributes) {
    host::resolved_path where;
    if (host::resolve_dos_path(path, host::resolve_mode::existing, &where) != 0) return -1;
    if (where.on_image()) {
        if (attributes) *attributes = where.image_entry.attributes;
        host::set_last_error(error_none);
        return 0;
    }
    struct stat info {};
    if (stat_target(where, &info) != 0) return fail(error_of_errno(errno));
    unsigned result = S_ISDIR(info.st_mode) ? attr_directory : attr_archive;
    if ((info.st_mode & S_IWUSR) == 0) result |= attr_read_only;
    if (attributes) *attributes = result;
    host::set_last_error(error_none);
    return 0;
}

// For a host file the read-only bit is the one that is stored, as write permission; archive,
// hidden and system bits are accepted and leave no trace.
int dos::set_attributes(const char* path, unsigned attributes) {
    host::resolved_path where;
    if (host::resolve_dos_path(path, host::resolve_mode::existing, &where) != 0) return -1;
    // The directory bit may only say what the entry already is.
    if ((attributes & attr_volume) != 0 || ((attributes & attr_directory) != 0 && !where.is_directory))
        return fail(error_access_denied);
    if (where.on_image()) return fail(error_write_protect);
    struct stat info {};
    if (stat_target(where, &info) != 0) return fail(error_of_errno(errno));
    // Read-only takes the write bits of owner, group and others, but clearing it gives back the
    // owner's alone: 0664 becomes 0444 and then 0644.
    mode_t mode = info.st_mode & 07777;
    if (attributes & attr_read_only) mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else mode |= S_IWUSR;
    // Through a descriptor of what was checked, never by name again.
    int changed = -1;
    // O_NONBLOCK keeps the open from waiting when the entry is a pipe. Read access is enough here,
    // since fchmod depends on who owns the file and not on how it was opened.
    int fd = openat(where.target_folder.get(), where.target_entry.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat opened {};
        // The same inode and device prove that the name still leads to the file examined above.
        // Otherwise nothing is changed and the caller gets access denied.
        if (fstat(fd, &opened) == 0 && opened.st_ino == info.st_ino && opened.st_dev == info.st_dev)
            changed = fchmod(fd, mode);
        else
            errno = EACCES;
        close(fd);
    } else if (errno != ELOOP) {
        // Reached when the entry cannot be opened, for instance because its read permission is
        // off. A link found in its place (ELOOP) is left alone and reported as an error.
        changed = fchmodat(where.target_folder.get(), where.target_entry.c_str(), mode, AT_SYMLINK_NOFOLLOW);
    }
    if (changed != 0) return fail(error_of_errno(errno));
    host::set_last_error(error_none);
    return 0;
}

// ---- Directory search ------------------------------------------------------

namespace {

bool is_link_at(int folder, const std::string& name) {
    struct stat info {};
    return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Fills the next still existing entry of a search into `data`. The
// directory is kept as its DOS path and walked again each time.
int deliver_next(dos::find_data* data) {
    // The search takes names and facts from the back of two parallel lists, which must be popped
    // together to stay in step.
    if (data->on_image) {
        // What the diskette held when the search began.
        if (data->pending.empty()) return fail(dos::error_no_more_files);
        std::string shown = data->pending.back();
        std::memset(data->name, 0, sizeof data->name);
        std::memcpy(data->name, shown.c_str(), std::min(shown.size(), sizeof data->name - 1));
        data->attributes = data->pending_facts.back().first;
        data->size = data->pending_facts.back().second;
        data->is_link = false;
        data->pending.pop_back();
        data->pending_facts.pop_back();
        host::set_last_error(dos::error_none);
        return 0;
    }
    host::resolved_path folder;
    int ignored = 0;
    bool have_folder =
        host::resolve_dos_path(data->directory.c_str(), host::resolve_mode::pattern, &folder, &ignored) == 0;
    // Skips names that were removed since find_first listed them. If the directory itself no
    // longer resolves, the search ends as if it had run out.
    while (have_folder && !data->pending.empty()) {
        std::string name = data->pending.back();
        data->pending.pop_back();
        struct stat info {};
        bool hidden_link = false;
        if (name == "." || name == "..") {
            // Both dot entries are described by the searched folder itself, so ".." does not look
            // at the parent.
            if (fstat(folder.folder.get(), &info) != 0) continue;
        } else if (!host::entry_inside_drive(folder, name, &info)) {
            // An entry that does not resolve inside the drive is dropped, unless the caller asked
            // for hidden links and it is still a link.
            if ((data->mask & dos::find_hidden_links) == 0 || !is_link_at(folder.folder.get(), name)) continue;
            hidden_link = true;
        }
        std::string shown = host::upper_ascii(name);
        // Cleared first and copied up to one byte less than the field holds, so the name ends in a
        // zero.
        std::memset(data->name, 0, sizeof data->name);
        std::memcpy(data->name, shown.c_str(), std::min(shown.size(), sizeof data->name - 1));
        data->is_link = name != "." && name != ".." && is_link_at(folder.folder.get(), name);
        if (hidden_link) {
            // Nothing behind it: shown as an empty file.
            data->attributes = dos::attr_archive;
            data->size = 0;
            host::set_last_error(dos::error_none);
            return 0;
        }
        data->attributes = S_ISDIR(info.st_mode) ? dos::attr_directory : dos::attr_archive;
        if ((info.st_mode & S_IWUSR) == 0) data->attributes |= dos::attr_read_only;
        // A DOS size has 32 bits: directories show 0, and a file of 4 GiB or more shows the
        // largest value instead of wrapping round to a small one.
        data->size = S_ISDIR(info.st_mode) ? 0
                     : info.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu
                                                   : static_cast<std::uint32_t>(info.st_size);
        host::set_last_error(dos::error_none);
        return 0;
    }
    return fail(dos::error_no_more_files);
}

// A search on a diskette image, as DOS searches a directory: a mask of
// the volume bit alone finds the label (in the root), any other mask never
// does; hidden, system and directory entries only with their bits.
int find_on_image(const host::resolved_path& where, unsigned mask, dos::find_data* data) {
    std::vector<host::fat_entry> entries;
    std::string folder = where.dos.substr(0, where.dos.rfind('\\'));
    // Cutting "A:\*.*" at its last backslash leaves "A:", which would lack the root's backslash;
    // "A:\SUB\*.*" gives "A:\SUB" and needs nothing added.
    if (folder.size() == 2) folder += "\\";
    if (int code = host::image_directory(*where.image, where.image_folder, folder, &entries)) return fail(code);
    // Compared for equality: a mask with the volume bit and others besides is an ordinary search
    // and does not return the label.
    bool label_only = mask == dos::attr_volume;
    std::vector<std::string> names;
    std::vector<std::pair<unsigned, std::uint32_t>> facts;
    for (const host::fat_entry& entry : entries) {
        bool is_label = (entry.attributes & dos::attr_volume) != 0;
        if (is_label != label_only) continue;
        std::string shown = host::upper_ascii(entry.name);
        if (is_label) {
            if (where.image_folder != 0) continue;
            // A label is matched and shown like an 8.3 name, so "MYDISKLABEL" becomes
            // "MYDISKLA.BEL".
            if (shown.size() > 8) shown = shown.substr(0, 8) + "." + shown.substr(8);
        } else {
            // An emptied name marks an entry with a bit that the mask lacks; the check below drops
            // it. The read-only and archive bits do not keep an entry out.
            for (unsigned bit : {dos::attr_directory, dos::attr_hidden, dos::attr_system})
                if ((entry.attributes & bit) && !(mask & bit)) shown.clear();
            if (shown.empty()) continue;
        }
        if (!host::matches_dos_pattern(shown, where.last_name)) continue;
        names.push_back(shown);
        facts.emplace_back(entry.attributes, (entry.attributes & dos::attr_directory) ? 0u : entry.size);
    }
    // Both lists are turned round alike, so that deliver_next takes them from the back in the
    // order of the directory.
    std::reverse(names.begin(), names.end());
    std::reverse(facts.begin(), facts.end());
    data->on_image = true;
    data->pending = std::move(names);
    data->pending_facts = std::move(facts);
    data->directory = where.dos;
    return deliver_next(data);
}

}  // namespace

int dos::find_first(const char* pattern, unsigned attribute_mask, find_data* data) {
    if (!data) return fail(error_invalid_handle);
    // Clears what an earlier search left, so one find_data can be used again, even after a search
    // that was not run to its end.
    data->pending.clear();
    data->pending_facts.clear();
    data->on_image = false;
    data->directory.clear();
    data->mask = attribute_mask;
    host::resolved_path where;
    if (host::resolve_dos_path(pattern, host::resolve_mode::pattern, &where) != 0) return -1;
    if (where.last_name.empty()) return fail(error_no_more_files);
    if (where.on_image()) return find_on_image(where, attribute_mask, data);
    const std::string& mask = where.last_name;
    // Directories come in addition to files, not instead of them: the bit widens the search.
    bool wants_directories = (attribute_mask & attr_directory) != 0;

    // Host names in sorted order; of names that differ only in case the
    // first is the one the resolver finds, and only that one is shown.
    std::map<std::string, std::string> shown;
    for (const std::string& name : host::sorted_entries_at(where.folder.get())) {
        // Names that are no 8.3 name would need an alias; they stay unseen.
        if (!host::is_valid_short_name(name)) continue;
        std::string upper = host::upper_ascii(name);
        // The name is marked as taken further down, when it is accepted. A candidate that is
        // skipped before that leaves its upper-case form open for a later name differing only in
        // case.
        if (shown.count(upper) || !host::matches_dos_pattern(upper, mask)) continue;
        struct stat info {};
        if (!host::entry_inside_drive(where, name, &info)) {
            if ((attribute_mask & find_hidden_links) == 0 || !is_link_at(where.folder.get(), name)) continue;
        } else if (S_ISDIR(info.st_mode) && !wants_directories) {
            continue;
        }
        shown.emplace(upper, name);
    }
    std::vector<std::string> found;
    // In the root the last backslash of the path within the drive is also its first, as in
    // "\*.TXT"; in "\SUB\*.TXT" it stands at 4. The root has no dot entries.
    bool in_subdirectory = where.dos_in_drive.rfind('\\') != 0;
    if (in_subdirectory && wants_directories) {
        for (const char* dots : {".", ".."})
            if (host::matches_dos_pattern(dots, mask)) found.emplace_back(dots);
    }
    // The map is ordered by the upper-case names, so files come out in that order, after the dot
    // entries; the host's spelling is kept for looking them up again.
    for (const auto& entry : shown) found.push_back(entry.second);
    // Kept last to first, so that each step takes from the back.
    std::reverse(found.begin(), found.end());
    data->pending = std::move(found);
    std::size_t cut = where.dos.rfind('\\');
    // For "C:\SUB\*.TXT" this keeps "C:\SUB\*". The star is there because deliver_next resolves it
    // as a pattern; the real pattern was already applied to the list.
    data->directory = where.dos.substr(0, cut + 1) + "*";
    return deliver_next(data);
}

int dos::find_next(find_data* data) {
    if (!data) return fail(error_invalid_handle);
    return deliver_next(data);
}

// ---- Directories and drives ------------------------------------------------

int dos::make_directory(const char* path) {
    host::resolved_path where;
    if (host::resolve_dos_path(path, host::resolve_mode::creation, &where) != 0) return -1;
    // An existing name is refused whether it is a file or a directory, and before the image check,
    // so on a diskette image it gives access denied and a new name gives write-protect.
    if (where.exists) return fail(error_access_denied);
    if (where.on_image()) return fail(error_write_protect);
    if (mkdirat(where.folder.get(), where.entry.c_str(), 0777) != 0) return fail(error_of_errno(errno));
    host::set_last_error(error_none);
    return 0;
}

// A path that does not resolve is reported as path not found, except when the diskette is the
// cause. The directory must be empty and must not hold the current directory of a drive that is
// present.
int dos::remove_directory(const char* path) {
    host::resolved_path where;
    int code = 0;
    if (host::resolve_dos_path(path, host::resolve_mode::existing, &where, &code) != 0)
        return fail(is_medium_error(code) ? code : error_path_not_found);
    if (!where.is_directory) return fail(error_path_not_found);
    if (where.is_root) return fail(error_access_denied);
    if (where.on_image()) return fail(error_write_protect);
    // Tested before the host call, because the host would let an empty folder go even while a
    // drive still names it as current.
    if (holds_a_current_directory(where)) return fail(error_current_directory);
    if (unlinkat(where.folder.get(), where.entry.c_str(), AT_REMOVEDIR) != 0) {
        // Not empty, or a link to a directory: DOS says access denied.
        return fail(error_access_denied);
    }
    host::set_last_error(error_none);
    return 0;
}

int dos::change_directory(const char* path) {
    host::resolved_path where;
    int code = 0;
    if (host::resolve_dos_path(path, host::resolve_mode::existing, &where, &code) != 0)
        return fail(is_medium_error(code) ? code : error_path_not_found);
    if (!where.is_directory) return fail(error_path_not_found);
    // Changes the directory remembered for the drive in the path and not the current drive: with
    // C: current, changing to "D:\SUB" leaves C: current. The host process's own working directory
    // stays as it is.
    host::the_machine().drives[where.drive].current_directory = where.dos_in_drive;
    host::set_last_error(error_none);
    return 0;
}

int dos::get_current_directory(int drive, char* out, std::size_t size) {
    const host::machine& m = host::the_machine();
    if (drive < 0 || drive >= 26 || !m.drives[drive].present) return fail(error_invalid_drive);
    std::string text =
        std::string(1, static_cast<char>('A' + drive)) + ":" + m.drives[drive].current_directory;
    // The size must have room for the closing zero, so a path of 3 characters needs 4 bytes. When
    // it does not fit, the buffer is left untouched.
    if (!out || text.size() + 1 > size) return fail(error_access_denied);
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

int dos::current_drive() { return host::the_machine().current_drive; }

int dos::select_drive(int drive) {
    host::machine& m = host::the_machine();
    // An unknown or absent drive changes nothing, and the return value does not show it; a caller
    // finds out by asking current_drive afterwards.
    if (drive >= 0 && drive < 26 && m.drives[drive].present) m.current_drive = drive;
    // LASTDRIVE=Z
    return 26;
}

// Returns 0 both for a full drive and for one whose image or folder cannot be read.
std::uint32_t dos::free_bytes(int drive) {
    std::uint64_t bytes = 0;
    std::shared_ptr<const host::disk_image> image;
    if (host::inserted_medium_kind(drive) == host::medium_kind::image) {
        if (host::image_in_drive(drive, &image) != 0) return 0;
        // Widened before multiplying, so that the product is formed in 64 bits.
        bytes = static_cast<std::uint64_t>(image->volume.free_clusters) * image->volume.cluster_bytes;
    } else {
        std::string folder = host::drive_root_folder(drive);
        if (folder.empty()) return 0;
        struct statvfs info {};
        if (statvfs(folder.c_str(), &info) != 0) return 0;
        // f_bavail counts the blocks open to ordinary users, without those reserved for root, in
        // units of f_frsize.
        bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    }
    const host::drive_info& facts = host::the_machine().drives[drive];
    // The cap can lower the figure but not raise it: a cap of 1000000 on a drive with 400000 bytes
    // free still gives 400000.
    if (facts.has_free_cap) bytes = std::min(bytes, facts.free_cap);
    // Limited while still in 64 bits; narrowing first would turn 4 GiB free into 0.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, most_free_bytes));
}
