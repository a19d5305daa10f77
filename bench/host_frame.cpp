// The host frame's cost per guest frame with the software renderer: the whole vblank hook in
// a window on SDL's dummy video driver with wall-clock pacing off, and the presentation step
// alone, so that the frame's own cost (events, pads, rumble, loads, audio, gates) is the
// difference; and the headless hook, which stops before events, presentation and pacing.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_display.h"
#include "host/frame/host_frame.h"
#include "host/host_settings.h"
#include "host/present/present.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"

namespace {

bool setup(void)
{
    static bool ok = false, tried = false;
    if (!tried) {
        tried = true;
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ok = plat_sdl_video_init() && plat_sdl_input_init();
        if (ok)
            sdl_window = plat_sdl_window_create("bench", 640, 480, PLAT_SDL_WINDOW_HIDDEN);
        ok = ok && sdl_window && ensure_sw_sdl_present() == 0;
        gr_set_backend(0);
        gpu_init();
        bench_draw_test_display();
    }
    g_frame_period_ms = 0; // no wall-clock pacing
    return ok;
}

void BM_HostFrameWindowed(benchmark::State& state)
{
    if (!setup()) {
        state.SkipWithError("no SDL window");
        return;
    }
    g_headless = false;
    for (auto _ : state)
        sdl_vblank_present();
    state.SetLabel("hook with presentation, no pacing");
}

void BM_HostFramePresentOnly(benchmark::State& state)
{
    if (!setup()) {
        state.SkipWithError("no SDL window");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(host_present_frame());
    state.SetLabel("presentation step alone");
}

void BM_HostFrameHeadless(benchmark::State& state)
{
    setup();
    g_headless = true;
    for (auto _ : state)
        sdl_vblank_present();
    g_headless = false;
    state.SetLabel("headless hook");
}

} // namespace

BENCHMARK(BM_HostFrameWindowed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostFramePresentOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostFrameHeadless)->Unit(benchmark::kMicrosecond);
