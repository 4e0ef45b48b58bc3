// The disk builder: from a product folder and a layout file it writes the
// install disk folders (INSTALL.INI, VERSION.ID on every disk, the archive
// programs, INSTALL.EXE and BOOTMEND.EXE). An archive program is a copy of
// the sfx stub with a ZIP archive appended, its offsets adjusted past the stub.
#include <archive.h>
#include <archive_entry.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

// Capacities of the installer's reader; a description beyond them is refused there.
constexpr std::size_t text_length = 95;
// check_capacity holds the layout to these counts while it is being read, so a layout that is too
// long is refused at the line that goes over.
constexpr std::size_t archive_capacity = 20;
constexpr std::size_t disk_capacity = 10;
// Counts entries, not lines: a rename line adds two, so the rename list holds 32 pairs.
constexpr std::size_t list_capacity = 64;
constexpr int64_t required_allowance = 198656;  // the reader adds it to every byte count
// The largest byte count that still fits a signed 32-bit number once the allowance is added:
// 2147483647 - 198656 = 2147284991.
constexpr int64_t required_limit = INT32_MAX - required_allowance;

// The position in this table is the index of a set in layout::sets and its place in the
// description. In the layout file a set's header is "set " and the name, as in [set mouse
// drivers].
const char* const set_names[6] = {"video drivers", "printer drivers", "mouse drivers",
                                  "suite",         "fifth",           "sixth"};

// The text lines of the description, in file order, with their layout keys.
const char* const product_text_keys[13] = {
    "name",      "version",     "version key", "version section", "directory",
    "suggested directory",      "suite directory", "batch file", "time",
    "state files", "startup",   "phone",       "phone abroad"};

// One [disk] section. line is where its header stands, so that a missing name or capacity, noticed
// only after the last line is read, can still be reported there.
struct disk_plan {
    std::string name;
    uint64_t capacity = 0;
    bool has_capacity = false;
    int line = 0;
};

// entries is what the layout asks for and files what it comes to: parse_layout fills the first,
// resolve_archives the second once the product folder has been scanned. Code that packs or counts
// uses files.
struct archive_plan {
    std::string name;
    int disk = 0;  // from 0, as the description counts
    int line = 0;
    std::vector<std::string> entries;  // as the layout names them, normalised
    std::vector<std::string> files;    // stored DOS paths, resolved
};

// One optional file set. archive is kept as a name and turned into an index by check_sets, because
// the [disk] section that holds the archive may come later in the layout. has_required tells a
// given count of 0 from none, in which case check_sets adds up the sizes.
struct set_plan {
    std::string archive;
    bool has_required = false;
    int64_t required = 0;
    std::string time;
    std::vector<std::string> names;
    int line = 0;
};

// Everything parse_layout learns, in the form that the later steps share. The has_ flags are
// needed because an empty text and the number 0 are allowed values, so the value alone cannot show
// that a key was left out. rename_list holds old and new names in turn.
struct layout {
    std::string text[13];
    bool has_text[13] = {};
    bool has_required = false;
    int64_t required = 0;
    int64_t files = 0, buffers = 0;
    bool has_files = false, has_buffers = false;
    std::vector<disk_plan> disks;
    std::vector<archive_plan> archives;
    set_plan sets[6];
    std::vector<std::string> delete_list, rename_list, keep_list, config_block, autoexec_block;
};

// ---- Names ---------------------------------------------------------------------

std::string upper(std::string text) {
    // Only the ASCII letters change, whatever the locale, so stored names come out the same on
    // every host.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
    return upper(a) == upper(b);
}

bool dos_name_char(char c, bool wildcards) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    if (wildcards && (c == '*' || c == '?')) return true;
    // strchr also finds the zero that ends the string, so a zero character needs its own test.
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// One 8.3 name: 1 to 8 characters, optionally a dot and 1 to 3 more; not a device.
bool is_dos_name(const std::string& name, bool wildcards = false) {
    // The name is split at its first dot. A second dot ends up in the extension and is refused
    // there, as a dot is not a name character: A.B.C gives the base A and the extension B.C.
    // "NAME." is refused for its empty extension.
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
    for (char c : base + ext)
        if (!dos_name_char(c, wildcards)) return false;
    // Only the base is looked at, so a device name with an extension, such as CON.TXT, is refused
    // too.
    return !dos::is_device_name(base);
}

// A relative DOS path of 8.3 names; '/' is taken for '\'. Gives the stored
// form (upper case, backslashes) or an empty string when it is no such path.
std::string dos_path(std::string text, bool wildcards_last = false) {
    // The ends are checked before the split because getline gives no empty piece after a closing
    // backslash, which would go unnoticed. A doubled backslash inside does give an empty piece,
    // and is_dos_name refuses it. So "sub/read.me" becomes SUB\READ.ME, while "\SUB", "SUB\" and
    // "A\\B" all give the empty string.
    std::replace(text.begin(), text.end(), '/', '\\');
    if (text.empty() || text.size() > text_length || text.front() == '\\' || text.back() == '\\')
        return "";
    std::stringstream parts(text);
    std::string part;
    std::vector<std::string> pieces;
    while (std::getline(parts, part, '\\')) pieces.push_back(part);
    // Wildcards are allowed in the last piece at most: SUB\*.DAT passes and S*\A.DAT does not.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (!is_dos_name(pieces[i], wildcards_last && i + 1 == pieces.size())) return "";
    return upper(text);
}

// ---- Layout file -------------------------------------------------------------------

struct layout_reader {
    // Where the parser stands and where its message goes. refuse writes "file:line: reason" and
    // returns false, so a check can report and fail in one statement. The line number is set by
    // parse_layout, also backwards when a finished section turns out to lack something.
    std::string file_name;
    std::string* error;
    int line_number = 0;

    bool refuse(const std::string& what) {
        *error = file_name + ":" + std::to_string(line_number) + ": " + what;
        return false;
    }
};

std::string trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Takes digits only, so no sign or blank. The limit of 15 characters keeps the multiplication by
// ten far from overflow, even with the largest limit passed in. *value is written only on success.
bool parse_number(const std::string& text, int64_t limit, int64_t* value) {
    if (text.empty() || text.size() > 15) return false;
    int64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + (c - '0');
        if (result > limit) return false;
    }
    *value = result;
    return true;
}

bool check_text(layout_reader& r, const std::string& what, const std::string& value) {
    if (value.size() > text_length)
        return r.refuse(what + " is longer than " + std::to_string(text_length) + " characters");
    for (char c : value)
        if (static_cast<unsigned char>(c) < 32)
            return r.refuse(what + " holds a control character");
    return true;
}

// A list entry: not empty and not END, which would end the list early.
bool check_entry(layout_reader& r, const std::string& what, const std::string& value) {
    if (value.empty()) return r.refuse(what + " is empty");
    if (equal_ignoring_case(value, "END")) return r.refuse(what + " reads END, which ends a list");
    return check_text(r, what, value);
}

bool check_path(layout_reader& r, const std::string& what, const std::string& value,
                std::string* stored) {
    *stored = dos_path(value);
    if (stored->empty())
        return r.refuse(what + " '" + value + "' is not a DOS name (8.3 names, folders with \\)");
    return true;
}

bool check_capacity(layout_reader& r, std::size_t count, std::size_t capacity,
                    const std::string& what) {
    // Called before an entry is added, with the count so far: a list of 64 refuses its 65th entry.
    if (count >= capacity)
        return r.refuse(what + " holds more than " + std::to_string(capacity) + " entries");
    return true;
}

bool product_value(layout_reader& r, layout& l, const std::string& key, const std::string& value) {
    // The checks below go by the position of the key in product_text_keys, so changing that table
    // means changing the numbers here and the order of lines in the description.
    for (int i = 0; i < 13; ++i) {
        if (key != product_text_keys[i]) continue;
        if (!check_text(r, "'" + key + "'", value)) return false;
        std::string stored = value;
        // The backslash is taken off for dos_path, which accepts relative paths only, and put back
        // in the stored form: "\tools" is stored as "\TOOLS". A lone backslash is refused for its
        // length.
        if (i >= 4 && i <= 6) {  // directories: a leading backslash, no drive
            if (value.size() < 2 || value[0] != '\\' || dos_path(value.substr(1)).empty())
                return r.refuse("'" + key + "' '" + value +
                                "' is not a DOS directory (\\ and 8.3 names, no drive)");
            stored = "\\" + dos_path(value.substr(1));
        } else if (i == 7) {
            if (!is_dos_name(value))
                return r.refuse("'batch file' '" + value + "' is not a DOS name");
            stored = upper(value);
        } else if (i == 9) {
            // The last part may hold wildcards, since this value is a pattern for several files.
            stored = dos_path(value, true);
            if (stored.empty())
                return r.refuse("'state files' '" + value + "' is not a DOS name pattern");
        }
        l.text[i] = stored;
        l.has_text[i] = true;
        return true;
    }
    int64_t number = 0;
    if (key == "required bytes") {
        if (!parse_number(value, required_limit, &number))
            return r.refuse("'required bytes' must be a number from 0 to " +
                            std::to_string(required_limit));
        l.required = number;
        l.has_required = true;
        return true;
    }
    if (key == "files" || key == "buffers") {
        if (!parse_number(value, INT16_MAX, &number))
            return r.refuse("'" + key + "' must be a number from 0 to 32767");
        (key == "files" ? l.files : l.buffers) = number;
        (key == "files" ? l.has_files : l.has_buffers) = true;
        return true;
    }
    return r.refuse("unknown key '" + key + "' in [product]");
}

// Adds an archive to the disk named last, so a disk must exist already; disk_value, its one
// caller, runs only inside a [disk] section.
bool add_archive(layout_reader& r, layout& l, const std::string& name) {
    if (!check_capacity(r, l.archives.size(), archive_capacity, "the archive list")) return false;
    std::string stored = upper(name);
    std::size_t dot = stored.rfind('.');
    if (!is_dos_name(stored) || dot == std::string::npos ||
        (stored.substr(dot) != ".EXE" && stored.substr(dot) != ".COM"))
        return r.refuse("archive '" + name + "' is not a DOS program name (8.3, .EXE or .COM)");
    // These two names are written to disk 1 by build. They are refused on every disk, and so is a
    // name used twice, even on two different disks.
    for (const char* taken : {"INSTALL.EXE", "BOOTMEND.EXE"})
        if (stored == taken) return r.refuse("archive '" + name + "' would replace " + taken);
    for (const archive_plan& a : l.archives)
        if (a.name == stored) return r.refuse("archive '" + name + "' is named twice");
    archive_plan plan;
    plan.name = stored;
    // The description counts disks from 0, so the first [disk] gives 0.
    plan.disk = static_cast<int>(l.disks.size()) - 1;
    plan.line = r.line_number;
    l.archives.push_back(plan);
    return true;
}

bool disk_value(layout_reader& r, layout& l, const std::string& key, const std::string& value) {
    disk_plan& disk = l.disks.back();
    if (key == "name") {
        if (!check_entry(r, "the disk name", value)) return false;
        disk.name = value;
        return true;
    }
    if (key == "capacity") {
        int64_t number = 0;
        // Zero is refused as well, so has_capacity goes with a capacity above 0.
        if (!parse_number(value, INT64_MAX / 10, &number) || number == 0)
            return r.refuse("'capacity' must be a number of bytes above 0");
        disk.capacity = static_cast<uint64_t>(number);
        disk.has_capacity = true;
        return true;
    }
    if (key == "archive") return add_archive(r, l, value);
    if (key == "file") {
        // A file line with no archive line before it on this disk opens an archive named after the
        // disk: on the second disk that is DISK2.EXE. An archive of an earlier disk does not
        // count, hence the comparison of disk numbers. The name goes through add_archive, so it
        // can clash with one given by hand.
        if (l.archives.empty() || l.archives.back().disk != static_cast<int>(l.disks.size()) - 1)
            if (!add_archive(r, l, "DISK" + std::to_string(l.disks.size()) + ".EXE")) return false;
        std::string name = value;
        // A folder may be written with a closing slash, which dos_path would refuse. A lone slash
        // is kept and refused below.
        if (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
        // A plain * is no pattern here but stands for the rest of the product, so it passes as it
        // is; resolve_archives gives it its meaning.
        std::string stored = name == "*" ? name : dos_path(name, true);
        if (stored.empty())
            return r.refuse("file '" + value + "' is not a DOS name (8.3 names, folders with \\)");
        l.archives.back().entries.push_back(stored);
        return true;
    }
    return r.refuse("unknown key '" + key + "' in [disk]");
}

bool set_value(layout_reader& r, set_plan& set, const std::string& key, const std::string& value) {
    if (key == "archive") {
        // Only stored here; whether such an archive exists is checked by check_sets, once all
        // disks are known.
        set.archive = upper(value);
        return true;
    }
    if (key == "time") {
        if (!check_text(r, "'time'", value)) return false;
        set.time = value;
        return true;
    }
    if (key == "required bytes") {
        if (!parse_number(value, required_limit, &set.required))
            return r.refuse("'required bytes' must be a number from 0 to " +
                            std::to_string(required_limit));
        set.has_required = true;
        return true;
    }
    if (key == "file") {
        std::string stored;
        if (!check_capacity(r, set.names.size(), list_capacity, "the file set") ||
            !check_path(r, "file", value, &stored))
            return false;
        set.names.push_back(stored);
        return true;
    }
    return r.refuse("unknown key '" + key + "' in a file set");
}

// Reads the layout line by line. A header selects the section and, with it, the list or set that
// entries or set points to; each later line goes to the function for that section. The first
// refusal ends the reading. What can only be judged at the end, such as a key that is missing, is
// checked after the loop. Returns 0, or -1 with the reason in *error.
int parse_layout(const std::string& text, const std::string& file_name, layout* l,
                 std::string* error) {
    layout_reader r{file_name, error};
    auto fail = [&r](const std::string& what) {
        r.refuse(what);
        return -1;
    };
    enum { none, product, disk, file_set, list, rename } section = none;
    std::vector<std::string>* entries = nullptr;
    set_plan* set = nullptr;
    std::set<std::string> seen;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        ++r.line_number;
        // getline splits at the line feed, so the CR of a layout written with CR LF line ends goes
        // here.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = trim(raw);
        // A line is a comment only when the mark is its first character; a later ; or # belongs to
        // the value.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("a section header ends in ]");
            std::string name = trim(line.substr(1, line.size() - 2));
            // [disk] is the one section that may come again, since each one adds a disk.
            if (name != "disk" && !seen.insert(name).second)
                return fail("[" + name + "] appears twice");
            // Both pointers are cleared at each header, so a line cannot reach the list or set of
            // the section before. The check for an unknown section also relies on set being null
            // here.
            entries = nullptr;
            set = nullptr;
            if (name == "product") {
                section = product;
            } else if (name == "disk") {
                // The disk is added as soon as its header is read, because the archives of the
                // section take their number from the size of the disk list.
                if (!check_capacity(r, l->disks.size(), disk_capacity, "the disk list")) return -1;
                l->disks.push_back(disk_plan{});
                l->disks.back().line = r.line_number;
                section = disk;
            } else if (name == "rename") {
                section = rename;
                entries = &l->rename_list;
            } else if (name == "delete" || name == "keep" || name == "config.sys block" ||
                       name == "autoexec.bat block") {
                section = list;
                entries = name == "delete" ? &l->delete_list
                          : name == "keep" ? &l->keep_list
                          : name == "config.sys block" ? &l->config_block
                                                       : &l->autoexec_block;
            } else {
                for (int i = 0; i < 6; ++i)
                    if (name == std::string("set ") + set_names[i]) set = &l->sets[i];
                if (!set) return fail("unknown section [" + name + "]");
                set->line = r.line_number;
                section = file_set;
            }
            continue;
        }
        // Split at the first equals sign, so a value may hold more of them. List sections ignore
        // the split and take the whole line, which lets a block line such as FILES=40 stay in one
        // piece.
        std::size_t equals = line.find('=');
        std::string key = equals == std::string::npos ? "" : trim(line.substr(0, equals));
        std::string value = equals == std::string::npos ? line : trim(line.substr(equals + 1));
        bool ok = true;
        switch (section) {
        case none: ok = r.refuse("a line before the first section"); break;
        case product:
        case disk:
        case file_set:
            if (equals == std::string::npos) {
                ok = r.refuse("a line without 'key = value'");
                break;
            }
            ok = section == product ? product_value(r, *l, key, value)
                 : section == disk  ? disk_value(r, *l, key, value)
                                    : set_value(r, *set, key, value);
            break;
        case rename: {
            std::string old_name, new_name;
            ok = equals != std::string::npos ? true : r.refuse("a rename line reads OLD = NEW");
            // The checks run in order and stop at the first refusal, so one message is written and
            // both names are added or neither. The count before a pair is even and the capacity is
            // even, so room for one name means room for two.
            ok = ok && check_capacity(r, entries->size(), list_capacity, "the rename list") &&
                 check_path(r, "rename", key, &old_name) &&
                 check_path(r, "rename", value, &new_name);
            if (ok) {
                entries->push_back(old_name);
                entries->push_back(new_name);
            }
            break;
        }
        case list: {
            std::string stored = line;
            ok = check_capacity(r, entries->size(), list_capacity, "the list");
            // The lines of the two blocks are free text and kept as written, apart from blanks at
            // the ends. The delete and keep lists hold file names, which are brought to their
            // stored form.
            if (ok && (entries == &l->config_block || entries == &l->autoexec_block))
                ok = check_entry(r, "the name", line);
            else if (ok)
                ok = check_path(r, "file", line, &stored);
            if (ok) entries->push_back(stored);
            break;
        }
        }
        if (!ok) return -1;
    }
    r.line_number = 0;
    for (int i = 0; i < 13; ++i)
        if (!l->has_text[i])
            return fail(std::string("[product] has no '") + product_text_keys[i] + "'");
    if (!l->has_files || !l->has_buffers)
        return fail(std::string("[product] has no '") + (l->has_files ? "buffers" : "files") + "'");
    if (l->disks.empty()) return fail("the layout has no [disk]");
    // Each of these messages points back to the line of the section or archive concerned.
    for (std::size_t i = 0; i < l->disks.size(); ++i) {
        r.line_number = l->disks[i].line;
        if (l->disks[i].name.empty()) return fail("the disk has no 'name'");
        if (!l->disks[i].has_capacity) return fail("the disk has no 'capacity'");
    }
    for (const archive_plan& a : l->archives) {
        r.line_number = a.line;
        // Catches an archive with no file line at all. One whose * line finds nothing left is
        // caught in resolve_archives.
        if (a.entries.empty()) return fail("archive " + a.name + " holds no file");
    }
    return 0;
}

// ---- Product folder -------------------------------------------------------------------

struct product_file {
    // What the scan found out about one file. host_path keeps the spelling on the host, which is
    // needed to open the file again. problem is worded to follow the file's name in a message.
    std::string host_path;  // relative, as on the host
    bool usable = true;     // a regular file with DOS names all the way
    std::string problem;
    uint64_t size = 0;
    int64_t mtime = 0;
};

// The map is sorted by stored path, so files are packed in the same order whatever order the host
// lists them in. Unusable files are set aside without failing the scan: one matters only if an
// archive entry covers it.
struct product_index {
    std::map<std::string, product_file> files;  // by stored DOS path
    std::vector<product_file> unusable;         // names that have no DOS form, links
    std::set<std::string> folders;              // stored DOS paths of folders
};

int scan_product(const std::string& root, product_index* index, std::string* error) {
    std::error_code failed;
    if (!fs::is_directory(root, failed)) {
        *error = "the product folder " + root + " is not a folder";
        return -1;
    }
    fs::recursive_directory_iterator it(root, failed), end;
    for (; !failed && it != end; it.increment(failed)) {
        // The path relative to the product folder is what gets stored; the host's separators are
        // turned by dos_path.
        fs::path relative = fs::relative(it->path(), root);
        std::string host = relative.generic_string();
        std::string stored = dos_path(host);
        // The status of the entry itself, not of what it points to, so that a link to a file is
        // seen as a link.
        fs::file_status status = it->symlink_status();
        if (fs::is_directory(status)) {
            // A folder without a DOS name is no error by itself, but the files in it get no stored
            // path and become unusable.
            if (!stored.empty()) index->folders.insert(stored);
            continue;
        }
        product_file file;
        file.host_path = host;
        if (fs::is_symlink(status)) {
            file.usable = false;
            file.problem = "is a symbolic link; archives hold plain files only";
        } else if (!fs::is_regular_file(status)) {
            file.usable = false;
            file.problem = "is not a plain file";
        } else if (stored.empty()) {
            file.usable = false;
            file.problem = "has a name that is not a DOS name (8.3 names in every folder)";
        } else if (index->files.count(stored)) {
            // Two host names that differ only in case, such as readme.txt and README.TXT, come to
            // one stored path. The first one met keeps it and the other is set aside.
            file.usable = false;
            file.problem = "has the same DOS name as " + index->files[stored].host_path;
        }
        if (!file.usable) {
            index->unusable.push_back(file);
            continue;
        }
        // Size and time are read for usable files only. The size goes into the byte counts, the
        // time into the ZIP entry.
        struct stat info {};
        if (stat(it->path().c_str(), &info) != 0) {
            *error = "cannot read " + it->path().string();
            return -1;
        }
        file.size = static_cast<uint64_t>(info.st_size);
        file.mtime = info.st_mtime;
        index->files[stored] = file;
    }
    if (failed) {
        *error = "cannot list the product folder " + root + ": " + failed.message();
        return -1;
    }
    return 0;
}

bool below(const std::string& path, const std::string& folder) {
    // The backslash test keeps SUB from taking SUBWAY\A.TXT, which merely begins with the same
    // letters.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '\\';
}

// Whether a layout entry takes a stored path: the file itself, a folder with
// everything below it, or a pattern (* and ?) for the files of one folder.
bool entry_takes(const std::string& entry, const std::string& path) {
    // Without wildcards the entry is a file or a folder, and a folder takes everything at any
    // depth.
    if (entry.find_first_of("*?") == std::string::npos) return path == entry || below(path, entry);
    std::size_t entry_slash = entry.rfind('\\'), path_slash = path.rfind('\\');
    // A pattern stays in its own folder: *.DAT takes A.DAT but not SUB\A.DAT. When there is no
    // backslash, npos + 1 wraps to 0 and the substr below takes the whole name. The match is
    // fnmatch's and not that of DOS, so *.* does not take a name without a dot.
    std::string entry_folder = entry_slash == std::string::npos ? "" : entry.substr(0, entry_slash);
    std::string path_folder = path_slash == std::string::npos ? "" : path.substr(0, path_slash);
    return entry_folder == path_folder &&
           fnmatch(entry.substr(entry_slash + 1).c_str(), path.substr(path_slash + 1).c_str(),
                   FNM_NOESCAPE) == 0;
}

// A covered host file that cannot be stored refuses the whole layout.
int refuse_unusable(const product_index& index, const archive_plan& a, const std::string& entry,
                    std::string* error) {
    for (const product_file& f : index.unusable) {
        // An unusable file may have no stored path, so its host name is put in the same shape,
        // upper case with backslashes, and compared with the entry.
        std::string host = upper(f.host_path);
        std::replace(host.begin(), host.end(), '/', '\\');
        if (entry == "*" || entry_takes(entry, host)) {
            *error = "archive " + a.name + ": product file " + f.host_path + " " + f.problem;
            return -1;
        }
    }
    return 0;
}

// Turns each archive's entries (a file, a folder, a pattern, or * for every
// file that no other entry takes) into its stored file names.
int resolve_archives(layout* l, const product_index& index, std::string* error) {
    // claimed gathers the names taken by the entries of all archives, in_archive those of one. A
    // file named by two archives is packed in both, but two entries of one archive that overlap
    // store it once.
    std::set<std::string> claimed;
    archive_plan* takes_rest = nullptr;
    for (archive_plan& a : l->archives) {
        std::set<std::string> in_archive;
        for (const std::string& entry : a.entries) {
            // The rest can be known only when every other entry has been resolved, also those of
            // later archives, so the archive is remembered and filled after the loop. One archive
            // may repeat the *, two may not share it.
            if (entry == "*") {
                if (takes_rest && takes_rest != &a) {
                    *error = "archives " + takes_rest->name + " and " + a.name +
                             " both take the rest of the product (*)";
                    return -1;
                }
                takes_rest = &a;
                continue;
            }
            // Asked before the search, so a link or a badly named file that the entry covers is
            // reported for what it is and not as absent.
            if (refuse_unusable(index, a, entry, error) != 0) return -1;
            std::vector<std::string> found;
            if (index.files.count(entry)) found.push_back(entry);
            for (const auto& [name, file] : index.files)
                if (name != entry && entry_takes(entry, name)) found.push_back(name);
            // An entry that finds nothing is refused, so a misspelt name does not go unnoticed.
            if (found.empty()) {
                *error = "archive " + a.name + " names " + entry +
                         ", which the product folder does not hold";
                return -1;
            }
            for (const std::string& name : found) {
                claimed.insert(name);
                if (in_archive.insert(name).second) a.files.push_back(name);
            }
        }
    }
    if (takes_rest) {
        // The set starts with what this archive already took by name. An archive can therefore
        // hold named files and the rest together.
        archive_plan& a = *takes_rest;
        if (refuse_unusable(index, a, "*", error) != 0) return -1;
        std::set<std::string> in_archive(a.files.begin(), a.files.end());
        for (const auto& [name, file] : index.files)
            if (!claimed.count(name) && in_archive.insert(name).second) a.files.push_back(name);
    }
    // This can still happen when other entries have taken every file and nothing is left for the
    // *.
    for (const archive_plan& a : l->archives)
        if (a.files.empty()) {
            *error = "archive " + a.name + " holds no file";
            return -1;
        }
    return 0;
}

// The space of a file in whole units of 2048 bytes: 1 byte counts 2048, 2048 stay 2048, 2049 count
// 4096, and an empty file counts 0. The total of the product and those of the sets are both built
// from it.
uint64_t round_up_2048(uint64_t size) { return (size + 2047) / 2048 * 2048; }

// Each set's archive index; refuses a set name that its archive lacks.
int check_sets(const layout& l, const product_index& index, int archive_index[6],
               int64_t set_required[6], std::string* error) {
    for (int i = 0; i < 6; ++i) {
        const set_plan& set = l.sets[i];
        // A set without an archive keeps index 0, and this is also what the description gets; its
        // name list is then empty, or the set is refused below.
        archive_index[i] = 0;
        std::string label = std::string("file set ") + set_names[i];
        if (!set.archive.empty()) {
            archive_index[i] = -1;
            for (std::size_t a = 0; a < l.archives.size(); ++a)
                if (l.archives[a].name == set.archive) archive_index[i] = static_cast<int>(a);
            if (archive_index[i] < 0) {
                *error = label + " names archive " + set.archive + ", which no disk holds";
                return -1;
            }
        } else if (!set.names.empty()) {
            *error = label + " has files but no 'archive'";
            return -1;
        }
        uint64_t total = 0;
        for (const std::string& name : set.names) {
            // The index is a real one here: a set with names but no archive has been refused
            // above.
            const std::vector<std::string>& files = l.archives[archive_index[i]].files;
            if (std::find(files.begin(), files.end(), name) == files.end()) {
                *error = label + " names " + name + ", which archive " + set.archive +
                         " does not hold";
                return -1;
            }
            total += round_up_2048(index.files.at(name).size);
        }
        // Checked only for a sum made here; a count from the layout has passed the same limit in
        // set_value.
        if (!set.has_required && total > static_cast<uint64_t>(required_limit)) {
            *error = label + " needs more bytes than the description can hold";
            return -1;
        }
        set_required[i] = set.has_required ? set.required : static_cast<int64_t>(total);
    }
    return 0;
}

// ---- Output formats --------------------------------------------------------------------

std::string format_install_description(const layout& l, int64_t required,
                                       const int archive_index[6], const int64_t set_required[6]) {
    // The description carries no keys: the position of a line, and END after each list, are all
    // that tell the values apart. The order of the statements here is therefore the format, and a
    // new or moved line must be matched by the reader. An unused file set still writes its index,
    // its count, its time and an END.
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\r\n"; };
    auto list = [&line](const std::vector<std::string>& entries) {
        for (const std::string& entry : entries) line(entry);
        line("END");
    };
    for (const std::string& text : l.text) line(text);
    line(std::to_string(required));
    line(std::to_string(l.files));
    line(std::to_string(l.buffers));
    for (const archive_plan& a : l.archives) {
        line(a.name);
        // Each archive takes two lines, name and disk number. An archive name has an extension, so
        // it cannot be mistaken for the END after the list.
        line(std::to_string(a.disk));
    }
    line("END");
    std::vector<std::string> disk_names;
    for (const disk_plan& d : l.disks) disk_names.push_back(d.name);
    list(disk_names);
    list(l.delete_list);
    list(l.rename_list);
    list(l.keep_list);
    list(l.config_block);
    list(l.autoexec_block);
    for (int i = 0; i < 6; ++i) {
        line(std::to_string(archive_index[i]));
        line(std::to_string(set_required[i]));
        line(l.sets[i].time);
        list(l.sets[i].names);
    }
    return out;
}

std::string format_version_id(const layout& l, int disk) {
    // Product name, version and disk number, the number counted from 0 as in the description: the
    // folder disk2 gets a 1.
    return l.text[0] + "\r\n" + l.text[1] + "\r\n" + std::to_string(disk) + "\r\n";
}

// ---- ZIP archives ----------------------------------------------------------------------

using bytes = std::vector<unsigned char>;

// The write callback for libarchive: target is the buffer given to archive_write_open2. Returning
// the full length says that everything was taken.
la_ssize_t append_to_buffer(struct archive*, void* target, const void* data, size_t length) {
    bytes* out = static_cast<bytes*>(target);
    const unsigned char* begin = static_cast<const unsigned char*>(data);
    out->insert(out->end(), begin, begin + length);
    return static_cast<la_ssize_t>(length);
}

// Builds one ZIP archive in memory: open, then add for each file, then close, after which out is
// complete. libarchive keeps a pointer to out, and the destructor frees the archive, so an object
// must stay where it is and must not be copied. Freeing an archive that was not closed may still
// write to out; that works because members are destroyed after the destructor's body.
struct zip_writer {
    struct archive* a = archive_write_new();
    bytes out;
    ~zip_writer() { archive_write_free(a); }
    bool open() {
        // A last block size of 1 turns off the padding that libarchive would add to fill its final
        // block. Padding would also blur the size comparison in deflate_pays.
        return archive_write_set_format_zip(a) == ARCHIVE_OK &&
               archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK &&
               archive_write_open2(a, &out, nullptr, append_to_buffer, nullptr, nullptr) ==
                   ARCHIVE_OK;
    }
    bool add(const std::string& stored, const bytes& data, int64_t mtime, bool deflate) {
        std::string name = stored;
        // ZIP names use forward slashes.
        std::replace(name.begin(), name.end(), '\\', '/');
        // The test is for upper case only, which is enough since stored names are in upper case.
        // Programs get the execute bits for hosts that have them.
        bool program = name.size() > 4 && (name.substr(name.size() - 4) == ".EXE" ||
                                           name.substr(name.size() - 4) == ".COM");
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, program ? 0755 : 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        archive_entry_set_mtime(entry, static_cast<time_t>(mtime), 0);
        // The compression is chosen before the header is written, as it is fixed for an entry at
        // that point. The steps stop at the first failure, and the entry is freed on either way
        // out. Empty data skips the write call.
        bool ok = (deflate ? archive_write_zip_set_compression_deflate(a)
                           : archive_write_zip_set_compression_store(a)) == ARCHIVE_OK &&
                  archive_write_header(a, entry) == ARCHIVE_OK &&
                  (data.empty() || archive_write_data(a, data.data(), data.size()) ==
                                       static_cast<la_ssize_t>(data.size())) &&
                  archive_write_finish_entry(a) == ARCHIVE_OK;
        archive_entry_free(entry);
        return ok;
    }
    bool close() { return archive_write_close(a) == ARCHIVE_OK; }
};

// Deflate only where it makes the entry smaller; incompressible data is stored.
bool deflate_pays(const bytes& data) {
    // Both trials use the same name and time, so their sizes differ by the compression alone. Very
    // small data is stored without a trial, and a trial that fails also means stored. Each larger
    // file is thus packed up to three times, twice here and once for the real archive.
    if (data.size() < 64) return false;
    zip_writer trial;
    if (!trial.open() || !trial.add("X", data, 0, true) || !trial.close()) return false;
    zip_writer plain;
    if (!plain.open() || !plain.add("X", data, 0, false) || !plain.close()) return false;
    return trial.out.size() < plain.out.size();
}

// ZIP numbers are little-endian, and putting them together byte by byte works on any host and at
// any alignment. The callers check that the bytes exist.
uint32_t get32(const bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t get16(const bytes& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void put32(bytes& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Moves every offset of the central directory past the stub, as zip -A does,
// so that the program is a standard ZIP file as it stands.
int adjust_offsets(bytes& zip, uint64_t stub_size, std::string* error) {
    // An end record takes at least 22 bytes, and the first test also keeps the subtraction below
    // from wrapping. The second ensures that every offset still fits 32 bits after the stub size
    // is added.
    if (zip.size() < 22 || stub_size + zip.size() > UINT32_MAX) {
        *error = "the archive is too large for a ZIP without 64-bit records";
        return -1;
    }
    // The end record may be followed by a comment, so its signature is searched backwards from the
    // last place where it fits. The search stops at 0, and the signature is tested once more after
    // it.
    std::size_t end = zip.size() - 22;
    while (end > 0 && get32(zip, end) != 0x06054b50) --end;
    // The second signature is that of the ZIP64 locator, which stands in the 20 bytes before the
    // end record. Such an archive has further offsets elsewhere that this function does not
    // change, so it is refused.
    if (get32(zip, end) != 0x06054b50 || (end >= 20 && get32(zip, end - 20) == 0x07064b50)) {
        *error = "the ZIP writer left an end record that cannot be adjusted";
        return -1;
    }
    uint16_t count = get16(zip, end + 10);
    // Read before it is changed, since it is still an offset within zip, where the stub has not
    // been put in front yet.
    std::size_t at = get32(zip, end + 16);
    for (uint16_t i = 0; i < count; ++i) {
        // The bounds test comes first, so the reads after it stay inside the buffer. An offset of
        // all ones means that the real one is in a ZIP64 field.
        if (at + 46 > end || get32(zip, at) != 0x02014b50 || get32(zip, at + 42) == UINT32_MAX) {
            *error = "the ZIP writer left a central directory that cannot be adjusted";
            return -1;
        }
        // The offset of the entry's local header. With a stub of 50000 bytes, the first entry goes
        // from 0 to 50000.
        put32(zip, at + 42, get32(zip, at + 42) + static_cast<uint32_t>(stub_size));
        // A directory record has 46 fixed bytes, then name, extra field and comment, whose lengths
        // stand at 28, 30 and 32.
        at += 46u + get16(zip, at + 28) + get16(zip, at + 30) + get16(zip, at + 32);
    }
    // The start of the directory itself moves as well: 1200 becomes 51200 with the same stub.
    put32(zip, end + 16, get32(zip, end + 16) + static_cast<uint32_t>(stub_size));
    return 0;
}

int read_file(const std::string& path, bytes* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return -1;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return -1;
    }
    return 0;
}

// Packs the files of one archive and puts the result behind a copy of the stub. The offsets are
// adjusted for the stub's size before the two are joined, so the stub added must be the very one
// that was measured. *program is written only when all has succeeded.
int build_program(const archive_plan& a, const product_index& index, const std::string& product,
                  const bytes& stub, bytes* program, std::string* error) {
    zip_writer zip;
    if (!zip.open()) {
        *error = std::string("cannot start a ZIP archive: ") + archive_error_string(zip.a);
        return -1;
    }
    for (const std::string& name : a.files) {
        const product_file& file = index.files.at(name);
        bytes data;
        if (read_file(product + "/" + file.host_path, &data, error) != 0) return -1;
        if (!zip.add(name, data, file.mtime, deflate_pays(data))) {
            *error = "archive " + a.name + ": cannot store " + name + ": " +
                     (archive_error_string(zip.a) ? archive_error_string(zip.a) : "?");
            return -1;
        }
    }
    if (!zip.close()) {
        *error = "archive " + a.name + ": cannot finish the ZIP archive";
        return -1;
    }
    if (adjust_offsets(zip.out, stub.size(), error) != 0) return -1;
    *program = stub;
    program->insert(program->end(), zip.out.begin(), zip.out.end());
    return 0;
}

// ---- Disks -----------------------------------------------------------------------------

struct disk_file {
    std::string name;
    bytes content;
    bool program = false;
};

int write_file(const fs::path& path, const disk_file& file, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.content.data()),
              static_cast<std::streamsize>(file.content.size()));
    // Closed before the state is tested, because a full disk may show only when the last buffered
    // bytes are written out.
    out.close();
    std::error_code failed;
    fs::permissions(path, file.program ? fs::perms(0755) : fs::perms(0644), failed);
    if (!out || failed) {
        *error = "cannot write " + path.string();
        return -1;
    }
    return 0;
}

// Writes every disk into a fresh folder beside the old ones, then swaps them
// in, so that a failed build leaves the earlier disks as they were.
int write_disks(const std::string& out_dir, const std::vector<std::vector<disk_file>>& disks,
                std::string* error) {
    std::error_code failed;
    fs::create_directories(out_dir, failed);
    // The work folder is made inside out_dir, so the renames below stay on one file system.
    // mkdtemp replaces the X's in pattern, which from then on is the folder's real name.
    std::string pattern = out_dir + "/.mkdisks.XXXXXX";
    if (failed || !mkdtemp(pattern.data())) {
        *error = "cannot make a folder in " + out_dir;
        return -1;
    }
    for (std::size_t d = 0; d < disks.size(); ++d) {
        fs::path folder = fs::path(pattern) / ("disk" + std::to_string(d + 1));
        fs::create_directory(folder, failed);
        // The result of create_directory is tested inside this loop, which is enough because build
        // gives every disk at least a VERSION.ID.
        for (const disk_file& file : disks[d])
            if (failed || write_file(folder / file.name, file, error) != 0) {
                // The message is put together before remove_all, which uses the same error
                // variable again.
                if (failed) *error = "cannot make " + folder.string();
                fs::remove_all(pattern, failed);
                return -1;
            }
    }
    for (std::size_t d = 0; d < disks.size(); ++d) {
        std::string name = "disk" + std::to_string(d + 1);
        // rename does not replace a folder that holds files, so the old one has to go first. This
        // loop starts only after every disk has been written in full.
        fs::remove_all(fs::path(out_dir) / name, failed);
        fs::rename(fs::path(pattern) / name, fs::path(out_dir) / name, failed);
        if (failed) {
            *error = "cannot put " + name + " in place in " + out_dir + ": " + failed.message();
            return -1;
        }
    }
    // The folder is empty once all disks have been moved out. The disks are in place by then, so a
    // failure here does not count.
    fs::remove(pattern, failed);
    return 0;
}

struct options {
    std::string layout, product, sfx, install, bootmend, out;
};

const char usage[] =
    "Usage: mkdisks --layout FILE --product DIR --sfx PATH --install PATH --bootmend PATH\n"
    "               --out DIR\n"
    "Writes the install disks DIR/disk1, DIR/disk2, ... of the product in the folder\n"
    "--product as the layout file describes them: INSTALL.INI, INSTALL.EXE and\n"
    "BOOTMEND.EXE on disk 1, VERSION.ID on every disk, and each disk's archive\n"
    "programs, each a copy of the --sfx program with a ZIP archive appended.\n"
    "Earlier disk folders are replaced only when the whole build succeeds.\n"
    "\n"
    "  --layout FILE    the layout: product settings, disks, archives, file sets\n"
    "                   and lists (the README describes it)\n"
    "  --product DIR    the product tree as the destination directory gets it\n"
    "  --sfx PATH       the archive program that every archive is appended to\n"
    "  --install PATH   the installer, copied as INSTALL.EXE\n"
    "  --bootmend PATH  BOOTMEND, copied as BOOTMEND.EXE\n"
    "  --out DIR        where the disk folders go\n"
    "  -h, --help       this text\n"
    "  --version        the program's version\n"
    "\n"
    "Exit status: 0 the disks were written; 1 the layout was refused or a file\n"
    "could not be read or written (one line on standard error names the cause);\n"
    "2 bad options.\n";

// Each option takes the next argument as its value, whatever it looks like, and the last one
// counts if an option is repeated. --help and --version end the program as soon as they are
// reached, so they need none of the required options. An empty value is reported as a missing
// option.
int parse_options(int argc, char** argv, options* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        if (arg == "--version") {
            std::puts("mkdisks 1.0");
            std::exit(0);
        }
        std::string* target = arg == "--layout"   ? &o->layout
                              : arg == "--product"  ? &o->product
                              : arg == "--sfx"      ? &o->sfx
                              : arg == "--install"  ? &o->install
                              : arg == "--bootmend" ? &o->bootmend
                              : arg == "--out"      ? &o->out
                                                    : nullptr;
        if (!target) {
            *error = "unknown argument " + arg;
            return -1;
        }
        if (i + 1 >= argc) {
            *error = arg + " needs a value";
            return -1;
        }
        *target = argv[++i];
    }
    const std::pair<const std::string*, const char*> needed[] = {
        {&o->layout, "--layout"},   {&o->product, "--product"},   {&o->sfx, "--sfx"},
        {&o->install, "--install"}, {&o->bootmend, "--bootmend"}, {&o->out, "--out"}};
    for (const auto& [value, name] : needed)
        if (value->empty()) {
            *error = std::string(name) + " is missing";
            return -1;
        }
    return 0;
}

// The whole build in order: read the layout, scan the product, resolve the archives, check the
// sets, make every file in memory, compare with the capacities, and only then write. Each step
// relies on the one before; check_sets, for example, needs the resolved file names. Every refusal
// before the last call leaves the output folder untouched.
int build(const options& o, std::string* error) {
    bytes layout_text;
    if (read_file(o.layout, &layout_text, error) != 0) return -1;
    layout l;
    if (parse_layout(std::string(layout_text.begin(), layout_text.end()), o.layout, &l, error) != 0)
        return -1;
    product_index index;
    if (scan_product(o.product, &index, error) != 0 || resolve_archives(&l, index, error) != 0)
        return -1;
    int archive_index[6];
    int64_t set_required[6];
    if (check_sets(l, index, archive_index, set_required, error) != 0) return -1;

    // A file packed in two archives is counted once, since it ends up in the product only once.
    // packed also serves at the end to find the files that no archive took.
    std::set<std::string> packed;
    uint64_t total = 0;
    for (const archive_plan& a : l.archives)
        for (const std::string& name : a.files)
            if (packed.insert(name).second) total += round_up_2048(index.files.at(name).size);
    if (!l.has_required && total > static_cast<uint64_t>(required_limit)) {
        *error = "the product needs more bytes than the description can hold";
        return -1;
    }
    // A count given in the layout stands as it is and is not compared with the sum.
    int64_t required = l.has_required ? l.required : static_cast<int64_t>(total);

    bytes stub, install, bootmend;
    if (read_file(o.sfx, &stub, error) != 0 || read_file(o.install, &install, error) != 0 ||
        read_file(o.bootmend, &bootmend, error) != 0)
        return -1;
    std::vector<std::vector<disk_file>> disks(l.disks.size());
    std::string description = format_install_description(l, required, archive_index, set_required);
    // Disk 1 exists, because parse_layout refuses a layout without disks.
    disks[0].push_back({"INSTALL.INI", bytes(description.begin(), description.end())});
    disks[0].push_back({"INSTALL.EXE", install, true});
    disks[0].push_back({"BOOTMEND.EXE", bootmend, true});
    for (std::size_t d = 0; d < l.disks.size(); ++d) {
        std::string id = format_version_id(l, static_cast<int>(d));
        disks[d].push_back({"VERSION.ID", bytes(id.begin(), id.end())});
    }
    for (const archive_plan& a : l.archives) {
        disk_file program{a.name, {}, true};
        if (build_program(a, index, o.product, stub, &program.content, error) != 0) return -1;
        disks[a.disk].push_back(std::move(program));
    }
    for (std::size_t d = 0; d < l.disks.size(); ++d) {
        // The sum is of the bytes of the files alone; rounding up to the disk's clusters and
        // directory space are not in it.
        uint64_t used = 0;
        std::string parts;
        for (const disk_file& f : disks[d]) {
            used += f.content.size();
            parts += (parts.empty() ? "" : ", ") + f.name + " " + std::to_string(f.content.size());
        }
        if (used > l.disks[d].capacity) {
            *error = "disk " + std::to_string(d + 1) + " (" + l.disks[d].name + ") needs " +
                     std::to_string(used) + " bytes, more than its capacity of " +
                     std::to_string(l.disks[d].capacity) + " (" + parts + ")";
            return -1;
        }
        std::printf("disk%zu: %s: %llu of %llu bytes (%s)\n", d + 1, l.disks[d].name.c_str(),
                    static_cast<unsigned long long>(used),
                    static_cast<unsigned long long>(l.disks[d].capacity), parts.c_str());
    }
    // A product file in no archive is noted on standard error and does not stop the build.
    for (const auto& [name, file] : index.files)
        if (!packed.count(name))
            std::fprintf(stderr, "mkdisks: note: %s is in no archive\n", file.host_path.c_str());
    return write_disks(o.out, disks, error);
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    std::string error;
    // Bad options give 2, and a failed build gives 1, as the usage text promises.
    if (parse_options(argc, argv, &o, &error) != 0) {
        std::fprintf(stderr, "mkdisks: %s (--help shows the usage)\n", error.c_str());
        return 2;
    }
    if (build(o, &error) != 0) {
        std::fprintf(stderr, "mkdisks: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
