// The one DOS path resolver: turns DOS paths into host paths below a drive's
// folder, looking names up without regard to case.
#include "platform/host/paths.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/host/images.h"
#include "platform/host/machine.h"

namespace host {

namespace {

// Folds ASCII letters alone and leaves other bytes as they are, whatever the locale. All name
// comparisons here rest on it, so two names that differ in the case of an accented letter stay
// different.
char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Characters that DOS refuses in any name; the wildcards are checked apart.
bool is_forbidden_in_name(unsigned char c) {
    // Bytes from 0x80 up pass here; is_valid_short_name turns them away itself. Separators are not
    // in the list because the resolver has already split the path at them.
    return c < 0x20 || c == 0x7F || std::strchr("\"<>|:+,;=[]", c) != nullptr;
}

// Returns -1 so that a caller can write "return fail(...)" and set the last error, the optional
// out value and its own result in one step.
int fail(int code, int* error) {
    set_last_error(code);
    if (error) *error = code;
    return -1;
}

}  // namespace

std::string real_path_of(const std::string& path) {
    char buffer[PATH_MAX];
    // Any failure of realpath gives the empty string, a folder that may not be searched as well as
    // a missing one. lies_inside answers false for an empty path, so such a failure never counts
    // as inside.
    if (!realpath(path.c_str(), buffer)) return "";
    return buffer;
}

bool lies_inside(const std::string& real, const std::string& real_folder) {
    if (real.empty() || real_folder.empty()) return false;
    if (real == real_folder || real_folder == "/") return true;
    // The separator after the prefix must be checked too: "/srv/cd" begins with "/srv/c" but is a
    // sibling, and its next byte is 'd'. The folder "/" is handled above, since the byte after it
    // is already the first letter of a name.
    return real.size() > real_folder.size() && real.compare(0, real_folder.size(), real_folder) == 0 &&
           real[real_folder.size()] == '/';
}

std::string upper_ascii(std::string text) {
    for (char& c : text) c = upper_char(c);
    return text;
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_char(a[i]) != upper_char(b[i])) return false;
    return true;
}


// Cuts a component to 8.3 and writes *name only on success. "LongFileName.text" becomes
// "LongFile.tex", "README." becomes "README", while "a.b.c" and ".profile" are refused. Letters
// keep their case here, so that the resolver can look for the spelling as typed first; it
// upper-cases the name where it builds the DOS form.
bool dos_name_of(const std::string& component, bool allow_wildcards, std::string* name) {
    if (component.empty()) return false;
    for (char c : component) {
        unsigned char u = static_cast<unsigned char>(c);
        if (is_forbidden_in_name(u)) return false;
        if ((c == '*' || c == '?') && !allow_wildcards) return false;
    }
    std::size_t dot = component.find('.');
    std::string base = component.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : component.substr(dot + 1);
    if (extension.find('.') != std::string::npos) return false;
    if (base.empty()) return false;
    // DOS keeps the first 8 and 3 characters and drops the rest.
    if (base.size() > 8) base.resize(8);
    if (extension.size() > 3) extension.resize(3);
    *name = extension.empty() ? base : base + "." + extension;
    return true;
}

// Comparing sizes is enough, because dos_name_of changes a name only by dropping characters.
// "README." comes back one character shorter and is refused. Lower-case letters are no obstacle.
bool is_valid_short_name(const std::string& host_name) {
    std::string name;
    if (!dos_name_of(host_name, false, &name)) return false;
    // Only a name that needed no cutting is shown as it is.
    if (name.size() != host_name.size()) return false;
    // Blanks and bytes beyond ASCII would need an alias as well.
    for (char c : host_name)
        if (c == ' ' || static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Compares two 11-character fields, so the dot itself takes no part. "*.*" becomes eleven '?' and
// matches "README" too, whereas "*" leaves the extension blank and matches just names without one.
// A '?' also matches a padding blank: "AB?" matches "AB".
bool matches_dos_pattern(const std::string& name, const std::string& pattern) {
    // Both sides as 8 + 3 characters padded with blanks; '*' fills the rest
    // of its part with '?'. "." and ".." are all name part.
    auto split = [](const std::string& text, bool is_pattern, char out[11]) {
        std::memset(out, ' ', 11);
        std::size_t dot = text.rfind('.');
        // Without this the last dot of ".." would be taken as the start of an extension, and the
        // entry would land in the wrong field.
        if (!is_pattern && (text == "." || text == "..")) dot = std::string::npos;
        std::string base = text.substr(0, dot);
        std::string extension = dot == std::string::npos ? "" : text.substr(dot + 1);
        auto fill = [](const std::string& part, char* field, std::size_t width) {
            for (std::size_t i = 0; i < width && i < part.size(); ++i) {
                if (part[i] == '*') {
                    // Whatever follows the '*' in the same part is ignored: "A*B" gives 'A' and
                    // seven '?', the same as "A*".
                    std::fill(field + i, field + width, '?');
                    return;
                }
                field[i] = upper_char(part[i]);
            }
        };
        fill(base, out, 8);
        fill(extension, out + 8, 3);
    };
    char name_field[11];
    char pattern_field[11];
    split(name, false, name_field);
    split(pattern, true, pattern_field);
    for (int i = 0; i < 11; ++i)
        if (pattern_field[i] != '?' && pattern_field[i] != name_field[i]) return false;
    return true;
}

descriptor& descriptor::operator=(descriptor&& other) noexcept {
    // Moving a descriptor onto itself must do nothing; otherwise it would close the number it goes
    // on holding. The source is set to -1 so that its destructor does not close what now belongs
    // here.
    if (this != &other) {
        if (fd >= 0) close(fd);
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

descriptor::~descriptor() {
    if (fd >= 0) close(fd);
}

std::vector<std::string> sorted_entries_at(int folder) {
    std::vector<std::string> names;
    // Opening "." again gives the listing a read position of its own and leaves the caller's
    // descriptor open, since closedir closes the one handed to fdopendir. When fdopendir fails,
    // ownership has not passed and the number is closed here.
    int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return names;
    DIR* stream = fdopendir(listing);
    if (!stream) {
        close(listing);
        return names;
    }
    while (dirent* entry = readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    closedir(stream);
    // readdir gives no fixed order. Sorting makes the choice in find_entry_at repeatable when
    // several host names differ in case alone.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Links followed in one lookup before it counts as a loop.
constexpr int link_limit = 16;

// Returns the name as the host spells it, or the empty string when there is none. Asked for
// "readme" in a folder with "README" and "Readme", it returns "README", the first in byte order. A
// link is found as an entry even when it leads nowhere; judging it is left to follow.
std::string find_entry_at(int folder, const std::string& dos_name) {
    // The exact name wins over any other case of it, so when it is there no
    // listing is needed.
    struct stat exact {};
    if (!dos_name.empty() && dos_name != "." && dos_name != ".." &&
        fstatat(folder, dos_name.c_str(), &exact, AT_SYMLINK_NOFOLLOW) == 0)
        return dos_name;
    std::vector<std::string> names = sorted_entries_at(folder);
    for (const std::string& name : names)
        if (name == dos_name) return name;
    for (const std::string& name : names)
        if (equal_ignoring_case(name, dos_name)) return name;
    return "";
}

// One host entry inside a drive: the folder that holds it (real names from
// the root), that folder open, and the entry's name there.
struct place {
    std::vector<std::string> folders;
    descriptor folder;
    std::string entry;
};

// "missing" means that the entry itself is not there. "outside" covers every other refusal: a
// target beyond the drive, too many links, a link to nothing, or an entry that cannot be examined.
enum class follow_result { found, missing, outside };

// follow and follow_link call each other: one examines an entry, the other replaces a link by its
// target and asks again. The depth passed along ends the recursion on a loop.
follow_result follow(int drive, place* at, struct stat* info, int depth);

// Opens the real folder below the root named by `names`, every step
// without following a link on the host.
int open_real_folder(int drive, const std::vector<std::string>& names, descriptor* out) {
    std::string root = inserted_medium(drive);
    // The root is opened without O_NOFOLLOW, so a drive folder that is a link itself still works.
    // Each level below refuses links, so `names` must be real names, with links already replaced
    // by what they lead to.
    descriptor folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return -1;
    for (const std::string& name : names) {
        descriptor next(openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return -1;
        // The parent is closed by this assignment, after its child has been opened relative to it.
        // *out is set only when the whole chain was opened.
        folder = std::move(next);
    }
    *out = std::move(folder);
    return 0;
}

// Reads the link `at` names and walks its target inside the drive: an
// absolute target must lie below the drive's root, ".." never climbs above
// it. On success `at` names what the link leads to.
follow_result follow_link(int drive, place* at, struct stat* info, int depth) {
    // The depth counts nesting, not the total: sixteen links in a chain are followed (depths 0 to
    // 15) and the seventeenth is refused.
    if (depth >= link_limit) return follow_result::outside;
    char buffer[PATH_MAX];
    // readlinkat writes no terminating zero, so the string is built from the returned length.
    ssize_t length = readlinkat(at->folder.get(), at->entry.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) return follow_result::outside;
    std::string target(buffer, static_cast<std::size_t>(length));
    std::vector<std::string> names;
    if (target[0] == '/') {
        // The target's text is compared with the resolved root. With the root "/srv/c",
        // "/srv/c/DOS/X" is cut to "/DOS/X" and walked from the root, while "/srv/cd/X" fails the
        // separator test.
        std::string root = real_path_of(inserted_medium(drive));
        if (root.empty()) return follow_result::outside;
        if (root != "/") {
            if (target.compare(0, root.size(), root) != 0 ||
                (target.size() > root.size() && target[root.size()] != '/'))
                return follow_result::outside;
            target = target.substr(root.size());
        }
    } else {
        // A relative target starts in the folder that holds the link. From GAMES, "../DOS/X" drops
        // GAMES and leaves DOS, X; one more ".." would find the list empty and be refused.
        names = at->folders;
    }
    std::size_t begin = 0;
    while (begin <= target.size()) {
        std::size_t slash = target.find('/', begin);
        if (slash == std::string::npos) slash = target.size();
        std::string name = target.substr(begin, slash - begin);
        begin = slash + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (names.empty()) return follow_result::outside;
            names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    place next;
    // The target is the drive's root, which has no name in any folder of the drive. It is written
    // as "." in the root, and callers must not add that "." to a list of folder names.
    if (names.empty()) {
        next.entry = ".";
    } else {
        next.entry = names.back();
        names.pop_back();
    }
    // Each folder on the way may itself be a link: walked one by one.
    std::vector<std::string> real;
    descriptor folder;
    if (open_real_folder(drive, real, &folder) != 0) return follow_result::outside;
    for (const std::string& name : names) {
        // `folder` is moved into the step and so must be opened anew at the end of each round.
        // `real` holds names without links throughout, as open_real_folder needs: when a step is a
        // link, its folders and entry have become those of the target.
        place step{real, std::move(folder), name};
        struct stat step_info {};
        if (follow(drive, &step, &step_info, depth + 1) != follow_result::found || !S_ISDIR(step_info.st_mode))
            return follow_result::outside;
        if (step.entry != ".") step.folders.push_back(step.entry);
        real = step.folders;
        if (open_real_folder(drive, real, &folder) != 0) return follow_result::outside;
    }
    next.folders = real;
    next.folder = std::move(folder);
    // The target's last entry may be a link again. If it is missing, the result is turned into
    // "outside", so that "missing" keeps speaking of the entry first asked for.
    follow_result result = follow(drive, &next, info, depth + 1);
    if (result == follow_result::missing) return follow_result::outside;  // a link to nothing
    *at = std::move(next);
    return result;
}

// What `at` names, a link followed inside the drive.
follow_result follow(int drive, place* at, struct stat* info, int depth) {
    // *info first describes the entry itself. For a link, the walk goes on and fills it again from
    // the target, so a caller's S_ISDIR test asks about what the link leads to.
    if (fstatat(at->folder.get(), at->entry.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? follow_result::missing : follow_result::outside;
    if (!S_ISLNK(info->st_mode)) return follow_result::found;
    return follow_link(drive, at, info, depth);
}

// follow may replace the descriptor in its place by the target's folder, so callers hand it a copy
// and keep their own. A failed copy holds -1.
descriptor duplicate(const descriptor& d) { return descriptor(fcntl(d.get(), F_DUPFD_CLOEXEC, 0)); }

std::string host_path_of(int drive, const std::vector<std::string>& folders, const std::string& entry) {
    std::string path = inserted_medium(drive);
    for (const std::string& name : folders) path += "/" + name;
    if (entry != ".") path += "/" + entry;
    return path;
}

// The path's components looked up on the image in the drive, with the same
// results as on a folder; the caller has filled in the DOS forms.
int resolve_on_image(int drive, const std::vector<std::string>& components, resolve_mode mode,
                     resolved_path* out, int* error) {
    std::shared_ptr<const disk_image> image;
    if (int code = image_in_drive(drive, &image)) return fail(code, error);
    // The result shares ownership of the image, so the image stays in memory as long as the
    // resolved path does.
    out->image = image;
    out->image_folder = 0;
    out->image_entry = fat_entry{};
    // The root has no directory entry of its own, so one with just the directory attribute serves
    // for it. It also remains when the last name is missing or a pattern, so `exists` must be
    // checked before `image_entry` is used.
    out->image_entry.attributes = dos::attr_directory;
    if (components.empty()) {
        out->exists = true;
        out->is_directory = true;
        out->is_root = true;
        return 0;
    }
    std::string walked(1, static_cast<char>('A' + drive));
    walked.push_back(':');
    std::vector<fat_entry> entries;
    for (std::size_t i = 0; i < components.size(); ++i) {
        bool last = i + 1 == components.size();
        std::string name = upper_ascii(components[i]);
        if (last && mode == resolve_mode::pattern) {
            out->last_name = name;
            return 0;
        }
        // `walked` is the DOS path of the directory being read. For A:\DOS\X the first round
        // passes "A:\", because "A:" alone is two characters long, and the second passes "A:\DOS".
        if (int code = image_directory(*image, out->image_folder, walked.size() == 2 ? walked + "\\" : walked,
                                       &entries))
            return fail(code, error);
        const fat_entry* found = nullptr;
        // A volume label sits among the entries but is neither file nor folder, so one of the same
        // name must not be taken for the component.
        for (const fat_entry& entry : entries)
            if ((entry.attributes & dos::attr_volume) == 0 && equal_ignoring_case(entry.name, name)) {
                found = &entry;
                break;
            }
        walked += "\\" + name;
        if (!found) {
            if (!last) return fail(dos::error_path_not_found, error);
            if (mode != resolve_mode::creation) return fail(dos::error_file_not_found, error);
            out->last_name = name;
            return 0;
        }
        if (!last) {
            if ((found->attributes & dos::attr_directory) == 0) return fail(dos::error_path_not_found, error);
            // Moves on only for components before the last, so that at the end `image_folder` is
            // the directory holding the last entry, not the entry's own first cluster.
            out->image_folder = found->first_cluster;
            continue;
        }
        out->last_name = name;
        out->exists = true;
        out->is_directory = (found->attributes & dos::attr_directory) != 0;
        out->image_entry = *found;
    }
    return 0;
}

}  // namespace

// Works on a copy of the folder's descriptor, so one pattern result can serve for entry after
// entry. A path on an image has no descriptor and gives false. *info may have been written even
// when the answer is false.
bool entry_inside_drive(const resolved_path& folder, const std::string& entry, struct stat* info) {
    if (folder.folder.get() < 0) return false;
    place at{folder.folder_names, duplicate(folder.folder), entry};
    if (at.folder.get() < 0) return false;
    return follow(folder.drive, &at, info, 0) == follow_result::found;
}

// Works in three stages: the text becomes a list of DOS components, the DOS forms are written from
// it, and then the medium is looked at and the components are walked on the image or in the
// folder. *out is cleared first; after a failure it may be partly filled, for instance with the
// DOS forms when the drive is not ready.
int resolve_dos_path(const char* path, resolve_mode mode, resolved_path* out, int* error) {
    *out = resolved_path{};
    if (!path || !*path) return fail(dos::error_path_not_found, error);
    machine& m = the_machine();
    std::string text = path;
    int drive = m.current_drive;
    std::size_t start = 0;
    // "C:NAME" without a separator after the colon is relative to that drive's own current
    // directory, not to the current drive's.
    if (text.size() >= 2 && text[1] == ':') {
        char letter = upper_char(text[0]);
        if (letter < 'A' || letter > 'Z') return fail(dos::error_path_not_found, error);
        drive = letter - 'A';
        start = 2;
    }
    if (drive < 0 || drive >= 26 || !m.drives[drive].present)
        return fail(dos::error_path_not_found, error);

    // The DOS components below the root, "." and ".." applied; ".." at the
    // root stays there, so a path never climbs out of its drive.
    std::vector<std::string> components;
    std::string rest = text.substr(start);
    // Both calls add to the same list, so ".." in the path can take away parts of the current
    // directory: with \DOS\BIN, "..\X.TXT" gives DOS, X.TXT.
    auto append_components = [&](const std::string& piece, bool may_hold_wildcards) -> int {
        std::size_t at = 0;
        while (at <= piece.size()) {
            std::size_t end = at;
            while (end < piece.size() && !is_separator(piece[end])) ++end;
            std::string component = piece.substr(at, end - at);
            // In "DIR\" the component DIR is not last, since an empty piece follows the separator.
            // Hence "*.*\" is refused with path not found even in pattern mode.
            bool last = end >= piece.size();
            if (component.empty() || component == ".") {
                // nothing: doubled separators and "." change nothing
            } else if (component == "..") {
                if (!components.empty()) components.pop_back();
            } else {
                std::string name;
                if (!dos_name_of(component, may_hold_wildcards && last, &name)) {
                    if (!last) return dos::error_path_not_found;
                    return mode == resolve_mode::creation ? dos::error_access_denied
                                                          : dos::error_file_not_found;
                }
                components.push_back(name);
            }
            at = end + 1;
        }
        return 0;
    };
    if (rest.empty() || !is_separator(rest[0])) {
        if (int code = append_components(m.drives[drive].current_directory, false))
            return fail(code, error);
    }
    if (int code = append_components(rest, mode == resolve_mode::pattern)) return fail(code, error);

    out->drive = drive;
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap in
    // "\\" + string and in assigning a literal to the reused string.
    out->dos_in_drive.clear();
    // Only the DOS forms are upper-cased. `components` keeps the typed case, which lets
    // find_entry_at prefer an exact match on the host.
    for (const std::string& component : components) {
        out->dos_in_drive.push_back('\\');
        out->dos_in_drive.append(upper_ascii(component));
    }
    if (out->dos_in_drive.empty()) out->dos_in_drive.push_back('\\');
    out->dos.assign(1, static_cast<char>('A' + drive));
    out->dos.push_back(':');
    out->dos.append(out->dos_in_drive);

    medium_kind kind = inserted_medium_kind(drive);
    if (kind == medium_kind::absent) return fail(dos::error_not_ready, error);
    if (kind == medium_kind::image) return resolve_on_image(drive, components, mode, out, error);

    std::vector<std::string> folders;
    descriptor folder;
    if (open_real_folder(drive, folders, &folder) != 0) return fail(dos::error_path_not_found, error);
    if (components.empty()) {
        out->host = inserted_medium(drive);
        out->exists = true;
        out->is_directory = true;
        out->is_root = true;
        out->target_folder = duplicate(folder);
        out->folder = std::move(folder);
        out->entry.assign(1, '.');
        out->target_entry = out->entry;
        return 0;
    }
    // At the start of each round `folder` is the open folder that `folders` names from the root,
    // both free of links. Every exit hands the two on together.
    for (std::size_t i = 0; i < components.size(); ++i) {
        bool last = i + 1 == components.size();
        const std::string& component = components[i];
        if (last && mode == resolve_mode::pattern) {
            // The pattern itself is matched by the search, not looked up.
            out->host = host_path_of(drive, folders, ".");
            out->last_name = upper_ascii(component);
            out->exists = false;
            out->folder_names = folders;
            out->folder = std::move(folder);
            return 0;
        }
        std::string entry = find_entry_at(folder.get(), component);
        if (entry.empty()) {
            if (!last) return fail(dos::error_path_not_found, error);
            // Creation tolerates a missing last component alone; a missing folder on the way is an
            // error in every mode. The entry is named in upper case, and both folder descriptors
            // refer to the folder it would be created in.
            if (mode != resolve_mode::creation) return fail(dos::error_file_not_found, error);
            out->last_name = upper_ascii(component);
            out->host = host_path_of(drive, folders, out->last_name);
            out->entry = out->target_entry = out->last_name;
            out->target_folder = duplicate(folder);
            out->folder_names = folders;
            out->folder = std::move(folder);
            return 0;
        }
        // Only a link is handled here. Any other last entry falls through to the ordinary lookup,
        // so this mode then gives the same result as `existing`.
        if (last && mode == resolve_mode::entry) {
            struct stat link_info {};
            if (fstatat(folder.get(), entry.c_str(), &link_info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(link_info.st_mode)) {
                out->host = host_path_of(drive, folders, entry);
                out->last_name = upper_ascii(component);
                out->exists = true;
                out->is_link = true;
                out->entry = out->target_entry = entry;
                out->target_folder = duplicate(folder);
                out->folder_names = folders;
                out->folder = std::move(folder);
                return 0;
            }
        }
        // The place gets copies because following a link moves it to the target, while `folder`
        // and `folders` must go on naming the holder of the link.
        place at{folders, duplicate(folder), entry};
        struct stat info {};
        follow_result reached = at.folder.get() < 0 ? follow_result::outside : follow(drive, &at, &info, 0);
        if (!last) {
            if (reached != follow_result::found || !S_ISDIR(info.st_mode))
                return fail(dos::error_path_not_found, error);
            // The walk continues from the real location. If G is a link to DATA/GAMES, `folders`
            // becomes DATA, GAMES instead of G; a link to the root leaves it empty.
            if (at.entry != ".") at.folders.push_back(at.entry);
            folders = at.folders;
            if (open_real_folder(drive, folders, &folder) != 0) return fail(dos::error_path_not_found, error);
            continue;
        }
        if (reached != follow_result::found) {
            // A link out of the drive, or to nothing: never opened or
            // created through.
            struct stat link_info {};
            // stat follows the link on the host, but merely to choose the error: a link to nothing
            // reads as a missing file, one that leads out of the drive as access denied. For
            // creation both are denied, as the new file would appear at the link's target.
            bool dangling = fstatat(folder.get(), entry.c_str(), &link_info, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(link_info.st_mode) &&
                            stat(host_path_of(drive, folders, entry).c_str(), &info) != 0;
            if (dangling && mode != resolve_mode::creation) return fail(dos::error_file_not_found, error);
            return fail(dos::error_access_denied, error);
        }
        // `host` and `entry` name the link itself, while `target_folder`, `target_entry` and
        // `is_directory` describe what it leads to. For an entry that is no link, both pairs name
        // the same thing.
        out->host = host_path_of(drive, folders, entry);
        out->last_name = upper_ascii(component);
        out->exists = true;
        out->is_directory = S_ISDIR(info.st_mode);
        out->entry = entry;
        out->target_entry = at.entry;
        out->target_folder = std::move(at.folder);
        out->folder_names = folders;
        out->folder = std::move(folder);
    }
    return 0;
}

}  // namespace host
