// The development runner's whole machine on the demo disc, headless, software renderer at
// scale 1: guest frames per host second of the demo's frame loop, interpreted (the game's
// translation taken out) and translated (the demo's ELF translated and linked in). Each
// iteration boots the disc as psx-run does, runs the start-up frames untimed, then times
// k_timed_frames frames. Run on one core: taskset -c N build/bench/bench_app.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bios/psx_bios_boot.h"
#include "bios/psx_bios_console.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"

namespace {

constexpr u32 k_start_frames = 120; // past the disc reads and the clip
constexpr u32 k_timed_frames = 600;

using Clock = std::chrono::steady_clock;
u32 s_frames;
Clock::time_point s_t0, s_t1;

void on_vblank()
{
    if (++s_frames == k_start_frames)
        s_t0 = Clock::now();
    else if (s_frames == k_start_frames + k_timed_frames)
        s_t1 = Clock::now();
}

void on_sample(u64, u32)
{
    if (s_frames >= k_start_frames + k_timed_frames)
        psx_scheduler_escape(PSX_SCHED_FINISHED, 0, 0);
}

void demo_frames(benchmark::State& state, bool translated)
{
    const std::string rom = std::string(CORVANE_BINARY_DIR) + "/app/bios/OpenBIOS.BIN";
    const std::string disc = std::string(CORVANE_BINARY_DIR) + "/demo_disc/demo.cue";
    const PsxBiosBackend* bundled = psx_bios_bundled();
    const PsxGameTables* game = psx_game_tables_active();
    if (!bundled || (translated && !game)) {
        state.SkipWithError("no BIOS backend or no demo translation linked");
        return;
    }
    psx_game_tables_install(translated ? game : nullptr);
    static CPUState cpu;
    double seconds = 0;
    for (auto _ : state) {
        psx_bios_boot_disc(&cpu, rom.c_str(), bundled);
        cdrom_init(disc.c_str());
        if (!cdrom_has_disc()) {
            state.SkipWithError("the demo disc is missing (build the tests first)");
            break;
        }
        psx_bios_console_set([](int) {});
        gpu_set_vblank_callback(on_vblank);
        psx_cycle_sample_hook = on_sample;
        psx_cycle_sample_period = 2048;
        s_frames = 0;
        psx_scheduler_run(&cpu);
        psx_cycle_sample_hook = nullptr;
        if (s_frames < k_start_frames + k_timed_frames) {
            state.SkipWithError("the demo ended early");
            break;
        }
        const double t = std::chrono::duration<double>(s_t1 - s_t0).count();
        seconds += t;
        state.SetIterationTime(t);
    }
    psx_game_tables_install(game);
    if (seconds > 0)
        state.counters["frames/s"] = double(k_timed_frames) * double(state.iterations()) / seconds;
}

} // namespace

BENCHMARK_CAPTURE(demo_frames, interpreted, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(demo_frames, translated, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
