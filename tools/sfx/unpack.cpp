// Unpacking: the entries of the central directory in archive order, read
// with libarchive and written through the platform's tree writer (DEST
// resolved once, its folders kept open, nothing written outside it).
//
// One thread goes through the entries in order and takes their decisions
// (the name, the folder, what is in the way, the drive's room), says each
// progress line and reserves each file. Writers on the other cores, each
// with a libarchive reader of its own over the mapped archive, inflate the
// files and write them meanwhile; the files of one folder go to one writer,
// so that no two wait for each other's folder. A failure that ends the run
// is said last, and files of later entries that a writer finished meanwhile
// are taken away again, so that the result is that of one entry after the
// other.
#include <archive.h>
#include <archive_entry.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/host/paths.h"
#include "platform/host/tree_writer.h"
#include "tools/sfx/archive_file.h"
#include "tools/sfx/end_records.h"
#include "tools/sfx/names.h"
#include "tools/sfx/sfx.h"

namespace sfx {

namespace {

constexpr std::size_t no_entry = std::numeric_limits<std::size_t>::max();
constexpr std::size_t most_writers = 4;
// Files waiting for one writer: at most this many; a sleeping writer is
// woken once a few wait, not for each one.
constexpr std::size_t most_waiting_files = 32;
constexpr std::size_t files_to_wake_for = 4;
// The reader in order says its lines for this many files in one write, then
// hands the files over: each line is out before its file's data.
constexpr std::size_t files_per_write = 16;

// ".EXE" and ".COM" files are programs on DOS; on the host they need the bit.
bool is_program_name(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = host::upper_ascii(name.substr(dot));
    return extension == ".EXE" || extension == ".COM";
}

// The methods this build of libarchive inflates.
bool is_supported_method(std::uint16_t method) {
    return method == 0 || method == 8 || method == 12 || method == 14 || method == 93 || method == 95 ||
           method == 98;
}

// One file to write: which entry, and where.
struct file_job {
    std::size_t index = 0;
    std::string seen;  // its name as lines show it
    int folder = 0;
    std::string name;
    bool fresh = true;  // a new file; else the one there is replaced
    mode_t mode = 0644;
    bool has_time = false;
    struct timespec modified {};
    host::tree_reservation place;  // a new file's
};

// The files waiting for one writer, in archive order.
struct writer_queue {
    std::deque<std::unique_ptr<file_job>> jobs;
    std::condition_variable ready;
    bool sleeping = false;
};

// A file of the run, for taking it away when a failure before it ends the run.
struct made_file {
    std::size_t index;
    int folder;
    std::string name;
};

struct run_state {
    options opts;
    archive_layout layout;
    std::vector<std::size_t> order;  // central entries by local header: libarchive's order
    mapped_file file;
    host::tree_writer tree;
    std::size_t destination_below_root = 0;
    std::uint32_t free_bytes = 0;

    // The reader's alone.
    std::string lines;                               // said, not yet written
    std::vector<std::unique_ptr<file_job>> planned;  // their files, not yet handed over
    std::vector<bool> name_found;
    std::int64_t grown = 0;                         // bytes this run adds to the drive
    std::set<std::pair<int, std::string>> written;  // files this run makes or replaces

    std::mutex tree_lock;  // the reader's decisions and a writer's removal or replacement

    // The files waiting for a writer.
    std::mutex jobs_lock;
    std::vector<writer_queue> queues;     // one a writer; none: the reader writes every file itself
    std::map<int, std::size_t> writer_of;  // folder -> writer
    std::condition_variable room_made;    // for the reader, when it waits for room
    bool reader_waits = false;
    bool no_more_jobs = false;

    std::mutex made_lock;
    std::vector<made_file> made;

    std::mutex failure_lock;
    std::atomic<std::size_t> failed_at{no_entry};  // the first entry whose failure ends the run
    int failure_status = exit_done;
    std::string failure_line;
    std::atomic<bool> warned{false};
};

// The run ends because of entry `index` (unless an earlier one ends it too).
void fail(run_state* run, std::size_t index, int status, const std::string& line) {
    std::lock_guard<std::mutex> hold(run->failure_lock);
    if (index >= run->failed_at.load()) return;
    run->failed_at = index;
    run->failure_status = status;
    run->failure_line = line;
}

bool given_up(const run_state* run, std::size_t index) { return run->failed_at.load() < index; }

// Whether the entry is one of the NAMEs (or there are none); marks it found.
bool is_picked(run_state* run, const std::string& shown) {
    if (run->opts.names.empty()) return true;
    bool picked = false;
    for (std::size_t i = 0; i < run->opts.names.size(); ++i) {
        if (host::equal_ignoring_case(shown_name(run->opts.names[i]), shown)) {
            run->name_found[i] = true;
            picked = true;
        }
    }
    return picked;
}

// A line of the reader in order, written with the next files' lines.
void say_in_order(run_state* run, const std::string& line) {
    run->lines += line;
    run->lines += "\r\n";
}

void refuse(run_state* run, const std::string& seen, const char* why) {
    say_in_order(run, std::string("Refused (") + why + "), not unpacked: " + seen);
    run->warned = true;
}

// The folder a file entry goes to: DEST, or with -d its stored directories
// below DEST, made as needed. -1 when refused, also where a file of this
// run has the folder's name. Under the tree lock.
int folder_for(run_state* run, const std::vector<std::string>& components, std::size_t count) {
    int folder = 0;
    if (!run->opts.directories) return folder;
    for (std::size_t i = 0; i < count && folder >= 0; ++i) {
        if (run->written.count({folder, components[i]})) return -1;
        folder = host::tree_subfolder(&run->tree, folder, components[i], true);
    }
    return folder;
}

// A write that failed with the DOS error `error`: a full drive ends the run.
void write_failed(run_state* run, std::size_t index, const std::string& seen, int error) {
    if (error == dos::error_disk_full) {
        fail(run, index, exit_disk_full, "The destination drive is full: " + seen);
        return;
    }
    say("Cannot write, not unpacked: " + seen);
    run->warned = true;
}

// The reason libarchive gave for an entry it could not read, in plain
// words, and the status it ends the run with.
int unreadable(archive* reader, const central_entry& entry, std::string* why) {
    const char* text = archive_error_string(reader);
    std::string message = text ? text : "";
    if (message.find("Unsupported ZIP compression method") != std::string::npos) {
        *why = method_name(entry.method) + " compression: not supported";
        return exit_bad_archive;
    }
    if (message.find("assphrase") != std::string::npos || message.find("ncrypt") != std::string::npos) {
        *why = "encrypted: not supported";
        return exit_bad_archive;
    }
    if (message.find("Truncated") != std::string::npos || message.find("truncated") != std::string::npos ||
        message.find("Premature end") != std::string::npos) {
        *why = "the archive is truncated";
        return exit_truncated;
    }
    *why = "the archive is damaged" + (message.empty() ? std::string() : " (" + visible(message) + ")");
    return exit_bad_archive;
}

// ---- The writers -------------------------------------------------------------------

void remember_made(run_state* run, const file_job& job) {
    std::lock_guard<std::mutex> hold(run->made_lock);
    run->made.push_back({job.index, job.folder, job.name});
}

// Takes away a file of this run that did not come out whole.
void remove_written(run_state* run, host::tree_file* out) {
    std::lock_guard<std::mutex> hold(run->tree_lock);
    host::tree_remove_file(&run->tree, out);
}

// Reads the entry's data from `reader` (at the job's entry) and writes the
// file; it is complete, or not there, afterwards. On any thread.
void write_file(run_state* run, archive* reader, file_job* job) {
    const central_entry& central = run->layout.entries[run->order[job->index]];
    const struct timespec* modified = job->has_time ? &job->modified : nullptr;
    host::tree_file out;
    if (job->fresh) {
        if (host::tree_make_reserved(&job->place, job->mode, &out) != 0) {
            write_failed(run, job->index, job->seen, dos::last_error());
            return;
        }
        remember_made(run, *job);
    }
    std::string data;  // a replacement is written in one step at the end
    int error = dos::error_none;
    std::string failure;  // the line that ends the run
    int status = exit_bad_archive;
    bool bad_crc = false;
    std::uint64_t total = 0;
    // An empty entry has no data to inflate (an empty LZMA stream is one
    // that libarchive refuses).
    bool empty = central.size == 0 && central.crc == 0;
    while (!empty) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int got = archive_read_data_block(reader, &block, &size, &offset);
        if (got == ARCHIVE_EOF) break;
        if (given_up(run, job->index)) {
            failure = "given up";
            break;
        }
        const char* text = archive_error_string(reader);
        if (got == ARCHIVE_WARN && text && std::strstr(text, "CRC")) {
            bad_crc = true;
            break;
        }
        std::string why;
        if (got != ARCHIVE_OK) status = unreadable(reader, central, &why);
        else if (static_cast<std::uint64_t>(offset) != total || size > central.size - total)
            why = "the archive is damaged (more data than its directory says)";
        if (!why.empty()) {
            failure = "Cannot unpack " + job->seen + ": " + why;
            break;
        }
        total += size;
        if (!job->fresh) {
            data.append(static_cast<const char*>(block), size);
        } else if (host::tree_write(&out, block, size) != 0) {
            error = dos::last_error();
            break;
        }
    }
    if (!bad_crc && failure.empty() && error == dos::error_none && total != central.size)
        failure = "Cannot unpack " + job->seen + ": the archive is damaged (less data than its directory says)";
    bool whole = !bad_crc && failure.empty() && error == dos::error_none;
    if (job->fresh) {
        if (host::tree_close_file(&out, whole ? modified : nullptr) != 0 && whole) {
            error = dos::last_error();
            whole = false;
        }
        if (!whole) remove_written(run, &out);
    } else if (whole) {
        std::lock_guard<std::mutex> hold(run->tree_lock);
        if (host::tree_replace_file(&run->tree, job->folder, job->name, data.data(), data.size(), job->mode,
                                    modified) != 0) {
            error = dos::last_error();
            whole = false;
        }
    }
    if (whole || failure == "given up") return;
    if (bad_crc) {
        say("Bad CRC, file not kept: " + job->seen);
        run->warned = true;
    } else if (!failure.empty()) {
        fail(run, job->index, status, failure);
    } else {
        write_failed(run, job->index, job->seen, error);
    }
}

// Moves a reader forward to entry `index`. 0, or the status (and *why) when
// the entry cannot be read; *reader is freed when nothing more can be read.
int reach_entry(run_state* run, archive** reader, std::size_t* passed, std::size_t index, std::string* why) {
    const central_entry& central = run->layout.entries[run->order[index]];
    while (*reader && *passed <= index) {
        archive_entry* entry = nullptr;
        int got = archive_read_next_header(*reader, &entry);
        ++*passed;
        const char* text = archive_error_string(*reader);
        bool mine = *passed == index + 1;
        if (got == ARCHIVE_OK || (got == ARCHIVE_WARN && !(text && std::strstr(text, "Inconsistent")))) continue;
        // Another writer's entry, or one of no file: the reader in order says what is wrong with it.
        if (!mine && got != ARCHIVE_EOF && got != ARCHIVE_FATAL) continue;
        int status = exit_bad_archive;
        if (got == ARCHIVE_EOF) *why = "the archive is damaged (its entry cannot be found)";
        else status = unreadable(*reader, central, why);
        if (got == ARCHIVE_EOF || got == ARCHIVE_FATAL) {
            archive_read_free(*reader);
            *reader = nullptr;
        }
        return status;
    }
    if (!*reader) {
        if (why->empty()) *why = "the archive is damaged (an entry before it cannot be read)";
        return exit_bad_archive;
    }
    return exit_done;
}

void write_files(run_state* run, std::size_t writer) {
    writer_queue& queue = run->queues[writer];
    byte_range range{run->file.data + run->layout.start, run->layout.end - run->layout.start, 0};
    std::string why;
    archive* reader = open_range_reader(&range, &why);
    if (!reader) why = "the archive is damaged (" + visible(why) + ")";
    std::size_t passed = 0;  // headers the reader has read
    std::unique_lock<std::mutex> hold(run->jobs_lock);
    for (;;) {
        while (queue.jobs.empty()) {
            if (run->no_more_jobs) {
                if (reader) archive_read_free(reader);
                return;
            }
            queue.sleeping = true;
            queue.ready.wait(hold);
            queue.sleeping = false;
        }
        std::unique_ptr<file_job> job = std::move(queue.jobs.front());
        queue.jobs.pop_front();
        // The reader in order, once it waits, goes on when half the files are written.
        if (run->reader_waits && queue.jobs.size() <= most_waiting_files / 2) {
            run->reader_waits = false;
            run->room_made.notify_one();
        }
        hold.unlock();
        // A file after the entry that ended the run is never made.
        if (!given_up(run, job->index)) {
            std::string reason = reader ? "" : why;
            int status = reach_entry(run, &reader, &passed, job->index, &reason);
            if (status == exit_done) write_file(run, reader, job.get());
            else fail(run, job->index, status, "Cannot unpack " + job->seen + ": " + reason);
        }
        hold.lock();
    }
}

// Hands a file to the writer of its folder (the least busy one for a folder
// not seen yet), waiting while too many wait there already.
void hand_over(run_state* run, std::unique_ptr<file_job> job) {
    std::unique_lock<std::mutex> hold(run->jobs_lock);
    auto known = run->writer_of.find(job->folder);
    std::size_t writer = 0;
    if (known != run->writer_of.end()) {
        writer = known->second;
    } else {
        for (std::size_t i = 1; i < run->queues.size(); ++i)
            if (run->queues[i].jobs.size() < run->queues[writer].jobs.size()) writer = i;
        run->writer_of[job->folder] = writer;
    }
    writer_queue& queue = run->queues[writer];
    while (queue.jobs.size() >= most_waiting_files) {
        run->reader_waits = true;
        queue.ready.notify_one();
        run->room_made.wait(hold);
    }
    queue.jobs.push_back(std::move(job));
    if (queue.sleeping && queue.jobs.size() >= files_to_wake_for) queue.ready.notify_one();
}

// ---- The reader ----------------------------------------------------------------------

// The decisions of one file entry: false when nothing is to be written
// (refused, a directory, not picked, or the run ends here).
bool plan_entry(run_state* run, std::size_t index, archive_entry* entry, file_job* job) {
    const central_entry& central = run->layout.entries[run->order[index]];
    std::string shown = shown_name(central.name);
    std::string seen = visible(shown);
    mode_t type = archive_entry_filetype(entry);
    bool directory = type == AE_IFDIR || (!central.name.empty() && (central.name.back() == '/' ||
                                                                     central.name.back() == '\\'));
    if (shown.empty() && directory) return false;  // "./": the destination itself
    if (!is_picked(run, shown)) return false;

    std::vector<std::string> components;
    if (archive_entry_hardlink(entry) || type == AE_IFLNK) {
        refuse(run, seen, "a link");
        return false;
    }
    switch (dos_components(shown, &components)) {
    case name_verdict::not_dos: refuse(run, seen, "not a DOS name below the destination"); return false;
    case name_verdict::device: refuse(run, seen, "a DOS device name"); return false;
    case name_verdict::dos_name: break;
    }
    // Checked before any folder of it is made.
    std::size_t kept = run->opts.directories ? components.size() : 1;
    if (length_below_root(run->destination_below_root, components, kept) > dos::path_limit_below_root) {
        refuse(run, seen, "a path longer than DOS allows");
        return false;
    }
    std::lock_guard<std::mutex> tree_hold(run->tree_lock);
    if (directory) {
        if (run->opts.directories && folder_for(run, components, components.size()) < 0)
            refuse(run, seen, "its folder leads out of the destination");
        return false;
    }
    if (type != AE_IFREG) {
        refuse(run, seen, "not a plain file");
        return false;
    }
    if ((central.flags & (flag_encrypted | flag_strong_encryption)) != 0 || central.aes) {
        fail(run, index, exit_bad_archive, "Cannot unpack " + seen + ": encrypted: not supported");
        return false;
    }
    if (!is_supported_method(central.method)) {
        fail(run, index, exit_bad_archive,
             "Cannot unpack " + seen + ": " + method_name(central.method) + " compression: not supported");
        return false;
    }
    int folder = folder_for(run, components, components.size() - 1);
    if (folder < 0) {
        refuse(run, seen, "its folder leads out of the destination");
        return false;
    }
    // A folder renamed away or swapped for a link since it was opened.
    if (!host::tree_folder_in_place(&run->tree, folder)) {
        refuse(run, seen, "its path leads out of the destination");
        return false;
    }
    const std::string& name = components.back();
    if (run->written.count({folder, name})) {
        refuse(run, seen, "another entry of that name came before it");
        return false;
    }
    host::tree_entry there = host::tree_look_up(&run->tree, folder, name);
    job->fresh = there.kind == host::tree_entry_kind::missing;
    if (!job->fresh) {
        if (!run->opts.replace) {
            say_in_order(run, "Existing file not replaced (no -o): " + seen);
            return false;
        }
        if (there.kind != host::tree_entry_kind::file) {
            refuse(run, seen, "a directory or link of that name is in the way");
            return false;
        }
    }

    // The progress line comes before the data is written.
    say_in_order(run, std::string(central.method == 0 ? " Extracting" : "  Inflating") + ": " + seen);
    // No drive of 32-bit free bytes takes a terabyte; nor does the sum overflow.
    bool too_big = central.size > std::uint64_t{1} << 40;
    std::int64_t growth = too_big ? 0 : static_cast<std::int64_t>(central.size) - there.size;
    if (too_big || run->grown + growth > static_cast<std::int64_t>(run->free_bytes)) {
        fail(run, index, exit_disk_full, "The destination drive is full: " + seen);
        return false;
    }
    job->mode = is_program_name(name) ? 0755 : 0644;
    if (job->fresh && host::tree_reserve_file(&run->tree, folder, name, &job->place) != 0) {
        if (dos::last_error() == dos::error_disk_full) {
            fail(run, index, exit_disk_full, "The destination drive is full: " + seen);
        } else {
            say_in_order(run, "Cannot write, not unpacked: " + seen);
            run->warned = true;
        }
        return false;
    }
    run->grown += growth;
    run->written.insert({folder, name});
    job->index = index;
    job->folder = folder;
    job->name = name;
    job->seen = seen;
    if (archive_entry_mtime_is_set(entry)) {
        job->has_time = true;
        job->modified.tv_sec = archive_entry_mtime(entry);
        job->modified.tv_nsec = archive_entry_mtime_nsec(entry);
    }
    return true;
}

// The lines said so far, then their files to the writers.
void write_lines_and_files(run_state* run) {
    if (!run->lines.empty()) say_lines(run->lines);
    run->lines.clear();
    for (std::unique_ptr<file_job>& job : run->planned) hand_over(run, std::move(job));
    run->planned.clear();
}

// The reader in order: every entry's decisions and line, until the last or
// a failure that ends the run. Without writers it writes each file too.
void read_entries(run_state* run) {
    byte_range range{run->file.data + run->layout.start, run->layout.end - run->layout.start, 0};
    std::string why;
    archive* reader = open_range_reader(&range, &why);
    if (!reader) {
        if (!run->order.empty())
            fail(run, 0, exit_bad_archive,
                 "Cannot unpack " + visible(shown_name(run->layout.entries[run->order[0]].name)) +
                     ": the archive is damaged (" + visible(why) + ")");
        return;
    }
    for (std::size_t index = 0; index < run->order.size() && !given_up(run, index); ++index) {
        const central_entry& central = run->layout.entries[run->order[index]];
        std::string seen = visible(shown_name(central.name));
        archive_entry* entry = nullptr;
        int got = archive_read_next_header(reader, &entry);
        const char* text = archive_error_string(reader);
        int status = exit_done;
        if (got == ARCHIVE_EOF) {
            status = exit_bad_archive;
            why = "the archive is damaged (its entry cannot be found)";
        } else if (got < ARCHIVE_WARN || (got == ARCHIVE_WARN && text && std::strstr(text, "Inconsistent"))) {
            status = unreadable(reader, central, &why);
        } else if (archive_entry_size_is_set(entry) && archive_entry_filetype(entry) == AE_IFREG &&
                   static_cast<std::uint64_t>(archive_entry_size(entry)) != central.size) {
            status = exit_bad_archive;
            why = "the archive is damaged (its sizes differ from its directory's)";
        }
        if (status != exit_done) {
            fail(run, index, status, "Cannot unpack " + seen + ": " + why);
            break;
        }
        auto job = std::make_unique<file_job>();
        if (!plan_entry(run, index, entry, job.get())) continue;
        if (run->queues.empty()) {
            write_lines_and_files(run);
            write_file(run, reader, job.get());
            continue;
        }
        run->planned.push_back(std::move(job));
        if (run->planned.size() >= files_per_write) write_lines_and_files(run);
    }
    write_lines_and_files(run);
    archive_read_free(reader);
}

// Files of entries after the one that ended the run, finished by a writer
// meanwhile, are taken away: the run leaves what one entry after the other
// would have left.
void take_back_later_files(run_state* run) {
    std::size_t failed = run->failed_at.load();
    for (auto made = run->made.rbegin(); made != run->made.rend(); ++made) {
        if (made->index <= failed) continue;
        host::tree_file file;
        file.folder = made->folder;
        file.entry = made->name;
        host::tree_remove_file(&run->tree, &file);
    }
}

// The central entries in the order of their local headers; two entries that
// share one local header make the archive damaged.
bool order_entries(run_state* run, std::string* why) {
    const std::vector<central_entry>& entries = run->layout.entries;
    run->order.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) run->order[i] = i;
    std::stable_sort(run->order.begin(), run->order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].local_offset < entries[b].local_offset;
    });
    for (std::size_t i = 1; i < run->order.size(); ++i) {
        const central_entry& before = entries[run->order[i - 1]];
        const central_entry& after = entries[run->order[i]];
        if (before.local_offset == after.local_offset) {
            *why = visible(shown_name(before.name)) + " and " + visible(shown_name(after.name)) +
                   " share one file's data";
            return false;
        }
    }
    return true;
}

// The cores this process may run on: a CPU set or a container often allows
// fewer than the machine has.
unsigned usable_cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::thread::hardware_concurrency();
}

int unpack(run_state* run) {
    std::string why;
    switch (find_archive(run->file.data, run->file.size, &run->layout, &why)) {
    case layout_result::found: break;
    case layout_result::no_archive: say("No archive is attached to this program."); return exit_bad_archive;
    case layout_result::truncated: say("Unexpected end of the archive: it is truncated."); return exit_truncated;
    case layout_result::damaged:
        say(why.empty() ? "The archive is damaged." : "The archive is damaged: " + why + ".");
        return exit_bad_archive;
    }
    if (!order_entries(run, &why)) {
        say("The archive is damaged: " + why + ".");
        return exit_bad_archive;
    }

    // The reader in order on this thread, writers beside it. A writer waits
    // on the file system most of its time, so even two cores keep two
    // writers and the reader busy; one core does best alone.
    unsigned cores = usable_cores();
    std::size_t writers = std::min<std::size_t>(cores > 1 ? cores : 0, most_writers);
    run->queues = std::vector<writer_queue>(writers);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < writers; ++i) threads.emplace_back(write_files, run, i);
    read_entries(run);
    {
        std::lock_guard<std::mutex> hold(run->jobs_lock);
        run->no_more_jobs = true;
    }
    for (writer_queue& queue : run->queues) queue.ready.notify_all();
    for (std::thread& thread : threads) thread.join();

    if (run->failed_at.load() != no_entry) {
        take_back_later_files(run);
        say(run->failure_line);
        return run->failure_status;
    }
    bool any_found = run->opts.names.empty();
    for (std::size_t i = 0; i < run->opts.names.size(); ++i) {
        if (run->name_found[i]) any_found = true;
        else say("Not in the archive: " + visible(run->opts.names[i]));
    }
    if (!any_found) return exit_no_name_found;
    return run->warned ? exit_warning : exit_done;
}

}  // namespace

int unpack_archive(const options& opts, const std::string& archive_file) {
    run_state run;
    run.opts = opts;
    if (host::open_tree(run.opts.destination.c_str(), &run.tree) != 0) {
        say("The destination is no directory: " + visible(run.opts.destination));
        return exit_bad_parameters;
    }
    // "C:\DEST" holds 4 characters below the root, "C:\" none.
    const std::string& destination = run.tree.folders[0].dos;
    run.destination_below_root = destination.size() > 3 ? destination.size() - 3 : 0;
    run.name_found.assign(run.opts.names.size(), false);
    run.free_bytes = dos::free_bytes(run.tree.drive);
    if (map_archive_file(archive_file, &run.file) != 0) {
        say("No archive is attached to this program.");
        return exit_bad_archive;
    }
    return unpack(&run);
}

}  // namespace sfx
