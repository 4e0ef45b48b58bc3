// Answers files on the host: reading the lines of --answers, the record of
// --record-answers, and the media facts that unattended disk swaps need.
#include "platform/answers.h"

#include <cstdio>
#include <memory>

#include "platform/bios.h"
#include "platform/host/machine.h"
#include "platform/host/session.h"

namespace host {

namespace {

// Parses answers text into named lines, finds them again by name and appends given answers to a
// record file. A load parses into a local list and replaces the answers in force only when the
// whole text is good. Lookup compares names exactly, so callers pass them in the normal form that
// parsing produces, and it leaves marking a line as taken to the caller. One state object holds
// the lines, flags and record file. Two further functions derive media facts from the machine's
// drives.
struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct answers_state {
    std::vector<answer_line> lines;
    std::string source;
    bool given = false;
    bool only = false;
    std::unique_ptr<std::FILE, file_closer> record;
};

answers_state answers;

// Carriage return counts as a blank, so text with CR LF line ends parses like text with LF alone.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(const std::string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && is_blank(text[first])) ++first;
    while (last > first && is_blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Names compare without regard to ASCII case or to the number of blanks.
std::string normal_name(const std::string& name) {
    // Runs of blanks shrink to one and capitals are lowered: "Target   DRIVE" becomes "target
    // drive".
    std::string normal;
    for (char c : trimmed(name)) {
        if (is_blank(c)) {
            if (!normal.empty() && normal.back() != ' ') normal += ' ';
        } else {
            normal += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return normal;
}

}  // namespace

int parse_answers(const char* text, std::vector<answer_line>* lines, std::string* error) {
    std::vector<answer_line> parsed;
    std::string rest = text ? text : "";
    std::size_t at = 0;
    // Blank and comment lines advance the number too, so messages match the file as an editor
    // shows it.
    for (int number = 1; at < rest.size(); ++number) {
        std::size_t end = rest.find('\n', at);
        // A last line without a newline ends at the text's end; at then passes the size and the
        // loop stops.
        if (end == std::string::npos) end = rest.size();
        std::string line = trimmed(rest.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // Only the first equals sign splits: "a = b = c" gives name "a" and answer "b = c". An
        // empty answer is accepted, an empty name is not.
        std::size_t equals = line.find('=');
        std::string name = equals == std::string::npos ? "" : normal_name(line.substr(0, equals));
        if (name.empty()) {
            if (error) *error = "line " + std::to_string(number) + ": not \"question = answer\": " + line;
            return -1;
        }
        parsed.push_back({number, name, trimmed(line.substr(equals + 1)), false});
    }
    // Appended only after the last line parsed, so a failure leaves the caller's list as it was.
    lines->insert(lines->end(), parsed.begin(), parsed.end());
    return 0;
}

int load_answers_text(const char* text, const char* source, std::string* error) {
    std::vector<answer_line> lines;
    if (parse_answers(text, &lines, error) != 0) return -1;
    answers.lines = std::move(lines);
    answers.source = source ? source : "answers";
    answers.given = true;
    return 0;
}

// The source name and an open record stay as they are.
void clear_answers() {
    answers.lines.clear();
    answers.given = false;
    answers.only = false;
}

bool answers_given() { return answers.given; }
const std::string& answers_source() { return answers.source; }
std::vector<answer_line>& answer_lines() { return answers.lines; }

// Repeated names are served in file order: the second line is reached once the first has its taken
// flag set. The pointer goes stale when answers are loaded or cleared.
answer_line* next_answer(const char* name) {
    for (answer_line& line : answers.lines)
        if (!line.taken && line.name == name) return &line;
    return nullptr;
}

void set_answers_only(bool on) { answers.only = on; }
bool answers_only() { return answers.only; }

// A null path stops recording and returns 0. A failed open returns -1, and the earlier record is
// closed by then as well.
int record_answers_to(const char* path) {
    // Not handed to child programs: only this run's answers belong in it.
    answers.record.reset(path ? std::fopen(path, "we") : nullptr);
    if (path && !answers.record) return -1;
    if (answers.record) {
        std::fputs("# Answers recorded by a run of the installer, in the order asked.\n",
                   answers.record.get());
        std::fflush(answers.record.get());
    }
    return 0;
}

bool recording_answers() { return answers.record != nullptr; }

void record_answer(const char* name, const char* text) {
    if (!answers.record || !name || !text) return;
    // Flushed at once: the run may end by replacing the process.
    std::fprintf(answers.record.get(), "%s = %s\n", name, text);
    std::fflush(answers.record.get());
}

void show_answered_wait() {
    write_screen_dump();
    bios::present();
}

std::uint64_t inserted_media() {
    std::uint64_t value = 1469598103934665603ull;  // FNV-1a over the inserted indices
    for (const drive_info& drive : the_machine().drives) {
        // Multiplying after each drive makes the order count, so indices 0, 1 and 1, 0 give
        // different values.
        value ^= static_cast<std::uint64_t>(drive.inserted);
        value *= 1099511628211ull;
    }
    return value;
}

// A drive with a single medium is passed over: one medium in the first and three in the second
// gives 3.
int swappable_media_count() {
    // The drive swap_media changes: the first with several media.
    for (const drive_info& drive : the_machine().drives)
        if (drive.present && drive.media.size() >= 2) return static_cast<int>(drive.media.size());
    return 0;
}

}  // namespace host
