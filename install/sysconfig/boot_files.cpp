// Boot files: the analysis of CONFIG.SYS and AUTOEXEC.BAT, the passes that
// write their changed copies, putting accepted changes in place and leaving
// the rest as suggestion copies. The questions are in boot_files_screen.cpp.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/common/settings.h"
#include "install/sysconfig/sysconfig.h"

uint16_t boot_changes_recommended = 0;
uint16_t boot_changes_accepted = 0;
uint16_t boot_changes_made = 0;

namespace {

constexpr std::size_t finding_capacity = 64;
constexpr std::size_t path_entry_capacity = 64;
constexpr uint16_t config_changes = boot_change_files | boot_change_buffers;
constexpr char ctrl_z = 0x1A;
// COMMAND.COM reads at most this many characters of a batch-file line.
constexpr std::size_t dos_batch_line_length = 127;

struct boot_paths {
    char config[path_size] = {};
    char autoexec[path_size] = {};
    char config_copy[path_size] = {};
    char autoexec_copy[path_size] = {};
    char config_backup[path_size] = {};
    char autoexec_backup[path_size] = {};
};

// What the last pass with a non-zero code wrote.
struct pass_result {
    boot_paths paths;
    bool config_copy_written = false;
    bool autoexec_copy_written = false;
    // The code changes no byte of the file: there is nothing to put in its
    // place.
    bool config_unchanged = false;
    bool autoexec_unchanged = false;
    // The last PATH line got the destination.
    bool destination_on_path = false;
};

boot_analysis analysis;
pass_result last_pass;

void build_paths(const char* drive, boot_paths* p) {
    path_join(p->config, {drive, "CONFIG.SYS"});
    path_join(p->autoexec, {drive, "AUTOEXEC.BAT"});
    path_join(p->config_copy, {drive, "CONFIG.TRV"});
    path_join(p->autoexec_copy, {drive, "AUTOEXEC.TRV"});
    path_join(p->config_backup, {drive, "CONFIG.OLD"});
    path_join(p->autoexec_backup, {drive, "AUTOEXEC.OLD"});
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t skip_blanks_and_tabs(const std::string& text, std::size_t i) {
    while (i < text.size() && is_blank(text[i])) ++i;
    return i;
}

// The lines of a boot file as DOS text: a Ctrl-Z ends it; LF, CR LF and a
// lone CR each end a line (editors that write CR alone exist, and DOS reads
// such a CONFIG.SYS line by line); CRs just before an LF belong to that line
// end. Trailing spaces are removed; a last line without a line end counts.
std::vector<std::string> boot_file_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    auto end_line = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        line.clear();
    };
    bool open = false;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != ctrl_z; ++i) {
        char c = bytes[i];
        if (c == '\r') {
            std::size_t next = i;
            while (next < bytes.size() && bytes[next] == '\r') ++next;
            if (next < bytes.size() && bytes[next] == '\n') i = next;
            end_line();
            open = false;
        } else if (c == '\n') {
            end_line();
            open = false;
        } else {
            line.push_back(c);
            open = true;
        }
    }
    if (open) end_line();
    return lines;
}

// The file's bytes and lines; false when it cannot be read whole.
bool read_boot_file(const char* path, std::string& bytes, std::vector<std::string>& lines) {
    if (read_whole_file(path, bytes) != 0) return false;
    lines = boot_file_lines(bytes);
    return true;
}

std::string upper_copy(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) c = upper_ascii(c);
    return upper;
}

void upper_case_names(std::vector<std::string>& names) {
    for (std::string& name : names) name = upper_copy(name);
}

bool begins_with(const std::string& text, const char* prefix, std::size_t at = 0) {
    return at <= text.size() && text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A setting line of CONFIG.SYS: the keyword, with blanks or tabs before and
// after it, then '='; DOS reads the blanks and tabs alike. Where its value
// begins, or npos for any other line (FILESHIGH=, FILES 40).
std::size_t setting_value_at(const std::string& work, const char* key) {
    std::size_t i = skip_blanks_and_tabs(work, 0);
    if (!begins_with(work, key, i)) return std::string::npos;
    i = skip_blanks_and_tabs(work, i + std::char_traits<char>::length(key));
    if (i >= work.size() || work[i] != '=') return std::string::npos;
    return i + 1;
}

// The number at `i` after blanks and tabs: digits up to the first other
// character, 0 when there are none. A number beyond 16 bits reads as the
// largest value, never as what is left after a wrap.
uint16_t setting_number(const std::string& work, std::size_t i) {
    i = skip_blanks_and_tabs(work, i);
    uint32_t value = 0;
    for (; i < work.size() && work[i] >= '0' && work[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(work[i] - '0');
        if (value > UINT16_MAX) value = UINT16_MAX + 1u;
    }
    return value > UINT16_MAX ? static_cast<uint16_t>(UINT16_MAX) : static_cast<uint16_t>(value);
}

std::string setting_line(const char* key, int16_t minimum) {
    return std::string(key) + " = " + std::to_string(static_cast<uint16_t>(minimum));
}

bool is_remark(const std::string& work) { return begins_with(work, "REM") || (!work.empty() && work[0] == ';'); }

// The block-list test of one line: a finding per name it holds (analysis
// only) and, with the disabling bit, one "REM " per name.
void check_block_list(const std::string& work, std::string& out, const std::vector<std::string>& names,
                      uint16_t code, int* matches) {
    if (is_remark(work)) return;
    for (const std::string& name : names) {
        // An empty name would match, and disable, every line of the file.
        if (name.empty() || work.find(name) == std::string::npos) continue;
        if (code == 0) {
            ++*matches;
            if (analysis.findings.size() < finding_capacity) analysis.findings.push_back(name);
        }
        if (code & boot_change_block_list) out = "REM " + out;
    }
}

void add_line(std::string& content, const std::string& line) {
    content += line;
    content += "\r\n";
}

// Reads CONFIG.SYS and gives the copy the code asks for.
std::string process_config(const std::vector<std::string>& lines, uint16_t code) {
    std::string content;
    if (code & boot_change_files && !analysis.files_line)
        add_line(content, setting_line("FILES", product.min_files));
    if (code & boot_change_buffers && !analysis.buffers_line)
        add_line(content, setting_line("BUFFERS", product.min_buffers));
    upper_case_names(product.config_block_list);
    for (const std::string& line : lines) {
        std::string out = line;
        if (code == 0) log_line("%s", line.c_str());
        std::string work = upper_copy(line);
        if (std::size_t at = setting_value_at(work, "FILES"); at != std::string::npos) {
            if (code == 0) {
                analysis.files_value = setting_number(work, at);
                analysis.files_line = true;
            }
            if (code & boot_change_files) out = setting_line("FILES", product.min_files);
        } else if (at = setting_value_at(work, "BUFFERS"); at != std::string::npos) {
            if (code == 0) {
                analysis.buffers_value = setting_number(work, at);
                analysis.buffers_line = true;
            }
            if (code & boot_change_buffers) out = setting_line("BUFFERS", product.min_buffers);
        } else {
            check_block_list(work, out, product.config_block_list, code, &analysis.config_matches);
        }
        add_line(content, out);
    }
    return content;
}

// Where the entries of a PATH line begin, or npos for any other line. A
// PATH line is the keyword PATH, after "SET " and after the '@' that hides
// a batch line, followed by a blank, '=', ';' or nothing: PATHCHK and
// SET PATHEXT= are other commands.
struct path_line {
    std::size_t entries_at = std::string::npos;
    bool hidden = false;        // begins with '@'
    bool shows_only = false;    // PATH alone shows the path; it sets nothing
};

path_line find_path_line(const std::string& work) {
    path_line found;
    std::size_t at = 0;
    if (begins_with(work, "@")) ++at;
    if (begins_with(work, "SET ", at)) at += 4;
    if (!begins_with(work, "PATH", at)) return found;
    at += 4;
    if (at < work.size() && !is_blank(work[at]) && work[at] != '=' && work[at] != ';') return found;
    found.entries_at = at;
    found.hidden = work[0] == '@';
    found.shows_only = skip_blanks_and_tabs(work, at) == work.size();
    return found;
}

// The entries of a PATH line, in upper case; with the PATH bit the
// destination is taken out and put last. All of them, so that a rebuilt line
// never loses a directory; the analysis keeps the first 64.
std::vector<std::string> path_pieces(const std::string& work, std::size_t i, uint16_t code) {
    while (i < work.size() && work[i] == ' ') ++i;
    if (i < work.size() && work[i] == '=') {
        ++i;
        while (i < work.size() && work[i] == ' ') ++i;
    }
    std::vector<std::string> pieces;
    bool add_destination = (code & boot_change_path) != 0;
    while (i <= work.size()) {
        std::size_t end = work.find(';', i);
        if (end == std::string::npos) end = work.size();
        std::size_t start = i;
        while (start < end && work[start] == ' ') ++start;
        std::string piece = work.substr(start, end - start);
        i = end + 1;
        if (piece.empty()) continue;
        if (add_destination && equal_ignoring_case(piece.c_str(), destination_dir)) continue;
        pieces.push_back(piece);
    }
    if (add_destination) pieces.push_back(upper_copy(destination_dir));
    return pieces;
}

std::string rebuilt_path_line(const path_line& found, const std::vector<std::string>& pieces) {
    std::string out = found.hidden ? "@SET PATH=" : "SET PATH=";
    for (std::size_t k = 0; k < pieces.size(); ++k) out += (k ? ";" : "") + pieces[k];
    return out;
}

bool too_long_for_dos(const std::string& line) { return line.size() > dos_batch_line_length; }

std::string process_autoexec(const std::vector<std::string>& lines, uint16_t code) {
    std::string content;
    upper_case_names(product.autoexec_block_list);
    for (const std::string& line : lines) {
        std::string out = line;
        if (code == 0) log_line("%s", line.c_str());
        std::string work = upper_copy(line);
        path_line found = find_path_line(work);
        if (found.entries_at != std::string::npos) {
            std::vector<std::string> pieces = path_pieces(work, found.entries_at, code);
            if (code == 0) {
                analysis.path_entries.assign(
                    pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(
                                                         std::min(pieces.size(), path_entry_capacity)));
                std::vector<std::string> with_destination =
                    path_pieces(work, found.entries_at, boot_change_path);
                analysis.path_full =
                    too_long_for_dos(line) || too_long_for_dos(rebuilt_path_line(found, with_destination));
            }
            if (code != 0) last_pass.destination_on_path = false;
            // COMMAND.COM reads 127 characters of a batch line: a line it
            // would read differently is left as the user wrote it, and so is
            // a line with no room for the destination it was to get. When
            // the last PATH line is full, no line gets the destination.
            bool add_destination = (code & boot_change_path) != 0;
            bool no_room = false;
            if (add_destination && analysis.path_full) {
                no_room = too_long_for_dos(rebuilt_path_line(found, pieces));
                pieces = path_pieces(work, found.entries_at, 0);
                add_destination = false;
            }
            std::string rebuilt = rebuilt_path_line(found, pieces);
            bool keep_as_written = found.shows_only || pieces.empty() || no_room || too_long_for_dos(line) ||
                                   too_long_for_dos(rebuilt);
            if (code != 0 && !keep_as_written) {
                out = rebuilt;
                last_pass.destination_on_path = add_destination;
            }
        } else {
            check_block_list(work, out, product.autoexec_block_list, code, &analysis.autoexec_matches);
        }
        add_line(content, out);
    }
    return content;
}

// Writes one copy; false, logged, when it could not be written.
bool write_copy(const char* path, const std::string& content) {
    if (path[0] && dos::rewrite_file(path, content.data(), content.size()) == 0) return true;
    log_line("Couldn't write %s", path);
    return false;
}

// Puts the changed copy in the boot file's place and keeps the boot file's
// bytes as the backup. Each step replaces a whole file or nothing, so the
// machine has its boot file at every moment: on failure it is as it was.
bool put_copy_in_place(const char* copy, const char* boot_file, const char* backup) {
    auto read_logged = [](const char* path, std::string& bytes) {
        if (read_whole_file(path, bytes) == 0) return true;
        log_line("Couldn't read %s", path);
        return false;
    };
    std::string new_bytes, old_bytes;
    if (!read_logged(copy, new_bytes) || !read_logged(boot_file, old_bytes)) return false;
    if (!write_copy(backup, old_bytes) || !write_copy(boot_file, new_bytes)) return false;
    dos::delete_file(copy);  // the copy has become the boot file
    return true;
}

// What became of one boot file in the pass with the accepted changes.
enum class placed { replaced, unchanged, failed };

placed place_copy(bool unchanged, bool copy_written, const char* copy, const char* boot_file, const char* backup) {
    if (unchanged) {
        // Only the copy that this pass wrote, never one left from before.
        if (copy_written) dos::delete_file(copy);
        // The change is there already, made by the installation that this
        // run completes: the backup it made keeps the file from before.
        if (destination_unfinished && file_exists(backup) != 0) return placed::replaced;
        // A file whose bytes stay as they are needs no backup, and its
        // earlier backup stays.
        return placed::unchanged;
    }
    if (!copy_written) return placed::failed;
    return put_copy_in_place(copy, boot_file, backup) ? placed::replaced : placed::failed;
}

// The changes of a pass that reached the boot files, given which files hold
// them now. The disabling change counts only when every file it touches does.
uint16_t changes_that_reached(uint16_t code, bool config_reached, bool autoexec_reached) {
    uint16_t made = 0;
    if (config_reached) made |= code & config_changes;
    if (autoexec_reached && last_pass.destination_on_path) made |= code & boot_change_path;
    bool block_config_done = config_reached || analysis.config_matches == 0;
    bool block_autoexec_done = autoexec_reached || analysis.autoexec_matches == 0;
    if (block_config_done && block_autoexec_done) made |= code & boot_change_block_list;
    return made;
}

}  // namespace

const boot_analysis& boot_files_analysis() { return analysis; }

void process_boot_files(uint16_t code) {
    log_line("Process code: %u", static_cast<int>(code));
    if (code == 0) analysis = boot_analysis{};
    if (code != 0) last_pass = pass_result{};
    char drive[path_size];
    if (!find_boot_drive(drive)) {
        log_line("Boot files not found.");
        return;
    }
    boot_paths paths;
    build_paths(drive, &paths);
    if (code != 0) last_pass.paths = paths;

    std::string bytes;
    std::vector<std::string> lines;
    if (!read_boot_file(paths.config, bytes, lines)) {
        log_line("Couldn't read %s", paths.config);
        return;
    }
    if (code == 0) log_line("*** CONFIG.SYS ***");
    std::string config_content = process_config(lines, code);
    if (code != 0) {
        last_pass.config_unchanged = config_content == bytes;
        if (!write_copy(paths.config_copy, config_content)) return;
        last_pass.config_copy_written = true;
    }

    if (!read_boot_file(paths.autoexec, bytes, lines)) {
        if (file_exists(paths.autoexec) != 0)
            log_line("Couldn't read %s", paths.autoexec);
        else
            log_line("No AUTOEXEC.BAT found.");
        return;
    }
    if (code == 0) log_line("*** AUTOEXEC.BAT ***");
    std::string autoexec_content = process_autoexec(lines, code);
    if (code != 0) {
        last_pass.autoexec_unchanged = autoexec_content == bytes;
        last_pass.autoexec_copy_written = write_copy(paths.autoexec_copy, autoexec_content);
        return;
    }

    // Printed as the unsigned numbers they are: a value above 32767 read
    // as 16 bits would print negative.
    log_line("Files = %l, Buffers = %l", static_cast<int32_t>(analysis.files_value),
             static_cast<int32_t>(analysis.buffers_value));
    for (const std::string& entry : analysis.path_entries) log_line("Path: %s", entry.c_str());
    for (const std::string& finding : analysis.findings) log_line("Incompatible: %s", finding.c_str());
    boot_changes_made = 0;
    boot_changes_accepted = 0;
    boot_changes_recommended = 0;
    if (analysis.files_value < static_cast<uint16_t>(product.min_files))
        boot_changes_recommended |= boot_change_files;
    if (analysis.buffers_value < static_cast<uint16_t>(product.min_buffers))
        boot_changes_recommended |= boot_change_buffers;
    if (!analysis.findings.empty()) boot_changes_recommended |= boot_change_block_list;
}

boot_files_replaced make_accepted_boot_changes() {
    boot_files_replaced replaced;
    const uint16_t code = boot_changes_accepted;
    boot_changes_made = 0;
    if (code & boot_change_path && analysis.path_full) {
        // The longer PATH line would be cut by DOS: that line stays, and
        // with nothing else accepted there is nothing to write.
        log_line("PATH full, not added: %s", destination_dir);
        if ((code & ~boot_change_path) == 0) return replaced;
    }
    process_boot_files(code);
    // Only what this pass wrote: a copy left from an earlier run must never
    // become a boot file.
    const boot_paths& p = last_pass.paths;
    placed autoexec = place_copy(last_pass.autoexec_unchanged, last_pass.autoexec_copy_written, p.autoexec_copy,
                                 p.autoexec, p.autoexec_backup);
    placed config = place_copy(last_pass.config_unchanged, last_pass.config_copy_written, p.config_copy, p.config,
                               p.config_backup);
    replaced.autoexec = autoexec == placed::replaced;
    replaced.config = config == placed::replaced;
    replaced.autoexec_unchanged = autoexec == placed::unchanged;
    replaced.config_unchanged = config == placed::unchanged;
    boot_changes_made =
        changes_that_reached(code, config != placed::failed, autoexec != placed::failed);
    return replaced;
}

boot_suggestion_copies write_boot_suggestion_copies() {
    boot_suggestion_copies copies;
    const uint16_t without_path = static_cast<uint16_t>(~boot_change_path);
    if (!boot_changes_recommended ||
        (boot_changes_made != 0 && (boot_changes_made & without_path) == boot_changes_recommended))
        return copies;
    copies.needed = true;
    process_boot_files(static_cast<uint16_t>(boot_changes_recommended & ~boot_changes_made));
    copies.config = last_pass.config_copy_written;
    copies.autoexec = last_pass.autoexec_copy_written;
    return copies;
}
