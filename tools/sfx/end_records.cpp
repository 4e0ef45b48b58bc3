// The end records of a ZIP archive and its central directory: where the
// archive lies in the file, behind a stub of any kind, and what it holds.
#include "tools/sfx/end_records.h"

#include <cstring>
#include <elf.h>

namespace sfx {

namespace {

// Finds a ZIP archive inside a file and reads its central directory into a list of entries.
// find_archive searches backwards for end records and hands candidates to read_layout, which works
// out where the archive starts and walks the directory with read_central_record. The end of a
// leading program image is the lowest place searched, so signatures inside the program are not
// taken for the archive's. A layout is handed to the caller only once its records agree, so a
// failed candidate leaves nothing behind and the search can go on.
constexpr std::uint64_t end_record_size = 22;
constexpr std::uint64_t zip64_locator_size = 20;
constexpr std::uint64_t zip64_end_record_size = 56;  // without its extensible data
constexpr std::uint64_t central_record_size = 46;
// The most a two-byte comment length can state; it bounds how far back find_archive looks.
constexpr std::uint64_t longest_comment = 65535;

// A view of the file that never reads beyond its end.
struct bytes {
    const unsigned char* data;
    std::uint64_t size;

    // Compares by subtraction, because at + count could wrap around for a huge offset read from
    // the file.
    bool holds(std::uint64_t at, std::uint64_t count) const { return at <= size && count <= size - at; }
    // Little-endian number of up to 8 bytes, built from the highest byte down: 34 12 gives 0x12,
    // then 0x1234. It checks no bounds itself, so the caller establishes them first.
    std::uint64_t le(std::uint64_t at, int width) const {
        std::uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i) value = value << 8 | data[at + static_cast<std::uint64_t>(i)];
        return value;
    }
    bool signature(std::uint64_t at, const char* four) const {
        return holds(at, 4) && std::memcmp(data + at, four, 4) == 0;
    }
};

const char* const end_signature = "PK\5\6";
const char* const zip64_locator_signature = "PK\6\7";
const char* const zip64_end_signature = "PK\6\6";
const char* const central_signature = "PK\1\2";
const char* const local_signature = "PK\3\4";

// The image ends at the furthest byte that its header, its two tables, a segment or a section
// reaches. 0 means no 64-bit ELF file, or one whose parts lie beyond the file.
std::uint64_t elf_image_end(const bytes& file) {
    Elf64_Ehdr header {};
    if (!file.holds(0, sizeof header)) return 0;
    std::memcpy(&header, file.data, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return 0;
    std::uint64_t end = sizeof header;
    auto reach = [&end](std::uint64_t offset, std::uint64_t count) {
        if (offset + count > end) end = offset + count;
    };
    reach(header.e_phoff, std::uint64_t{header.e_phnum} * header.e_phentsize);
    reach(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize);
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment {};
        std::uint64_t at = header.e_phoff + std::uint64_t{i} * header.e_phentsize;
        if (!file.holds(at, sizeof segment)) return 0;
        // Copied out rather than read in place, since the offset in the file need not suit the
        // structure's alignment.
        std::memcpy(&segment, file.data + at, sizeof segment);
        reach(segment.p_offset, segment.p_filesz);
    }
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section {};
        std::uint64_t at = header.e_shoff + std::uint64_t{i} * header.e_shentsize;
        if (!file.holds(at, sizeof section)) return 0;
        std::memcpy(&section, file.data + at, sizeof section);
        // A section such as .bss has a size but takes no bytes in the file; counting it would put
        // the end too far.
        if (section.sh_type != SHT_NOBITS) reach(section.sh_offset, section.sh_size);
    }
    return end <= file.size ? end : 0;
}

// A DOS program: 512-byte pages, the last one holding as many bytes as its
// header says (0: a whole page).
std::uint64_t mz_image_end(const bytes& file) {
    if (!file.holds(0, 6) || file.data[0] != 'M' || file.data[1] != 'Z') return 0;
    std::uint64_t last_page = file.le(2, 2);
    std::uint64_t pages = file.le(4, 2);
    if (pages == 0 || last_page >= 512) return 0;
    // With 3 pages and 100 bytes in the last one, 1536 - 412 gives 1124; with 0 in that field the
    // end is 1536.
    std::uint64_t end = pages * 512 - (last_page == 0 ? 0 : 512 - last_page);
    return end <= file.size ? end : 0;
}

// One central record at `at`, bounded by `limit`; its length, or 0 when it
// is cut or no central record.
std::uint64_t read_central_record(const bytes& file, std::uint64_t at, std::uint64_t limit, central_entry* out) {
    if (!file.signature(at, central_signature) || !file.holds(at, central_record_size) ||
        at + central_record_size > limit)
        return 0;
    std::uint64_t name_length = file.le(at + 28, 2);
    std::uint64_t extra_length = file.le(at + 30, 2);
    std::uint64_t comment_length = file.le(at + 32, 2);
    std::uint64_t length = central_record_size + name_length + extra_length + comment_length;
    // From here on the name and the extra fields are known to lie inside both the directory and
    // the file.
    if (at + length > limit || !file.holds(at, length)) return 0;
    central_entry entry;
    entry.flags = static_cast<std::uint16_t>(file.le(at + 8, 2));
    entry.method = static_cast<std::uint16_t>(file.le(at + 10, 2));
    entry.crc = static_cast<std::uint32_t>(file.le(at + 16, 4));
    entry.compressed_size = file.le(at + 20, 4);
    entry.size = file.le(at + 24, 4);
    entry.local_offset = file.le(at + 42, 4);
    entry.name.assign(reinterpret_cast<const char*>(file.data + at + central_record_size), name_length);

    // Extra fields: Zip64 sizes and offset (each present only when its
    // ordinary field is all ones) and the method inside AES encryption.
    std::uint64_t extra = at + central_record_size + name_length;
    std::uint64_t extra_end = extra + extra_length;
    // An extra field starts with a two-byte id and a two-byte data length; fewer than 4 bytes left
    // over are ignored.
    while (extra + 4 <= extra_end) {
        std::uint64_t id = file.le(extra, 2);
        std::uint64_t data = extra + 4;
        std::uint64_t data_end = data + file.le(extra + 2, 2);
        // A field that overruns the extra area ends the walk without failing the record, which
        // keeps what was read so far.
        if (data_end > extra_end) break;
        if (id == 0x0001) {
            // The order matters, as the values carry no labels: when size alone is all ones, the
            // first 8 bytes belong to it and data does not move for the other two.
            for (std::uint64_t* field : {&entry.size, &entry.compressed_size, &entry.local_offset}) {
                if (*field != 0xFFFFFFFFu) continue;
                if (data + 8 > data_end) return 0;
                *field = file.le(data, 8);
                data += 8;
            }
        } else if (id == 0x9901 && data + 7 <= data_end && entry.method == 99) {
            // 99 merely marks the encryption; the real method is in bytes 5 and 6 of the field's
            // data.
            entry.aes = true;
            entry.method = static_cast<std::uint16_t>(file.le(data + 5, 2));
        }
        extra = data_end;
    }
    *out = std::move(entry);
    return length;
}

// The archive of the end record at `at`, when its records agree. 0, or -1
// with the reason.
int read_layout(const bytes& file, std::uint64_t at, std::uint64_t lowest, archive_layout* out, std::string* reason) {
    // The fixed 22 bytes need no bounds check here, because find_archive starts its search that
    // far from the file's end.
    std::uint64_t count = file.le(at + 10, 2);
    std::uint64_t directory_size = file.le(at + 12, 4);
    std::uint64_t directory_offset = file.le(at + 16, 4);
    bool several_disks = file.le(at + 4, 2) != 0 || file.le(at + 6, 2) != 0 || file.le(at + 8, 2) != count;
    std::uint64_t directory_at = 0;
    std::uint64_t directory_end = at;
    archive_layout layout;
    layout.end = at + end_record_size;

    // The 0 is never used as a position: the next test fails when there is no room for a locator.
    std::uint64_t locator = at >= zip64_locator_size ? at - zip64_locator_size : 0;
    if (at >= lowest + zip64_locator_size && file.signature(locator, zip64_locator_signature)) {
        // Zip64: the locator names its end record by its offset from the
        // archive's start; the record itself lies just before the locator.
        if (file.le(locator + 4, 4) != 0 || file.le(locator + 16, 4) > 1) {
            *reason = "it spans several disks";
            return -1;
        }
        std::uint64_t stated = file.le(locator + 8, 8);
        std::uint64_t record = 0;
        bool found = false;
        for (std::uint64_t back = zip64_end_record_size; back <= 65536 + zip64_end_record_size && back <= locator;
             ++back) {
            std::uint64_t candidate = locator - back;
            if (candidate < lowest) break;
            // The record's size field leaves out its first 12 bytes, so a minimal record states 44
            // and matches at 56 back. The match proves that the record ends exactly at the
            // locator, which rules out a chance signature.
            if (file.signature(candidate, zip64_end_signature) && file.le(candidate + 4, 8) + 12 == back) {
                record = candidate;
                found = true;
                break;
            }
        }
        // A stated offset beyond the record would put the archive's start before the file's.
        if (!found || stated > record) {
            *reason = "its Zip64 end record is missing";
            return -1;
        }
        // A record found at 150,000 with a stated offset of 50,000 puts the start at 100,000; when
        // offsets count from the file's start, the result is 0.
        layout.start = record - stated;
        several_disks = file.le(record + 16, 4) != 0 || file.le(record + 20, 4) != 0 ||
                        file.le(record + 24, 8) != file.le(record + 32, 8);
        count = file.le(record + 32, 8);
        directory_size = file.le(record + 40, 8);
        directory_offset = file.le(record + 48, 8);
        directory_end = record;
        // The values have 64 bits and their sum could wrap, so each is compared with the room that
        // is left.
        if (directory_offset > record - layout.start || directory_size > record - layout.start - directory_offset) {
            *reason = "its Zip64 end record points outside the archive";
            return -1;
        }
        directory_at = layout.start + directory_offset;
    } else {
        // The central directory lies just before the end record; what its
        // stated offset lacks from there is the stub before the archive.
        if (directory_size > at) {
            *reason = "its central directory is larger than the archive";
            return -1;
        }
        // With the end record at 10,100 and a directory of 100 bytes, the directory is at 10,000;
        // a stated offset of 8,000 then means a stub of 2,000 bytes.
        directory_at = at - directory_size;
        // An empty archive has no central record whose signature could be checked.
        bool there = count == 0 || file.signature(directory_at, central_signature);
        if (there && directory_offset <= directory_at) {
            layout.start = directory_at - directory_offset;
        } else if (directory_offset + directory_size <= at && file.signature(directory_offset, central_signature)) {
            // Something between the central directory and the end record:
            // the offsets count from the file's start.
            layout.start = 0;
            directory_at = directory_offset;
        } else if (directory_offset == 0xFFFFFFFFu || directory_size == 0xFFFFFFFFu || count == 0xFFFF) {
            // Values kept in Zip64 end records that are not there.
            *reason = "its Zip64 end records are missing";
            return -1;
        } else {
            *reason = "its central directory is not where its end record says";
            return -1;
        }
    }
    // Tested only now because a Zip64 end record replaces the verdict of the ordinary fields.
    if (several_disks) {
        *reason = "it spans several disks";
        return -1;
    }

    std::uint64_t limit = directory_at + directory_size;
    if (limit > directory_end) {
        *reason = "its central directory overlaps its end records";
        return -1;
    }
    std::uint64_t position = directory_at;
    // No memory is reserved from count, so a false one just ends the loop at the first record that
    // cannot be read.
    for (std::uint64_t i = 0; i < count; ++i) {
        central_entry entry;
        std::uint64_t length = read_central_record(file, position, limit, &entry);
        if (length == 0) {
            *reason = "its central directory holds " + std::to_string(i) + " readable entries of the " +
                      std::to_string(count) + " its end record counts";
            return -1;
        }
        layout.entries.push_back(std::move(entry));
        position += length;
    }
    // Another central record inside the stated size means the count is too low; other leftover
    // bytes are accepted.
    if (file.signature(position, central_signature) && position < limit) {
        *reason = "its central directory holds more entries than the " + std::to_string(count) +
                  " its end record counts";
        return -1;
    }
    *out = std::move(layout);
    return 0;
}

}  // namespace

// 0 from both lets find_archive search from the file's first byte.
std::uint64_t program_image_end(const unsigned char* file, std::uint64_t size) {
    bytes view{file, size};
    std::uint64_t end = elf_image_end(view);
    return end != 0 ? end : mz_image_end(view);
}

layout_result find_archive(const unsigned char* file, std::uint64_t size, archive_layout* out, std::string* reason) {
    bytes view{file, size};
    std::uint64_t lowest = program_image_end(file, size);
    reason->clear();
    // From the end backwards over the longest comment: the first end record
    // whose comment reaches the file's end exactly, else the last one that
    // holds together (something appended after the archive).
    std::string first_reason;
    bool any_record = false;
    for (int pass = 0; pass < 2; ++pass) {
        // Keeps the subtraction below from wrapping when no end record fits behind the program
        // image.
        if (size < lowest + end_record_size) break;
        std::uint64_t highest = size - end_record_size;
        std::uint64_t bottom = highest > longest_comment ? highest - longest_comment : 0;
        if (bottom < lowest) bottom = lowest;
        // Compares before it decrements, so the body sees highest down to bottom inclusive, and a
        // bottom of 0 still ends the loop.
        for (std::uint64_t at = highest + 1; at-- > bottom;) {
            if (file[at] != 'P' || !view.signature(at, end_signature)) continue;
            std::uint64_t comment_end = at + end_record_size + view.le(at + 20, 2);
            // In a file of 1,000 bytes, a record at 978 without a comment ends at 1,000 and
            // belongs to the first pass; one at 928 ends at 950 and waits for the second.
            if (pass == 0 ? comment_end != size : comment_end >= size) continue;
            any_record = true;
            std::string why;
            if (read_layout(view, at, lowest, out, &why) == 0) return layout_result::found;
            // The first failure is the one reported, so a record that fits the file's end takes
            // precedence over stray signatures further back.
            if (first_reason.empty()) first_reason = why;
        }
    }
    if (any_record) {
        *reason = first_reason;
        return layout_result::damaged;
    }
    if (size <= lowest) return layout_result::no_archive;
    // A local header where the archive should begin, but no end record, means that the tail is
    // gone.
    return view.signature(lowest, local_signature) ? layout_result::truncated : layout_result::damaged;
}

std::string method_name(std::uint16_t method) {
    switch (method) {
    case 0: return "stored";
    case 1: return "Shrink";
    // Methods 2 to 5 are the same algorithm with compression factors 1 to 4, so they share a name.
    case 2:
    case 3:
    case 4:
    case 5: return "Reduce";
    case 6: return "Implode";
    case 8: return "Deflate";
    case 9: return "Deflate64";
    case 10: return "PKWARE DCL Implode";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    default: return "method " + std::to_string(method);
    }
}

}  // namespace sfx
