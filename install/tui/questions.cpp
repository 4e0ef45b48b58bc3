// The names of the installer's questions and the answers each takes: the one
// table that answers files are checked against, and the taking, refusing and
// recording of answers at a wait.
#include <cstring>
#include <string>

#include "install/common/file_utils.h"
#include "install/common/message_table.h"
#include "install/tui/tui.h"
#include "platform/answers.h"
#include "platform/host.h"

namespace {

using form = answer_form;

// Stands in item_count beside a null items pointer, so no entry made by ask or path_field claims
// items of its own.
constexpr int no_item = 0;
// The destination directory below the drive, and the full paths.
constexpr int directory_field_length = 63;
constexpr int full_path_field_length = 50;

// A question's entry; fixed menus list message-table entries.
constexpr question_entry ask(const char* name, form f, bool esc = true) {
    // The two trailing zeros are protected_count and max_len, which are read for the path form
    // alone.
    return {name, f, esc, nullptr, no_item, 0, 0};
}
// The items are a run of neighbours in message_table: "new or replace" takes the entry
// msg_install_new_directory and the two after it. Moving or inserting messages inside such a run
// changes which answers the menu takes.
constexpr question_entry menu_of(const char* name, int first_entry, int count) {
    return {name, form::menu, true, message_table + first_entry, count, 0, 0};
}
// A protected_count above 0 also selects the kind of path: the answer then begins with a backslash
// and the field starts out holding one. With 0 the field starts empty and the messages ask for a
// drive.
constexpr question_entry path_field(const char* name, int protected_count, int max_len) {
    return {name, form::path, true, nullptr, no_item, protected_count, max_len};
}

// In the order of the question enumeration.
const question_entry questions[] = {
    ask("", form::key),
    ask("install disk drive", form::drive),
    ask("description refused", form::key),
    ask("config reboot", form::key),
    ask("setver reboot", form::key),
    ask("bootmend error", form::key),
    ask("welcome", form::key),
    ask("first question", form::yes_no),
    ask("suite present", form::yes_no),
    menu_of("hosting", msg_install_as_suite_application, 2),
    menu_of("reinstall options", msg_reinstall, 6),
    menu_of("new or replace", msg_install_new_directory, 3),
    ask("remove copy", form::yes_no),
    ask("only drive", form::key),
    ask("destination drive", form::drive),
    ask("no drive space", form::key),
    path_field("new directory", 1, directory_field_length),
    ask("empty directory name", form::key),
    ask("directory exists", form::key),
    ask("suite in directory", form::key),
    ask("version in directory", form::key),
    ask("previous version in directory", form::key),
    path_field("existing copy", 0, full_path_field_length),
    ask("copy not found", form::key),
    ask("copy is suite", form::key),
    ask("copy other version", form::key),
    ask("copy unfinished", form::key),
    path_field("previous copy", 0, full_path_field_length),
    ask("previous copy not found", form::key),
    path_field("suite directory", 0, full_path_field_length),
    ask("suite not found", form::key),
    ask("suite is standalone", form::key),
    ask("suite incompatible", form::key),
    ask("reset drivers", form::yes_no),
    ask("confirm reset", form::yes_no),
    ask("reset failed", form::key),
    ask("disk swap", form::disk),
    ask("not an install disk", form::disk),
    ask("wrong software", form::disk),
    ask("wrong version", form::disk),
    ask("wrong disk", form::disk),
    ask("not enough space", form::key),
    ask("archive failed", form::key),
    ask("archive failed clean up", form::key),
    ask("set archive failed", form::key),
    ask("kept file not set aside", form::key),
    ask("settings not written", form::key),
    ask("suggested changes", form::key),
    menu_of("boot changes", msg_make_all_changes, 3),
    ask("add to path", form::yes_no),
    ask("changes declined", form::key),
    ask("changes made", form::key),
    ask("installation complete", form::key),
    ask("enter suite", form::yes_no),
    ask("start product", form::yes_no),
    ask("return to first screen", form::yes_no, false),
    ask("return to main menu", form::yes_no, false),
    ask("exit program", form::yes_no, false),
    ask("abort process", form::yes_no, false),
};
// This proves the number of rows, not their order. Two swapped rows still compile, and each of the
// two questions would then answer to the other's name and form.
static_assert(sizeof questions / sizeof questions[0] == static_cast<std::size_t>(question::count),
              "one entry per question, in the enumeration's order");

// A null text matches no word, so an absent answer can be tested without a check beforehand.
bool is_word(const char* text, const char* word) { return text && equal_ignoring_case(text, word); }

// Null becomes an empty pair of quotes, since a std::string must not be built from a null pointer.
std::string quoted(const char* text) { return std::string("\"") + (text ? text : "") + "\""; }

// What a question takes, for messages; the items of a menu when known.
std::string accepted(const question_entry& e, const char* const* items, int count) {
    // The wording is built from the form, not from the checks in check_answer_form, so a change to
    // what a form takes has to be made in both places.
    std::string text;
    switch (e.form) {
    case form::menu:
    case form::drive:
        if (items && count > 0) {
            text = "one of ";
            for (int i = 0; i < count; ++i) text += (i ? ", " : "") + quoted(items[i]);
        } else {
            // Reached when the items are known only at the wait. The drive question always gets
            // this wording from check_answer_form, because its entry holds no items.
            text = e.form == form::drive ? "a drive of its menu, as \"C:\"" : "an item of its menu";
        }
        break;
    case form::yes_no: text = "\"Yes\" or \"No\""; break;
    case form::path:
        text = std::string("a path of at most ") + std::to_string(e.max_len) +
               " characters, names of up to 8 characters and an extension of up to 3, letters, "
               "digits and _\\.@~-`'{}()&^%$#!" +
               (e.protected_count > 0 ? ", beginning with \\" : ", beginning with a drive as C:\\");
        break;
    case form::key: text = "\"continue\""; break;
    case form::disk: text = "\"continue\" or \"auto\" (the next medium into the drive)"; break;
    }
    // Added after any form, giving for instance "Yes" or "No", or "Esc". The last four questions
    // of the table are entered with esc false and go without it.
    if (e.takes_esc) text += ", or \"Esc\"";
    return text;
}

// The disk swap answer "auto" in force: the last one taken, when it was
// auto; null otherwise.
const host::answer_line* automatic_disk_swap() {
    // The loop runs to the end on purpose: the last taken "disk swap" line decides. If "auto" was
    // taken and a later "continue" has been taken too, the result is null. An "auto" line not yet
    // taken has no effect, nor has one given to another disk question such as "wrong disk".
    const host::answer_line* last = nullptr;
    for (const host::answer_line& line : host::answer_lines())
        if (line.taken && line.name == questions[static_cast<int>(question::disk_swap)].name) last = &line;
    return last && is_word(last->text.c_str(), "auto") ? last : nullptr;
}

// Shared by check_answers and refuse_answer, so a bad line is reported in the same way before the
// run and at the wait.
std::string line_prefix(int line) {
    return host::answers_source() + " line " + std::to_string(line) + ": ";
}

}  // namespace

// The cast turns a negative value into a huge one, so the single comparison catches both ends of
// the range. Anything outside falls back to entry 0, the unnamed question. The reference points
// into the static table and stays valid for the whole run.
const question_entry& question_info(question q) {
    auto index = static_cast<std::size_t>(q);
    return questions[index < static_cast<std::size_t>(question::count) ? index : 0];
}

// The search starts at 1 because entry 0 has the empty name, which is never a match. Names are
// compared exactly, case included, whereas the words of an answer are compared ignoring case.
question question_named(const char* name) {
    if (!name || !*name) return question::unnamed;
    for (int i = 1; i < static_cast<int>(question::count); ++i)
        if (std::strcmp(questions[i].name, name) == 0) return static_cast<question>(i);
    return question::unnamed;
}

// The answer must not be null, as the drive form measures its length. The accepts text is written
// only on a refusal and may be null.
int check_answer_form(question q, const char* answer, std::string* accepts) {
    const question_entry& e = question_info(q);
    bool fits = false;
    // Tested before the form, so "Esc" given to a path question means the key and not a directory
    // of that name. Where ESC does not work, the word goes on to the form's own test.
    if (e.takes_esc && is_word(answer, "Esc")) {
        fits = true;
    } else {
        switch (e.form) {
        case form::menu:
            // Without fixed items there is nothing to compare with yet, so any text passes here
            // and the wait itself has to judge it.
            fits = !e.items;
            for (int i = 0; e.items && i < e.item_count; ++i) fits = fits || is_word(answer, e.items[i]);
            break;
        case form::drive:
            // The length test comes first so that both characters exist when they are read. "c:"
            // fits, while "C" and "C:\" do not. Whether there is such a drive is not asked here.
            fits = std::strlen(answer) == 2 && upper_ascii(answer[0]) >= 'A' &&
                   upper_ascii(answer[0]) <= 'Z' && answer[1] == ':';
            break;
        case form::yes_no: fits = is_word(answer, "Yes") || is_word(answer, "No"); break;
        case form::path: {
            // Needed as the place where path_field_takes leaves the field's text; only its verdict
            // is used here.
            char result[text_size];
            // The initial text must agree with the protected count: "new directory" protects 1
            // character and starts as a single backslash, the other path fields protect 0 and
            // start empty.
            fits = path_field_takes(answer, e.protected_count, e.max_len,
                                    e.protected_count > 0 ? "\\" : "", result);
            break;
        }
        case form::key: fits = is_word(answer, "continue"); break;
        case form::disk: fits = is_word(answer, "continue") || is_word(answer, "auto"); break;
        }
    }
    if (!fits && accepts) *accepts = accepted(e, e.items, e.item_count);
    return fits ? 0 : -1;
}

// Stops at the first line that fails. No line is marked as taken, so the check leaves every answer
// available to the waits that follow. The message may be null when only the result matters.
int check_answers(std::string* message) {
    for (const host::answer_line& line : host::answer_lines()) {
        question q = question_named(line.name.c_str());
        std::string accepts;
        if (q == question::unnamed) {
            if (message) *message = line_prefix(line.line) + "no question is named " + quoted(line.name.c_str());
            return -1;
        }
        if (check_answer_form(q, line.text.c_str(), &accepts) != 0) {
            if (message)
                *message = line_prefix(line.line) + quoted(line.name.c_str()) + " does not take " +
                           quoted(line.text.c_str()) + "; it takes " + accepts;
            return -1;
        }
    }
    return 0;
}

// Tries in turn the next line for the question, then a standing "auto" for a disk prompt, and then
// either ends the run or leaves the wait to the keys. An unnamed question skips the first two
// steps.
given_answer answer_for(question q) {
    if (!host::answers_given()) return {};
    const question_entry& e = question_info(q);
    if (q != question::unnamed) {
        if (host::answer_line* line = host::next_answer(e.name)) {
            // The mark also puts a "disk swap = auto" line in force, since automatic_disk_swap
            // looks at taken lines only.
            line->taken = true;
            // The text is a pointer into the line's own string, so it holds only while that line
            // is left unchanged.
            return {line->text.c_str(), line->line};
        }
        // "disk swap = auto" stands for every later disk prompt and answers
        // the refusals that follow it.
        if (e.form == form::disk)
            if (const host::answer_line* standing = automatic_disk_swap()) return {"auto", standing->line};
    }
    // Reached only when answers were given but none fits this wait. Without the answers-only
    // setting the empty result below hands the wait to the keyboard.
    if (host::answers_only())
        host::end_unattended(3, q == question::unnamed
                                    ? "a question without a name has no answer in " + host::answers_source()
                                    : "no answer for " + quoted(e.name) + " in " + host::answers_source());
    return {};
}

// False for any word when the answer's text is null, that is when the keys decide.
bool answer_is(const given_answer& answer, const char* word) { return is_word(answer.text, word); }

// Uses only the items passed in, not those of the question's entry. A fixed menu named without
// items gets the general wording; the overload below lists the entry's own items.
std::string answers_taken(question q, const char* const items[], int count) {
    return accepted(question_info(q), items, count);
}

std::string answers_taken(const question_entry& entry) { return accepted(entry, entry.items, entry.item_count); }

// For an answer that passed check_answers but does not suit the wait as it stands. The answer must
// come from a line of the file, because its line number opens the message.
void refuse_answer(question q, const given_answer& answer, const std::string& accepts) {
    host::end_unattended(2, line_prefix(answer.line) + quoted(question_info(q).name) + " does not take " +
                                quoted(answer.text) + "; it takes " + accepts);
}

void record_answer(question q, const char* text) {
    // A wait without a name is noted as a comment: nothing can answer it.
    host::record_answer(q == question::unnamed ? "# a question without a name" : question_info(q).name, text);
}

// Can change during a run, as it depends on the "disk swap" lines taken so far.
bool disk_swaps_automatic() { return automatic_disk_swap() != nullptr; }
