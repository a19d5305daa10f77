// The OpenGL renderer's VRAM paths on Mesa's llvmpipe under the test Xvfb (run with
// LP_NUM_THREADS=0 for one core): the 15-bit to RGBA8 conversion, a whole-VRAM upload
// (conversion, both texture uploads and the two stencil passes) beside one plain texture
// upload of the same bytes, and the pack and read of a 320 x 240 rectangle at scales 1 and 4.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_internal.h"
#include "tests/support/xvfb_display.h"

namespace {

std::vector<u16> s_bench_vram(1024 * 512);
SDL_Window* s_bench_window;

// A ready renderer at the scale (kept between benchmarks of the same scale).
bool renderer_at(int scale)
{
    if (s_raster_ok && s_hr_scale == scale)
        return true;
    if (!s_bench_window) {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::string error;
        if (xvfb_display(&error).empty() || !plat_sdl_video_init()) {
            std::fprintf(stderr, "no display: %s\n", error.c_str());
            return false;
        }
        plat_sdl_gl_request_context(3, 3, PLAT_SDL_GL_CORE);
        plat_sdl_gl_request_framebuffer(1, 8);
        s_bench_window = plat_sdl_window_create("bench", 64, 64, PLAT_SDL_WINDOW_HIDDEN | PLAT_SDL_WINDOW_OPENGL);
        for (size_t i = 0; i < s_bench_vram.size(); i++)
            s_bench_vram[i] = u16(i * 2654435761u >> 16);
        glb_init(s_bench_vram.data());
    }
    gl_renderer_shutdown();
    glb_set_scale(scale);
    return s_bench_window && gl_renderer_init_context(s_bench_window) && s_hr_scale == scale;
}

void BM_ConvertRgba8(benchmark::State& state)
{
    std::vector<u16> src(s_bench_vram);
    std::vector<u8> out(1024 * 512 * 4);
    for (auto _ : state) {
        gl_convert_rgba8(src.data(), 1024, 1024, 512, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 512);
}
BENCHMARK(BM_ConvertRgba8);

void BM_FullVramUpload(benchmark::State& state)
{
    if (!renderer_at(1)) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    u64 before[6], after[6];
    gl_renderer_runtime_diag(before);
    for (auto _ : state) {
        up_add(0, 0, 1023, 511);
        flush_cpu_upload();
        glFinish();
    }
    // With PSX_RUNTIME_PERF_DIAG set: where the time goes (ms per upload).
    gl_renderer_runtime_diag(after);
    const double n = double(after[0] - before[0]);
    if (n > 0) {
        state.counters["convert_ms"] = double(after[3] - before[3]) / n / 1e6;
        state.counters["texture_ms"] = double(after[4] - before[4]) / n / 1e6;
        state.counters["blit_ms"] = double(after[5] - before[5]) / n / 1e6;
    }
}
BENCHMARK(BM_FullVramUpload)->Unit(benchmark::kMillisecond);

void BM_PlainTextureUpload(benchmark::State& state)
{
    if (!renderer_at(1)) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    std::vector<u8> rgba(1024 * 512 * 4);
    gl_convert_rgba8(s_bench_vram.data(), 1024, 1024, 512, rgba.data());
    for (auto _ : state) {
        glBindTexture(GL_TEXTURE_2D, s_up_tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
    }
}
BENCHMARK(BM_PlainTextureUpload)->Unit(benchmark::kMillisecond);

void BM_PackAndRead320x240(benchmark::State& state)
{
    if (!renderer_at(int(state.range(0)))) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    std::vector<u16> out(320 * 240);
    gl_renderer_flush_cpu_uploads();
    for (auto _ : state) {
        gl_renderer_fbo_peek(0, 0, 320, 240, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PackAndRead320x240)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace
