// The Vulkan renderer's VRAM paths on Mesa's lavapipe under the test Xvfb (run with
// LP_NUM_THREADS=0 for one core, VK_ICD_FILENAMES naming lavapipe's ICD file, no validation
// layer): a whole-VRAM upload (conversion, both copies and the two blit passes, submitted and
// waited for), a pack of all of VRAM into the raw mirror, and the whole read-back a VRAM read
// makes after GPU drawing (pack, copy out, synchronisation, copy over the CPU copy), at scales
// 1 and 4, in wall time (lavapipe runs the work on its queue thread). bench/render_gl.cpp
// measures the OpenGL renderer's upload and reads beside them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/plat_sdl.h"
#include "render/vulkan/vk_internal.h"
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
        s_bench_window = plat_sdl_window_create("bench", 64, 64, PLAT_SDL_WINDOW_HIDDEN | PLAT_SDL_WINDOW_VULKAN);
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

} // namespace
