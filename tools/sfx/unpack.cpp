// Unpacking: the entries of the central directory in archive order, each
// read with libarchive and written through the platform's tree writer (DEST
// resolved once, its folders kept open, nothing written outside it).
//
// Several workers unpack at once, each with a reader of its own over the
// mapped archive. An entry's decisions (its name, its folder, what is in the
// way, the drive's room) and its progress line are taken in archive order
// through one turn that passes from entry to entry; inflating and writing
// its data then overlap with the next entries. A failure that ends the run
// is said last, and files of later entries that a worker finished meanwhile
// are taken away again, so that the result is that of one entry after the
// other.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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
constexpr std::size_t most_workers = 8;

// ".EXE" and ".COM" files are programs on DOS; on the host they need the bit.
bool is_program_name(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = host::upper_ascii(name.substr(dot));
    return extension == ".EXE" || extension == ".COM";
}

// The methods this build of libarchive inflates.
bool is_supported_method(std::uint16_t method) {
    return method == 0 || method == 8 || method == 12 || method == 14 || method == 95 || method == 98;
}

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

    // Taken in turn (see the top of this file).
    std::vector<bool> name_found;
    std::int64_t grown = 0;                         // bytes this run adds to the drive
    std::set<std::pair<int, std::string>> written;  // files this run made or replaced
    std::vector<made_file> made;

    std::mutex tree_lock;  // every call of the tree writer that touches its folders
    std::mutex turn_lock;
    std::condition_variable turn_moved;
    std::size_t turn = 0;
    std::atomic<std::size_t> next_entry{0};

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

// Entry `index`'s turn: waits for it, and passes it on once.
struct turn_of_entry {
    run_state* run;
    std::size_t index;
    bool passed = false;

    turn_of_entry(run_state* r, std::size_t i) : run(r), index(i) {
        std::unique_lock<std::mutex> hold(run->turn_lock);
        run->turn_moved.wait(hold, [&] { return run->turn == index; });
    }
    void pass() {
        if (passed) return;
        passed = true;
        {
            std::lock_guard<std::mutex> hold(run->turn_lock);
            run->turn = index + 1;
        }
        run->turn_moved.notify_all();
    }
    ~turn_of_entry() { pass(); }
    turn_of_entry(const turn_of_entry&) = delete;
    turn_of_entry& operator=(const turn_of_entry&) = delete;
};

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

void refuse(run_state* run, const std::string& seen, const char* why) {
    say(std::string("Refused (") + why + "), not unpacked: " + seen);
    run->warned = true;
}

// The folder a file entry goes to: DEST, or with -d its stored directories
// below DEST, made as needed. -1 when refused. Under the tree lock.
int folder_for(run_state* run, const std::vector<std::string>& components, std::size_t count) {
    int folder = 0;
    if (!run->opts.directories) return folder;
    for (std::size_t i = 0; i < count && folder >= 0; ++i)
        folder = host::tree_subfolder(&run->tree, folder, components[i], true);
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

// What the turn of a file entry decided.
struct file_plan {
    bool write = false;  // else nothing more to do
    bool fresh = true;   // a new file; else the one there is replaced
    int folder = 0;
    std::string name;
    std::string seen;  // the name as lines show it
    mode_t mode = 0644;
    host::tree_file out;
};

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

// The decisions of one entry, in its turn. False when nothing is to be
// written (refused, a directory, not picked, or the run ends here).
bool plan_entry(run_state* run, std::size_t index, archive_entry* entry, file_plan* plan) {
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
    plan->fresh = there.kind == host::tree_entry_kind::missing;
    if (!plan->fresh) {
        if (!run->opts.replace) {
            say("Existing file not replaced (no -o): " + seen);
            return false;
        }
        if (there.kind != host::tree_entry_kind::file) {
            refuse(run, seen, "a directory or link of that name is in the way");
            return false;
        }
    }

    // The progress line comes before the data is written.
    say(std::string(central.method == 0 ? " Extracting" : "  Inflating") + ": " + seen);
    // No drive of 32-bit free bytes takes a terabyte; nor does the sum overflow.
    bool too_big = central.size > std::uint64_t{1} << 40;
    std::int64_t growth = too_big ? 0 : static_cast<std::int64_t>(central.size) - there.size;
    if (too_big || run->grown + growth > static_cast<std::int64_t>(run->free_bytes)) {
        fail(run, index, exit_disk_full, "The destination drive is full: " + seen);
        return false;
    }
    plan->mode = is_program_name(name) ? 0755 : 0644;
    if (plan->fresh && host::tree_create_file(&run->tree, folder, name, plan->mode, &plan->out) != 0) {
        write_failed(run, index, seen, dos::last_error());
        return false;
    }
    run->grown += growth;
    run->written.insert({folder, name});
    if (plan->fresh) run->made.push_back({index, folder, name});
    plan->write = true;
    plan->folder = folder;
    plan->name = name;
    plan->seen = seen;
    return true;
}

// Reads the entry's data and writes it as planned; the file is complete, or
// not there, afterwards.
void write_entry(run_state* run, std::size_t index, archive* reader, archive_entry* entry, file_plan* plan) {
    const central_entry& central = run->layout.entries[run->order[index]];
    struct timespec stored_time {};
    const struct timespec* modified = nullptr;
    if (archive_entry_mtime_is_set(entry)) {
        stored_time.tv_sec = archive_entry_mtime(entry);
        stored_time.tv_nsec = archive_entry_mtime_nsec(entry);
        modified = &stored_time;
    }
    enum class outcome { done, bad_crc, write_error, ended, given_up } result = outcome::done;
    int error = dos::error_none;
    std::string data;  // a replacement is written in one step at the end
    std::uint64_t total = 0;
    // An empty entry has no data to inflate (an empty LZMA stream is one
    // that libarchive refuses).
    bool empty = central.size == 0 && central.crc == 0;
    while (!empty && result == outcome::done) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int got = archive_read_data_block(reader, &block, &size, &offset);
        if (got == ARCHIVE_EOF) break;
        if (given_up(run, index)) {
            result = outcome::given_up;
            break;
        }
        if (got == ARCHIVE_WARN) {
            const char* text = archive_error_string(reader);
            if (text && std::strstr(text, "CRC")) {
                result = outcome::bad_crc;
                break;
            }
        }
        std::string why;
        if (got != ARCHIVE_OK) {
            int status = unreadable(reader, central, &why);
            fail(run, index, status, "Cannot unpack " + plan->seen + ": " + why);
            result = outcome::ended;
            break;
        }
        if (static_cast<std::uint64_t>(offset) != total || size > central.size - total) {
            fail(run, index, exit_bad_archive,
                 "Cannot unpack " + plan->seen + ": the archive is damaged (more data than its directory says)");
            result = outcome::ended;
            break;
        }
        total += size;
        if (plan->fresh) {
            if (host::tree_write(&plan->out, block, size) != 0) {
                error = dos::last_error();
                result = outcome::write_error;
            }
        } else {
            data.append(static_cast<const char*>(block), size);
        }
    }
    if (result == outcome::done && total != central.size) {
        fail(run, index, exit_bad_archive,
             "Cannot unpack " + plan->seen + ": the archive is damaged (less data than its directory says)");
        result = outcome::ended;
    }
    if (plan->fresh) {
        if (host::tree_close_file(&plan->out, result == outcome::done ? modified : nullptr) != 0 &&
            result == outcome::done) {
            error = dos::last_error();
            result = outcome::write_error;
        }
        if (result != outcome::done) {
            std::lock_guard<std::mutex> hold(run->tree_lock);
            host::tree_remove_file(&run->tree, &plan->out);
        }
    } else if (result == outcome::done) {
        std::lock_guard<std::mutex> hold(run->tree_lock);
        if (host::tree_replace_file(&run->tree, plan->folder, plan->name, data.data(), data.size(), plan->mode,
                                    modified) != 0) {
            error = dos::last_error();
            result = outcome::write_error;
        }
    }
    switch (result) {
    case outcome::bad_crc:
        say("Bad CRC, file not kept: " + plan->seen);
        run->warned = true;
        break;
    case outcome::write_error: write_failed(run, index, plan->seen, error); break;
    case outcome::done:
    case outcome::ended:
    case outcome::given_up: break;
    }
}

// One worker: takes the next entry, moves its reader there, takes the
// entry's turn, writes its data; until none is left or the run ends.
void work(run_state* run) {
    byte_range range{run->file.data + run->layout.start, run->layout.end - run->layout.start, 0};
    archive* reader = nullptr;
    std::string reader_failure;  // once a reader is lost, why
    std::size_t passed = 0;      // headers this reader has read
    for (;;) {
        std::size_t index = run->next_entry++;
        if (index >= run->order.size()) break;
        const central_entry& central = run->layout.entries[run->order[index]];
        archive_entry* entry = nullptr;
        if (!reader && reader_failure.empty()) {
            reader = open_range_reader(&range, &reader_failure);
            if (!reader) reader_failure = "the archive is damaged (" + visible(reader_failure) + ")";
        }
        int status = exit_done;
        std::string why = reader_failure;
        while (reader && passed <= index) {
            int got = archive_read_next_header(reader, &entry);
            ++passed;
            if (got == ARCHIVE_OK) continue;
            const char* text = archive_error_string(reader);
            if (got == ARCHIVE_WARN && !(text && std::strstr(text, "Inconsistent"))) continue;
            if (passed <= index && got != ARCHIVE_EOF && got != ARCHIVE_FATAL) continue;  // another worker's entry
            if (got == ARCHIVE_EOF) {
                why = "the archive is damaged (its entry cannot be found)";
                status = exit_bad_archive;
            } else {
                status = unreadable(reader, central, &why);
            }
            if (got == ARCHIVE_EOF || got == ARCHIVE_FATAL) {
                reader_failure = why;
                archive_read_free(reader);
                reader = nullptr;
            }
            entry = nullptr;
            break;
        }
        if (!entry && status == exit_done) status = exit_bad_archive;
        if (entry && archive_entry_size_is_set(entry) &&
            static_cast<std::uint64_t>(archive_entry_size(entry)) != central.size &&
            archive_entry_filetype(entry) == AE_IFREG) {
            why = "the archive is damaged (its sizes differ from its directory's)";
            status = exit_bad_archive;
            entry = nullptr;
        }

        turn_of_entry turn(run, index);
        if (given_up(run, index)) continue;
        if (!entry) {
            fail(run, index, status, "Cannot unpack " + visible(shown_name(central.name)) + ": " + why);
            continue;
        }
        file_plan plan;
        bool write = plan_entry(run, index, entry, &plan);
        turn.pass();
        if (write) write_entry(run, index, reader, entry, &plan);
    }
    if (reader) archive_read_free(reader);
}

// Files of entries after the one that ended the run, finished by a worker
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

    std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, most_workers);
    workers = std::min(workers, std::max<std::size_t>(run->order.size(), 1));
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < workers; ++i) helpers.emplace_back(work, run);
    work(run);
    for (std::thread& helper : helpers) helper.join();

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
