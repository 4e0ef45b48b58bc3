// The BIOS keyboard on the host: key scripts with their one-key pending
// slot, type-ahead from the terminal, the record, the break flag and beep.
#include <signal.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/bios.h"
#include "platform/host.h"
#include "platform/host/cp437.h"
#include "platform/host/key_source.h"
#include "platform/host/presenter.h"
#include "platform/host/session.h"

namespace host {

namespace {

// Read both ways: parse_word goes from name to code, key_token from code to name.
struct named_key {
    const char* name;
    std::uint16_t code;
};

// Names for the record come from the first row with a code.
constexpr named_key named_keys[] = {
    {"Enter", 0x1C0D}, {"Esc", 0x011B},  {"Space", 0x3920}, {"Backspace", 0x0E08},
    {"Tab", 0x0F09},   {"Up", 0x4800},   {"Down", 0x5000},  {"Left", 0x4B00},
    {"Right", 0x4D00}, {"Home", 0x4700}, {"End", 0x4F00},   {"Del", 0x5300},
    {"Ins", 0x5200},   {"PgUp", 0x4900}, {"PgDn", 0x5100},  {"F1", 0x3B00},
    {"F2", 0x3C00},    {"F3", 0x3D00},   {"F4", 0x3E00},    {"F5", 0x3F00},
    {"F6", 0x4000},    {"F7", 0x4100},   {"F8", 0x4200},    {"F9", 0x4300},
    {"F10", 0x4400},   {"F11", 0x8500},  {"F12", 0x8600},   {"Ctrl-C", 0x2E03},
};

// Scan codes of the US keyboard for the printable characters 21h-7Eh, the
// shifted character sharing its key's code.
constexpr std::uint8_t us_scan_codes[0x7F - 0x21] = {
    0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                                // 0-9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                                  // :;<=>?@
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,              // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,              // N-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                                        // [\]^_`
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,              // a-m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,              // n-z
    0x1A, 0x2B, 0x1B, 0x29,                                                                    // {|}~
};

// Ignores case, so "enter" and "ENTER" both match "Enter". The casts are needed because tolower is
// undefined for negative char values.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A bare token: a name, one character or a raw code.
int parse_word(std::string_view word, script_item* item) {
    // Whole names are tried before single characters and raw codes.
    for (const named_key& key : named_keys)
        if (same_name(word, key.name)) {
            *item = {script_item::key, key.code};
            return 0;
        }
    if (same_name(word, "Break")) {
        *item = {script_item::break_key, 0};
        return 0;
    }
    if (same_name(word, "swap")) {
        *item = {script_item::swap, 0};
        return 0;
    }
    // Three to six characters leave one to four hex digits, so the value fits 16 bits. "0x3B"
    // gives 3 * 16 + 11 = 59, the code 0x003B.
    if (word.size() >= 3 && word.size() <= 6 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        unsigned value = 0;
        for (std::size_t i = 2; i < word.size(); ++i) {
            int digit = hex_digit(word[i]);
            if (digit < 0) return -1;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        *item = {script_item::key, static_cast<std::uint16_t>(value)};
        return 0;
    }
    std::string text(word);
    std::size_t at = 0;
    long glyph = decode_utf8(text, &at);
    // The one decoded character must use up the whole word; a longer word that is no name ends
    // here as unknown.
    if (glyph < 0 || at != text.size()) return -1;
    int character = unicode_to_cp437(static_cast<char32_t>(glyph));
    if (character < 0) return -1;
    std::uint16_t code = character_key(static_cast<unsigned>(character));
    // Code 0 means no key gives the character. A space is not accepted as a bare token: scripts
    // write Space or put it in quotes.
    if (code == 0 || character == ' ') return -1;
    *item = {script_item::key, code};
    return 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string line_error(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// ---- Module state ------------------------------------------------------------

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct key_source {
    bool from_script = true;  // without a terminal, the script is all there is
    std::deque<script_item> script;
    // Filled by wait_for_input and emptied by read_key; key_ready sees nothing of the script but
    // this.
    std::optional<std::uint16_t> pending;  // the one scripted key a wait delivered
    std::deque<std::uint16_t> typed;       // type-ahead from the terminal
    std::unique_ptr<std::FILE, file_closer> record;
};

key_source source;

// Shared by the signal handler, the script's Break item and the program, and kept until
// take_break_flag or drop_break clears it.
std::atomic<bool> break_flag_set{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the break flag is set in a signal handler");

// True only between a successful take_break_signals and restore_break_signals; the saved action
// below has a meaning only during that time.
bool break_signals_taken = false;
struct sigaction saved_interrupt_action;
// A break passed on at the end waits until the program's exit work (screen,
// log, last dump) is done; then exit_process lets it reach the host.
bool break_at_exit = false;

extern "C" void on_break_signal(int) {
    // The flag is set before the wake, so a wait that comes back from next_key without a key finds
    // it already set.
    break_flag_set.store(true);
    wake_presenter();
}

// Blocks until a key is there; with `stop_at_break`, also until the break flag
// is set. Each call is one wait: one screen dump.
void wait_for_input(const char* what, bool stop_at_break) {
    // These three steps come before any check for a key, so even a wait that returns at once dumps
    // and presents the screen.
    end_if_terminated();
    write_screen_dump();
    bios::present();
    if (source.from_script) {
        if (source.pending || (stop_at_break && break_flag_set.load())) return;
        // Takes items until one ends the wait. With "swap Break Enter" left and `stop_at_break`
        // false, it swaps, sets the flag and delivers Enter. With true, it returns after Break,
        // and Enter stays for the next wait.
        while (!source.script.empty()) {
            script_item item = source.script.front();
            source.script.pop_front();
            if (item.kind == script_item::swap) {
                record_token("swap");
                swap_media();
                bios::present();
            } else if (item.kind == script_item::break_key) {
                break_flag_set.store(true);
                if (stop_at_break) return;
            } else {
                source.pending = item.code;
                return;
            }
        }
        end_of_key_script(what);
    }
    // Keys already typed end the wait without asking the presenter.
    if (!source.typed.empty() || (stop_at_break && break_flag_set.load())) return;
    for (;;) {
        int key = active_presenter().next_key(true);
        // A negative result means next_key came back without a key, as when a signal wakes it.
        // Unless a break is to end this wait, the loop asks again.
        if (key >= 0) {
            source.typed.push_back(static_cast<std::uint16_t>(key));
            return;
        }
        if (stop_at_break && break_flag_set.load()) return;
    }
}

}  // namespace

bool break_signals_are_taken() { return break_signals_taken; }

bool bios_break_at_exit() { return break_at_exit; }

// exchange reads and clears in one step, so a signal arriving at that moment is not lost between
// the two.
bool drop_break() { return break_flag_set.exchange(false); }

// ---- Key scripts ---------------------------------------------------------------

std::uint16_t character_key(unsigned character) {
    // These five get the same codes as the named keys Space, Tab, Enter, Esc and Backspace, so
    // quoted text and names give equal keys.
    if (character == ' ') return 0x3920;
    if (character == '\t') return 0x0F09;
    if (character == '\r') return 0x1C0D;
    if (character == 0x1B) return 0x011B;
    if (character == '\b') return 0x0E08;
    // Scan code in the high byte, character in the low one. 'A' is 0x41, index 0x20 in the table,
    // scan code 0x1E, so the result is 0x1E41; 'a' shares the scan code and gives 0x1E61.
    if (character >= 0x21 && character < 0x7F)
        return static_cast<std::uint16_t>(us_scan_codes[character - 0x21] << 8 | character);
    // The high byte stays 0: character 0x82 gives the code 0x0082.
    if (character >= 0x80 && character <= 0xFF) return static_cast<std::uint16_t>(character);
    return 0;  // typed with Alt and the number pad, which has no scan code
}

int parse_key_script(const char* text, std::vector<script_item>* items, std::string* error) {
    // Collected apart and appended to `items` only when the whole text has parsed, so an error
    // leaves the caller's list as it was.
    std::vector<script_item> parsed;
    std::string_view rest = text ? text : "";
    int line = 1;
    std::size_t i = 0;
    while (i < rest.size()) {
        char c = rest[i];
        // The only place that counts lines. Comments and quoted text stop in front of the newline,
        // so it comes through here exactly once.
        if (c == '\n') ++line;
        if (is_blank(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < rest.size() && rest[i] != '\n') ++i;
            continue;
        }
        if (c == '"') {
            // `start` stays on the opening quote, so the token in an error message shows it.
            std::size_t start = i++;
            std::string typed;
            bool closed = false;
            while (i < rest.size() && rest[i] != '\n') {
                char t = rest[i++];
                if (t == '"') {
                    closed = true;
                    break;
                }
                // A backslash escapes only a quote or another backslash; before anything else it
                // is typed as itself, so \n in quotes is two keys.
                if (t == '\\' && i < rest.size() && (rest[i] == '"' || rest[i] == '\\')) t = rest[i++];
                typed.push_back(t);
            }
            // Runs on to the next blank or '#'. For "ab"c, `end` passes the c while `i` stands
            // just after the quote, and that difference is the error tested below.
            std::size_t end = i;
            while (end < rest.size() && !is_blank(rest[end]) && rest[end] != '#') ++end;
            std::string token(rest.substr(start, end - start));
            if (!closed) {
                if (error) *error = line_error(line, "quoted text without its closing quote: " + token);
                return -1;
            }
            if (end != i) {
                if (error) *error = line_error(line, "text after the closing quote: " + token);
                return -1;
            }
            // decode_utf8 moves `at` past each character, and each one becomes a key of its own.
            // Empty quotes add no key and are no error.
            for (std::size_t at = 0; at < typed.size();) {
                long glyph = decode_utf8(typed, &at);
                int character = glyph < 0 ? -1 : unicode_to_cp437(static_cast<char32_t>(glyph));
                std::uint16_t code =
                    character < 0 ? 0 : character_key(static_cast<unsigned>(character));
                if (code == 0) {
                    if (error) *error = line_error(line, "cannot type the text " + token);
                    return -1;
                }
                parsed.push_back({script_item::key, code});
            }
            continue;
        }
        // A bare word ends at a blank or at '#', so Enter#note reads as Enter and a comment. A
        // quote inside a word does not start quoted text.
        std::size_t start = i;
        while (i < rest.size() && !is_blank(rest[i]) && rest[i] != '#') ++i;
        std::string_view word = rest.substr(start, i - start);
        script_item item{script_item::key, 0};
        if (parse_word(word, &item) != 0) {
            if (error) *error = line_error(line, "unknown key \"" + std::string(word) + "\"");
            return -1;
        }
        parsed.push_back(item);
    }
    items->insert(items->end(), parsed.begin(), parsed.end());
    return 0;
}

// Whatever this returns must parse back to the same code, or a replayed record would press other
// keys.
std::string key_token(std::uint16_t code) {
    for (const named_key& key : named_keys)
        if (key.code == code) return key.name;
    unsigned character = code & 0xFF;
    // The low byte alone is not enough: 0x1E41 is written as A, but 0x0041 has another scan code
    // and falls through to the raw form.
    if (character >= 0x21 && character < 0x7F && character_key(character) == code) {
        // Bare, '#' would begin a comment and '"' a quoted text, so both are written in quotes,
        // the second with its backslash.
        if (character == '#') return "\"#\"";
        if (character == '"') return "\"\\\"\"";
        return std::string(1, static_cast<char>(character));
    }
    // Room for "0x", four digits and the final null, seven bytes in all.
    char raw[8];
    std::snprintf(raw, sizeof raw, "0x%04X", static_cast<unsigned>(code));
    return raw;
}

void use_key_script(bool from_script) { source.from_script = from_script; }

bool keys_from_script() { return source.from_script; }

int record_keys_to(const char* path) {
    // Adds to an existing file. A null path ends the recording and succeeds; when the open fails,
    // the earlier record is closed all the same.
    source.record.reset(path ? std::fopen(path, "a") : nullptr);
    return path && !source.record ? -1 : 0;
}

void record_token(const std::string& token) {
    if (!source.record) return;
    std::fprintf(source.record.get(), "%s\n", token.c_str());
    // Flushed after every token, so the file is complete up to the last one even if the program
    // ends abruptly.
    std::fflush(source.record.get());
}

int load_key_text(const char* text, std::string* error) {
    std::vector<script_item> items;
    if (parse_key_script(text, &items, error) != 0) return -1;
    // Joins the end of the script still waiting. Text that does not parse adds nothing.
    source.script.insert(source.script.end(), items.begin(), items.end());
    return 0;
}

// Leaves the break flag, the choice of source and the record as they are.
void clear_keys() {
    source.script.clear();
    source.pending.reset();
    source.typed.clear();
}

}  // namespace host

// ---- BIOS keyboard services ------------------------------------------------------

namespace bios {

bool key_ready() {
    // Looks only at the pending slot, not at the script. A loop that merely polls gets no scripted
    // key until wait_for_key or read_key has run a wait.
    if (host::source.from_script) return host::source.pending.has_value();
    if (!host::source.typed.empty()) return true;
    int key = host::active_presenter().next_key(false);
    if (key < 0) return false;
    // The presenter has handed the key over, so it is kept in type-ahead for read_key to find.
    host::source.typed.push_back(static_cast<std::uint16_t>(key));
    return true;
}

// With a script and an empty slot, the first pass finds nothing and waits, which fills the slot,
// and the second pass takes the key. After wait_for_key has delivered one, it is taken at once
// with no further screen dump.
std::uint16_t read_key() {
    for (;;) {
        std::optional<std::uint16_t> key;
        if (host::source.from_script) {
            key = host::source.pending;
            host::source.pending.reset();
        } else if (key_ready()) {
            key = host::source.typed.front();
            host::source.typed.pop_front();
        }
        if (key) {
            // Recorded when read, not when delivered, so a key dropped by clear_keys leaves no
            // token.
            host::record_token(host::key_token(*key));
            return *key;
        }
        // The BIOS read waits for a key; a break does not end it.
        host::wait_for_input("key", false);
    }
}

// Takes nothing: the key stays for read_key and a break stays in the flag, so the caller has to
// check which of them ended the wait.
void wait_for_key(const char* what) { host::wait_for_input(what ? what : "key", true); }

bool break_flag() { return host::break_flag_set.load(); }

void set_break_flag() { host::break_flag_set.store(true); }

// Clears the flag for a caller that acts on the break; drop_break is the way to clear it without a
// token.
bool take_break_flag() {
    bool was_set = host::break_flag_set.exchange(false);
    // A break read as ESC must come back at the same place when the record is replayed.
    if (was_set) host::record_token("Break");
    return was_set;
}

void take_break_signals() {
    // A second call would save our own handler as the earlier action, and restore_break_signals
    // would then put that back.
    if (host::break_signals_taken) return;
    // Without a terminal nobody types a break: SIGINT comes from outside and
    // ends the program, as SIGTERM does.
    if (host::take_headless_termination_signals()) return;
    struct sigaction action {};
    action.sa_handler = host::on_break_signal;
    sigemptyset(&action.sa_mask);
    // Lets system calls that can be restarted go on after the signal instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGINT, &action, &host::saved_interrupt_action) == 0)
        host::break_signals_taken = true;
}

void restore_break_signals() {
    if (!host::break_signals_taken) return;
    sigaction(SIGINT, &host::saved_interrupt_action, nullptr);
    host::break_signals_taken = false;
}

// Does nothing unless SIGINT is taken at this moment, so it has to be called before
// restore_break_signals.
void raise_break() {
    // Raised at once, the host's handling would end the program before its
    // log is written; exit_process raises it as the last thing instead.
    if (!host::break_signals_taken) host::break_at_exit = true;
}

void beep() { host::active_presenter().beep(); }

}  // namespace bios
