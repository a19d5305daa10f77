// Fuzzes the co-op snapshot record's validation and read: the input is laid over a record
// written from a known state (xor, first byte 0) or offered whole (first byte 1). A refused
// record must leave every field of the co-op state byte for byte as it was; an accepted one
// is read, and writing the state again must give exactly the bytes read.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/coop/coop_state.h"

namespace {

VelkCoopState s_known;
std::vector<uint8_t> s_record;

void prepare_once(void)
{
    if (!s_record.empty())
        return;
    VelkCoopState& s = g_velk_coop;
    for (int h = 0; h < 2; h++) {
        s.assets[h].prepared = 1;
        for (int i = 0; i < 10; i++)
            s.assets[h].arena[i] = 0x9F000000u + 0x60000u * uint32_t(h) + k_velk_arena_offsets[i];
    }
    s.paragon_archive.prepared = 1;
    s.diagnostic = 0x9F0C0000u;
    s.arena = 0x80100000u;
    s.hud_arena = 0x80180000u;
    s.enrolled = 1;
    s.counterpart = 1;
    s.second.bytes[0] = 1;
    s.second.bytes[2] = 1;
    for (uint32_t i = 0; i < VELK_COOP_BODY_BYTES; i++)
        s.first.bytes[i] = uint8_t(i * 7);
    s.frames = 1234;
    s.menu_texture_owner = 2;
    s_record.resize(velk_coop_snapshot_bytes());
    if (s_record.empty() || !velk_coop_snapshot_write(s_record.data(), uint32_t(s_record.size())))
        std::abort();
    s_known = s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    prepare_once();
    std::memcpy(&g_velk_coop, &s_known, sizeof s_known);
    std::vector<uint8_t> record;
    if (size > 0 && (data[0] & 1)) {
        record.assign(data + 1, data + size);
    } else {
        record = s_record;
        for (size_t i = 1; i < size; i++) {
            if (i - 1 < record.size())
                record[i - 1] ^= data[i];
            else
                record.push_back(data[i]);
        }
    }
    const uint32_t n = uint32_t(record.size());
    if (!velk_coop_snapshot_validate(record.data(), n)) {
        if (std::memcmp(&g_velk_coop, &s_known, sizeof s_known) != 0)
            std::abort(); // a refused record changed live state
        return 0;
    }
    if (std::memcmp(&g_velk_coop, &s_known, sizeof s_known) != 0 || !velk_coop_snapshot_read(record.data(), n))
        std::abort();
    std::vector<uint8_t> again(n);
    if (velk_coop_snapshot_bytes() != n || !velk_coop_snapshot_write(again.data(), n))
        std::abort();
    // The check fields (HUD layout, the two co-op choices, the two variants) are only range
    // checked and dropped; everything else writes back as it was read.
    std::memcpy(again.data() + 8, record.data() + 8, 4);
    std::memcpy(again.data() + 16, record.data() + 16, 16);
    if (again != record)
        std::abort();
    return 0;
}
