// Writes the DOS KERNEL.EXE stand-in (kernel.asm) to the file named, for a
// demo product whose last step runs in DOSBox.
//     dos-kernel FILE
#include <cstdio>

#include "tools/dos/dos_kernel.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "Usage: dos-kernel FILE\nWrites the DOS KERNEL.EXE stand-in to FILE.\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    bool written = std::fwrite(dos_programs::kernel_stand_in, 1, sizeof dos_programs::kernel_stand_in, out) ==
                   sizeof dos_programs::kernel_stand_in;
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
