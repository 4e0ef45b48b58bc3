// Machine profiles of any text: loaded or refused naming the line; a loaded
// machine has media for every drive and a current directory for each.
#include "platform/dos.h"
#include "platform/host/machine.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzz::text_of(data, size);
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    std::string error;
    int result = host::load_machine_text(text.c_str(), fuzz::machine_folder().c_str(), &error);
    fuzz::check(result == 0 || result == -1, "0 or -1");
    if (result != 0) {
        fuzz::check(!error.empty(), "a refusal says why");
        return 0;
    }
    const host::machine& m = host::the_machine();
    fuzz::check(m.current_drive >= 0 && m.current_drive < 26, "a current drive");
    for (int d = 0; d < 26; ++d) {
        if (!m.drives[d].present) continue;
        const host::drive_info& drive = m.drives[d];
        fuzz::check(!drive.media.empty(), "a drive has a medium");
        fuzz::check(drive.inserted >= 0 && static_cast<std::size_t>(drive.inserted) < drive.media.size(),
                    "the inserted medium is one of them");
        char current[96];
        fuzz::check(dos::get_current_directory(d, current, sizeof current) == 0, "a current directory");
    }
    return 0;
}
