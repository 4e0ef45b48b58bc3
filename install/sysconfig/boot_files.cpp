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

// One line of any length, trailing spaces removed; false at the end.
bool read_boot_line(dos::file* f, std::string& line) {
    if (!read_physical_line(line, f)) return false;
    while (!line.empty() && line.back() == ' ') line.pop_back();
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

bool begins_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The number behind the first '=': 16 bits, as the value is kept.
uint16_t number_after_equals(const std::string& work) {
    std::size_t i = work.find('=') + 1;
    while (i < work.size() && work[i] == ' ') ++i;
    uint16_t value = 0;
    for (; i < work.size() && work[i] >= '0' && work[i] <= '9'; ++i)
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(work[i] - '0'));
    return value;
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
std::string process_config(dos::file* f, uint16_t code) {
    std::string content;
    if (code & boot_change_files && analysis.files_value == 0)
        add_line(content, setting_line("FILES", product.min_files));
    if (code & boot_change_buffers && analysis.buffers_value == 0)
        add_line(content, setting_line("BUFFERS", product.min_buffers));
    upper_case_names(product.config_block_list);
    std::string line;
    while (read_boot_line(f, line)) {
        std::string out = line;
        if (code == 0) log_line("%s", line.c_str());
        std::string work = upper_copy(line);
        bool has_equals = work.find('=') != std::string::npos;
        if (begins_with(work, "FILES") && has_equals) {
            if (code == 0) analysis.files_value = number_after_equals(work);
            if (code & boot_change_files) out = setting_line("FILES", product.min_files);
        } else if (begins_with(work, "BUFFERS") && has_equals) {
            if (code == 0) analysis.buffers_value = number_after_equals(work);
            if (code & boot_change_buffers) out = setting_line("BUFFERS", product.min_buffers);
        } else {
            check_block_list(work, out, product.config_block_list, code, &analysis.config_matches);
        }
        add_line(content, out);
    }
    return content;
}

// The entries of a PATH line, in upper case; with the PATH bit the
// destination is taken out and put last. All of them, so that a rebuilt line
// never loses a directory; the analysis keeps the first 64.
std::vector<std::string> path_pieces(const std::string& work, uint16_t code) {
    std::size_t i = work[0] == 'S' ? 8 : 4;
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

std::string process_autoexec(dos::file* f, uint16_t code) {
    std::string content;
    upper_case_names(product.autoexec_block_list);
    std::string line;
    while (read_boot_line(f, line)) {
        std::string out = line;
        if (code == 0) log_line("%s", line.c_str());
        std::string work = upper_copy(line);
        if (begins_with(work, "PATH") || begins_with(work, "SET PATH")) {
            std::vector<std::string> pieces = path_pieces(work, code);
            if (code == 0) {
                analysis.path_entries.assign(
                    pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(
                                                         std::min(pieces.size(), path_entry_capacity)));
            }
            if (code != 0 && !pieces.empty()) {
                out = "SET PATH=";
                for (std::size_t k = 0; k < pieces.size(); ++k) out += (k ? ";" : "") + pieces[k];
            }
        } else {
            check_block_list(work, out, product.autoexec_block_list, code, &analysis.autoexec_matches);
        }
        add_line(content, out);
    }
    return content;
}

int read_whole_file(const char* path, std::string& bytes) {
    dos::unique_file f(path[0] ? dos::open_file(path, "rb") : nullptr);
    if (!f) return -1;
    bytes.clear();
    char block[4096];
    for (;;) {
        std::size_t got = dos::read_bytes(f.get(), block, sizeof block);
        bytes.append(block, got);
        if (got < sizeof block) break;
    }
    return 0;
}

// Puts the changed copy in the boot file's place and keeps the boot file's
// bytes as the backup. Each step replaces a whole file or nothing, so the
// machine has its boot file at every moment: on failure it is as it was.
bool put_copy_in_place(const char* copy, const char* boot_file, const char* backup) {
    std::string new_bytes, old_bytes;
    if (read_whole_file(copy, new_bytes) != 0 || read_whole_file(boot_file, old_bytes) != 0) return false;
    if (dos::rewrite_file(backup, old_bytes.data(), old_bytes.size()) != 0) return false;
    if (dos::rewrite_file(boot_file, new_bytes.data(), new_bytes.size()) != 0) return false;
    dos::delete_file(copy);  // the copy has become the boot file
    return true;
}

// The accepted changes that reached the boot files, given which files were
// replaced. The disabling change counts only when every file it touches was.
uint16_t changes_that_reached(bool config_replaced, bool autoexec_replaced) {
    uint16_t made = 0;
    if (config_replaced) made |= boot_changes_accepted & config_changes;
    if (autoexec_replaced) made |= boot_changes_accepted & boot_change_path;
    bool block_config_done = config_replaced || analysis.config_matches == 0;
    bool block_autoexec_done = autoexec_replaced || analysis.autoexec_matches == 0;
    if (block_config_done && block_autoexec_done) made |= boot_changes_accepted & boot_change_block_list;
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

    dos::unique_file config(dos::open_file(paths.config, "r"));
    if (!config) return;
    if (code == 0) log_line("*** CONFIG.SYS ***");
    std::string config_content = process_config(config.get(), code);
    config.reset();
    if (code != 0) {
        if (dos::rewrite_file(paths.config_copy, config_content.data(), config_content.size()) != 0) return;
        last_pass.config_copy_written = true;
    }

    dos::unique_file autoexec(dos::open_file(paths.autoexec, "r"));
    if (!autoexec) {
        log_line("No AUTOEXEC.BAT found.");
        return;
    }
    if (code == 0) log_line("*** AUTOEXEC.BAT ***");
    std::string autoexec_content = process_autoexec(autoexec.get(), code);
    autoexec.reset();
    if (code != 0) {
        if (dos::rewrite_file(paths.autoexec_copy, autoexec_content.data(), autoexec_content.size()) == 0)
            last_pass.autoexec_copy_written = true;
        return;
    }

    log_line("Files = %u, Buffers = %u", static_cast<int>(analysis.files_value),
             static_cast<int>(analysis.buffers_value));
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
    process_boot_files(boot_changes_accepted);
    // Only what this pass wrote: a copy left from an earlier run must never
    // become a boot file.
    const boot_paths& p = last_pass.paths;
    replaced.autoexec =
        last_pass.autoexec_copy_written && put_copy_in_place(p.autoexec_copy, p.autoexec, p.autoexec_backup);
    replaced.config =
        last_pass.config_copy_written && put_copy_in_place(p.config_copy, p.config, p.config_backup);
    boot_changes_made = changes_that_reached(replaced.config, replaced.autoexec);
    return replaced;
}

bool write_boot_suggestion_copies() {
    const uint16_t without_path = static_cast<uint16_t>(~boot_change_path);
    if (!boot_changes_recommended ||
        (boot_changes_made != 0 && (boot_changes_made & without_path) == boot_changes_recommended))
        return false;
    process_boot_files(static_cast<uint16_t>(boot_changes_recommended & ~boot_changes_made));
    return last_pass.config_copy_written && last_pass.autoexec_copy_written;
}
