// The ZIP writer and the archive program built of a stub and a ZIP.
#include "tools/mkdisks/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>

namespace mkdisks {

namespace {

// The callback through which libarchive hands over finished output; target is the out buffer given
// to archive_write_open2. Returning the full length reports that everything was taken.
la_ssize_t append_to_buffer(struct archive*, void* target, const void* data, size_t length) {
    bytes* out = static_cast<bytes*>(target);
    const unsigned char* begin = static_cast<const unsigned char*>(data);
    out->insert(out->end(), begin, begin + length);
    return static_cast<la_ssize_t>(length);
}

// Used in the order open, add for each file, close; out is a complete ZIP only after close
// succeeds. libarchive keeps the address of out from open on, so an opened writer must not be
// copied or moved.
struct zip_writer {
    struct archive* a = archive_write_new();
    bytes out;
    // Freeing an archive that is still open closes it first, which may call append_to_buffer once
    // more. That works because out is destroyed only after this body has run.
    ~zip_writer() { archive_write_free(a); }
    bool open() {
        // A last block of 1 byte turns off libarchive's padding, so no zeros follow the end record
        // of the ZIP.
        return archive_write_set_format_zip(a) == ARCHIVE_OK &&
               archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK &&
               archive_write_open2(a, &out, nullptr, append_to_buffer, nullptr, nullptr) ==
                   ARCHIVE_OK;
    }
    bool add(const std::string& stored, const bytes& data, int64_t mtime, bool deflate) {
        std::string name = stored;
        std::replace(name.begin(), name.end(), '\\', '/');
        // Compares upper case only, which is how stored names are kept.
        bool program = name.size() > 4 && (name.substr(name.size() - 4) == ".EXE" ||
                                           name.substr(name.size() - 4) == ".COM");
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, program ? 0755 : 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        archive_entry_set_mtime(entry, static_cast<time_t>(mtime), 0);
        // The compression has to be chosen before the header, which records it. The chain stops at
        // the first failure, and an empty file gets a header without a data call.
        bool ok = (deflate ? archive_write_zip_set_compression_deflate(a)
                           : archive_write_zip_set_compression_store(a)) == ARCHIVE_OK &&
                  archive_write_header(a, entry) == ARCHIVE_OK &&
                  (data.empty() || archive_write_data(a, data.data(), data.size()) ==
                                       static_cast<la_ssize_t>(data.size())) &&
                  archive_write_finish_entry(a) == ARCHIVE_OK;
        archive_entry_free(entry);
        return ok;
    }
    bool close() { return archive_write_close(a) == ARCHIVE_OK; }
};

// Deflate only where it makes the entry smaller; incompressible data is stored.
bool deflate_pays(const bytes& data) {
    if (data.size() < 64) return false;
    // Builds two one-file ZIPs that differ only in compression and compares their full sizes. A
    // failed trial or a tie means the file is stored.
    zip_writer trial;
    if (!trial.open() || !trial.add("X", data, 0, true) || !trial.close()) return false;
    zip_writer plain;
    if (!plain.open() || !plain.add("X", data, 0, false) || !plain.close()) return false;
    return trial.out.size() < plain.out.size();
}

uint32_t get32(const bytes& b, std::size_t at) {
    // Little-endian, as ZIP fields are. The top byte is made unsigned before the shift because
    // 0x80 or more would reach the sign bit of an int. Callers must make sure that four bytes
    // exist at this position.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t get16(const bytes& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void put32(bytes& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// Offsets in the ZIP count from its own start, so each grows by the stub's length: with a stub of
// 10000 bytes, a file header at 500 is recorded as 10500. On failure some entries may already be
// changed, so the buffer must not be used.
int adjust_offsets(bytes& zip, uint64_t stub_size, std::string* error) {
    // An end record without a comment takes 22 bytes, so a shorter buffer cannot hold one. The sum
    // check also ensures that offsets inside the ZIP still fit 32 bits after the stub is added.
    if (zip.size() < 22 || stub_size + zip.size() > UINT32_MAX) {
        *error = "the archive is too large for a ZIP without 64-bit records";
        return -1;
    }
    std::size_t end = zip.size() - 22;
    while (end > 0 && get32(zip, end) != 0x06054b50) --end;
    // The loop above also stops at 0 without a match, hence the second look at the signature. A
    // 64-bit locator would sit in the 20 bytes just before the end record, and its offsets are not
    // adjusted here.
    if (get32(zip, end) != 0x06054b50 || (end >= 20 && get32(zip, end - 20) == 0x07064b50)) {
        *error = "the ZIP writer left an end record that cannot be adjusted";
        return -1;
    }
    uint16_t count = get16(zip, end + 10);
    std::size_t at = get32(zip, end + 16);
    for (uint16_t i = 0; i < count; ++i) {
        // The bounds test comes first so the reads stay inside the buffer. An offset of UINT32_MAX
        // means that the real one is in a 64-bit extra field.
        if (at + 46 > end || get32(zip, at) != 0x02014b50 || get32(zip, at + 42) == UINT32_MAX) {
            *error = "the ZIP writer left a central directory that cannot be adjusted";
            return -1;
        }
        put32(zip, at + 42, get32(zip, at + 42) + static_cast<uint32_t>(stub_size));
        // An entry is 46 fixed bytes plus its name, extra field and comment: an 8-character name
        // with neither of the others gives 54.
        at += 46u + get16(zip, at + 28) + get16(zip, at + 30) + get16(zip, at + 32);
    }
    put32(zip, end + 16, get32(zip, end + 16) + static_cast<uint32_t>(stub_size));
    return 0;
}

// a.files must hold names from index.files, as resolve_archives leaves them, since at() throws on
// others. *program is assigned only when everything has succeeded.
int build_program(const archive_plan& a, const product_index& index, const std::string& product,
                  const bytes& stub, bytes* program, std::string* error) {
    zip_writer zip;
    if (!zip.open()) {
        *error = std::string("cannot start a ZIP archive: ") + archive_error_string(zip.a);
        return -1;
    }
    for (const std::string& name : a.files) {
        const product_file& file = index.files.at(name);
        bytes data;
        if (read_host_file(product + "/" + file.host_path, &data, error) != 0) return -1;
        if (!zip.add(name, data, file.mtime, deflate_pays(data))) {
            *error = "archive " + a.name + ": cannot store " + name + ": " +
                     (archive_error_string(zip.a) ? archive_error_string(zip.a) : "?");
            return -1;
        }
    }
    if (!zip.close()) {
        *error = "archive " + a.name + ": cannot finish the ZIP archive";
        return -1;
    }
    // Has to follow close, which writes the central directory and end record, and precede the
    // joining below, because the offsets are still read as positions within the ZIP alone.
    if (adjust_offsets(zip.out, stub.size(), error) != 0) return -1;
    *program = stub;
    program->insert(program->end(), zip.out.begin(), zip.out.end());
    return 0;
}

}  // namespace mkdisks
