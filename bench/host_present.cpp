// The software present's costs: building the CPU picture of a 320 x 240 display (pixel by
// pixel at scale 1, the high-resolution read-out at scale 4) and uploading it into the
// streaming texture, without SDL's present; and 60 FPS smoothing of a 640 x 480 picture in
// its three cases (a new frame, a repeat, a blend). Runs on SDL's dummy video driver unless
// SDL_VIDEODRIVER says otherwise.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/bench_display.h"
#include "host/host_settings.h"
#include "host/present/present.h"
#include "host/present/present_stage.h"
#include "platform/sdl/plat_sdl.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"

namespace {

// A drawn 320 x 240 15-bit display at scale s, and the present path on a window.
bool setup(int scale)
{
    static bool video = false;
    if (!video) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        video = plat_sdl_video_init();
        if (video)
            sdl_window = plat_sdl_window_create("bench", 640 * 4, 480 * 4, PLAT_SDL_WINDOW_HIDDEN);
    }
    gr_set_backend(0);
    gpu_init();
    gr_set_scale(scale);
    bench_draw_test_display();
    g_video_scale = scale;
    return sdl_window && ensure_sw_sdl_present() == 0;
}

// The display's picture size at scale s, with the CPU picture and the texture made for it.
bool picture_setup(benchmark::State& state, int scale, GpuDisplayInfo* info)
{
    if (!setup(scale)) {
        state.SkipWithError("no SDL window");
        return false;
    }
    gpu_get_display_info(info);
    ensure_sdl_pixel_buf_capacity(u64(scale) * u64(scale) * 320 * 240);
    ensure_sdl_present_texture(info->width * scale, info->height * scale);
    return true;
}

void BM_SoftwarePresentPicture(benchmark::State& state)
{
    const int scale = int(state.range(0));
    GpuDisplayInfo info;
    if (!picture_setup(state, scale, &info))
        return;
    for (auto _ : state) {
        present_read_display(&info, sdl_pixel_buf, scale);
        benchmark::DoNotOptimize(sdl_pixel_buf[0]);
    }
    state.SetLabel("picture");
}

void BM_SoftwarePresentUpload(benchmark::State& state)
{
    const int scale = int(state.range(0));
    GpuDisplayInfo info;
    if (!picture_setup(state, scale, &info))
        return;
    present_read_display(&info, sdl_pixel_buf, scale);
    for (auto _ : state)
        present_upload_picture(info.width * scale, info.height * scale);
    state.SetLabel("texture upload");
}

// 0: every frame new (the copy), 1: a repeat (hash and compare), 2: A, A, B, B (a blend every
// other frame; the time is per frame).
void BM_Smooth60(benchmark::State& state)
{
    constexpr int w = 640, h = 480;
    const int mode = int(state.range(0));
    std::vector<u32> a(w * h), b(w * h), px(w * h);
    for (int i = 0; i < w * h; i++) {
        a[size_t(i)] = 0xFF000000u | u32(i * 2654435761u >> 8);
        b[size_t(i)] = a[size_t(i)] + 0x010101u;
    }
    g_smooth_60fps = 1;
    smooth_60_reset();
    u64 n = 0;
    for (auto _ : state) {
        const std::vector<u32>& src = mode == 1 ? a : mode == 0 ? (n & 1 ? a : b) : ((n >> 1) & 1 ? a : b);
        state.PauseTiming();
        px = src;
        state.ResumeTiming();
        smooth_60_present(px.data(), w, h, 1);
        n++;
    }
    g_smooth_60fps = 0;
}

} // namespace

BENCHMARK(BM_SoftwarePresentPicture)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwarePresentUpload)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Smooth60)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
