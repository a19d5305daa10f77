// The OpenGL renderer's VRAM paths on Mesa's llvmpipe under the test Xvfb (run with
// LP_NUM_THREADS=0 for one core): the 15-bit to RGBA8 conversion, a whole-VRAM upload
// (conversion, both texture uploads and the two stencil passes) beside one plain texture
// upload of the same bytes, the pack and read of a 320 x 240 rectangle at scales 1 and 4, the
// CPU cost of one primitive from its slot to the batch (no flush), and one recorded frame (its
// draw calls, and its time beside the software renderer's at scales 1 and 4).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_internal.h"
#include "runtime/gpu/sw/sw_renderer.h"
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

const u16 k_page4 = 5; // 4-bit page at x 320
const u16 k_clut_x = 0, k_clut_y = 480;

enum PrimKind { UNTEXTURED, TEXTURED, SPRITE };

// Keeps the bench's primitives off the texture page, so no pack or flush is needed.
void prim_at(const GpuBackend& b, int kind, int i)
{
    const int x = (i * 53) % 280, y = (i * 29) % 220;
    if (kind == UNTEXTURED)
        b.draw_gouraud_triangle(x, y, 0x001F, x + 12, y + 3, 0x03E0, x + 2, y + 12, 0x7C00);
    else if (kind == TEXTURED)
        b.draw_textured_triangle(x, y, 0, 0, x + 12, y + 3, 12, 0, x + 2, y + 12, 0, 12, k_clut_x, k_clut_y, k_page4);
    else
        b.draw_textured_rect(x, y, 16, 16, 16, 16, k_clut_x, k_clut_y, k_page4);
}

void BM_SlotToBatch(benchmark::State& state)
{
    if (!renderer_at(1)) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    const GpuBackend& b = *gl_backend_get();
    b.set_draw_area(0, 0, 319, 239);
    b.set_color_modulation(128, 128, 128, 0);
    b.set_semi_transparency(0, 0);
    b.set_mask_bits(0, 0);
    const int kind = int(state.range(0));
    int i = 0;
    for (auto _ : state) {
        prim_at(b, kind, i++);
        if (i % 1000 == 0) { // the batches stay below their capacity
            state.PauseTiming();
            flush_flat_batch_impl();
            flush_tex_batch_impl();
            glFinish();
            state.ResumeTiming();
        }
    }
    flush_flat_batch_impl();
    flush_tex_batch_impl();
}
// A fixed count: every thousandth primitive the (untimed) flush draws on llvmpipe, which
// would otherwise dominate the run.
BENCHMARK(BM_SlotToBatch)
    ->Arg(UNTEXTURED)
    ->Arg(TEXTURED)
    ->Arg(SPRITE)
    ->ArgName("kind")
    ->Iterations(200000)
    ->Unit(benchmark::kNanosecond);

// One frame of a busy game: 3,000 small textured triangles and 300 sprites over a 320 x 240
// picture, every tenth one semi-transparent, every fourth of those subtractive (mode 2).
void draw_frame(const GpuBackend& b)
{
    for (int t = 0; t < 3300; t++) {
        const bool semi = t % 10 == 0;
        b.set_semi_transparency(semi, semi && t % 40 == 0 ? 2 : 1);
        prim_at(b, t < 3000 ? TEXTURED : SPRITE, t);
    }
    b.set_semi_transparency(0, 0);
}

void BM_FrameOpenGL(benchmark::State& state)
{
    if (!renderer_at(int(state.range(0)))) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    const GpuBackend& b = *gl_backend_get();
    b.set_draw_area(0, 0, 319, 239);
    b.set_color_modulation(128, 128, 128, 0);
    u64 calls = 0;
    for (auto _ : state) {
        const u64 before = s_draw_calls;
        draw_frame(b);
        flush_flat_batch_impl();
        flush_tex_batch_impl();
        glFinish();
        calls = s_draw_calls - before;
    }
    state.counters["draw_calls"] = double(calls);
}
BENCHMARK(BM_FrameOpenGL)->Arg(1)->Arg(4)->ArgName("scale")->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_FrameSoftware(benchmark::State& state)
{
    sw_renderer_init(s_bench_vram.data());
    sw_renderer_set_scale(int(state.range(0)));
    SW_BACKEND.set_draw_area(0, 0, 319, 239);
    SW_BACKEND.set_color_modulation(128, 128, 128, 0);
    for (auto _ : state)
        draw_frame(SW_BACKEND);
    sw_renderer_set_scale(1);
}
BENCHMARK(BM_FrameSoftware)->Arg(1)->Arg(4)->ArgName("scale")->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
