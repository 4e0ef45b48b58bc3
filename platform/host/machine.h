// The DOS machine that the host plays: its drives and their host folders, the
// media of the floppy drives, and its system facts. Internal to the platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class display_kind { colour, mono, bw, mono_vga };

struct drive_info {
    bool present = false;
    // Absolute host paths, one for a hard drive: a folder, an image file
    // (a diskette or disk image), or a path where nothing is now (a drive
    // without its diskette).
    std::vector<std::string> media;
    int inserted = 0;                // index into media
    bool has_free_cap = false;
    std::uint64_t free_cap = 0;
    std::string current_directory = "\\";  // DOS form below the root, e.g. "\DOS"
};

struct machine {
    int dos_major = 6;
    int dos_minor = 22;
    int floppies = 1;
    display_kind display = display_kind::colour;
    drive_info drives[26];
    int current_drive = 2;
    // [machine] dosbox: the DOSBox program for DOS programs, a host path
    // (absolute) or a name looked up on PATH; empty: dosbox on the PATH.
    std::string dosbox;
    std::string profile_path;  // absolute; empty when the machine came from text
    std::string profile_text;  // the text and its folder, when it came from text
    std::string profile_base;
};

machine& the_machine();

// Loads a profile file. 0, or -1 with "FILE:LINE: what is wrong" in error.
int load_machine_file(const char* path, std::string* error);
// Loads the machine a parent program handed down through the environment,
// if any. 0 when there was one, -1 otherwise: error empty when nothing was
// handed down, else the reason the handed-down machine could not be loaded.
int load_inherited_machine(std::string* error);
// The environment entries that hand this machine (profile, media, current
// drive and directories) down to a child program.
std::vector<std::string> child_environment();
// True for a NAME=VALUE entry that belongs to the hand-down, so that a stale
// one from our own parent is not passed on.
bool is_hand_down_entry(const std::string& entry);
// The entry that tells a child the DOS path it was started as.
std::string program_path_entry(const std::string& dos_path);
// What the inserted medium of a drive is now, looked at on the host each
// time, so that a medium taken away or put back during the run counts.
enum class medium_kind { absent, folder, image };
medium_kind inserted_medium_kind(int drive);
// The host path of a drive's inserted medium, whatever is there; empty when
// the drive does not exist.
std::string inserted_medium(int drive);
// The host folder of a drive's root: the inserted medium when it is a
// folder, else empty.
std::string drive_root_folder(int drive);
// The DOS path of a host path: mapped onto the drive that holds it, else
// the same file name in the root of the current drive.
std::string dos_path_of_host(const std::string& host_path);
// The host folder of the current directory of the current drive.
std::string current_host_folder();
// The program's own DOS path: the one a parent handed down (taken out of the
// environment, so that its own children do not see it), else the DOS path of
// the running executable; one outside every drive is `dos_name` (when
// given) in the current directory, as a program typed at the prompt.
std::string own_dos_path(const char* argv0, const char* dos_name = nullptr);

// The DOS error that dos::last_error() reports.
void set_last_error(int code);
// The DOS error for a host error number (errno).
int dos_error_of_errno(int number);

}  // namespace host
