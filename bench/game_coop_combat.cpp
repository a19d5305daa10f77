// Co-op combat per-frame costs in the interpreter, on the stand-in game coop_combat_game with
// the combat and balance hooks of "velk.coop" installed: one frame of both actor pools (48
// enemies and 32 secondary actors, every one nearer the partner, so each update runs through
// the synthetic update function inside a seat-switch pair and a boss-balance bracket), and
// one routed hit (the first player's evaluation gives 0, the partner's hits, each player's
// last-hit copy kept). Each iteration runs the stand-in's script once; the program's own
// start is inside the figure.
#include <array>

#include "bench/interp_hello.h"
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

constexpr u32 k_script = 0x801C0000u, k_log = 0x80180000u, k_answer = 0x80150000u;

struct Program {
    std::vector<u8> exe;
    u32 pc0 = 0, t_addr = 0, t_size = 0;
};

void put(u32 a, u32 w) { psx_mod_write_word(a, w); }

// Boots the machine, installs the combat hooks under a plan naming "velk.coop", enrols the
// partner at (300, 100) with the first player at (0, 100) and fills both pools near the partner.
bool prepare(CPUState& cpu, Program& p)
{
    p.exe = read_file_bytes(std::string(CORVANE_GUEST_DIR) + "/coop_combat_game.exe");
    if (interp_hello::s_forced != 0 || p.exe.size() < 0x800)
        return false;
    std::memcpy(&p.pc0, &p.exe[0x10], 4);
    std::memcpy(&p.t_addr, &p.exe[0x18], 4);
    std::memcpy(&p.t_size, &p.exe[0x1C], 4);
    psx_machine_reset(&cpu, "/dev/zero");
    cpu.cop0[PSX_COP0_SR] = 0;
    static const std::vector<PsxBiosDispatchRow> k_rows = {{0x5C4, 0, interp_hello::bios_a0}};
    test_bios_layout(&interp_hello::s_layout, k_rows, &interp_hello::s_bodies);
    interp_hello::s_backend.dispatch = interp_hello::loop_plain;
    interp_hello::s_backend.dispatch_call = interp_hello::loop_call;
    psx_bios_active = &interp_hello::s_backend;

    using namespace CorvaneV4;
    mod_clear_plugins_for_tests();
    mod_live::RuntimeMods& m = mod_live::runtime_mods();
    m.initialized = true;
    m.plan = ModResolution();
    m.plan.ok = true;
    m.plan.plugins.push_back({"velk.coop", "velk.coop", "coop", false, false});
    if (!velk_register_coop_combat() || !velk_register_coop_balance())
        return false;
    mod_runtime_activate_plugins();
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
    static Program p;
    if (!prepare(cpu, p)) {
        state.SkipWithError("coop_combat_game.exe missing or the hooks not installed");
        return;
    }
    if (setup)
        setup();
    for (u32 i = 0; i < 0x100; i++)
        put(k_script + 4 * i, 0);
    for (size_t i = 0; i < ops.size(); i++) {
        put(k_script + u32(16 * i), 1);
        for (int j = 0; j < 3; j++)
            put(k_script + u32(16 * i + 4 + 4 * j), ops[i][size_t(j)]);
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(memory_get_ram_ptr() + (p.t_addr & 0x1FFFFFu), &p.exe[0x800], p.t_size);
        guest_a_vector_install();
        interp_hello::s_exited = false;
        put(k_log, 0);
        state.ResumeTiming();
        psx_dispatch(&cpu, p.pc0);
        if (!interp_hello::s_exited)
            state.SkipWithError("the program did not exit");
    }
    state.counters["per_item_us"] =
        benchmark::Counter(items * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
