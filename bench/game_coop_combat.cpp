// Co-op combat per-frame costs in the interpreter, on the stand-in game coop_combat_game with
// the combat and balance hooks of "velk.coop" installed: one frame of both actor pools (48
// enemies and 32 secondary actors, every one nearer the partner, so each update runs through
// the synthetic update function inside a seat-switch pair and a boss-balance bracket), and
// one routed hit (the first player's evaluation gives 0, the partner's hits, each player's
// last-hit copy kept). Each iteration runs the stand-in's script once; the program's own
// start is inside the figure.
#include <array>

#include "bench/coop_guest_bench.h"
#include "game/coop/coop_balance.h"
#include "game/coop/coop_balance_state.h"
#include "game/coop/coop_combat.h"
#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_state.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/psx_mod_host.h"

namespace {

constexpr u32 k_log = k_coop_bench_log, k_answer = 0x80150000u;

void put(u32 a, u32 w) { psx_mod_write_word(a, w); }

// Boots the machine, installs the combat hooks under a plan naming "velk.coop", enrols the
// partner at (300, 100) with the first player at (0, 100) and fills both pools near the partner.
bool prepare(CPUState& cpu, CoopGuestProgram& p)
{
    if (!coop_guest_boot(cpu, p, "coop_combat_game"))
        return false;
    if (!velk_register_coop_combat() || !velk_register_coop_balance())
        return false;
    CorvaneV4::mod_runtime_activate_plugins();
    psx_mod_memory_reset_session();
    VelkCoopState& s = g_velk_coop;
    s.diagnostic = psx_mod_alloc_guest_memory(VELK_COOP_DIAGNOSTIC_BYTES, 16);
    s.enrolled = 1;
    g_velk_coop_balance.enabled = 1;
    g_velk_coop_balance.per_player = 1;

    psx_mod_write_byte(VELK_MODE_BYTE, 6);
    for (u32 i = 0; i < VELK_PLAYER_RECORD_BYTES; i++)
        psx_mod_write_byte(VELK_PLAYER_RECORD + i, 0);
    psx_mod_write_byte(VELK_PLAYER_RECORD + 0, 1);
    psx_mod_write_byte(VELK_PLAYER_RECORD + 4, 1);
    psx_mod_write_byte(VELK_PLAYER_RECORD + 92, 20);
    put(VELK_PLAYER_RECORD + 0x08, 0);
    put(VELK_PLAYER_RECORD + 0x0C, 100u << 16);
    std::memset(s.second.bytes, 0, sizeof s.second.bytes);
    s.second.bytes[0] = s.second.bytes[4] = 1;
    s.second.bytes[92] = 20;
    s.second.bytes[0xE0] = 1;
    const u32 x = 300u << 16, y = 100u << 16;
    std::memcpy(s.second.bytes + 0x08, &x, 4);
    std::memcpy(s.second.bytes + 0x0C, &y, 4);
    for (u32 slot = 0; slot < VELK_ENEMY_SLOTS + VELK_SECONDARY_SLOTS; slot++) {
        const u32 a = slot < VELK_ENEMY_SLOTS ? VELK_ENEMY_POOL + slot * VELK_ENEMY_BYTES
                                              : VELK_SECONDARY_POOL + (slot - VELK_ENEMY_SLOTS) * VELK_SECONDARY_BYTES;
        psx_mod_write_byte(a + 0, 1);
        psx_mod_write_byte(a + 1, 20);
        psx_mod_write_byte(a + 4, 1);
        psx_mod_write_half(a + 10, 290);
        psx_mod_write_half(a + 14, 100);
    }
    put(k_answer + 0x40, guest_symbol("coop_combat_game", "game_enemy_update"));
    put(k_answer + 0x44, guest_symbol("coop_combat_game", "game_secondary_update"));
    return g_velk_coop_balance.enabled && psx_mod_read_word(k_answer + 0x40) != 0;
}

// Runs the script ops {address, a0, a1} once per iteration, timing only the run.
void run_script(benchmark::State& state, const std::vector<std::array<u32, 3>>& ops, double items,
                void (*setup)(void) = nullptr)
{
    static CPUState cpu;
    static CoopGuestProgram p;
    if (!prepare(cpu, p)) {
        state.SkipWithError("coop_combat_game.exe missing or the hooks not installed");
        return;
    }
    if (setup)
        setup();
    coop_guest_run_script(state, cpu, p, ops, items, "per_item_us");
}

void BM_PartnerOwnedActorFrame(benchmark::State& state)
{
    run_script(state, {{VELK_ENEMY_POOL_ROUTINE, 0, 0}, {VELK_SECONDARY_POOL_ROUTINE, 0, 0}}, 80);
    const u32 updates = psx_mod_read_word(k_log);
    if (updates != 80)
        state.SkipWithError("not every actor updated");
}
BENCHMARK(BM_PartnerOwnedActorFrame)->Unit(benchmark::kMillisecond);

void BM_RoutedHit(benchmark::State& state)
{
    const u32 enemy = VELK_ENEMY_POOL + 7 * VELK_ENEMY_BYTES;
    run_script(state, std::vector<std::array<u32, 3>>(64, {0x8002DD04u, enemy, 0}), 64,
               [] { put(k_answer + 4, 3); });
    if (g_velk_coop_combat.hit_count != 1)
        state.SkipWithError("the hit was not routed");
}
BENCHMARK(BM_RoutedHit)->Unit(benchmark::kMicrosecond);

} // namespace
