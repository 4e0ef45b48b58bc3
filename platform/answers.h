// Answers files: answers keyed to named questions, given with --answers and
// written by --record-answers. The platform keeps the lines and the record;
// which names exist and which answers fit them belong to the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct answer_line {
    int line = 0;       // in the answers file, counted from 1
    std::string name;   // lower case, single blanks between words
    std::string text;   // as written, blanks around it removed
    bool taken = false;
};

// Parses answers-file text: "name = answer" lines, '#' comment lines and
// blank lines. 0, or -1 with "line N: ..." in error.
int parse_answers(const char* text, std::vector<answer_line>* lines, std::string* error);
// Replaces the answers in force; `source` names the file in messages.
int load_answers_text(const char* text, const char* source, std::string* error);
void clear_answers();
bool answers_given();
const std::string& answers_source();
std::vector<answer_line>& answer_lines();
// The next answer for the name not taken yet (the name as parse_answers
// keeps it), or null.
answer_line* next_answer(const char* name);
// With --answers-only a question without an answer ends the run.
void set_answers_only(bool on);
bool answers_only();

// Writes "name = answer" lines from now on (the file is started anew).
// 0, or -1.
int record_answers_to(const char* path);
bool recording_answers();
void record_answer(const char* name, const char* text);

// A wait answered without a key: the screen dump and presentation that a
// wait for a key makes.
void show_answered_wait();

// Which medium every drive holds, as one value that changes with a swap.
std::uint64_t inserted_media();
// The media of the drive that swap_media changes; 0 when none has several.
int swappable_media_count();

// Ends a run that cannot go on unattended: the last screen dump, the
// program's handler of on_script_end, the terminal given back, the message
// on standard error, then the status.
[[noreturn]] void end_unattended(int status, const std::string& message);

}  // namespace host
