// BOOTMEND: makes CONFIG.SYS load SETVER on DOS 6 and later and registers
// the product's programs in SETVER's table with version 5.00. Its only
// report is the one-line status file that install reads.
#include <cstdint>

#include "bootmend/setver_fix.h"
#include "platform/dos.h"
#include "platform/host.h"

namespace {

// The programs that must be told DOS 5.00, in this order.
constexpr const char* version_entries[] = {"kernel.exe 5.00", "setup.exe 5.00", "install.exe 5.00"};

// Exit code 255 is the -1 that a failed status write gives.
int finish(const char* status) { return write_status(status) == 0 ? 0 : 255; }

int fix_setver() {
    if (dos::dos_version().major <= 5) return finish("Not Applicable");

    std::uint8_t added_line = 0;
    const char* setver_path = find_setver_line("C:\\CONFIG.SYS");
    if (!setver_path) {
        setver_path = find_setver_program();
        if (!setver_path) return finish("ERROR: SETVER.EXE could not be found.");
        // A CONFIG.SYS that is missing or cannot be opened for update is an
        // error for install to show (first character E); the table entries
        // would not be loaded without the line, so none are set.
        if (add_setver_line(setver_path) != 0) return finish("ERROR: CONFIG.SYS could not be updated.");
        added_line = 1;
    }

    for (const char* entry : version_entries) set_version_entry(setver_path, entry);
    return finish(added_line ? "Updated CONFIG.SYS" : "Reboot Required");
}

constexpr const char* help_text =
    "\n"
    "BOOTMEND, started once per machine by the installer: on DOS 6 and later it\n"
    "makes C:\\CONFIG.SYS load SETVER.EXE (backup C:\\CONFIG.AAA) and registers\n"
    "kernel.exe, setup.exe and install.exe in SETVER's table with version 5.00.\n"
    "Its one report is the status file C:\\BOOTMEND.TRV: \"Not Applicable\",\n"
    "\"Updated CONFIG.SYS\", \"Reboot Required\" or an \"ERROR: ...\" text.\n"
    "DOS arguments: none; any are ignored.\n"
    "\n"
    "Exit status of BOOTMEND itself: 0, or 255 when the status file cannot be\n"
    "written.\n"
    "\n";

}  // namespace

// Arguments are ignored.
int main(int argc, char** argv) {
    host::start(argc, argv, "bootmend", "BOOTMEND 1.6", help_text);
    host::exit_process(fix_setver());
}
