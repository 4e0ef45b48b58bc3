// System configuration: file and text utilities, the install log, the INI
// model and the runtime INI operations.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dos.h"

constexpr int path_size = 96;  // 95 characters and the terminating zero
constexpr int line_size = 256;  // 255 characters and the terminating zero

// ---- File and text utilities (file_utils.cpp) ------------------------------

// Joins pieces with single backslashes into dest (path_size bytes). A join
// longer than 95 characters leaves dest empty, so that no file is touched
// under a cut name.
char* path_join(char* dest, std::initializer_list<const char*> pieces);
// Appends the strings to dest, which holds dest_size bytes; never overflows.
char* append_strings(char* dest, std::size_t dest_size, std::initializer_list<const char*> strings);
char* strip_trailing_backslash(char* path);
const char* skip_blanks(const char* text);
char* skip_blanks(char* text);
// Reads one line into buffer (line_size bytes): up to 255 characters, the
// line end counted, so a longer line arrives in several calls. Trailing
// spaces are removed. Empty at end of file; a last line without a line end
// arrives together with the end-of-file state, so stop only on an empty
// line at the end.
char* read_line(char* buffer, dos::file* f);
// The one low-level text reader: one physical line of any length, its line
// end removed and nothing else. False at end of file when nothing was read.
// With `keep`, at most that many characters of the line are kept and the
// rest of it is read and dropped, so no line grows without bound.
bool read_physical_line(std::string& line, dos::file* f, std::size_t keep = std::string::npos);
int16_t read_int_line(dos::file* f);
int32_t read_long_line(dos::file* f);
int32_t parse_long(const char* text);  // C library atol rules, overflow wraps
int write_line(const char* text, dos::file* f);
int file_exists(const char* path);  // -1 yes, 0 no
char* find_boot_drive(char* buffer);
// Makes the directory and any missing parents: 0 when it was made; -1 when
// it exists already or cannot be made.
int make_dir_path(const char* path);
int change_dir(const char* path);
int current_drive();
int select_drive(int drive);
// Up to a multiple of unit; UINT32_MAX when that lies beyond 32 bits.
uint32_t round_up(uint32_t value, uint32_t unit);
// Copies the rest of source to target in blocks of copy_block_size bytes,
// then closes target and source.
constexpr std::size_t copy_block_size = 8192;
void copy_stream(dos::file* source, dos::file* target);
// ASCII letter case only, as DOS names and keys compare.
char upper_ascii(char c);
char* upper_case(char* text);  // in place
bool equal_ignoring_case(const char* a, const char* b);
bool starts_with_ignoring_case(const char* text, const char* prefix);
void copy_text(char* dest, std::size_t dest_size, const char* source);  // cuts, always terminates

// ---- Install log (install_log.cpp) ------------------------------------------

constexpr int log_capacity = 200;
constexpr int log_line_length = 79;

void log_enable();
bool log_enabled();
// Items: %s const char*, %u an int whose low 16 bits are printed as a signed
// number, %l an int32_t (cast long or unsigned values to int32_t); any other
// % pair prints nothing and takes no value. A line holds at most 79
// characters: the first item that does not fit ends it.
void log_line(const char* format, ...);
// The formatter of log_line, for any caller holding a va_list.
std::string format_log_line(const char* format, std::va_list values);
void log_flush();
int log_count();
const char* log_entry(int index);
void log_reset();  // for tests: empty and disabled

// ---- INI model (ini_file.cpp) -----------------------------------------------

// The file is TULO.INI in the directory. Lines ahead of the first header
// belong to no section: lookups and walks never see them, ini_save writes
// them back ahead of it. A physical line of any length stays one line.
int ini_load(const char* directory);
// Writes the file back (dos::rewrite_file) when something was set, then
// discards the model. 0, or -1 when it could not be written: the file is
// then as it was and the model stays loaded.
int ini_save();
void ini_discard();
// Copies the value into out (out_size bytes, cut to fit). Null when missing.
char* ini_get_string(char* out, std::size_t out_size, const char* section, const char* key);
int ini_get_bool(const char* section, const char* key);
// The line "key = value" is cut to 255 characters. 0, or -1 when memory ran
// out (the model is then as before).
int ini_set_string(const char* section, const char* key, const char* value);
int ini_set_int(const char* section, const char* key, int16_t value);
int ini_set_bool(const char* section, const char* key, int flag);
// The visitor must not change the model.
using ini_visitor = int (*)(const char* header, const char* line);
int ini_for_each_line(ini_visitor visitor);

// ---- Runtime INI operations (tulo_ini.cpp) ----------------------------------

struct tulo_check_result {
    int16_t standalone = 0;      // -1 or 0
    int16_t kernel_present = 0;  // 1 or 0
    char found_version[path_size] = {};
};
extern tulo_check_result tulo_check;

int check_tulo_ini();
// -1 also when the keys could not be written: TULO.INI is then as it was.
int update_tulo_ini(int continue_setup, int16_t setup_mode, int standalone);
// 1 only when the file was reset.
int check_tulo_drivers();
// TULO.BAK gets the old file, then TULO.INI the default copy (none when
// there is no default copy). 0, or -1 when a write failed: without a backup
// TULO.INI is never replaced.
int reset_tulo_ini();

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

// Code 0 analyses and writes nothing; any other code writes the copies and,
// where the dialogue asks for it, the boot files.
void process_boot_files(uint16_t code);
// The whole dialogue; afterwards boot_changes_made says what reached the
// boot files (boot_change_path: the destination is on the PATH).
void boot_files_screen();
// "   - Remove " and the findings: "A.", "A and B.", "A, B, and C.".
std::string boot_remove_sentence(const std::vector<std::string>& findings);
