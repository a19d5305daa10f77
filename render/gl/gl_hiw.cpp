// High-resolution windows: when the whole scaled VRAM cannot be had at the internal scale,
// the displayed columns are kept at the output scale in up to four window tiles (64-column
// aligned, all 512 rows) while VRAM stays at the low scale. Draws that touch a tile's columns
// or want a native-wide surface are queued and replayed in order into every tile and then
// into their wide surfaces. Owns the tiles and the replay queue; context-holding thread only.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/gl/gl_wide.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_hud.h"

using namespace glw;

// Entries 0 to s_hiw_n - 1 are the live tiles, kept packed. Slots past s_hiw_n can still hold
// stale GL names after a replacement, so loops must stop at s_hiw_n.
GlHiwTile s_hiw_t[GL_HIW_TILES];
int s_hiw_n;

namespace {

// The last requested columns after clamping but before the 64-column alignment; kept for
// hiw_stats.
int s_hiw_last_x0, s_hiw_last_x1;
u64 s_hiw_allocs;
// Shared by both failure messages, so one failure prints once until hiw_reset.
int s_hiw_msg_once;

// Records name their vertices by offset into s_hq_v, not by pointer, because growing the queue may
// move either array.
GlHiwRecord* s_hq;
int s_hq_n, s_hq_cap;
float* s_hq_v;
size_t s_hq_vn, s_hq_vcap;
u64 s_hq_queued, s_hq_flushes;

u64 tile_bytes(int x0, int x1)
{
    // Memory grows with the square of the scale: 320 columns at scale 4 are 320 * 4096 * 16 bytes,
    // or 20 MiB.
    const u64 s = u64(s_out_scale > 1 ? s_out_scale : 1);
    return u64(x1 - x0) * 4096u * s * s;
}

void release_tile(GlHiwTile& t)
{
    delete_surface(&t.tex, &t.rb, &t.fbo);
    t = GlHiwTile{};
}

// Copies VRAM columns [x0, x1) of a source (first column src_x0, at src_scale) into a tile.
void copy_into(const GlHiwTile& dst, GLuint src, int src_x0, int src_scale, int x0, int x1, int y0, int y1)
{
    // Each side has its own origin and scale. With a tile starting at 320 and output scale 4,
    // columns 384 to 448 of the whole VRAM at scale 1 go from 384..448 to 256..512. The scissor
    // would clip the blit, so it goes off and stays off. Colour alone is copied; callers must
    // rebuild the stencil themselves.
    const int s = s_out_scale;
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.fbo);
    glDisable(GL_SCISSOR_TEST);
    p_glBlitFramebuffer((x0 - src_x0) * src_scale, y0 * src_scale, (x1 - src_x0) * src_scale, y1 * src_scale,
                        (x0 - dst.x0) * s, y0 * s, (x1 - dst.x0) * s, y1 * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Binds a target for replay: the whole target as viewport, the placement uniforms of both
// programs for it.
void bind_replay_target(GLuint fbo, int w, int h, float xoff, float xhalf)
{
    // The scissor is switched on but its box is left to the caller, who sets one per record.
    // hiw_flush_queue puts the uniforms back afterwards.
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, w, h);
    glEnable(GL_SCISSOR_TEST);
    const GlDrawUniforms* both[2] = {&s_geo_u, &s_tex_u};
    const GLuint progs[2] = {s_geo_prog, s_tex_prog};
    for (int i = 0; i < 2; i++) {
        p_glUseProgram(progs[i]);
        p_glUniform1f(both[i]->shift, s_shift_hi);
        p_glUniform1f(both[i]->xoff, xoff);
        p_glUniform1f(both[i]->xhalf, xhalf);
    }
}

void set_stretch_uniforms(float scale, float centre)
{
    // Uniforms belong to a program and are set on the current one, hence the two switches. Scale 1
    // and centre 0 mean no stretch, the state tile replay relies on.
    p_glUseProgram(s_geo_prog);
    p_glUniform1f(s_geo_u.xscale, scale);
    p_glUniform1f(s_geo_u.xcenter, centre);
    p_glUseProgram(s_tex_prog);
    p_glUniform1f(s_tex_u.xscale, scale);
    p_glUniform1f(s_tex_u.xcenter, centre);
}

// Draws a record with the state it was queued with into the bound target.
void replay_record(const GlHiwRecord& r)
{
    const float* v = s_hq_v + r.vert_at;
    if (r.kind == 1) {
        p_glUseProgram(s_tex_prog);
        // A texture name of 0 in the record stands for the default of that unit. The bindings stay
        // in place until the end of the flush.
        const GLuint units[3] = {r.tex0 ? r.tex0 : s_raw_tex, r.tex1 ? r.tex1 : s_raw_tex, r.tex2 ? r.tex2 : s_up_tex};
        for (int u = 0; u < 3; u++) {
            p_glActiveTexture(GLenum(GL_TEXTURE0 + u));
            glBindTexture(GL_TEXTURE_2D, units[u]);
        }
        p_glActiveTexture(GL_TEXTURE0);
        p_glUniform1i(s_tex_pass_u.maskset, r.mask_set);
        p_glBindVertexArray(s_tex_vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, s_tex_vbo);
        p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(float) * GL_TB_FLOATS * size_t(r.vert_n)), v,
                       GL_STREAM_DRAW);
        depth_apply_ex(r.depth, 1);
        tex_draw_passes_ex(r.vert_n, r.blend, r.mask_set, r.mask_check);
        depth_restore_ex(r.depth, 1, GL_TRIANGLES, 0, r.vert_n);
    } else {
        p_glUseProgram(s_geo_prog);
        // Bit 0x80 overrides the mode: 0x82 passes -1, while 0x02 passes mode 2.
        gl_apply_blend(r.blend & 0x80 ? -1 : r.blend & 3);
        gl_apply_stencil(r.mask_set, r.mask_check);
        p_glBindVertexArray(s_geo_vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
        p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(float) * GL_FB_FLOATS * size_t(r.vert_n)), v,
                       GL_STREAM_DRAW);
        geo_draw_ex(GL_TRIANGLES, 0, r.vert_n, r.depth);
    }
}

bool grow_queue(int records, size_t floats)
{
    // Both arrays grow by doubling, so 300 records take a first block of 256 to 512. Pointer and
    // capacity change only after realloc succeeds; on failure the old block and its contents
    // remain valid, and a record array that already grew is simply larger.
    if (records > s_hq_cap) {
        int cap = s_hq_cap ? s_hq_cap : 256;
        while (cap < records)
            cap *= 2;
        void* p = std::realloc(s_hq, sizeof(GlHiwRecord) * size_t(cap));
        if (!p)
            return false;
        s_hq = static_cast<GlHiwRecord*>(p);
        s_hq_cap = cap;
    }
    if (floats > s_hq_vcap) {
        size_t cap = s_hq_vcap ? s_hq_vcap : 65536;
        while (cap < floats)
            cap *= 2;
        void* p = std::realloc(s_hq_v, sizeof(float) * cap);
        if (!p)
            return false;
        s_hq_v = static_cast<float*>(p);
        s_hq_vcap = cap;
    }
    return true;
}

} // namespace

void hiw_reset(void)
{
    // Tiles die with the context; only their names are forgotten.
    for (GlHiwTile& t : s_hiw_t)
        t = GlHiwTile{};
    s_hiw_n = 0;
    s_hiw_last_x0 = s_hiw_last_x1 = 0;
    s_hiw_msg_once = 0;
    // Queued records name textures and surfaces of the lost context, so they are dropped rather
    // than replayed. The arrays and the running totals survive.
    s_hq_n = 0;
    s_hq_vn = 0;
}

void hiw_queue_counts(u64* queued, u64* flushes)
{
    if (queued)
        *queued = s_hq_queued;
    if (flushes)
        *flushes = s_hq_flushes;
}

void hiw_stats(int* last_x0, int* last_x1, u64* allocations)
{
    if (last_x0)
        *last_x0 = s_hiw_last_x0;
    if (last_x1)
        *last_x1 = s_hiw_last_x1;
    if (allocations)
        *allocations = s_hiw_allocs;
}

// ---- Tiles ------------------------------------------------------------------------------------

GlHiwTile* hiw_alloc_tile(int x0, int x1, u32 replaced)
{
    // Bit i of replaced marks tile i, to be given up for the new one. Marked tiles are released
    // only once the new tile is complete, so a null return leaves the set as it was.
    const int s = s_out_scale;
    // The total is what remains after the swap: the new tile plus the kept ones.
    u64 total = tile_bytes(x0, x1);
    int kept = 0;
    for (int i = 0; i < s_hiw_n; i++) {
        if (replaced & (1u << i))
            continue;
        total += tile_bytes(s_hiw_t[i].x0, s_hiw_t[i].x1);
        kept++;
    }
    // One slot must remain for the new tile.
    if (kept > GL_HIW_TILES - 1)
        return nullptr;
    // A limit or budget of 0 means unknown and skips its check.
    if (s_gl_max_dim > 0 && ((x1 - x0) * s > s_gl_max_dim || 512 * s > s_gl_max_dim))
        return nullptr;
    if (s_vram_budget && total > s_vram_budget)
        return nullptr;
    const int w = (x1 - x0) * s, h = 512 * s;
    GlHiwTile t{x0, x1, 0, 0, 0};
    // Errors left by earlier calls would otherwise be taken for a failure of this allocation.
    gl_discard_errors();
    t.tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    t.rb = make_depth_stencil(w, h);
    bool ok = glGetError() == GL_NO_ERROR && make_fbo(&t.fbo, t.tex, t.rb);
    if (ok) {
        p_glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        // glClear obeys the scissor and the stencil mask, so both are opened to reach the whole
        // tile. Colour needs no clear, since the next copy covers it entirely.
        glDisable(GL_SCISSOR_TEST);
        glStencilMask(0xFF);
        glClearStencil(0);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // The low-scale picture goes in first as a base and the existing tiles are copied over it;
        // the other order would replace sharp pixels with coarse ones.
        copy_into(t, s_hr_fbo, 0, s_hr_scale, x0, x1, 0, 512);
        // Pictures already drawn at full resolution survive a regrowth.
        for (int i = 0; i < s_hiw_n; i++) {
            const int a = x0 > s_hiw_t[i].x0 ? x0 : s_hiw_t[i].x0, b = x1 < s_hiw_t[i].x1 ? x1 : s_hiw_t[i].x1;
            if (a < b)
                copy_into(t, s_hiw_t[i].fbo, s_hiw_t[i].x0, s, a, b, 0, 512);
        }
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ok = glGetError() == GL_NO_ERROR;
    }
    if (!ok) {
        release_tile(t);
        if (!s_hiw_msg_once)
            std::printf("corvane: GL high-resolution window %dx%d failed to allocate; that display presents at 1x\n", w,
                        h);
        s_hiw_msg_once = 1;
        return nullptr;
    }
    // Kept tiles slide down over the released ones, and n never passes i, so no entry is
    // overwritten before it is read. Tile pointers obtained earlier may now point at a different
    // tile.
    int n = 0;
    for (int i = 0; i < s_hiw_n; i++) {
        if (replaced & (1u << i))
            release_tile(s_hiw_t[i]);
        else
            s_hiw_t[n++] = s_hiw_t[i];
    }
    s_hiw_t[n] = t;
    s_hiw_n = n + 1;
    s_hiw_allocs++;
    // The copies above brought no stencil, so it is rebuilt for the new tile.
    rebuild_target_stencil(t.fbo, w, h);
    std::printf("corvane: GL high-resolution window x=[%d,%d) at %dx: %dx%d (%llu MiB; %d tile%s)\n", x0, x1, s, w, h,
                (unsigned long long)(tile_bytes(x0, x1) >> 20), s_hiw_n, s_hiw_n == 1 ? "" : "s");
    return &s_hiw_t[n];
}

GlHiwTile* hiw_ensure(int x0, int x1)
{
    if (!s_hiw || !s_raster_ok)
        return nullptr;
    x0 = x0 > 0 ? x0 : 0;
    x1 = x1 < 1024 ? x1 : 1024;
    if (x0 >= x1)
        return nullptr;
    // Pending draws must reach the tiles before one is handed out, copied into a larger one or
    // released.
    hiw_flush_queue();
    s_hiw_last_x0 = x0;
    s_hiw_last_x1 = x1;
    for (int i = 0; i < s_hiw_n; i++)
        if (s_hiw_t[i].x0 <= x0 && s_hiw_t[i].x1 >= x1)
            return &s_hiw_t[i];
    // Rounds outwards to multiples of 64: a request for [330, 650) becomes [320, 704).
    const int a = x0 / 64 * 64;
    const int b = (x1 + 63) / 64 * 64 < 1024 ? (x1 + 63) / 64 * 64 : 1024;
    GlHiwTile* t = nullptr;
    if (s_hiw_n == 0) {
        t = hiw_alloc_tile(a, b, 0);
    } else {
        // Three attempts, from fewest tiles to least memory growth: one tile spanning everything,
        // then a merge with just the overlapping tiles, then the aligned range beside all the
        // others. With [0, 320) present and [320, 640) wanted, the first try is [0, 640); if that
        // is refused, nothing overlaps and [320, 640) is added alone.
        int lo = a, hi = b, olo = a, ohi = b, overlapping = 0;
        u32 all = 0, over = 0;
        for (int i = 0; i < s_hiw_n; i++) {
            const GlHiwTile& e = s_hiw_t[i];
            all |= 1u << i;
            lo = e.x0 < lo ? e.x0 : lo;
            hi = e.x1 > hi ? e.x1 : hi;
            if (e.x0 < b && e.x1 > a) {
                over |= 1u << i;
                overlapping++;
                olo = e.x0 < olo ? e.x0 : olo;
                ohi = e.x1 > ohi ? e.x1 : ohi;
            }
        }
        t = hiw_alloc_tile(lo, hi, all);
        // When every tile overlaps, this merge would equal the attempt that just failed, so it is
        // skipped.
        if (!t && overlapping > 0 && overlapping < s_hiw_n)
            t = hiw_alloc_tile(olo, ohi, over);
        if (!t)
            t = hiw_alloc_tile(a, b, 0);
    }
    if (!t) {
        if (!s_hiw_msg_once)
            std::printf("corvane: GL high-resolution window [%d,%d) at %dx does not fit beside %d tile%s (GPU limit %d, "
                        "%llu MiB budget); that display presents at 1x\n",
                        a, b, s_out_scale, s_hiw_n, s_hiw_n == 1 ? "" : "s", s_gl_max_dim,
                        (unsigned long long)(s_vram_budget >> 20));
        s_hiw_msg_once = 1;
    }
    return t;
}

int hiw_tile_for(int x, int w, GLuint* fbo, int* tile_x0)
{
    const GlHiwTile* t = hiw_ensure(x, x + w);
    // hiw_ensure clamps to VRAM, so its tile can be narrower than asked: x 900 with w 200 needs
    // column 1100, which no tile has, and gives 0. The outputs are written only on success.
    if (!t || t->x0 > x || t->x1 < x + w)
        return 0;
    *fbo = t->fbo;
    *tile_x0 = t->x0;
    return 1;
}

void hiw_upload_rects(const GlRect* rects, int count)
{
    // The replay queue is not flushed here; records still waiting will be drawn over the copied
    // pixels.
    if (!s_hiw || s_hiw_n == 0)
        return;
    const int s = s_out_scale;
    for (int k = 0; k < count; k++) {
        const GlRect& r = rects[k];
        for (int i = 0; i < s_hiw_n; i++) {
            const GlHiwTile& t = s_hiw_t[i];
            // Rectangles include their last column and row while a tile's x1 is exclusive, hence
            // the + 1.
            const int a = r.x0 > t.x0 ? r.x0 : t.x0, b = r.x1 + 1 < t.x1 ? r.x1 + 1 : t.x1;
            if (a >= b)
                continue;
            copy_into(t, s_hr_fbo, 0, s_hr_scale, a, b, r.y0, r.y1 + 1);
            rebuild_target_stencil_tiled(t.fbo, (t.x1 - t.x0) * s, 512 * s, (a - t.x0) * s, r.y0 * s, (b - a) * s,
                                         (r.y1 - r.y0 + 1) * s);
        }
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void hiw_clear_rect(int x, int y, int w, int h, float red, float green, float blue)
{
    if (w <= 0 || h <= 0 || !s_hiw || s_hiw_n == 0)
        return;
    // Draws queued before the clear would otherwise be replayed on top of it.
    hiw_flush_queue();
    const int s = s_out_scale;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(red, green, blue, 0.0f);
    glClearStencil(0);
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < s_hiw_n; i++) {
        const GlHiwTile& t = s_hiw_t[i];
        const int a = x > t.x0 ? x : t.x0, b = x + w < t.x1 ? x + w : t.x1;
        if (a >= b)
            continue;
        p_glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glScissor((a - t.x0) * s, y * s, (b - a) * s, h * s);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    gl_reset_draw_state();
}

// ---- The replay queue ---------------------------------------------------------------------------

GlHiwRecord* hiw_enqueue(int kind, const float* verts, int count, int stride)
{
    // The vertices are copied, so the caller may reuse its buffer; stride counts floats. The
    // returned record lives in the queue array and is valid only until the next enqueue or flush.
    // Null means out of memory, with nothing queued.
    const size_t floats = size_t(count) * size_t(stride);
    if (!grow_queue(s_hq_n + 1, s_hq_vn + floats))
        return nullptr;
    GlHiwRecord& r = s_hq[s_hq_n++];
    r = GlHiwRecord{};
    r.kind = kind;
    r.vert_at = int(s_hq_vn);
    r.vert_n = count;
    // Mask check and draw area are captured now because they may change before the replay.
    // Textures, blend, depth and mask_set start at zero for the caller to fill in.
    r.mask_check = s_mask_check;
    r.area = s_draw_area;
    r.wide_stretch = 1.0f;
    std::memcpy(s_hq_v + s_hq_vn, verts, sizeof(float) * floats);
    s_hq_vn += floats;
    s_hq_queued++;
    return &r;
}

void hiw_wide_set(GlHiwRecord* r, int stretch_mode)
{
    r->wide_fbo = g_wide_cur;
    // Turns a VRAM column into a column of the wide surface: with g_wide_off 53, no view shift and
    // base 320, x 320 lands on 53.
    r->wide_xoff = float(g_wide_off + view_shift - g_wide_cur_base);
    r->wide_stretch = 1.0f;
    r->wide_centre = 0.0f;
    if (g_wide_w > 0 && g_ws_bd_stretch_on && stretch_mode && 2 * g_wide_off < g_wide_w) {
        const int inner = g_wide_w - 2 * g_wide_off;
        // A percentage below 1 means stretching the inner picture to the full width: 426 columns
        // with 53 off each side leave 320, so f is 426 / 320, about 1.33. A setting of 125 gives
        // 1.25.
        float f = g_ws_bd_stretch_pct < 1 ? float(g_wide_w) / float(inner) : float(g_ws_bd_stretch_pct) / 100.0f;
        // Mode 2 passes its factor negated, so it is recorded even at 100 percent, while a factor
        // of exactly 1 in mode 1 stays neutral.
        if (stretch_mode == 2)
            f = -(g_ws_tex_edge_pct < 1 ? f : float(g_ws_tex_edge_pct) / 100.0f);
        if (f != 1.0f) {
            r->wide_stretch = f;
            r->wide_centre = float(inner) / 2.0f + float(g_wide_cur_base);
        }
    }
    if (s_hiw) {
        // The draw area's y2 is inclusive. An area wholly outside the 512 rows gives height 0,
        // since glScissor rejects negative sizes.
        const int top = r->area.y1 > 0 ? r->area.y1 : 0;
        const int bottom = r->area.y2 + 1 < 512 ? r->area.y2 + 1 : 512;
        r->wide_sx = 0;
        r->wide_sw = g_wide_w;
        r->wide_sy = top;
        r->wide_sh = bottom > top ? bottom - top : 0;
    } else {
        const int top = s_draw_area.y1 > 0 ? s_draw_area.y1 : 0;
        const int bottom = s_draw_area.y2 + 1 < 512 ? s_draw_area.y2 + 1 : 512;
        r->wide_sx = view_pad_left;
        r->wide_sw = g_wide_w - view_pad_left - view_pad_right;
        r->wide_sy = top;
        r->wide_sh = bottom > top ? bottom - top : 0;
    }
}

void hiw_flush_queue(void)
{
    if (s_hq_n == 0)
        return;
    s_hq_flushes++;
    const int s = s_out_scale;
    if (s_hiw) {
        // Tiles are the outer loop so that each is bound at most once, while the records inside
        // still run in queue order, which blending depends on.
        for (int i = 0; i < s_hiw_n; i++) {
            const GlHiwTile& t = s_hiw_t[i];
            bool bound = false;
            for (int k = 0; k < s_hq_n; k++) {
                const GlHiwRecord& r = s_hq[k];
                const int c0 = r.area.x1 > t.x0 ? r.area.x1 : t.x0;
                const int c1 = r.area.x2 + 1 < t.x1 ? r.area.x2 + 1 : t.x1;
                const int r0 = r.area.y1 > 0 ? r.area.y1 : 0, r1 = r.area.y2 < 511 ? r.area.y2 : 511;
                if (c0 >= c1 || r0 > r1)
                    continue;
                if (!bound) {
                    // The offset moves the tile's first column to 0 and the half width centres it:
                    // for [320, 704) they are -320 and 192, so VRAM x 512 lands in the middle.
                    bind_replay_target(t.fbo, (t.x1 - t.x0) * s, 512 * s, float(-t.x0), float(t.x1 - t.x0) / 2.0f);
                    bound = true;
                }
                glScissor((c0 - t.x0) * s, r0 * s, (c1 - c0) * s, (r1 - r0 + 1) * s);
                replay_record(r);
            }
        }
    }
    // The native-wide part, in queue order.
    GLuint last = 0;
    bool any = false;
    for (int k = 0; k < s_hq_n; k++) {
        const GlHiwRecord& r = s_hq[k];
        // A surface may have lost its slot since the draw was queued; its records are skipped.
        if (!r.wide_fbo || wide_slot_of(r.wide_fbo) < 0)
            continue;
        if (r.wide_fbo != last) {
            bind_replay_target(r.wide_fbo, g_wide_w * s, 512 * s, 0.0f, float(g_wide_w) / 2.0f);
            last = r.wide_fbo;
        }
        glScissor(r.wide_sx * s, r.wide_sy * s, (r.wide_sw > 0 ? r.wide_sw : 0) * s, r.wide_sh * s);
        p_glUseProgram(s_geo_prog);
        // Set per record, not per target, because the offset was captured at queue time and can
        // differ between records for one surface.
        p_glUniform1f(s_geo_u.xoff, r.wide_xoff);
        p_glUseProgram(s_tex_prog);
        p_glUniform1f(s_tex_u.xoff, r.wide_xoff);
        set_stretch_uniforms(r.wide_stretch, r.wide_centre);
        replay_record(r);
        any = true;
    }
    // Tile replay never sets the stretch, so a leftover factor would distort the next flush.
    if (any)
        set_stretch_uniforms(1.0f, 0.0f);
    // Returns both programs to the whole VRAM surface at the internal scale: no offset, and 512 as
    // half of its 1024 columns.
    const GlDrawUniforms* both[2] = {&s_geo_u, &s_tex_u};
    const GLuint progs[2] = {s_geo_prog, s_tex_prog};
    for (int i = 0; i < 2; i++) {
        p_glUseProgram(progs[i]);
        p_glUniform1f(both[i]->shift, s_shift_hr);
        p_glUniform1f(both[i]->xoff, 0.0f);
        p_glUniform1f(both[i]->xhalf, 512.0f);
    }
    // Counts down so that unit 0 is the active one at the end.
    for (int unit = 2; unit >= 0; unit--) {
        p_glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    gl_reset_draw_state();
    if (!s_hiw)
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    // Only the counts return to zero; the arrays keep their size for the next batch, and vertex
    // offsets start again from 0.
    s_hq_n = 0;
    s_hq_vn = 0;
}
