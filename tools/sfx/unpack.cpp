// Unpacking: the archive read with libarchive, every file written through the
// platform's tree writer: DEST is resolved once on the machine's drives, its
// folders stay open for the run, and nothing lands outside DEST.
#include <archive.h>
#include <archive_entry.h>
#include <elf.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/paths.h"
#include "platform/host/tree_writer.h"
#include "tools/sfx/sfx.h"

namespace sfx {

namespace {

// ---- The attached archive ------------------------------------------------------

// Where our own ELF image ends in the executable file: the archive starts
// there. 0 when the file is no ELF image we know.
std::uint64_t image_end(int fd) {
    Elf64_Ehdr header {};
    if (pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return 0;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return 0;
    std::uint64_t end = sizeof header;
    auto reach = [&end](std::uint64_t offset, std::uint64_t size) {
        if (offset + size > end) end = offset + size;
    };
    reach(header.e_phoff, std::uint64_t{header.e_phnum} * header.e_phentsize);
    reach(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize);
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment {};
        off_t at = static_cast<off_t>(header.e_phoff + std::uint64_t{i} * header.e_phentsize);
        if (pread(fd, &segment, sizeof segment, at) != static_cast<ssize_t>(sizeof segment)) return 0;
        reach(segment.p_offset, segment.p_filesz);
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section {};
        off_t at = static_cast<off_t>(header.e_shoff + std::uint64_t{i} * header.e_shentsize);
        if (pread(fd, &section, sizeof section, at) != static_cast<ssize_t>(sizeof section)) return 0;
        if (section.sh_type != SHT_NOBITS) reach(section.sh_offset, section.sh_size);
    }
    return end;
}

enum class attachment { none, zip_start, other };

// What follows our own image: nothing, the start of a ZIP archive (a local
// file header), or something else.
attachment attached_data(const char* executable) {
    int fd = open(executable, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return attachment::none;
    struct stat info {};
    attachment found = attachment::none;
    std::uint64_t start = image_end(fd);
    if (fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) > start) {
        unsigned char signature[4] = {};
        bool read = pread(fd, signature, 4, static_cast<off_t>(start)) == 4;
        found = read && std::memcmp(signature, "PK\3\4", 4) == 0 ? attachment::zip_start : attachment::other;
    }
    close(fd);
    return found;
}

// A failed read of the archive: truncated, or damaged in another way.
int failure_status(archive* reader) {
    const char* message = archive_error_string(reader);
    if (message && (std::strstr(message, "Truncated") || std::strstr(message, "truncated") ||
                    std::strstr(message, "Premature end")))
        return exit_truncated;
    return exit_bad_archive;
}

void say_archive_failure(int status) {
    say(status == exit_truncated ? "Unexpected end of the archive: it is truncated." : "The archive is damaged.");
}

// ---- Names ----------------------------------------------------------------------

std::string with_forward_slashes(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// The DOS components of a stored name, or false when the name is unsafe or
// no DOS name: one that leaves the destination by the platform's one rule
// (a root, a drive, "." or "..", a device name), or a component that is not
// an 8.3 name as it stands.
bool safe_components(const std::string& stored, std::vector<std::string>* components) {
    components->clear();
    std::string name = with_forward_slashes(stored);
    if (!name.empty() && name.back() == '/') name.pop_back();  // a directory entry
    if (!dos::name_stays_inside(name)) return false;
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t slash = name.find('/', at);
        if (slash == std::string::npos) slash = name.size();
        std::string component = name.substr(at, slash - at);
        if (!host::is_valid_short_name(component)) return false;
        components->push_back(host::upper_ascii(component));
        at = slash + 1;
    }
    return true;
}

// ".EXE" and ".COM" files are programs on DOS; on the host they need the bit.
bool is_program_name(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = host::upper_ascii(name.substr(dot));
    return extension == ".EXE" || extension == ".COM";
}

// ---- Unpacking -----------------------------------------------------------------

struct run_state {
    options opts;
    host::tree_writer tree;  // DEST and the folders below it opened so far
    std::vector<bool> name_found;
    std::uint32_t free_bytes = 0;
    std::int64_t grown = 0;  // bytes this run added to the drive so far
    bool warned = false;
};

// Whether the entry is one of the NAMEs (or there are none); marks it found.
bool is_picked(run_state* run, const std::string& stored) {
    if (run->opts.names.empty()) return true;
    std::string name = with_forward_slashes(stored);
    bool picked = false;
    for (std::size_t i = 0; i < run->opts.names.size(); ++i) {
        if (host::equal_ignoring_case(with_forward_slashes(run->opts.names[i]), name)) {
            run->name_found[i] = true;
            picked = true;
        }
    }
    return picked;
}

void refuse(run_state* run, const std::string& shown, const char* why) {
    say(std::string("Refused (") + why + "), not unpacked: " + shown);
    run->warned = true;
}

// The folder a file entry goes to: DEST, or with -d its stored directories
// below DEST, made as needed. -1 when refused.
int folder_for(run_state* run, const std::vector<std::string>& components, std::size_t count) {
    int folder = 0;
    if (!run->opts.directories) return folder;
    for (std::size_t i = 0; i < count && folder >= 0; ++i)
        folder = host::tree_subfolder(&run->tree, folder, components[i], true);
    return folder;
}

// Passes the entry's data block by block to `take`, never more than the
// drive may still take. 0, or: -1 the CRC did not match, -2 `take` could
// not write, exit_disk_full, or the status of a damaged or truncated archive.
template <typename Take>
int read_entry_data(run_state* run, archive* reader, std::int64_t old_size, Take take) {
    static char block[65536];
    std::int64_t total = 0;
    for (;;) {
        la_ssize_t got = archive_read_data(reader, block, sizeof block);
        if (got == 0) return 0;
        if (got == ARCHIVE_WARN) return -1;
        if (got < 0) return failure_status(reader);
        total += got;
        if (run->grown + total - old_size > run->free_bytes) return exit_disk_full;
        if (!take(block, static_cast<std::size_t>(got))) return -2;
    }
}

// A write that failed with the DOS error `error`: a full drive ends the run.
int write_failed(run_state* run, const std::string& shown, int error) {
    if (error == dos::error_disk_full) {
        say("The destination drive is full: " + shown);
        return exit_disk_full;
    }
    say("Cannot write, not unpacked: " + shown);
    run->warned = true;
    return 0;
}

// One file entry. 0 to go on, or the exit status that ends the run.
int unpack_file(run_state* run, archive* reader, archive_entry* entry, const std::string& shown,
                const std::vector<std::string>& components, bool deflated) {
    int folder = folder_for(run, components, components.size() - 1);
    if (folder < 0) {
        refuse(run, shown, "its folder leads out of the destination");
        return 0;
    }
    // A folder renamed away or swapped for a link since it was opened.
    if (!host::tree_folder_in_place(&run->tree, folder)) {
        refuse(run, shown, "its path leads out of the destination");
        return 0;
    }
    const std::string& name = components.back();
    host::tree_entry there = host::tree_look_up(&run->tree, folder, name);
    bool fresh = there.kind == host::tree_entry_kind::missing;
    if (!fresh) {
        if (!run->opts.replace) {
            say("Existing file not replaced (no -o): " + shown);
            return 0;
        }
        if (there.kind != host::tree_entry_kind::file) {
            refuse(run, shown, "a directory or link of that name is in the way");
            return 0;
        }
    }
    std::int64_t old_size = there.size;

    // The progress line comes before the data is written.
    say(std::string(deflated ? "  Inflating" : " Extracting") + ": " + shown);
    if (archive_entry_size_is_set(entry) &&
        run->grown + archive_entry_size(entry) - old_size > run->free_bytes) {
        say("The destination drive is full: " + shown);
        return exit_disk_full;
    }
    mode_t mode = is_program_name(name) ? 0755 : 0644;
    struct timespec stored_time {};
    const struct timespec* modified = nullptr;
    if (archive_entry_mtime_is_set(entry)) {
        stored_time.tv_sec = archive_entry_mtime(entry);
        stored_time.tv_nsec = archive_entry_mtime_nsec(entry);
        modified = &stored_time;
    }

    // A new file is written as it comes and deleted again when anything
    // fails; a file that is there already is replaced in one step, so that
    // a failure never costs the old one.
    host::tree_file out;
    if (fresh && host::tree_create_file(&run->tree, folder, name, mode, &out) != 0)
        return write_failed(run, shown, dos::last_error());
    std::string data;
    std::int64_t size = 0;
    int read = read_entry_data(run, reader, old_size, [&](const char* block, std::size_t count) {
        size += static_cast<std::int64_t>(count);
        if (fresh) return host::tree_write(&out, block, count) == 0;
        data.append(block, count);
        return true;
    });
    int error = read == -2 ? dos::last_error() : dos::error_none;
    if (fresh) {
        if (host::tree_close_file(&out, read == 0 ? modified : nullptr) != 0 && read == 0) {
            read = -2;
            error = dos::last_error();
        }
        if (read != 0) host::tree_remove_file(&run->tree, &out);
    } else if (read == 0 &&
               host::tree_replace_file(&run->tree, folder, name, data.data(), data.size(), mode, modified) != 0) {
        read = -2;
        error = dos::last_error();
    }
    switch (read) {
        case 0: break;
        case -1:
            say("Bad CRC, file not kept: " + shown);
            run->warned = true;
            return 0;
        case -2: return write_failed(run, shown, error);
        case exit_disk_full: say("The destination drive is full: " + shown); return exit_disk_full;
        default: say_archive_failure(read); return read;
    }
    run->grown += size - old_size;
    return 0;
}

// One archive entry of any kind. 0 to go on, or the exit status.
int unpack_entry(run_state* run, archive* reader, archive_entry* entry) {
    const char* stored_name = archive_entry_pathname(entry);
    std::string stored = stored_name ? stored_name : "";
    std::string shown = with_forward_slashes(stored);
    mode_t type = archive_entry_filetype(entry);
    bool is_directory = type == AE_IFDIR;
    if (is_directory && !shown.empty() && shown.back() == '/') shown.pop_back();
    if (!is_picked(run, shown)) return 0;

    std::vector<std::string> components;
    if (archive_entry_hardlink(entry) || type == AE_IFLNK) {
        refuse(run, shown, "a link");
        return 0;
    }
    if (!safe_components(stored, &components)) {
        refuse(run, shown, "not a DOS name below the destination");
        return 0;
    }
    if (is_directory) {
        if (run->opts.directories && folder_for(run, components, components.size()) < 0)
            refuse(run, shown, "its folder leads out of the destination");
        return 0;
    }
    if (type != AE_IFREG) {
        refuse(run, shown, "not a plain file");
        return 0;
    }
    // libarchive names the method of the entry it just read in its format name.
    const char* format = archive_format_name(reader);
    bool deflated = format && std::strstr(format, "(uncompressed)") == nullptr;
    return unpack_file(run, reader, entry, shown, components, deflated);
}

int unpack(run_state* run, const char* executable) {
    archive* reader = archive_read_new();
    archive_read_support_format_zip_seekable(reader);
    int status = exit_done;
    if (archive_read_open_filename(reader, executable, 65536) != ARCHIVE_OK) {
        switch (attached_data(executable)) {
            case attachment::none:
                say("No archive is attached to this program.");
                status = exit_bad_archive;
                break;
            case attachment::zip_start:
                status = exit_truncated;
                say_archive_failure(status);
                break;
            case attachment::other:
                status = exit_bad_archive;
                say_archive_failure(status);
                break;
        }
        archive_read_free(reader);
        return status;
    }
    for (;;) {
        archive_entry* entry = nullptr;
        int next = archive_read_next_header(reader, &entry);
        if (next == ARCHIVE_EOF) break;
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
            status = failure_status(reader);
            say_archive_failure(status);
            break;
        }
        status = unpack_entry(run, reader, entry);
        if (status != exit_done) break;
    }
    archive_read_free(reader);
    if (status != exit_done) return status;

    bool any_found = run->opts.names.empty();
    for (std::size_t i = 0; i < run->opts.names.size(); ++i) {
        if (run->name_found[i]) any_found = true;
        else say("Not in the archive: " + run->opts.names[i]);
    }
    if (!any_found) return exit_no_name_found;
    return run->warned ? exit_warning : exit_done;
}

}  // namespace

int unpack_archive(const options& opts, const std::string& archive_file) {
    run_state run;
    run.opts = opts;
    if (host::open_tree(run.opts.destination.c_str(), &run.tree) != 0) {
        say("The destination is no directory: " + run.opts.destination);
        return exit_bad_parameters;
    }
    run.name_found.assign(run.opts.names.size(), false);
    run.free_bytes = dos::free_bytes(run.tree.drive);
    return unpack(&run, archive_file.c_str());
}

}  // namespace sfx
