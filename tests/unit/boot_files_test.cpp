// CONFIG.SYS and AUTOEXEC.BAT: the analysis, the passes that write the
// changed copies, the dialogue with its menus and closing texts, and what the
// machine is left with when a copy or a backup cannot be written.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/dialogues/dialogues.h"
#include "install/flow/flow.h"
#include "install/sysconfig/sysconfig.h"
#include "platform/host/session.h"
#include "tests/unit/fault_support.h"
#include "tests/unit/unit_support.h"

using unit::feed_keys;

namespace {

using lines = std::vector<std::string>;

// Runs of blanks and line breaks as one blank, so that wrapped sentences
// compare with their text.
std::string flat(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') c = ' ';
        // Leading blanks are dropped because out is still empty, later ones because a blank
        // already ends it. A line break has become a blank by then, so "  a\n b " gives "a b" once
        // the trailing blank is taken off below.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Fixture for the tests that run process_boot_files or boot_files_screen on drive C of a temporary
// machine. Much of the state they work on is global: product, destination_dir, the three
// boot_changes words and the log. SetUp therefore gives it known values, and TearDown empties
// product, destination_dir and the log again. The helpers look at a result from three sides: the
// files on the drive, the log entries and the screens.
struct boot_files : unit::installer_screen {
    void SetUp() override {
        // The base class goes first because the folder used further down belongs to it; TearDown
        // runs in the opposite order and ends with the base.
        unit::installer_screen::SetUp();
        log_reset();
        log_enable();
        product = product_settings{};
        copy_text(product.name, path_size, "Tarsivo");
        // These minimums come back in the written copies as "FILES = 30" and "BUFFERS = 20". A
        // minimum of 0 asks for no change, even when the line is missing.
        product.min_files = 30;
        product.min_buffers = 20;
        product.config_block_list = {"oldcache"};  // as the description may spell it
        product.autoexec_block_list = {"Tsr.Exe"};
        copy_text(destination_dir, path_size, "C:\\PRODUCT");
        // A test that skips the analysis or the dialogue would otherwise see the bits of the test
        // before it.
        boot_changes_recommended = boot_changes_accepted = boot_changes_made = 0;
        // waited_screens reads this dump, so without it the checks on screens would have nothing
        // to look at; the assertion stops the test at once.
        ASSERT_EQ(host::dump_screens_to(folder.path("screens").c_str(), false), 0);
    }
    void TearDown() override {
        host::dump_screens_to(nullptr, false);
        product = product_settings{};
        destination_dir[0] = '\0';
        log_reset();
        unit::installer_screen::TearDown();
    }

    // Null leaves the file out.
    void write_boot_files(const char* config, const char* autoexec) const {
        // Null does not delete a file from an earlier case. A test that wants a file to be absent
        // has to empty the folder before it calls this.
        if (config) folder.write("c/CONFIG.SYS", config);
        if (autoexec) folder.write("c/AUTOEXEC.BAT", autoexec);
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder.path("c/" + name)); }
    std::string read(const std::string& name) const { return folder.read("c/" + name); }
    // The file's bytes, or "(absent)".
    std::string content(const std::string& name) const { return exists(name) ? read(name) : "(absent)"; }
    // directory_iterator promises no order, so the names are sorted and two calls can be compared
    // with ==. Contents are not looked at, just which names exist.
    lines files_on_c() const {
        lines names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path("c")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // rfind with position 0 is a test for a prefix. The result follows the order of the log, not
    // that of the prefixes, so a test can check the sequence of entries as well. An entry that
    // matched two prefixes would be listed twice.
    static lines log_with_prefixes(std::initializer_list<const char*> prefixes) {
        lines found;
        for (int i = 0; i < log_count(); ++i)
            for (const char* prefix : prefixes)
                if (std::string(log_entry(i)).rfind(prefix, 0) == 0) found.push_back(log_entry(i));
        return found;
    }
    static lines whole_log() {
        lines all;
        for (int i = 0; i < log_count(); ++i) all.push_back(log_entry(i));
        return all;
    }

    // The main window's text of every screen the dialogue waited on.
    lines waited_screens() const {
        lines screens;
        // The dump is read from its start on each call and covers the whole test so far. A test
        // with several cases notes the number of screens before a case and looks from there on.
        std::istringstream in(folder.read("screens"));
        std::string row;
        int row_number = -1;
        while (std::getline(in, row)) {
            // A header line opens a new screen and sets the count to row 0. Of the rows that
            // follow, the twelve from main_row on belong to the main window; the others are
            // counted but not kept.
            if (row.rfind("=== screen ", 0) == 0) {
                screens.emplace_back();
                row_number = 0;
                continue;
            }
            if (row_number >= unit::main_row && row_number < unit::main_row + 12)
                screens.back() += unit::main_area_of(row) + "\n";
            ++row_number;
        }
        return screens;
    }
    // The first screen from `from` on whose main window shows the text.
    std::string screen_with(const std::string& text, std::size_t from = 0) const {
        // Both sides are flattened for the search, but the screen comes back with its line breaks,
        // so a caller can check the layout too. If nothing matches, the text returned says what
        // was looked for, and the failure message then shows it.
        lines screens = waited_screens();
        for (std::size_t i = from; i < screens.size(); ++i)
            if (contains(flat(screens[i]), flat(text))) return screens[i];
        return "(no screen shows: " + text + ")";
    }
    // Whether the main window begins with the text: nothing scrolled away.
    static bool window_begins_with(const std::string& text) {
        // The comparison goes both ways because the text may be longer or shorter than the first
        // row. A long sentence has the row as its beginning; a short one is the beginning of the
        // row. An empty row is refused first, since an empty string would be a prefix of whatever
        // was asked for.
        std::string first_row = flat(unit::main_row_text(0)), start = flat(text);
        return !first_row.empty() && (start.rfind(first_row, 0) == 0 || first_row.rfind(start, 0) == 0);
    }
    // The main window as the dialogue left it.
    static std::string main_window_now() {
        // Twelve rows, the same height that waited_screens keeps. Callers put the result through
        // flat before they look for a sentence, because the window wraps it.
        std::string text;
        for (int row = 0; row < 12; ++row) text += unit::main_row_text(row) + "\n";
        return text;
    }
};

// ---- The remove sentence -------------------------------------------------------

TEST(boot_remove_sentence, joins_the_findings_as_a_sentence) {
    struct sentence_case {
        const char* name;
        lines findings;
        const char* sentence;
    };
    // One name stands alone, two are joined by "and" without a comma, and from three on commas
    // separate the names, with one before "and" as well. A repeated name is not merged: {"A", "A"}
    // reads "A and A".
    const sentence_case cases[] = {
        {"one finding", {"OLDCACHE"}, "   - Remove OLDCACHE."},
        {"two findings", {"OLDCACHE", "TSR.EXE"}, "   - Remove OLDCACHE and TSR.EXE."},
        {"three findings", {"A", "B", "C"}, "   - Remove A, B, and C."},
        {"four findings", {"A", "B", "C", "D"}, "   - Remove A, B, C, and D."},
        {"a name found twice", {"A", "A"}, "   - Remove A and A."},
    };
    for (const sentence_case& c : cases) {
        // The cases share one test, so a failed expectation alone would not tell which one it was;
        // the trace adds the case's name to the message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boot_remove_sentence(c.findings), c.sentence);
    }
}

// The second argument says how many names to take from the front, the third whether "others" ends
// the sentence. They are separate because more may have been found than the list holds: with both
// of {"A", "B"} shown and others set, the result is "A, B, and others". Asking for 5 names of
// {"A", "B"} just gives the two.
TEST(boot_remove_sentence, ends_a_shortened_list_with_others) {
    struct shortened_case {
        const char* name;
        lines findings;
        std::size_t shown;
        bool others;
        const char* sentence;
    };
    const shortened_case cases[] = {
        {"one of two shown", {"A", "B"}, 1, true, "   - Remove A and others."},
        {"two of four shown", {"A", "B", "C", "D"}, 2, true, "   - Remove A, B, and others."},
        {"all of the list, more found than it holds", {"A", "B"}, 2, true, "   - Remove A, B, and others."},
        {"all shown, no others", {"A", "B", "C"}, 3, false, "   - Remove A, B, and C."},
        {"more asked for than there are", {"A", "B"}, 5, false, "   - Remove A and B."},
    };
    for (const shortened_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boot_remove_sentence(c.findings, c.shown, c.others), c.sentence);
    }
}

// ---- The analysis ------------------------------------------------------------------

TEST_F(boot_files, analysis_reads_the_values_findings_and_path) {
    // A row holds what goes in (both files, the two minimums, the two block lists) and what must
    // come out (selected log entries in their order, and the recommended bits). The entries that
    // repeat the lines of the files are left out of the summary; another test covers them.
    struct analysis_case {
        const char* name;
        const char* config;    // null: no CONFIG.SYS
        const char* autoexec;  // null: no AUTOEXEC.BAT
        int16_t min_files;
        int16_t min_buffers;
        lines config_list;
        lines autoexec_list;
        lines summary;  // the log from the values on
        // The PATH bit is in none of the expected values, though several cases have a PATH line.
        // Adding the destination is a question the dialogue asks, not something the analysis
        // recommends.
        uint16_t recommended;
    };
    // A value is too low when it is below its minimum, and a missing line counts as 0: files=40
    // passes a minimum of 30 and fails one of 50. Numbers stop at 65535. FILES=65566 therefore
    // reads as 65535 and passes a minimum of 40, where a wrap at 16 bits would give 30 and a false
    // recommendation.
    const analysis_case cases[] = {
        {"FILES missing with a minimum", "DEVICE=HIMEM.SYS\r\n", "@ECHO OFF\r\n", 30, 0, {}, {},
         {"Files = 0, Buffers = 0"}, boot_change_files},
        {"files=40 against a minimum of 30", "files=40\r\n", "@ECHO OFF\r\n", 30, 0, {}, {},
         {"Files = 40, Buffers = 0"}, 0},
        {"files=40 against a minimum of 50", "files=40\r\n", "@ECHO OFF\r\n", 50, 0, {}, {},
         {"Files = 40, Buffers = 0"}, boot_change_files},
        {"FILES after leading blanks and a tab is a FILES line", " \tFILES=40\r\n", "@ECHO OFF\r\n", 30, 0, {}, {},
         {"Files = 40, Buffers = 0"}, 0},
        {"FILES without an equals sign is no FILES line", "FILES 40\r\n", "", 30, 0, {}, {},
         {"Files = 0, Buffers = 0"}, boot_change_files},
        {"the last FILES line counts, spaces after the equals sign skipped",
         "FILES=50\r\nfiles =   25 ; few\r\n", "", 30, 0, {}, {}, {"Files = 25, Buffers = 0"},
         boot_change_files},
        {"BUFFERS=20,0 reads 20", "BUFFERS=20,0\r\n", "", 0, 30, {}, {}, {"Files = 0, Buffers = 20"},
         boot_change_buffers},
        {"both at their minimums", "FILES=30\r\nBUFFERS=20\r\n", "", 30, 20, {}, {},
         {"Files = 30, Buffers = 20"}, 0},
        {"REM and semicolon lines are never findings",
         "REM DEVICE=OLDCACHE.SYS\r\nrem oldcache\r\n; oldcache\r\nREMARK oldcache\r\n", "", 0, 0,
         {"oldcache"}, {}, {"Files = 0, Buffers = 0"}, 0},
        {"a block name in lower case is found and shown in upper case",
         "device=c:\\bad\\oldcache.sys /x\r\n", "", 0, 0, {"OldCache"}, {},
         {"Files = 0, Buffers = 0", "Incompatible: OLDCACHE"}, boot_change_block_list},
        {"leading blanks before REM do not make a remark", "  rem oldcache\r\n", "", 0, 0, {"OLDCACHE"},
         {}, {"Files = 0, Buffers = 0", "Incompatible: OLDCACHE"}, boot_change_block_list},
        {"a line with two names has two findings, in list order", "DEVICE=NETOLDCACHE.SYS\r\n", "", 0, 0,
         {"OLDCACHE", "NET"}, {},
         {"Files = 0, Buffers = 0", "Incompatible: OLDCACHE", "Incompatible: NET"}, boot_change_block_list},
        {"a name in two lines and one in AUTOEXEC.BAT",
         "DEVICE=OLDCACHE.SYS\r\nINSTALL=OLDCACHE.EXE\r\n", "C:\\BAD\\TSR.EXE\r\n", 0, 0, {"OLDCACHE"},
         {"TSR.EXE"},
         {"Files = 0, Buffers = 0", "Incompatible: OLDCACHE", "Incompatible: OLDCACHE",
          "Incompatible: TSR.EXE"},
         boot_change_block_list},
        {"a FILES line holding a block name is no block-list line", "FILES=30 OLDCACHE\r\n", "", 30, 0,
         {"OLDCACHE"}, {}, {"Files = 30, Buffers = 0"}, 0},
        {"PATH without equals sign, an empty piece and blanks", "", "PATH C:\\DOS;;  C:\\UTIL\r\n", 0, 0,
         {}, {}, {"Files = 0, Buffers = 0", "Path: C:\\DOS", "Path: C:\\UTIL"}, 0},
        {"set path in lower case", "", "set path=c:\\dos; c:\\bin\r\n", 0, 0, {}, {},
         {"Files = 0, Buffers = 0", "Path: C:\\DOS", "Path: C:\\BIN"}, 0},
        {"blanks around the equals sign", "", "PATH = C:\\DOS\r\n", 0, 0, {}, {},
         {"Files = 0, Buffers = 0", "Path: C:\\DOS"}, 0},
        {"the last PATH line counts; SET PATH= names nothing", "", "PATH C:\\DOS\r\nSET PATH=\r\n", 0, 0,
         {}, {}, {"Files = 0, Buffers = 0"}, 0},
        {"the destination already on the path is kept by the analysis", "",
         "PATH C:\\PRODUCT;C:\\DOS\r\n", 0, 0, {}, {},
         {"Files = 0, Buffers = 0", "Path: C:\\PRODUCT", "Path: C:\\DOS"}, 0},
        {"tabs around FILES, BUFFERS and the equals sign", "FILES\t=\t40\r\nBUFFERS =\t25,0\r\n", "", 30, 20,
         {}, {}, {"Files = 40, Buffers = 25"}, 0},
        {"FILES=65566 does not wrap to 30", "FILES=65566\r\n", "", 40, 0, {}, {}, {"Files = 65535, Buffers = 0"},
         0},
        {"values above 32767 are logged as they are", "FILES=40000\r\nBUFFERS=99999999999999999999\r\n", "",
         30, 20, {}, {}, {"Files = 40000, Buffers = 65535"}, 0},
        {"FILESHIGH and BUFFERSHIGH are other commands", "FILESHIGH=40\r\nBUFFERSHIGH=30\r\n", "", 30, 20, {},
         {}, {"Files = 0, Buffers = 0"}, boot_change_files | boot_change_buffers},
        {"CR alone ends a CONFIG.SYS line", "FILES=40\rDEVICE=C:\\DOS\\HIMEM.SYS\rDEVICE=OLDCACHE.SYS\r", "",
         30, 0, {"OLDCACHE"}, {}, {"Files = 40, Buffers = 0", "Incompatible: OLDCACHE"}, boot_change_block_list},
        {"CR alone ends an AUTOEXEC.BAT line", "", "@ECHO OFF\rPATH C:\\DOS\rC:\\BAD\\TSR.EXE", 0, 0, {},
         {"TSR.EXE"}, {"Files = 0, Buffers = 0", "Path: C:\\DOS", "Incompatible: TSR.EXE"},
         boot_change_block_list},
        {"a command beginning with PATH is no PATH line", "",
         "PATH C:\\DOS\r\nPATHCHK /Q\r\nSET PATHEXT=.COM\r\n", 0, 0, {}, {},
         {"Files = 0, Buffers = 0", "Path: C:\\DOS"}, 0},
        {"@PATH and @SET PATH are PATH lines", "", "PATH C:\\DOS\r\n@path c:\\bin\r\n@SET PATH=C:\\X;C:\\Y\r\n",
         0, 0, {}, {}, {"Files = 0, Buffers = 0", "Path: C:\\X", "Path: C:\\Y"}, 0},
        {"no AUTOEXEC.BAT: no recommendation", "DEVICE=OLDCACHE.SYS\r\n", nullptr, 30, 20, {"OLDCACHE"}, {},
         {"No AUTOEXEC.BAT found."}, 0},
        {"no CONFIG.SYS on any drive", nullptr, "PATH C:\\DOS\r\n", 30, 20, {}, {}, {"Boot files not found."},
         0},
    };
    for (const analysis_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases leave files out by passing null, so what the case before wrote has to go first.
        // remove_all takes the folder with it, hence the new one.
        std::filesystem::remove_all(folder.path("c"));
        std::filesystem::create_directories(folder.path("c"));
        write_boot_files(c.config, c.autoexec);
        lines before = files_on_c();
        product.min_files = c.min_files;
        product.min_buffers = c.min_buffers;
        product.config_block_list = c.config_list;
        product.autoexec_block_list = c.autoexec_list;
        // The three words start with a bit that the analysis has to overwrite. Had they started at
        // 0, an analysis that left them alone would pass the cases that expect 0.
        boot_changes_accepted = boot_changes_made = boot_change_path;
        boot_changes_recommended = boot_change_path;
        log_reset();
        log_enable();
        // Code 0 is the analysis. Other codes are sums of boot_change bits and write the changed
        // copies.
        process_boot_files(0);
        // The prefixes pick the findings out of a log that also holds the process code, the file
        // headers and the lines read.
        EXPECT_EQ(log_with_prefixes({"Files = ", "Path: ", "Incompatible: ", "No AUTOEXEC", "Boot files"}),
                  c.summary);
        // Where CONFIG.SYS or AUTOEXEC.BAT is missing, the summary starts with another text and
        // the three words are not checked.
        if (contains(c.summary[0], "Files = ")) {
            // A completed analysis sets the recommendation and clears the rest.
            EXPECT_EQ(boot_changes_recommended, c.recommended);
            EXPECT_EQ(boot_changes_accepted, 0);
            EXPECT_EQ(boot_changes_made, 0);
        }
        EXPECT_EQ(files_on_c(), before);  // the analysis writes nothing
    }
}

// Compares the complete log of one analysis: the code, the lines of CONFIG.SYS under a header,
// those of AUTOEXEC.BAT under theirs, then the values and the path. Lines keep the case they were
// written in but lose trailing blanks, and the last line counts although nothing ends it. The
// directory turns to upper case in the Path entry, not in the line as read.
TEST_F(boot_files, analysis_logs_every_line_as_read) {
    write_boot_files("DEVICE=HIMEM.SYS   \r\nfiles=20\r\n", "@echo off\r\nPATH c:\\dos\r\nlast line");
    process_boot_files(0);
    EXPECT_EQ(whole_log(), (lines{"Process code: 0", "*** CONFIG.SYS ***", "DEVICE=HIMEM.SYS", "files=20",
                                  "*** AUTOEXEC.BAT ***", "@echo off", "PATH c:\\dos", "last line",
                                  "Files = 20, Buffers = 0", "Path: C:\\DOS"}));
}

// ---- The passes that write the copies ---------------------------------------------

TEST_F(boot_files, passes_write_the_changed_copies) {
    // 10 characters in front, 300 X and 4 behind make a line of 314. It has to come back in one
    // piece, and when it is disabled it gets a single REM at its start.
    const std::string long_line = "DEVICE=C:\\" + std::string(300, 'X') + ".SYS";
    // With "SET PATH=" and ";C:\PRODUCT" 127 and 128 characters.
    const std::string dirs_107 = "C:\\" + std::string(104, 'A');
    // SET PATH= has 9 characters and ;C:\PRODUCT has 11, so 108 between them make 128, one too
    // many, and the line stays as read. An @ in front uses up one character more, which is why the
    // @PATH case is too long with dirs_107 already.
    const std::string dirs_108 = "C:\\" + std::string(105, 'A');
    struct pass_case {
        const char* name;
        std::string config;
        std::string autoexec;
        int16_t min_files;
        // The bits handed to the writing pass. A change whose bit is missing is not made, even if
        // the analysis recommended it.
        uint16_t code;
        // Both copies are expected whatever the code, also when one of them repeats its source. An
        // empty string here means an empty file; for a missing one content gives "(absent)".
        std::string config_copy;
        std::string autoexec_copy;
    };
    // A missing FILES or BUFFERS line goes to the top, FILES first; one that is there is replaced
    // where it stands, even if indented or 0. A disabled line gets one REM per block-list name it
    // holds, so netoldcache.sys, with oldcache and net in it, gets two. With the PATH bit the
    // destination is taken from its old place and put last. Without the bit PATH lines are still
    // rewritten as SET PATH= in upper case, if they fit.
    const pass_case cases[] = {
        {"FILES missing: written as the first line", "DEVICE=HIMEM.SYS\r\n", "@ECHO OFF\r\n", 30,
         boot_change_files, "FILES = 30\r\nDEVICE=HIMEM.SYS\r\n", "@ECHO OFF\r\n"},
        {"FILES and BUFFERS missing", "DEVICE=HIMEM.SYS\r\n", "@ECHO OFF\r\n", 30,
         boot_change_files | boot_change_buffers, "FILES = 30\r\nBUFFERS = 20\r\nDEVICE=HIMEM.SYS\r\n",
         "@ECHO OFF\r\n"},
        {"files=40 below a minimum of 50 is replaced in place", "DEVICE=A\r\nfiles=40\r\nDEVICE=B\r\n",
         "@ECHO OFF\r\n", 50, boot_change_files, "DEVICE=A\r\nFILES = 50\r\nDEVICE=B\r\n", "@ECHO OFF\r\n"},
        {"BUFFERS loses what followed its number", "BUFFERS=10,0\r\n", "", 30, boot_change_buffers,
         "BUFFERS = 20\r\n", ""},
        {"without its bit a FILES line stays as read", "files=10\r\nBUFFERS=10\r\n", "", 30,
         boot_change_buffers, "files=10\r\nBUFFERS = 20\r\n", ""},
        {"block-list lines disabled, remarks left, two names two prefixes",
         "DEVICE=C:\\OLDCACHE.SYS\r\nREM OLDCACHE\r\n; oldcache\r\nDEVICE=netoldcache.sys\r\n",
         "@ECHO OFF\r\nc:\\bad\\tsr.exe /q\r\n", 0, boot_change_block_list,
         "REM DEVICE=C:\\OLDCACHE.SYS\r\nREM OLDCACHE\r\n; oldcache\r\nREM REM DEVICE=netoldcache.sys\r\n",
         "@ECHO OFF\r\nREM c:\\bad\\tsr.exe /q\r\n"},
        {"the destination goes last on PATH C:\\DOS;;  C:\\UTIL", "", "PATH C:\\DOS;;  C:\\UTIL\r\n", 0,
         boot_change_path, "", "SET PATH=C:\\DOS;C:\\UTIL;C:\\PRODUCT\r\n"},
        {"the destination already on the path moves last", "", "path c:\\product;c:\\dos\r\n", 0,
         boot_change_path, "", "SET PATH=C:\\DOS;C:\\PRODUCT\r\n"},
        {"SET PATH= names nothing, so it names the destination", "", "SET PATH=\r\n", 0, boot_change_path,
         "", "SET PATH=C:\\PRODUCT\r\n"},
        {"without the PATH bit every PATH line is rewritten in upper case", "",
         "path c:\\dos;c:\\bin\r\nPATH=%PATH%;c:\\x\r\nSET PATH=\r\n", 30, boot_change_files, "FILES = 30\r\n",
         "SET PATH=C:\\DOS;C:\\BIN\r\nSET PATH=%PATH%;C:\\X\r\nSET PATH=\r\n"},
        {"a long line stays one line, also when disabled", long_line + "\r\nOLDCACHE.EXE " + long_line + "\r\n",
         "", 0, boot_change_block_list, long_line + "\r\nREM OLDCACHE.EXE " + long_line + "\r\n", ""},
        {"a last line without a line end is kept", "DEVICE=A\r\nDEVICE=LAST", "@ECHO OFF\r\nC:\\DOS\\MOUSE",
         30, boot_change_files, "FILES = 30\r\nDEVICE=A\r\nDEVICE=LAST\r\n", "@ECHO OFF\r\nC:\\DOS\\MOUSE\r\n"},
        {"trailing blanks go, a Ctrl-Z ends the file", "DEVICE=A   \r\n\x1a" "FILES=5\r\n", "", 30,
         boot_change_files, "FILES = 30\r\nDEVICE=A\r\n", ""},
        // Only PATH itself, after SET and an @, followed by a blank, = or ; begins a PATH line.
        {"a command beginning with PATH is no PATH line", "", "PATH C:\\DOS\r\nPATHCHK /Q\r\n", 0,
         boot_change_path, "", "SET PATH=C:\\DOS;C:\\PRODUCT\r\nPATHCHK /Q\r\n"},
        {"SET PATHEXT is another variable", "", "SET PATHEXT=.COM\r\nset path=c:\\dos\r\n", 0, boot_change_path,
         "", "SET PATHEXT=.COM\r\nSET PATH=C:\\DOS;C:\\PRODUCT\r\n"},
        {"an @ before PATH stays", "", "@PATH C:\\DOS\r\n@set path=c:\\bin\r\n", 0, boot_change_path, "",
         "@SET PATH=C:\\DOS;C:\\PRODUCT\r\n@SET PATH=C:\\BIN;C:\\PRODUCT\r\n"},
        {"PATH; and PATH= are PATH lines", "", "PATH;\r\nPATH=C:\\DOS\r\n", 0, boot_change_path, "",
         "SET PATH=C:\\PRODUCT\r\nSET PATH=C:\\DOS;C:\\PRODUCT\r\n"},
        {"PATH alone shows the path and stays as written", "",
         "PATH C:\\DOS\r\nPATH\r\nPATH %PATH%;C:\\UTIL\r\n", 0, boot_change_path, "",
         "SET PATH=C:\\DOS;C:\\PRODUCT\r\nPATH\r\nSET PATH=%PATH%;C:\\UTIL;C:\\PRODUCT\r\n"},
        // A lone CR ends a line; the copies end every line in CR LF.
        {"CR alone ends a line", "FILES=10\rDEVICE=C:\\DOS\\HIMEM.SYS\rDEVICE=C:\\X.SYS", "@ECHO OFF\rPATH C:\\DOS\r",
         30, boot_change_files | boot_change_path, "FILES = 30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\nDEVICE=C:\\X.SYS\r\n",
         "@ECHO OFF\r\nSET PATH=C:\\DOS;C:\\PRODUCT\r\n"},
        {"LF, CR LF, CR and CRs before an LF each end one line", "A\nB\r\nC\rD\r\r\nE\r\rF   \r\x1aG\r", "", 30,
         boot_change_files, "FILES = 30\r\nA\r\nB\r\nC\r\nD\r\nE\r\n\r\nF\r\n", ""},
        // Blanks and tabs around FILES, BUFFERS and = are alike; one line of each results.
        {"tabs around FILES and the equals sign", "FILES\t=\t10\r\nBUFFERS\t= 5,0\r\n", "", 30,
         boot_change_files | boot_change_buffers, "FILES = 30\r\nBUFFERS = 20\r\n", ""},
        {"FILES=0 and BUFFERS=0 are replaced where they stand", "DEVICE=A\r\nFILES=0\r\nBUFFERS=0\r\n", "", 30,
         boot_change_files | boot_change_buffers, "DEVICE=A\r\nFILES = 30\r\nBUFFERS = 20\r\n", ""},
        {"indented FILES and BUFFERS lines are replaced where they stand", "DEVICE=A\r\n  FILES=10\r\n\tBUFFERS = 5\r\n",
         "", 30, boot_change_files | boot_change_buffers, "DEVICE=A\r\nFILES = 30\r\nBUFFERS = 20\r\n", ""},
        {"FILESHIGH and BUFFERSHIGH stay", "FILESHIGH=40\r\nBUFFERSHIGH=30\r\nFILES=10\r\n", "", 30,
         boot_change_files | boot_change_buffers, "BUFFERS = 20\r\nFILESHIGH=40\r\nBUFFERSHIGH=30\r\nFILES = 30\r\n", ""},
        // COMMAND.COM reads 127 characters of a batch line.
        {"a PATH line of 127 characters with the destination is written", "", "PATH " + dirs_107 + "\r\n", 0,
         boot_change_path, "", "SET PATH=" + dirs_107 + ";C:\\PRODUCT\r\n"},
        {"one character more and the PATH line stays as it was", "", "PATH " + dirs_108 + "\r\n", 0,
         boot_change_path, "", "PATH " + dirs_108 + "\r\n"},
        {"the @ counts", "", "@PATH " + dirs_107 + "\r\n", 0, boot_change_path, "", "@PATH " + dirs_107 + "\r\n"},
        {"a PATH line longer than 127 characters stays as the user wrote it", "", "path c:\\" + std::string(125, 'b') + ";;\r\n",
         30, boot_change_files, "FILES = 30\r\n", "path c:\\" + std::string(125, 'b') + ";;\r\n"},
        {"the SET PATH= form never makes a line longer than 127", "", "PATH C:\\" + std::string(116, 'C') + "\r\n", 30,
         boot_change_files, "FILES = 30\r\n", "PATH C:\\" + std::string(116, 'C') + "\r\n"},
    };
    for (const pass_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_boot_files(c.config.c_str(), c.autoexec.c_str());
        product.min_files = c.min_files;
        // The second name is there for the line that holds both; "net" alone would also match
        // inside a longer word, as the names are looked for anywhere in a line.
        product.config_block_list = {"oldcache", "net"};
        // The analysis runs before the writing pass, in the order the dialogue uses: its log shows
        // code 0 ahead of the other codes.
        process_boot_files(0);
        process_boot_files(c.code);
        EXPECT_EQ(content("CONFIG.TRV"), c.config_copy);
        EXPECT_EQ(content("AUTOEXEC.TRV"), c.autoexec_copy);
        EXPECT_EQ(read("CONFIG.SYS"), c.config);  // a pass writes only the copies
        EXPECT_EQ(read("AUTOEXEC.BAT"), c.autoexec);
    }
}

TEST_F(boot_files, more_than_64_findings_and_path_entries) {
    // 35 lines with two names each: 70 findings, and few enough lines that
    // the log keeps every one of its 64 entries.
    product.config_block_list = {"OLDCACHE", "NET"};
    std::string config, config_written, path = "PATH ";
    for (int i = 0; i < 35; ++i) {
        config += "DEVICE=NETOLDCACHE" + std::to_string(i) + ".SYS\r\n";
        config_written += "REM REM DEVICE=NETOLDCACHE" + std::to_string(i) + ".SYS\r\n";
    }
    for (int i = 0; i < 70; ++i) {
        // C:\D0 to C:\D69 are all different, so the last entry listed tells exactly where the list
        // stopped.
        std::string entry = "C:\\D" + std::to_string(i);
        path += (i ? ";" : "") + entry;
    }
    write_boot_files(config.c_str(), (path + "\r\n").c_str());
    process_boot_files(0);
    lines findings = log_with_prefixes({"Incompatible: "});
    // The findings come in pairs, OLDCACHE then NET, so the 64th is the NET of the 32nd line. The
    // six findings after it are not listed.
    EXPECT_EQ(findings.size(), 64u);
    EXPECT_EQ(findings.back(), "Incompatible: NET");
    lines entries = log_with_prefixes({"Path: "});
    ASSERT_EQ(entries.size(), 64u);
    EXPECT_EQ(entries.back(), "Path: C:\\D63");
    // FILES and BUFFERS do not occur in the file, so they count as 0 against the fixture's 30 and
    // 20.
    EXPECT_EQ(boot_changes_recommended, boot_change_files | boot_change_buffers | boot_change_block_list);
    // The rewrite disables every line; the PATH line, far longer than DOS
    // reads, keeps every directory as the user wrote it.
    process_boot_files(boot_change_block_list | boot_change_path);
    EXPECT_EQ(read("CONFIG.TRV"), config_written);
    EXPECT_EQ(read("AUTOEXEC.TRV"), path + "\r\n");
}

// ---- The dialogue ---------------------------------------------------------------------

const char* const base_config =
    "DEVICE=C:\\DOS\\HIMEM.SYS\r\nfiles=20\r\nBUFFERS=10\r\nDEVICE=C:\\BAD\\OLDCACHE.SYS\r\n";
// With base_config this is the common starting point: FILES 20 and BUFFERS 10 lie below the
// fixture's minimums, and each file has one block-listed line. The analysis makes 7 of it: 1 and 2
// for FILES and BUFFERS, 4 for the block list. The PATH line makes the dialogue ask its question,
// whose bit is 8.
const char* const base_autoexec = "@ECHO OFF\r\nPATH C:\\DOS;C:\\UTIL\r\nC:\\BAD\\TSR.EXE\r\n";
// What code 7 makes of base_config; the next constant is the result of code 3, which leaves the
// OLDCACHE line active.
const char* const config_all =
    "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES = 30\r\nBUFFERS = 20\r\nREM DEVICE=C:\\BAD\\OLDCACHE.SYS\r\n";
const char* const config_files_buffers =
    "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES = 30\r\nBUFFERS = 20\r\nDEVICE=C:\\BAD\\OLDCACHE.SYS\r\n";
// The names follow the bits: 7 gives this text, 15 the one with C:\PRODUCT as well, and 8 the one
// where the PATH alone changes and TSR.EXE stays.
const char* const autoexec_all = "@ECHO OFF\r\nSET PATH=C:\\DOS;C:\\UTIL\r\nREM C:\\BAD\\TSR.EXE\r\n";
const char* const autoexec_all_path =
    "@ECHO OFF\r\nSET PATH=C:\\DOS;C:\\UTIL;C:\\PRODUCT\r\nREM C:\\BAD\\TSR.EXE\r\n";
const char* const autoexec_path = "@ECHO OFF\r\nSET PATH=C:\\DOS;C:\\UTIL;C:\\PRODUCT\r\nC:\\BAD\\TSR.EXE\r\n";
// Code 3 concerns CONFIG.SYS, and yet AUTOEXEC.BAT changes: a pass writes both files, and the PATH
// line takes its SET PATH= form on the way.
const char* const autoexec_rewritten = "@ECHO OFF\r\nSET PATH=C:\\DOS;C:\\UTIL\r\nC:\\BAD\\TSR.EXE\r\n";
// Differs from the base files, so a test can tell a backup that was replaced from one that was
// left alone.
const char* const stale_backup = "an older backup\r\n";

const char* const updated_text =
    "Your system files have been updated.  For reference, the previous contents of those files have been "
    "saved as CONFIG.OLD and AUTOEXEC.OLD.  The changes made will take effect the next time you boot your "
    "system.";
const char* const config_updated_text =
    "Your CONFIG.SYS file has been updated.  For reference, its previous contents have been saved as "
    "CONFIG.OLD.  The changes made will take effect the next time you boot your system.";
const char* const autoexec_updated_text =
    "Your AUTOEXEC.BAT file has been updated.  For reference, its previous contents have been saved as "
    "AUTOEXEC.OLD.  The changes made will take effect the next time you boot your system.";
// Belongs to a user who took some of the changes. The text after it is for one who declined the
// menu and got no other change made.
const char* const not_all_text =
    "Because you did not accept all suggested changes, the files CONFIG.TRV and AUTOEXEC.TRV have been "
    "created for you to examine.  Those files reflect all of our suggestions.  If you experience problems "
    "with Tarsivo, you should consider incorporating those suggestions.";
const char* const declined_text =
    "You chose not to accept the suggested changes to your system files.  For your convenience, the files "
    "CONFIG.TRV and AUTOEXEC.TRV have been created for you to review.  Those files reflect all of our "
    "suggestions.  If you experience problems with Tarsivo, you should consider incorporating those "
    "suggestions.";

// One way through the dialogue: the keys, then the log entries, the bits, the bytes of six files
// and the closing screen they must lead to. In this table accepted and made agree, because nothing
// fails; the tests with obstacles and faults are where the two part.
struct dialogue_case {
    const char* name;
    // Fed in advance, before the dialogue starts. The first Enter leaves the recommendation, the
    // next answers the menu, then comes the PATH question, and the last one leaves the closing
    // screen. A Down before an Enter picks the item below.
    const char* keys;
    lines menu_choices;
    // 0 is the analysis. A pass for the accepted changes follows, then one for recommendations not
    // taken. That last pass works on the boot files as already updated: after code 3, code 4 is
    // enough for CONFIG.TRV to hold FILES, BUFFERS and the disabled line together.
    lines process_codes;
    uint16_t accepted;
    uint16_t made;
    const char* config;
    const char* autoexec;
    const char* config_backup;
    const char* autoexec_backup;
    const char* config_copy;    // "(absent)" when there is none
    const char* autoexec_copy;
    lines closing;  // texts the closing screen shows
    lines not_shown;
};

// The .TRV copies stay behind when a recommendation was not accepted and are gone otherwise.
// Answering No to the PATH does not count as such: with the other changes accepted there are no
// copies, since the PATH is not part of the recommended 7.
TEST_F(boot_files, dialogue_answers_and_what_the_files_hold) {
    const dialogue_case cases[] = {
        {"all changes and the PATH", "Enter Enter Enter Enter",
         {"Menu select: Make All Suggested Changes", "Menu select: Yes"}, {"Process code: 0", "Process code: 15"},
         15, 15, config_all, autoexec_all_path, base_config, base_autoexec, "(absent)", "(absent)",
         {updated_text}, {"CONFIG.TRV"}},
        {"all changes without the PATH", "Enter Enter Down Enter Enter",
         {"Menu select: Make All Suggested Changes", "Menu select: No"}, {"Process code: 0", "Process code: 7"},
         7, 7, config_all, autoexec_all, base_config, base_autoexec, "(absent)", "(absent)", {updated_text},
         {"CONFIG.TRV"}},
        {"decline everything", "Enter Down Enter Down Enter Enter",
         {"Menu select: No Changes at This Time", "Menu select: No"}, {"Process code: 0", "Process code: 7"},
         0, 0, base_config, base_autoexec, stale_backup, stale_backup, config_all, autoexec_all,
         {declined_text}, {"updated"}},
        // CONFIG.SYS keeps its bytes: it is not called updated, and its
        // earlier backup stays.
        {"only the PATH while other changes were recommended", "Enter Down Enter Enter Enter",
         {"Menu select: No Changes at This Time", "Menu select: Yes"},
         {"Process code: 0", "Process code: 8", "Process code: 7"}, 8, 8, base_config, autoexec_path,
         stale_backup, base_autoexec, config_all, autoexec_all_path, {autoexec_updated_text, not_all_text},
         {"You chose", "system files have been updated", "CONFIG.OLD", "CONFIG.SYS could not"}},
        {"FILES and BUFFERS only", "Enter Down Down Enter Down Enter Enter",
         {"Menu select: Adjust FILES and BUFFERS Only", "Menu select: No"},
         {"Process code: 0", "Process code: 3", "Process code: 4"}, 3, 3, config_files_buffers,
         autoexec_rewritten, base_config, base_autoexec, config_all, autoexec_all, {updated_text, not_all_text},
         {"You chose"}},
    };
    for (const dialogue_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("c"));
        write_boot_files(base_config, base_autoexec);
        // Old backups are put down so that the test sees whether the dialogue replaced them. They
        // must survive where the matching boot file keeps its bytes.
        folder.write("c/CONFIG.OLD", stale_backup);
        folder.write("c/AUTOEXEC.OLD", stale_backup);
        log_reset();
        log_enable();
        feed_keys(c.keys);
        boot_files_screen();
        EXPECT_EQ(log_with_prefixes({"Menu select: "}), c.menu_choices);
        EXPECT_EQ(log_with_prefixes({"Process code: "}), c.process_codes);
        // The same in all cases, as the answers do not alter what the analysis found.
        EXPECT_EQ(boot_changes_recommended, 7);
        EXPECT_EQ(boot_changes_accepted, c.accepted);
        EXPECT_EQ(boot_changes_made, c.made);
        EXPECT_EQ(content("CONFIG.SYS"), c.config);
        EXPECT_EQ(content("AUTOEXEC.BAT"), c.autoexec);
        EXPECT_EQ(content("CONFIG.OLD"), c.config_backup);
        EXPECT_EQ(content("AUTOEXEC.OLD"), c.autoexec_backup);
        EXPECT_EQ(content("CONFIG.TRV"), c.config_copy);
        EXPECT_EQ(content("AUTOEXEC.TRV"), c.autoexec_copy);
        std::string closing = flat(main_window_now());
        // The first closing text has to start in the top row. A text too long for the window would
        // have scrolled its beginning away, which a search in the remaining rows might miss.
        EXPECT_TRUE(window_begins_with(c.closing.at(0))) << main_window_now();
        for (const std::string& text : c.closing) EXPECT_TRUE(contains(closing, flat(text))) << closing;
        for (const std::string& text : c.not_shown) EXPECT_FALSE(contains(closing, text)) << closing;
        EXPECT_TRUE(contains(closing, "Press Enter to continue.")) << closing;
    }
}

// The keys decline both questions, so the recommendation, the menu and the PATH question are all
// waited on and end up in the dump. Sentences are compared flattened, because the window wraps
// them. The list of changes is compared with its line breaks, since the blank lines around it and
// the order FILES, BUFFERS, removals are part of what is tested.
TEST_F(boot_files, recommendation_screen_lists_each_change) {
    write_boot_files(base_config, base_autoexec);
    feed_keys("Enter Down Enter Down Enter Enter");
    boot_files_screen();
    std::string first = screen_with("It is recommended");
    EXPECT_TRUE(contains(flat(first), "It is recommended that the following changes be made to your CONFIG.SYS "
                                      "and AUTOEXEC.BAT files in order to increase compatibility with "
                                      "Tarsivo:"))
        << first;
    EXPECT_TRUE(contains(first, "\n\n   - Increase FILES to 30.\n   - Increase BUFFERS to 20.\n"
                                "   - Remove OLDCACHE and TSR.EXE.\n\nPress Enter to continue.\n"))
        << first;
    std::string menu = screen_with(
        "Install can make the recommended changes for you or allow you to make them yourself.  How do you "
        "wish to proceed?");
    // Compared without flat, so the item's indent counts too.
    EXPECT_TRUE(contains(menu, "        Make All Suggested Changes")) << menu;
    std::string path = screen_with(
        "Normally, you will have to change to Tarsivo's directory in order to use Tarsivo.  Would you like "
        "to be able to start up Tarsivo by typing a short command from any directory?");
    EXPECT_TRUE(contains(flat(path), "If you choose \"Yes,\" Tarsivo will be added to the path in your "
                                     "AUTOEXEC.BAT file."))
        << path;
}

TEST_F(boot_files, menu_offers_files_and_buffers_only_when_they_are_recommended) {
    struct menu_case {
        const char* name;
        const char* config;
        const char* keys;  // Up from the first item lands on the last
        const char* choice;
        bool third_item_shown;
    };
    // The item that Up reaches tells how long the menu is: with two items it is No Changes, with
    // three it is Adjust FILES and BUFFERS. One value below its minimum is enough for the third
    // item, as BUFFERS=3 beside FILES=40 shows, and it appears there without any block-list line.
    const menu_case cases[] = {
        {"only block-list lines: two items", "FILES=40\r\nBUFFERS=30\r\nDEVICE=OLDCACHE.SYS\r\n",
         "Enter Up Enter Enter", "Menu select: No Changes at This Time", false},
        {"FILES too: three items", "FILES=10\r\nBUFFERS=30\r\nDEVICE=OLDCACHE.SYS\r\n", "Enter Up Enter Enter",
         "Menu select: Adjust FILES and BUFFERS Only", true},
        {"BUFFERS alone: three items", "FILES=40\r\nBUFFERS=3\r\n", "Enter Up Enter Enter",
         "Menu select: Adjust FILES and BUFFERS Only", true},
    };
    for (const menu_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("c"));
        // The menus of the cases before are still in the dump. Without this start the search could
        // return one of them.
        std::size_t earlier = waited_screens().size();
        write_boot_files(c.config, "@ECHO OFF\r\n");  // no PATH line: no PATH question
        log_reset();
        log_enable();
        feed_keys(c.keys);
        boot_files_screen();
        EXPECT_EQ(log_with_prefixes({"Menu select: "}), lines{c.choice});
        std::string menu = screen_with("How do you wish to proceed?", earlier);
        EXPECT_TRUE(contains(menu, "Make All Suggested Changes")) << menu;
        // Checks both directions: the item must be there in the longer menu and absent from the
        // shorter one.
        EXPECT_EQ(contains(menu, "Adjust FILES and BUFFERS Only"), c.third_item_shown) << menu;
    }
}

// 40 and 30 meet the minimums of 30 and 20, and no line is block-listed, so the recommendation and
// the menu do not come up and the keys begin with the PATH question. Without a PATH line that
// question is not asked either, and the dialogue has to end with no key at all.
TEST_F(boot_files, without_a_recommendation_only_the_path_is_asked) {
    const char* const config = "FILES=40\r\nBUFFERS=30\r\n";
    struct path_case {
        const char* name;
        const char* autoexec;
        const char* keys;
        uint16_t made;
        const char* autoexec_after;
        bool closing_shown;
    };
    const path_case cases[] = {
        {"no PATH line: nothing asked, nothing written", "@ECHO OFF\r\n", "", 0, "@ECHO OFF\r\n", false},
        {"PATH line, answered No", "PATH C:\\DOS\r\n", "Down Enter", 0, "PATH C:\\DOS\r\n", false},
        {"PATH line, answered Yes", "PATH C:\\DOS\r\n", "Enter Enter", boot_change_path,
         "SET PATH=C:\\DOS;C:\\PRODUCT\r\n", true},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("c"));
        write_boot_files(config, c.autoexec);
        // Two of the cases show no closing screen. Text left in the window by the case before
        // would then be taken for theirs.
        clear_window(main_window);
        feed_keys(c.keys);
        boot_files_screen();
        EXPECT_EQ(boot_changes_made, c.made);
        EXPECT_EQ(read("AUTOEXEC.BAT"), c.autoexec_after);
        EXPECT_EQ(read("CONFIG.SYS"), config);
        EXPECT_FALSE(exists("CONFIG.TRV"));
        EXPECT_FALSE(exists("AUTOEXEC.TRV"));
        // The backup and the closing screen go together here: both come when the answer was Yes,
        // and neither otherwise.
        EXPECT_EQ(exists("AUTOEXEC.OLD"), c.closing_shown);
        std::string closing = flat(main_window_now());
        // CONFIG.SYS keeps its bytes: only AUTOEXEC.BAT is named.
        EXPECT_EQ(contains(closing, flat(autoexec_updated_text)), c.closing_shown) << closing;
        EXPECT_FALSE(contains(closing, "CONFIG")) << closing;
    }
}

TEST_F(boot_files, escape_confirmed_ends_the_program_with_the_files_untouched) {
    struct escape_case {
        const char* name;
        const char* keys;
    };
    // In the second case the menu was already answered with all changes. That no copy, backup or
    // changed file exists even then shows that writing waits until the PATH question is answered.
    const escape_case cases[] = {
        {"at the menu", "Enter Esc y"},
        {"at the PATH question", "Enter Enter Esc y"},
    };
    for (const escape_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("c"));
        write_boot_files(base_config, base_autoexec);
        feed_keys(c.keys);
        // EXPECT_EXIT runs the dialogue in a child process, so the test itself goes on after the
        // program ends. What the child did to the drive can still be checked from here.
        EXPECT_EXIT(boot_files_screen(), ::testing::ExitedWithCode(0), "");
        // The child took the keys from its own copy of the memory. Here they are still waiting and
        // would be read by the next case.
        host::clear_keys();
        EXPECT_EQ(read("CONFIG.SYS"), base_config);
        EXPECT_EQ(read("AUTOEXEC.BAT"), base_autoexec);
        for (const char* name : {"CONFIG.TRV", "AUTOEXEC.TRV", "CONFIG.OLD", "AUTOEXEC.OLD"})
            EXPECT_FALSE(exists(name)) << name;
    }
}

TEST_F(boot_files, a_long_remove_list_keeps_the_first_line_in_view) {
    struct list_case {
        const char* name;
        int lines;  // CONFIG.SYS lines, each holding both names
        bool shortened;
    };
    // Every line holds two names, so 2, 35 and 32 lines make 4, 70 and 64 findings. 64 fills the
    // list exactly and 70 goes beyond it, yet both have to be cut on the screen, because the
    // window has room for fewer.
    const list_case cases[] = {
        {"four findings fit whole", 2, false},
        {"70 findings: as many as fit, then and others", 35, true},
        {"64 findings, the most the list holds", 32, true},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("c"));
        std::size_t earlier = waited_screens().size();
        product.config_block_list = {"OLDCACHE", "NET"};
        std::string config;
        for (int i = 0; i < c.lines; ++i) config += "DEVICE=NETOLDCACHE" + std::to_string(i) + ".SYS\r\n";
        write_boot_files(config.c_str(), "@ECHO OFF\r\n");
        // There is no PATH line, so no PATH question comes between the menu and the closing
        // screen.
        feed_keys("Enter Down Enter Enter");  // decline
        boot_files_screen();
        lines screens = waited_screens();
        ASSERT_GT(screens.size(), earlier);
        // The first screen after those of earlier cases is this case's recommendation. It is split
        // into rows again, because the place of the first and last row matters.
        std::istringstream rows(screens[earlier]);
        lines shown;
        for (std::string row; std::getline(rows, row);) shown.push_back(row);
        ASSERT_EQ(shown.size(), 12u);
        // The window scrolls when its text is too long, and the first row is what would go.
        // Finding the opening words there shows that the list was cut early enough.
        EXPECT_EQ(shown[0].rfind("It is recommended that the following changes be made", 0), 0u) << screens[earlier];
        std::string text = flat(screens[earlier]);
        EXPECT_TRUE(contains(text, "- Increase FILES to 30. - Increase BUFFERS to 20. - Remove OLDCACHE, NET, "))
            << screens[earlier];
        EXPECT_EQ(contains(text, ", and others. Press Enter to continue."), c.shortened) << screens[earlier];
        if (c.shortened) {
            // As many as fit: the prompt stands on the last row.
            EXPECT_EQ(flat(shown[11]), "Press Enter to continue.") << screens[earlier];
        } else {
            EXPECT_TRUE(contains(text, "- Remove OLDCACHE, NET, OLDCACHE, and NET. Press Enter to continue."))
                << screens[earlier];
        }
    }
}

// With C:\PRODUCT added the line would pass 127 characters, so a Yes to the PATH cannot be carried
// out. The line stays as it was, the log names the directory that was not added, and the other
// changes go on. If no other change was accepted, the user sees the same text as someone who
// declined.
TEST_F(boot_files, a_full_path_stays_as_it_was) {
    const std::string full_path = "PATH C:\\" + std::string(105, 'A');  // 128 with SET PATH= and C:\PRODUCT
    const std::string autoexec = "@ECHO OFF\r\n" + full_path + "\r\nC:\\BAD\\TSR.EXE\r\n";
    // The pass with the PATH bit leaves the full line as the user wrote it, lower or upper case,
    // and still disables the TSR.EXE line below it.
    const std::string autoexec_disabled = "@ECHO OFF\r\n" + full_path + "\r\nREM C:\\BAD\\TSR.EXE\r\n";
    // A suggestion copy rewrites the PATH line as any pass without the PATH bit.
    const std::string autoexec_suggested =
        "@ECHO OFF\r\nSET PATH=C:\\" + std::string(105, 'A') + "\r\nREM C:\\BAD\\TSR.EXE\r\n";
    const std::string fine_config = "FILES=40\r\nBUFFERS=30\r\n";
    struct full_case {
        const char* name;
        std::string config;
        std::string autoexec;
        const char* keys;
        uint16_t made;
        std::string config_after;
        std::string autoexec_after;
        std::string autoexec_copy;
        lines closing;  // empty: no closing screen
    };
    // In the first case the directories take 117 characters, which makes 9 + 117 + 11 = 137 with
    // the destination. As the PATH was the only change, nothing is written and no closing screen
    // follows, so a single Enter is enough.
    const full_case cases[] = {
        {"only the PATH asked: nothing is written", fine_config, "PATH C:\\DOS;" + std::string(110, 'D') + "\r\n",
         "Enter", 0, fine_config, "PATH C:\\DOS;" + std::string(110, 'D') + "\r\n", "(absent)", {}},
        {"all changes made but the PATH", base_config, autoexec, "Enter Enter Enter Enter", 7, config_all,
         autoexec_disabled, "(absent)", {updated_text}},
        {"the menu declined: as declined", base_config, autoexec, "Enter Down Enter Enter Enter", 0, base_config,
         autoexec, autoexec_suggested, {declined_text}},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("c"));
        write_boot_files(c.config.c_str(), c.autoexec.c_str());
        clear_window(main_window);
        log_reset();
        log_enable();
        feed_keys(c.keys);
        boot_files_screen();
        EXPECT_TRUE(boot_files_analysis().path_full);
        EXPECT_EQ(boot_changes_accepted & boot_change_path, boot_change_path);  // the user said Yes
        // The answer and the outcome differ here: the accepted word keeps the PATH bit, while made
        // is 7 after all changes and 0 in the other two cases.
        EXPECT_EQ(boot_changes_made, c.made);
        EXPECT_EQ(content("CONFIG.SYS"), c.config_after);
        EXPECT_EQ(content("AUTOEXEC.BAT"), c.autoexec_after);
        EXPECT_EQ(content("AUTOEXEC.TRV"), c.autoexec_copy);
        EXPECT_EQ(exists("AUTOEXEC.OLD"), c.made != 0);
        // The list holds exactly one entry, so the message must not be repeated when the dialogue
        // runs a further pass.
        EXPECT_EQ(log_with_prefixes({"PATH full"}), lines{"PATH full, not added: C:\\PRODUCT"});
        std::string closing = flat(main_window_now());
        if (c.closing.empty()) {
            EXPECT_FALSE(contains(closing, "updated")) << closing;
            EXPECT_FALSE(contains(closing, "Press Enter")) << closing;
        }
        for (const std::string& text : c.closing) EXPECT_TRUE(contains(closing, flat(text))) << closing;
    }
}

TEST_F(boot_files, closing_texts_name_only_the_copies_written) {
    const std::string declined_config_only =
        "You chose not to accept the suggested changes to your system files.  For your convenience, the file "
        "CONFIG.TRV has been created for you to review.  It reflects our suggestions for CONFIG.SYS; "
        "AUTOEXEC.TRV could not be written.  If you experience problems with Tarsivo, you should consider "
        "incorporating those suggestions.";
    const std::string declined_none =
        "You chose not to accept the suggested changes to your system files.  The files CONFIG.TRV and "
        "AUTOEXEC.TRV, which would reflect our suggestions, could not be written.";
    const std::string not_all_config_only =
        "Because you did not accept all suggested changes, the file CONFIG.TRV has been created for you to "
        "examine.  It reflects our suggestions for CONFIG.SYS; AUTOEXEC.TRV could not be written.";
    const std::string not_all_none =
        "Because you did not accept all suggested changes, the files CONFIG.TRV and AUTOEXEC.TRV were to be "
        "created for you to examine, but they could not be written.";
    struct copies_case {
        const char* name;
        // Reads as operation, file, which time, and error. The number tells the two uses of a .TRV
        // name apart: in "create AUTOEXEC.TRV 2 disk-full" the first creation, for the accepted
        // changes, goes through and the second, for the suggestions, fails.
        const char* plan;
        const char* keys;
        const char* config;
        const char* autoexec;
        const char* config_copy;
        const char* autoexec_copy;
        lines closing;
        lines logged;
    };
    // CONFIG.TRV is written before AUTOEXEC.TRV, and a failure there ends the pass. That is why
    // the cases with CONFIG.TRV refused expect both copies absent but one log entry, while a
    // failure of AUTOEXEC.TRV leaves CONFIG.TRV in place and has its own closing text.
    const copies_case cases[] = {
        {"declined, AUTOEXEC.TRV not written", "create AUTOEXEC.TRV 1 disk-full", "Enter Down Enter Down Enter Enter",
         base_config, base_autoexec, config_all, "(absent)", {declined_config_only},
         {"Couldn't write C:\\AUTOEXEC.TRV"}},
        {"declined, CONFIG.TRV not written", "create CONFIG.TRV 1 disk-full", "Enter Down Enter Down Enter Enter",
         base_config, base_autoexec, "(absent)", "(absent)", {declined_none}, {"Couldn't write C:\\CONFIG.TRV"}},
        {"FILES and BUFFERS only, the suggestion AUTOEXEC.TRV not written", "create AUTOEXEC.TRV 2 disk-full",
         "Enter Down Down Enter Down Enter Enter", config_files_buffers, autoexec_rewritten, config_all, "(absent)",
         {updated_text, not_all_config_only}, {"Couldn't write C:\\AUTOEXEC.TRV"}},
        {"only the PATH, neither suggestion copy written", "create CONFIG.TRV 2 disk-full",
         "Enter Down Enter Enter Enter", base_config, autoexec_path, "(absent)", "(absent)",
         {autoexec_updated_text, not_all_none}, {"Couldn't write C:\\CONFIG.TRV"}},
    };
    for (const copies_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("c"));
        write_boot_files(base_config, base_autoexec);
        feed_keys(c.keys);
        log_reset();
        log_enable();
        {
            // Lives in a block of its own, so that the guard is gone before the files are checked.
            unit::fault_plan_guard faults(c.plan);
            boot_files_screen();
        }
        EXPECT_EQ(content("CONFIG.SYS"), c.config);
        EXPECT_EQ(content("AUTOEXEC.BAT"), c.autoexec);
        EXPECT_EQ(content("CONFIG.TRV"), c.config_copy);
        EXPECT_EQ(content("AUTOEXEC.TRV"), c.autoexec_copy);
        EXPECT_EQ(log_with_prefixes({"Couldn't"}), c.logged);
        std::string closing = flat(main_window_now());
        EXPECT_TRUE(window_begins_with(c.closing.at(0))) << main_window_now();
        for (const std::string& text : c.closing) EXPECT_TRUE(contains(closing, flat(text))) << closing;
        // None of the four cases leaves both copies behind, so the wording for two files must not
        // appear.
        EXPECT_FALSE(contains(closing, "AUTOEXEC.TRV have been created")) << closing;
        EXPECT_FALSE(contains(closing, "Those files reflect")) << closing;
    }
}

// ---- When a copy or a backup cannot be written ---------------------------------

TEST_F(boot_files, failures_leave_both_boot_files_and_an_honest_closing_text) {
    const std::string config_left = "CONFIG.SYS could not be updated and has been left as it was.";
    const std::string autoexec_left = "AUTOEXEC.BAT could not be updated and has been left as it was.";
    const std::string none_updated =
        "Install could not update your system files.  CONFIG.SYS and AUTOEXEC.BAT have been left as they were.";
    const std::string config_updated =
        "Your CONFIG.SYS file has been updated.  For reference, its previous contents have been saved as "
        "CONFIG.OLD.";
    const std::string autoexec_updated =
        "Your AUTOEXEC.BAT file has been updated.  For reference, its previous contents have been saved as "
        "AUTOEXEC.OLD.";
    const std::string copies_text = "The files CONFIG.TRV and AUTOEXEC.TRV have been created for you to examine.";
    struct failure_case {
        const char* name;
        // Called once the boot files and old backups are written, just before the dialogue, to put
        // something in the way of one of the files.
        std::function<void(const unit::temp_folder&)> obstacle;
        // 1 and 2 concern CONFIG.SYS and 8 concerns AUTOEXEC.BAT, but 4, the block list, covers
        // lines in both. It counts as made when both files were updated. With CONFIG.SYS alone the
        // word is therefore 3, although config_all has its OLDCACHE line disabled, and with
        // AUTOEXEC.BAT alone it is 8.
        uint16_t made;
        const char* config;
        const char* autoexec;
        const char* config_backup;
        const char* autoexec_backup;  // null: the directory in its way stays
        lines closing;
        lines not_shown;
    };
    // Puts a directory where the dialogue wants a file. The file of that name goes first, since no
    // directory can be made while it is there; if there is none, remove does nothing.
    auto make_dir = [](const char* name) {
        return [name](const unit::temp_folder& f) {
            std::filesystem::remove(f.path(std::string("c/") + name));
            std::filesystem::create_directories(f.path(std::string("c/") + name));
        };
    };
    // Mode 0444 takes away the right to write, while the file can still be read and compared.
    auto read_only = [](const char* name) {
        return [name](const unit::temp_folder& f) {
            chmod(f.path(std::string("c/") + name).c_str(), 0444);
        };
    };
    // The backups show how far the work got. Without CONFIG.TRV neither boot file is touched and
    // both old backups stay; without AUTOEXEC.TRV the changes to CONFIG.SYS still go through. A
    // read-only AUTOEXEC.BAT is found after its backup was made, so AUTOEXEC.OLD holds the current
    // bytes. A backup that cannot be replaced keeps its boot file from being replaced, as the
    // cases with AUTOEXEC.OLD and CONFIG.OLD expect.
    const failure_case cases[] = {
        {"CONFIG.TRV cannot be created", make_dir("CONFIG.TRV"), 0, base_config, base_autoexec, stale_backup,
         stale_backup, {none_updated}, {"have been updated", "CONFIG.TRV"}},
        {"AUTOEXEC.TRV cannot be created", make_dir("AUTOEXEC.TRV"), 3, config_all, base_autoexec, base_config,
         stale_backup, {config_updated, autoexec_left}, {"system files have been updated", copies_text}},
        {"AUTOEXEC.OLD cannot be replaced", make_dir("AUTOEXEC.OLD"), 3, config_all, base_autoexec, base_config,
         nullptr, {config_updated, autoexec_left, copies_text}, {"system files have been updated"}},
        {"AUTOEXEC.BAT is read-only", read_only("AUTOEXEC.BAT"), 3, config_all, base_autoexec, base_config,
         base_autoexec, {config_updated, autoexec_left, copies_text}, {"system files have been updated"}},
        {"CONFIG.OLD is read-only", read_only("CONFIG.OLD"), 8, base_config, autoexec_all_path, stale_backup,
         base_autoexec, {autoexec_updated, config_left, copies_text}, {"system files have been updated"}},
        {"a copy left from an earlier run never becomes a boot file",
         [](const unit::temp_folder& f) {
             // The old copy is there while CONFIG.TRV cannot be made. A step that took an existing
             // AUTOEXEC.TRV for the work of this run would put its one line in place of
             // AUTOEXEC.BAT.
             f.write("c/AUTOEXEC.TRV", "REM an old suggestion\r\n");
             std::filesystem::create_directories(f.path("c/CONFIG.TRV"));
         },
         0, base_config, base_autoexec, stale_backup, stale_backup, {none_updated}, {"have been updated"}},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("c"));
        write_boot_files(base_config, base_autoexec);
        folder.write("c/CONFIG.OLD", stale_backup);
        folder.write("c/AUTOEXEC.OLD", stale_backup);
        // After the writes, because it may remove a file they made or turn it read-only.
        c.obstacle(folder);
        feed_keys("Enter Enter Enter Enter");  // all changes and the PATH
        boot_files_screen();
        // The user's answers stay on record in full, whatever fails later.
        EXPECT_EQ(boot_changes_accepted, 15);
        EXPECT_EQ(boot_changes_made, c.made);
        EXPECT_EQ(content("CONFIG.SYS"), c.config);
        EXPECT_EQ(content("AUTOEXEC.BAT"), c.autoexec);
        EXPECT_EQ(content("CONFIG.OLD"), c.config_backup);
        if (c.autoexec_backup)
            EXPECT_EQ(content("AUTOEXEC.OLD"), c.autoexec_backup);
        else
            EXPECT_TRUE(std::filesystem::is_directory(folder.path("c/AUTOEXEC.OLD")));
        std::string closing = flat(main_window_now());
        EXPECT_TRUE(window_begins_with(c.closing.at(0))) << main_window_now();
        for (const std::string& text : c.closing) EXPECT_TRUE(contains(closing, flat(text))) << closing;
        for (const std::string& text : c.not_shown) EXPECT_FALSE(contains(closing, flat(text))) << closing;
    }
}

// A boot file whose bytes the accepted changes leave as they are is never
// called updated, gets no backup (its earlier one stays), and is not one
// that "could not be updated" either.
TEST_F(boot_files, a_file_whose_bytes_stay_is_never_announced_as_updated) {
    // Already in the form the PATH pass writes: SET PATH=, upper case, the destination last.
    // Rewriting it gives the same bytes, so there is nothing to update.
    const char* const on_path = "SET PATH=C:\\DOS;C:\\PRODUCT\r\n";
    struct same_case {
        const char* name;
        const char* config;
        const char* autoexec;
        bool read_only_autoexec_copy;  // a stale AUTOEXEC.TRV that cannot be replaced
        const char* keys;
        // A change the file already holds counts as made. The second case has the PATH bit, and
        // the third all 15, though AUTOEXEC.BAT keeps its bytes in both. In the first case the
        // copy cannot be written, so the word is 0.
        uint16_t made;
        const char* config_after;
        const char* autoexec_after;
        const char* config_copy;
        const char* autoexec_copy;
        lines closing;
        lines not_shown;
    };
    const same_case cases[] = {
        {"No Changes, then the PATH, AUTOEXEC.TRV read-only", base_config, base_autoexec, true,
         "Enter Down Enter Enter Enter", 0, base_config, base_autoexec, config_all, "REM an old suggestion\r\n",
         {"AUTOEXEC.BAT could not be updated and has been left as it was.",
          "Because you did not accept all suggested changes, the file CONFIG.TRV has been created for you to "
          "examine.  It reflects our suggestions for CONFIG.SYS; AUTOEXEC.TRV could not be written."},
         {"has been updated", "have been updated", "CONFIG.SYS could not", "CONFIG.OLD"}},
        {"the PATH holds the product already", "FILES=40\r\nBUFFERS=30\r\n", on_path, false, "Enter Enter",
         boot_change_path, "FILES=40\r\nBUFFERS=30\r\n", on_path, "(absent)", "(absent)",
         {"Your system files already include the changes you accepted and have been left as they were."},
         {"updated", "could not", ".OLD", ".TRV"}},
        {"the PATH holds it, CONFIG.SYS changes", base_config, on_path, false, "Enter Enter Enter Enter", 15,
         config_all, on_path, "(absent)", "(absent)", {config_updated_text},
         {"system files have been updated", "AUTOEXEC.BAT could not", "AUTOEXEC.OLD"}},
    };
    for (const same_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("c"));
        write_boot_files(c.config, c.autoexec);
        folder.write("c/CONFIG.OLD", stale_backup);
        folder.write("c/AUTOEXEC.OLD", stale_backup);
        if (c.read_only_autoexec_copy) {
            // Written first and made read-only afterwards; the other way round the write would be
            // refused.
            folder.write("c/AUTOEXEC.TRV", "REM an old suggestion\r\n");
            chmod(folder.path("c/AUTOEXEC.TRV").c_str(), 0444);
        }
        feed_keys(c.keys);
        boot_files_screen();
        EXPECT_EQ(boot_changes_made, c.made);
        EXPECT_EQ(content("CONFIG.SYS"), c.config_after);
        EXPECT_EQ(content("AUTOEXEC.BAT"), c.autoexec_after);
        // A new backup is expected just when CONFIG.SYS changed, and then it holds the bytes from
        // before. The std::string on one side makes == compare the text; two plain pointers would
        // be compared as addresses.
        EXPECT_EQ(content("CONFIG.OLD"), c.config_after == std::string(c.config) ? stale_backup : c.config);
        // AUTOEXEC.BAT keeps its bytes in all three cases, so its old backup has to stay
        // throughout.
        EXPECT_EQ(content("AUTOEXEC.OLD"), stale_backup);
        EXPECT_EQ(content("CONFIG.TRV"), c.config_copy);
        EXPECT_EQ(content("AUTOEXEC.TRV"), c.autoexec_copy);
        std::string closing = flat(main_window_now());
        EXPECT_TRUE(window_begins_with(c.closing.at(0))) << main_window_now();
        for (const std::string& text : c.closing) EXPECT_TRUE(contains(closing, flat(text))) << closing;
        for (const std::string& text : c.not_shown) EXPECT_FALSE(contains(closing, text)) << closing;
        EXPECT_TRUE(contains(closing, "Press Enter to continue.")) << closing;
    }
}

// Accepts everything, as the test with obstacles does, but here a single create, write, close or
// rename fails in the middle of the work. The boot file whose step failed keeps its old bytes, the
// other one still gets its changes, and the closing text says which is which. A failure of the
// accepted CONFIG.TRV is the exception: it stops both.
TEST_F(boot_files, planned_faults_leave_both_boot_files_and_an_honest_closing_text) {
    const std::string none_updated =
        "Install could not update your system files.  CONFIG.SYS and AUTOEXEC.BAT have been left as they were.";
    const std::string config_updated = "Your CONFIG.SYS file has been updated.";
    const std::string autoexec_updated = "Your AUTOEXEC.BAT file has been updated.";
    const std::string config_left = "CONFIG.SYS could not be updated and has been left as it was.";
    const std::string autoexec_left = "AUTOEXEC.BAT could not be updated and has been left as it was.";
    const std::string copies_text = "The files CONFIG.TRV and AUTOEXEC.TRV have been created for you to examine.";
    struct fault_case {
        const char* name;
        const char* plan;
        uint16_t made;
        const char* config;
        const char* autoexec;
        const char* config_backup;
        const char* autoexec_backup;
        lines closing;
        lines logged;  // the failures the log names
    };
    // The steps for one boot file are the copy, the backup, then a new file that is renamed over
    // the old. The expected backup shows the order: a failed rename to AUTOEXEC.OLD leaves the old
    // backup, while a failure in the new AUTOEXEC.BAT comes when AUTOEXEC.OLD already has the
    // current bytes. In the last case the log names AUTOEXEC.BAT before CONFIG.SYS, which is the
    // order the two are replaced in.
    const fault_case cases[] = {
        {"the accepted CONFIG.TRV cannot be created", "create CONFIG.TRV 1 disk-full", 0, base_config,
         base_autoexec, stale_backup, stale_backup, {none_updated, copies_text}, {"Couldn't write C:\\CONFIG.TRV"}},
        {"AUTOEXEC.TRV runs out of room", "write AUTOEXEC.TRV 1 disk-full", 3, config_all, base_autoexec,
         base_config, stale_backup, {config_updated, autoexec_left, copies_text}, {"Couldn't write C:\\AUTOEXEC.TRV"}},
        {"AUTOEXEC.OLD cannot be put in place", "rename AUTOEXEC.OLD 1 access-denied", 3, config_all,
         base_autoexec, base_config, stale_backup, {config_updated, autoexec_left, copies_text},
         {"Couldn't write C:\\AUTOEXEC.OLD"}},
        {"the new AUTOEXEC.BAT runs out of room", "write AUTOEXEC.BAT 1 disk-full", 3, config_all, base_autoexec,
         base_config, base_autoexec, {config_updated, autoexec_left, copies_text}, {"Couldn't write C:\\AUTOEXEC.BAT"}},
        {"the new AUTOEXEC.BAT cannot take its name", "rename AUTOEXEC.BAT 1 access-denied", 3, config_all,
         base_autoexec, base_config, base_autoexec, {config_updated, autoexec_left, copies_text},
         {"Couldn't write C:\\AUTOEXEC.BAT"}},
        {"CONFIG.OLD on a write-protected disk", "create CONFIG.OLD 1 write-protect", 8, base_config,
         autoexec_all_path, stale_backup, base_autoexec, {autoexec_updated, config_left, copies_text},
         {"Couldn't write C:\\CONFIG.OLD"}},
        {"the new CONFIG.SYS cannot be closed", "close CONFIG.SYS 1 disk-full", 8, base_config, autoexec_all_path,
         base_config, base_autoexec, {autoexec_updated, config_left, copies_text}, {"Couldn't write C:\\CONFIG.SYS"}},
        {"neither boot file can be replaced", "rename CONFIG.SYS 1 access-denied; rename AUTOEXEC.BAT 1 access-denied",
         0, base_config, base_autoexec, base_config, base_autoexec, {none_updated, copies_text},
         {"Couldn't write C:\\AUTOEXEC.BAT", "Couldn't write C:\\CONFIG.SYS"}},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.path("c"));
        write_boot_files(base_config, base_autoexec);
        folder.write("c/CONFIG.OLD", stale_backup);
        folder.write("c/AUTOEXEC.OLD", stale_backup);
        // Fed before the plan takes effect, so the faults meet the dialogue's own file work.
        feed_keys("Enter Enter Enter Enter");  // all changes and the PATH
        log_reset();
        log_enable();
        {
            unit::fault_plan_guard faults(c.plan);
            boot_files_screen();
        }
        EXPECT_EQ(log_with_prefixes({"Couldn't"}), c.logged);
        EXPECT_EQ(boot_changes_made, c.made);
        EXPECT_EQ(content("CONFIG.SYS"), c.config);
        EXPECT_EQ(content("AUTOEXEC.BAT"), c.autoexec);
        EXPECT_EQ(content("CONFIG.OLD"), c.config_backup);
        EXPECT_EQ(content("AUTOEXEC.OLD"), c.autoexec_backup);
        // The suggestion copies hold every recommendation not made.
        EXPECT_EQ(content("CONFIG.TRV"), config_all);
        // With the PATH made, the suggestions start from the new AUTOEXEC.BAT and keep C:\PRODUCT
        // in it. Without it they start from the old file, and the pass for suggestions has no PATH
        // bit, so the destination is missing.
        EXPECT_EQ(content("AUTOEXEC.TRV"), c.made & boot_change_path ? autoexec_all_path : autoexec_all);
        // An empty list is required, so a failed replacement must not leave a hidden file beside
        // the boot files.
        EXPECT_EQ(unit::hidden_names(folder.path("c")), lines{});
        std::string closing = flat(main_window_now());
        EXPECT_TRUE(window_begins_with(c.closing.at(0))) << main_window_now();
        for (const std::string& text : c.closing) EXPECT_TRUE(contains(closing, flat(text))) << closing;
    }
}

// Six names and four operations give 24 plans, and in each the process dies at that step of
// accepting everything. Since the dialogue gets no chance to tidy up, the order of its steps alone
// has to keep the boot files whole: backup first, then the new file complete, then the rename.
TEST_F(boot_files, a_kill_at_any_step_leaves_each_boot_file_whole) {
    const char* const operations[] = {"create", "write", "close", "rename"};
    const char* const names[] = {"AUTOEXEC.TRV", "AUTOEXEC.OLD", "AUTOEXEC.BAT",
                                 "CONFIG.TRV",   "CONFIG.OLD",   "CONFIG.SYS"};
    for (const char* name : names) {
        for (const char* operation : operations) {
            // The 1 means the first time the operation meets that name.
            std::string plan = std::string(operation) + " " + name + " 1 kill";
            SCOPED_TRACE(plan);
            std::filesystem::remove_all(folder.path("c"));
            write_boot_files(base_config, base_autoexec);
            feed_keys("Enter Enter Enter Enter");
            // The dialogue must run in a child, because the kill ends the whole process. The 0
            // returned by the lambda would mean that the step was never reached.
            int status = unit::run_in_child(plan, [] {
                boot_files_screen();
                return 0;
            });
            // The keys were used up in the child alone, so they are dropped here before the next
            // plan feeds its own.
            host::clear_keys();
            // 128 plus the signal's number is the usual way to report a death by signal, 137 for
            // SIGKILL. It also shows that the planned step took place, since a dialogue that ran
            // to its end would give 0.
            EXPECT_EQ(status, 128 + SIGKILL);
            std::string config = content("CONFIG.SYS"), autoexec = content("AUTOEXEC.BAT");
            // The two files are judged apart. One may be new while the other is still old, but a
            // mix of both texts, a cut-off file or a missing one fails.
            EXPECT_TRUE(config == base_config || config == config_all) << config;
            EXPECT_TRUE(autoexec == base_autoexec || autoexec == autoexec_all_path) << autoexec;
            // A replaced boot file always has its backup.
            if (config == config_all) {
                // The backup has to hold the bytes from before the run, so the user can go back
                // even if the process died right after the rename.
                EXPECT_EQ(content("CONFIG.OLD"), base_config);
            }
            if (autoexec == autoexec_all_path) {
                EXPECT_EQ(content("AUTOEXEC.OLD"), base_autoexec);
            }
        }
    }
}

}  // namespace
