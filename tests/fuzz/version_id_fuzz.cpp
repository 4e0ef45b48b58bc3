// The install-disk check on any VERSION.ID: the disk is taken exactly when
// its three lines, read as DOS reads text, name the product, its version
// and the disk asked for; otherwise the user is asked again.
#include <cstring>

#include "install/media/media.h"
#include "install/common/settings.h"
#include "install/tui/tui.h"
#include "install/flow/flow.h"
#include "platform/host/machine.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The lines as text mode gives them: CR LF is one line end, a Ctrl-Z ends
// the file, trailing blanks go, each cut to its field.
std::vector<std::string> identity_lines(std::string bytes) {
    std::size_t end = bytes.find('\x1a');
    if (end != std::string::npos) bytes.resize(end);
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size() && lines.size() < 3; ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        if (bytes[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(bytes[i]);
        }
    }
    if (lines.size() < 3 && !line.empty()) lines.push_back(line);
    while (lines.size() < 3) lines.emplace_back();
    std::size_t limits[] = {95, 95, 15};
    for (std::size_t i = 0; i < 3; ++i) {
        while (!lines[i].empty() && lines[i].back() == ' ') lines[i].pop_back();
        if (lines[i].size() > limits[i]) lines[i].resize(limits[i]);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        for (const char* d : {"disk1", "disk2", "c"}) std::filesystem::create_directories(fuzz::host_path(d));
        fuzz::write_host_file("disk2/VERSION.ID", "Tarsivo\r\n1.6\r\n1\r\n");
        fuzz::load_machine("[machine]\ncwd = A:\\\n[drives]\nA = disk1, disk2\nC = c\n");
        static const char* const questions[4] = {"", "", "Do you wish to exit this program?", ""};
        ui_open(questions, code_text);
        create_window(main_window, 4, 7, 72, 14, 2, 1, 1);
        copy_text(product.name, path_size, "Tarsivo");
        copy_text(product.version, path_size, "1.6");
        copy_text(product.source_dir, path_size, "A:\\");
        product.disk_names = {"Disk 1", "Disk 2"};
        return true;
    }();
    (void)ready;
    std::string bytes = fuzz::text_of(data, size);
    fuzz::write_host_file("disk1/VERSION.ID", bytes);
    fuzz::load_machine("[machine]\ncwd = A:\\\n[drives]\nA = disk1, disk2\nC = c\n");
    current_disk = 0;
    std::string error;
    // The swap alert, then (when refused) the second medium and a key.
    host::clear_keys();
    host::load_key_text("Enter swap Enter", &error);
    fuzz::check(prompt_for_disk(1) == 0, "the disk is taken");
    fuzz::check(current_disk == 1, "the disk asked for is current");
    std::vector<std::string> lines = identity_lines(bytes);
    bool matches = equal_ignoring_case(lines[0].c_str(), "Tarsivo") && equal_ignoring_case(lines[1].c_str(), "1.6") &&
                   parse_long(lines[2].c_str()) == 1;
    // A refusal is answered by the swap to the second disk.
    bool swapped = host::the_machine().drives[0].inserted == 1;
    fuzz::check(swapped != matches, "the first disk is taken exactly when its identity matches");
    return 0;
}
