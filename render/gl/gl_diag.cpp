// The renderer's diagnostic readers for the debug server and the host: the scale figures,
// the coherence event ring, the pending upload and pack state, the primitive split and the
// (not collected) per-frame aggregate. Each borrows the context first while the render thread
// runs, so what it reads matches the commands replayed so far.
#include <cstring>

#include "platform/sdl/plat_sdl.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_wide.h"

// Gathers the figures in a local and stores them into out once complete. The result is 1 only when
// the rasteriser is ready, but out is filled either way, with the ready-dependent sizes left at 0.
int gl_renderer_scale_info(GlScaleInfo* out)
{
    gl_rth_acquire("scale_info");
    if (!out)
        return 0;
    const int ready = s_raster_ok != 0;
    GlScaleInfo r{};
    r.requested = s_req_scale;
    r.displayed = ready ? s_out_scale : 0;
    r.reachable = gl_scale_reachable(s_gl_max_dim, s_vram_budget);
    r.limit = s_gl_max_dim;
    r.clamp_reasons = s32(s_scale_clamp_reason);
    r.alloc_retries = s_scale_alloc_retries;
    // Bytes to whole MiB, rounded down.
    r.budget_mib = s32(s_vram_budget >> 20);
    r.surface_w = ready ? 1024 * s_hr_alloc : 0;
    r.surface_h = ready ? 512 * s_hr_alloc : 0;
    // Without a context and a window the size stays at the 0 it was initialised with.
    if (s_ctx && s_win)
        present_window_size(&r.window_w, &r.window_h);
    r.scale = ready ? s_hr_scale : 0;
    r.hiw = s_hiw;
    // The window tile showing the last displayed columns, else the first.
    int last_x0 = 0, last_x1 = 0;
    u64 grows = 0;
    hiw_stats(&last_x0, &last_x1, &grows);
    // Starts from the first tile. The loop replaces it with a tile that covers the displayed
    // columns completely; an empty column range matches nothing and keeps the first.
    const GlHiwTile* shown = s_hiw_n > 0 ? &s_hiw_t[0] : nullptr;
    u64 tile_bytes = 0;
    const u64 s = u64(s_out_scale > 1 ? s_out_scale : 1);
    for (int i = 0; i < s_hiw_n; i++) {
        const GlHiwTile& t = s_hiw_t[i];
        if (last_x1 > last_x0 && t.x0 <= last_x0 && last_x1 <= t.x1)
            shown = &t;
        // Columns times the scale squared times 4096 bytes: 64 columns at scale 2 give 64 * 2 * 2
        // * 4096 = 1048576, reported as 1 MiB.
        tile_bytes += u64(t.x1 - t.x0) * s * s * 4096;
    }
    if (shown) {
        r.tile_x0 = shown->x0;
        r.tile_w = shown->x1 - shown->x0;
        r.tile_out_w = r.tile_w * s_out_scale;
        r.tile_out_h = 512 * s_out_scale;
    }
    r.tile_grows = s32(grows);
    r.tiles = s_hiw_n;
    r.tiles_mib = s32(tile_bytes >> 20);
    r.ceiling = ready ? s_alloc_scale : 0;
    *out = r;
    return ready;
}

// The next event number, so valid numbers for gl_renderer_coh_get end one below it.
u64 gl_renderer_coh_total(void)
{
    gl_rth_acquire("coh_total");
    return s_coh_seq;
}

int gl_renderer_coh_get(u64 n, GlCohEvent* out)
{
    gl_rth_acquire("coh_get");
    // Testing n against the total first keeps the unsigned subtraction from wrapping. With a total
    // of 10 and a ring of 4, events 6 to 9 can be read and 5 is already overwritten.
    if (!out || n >= s_coh_seq || s_coh_seq - n > GL_COH_RING)
        return 0;
    *out = s_coh_ring[n % GL_COH_RING];
    return 1;
}

// A null pointer skips its part. uploads gets the rectangle count and one box around all valid
// rectangles, not the rectangles themselves.
void gl_renderer_diag(int* gpu_dirty, s32 uploads[5], s32 pack[5])
{
    gl_rth_acquire("diag");
    if (gpu_dirty)
        *gpu_dirty = s_gpu_dirty;
    if (uploads) {
        GlRect u{};
        for (int i = 0; i < s_up_nrects; i++)
            if (s_up_rects[i].valid)
                rect_add(&u, s_up_rects[i].x0, s_up_rects[i].y0, s_up_rects[i].x1, s_up_rects[i].y1);
        const s32 v[5] = {s_up_nrects, u.x0, u.y0, u.x1, u.y1};
        std::memcpy(uploads, v, sizeof v);
        if (!s_up_nrects)
            std::memset(uploads, 0, sizeof v);
    }
    if (pack) {
        const GlRect& p = s_pack_dirty;
        // The coordinates are copied even when the first value is 0, so a reader must test that
        // value before using them.
        const s32 v[5] = {p.valid != 0, p.x0, p.y0, p.x1, p.y1};
        std::memcpy(pack, v, sizeof v);
    }
}

u64 gl_renderer_perf_prim_split(double* textured_share)
{
    gl_rth_acquire("perf_prim_split");
    // The share runs from 0 to 1; with nothing drawn it is 0 instead of a division by zero.
    if (textured_share)
        *textured_share = s_prims_drawn ? double(s_prims_textured) / double(s_prims_drawn) : 0.0;
    return s_prims_drawn;
}

int gl_renderer_perf_aggregate(int, GlPerfAggregate* out)
{
    gl_rth_acquire("perf_aggregate");
    if (out)
        *out = GlPerfAggregate{};
    return 0;
}

u64 host_now_ns_rthf(void)
{
    const u64 f = plat_sdl_perf_frequency();
    // The product is taken in double because ticks times 1e9 would soon exceed 64 bits. At 10 MHz,
    // 25000000 ticks give 2500000000 ns; a zero frequency gives 0.
    return f ? u64(double(plat_sdl_perf_counter()) * 1e9 / double(f)) : 0;
}
