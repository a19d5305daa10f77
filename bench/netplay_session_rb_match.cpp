// Sync held by two rollback peers under 5 % loss and 100 ms of delay jitter: one two-minute
// match of two corvane processes between network namespaces (netplay_play.py's rollback_bench
// case; root, nftables and wirefilter), reported per peer as presented frames per second,
// episodes per minute, replayed ticks per second and the longest admission stall. One run of
// the whole match, so a single iteration; its figures are the counters. By hand only:
// bench_netplay_session_rb_match [--benchmark_filter=...]; CORVANE_RB_BENCH_SECONDS changes the
// length.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/netplay_figures.h"

namespace {

double bench_seconds()
{
    const char* text = std::getenv("CORVANE_RB_BENCH_SECONDS");
    const double s = text ? std::atof(text) : 0;
    return s > 0 ? s : 120;
}

void BM_RollbackMatchUnderLossAndJitter(benchmark::State& state)
{
    const double seconds = bench_seconds();
    const std::string work = std::string(CORVANE_BINARY_DIR) + "/bench_netplay_session_rb_match";
    const std::string guest = CORVANE_GUEST_DIR;
    const std::vector<std::string> argv = {CORVANE_PYTHON,
                                           std::string(CORVANE_SOURCE_DIR) + "/tests/host/startup/netplay_play.py",
                                           CORVANE_PROGRAM,
                                           CORVANE_BIOS,
                                           guest + "/netplay_pads_3min.exe",
                                           guest + "/guest_native_netplay_pads_3min",
                                           work,
                                           "rollback_bench",
                                           "10500",
                                           std::to_string(seconds)};
    run_match_harness(state, argv, seconds);
}
BENCHMARK(BM_RollbackMatchUnderLossAndJitter)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
