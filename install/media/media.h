// Media and file transfer: install-disk verification and disk swapping.
#pragma once

#include <cstdint>

// The number of the disk last verified in the drive; 0 at start.
extern int16_t current_disk;

// 0 when disk n is in the drive and verified and the install-source directory
// is current; -2 after ESC and a confirmed escape question.
int16_t prompt_for_disk(int16_t n);
