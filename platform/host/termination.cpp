// Signals from outside that end the program: the first is noted and ends it
// in the main flow (at its next screen update or wait, or when the archive
// program it waits for has ended), where its exit work may run; a second
// ends it at once.
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/host/presenter.h"
#include "platform/host/session.h"

namespace host {

namespace {

std::atomic<int> termination_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal is noted in a signal handler");

// While a child's output is read, the end waits for the child.
bool held_for_child = false;
bool headless_signals = false;
bool headless_handlers_taken = false;

constexpr int headless_termination_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

extern "C" void on_headless_termination(int signal_number) {
    if (!note_termination_signal(signal_number)) _exit(128 + termination_signal.load());
}

}  // namespace

bool note_termination_signal(int signal_number) {
    int expected = 0;
    if (!termination_signal.compare_exchange_strong(expected, signal_number)) return false;
    wake_presenter();
    return true;
}

int termination_signal_taken() { return termination_signal.load(); }

void end_if_terminated() {
    static bool ending = false;
    int signal_number = termination_signal.load();
    if (signal_number == 0 || ending || held_for_child) return;
    ending = true;
    end_by_signal(signal_number);
}

void hold_termination_for_child(bool held) { held_for_child = held; }

void use_headless_signals() { headless_signals = true; }

bool take_headless_termination_signals() {
    if (!headless_signals) return false;
    if (headless_handlers_taken) return true;
    // Kept to the end of the process: a signal during the exit work waits
    // for exit_process, after the log.
    for (int signal_number : headless_termination_signals) {
        struct sigaction action {};
        action.sa_handler = on_headless_termination;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
    headless_handlers_taken = true;
    return true;
}

}  // namespace host
