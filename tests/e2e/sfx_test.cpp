// The archive program on temporary machines: real archives from Info-ZIP zip
// and Python's zipfile appended to a copy of it, unpacked into a DOS
// destination; its progress lines, exit statuses and refused entries.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "platform/host/process.h"
#include "tests/e2e/e2e_support.h"

using e2e::contains;

namespace {

namespace fs = std::filesystem;

// Builds ZIP archives with several writers, puts them behind the self-extracting program or into a
// file named with --archive, runs the program on a temporary DOS machine, and checks its lines,
// its exit status and the files below C:\DEST. The usual order is make_machine, then a builder
// such as python_zip or attach, then run_disk, which also checks rules that hold for the output of
// each run. The tests are mostly tables, and a row gets its own machine, so nothing carries over.
// Status 1 means that some entries were left out, while 3, 50 and 51 mean that the run gave up.
const char* const banner = "Self-extracting archive DISK1.EXE\r\n";
// 31 bytes, starting with "Read", which the damage tests use to recognise the content.
const std::string readme = "Read me first.\r\nThen install.\r\n";
// 3,000 letters and a last line of 19 bytes make 3,019 bytes: it deflates very well, yet is larger
// than the 3,000 free bytes of the full-drive row.
const std::string driver_text = std::string(3000, 'V') + "end of the driver\r\n";

// A shell command in the machine's folder; its exit status.
int shell(const e2e::temp_machine& m, const std::string& command) {
    // The shell changes folder first, so relative names in the command lie in the machine's folder
    // and the test's own current directory stays as it was. A command ended by a signal gives -1,
    // which no exit status can equal. For a pipeline the status is that of its last command.
    int status = std::system(("cd '" + m.root + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Read as unsigned char, because a negative char would give a negative index into the digits.
    // Byte 0x1b becomes "1b".
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The tests fill this by position, as in {name, data, deflated, link}, so the order of the fields
// is part of how it is used.
struct zip_entry {
    std::string name;
    std::string data;                // for a link: its target
    bool deflated = false;
    bool link = false;
    // The text of a Python tuple, pasted into the script as it is: year, month, day, hour, minute,
    // second.
    std::string date = "(2001, 2, 3, 4, 5, 6)";
};

enum class python_target {
    onto_program,  // appended to a copy of the program: offsets from the start of the file
    alone,         // a file of its own
    pipe,          // an unseekable pipe: sizes follow the data in descriptors
};

// Writes entries with Python's zipfile into `zip_file`.
void python_zip(const e2e::temp_machine& m, const std::vector<zip_entry>& entries,
                const std::string& zip_file, python_target target = python_target::onto_program) {
    // The whole script is assembled as text first. Names and data travel as hex, so quotes,
    // control characters and line ends need no escaping in the Python source.
    std::string script = "import zipfile, shutil, sys\n";
    if (target == python_target::onto_program) {
        // SFX_PROGRAM is a string literal joined at compile time. shutil.copy also copies the
        // permission bits, so the result can be run without a further step.
        script += "shutil.copy('" SFX_PROGRAM "', '" + zip_file + "')\n";
        // Mode 'a' on a file that is not a ZIP adds a new archive behind what is there; 'w' would
        // wipe out the program.
        script += "z = zipfile.ZipFile('" + zip_file + "', 'a')\n";
    } else if (target == python_target::alone) {
        script += "z = zipfile.ZipFile('" + zip_file + "', 'w')\n";
    } else {
        script += "z = zipfile.ZipFile(sys.stdout.buffer, 'w')\n";
    }
    for (const zip_entry& e : entries) {
        // decode() reads the bytes as UTF-8, so an entry name has to be valid UTF-8 or the script
        // fails.
        script += "i = zipfile.ZipInfo(bytes.fromhex('" + hex_of(e.name) + "').decode(), " + e.date + ")\n";
        script += "i.compress_type = zipfile." + std::string(e.deflated ? "ZIP_DEFLATED" : "ZIP_STORED") + "\n";
        // 3 stands for Unix and makes readers take the upper 16 bits of external_attr as a Unix
        // mode. Without it the link bit in 0o120777 would carry no meaning.
        script += "i.create_system = 3\n";
        script += std::string("i.external_attr = ") + (e.link ? "0o120777" : "0o100644") + " << 16\n";
        script += "z.writestr(i, bytes.fromhex('" + hex_of(e.data) + "'))\n";
    }
    script += "z.close()\n";
    m.write("make_zip.py", script);
    std::string command = "python3 make_zip.py";
    if (target == python_target::pipe) command += " | cat > '" + zip_file + "'";
    // A fatal assertion needs a void function and leaves only this one; the caller goes on with
    // its next statement.
    ASSERT_EQ(shell(m, command), 0);
}

// Writes entries with libarchive's ZIP writer, as the disk builder does.
void libarchive_zip(const e2e::temp_machine& m, const std::vector<zip_entry>& entries,
                    const std::string& zip_file) {
    archive* writer = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(writer), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(writer, m.path(zip_file).c_str()), ARCHIVE_OK);
    for (const zip_entry& e : entries) {
        // The setting applies to the entries that follow it, so it is made again before each
        // header.
        if (e.deflated) archive_write_zip_set_compression_deflate(writer);
        else archive_write_zip_set_compression_store(writer);
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size is declared before the header is written, and the data call below has to take
        // exactly that many bytes.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        // 3 February 2001, 04:05:06 UTC, the same figures as the default date of zip_entry.
        archive_entry_set_mtime(entry, 981173106, 0);
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
        ASSERT_EQ(archive_write_data(writer, e.data.data(), e.data.size()), static_cast<la_ssize_t>(e.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the central directory and the end record, so the file is complete only after
    // this. Closing separately from freeing lets a failure be checked.
    ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK);
    archive_write_free(writer);
}

// a/DISK1.EXE: the program with the archive appended.
void attach(const e2e::temp_machine& m, const std::string& zip_file) {
    // Joins the two files byte for byte. The offsets stored in the archive are left alone, so they
    // still count from the archive's start and not from the start of DISK1.EXE, unless a caller
    // runs zip -A afterwards.
    std::ifstream program(SFX_PROGRAM, std::ios::binary);
    std::ostringstream bytes;
    bytes << program.rdbuf();
    m.write("a/DISK1.EXE", bytes.str() + m.read(zip_file));
    // The joined file is written as plain data, so the right to execute is added here; the
    // permissions it already has are kept.
    fs::permissions(m.path("a/DISK1.EXE"), fs::perms::owner_all, fs::perm_options::add);
}

// Bytes that do not compress.
std::string noise_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    // A fixed start value gives the same bytes on each call, so a test can take a slice of them
    // and search for it in an archive.
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        // The product wraps modulo 2^32 as intended. The top byte is used because the low bits of
        // such a generator repeat after short periods.
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// A: holds the disk, C: the destination C:\DEST.
void make_machine(const e2e::temp_machine& m, const std::string& extra_profile = "") {
    // The extra text goes in front of [drives], so it has to consist of whole sections ending in a
    // newline, such as "[free]\nC = 3000\n".
    m.profile(extra_profile + "[drives]\nA = a\nC = c\n");
    m.make_dir("a");
    m.make_dir("c/DEST");
}

// Used for runs of a/DISK1.EXE, so the two rules below are checked along with whatever the test
// itself is about. The checks are not fatal, since the function has to return its result.
e2e::run_result run_disk(const e2e::temp_machine& m, const std::vector<std::string>& args) {
    e2e::run_result r = e2e::run_program(m, m.path("a/DISK1.EXE"), "", args);
    EXPECT_EQ(r.error_output, "") << "standard error belongs to the installer's screen";
    // The installer takes a line with a colon as its 12th character for a
    // progress line; no other line may look like one.
    for (std::size_t start = 0; start < r.output.size();) {
        std::size_t end = r.output.find("\r\n", start);
        std::string line = r.output.substr(start, end - start);
        // Both progress words are padded so that the colon lands at index 11: two blanks and the 9
        // letters of Inflating, or one blank and the 10 letters of Extracting. The size test comes
        // first because shorter lines have no such character.
        if (line.size() > 11 && line[11] == ':') {
            EXPECT_TRUE(line.rfind("  Inflating: ", 0) == 0 || line.rfind(" Extracting: ", 0) == 0) << line;
        }
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return r;
}

// Every file and folder below the machine's folder, relative to it.
std::set<std::string> tree_of(const e2e::temp_machine& m) {
    // Taken before and after a run, two such sets show what the run created. Links to folders are
    // listed but not entered, which is the iterator's default.
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(m.root))
        paths.insert(fs::relative(entry.path(), m.root).string());
    return paths;
}

// The product folder src/ used for Info-ZIP archives.
void write_product(const e2e::temp_machine& m) {
    m.write("src/TRV.RES", readme);
    m.write("src/SYSTEM/VGA.DRV", driver_text);
    m.write("src/SYSTEM/README.TXT", readme + readme);
}

// The order of the names is the order of the entries and so of the progress lines. No folder is
// named, so the archive has no entry for SYSTEM and the program has to make it from the file
// names.
const char* const product_files = "TRV.RES SYSTEM/VGA.DRV SYSTEM/README.TXT";

// The same product as Python entries.
std::vector<zip_entry> product_entries() {
    // Same order, content and methods as the Info-ZIP archives: the first entry stored, the other
    // two deflated, so that one expected output fits all of them.
    return {{"TRV.RES", readme, false},
            {"SYSTEM/VGA.DRV", driver_text, true},
            {"SYSTEM/README.TXT", readme + readme, true}};
}

// A stored entry is announced as Extracting and a deflated one as Inflating.
const std::string product_lines = std::string(banner) +
                                  " Extracting: TRV.RES\r\n"
                                  "  Inflating: SYSTEM/VGA.DRV\r\n"
                                  "  Inflating: SYSTEM/README.TXT\r\n";

// ---- Archives of every writer ------------------------------------------------

TEST(Sfx, UnpacksArchivesOfEveryWriter) {
    // The build lambdas capture nothing, which is what lets them convert to a plain function
    // pointer.
    struct writer_case {
        const char* name;
        void (*build)(const e2e::temp_machine&);
    };
    const writer_case cases[] = {
        {"Info-ZIP zip, offsets from the archive start",
         [](const e2e::temp_machine& m) {
             write_product(m);
             // -n .RES makes zip store files with that ending, so TRV.RES is reported as
             // Extracting here too.
             ASSERT_EQ(shell(m, std::string("cd src && zip -q -n .RES ../p.zip ") + product_files), 0);
             attach(m, "p.zip");
         }},
        {"Info-ZIP zip -A, offsets adjusted after the program",
         [](const e2e::temp_machine& m) {
             write_product(m);
             ASSERT_EQ(shell(m, std::string("cd src && zip -q -n .RES ../p.zip ") + product_files), 0);
             attach(m, "p.zip");
             // Rewrites the stored offsets to count from the start of DISK1.EXE, so the same
             // archive is tested with both ways of counting.
             ASSERT_EQ(shell(m, "zip -q -A a/DISK1.EXE"), 0);
         }},
        {"Python zipfile appended to the program",
         [](const e2e::temp_machine& m) { python_zip(m, product_entries(), "a/DISK1.EXE"); }},
        {"Python zipfile written alone, then appended",
         [](const e2e::temp_machine& m) {
             python_zip(m, product_entries(), "p.zip", python_target::alone);
             attach(m, "p.zip");
         }},
        {"Python zipfile into a pipe, sizes in data descriptors",
         [](const e2e::temp_machine& m) {
             python_zip(m, product_entries(), "p.zip", python_target::pipe);
             attach(m, "p.zip");
         }},
        {"libarchive's ZIP writer",
         [](const e2e::temp_machine& m) {
             libarchive_zip(m, product_entries(), "p.zip");
             attach(m, "p.zip");
         }},
    };
    for (const writer_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m);
        c.build(m);
        e2e::run_result r = run_disk(m, {"-o", "-d", "C:\\DEST"});
        EXPECT_EQ(r.status, 0);
        // The whole output is compared, so an extra line or another order fails as well.
        EXPECT_EQ(r.output, product_lines);
        EXPECT_EQ(m.read("c/DEST/TRV.RES"), readme);
        EXPECT_EQ(m.read("c/DEST/SYSTEM/VGA.DRV"), driver_text);
        EXPECT_EQ(m.read("c/DEST/SYSTEM/README.TXT"), readme + readme);
    }
}

// ---- A DOS program of another stub, read with --archive -----------------------------

// A DOS program header of our own making: "MZ", a few fields, filler. Not a
// program that runs; only what lies before the archive matters here.
std::string mz_stub(std::size_t size) {
    // The size has to cover at least the six header bytes set below; the callers use 1,536 and
    // 4,096.
    std::string stub(size, '\0');
    stub[0] = 'M';
    stub[1] = 'Z';
    // Bytes on the last 512-byte page, then the pages: the image is the stub.
    stub[2] = static_cast<char>(size % 512);
    stub[3] = static_cast<char>(size % 512 >> 8);
    // Rounded up to whole pages: 1,536 bytes give 2,047 / 512 = 3 pages. The last-page field is
    // then 1,536 % 512 = 0, which in an MZ header means a full last page.
    stub[4] = static_cast<char>((size + 511) / 512);
    stub[5] = static_cast<char>((size + 511) / 512 >> 8);
    // The filler starts behind the 64 header bytes and holds no P or K, so no ZIP signature can
    // turn up in it.
    for (std::size_t i = 64; i < size; ++i) stub[i] = static_cast<char>("STUB CODE "[i % 10]);
    return stub;
}

TEST(Sfx, ReadsTheArchiveOfANamedDosProgram) {
    struct named_case {
        const char* name;
        void (*build)(const e2e::temp_machine&);  // writes a/DISK1.EXE
        int status;
        const char* line;  // after the banner; null: the product's lines
    };
    const named_case cases[] = {
        {"an MZ stub, offsets from the archive start",
         [](const e2e::temp_machine& m) {
             python_zip(m, product_entries(), "p.zip", python_target::alone);
             // The archive was written as a file of its own, so its offsets are too small by the
             // 1,536 bytes of the stub.
             m.write("a/DISK1.EXE", mz_stub(1536) + m.read("p.zip"));
         },
         0, nullptr},
        {"an MZ stub, offsets adjusted by zip -A",
         [](const e2e::temp_machine& m) {
             python_zip(m, product_entries(), "p.zip", python_target::alone);
             m.write("a/DISK1.EXE", mz_stub(1536) + m.read("p.zip"));
             ASSERT_EQ(shell(m, "zip -q -A a/DISK1.EXE"), 0);
         },
         0, nullptr},
        {"the archive alone",
         [](const e2e::temp_machine& m) { python_zip(m, product_entries(), "a/DISK1.EXE", python_target::alone); },
         0, nullptr},
        {"an MZ stub without an archive", [](const e2e::temp_machine& m) { m.write("a/DISK1.EXE", mz_stub(1536)); },
         3, "No archive is attached to this program.\r\n"},
        {"an MZ stub with an archive cut short",
         [](const e2e::temp_machine& m) {
             python_zip(m, product_entries(), "p.zip", python_target::alone);
             std::string zip = m.read("p.zip");
             // Half the file still begins with a local header but has lost the central directory
             // and the end record. That is what separates this row, with status 51, from the stub
             // without an archive, with status 3.
             m.write("a/DISK1.EXE", mz_stub(1536) + zip.substr(0, zip.size() / 2));
         },
         51, "Unexpected end of the archive: it is truncated.\r\n"},
        {"a file that is not there", [](const e2e::temp_machine&) {}, 3,
         "No archive is attached to this program.\r\n"},
    };
    for (const named_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m);
        c.build(m);
        // This copy carries no archive itself, so whatever is unpacked has to come from the file
        // given with --archive.
        m.copy_program(SFX_PROGRAM, "a/SFX.EXE");
        e2e::run_result r = e2e::run_program(m, m.path("a/SFX.EXE"), "", {"-o", "-d", "C:\\DEST"},
                                             {"--archive", m.path("a/DISK1.EXE")});
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_EQ(r.error_output, "");
        // The banner is cut off the product's lines because it names the running program, here
        // SFX.EXE and not DISK1.EXE.
        const std::string lines = c.line ? c.line : product_lines.substr(std::strlen(banner));
        EXPECT_EQ(r.output, "Self-extracting archive SFX.EXE\r\n" + lines);
        if (c.status == 0) {
            EXPECT_EQ(m.read("c/DEST/TRV.RES"), readme);
            EXPECT_EQ(m.read("c/DEST/SYSTEM/VGA.DRV"), driver_text);
            EXPECT_EQ(m.read("c/DEST/SYSTEM/README.TXT"), readme + readme);
        }
    }
}

// ---- Archives of common tools and options ----------------------------------------------

// The product of the tool table: text that compresses, an empty file, an
// empty folder.
const std::string text_file = [] {
    // 300 lines built from only seven different ones, so that each compression method has
    // repetition to work on.
    std::string text;
    for (int i = 0; i < 300; ++i) text += "Line " + std::to_string(i % 7) + " of the product's text\r\n";
    return text;
}();

void write_tool_product(const e2e::temp_machine& m) {
    m.write("src/TRV.RES", text_file);
    // The empty file and the empty folder DATA are the edge cases here: an entry without data, and
    // a folder that no file path would cause to be made.
    m.write("src/EMPTY.TXT", "");
    m.write("src/SYSTEM/VGA.DRV", driver_text);
    m.write("src/SYSTEM/README.TXT", readme + text_file);
    m.make_dir("src/DATA");
}

// What below c/DEST must hold afterwards: every file and folder of src/.
void expect_tool_product(const e2e::temp_machine& m) {
    std::set<std::string> expected = {"TRV.RES", "EMPTY.TXT", "SYSTEM", "SYSTEM/VGA.DRV", "SYSTEM/README.TXT",
                                      "DATA"};
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(m.path("c/DEST")))
        found.insert(fs::relative(entry.path(), m.path("c/DEST")).string());
    // The whole tree is compared, so a missing folder fails and so does a file too many.
    EXPECT_EQ(found, expected);
    EXPECT_EQ(m.read("c/DEST/TRV.RES"), text_file);
    EXPECT_EQ(m.read("c/DEST/EMPTY.TXT"), "");
    EXPECT_EQ(m.read("c/DEST/SYSTEM/VGA.DRV"), driver_text);
    EXPECT_EQ(m.read("c/DEST/SYSTEM/README.TXT"), readme + text_file);
}

// Python's zipfile with a method and options, the product of src/.
std::string python_product_zip(const std::string& method, const std::string& extra = "") {
    // The script stands between double quotes on a shell command line, so method and extra may use
    // single quotes only. It runs in src/, which puts ../p.zip into the machine's folder. [2:]
    // drops the "./" that os.walk('.') puts in front: "./SYSTEM" becomes "SYSTEM". A non-empty
    // extra replaces the write statement for each file and can use the variable path.
    return "python3 -c \"\nimport os, zipfile\nz = zipfile.ZipFile('../p.zip', 'w', zipfile." + method +
           ")\nfor folder, dirs, files in sorted(os.walk('.')):\n"
           "    for d in sorted(dirs): z.write(os.path.join(folder, d)[2:], os.path.join(folder, d)[2:])\n"
           "    for f in sorted(files):\n"
           "        path = os.path.join(folder, f)[2:]\n"
           "        " + (extra.empty() ? "z.write(path, path)" : extra) + "\nz.close()\n\"";
}

// The last line of the output, without its CR LF.
std::string last_line(const std::string& output) {
    std::string text = output;
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    std::size_t end = text.rfind("\r\n");
    return end == std::string::npos ? text : text.substr(end + 2);
}

TEST(Sfx, ArchivesOfCommonToolsUnpackWholeOrSayWhyNot) {
    struct tool_case {
        const char* name;
        const char* tool;     // skipped with a message when missing
        std::string command;  // run in src/, writes ../p.zip
        // When refused (status 3): the end of the last line, which names the
        // entry ("Cannot unpack NAME: ...") or the whole archive ("The archive
        // is damaged: ..."). Empty: unpacked whole.
        std::string refusal;
    };
    const std::string encrypted = ": encrypted: not supported";
    // A refusal is compared by its end only, because the entry named in front of it depends on the
    // order in which the tool stored the files. The password rows differ in cipher but expect the
    // same refusal.
    const tool_case cases[] = {
        {"Info-ZIP zip, deflated, with folders", "zip", "zip -q -r ../p.zip .", ""},
        {"Info-ZIP zip -0, stored", "zip", "zip -q -0 -r ../p.zip .", ""},
        {"Info-ZIP zip -Z bzip2", "zip", "zip -q -Z bzip2 -r ../p.zip .", ""},
        {"Info-ZIP zip -fz, Zip64 end records", "zip", "zip -q -fz -r ../p.zip .", ""},
        {"Info-ZIP zip into a pipe, data descriptors", "zip", "zip -q -r - . | cat > ../p.zip", ""},
        // Info-ZIP's Zip64 into a pipe writes an end record whose Zip64 records
        // are missing; unzip refuses it too.
        {"Info-ZIP zip -fz into a pipe", "zip", "zip -q -fz -r - . | cat > ../p.zip",
         ": its Zip64 end records are missing."},
        {"Info-ZIP zip with a 40,000-byte comment", "zip",
         "python3 -c \"print('comment ' * 5000)\" > ../comment && zip -q -r -z ../p.zip . < ../comment", ""},
        {"Info-ZIP zip -P, encrypted", "zip", "zip -q -r -P secret ../p.zip .", encrypted},
        {"Python zipfile, deflated", "python3", python_product_zip("ZIP_DEFLATED"), ""},
        {"Python zipfile, bzip2", "python3", python_product_zip("ZIP_BZIP2"), ""},
        {"Python zipfile, LZMA with an empty entry", "python3", python_product_zip("ZIP_LZMA"), ""},
        {"Python zipfile, Zip64 entries", "python3",
         python_product_zip("ZIP_DEFLATED",
                            "z.open(path, 'w', force_zip64=True).write(open(path, 'rb').read()) if "
                            "os.path.isfile(path) else z.write(path, path)"),
         ""},
        {"Python zipfile, a comment of 65,535 bytes", "python3",
         python_product_zip("ZIP_DEFLATED", "z.write(path, path); z.comment = b'C' * 65535"), ""},
        {"bsdtar, names starting with ./", "bsdtar", "bsdtar --format zip -cf ../p.zip .", ""},
        {"bsdtar, stored", "bsdtar", "bsdtar --format zip --options zip:compression=store -cf ../p.zip .", ""},
        {"7-Zip, deflated", "7z", "7z a -tzip -bso0 -bsp0 ../p.zip .", ""},
        {"7-Zip, bzip2", "7z", "7z a -tzip -mm=BZip2 -bso0 -bsp0 ../p.zip .", ""},
        {"7-Zip, LZMA", "7z", "7z a -tzip -mm=LZMA -bso0 -bsp0 ../p.zip .", ""},
        {"7-Zip, PPMd", "7z", "7z a -tzip -mm=PPMd -bso0 -bsp0 ../p.zip .", ""},
        {"7-Zip, XZ", "7z", "7z a -tzip -mm=XZ -bso0 -bsp0 ../p.zip .", ""},
        {"7-Zip, Deflate64", "7z", "7z a -tzip -mm=Deflate64 -bso0 -bsp0 ../p.zip .",
         ": Deflate64 compression: not supported"},
        {"7-Zip, ZipCrypto", "7z", "7z a -tzip -psecret -bso0 -bsp0 ../p.zip .", encrypted},
        {"7-Zip, AES-256", "7z", "7z a -tzip -psecret -mem=AES256 -bso0 -bsp0 ../p.zip .", encrypted},
    };
    enum class placing { after_program, after_dos_stub };
    for (const tool_case& c : cases) {
        // A missing tool skips its own row and does not fail the test; the printed line is the
        // only trace of it.
        if (host::find_program(c.tool).empty()) {
            std::printf("[  SKIPPED ] %s: %s is not installed\n", c.name, c.tool);
            continue;
        }
        // Each archive is tried twice: attached to the program, and behind a 4,096-byte stub in a
        // second file read with --archive.
        for (placing place : {placing::after_program, placing::after_dos_stub}) {
            SCOPED_TRACE(std::string(c.name) +
                         (place == placing::after_program ? ", after the program" : ", after a DOS stub"));
            // A new machine for each placement, since the tool writes p.zip and the run fills
            // DEST.
            e2e::temp_machine m;
            make_machine(m);
            write_tool_product(m);
            ASSERT_EQ(shell(m, "cd src && " + c.command), 0);
            e2e::run_result r;
            if (place == placing::after_program) {
                attach(m, "p.zip");
                r = run_disk(m, {"-o", "-d", "C:\\DEST"});
            } else {
                m.write("a/DISK1.DOS", mz_stub(4096) + m.read("p.zip"));
                m.copy_program(SFX_PROGRAM, "a/DISK1.EXE");
                r = e2e::run_program(m, m.path("a/DISK1.EXE"), "", {"-o", "-d", "C:\\DEST"},
                                     {"--archive", m.path("a/DISK1.DOS")});
            }
            if (c.refusal.empty()) {
                EXPECT_EQ(r.status, 0) << r.output;
                expect_tool_product(m);
                // The word in front of the name is left open, as the tool decides whether a small
                // file is stored or compressed.
                for (const char* line : {"TRV.RES\r\n", ": EMPTY.TXT\r\n", ": SYSTEM/VGA.DRV\r\n"})
                    EXPECT_TRUE(contains(r.output, line)) << line << "\n" << r.output;
                // Some tools store names as "./TRV.RES"; the lines have to show them without that
                // prefix.
                EXPECT_FALSE(contains(r.output, "./")) << r.output;
            } else {
                EXPECT_EQ(r.status, 3) << r.output;
                std::string last = last_line(r.output);
                // A refusal concerns either one entry or the archive as a whole, and each kind has
                // its own opening words.
                EXPECT_TRUE(last.rfind("Cannot unpack ", 0) == 0 || last.rfind("The archive is damaged: ", 0) == 0)
                    << r.output;
                // The size test stands first so that the subtraction cannot wrap round. It asks
                // for more than equal length, because a name or an opening has to precede the
                // reason.
                EXPECT_TRUE(last.size() > c.refusal.size() &&
                            last.compare(last.size() - c.refusal.size(), c.refusal.size(), c.refusal) == 0)
                    << r.output;
            }
        }
    }
}

// ---- A central directory that does not match the archive -------------------------------

std::uint32_t le_read(const std::string& bytes, std::size_t at, int size) {
    // Goes from the highest byte down, so 34 12 in the file is read as 0x1234. The result has room
    // for at most four bytes.
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void le_write(std::string* bytes, std::size_t at, int size, std::uint32_t value) {
    // Overwrites bytes in place and never changes the length, so offsets found by map_zip stay
    // valid after an edit.
    for (int i = 0; i < size; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// Offsets of the end record and of each central-directory record of a ZIP
// file without a comment.
struct zip_map {
    std::size_t end_record = 0;
    std::vector<std::size_t> central;
};

zip_map map_zip(const std::string& zip) {
    zip_map map;
    // The end record stands last when there is no comment, so the search runs from the back. The
    // length 4 is spelled out for both signatures.
    map.end_record = zip.rfind(std::string("PK\5\6", 4));
    // Byte 16 of the end record holds the central directory's offset from the archive's start. It
    // is therefore an index into this string only while the archive is a file of its own, so the
    // map is made before attach.
    std::size_t at = le_read(zip, map.end_record + 16, 4);
    while (zip.compare(at, 4, std::string("PK\1\2", 4)) == 0) {
        map.central.push_back(at);
        // A record is 46 fixed bytes followed by name, extra field and comment, whose lengths
        // stand at 28, 30 and 32. For TRV.RES without the last two that is 46 + 7 = 53. The walk
        // ends at the end record, whose signature differs.
        at += 46 + le_read(zip, at + 28, 2) + le_read(zip, at + 30, 2) + le_read(zip, at + 32, 2);
    }
    return map;
}

TEST(Sfx, ACentralDirectoryThatDoesNotMatchIsDamagedOrItsNamesWin) {
    struct damage_case {
        const char* name;
        // Edits the bytes of the finished archive before it is attached.
        void (*damage)(std::string* zip);
        int status;
        const char* line;                   // in the output
        std::vector<std::string> present;   // below c/DEST afterwards
        std::vector<std::string> absent;
    };
    const damage_case cases[] = {
        {"the end record counts more entries than the directory holds",
         [](std::string* zip) {
             zip_map map = map_zip(*zip);
             // The count is stored twice, for this disk and in total. Both are set to 4 while the
             // directory holds three records, so the two agree with each other but not with the
             // directory.
             le_write(zip, map.end_record + 8, 2, 4);
             le_write(zip, map.end_record + 10, 2, 4);
         },
         3, "The archive is damaged", {}, {"TRV.RES", "LAST.TXT", "MIDDLE.TXT"}},
        {"two central entries share one file's data",
         [](std::string* zip) {
             zip_map map = map_zip(*zip);
             // Byte 42 of a central record is the offset of the local header. MIDDLE.TXT now
             // points at TRV.RES, and the whole archive is refused before anything is written.
             le_write(zip, map.central[1] + 42, 4, le_read(*zip, map.central[0] + 42, 4));
         },
         3, "The archive is damaged", {}, {"TRV.RES", "MIDDLE.TXT", "LAST.TXT"}},
        {"a central entry leads to no local header",
         [](std::string* zip) {
             zip_map map = map_zip(*zip);
             // Seven bytes further on lies the inside of the local header, where no signature
             // stands. This shows only when the entry's turn comes, so TRV.RES is already
             // unpacked, and the run stops before LAST.TXT.
             le_write(zip, map.central[1] + 42, 4, le_read(*zip, map.central[1] + 42, 4) + 7);
         },
         3, "Cannot unpack MIDDLE.TXT: the archive is damaged", {"TRV.RES"}, {"MIDDLE.TXT", "LAST.TXT"}},
        {"a local name that differs from the central one: the central name is used",
         [](std::string* zip) {
             // Local headers precede the central directory, so the first match is the local name.
             // Only one letter changes; lengths and data stay as they are.
             std::size_t local = zip->find("TRV.RES");  // the first local header's name
             (*zip)[local] = 'X';
         },
         0, " Extracting: TRV.RES\r\n", {"TRV.RES", "MIDDLE.TXT", "LAST.TXT"}, {"XRV.RES"}},
    };
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m);
        python_zip(m, {{"TRV.RES", readme}, {"MIDDLE.TXT", readme + readme}, {"LAST.TXT", readme}}, "p.zip",
                   python_target::alone);
        std::string zip = m.read("p.zip");
        c.damage(&zip);
        m.write("p.zip", zip);
        attach(m, "p.zip");
        e2e::run_result r = run_disk(m, {"-o", "-d", "C:\\DEST"});
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_TRUE(contains(r.output, c.line)) << r.output;
        if (c.status != 0) {
            EXPECT_TRUE(contains(last_line(r.output), c.line)) << "the last line says why: " << r.output;
        }
        // The files in this archive all begin with the readme text, so four letters are enough to
        // tell real content from a missing or empty file.
        for (const std::string& file : c.present) EXPECT_EQ(m.read("c/DEST/" + file).substr(0, 4), "Read") << file;
        for (const std::string& file : c.absent) EXPECT_FALSE(m.exists("c/DEST/" + file)) << file;
    }
}

// ---- -o, -d and the DOS names of the destination -------------------------------

TEST(Sfx, ReplacementAndDirectoriesFollowTheOptions) {
    struct option_case {
        const char* name;
        std::vector<std::string> args;
        const char* existing_folder;  // made in DEST before the run, with an old TRV.RES
        std::vector<std::pair<std::string, std::string>> expected;  // file below c/DEST, content
        std::vector<std::string> absent;
        const char* line;  // in the output
    };
    const std::string old_text = "old copy\r\n";
    // Not replacing a file is no error: each row ends with status 0. Without -d the folder is
    // dropped from the destination only, and the progress line still shows the stored name
    // SYSTEM/README.TXT.
    const option_case cases[] = {
        {"-o -d replaces and recreates the folders", {"-o", "-d", "C:\\DEST"}, nullptr,
         {{"TRV.RES", readme}, {"SYSTEM/VGA.DRV", driver_text}}, {"VGA.DRV"}, "  Inflating: SYSTEM/VGA.DRV\r\n"},
        {"without -o an existing file stays", {"-d", "C:\\DEST"}, nullptr,
         {{"TRV.RES", old_text}, {"SYSTEM/VGA.DRV", driver_text}}, {},
         "Existing file not replaced (no -o): TRV.RES\r\n"},
        {"without -d every file goes into DEST", {"-o", "c:\\dest"}, nullptr,
         {{"TRV.RES", readme}, {"VGA.DRV", driver_text}, {"README.TXT", readme + readme}}, {"SYSTEM"},
         "  Inflating: SYSTEM/README.TXT\r\n"},
        {"a folder in lower case on the host is the same DOS folder", {"-o", "-d", "C:\\DEST"}, "system",
         {{"system/VGA.DRV", driver_text}, {"TRV.RES", readme}}, {"SYSTEM"}, " Extracting: TRV.RES\r\n"},
        {"a relative DOS destination on the current drive", {"-o", "-d", "DEST"}, nullptr,
         {{"SYSTEM/README.TXT", readme + readme}}, {}, " Extracting: TRV.RES\r\n"},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m, "[machine]\ncwd = C:\\\n");
        python_zip(m, product_entries(), "a/DISK1.EXE");
        // The old copy exists in each row, so the same file shows replacement with -o and being
        // kept without it.
        m.write("c/DEST/TRV.RES", old_text);
        // With a folder "system" present, the host must not end up with a second folder SYSTEM
        // beside it, as DOS would see one name for both.
        if (c.existing_folder) m.make_dir(std::string("c/DEST/") + c.existing_folder);
        e2e::run_result r = run_disk(m, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(contains(r.output, c.line)) << r.output;
        for (const auto& [file, content] : c.expected) EXPECT_EQ(m.read("c/DEST/" + file), content) << file;
        for (const std::string& file : c.absent) EXPECT_FALSE(m.exists("c/DEST/" + file)) << file;
    }
}

TEST(Sfx, NamesPickStoredNamesWhateverTheirCaseAndSlash) {
    struct pick_case {
        const char* name;
        std::vector<std::string> names;
        int status;
        std::vector<std::string> unpacked;  // below c/DEST
        std::string lines;                  // after the banner
    };
    // Names are matched whole, folder included. The lines follow the archive's order and not the
    // command line's: trv.res is asked for last and unpacked first. A name that is not found is
    // only reported as long as another one matches; when none does, the status is 11.
    const pick_case cases[] = {
        {"other case and a backslash", {"system\\vga.drv"}, 0, {"SYSTEM/VGA.DRV"},
         "  Inflating: SYSTEM/VGA.DRV\r\n"},
        {"forward slash and two names", {"System/Readme.Txt", "trv.res"}, 0,
         {"TRV.RES", "SYSTEM/README.TXT"},
         " Extracting: TRV.RES\r\n  Inflating: SYSTEM/README.TXT\r\n"},
        {"one name found, one not", {"TRV.RES", "NOTHERE.TXT"}, 0, {"TRV.RES"},
         " Extracting: TRV.RES\r\nNot in the archive: NOTHERE.TXT\r\n"},
        {"a name without its folder is another name", {"VGA.DRV"}, 11, {},
         "Not in the archive: VGA.DRV\r\n"},
        {"none of the names", {"NOTHERE.TXT"}, 11, {}, "Not in the archive: NOTHERE.TXT\r\n"},
    };
    const std::vector<std::string> all = {"TRV.RES", "SYSTEM/VGA.DRV", "SYSTEM/README.TXT"};
    for (const pick_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m);
        python_zip(m, product_entries(), "a/DISK1.EXE");
        std::vector<std::string> args = {"-o", "-d", "C:\\DEST"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        e2e::run_result r = run_disk(m, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, banner + c.lines);
        // Goes through the whole product, so a file that was not asked for but was unpacked fails
        // too.
        for (const std::string& file : all) {
            bool wanted = std::find(c.unpacked.begin(), c.unpacked.end(), file) != c.unpacked.end();
            EXPECT_EQ(m.exists("c/DEST/" + file), wanted) << file;
        }
    }
}

// ---- Exit statuses from real fixtures -------------------------------------------

TEST(Sfx, ExitStatusesFromRealFixtures) {
    struct status_case {
        const char* name;
        const char* profile;  // before [drives]
        void (*build)(const e2e::temp_machine&);
        std::vector<std::string> args;
        int status;
        const char* line;
        std::vector<std::string> present;  // below c/DEST
        std::vector<std::string> absent;
    };
    const std::vector<std::string> normal = {"-o", "-d", "C:\\DEST"};
    // Captures nothing, so it fits the build pointer of the rows that need a sound archive and
    // differ in their arguments or profile.
    auto product = [](const e2e::temp_machine& m) { python_zip(m, product_entries(), "a/DISK1.EXE"); };
    const status_case cases[] = {
        {"a stored entry whose data is damaged gives the CRC warning", "",
         [](const e2e::temp_machine& m) {
             python_zip(m, product_entries(), "a/DISK1.EXE");
             std::string disk = m.read("a/DISK1.EXE");
             // Searched from the end, where the archive lies, and not from the start, where the
             // program's own bytes are.
             std::size_t at = disk.rfind("Read me first.");  // the stored TRV.RES
             ASSERT_NE(at, std::string::npos);
             // One letter changes and the length does not, so only the checksum can reveal it. The
             // other two entries are still unpacked.
             disk[at] = 'X';
             m.write("a/DISK1.EXE", disk);
         },
         normal, 1, "Bad CRC, file not kept: TRV.RES\r\n", {"SYSTEM/VGA.DRV", "SYSTEM/README.TXT"}, {"TRV.RES"}},
        {"a big deflated entry damaged in its middle is deleted after its first blocks", "",
         [](const e2e::temp_machine& m) {
             // Incompressible data: zlib keeps it in stored blocks, so the
             // damage reaches the CRC and not the inflater.
             std::string noise = noise_bytes(300000);
             python_zip(m, {{"BIG.DAT", noise, true}, {"TRV.RES", readme}}, "a/DISK1.EXE");
             std::string disk = m.read("a/DISK1.EXE");
             // The 32 bytes from position 200,000 of the data serve as a landmark deep inside the
             // entry, after a good part has already been written out.
             std::size_t at = disk.find(noise.substr(200000, 32));
             ASSERT_NE(at, std::string::npos);
             // The exclusive or changes the byte whatever its value; a fixed letter might happen
             // to be there already.
             disk[at] = static_cast<char>(disk[at] ^ 0x55);
             m.write("a/DISK1.EXE", disk);
         },
         normal, 1, "Bad CRC, file not kept: BIG.DAT\r\n", {"TRV.RES"}, {"BIG.DAT"}},
        {"a truncated archive", "",
         [](const e2e::temp_machine& m) {
             python_zip(m, product_entries(), "a/DISK1.EXE");
             std::string disk = m.read("a/DISK1.EXE");
             // The three central records take 53 + 60 + 63 = 176 bytes and the end record 22,
             // together 198. Cutting 200 removes them all and two bytes of the last entry's data.
             // Without the directory nothing is unpacked, not even the entries that are still
             // whole.
             m.write("a/DISK1.EXE", disk.substr(0, disk.size() - 200));
         },
         normal, 51, "Unexpected end of the archive: it is truncated.\r\n", {}, {"TRV.RES"}},
        {"no archive attached", "", [](const e2e::temp_machine& m) { m.copy_program(SFX_PROGRAM, "a/DISK1.EXE"); },
         normal, 3, "No archive is attached to this program.\r\n", {}, {}},
        {"something that is no archive attached", "",
         [](const e2e::temp_machine& m) {
             // Attached bytes without any ZIP structure are reported as a damaged archive, unlike
             // the bare program, which reports that none is attached.
             m.write("junk", std::string(5000, 'J'));
             attach(m, "junk");
         },
         normal, 3, "The archive is damaged.\r\n", {}, {}},
        {"no destination", "", product, {"-o", "-d"}, 10, "No destination directory given", {}, {"TRV.RES"}},
        {"an unknown option", "", product, {"-x", "C:\\DEST"}, 10, "Unknown option -x", {}, {"TRV.RES"}},
        {"a destination that does not exist", "", product, {"-o", "-d", "C:\\NOWHERE"}, 10,
         "The destination is no directory: C:\\NOWHERE\r\n", {}, {}},
        {"a destination on a drive that does not exist", "", product, {"-o", "Q:\\DEST"}, 10,
         "The destination is no directory: Q:\\DEST\r\n", {}, {}},
        {"an unknown name", "", product, {"-o", "-d", "C:\\DEST", "NOTHERE.TXT"}, 11,
         "Not in the archive: NOTHERE.TXT\r\n", {}, {"TRV.RES"}},
        {"the profile's free figure would be passed", "[free]\nC = 3000\n", product, normal, 50,
         "The destination drive is full: SYSTEM/VGA.DRV\r\n", {"TRV.RES"}, {"SYSTEM/VGA.DRV", "SYSTEM/README.TXT"}},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        // In the [free] row 3,000 bytes take the 31 of TRV.RES but not the 3,019 of VGA.DRV. A
        // full drive ends the run, so README.TXT, though small, is not tried.
        make_machine(m, c.profile);
        c.build(m);
        e2e::run_result r = run_disk(m, c.args);
        EXPECT_EQ(r.status, c.status);
        // The banner comes first in each case, also when the arguments are wrong and nothing is
        // opened.
        EXPECT_EQ(r.output.rfind(banner, 0), 0u) << r.output;
        EXPECT_TRUE(contains(r.output, c.line)) << r.output;
        for (const std::string& file : c.present) EXPECT_TRUE(m.exists("c/DEST/" + file)) << file;
        for (const std::string& file : c.absent) EXPECT_FALSE(m.exists("c/DEST/" + file)) << file;
        // Neither a partly written file nor a temporary is left.
        for (const auto& entry : fs::recursive_directory_iterator(m.path("c/DEST")))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

TEST(Sfx, TheFreeFigureCountsWhatTheRunAdds) {
    struct space_case {
        const char* name;
        const char* free;
        bool complete_copy_there;  // the same files in DEST before the run
        int status;
    };
    // The product needs 31 + 3,019 + 62 = 3,112 bytes. Replacing files of the same size adds
    // nothing, so the last row succeeds with no free byte at all.
    const space_case cases[] = {
        {"room for everything", "C = 20000\n", false, 0},
        {"a full drive refuses a fresh copy", "C = 0\n", false, 50},
        {"a full drive takes the replacement of a complete copy", "C = 0\n", true, 0},
    };
    for (const space_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m, std::string("[free]\n") + c.free);
        python_zip(m, product_entries(), "a/DISK1.EXE");
        // The old files have the right sizes but consist of zeros, so the content check below
        // proves that they were really replaced.
        if (c.complete_copy_there)
            for (const zip_entry& e : product_entries()) m.write("c/DEST/" + e.name, std::string(e.data.size(), '0'));
        e2e::run_result r = run_disk(m, {"-o", "-d", "C:\\DEST"});
        EXPECT_EQ(r.status, c.status) << r.output;
        if (c.status == 0) {
            EXPECT_EQ(m.read("c/DEST/SYSTEM/VGA.DRV"), driver_text);
        } else {
            EXPECT_FALSE(m.exists("c/DEST/SYSTEM/VGA.DRV"));
        }
    }
}

// Plans faults of the platform's file operations for the programs this test
// starts, for its lifetime.
struct planned_faults {
    // Set in this process's environment, which the started programs inherit. The third argument
    // lets a new plan overwrite an older one.
    explicit planned_faults(const std::string& plan) { setenv("DOS_FAULTS", plan.c_str(), 1); }
    // Takes the plan away even when a fatal assertion leaves the test early, so later runs start
    // without faults.
    ~planned_faults() { unsetenv("DOS_FAULTS"); }
};

TEST(Sfx, AWriteTheHostRefusesLeavesNoPartOfTheFile) {
    struct fault_case {
        const char* name;
        const char* plan;
        bool big_there;  // an older BIG.DAT in DEST before the run
        int status;
        const char* line;
        std::vector<std::string> present;  // below c/DEST, besides TRV.RES
        std::vector<std::string> absent;
    };
    // A plan gives the operation, the file, which occurrence fails, and how. A full drive ends the
    // run with 50, so LAST.TXT is missing; a refused creation or a write-protected disk costs only
    // that entry, gives status 1, and LAST.TXT follows.
    const fault_case cases[] = {
        {"a full drive in the middle of a new file", "write BIG.DAT 2 disk-full", false, 50,
         "The destination drive is full: BIG.DAT\r\n", {}, {"BIG.DAT", "LAST.TXT"}},
        {"a full drive when a new file is closed", "close BIG.DAT 1 disk-full", false, 50,
         "The destination drive is full: BIG.DAT\r\n", {}, {"BIG.DAT", "LAST.TXT"}},
        {"a full drive while a file is replaced keeps the old one", "write BIG.DAT 2 disk-full", true, 50,
         "The destination drive is full: BIG.DAT\r\n", {"BIG.DAT"}, {"LAST.TXT"}},
        {"a file that cannot be created is a warning", "create BIG.DAT 1 access-denied", false, 1,
         "Cannot write, not unpacked: BIG.DAT\r\n", {"LAST.TXT"}, {"BIG.DAT"}},
        {"a write-protected disk is a warning", "write BIG.DAT 1 write-protect", false, 1,
         "Cannot write, not unpacked: BIG.DAT\r\n", {"LAST.TXT"}, {"BIG.DAT"}},
    };
    const std::string old_big = "an older copy\r\n";
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m);
        // 300,000 bytes take more than one write, which the plans for the second write depend on.
        // TRV.RES comes first and has to survive each fault.
        python_zip(m, {{"TRV.RES", readme}, {"BIG.DAT", noise_bytes(300000), true}, {"LAST.TXT", readme}},
                   "a/DISK1.EXE");
        if (c.big_there) m.write("c/DEST/BIG.DAT", old_big);
        // Lives for one round of the loop, so each row has only its own plan.
        planned_faults faults(c.plan);
        e2e::run_result r = run_disk(m, {"-o", "-d", "C:\\DEST"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(contains(r.output, c.line)) << r.output;
        EXPECT_EQ(m.read("c/DEST/TRV.RES"), readme);
        for (const std::string& file : c.present) EXPECT_TRUE(m.exists("c/DEST/" + file)) << file;
        for (const std::string& file : c.absent) EXPECT_FALSE(m.exists("c/DEST/" + file)) << file;
        if (c.big_there) {
            // The old content has to be intact, so new data may not touch the old file until it
            // has been written completely.
            EXPECT_EQ(m.read("c/DEST/BIG.DAT"), old_big);
        }
        for (const auto& entry : fs::directory_iterator(m.path("c/DEST")))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

TEST(Sfx, EachLineIsOutBeforeTheDataOfItsFile) {
    // Killed at the first write of BIG.DAT: what stdio still held is lost,
    // so the lines must have been flushed one by one. The next entry's line
    // may be out as well: entries are unpacked side by side, their lines in
    // archive order.
    e2e::temp_machine m;
    make_machine(m);
    python_zip(m, {{"TRV.RES", readme}, {"BIG.DAT", noise_bytes(300000), true}, {"LAST.TXT", readme}},
               "a/DISK1.EXE");
    planned_faults faults("write BIG.DAT 1 kill");
    e2e::run_result r = run_disk(m, {"-o", "-d", "C:\\DEST"});
    // The usual way to report a process ended by a signal: 128 plus its number, 9 for SIGKILL.
    EXPECT_EQ(r.status, 128 + 9);
    const std::string lines = std::string(banner) + " Extracting: TRV.RES\r\n  Inflating: BIG.DAT\r\n";
    EXPECT_TRUE(r.output == lines || r.output == lines + " Extracting: LAST.TXT\r\n") << r.output;
}

// ---- Refused entries --------------------------------------------------------------

TEST(Sfx, RefusedEntriesWriteNothingOutsideTheDestination) {
    struct refused_case {
        const char* name;
        zip_entry entry;
        const char* why;    // the refusal line up to the name
        const char* shown;  // the stored name as the line shows it
    };
    const char* const not_dos = "Refused (not a DOS name below the destination), not unpacked: ";
    // Stored backslashes are shown as slashes, so the expected text can differ from the stored
    // name. In the link row the data is the link's target, and the last true marks it as a link.
    const refused_case cases[] = {
        {"a .. component", {"../ESCAPED.TXT", "x"}, not_dos, "../ESCAPED.TXT"},
        {"a .. component behind a folder", {"SYSTEM/../../ESCAPED.TXT", "x"}, not_dos, "SYSTEM/../../ESCAPED.TXT"},
        {"backslashes count as slashes", {"..\\..\\ESCAPED.TXT", "x"}, not_dos, "../../ESCAPED.TXT"},
        {"a root", {"/ESCAPED.TXT", "x"}, not_dos, "/ESCAPED.TXT"},
        {"a drive", {"C:ESCAPED.TXT", "x"}, not_dos, "C:ESCAPED.TXT"},
        {"a drive and a root", {"C:\\ESCAPED.TXT", "x"}, not_dos, "C:/ESCAPED.TXT"},
        {"a long name", {"ESCAPEDLONGNAME.TXT", "x"}, not_dos, "ESCAPEDLONGNAME.TXT"},
        {"a long extension", {"ESCAPED.TEXT", "x"}, not_dos, "ESCAPED.TEXT"},
        {"two dots", {"ESCAPED.TXT.BAK", "x"}, not_dos, "ESCAPED.TXT.BAK"},
        {"a long folder name", {"FOLDERNAMETOOLONG/ESCAPED.TXT", "x"}, not_dos, "FOLDERNAMETOOLONG/ESCAPED.TXT"},
        {"a symbolic link", {"ESCAPED.TXT", "../OUTSIDE/ESCAPED.TXT", false, true},
         "Refused (a link), not unpacked: ", "ESCAPED.TXT"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m);
        // The link's target folder exists, so a write through that link would succeed and be
        // noticed.
        m.make_dir("c/OUTSIDE");
        // The refused entry stands between two good ones, to show that the run goes on after it.
        python_zip(m, {{"GOOD.TXT", readme, true}, c.entry, {"LAST.TXT", readme}}, "a/DISK1.EXE");
        // Taken after the archive was built, so the script and the disk already count as known
        // files.
        std::set<std::string> before = tree_of(m);
        e2e::run_result r = run_disk(m, {"-o", "-d", "C:\\DEST"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.output, std::string(c.why) + c.shown + "\r\n")) << r.output;
        // The entries around the refused one are unpacked all the same.
        EXPECT_EQ(m.read("c/DEST/GOOD.TXT"), readme);
        EXPECT_EQ(m.read("c/DEST/LAST.TXT"), readme);
        for (const std::string& path : tree_of(m)) {
            // Each stored name contains ESCAPED, so one search covers the whole machine folder
            // whatever the row is.
            EXPECT_FALSE(contains(path, "ESCAPED")) << path;
            // Only new paths inside a folder are compared; new names directly in the machine's
            // folder, outside both drives, are left out of this check.
            if (!before.count(path) && path.find('/') != std::string::npos) {
                EXPECT_TRUE(path == "c/DEST/GOOD.TXT" || path == "c/DEST/LAST.TXT") << path;
            }
        }
        // A stored root taken literally would end up here, at the root of the host and outside the
        // machine's folder.
        EXPECT_FALSE(fs::exists("/ESCAPED.TXT"));
    }
}

// Every line of the output is plain text: only CR LF below the blank.
void expect_plain_lines(const std::string& output) {
    for (std::size_t i = 0; i < output.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(output[i]);
        // CR and LF count only as a pair: a CR needs an LF after it and an LF a CR before it. A
        // bare CR could move the cursor back over text already shown.
        bool line_end = (c == '\r' && i + 1 < output.size() && output[i + 1] == '\n') ||
                        (c == '\n' && i > 0 && output[i - 1] == '\r');
        EXPECT_TRUE(line_end || (c >= 0x20 && c < 0x7F)) << "byte " << int(c) << " at " << i << ": " << output;
    }
}

TEST(Sfx, DeviceNamesAreRefusedAndNamesShowWithoutControlCharacters) {
    struct name_case {
        std::string stored;
        std::string shown;  // in the refusal line
        const char* why;
    };
    const char* const device = "a DOS device name";
    const char* const not_dos = "not a DOS name below the destination";
    // A device counts in either case, with any extension, and as a folder in the middle of a path.
    // Control bytes are shown as a caret and the character 64 higher, so 0x1b gives ^[ and 7 gives
    // ^G; 0x7f gives ^?. Bytes from 0x80 give one question mark each, two for an accented letter
    // in UTF-8. "A\x07" is split from "B.TXT" because B would otherwise be read as another hex
    // digit.
    const name_case cases[] = {
        {"CON", "CON", device},
        {"con.txt", "con.txt", device},
        {"NUL", "NUL", device},
        {"AUX.DAT", "AUX.DAT", device},
        {"PRN", "PRN", device},
        {"COM1", "COM1", device},
        {"COM4.BIN", "COM4.BIN", device},
        {"LPT1", "LPT1", device},
        {"LPT3.TXT", "LPT3.TXT", device},
        {"CLOCK$", "CLOCK$", device},
        {"SYSTEM/PRN.LOG", "SYSTEM/PRN.LOG", device},
        {"SYSTEM/CON/FILE.TXT", "SYSTEM/CON/FILE.TXT", device},
        {"NUL/A.TXT", "NUL/A.TXT", device},
        {"\x1b[2J.TXT", "^[[2J.TXT", not_dos},
        {"A\x07" "B.TXT", "A^GB.TXT", not_dos},
        {"X\x7f.TXT", "X^?.TXT", not_dos},
        {"\xc3\xa9T\xc3\xa9.TXT", "??T??.TXT", not_dos},
        {"SYSTEM/\x1b]0;TITLE\x07/A.TXT", "SYSTEM/^[]0;TITLE^G/A.TXT", not_dos},
    };
    e2e::temp_machine refused;
    make_machine(refused);
    std::vector<zip_entry> all = {{"GOOD.TXT", readme, true}};
    // All names go into one archive between two good entries, so a single run has to refuse each
    // of them and still finish.
    for (const name_case& c : cases) all.push_back({c.stored, "x"});
    all.push_back({"LAST.TXT", readme});
    python_zip(refused, all, "a/DISK1.EXE");
    e2e::run_result r = run_disk(refused, {"-o", "-d", "C:\\DEST"});
    EXPECT_EQ(r.status, 1);
    for (const name_case& c : cases)
        EXPECT_TRUE(contains(r.output, std::string("Refused (") + c.why + "), not unpacked: " + c.shown + "\r\n"))
            << c.shown << "\n" << r.output;
    expect_plain_lines(r.output);
    // Nothing of them is made, not even a folder.
    std::set<std::string> made;
    for (const auto& entry : fs::directory_iterator(refused.path("c/DEST"))) made.insert(entry.path().filename());
    EXPECT_EQ(made, (std::set<std::string>{"GOOD.TXT", "LAST.TXT"}));

    // Names that only look like devices are files.
    e2e::temp_machine m;
    make_machine(m);
    // Just past the device names: COM stops at 4 and LPT at 3, and a longer or shorter word such
    // as CONFIG or CLOCK is an ordinary name.
    const std::vector<std::string> lookalikes = {"COM5.TXT", "CONFIG.SYS", "LPT4", "NULL.TXT", "CLOCK.TXT",
                                                 "AUXI.DAT", "SYSTEM/CONS/PRNT.TXT"};
    std::vector<zip_entry> entries;
    // Each file holds its own name, so files swapped with each other would be noticed.
    for (const std::string& name : lookalikes) entries.push_back({name, name});
    python_zip(m, entries, "a/DISK1.EXE");
    r = run_disk(m, {"-o", "-d", "C:\\DEST"});
    EXPECT_EQ(r.status, 0) << r.output;
    for (const std::string& name : lookalikes) EXPECT_EQ(m.read("c/DEST/" + name), name);

    // A NAME from the command line is shown the same way.
    r = run_disk(m, {"-o", "-d", "C:\\DEST", "\x1b[2JX.TXT"});
    EXPECT_EQ(r.status, 11);
    EXPECT_TRUE(contains(r.output, "Not in the archive: ^[[2JX.TXT\r\n")) << r.output;
    expect_plain_lines(r.output);
}

TEST(Sfx, APathLongerThanDosAllowsIsRefusedBeforeAnyOfItsFolders) {
    // C:\DEST holds 4 characters below the root: "DEST\" and 59 more make 64.
    const std::string fits = "D1234567/D1234567/D1234567/D1234567/D1234567/D1234567/A.TXT";
    // One letter more in the file name: 5 + 60 = 65, the first length that is too long.
    const std::string one_more = "E1234567/E1234567/E1234567/E1234567/E1234567/E1234567/AB.TXT";
    std::string deep;
    // 1,000 folders of one letter each, 2,005 characters with the name. Every single part is a
    // valid DOS name, so only the length can be the reason for refusing it.
    for (int i = 0; i < 1000; ++i) deep += "F/";
    deep += "F.TXT";
    // Keeps the limit rows honest: an edit to the strings that shifts their length fails here
    // instead of quietly testing another length.
    ASSERT_EQ(fits.size(), 59u);
    ASSERT_EQ(one_more.size(), 60u);
    struct depth_case {
        const char* name;
        std::vector<std::string> args;
        std::string stored;
        int status;
        const char* unpacked;  // below c/DEST, or null
    };
    const depth_case cases[] = {
        {"64 characters below the root", {"-o", "-d", "C:\\DEST"}, fits, 0, "D1234567/D1234567/D1234567/D1234567/D1234567/D1234567/A.TXT"},
        {"65 characters below the root", {"-o", "-d", "C:\\DEST"}, one_more, 1, nullptr},
        {"1,000 folders deep", {"-o", "-d", "C:\\DEST"}, deep, 1, nullptr},
        {"without -d only the name counts", {"-o", "C:\\DEST"}, deep, 0, "F.TXT"},
    };
    for (const depth_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m);
        python_zip(m, {{"GOOD.TXT", readme}, {c.stored, "deep", true}}, "a/DISK1.EXE");
        e2e::run_result r = run_disk(m, c.args);
        EXPECT_EQ(r.status, c.status) << r.output;
        std::set<std::string> made;
        for (const auto& entry : fs::directory_iterator(m.path("c/DEST"))) made.insert(entry.path().filename());
        if (c.unpacked) {
            EXPECT_EQ(m.read(std::string("c/DEST/") + c.unpacked), "deep");
        } else {
            // The first 40 characters of the stored name are enough to identify the entry without
            // spelling out all 2,005.
            EXPECT_TRUE(contains(r.output, "Refused (a path longer than DOS allows), not unpacked: " +
                                               c.stored.substr(0, 40)))
                << r.output.substr(0, 300);
            // Not even the first folder of the refused path may exist, so the length has to be
            // judged before any folder is made.
            EXPECT_EQ(made, std::set<std::string>{"GOOD.TXT"});
        }
    }
}

TEST(Sfx, NoWriteGoesThroughALinkOutOfTheDestination) {
    struct link_case {
        const char* name;
        const char* link;    // below c/DEST
        const char* target;  // relative to the machine's folder
        std::vector<std::string> args;
        const char* stored;  // the entry written through the link
    };
    const link_case cases[] = {
        {"a folder link to another folder of the drive", "SYSTEM", "c/OUTSIDE", {"-o", "-d", "C:\\DEST"},
         "SYSTEM/ESCAPED.TXT"},
        {"a folder link out of the drive", "SYSTEM", "elsewhere", {"-o", "-d", "C:\\DEST"}, "SYSTEM/ESCAPED.TXT"},
        {"a file link to another folder of the drive", "ESCAPED.TXT", "c/OUTSIDE/ESCAPED.TXT", {"-o", "C:\\DEST"},
         "ESCAPED.TXT"},
        {"a file link out of the drive", "ESCAPED.TXT", "elsewhere/ESCAPED.TXT", {"-o", "C:\\DEST"},
         "ESCAPED.TXT"},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::temp_machine m;
        make_machine(m);
        // The file behind each link already exists, so a write through the link would replace
        // "theirs" with "ours".
        m.write("c/OUTSIDE/ESCAPED.TXT", "theirs");
        m.write("elsewhere/ESCAPED.TXT", "theirs");
        // The link is in place before the run, as if left in DEST earlier; it does not come from
        // the archive.
        fs::create_symlink(m.path(c.target), m.path(std::string("c/DEST/") + c.link));
        python_zip(m, {{c.stored, "ours", true}, {"GOOD.TXT", readme}}, "a/DISK1.EXE");
        e2e::run_result r = run_disk(m, c.args);
        EXPECT_EQ(r.status, 1);
        // Only the end of the line is compared, so the rows may give different reasons for the
        // refusal.
        EXPECT_TRUE(contains(r.output, std::string("not unpacked: ") + c.stored + "\r\n")) << r.output;
        EXPECT_EQ(m.read("c/DEST/GOOD.TXT"), readme);
        EXPECT_EQ(m.read("c/OUTSIDE/ESCAPED.TXT"), "theirs");
        EXPECT_EQ(m.read("elsewhere/ESCAPED.TXT"), "theirs");
        // Counts the entries of both outside folders: exactly one each, so no file under another
        // name was left there either.
        EXPECT_EQ(std::distance(fs::directory_iterator(m.path("c/OUTSIDE")), fs::directory_iterator()), 1);
        EXPECT_EQ(std::distance(fs::directory_iterator(m.path("elsewhere")), fs::directory_iterator()), 1);
    }
}

TEST(Sfx, ALinkToAFolderInsideTheDestinationIsFollowed) {
    e2e::temp_machine m;
    make_machine(m);
    m.make_dir("c/DEST/REAL");
    fs::create_symlink(m.path("c/DEST/REAL"), m.path("c/DEST/SYSTEM"));
    python_zip(m, product_entries(), "a/DISK1.EXE");
    e2e::run_result r = run_disk(m, {"-o", "-d", "C:\\DEST"});
    EXPECT_EQ(r.status, 0) << r.output;
    // The lines show the stored names, SYSTEM and not REAL, so following the link does not alter
    // the output.
    EXPECT_EQ(r.output, product_lines);
    EXPECT_EQ(m.read("c/DEST/REAL/VGA.DRV"), driver_text);
    EXPECT_EQ(m.read("c/DEST/REAL/README.TXT"), readme + readme);
    // The link has to remain a link; replacing it with a real folder SYSTEM would also give
    // readable files below that name.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(m.path("c/DEST/SYSTEM"))));
}

// Runs `body` with this process, and so the children it starts, allowed on
// at most `cores` of the cores it has now.
template <typename Body>
void on_cores(int cores, Body body) {
    // The mask is inherited by child processes, which is how it reaches the program under test. It
    // is set back at the end so that later tests have all their cores again.
    cpu_set_t before, fewer;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    CPU_ZERO(&fewer);
    // Keeps the first cores that are allowed now, so a restricted host still gets a valid mask.
    // Asking for CPU_SETSIZE keeps all of them.
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < cores; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &fewer);
            ++kept;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
    body();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

TEST(Sfx, AnArchiveOfManyFoldersIsUnpackedWhole) {
    // More folders than are kept open at once, visited back and forth; on
    // one core (no writer threads), on two, and on every core there is.
    std::vector<zip_entry> entries;
    // Two rounds over 300 inner folders in 30 outer ones, 330 folders and 600 files. Entry 31 of
    // the first round is D1/S31/F0.TXT with the text "file 31". The second round comes back to
    // each folder long after it was last used, and its entries are deflated.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 300; ++i)
            entries.push_back({"D" + std::to_string(i % 30) + "/S" + std::to_string(i) + "/F" +
                                   std::to_string(round) + ".TXT",
                               "file " + std::to_string(i), round == 1});
    // One progress line per file, in archive order.
    std::string lines = banner;
    for (const zip_entry& e : entries) lines += std::string(e.deflated ? "  Inflating: " : " Extracting: ") + e.name + "\r\n";
    // The expected lines are the same for each number of cores: however the work is shared out,
    // the output keeps the archive's order.
    for (int cores : {1, 2, CPU_SETSIZE}) {
        SCOPED_TRACE("at most " + std::to_string(cores) + " cores");
        e2e::temp_machine m;
        make_machine(m);
        python_zip(m, entries, "a/DISK1.EXE");
        e2e::run_result r;
        on_cores(cores, [&] { r = run_disk(m, {"-o", "-d", "C:\\DEST"}); });
        EXPECT_EQ(r.status, 0) << r.output.substr(0, 2000);
        EXPECT_EQ(r.output, lines);
        for (const zip_entry& e : entries) EXPECT_EQ(m.read("c/DEST/" + e.name), e.data) << e.name;
        // The loop above proves that each entry is there; the count proves that nothing else is.
        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(m.path("c/DEST")))
            if (entry.is_regular_file()) ++files;
        EXPECT_EQ(files, entries.size());
    }
}

// ---- Times and modes ---------------------------------------------------------------

TEST(Sfx, RestoresTimesAndMakesProgramsExecutable) {
    struct mode_case {
        const char* name;
        bool program;
    };
    // Only the endings .EXE and .COM bring the right to execute. RUN.BAT stays a plain file
    // although DOS can run it.
    const mode_case files[] = {{"KERNEL.EXE", true}, {"FORMAT.COM", true}, {"TRV.RES", false}, {"RUN.BAT", false}};

    // Python writes DOS local times only.
    e2e::temp_machine m;
    make_machine(m);
    std::vector<zip_entry> entries;
    for (const mode_case& f : files) entries.push_back({f.name, readme, true, false, "(2001, 2, 3, 4, 5, 6)"});
    python_zip(m, entries, "a/DISK1.EXE");
    ASSERT_EQ(run_disk(m, {"-o", "-d", "C:\\DEST"}).status, 0);
    // tm counts years from 1900 and months from 0, so 101 and 1 are February 2001. DOS times carry
    // no zone, so the expected value is worked out as local time.
    std::tm local {};
    local.tm_year = 101;
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 4;
    local.tm_min = 5;
    local.tm_sec = 6;
    // -1 leaves it to mktime to find out whether summer time applied on that day.
    local.tm_isdst = -1;
    std::time_t expected = std::mktime(&local);

    // Info-ZIP keeps the host's modification time as well.
    e2e::temp_machine z;
    make_machine(z);
    for (const mode_case& f : files) z.write(std::string("src/") + f.name, readme);
    // Both this time and the Python one have even seconds, which the two-second steps of a DOS
    // time can hold exactly.
    ASSERT_EQ(shell(z, "cd src && touch -d '1999-12-31 23:58:00' * && zip -q ../p.zip *"), 0);
    attach(z, "p.zip");
    ASSERT_EQ(run_disk(z, {"-o", "-d", "C:\\DEST"}).status, 0);

    for (const mode_case& f : files) {
        SCOPED_TRACE(f.name);
        // The word struct is needed because the function stat has the same name and would
        // otherwise hide the type.
        struct stat python_info {}, zip_info {}, source_info {};
        ASSERT_EQ(stat(m.path(std::string("c/DEST/") + f.name).c_str(), &python_info), 0);
        ASSERT_EQ(stat(z.path(std::string("c/DEST/") + f.name).c_str(), &zip_info), 0);
        ASSERT_EQ(stat(z.path(std::string("src/") + f.name).c_str(), &source_info), 0);
        EXPECT_EQ(python_info.st_mtime, expected);
        // Compared with the source file itself, so the test does not depend on the zone in which
        // touch read the time.
        EXPECT_EQ(zip_info.st_mtime, source_info.st_mtime);
        unsigned wanted = f.program ? 0755 : 0644;
        // The mask drops the file type and keeps the permission bits, including the set-id and
        // sticky ones, which have to be clear.
        EXPECT_EQ(python_info.st_mode & 07777, wanted);
        EXPECT_EQ(zip_info.st_mode & 07777, wanted);
    }
}

// ---- Usage ---------------------------------------------------------------------------

TEST(Sfx, HelpShowsTheDosArgumentsAndExitStatuses) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        e2e::temp_machine m;
        make_machine(m);
        // No archive is attached, so the help has to be given before an archive is looked for;
        // otherwise the status would be 3.
        m.copy_program(SFX_PROGRAM, "a/DISK1.EXE");
        e2e::run_result r = run_disk(m, {option});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(contains(r.output, "[HOST OPTIONS] [-o] [-d] DEST [NAME ...]\n")) << r.output;
        // The line break in front and the blank behind tie each number to the start of its own
        // line, so that 1 is not found in 10 or 11.
        for (const char* status : {"\n  0 ", "\n  1 ", "\n  3 ", "\n  10 ", "\n  11 ", "\n  50 ", "\n  51 "})
            EXPECT_TRUE(contains(r.output, status)) << status;
        EXPECT_TRUE(contains(r.output, "--machine FILE")) << r.output;
        // What is read and what is refused.
        for (const char* said : {"--archive FILE", "zip -A", "Zip64", "65,535", "bzip2, LZMA, XZ or PPMd", "\"./\"",
                                 "CON, NUL, AUX, PRN, COM1 or LPT1 or CLOCK$", "64 characters", "encrypted",
                                 "Deflate64", "control characters"})
            EXPECT_TRUE(contains(r.output, said)) << said;
    }
}

}  // namespace
