// Paths, text lines, drives and file copies: the small helpers every floor
// uses, and the sizes of the installer's path and line buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/dos.h"

constexpr int path_size = 96;  // 95 characters and the terminating zero
constexpr int line_size = 256;  // 255 characters and the terminating zero

// Joins pieces with single backslashes into dest (path_size bytes). A join
// longer than 95 characters leaves dest empty, so that no file is touched
// under a cut name.
char* path_join(char* dest, std::initializer_list<const char*> pieces);
// What a path made from a list name is for: the entry itself (deleted,
// renamed or replaced, so that a last link is the link) or its content (read
// through a last link).
enum class path_use { entry, content };
// The one way a name from the install description becomes a path: `name`
// joined to `directory` into out (path_size bytes). False, with out empty,
// for an empty name, when the joined path is too long, or when the name would leave the
// directory by its own text (dos::name_stays_inside) or through a link on
// the host (dos::path_stays_inside); then "Unsafe name skipped: NAME" is
// logged when `log_refusal`.
bool path_inside(char* out, const char* directory, const char* name, path_use use, bool log_refusal = true);
// Whether the last component of a DOS path is a host link: a walk never
// goes through one.
bool entry_is_link(const char* path);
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
// The whole file as it is on disk (binary). 0; -1 when it cannot be opened
// or fewer bytes arrived than it holds, so that a short read never passes
// for the file.
int read_whole_file(const char* path, std::string& bytes);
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
