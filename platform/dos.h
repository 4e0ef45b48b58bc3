// DOS services: files, directories, drives, system facts and child programs.
// Paths are DOS paths (C:\DIR\FILE.EXT, A:FILE, DIR\FILE relative to the
// current directory of a drive). Every call that fails sets last_error().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dos {

// DOS extended error numbers.
enum error_code : int {
    error_none = 0,
    error_file_not_found = 2,
    error_path_not_found = 3,
    error_too_many_open_files = 4,
    error_access_denied = 5,
    error_invalid_handle = 6,
    error_invalid_drive = 15,
    error_current_directory = 16,
    error_no_more_files = 18,
    error_write_protect = 19,
    error_not_ready = 21,
    error_unknown_media = 26,     // a diskette DOS cannot read
    error_sector_not_found = 27,  // a damaged diskette
    error_disk_full = 39,
    error_file_exists = 80,
};

int last_error();

// ---- Files ---------------------------------------------------------------

struct file;

// Opens like the C library's fopen: "r", "w", "a", "r+", "w+", "a+", with "b"
// for binary and "t" (the default) for DOS text mode. Text mode turns CR LF
// into LF on reading, ends the file at a Ctrl-Z, and writes LF as CR LF.
// New files are created with an upper-case name. Null on failure.
file* open_file(const char* path, const char* mode);
int close_file(file* f);  // 0 or -1

// Next character (0..255), or -1 at the end of the file.
int read_char(file* f);
std::size_t read_bytes(file* f, void* buffer, std::size_t count);
std::size_t write_bytes(file* f, const void* data, std::size_t count);
int write_text(file* f, const char* text);  // 0 or -1
// origin: 0 start, 1 current position, 2 end. Returns the new position or -1.
long seek_file(file* f, long offset, int origin);
// True once a read met the end of the file (or a Ctrl-Z in text mode).
bool at_end(file* f);

struct file_closer {
    void operator()(file* f) const { close_file(f); }
};
using unique_file = std::unique_ptr<file, file_closer>;

// Replaces a file's whole content in one step, the way editors save: a
// temporary file beside it, every write and the close checked, flushed to the
// disk, then one rename over the old name. On any failure the old file (or
// its absence) is untouched, no temporary is left, and -1 is returned with
// last_error() set; 0 on success. Text callers write CR LF themselves.
int rewrite_file(const char* path, const void* data, std::size_t size);

// One file of rewrite_files; `error` is set to the DOS error that stopped
// its rewrite, or to 0.
struct rewrite_request {
    const char* path;
    const void* data;
    std::size_t size;
    int error = 0;
};
// Rewrites each file as rewrite_file does, with the same guarantee for each,
// but waits for the disk once for all of them: for files that belong
// together, such as the marker files of an installation. 0 when every one
// was rewritten, else -1 with last_error() that of the last one that failed.
int rewrite_files(rewrite_request* requests, std::size_t count);

// A link is removed as a link, also one that points to a directory, out of
// the drive or to nothing.
int delete_file(const char* path);
// Fails with error_access_denied when `to` exists, error_file_not_found when
// `from` does not.
int rename_file(const char* from, const char* to);
// Puts the file `from` in the place of the file `to` with one rename over
// it: afterwards `to` holds what `from` held and `from` is gone, and on any
// failure both are as they were. As rename_file when `to` does not exist; a
// directory, a read-only file or `from` itself as `to` is refused with
// error_access_denied.
int replace_file(const char* from, const char* to);

enum attribute : unsigned {
    attr_read_only = 0x01,
    attr_hidden = 0x02,
    attr_system = 0x04,
    attr_volume = 0x08,
    attr_directory = 0x10,
    attr_archive = 0x20,
};
int get_attributes(const char* path, unsigned* attributes);
int set_attributes(const char* path, unsigned attributes);

// Directory search. The pattern's last component may hold DOS wildcards
// (* and ?). Normal files are always found; hidden, system and directory
// entries only when their bits are in the mask.
struct find_data {
    char name[13];  // 8.3 name as DOS shows it, upper case
    unsigned attributes;
    std::uint32_t size;
    // A host symbolic link (its attributes are those of what it points to,
    // or of an empty file when it leads nowhere the drive can follow):
    // delete_file removes the link itself, never what it points to.
    bool is_link = false;
    // search state, owned by the platform
    std::vector<std::string> pending;
    std::string directory;
    unsigned mask = 0;
    // On a diskette image: the attributes and size of each pending name.
    bool on_image = false;
    std::vector<std::pair<unsigned, std::uint32_t>> pending_facts;
};
// Not a DOS attribute: with this bit in the mask a search also delivers the
// links that the drive hides (out of the drive, to nothing, round in a
// loop), so that a walk can delete them as links.
constexpr unsigned find_hidden_links = 0x100;
int find_first(const char* pattern, unsigned attribute_mask, find_data* data);
int find_next(find_data* data);  // 0, or -1 with error_no_more_files

// ---- Names ---------------------------------------------------------------------

// A DOS path holds at most this many characters below the root of its drive:
// its names and the backslashes between them ("DIR\FILE.EXT" of C:\DIR\FILE.EXT).
constexpr std::size_t path_limit_below_root = 64;

// ---- Directories and drives ------------------------------------------------

int make_directory(const char* path);
int remove_directory(const char* path);
// Changes the current directory of the path's drive (not the current drive).
int change_directory(const char* path);
// The current directory of a drive (0 = A:) with drive and root, e.g.
// "C:\DIR" or "A:\". -1 when the drive does not exist or size is too small.
int get_current_directory(int drive, char* out, std::size_t size);

int current_drive();          // 0 = A:
int select_drive(int drive);  // number of logical drives; a missing drive leaves the current one
// Free bytes of a drive (0 = A:) as DOS reports them: at most 2 GiB less
// one byte, however much more there is; 0 when it cannot tell.
constexpr std::uint32_t most_free_bytes = 0x7FFFFFFF;
std::uint32_t free_bytes(int drive);

// ---- Names inside a folder -------------------------------------------------

// A DOS device name: CON, PRN, AUX, NUL, COM1 to COM4, LPT1 to LPT3 or
// CLOCK$, in any case, with or without an extension. DOS opens the device
// whatever folder the name stands in.
bool is_device_name(std::string_view component);
// The one rule for a name that an install description or an archive gives
// relative to a folder: true when it stays inside that folder. False for an
// empty name, a drive, a leading separator, an empty, "." or ".." component
// (\ and / both separate) or a device name as any component. Wildcards pass.
bool name_stays_inside(std::string_view name);
// Whether what the DOS path names lies inside the DOS directory `folder` on
// the host: the folder that holds its last entry is `folder` or below it,
// links followed, and, with `through_last_link`, so is what that entry
// leads to when it is a link the drive can follow (for a read or a write
// through it; a delete or a rename acts on the link itself). A path with a
// folder on the way missing reaches nothing and counts as inside; false
// when `folder` is no directory.
bool path_stays_inside(const char* path, const char* folder, bool through_last_link);
// Whether two DOS paths lead to one and the same file or directory (names
// in other case, links followed): a rename of one onto the other would
// change nothing.
bool same_file(const char* a, const char* b);

// ---- System facts ----------------------------------------------------------

struct version_number {
    int major;
    int minor;
};
version_number dos_version();

// ---- Child programs --------------------------------------------------------

struct child_result {
    int exit_code;    // low byte of the child's exit status
    int termination;  // 0 normal, 1 Ctrl-C, 2 critical error, 3 resident
};

// Runs a program and waits for it. `args` is the whole argument vector; its
// first element is what the child sees as its own path. Returns 0 with the
// result filled, or -1 with *error_number set to the C library's error number
// when the program cannot be started.
int run_program(const char* path, const std::vector<std::string>& args, child_result* result,
                int* error_number);

// As run_program, with the child's standard output delivered to `on_output`
// in order and in blocks (standard error is left alone): while the child
// runs, what it wrote since the last block at most once per frame (1/60 s),
// so that its writes wake nobody; the rest at once when it ends.
int run_program_captured(const char* path, const std::vector<std::string>& args,
                         const std::function<void(const char* data, std::size_t size)>& on_output,
                         child_result* result, int* error_number);

// Replaces the running program by another. Returns -1 only when it cannot.
int replace_program(const char* path, const std::vector<std::string>& args);

// The command interpreter: runs one command line and waits. The line is split
// into words; COPY is built in, "> nul" (or ">nul") discards the output, and
// any other program is started directly with its words as arguments, never
// through a shell. Returns the exit code, or -1 when nothing could be run.
int run_command_line(const char* line);

}  // namespace dos
