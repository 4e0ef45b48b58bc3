// The install log: short lines kept during the run, written to INSTALL.LOG
// at its end when /LOG asked for it.
#pragma once

#include <cstdarg>
#include <string>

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
