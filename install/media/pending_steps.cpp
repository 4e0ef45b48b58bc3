// TEMPORARY, to be deleted when extraction and the boot-file dialogue land:
// trivial definitions so that the installation runs link meanwhile.
#include "install/media/media.h"

uint16_t boot_changes_recommended = 0;
uint16_t boot_changes_accepted = 0;
uint16_t boot_changes_made = 0;

void run_full_extraction(int16_t) {}
void run_set_extraction(const file_set&, bool) {}
void boot_files_screen() {}
