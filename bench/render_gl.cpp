// The OpenGL renderer's VRAM paths on Mesa's llvmpipe under the test Xvfb (run with
// LP_NUM_THREADS=0 for one core): a whole-VRAM upload
// (conversion, both texture uploads and the two stencil passes) beside one plain texture
// upload of the same bytes, the pack and read of a 320 x 240 rectangle and of all of VRAM at
// scales 1 and 4, the
// CPU cost of one primitive from its slot to the batch (no flush), one recorded frame (its
// draw calls, and its time beside the software renderer's at scales 1 and 4), and presents of
// a scale-4 surface into a 1920 x 1080 window beside one framebuffer blit, a skipped present
// and the deadline error of temporal blending; the same frame recorded for the render
// thread (the emulation thread's time); the stencil rebuild of a 426-wide surface at 4x; a
// dynamic-resolution step 4 -> 2 and 2 -> 4 with a 320 x 240 display beside one blit of the
// whole scale-4 surface. Frame generation: one generated frame of that frame (geometry replay
// at phase 0.5, composed into the window, no swap) beside the frame's own drawing at scale 1, and
// its replay with none, one object's or all of its triangles moved
// (bench_render_gl --benchmark_filter=FrameGen). Render passes: the begin and discarding
// restore of one pass over 320 x 240 at scales 1 and 4, its backups taken again or reused
// (--benchmark_filter=PassBeginRestore).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_busy_frame.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_dynres.h"
#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_pass.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_upload.h"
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
    std::vector<u32> rgba(1024 * 512);
    gpu_convert_rgba8(s_bench_vram.data(), 1024, 1024, 512, rgba.data());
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

// The same for all of VRAM (beside the Vulkan renderer's whole read-back in
// bench/render_vulkan.cpp).
void BM_PackAndReadWholeVram(benchmark::State& state)
{
    if (!renderer_at(int(state.range(0)))) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    std::vector<u16> out(1024 * 512);
    gl_renderer_flush_cpu_uploads();
    for (auto _ : state) {
        gl_renderer_fbo_peek(0, 0, 1024, 512, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PackAndReadWholeVram)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

using namespace bench_frame;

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

void BM_FrameOpenGL(benchmark::State& state)
{
    if (!renderer_at(int(state.range(0)))) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    const GpuBackend& b = *gl_backend_get();
    b.set_draw_area(0, 0, 319, 239);
    b.set_color_modulation(128, 128, 128, 0);
    u64 calls = 0, diag0[9], diag1[9];
    gl_renderer_batch_diag(diag0);
    for (auto _ : state) {
        const u64 before = s_draw_calls;
        draw_frame(b);
        flush_flat_batch_impl();
        flush_tex_batch_impl();
        glFinish();
        calls = s_draw_calls - before;
    }
    gl_renderer_batch_diag(diag1);
    const double frames = double(state.iterations());
    // The target: every mode-2 primitive, every blending change and the two batches' last flushes.
    constexpr FrameCensus census = frame_census();
    state.counters["draw_calls"] = double(calls);
    state.counters["draw_target"] = double(census.mode2 + census.changes + 2);
    state.counters["mode2_prims"] = double(census.mode2);
    state.counters["tex_flushes"] = double(diag1[0] - diag0[0]) / frames;
    state.counters["alone_splits"] = double(diag1[1] - diag0[1]) / frames; // flushes before an alone-drawn one
}
BENCHMARK(BM_FrameOpenGL)->Arg(1)->Arg(4)->ArgName("scale")->Iterations(10)->Unit(benchmark::kMillisecond);

// The same frame recorded for the render thread (scale 1): the emulation thread's CPU time
// per frame, recording and the frame end, beside BM_FrameOpenGL/scale:1 drawing directly.
void BM_FrameRecorded(benchmark::State& state)
{
    if (!renderer_at(1)) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    gr_set_backend(1);
    if (!gl_renderer_render_thread_start(2)) {
        gr_set_backend(0);
        state.SkipWithError("the render thread did not start");
        return;
    }
    const GpuBackend& b = *gl_backend_get();
    b.set_draw_area(0, 0, 319, 239);
    b.set_color_modulation(128, 128, 128, 0);
    for (auto _ : state) {
        draw_frame(b);
        gl_renderer_render_thread_frame_boundary();
    }
    gl_renderer_render_thread_stop();
    gr_set_backend(0);
}
BENCHMARK(BM_FrameRecorded)->Iterations(10)->Unit(benchmark::kMillisecond);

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

// ---- Presentation (a scale-4 surface into a 1920 x 1080 window) ---------------------------

// The renderer at scale 4 with the window at 1920 x 1080 and a picture on the surface.
bool present_ready(void)
{
    if (!renderer_at(4))
        return false;
    int w = 0, h = 0;
    plat_sdl_gl_drawable_size(s_bench_window, &w, &h);
    if (w != 1920 || h != 1080) {
        plat_sdl_window_set_size(s_bench_window, 1920, 1080);
        plat_sdl_window_sync(s_bench_window);
    }
    flush_cpu_upload();
    return true;
}

// One present as the baseline: a linear framebuffer blit of 320 x 240 VRAM pixels into the
// fitted 1440 x 1080 picture, then the swap.
void BM_PresentBlitBaseline(benchmark::State& state)
{
    if (!present_ready()) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    for (auto _ : state) {
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        p_glBlitFramebuffer(0, 0, 1280, 960, 240, 0, 1680, 1080, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        plat_sdl_gl_swap_window(s_bench_window);
        glFinish();
    }
}
BENCHMARK(BM_PresentBlitBaseline)->Unit(benchmark::kMillisecond);

// The VRAM presenter, never skipped: 0 nearest and 1 bilinear (320 x 240, no area resolve),
// 2 area resolve (the whole 1024 x 512 surface), 3 bilinear with post anti-aliasing.
void BM_PresentVram(benchmark::State& state)
{
    if (!present_ready()) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    const int kind = int(state.range(0));
    gl_renderer_set_post_aa(kind == 3 ? 1 : 0);
    const int w = kind == 2 ? 1024 : 320, h = kind == 2 ? 512 : 240;
    for (auto _ : state) {
        s_force_present_remaining = 1;
        gl_renderer_present_vram(0, 0, w, h, kind != 0, 0);
        glFinish();
    }
    gl_renderer_set_post_aa(0);
}
BENCHMARK(BM_PresentVram)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// A present of what is on screen already: skipped without a GL draw or a swap.
void BM_PresentSkipped(benchmark::State& state)
{
    if (!present_ready()) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    s_force_present_remaining = 0;
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_renderer_present_probe_reset();
    const u64 draws = s_draw_calls, swaps = s_swaps_total;
    for (auto _ : state)
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    u64 skips = 0;
    gl_renderer_present_probe_take(&skips, nullptr, nullptr, nullptr);
    if (skips != u64(state.iterations()) || s_draw_calls != draws || s_swaps_total != swaps)
        state.SkipWithError("a present was not skipped");
}
BENCHMARK(BM_PresentSkipped)->Unit(benchmark::kMicrosecond);

// The mask stencil of a whole 426-wide native-wide surface at scale 4 (1704 x 2048) rebuilt
// from its colour: blit into the scratch and one stencil pass per 2048 x 2048 piece.
void BM_WideStencilRebuild(benchmark::State& state)
{
    if (!renderer_at(4)) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    glb_wide_configure(426, 53);
    glb_wide_set_target(0);
    const int slot = wide_slot_of(glw::g_wide_cur);
    if (slot < 0) {
        state.SkipWithError("no native-wide surface");
        return;
    }
    for (auto _ : state) {
        wst_add(slot, 0, 0, 426, 512);
        wst_rebuild(slot, 0);
        glFinish();
    }
    glb_wide_configure(0, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1704 * 2048);
}
BENCHMARK(BM_WideStencilRebuild)->Unit(benchmark::kMillisecond);

// Temporal blending of a 60 Hz source on a 144 Hz target (a 64 x 64 window): how late the
// in-between presents start after their deadlines, p99 in milliseconds.
void BM_BlendDeadlineError(benchmark::State& state)
{
    if (!renderer_at(1)) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    plat_sdl_window_set_size(s_bench_window, 64, 64);
    plat_sdl_window_sync(s_bench_window);
    gl_renderer_set_interpolation(1, 144, 0, 60, 0);
    std::vector<double> late;
    for (auto _ : state) {
        gl_renderer_present_vram(0, 0, 64, 64, 0, 0);
        double us[GL_INTERP_LATE_KEPT];
        const int n = interp_deadline_lateness_us(us, GL_INTERP_LATE_KEPT);
        late.insert(late.end(), us, us + n);
    }
    gl_renderer_set_interpolation(0, 144, 0, 60, 0);
    if (late.empty())
        return;
    std::sort(late.begin(), late.end());
    state.counters["p99_ms"] = late[size_t(double(late.size() - 1) * 0.99)] / 1000.0;
    state.counters["presents"] = double(late.size());
}
BENCHMARK(BM_BlendDeadlineError)->Iterations(300)->Unit(benchmark::kMillisecond);

// The renderer at scale 4 with dynamic resolution (ceiling 4), a 320 x 240 display at the
// VRAM origin and the drawing area on the buffer below it (both carried at full detail).
bool dynres_ready(void)
{
    if (s_raster_ok && s_alloc_scale == 4)
        return true;
    gl_renderer_set_dynamic_resolution(1);
    gl_renderer_shutdown();
    if (!renderer_at(4) || s_alloc_scale != 4)
        return false;
    gpu_init();
    gpu_write_gp1(0x03000000);
    gpu_write_gp1(0x05000000);
    gpu_write_gp1(0x08000001);
    gl_backend_get()->set_draw_area(0, 256, 319, 495);
    flush_cpu_upload();
    return true;
}

// The baseline: one nearest blit of the whole 4096 x 2048 surface into another of its size.
void BM_DynresBlitBaseline(benchmark::State& state)
{
    if (!dynres_ready()) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    GLuint tex = make_tex(GL_RGBA8, 4096, 2048, GL_RGBA, GL_UNSIGNED_BYTE), fbo = 0;
    make_fbo(&fbo, tex, 0);
    for (auto _ : state) {
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        p_glBlitFramebuffer(0, 0, 4096, 2048, 0, 0, 4096, 2048, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFinish();
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
}
BENCHMARK(BM_DynresBlitBaseline)->Unit(benchmark::kMillisecond);

// One step to the argument's level from the other of 2 and 4 (the way back not timed).
void BM_DynresStep(benchmark::State& state)
{
    if (!dynres_ready()) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    const int to = int(state.range(0)), from = to == 2 ? 4 : 2;
    for (auto _ : state) {
        state.PauseTiming();
        gl_renderer_step_internal_scale_now(from);
        glFinish();
        state.ResumeTiming();
        gl_renderer_step_internal_scale_now(to);
        glFinish();
    }
    gl_renderer_step_internal_scale_now(4);
}
BENCHMARK(BM_DynresStep)->Arg(2)->Arg(4)->ArgName("to")->Unit(benchmark::kMillisecond);

// The busy frame of draw_frame as the capture sees it while the render thread replays it, drawn
// directly at the same time; its list finished and made the pair of a plan with itself.
void capture_busy_frame(const GpuBackend& b)
{
    gl_renderer_set_frame_generation(1);
    s_fg_frames.nbuf = 0;
    const FgFrameRect r{0, 0, 320, 240};
    const u32 args[6] = {0, 0, 320, 240, 0, 0};
    fg_present_buffers(&s_fg_frames, r);
    RtRecord rec{};
    auto capture = [&](int id, const std::vector<u32>& w) {
        rec.id = s16(id);
        rec.payload_bytes = u32(w.size() * 4);
        fg_capture_record(&rec, w.data());
    };
    for (int t = 0; t < k_frame_prims; t++) {
        const FramePrim p = frame_prim(t);
        capture(1, {u32(p.semi), u32(p.mode)});
        const u32 x = u32((t * 53) % 280), y = u32((t * 29) % 220);
        if (p.kind == TEXTURED)
            capture(11, {x, y, 0, 0, x + 12, y + 3, 12, 0, x + 2, y + 12, 0, 12, k_clut_x, k_clut_y, k_page4});
        else
            capture(14, {x, y, 16, 16, 16, 16, k_clut_x, k_clut_y, k_page4});
    }
    capture(1, {0, 0});
    draw_frame(b);
    fg_present_finish(&s_fg_frames, 31, args, r);
    s_fg_frames.l[s_fg_frames.older] = s_fg_frames.l[s_fg_frames.newer]; // the older: the same frame
    s_fg_frames.pa = s_fg_frames.older;
    s_fg_frames.pb = s_fg_frames.newer;
    s_fg_src_older = 0;
    s_fg_verts.clear();
}

// The renderer at scale 1 with the busy frame captured (capture_busy_frame); false (skipped)
// without a renderer.
bool busy_frame_captured(benchmark::State& state)
{
    if (!renderer_at(1)) {
        state.SkipWithError("no OpenGL renderer");
        return false;
    }
    const GpuBackend& b = *gl_backend_get();
    b.set_draw_area(0, 0, 319, 239);
    b.set_color_modulation(128, 128, 128, 0);
    capture_busy_frame(b);
    return true;
}

// The older list shares the newer one's buffers: emptied so they are not freed twice.
void busy_frame_forget(void) { s_fg_frames.l[s_fg_frames.older] = FgFrameList{}; }

void BM_FrameGenGeometryReplay(benchmark::State& state)
{
    if (!busy_frame_captured(state))
        return;
    // Outside the timing: the capture's own drawing of the frame, still queued, and the first
    // generated frame, which makes the generation surface (a cold sample the cost model skips).
    int drawn = fg_draw_generated(0.5);
    glFinish();
    for (auto _ : state) {
        drawn = fg_draw_generated(0.5);
        glFinish();
    }
    if (!drawn)
        state.SkipWithError("no generated frame was drawn");
    busy_frame_forget();
    gl_renderer_set_frame_generation(0);
}
BENCHMARK(BM_FrameGenGeometryReplay)->Unit(benchmark::kMillisecond);

// The replay part of a generated frame of the busy frame whose picture the generation surface
// holds, with some triangles moved 3 pixels: none (0), those of one 64 x 64 object (1), every
// one (2, a turning camera). Set apart from the copy and composition of the frame above.
void BM_FrameGenReplayMoved(benchmark::State& state)
{
    if (!busy_frame_captured(state))
        return;
    const FgFrameList* l = &s_fg_frames.l[s_fg_frames.newer];
    const int moving = int(state.range(0));
    std::vector<float> px(size_t(l->prims.count) * 3), py(px.size());
    for (u32 p = 0; p < l->prims.count; p++) {
        const FgPrim& q = l->prims.items[p];
        const bool moved = moving == 2 || (moving == 1 && q.sx[0] >= 100 && q.sx[0] < 164 && q.sy[0] >= 80 && q.sy[0] < 144);
        for (int k = 0; k < 3; k++) {
            px[3 * p + k] = q.sx[k] + (moved ? 3.0f : 0.0f);
            py[3 * p + k] = q.sy[k];
        }
    }
    const int ok = fg_surfaces_ensure(0);
    const GLuint real = s_hr_fbo;
    fg_blit2(real, s_fg_hr_fbo, 0, 0, 0, 0, 1024, 240);
    glFinish();
    s_hr_fbo = s_fg_hr_fbo;
    s_fg_replay_reuse = 1;
    u64 calls = 0;
    for (auto _ : state) {
        const u64 before = s_draw_calls;
        fg_replay_at(l, px.data(), py.data());
        glFinish();
        calls = s_draw_calls - before;
    }
    s_fg_replay_reuse = 0;
    state.counters["draw_calls"] = double(calls); // beside BM_FrameOpenGL's: the passes drawn again
    s_hr_fbo = real;
    if (!ok)
        state.SkipWithError("no generation surface");
    busy_frame_forget();
    gl_renderer_set_frame_generation(0);
}
BENCHMARK(BM_FrameGenReplayMoved)->Arg(0)->Arg(1)->Arg(2)->ArgName("moving")->Unit(benchmark::kMillisecond);

// Depth reprojection of the busy frame's 320 x 240 picture at scale 1: the warp and resolve with
// the depth image kept (mode 0), the depth image built again each time (1, a new real frame
// each time), and the whole generated frame by reprojection with its objects-only replay (2).
void BM_FrameGenReprojection(benchmark::State& state)
{
    if (!renderer_at(1)) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    const GpuBackend& b = *gl_backend_get();
    b.set_draw_area(0, 0, 319, 239);
    b.set_color_modulation(128, 128, 128, 0);
    gl_renderer_set_frame_generation(1);
    gl_renderer_set_frame_generation_method(1);
    capture_busy_frame(b);
    const int mode = int(state.range(0));
    const int li = s_fg_frames.newer;
    const FgFrameList* l = &s_fg_frames.l[li];
    int drawn = fg_surfaces_ensure(0) && rp_capture_layer(li, -1, s_hr_fbo, 0, 0, 320, 240, 1);
    const u64 done = s_rp_frames;
    glFinish(); // the capture's own drawing of the frame, still queued, outside the timing
    for (auto _ : state) {
        if (mode == 1)
            s_fg_flips++;
        if (mode == 2)
            drawn &= fg_draw_generated(0.5);
        else
            drawn &= fg_reproject(l, nullptr, 0.5, s_fg_hr_fbo, 0, 0, 320, 240, 0, 1);
        glFinish();
    }
    if (!drawn || s_rp_frames - done != u64(state.iterations()))
        state.SkipWithError("no reprojected frame was drawn");
    state.counters["depth_vertices"] = double(s_rp_zn);
    busy_frame_forget();
    gl_renderer_set_frame_generation_method(0);
    gl_renderer_set_frame_generation(0);
}
BENCHMARK(BM_FrameGenReprojection)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMillisecond);

void BM_PassBeginRestore(benchmark::State& state)
{
    const int scale = int(state.range(0)), reuse = int(state.range(1));
    if (!renderer_at(scale)) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    const u64 reused = gl_renderer_pass_backups_reused();
    int ok = gl_renderer_stereo_begin(0, 0, 320, 240, 0) && gl_renderer_stereo_end(0, 0); // the backups exist
    glFinish();
    for (auto _ : state) {
        ok &= gl_renderer_stereo_begin(0, 0, 320, 240, reuse);
        ok &= gl_renderer_stereo_end(0, 0);
        glFinish();
    }
    if (!ok || gl_renderer_pass_backups_reused() - reused != (reuse ? u64(state.iterations()) : 0))
        state.SkipWithError("a pass did not begin, or the backups were not reused as asked");
}
BENCHMARK(BM_PassBeginRestore)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->ArgNames({"scale", "reuse"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
