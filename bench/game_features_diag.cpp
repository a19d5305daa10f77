// The recording writer: the producer's offer of a native-input row (one slot copy, the cost the
// pad-read filter pays per read while recording) and the worker's rows per second, from a
// full ring to the files closed (formatting, FNV-1a over the 555-byte sample, writing).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "game/features/diag/velk_diag_writer.h"
#include "tests/support/files.h"

namespace {

namespace vd = velk_diagnostic;
constexpr int k_rows = 4000;

std::unique_ptr<vd::Entry> row() {
    auto e = std::make_unique<vd::Entry>();
    for (int k = 0; k < 17; ++k) e->values[k] = 1000000 + k * 12345;
    for (uint32_t j = 0; j < vd::k_sample_bytes; ++j) e->sample[j] = uint8_t(j * 13);
    e->sample_length = 555;
    e->kind = vd::native_input;
    return e;
}

// Each iteration: a segment opened with its worker held, k_rows offers, the ring drained and
// closed; timed is the part the benchmark names.
template <bool time_offers>
void segments(benchmark::State& state) {
    ScratchDir dir;
    const auto e = row();
    vd::Writer<4096> w;
    for (auto _ : state) {
        state.PauseTiming();
        w.open((dir / "inputs.csv").string(), "h\n", (dir / "modes.csv").string());
        w.hold_worker(true);
        if (time_offers) state.ResumeTiming();
        for (int i = 0; i < k_rows; ++i) benchmark::DoNotOptimize(w.offer(*e));
        if (time_offers) state.PauseTiming();
        if (!time_offers) state.ResumeTiming();
        w.hold_worker(false);
        w.close();
        if (time_offers) state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * k_rows);
}

void BM_OfferNativeRow(benchmark::State& state) {
    segments<true>(state);
}
BENCHMARK(BM_OfferNativeRow)->Unit(benchmark::kMicrosecond);

void BM_WriterRowsPerSecond(benchmark::State& state) {
    segments<false>(state);
}
BENCHMARK(BM_WriterRowsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
