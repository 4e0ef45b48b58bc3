// BOOTMEND's routines: find the SETVER program that CONFIG.SYS loads or the
// one DOS ships, add it to CONFIG.SYS, set its table entries, and write the
// status file that install reads.
#pragma once

#include <string>

// The program path of one CONFIG.SYS line that loads SETVER, in upper case
// and ending in SETVER.EXE; empty when the line does not load it.
std::string setver_path_of_line(std::string line);

// The SETVER path of the first line of the boot file that loads SETVER, or
// null. The text stays in the one SETVER path buffer.
const char* find_setver_line(const char* boot_file);

// "C:\DOS\SETVER.EXE" when that file exists, else null.
const char* find_setver_program();

// Adds the remark and the DEVICE= line for the SETVER path where DOS stops
// reading C:\CONFIG.SYS (its end or its first Ctrl-Z), after backing it up
// as C:\CONFIG.AAA unless a backup is there already. Both are replaced in
// one step each (dos::rewrite_file). 0, or -1 when CONFIG.SYS could not be
// updated or the backup could not be made; CONFIG.SYS is then unchanged.
int add_setver_line(const char* setver_path);

// Runs "SETVER name version" through the command interpreter; the result
// is not looked at.
void set_version_entry(const char* setver_path, const char* entry);

// Replaces the status file with one status text and no line end. 0, or -1
// when it cannot be created.
int write_status(const char* text);
