// The key source: key scripts, the pending slot, type-ahead from the
// terminal and the record of every key read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct script_item {
    enum kind_type { key, break_key, swap } kind;
    std::uint16_t code;  // for key
};

// Parses key-script text. 0, or -1 with "line N: ..." naming the token.
int parse_key_script(const char* text, std::vector<script_item>* items, std::string* error);
// The script token that reads back as this key: a name, a character or 0xHHHH.
std::string key_token(std::uint16_t code);
// The BIOS key code a US keyboard gives for a character (0..255), 0 when none.
std::uint16_t character_key(unsigned character);

// Keys come from the script (headless, or --keys) or from the presenter.
void use_key_script(bool from_script);
bool keys_from_script();
// Appends every key read to this file from now on. 0, or -1.
int record_keys_to(const char* path);
// Writes one token to the record (keys, "Break", "swap").
void record_token(const std::string& token);
// Clears a break that came while the screen could not be seen, without a
// record token: it answered nothing. True when there was one.
bool drop_break();
// Whether Ctrl-C and Ctrl-Break only set the break flag just now.
bool break_signals_are_taken();

}  // namespace host
