// disc_mkraw: wraps a cooked ISO 9660 image (2,048-byte sectors) into raw 2,352-byte
// Mode 2 Form 1 sectors with sync, BCD header, subheader, EDC and ECC, as a PS1 disc's
// data track holds them (--mode1: Mode 1 sectors, as a plain CD-ROM holds them); each
// --form2 option replaces the sectors from LBA on with Mode 2 Form 2 sectors (XA audio)
// whose subheader and 2,324 data bytes come, 2,328 bytes a sector, from FILE. Used by the
// tests to build disc images.
// Usage: disc_mkraw [--mode1] <input.iso> <output.bin> [--form2 LBA FILE]...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "runtime/media/disc/cd_sector.h"

namespace {

constexpr size_t k_form2_record = 4 + 2324;

bool read_file(const char* path, std::vector<uint8_t>& out)
{
    std::FILE* in = std::fopen(path, "rb");
    if (!in) {
        std::fprintf(stderr, "disc_mkraw: cannot open %s\n", path);
        return false;
    }
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    std::fclose(in);
    return true;
}

void usage()
{
    std::fprintf(stderr, "usage: disc_mkraw [--mode1] <input.iso> <output.bin> [--form2 LBA FILE]...\n");
}

} // namespace

int main(int argc, char** argv)
{
    const bool mode1 = argc > 1 && std::strcmp(argv[1], "--mode1") == 0;
    if (mode1) {
        --argc;
        ++argv;
    }
    // Form 2 sectors exist only in Mode 2.
    if (argc < 3 || (argc - 3) % 3 || (mode1 && argc > 3)) {
        usage();
        return 2;
    }
    std::map<uint32_t, const uint8_t*> form2; // LBA: its record
    std::vector<std::vector<uint8_t>> records(size_t(argc - 3) / 3);
    for (int i = 3, k = 0; i < argc; i += 3, k++) {
        char* end = nullptr;
        const unsigned long lba = std::strtoul(argv[i + 1], &end, 10);
        if (std::strcmp(argv[i], "--form2") || !*argv[i + 1] || *end) {
            usage();
            return 2;
        }
        std::vector<uint8_t>& r = records[size_t(k)];
        if (!read_file(argv[i + 2], r))
            return 1;
        if (r.empty() || r.size() % k_form2_record) {
            std::fprintf(stderr, "disc_mkraw: %s is not a whole number of 2,328-byte records\n", argv[i + 2]);
            return 1;
        }
        for (size_t n = 0; n < r.size() / k_form2_record; n++)
            form2[uint32_t(lba + n)] = &r[n * k_form2_record];
    }
    std::vector<uint8_t> iso;
    if (!read_file(argv[1], iso))
        return 1;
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
        const auto f2 = form2.find(lba);
        if (mode1)
            PS1::cd_build_mode1(raw, lba, &iso[size_t(lba) * 2048]);
        else if (f2 != form2.end())
            PS1::cd_build_mode2_form2(raw, lba, f2->second + 4, f2->second);
        else
            PS1::cd_build_mode2_form1(raw, lba, &iso[size_t(lba) * 2048], subheader);
        if (std::fwrite(raw, 1, sizeof raw, out) != sizeof raw) {
            std::fclose(out);
            std::fprintf(stderr, "disc_mkraw: write failed\n");
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
