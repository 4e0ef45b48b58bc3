// The host's command interpreter: word splitting, redirection, program
// lookup, the built-in COPY, and programs started without a shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/command.h"
#include "tests/unit/unit_support.h"

namespace {

namespace fs = std::filesystem;

// ---- Splitting ---------------------------------------------------------------

struct split_case {
    const char* name;
    const char* line;
    std::vector<std::string> words;
    // True when the line sends output to NUL. The redirection sign and its target leave no trace
    // in the words, so `X a > nul b` gives X, a, b with this flag set.
    bool to_nul;
};

// Runs the splitter over one table of accepted lines. Every row must return 0, even the empty and
// all-blank lines, which give no words and are no error at this level.
TEST(SplitCommandLine, WordsAndOutputToNul) {
    const split_case cases[] = {
        {"plain words", "COPY C:\\A C:\\B", {"COPY", "C:\\A", "C:\\B"}, false},
        {"blanks and tabs around", "  SETVER.EXE\tkernel.exe   5.00  ", {"SETVER.EXE", "kernel.exe", "5.00"}, false},
        {"empty line", "", {}, false},
        {"only blanks", " \t ", {}, false},
        {"> nul", "X a > nul", {"X", "a"}, true},
        {">nul", "X a >nul", {"X", "a"}, true},
        {">NUL attached to a word", "X a>NUL", {"X", "a"}, true},
        {"> Nul: with colon", "X > Nul:", {"X"}, true},
        {">> nul", "X >> nul", {"X"}, true},
        {"words after the redirection", "X a > nul b", {"X", "a", "b"}, true},
        {"quoted word with blanks", "\"C:\\MY DIR\\P.EXE\" a", {"C:\\MY DIR\\P.EXE", "a"}, false},
        {"quotes keep redirections literal", "X \"a > b | c < d\"", {"X", "a > b | c < d"}, false},
        {"quotes inside a word", "X a\"b c\"d", {"X", "ab cd"}, false},
        {"empty quotes are a word", "X \"\" y", {"X", "", "y"}, false},
        {"open quote runs to the end", "X \"open end", {"X", "open end"}, false},
        {"shell characters are plain text", "X $(id) `id` ;rm&", {"X", "$(id)", "`id`", ";rm&"}, false},
    };
    for (const split_case& c : cases) {
        // Both outputs start out wrong on purpose: a stale word in the list and the opposite of
        // the expected flag. A splitter that appended to the list, or set the flag only when it
        // found a redirection, would fail here.
        std::vector<std::string> words = {"left over"};
        bool to_nul = !c.to_nul;
        EXPECT_EQ(host::split_command_line(c.line, &words, &to_nul), 0) << c.name;
        EXPECT_EQ(words, c.words) << c.name;
        EXPECT_EQ(to_nul, c.to_nul) << c.name;
    }
}

// Lines whose redirection goes anywhere but NUL, or that hold a pipe, are refused as a whole. The
// near misses matter: `nulx` merely begins with NUL, a quoted "nul" is not taken as the device,
// and `> nul|Y` has a pipe after a good redirection.
TEST(SplitCommandLine, RefusesOtherRedirectionsAndPipes) {
    const char* const lines[] = {
        "X > out.txt", "X >file", "X >> C:\\LOG", "X < in.txt", "X <nul",
        "X | MORE",    "X >",     "X > nul|Y",    "X >nulx",    "X > \"nul\"",
    };
    for (const char* line : lines) {
        std::vector<std::string> words;
        bool to_nul = false;
        EXPECT_EQ(host::split_command_line(line, &words, &to_nul), -1) << line;
        // A refused line must hand back no words, so a caller cannot run the part that came before
        // the bad redirection.
        EXPECT_TRUE(words.empty()) << line;
    }
}

// -1 means that nothing was run. It differs from the 1 of a COPY that ran and failed, which
// CopyFailsWithoutHarm expects.
TEST(RunCommandLine, RunsNothingForRefusedOrEmptyLines) {
    unit::temp_folder folder;
    fs::create_directories(folder.path("c"));
    unit::load_machine(folder, "[drives]\nC = c\n");
    for (const char* line : {"", "   ", "COPY C:\\A C:\\B > C:\\OUT", "COPY C:\\A C:\\B | MORE"}) {
        EXPECT_EQ(dos::run_command_line(line), -1) << line;
    }
    // The refusal has to come before the target is opened; otherwise an empty OUT would be left
    // behind.
    EXPECT_FALSE(fs::exists(folder.path("c/OUT")));
}

// ---- Machines for the rest -------------------------------------------------

struct CommandMachine : ::testing::Test {
    unit::temp_folder folder;

    // `machine_section` is pasted in right after the [machine] heading, so it must be empty or
    // whole lines ending in a newline; otherwise the [drives] heading would be glued to its last
    // line. The folders are made first, because a `cwd` of C:\TOOLS names one of them.
    void load(const std::string& machine_section = "") {
        fs::create_directories(folder.path("c/TOOLS"));
        unit::load_machine(folder, "[machine]\n" + machine_section + "[drives]\nC = c\n");
    }
    // A host program: a script that writes its arguments one a line to
    // ARGS.OUT in the drive's root, says hello and ends with `exit_code`.
    void make_argument_recorder(const std::string& relative, int exit_code) {
        // The shell repeats the printf format for each argument, which puts one on a line.
        // ARGS.OUT is written anew at each run, so it shows the last run only, and its absence
        // shows that the program never ran. Its path stands in single quotes, so the folder's path
        // must not contain one.
        folder.write(relative, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + folder.path("c/ARGS.OUT") +
                                   "'\necho hello\nexit " + std::to_string(exit_code) + "\n");
        // The file is written as plain data, so the execute bit has to be added before the host
        // can start it.
        fs::permissions(folder.path(relative), fs::perms::owner_all, fs::perm_options::add);
    }
};

// ---- Finding the program -----------------------------------------------------

TEST_F(CommandMachine, FindsProgramsAsDosDoes) {
    // With C:\TOOLS as the current directory, the bare word B is found there, while ROOT is not,
    // although ROOT.EXE lies in the drive's root.
    load("cwd = C:\\TOOLS\n");
    folder.write("c/TOOLS/A.COM", "x");
    folder.write("c/TOOLS/A.EXE", "x");
    folder.write("c/TOOLS/B.EXE", "x");
    folder.write("c/TOOLS/RUN.BAT", "x");
    folder.write("c/TOOLS/DATA.TXT", "x");
    folder.write("c/ROOT.EXE", "x");
    // A directory with a program's extension: a lookup that checked just the name or its existence
    // would wrongly accept it.
    fs::create_directories(folder.path("c/TOOLS/D.EXE"));
    struct find_case {
        const char* word;
        const char* expected;  // null: nothing found
    };
    const find_case cases[] = {
        {"C:\\TOOLS\\A", "C:\\TOOLS\\A.COM"},       // .COM before .EXE
        {"C:\\TOOLS\\B", "C:\\TOOLS\\B.EXE"},
        {"c:\\tools\\b.exe", "C:\\TOOLS\\B.EXE"},   // any case
        {"C:\\TOOLS\\A.EXE", "C:\\TOOLS\\A.EXE"},   // an extension given is used
        {"B", "C:\\TOOLS\\B.EXE"},                  // bare name: current directory
        {"ROOT", nullptr},                          // no search along a PATH
        {"C:\\TOOLS\\RUN", nullptr},                // a batch file cannot run
        {"C:\\TOOLS\\RUN.BAT", nullptr},
        {"C:\\TOOLS\\DATA.TXT", nullptr},
        {"C:\\TOOLS\\D.EXE", nullptr},              // a directory
        {"C:\\TOOLS\\", nullptr},
        {"C:\\NOWHERE\\B.EXE", nullptr},
    };
    for (const find_case& c : cases) {
        std::string found = "untouched";
        int status = host::find_command_program(c.word, &found);
        if (c.expected) {
            EXPECT_EQ(status, 0) << c.word;
            EXPECT_EQ(found, c.expected) << c.word;
        } else {
            // Only the status is checked here; what a failed search leaves in `found` is not part
            // of the expectation.
            EXPECT_EQ(status, -1) << c.word;
        }
    }
}

// ---- COPY --------------------------------------------------------------------

// CR LF, Ctrl-Z, NUL and high bytes must all come through unchanged.
const char binary_literal[] = "LINE\r\nNEXT\x1A\x00 after ctrl-z\r\n\xFF\xFE\n\r";
// The length is given explicitly because the literal holds a NUL byte, where a string built from
// the bare pointer would end. The 1 taken off is the literal's own closing NUL, which leaves 31
// bytes.
const std::string binary_bytes(binary_literal, sizeof binary_literal - 1);

TEST_F(CommandMachine, CopyIsByteForByte) {
    load();
    folder.write("c/SRC.BIN", binary_bytes);
    EXPECT_EQ(dos::run_command_line("COPY C:\\SRC.BIN C:\\DST.BIN > nul"), 0);
    EXPECT_EQ(folder.read("c/DST.BIN"), binary_bytes);

    // An existing destination is replaced, not appended to.
    folder.write("c/OLD.BIN", std::string(100, 'o'));
    // The old file is longer than the source, 100 bytes against 31, so a copy that overwrote
    // without truncating would leave 69 bytes of 'o' at the end and fail the comparison.
    EXPECT_EQ(dos::run_command_line("copy c:\\src.bin c:\\old.bin >nul"), 0);
    EXPECT_EQ(folder.read("c/OLD.BIN"), binary_bytes);

    // Into a directory the file keeps its name.
    EXPECT_EQ(dos::run_command_line("COPY C:\\SRC.BIN C:\\TOOLS > nul"), 0);
    EXPECT_EQ(folder.read("c/TOOLS/SRC.BIN"), binary_bytes);

    // An empty file is copied too.
    folder.write("c/EMPTY", "");
    EXPECT_EQ(dos::run_command_line("COPY C:\\EMPTY C:\\EMPTY.CPY > nul"), 0);
    EXPECT_TRUE(fs::exists(folder.path("c/EMPTY.CPY")));
    EXPECT_EQ(fs::file_size(folder.path("c/EMPTY.CPY")), 0u);
}

TEST_F(CommandMachine, CopyFailsWithoutHarm) {
    load();
    folder.write("c/SRC.BIN", binary_bytes);
    folder.write("c/LOCKED.BIN", "locked");
    // Without write permission the file cannot be replaced in the ordinary way, and its text must
    // survive the attempt.
    chmod(folder.path("c/LOCKED.BIN").c_str(), 0444);
    struct failing_copy {
        const char* line;
        const char* untouched;  // a host file that must keep its bytes, or null
    };
    const failing_copy cases[] = {
        {"COPY C:\\MISSING.BIN C:\\DST.BIN > nul", nullptr},
        {"COPY C:\\SRC.BIN C:\\SRC.BIN > nul", "c/SRC.BIN"},    // onto itself
        {"COPY C:\\SRC.BIN c:\\src.bin > nul", "c/SRC.BIN"},
        {"COPY C:\\SRC.BIN C:\\ > nul", "c/SRC.BIN"},            // into its own folder
        {"COPY C:\\SRC.BIN C:\\LOCKED.BIN > nul", "c/LOCKED.BIN"},
        {"COPY C:\\SRC.BIN C:\\NO\\DST.BIN > nul", nullptr},
        {"COPY C:\\SRC.BIN > nul", nullptr},
        {"COPY C:\\SRC.BIN C:\\A C:\\B > nul", nullptr},
        {"COPY C:\\TOOLS C:\\DST.BIN > nul", nullptr},           // a directory is no file
        {"COPY /A C:\\SRC.BIN C:\\DST.BIN > nul", nullptr},
    };
    for (const failing_copy& c : cases) {
        // The interpreter ran COPY and COPY failed, hence 1. A return of -1 would mean that the
        // line itself was refused.
        EXPECT_EQ(dos::run_command_line(c.line), 1) << c.line;
        if (c.untouched) {
            // LOCKED.BIN has its own text; the other files named in the table are the source
            // itself. Copying a file onto itself is the risky case, since opening the destination
            // for writing first would empty the source.
            std::string expected = std::string(c.untouched) == "c/LOCKED.BIN" ? "locked" : binary_bytes;
            EXPECT_EQ(folder.read(c.untouched), expected) << c.line;
        }
    }
    // Checked once after the loop, because several rows share DST.BIN and a file left by any of
    // them would still be there. A and B belong to the row with one argument too many.
    for (const char* never_made : {"c/DST.BIN", "c/NO", "c/A", "c/B"})
        EXPECT_FALSE(fs::exists(folder.path(never_made))) << never_made;
}

TEST_F(CommandMachine, CopyReportsUnlessOutputGoesToNul) {
    load();
    folder.write("c/SRC.BIN", binary_bytes);
    // Googletest allows one stdout capture at a time, so each one is fetched before the next
    // begins.
    testing::internal::CaptureStdout();
    EXPECT_EQ(dos::run_command_line("COPY C:\\SRC.BIN C:\\DST.BIN"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "        1 file(s) copied\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(dos::run_command_line("COPY C:\\SRC.BIN C:\\DST2.BIN > NUL"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(folder.read("c/DST2.BIN"), binary_bytes);
}

// ---- Programs ----------------------------------------------------------------

TEST_F(CommandMachine, ProgramGetsItsWordsLiterallyAndItsExitCodeComesBack) {
    load();
    make_argument_recorder("c/ARGS.EXE", 7);
    const std::string marker = folder.path("c/MARKER");
    // Blanks alone split the line, so `$(touch MARKER)` arrives as two words, `$(touch` and
    // `MARKER)`. The quoted pair stays one word without its quotes, and `*` is not expanded to
    // file names.
    std::string line = "c:\\args $(touch " + marker + ") `touch " + marker + "` ;rm * \"two words\" && x";
    testing::internal::CaptureStdout();
    EXPECT_EQ(dos::run_command_line(line.c_str()), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n");
    EXPECT_EQ(folder.read("c/ARGS.OUT"),
              "$(touch\n" + marker + ")\n`touch\n" + marker + "`\n;rm\n*\ntwo words\n&&\nx\n");
    // Had a shell seen the line, either substitution would have created the marker.
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(CommandMachine, ProgramOutputIsDiscardedOnlyForNul) {
    load();
    make_argument_recorder("c/ARGS.EXE", 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(dos::run_command_line("C:\\ARGS.EXE one"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(dos::run_command_line("C:\\ARGS.EXE two > nul"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Silence alone could also mean that nothing ran. The recorded argument proves that the
    // program ran and that just its output was dropped.
    EXPECT_EQ(folder.read("c/ARGS.OUT"), "two\n");
}

// Here the shell syntax is in or next to the first word. `C:\X.EXE; touch ...` splits into the
// program name `C:\X.EXE;`, which names no file, so the lookup fails although X.EXE itself exists.
TEST_F(CommandMachine, ShellTricksInTheProgramNameNeverReachAShell) {
    load();
    make_argument_recorder("c/X.EXE", 0);
    const std::string marker = folder.path("c/MARKER");
    const std::string tricks[] = {
        "C:\\X.EXE; touch " + marker,
        "C:\\X.EXE;touch " + marker,
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "C:\\X.EXE&&touch " + marker,
        "touch " + marker,
        "/bin/touch " + marker,
    };
    for (const std::string& line : tricks) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(dos::run_command_line(line.c_str()), -1) << line;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad command or file name\n") << line;
        EXPECT_FALSE(fs::exists(marker)) << line;
        // X.EXE would have written this file, so its absence shows that the part before the `;` or
        // `&&` was not run either.
        EXPECT_FALSE(fs::exists(folder.path("c/ARGS.OUT"))) << line;
    }
}

}  // namespace
