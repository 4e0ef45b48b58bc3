// Question names and answers files: the one table of names, the answer forms
// each question takes, the answers file's lines, and the waits answered from
// it, refused by it, and recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/media/media.h"
#include "platform/answers.h"
#include "tests/unit/unit_support.h"

using unit::feed_keys;

namespace {

// These tests tie together the table of question names, the forms of answer each question takes,
// the answers file and the waits that use it. They start with checks on the table against the
// installer's code and the README, go on to parsing and checking answers as text, and end with
// real waits that take their answers from a loaded file, fall back to keys, or end the program
// with a status. Loaded answers, the recording and the log are shared by the process, so the
// fixtures reset them. Loading must come before a wait, and recording must be on before the waits
// it should capture.
std::vector<question> every_question() {
    std::vector<question> all;
    for (int i = 1; i < static_cast<int>(question::count); ++i) all.push_back(static_cast<question>(i));
    return all;
}

// Reads the whole file unchanged. A file that cannot be opened gives an empty string and no error,
// so callers have to notice that themselves.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The repository root, reached by going two levels up from the fixture folder named by the build.
const std::filesystem::path source_root = std::filesystem::path(FIXTURE_DIR) / ".." / "..";

// ---- The table -------------------------------------------------------------

TEST(question_names, are_a_few_lower_case_words_and_unique) {
    std::set<std::string> seen;
    // One or more lower-case words with single blanks between them. The same text can then be
    // turned into an enumerator by putting underscores for the blanks.
    const std::regex words("[a-z]+( [a-z]+)*");
    for (question q : every_question()) {
        std::string name = question_info(q).name;
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::regex_match(name, words));
        EXPECT_TRUE(seen.insert(name).second) << "two questions share the name";
        // Looking the name up again must give the same question, so table and lookup cannot drift
        // apart.
        EXPECT_EQ(question_named(name.c_str()), q);
    }
    EXPECT_EQ(question_named("no such question"), question::unnamed);
    EXPECT_EQ(question_named(""), question::unnamed);
}

// Each name is asked at exactly one place: its enumerator (the name with
// underscores) appears once in the installer's code outside the table.
TEST(question_names, each_is_asked_at_one_place) {
    std::string code;
    // All installer code is joined into one text, except questions.cpp: the table itself names
    // every question and would add a second use.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source_root / "install"))
        if (entry.path().extension() == ".cpp" && entry.path().filename() != "questions.cpp")
            code += read_text(entry.path());
    // Stops here if no code was read; otherwise every question would fail below for the same
    // reason.
    ASSERT_FALSE(code.empty());
    for (question q : every_question()) {
        std::string enumerator = question_info(q).name;
        // "destination drive" becomes destination_drive.
        for (char& c : enumerator)
            if (c == ' ') c = '_';
        SCOPED_TRACE(enumerator);
        // The closing word boundary keeps a name from also matching a longer enumerator that
        // begins with it, since an underscore counts as part of a word.
        std::regex use("question::" + enumerator + "\\b");
        auto uses = std::distance(std::sregex_iterator(code.begin(), code.end(), use), std::sregex_iterator());
        EXPECT_EQ(uses, 1);
    }
}

// The README lists every question with the answers it takes.
TEST(question_names, readme_lists_each_with_its_answers) {
    std::string readme = read_text(source_root / "README.md");
    std::set<std::string> listed;
    std::istringstream rows(readme);
    // Takes table rows whose first cell is a name in backticks; heading and separator rows have
    // none and are passed over.
    const std::regex row("^\\| `([a-z ]+)` \\|.*");
    std::smatch match;
    for (std::string line; std::getline(rows, line);)
        if (std::regex_match(line, match, row)) listed.insert(match[1]);
    std::set<std::string> named;
    for (question q : every_question()) named.insert(question_info(q).name);
    // Comparing the sets finds both a question the README lacks and a row for a question that no
    // longer exists.
    EXPECT_EQ(listed, named);
}

// The README's answers files name only questions there are, with answers
// they take.
TEST(question_names, the_readme_answers_files_fit_their_questions) {
    std::istringstream readme(read_text(source_root / "README.md"));
    std::vector<std::string> blocks;
    bool in_section = false;
    std::string block;
    for (std::string line; std::getline(readme, line);) {
        // Every level-two heading switches the section on or off, so indented samples elsewhere in
        // the README are ignored.
        if (line.rfind("## ", 0) == 0) in_section = line == "## Answers files";
        if (!in_section) continue;
        // Four leading blanks mark a sample line and are cut off. The first line without them,
        // even a blank one, ends the sample, so a sample must not contain empty lines.
        if (line.rfind("    ", 0) == 0) {
            block += line.substr(4) + "\n";
        } else if (!block.empty()) {
            blocks.push_back(block);
            block.clear();
        }
    }
    // Picks up a sample that was still open, either at the end of the README or because the next
    // section's heading followed it directly.
    if (!block.empty()) blocks.push_back(block);
    EXPECT_EQ(blocks.size(), 3u) << "a fresh install, a replace and a driver re-install";
    for (const std::string& answers : blocks) {
        SCOPED_TRACE(answers);
        std::string error, message;
        // Loading only splits the lines into names and answers; check_answers then tests the names
        // and the forms.
        ASSERT_EQ(host::load_answers_text(answers.c_str(), "README.md", &error), 0) << error;
        EXPECT_EQ(check_answers(&message), 0) << message;
    }
    host::clear_answers();
}

// ---- Answer forms -------------------------------------------------------------

TEST(answer_forms, each_question_takes_its_forms_and_refuses_others) {
    struct form_case {
        const char* name;
        question q;
        const char* answer;
        bool taken;
    };
    const form_case cases[] = {
        {"menu item as written", question::hosting, "Install as a DOS Application", true},
        {"menu item in another case", question::new_or_replace, "install in a new directory", true},
        {"menu item of another menu", question::hosting, "Replace Original Version", false},
        {"menu item with a word missing", question::reinstall_options, "Re-Install Video Drivers", false},
        {"Esc in a menu", question::reinstall_options, "Esc", true},
        {"drive", question::destination_drive, "E:", true},
        {"drive in lower case", question::install_disk_drive, "a:", true},
        {"drive without colon", question::destination_drive, "E", false},
        {"drive with a path", question::destination_drive, "E:\\", false},
        {"Yes in a yes/no menu", question::first_question, "Yes", true},
        {"no in lower case", question::suite_present, "no", true},
        {"Y is not Yes", question::remove_copy, "Y", false},
        {"Esc in a yes/no menu", question::first_question, "Esc", true},
        {"Esc at an escape question", question::return_to_first_screen, "Esc", false},
        {"Yes at an escape question", question::abort_process, "Yes", true},
        {"new directory", question::new_directory, "\\TARSIVO2", true},
        {"new directory with two levels", question::new_directory, "\\APPS\\TARSIVO.NEW", true},
        {"new directory without its backslash", question::new_directory, "TARSIVO", false},
        {"new directory with a drive", question::new_directory, "C:\\TARSIVO", false},
        {"a blank in a path", question::new_directory, "\\MY DIR", false},
        {"nine characters in a name", question::new_directory, "\\PROGRAMFI", false},
        {"four after the dot", question::new_directory, "\\PROGRAMF.TXTX", false},
        {"two backslashes", question::new_directory, "\\A\\\\B", false},
        {"caret, ampersand and brace", question::new_directory, "\\A^&{", true},
        {"full path", question::existing_copy, "C:\\TARSIVO", true},
        {"full path in lower case", question::suite_directory, "d:\\zelwyn", true},
        {"full path without drive", question::previous_copy, "\\TARSIVO", false},
        {"full path without backslash", question::existing_copy, "C:TARSIVO", false},
        {"full path of 51 characters", question::existing_copy,
         "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFF", false},
        {"full path of 50 characters", question::existing_copy,
         "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FF", true},
        {"continue at a press-a-key screen", question::welcome, "continue", true},
        {"Continue at an alert", question::directory_exists, "Continue", true},
        {"Esc at an alert", question::copy_not_found, "Esc", true},
        {"auto at an alert", question::directory_exists, "auto", false},
        {"Yes at a press-a-key screen", question::welcome, "Yes", false},
        {"auto at the disk swap", question::disk_swap, "auto", true},
        {"continue at the disk swap", question::disk_swap, "continue", true},
        {"auto at a wrong disk", question::wrong_disk, "auto", true},
        {"later at the disk swap", question::disk_swap, "later", false},
        {"an empty answer", question::welcome, "", false},
    };
    for (const form_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string accepts;
        EXPECT_EQ(check_answer_form(c.q, c.answer, &accepts), c.taken ? 0 : -1);
        // The description of accepted answers is filled in exactly when the answer is refused.
        EXPECT_EQ(accepts.empty(), c.taken);
    }
}

TEST(answer_forms, refusals_say_what_the_question_takes) {
    struct takes_case {
        question q;
        const char* says;
    };
    const takes_case cases[] = {
        {question::hosting, "one of \"Install as a Zelwyn Arcadel Application\", \"Install as a DOS "
                            "Application\", or \"Esc\""},
        {question::destination_drive, "a drive of its menu, as \"C:\", or \"Esc\""},
        {question::first_question, "\"Yes\" or \"No\", or \"Esc\""},
        {question::exit_program, "\"Yes\" or \"No\""},
        {question::new_directory, "a path of at most 63 characters"},
        {question::existing_copy, "beginning with a drive as C:\\"},
        {question::welcome, "\"continue\", or \"Esc\""},
        {question::disk_swap, "\"continue\" or \"auto\" (the next medium into the drive), or \"Esc\""},
    };
    for (const takes_case& c : cases) {
        SCOPED_TRACE(question_info(c.q).name);
        std::string accepts;
        // "something else" fits none of the forms in the table, so each question has to explain
        // itself.
        EXPECT_EQ(check_answer_form(c.q, "something else", &accepts), -1);
        // Only a telling part is looked for, which leaves room for the rest of the sentence.
        EXPECT_NE(accepts.find(c.says), std::string::npos) << accepts;
    }
}

TEST(answer_forms, the_path_field_keeps_its_protected_text_and_limits) {
    struct path_case {
        const char* name;
        const char* answer;
        // As in the edit field itself: how many leading characters of the initial text must be
        // kept, and the longest text it holds.
        int protected_count, max_len;
        const char* initial;
        const char* result;  // null: refused
    };
    // \AAAAAAAA\BBB has 1 + 8 + 1 + 3 = 13 characters and just fits a field of 13; one more B is
    // refused. An answer is refused as a whole, unlike typed keys, where only the offending
    // character is dropped.
    const path_case cases[] = {
        {"lower case is folded", "\\tarsivo", 1, 51, "\\TARSIVO", "\\TARSIVO"},
        {"the protected backslash must begin it", "TARSIVO", 1, 51, "\\TARSIVO", nullptr},
        {"the backslash alone", "\\", 1, 51, "\\TARSIVO", "\\"},
        {"at the longest text", "\\AAAAAAAA\\BBB", 1, 13, "\\", "\\AAAAAAAA\\BBB"},
        {"one beyond the longest text", "\\AAAAAAAA\\BBBB", 1, 13, "\\", nullptr},
        {"a drive makes the prefix", "c:\\DOS", 0, 50, "C:\\TARSIVO", "C:\\DOS"},
        {"a drive without its backslash", "C:DOS", 0, 50, "C:\\TARSIVO", nullptr},
        {"the drive alone", "E:\\", 0, 50, "", "E:\\"},
        {"a colon later on", "C:\\A:B", 0, 50, "", nullptr},
        {"a character above 127", "C:\\\x82T\x82", 0, 50, "", nullptr},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a text that no row expects, so a taken answer that was never stored cannot
        // pass.
        char result[text_size] = "untouched";
        bool taken = path_field_takes(c.answer, c.protected_count, c.max_len, c.initial, result);
        EXPECT_EQ(taken, c.result != nullptr);
        // For a refused answer nothing is claimed about the buffer.
        if (c.result) {
            EXPECT_STREQ(result, c.result);
        }
    }
}

// ---- The answers file ----------------------------------------------------------

TEST(answers_file, lines_comments_and_names) {
    std::vector<host::answer_line> lines;
    std::string error;
    // The text mixes both line endings, a blank line, an indented comment and a last line without
    // a newline.
    ASSERT_EQ(host::parse_answers("# a fresh install\r\n\r\n  Destination   DRIVE =  E:  \r\n"
                                  "new directory = \\TAR#SIVO\n   # indented comment\n"
                                  "welcome=continue",
                                  &lines, &error),
              0)
        << error;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].line, 3);
    // Names are folded to lower case and runs of blanks shrink to one, so they can be compared
    // with the table; the answer only loses the blanks around it.
    EXPECT_EQ(lines[0].name, "destination drive");
    EXPECT_EQ(lines[0].text, "E:");
    EXPECT_EQ(lines[1].text, "\\TAR#SIVO");  // '#' only starts a comment line
    EXPECT_EQ(lines[2].line, 6);
    EXPECT_EQ(lines[2].text, "continue");
}

TEST(answers_file, a_line_that_is_no_answer_is_named) {
    struct bad_case {
        const char* text;
        const char* error;
    };
    // A line without "=" and one with nothing before it are both refused, with the line quoted in
    // the message.
    const bad_case cases[] = {
        {"welcome = continue\nfirst question No\n", "line 2: not \"question = answer\": first question No"},
        {"\n\n= Yes\n", "line 3: not \"question = answer\": = Yes"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<host::answer_line> lines;
        std::string error;
        EXPECT_EQ(host::parse_answers(c.text, &lines, &error), -1);
        EXPECT_EQ(error, c.error);
        // Nothing is kept, not even the good first line of the first case: a file is taken whole
        // or not at all.
        EXPECT_TRUE(lines.empty());
    }
}

struct answers_check : ::testing::Test {
    // Clears the loaded answers even when an assertion ends the test early, so they cannot answer
    // a wait in another test.
    void TearDown() override { host::clear_answers(); }
};

TEST_F(answers_check, names_the_first_line_that_does_not_fit) {
    struct check_case {
        const char* text;
        const char* message;  // null: every line fits
    };
    // Each row loads its own text and counts on it replacing the one before.
    const check_case cases[] = {
        {"welcome = continue\nfirst question = No\nhosting = Install as a DOS Application\n", nullptr},
        {"welcome = continue\nfirst questoin = No\n", "a.txt line 2: no question is named \"first questoin\""},
        {"# x\nhosting = DOS\n",
         "a.txt line 2: \"hosting\" does not take \"DOS\"; it takes one of \"Install as a Zelwyn Arcadel "
         "Application\", \"Install as a DOS Application\", or \"Esc\""},
        {"new directory = \\MY DIR\n", "a.txt line 1: \"new directory\" does not take \"\\MY DIR\"; it takes a path"},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error, message;
        // Loading succeeds for every row, the misspelt name included; the misfit is reported only
        // by check_answers.
        ASSERT_EQ(host::load_answers_text(c.text, "a.txt", &error), 0) << error;
        EXPECT_EQ(check_answers(&message), c.message ? -1 : 0);
        if (c.message) {
            // rfind from position 0 tests for a beginning, so a row may give just the start of a
            // long message, as the last one does.
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        }
    }
}

// ---- Waits answered from the file -----------------------------------------------

struct answered_waits : unit::installer_screen {
    std::string record_path;
    // The base goes first because the recording is written into its folder, and recording starts
    // before any wait can run.
    void SetUp() override {
        unit::installer_screen::SetUp();
        log_reset();
        log_enable();
        record_path = folder.path("recorded.txt");
        ASSERT_EQ(host::record_answers_to(record_path.c_str()), 0);
    }
    // Recording is stopped first, while the folder it writes to still exists; then the answers and
    // the log are cleared, and the base comes last.
    void TearDown() override {
        host::record_answers_to(nullptr);
        host::clear_answers();
        log_reset();
        unit::installer_screen::TearDown();
    }
    // A failed assertion in here ends only this helper, not the test that called it, so the waits
    // after it would still run.
    void answers(const std::string& text) {
        std::string error;
        ASSERT_EQ(host::load_answers_text(text.c_str(), "a.txt", &error), 0) << error;
    }
    // Reads the file while recording is still on, so each answer has to be written out as it is
    // given. Comments and blank lines are dropped, leaving just the answers in order.
    std::vector<std::string> recorded() const {
        std::vector<std::string> lines;
        std::istringstream in(folder.read("recorded.txt"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') lines.push_back(line);
        return lines;
    }
    static std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        for (int i = 0; i < log_count(); ++i) lines.emplace_back(log_entry(i));
        return lines;
    }
};

const char* const drives[] = {"C:", "D:", "E:"};

TEST_F(answered_waits, take_the_answer_in_order_and_leave_the_keys) {
    answers("destination drive = e:\ndestination drive = Esc\nreturn to first screen = No\n"
            "destination drive = D:\nnew directory = \\apps\\new\n");
    // Queued before the first wait although only the third menu uses them: waits that find an
    // answer in the file must leave the keyboard alone.
    feed_keys("Down Enter");  // for the wait without an answer
    // The file says e:, the menu shows E:; case is ignored and the item is recorded as the menu
    // writes it.
    EXPECT_EQ(run_menu(0, 5, 5, 3, 0, drives, question::destination_drive), 2);
    // One call uses three answers: Esc raises the question, its No returns to the menu, and the
    // next destination drive line picks D:, item 1.
    EXPECT_EQ(run_menu(0, 5, 5, 3, 0, drives, question::destination_drive), 1);
    // No line names this question, so the queued Down and Enter choose D: instead.
    EXPECT_EQ(run_menu(1, 5, 5, 3, 0, drives, question::install_disk_drive), 1);
    EXPECT_EQ(edit_line(1, 1, 60, 51, "\\TARSIVO", question::new_directory), 0);
    EXPECT_STREQ(input_line(), "\\APPS\\NEW");
    // The log an interactive run writes; every answer recorded as chosen.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"Menu select: E:",
                                                     "No: Do you wish to return to the first screen?",
                                                     "Menu select: D:", "Menu select: D:",
                                                     "Input: \\APPS\\NEW"}));
    // The refused ESC and its No are recorded as well, since replaying the file needs them to
    // reach D: by the same way.
    EXPECT_EQ(recorded(), (std::vector<std::string>{
                              "destination drive = E:", "destination drive = Esc",
                              "return to first screen = No", "destination drive = D:",
                              "install disk drive = D:", "new directory = \\APPS\\NEW"}));
}

TEST_F(answered_waits, show_the_chosen_item_and_the_typed_path) {
    answers("destination drive = E:\nexisting copy = c:\\old\\tarsivo\n");
    run_menu(0, 5, 5, 3, 0, drives, question::destination_drive);
    // The bar on E:, the third row of the menu.
    EXPECT_EQ(unit::screen_attribute(unit::main_column + 8, unit::main_row + 4), 0x71u);
    // C:, where the bar began, must have its plain colour back.
    EXPECT_EQ(unit::screen_attribute(unit::main_column + 8, unit::main_row + 2), 0x17u);
    clear_window(main_window);
    // No protected characters here, so the answer replaces the whole initial text, drive included,
    // and is shown folded to upper case.
    edit_line(1, 0, 60, 50, "C:\\TARSIVO", question::existing_copy);
    EXPECT_EQ(unit::main_row_text(2), "C:\\OLD\\TARSIVO");
}

TEST_F(answered_waits, prompts_alerts_and_questions) {
    answers("welcome = continue\ncopy not found = Esc\nconfirm reset = yes\nexit program = no\n");
    // "continue" comes back as the Enter key, so callers cannot tell it from a typed one.
    EXPECT_EQ(press_enter(question::welcome), '\r');
    EXPECT_EQ(alert("Not here.", question::copy_not_found), -2);
    // As with keys, 0 says that a choice was made and yes_no_answer holds the Yes.
    EXPECT_EQ(menu_no_yes(question::confirm_reset), 0);
    EXPECT_EQ(yes_no_answer(), 1);
    // Selects which question ESC asks; with 2 it is the one about leaving the program, which takes
    // the "exit program" line.
    set_escape_question(2);
    EXPECT_EQ(ask_escape_question(), 0);
    // The welcome prompt leaves no log line, so four answers give three entries.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"Alert:  Not here.", "Menu select: Yes",
                                                     "No: Do you wish to exit this program?"}));
    EXPECT_EQ(recorded(), (std::vector<std::string>{"welcome = continue", "copy not found = Esc",
                                                     "confirm reset = Yes", "exit program = No"}));
}

TEST_F(answered_waits, keys_are_recorded_as_answers) {
    // The groups of keys belong to the five waits below, in order; a key too many or too few would
    // shift all that follow.
    feed_keys("x  Esc n Enter  Esc  Down Enter  \"\\NEW\" Enter");
    // Whatever key was pressed, the recording says "continue".
    EXPECT_EQ(press_enter(question::welcome), 'x');
    EXPECT_EQ(run_menu(0, 5, 5, 3, 0, drives, question::destination_drive), 0);
    EXPECT_EQ(alert("Gone.", question::directory_exists), -2);
    EXPECT_EQ(menu_no_yes(question::suite_present), 0);
    // The field already holds its protected backslash, so the typed one is refused and NEW
    // follows: the result is \NEW, not \\NEW.
    EXPECT_EQ(edit_line(1, 1, 60, 51, "\\", question::new_directory), 0);
    EXPECT_EQ(recorded(), (std::vector<std::string>{
                              "welcome = continue", "destination drive = Esc",
                              "return to first screen = No", "destination drive = C:",
                              "directory exists = Esc", "suite present = Yes",
                              "new directory = \\NEW"}));
}

TEST_F(answered_waits, a_wait_without_a_name_is_recorded_as_a_comment) {
    // The first key goes to the unnamed prompt, the second to the named one.
    feed_keys("x Enter");
    EXPECT_EQ(press_enter(), 'x');
    EXPECT_EQ(press_enter(question::welcome), '\r');
    // The raw file is searched because recorded() drops comments. As a comment, the line stays
    // harmless when the recording is used as an answers file.
    EXPECT_TRUE(folder.read("recorded.txt").find("\n# a question without a name = continue\nwelcome = continue\n") !=
                std::string::npos)
        << folder.read("recorded.txt");
}

TEST_F(answered_waits, an_answer_the_wait_refuses_ends_with_status_2) {
    struct refusal_case {
        const char* name;
        const char* answers;
        // A plain function pointer, so the lambdas in the table cannot capture anything; they use
        // only constants and names from outside the test.
        void (*wait)();
        const char* message;
    };
    // These answers reach the wait and are refused there, against what it really offers: F: has
    // the form of a drive but is not among C:, D: and E:, and \AAAAAAAA\BBBB has 14 characters for
    // a field of 13.
    const refusal_case cases[] = {
        {"a drive not in the menu", "\n\ndestination drive = F:\n",
         [] { run_menu(0, 5, 5, 3, 0, drives, question::destination_drive); },
         "a.txt line 3: \"destination drive\" does not take \"F:\"; it takes one of \"C:\", \"D:\", "
         "\"E:\", or \"Esc\""},
        {"a path longer than the field", "new directory = \\AAAAAAAA\\BBBB\n",
         [] { edit_line(1, 1, 60, 13, "\\", question::new_directory); },
         "a.txt line 1: \"new directory\" does not take \"\\AAAAAAAA\\BBBB\"; it takes a path of at "
         "most 13 characters"},
        {"a path without the kept backslash", "new directory = TARSIVO\n",
         [] { edit_line(1, 1, 60, 51, "\\TARSIVO", question::new_directory); },
         "a.txt line 1: \"new directory\" does not take \"TARSIVO\""},
        {"the third boot change when two are offered", "boot changes = adjust files and buffers only\n",
         [] {
             // Only two items are offered, so the refusal must list these two and not a third that
             // the menu might hold at other times.
             const char* const items[] = {message_table[msg_make_all_changes], message_table[msg_no_changes]};
             run_menu(0, 30, 3, 2, 0, items, question::boot_changes);
         },
         "a.txt line 1: \"boot changes\" does not take \"adjust files and buffers only\"; it takes one of "
         "\"Make All Suggested Changes\", \"No Changes at This Time\", or \"Esc\""},
        {"auto at a press-a-key screen", "welcome = auto\n", [] { press_enter(question::welcome); },
         "a.txt line 1: \"welcome\" does not take \"auto\"; it takes \"continue\", or \"Esc\""},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        answers(c.answers);
        std::string pattern = c.message;
        // The message is matched as text: escape what a regular expression would read.
        std::string escaped;
        // Each special character gets a backslash in front, so a.txt is looked for as a\.txt and
        // the dot matches only a dot.
        for (char ch : pattern) {
            if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) escaped += '\\';
            escaped += ch;
        }
        // The wait runs in a child process, since it ends the program; the test itself goes on to
        // the next case. The message is searched for in the child's error output.
        EXPECT_EXIT(c.wait(), ::testing::ExitedWithCode(2), escaped);
    }
}

TEST_F(answered_waits, answers_only_ends_at_the_first_question_without_one) {
    answers("welcome = continue\n");
    // Without this, a question that has no answer would wait for a key, as in the tests above.
    host::set_answers_only(true);
    EXPECT_EQ(press_enter(question::welcome), '\r');
    // Status 3 means that an answer is missing, while 2 means that one was given and refused. The
    // message names the question and the file, so the line to add is clear.
    EXPECT_EXIT(menu_no_yes(question::first_question), ::testing::ExitedWithCode(3),
                "no answer for \"first question\" in a\\.txt");
}

// ---- Disk swaps without a person -------------------------------------------------

struct automatic_swaps : answered_waits {
    void SetUp() override {
        answered_waits::SetUp();
        // The three folders stand for the disks and are made before the machine that names them is
        // loaded.
        for (const char* medium : {"disks/1", "disks/2", "disks/3"})
            std::filesystem::create_directories(folder.path(medium));
        // Drive A: gets a list of media in place of one folder. The first is in the drive at the
        // start, and "auto" puts in the next.
        unit::load_machine(folder, "[machine]\ncwd = C:\\\n[drives]\nA = disks/1, disks/2, disks/3\nC = c\n");
        unit::set_up_disk_product();
    }
    // The product and the current disk are globals, so they go back to their starting values
    // before the base cleans up.
    void TearDown() override {
        product = product_settings{};
        current_disk = 0;
        answered_waits::TearDown();
    }
    // Writes the identity file of each disk: entry 0 goes to disks/1, entry 1 to disks/2 and so
    // on. The third line of each text is the disk's number counted from 0.
    void media(const std::vector<std::string>& identities) const {
        for (std::size_t i = 0; i < identities.size(); ++i)
            folder.write("disks/" + std::to_string(i + 1) + "/VERSION.ID", identities[i]);
    }
};

TEST_F(automatic_swaps, put_in_the_next_medium_until_the_disk_is_right) {
    // Disk 3 is wanted first: the second medium is refused, the third taken;
    // then disk 1 is wanted again and the standing answer swaps once more.
    media({"Tarsivo\r\n1.6\r\n0\r\n", "Tarsivo\r\n1.6\r\n1\r\n", "Tarsivo\r\n1.6\r\n2\r\n"});
    // This single line also answers the wrong-disk alerts and is not used up by the first swap,
    // unlike ordinary answers, which are taken once each in order.
    answers("disk swap = auto\n");
    EXPECT_EQ(prompt_for_disk(2), 0);
    EXPECT_EQ(current_disk, 2);
    // The third medium is in the drive now, so the next one is the first again, which is the disk
    // wanted.
    EXPECT_EQ(prompt_for_disk(0), 0);
    EXPECT_EQ(current_disk, 0);
    // The log keeps the placeholder ^x, so both requests for a disk give the same line although
    // they ask for different disks.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{
                               "Alert:  Please remove the current Install disk and replace it with ^x.",
                               "Alert:  You have inserted the wrong Install disk.  Please verify that ^x is in ",
                               "Alert:  Please remove the current Install disk and replace it with ^x."}));
    EXPECT_EQ(recorded(), (std::vector<std::string>{"disk swap = auto", "wrong disk = auto",
                                                     "disk swap = auto"}));
}

TEST_F(automatic_swaps, a_disk_still_wrong_after_every_medium_ends_with_status_3) {
    // The third medium has the right number but another product name, so it is refused like the
    // others and no medium fits.
    media({"Tarsivo\r\n1.6\r\n0\r\n", "Tarsivo\r\n1.6\r\n1\r\n", "Zorbit\r\n1.6\r\n2\r\n"});
    answers("disk swap = auto\n");
    // Once every medium has been tried the program ends; going round the list again would never
    // finish. The message shown has the real name, Install Disk 3, for the wanted number 2.
    EXPECT_EXIT(prompt_for_disk(2), ::testing::ExitedWithCode(3),
                "wrong disk: You have inserted the wrong Install disk\\.  Please verify that Install "
                "Disk 3 is in the drive\\.");
}

TEST_F(automatic_swaps, continue_keeps_the_disk_in_the_drive) {
    media({"Tarsivo\r\n1.6\r\n0\r\n", "Tarsivo\r\n1.6\r\n1\r\n", "Tarsivo\r\n1.6\r\n2\r\n"});
    // "continue" leaves the first medium, number 0, in the drive while number 1 is wanted, so the
    // wrong-disk alert comes up. Its "auto" then puts in the second medium, which fits.
    answers("disk swap = continue\nwrong disk = auto\n");
    EXPECT_EQ(prompt_for_disk(1), 0);
    EXPECT_EQ(current_disk, 1);
    // Both steps are recorded under their own names, so the recording leads through the same alert
    // again.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"disk swap = continue", "wrong disk = auto"}));
}

}  // namespace
