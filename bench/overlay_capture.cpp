// Overlay capture's main-thread costs: one snapshot (the RAM and evidence copies a writer
// thread then encodes) with 2 MiB and 8 MiB of RAM, and the per-frame autocapture tick plus
// the code provider's poll on an idle frame.
#include <benchmark/benchmark.h>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/psx_machine.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/overlay_capture_internal.h"

namespace {

void boot(bool ram_8mb)
{
    static CPUState cpu;
    psx_mod_set_main_ram_8mb(ram_8mb);
    psx_machine_reset(&cpu, "/dev/zero");
}

void BM_SnapshotMainThread(benchmark::State& state)
{
    boot(state.range(0) == 8);
    for (auto _ : state) {
        CaptureSnapshot* s = capture_snapshot_create(0, g_psx_ram_size);
        benchmark::DoNotOptimize(s);
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(g_psx_ram_size >> 20) + " MiB");
}
BENCHMARK(BM_SnapshotMainThread)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_IdleTickAndPoll(benchmark::State& state)
{
    boot(false);
    autocompile_configure("true", nullptr); // configured, no run
    // Capture active and autocapture on, interpretation cold: most frames stop at the
    // sampling interval.
    overlay_capture_set_enabled(1);
    fntrace_restore_game_started(1);
    overlay_capture_on_dma(0x1F0000, 4, memory_get_ram_ptr() + 0x1F0000);
    overlay_autocapture_set_enabled(1);
    const CodeProviderOps* ops = code_provider_active();
    for (auto _ : state) {
        overlay_autocapture_tick();
        if (ops->poll_main)
            ops->poll_main();
    }
}
BENCHMARK(BM_IdleTickAndPoll);

} // namespace
