// The questions about the system's configuration: the driver check of
// TULO.INI with its reset, the status lines of the TULO.INI writes, and the
// boot-file screen. The files themselves are read and written by
// install/sysconfig.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- TULO.INI (tulo_ini_questions.cpp) ----------------------------------------

// write_tulo_keys under the status line "   Updating Initialization File...".
// -1 also when the keys could not be written: TULO.INI is then as it was.
int update_tulo_ini(int continue_setup, int16_t setup_mode, int standalone);
// Lists the unknown drivers and offers the reset: 1 only when the file was
// reset, 0 when it was not, -2 after ESC and a confirmed escape question.
int check_tulo_drivers();
// restore_default_tulo_ini under the status line
// "   Resetting Initialization File...".
int reset_tulo_ini();

// ---- Boot files (boot_files_screen.cpp) -----------------------------------------

// The whole dialogue; afterwards boot_changes_made says what reached the
// boot files (boot_change_path: the destination is on the PATH).
void boot_files_screen();
// "   - Remove " and the first `shown` findings: "A.", "A and B.", "A, B,
// and C."; with `others`, "others" is the last item: "A, B, and others.".
std::string boot_remove_sentence(const std::vector<std::string>& findings,
                                 std::size_t shown = static_cast<std::size_t>(-1), bool others = false);
