// A match on a shaped link, per mode: two corvane processes on the demo disc between network
// namespaces, 50 +/- 50 ms each way and 5 % (delay-sync also 10 %) of the UDP into each side
// dropped, for ten minutes and then one side killed (the harness tests/host/startup/
// netplay_link.py with all its checks; root, nftables and wirefilter). Reported per peer:
// frames per second, episodes per minute, aborted episodes in per cent, replayed ticks per
// second and the longest admission stall (the session's own, and the longest the diagnostics
// lines show the tick standing still). One run of the whole match, so a single iteration. By
// hand only: bench_netplay_session_link [--benchmark_filter=...]; CORVANE_LINK_BENCH_SECONDS
// changes the length.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/netplay_figures.h"

namespace {

double bench_seconds()
{
    const char* text = std::getenv("CORVANE_LINK_BENCH_SECONDS");
    const double s = text ? std::atof(text) : 0;
    return s > 0 ? s : 600;
}

void run_link(benchmark::State& state, const char* mode, int loss)
{
    const double seconds = bench_seconds();
    const std::string work =
        std::string(CORVANE_BINARY_DIR) + "/bench_netplay_session_link_" + mode + "_" + std::to_string(loss);
    const std::vector<std::string> argv = {CORVANE_PYTHON,
                                           std::string(CORVANE_SOURCE_DIR) + "/tests/host/startup/netplay_link.py",
                                           CORVANE_PROGRAM,
                                           CORVANE_DEMO_DISC,
                                           work,
                                           mode,
                                           std::to_string(loss),
                                           std::to_string(seconds)};
    run_match_harness(state, argv, seconds);
}

void BM_DelaySyncLink(benchmark::State& state) { run_link(state, "delay", int(state.range(0))); }
BENCHMARK(BM_DelaySyncLink)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RollbackLink(benchmark::State& state) { run_link(state, "rollback", 5); }
BENCHMARK(BM_RollbackLink)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
