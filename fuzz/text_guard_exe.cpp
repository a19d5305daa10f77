// Fuzz target for arming the text image guard from an executable's bytes: any file either
// is refused (2,048 bytes or fewer) or arms at the header's load address, and the
// translation check reads only bytes inside the file, matching when the checksum of its
// code ranges is the one the tables carry (computed here byte by byte).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/core/bus/psx_text_guard.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/dispatch/psx_dispatch_tables.h"
#include "runtime/dispatch/psx_game_tables.h"

namespace {

const PsxCodeRange k_ranges[] = {{0x80010000u, 64}, {0x80010100u, 8}, {0x80010008u, 4}};

u32 word_at(const std::vector<u8>& b, size_t at)
{
    return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}

// The checksum the tables would carry for this file, or false when a range lies outside it.
bool expected_crc(const std::vector<u8>& exe, u32* out)
{
    const u32 base = word_at(exe, 0x18) & 0x1FFFFFFFu;
    u32 crc = 0xFFFFFFFFu;
    for (const PsxCodeRange& r : k_ranges) {
        const u64 off = u64(r.start & 0x1FFFFFFFu) - base;
        if ((r.start & 0x1FFFFFFFu) < base || off + r.length > exe.size() - 2048)
            return false;
        for (u32 i = 0; i < r.length; i++)
            crc = crc32_update(crc, &exe[2048 + off + i], 1);
    }
    *out = ~crc;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<u8> exe(data, data + size);
    PsxGameTables t = {};
    t.ranges = k_ranges;
    t.range_count = 3;
    t.source = "fuzz.elf";
    u32 want = 0;
    const bool fits = size > 2048 && expected_crc(exe, &want);
    for (const u32 crc : {want, want ^ 1u}) {
        t.code_crc32 = crc;
        const int matches = psx_text_guard_translation_matches(exe, 0, t);
        if (matches != (fits && crc == want))
            std::abort();
        PsxTextGuardArm arm;
        const int armed = psx_text_guard_arm(exe, 0, &t, &arm);
        if (armed != (size > 2048))
            std::abort();
        if (armed && (arm.translation == PSX_TEXT_GUARD_MATCHES) != bool(matches))
            std::abort();
        if (armed && arm.hi - arm.lo != u32(size - 2048))
            std::abort();
    }
    psx_game_tables_install(nullptr);
    return 0;
}
