// Co-op scene costs in the interpreter, on the stand-in game coop_scene_game with the lifecycle
// hooks of "velk.coop" installed: a scene-actor call owned by the partner (the filter, the seat
// switch into the partner, the routine, the switch back) and one personal pause-menu frame
// (both players' copies stepped with their own pads, a seat-switch pair for the partner's).
// Each iteration runs the stand-in's script of 64 calls once; the program's own start is
// inside the figure, which is given per call.
#include <array>

#include "bench/coop_guest_bench.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_scenes.h"
#include "game/coop/coop_state.h"
#include "mods/runtime/psx_mod_host.h"

namespace {

constexpr u32 k_log = k_coop_bench_log, k_actor = 0x80160000u;

// Boots the machine, installs the lifecycle hooks under a plan naming "velk.coop" and enrols the
// partner (seat marker 1 in its record byte +0xE0) beside the first player in stage play.
bool prepare(CPUState& cpu, CoopGuestProgram& p)
{
    if (!coop_guest_boot(cpu, p, "coop_scene_game"))
        return false;
    if (!velk_register_coop_lifecycle())
        return false;
    CorvaneV4::mod_runtime_activate_plugins();
    psx_mod_memory_reset_session();
    VelkCoopState& s = g_velk_coop;
    s.diagnostic = psx_mod_alloc_guest_memory(VELK_COOP_DIAGNOSTIC_BYTES, 16);
    s.enrolled = 1;
    s.counterpart = 2; // no menu graphics to load
    g_velk_coop_life = {};

    psx_mod_write_byte(VELK_MODE_BYTE, 6);
    psx_mod_write_byte(VELK_SUB_MODE_BYTE, 2);
    for (u32 i = 0; i < VELK_PLAYER_RECORD_BYTES; i++)
        psx_mod_write_byte(VELK_PLAYER_RECORD + i, 0);
    psx_mod_write_byte(VELK_PLAYER_RECORD + 0, 1);
    psx_mod_write_byte(VELK_PLAYER_RECORD + 4, 1);
    psx_mod_write_byte(VELK_PLAYER_RECORD + 92, 20);
    std::memset(s.second.bytes, 0, sizeof s.second.bytes);
    s.second.bytes[0] = s.second.bytes[4] = 1;
    s.second.bytes[92] = 20;
    s.second.bytes[0xE0] = 1;
    return true;
}

// Runs the script ops {address, a0, a1} once per iteration, timing only the run.
void run_script(benchmark::State& state, const std::vector<std::array<u32, 3>>& ops, void (*setup)(void))
{
    static CPUState cpu;
    static CoopGuestProgram p;
    if (!prepare(cpu, p)) {
        state.SkipWithError("coop_scene_game.exe missing or the hooks not installed");
        return;
    }
    setup();
    coop_guest_run_script(state, cpu, p, ops, double(ops.size()), "per_call_us");
}

void BM_PartnerOwnedSceneActorCall(benchmark::State& state)
{
    run_script(state, std::vector<std::array<u32, 3>>(64, {0x800D0374u, k_actor, 0}), [] {
        psx_mod_write_byte(k_actor, 1);
        psx_mod_write_byte(k_actor + 4, 1);
        *velk_coop_scene_record(k_actor, 1) = {k_actor, 0, 1, 0};
    });
    // Each call logged once, by the partner.
    if (psx_mod_read_word(k_log) != 64 || psx_mod_read_byte(k_log + 4 + 12) != 1)
        state.SkipWithError("the scene did not run for the partner");
}
BENCHMARK(BM_PartnerOwnedSceneActorCall)->Unit(benchmark::kMicrosecond);

void BM_PersonalMenuFrame(benchmark::State& state)
{
    run_script(state, std::vector<std::array<u32, 3>>(64, {0x8002FCACu, 0, 0}), [] {
        VelkCoopLifecycle& l = g_velk_coop_life;
        l.menu_active = l.personal_active = l.personal_initialized = 1;
        l.personal_eligible = 3;
        for (auto& copy : l.personal_menu) {
            copy[4] = 1;
            copy[5] = 1;
        }
    });
    if (psx_mod_read_word(k_log) != 128 || psx_mod_read_byte(k_log + 4 + 48 + 12) != 1)
        state.SkipWithError("both copies did not step");
}
BENCHMARK(BM_PersonalMenuFrame)->Unit(benchmark::kMicrosecond);

} // namespace
