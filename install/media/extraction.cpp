// Extraction: the space check, the delete, rename and keep lists, the runs of
// the self-extracting archives with their output captured, and the clean-up
// that leaves a half-installed product unusable.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/common/message_table.h"
#include "install/media/media.h"
#include "install/tui/tui.h"
#include "platform/bios.h"

namespace {

// The install mode that replaces the copy in its own directory.
constexpr int16_t replace_mode = 1;
// DOS passes at most 125 characters of command tail to a child.
constexpr std::size_t command_tail_limit = 125;
constexpr int error_argument_too_long = 7;
constexpr int error_not_enough_memory = 12;
constexpr int error_program_missing = 2;

// The run-time error number of the last archive that could not be started.
int run_error_number = 0;
// The install mode of the full extraction under way, for its clean-up.
int16_t extraction_mode = 0;

// The destination path of a list name, or false (logged) when the name is
// not used: the lists delete, rename and park entries, never what a link
// among them points to.
bool destination_path(char* out, const char* name) {
    return path_inside(out, destination_dir, name, path_use::entry);
}

// Moves `from` over `to` in one rename, so that a failure leaves both as
// they were (DOS would delete `to` first and could lose both). Names that
// lead to one file are left alone: DOS would delete it to rename it onto
// itself. 0 also then; -1 when the rename failed.
int rename_replacing(const char* from, const char* to) {
    if (dos::same_file(from, to)) return 0;
    return dos::replace_file(from, to);
}

// A file (or link) is under that name; a folder is no kept file.
bool file_entry_exists(const char* path) {
    unsigned attributes = 0;
    return dos::get_attributes(path, &attributes) == 0 && !(attributes & dos::attr_directory);
}

// A kept file that stayed under its name would be overwritten by the first
// archive (-o): the run ends before any archive, with the copy marked
// unfinished, so that the same installation run again picks it up.
[[noreturn]] void stop_before_the_archives(const std::string& kept) {
    set_text_arg(kept.c_str());
    fatal_alert(
        "Install could not set aside your file ^x to keep it, so ^s has not been installed.  Make sure "
        "that the file and its directory can be changed, and run INSTALL again.",
        question::kept_file_not_set_aside);
}

bool in_keep_list(const char* name) {
    for (const std::string& kept : product.keep_list)
        if (equal_ignoring_case(kept.c_str(), name)) return true;
    return false;
}

bool is_old_rename_name(const char* name) {
    for (std::size_t i = 0; i + 1 < product.rename_list.size(); i += 2)
        if (equal_ignoring_case(product.rename_list[i].c_str(), name)) return true;
    return false;
}

// Runs the space check: ends the program when the drive has less than needed.
void check_space(uint32_t existing, uint32_t required, const char* log_format) {
    uint32_t need = required > existing ? required - existing : 0;
    int drive = upper_ascii(destination_dir[0]) - 'A';
    uint32_t free = drive >= 0 && drive < 26 ? dos::free_bytes(drive) : 0;
    log_line(log_format, static_cast<int32_t>(existing), static_cast<int32_t>(required),
             static_cast<int32_t>(free));
    if (free >= need) return;
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(need));
    set_text_arg(text);
    fatal_alert(message_table[msg_not_enough_space], question::not_enough_space);
}

// A failure that leaves the destination as it is: the archive could not be
// started, or the machine ran short of memory.
bool failure_without_clean_up(int result) { return result == -1 || (result >= 4 && result <= 7); }

// The archive program ended by a break (termination type 1).
bool ended_by_break(int result) { return result >= 256 && result < 512; }

// A Ctrl-C while an archive ran is the user's: the escape question in force,
// never a damaged-disk text. Yes ends the run (after the clean-up of a full
// extraction); no goes on, and an archive that the break ended runs again.
bool run_again_after_break(int result, bool clean_up) {
    if (!bios::break_flag() && !ended_by_break(result)) return false;
    bios::take_break_flag();
    log_line("Break during the archive run: codes %u", result);
    if (ask_escape_question()) {
        if (clean_up) clean_up_after_abort();
        exit_installer();
    }
    return ended_by_break(result);
}

}  // namespace

int run_archive(int16_t index, const char* name) {
    if (index < 0 || static_cast<std::size_t>(index) >= product.archives.size()) {
        log_line("No archive %u in the description", static_cast<int>(index));
        run_error_number = error_program_missing;
        return -1;
    }
    run_error_number = 0;
    const std::string& program = product.archives[static_cast<std::size_t>(index)].name;
    std::vector<std::string> args = {program, "-o", "-d", destination_dir};
    if (name) args.emplace_back(name);
    std::size_t tail = 0;
    for (std::size_t i = 1; i < args.size(); ++i) tail += 1 + args[i].size();
    if (tail > command_tail_limit) {
        run_error_number = error_argument_too_long;
        return -1;
    }
    bios::present();  // the main window's text stays up while the child works
    dos::child_result outcome{};
    int error_number = 0;
    if (dos::run_program_captured(program.c_str(), args, capture_output, &outcome, &error_number) != 0) {
        run_error_number = error_number;
        return -1;
    }
    if (outcome.termination != 0) return 256 * outcome.termination + outcome.exit_code;
    return outcome.exit_code;
}

uint32_t existing_bytes(const file_set& set, bool skip_kept) {
    uint32_t total = 0;
    for (const std::string& name : set.names) {
        if (skip_kept && (in_keep_list(name.c_str()) || is_old_rename_name(name.c_str()))) continue;
        // Counted quietly: the steps that act on the name log it.
        char path[path_size];
        if (!path_inside(path, destination_dir, name.c_str(), path_use::content, false)) continue;
        dos::unique_file f(dos::open_file(path, "rb"));
        if (!f) continue;
        long length = dos::seek_file(f.get(), 0, 2);
        if (length <= 0) continue;
        // Neither a file beyond 32 bits nor the sum wraps round to a small figure.
        uint32_t rounded = round_up(static_cast<uint32_t>(std::min<long>(length, UINT32_MAX)), 2048);
        total = rounded > UINT32_MAX - total ? UINT32_MAX : total + rounded;
    }
    return total;
}

int park_kept_files(bool restore, std::string* stuck) {
    int result = 0;
    for (const std::string& name : product.keep_list) {
        char path[path_size];
        if (!destination_path(path, name.c_str())) continue;
        char parked[path_size];
        copy_text(parked, sizeof parked, path);
        char* last = std::strrchr(parked, '\\');
        char* first = last ? last + 1 : parked;
        if (*first == '\0') continue;
        *first = '!';
        if (restore) {
            // The user's file stays under its parked name, the delivered one
            // under the file's name.
            if (rename_replacing(parked, path) != 0 && file_entry_exists(parked)) {
                log_line("Couldn't put back %s", path);
                result = -1;
            }
        } else if (file_exists(parked) != 0) {
            // Parked by an installation that did not finish: that is the
            // user's file, and the one under its name a delivered copy.
            continue;
        } else if (rename_replacing(path, parked) != 0 && file_entry_exists(path)) {
            log_line("Couldn't set aside %s", path);
            if (stuck) *stuck = path;
            return -1;
        }
    }
    return result;
}

void apply_rename_list() {
    for (std::size_t i = 0; i + 1 < product.rename_list.size(); i += 2) {
        char from[path_size], to[path_size];
        bool usable = destination_path(from, product.rename_list[i].c_str());
        usable = destination_path(to, product.rename_list[i + 1].c_str()) && usable;
        if (usable) rename_replacing(from, to);
    }
}

void apply_delete_list() {
    for (const std::string& name : product.delete_list) {
        char path[path_size];
        if (destination_path(path, name.c_str())) dos::delete_file(path);
    }
}

void delete_set_files(const file_set& set) {
    for (const std::string& name : set.names) {
        char path[path_size];
        if (destination_path(path, name.c_str())) dos::delete_file(path);
    }
}

void remove_empty_dirs(const char* directory) {
    // What a link leads to is not the destination's: never walked.
    if (entry_is_link(directory)) return;
    char pattern[path_size];
    path_join(pattern, {directory, "*.*"});
    if (!pattern[0]) return;
    std::vector<std::string> subdirectories;
    dos::find_data found;
    for (int more = dos::find_first(pattern, dos::attr_directory, &found); more == 0;
         more = dos::find_next(&found)) {
        if (!(found.attributes & dos::attr_directory) || found.is_link) continue;
        if (std::strcmp(found.name, ".") == 0 || std::strcmp(found.name, "..") == 0) continue;
        subdirectories.emplace_back(found.name);
    }
    for (const std::string& name : subdirectories) {
        char path[path_size];
        path_join(path, {directory, name.c_str()});
        if (!path[0]) continue;
        remove_empty_dirs(path);
        dos::remove_directory(path);
    }
}

void clean_up_after_abort() {
    clear_window(status_window);
    show_text("   Cleaning up...");
    bios::present();
    // A new copy loses every file this run began to unpack; the copy that a
    // replace install works on keeps all but its set files.
    if (extraction_mode != replace_mode) {
        for (const std::string& name : unpacked_names()) {
            char path[path_size];
            if (destination_path(path, name.c_str())) dos::delete_file(path);
        }
    }
    for (const file_set& set : product.sets) delete_set_files(set);
    remove_unfinished_markers();
    if (destination_dir[0] && destination_dir[1] == ':') {
        const char root[] = {destination_dir[0], ':', '\\', '\0'};
        dos::change_directory(root);
    }
    remove_empty_dirs(destination_dir);
    dos::remove_directory(destination_dir);
    write_abort_markers();
}

void fatal_alert_and_clean_up(const char* text) {
    alert(text, question::archive_failed_clean_up);
    clean_up_after_abort();
    exit_installer();
}

const char* archive_failure_message(int result) {
    log_line("PKSFX: codes %u & %u", result, run_error_number);
    // The program's own reason, so that the log says why (the screen keeps
    // the text of the result).
    if (!archive_said_last().empty()) {
        const char* const said = "PKSFX said: %s";
        std::string reason = visible_within(archive_said_last(), log_line_length - (std::strlen(said) - 2));
        log_line(said, reason.c_str());
    }
    const char* damaged =
        "One or more files are damaged on the Install Disk, or the disk has been removed.  Please try "
        "again.  If this message persists, call Customer Relations at ^n or ^N.";
    if (result == -1) {
        if (run_error_number == error_argument_too_long || run_error_number == error_not_enough_memory)
            return message_table[msg_not_enough_memory];
        return "One or more files are missing from the Install Disk.  Please call Customer Relations at "
               "^n or ^N.";
    }
    if (result >= 4 && result <= 7) return message_table[msg_not_enough_memory];
    if (result == 10) return "Internal Error #1001.  Please call Customer Relations at ^n or ^N.";
    if (result == 50) return "Your hard drive is full.  Delete unnecessary files and try again.";
    return damaged;
}

bool users_files_carried_over = true;

void run_full_extraction(int16_t mode) {
    set_escape_question(3);
    extraction_mode = mode;
    users_files_carried_over = true;
    forget_unpacked_names();
    if (mode == replace_mode) {
        select_window(status_window);
        show_text("   Analyzing Directory...");
        bios::present();
        uint32_t existing = 0;
        for (const file_set& set : product.sets) {
            uint32_t bytes = existing_bytes(set, true);
            existing = bytes > UINT32_MAX - existing ? UINT32_MAX : existing + bytes;
        }
        check_space(existing, static_cast<uint32_t>(product.required_bytes),
                    "Existing = %l, Required = %l, Free %l");
    }
    clear_window(status_window);
    clear_window(main_window);
    set_text_arg(product.time_text);
    show_text("^s is now being installed on your hard drive in the directory that you specified.  "
              "This process will take less than ^x.\n\n");
    if (product.disk_names.size() >= 2)
        show_text("Some disk swapping will be required.  A tone will be sounded when attention is needed.");

    // From the first change on, the copy is unfinished until the installation
    // is complete: it must not start, and a run of the same installation
    // knows it as its own.
    write_unfinished_markers();
    apply_delete_list();
    apply_rename_list();
    // Only the copy replaced holds the user's kept files; in a new copy a
    // kept name holds at most what an earlier run of this installation put
    // there (delivered, or copied from the previous copy), which this run
    // puts there again.
    std::string stuck;
    if (park_kept_files(false, &stuck) != 0 && mode == replace_mode) stop_before_the_archives(stuck);

    for (std::size_t i = 0; i < product.archives.size(); ++i) {
        if (prompt_for_disk(product.archives[i].disk) == -2) {
            clean_up_after_abort();
            exit_installer();
        }
        int result = 0;
        do {
            arm_attention_tone();
            select_window(status_window);
            capture_begin();
            result = run_archive(static_cast<int16_t>(i), nullptr);
            capture_end();
        } while (run_again_after_break(result, true));
        if (result == 0) continue;
        if (failure_without_clean_up(result))
            fatal_alert(archive_failure_message(result), question::archive_failed);
        fatal_alert_and_clean_up(archive_failure_message(result));
    }

    // In a new copy the files parked are delivered ones of an earlier run;
    // in the copy replaced they are the user's.
    if (park_kept_files(true) != 0 && mode == replace_mode) users_files_carried_over = false;
    clear_window(status_window);
}

void run_set_extraction(const file_set& set, bool suite_install) {
    set_escape_question(3);
    check_space(existing_bytes(set, true), static_cast<uint32_t>(set.required_bytes),
                "Existing = %l, Required = %l, Free = %l");
    clear_window(main_window);
    set_text_arg(set.time_text);
    show_text("The required files are now being installed on your hard drive in the directory that you "
              "specified.  This process will take less than ^x.");

    bool known_archive =
        set.archive_index >= 0 && static_cast<std::size_t>(set.archive_index) < product.archives.size();
    if (known_archive &&
        prompt_for_disk(product.archives[static_cast<std::size_t>(set.archive_index)].disk) == -2)
        exit_installer();
    arm_attention_tone();
    if (suite_install) apply_rename_list();

    for (const std::string& name : set.names) {
        select_window(status_window);
        char path[path_size];
        if (!destination_path(path, name.c_str())) continue;
        if (in_keep_list(name.c_str()) && file_exists(path) != 0) continue;
        int result = 0;
        do {
            dos::delete_file(path);
            select_window(status_window);
            capture_begin();
            result = run_archive(set.archive_index, name.c_str());
            capture_end();
        } while (run_again_after_break(result, false));
        if (result == 0) continue;
        if (suite_install && !failure_without_clean_up(result)) delete_set_files(set);
        fatal_alert(archive_failure_message(result), question::set_archive_failed);
    }
    clear_window(status_window);
}
