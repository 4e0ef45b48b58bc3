// The texts of the message table.
#include "install/common/message_table.h"

// Supplies the program's fixed texts by position: callers index the array with the msg_ constants,
// so the order here has to match message_entry, and a text inserted in the middle shifts all later
// ones. Neighbouring literals without a comma join into one entry, as in entries 18 and 19. One
// text too few still compiles and leaves a null pointer at the end.
const char* const message_table[message_count] = {
    "Install as a Zelwyn Arcadel Application",
    "Install as a DOS Application",
    "Re-Install",
    "Re-Install into Zelwyn Arcadel (Zelwyn Owners Only)",
    "Re-Install Video Drivers Only",
    "Re-Install Printer Drivers Only",
    "Re-Install Mouse Drivers Only",
    "Quit",
    "Install in a New Directory",
    "Replace Original Version",
    "Other Install Options",
    "Make All Suggested Changes",
    "No Changes at This Time",
    "Adjust FILES and BUFFERS Only",
    "Do you wish to return to the first screen?",
    "Do you wish to return to the main menu?",
    "Do you wish to exit this program?",
    "Do you wish to abort this process?",
    "There is not enough space on your hard drive to update the software.  This update "
    "requires ^x bytes free.  Delete unnecessary files and run INSTALL again.",
    "@echo off\n"
    "echo This software may no longer be used because an install operation\n"
    "echo was terminated before it finished.  Please reinstall and try again.\n"
    "echo \a\n",
    "There is insufficient memory available to install ^s.  Please reboot and try again.",
};
