// Fuzzes the co-op snapshot record's validation and read: the input is laid over a record
// written from a known state (xor, first byte 0) or offered whole (first byte 1). A refused
// record must leave every field of the co-op state byte for byte as it was; an accepted one
// is read, and writing the state again must give exactly the bytes read.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/coop/coop_audio.h"
#include "game/coop/coop_balance.h"
#include "game/coop/coop_bosses.h"
#include "game/coop/coop_snare.h"
#include "game/coop/coop_state.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/media/spu/spu.h"

namespace {

VelkCoopState s_known;
VelkCoopBosses s_known_bosses;
VelkCoopSnare s_known_snare;
std::vector<uint8_t> s_record;
size_t s_core; // the core's fields: after the magic and the bosses and balance parts

bool unchanged()
{
    return std::memcmp(&g_velk_coop, &s_known, sizeof s_known) == 0 &&
           std::memcmp(&g_velk_coop_bosses, &s_known_bosses, sizeof s_known_bosses) == 0 &&
           std::memcmp(&g_velk_coop_snare, &s_known_snare, sizeof s_known_snare) == 0;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// An archive of 14 entries holding only the two sound banks (entries 10-13): the audio part
// of the record needs every bank prepared.
std::vector<uint8_t> sound_archive(void)
{
    constexpr uint32_t kinds[4] = {6, 0x20101, 6, 0x20301};
    std::vector<uint8_t> a(2048 * 5, 0);
    put32(a, 0, 14);
    put32(a, 4, uint32_t(a.size()));
    for (uint32_t k = 0; k < 4; k++) {
        put32(a, 8 + 8 * (10 + k), kinds[k]);
        put32(a, 12 + 8 * (10 + k), k % 2 ? 16 : 40);
    }
    uint8_t* header = &a[2048];
    for (uint8_t* h : {header, header + 4096}) {
        put32(a, size_t(h - a.data()), 8);
        put32(a, size_t(h - a.data()) + 4, 16);
        std::memcpy(h + 8, "pBAV", 4);
    }
    return a;
}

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
    static const std::vector<uint8_t> archive = sound_archive();
    spu_init(); // a sample-bank epoch, without which snapshots wait
    if (!psx_mod_memory_reset_session() || !velk_coop_audio_activate() ||
        !velk_coop_audio_prepare(0, archive.data(), uint32_t(archive.size()), 0) ||
        !velk_coop_audio_prepare(1, archive.data(), uint32_t(archive.size()), 0))
        std::abort();
    s_record.resize(velk_coop_snapshot_bytes());
    if (s_record.empty() || !velk_coop_snapshot_write(s_record.data(), uint32_t(s_record.size())))
        std::abort();
    s_known = s;
    g_velk_coop_bosses = {1, 1, 0, 1};
    for (uint32_t i = 0; i < sizeof g_velk_coop_snare.contacts; i++)
        (&g_velk_coop_snare.contacts[0][0][0])[i] = uint8_t(i * 5);
    s_known_bosses = g_velk_coop_bosses;
    s_known_snare = g_velk_coop_snare;
    s_record.resize(velk_coop_snapshot_bytes());
    if (s_record.empty() || !velk_coop_snapshot_write(s_record.data(), uint32_t(s_record.size())))
        std::abort();
    VelkSnapshotWalk w;
    w.mode = VELK_WALK_SIZE;
    velk_coop_bosses_snapshot(&w);
    velk_coop_balance_snapshot(&w);
    s_core = 4 + w.position;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    prepare_once();
    std::memcpy(&g_velk_coop, &s_known, sizeof s_known);
    g_velk_coop_bosses = s_known_bosses;
    g_velk_coop_snare = s_known_snare;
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
        if (!unchanged())
            std::abort(); // a refused record changed live state
        return 0;
    }
    if (!unchanged() || !velk_coop_snapshot_read(record.data(), n))
        std::abort();
    std::vector<uint8_t> again(n);
    if (velk_coop_snapshot_bytes() != n || !velk_coop_snapshot_write(again.data(), n))
        std::abort();
    // The check fields (HUD layout, the two co-op choices, the two variants) are only range
    // checked and dropped; everything else writes back as it was read.
    std::memcpy(again.data() + s_core + 4, record.data() + s_core + 4, 4);
    std::memcpy(again.data() + s_core + 12, record.data() + s_core + 12, 16);
    if (again != record)
        std::abort();
    return 0;
}
