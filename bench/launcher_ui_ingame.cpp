// The in-game post-processes and the software menu: the frame blend and the flash guard per
// pixel at 1920 x 1080 and 2560 x 1440 (the guard both passing a steady picture and limiting
// flashes while its hold runs), and one open menu drawn into a 1280 x 960 buffer.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "launcher/ui/ingame/flash_guard.h"
#include "launcher/ui/ingame/frame_blend.h"
#include "launcher/ui/ingame/runtime_ui.h"

namespace {

// The fixed seed gives the same pixels on every run, so timings stay comparable. Every byte is
// random, including the top one.
std::vector<uint32_t> noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(n);
    for (uint32_t& p : v)
        p = rng();
    return v;
}

// The counter holds the pixels of one iteration. The library multiplies it by the iterations,
// divides by the measured time and inverts the result, giving seconds per pixel: at 1920 x 1080,
// 2,073,600 pixels in 2 ms show as about 0.96 ns.
void per_pixel(benchmark::State& state, int w, int h)
{
    state.counters["s_per_pixel"] = benchmark::Counter(double(w) * h, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}

void BM_FrameBlend(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<uint32_t> a = noise(size_t(w) * h, 1), b = noise(size_t(w) * h, 2);
    std::vector<uint32_t> frame = a;
    SkiffFrameBlend* blend = skiff_frame_blend_create();
    // The first call on a new blend is made here, outside the loop, so its cost stays out of the
    // figure. The last argument is the row length in bytes, 7,680 for a width of 1920.
    skiff_frame_blend_apply(blend, frame.data(), w, h, 4 * w);
    for (auto _ : state) {
        benchmark::DoNotOptimize(skiff_frame_blend_apply(blend, frame.data(), w, h, 4 * w));
        benchmark::ClobberMemory();
    }
    skiff_frame_blend_destroy(blend);
    per_pixel(state, w, h);
}
BENCHMARK(BM_FrameBlend)->Args({1920, 1080})->Args({2560, 1440})->Unit(benchmark::kMicrosecond);

// range(2): 0 a steady picture (every frame stored), 1 black and white in turn (limited).
void BM_FlashGuard(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const bool flashing = state.range(2) != 0;
    std::vector<uint32_t> black(size_t(w) * h, 0xFF000000u), white(size_t(w) * h, 0xFFFFFFFFu);
    const std::vector<uint32_t> steady = noise(size_t(w) * h, 3);
    std::vector<uint32_t> frame = steady;
    SkiffFlashGuard* guard = skiff_flash_guard_create();
    uint64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The guard gets a writable buffer, so the input is copied in afresh, untimed, before each
        // call. When flashing, n = 0 picks black, n = 1 white, and so on.
        frame = flashing ? (n++ & 1 ? white : black) : steady;
        state.ResumeTiming();
        benchmark::DoNotOptimize(skiff_flash_guard_apply(guard, frame.data(), w, h, 4 * w));
    }
    SkiffFlashGuardStats stats;
    skiff_flash_guard_get_stats(guard, &stats);
    // The share of this guard's frames that were limited, from 0 to 1; a count of zero frames
    // divides by 1 instead. The stats must be read before the guard is destroyed.
    state.counters["limited"] = double(stats.limited) / double(stats.frames ? stats.frames : 1);
    skiff_flash_guard_destroy(guard);
    per_pixel(state, w, h);
}
BENCHMARK(BM_FlashGuard)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({2560, 1440, 0})
    ->Args({2560, 1440, 1})
    ->Unit(benchmark::kMicrosecond);

// Answers each query with the item's own minimum, so the menu needs no settings behind it.
bool get_value(void*, const SkiffRuntimeUiItem* it, int32_t* out)
{
    *out = it->min;
    return true;
}

void BM_SoftwareMenu1280x960(benchmark::State& state)
{
    SkiffRuntimeUiStandardDesc sd{};
    // Sets bits 0 to 21, which is 0x3FFFFF.
    sd.features = (1u << 22) - 1;
    sd.view_mode_options = 6;
    sd.base.get_value = get_value;
    sd.base.subtitle = "Disc 1";
    SkiffRuntimeUi* ui = skiff_runtime_ui_create_standard(&sd);
    skiff_runtime_ui_open(ui);
    skiff_runtime_ui_enter_section(ui, 0);
    skiff_runtime_ui_set_toast(ui, "Saved state", "Slot 1");
    const int w = 1280, h = 960;
    const std::vector<uint32_t> game = noise(size_t(w) * h, 4);
    std::vector<uint32_t> frame = game;
    for (auto _ : state) {
        state.PauseTiming();
        frame = game;
        // Set again before each render, so that every iteration starts from the same count as well
        // as the same background.
        ui->status_frames = 90;
        state.ResumeTiming();
        skiff_runtime_ui_render_argb8888(ui, frame.data(), w, h, 4 * w);
        benchmark::ClobberMemory();
    }
    skiff_runtime_ui_destroy(ui);
}
BENCHMARK(BM_SoftwareMenu1280x960)->Unit(benchmark::kMicrosecond);

} // namespace
