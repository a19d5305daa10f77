// The OpenGL renderer's exported entry points: context start and shutdown, the swap
// interval, and the calls that keep the CPU VRAM image and the GPU surfaces coherent around
// whole-machine events (save-state loads, netplay, screenshots, debug reads). Callers:
// start-up and teardown, the host frame, snapshot loaders, netplay and the debug server.
// The GPU core reaches the renderer only through its GpuBackend table (gl_backend_get); the
// drawing code's own queries are declared in gl_draw.h.
#pragma once

#include "render/gl/gl_draw.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/gpu/gpu_backend.h"

struct SDL_Window;

// The table to use, or null while the renderer cannot draw yet.
const GpuBackend* gl_backend_get(void);

// Creates the OpenGL 3.3 core context on the window (start-up has requested double buffering
// and an 8-bit stencil before creating it), picks the internal scale and builds surfaces and
// programs: 1 when ready, 0 when the caller must fall back to the software renderer (the
// reason printed, nothing left behind).
int gl_renderer_init_context(SDL_Window* window);
// Releases everything; the CPU VRAM image is made current first. Safe without a context.
void gl_renderer_shutdown(void);
// Swap interval: 0 immediate, 1 vsync, negative adaptive (1 where refused). The getter gives
// -2 when unknown (no context).
void gl_renderer_set_swap_interval(int n);
int gl_renderer_get_swap_interval(void);

// Reads GPU-only drawing back into the CPU image (before the host reads VRAM).
void gl_renderer_sync_cpu(void);
// Uploads every queued CPU change to the GPU surfaces now.
void gl_renderer_flush_cpu_uploads(void);
// After the CPU image was replaced wholesale: uploads all of it. 1 when the CPU image is
// authoritative (dual raster or native mode), else 0 (also when not ready).
int gl_renderer_restage_vram_after_savestate(void);
// Forgets every cached presentation result.
void gl_renderer_invalidate_present(void);
// Dual raster (netplay): the CPU image is the truth and nothing is read back.
int gl_renderer_set_cpu_auth_dual(int on);
int gl_renderer_cpu_auth_dual(void);

// The raw words of a VRAM rectangle as the GPU holds them (w x h, rows without gaps): 1, or 0
// with nothing written when not ready or the rectangle leaves VRAM.
int gl_renderer_fbo_peek(int x, int y, int w, int h, u16* out);
// The same peek, made by the render thread in order with its recorded drawing when it records:
// returns a ticket (0 when nothing was read) that gl_renderer_fbo_peek_ready tests and
// gl_renderer_fbo_peek_wait waits for; out must stay valid until then. Stopping the render
// thread completes pending peeks.
enum : u32 { GL_PEEK_DONE = 0xFFFFFFFFu };
u32 gl_renderer_fbo_peek_deferred(int x, int y, int w, int h, u16* out);
int gl_renderer_fbo_peek_ready(u32 ticket);
void gl_renderer_fbo_peek_wait(u32 ticket);
// Compares the GPU's words with the CPU image: 0 when not ready, else 1 + the number of
// samples. Outputs (each optional): differing words; the box {min x, min y, max x, max y} of
// the differences ({1024, 512, -1, -1} when none); up to 8 samples at every 977th difference,
// positions (x, y) and values (GPU word, CPU word).
int gl_renderer_vram_diff(u32* count, s32 box[4], s32 positions[16], u16 values[16]);
// A VRAM rectangle of the scaled picture as 0xFFRRGGBB (BGRA bytes) into rows of stride
// bytes: the pixel count (w·s x h·s with s the displayed scale; the out sizes set), or 0 with
// nothing written for a rectangle outside VRAM, a stride not a multiple of 4 or too short,
// or a capacity (in pixels) that does not reach the end of the last row.
int gl_read_display_argb(int x, int y, int w, int h, u32* out, int stride, int capacity, int* out_w,
                         int* out_h);

// Diagnostics (the debug server). The scale figures, all i32, in this order; 1 when ready.
struct GlScaleInfo {
    s32 requested, displayed, reachable, limit, clamp_reasons, alloc_retries, budget_mib;
    s32 surface_w, surface_h, window_w, window_h, scale, hiw;
    s32 tile_x0, tile_w, tile_out_w, tile_out_h, tile_grows, tiles, tiles_mib;
    s32 ceiling;
};
int gl_renderer_scale_info(GlScaleInfo* out);
// The coherence event ring: events written so far, and event n while it is still held.
struct GlCohEvent {
    u32 frame;
    u8 kind;
    s16 x0, y0, x1, y1; // inclusive VRAM rectangle
};
u64 gl_renderer_coh_total(void);
int gl_renderer_coh_get(u64 n, GlCohEvent* out);
// Each output optional: GPU drawing not yet in the CPU image; the queued uploads {count, union
// x0, y0, x1, y1} (all 0 when none); the pending pack {valid, x0, y0, x1, y1}.
void gl_renderer_diag(int* gpu_dirty, s32 uploads[5], s32 pack[5]);
// Primitives drawn by the GPU since start; the textured share (0 when none).
u64 gl_renderer_perf_prim_split(double* textured_share);
// Per-frame aggregates are not collected: the record cleared, 0 samples.
struct GlPerfAggregate {
    u64 samples;
    double mean_ms, max_ms;
};
int gl_renderer_perf_aggregate(int filter, GlPerfAggregate* out);
// The performance counter in nanoseconds.
u64 host_now_ns_rthf(void);

// The six upload counters (uploads, rectangles, pixels, conversion, texture-upload and blit
// ticks), counted while PSX_RUNTIME_PERF_DIAG is on.
void gl_renderer_runtime_diag(u64 out[6]);
