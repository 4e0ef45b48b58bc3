// Start and end of a program on the host: the host options, the machine, the
// key source and presenter, the screen dumps and every way out.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include "platform/answers.h"
#include "platform/bios.h"
#include "platform/host.h"
#include "platform/host/cp437.h"
#include "platform/host/key_source.h"
#include "platform/host/machine.h"
#include "platform/host/paths.h"
#include "platform/host/presenter.h"
#include "platform/host/session.h"

namespace host {

namespace {

// Sets a program up on the host and takes it down again. start() reads the command line into a
// host_options, loads the machine, then keys and answers, opens the record and dump files, and
// returns the DOS arguments with the program's own DOS path in front. What must outlive start()
// sits in the one `session` object, which the exit functions read. The exits that end in std::exit
// may run leave_host twice, so its steps are built to bear repetition. The terminal is not touched
// by start(); a stand-by presenter takes it at first use.
struct file_closer {
    // unique_ptr does not call its deleter for a null pointer, so fclose is never handed one here.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The flags exit_dump_written, script_ending and signal_ending are latches: they go from false to
// true once and are not reset, which is what keeps the last dump and the two end handlers from
// running twice.
struct session_state {
    std::string name = "host";
    // Null means that dumps are off; write_screen_dump tests just this.
    std::unique_ptr<std::FILE, file_closer> screens;
    bool attributes = false;
    int dumps = 0;
    bool exit_dump_written = false;
    void (*script_end_handler)() = nullptr;
    bool script_ending = false;
    void (*signal_end_handler)() = nullptr;
    bool signal_ending = false;
    bool keys_from_nowhere = false;  // started without a terminal and without --keys
    bool headless_asked = false;
    std::string invoked_as;  // argv[0]'s base name; empty when it has none
    const char* help_text = nullptr;
    std::vector<std::string> reports;
    const char* default_machine_hint = nullptr;
};

session_state session;

// An empty string means that the option was not given, so "--keys=" with nothing after it counts
// as no --keys at all.
struct host_options {
    std::string machine_file;
    std::string keys_file;
    std::string record_file;
    std::string screens_file;
    std::string answers_file;
    std::string record_answers_file;
    bool answers_only = false;
    bool attributes = false;
    bool headless = false;
};

// Ends with status 2, the one the help text gives for bad options and profiles. Within start()
// this comes before the atexit handler is registered, so no dump is written; a failure in
// take_terminal comes later and does pass through leave_host.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", session.name.c_str(), message.c_str());
    std::exit(2);
}

// What every program on the host accepts; the program's own text comes first.
constexpr const char* host_help =
    "Host options (before or between the DOS arguments):\n"
    "  --machine FILE  the machine profile (default: the machine of the parent\n"
    "                  program, else drive C: is the current folder)\n"
    "  --keys FILE     read the keys from a key script instead of the keyboard\n"
    "  --record FILE   append every key read to FILE, as a key script\n"
    "  --answers FILE  answer the named questions from FILE (\"name = answer\")\n"
    "  --answers-only  end with status 3 at a question FILE does not answer\n"
    "  --record-answers FILE  write the answers chosen to FILE\n"
    "  --screens FILE  append the screen at every wait for a key and at exit\n"
    "  --attrs         with --screens, also the attribute bytes (lower-case hex)\n"
    "  --headless      no terminal, even when there is one\n"
    "  -h, --help      this text\n"
    "  --version       the program's version\n"
    "  --              the rest are DOS arguments, even when they start with --\n"
    "\n"
    "The screen needs a terminal of at least 80x25 with TERM set (NO_COLOR set:\n"
    "no colours); without a terminal, keys come from --keys (and answers from\n"
    "--answers).\n"
    "\n"
    "Exit status, besides the program's own: 2 for a bad option, machine profile,\n"
    "key script, terminal or answer; 3 when the keys run out while the program\n"
    "waits for one, or --answers-only meets a question without an answer; 128+N\n"
    "when signal N ended it (the screen and log are put away first).\n";

// Takes the place of a program's help text when start() was given none; it begins right after
// "[HOST OPTIONS] " on the usage line.
constexpr const char* generic_help =
    "[DOS ARGUMENTS]\n"
    "Runs the DOS program on this host; DOS drives are host folders.\n";

// The name the user started the program by (tarsivo-install, INSTALL.EXE),
// else the program's own.
const std::string& started_as() { return session.invoked_as.empty() ? session.name : session.invoked_as; }

void print_help() {
    const char* text = session.help_text ? session.help_text : generic_help;
    // A text that begins with a line break belongs to a program without arguments to show, so the
    // separating space is left out and the usage line ends without a trailing blank.
    std::printf("Usage: %s [HOST OPTIONS]%s%s%s", started_as().c_str(), *text == '\n' ? "" : " ", text,
                host_help);
}

// Drive C: is the folder the program was started in; no floppy drives. Made
// as a profile, so that child programs are handed the same machine. One line
// says so: a bare start shows a machine that may not be the one meant. Only
// a user starts a program bare (a child inherits its machine), so the line
// names the program as the user typed it.
void use_default_machine() {
    std::error_code failed;
    // The error_code overload does not throw when the current folder has been deleted, so that
    // case ends through fail() with a message.
    std::filesystem::path here = std::filesystem::current_path(failed);
    if (failed) fail("cannot find the current folder for drive C:");
    std::string error;
    if (load_machine_text("[machine]\nfloppies = 0\n[drives]\nC = .\n", here.c_str(), &error) != 0)
        fail("the default machine: " + error);
    // The hint may be null, and printf must not get a null for %s; each of its three parts
    // therefore becomes an empty string without a hint.
    std::fprintf(stderr, "%s: no --machine FILE: drive C: is %s, no floppy drive%s%s%s\n", started_as().c_str(),
                 here.c_str(), session.default_machine_hint ? " (" : "",
                 session.default_machine_hint ? session.default_machine_hint : "",
                 session.default_machine_hint ? ")" : "");
}

// Takes the value of an option: "--name=value" or "--name value".
std::string option_value(std::string_view option, int argc, char** argv, int* i) {
    // Splits at the first '=', so "--keys=a=b" gives "a=b". `option` must be the whole argument,
    // not the name cut off before the '='.
    std::size_t equals = option.find('=');
    if (equals != std::string_view::npos) return std::string(option.substr(equals + 1));
    // The next argument is taken whatever it looks like: "--keys --attrs" reads a file named
    // "--attrs". Moving *i on keeps the caller's loop from seeing the value again.
    if (*i + 1 >= argc) fail("option " + std::string(option) + " needs a file name");
    return argv[++*i];
}

// Entries without a name or without a place for the value are passed over, and the first of two
// equal names wins. The result points into the caller's vector and lives no longer than it.
const program_option* own_option_named(const std::vector<program_option>& own_options, std::string_view name) {
    for (const program_option& option : own_options)
        if (option.name && option.value && name == option.name) return &option;
    return nullptr;
}

// Host options and DOS arguments may be mixed; the DOS arguments keep their order. When an option
// is repeated the last value stays. The host's names are tested before the program's own, so a
// program cannot take over a name such as --keys.
std::vector<std::string> parse_options(int argc, char** argv, const char* version_text,
                                       const std::vector<program_option>& own_options, host_options* options) {
    std::vector<std::string> dos_arguments;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i] ? argv[i] : "";
        // Only before "--"; after it, -h reaches the program as a DOS argument.
        if (!options_ended && argument == "-h") argument = "--help";
        // A single dash or a slash marks no host option: "/S" and "-x" go to the program
        // unchanged.
        if (options_ended || argument.substr(0, 2) != "--") {
            dos_arguments.emplace_back(argument);
            continue;
        }
        // Without an '=' find gives npos and the name is the whole argument. Options with a value
        // are compared by `name`, flags by `argument`, so "--keys=run.txt" is known but
        // "--attrs=1" falls through to the unknown options.
        std::string_view name = argument.substr(0, argument.find('='));
        if (argument == "--") {
            // The "--" itself is dropped; a second one is a DOS argument.
            options_ended = true;
        } else if (name == "--machine") {
            options->machine_file = option_value(argument, argc, argv, &i);
        } else if (name == "--keys") {
            options->keys_file = option_value(argument, argc, argv, &i);
        } else if (name == "--record") {
            options->record_file = option_value(argument, argc, argv, &i);
        } else if (name == "--answers") {
            options->answers_file = option_value(argument, argc, argv, &i);
        } else if (argument == "--answers-only") {
            options->answers_only = true;
        } else if (name == "--record-answers") {
            options->record_answers_file = option_value(argument, argc, argv, &i);
        } else if (name == "--screens") {
            options->screens_file = option_value(argument, argc, argv, &i);
        } else if (argument == "--attrs") {
            options->attributes = true;
        } else if (argument == "--headless") {
            options->headless = true;
        } else if (argument == "--help") {
            // Acts at once, before any machine is loaded, so help works with a broken profile. A
            // bad option further left has already ended the program with 2.
            print_help();
            std::exit(0);
        } else if (argument == "--version") {
            std::printf("%s\n", version_text ? version_text : session.name.c_str());
            std::exit(0);
        } else if (const program_option* own = own_option_named(own_options, name)) {
            *own->value = option_value(argument, argc, argv, &i);
        } else {
            fail("unknown option " + std::string(argument) + " (--help lists the options)");
        }
    }
    return dos_arguments;
}

// Tries the profile named on the command line, then the parent's machine, then the default. A
// named profile that fails is an error and does not fall back.
void load_machine(const host_options& options) {
    std::string error;
    if (!options.machine_file.empty()) {
        if (load_machine_file(options.machine_file.c_str(), &error) != 0)
            fail(error.empty() ? options.machine_file + ": cannot load the machine profile" : error);
        return;
    }
    if (load_inherited_machine(&error) == 0) return;
    // A failure without a text leads on to the default machine. One with a text ends the program,
    // so a faulty inherited machine is not silently replaced by another one.
    if (!error.empty()) fail(error);
    use_default_machine();
}

// The script is handed over as a C string, so a zero byte in the file would end it there. An empty
// file gives an empty text.
void load_key_script(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path + ": cannot read the key script");
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (load_key_text(text.str().c_str(), &error) != 0) fail(path + ": " + error);
}

void load_answers_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path + ": cannot read the answers file");
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (load_answers_text(text.str().c_str(), path.c_str(), &error) != 0) fail(path + " " + error);
}

// Every way out of the process passes here once: last dump, terminal back,
// then the problems the screen could not show.
void leave_host() {
    // exit_process, for one, calls this and then std::exit, whose atexit handler calls it again.
    // The second pass writes no dump, since exit_dump_written is set by then.
    write_exit_dump();
    active_presenter().shutdown();
    // After this a second pass shuts down the headless presenter, not the terminal again, and late
    // output cannot take the terminal back.
    select_presenter(&headless_presenter);
    // Puts the program's buffered output ahead of the reports on standard error.
    std::fflush(stdout);
    // Static, so that a second pass goes on after the lines already written and adds only reports
    // that came in between.
    static std::size_t reports_said = 0;
    for (; reports_said < session.reports.size(); ++reports_said)
        std::fprintf(stderr, "%s: %s\n", session.name.c_str(), session.reports[reports_said].c_str());
}

// Covers a program that returns from main or calls std::exit itself.
extern "C" void leave_host_at_exit() { leave_host(); }

// The terminal is taken at the first output or key wait, so that programs
// that never show anything (BOOTMEND, SETVER) leave it alone.
void take_terminal() {
    // The terminal's own SIGINT handling goes beneath the break handler, as
    // when the terminal is taken before the breaks.
    bool breaks_taken = break_signals_are_taken();
    if (breaks_taken) bios::restore_break_signals();
    std::string error;
    // When this fails, the stand-by presenter is still selected and its shutdown does nothing, so
    // leave_host has no half-taken terminal to undo.
    if (start_terminal(&error) != 0) fail(error);
    // From here on calls go straight to the terminal presenter, so the stand-by functions do their
    // work once.
    select_presenter(&terminal_presenter);
    if (breaks_taken) bios::take_break_signals();
}

void present_lazily() {
    take_terminal();
    // active_presenter() must be asked again after take_terminal: it is now the terminal. Had the
    // selection not changed, this call would come back to present_lazily without end.
    active_presenter().present();
}

int next_key_lazily(bool wait) {
    take_terminal();
    return active_presenter().next_key(wait);
}

void beep_lazily() {
    take_terminal();
    active_presenter().beep();
}

// Fills the slots, shutdown among them, that must not take the terminal just to give it back.
void nothing_taken_yet() {}

// Filled by position, so the order must follow the members of presenter.
const presenter terminal_on_first_use = {present_lazily,    next_key_lazily,   beep_lazily,
                                         nothing_taken_yet, nothing_taken_yet, nothing_taken_yet};

}  // namespace

void write_exit_dump() {
    // The latch is set even when dumps are off, so dumps switched on after this call get no exit
    // dump.
    if (session.exit_dump_written) return;
    write_screen_dump();
    session.exit_dump_written = true;
}

// The pointer goes into session.name; one fetched before start() may dangle once start() assigns
// the name.
const char* program_name() { return session.name.c_str(); }

void report_at_exit(const std::string& line) {
    // The same problem may be met many times in a run; the user reads it once.
    for (const std::string& said : session.reports)
        if (said == line) return;
    session.reports.push_back(line);
}

const std::vector<std::string>& reports_at_exit() { return session.reports; }

int dump_screens_to(const char* path, bool attributes) {
    // Opened for appending, so earlier runs stay in the file, while the numbering begins again at
    // 1. reset() closes the file used before.
    session.screens.reset(path ? std::fopen(path, "a") : nullptr);
    session.attributes = attributes;
    session.dumps = 0;
    return path && !session.screens ? -1 : 0;
}

void write_screen_dump() {
    if (!session.screens) return;
    std::string dump = "=== screen " + std::to_string(++session.dumps) + " ===\n" + screen_text();
    if (session.attributes) dump += screen_attributes();
    std::fwrite(dump.data(), 1, dump.size(), session.screens.get());
    // Each dump is flushed at once, so a process that dies later still leaves its screens in the
    // file.
    std::fflush(session.screens.get());
}

std::string screen_text() {
    const bios::cell* cells = bios::video_memory();
    std::string text;
    for (int row = 0; row < bios::screen_rows; ++row) {
        std::string line;
        for (int column = 0; column < bios::screen_columns; ++column)
            append_utf8(line, cp437_to_unicode(cells[row * bios::screen_columns + column].character));
        // Cuts trailing spaces: "AB  " has its last other character at 1 and is erased from 2. In
        // a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which empties the line
        // but keeps its line break.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        text += '\n';
    }
    return text;
}

// Unlike screen_text nothing is trimmed: each row has two hex digits per column, so a column's
// attribute starts at twice its number.
std::string screen_attributes() {
    const bios::cell* cells = bios::video_memory();
    std::string text;
    text.reserve(static_cast<std::size_t>(bios::screen_rows) * (bios::screen_columns * 2 + 1));
    for (int row = 0; row < bios::screen_rows; ++row) {
        for (int column = 0; column < bios::screen_columns; ++column) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", cells[row * bios::screen_columns + column].attribute);
            text += hex;
        }
        text += '\n';
    }
    return text;
}

void on_script_end(void (*handler)()) { session.script_end_handler = handler; }

void exit_with_message(int code, const char* message) {
    // The terminal goes back first, so that the message lands on the user's normal screen and is
    // not wiped with the program's.
    leave_host();
    std::fprintf(stderr, "%s: %s\n", session.name.c_str(), message ? message : "");
    std::exit(code);
}

void end_of_key_script(const char* what) {
    // Tells a script that ran dry from a start that had no key source at all; start() set the
    // flag.
    if (!session.keys_from_nowhere) {
        end_unattended(3, std::string("key script used up while waiting for a key (") + (what ? what : "key") +
                              ")");
    }
    end_unattended(3, std::string("needs a terminal or --keys FILE: no key script was given and ") +
                          (session.headless_asked ? "--headless leaves the terminal alone"
                                                  : "standard input is no terminal") +
                          " (waiting for " + (what ? what : "a key") + ")");
}

void end_unattended(int status, const std::string& message) {
    // The handler may itself wait for a key and so come back here. The second entry skips the dump
    // and the handler and goes straight to the way out, instead of recursing.
    if (!session.script_ending) {
        session.script_ending = true;
        // The dump shows the screen the script ran out on, before the handler restores it.
        if (!session.exit_dump_written) {
            write_screen_dump();
            session.exit_dump_written = true;
        }
        if (session.script_end_handler) session.script_end_handler();
    }
    leave_host();
    std::fprintf(stderr, "%s: %s\n", session.name.c_str(), message.c_str());
    std::exit(status);
}

void on_signal_end(void (*handler)()) { session.signal_end_handler = handler; }

void end_by_signal(int signal_number) {
    if (!session.signal_ending) {
        session.signal_ending = true;
        // Runs before leave_host, so the last dump shows the screen as the handler left it; at the
        // end of a key script the dump comes before the handler.
        if (session.signal_end_handler) session.signal_end_handler();
    }
    leave_host();
    // _Exit runs no atexit handlers and flushes no streams, so all open ones are flushed here.
    // SIGTERM, number 15, gives status 143.
    std::fflush(nullptr);
    std::_Exit(128 + signal_number);
}

void exit_process(int code) {
    leave_host();
    // A signal that came while the program was already on its way out ends
    // it only now, after the program's own exit work.
    if (int signal_number = termination_signal_taken()) {
        std::fflush(nullptr);
        std::_Exit(128 + signal_number);
    }
    if (bios_break_at_exit()) {
        std::fflush(nullptr);
        ::signal(SIGINT, SIG_DFL);
        // With the default action back in place the process dies of SIGINT itself, so a calling
        // shell sees an interrupted program and not an ordinary exit code. Such a death flushes
        // nothing, hence the fflush before it.
        raise(SIGINT);
    }
    std::exit(code);
}

std::vector<std::string> start(int argc, char** argv, const char* name, const char* version_text,
                               const char* help_text, const std::vector<program_option>& own_options,
                               const char* default_machine_hint) {
    // Set before the options are read, because fail(), --help and --version all use the name. Null
    // keeps "host".
    if (name) session.name = name;
    session.help_text = help_text;
    session.default_machine_hint = default_machine_hint;
    if (argc > 0 && argv[0] && *argv[0])
        session.invoked_as = std::filesystem::path(argv[0]).filename().string();
    host_options options;
    std::vector<std::string> dos_arguments = parse_options(argc, argv, version_text, own_options, &options);
    load_machine(options);

    // Only standard input is looked at; where the output goes does not matter here.
    bool terminal = !options.headless && isatty(STDIN_FILENO);
    session.keys_from_nowhere = options.keys_file.empty() && !terminal;
    session.headless_asked = options.headless;
    if (!options.keys_file.empty()) load_key_script(options.keys_file);
    if (!options.answers_file.empty()) load_answers_file(options.answers_file);
    if (options.answers_only && options.answers_file.empty()) fail("--answers-only needs --answers FILE");
    set_answers_only(options.answers_only);
    if (!options.record_answers_file.empty() &&
        record_answers_to(options.record_answers_file.c_str()) != 0)
        fail(options.record_answers_file + ": cannot write the answers record");
    // Without a keyboard the script is the only source, even when there is none.
    use_key_script(!options.keys_file.empty() || !terminal);
    if (!options.record_file.empty() && record_keys_to(options.record_file.c_str()) != 0)
        fail(options.record_file + ": cannot write the key record");
    if (!options.screens_file.empty() &&
        dump_screens_to(options.screens_file.c_str(), options.attributes) != 0)
        fail(options.screens_file + ": cannot write the screen dumps");

    // Registered only once every option has been accepted, so a refused start leaves no exit dump.
    std::atexit(leave_host_at_exit);
    // Does not depend on --keys: with a script and a terminal, the keys come from the script and
    // the screen is still shown.
    if (terminal)
        select_presenter(&terminal_on_first_use);
    else
        use_headless_signals();

    std::vector<std::string> args;
    std::string dos_name = upper_ascii(session.name) + ".EXE";
    // The first element plays the part of argv[0], as a DOS path; a program named "setver" passes
    // "SETVER.EXE" as its DOS name.
    args.push_back(own_dos_path(argc > 0 && argv[0] ? argv[0] : "", dos_name.c_str()));
    args.insert(args.end(), dos_arguments.begin(), dos_arguments.end());
    return args;
}

}  // namespace host
