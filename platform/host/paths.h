// The one DOS path resolver: DOS paths to host paths, without regard to case,
// never leaving a drive's folder. Internal to the platform.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/fat.h"

namespace host {

enum class resolve_mode {
    existing,  // every component must exist
    creation,  // the last component may be missing; it gets an upper-case name
    pattern,   // the last component may hold * and ?; only its folder is looked up
    entry,     // as existing, but a last component that is a link is the link
               // itself, wherever it points
};

struct disk_image;

// An open host descriptor, closed by its holder.
struct descriptor {
    int fd = -1;
    descriptor() = default;
    explicit descriptor(int number) : fd(number) {}
    descriptor(descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    descriptor& operator=(descriptor&& other) noexcept;
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor();
    int get() const { return fd; }
};

// Every component is opened below the drive's root folder with links never
// followed by the host: a link is read and its target walked the same way,
// so what an operation reaches through `folder` and `target_folder` is what
// was checked, even when a directory is swapped for a link meanwhile.
struct resolved_path {
    int drive = -1;           // 0 = A:
    std::string dos;          // canonical DOS form, e.g. "C:\DIR\FILE.EXT" or "C:\"
    std::string dos_in_drive; // the same below the drive letter, e.g. "\DIR\FILE.EXT" or "\"
    std::string host;         // host path; the last component's link is not resolved
    std::string last_name;    // last DOS component (upper case); empty for a root
    bool exists = false;      // the last component is there on the host
    bool is_directory = false;
    bool is_root = false;
    bool is_link = false;     // resolve_mode::entry reached a link itself
    // The folder that holds the named last entry and that entry's host name
    // (a link itself when it is one; the new upper-case name when missing;
    // "." for a root).
    descriptor folder;
    std::string entry;
    std::vector<std::string> folder_names;  // real host names from the root to `folder`
    // Where a last link leads inside the drive; else the same as above.
    descriptor target_folder;
    std::string target_entry;
    // On a drive whose medium is a diskette image there is no host path and
    // no descriptor: `image` holds it, `image_entry` is the named entry
    // (when it exists) and `image_folder` the first cluster of the
    // directory that holds it, or of the searched directory for a pattern
    // (0: the root).
    std::shared_ptr<const disk_image> image;
    fat_entry image_entry;
    std::uint32_t image_folder = 0;
    bool on_image() const { return image != nullptr; }
};

// 0, or -1 with the DOS error (path not found, file not found, access
// denied; not ready for a drive without its medium, and the errors of an
// image that cannot be read) both returned in *error and set as the last
// error.
int resolve_dos_path(const char* path, resolve_mode mode, resolved_path* out, int* error = nullptr);

// A name as DOS keeps it: name part at most 8, extension at most 3
// characters, upper case. False for a name DOS never allows (control
// characters, "*?<>|:+,;=[] and more than one dot); wildcards pass when
// `allow_wildcards`.
bool dos_name_of(const std::string& component, bool allow_wildcards, std::string* name);
// True when a host file name can be shown as a DOS 8.3 name as it is.
bool is_valid_short_name(const std::string& host_name);
// DOS wildcard match of an upper-case 8.3 name against an upper-case pattern.
bool matches_dos_pattern(const std::string& name, const std::string& pattern);

// Entries of an open folder, sorted, without "." and "..".
std::vector<std::string> sorted_entries_at(int folder);
// Whether the entry of a resolved folder (pattern or directory) is reached
// inside the drive, links followed as the resolver follows them; fills
// *info with what it leads to.
bool entry_inside_drive(const resolved_path& folder, const std::string& entry, struct stat* info);

// The host path with every link resolved; empty when it does not exist.
std::string real_path_of(const std::string& path);
// Whether the real path `real` is the real folder `real_folder` or lies
// below it. False when either is empty.
bool lies_inside(const std::string& real, const std::string& real_folder);

std::string upper_ascii(std::string text);
bool equal_ignoring_case(const std::string& a, const std::string& b);

}  // namespace host
