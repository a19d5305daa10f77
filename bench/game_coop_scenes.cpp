// Co-op scene costs in the interpreter, on the stand-in game coop_scene_game with the lifecycle
// hooks of "velk.coop" installed: a scene-actor call owned by the partner (the filter, the seat
// switch into the partner, the routine, the switch back) and one personal pause-menu frame
// (both players' copies stepped with their own pads, a seat-switch pair for the partner's).
// Each iteration runs the stand-in's script of 64 calls once; the program's own start is
// inside the figure, which is given per call.
#include <array>

#include "bench/interp_hello.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_scenes.h"
#include "game/coop/coop_state.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/psx_mod_host.h"
#include "runtime/core/bus/psx_mod_arena.h"

namespace {

constexpr u32 k_script = 0x801C0000u, k_log = 0x80180000u, k_actor = 0x80160000u;

struct Program {
    std::vector<u8> exe;
    u32 pc0 = 0, t_addr = 0, t_size = 0;
};

void put(u32 a, u32 w) { psx_mod_write_word(a, w); }

// Boots the machine, installs the lifecycle hooks under a plan naming "velk.coop" and enrols the
// partner (seat marker 1 in its record byte +0xE0) beside the first player in stage play.
bool prepare(CPUState& cpu, Program& p)
{
    p.exe = read_file_bytes(std::string(CORVANE_GUEST_DIR) + "/coop_scene_game.exe");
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
    if (!velk_register_coop_lifecycle())
        return false;
    mod_runtime_activate_plugins();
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
    static Program p;
    if (!prepare(cpu, p)) {
        state.SkipWithError("coop_scene_game.exe missing or the hooks not installed");
        return;
    }
    setup();
    for (u32 i = 0; i < 0x400; i++)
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
    state.counters["per_call_us"] = benchmark::Counter(double(ops.size()) * 1e-6,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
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
