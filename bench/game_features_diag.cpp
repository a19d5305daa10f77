// The recording writer: the producer's offer of a native-input row (one slot copy, the cost the
// pad-read filter pays per read while recording) and the worker's rows per second, from a
// full ring to the files closed (formatting, FNV-1a over the 555-byte sample, writing). And the
// whole pad-read filter while recording, on a reset machine whose routine at the game's
// address returns at once: the guest call, the row values, the 327-byte sample, the offer and
// the two OSD lines, with the allocations it makes counted (a counting operator new).
#include <benchmark/benchmark.h>

// The counting operator new below pairs with free, which GCC cannot see through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "game/features/diag/velk_diag_plugin.h"
#include "game/features/diag/velk_diag_state.h"
#include "game/features/diag/velk_diag_writer.h"
#include "game/features/velk_diagnostics.h"
#include "mods/runtime/mod_memory.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/psx_machine.h"
#include "tests/support/files.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
} // namespace

void* operator new(size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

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

namespace {

void BM_PadReadFilterWhileRecording(benchmark::State& state) {
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero"); // an all-zero BIOS image
    psx_mod_write_word(velk_diagnostic::k_pad_read, 0x03E00008u);     // jr $ra
    psx_mod_write_word(velk_diagnostic::k_pad_read + 4, 0x24020005u); // li $v0, 5
    ScratchDir dir;
    velk_diagnostics_set_application_directory_for_tests(dir.path().string());
    velk_diagnostics_reset();
    cpu.gpr[31] = 0x80010000u;
    velk_diagnostic::inputs(&cpu, velk_diagnostic::k_pad_read); // opens the segment
    g_allocations = 0;
    g_counting = true;
    // The game reads the pads once a frame, so the worker always keeps up; here it is let
    // catch up (untimed) before the ring could fill.
    velk_diagnostic::Writer<4096>& w = velk_diagnostic::state().recording;
    uint32_t n = 0;
    for (auto _ : state) {
        if (++n % 2048 == 0) {
            state.PauseTiming();
            while (w.queued() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(velk_diagnostic::inputs(&cpu, velk_diagnostic::k_pad_read));
    }
    g_counting = false;
    state.counters["allocations"] = double(g_allocations.load());
    state.counters["recording"] = velk_diagnostic::state().recording.is_running() &&
                                          velk_diagnostic::state().recording.error_code() == 0
                                      ? 1
                                      : 0;
    velk_diagnostics_reset();
    velk_diagnostics_set_application_directory_for_tests("");
}
BENCHMARK(BM_PadReadFilterWhileRecording)->Unit(benchmark::kNanosecond);

} // namespace
