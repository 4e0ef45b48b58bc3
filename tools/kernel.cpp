// Stand-in for the runtime kernel KERNEL.EXE of the demo product: says how it
// was started and what the installer left for it in TULO.INI, then ends
// (after a key when a terminal is there).
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"

namespace {

// One setting to look for in TULO.INI. main lists the wanted pairs of section and key, read_keys
// fills in value and found in place, and main then prints them in its own order, whatever the
// order in the file. found tells a key with an empty value from one that is not there.
struct wanted_key {
    const char* section;
    const char* key;
    std::string value;
    bool found = false;
};

std::string upper_text(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The carriage return is stripped only at the end: read_keys splits at the line feed, so a line
// ending in CR LF still carries the CR as its last character.
std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// TULO.INI of the current directory: "[section]" headers and "key = value"
// lines, names without regard to case; the first line of a key counts.
bool read_keys(std::vector<wanted_key>* keys) {
    // A file that cannot be opened gives false and leaves the keys untouched; main then reports
    // that there is none.
    dos::unique_file f(dos::open_file("TULO.INI", "r"));
    if (!f) return false;
    std::string section, line;
    // The end of the file is handled like a line end: the text gathered so far is examined first
    // and the loop left after that, so a last line without a line feed still counts.
    for (;;) {
        int c = dos::read_char(f.get());
        if (c >= 0 && c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        std::string text = trimmed(line);
        line.clear();
        if (!text.empty() && text[0] == '[') {
            std::size_t end = text.find(']');
            // For "[ui]" the bracket is at 3 and the length taken is 2, giving "UI". Without a
            // closing bracket the length stays npos and the rest of the line is the name.
            section = upper_text(text.substr(1, end == std::string::npos ? end : end - 1));
        } else if (std::size_t equals = text.find('='); equals != std::string::npos) {
            // The line is split at its first equals sign, so a value may hold further ones.
            std::string key = upper_text(trimmed(text.substr(0, equals)));
            for (wanted_key& wanted : *keys) {
                // Skipping a key already found is what makes its first line count.
                if (wanted.found || section != upper_text(wanted.section) || key != upper_text(wanted.key))
                    continue;
                wanted.value = trimmed(text.substr(equals + 1));
                wanted.found = true;
            }
        }
        if (c < 0) break;
    }
    return true;
}

// One key from the terminal, as it comes, without echo.
void wait_for_key() {
    std::printf("Press any key to end.\n");
    std::fflush(stdout);
    termios saved {};
    bool have_modes = tcgetattr(STDIN_FILENO, &saved) == 0;
    // When standard input has no terminal modes, the modes are neither changed nor restored and
    // the read is done as it is.
    if (have_modes) {
        termios raw = saved;
        // Without ICANON a key arrives before Enter is pressed, and without ECHO it is not shown.
        // VMIN 1 with VTIME 0 makes the read wait for one byte with no time limit.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char key = 0;
    ssize_t got = read(STDIN_FILENO, &key, 1);
    (void)got;
    // The modes belong to the terminal and outlast the process, so they must be put back before it
    // ends.
    if (have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = host::start(argc, argv, "kernel", "KERNEL stand-in 1.0");
    std::printf("KERNEL stand-in started\n");
    char directory[96] = "";
    // A failed call leaves an empty directory in the output, and the run goes on.
    if (dos::get_current_directory(dos::current_drive(), directory, sizeof directory) != 0)
        directory[0] = '\0';
    std::printf("Current directory: %s\n", directory);
    std::printf("Arguments: %zu\n", args.size());
    for (std::size_t i = 0; i < args.size(); ++i) std::printf("Argument %zu: \"%s\"\n", i, args[i].c_str());

    std::vector<wanted_key> keys = {{"system", "continueSetup", "", false},
                                    {"system", "setupMode", "", false},
                                    {"system", "standalone", "", false},
                                    {"ui", "exec on startup", "", false}};
    if (!read_keys(&keys)) {
        std::printf("TULO.INI: none in this directory\n");
    } else {
        for (const wanted_key& key : keys)
            std::printf("TULO.INI [%s] %s: %s\n", key.section, key.key,
                        key.found ? key.value.c_str() : "(missing)");
    }
    std::fflush(stdout);
    // With input from a pipe or a file there is nobody to press a key, so the program ends at
    // once.
    if (isatty(STDIN_FILENO)) wait_for_key();
    host::exit_process(0);
}
