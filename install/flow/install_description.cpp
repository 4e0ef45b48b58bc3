// The install description INSTALL.INI: finding it, reading its positional
// lines into the product settings, and the drive scan.
#include <cstdio>
#include <cstring>
#include <string>

#include "install/flow/flow.h"
#include "install/tui/tui.h"
#include "platform/bios.h"

// Finds INSTALL.INI, asking for another drive until it turns up, and reads its lines into the
// global product settings. A value is known only by its position, so the order of the reader's
// calls is the file format. The first refusal sticks: later reads yield empty text, zero or an
// empty list, and the parser tests for failure once, at the end. The drive scan fills the shared
// drive_list, which each new scan overwrites.
product_settings product;
char drive_list[drive_list_capacity][3];

namespace {

// Reads the positional lines. Lines and lists beyond their capacities refuse
// the whole description rather than shift or cut what follows.
struct description_reader {
    dos::file* file;
    char* error;
    std::size_t error_size;
    // Counts the lines read so far, so a refusal names the line just read, the first being 1.
    int line_number = 0;
    bool failed = false;

    // Only the first refusal is written to error; later calls return at once, so the message keeps
    // naming the line where the trouble began.
    void refuse(const char* what) {
        if (failed) return;
        failed = true;
        std::snprintf(error, error_size,
                      "The install description INSTALL.INI cannot be used: line %d %s.",
                      line_number, what);
    }

    // Next line with trailing blanks removed; false at the end of the file.
    // No line is kept longer than any line may be: a longer one is refused
    // as soon as that is clear, however much of it is left unread.
    bool next(std::string& line) {
        line.clear();
        if (failed) return false;
        bool read_any = false, too_long = false;
        std::size_t blanks = 0;  // held back: trailing blanks do not count
        for (int c; (c = dos::read_char(file)) >= 0;) {
            read_any = true;
            if (c == '\n') break;
            if (c == ' ') {
                ++blanks;
                continue;
            }
            // Held-back blanks count once another character follows them. With a limit of 255, 250
            // characters, 5 blanks and a letter make 250 + 5 + 1 = 256 and are refused, while the
            // same line ending after the blanks is kept as 250 characters.
            if (line.size() + blanks + 1 > static_cast<std::size_t>(line_size - 1)) {
                too_long = true;
                break;
            }
            line.append(blanks, ' ');
            blanks = 0;
            line.push_back(static_cast<char>(c));
        }
        // Nothing read means the end of the file. An empty line has at least its newline and is
        // returned as a line, as is a last line without a newline.
        if (!read_any) return false;
        ++line_number;
        if (too_long) {
            line.clear();
            refuse("is longer than 255 characters");
        }
        return !failed;
    }

    // Each field passed in must have room for path_size bytes. At the end of the file the field
    // becomes empty without a refusal, since next then leaves the line empty.
    void text(char* field) {
        std::string line;
        next(line);
        if (line.size() > static_cast<std::size_t>(text_field_length))
            refuse("is longer than 95 characters");
        copy_text(field, path_size, failed ? "" : line.c_str());
    }

    // Gives 0 once the description is refused, including when this very line is the one that is
    // too long.
    int32_t number() {
        std::string line;
        next(line);
        if (line.size() > static_cast<std::size_t>(number_line_length))
            refuse("is longer than 15 characters");
        return failed ? 0 : parse_long(line.c_str());
    }

    // Reads entries up to an END line (any case), or to the end of the file.
    void list(std::vector<std::string>& entries, std::size_t capacity,
              int16_t* longest = nullptr) {
        entries.clear();
        std::string line;
        while (next(line)) {
            // END is tested before the capacity, so a list filled exactly to its capacity is still
            // accepted when END follows.
            if (equal_ignoring_case(line.c_str(), "END")) return;
            if (line.size() > static_cast<std::size_t>(text_field_length))
                return refuse("is longer than 95 characters");
            if (entries.size() >= capacity) return refuse("is beyond the capacity of its list");
            entries.push_back(line);
            // The maximum only grows, so one variable can serve several lists; the caller has to
            // zero it before the first.
            if (longest && static_cast<int16_t>(line.size()) > *longest)
                *longest = static_cast<int16_t>(line.size());
        }
    }
};

void read_file_set(description_reader& reader, file_set& set, int16_t* longest) {
    set.archive_index = static_cast<int16_t>(reader.number());
    // The sum is formed in unsigned arithmetic because signed overflow is undefined in C++; a huge
    // number in the file wraps instead.
    set.required_bytes = static_cast<int32_t>(
        static_cast<uint32_t>(reader.number()) + static_cast<uint32_t>(required_bytes_allowance));
    reader.text(set.time_text);
    reader.list(set.names, list_capacity, longest);
    set.count = static_cast<int16_t>(set.names.size());
}

}  // namespace

// Fills the settings as it goes, so after -1 they hold a mixture of values read and blanks and
// must not be used.
int parse_install_description(dos::file* f, product_settings* s, char* error,
                              std::size_t error_size) {
    description_reader reader{f, error, error_size};
    char* text_fields[] = {s->name,          s->version,       s->version_key, s->version_section,
                           s->product_dir,   s->suggested_dir, s->suite_dir,   s->batch_name,
                           s->time_text,     s->state_pattern, s->startup_program,
                           s->phone,         s->phone_abroad};
    for (char* field : text_fields) reader.text(field);
    s->required_bytes = static_cast<int32_t>(static_cast<uint32_t>(reader.number()) +
                                             static_cast<uint32_t>(required_bytes_allowance));
    s->min_files = static_cast<int16_t>(reader.number());
    s->min_buffers = static_cast<int16_t>(reader.number());

    s->archives.clear();
    std::string line;
    while (reader.next(line) && !equal_ignoring_case(line.c_str(), "END")) {
        if (line.size() > static_cast<std::size_t>(text_field_length)) {
            reader.refuse("is longer than 95 characters");
            break;
        }
        if (s->archives.size() >= archive_capacity) {
            reader.refuse("is beyond the capacity of the archive list");
            break;
        }
        // An archive takes two lines, its name and then its disk number, so END is looked for only
        // where a name is due.
        archive_entry entry{line, 0};
        entry.disk = static_cast<int16_t>(reader.number());
        s->archives.push_back(entry);
    }
    reader.list(s->disk_names, disk_name_capacity);
    reader.list(s->delete_list, list_capacity);
    reader.list(s->rename_list, list_capacity);
    reader.list(s->keep_list, list_capacity);
    reader.list(s->config_block_list, list_capacity);
    reader.list(s->autoexec_block_list, list_capacity);
    // Reset here because the file sets share this maximum and read_file_set only raises it.
    s->longest_set_name = 0;
    for (file_set& set : s->sets) read_file_set(reader, set, &s->longest_set_name);
    return reader.failed ? -1 : 0;
}

// Returns an open file that the caller must close. The name has no drive, so each attempt looks in
// the current directory of the current drive.
dos::file* open_install_description() {
    for (int attempt = 0;; ++attempt) {
        if (dos::file* f = dos::open_file("INSTALL.INI", "r")) {
            if (dos::get_current_directory(current_drive(), product.source_dir,
                                           sizeof product.source_dir) != 0)
                product.source_dir[0] = '\0';
            return f;
        }
        create_window(popup_window, 12, 7, 56, 12, 2, 1, 4);
        show_text(attempt == 0
                      ? "\nPlease select the drive that contains the Install disk:"
                      : "\nThe drive that you specified does not contain the Install disk.  "
                        "Please try again, or press ESC to exit this program.");
        // All drives are asked for, because the required size that the other kind of scan compares
        // with has not been read yet.
        int count = list_drives(true);
        const char* items[drive_list_capacity];
        for (int i = 0; i < count; ++i) items[i] = drive_list[i];
        int chosen = run_menu(1, 5, 5, count, 0, items, question::install_disk_drive);
        if (chosen < 0) exit_installer();
        // Makes the chosen drive current for the next attempt; "C:" gives 'C' - 'A' = 2.
        select_drive(drive_list[chosen][0] - 'A');
        scr_clear_screen();
    }
}

void read_install_description() {
    dos::unique_file f(open_install_description());
    char error[160];
    if (parse_install_description(f.get(), &product, error, sizeof error) != 0) {
        // Closed before the alert, because fatal_alert ends the program and does not come back
        // here.
        f.reset();
        fatal_alert(error, question::description_refused);
    }
}

bool file_set_contains(const file_set& set, const char* name) {
    for (const std::string& entry : set.names)
        if (equal_ignoring_case(entry.c_str(), name)) return true;
    return false;
}

// Returns how many entries of drive_list are filled. With all false the scan starts at C: and
// needs product.required_bytes, so the description must have been read.
int list_drives(bool all) {
    int remembered = current_drive();
    // Bit 0 of the BIOS equipment word says that floppy drives are present, and bits 6 and 7 hold
    // their number less one. 0x21 & 0xC1 is 1, a single drive; 0x61 & 0xC1 is 0x41, two drives.
    bool single_floppy = all && (bios::equipment_word() & 0xC1) == 1;
    int count = 0;
    for (int drive = all ? 0 : 2; drive <= 25 && count < drive_list_capacity; ++drive) {
        select_drive(drive);
        // A drive exists if it is still the current one after being selected.
        if (current_drive() != drive) continue;
        if (!all && static_cast<int64_t>(dos::free_bytes(drive)) <= product.required_bytes)
            continue;
        // With a single floppy drive DOS also answers to B:, which is the same drive as A:, so it
        // is left out.
        if (single_floppy && drive == 1) continue;
        drive_list[count][0] = static_cast<char>('A' + drive);
        drive_list[count][1] = ':';
        drive_list[count][2] = '\0';
        ++count;
    }
    select_drive(remembered);
    return count;
}
