// System configuration without a screen: what TULO.INI says about an
// installation, the keys written after one, its driver check and reset, and
// the analysis and rewrite of CONFIG.SYS and AUTOEXEC.BAT. The questions
// about them are asked in install/dialogues.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/common/file_utils.h"

// ---- Runtime INI operations (tulo_ini.cpp) ----------------------------------

struct tulo_check_result {
    int16_t standalone = 0;      // -1 or 0
    int16_t kernel_present = 0;  // 1 or 0
    char found_version[path_size] = {};
};
extern tulo_check_result tulo_check;

int check_tulo_ini();
// The keys that tell the runtime how to start after an installation. 0; -1
// when there is no TULO.INI; -2 when it could not be written: it is then as
// it was.
int write_tulo_keys(int continue_setup, int16_t setup_mode, int standalone);

// The drivers named in TULO.INI that no driver set of this release ships,
// each logged: how many, and the list as the driver check shows it.
struct unknown_drivers {
    int16_t count = 0;
    char list[path_size] = {};
};
unknown_drivers find_unknown_drivers();
// TULO.BAK gets the old file, then TULO.INI the default copy. Every failure
// leaves TULO.INI as it was, and without a backup it is never replaced.
enum tulo_reset_result : int {
    reset_done = 0,
    reset_backup_not_written = -1,
    reset_ini_not_written = -2,  // TULO.BAK holds the copy, TULO.INI is as it was
    reset_no_default_copy = -3,  // nothing changed
};
int restore_default_tulo_ini();
// Whether TULO.INI looks reset: its old settings in TULO.BAK name drivers
// this release does not ship (what the reset is offered for), and the
// TULO.INI in place names none.
bool tulo_ini_was_reset();

// ---- Boot files (boot_files.cpp) ---------------------------------------------

// Change bits, the same in the process code and all three change sets.
enum boot_change : uint16_t {
    boot_change_files = 1,
    boot_change_buffers = 2,
    boot_change_block_list = 4,
    boot_change_path = 8,
};
extern uint16_t boot_changes_recommended;
extern uint16_t boot_changes_accepted;
extern uint16_t boot_changes_made;

// What the analysis found; the later passes leave it as it is.
struct boot_analysis {
    uint16_t files_value = 0;
    uint16_t buffers_value = 0;
    // A FILES or BUFFERS line is there (its value may be 0): it is replaced
    // where it stands, never joined by a second one.
    bool files_line = false;
    bool buffers_line = false;
    std::vector<std::string> findings;  // at most 64
    // Every match per file, also past the list's capacity: says which file
    // the disabling change belongs to.
    int config_matches = 0;
    int autoexec_matches = 0;
    std::vector<std::string> path_entries;  // at most 64
    // The last PATH line cannot take the destination: with it the line
    // would pass the 127 characters DOS reads, or it passes them already.
    bool path_full = false;
};
const boot_analysis& boot_files_analysis();

// Code 0 analyses and writes nothing; any other code writes the copies
// CONFIG.TRV and AUTOEXEC.TRV with those changes.
void process_boot_files(uint16_t code);

// Which boot files a changed copy replaced, and which the accepted changes
// left byte for byte as they were (no backup written); a file that is
// neither could not be updated.
struct boot_files_replaced {
    bool config = false;
    bool autoexec = false;
    bool config_unchanged = false;
    bool autoexec_unchanged = false;
};
// The pass with the accepted changes, each copy it wrote then put in its boot
// file's place with the old file kept as backup; sets boot_changes_made
// (boot_change_path: the destination is on the PATH). A PATH that is full
// stays as it is. Every file that could not be read or written is logged.
boot_files_replaced make_accepted_boot_changes();
// Which suggestion copies the last pass wrote.
struct boot_suggestion_copies {
    bool needed = false;  // something recommended was not made
    bool config = false;
    bool autoexec = false;
};
// When something recommended was not made, the pass that leaves CONFIG.TRV
// and AUTOEXEC.TRV as suggestion copies of it.
boot_suggestion_copies write_boot_suggestion_copies();
