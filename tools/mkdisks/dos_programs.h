// The DOS programs that mkdisks puts on diskette images, as bytes. Their
// sources are tools/dos/sfxstub.asm and tools/dos/bootsect.asm; a test
// assembles them and compares.
#pragma once

#include <cstddef>

#include "tools/mkdisks/host_file.h"

namespace mkdisks {

// The MZ stub at the front of every archive program on an image.
bytes dos_archive_stub();

// The boot code from offset 0x3E of an image's boot sector.
extern const unsigned char boot_code[];
extern const std::size_t boot_code_size;

}  // namespace mkdisks
