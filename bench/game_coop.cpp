// The co-op core's per-frame costs on a reset machine: one seat-switch pair (enter the
// partner's seat and leave it again: 3,576 bytes each way, the resource words, the variant
// and dirty bytes, the diagnostic record) and one netplay state digest of an enrolled partner.
// The pair runs with the two seats differing as in play (their player, effect, special and
// vehicle records; empty shot tables and weapons: argument 0) and in every word (argument 1).
// Also defining one sprite bank's pixels (decode a 256-tile frame, lay out its sheet, build
// atlas page 0) and the texture cache's slot search of a full bank table, every packet live.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/coop/coop_sprites.h"
#include "game/coop/coop_state.h"
#include "game/coop/coop_views.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/psx_machine.h"

namespace {

void prepare()
{
    static bool done;
    if (done)
        return;
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero"); // an all-zero BIOS image
    psx_mod_memory_reset_session();
    VelkCoopState& s = g_velk_coop;
    s.diagnostic = psx_mod_alloc_guest_memory(VELK_COOP_DIAGNOSTIC_BYTES, 16);
    const uint32_t base = psx_mod_alloc_guest_memory(VELK_ARENA_BYTES, 16);
    for (int i = 0; i < 10; i++)
        s.assets[0].arena[i] = base + k_velk_arena_offsets[i];
    s.enrolled = 1;
    done = true;
}

// Both seats' bodies: the first player's in the guest, the partner's stored.
void seats(bool every_word)
{
    VelkCoopState& s = g_velk_coop;
    for (uint32_t i = 0; i < VELK_COOP_BODY_BYTES; i++) {
        const bool in_play = i < VELK_BODY_SHOTS || (i >= VELK_BODY_EFFECTS && i < VELK_BODY_WEAPONS) ||
                             i >= VELK_BODY_SPECIAL;
        s.first.bytes[i] = every_word || in_play ? uint8_t(i * 7 + 1) : 0;
        s.second.bytes[i] = every_word || in_play ? uint8_t(i * 13 + 2) : 0;
    }
    velk_coop_enter_second(); // puts the first player's body in the guest
    std::memcpy(s.second.bytes, s.first.bytes, VELK_COOP_BODY_BYTES);
    velk_coop_leave_second();
    for (uint32_t i = 0; i < VELK_COOP_BODY_BYTES; i++) {
        const bool in_play = i < VELK_BODY_SHOTS || (i >= VELK_BODY_EFFECTS && i < VELK_BODY_WEAPONS) ||
                             i >= VELK_BODY_SPECIAL;
        s.second.bytes[i] = every_word || in_play ? uint8_t(i * 13 + 2) : 0;
    }
}

void BM_SeatSwitchPair(benchmark::State& st)
{
    prepare();
    seats(st.range(0) != 0);
    for (auto _ : st) {
        velk_coop_enter_second();
        velk_coop_leave_second();
    }
    benchmark::DoNotOptimize(g_velk_coop.second.bytes[5]);
}
BENCHMARK(BM_SeatSwitchPair)->Arg(0)->Arg(1);

void BM_StateDigest(benchmark::State& st)
{
    prepare();
    for (auto _ : st)
        benchmark::DoNotOptimize(velk_coop_state_digest());
}
BENCHMARK(BM_StateDigest);

// A 256-tile frame compressed as the game's are: runs of one unit as distance-1 references,
// zero runs as distance-0 references, the rest literals.
std::vector<uint8_t> compressed_frame()
{
    std::vector<uint16_t> units(k_velk_sprite_frame_max_bytes / 2);
    uint32_t seed = 1;
    for (size_t i = 0; i < units.size();) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t run = 1 + (seed >> 16) % 24, kind = (seed >> 8) % 3;
        for (uint32_t k = 0; k < run && i < units.size(); k++, i++)
            units[i] = kind == 0 ? 0 : kind == 1 ? uint16_t(0x3131) : uint16_t(seed * (k + 1) >> 7);
    }
    std::vector<uint16_t> items;
    std::vector<uint16_t> out;
    uint16_t flags = 0;
    int n = 0;
    const auto item = [&](bool ref, std::initializer_list<uint16_t> w) {
        if (ref)
            flags = uint16_t(flags | 0x8000 >> n);
        items.insert(items.end(), w);
        if (++n == 16) {
            out.push_back(flags);
            out.insert(out.end(), items.begin(), items.end());
            items.clear();
            flags = 0;
            n = 0;
        }
    };
    for (size_t i = 0; i < units.size();) {
        size_t run = 1;
        while (i + run < units.size() && units[i + run] == units[i] && run < 31)
            run++;
        if (units[i] == 0 && run >= 2) {
            item(true, {uint16_t(run << 11)});
            i += run;
        } else if (i > 0 && units[i - 1] == units[i] && run >= 2) {
            item(true, {uint16_t(run << 11 | 1)});
            i += run;
        } else {
            item(false, {units[i]});
            i++;
        }
    }
    item(true, {0, 0});
    out.push_back(flags);
    out.insert(out.end(), items.begin(), items.end());
    std::vector<uint8_t> bytes(out.size() * 2);
    std::memcpy(bytes.data(), out.data(), bytes.size());
    return bytes;
}

void BM_DefineSpriteBankPixels(benchmark::State& st)
{
    const std::vector<uint8_t> src = compressed_frame();
    std::vector<uint8_t> frame(k_velk_sprite_frame_max_bytes);
    std::vector<uint16_t> sheet(k_velk_sprite_sheet_pixels), atlas(k_velk_sprite_atlas_max_pixels);
    uint16_t colours[16];
    for (int i = 0; i < 16; i++)
        colours[i] = uint16_t(0x0421 * i);
    for (auto _ : st) {
        size_t len = 0;
        int w = 0, h = 0;
        if (!velk_coop_decode_sprite(src.data(), src.size(), frame.data(), frame.size(), &len) ||
            len != frame.size() || !velk_coop_sprite_sheet(frame.data(), 256, colours, sheet.data()) ||
            !velk_coop_sprite_atlas_pixels(sheet.data(), 256, 0, atlas.data(), &w, &h)) {
            st.SkipWithError("the frame did not decode");
            break;
        }
        benchmark::DoNotOptimize(atlas[size_t(w * h) - 1]);
    }
}
BENCHMARK(BM_DefineSpriteBankPixels);

// Both arenas full of live bank packets, ids covering every slot but the last.
constexpr uint32_t k_world = 0x100000, k_hud = 0x200000;
std::vector<uint8_t> s_world(0x80000), s_hud(0x10000);

uint32_t read_arena(uint32_t address)
{
    const std::vector<uint8_t>& m = address >= k_hud ? s_hud : s_world;
    uint32_t w;
    std::memcpy(&w, m.data() + (address - (address >= k_hud ? k_hud : k_world)), 4);
    return w;
}

void BM_TextureCacheSlotFullTable(benchmark::State& st)
{
    uint32_t id = 0;
    const auto packet = [&](std::vector<uint8_t>& m, uint32_t at) {
        const uint32_t bank = 0x6000 + id++ % 4095;
        const uint32_t words[8] = {9u << 24, 0x34u << 24, 0, 0, (bank & 0xFF) << 24, 0, 0, (bank >> 8) << 24};
        std::memcpy(m.data() + at, words, sizeof words);
    };
    for (uint32_t half = 0; half < 2; half++) {
        for (uint32_t r = 0; r < 2000; r++)
            packet(s_world, half * 0x40000 + 40000 + r * 40);
        for (uint32_t r = 0; r < 512; r++)
            packet(s_hud, half * 0x8000 + 0x3000 + r * 40);
    }
    for (auto _ : st) {
        const uint32_t slot = velk_coop_texture_cache_slot(4096, 0x6000, 7, k_world, k_hud, read_arena);
        if (slot != 4095) {
            st.SkipWithError("the free slot was not found");
            break;
        }
        benchmark::DoNotOptimize(slot);
    }
}
BENCHMARK(BM_TextureCacheSlotFullTable);

} // namespace
