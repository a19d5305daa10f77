// The frame pacer on the host's own clock: 10,000 frames each at the 59.94, 60 and 50 Hz
// periods, with no work between frames (the worst case: the whole period is waited). The
// counters are the distribution of how late each wait returns after its deadline and how
// long it spins after its last sleep. Also the host frame's held-hotkey test: host_keymap_down
// over the ten actions of the default table, with Tab held. Pin it to an idle core:
//   taskset -c 3 build/bench/bench_host
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "host/host_frame_pacer.h"
#include "host/host_keymap.h"
#include "runtime/core/util/psx_host.h"

namespace {

struct Probe {
    u64 last_sleep_end;
};

u64 counter(void*) { return psx_host_perf_counter(); }

void sleep_ms(void* ctx, u32 ms)
{
    psx_host_sleep_ms(ms);
    static_cast<Probe*>(ctx)->last_sleep_end = psx_host_perf_counter();
}

double percentile(std::vector<u64> v, double p)
{
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, size_t(p * double(v.size())))]);
}

void BM_FramePacerWait(benchmark::State& state, double hz)
{
    const double period_ms = 1000.0 / hz;
    const double us = 1e6 / double(psx_host_perf_frequency());
    Probe probe {};
    const FramePacerClock clock = { counter, psx_host_perf_frequency(), sleep_ms, &probe };
    FramePacer pacer {};
    frame_pacer_wait_on(&pacer, period_ms, &clock); // starts the cadence
    std::vector<u64> late, spin;
    late.reserve(size_t(state.max_iterations));
    spin.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const u64 deadline = pacer.deadline;
        probe.last_sleep_end = 0;
        const u64 start = psx_host_perf_counter();
        frame_pacer_wait_on(&pacer, period_ms, &clock);
        const u64 back = psx_host_perf_counter();
        late.push_back(back - deadline);
        spin.push_back(back - std::max(start, probe.last_sleep_end));
    }
    state.counters["late_p50_us"] = percentile(late, 0.50) * us;
    state.counters["late_p99_us"] = percentile(late, 0.99) * us;
    state.counters["late_max_us"] = percentile(late, 1.0) * us;
    double spin_sum = 0;
    for (u64 s : spin)
        spin_sum += double(s);
    state.counters["spin_mean_us"] = spin_sum / double(spin.size()) * us;
    state.counters["spin_p99_us"] = percentile(spin, 0.99) * us;
    state.counters["spin_max_us"] = percentile(spin, 1.0) * us;
}

void BM_KeymapDownAllActions(benchmark::State& state)
{
    host_keymap_load(nullptr);
    u8 keys[512] = {};
    keys[43] = 1; // Tab: the turbo action is held
    for (auto _ : state) {
        int held = 0;
        for (int a = 0; a < HOST_KEYMAP_ACTIONS; a++)
            held += host_keymap_down(a, keys, 0);
        benchmark::DoNotOptimize(held);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_FramePacerWait, hz59_94, 59.94)->Iterations(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FramePacerWait, hz60, 60.0)->Iterations(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FramePacerWait, hz50, 50.0)->Iterations(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeymapDownAllActions);
