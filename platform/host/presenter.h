// The presenters: what shows the video memory and gives the keys. One is
// active; the rest of the platform never learns which.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct presenter {
    // Shows what changed in video memory and the cursor.
    void (*present)();
    // The next key from the keyboard as a BIOS key code, or -1 when there is
    // none. With `wait`, blocks without using the processor until a key, a
    // break or some other wake-up (then -1).
    int (*next_key)(bool wait);
    void (*beep)();
    // Gives the terminal to a child program and takes it back.
    void (*suspend)();
    void (*resume)();
    // Gives the terminal back for good; safe to call twice.
    void (*shutdown)();
};

extern const presenter headless_presenter;
extern const presenter terminal_presenter;

// Takes over the terminal (standard input, and standard output or the
// controlling terminal). 0, or -1 with a message.
int start_terminal(std::string* error);

void select_presenter(const presenter* chosen);
const presenter& active_presenter();

// After suspend, before another program takes this one's place: the last
// frame stays on the terminal's normal screen as plain text (the terminal
// presenter only).
void leave_last_frame();

// Wakes a presenter blocked in next_key. Async-signal-safe.
void wake_presenter();

// Beeps sounded without a terminal.
int headless_beeps();

// The overscan colour set through the video BIOS (0 to 15).
std::uint8_t border_colour();

}  // namespace host
