// The Vulkan renderer's VRAM paths on Mesa's lavapipe under the test Xvfb (run with
// LP_NUM_THREADS=0 for one core, VK_ICD_FILENAMES naming lavapipe's ICD file, no validation
// layer): a whole-VRAM upload (conversion, both copies and the two blit passes, submitted and
// waited for), a pack of all of VRAM into the raw mirror, and the whole read-back a VRAM read
// makes after GPU drawing (pack, copy out, synchronisation, copy over the CPU copy), at scales
// 1 and 4, in wall time (lavapipe runs the work on its queue thread). bench/render_gl.cpp
// measures the OpenGL renderer's upload and reads beside them. The busy frame
// (bench_busy_frame.h) through the table and presented into a hidden 1920 x 1080 window:
// batches and work submissions per frame, the emulation thread's time (the CPU column: the
// slots, the batches' recording and the present's) and the wall time per present, at scales 1
// and 4; bench_render_gl's BM_FrameSoftware draws the same frame in software.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_busy_frame.h"
#include "platform/sdl/plat_sdl.h"
#include "render/vulkan/vk_internal.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/gpu/gpu_upload.h"
#include "tests/support/xvfb_display.h"

namespace {

std::vector<u16> s_bench_vram(1024 * 512);
SDL_Window* s_bench_window;

// A ready renderer at the scale (kept between benchmarks of the same scale).
bool renderer_at(int scale)
{
    if (s_ready && s_scale == scale)
        return true;
    if (!s_bench_window) {
        if (!std::getenv("VK_ICD_FILENAMES"))
            setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
        std::string error;
        if (xvfb_display(&error).empty() || !plat_sdl_video_init()) {
            std::fprintf(stderr, "no display: %s\n", error.c_str());
            return false;
        }
        s_bench_window = plat_sdl_window_create("bench", 1920, 1080, PLAT_SDL_WINDOW_HIDDEN | PLAT_SDL_WINDOW_VULKAN);
        for (size_t i = 0; i < s_bench_vram.size(); i++)
            s_bench_vram[i] = u16(i * 2654435761u >> 16);
        vk_bind_cpu_vram(s_bench_vram.data());
    }
    vk_core_shutdown();
    s_scale = scale;
    return s_bench_window && vk_core_init_context(s_bench_window);
}

// The renderer at the benchmark's scale with nothing pending, or the benchmark skipped.
bool ready_at(benchmark::State& state)
{
    if (!renderer_at(int(state.range(0)))) {
        state.SkipWithError("no Vulkan renderer");
        return false;
    }
    vk_gpu_sync_internal();
    return true;
}

void BM_VkFullVramUpload(benchmark::State& state)
{
    if (!ready_at(state))
        return;
    for (auto _ : state) {
        vk_up_add(0, 0, 1023, 511);
        vk_flush_cpu_upload();
        vk_gpu_sync_internal();
    }
}
BENCHMARK(BM_VkFullVramUpload)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_VkPackWholeVram(benchmark::State& state)
{
    if (!ready_at(state))
        return;
    for (auto _ : state) {
        gpu_box_add(s_pack_rect, 0, 0, 1023, 511);
        vk_pack_flush();
        vk_gpu_sync_internal();
    }
}
BENCHMARK(BM_VkPackWholeVram)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_VkReadBackWholeVram(benchmark::State& state)
{
    if (!ready_at(state))
        return;
    for (auto _ : state) {
        s_gpu_newer = 1; // as GPU drawing leaves it
        vk_ensure_cpu();
        benchmark::DoNotOptimize(s_bench_vram.data());
    }
}
BENCHMARK(BM_VkReadBackWholeVram)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// The frame through the table, then its present: what the emulation thread spends on it.
void BM_VkFrame(benchmark::State& state)
{
    if (!ready_at(state))
        return;
    s_present_mode_req = 0;
    const GpuBackend& b = *vk_backend_get();
    b.set_draw_area(0, 0, 319, 239);
    b.set_color_modulation(128, 128, 128, 0);
    vk_renderer_present_vram(0, 0, 320, 240, 0, 0); // the present pass built once
    VkPerfRecord frame = {};
    for (auto _ : state) {
        s_perf_cur = {};
        bench_frame::draw_frame(b);
        const VkPerfRecord drawn = s_perf_cur;
        vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
        frame = s_perf_ring[(s_perf_head - 1) % VK_PERF_RING];
        frame.geo = drawn.geo;
        frame.tex = drawn.tex;
    }
    state.counters["batches"] = double(frame.geo + frame.tex);
    state.counters["batch_target"] = double(bench_frame::k_semi_prims + bench_frame::k_state_changes + 2);
    state.counters["submits"] = double(frame.submit);
    state.counters["syncs"] = double(frame.sync);
}
BENCHMARK(BM_VkFrame)->Arg(1)->Arg(4)->ArgName("scale")->Iterations(20)->Unit(benchmark::kMillisecond);

// The present alone, after the frame's work was waited for: wall time per present.
void BM_VkPresent(benchmark::State& state)
{
    if (!ready_at(state))
        return;
    s_present_mode_req = 0;
    const GpuBackend& b = *vk_backend_get();
    b.set_draw_area(0, 0, 319, 239);
    for (auto _ : state) {
        state.PauseTiming();
        bench_frame::draw_frame(b);
        vk_flush_cpu_upload();
        flush_tex_batch();
        flush_geometry();
        vk_gpu_sync_internal();
        state.ResumeTiming();
        vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
    }
}
BENCHMARK(BM_VkPresent)->Arg(1)->Arg(4)->ArgName("scale")->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
