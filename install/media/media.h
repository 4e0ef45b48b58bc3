// Media and file transfer: extraction from the archives, the capture of the
// archive program's output, install-disk verification, stand-alone removal,
// the start batch file and the upgrade copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/common/settings.h"

// ---- Install-disk verification (disk_prompt.cpp) ----------------------------

// The number of the disk last verified in the drive; 0 at start.
extern int16_t current_disk;

// 0 when disk n is in the drive and verified and the install-source directory
// is current; -2 after ESC and a confirmed escape question.
int16_t prompt_for_disk(int16_t n);

// ---- Console capture (capture.cpp) -------------------------------------------

constexpr int capture_line_size = 83;

void capture_begin();
void capture_end();
// One character of the archive program's standard output.
void capture_char(char c);
// The names of the progress lines seen since forget_unpacked_names: each
// file an archive program began to unpack, relative to the destination.
const std::vector<std::string>& unpacked_names();
void forget_unpacked_names();
// The archive program's last line since capture_begin that was neither a
// progress line nor blank, as it wrote it (its first 255 characters): the
// reason it gives when its run fails. Empty when it said nothing more.
const std::string& archive_said_last();
// The text with each control character shown as ^ and a letter (DEL as ^?),
// within `room` characters: a longer one keeps its beginning and its end
// with "..." between them.
std::string visible_within(const std::string& text, std::size_t room);
// A block of it, as the platform hands it over while the child runs: each
// character to capture_char, then the screen shown once when a copying line
// came.
void capture_output(const char* data, std::size_t size);

// ---- Extraction (extraction.cpp) --------------------------------------------

// Returns only when every archive ran with result 0; every failure ends the
// program.
void run_full_extraction(int16_t mode);
void run_set_extraction(const file_set& set, bool suite_install);
uint32_t existing_bytes(const file_set& set, bool skip_kept);
// Runs archive `index` of the description with -o -d DEST [name], its output
// captured: the exit code, 256 x termination type + exit code when the child
// ended otherwise, or -1 when it could not be started.
int run_archive(int16_t index, const char* name);
// Logs the codes and returns the message to show for a nonzero run result.
const char* archive_failure_message(int result);
[[noreturn]] void fatal_alert_and_clean_up(const char* text);
// Parks each kept file under its name with '!' for its first letter
// (restore false), or puts it back over the delivered copy (restore true).
// 0; -1 when a kept file could not be moved and stays where it was: parking
// stops there with its path in *stuck ("Couldn't set aside PATH" logged), the
// restore goes on with the others ("Couldn't put back PATH").
int park_kept_files(bool restore, std::string* stuck = nullptr);
// Cleared when a file of the user's could not be carried into the
// installation (a kept file not put back, an upgrade copy not written or not
// read); each is logged. Set again by each full extraction.
extern bool users_files_carried_over;
void apply_rename_list();
void apply_delete_list();
void delete_set_files(const file_set& set);
void clean_up_after_abort();
void remove_empty_dirs(const char* directory);

// ---- Marker files of an unfinished installation (markers.cpp) --------------

// TULO.BAT, KERNEL.BAT and the start batch file of the destination print the
// warning; false when neither TULO.BAT nor KERNEL.BAT could be written (logged).
bool write_unfinished_markers();
// Deletes the destination's file `name` when it is a marker (holds the warning).
void remove_marker(const char* name);
// Deletes every marker of the destination: the installation is complete.
void remove_unfinished_markers();
// The markers that the clean-up after an abort leaves: TULO.INI with the one
// line "standalone = true", TULO.BAT and KERNEL.BAT.
void write_abort_markers();
// Whether the directory holds a marker: an installation of this product that
// did not finish.
bool holds_unfinished_installation(const char* directory);
// Whether there is no file below the directory, only folders (as the product
// tree stands before the first archive).
bool holds_no_file(const char* directory);

// ---- Removal, start batch file and upgrade copy (removal.cpp, upgrade.cpp) --

int16_t remove_standalone_copy();
void remove_tree(const char* directory);
void delete_state_files();
// 0, or -1 when the start batch file could not be written (logged; the
// status line stays).
int write_start_batch();
// 0; -1 when a file of the previous copy could not be carried over (each
// logged; users_files_carried_over is cleared). A file the previous copy
// lacks, or a name skipped as unsafe, is no failure.
int upgrade_from_previous();
// 0 when copied, or when there was nothing to copy; -1 when the previous
// copy's file could not be read whole or the new one not written.
int copy_for_upgrade(const char* source, const char* target);
