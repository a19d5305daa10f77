// Co-op split-view stage costs in the interpreter, on the stand-in game coop_backdrop_game with
// the background and placement hooks of "velk.coop" installed and both seats alive in stage
// play: one placement scan of a 4,095-record table (the game's scan for each seat's camera,
// the visit bitmap and an extra pass over each of the two view regions; the seats' views hold
// about a tenth of the records), and one background hook carrying the game's plane moves into
// both seats' records. Targets on one core: under 300 us a scan, under 20 us a background call.
#include "bench/coop_guest_bench.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_split_backgrounds.h"
#include "game/coop/coop_stage_camera.h"
#include "game/coop/coop_state.h"
#include "mods/runtime/mod_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"

namespace {

constexpr u32 k_table = 0x80190000u, k_records = 4095, k_background = 0x80169CB8u;

// Boots the stand-in, installs the hooks, enrols the partner with split views and gives the
// seats cameras 1,200 pixels apart over a table spread along 12,000 pixels.
bool prepare(CPUState& cpu, CoopGuestProgram& p)
{
    if (!coop_guest_boot(cpu, p, "coop_backdrop_game") || !velk_register_coop_split_backgrounds())
        return false;
    CorvaneV4::mod_runtime_activate_plugins();
    psx_mod_memory_reset_session();
    std::memcpy(memory_get_ram_ptr() + (p.t_addr & 0x1FFFFFu), &p.exe[0x800], p.t_size);
    guest_a_vector_install();
    VelkCoopState& s = g_velk_coop;
    s.enrolled = s.split_views = 1;
    if (!velk_coop_split_activate() || !velk_coop_split_block())
        return false;
    std::memset(s.second.bytes, 0, sizeof s.second.bytes);
    s.second.bytes[0] = s.second.bytes[4] = 1;
    s.second.bytes[92] = 20;
    psx_mod_write_byte(VELK_MODE_BYTE, 6);
    psx_mod_write_byte(VELK_PLAYER_RECORD + 0, 1);
    psx_mod_write_byte(VELK_PLAYER_STATE_BYTE, 1);
    psx_mod_write_byte(VELK_PLAYER_HEALTH_BYTE, 20);
    const u32 block = velk_coop_split_block();
    psx_mod_write_word(block, 1);
    psx_mod_write_half(block + 16 + 10, 3000);
    psx_mod_write_half(block + 16 + 14, 100);
    psx_mod_write_half(block + 16 + 252 + 10, 4200);
    psx_mod_write_half(block + 16 + 252 + 14, 100);
    for (u32 i = 0; i < k_records; i++) {
        const u32 r = k_table + 8 * i;
        psx_mod_write_byte(r, u8(i % 5 ? 1 : 0x11));
        psx_mod_write_byte(r + 1, u8(i % 9));
        psx_mod_write_byte(r + 3, u8(i % 6));
        psx_mod_write_half(r + 4, u16(i * 12000 / k_records));
        psx_mod_write_half(r + 6, u16(i % 300));
    }
    psx_mod_write_byte(k_table + 8 * k_records + 3, 255);
    psx_mod_write_byte(VELK_STAGE_BYTE, 3);
    psx_mod_write_word(0x800F43C8u + 3 * 8, k_table);
    cpu.gpr[29] = 0x801FFF00u;
    cpu.gpr[31] = 0x80001000u;
    return true;
}

// The machine prepared afresh for a benchmark, or the benchmark skipped.
CPUState& prepared(benchmark::State& state)
{
    static CPUState cpu;
    static CoopGuestProgram p;
    if (!prepare(cpu, p))
        state.SkipWithError("coop_backdrop_game.exe missing or the hooks not installed");
    return cpu;
}

// range(0) 1: the stand-in's own walks of the table (interpreted game work, which the
// recompiled game does natively) left out, so the figure is the hooks' own cost.
void BM_PlacementScanTwoRegions(benchmark::State& state)
{
    CPUState& cpu = prepared(state);
    if (state.error_occurred())
        return;
    psx_mod_write_word(0x80150F10u, u32(state.range(0)));
    for (auto _ : state) {
        psx_mod_write_word(k_coop_bench_log, 0);
        if (!velk_coop_scan_players(&cpu, 0x80028E24u))
            state.SkipWithError("the scan declined");
    }
}
BENCHMARK(BM_PlacementScanTwoRegions)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BackgroundBothSeats(benchmark::State& state)
{
    CPUState& cpu = prepared(state);
    if (state.error_occurred())
        return;
    psx_mod_write_byte(VELK_STAGE_BYTE, 7);
    psx_mod_write_byte(k_background, 1);
    psx_mod_write_byte(k_background + 1, 5);
    psx_mod_write_word(0x80150000u, 0x8000); // the stand-in scrolls layer 0 by half a pixel
    for (auto _ : state) {
        psx_mod_write_word(k_coop_bench_log, 0);
        cpu.gpr[4] = k_background;
        if (!velk_coop_moving_background(&cpu, 0x800DA298u))
            state.SkipWithError("the background hook declined");
    }
}
BENCHMARK(BM_BackgroundBothSeats)->Unit(benchmark::kMicrosecond);

} // namespace
