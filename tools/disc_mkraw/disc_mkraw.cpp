// disc_mkraw: wraps a cooked ISO 9660 image (2,048-byte sectors) into raw 2,352-byte
// Mode 2 Form 1 sectors with sync, BCD header, subheader, EDC and ECC, as a PS1 disc's
// data track holds them. Used by the tests to build disc images.
// Usage: disc_mkraw <input.iso> <output.bin>
#include <cstdio>
#include <vector>

#include "runtime/media/disc/cd_sector.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: disc_mkraw <input.iso> <output.bin>\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "disc_mkraw: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> iso;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        iso.insert(iso.end(), chunk, chunk + got);
    std::fclose(in);
    if (iso.empty() || iso.size() % 2048) {
        std::fprintf(stderr, "disc_mkraw: %s is not a whole number of 2,048-byte sectors\n", argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "disc_mkraw: cannot create %s\n", argv[2]);
        return 1;
    }
    const uint32_t sectors = uint32_t(iso.size() / 2048);
    uint8_t raw[PS1::kRawSectorBytes];
    for (uint32_t lba = 0; lba < sectors; ++lba) {
        // Data submode; the last sector also ends the record and the file.
        const uint8_t subheader[4] = { 0, 0, uint8_t(lba + 1 == sectors ? 0x89 : 0x08), 0 };
        PS1::cd_build_mode2_form1(raw, lba, &iso[size_t(lba) * 2048], subheader);
        if (std::fwrite(raw, 1, sizeof raw, out) != sizeof raw) {
            std::fclose(out);
            std::fprintf(stderr, "disc_mkraw: write failed\n");
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
