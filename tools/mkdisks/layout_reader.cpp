// The layout reader: sections, keys and lists, each value checked against
// the field or list of the install description that it becomes.
#include "tools/mkdisks/layout.h"

#include <set>
#include <sstream>

#include "tools/mkdisks/names.h"

namespace mkdisks {

// Turns the sectioned layout text into a layout, stopping at the first refusal. parse_layout walks
// the lines, remembers the current section, and passes each key and value to product_value,
// disk_value or set_value, or appends the line to the list that the section selected. They share
// one layout_reader, whose line number goes into every message, so it has to be current before a
// check runs. Once the text is read, a second stage looks for missing parts and moves that number
// back to the line concerned. The layout passed in should be fresh, since lists are appended to
// and flags are only ever set.
const char* const set_names[6] = {"video drivers", "printer drivers", "mouse drivers",
                                  "suite",         "fifth",           "sixth"};

// The order matters beyond the output: product_value picks its checks by index, with 4 to 6 the
// directories, 7 the batch file and 9 the state files.
const char* const product_text_keys[13] = {
    "name",      "version",     "version key", "version section", "directory",
    "suggested directory",      "suite directory", "batch file", "time",
    "state files", "startup",   "phone",       "phone abroad"};

namespace {

// The position and error target shared by the checks. The error string belongs to the caller of
// parse_layout. Both refusals return false, so a check can report and leave in one statement.
struct layout_reader {
    std::string file_name;
    std::string* error;
    int line_number = 0;

    // Line 0: what is missing from the whole file.
    bool refuse(const std::string& what) {
        *error = file_name + (line_number > 0 ? ":" + std::to_string(line_number) : "") + ": " + what;
        return false;
    }

    // A name refused as a device before it is refused as no DOS name, which it may well be.
    bool refuse_name(const std::string& what, const std::string& value, const std::string& fault) {
        std::string device = device_in(value);
        return refuse(what + " '" + value + "' " + (device.empty() ? fault : device_refusal(device)));
    }
};

// Strips blanks and tabs only; text made of nothing else gives an empty string.
std::string trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Takes plain digits only, without sign or blanks, and leaves *value alone on refusal. The cap of
// 15 characters, leading zeros included, keeps the sum well inside int64_t.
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
    // Without the cast, characters above 127 would be negative where char is signed and be refused
    // as control characters. A tab inside a value is refused.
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

// Puts the form that dos_path gives into *stored; an empty result is the sign of a bad name.
bool check_path(layout_reader& r, const std::string& what, const std::string& value,
                std::string* stored) {
    *stored = dos_path(value);
    if (stored->empty())
        return r.refuse_name(what, value, "is not a DOS name (8.3 names, folders with \\)");
    return true;
}

// Called before an entry is added, so count is the number already there: with a capacity of 10 the
// eleventh is refused.
bool check_capacity(layout_reader& r, std::size_t count, std::size_t capacity,
                    const std::string& what) {
    if (count >= capacity)
        return r.refuse(what + " holds more than " + std::to_string(capacity) + " entries");
    return true;
}

// Tries the text keys first, then the numbers. A key given twice is not refused; the later value
// replaces the earlier one.
bool product_value(layout_reader& r, layout& l, const std::string& key, const std::string& value) {
    for (int i = 0; i < 13; ++i) {
        if (key != product_text_keys[i]) continue;
        if (!check_text(r, "'" + key + "'", value)) return false;
        std::string stored = value;
        // dos_path sees the value without its leading backslash, which is put back afterwards. A
        // lone backslash is too short and is refused.
        if (i >= 4 && i <= 6) {  // directories: a leading backslash, no drive
            if (value.size() < 2 || value[0] != '\\' || dos_path(value.substr(1)).empty())
                return r.refuse_name("'" + key + "'", value,
                                     "is not a DOS directory (\\ and 8.3 names, no drive)");
            stored = "\\" + dos_path(value.substr(1));
        } else if (i == batch_file_text) {
            if (!is_dos_name(value))
                return r.refuse_name("'batch file'", value, "is not a DOS name");
            stored = upper(value);
        } else if (i == 9) {
            stored = dos_path(value, true);
            if (stored.empty())
                return r.refuse_name("'state files'", value, "is not a DOS name pattern");
        }
        l.text[i] = stored;
        // Presence is noted apart from the text, so 'phone =' counts as given although its value
        // is empty.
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

// Serves both an explicit 'archive' line and the archive that a 'file' line creates for itself.
// The name is put in upper case first, so the comparisons below ignore case.
bool add_archive(layout_reader& r, layout& l, const std::string& name) {
    if (!check_capacity(r, l.archives.size(), archive_capacity, "the archive list")) return false;
    std::string stored = upper(name);
    std::size_t dot = stored.rfind('.');
    if (!is_dos_name(stored) || dot == std::string::npos ||
        (stored.substr(dot) != ".EXE" && stored.substr(dot) != ".COM"))
        return r.refuse_name("archive", name, "is not a DOS program name (8.3, .EXE or .COM)");
    for (const char* taken : {"INSTALL.EXE", "BOOTMEND.EXE"})
        if (stored == taken) return r.refuse("archive '" + name + "' would replace " + taken);
    // Looks through the archives of all disks, so a name can be used once in the whole layout.
    for (const archive_plan& a : l.archives)
        if (a.name == stored) return r.refuse("archive '" + name + "' is named twice");
    archive_plan plan;
    plan.name = stored;
    // The archive belongs to the disk read last: under the third [disk] header the index is 2.
    plan.disk = static_cast<int>(l.disks.size()) - 1;
    plan.line = r.line_number;
    l.archives.push_back(plan);
    return true;
}

bool disk_value(layout_reader& r, layout& l, const std::string& key, const std::string& value) {
    // There is a last disk here, because the section becomes disk only after its header has added
    // one.
    disk_plan& disk = l.disks.back();
    if (key == "name") {
        if (!check_entry(r, "the disk name", value)) return false;
        disk.name = value;
        return true;
    }
    if (key == "label") {
        std::string label = upper(value);
        if (!is_volume_label(label))
            return r.refuse("'label' '" + value +
                            "' is not a volume label (1 to 11 letters, digits, blanks and "
                            "!#$%&'()-@^_`{}~, not starting with a blank)");
        disk.label = label;
        return true;
    }
    if (key == "capacity") {
        int64_t number = 0;
        // The 15-digit cap of parse_number is the tighter bound, so the largest capacity is
        // 999999999999999. Zero parses but is refused here.
        if (!parse_number(value, INT64_MAX / 10, &number) || number == 0)
            return r.refuse("'capacity' must be a number of bytes above 0");
        disk.capacity = static_cast<uint64_t>(number);
        disk.has_capacity = true;
        return true;
    }
    if (key == "archive") return add_archive(r, l, value);
    if (key == "file") {
        // True when this disk has no archive yet, as the last one, if there is one, belongs to an
        // earlier disk. A file then opens DISK1.EXE on the first disk, DISK2.EXE on the second;
        // later files join whichever archive was named last.
        if (l.archives.empty() || l.archives.back().disk != static_cast<int>(l.disks.size()) - 1)
            if (!add_archive(r, l, "DISK" + std::to_string(l.disks.size()) + ".EXE")) return false;
        std::string name = value;
        if (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
        // A bare * skips dos_path and is stored as it is.
        std::string stored = name == "*" ? name : dos_path(name, true);
        if (stored.empty())
            return r.refuse_name("file", value, "is not a DOS name (8.3 names, folders with \\)");
        l.archives.back().entries.push_back(stored);
        return true;
    }
    return r.refuse("unknown key '" + key + "' in [disk]");
}

bool set_value(layout_reader& r, set_plan& set, const std::string& key, const std::string& value) {
    if (key == "archive") {
        // Upper case is also the form in which add_archive stores names. No check is made here
        // that such an archive exists.
        set.archive = upper(value);
        return true;
    }
    if (key == "time") {
        if (!check_text(r, "'time'", value)) return false;
        set.time = value;
        return true;
    }
    if (key == "required bytes") {
        // Can write straight into the set because parse_number stores nothing when it refuses.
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

}  // namespace

int parse_layout(const std::string& text, const std::string& file_name, layout* l,
                 std::string* error) {
    layout_reader r{file_name, error};
    auto fail = [&r](const std::string& what) {
        r.refuse(what);
        return -1;
    };
    // The section decides how a line is read; entries is set for list and rename sections, and set
    // for file sets. Each header clears both pointers before choosing again.
    enum { none, product, disk, file_set, list, rename } section = none;
    std::vector<std::string>* entries = nullptr;
    set_plan* set = nullptr;
    std::set<std::string> seen;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        ++r.line_number;
        // Lines from a DOS text end in CR LF and getline removes only the LF. trim would leave the
        // CR, and a header would then not end in ].
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = trim(raw);
        // Comments take whole lines; a ; or # further along belongs to the value.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("a section header ends in ]");
            std::string name = trim(line.substr(1, line.size() - 2));
            // Only [disk] may come again, each time starting another disk.
            if (name != "disk" && !seen.insert(name).second)
                return fail("[" + name + "] appears twice");
            entries = nullptr;
            set = nullptr;
            if (name == "product") {
                section = product;
                l->product_line = r.line_number;
            } else if (name == "disk") {
                // The check has already written its message, so this returns directly; fail would
                // replace it.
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
                // The header [set suite] selects sets[3], the index of that name in set_names.
                for (int i = 0; i < 6; ++i)
                    if (name == std::string("set ") + set_names[i]) set = &l->sets[i];
                if (!set) return fail("unknown section [" + name + "]");
                set->line = r.line_number;
                section = file_set;
            }
            continue;
        }
        // Splits at the first equals sign, so 'a = b = c' has the key a and the value 'b = c'.
        // List sections use the whole line instead.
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
            // The capacity counts strings, and each rename adds two: after 32 renames the list
            // holds 64 and the next is refused.
            ok = ok && check_capacity(r, entries->size(), list_capacity, "the rename list") &&
                 check_path(r, "rename", key, &old_name) &&
                 check_path(r, "rename", value, &new_name);
            // Both names are added together or not at all, which keeps old names at even positions
            // and new ones at odd.
            if (ok) {
                entries->push_back(old_name);
                entries->push_back(new_name);
            }
            break;
        }
        case list: {
            std::string stored = line;
            ok = check_capacity(r, entries->size(), list_capacity, "the list");
            // Entries of the two block lists are kept as written. Those of delete and keep have to
            // be DOS paths and are stored as dos_path gives them.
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
    // A missing key is reported at its section's header.
    r.line_number = 0;
    if (l->product_line == 0) return fail("the layout has no [product]");
    r.line_number = l->product_line;
    for (int i = 0; i < 13; ++i)
        if (!l->has_text[i])
            return fail(std::string("[product] has no '") + product_text_keys[i] + "'");
    if (!l->has_files || !l->has_buffers)
        return fail(std::string("[product] has no '") + (l->has_files ? "buffers" : "files") + "'");
    // Back to 0, since a layout without disks again has no line to name.
    r.line_number = 0;
    if (l->disks.empty()) return fail("the layout has no [disk]");
    // An empty name means that no 'name' line came, because disk_value refuses an empty one. The
    // capacity has a flag of its own.
    for (std::size_t i = 0; i < l->disks.size(); ++i) {
        r.line_number = l->disks[i].line;
        if (l->disks[i].name.empty()) return fail("the disk has no 'name'");
        if (!l->disks[i].has_capacity) return fail("the disk has no 'capacity'");
    }
    // Catches an 'archive' line with no file after it, reported at that line. A disk without
    // archives passes, and so does a file set that the layout leaves out.
    for (const archive_plan& a : l->archives) {
        r.line_number = a.line;
        if (a.entries.empty()) return fail("archive " + a.name + " holds no file");
    }
    return 0;
}

}  // namespace mkdisks
