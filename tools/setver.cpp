// Stand-in for the DOS version-table program SETVER. The host cannot rewrite
// a running executable, so the table is kept beside the program, in
// SETVER.TBL: one "NAME VERSION" line per entry.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"

namespace {

// Lists or changes a table of program names and versions kept in a text file. run_setver derives
// the file's path from the program's own, reads the whole table into a vector, then lists it,
// removes an entry or sets one. A change is made in the vector, from which the file is written
// anew. Names are put in upper case and versions brought to one written form, so entries match by
// plain string comparison.
struct version_entry {
    std::string name;     // upper case, e.g. KERNEL.EXE
    std::string version;  // e.g. 5.00
};

// read_table drops characters past this length but still reads on to the line's end, so the tail
// of a long line is not taken for another entry.
constexpr std::size_t longest_line = 255;

std::string upper_text(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The table file in the DOS directory of the program's own path.
std::string table_path(const std::string& program_path) {
    // The separator stays part of the folder: C:SETVER.EXE gives C:SETVER.TBL. Without one the
    // bare file name is used.
    std::size_t end = program_path.find_last_of("\\:");
    std::string folder = end == std::string::npos ? "" : program_path.substr(0, end + 1);
    return folder + "SETVER.TBL";
}

bool is_name_character(char c) {
    // Plain char may be signed, and a byte such as 0x81 would then be negative and fail the
    // comparison with 0x80.
    unsigned char u = static_cast<unsigned char>(c);
    // Lower-case letters are refused, so callers apply upper_text first. strchr also finds the
    // closing zero of its string, hence the test for it.
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || u >= 0x80 ||
           (c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
}

// A plain 8.3 file name, without drive, directory or wildcards.
bool is_program_name(const std::string& upper_name) {
    // Splits at the first dot: in A.B.C the extension becomes B.C, and its dot fails
    // is_name_character.
    std::size_t dot = upper_name.find('.');
    std::string base = upper_name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : upper_name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    for (char c : base)
        if (!is_name_character(c)) return false;
    for (char c : extension)
        if (!is_name_character(c)) return false;
    return true;
}

// "5.00", "5.0" (five point zero), "6.2" (6.20): the versions DOS can
// report, 2.11 to 9.99, written with two decimals.
bool parse_version(const std::string& text, std::string* version) {
    std::size_t dot = text.find('.');
    // The dot has to be the second character, which leaves room for exactly one major digit.
    if (dot == std::string::npos || dot == 0 || dot > 1) return false;
    std::string minor_text = text.substr(dot + 1);
    if (minor_text.empty() || minor_text.size() > 2) return false;
    int major = text[0] - '0';
    if (major < 0 || major > 9) return false;
    int minor = 0;
    for (char c : minor_text) {
        if (c < '0' || c > '9') return false;
        minor = minor * 10 + (c - '0');
    }
    // A single decimal counts tenths: 6.2 gives 2, then 20, while 6.02 stays 2.
    if (minor_text.size() == 1) minor *= 10;
    // 2.1 gives 210 and is refused, 2.11 gives 211 and passes. The digit counts already hold the
    // top at 9.99.
    if (major * 100 + minor < 211) return false;
    char formatted[16];
    std::snprintf(formatted, sizeof formatted, "%d.%02d", major, minor);
    *version = formatted;
    return true;
}

// Keeps names unique: a known name gets the new version in its old place, a new one goes to the
// end.
void set_entry(std::vector<version_entry>* table, const version_entry& entry) {
    for (version_entry& known : *table) {
        if (known.name == entry.name) {
            known.version = entry.version;
            return;
        }
    }
    table->push_back(entry);
}

// A missing table is an empty one; lines that are not "NAME VERSION" are
// passed over.
std::vector<version_entry> read_table(const std::string& path) {
    std::vector<version_entry> table;
    dos::unique_file in(dos::open_file(path.c_str(), "r"));
    if (!in) return table;
    std::string line;
    for (;;) {
        int c = dos::read_char(in.get());
        // A negative result falls through like a newline, so a last line without one is still
        // parsed before the loop stops.
        if (c >= 0 && c != '\n') {
            if (line.size() < longest_line) line.push_back(static_cast<char>(c));
            continue;
        }
        // A line of one blank and then KERNEL.EXE 5.00 gives start 1, blank 11 and value 12. A
        // missing part gives npos, which is carried through to value.
        std::size_t start = line.find_first_not_of(" \t");
        std::size_t blank = start == std::string::npos ? start : line.find_first_of(" \t", start);
        std::size_t value = blank == std::string::npos ? blank : line.find_first_not_of(" \t", blank);
        if (value != std::string::npos) {
            // Stopping at a carriage return lets CR LF files read the same; text after the version
            // is ignored.
            std::size_t value_end = line.find_first_of(" \t\r", value);
            version_entry entry{upper_text(line.substr(start, blank - start)),
                                line.substr(value, value_end == std::string::npos ? value_end
                                                                                  : value_end - value)};
            std::string version;
            if (is_program_name(entry.name) && parse_version(entry.version, &version)) {
                entry.version = version;
                set_entry(&table, entry);
            }
        }
        line.clear();
        if (c < 0) break;
    }
    return table;
}

int write_table(const std::string& path, const std::vector<version_entry>& table) {
    dos::unique_file out(dos::open_file(path.c_str(), "w"));
    if (!out) return -1;
    for (const version_entry& entry : table) {
        std::string line = entry.name + " " + entry.version + "\n";
        if (dos::write_text(out.get(), line.c_str()) != 0) return -1;
    }
    // A failure that shows at closing counts as a failed write. release() hands the file over, so
    // that it is closed once.
    return dos::close_file(out.release()) == 0 ? 0 : -1;
}

void show_syntax() {
    std::printf("Sets the version number that DOS reports to a program.\n\n");
    std::printf("SETVER                 lists the version table\n");
    std::printf("SETVER name n.nn       reports version n.nn to the program name\n");
    std::printf("SETVER name /DELETE    removes the program's entry\n");
}

int list_table(const std::vector<version_entry>& table) {
    if (table.empty()) {
        std::printf("No entries found in version table.\n");
        return 0;
    }
    // Twelve columns fit the longest name, 8 + 1 + 3 characters, so the versions line up.
    for (const version_entry& entry : table) std::printf("%-12s   %s\n", entry.name.c_str(), entry.version.c_str());
    return 0;
}

int save_changed_table(const std::string& path, const std::vector<version_entry>& table) {
    if (write_table(path, table) != 0) {
        std::printf("Could not write the version table %s.\n", path.c_str());
        return 1;
    }
    std::printf("Version table successfully updated\n");
    std::printf("The version change will take effect the next time you restart your system.\n");
    return 0;
}

int run_setver(const std::vector<std::string>& args) {
    std::string path = table_path(args.empty() ? "" : args[0]);
    std::vector<version_entry> table = read_table(path);
    // args[0] is the program's path, so a size of 1 means no arguments and 3 a name with a version
    // or option.
    if (args.size() <= 1) return list_table(table);
    if (args.size() != 3) {
        std::printf(args.size() == 2 ? "Required parameter missing\n" : "Too many parameters\n");
        show_syntax();
        return 1;
    }
    std::string name = upper_text(args[1]);
    if (!is_program_name(name)) {
        std::printf("Invalid filename\n");
        return 1;
    }
    std::string option = upper_text(args[2]);
    if (option == "/DELETE" || option == "/D") {
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].name == name) {
                // Names are unique in the table, so the search can end with the first match.
                table.erase(table.begin() + static_cast<long>(i));
                return save_changed_table(path, table);
            }
        }
        std::printf("Entry not found in version table.\n");
        return 1;
    }
    std::string version;
    if (!parse_version(args[2], &version)) {
        std::printf("Invalid version number\n");
        return 1;
    }
    set_entry(&table, {name, version});
    return save_changed_table(path, table);
}


constexpr const char* help_text =
    "[NAME N.NN | NAME /DELETE]\n"
    "Stand-in for the DOS program SETVER.EXE on a demo or test machine: keeps\n"
    "the version table in SETVER.TBL beside the program.\n"
    "  (no arguments)  lists the version table\n"
    "  NAME N.NN       reports version N.NN to the program NAME\n"
    "  NAME /DELETE    removes the program's entry (also /D)\n"
    "\n"
    "Exit status of SETVER itself: 0, or 1 for a bad argument or a table that\n"
    "cannot be written.\n"
    "\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = host::start(argc, argv, "setver", "SETVER stand-in 1.0", help_text);
    host::exit_process(run_setver(args));
}
