// The installer program.
#include <string>
#include <vector>

#include "install/flow/flow.h"
#include "platform/host.h"

namespace {

// Turns the host's command line into a DOS-style argument vector and hands it to installer_main,
// which runs the installer and does not return. The help text describes the options, keys and key
// scripts for the user.
constexpr const char* help_text =
    "[/DEL] [/LOG]\n"
    "The Tarsivo installer: a full-screen wizard that installs Tarsivo from its\n"
    "install disks onto a hard drive of the DOS machine (--machine), re-installs\n"
    "driver groups, or removes a stand-alone copy. Start it from install disk 1.\n"
    "\n"
    "DOS arguments (/ or -, any case):\n"
    "  /DEL  remove a stand-alone copy instead of installing\n"
    "  /LOG  write the install log INSTALL.LOG in the root of the boot drive\n"
    "\n"
    "Keys: Enter accepts, Esc asks whether to go back or leave (Esc, then Y\n"
    "leaves), Ctrl-C is the same as Esc, Ctrl-D puts the next disk into the\n"
    "floppy drive that has several.\n"
    "\n"
    "Key scripts (--keys, --record): tokens separated by blanks, # to the end of\n"
    "the line is a comment; Enter Esc Space Backspace Tab Up Down Left Right Home\n"
    "End PgUp PgDn Del Ins F1..F12 Ctrl-C (any case); Break sets the break flag;\n"
    "swap puts the next disk in; one character types it; \"text\" types text\n"
    "(\\\" and \\\\ inside); 0x1C0D is a raw BIOS key code.\n"
    "\n"
    "Exit status of the installer itself: 0.\n"
    "\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = host::start(argc, argv, "install", "install 1.6", help_text, {},
                                                "the demo machine: run tarsivo-demo");
    // These pointers refer to the strings in args, so args must stay unchanged while the installer
    // runs. Since installer_main never returns, both vectors live until the program ends.
    std::vector<const char*> vector;
    for (const std::string& argument : args) vector.push_back(argument.c_str());
    // The closing null follows the argv convention and is not counted: the count passed on is
    // args.size(), so for two arguments it is 2 while the vector holds three elements.
    vector.push_back(nullptr);
    installer_main(static_cast<int>(args.size()), vector.data());
}
