// Diskette and disk images as drives: the DOS services read FAT12 and FAT16
// images made by dosfstools and mtools as DOS reads a write-protected
// diskette; hostile images fail for that file or drive only; a medium that
// is not there reads as an empty drive.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/images.h"
#include "platform/host/machine.h"
#include "platform/host/session.h"
#include "tests/unit/disk_image_support.h"
#include "tests/unit/temp_folder.h"
#include "tests/unit/unit_support.h"

namespace fs = std::filesystem;

namespace {

// Gives the content, or "(error N)" with the DOS error number, so that one comparison in a test
// covers both outcomes and a failure shows the reason.
std::string read_file(const char* path, const char* mode = "rb") {
    dos::unique_file f(dos::open_file(path, mode));
    if (!f) return "(error " + std::to_string(dos::last_error()) + ")";
    std::string content;
    // 700 is no multiple of the 512-byte sector, so the reads begin and end inside sectors.
    char block[700];
    for (;;) {
        std::size_t got = dos::read_bytes(f.get(), block, sizeof block);
        content.append(block, got);
        // A short block marks the end of the file. The 9000-byte sample takes twelve full blocks,
        // 8400 bytes, and then one of 600; a size that divides evenly by 700 would take one more
        // read that returns 0.
        if (got < sizeof block) break;
    }
    return content;
}

// The names a search finds, in order, or "(error N)".
std::vector<std::string> found_names(const char* pattern, unsigned mask) {
    std::vector<std::string> names;
    dos::find_data found;
    int status = dos::find_first(pattern, mask, &found);
    // Finding nothing is a normal answer and gives an empty list. Any other error from the first
    // search becomes the list's single entry.
    if (status != 0 && dos::last_error() != dos::error_no_more_files)
        return {"(error " + std::to_string(dos::last_error()) + ")"};
    // The guard stops after 100 names, so a directory search that never ends fails the test
    // instead of hanging it.
    for (int guard = 0; status == 0 && guard < 100; ++guard) {
        names.emplace_back(found.name);
        status = dos::find_next(&found);
    }
    return names;
}

std::string current_directory_of(int drive) {
    char text[96] = "";
    if (dos::get_current_directory(drive, text, sizeof text) != 0) return "(none)";
    return text;
}

std::string pattern_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    // Plain i * 7 would repeat after 256 bytes and make all sectors alike. The slowly growing i /
    // 251 tells them apart: byte 0 is 0, byte 512 is 2 and byte 1024 is 4, so a sector read from
    // the wrong place is noticed.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Searches the collected problem lines for a piece of text. Tests use it both ways, to require a
// report and to require that there is none.
bool problem_said(const std::string& part) {
    for (const std::string& line : host::reports_at_exit())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

struct disk_images : ::testing::Test {
    unit::temp_folder folder;
    void SetUp() override {
        fs::create_directories(folder.path("c"));
        // Cleared before and after each test, because one test hands its machine down and a later
        // one must not start with what it left.
        unit::clear_hand_down();
    }
    void TearDown() override { unit::clear_hand_down(); }
    void load(const std::string& profile) {
        std::string error;
        // The assertion ends just this helper, not the test that called it; the test is marked as
        // failed but goes on. Relative paths in the profile are meant from the temporary folder.
        ASSERT_EQ(host::load_machine_text(profile.c_str(), folder.root.c_str(), &error), 0) << error;
    }
    // The standard test diskette: a text file, a file over several clusters
    // two folders down, a long name beside them.
    std::string make_sample(const std::string& name, unsigned kilobytes, const std::vector<std::string>& options) {
        // The label is added to a copy of the options. At eleven letters it fills a directory
        // entry's name field completely, so a search shows it split as INSTALLD.ISK.
        std::vector<std::string> format = options;
        format.insert(format.end(), {"-n", "INSTALLDISK"});
        // SUB must come before SUB/DEEP, since the folders are made one at a time in this order.
        // The text file carries a Ctrl-Z with more text behind it, which text mode must not show.
        return unit::make_fat_image(folder.path(name), kilobytes, format, {"SUB", "SUB/DEEP"},
                                    {{"INSTALL.INI", "line one\r\nline two\r\n\x1A not text"},
                                     {"SUB/DEEP/DATA.BIN", pattern_bytes(9000)},
                                     {"SUB/Long name.txt", "long"}});
    }
};

struct image_format {
    const char* name;
    unsigned kilobytes;
    // Extra mkfs.fat options. They are spelled out for the 160, 180 and 320 KB formats and left
    // empty where the tool's own defaults for the size are used.
    std::vector<std::string> options;
    // The FAT width that the mounted volume must report.
    int fat_bits;
};

TEST_F(disk_images, every_diskette_format_and_fat16_reads_as_dos_reads_it) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    const image_format formats[] = {
        {"160 KB", 160, {"-s", "1", "-r", "64", "-M", "0xFE", "-g", "1/8"}, 12},
        {"180 KB", 180, {"-s", "1", "-r", "64", "-M", "0xFC", "-g", "1/9"}, 12},
        {"320 KB", 320, {"-s", "2", "-r", "112", "-M", "0xFF", "-g", "2/8"}, 12},
        {"360 KB", 360, {}, 12},
        {"720 KB", 720, {}, 12},
        {"1.2 MB", 1200, {}, 12},
        {"1.44 MB", 1440, {}, 12},
        {"2.88 MB", 2880, {}, 12},
        {"FAT16 disk", 20000, {"-F", "16"}, 16},
    };
    int serial = 0;
    for (const image_format& format : formats) {
        SCOPED_TRACE(format.name);
        // A new name for each format, so no round can be answered from the image of the round
        // before.
        std::string image = "disk" + std::to_string(++serial) + ".img";
        ASSERT_EQ(make_sample(image, format.kilobytes, format.options), "");
        load("[machine]\ncwd = A:\\\n[drives]\nA = " + image + "\nC = c\n");
        std::shared_ptr<const host::disk_image> mounted;
        // Drives are counted from 0, so this is A. Asking for the mounted image shows that the
        // drive is served from the image and gives access to its FAT width.
        ASSERT_EQ(host::image_in_drive(0, &mounted), 0);
        EXPECT_EQ(mounted->volume.fat_bits, format.fat_bits);

        EXPECT_EQ(read_file("A:\\INSTALL.INI", "r"), "line one\nline two\n") << "text mode: CR LF and Ctrl-Z";
        EXPECT_EQ(read_file("a:/sub/Deep/data.bin"), pattern_bytes(9000)) << "any case, either slash";
        EXPECT_EQ(read_file("SUB\\DEEP\\..\\..\\INSTALL.INI", "r"), "line one\nline two\n");
        dos::unique_file data(dos::open_file("A:\\SUB\\DEEP\\DATA.BIN", "rb"));
        ASSERT_TRUE(data);
        // Twelve bytes from 4090 run across byte 4096, a sector boundary, so the piece has to be
        // put together from two sectors.
        EXPECT_EQ(dos::seek_file(data.get(), 4090, 0), 4090);
        char piece[12];
        EXPECT_EQ(dos::read_bytes(data.get(), piece, sizeof piece), sizeof piece);
        EXPECT_EQ(std::string(piece, sizeof piece), pattern_bytes(9000).substr(4090, 12));
        // Origin 2 counts from the end: 9000 - 10 = 8990. The read after it asks for 12 bytes and
        // gets the 10 that are left, and that short read is what puts the file at its end.
        EXPECT_EQ(dos::seek_file(data.get(), -10, 2), 8990);
        EXPECT_EQ(dos::read_bytes(data.get(), piece, sizeof piece), 10u);
        EXPECT_TRUE(dos::at_end(data.get()));

        // With mask 0 the search leaves out both the folder SUB and the volume label, though they
        // lie in the same root directory.
        EXPECT_EQ(found_names("A:\\*.*", 0), std::vector<std::string>{"INSTALL.INI"});
        EXPECT_EQ(found_names("A:\\*.*", dos::attr_directory), (std::vector<std::string>{"SUB", "INSTALL.INI"}))
            << "in the order of the directory";
        // The host tool also stores a short name for "Long name.txt": the blank is dropped, six
        // letters are kept and ~1 is added. The search must show that one name and not the
        // long-name entries beside it.
        EXPECT_EQ(found_names("A:\\SUB\\*.*", dos::attr_directory),
                  (std::vector<std::string>{".", "..", "DEEP", "LONGNA~1.TXT"}));
        EXPECT_EQ(found_names("A:\\SUB\\DEEP\\D?T*.B*", 0), std::vector<std::string>{"DATA.BIN"});
        // Asking for the volume label gives the label alone; INSTALL.INI, an ordinary file, does
        // not come along.
        EXPECT_EQ(found_names("A:\\*.*", dos::attr_volume), std::vector<std::string>{"INSTALLD.ISK"});
        dos::find_data found;
        ASSERT_EQ(dos::find_first("A:\\SUB\\DEEP\\DATA.BIN", 0, &found), 0);
        EXPECT_EQ(found.size, 9000u);
        EXPECT_EQ(found.attributes & dos::attr_directory, 0u);

        unsigned attributes = 0;
        ASSERT_EQ(dos::get_attributes("A:\\SUB", &attributes), 0);
        EXPECT_NE(attributes & dos::attr_directory, 0u);
        // mdir works out the free space independently from the same image, so the expected figure
        // need not be written down for each format.
        EXPECT_EQ(dos::free_bytes(0), static_cast<std::uint32_t>(unit::mdir_free_bytes(folder.path(image))));
        ASSERT_EQ(dos::change_directory("A:\\SUB\\DEEP"), 0);
        EXPECT_EQ(current_directory_of(0), "A:\\SUB\\DEEP");
        EXPECT_EQ(read_file("DATA.BIN").size(), 9000u);
        // The two errors differ on purpose: 2 when the folder exists but the file does not, 3 when
        // the path to it is missing.
        EXPECT_EQ(read_file("A:\\MISSING.TXT"), "(error 2)");
        EXPECT_EQ(read_file("A:\\NOWHERE\\FILE.TXT"), "(error 3)");
    }
}

TEST_F(disk_images, a_diskette_image_is_write_protected) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    ASSERT_EQ(make_sample("disk.img", 1440, {}), "");
    // Taken before the drive is loaded, so that the comparison at the end covers everything done
    // through the DOS services.
    std::string before = unit::read_bytes_of(folder.path("disk.img"));
    load("[drives]\nA = disk.img\nC = c\n");
    struct row {
        const char* name;
        int (*attempt)();
        int error;
    } cases[] = {
        {"create", [] { return dos::open_file("A:\\NEW.TXT", "w") ? 0 : -1; }, dos::error_write_protect},
        {"replace", [] { return dos::open_file("A:\\INSTALL.INI", "w") ? 0 : -1; }, dos::error_write_protect},
        {"append", [] { return dos::open_file("A:\\INSTALL.INI", "a") ? 0 : -1; }, dos::error_write_protect},
        {"update", [] { return dos::open_file("A:\\INSTALL.INI", "r+") ? 0 : -1; }, dos::error_write_protect},
        {"delete", [] { return dos::delete_file("A:\\INSTALL.INI"); }, dos::error_write_protect},
        {"delete a missing file", [] { return dos::delete_file("A:\\NONE.TXT"); }, dos::error_file_not_found},
        {"rename", [] { return dos::rename_file("A:\\INSTALL.INI", "A:\\OTHER.INI"); }, dos::error_write_protect},
        {"rename over a file",
         [] { return dos::replace_file("A:\\INSTALL.INI", "A:\\SUB\\DEEP\\DATA.BIN"); },
         dos::error_write_protect},
        {"make a directory", [] { return dos::make_directory("A:\\NEWDIR"); }, dos::error_write_protect},
        {"remove a directory", [] { return dos::remove_directory("A:\\SUB\\DEEP"); }, dos::error_write_protect},
        {"set attributes", [] { return dos::set_attributes("A:\\INSTALL.INI", dos::attr_read_only); },
         dos::error_write_protect},
        {"safe rewrite", [] { return dos::rewrite_file("A:\\INSTALL.INI", "x", 1); }, dos::error_write_protect},
    };
    // Each attempt is a function without captures that turns its result into 0 or -1. Deleting a
    // missing file must say "file not found": the name is looked up before write protection
    // counts.
    for (const row& r : cases) {
        EXPECT_EQ(r.attempt(), -1) << r.name;
        EXPECT_EQ(dos::last_error(), r.error) << r.name;
    }
    folder.write("c/FROM.TXT", "from");
    // COPY reports its own failure as 1; the DOS error behind it is not visible through the
    // command line.
    EXPECT_EQ(dos::run_command_line("COPY C:\\FROM.TXT A:\\TO.TXT > NUL"), 1) << "COPY onto the diskette fails";
    EXPECT_EQ(unit::read_bytes_of(folder.path("disk.img")), before) << "the image is never written";
    EXPECT_EQ(dos::run_command_line("COPY A:\\SUB\\DEEP\\DATA.BIN C:\\DATA.BIN > NUL"), 0);
    EXPECT_EQ(folder.read("c/DATA.BIN"), pattern_bytes(9000)) << "copying off the diskette works";
}

// An image holds no links: where a path lies, and whether two name one
// file, follows from their DOS names.
TEST_F(disk_images, paths_on_an_image_lie_where_their_dos_names_say) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    ASSERT_EQ(make_sample("disk.img", 1440, {}), "");
    load("[drives]\nA = disk.img\nC = c\n");
    struct row {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"A:\\SUB\\DEEP\\DATA.BIN", "A:\\SUB", true},
        {"a:\\sub\\new.txt", "A:\\SUB", true},
        {"A:\\SUB\\DEEP\\*.*", "A:\\SUB", true},
        {"A:\\INSTALL.INI", "A:\\", true},
        {"A:\\INSTALL.INI", "A:\\SUB", false},
        {"A:\\SUB", "A:\\SUB", false},
        {"A:\\SUB\\..\\INSTALL.INI", "A:\\SUB", false},
        {"C:\\X.TXT", "A:\\SUB", false},
        {"A:\\SUB\\X.TXT", "C:\\", false},
    };
    // The table fixes the edges. A file that does not exist yet can lie inside, a folder does not
    // lie inside itself, `..` is resolved before comparing, and paths on different drives are
    // never inside one another.
    for (const row& r : cases) {
        EXPECT_EQ(dos::path_stays_inside(r.path, r.folder, true), r.inside) << r.path << " in " << r.folder;
    }
    EXPECT_TRUE(dos::same_file("A:\\SUB\\DEEP\\DATA.BIN", "a:\\sub\\deep\\data.bin"));
    EXPECT_FALSE(dos::same_file("A:\\SUB\\DEEP\\DATA.BIN", "A:\\INSTALL.INI"));
}

TEST_F(disk_images, hidden_and_system_entries_show_only_when_asked_for) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    ASSERT_EQ(unit::make_fat_image(folder.path("disk.img"), 720, {}, {},
                                   {{"PLAIN.TXT", "p"}, {"HIDDEN.SYS", "h"}, {"SYSTEM.SYS", "s"}}),
              "");
    // The attributes are set on the image file before the profile is loaded, so the drive sees
    // them from the start.
    ASSERT_EQ(unit::run_tool({"mattrib", "-i", folder.path("disk.img"), "+h", "::HIDDEN.SYS"}), 0);
    ASSERT_EQ(unit::run_tool({"mattrib", "-i", folder.path("disk.img"), "+s", "+r", "::SYSTEM.SYS"}), 0);
    load("[drives]\nA = disk.img\nC = c\n");
    EXPECT_EQ(found_names("A:\\*.*", 0), std::vector<std::string>{"PLAIN.TXT"});
    EXPECT_EQ(found_names("A:\\*.*", dos::attr_hidden), (std::vector<std::string>{"PLAIN.TXT", "HIDDEN.SYS"}));
    // Hidden and system each need their own bit in the mask. SYSTEM.SYS is also read-only, and
    // that bit does not keep it out of the result although the mask does not name it.
    EXPECT_EQ(found_names("A:\\*.SYS", dos::attr_hidden | dos::attr_system),
              (std::vector<std::string>{"HIDDEN.SYS", "SYSTEM.SYS"}));
    unsigned attributes = 0;
    ASSERT_EQ(dos::get_attributes("A:\\SYSTEM.SYS", &attributes), 0);
    EXPECT_EQ(attributes & (dos::attr_system | dos::attr_read_only), dos::attr_system | dos::attr_read_only);
    EXPECT_EQ(read_file("A:\\HIDDEN.SYS"), "h") << "a hidden file opens by its name";
}

TEST_F(disk_images, a_partitioned_disk_image_reads_its_first_fat_partition) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    ASSERT_EQ(unit::make_fat_image(folder.path("volume.img"), 20000, {"-F", "16"}, {"DOS"},
                                   {{"DOS/COMMAND.COM", "not really"}}),
              "");
    std::string volume = unit::read_bytes_of(folder.path("volume.img"));
    // The disk is built by hand: 63 sectors of zeros, with the partition table in the first, and
    // then the FAT volume. The volume therefore starts at byte 63 * 512 = 32256.
    std::string disk(63 * 512, '\0');
    unsigned char* entry = reinterpret_cast<unsigned char*>(&disk[0x1BE]);
    // The first table entry: active flag, type 6 for FAT16, start sector 63 and the length in
    // sectors. The start is a 32-bit number whose other bytes are already zero. The length is
    // copied in the host's byte order, which matches the table on a little-endian host.
    entry[0] = 0x80;
    entry[4] = 0x06;
    entry[8] = 63;
    std::uint32_t sectors = static_cast<std::uint32_t>(volume.size() / 512);
    std::memcpy(entry + 12, &sectors, 4);
    // The signature that ends a partition sector, 0x55 and 0xAA in its last two bytes.
    disk[510] = 0x55;
    disk[511] = static_cast<char>(0xAA);
    std::ofstream(folder.path("hard.img"), std::ios::binary) << disk << volume;
    load("[drives]\nC = hard.img\n");
    EXPECT_EQ(read_file("C:\\DOS\\COMMAND.COM"), "not really");
}

TEST_F(disk_images, an_early_diskette_without_parameter_block_reads_by_its_size) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    ASSERT_EQ(unit::make_fat_image(folder.path("early.img"), 160, {"-s", "1", "-r", "64", "-M", "0xFE", "-g", "1/8"},
                                   {}, {{"README.TXT", "first diskettes"}}),
              "");
    // Wipes bytes 11 to 61, where the boot sector describes the layout. What is left to go by is
    // the image's size, 160 * 1024 = 163840 bytes, and the FAT itself. The format options above
    // give the volume the standard layout for that size.
    unit::patch_bytes(folder.path("early.img"), 11, std::string(51, '\0'));
    load("[drives]\nA = early.img\nC = c\n");
    EXPECT_EQ(read_file("A:\\README.TXT"), "first diskettes");
}

// Raw access to a test image: its layout from the boot sector, a root entry,
// FAT12 entries.
struct raw_image {
    std::string path;
    std::string bytes;
    explicit raw_image(const std::string& file) : path(file), bytes(unit::read_bytes_of(file)) {}
    // Reads a little-endian 16-bit number. The casts to unsigned char are needed because a plain
    // char of 0x80 or more could be negative and would spoil the upper bits.
    unsigned word(std::size_t at) const {
        return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
    }
    // The layout helpers read the boot sector fields from `bytes` at each call and count in
    // 512-byte sectors. With 1 reserved sector, 2 FATs of 9 sectors and 224 root entries, the FAT
    // is at 512, the root at 9728 and the data at 16896. Damage to those fields moves the results,
    // so offsets must be taken first.
    std::size_t fat_offset() const { return word(14) * 512u; }
    std::size_t root_offset() const { return fat_offset() + bytes[16] * word(22) * 512u; }
    std::size_t data_offset() const { return root_offset() + word(17) * 32u; }
    // `eleven` is the name as stored: eight characters and three, padded with blanks, without a
    // dot. The search has no end test, so the name must exist; running past the end of the image
    // raises std::out_of_range.
    std::size_t entry_of(const char* eleven, std::size_t directory) const {
        for (std::size_t at = directory;; at += 32)
            if (bytes.compare(at, 11, eleven) == 0) return at;
    }
    unsigned first_cluster(std::size_t entry) const { return word(entry + 26); }
    // Data clusters are numbered from 2. The formula holds for one sector per cluster, which is
    // what these tests use on the 1440 KB image.
    std::size_t cluster_offset(unsigned cluster) const { return data_offset() + (cluster - 2) * 512u; }
    // Two FAT12 entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits of
    // the word there; cluster 5 starts at byte 7 and takes the high 12 bits.
    unsigned fat12(unsigned cluster) const {
        unsigned pair = word(fat_offset() + cluster * 3 / 2);
        return cluster & 1 ? pair >> 4 : pair & 0xFFF;
    }
    void set_fat12(unsigned cluster, unsigned value) {
        std::size_t at = fat_offset() + cluster * 3 / 2;
        unsigned pair = word(at);
        // Keeps the four bits that belong to the neighbour. Writing cluster 5 changes the upper 12
        // bits of the word at byte 7 and leaves its low four, which are the top of cluster 4's
        // entry. `value` must fit in 12 bits.
        pair = cluster & 1 ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
        set_word(at, pair);
    }
    void set_word(std::size_t at, unsigned value) {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
    }
    // The changes live in memory until this call, so the good image stays as it was and can serve
    // every case.
    void write_to(const std::string& file) const { std::ofstream(file, std::ios::binary) << bytes; }
};

struct hostile_case {
    const char* name;
    // Changes the loaded bytes in place. It runs on an image just read from the undamaged file, so
    // cases do not add up.
    void (*damage)(raw_image&);
    const char* failing;  // the DOS path that fails ("" when the whole drive does)
    int error;
    const char* said;     // what the problem line says
};

TEST_F(disk_images, a_hostile_image_fails_for_that_file_or_drive_and_nothing_else) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    // BIG.BIN's 1500 bytes take three clusters of 512, so its chain has a middle link to damage.
    // SMALL.TXT is the witness that the rest of the diskette still reads.
    ASSERT_EQ(unit::make_fat_image(folder.path("good.img"), 1440, {}, {"SUB"},
                                   {{"SMALL.TXT", "small"}, {"BIG.BIN", pattern_bytes(1500)},
                                    {"SUB/INNER.TXT", "inner"}}),
              "");
    // The first six cases harm one file or folder, the others the boot sector or the image's
    // length. Some numbers return in the messages in decimal: 0xF00 is 3840 and 0xFFF0 is 65520.
    // In a directory entry, offset 26 holds the first cluster and offset 30 the upper half of the
    // size, so 0x7FFF there claims almost 2 GB.
    const hostile_case cases[] = {
        {"a FAT chain that loops",
         [](raw_image& r) {
             // The second cluster is pointed back at the first. Both numbers are valid, so
             // checking the range is not enough; the reader has to notice that 1500 bytes never
             // come to an end this way.
             unsigned first = r.first_cluster(r.entry_of("BIG     BIN", r.root_offset()));
             r.set_fat12(r.fat12(first), first);
         },
         "A:\\BIG.BIN", dos::error_sector_not_found, "A:\\BIG.BIN: its FAT chain loops"},
        {"a FAT chain that leaves the disk",
         [](raw_image& r) { r.set_fat12(r.first_cluster(r.entry_of("BIG     BIN", r.root_offset())), 0xF00); },
         "A:\\BIG.BIN", dos::error_sector_not_found, "its FAT chain leaves the disk at cluster 3840"},
        {"a FAT chain that ends before the file",
         [](raw_image& r) { r.set_fat12(r.first_cluster(r.entry_of("BIG     BIN", r.root_offset())), 0xFFF); },
         "A:\\BIG.BIN", dos::error_sector_not_found, "its FAT chain ends before the file does"},
        {"a file that starts outside the disk",
         [](raw_image& r) { r.set_word(r.entry_of("BIG     BIN", r.root_offset()) + 26, 0xFFF0); },
         "A:\\BIG.BIN", dos::error_sector_not_found, "leaves the disk at cluster 65520"},
        {"a file larger than the disk",
         [](raw_image& r) { r.set_word(r.entry_of("BIG     BIN", r.root_offset()) + 30, 0x7FFF); },
         "A:\\BIG.BIN", dos::error_sector_not_found, "its size is larger than the disk"},
        {"a subdirectory whose chain loops",
         [](raw_image& r) {
             unsigned sub = r.first_cluster(r.entry_of("SUB        ", r.root_offset()));
             // The folder's one cluster now names itself as the next.
             r.set_fat12(sub, sub);
             // Its only cluster holds no end mark, so the reader must follow the chain.
             std::size_t at = r.cluster_offset(sub);
             // The first 96 bytes hold `.`, `..` and INNER.TXT. The other thirteen entries are
             // filled so that no zero byte marks the end of the directory.
             for (std::size_t i = 96; i < 512; i += 32) r.bytes.replace(at + i, 11, "FILLER  TXT");
         },
         "A:\\SUB\\INNER.TXT", dos::error_sector_not_found, "A:\\SUB: its FAT chain loops"},
        {"a root directory larger than the disk", [](raw_image& r) { r.set_word(17, 0xFFF0); }, "",
         dos::error_unknown_media, "claim more than the disk"},
        {"no bytes per sector", [](raw_image& r) { r.set_word(11, 0); }, "", dos::error_unknown_media,
         "0 bytes per sector"},
        {"three sectors per cluster", [](raw_image& r) { r.bytes[13] = 3; }, "", dos::error_unknown_media,
         "3 sectors per cluster"},
        {"no FAT", [](raw_image& r) { r.bytes[16] = 0; }, "", dos::error_unknown_media, "0 FATs"},
        {"more sectors than the image", [](raw_image& r) { r.set_word(19, 5760); }, "", dos::error_unknown_media,
         "shorter than its boot sector says"},
        {"a FAT too small for the clusters", [](raw_image& r) { r.set_word(22, 1); }, "", dos::error_unknown_media,
         "the FAT is too small"},
        {"a truncated image", [](raw_image& r) { r.bytes.resize(100000); }, "", dos::error_unknown_media,
         "shorter than its boot sector says"},
        {"a cut first sector", [](raw_image& r) { r.bytes.resize(300); }, "", dos::error_unknown_media,
         "shorter than a sector"},
    };
    int serial = 0;
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reads the good image again for each case and damages that copy.
        raw_image image(folder.path("good.img"));
        c.damage(image);
        std::string name = "hostile" + std::to_string(++serial) + ".img";
        image.write_to(folder.path(name));
        load("[drives]\nA = " + name + "\nC = c\n");
        // With a path given, just that path may fail and the rest must work. With an empty one the
        // whole drive is unusable, and opening, searching, free space and changing directory must
        // all say so.
        if (*c.failing) {
            EXPECT_EQ(read_file(c.failing), "(error " + std::to_string(c.error) + ")");
            EXPECT_EQ(read_file("A:\\SMALL.TXT"), "small") << "the rest of the diskette reads";
            EXPECT_NE(found_names("A:\\*.*", 0).size(), 0u);
        } else {
            EXPECT_EQ(read_file("A:\\SMALL.TXT"), "(error " + std::to_string(c.error) + ")");
            EXPECT_EQ(found_names("A:\\*.*", 0), std::vector<std::string>{"(error " + std::to_string(c.error) + ")"});
            EXPECT_EQ(dos::free_bytes(0), 0u);
            EXPECT_EQ(dos::change_directory("A:\\SUB"), -1);
            EXPECT_EQ(dos::last_error(), c.error);
        }
        // The report starts with drive and image, as in "A: hostile1.img: ". The numbered names
        // keep a report from an earlier case from passing for this one.
        EXPECT_TRUE(problem_said("A: " + name + ": ")) << "the problem names the drive and the image";
        EXPECT_TRUE(problem_said(c.said)) << "the problem says what is wrong";
        // Written after the damaged drive has been used, so this also shows that C still works
        // after the failure on A.
        folder.write("c/OTHER.TXT", "other drive");
        EXPECT_EQ(read_file("C:\\OTHER.TXT"), "other drive") << "other drives are untouched";
    }
}

TEST_F(disk_images, images_and_folders_swap_alike) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    ASSERT_EQ(unit::make_fat_image(folder.path("disks/disk1.img"), 1440, {}, {"SUB"},
                                   {{"VERSION.ID", "disk 1"}, {"SUB/ONLY.TXT", "on 1"}}),
              "");
    // The middle medium is a plain folder, so the swaps go from image to folder and from folder to
    // image.
    folder.write("disks/disk2/VERSION.ID", "disk 2");
    ASSERT_EQ(unit::make_fat_image(folder.path("disks/disk3.img"), 720, {}, {}, {{"VERSION.ID", "disk 3"}}), "");
    load("[machine]\ncwd = A:\\\n[drives]\nA = disks/disk1.img, disks/disk2, disks/disk3.img\nC = c\n");
    ASSERT_EQ(dos::change_directory("A:\\SUB"), 0);
    EXPECT_EQ(read_file("ONLY.TXT"), "on 1");
    // The drive starts on disk 1, so the first swap gives disk 2. The third goes round to disk 1
    // again, and the fourth shows that the circle continues.
    const char* expected[] = {"disk 2", "disk 3", "disk 1", "disk 2"};
    for (const char* disk : expected) {
        host::swap_media();
        EXPECT_EQ(current_directory_of(0), "A:\\") << "a new diskette starts at its root";
        // No backslash follows the drive, so the name is taken from A's current directory. That
        // was SUB before the first swap, and VERSION.ID is found only if it went back to the root.
        EXPECT_EQ(read_file("A:VERSION.ID"), disk);
    }
}

TEST_F(disk_images, an_image_changed_in_the_drive_is_read_anew) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    ASSERT_EQ(unit::make_fat_image(folder.path("disk.img"), 720, {}, {}, {{"VERSION.ID", "first"}}), "");
    load("[drives]\nA = disk.img\nC = c\n");
    // This read has to come before the exchange; without it nothing of the first image could have
    // been kept, and the test would prove nothing.
    EXPECT_EQ(read_file("A:\\VERSION.ID"), "first");
    ASSERT_EQ(unit::make_fat_image(folder.path("new.img"), 1440, {}, {}, {{"VERSION.ID", "second one"}}), "");
    // The rename puts a finished image in place in one step. The new one also has another size,
    // 1440 KB instead of 720, so a layout remembered from the old image would not fit.
    fs::rename(folder.path("new.img"), folder.path("disk.img"));
    EXPECT_EQ(read_file("A:\\VERSION.ID"), "second one");
}

TEST_F(disk_images, a_missing_medium_is_an_empty_drive) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    folder.write("a1/VERSION.ID", "disk 1");
    // Drive A has three media: a folder that exists, a folder that does not and an image that does
    // not. The profile must load all the same, and B shows a drive whose single medium is missing.
    load("[machine]\ncwd = A:\\\n[drives]\nA = a1, gone, gone.img\nB = nothing\nC = c\n");
    EXPECT_EQ(read_file("A:\\VERSION.ID"), "disk 1");
    struct row {
        const char* name;
        int (*attempt)();
    } cases[] = {
        {"open", [] { return dos::open_file("A:\\VERSION.ID", "rb") ? 0 : -1; }},
        {"create", [] { return dos::open_file("A:\\NEW.TXT", "wb") ? 0 : -1; }},
        {"find", [] { dos::find_data f; return dos::find_first("A:\\*.*", 0, &f); }},
        {"attributes", [] { unsigned a; return dos::get_attributes("A:\\VERSION.ID", &a); }},
        {"change directory", [] { return dos::change_directory("A:\\"); }},
        {"make directory", [] { return dos::make_directory("A:\\NEW"); }},
        {"remove directory", [] { return dos::remove_directory("A:\\OLD"); }},
        {"delete", [] { return dos::delete_file("A:\\VERSION.ID"); }},
    };
    // Runs all the calls again for each way a drive can be empty. They must report "not ready",
    // not "file not found", so a program can tell a missing diskette from a missing file. Even
    // creating a file must fail rather than bring the missing folder into being.
    auto expect_empty_drive = [&](const char* when) {
        for (const row& r : cases) {
            EXPECT_EQ(r.attempt(), -1) << when << ": " << r.name;
            EXPECT_EQ(dos::last_error(), dos::error_not_ready) << when << ": " << r.name;
        }
        EXPECT_EQ(dos::free_bytes(0), 0u) << when;
        EXPECT_EQ(current_directory_of(0), "A:\\") << when << ": DOS still knows its current directory";
        EXPECT_EQ(dos::current_drive(), 0) << when;
    };

    // Renamed rather than deleted, so that the same folder can be put back further down.
    fs::rename(folder.path("a1"), folder.path("taken-out"));
    expect_empty_drive("the folder taken away");
    // The machine handed down to a child is still a good machine.
    unit::hand_down_to_self();
    std::string error;
    // Loading the inherited machine must succeed even though A's folder is away at this moment; a
    // missing medium is a state of the drive, not an error in the machine.
    ASSERT_EQ(host::load_inherited_machine(&error), 0) << error;
    expect_empty_drive("in a child");
    fs::rename(folder.path("taken-out"), folder.path("a1"));
    EXPECT_EQ(read_file("A:\\VERSION.ID"), "disk 1") << "put back, it reads again";

    // The swap leaves the folder that was put back for the second medium, `gone`; the next swap
    // moves on to `gone.img`.
    host::swap_media();
    expect_empty_drive("a folder that never was");
    host::swap_media();
    expect_empty_drive("an image that is not there");
    // The image is made while its place in the list is already the current one. No swap and no new
    // load follow, so the drive has to look again at the next access.
    ASSERT_EQ(unit::make_fat_image(folder.path("gone.img"), 720, {}, {}, {{"VERSION.ID", "disk 3"}}), "");
    EXPECT_EQ(read_file("A:\\VERSION.ID"), "disk 3") << "the image came";
    // 21 is the DOS number for a drive that is not ready.
    EXPECT_EQ(read_file("B:\\ANY.TXT"), "(error 21)");
    EXPECT_FALSE(problem_said("gone.img")) << "an empty drive is no damaged diskette";
}

TEST_F(disk_images, a_current_directory_on_an_empty_drive_is_kept_as_written) {
    // With no medium there is nothing to check the directory against, so it is accepted, and
    // changed only to upper case.
    load("[machine]\ncwd = a:\\disk1\\sub\n[drives]\nA = nowhere\nC = c\n");
    EXPECT_EQ(current_directory_of(0), "A:\\DISK1\\SUB");
    std::string error;
    // A `..` is still refused on an empty drive: the path cannot be resolved there, and the load
    // fails with a message instead of keeping it.
    EXPECT_EQ(host::load_machine_text("[machine]\ncwd = A:\\..\\X\n[drives]\nA = nowhere\n", folder.root.c_str(),
                                      &error),
              -1);
    EXPECT_NE(error.find("is not a directory"), std::string::npos) << error;
}

TEST_F(disk_images, a_program_started_from_the_host_is_in_the_current_directory) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    ASSERT_EQ(unit::make_fat_image(folder.path("disk.img"), 1440, {}, {"SETUP"}, {{"INSTALL.INI", "x"}}), "");
    struct row {
        const char* cwd;
        const char* own_path;
    } cases[] = {
        {"A:\\", "A:\\INSTALL.EXE"},
        {"a:\\setup", "A:\\SETUP\\INSTALL.EXE"},
        {"C:\\", "C:\\INSTALL.EXE"},
    };
    for (const row& r : cases) {
        load(std::string("[machine]\ncwd = ") + r.cwd + "\n[drives]\nA = disk.img\nC = c\n");
        // The host path lies on none of the drives, so the program is given the current directory
        // and the name passed in. For `a:\setup` that makes A:\SETUP\INSTALL.EXE, with one
        // backslash also when the directory is a root.
        EXPECT_EQ(host::own_dos_path("/usr/bin/tarsivo-install", "INSTALL.EXE"), r.own_path) << r.cwd;
    }
    fs::create_directories(folder.path("c/BIN"));
    folder.write("c/BIN/install", "");
    // This host file lies under C's folder, so its real place wins, in upper case, and the
    // INSTALL.EXE passed in is not used.
    EXPECT_EQ(host::own_dos_path(folder.path("c/BIN/install").c_str(), "INSTALL.EXE"), "C:\\BIN\\INSTALL")
        << "a program on a drive keeps its own path";
}

TEST_F(disk_images, a_host_program_on_an_image_runs_from_a_private_copy) {
    SKIP_WITHOUT_IMAGE_TOOLS();
    // SAY.EXE is a shell script that prints its arguments and two variables, each followed by a
    // bar. ENV.EXE is the host's own `env`, a real binary that prints its environment. DATA.TXT
    // can be read but not run.
    ASSERT_EQ(unit::make_fat_image(folder.path("disk.img"), 1440, {}, {"TOOLS"},
                                   {{"TOOLS/SAY.EXE", "#!/bin/sh\nprintf '%s|' \"$@\" \"$DOSHOST_PROGRAM\" "
                                                      "\"$DOSHOST_CWD_C\"\nexit 7\n"},
                                    {"ENV.EXE", unit::read_bytes_of("/usr/bin/env")},
                                    {"DATA.TXT", "not a program"}}),
              "");
    fs::create_directories(folder.path("c/WORK"));
    load("[machine]\ncwd = A:\\TOOLS\n[drives]\nA = disk.img\nC = c\n");
    // Changes C's directory without making C the current drive. The bare name SAY.EXE is therefore
    // still found in A:\TOOLS, and the child must be told both places.
    ASSERT_EQ(dos::change_directory("C:\\WORK"), 0);
    std::string output;
    dos::child_result result{-1, -1};
    int error_number = 0;
    // Appends, because the output may arrive in more than one piece.
    auto collect = [&output](const char* data, std::size_t size) { output.append(data, size); };
    ASSERT_EQ(dos::run_program_captured("SAY.EXE", {"A:\\TOOLS\\SAY.EXE", "one", "two words"}, collect, &result,
                                        &error_number),
              0)
        << error_number;
    // The first word of the argument list is the program's name and is not printed among the
    // arguments. The third field is the DOS path on the image, not that of the copy that runs, and
    // \WORK is C's directory without its drive letter.
    EXPECT_EQ(output, "one|two words|A:\\TOOLS\\SAY.EXE|\\WORK|");
    EXPECT_EQ(result.exit_code, 7);

    // The collector appends, so the first program's output has to go before the second one runs.
    output.clear();
    ASSERT_EQ(dos::run_program_captured("A:\\ENV.EXE", {"A:\\ENV.EXE"}, collect, &result, &error_number), 0);
    EXPECT_NE(output.find("DOSHOST_DRIVE=A"), std::string::npos) << "an ELF program runs as well";
    EXPECT_EQ(result.exit_code, 0);

    EXPECT_EQ(dos::run_program("A:\\DATA.TXT", {"A:\\DATA.TXT"}, &result, &error_number), -1);
    EXPECT_EQ(dos::run_program("A:\\NONE.EXE", {"A:\\NONE.EXE"}, &result, &error_number), -1);
    // A program that does not exist gives the host's ENOENT; for DATA.TXT above, just the failure
    // is checked.
    EXPECT_EQ(error_number, ENOENT);
}

}  // namespace
