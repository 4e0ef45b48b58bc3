// BOOTMEND's work on any CONFIG.SYS: a SETVER line found is a path ending
// in SETVER.EXE; otherwise the line is added where DOS reads it, the backup
// holds the old bytes, and the next look finds the new line.
#include <cstring>

#include "bootmend/setver_fix.h"
#include "platform/dos.h"
#include "tests/fuzz/fuzz_support.h"

// Writes the input as CONFIG.SYS on a temporary drive C and tries the SETVER functions on it in
// two ways. First the bytes are cut at LF and the pieces go through setver_path_of_line one by
// one; then find_setver_line reads the file itself. A path found there ends the run. Otherwise
// add_setver_line runs, and the backup, the bytes around the new line and a second look are
// checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (std::filesystem::create_directories(fuzz::host_path("c")),
                               fuzz::load_machine("[machine]\ncwd = C:\\\n[drives]\nC = c\n"), true);
    (void)ready;
    std::string old_bytes = fuzz::text_of(data, size);
    fuzz::write_host_file("c/CONFIG.SYS", old_bytes);
    // The folder lives on from input to input, so an earlier CONFIG.AAA must go before this run's
    // backup is compared.
    std::filesystem::remove(fuzz::host_path("c/CONFIG.AAA"));

    for (std::size_t start = 0; start < old_bytes.size() && start < 4096;) {
        std::size_t end = old_bytes.find('\n', start);
        std::string line = old_bytes.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        std::string path = setver_path_of_line(line);
        fuzz::check(path.empty() || (path.size() >= 10 && path.compare(path.size() - 10, 10, "SETVER.EXE") == 0),
                    "a SETVER path ends in SETVER.EXE");
        if (end == std::string::npos) break;
        start = end + 1;
    }

    const char* found = find_setver_line("C:\\CONFIG.SYS");
    if (found) {
        std::string path = found;
        fuzz::check(path.size() >= 10 && path.compare(path.size() - 10, 10, "SETVER.EXE") == 0,
                    "a found path ends in SETVER.EXE");
        return 0;
    }
    fuzz::check(add_setver_line("C:\\DOS\\SETVER.EXE") == 0, "the line is added");
    fuzz::check(fuzz::read_host_file("c/CONFIG.AAA") == old_bytes, "the backup holds the old bytes");
    std::string new_bytes = fuzz::read_host_file("c/CONFIG.SYS");
    std::size_t read_end = old_bytes.find('\x1a');
    // Without a Ctrl-Z read_end is npos and substr takes the whole file; "AB\x1aC" gives "AB".
    std::string read_part = old_bytes.substr(0, read_end);
    fuzz::check(new_bytes.compare(0, read_part.size(), read_part) == 0, "what DOS read stays in front");
    // A Ctrl-Z in last place hides nothing. Otherwise the tail starts at the Ctrl-Z itself: for
    // "AB\x1aC" its last two bytes must end the new file.
    if (read_end != std::string::npos && read_end + 1 < old_bytes.size()) {
        std::string hidden = old_bytes.substr(read_end);
        fuzz::check(new_bytes.size() >= hidden.size() &&
                        new_bytes.compare(new_bytes.size() - hidden.size(), hidden.size(), hidden) == 0,
                    "what followed an early Ctrl-Z is kept");
    }
    found = find_setver_line("C:\\CONFIG.SYS");
    fuzz::check(found && std::strcmp(found, "C:\\DOS\\SETVER.EXE") == 0, "the next look finds the new line");
    return 0;
}
