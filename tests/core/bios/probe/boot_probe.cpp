// A tiny program the core tests run in a subprocess to see how the process ends:
//   corvane_boot_probe BIOS_FILE        boots guest memory and prints the BIOS word sum
//   corvane_boot_probe --fatal MESSAGE  notes the message in psx_crash.txt and stops fatally
#include <cstdio>
#include <cstring>

#include "host/psx_fatal.h"
#include "runtime/core/bus/psx_memory.h"

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--fatal") == 0) {
        psx_crash_note(argv[2]);
        psx_fatal_halt(argv[2]);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BIOS_FILE | --fatal MESSAGE\n", argv[0]);
        return 2;
    }
    memory_init(argv[1]);
    std::printf("bios ok, word sum %08X\n", memory_get_bios_checksum());
    return 0;
}
