// The machine the host plays: its profile, drives and media, system facts,
// and the state a child program inherits.
#include "platform/host/machine.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/paths.h"

namespace host {

namespace {

// Keeps the one machine this process plays and answers questions about it. A profile is parsed
// into a separate machine, which replaces the shared one before the current drive and directory
// are settled, because the DOS path resolver works on the installed machine; if settling fails,
// the old one is put back. Lookups then translate between inserted media, host folders and DOS
// paths. To hand the state on, it is written out as environment entries, and a child reloads the
// same profile and lays the inserted media, current drive and directories over it, in that order.
machine current_machine;

// Environment names of the hand-down to children.
constexpr const char* machine_variable = "DOSHOST_MACHINE";
constexpr const char* machine_text_variable = "DOSHOST_MACHINE_TEXT";
constexpr const char* machine_base_variable = "DOSHOST_MACHINE_BASE";
constexpr const char* media_variable = "DOSHOST_MEDIA";
constexpr const char* drive_variable = "DOSHOST_DRIVE";
constexpr const char* directory_variable_prefix = "DOSHOST_CWD_";
constexpr const char* program_variable = "DOSHOST_PROGRAM";

// Stripping \r as well lets a profile with CRLF line ends parse like one with plain line feeds.
// Text of nothing but blanks comes back empty.
std::string trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
// counts as none.
bool is_host_directory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A medium's absolute path: links resolved where something is there, else
// as far as the host has the folders on the way.
std::string medium_path_of(const std::string& path) {
    std::string real = real_path_of(path);
    if (!real.empty()) return real;
    std::error_code failed;
    std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(path, failed), failed);
    return failed ? std::filesystem::path(path).lexically_normal().string() : absolute.string();
}

// Takes digits only: no sign, no blanks. The limit of 19 digits rules out overflow, since nineteen
// nines still fit in 64 bits. The target is written only on success.
bool parse_unsigned(const std::string& text, std::uint64_t* value) {
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<std::uint64_t>(c - '0');
    }
    *value = result;
    return true;
}

// "6.22", "5.0", "6.2" (read as 6.20, as DOS versions are written), "7".
bool parse_dos_version(const std::string& text, int* major, int* minor) {
    // Without a dot, substr(0, npos) takes the whole text and the minor part becomes "0", so "7"
    // gives 7 and 0. A dot with nothing after it is refused, because parse_unsigned rejects empty
    // text.
    std::size_t dot = text.find('.');
    std::string major_text = text.substr(0, dot);
    std::string minor_text = dot == std::string::npos ? "0" : text.substr(dot + 1);
    std::uint64_t major_value = 0, minor_value = 0;
    if (major_text.size() > 2 || minor_text.size() > 2) return false;
    if (!parse_unsigned(major_text, &major_value) || !parse_unsigned(minor_text, &minor_value))
        return false;
    if (major_value < 1) return false;
    // A single digit counts tens: "6.2" gives 20, the same as "6.20", while "6.02" has two digits
    // and stays 2.
    if (minor_text.size() == 1) minor_value *= 10;
    *major = static_cast<int>(major_value);
    *minor = static_cast<int>(minor_value);
    return true;
}

int drive_of_letter(const std::string& text) {
    // Just the bare letter is accepted, so "C" and "c" give 2 but "C:" gives -1. An empty string,
    // as from an unset variable, gives -1 too.
    if (text.size() != 1) return -1;
    char letter = upper_ascii(text)[0];
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

// The drive whose folder holds the host's current folder, with the DOS form
// of the way down to it; false when no drive holds it.
bool drive_of_host_folder(const machine& m, const std::string& host_folder, int* drive,
                          std::string* dos_directory) {
    // Drive folders may lie inside one another, so the longest root wins. With C: on /home/u and
    // D: on /home/u/games, the folder /home/u/games/x belongs to D: with "/x" as the way down. For
    // equal roots the lower letter stays, as the comparison is strict.
    std::size_t best_length = 0;
    bool found = false;
    for (int d = 0; d < 26; ++d) {
        // Indexing media here relies on a present drive having at least one medium and on inserted
        // being a valid index. Drives holding an image or a missing medium are passed over, since
        // they have no host folder to contain anything.
        if (!m.drives[d].present || !is_host_directory(m.drives[d].media[m.drives[d].inserted])) continue;
        const std::string& root = m.drives[d].media[m.drives[d].inserted];
        // The character after the root must be a slash, or /home/user would seem to lie inside
        // /home/u. The root "/" already ends in its slash and needs the exception, and for the
        // same reason the whole path is kept as the way down.
        bool inside = host_folder == root ||
                      (host_folder.size() > root.size() &&
                       host_folder.compare(0, root.size(), root) == 0 &&
                       (host_folder[root.size()] == '/' || root == "/"));
        if (inside && (!found || root.size() > best_length)) {
            found = true;
            best_length = root.size();
            *drive = d;
            *dos_directory = host_folder.substr(root == "/" ? 0 : root.size());
        }
    }
    return found;
}

// Collects a profile into its own machine, so a bad profile never touches the current one.
// Sections may come in any order, so claims about drives (the cwd and the free caps) are
// remembered with their line numbers and checked once everything is read.
struct profile_parser {
    std::string file_name;
    std::string base_dir;
    std::string* error;
    machine result;
    bool cwd_given = false;
    int cwd_line = 0;
    int cwd_drive = 0;
    std::string cwd_directory;
    std::vector<std::pair<int, int>> free_lines;  // (line, drive)

    // Hands back -1 so that callers can report and fail in one return statement. The message reads
    // like "profile:4: missing key before '='"; a null error pointer just drops it.
    int complain(int line, const std::string& what) {
        if (error) *error = file_name + ":" + std::to_string(line) + ": " + what;
        return -1;
    }

    // Keys match in any case, and a key given again replaces the earlier value, unlike a drive
    // letter in [drives], which may be given only once.
    int machine_key(int line, const std::string& key, const std::string& value) {
        std::string name = upper_ascii(key);
        if (name == "DOS") {
            if (!parse_dos_version(value, &result.dos_major, &result.dos_minor))
                return complain(line, "bad DOS version '" + value + "' (expected such as 6.22)");
        } else if (name == "FLOPPIES") {
            std::uint64_t count = 0;
            if (!parse_unsigned(value, &count)) return complain(line, "bad number '" + value + "'");
            if (count > 2) return complain(line, "floppies must be 0, 1 or 2, not " + value);
            result.floppies = static_cast<int>(count);
        } else if (name == "DISPLAY") {
            std::string kind = upper_ascii(value);
            if (kind == "COLOUR" || kind == "COLOR") result.display = display_kind::colour;
            else if (kind == "MONO") result.display = display_kind::mono;
            else if (kind == "BW") result.display = display_kind::bw;
            else if (kind == "MONO-VGA") result.display = display_kind::mono_vga;
            else
                return complain(line, "bad display '" + value + "' (expected colour, mono, bw or mono-vga)");
        } else if (name == "CWD") {
            std::string bad = "bad cwd '" + value + "' (expected a drive and a directory such as C:\\)";
            // Needs a letter and a colon, then either nothing or a path from the root. "C:" alone
            // means the root, while "C:GAMES" is refused because it names no fixed place.
            if (value.size() < 2 || value[1] != ':') return complain(line, bad);
            int drive = drive_of_letter(value.substr(0, 1));
            std::string directory = value.substr(2);
            if (drive < 0 || (!directory.empty() && directory[0] != '\\' && directory[0] != '/'))
                return complain(line, bad);
            // Recorded only: the [drives] section may still follow, and whether the directory
            // exists can be told only after the machine is installed.
            cwd_given = true;
            cwd_line = line;
            cwd_drive = drive;
            cwd_directory = directory.empty() ? "\\" : directory;
        } else if (name == "DOSBOX") {
            if (value.empty()) return complain(line, "dosbox needs a program (a path, or a name on PATH)");
            // A name without a slash stays as written, to be looked up on PATH, and an absolute
            // path stays too. Other values are taken relative to the profile's folder:
            // "bin/dosbox" with base /p becomes /p/bin/dosbox, wherever the host program was
            // started.
            result.dosbox = value.find('/') == std::string::npos || value[0] == '/'
                                ? value
                                : std::filesystem::absolute(base_dir + "/" + value).lexically_normal().string();
        } else {
            return complain(line, "unknown key '" + key + "' in [machine]");
        }
        return 0;
    }

    int drive_key(int line, const std::string& key, const std::string& value) {
        int drive = drive_of_letter(key);
        if (drive < 0) return complain(line, "bad drive letter '" + key + "'");
        std::string letter(1, static_cast<char>('A' + drive));
        drive_info& info = result.drives[drive];
        if (info.present) return complain(line, "drive " + letter + ": given twice");
        // An empty value yields no pieces at all and is caught by the check after the loop, while
        // "a,,b" fails inside it on the empty middle name. A comma therefore cannot be part of a
        // medium's name.
        std::stringstream list(value);
        std::string folder;
        // A folder, an image file, or nothing yet: a drive without its
        // diskette, which DOS reports as not ready.
        while (std::getline(list, folder, ',')) {
            folder = trim(folder);
            if (folder.empty()) return complain(line, "drive " + letter + ": empty medium name");
            info.media.push_back(medium_path_of(folder[0] == '/' ? folder : base_dir + "/" + folder));
        }
        if (info.media.empty()) return complain(line, "drive " + letter + ": no medium given");
        // Set only once a medium is on the list. Code elsewhere indexes the media of a present
        // drive without checking that there are any.
        info.present = true;
        return 0;
    }

    int free_key(int line, const std::string& key, const std::string& value) {
        int drive = drive_of_letter(key);
        if (drive < 0) return complain(line, "bad drive letter '" + key + "'");
        std::uint64_t cap = 0;
        if (!parse_unsigned(value, &cap)) return complain(line, "bad number '" + value + "'");
        // The cap is stored even if the drive is not known yet; the noted line lets parse complain
        // at the right place should it never appear.
        result.drives[drive].has_free_cap = true;
        result.drives[drive].free_cap = cap;
        free_lines.emplace_back(line, drive);
        return 0;
    }

    int parse(const std::string& text) {
        std::istringstream lines(text);
        std::string raw;
        std::string section;
        int line = 0;
        while (std::getline(lines, raw)) {
            ++line;
            // Everything from the first ';' on is a comment, even in the middle of a value, so no
            // path in a profile can contain one. A line left blank by this is skipped but still
            // counted.
            std::string content = trim(raw.substr(0, raw.find(';')));
            if (content.empty()) continue;
            if (content[0] == '[') {
                // Also catches a lone "[", whose last character is the bracket itself, so the size
                // minus 2 below cannot wrap around. "[ Drives ]" is read as DRIVES.
                if (content.back() != ']') return complain(line, "bad section line '" + content + "'");
                section = upper_ascii(trim(content.substr(1, content.size() - 2)));
                if (section != "MACHINE" && section != "DRIVES" && section != "FREE")
                    return complain(line, "unknown section " + content);
                continue;
            }
            // Only the first '=' divides the line; later ones belong to the value.
            std::size_t equals = content.find('=');
            if (equals == std::string::npos)
                return complain(line, "expected KEY = VALUE, not '" + content + "'");
            std::string key = trim(content.substr(0, equals));
            std::string value = trim(content.substr(equals + 1));
            if (key.empty()) return complain(line, "missing key before '='");
            int status = 0;
            if (section == "MACHINE") status = machine_key(line, key, value);
            else if (section == "DRIVES") status = drive_key(line, key, value);
            else if (section == "FREE") status = free_key(line, key, value);
            else status = complain(line, "key '" + key + "' outside a section");
            // The first bad line ends the parse, so error holds one message, about the earliest
            // fault found.
            if (status != 0) return status;
        }
        // By now all drives are known, so a [free] section placed before [drives] passes as long
        // as its drives turn up later.
        for (const auto& [free_line, drive] : free_lines)
            if (!result.drives[drive].present)
                return complain(free_line, std::string("no drive ") + static_cast<char>('A' + drive) +
                                               ": in [drives]");
        if (cwd_given && !result.drives[cwd_drive].present)
            return complain(cwd_line, std::string("cwd names drive ") + static_cast<char>('A' + cwd_drive) +
                                          ": which is not in [drives]");
        return 0;
    }
};

// DOS keeps at most this many characters of a drive's current directory.
constexpr std::size_t current_directory_length = 64;

// The current directory of a drive whose medium cannot be looked at, taken
// as written when each part is a DOS name and DOS could keep it. False when
// it is not.
bool written_directory(const std::string& directory, drive_info* drive) {
    std::string result;
    std::string text = directory;
    std::replace(text.begin(), text.end(), '/', '\\');
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, '\\')) {
        std::string name;
        // Skips the empty piece before a leading backslash and those between doubled ones, so
        // "\games\.\doom" becomes "\GAMES\DOOM".
        if (part.empty() || part == ".") continue;
        if (part == ".." || !dos_name_of(part, false, &name)) return false;
        result += "\\" + upper_ascii(name);
        // The length includes the leading backslash. The drive is changed only after the loop, so
        // a refused directory leaves it as it was.
        if (result.size() > current_directory_length) return false;
    }
    drive->current_directory = result.empty() ? "\\" : result;
    return true;
}

// Puts the current drive and directory where the profile or the host's
// current folder says. Needs the machine in place for the resolver.
int settle_current_directory(profile_parser& parser) {
    // Three sources are tried in turn: the profile's cwd, the host's current folder if a drive
    // holds it, then a default drive. Only the first can fail, since it is an explicit request.
    machine& m = current_machine;
    if (parser.cwd_given) {
        m.current_drive = parser.cwd_drive;
        std::string path = std::string(1, static_cast<char>('A' + parser.cwd_drive)) + ":" +
                           parser.cwd_directory;
        resolved_path where;
        int code = 0;
        // Taking the resolver's own spelling of the directory, not the profile's, keeps the stored
        // form the same however the cwd was written.
        if (resolve_dos_path(path.c_str(), resolve_mode::existing, &where, &code) == 0 && where.is_directory) {
            m.drives[parser.cwd_drive].current_directory = where.dos_in_drive;
            return 0;
        }
        // DOS keeps the current directory of an empty drive as it was set.
        if (code == dos::error_not_ready && written_directory(parser.cwd_directory, &m.drives[parser.cwd_drive]))
            return 0;
        return parser.complain(parser.cwd_line, "cwd '" + path + "' is not a directory");
    }
    char buffer[PATH_MAX];
    // If the host's current folder cannot be found out, the name stays empty and the default drive
    // below is used.
    std::string host_folder = getcwd(buffer, sizeof buffer) ? real_path_of(buffer) : "";
    int drive = -1;
    std::string below;
    if (!host_folder.empty() && drive_of_host_folder(m, host_folder, &drive, &below)) {
        m.current_drive = drive;
        std::string dos_directory;
        std::stringstream parts(below);
        std::string part;
        bool representable = true;
        while (std::getline(parts, part, '/')) {
            if (part.empty()) continue;
            // One folder name that DOS could not write makes the whole directory unusable, and the
            // drive then starts at its root. The drive itself is still chosen.
            if (!is_valid_short_name(part)) representable = false;
            dos_directory += "\\" + upper_ascii(part);
        }
        m.drives[drive].current_directory =
            representable && !dos_directory.empty() ? dos_directory : "\\";
        return 0;
    }
    // Else C:, or the first hard drive after it, or a floppy drive.
    m.current_drive = 2;
    // Tries C: to Z:, then wraps to A: and B:, as (2 + 24) % 26 is 0. With no drive present at
    // all, C: stays current.
    for (int step = 0; step < 26; ++step) {
        int d = (2 + step) % 26;
        if (m.drives[d].present) {
            m.current_drive = d;
            break;
        }
    }
    return 0;
}

// Replaces the whole current machine or leaves it unchanged. The fields telling where the profile
// came from are not filled in here; callers set them afterwards, since anything set earlier would
// be overwritten.
int load_profile(const std::string& text, const std::string& base_dir, const std::string& file_name,
                 std::string* error) {
    profile_parser parser;
    parser.file_name = file_name;
    parser.base_dir = base_dir.empty() ? "." : base_dir;
    parser.error = error;
    if (parser.parse(text) != 0) return -1;
    // The copy is needed because settling works on the installed machine and may change it before
    // it fails.
    machine previous = current_machine;
    current_machine = parser.result;
    if (settle_current_directory(parser) != 0) {
        current_machine = previous;
        return -1;
    }
    return 0;
}

// Treats an unset variable and an empty one alike; callers that must tell them apart use getenv
// directly.
std::string environment_value(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

}  // namespace

machine& the_machine() { return current_machine; }

int load_machine_text(const char* text, const char* base_dir, std::string* error) {
    if (error) error->clear();
    if (!text) return -1;
    std::string base = base_dir ? base_dir : ".";
    if (load_profile(text, base, "profile", error) != 0) return -1;
    // Text and base folder are kept so that child_environment can hand over a profile that has no
    // file for a child to open.
    current_machine.profile_text = text;
    current_machine.profile_base = real_path_of(base);
    return 0;
}

int load_machine_file(const char* path, std::string* error) {
    if (error) error->clear();
    if (!path) return -1;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    // The folder test is separate because a folder can open as a stream without an error. An empty
    // file does pass, and gives a machine without drives.
    if (!in || is_host_directory(path)) {
        if (error) *error = std::string(path) + ": cannot be read";
        return -1;
    }
    std::string file = path;
    std::size_t slash = file.rfind('/');
    // Relative media in the profile start from this folder: "a.ini" gives ".", "/a.ini" gives "/",
    // and "/etc/x/a.ini" gives "/etc/x".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    if (load_profile(content.str(), folder, file, error) != 0) return -1;
    // The resolved path still holds for a child started in a different host folder.
    current_machine.profile_path = real_path_of(file);
    return 0;
}

std::vector<std::string> child_environment() {
    const machine& m = current_machine;
    std::vector<std::string> entries;
    // A profile goes down either as a path or as text with its base, never both;
    // load_inherited_machine prefers the path if it finds one.
    if (!m.profile_path.empty()) {
        entries.push_back(std::string(machine_variable) + "=" + m.profile_path);
    } else {
        entries.push_back(std::string(machine_text_variable) + "=" + m.profile_text);
        entries.push_back(std::string(machine_base_variable) + "=" + m.profile_base);
    }
    std::string media;
    for (int d = 0; d < 26; ++d) {
        // With a single medium there is no choice to pass on. The list looks like "A=1,B=0", each
        // number being an index into that drive's media.
        if (!m.drives[d].present || m.drives[d].media.size() < 2) continue;
        if (!media.empty()) media += ",";
        media += std::string(1, static_cast<char>('A' + d)) + "=" + std::to_string(m.drives[d].inserted);
    }
    entries.push_back(std::string(media_variable) + "=" + media);
    entries.push_back(std::string(drive_variable) + "=" + static_cast<char>('A' + m.current_drive));
    for (int d = 0; d < 26; ++d)
        if (m.drives[d].present)
            entries.push_back(std::string(directory_variable_prefix) + static_cast<char>('A' + d) + "=" +
                              m.drives[d].current_directory);
    return entries;
}

bool is_hand_down_entry(const std::string& entry) {
    // An entry without '=' is compared whole. The directory variables are matched by prefix, as
    // there is one for each drive letter.
    std::string name = entry.substr(0, entry.find('='));
    return name == machine_variable || name == machine_text_variable || name == machine_base_variable ||
           name == media_variable || name == drive_variable || name == program_variable ||
           name.rfind(directory_variable_prefix, 0) == 0;
}

// Pairs with own_dos_path, which reads this entry in the child. It is separate from
// child_environment because it names one program, not the machine.
std::string program_path_entry(const std::string& dos_path) {
    return std::string(program_variable) + "=" + dos_path;
}

int load_inherited_machine(std::string* error) {
    if (error) error->clear();
    std::string profile = environment_value(machine_variable);
    // Asked for directly, because an empty text that is set is still a profile, whereas an unset
    // variable means nothing was handed down.
    const char* text = getenv(machine_text_variable);
    if (!profile.empty()) {
        if (load_machine_file(profile.c_str(), error) != 0) return -1;
    } else if (text) {
        std::string base = environment_value(machine_base_variable);
        if (load_machine_text(text, base.c_str(), error) != 0) return -1;
    } else {
        return -1;
    }
    machine& m = current_machine;
    // The profile must be loaded before this, as loading resets the machine. Media come before
    // directories, because a directory has to be looked up on the diskette that is really
    // inserted.
    std::stringstream media(environment_value(media_variable));
    std::string item;
    while (std::getline(media, item, ',')) {
        std::uint64_t index = 0;
        // Malformed items, unknown letters and indexes beyond the drive's media are skipped,
        // leaving that drive as the profile set it. The shortest usable item has three characters,
        // such as "A=1".
        if (item.size() < 3 || item[1] != '=') continue;
        int drive = drive_of_letter(item.substr(0, 1));
        if (drive < 0 || !parse_unsigned(item.substr(2), &index)) continue;
        if (index < m.drives[drive].media.size()) m.drives[drive].inserted = static_cast<int>(index);
    }
    int drive = drive_of_letter(environment_value(drive_variable));
    if (drive >= 0 && m.drives[drive].present) m.current_drive = drive;
    for (int d = 0; d < 26; ++d) {
        if (!m.drives[d].present) continue;
        std::string name = std::string(directory_variable_prefix) + static_cast<char>('A' + d);
        const char* directory = getenv(name.c_str());
        // A drive without a variable keeps the directory that loading the profile gave it.
        if (!directory) continue;
        std::string path = std::string(1, static_cast<char>('A' + d)) + ":" + directory;
        resolved_path where;
        int code = 0;
        // The leading backslash is required because "C:" followed by a bare name would be resolved
        // from the drive's current directory instead of its root.
        bool usable = directory[0] == '\\' &&
                      resolve_dos_path(path.c_str(), resolve_mode::existing, &where, &code) == 0 &&
                      where.is_directory;
        // If the directory is there, the resolver's form is stored. On a drive that is not ready,
        // the written form is kept when it is valid. In other cases, such as a directory deleted
        // meanwhile, the drive falls back to its root and the load still succeeds.
        if (usable) m.drives[d].current_directory = where.dos_in_drive;
        else if (directory[0] != '\\' || code != dos::error_not_ready || !written_directory(directory, &m.drives[d]))
            m.drives[d].current_directory = "\\";
    }
    // Failed lookups above are expected and handled, so a successful load ends with no DOS error
    // on record.
    set_last_error(dos::error_none);
    return 0;
}

// Gives an empty string for a number out of range, -1 included, and for a drive not present, so
// callers can pass on an unchecked drive number.
std::string inserted_medium(int drive) {
    if (drive < 0 || drive >= 26 || !current_machine.drives[drive].present) return "";
    const drive_info& info = current_machine.drives[drive];
    return info.media[static_cast<std::size_t>(info.inserted)];
}

medium_kind inserted_medium_kind(int drive) {
    std::string path = inserted_medium(drive);
    struct stat info {};
    // Looked up on the host at each call, so a medium that appears or vanishes while the program
    // runs is noticed. A drive that does not exist and one whose medium is missing both count as
    // absent.
    if (path.empty() || stat(path.c_str(), &info) != 0) return medium_kind::absent;
    // Whatever exists and is not a folder is taken as an image; its contents are not examined.
    return S_ISDIR(info.st_mode) ? medium_kind::folder : medium_kind::image;
}

std::string drive_root_folder(int drive) {
    return inserted_medium_kind(drive) == medium_kind::folder ? inserted_medium(drive) : "";
}

std::string dos_path_of_host(const std::string& host_path) {
    std::string absolute = real_path_of(host_path);
    // The path may not exist, so an absolute form is put together from the text alone. If even the
    // current folder is unknown, the path stays relative and ends up in the fallback at the
    // bottom.
    if (absolute.empty()) {
        char buffer[PATH_MAX];
        absolute = host_path;
        if (!absolute.empty() && absolute[0] != '/' && getcwd(buffer, sizeof buffer))
            absolute = std::string(buffer) + "/" + absolute;
    }
    int drive = -1;
    std::string below;
    if (drive_of_host_folder(current_machine, absolute, &drive, &below)) {
        std::string dos = std::string(1, static_cast<char>('A' + drive)) + ":";
        std::stringstream parts(below);
        std::string part;
        while (std::getline(parts, part, '/'))
            if (!part.empty()) dos += "\\" + upper_ascii(part);
        // Nothing below the root leaves just "C:", which would mean the drive's current directory,
        // so the backslash is added.
        return dos.size() == 2 ? dos + "\\" : dos;
    }
    // A program outside every drive counts as started from the root of the
    // current drive.
    std::size_t slash = absolute.rfind('/');
    // Only the last part survives: /usr/bin/tool with C: current becomes C:\TOOL.
    std::string name = slash == std::string::npos ? absolute : absolute.substr(slash + 1);
    return std::string(1, static_cast<char>('A' + current_machine.current_drive)) + ":\\" +
           upper_ascii(name);
}

std::string current_host_folder() {
    const machine& m = current_machine;
    // "C:." names the current directory of that drive, so the resolver does the mapping to a host
    // folder. If that fails, the drive's root folder is used, which is empty when the medium is
    // not a folder.
    std::string path = std::string(1, static_cast<char>('A' + m.current_drive)) + ":.";
    resolved_path where;
    int ignored = 0;
    if (resolve_dos_path(path.c_str(), resolve_mode::existing, &where, &ignored) == 0 && where.is_directory)
        return where.host;
    return drive_root_folder(m.current_drive);
}

std::string own_dos_path(const char* argv0, const char* dos_name) {
    if (const char* handed = getenv(program_variable)) {
        std::string path = handed;
        // Removed once read, so that programs started from here do not take this program's path
        // for their own. A second call will not find it either, so the result has to be kept by
        // the caller.
        unsetenv(program_variable);
        if (!path.empty()) return path;
    }
    std::string program = argv0 ? argv0 : "";
    // A name without a slash does not tell which folder the program came from, so the running
    // executable is asked for through /proc. readlink adds no terminating zero, hence the explicit
    // length.
    if (program.find('/') == std::string::npos) {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length > 0) program.assign(buffer, static_cast<std::size_t>(length));
    }
    std::string absolute = real_path_of(program);
    int drive = -1;
    std::string below;
    if (dos_name && *dos_name &&
        !drive_of_host_folder(current_machine, absolute.empty() ? program : absolute, &drive, &below)) {
        // Started from the host, outside every drive: as if typed at the
        // DOS prompt, the program of that name in the current directory.
        const machine& m = current_machine;
        // The root already ends in a backslash and gets no second one: C:\RUN.EXE from the root,
        // C:\GAMES\RUN.EXE from \GAMES.
        std::string directory = m.drives[m.current_drive].current_directory;
        return std::string(1, static_cast<char>('A' + m.current_drive)) + ":" + directory +
               (directory == "\\" ? "" : "\\") + dos_name;
    }
    return dos_path_of_host(program);
}

// Moves only the first drive, in letter order, that has two or more media; with none, nothing
// happens.
void swap_media() {
    for (drive_info& info : current_machine.drives) {
        if (!info.present || info.media.size() < 2) continue;
        // Wraps around, so with three media the index goes 0, 1, 2 and back to 0. It stays a valid
        // index, which inserted_medium relies on.
        info.inserted = (info.inserted + 1) % static_cast<int>(info.media.size());
        // The old directory may not exist on the new medium; the root does.
        info.current_directory = "\\";
        return;
    }
}

}  // namespace host

std::uint16_t bios::equipment_word() {
    int floppies = host::the_machine().floppies;
    if (floppies < 1) return 0;
    // Bit 0 says there are diskette drives, and bits 6 and 7 hold their number less one: one drive
    // gives 0x01, two give 0x41. The profile allows at most two, so the field cannot overflow.
    return static_cast<std::uint16_t>(0x01 | ((floppies - 1) << 6));
}

// The minor number is in two-digit form, so a profile saying 6.2 reports 6 and 20.
dos::version_number dos::dos_version() {
    return {host::the_machine().dos_major, host::the_machine().dos_minor};
}
