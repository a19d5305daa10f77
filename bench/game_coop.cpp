// The co-op core's per-frame costs on a reset machine: one seat-switch pair (enter the
// partner's seat and leave it again: 3,576 bytes each way, the resource words, the variant
// and dirty bytes, the diagnostic record) and one netplay state digest of an enrolled partner.
// The pair runs with the two seats differing as in play (their player, effect, special and
// vehicle records; empty shot tables and weapons: argument 0) and in every word (argument 1).
#include <benchmark/benchmark.h>

#include <cstring>

#include "game/coop/coop_state.h"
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

} // namespace
