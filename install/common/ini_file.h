// The INI model: TULO.INI read into sections of lines, looked up, changed in
// memory and written back whole.
#pragma once

#include <cstddef>
#include <cstdint>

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
