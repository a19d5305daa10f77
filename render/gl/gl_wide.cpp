// Native-wide surfaces: one wider picture per display base (at most four) that the frame is
// also drawn into with its sides not cut off. The widescreen slots of the renderer table
// (configure, view, target, clears, readers), the slot lookup and allocation, the fast path's
// centre copy, the mirroring of each batch flush into the current surface (or the replay
// queue), and the host's settings. Runs on the context-holding thread; owns the slots.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/plat_clock.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_hud.h"
#include "runtime/gpu/ws/ws_view.h"

namespace glw {
// Native pixels, before scaling: the full surface width and the margin on each side of the centre.
// With a width of 428 and a margin of 54 the centre is 428 - 2 * 54 = 320 columns. A width of 0
// means the feature is off.
int g_wide_w, g_wide_off;
// The framebuffer that batch flushes are mirrored into, 0 for none. It is read when a batch is
// flushed, not when its primitives are queued, so a change of target must flush first.
GLuint g_wide_cur;
int g_wide_cur_base;
// The view's shift moves the mirrored picture, and its pads narrow the scissor from each side, all
// in native pixels. An enabled view also turns the fast path off.
int view_enabled, view_shift, view_pad_left, view_pad_right;
} // namespace glw

using namespace glw;

GLuint s_wide_fbo[GL_WIDE_SLOTS], s_wide_tex[GL_WIDE_SLOTS], s_wide_rb[GL_WIDE_SLOTS];
// A free slot has framebuffer 0 and base -1. The first array holds the scale each surface was made
// at.
int s_wide_as[GL_WIDE_SLOTS], s_wide_base[GL_WIDE_SLOTS] = {-1, -1, -1, -1};
int s_dyn_wide_y0[GL_WIDE_SLOTS], s_dyn_wide_y1[GL_WIDE_SLOTS];
int s_wide_fast = 1, s_ws_ablate, s_wide_suppress;
GlWideDiag s_wide_diag;

namespace {

// Keeps the size-limit message to one print until the width changes or the context is reset.
int s_limit_logged;
u64 s_wide_triangle_recovery_count;

double ms_since(u64 t0) { return double(plat_mono_ns() - t0) / 1e6; }

void flush_batches(void)
{
    flush_flat_batch_impl();
    flush_tex_batch_impl();
}

// The clear colour of a 15-bit value in the drawing colour basis.
void clear_colour(u16 c)
{
    // The two bases differ at full intensity: channel value 31 gives 248/255 in the accurate basis
    // and exactly 1.0 in the other. A clear must use the basis of the drawing, or cleared and
    // drawn areas of one colour would not match.
    const float k = s_accurate_blend ? 8.0f / 255.0f : 1.0f / 31.0f;
    glClearColor(float(c & 31) * k, float(c >> 5 & 31) * k, float(c >> 10 & 31) * k, c & 0x8000 ? 1.0f : 0.0f);
    // Stencil takes bit 15, the same bit that sets alpha above, so stencil and picture agree about
    // the mask bit after the clear.
    glClearStencil(c >> 15);
}

// Reads rows [row0, row0 + rows) of a surface w pixels wide as B, G, R, A with alpha 255.
int read_rows(GLuint fbo, int w, int row0, int rows, u32* out, long long stride_bytes)
{
    // The rows go through a tightly packed copy because the caller's stride is in bytes and need
    // not be a multiple of 4, while the GL row length counts pixels. If the memory cannot be had,
    // the result is 0 and the output is untouched.
    std::vector<u32> px;
    try {
        px.resize(size_t(w) * size_t(rows));
    } catch (...) {
        return 0;
    }
    gl_read_bgra(fbo, 0, row0, w, rows, w, px.data());
    for (u32& p : px)
        p |= 0xFF000000u;
    u8* dst = reinterpret_cast<u8*>(out);
    for (int r = 0; r < rows; r++)
        std::memcpy(dst + size_t(r) * size_t(stride_bytes), px.data() + size_t(r) * size_t(w), size_t(w) * 4);
    return w * rows;
}

// Everything a reader must see drawn: batches, uploads, the queue, then the centre copy.
void settle_for_read(int slot, int flat_site, int tex_site)
{
    // A flat site of 0 leaves the flat flush without a note; the flush itself still happens.
    if (flat_site)
        batch_site_note(1, flat_site);
    flush_flat_batch_impl();
    batch_site_note(0, tex_site);
    flush_tex_batch_impl();
    flush_cpu_upload();
    hiw_flush_queue();
    // Comes after the queue is flushed, since the copy reads the scaled surface and the tiles.
    // Under the fast path the centre may lack the batches that mirroring skipped, and this fills
    // them in before the read.
    wide_blit_center(s_wide_fbo[slot], s_wide_base[slot]);
    glFinish();
}

} // namespace

// ---- Slots ---------------------------------------------------------------------------------

int wide_slot_of_base(int base)
{
    // The framebuffer test comes with the base test so that a free slot cannot match, even when
    // the base asked for is -1.
    for (int i = 0; i < GL_WIDE_SLOTS; i++)
        if (s_wide_fbo[i] && s_wide_base[i] == base)
            return i;
    return -1;
}

int wide_slot_of(GLuint fbo)
{
    // Free slots hold framebuffer 0, so without this check a lookup of 0 would return a free slot.
    if (!fbo)
        return -1;
    for (int i = 0; i < GL_WIDE_SLOTS; i++)
        if (s_wide_fbo[i] == fbo)
            return i;
    return -1;
}

// A scale at which allocation reports failure. At its initial 0 it matches no real scale.
int g_gl_test_fail_wide_scale;

int wide_alloc_surface(int scale, GLuint* texture, GLuint* renderbuffer, GLuint* fbo)
{
    // Counts attempts, failed ones included.
    s_wide_diag.creations++;
    if (scale == g_gl_test_fail_wide_scale) {
        *texture = *renderbuffer = *fbo = 0;
        return 0;
    }
    const int w = scale * g_wide_w, h = scale * 512;
    *texture = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    *renderbuffer = make_depth_stencil(w, h);
    *fbo = 0;
    if (!make_fbo(fbo, *texture, *renderbuffer)) { // prints the status
        delete_surface(texture, renderbuffer, fbo);
        return 0;
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
    // glClear obeys the scissor test and the write masks, so state left by earlier drawing would
    // leave parts of the new surface with undefined contents.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return 1;
}

// Finds the surface of a base or makes it on first use. It returns the framebuffer name, or 0 when
// the feature is off, the size is over the limit, allocation fails or the slots are full; callers
// take 0 as no wide surface.
int wide_fbo_for(int base_x)
{
    if (g_wide_w <= 0)
        return 0;
    const int found = wide_slot_of_base(base_x);
    if (found >= 0)
        return int(s_wide_fbo[found]);
    // The limit is tested at the larger of the two scales, although the surface is made at the
    // output scale. At scale 8 a width of 428 needs 3424 x 4096 texels. A limit of 0 or less
    // counts as unknown and skips the test.
    const long long s = s_out_scale > s_alloc_scale ? s_out_scale : s_alloc_scale;
    if (s_gl_max_dim > 0 && (s_gl_max_dim < g_wide_w * s || s_gl_max_dim < 512 * s)) {
        if (!s_limit_logged)
            std::printf("corvane: GL native-wide surface %dx%d at %dx exceeds the GPU limit %d; presenting 4:3\n",
                        int(g_wide_w * s), int(512 * s), int(s), s_gl_max_dim);
        s_limit_logged = 1;
        return 0;
    }
    for (int i = 0; i < GL_WIDE_SLOTS; i++) {
        if (s_wide_fbo[i])
            continue;
        if (!wide_alloc_surface(s_out_scale, &s_wide_tex[i], &s_wide_rb[i], &s_wide_fbo[i]))
            return 0;
        s_wide_as[i] = s_out_scale;
        s_wide_base[i] = base_x;
        // An inverted range, 512 down to 0, stands for no rows yet.
        s_dyn_wide_y0[i] = 512;
        s_dyn_wide_y1[i] = 0;
        // An empty rectangle: the stencil of the new surface has just been cleared with its
        // colour, so none of it is stale.
        s_wst_x0[i] = s_wst_y0[i] = s_wst_x1[i] = s_wst_y1[i] = 0;
        return int(s_wide_fbo[i]);
    }
    return 0; // four bases hold the slots; none is taken away
}

void wide_free_all(void)
{
    // Queued records may still have to be drawn into these surfaces, so they are replayed before
    // the surfaces are deleted.
    if (s_ctx)
        hiw_flush_queue();
    for (int i = 0; i < GL_WIDE_SLOTS; i++) {
        delete_surface(&s_wide_tex[i], &s_wide_rb[i], &s_wide_fbo[i]);
        s_wide_base[i] = -1;
        s_wide_as[i] = 0;
        s_wst_x0[i] = s_wst_y0[i] = s_wst_x1[i] = s_wst_y1[i] = 0;
    }
    // The current target was one of the deleted names. Mirroring stays off until a target is set
    // again.
    g_wide_cur = 0;
}

void gl_wide_reset(void)
{
    // The context took the objects with it: only the names are forgotten.
    for (int i = 0; i < GL_WIDE_SLOTS; i++) {
        s_wide_fbo[i] = s_wide_tex[i] = s_wide_rb[i] = 0;
        s_wide_base[i] = -1;
        s_wide_as[i] = 0;
        s_wst_x0[i] = s_wst_y0[i] = s_wst_x1[i] = s_wst_y1[i] = 0;
    }
    g_wide_w = g_wide_off = 0;
    g_wide_cur = 0;
    g_wide_cur_base = 0;
    view_enabled = view_shift = view_pad_left = view_pad_right = 0;
    s_limit_logged = 0;
    s_stencil_stale = GlRect{};
}

int wide_fast_active(void)
{
    // The render thread reads the words command 33 brought, never the widescreen engine.
    const int rth = s_rth_on && rt_on_render_thread();
    const int vp = rth ? s_rths_vp_w : gpu_ws_netplay_local_viewport_width();
    const int full = rth ? s_rths_bg_full : gpu_ws_background_requires_full_composite();
    return s_wide_fast && vp <= 0 && !full && !view_enabled;
}

void wide_blit_center(GLuint fbo, int base_x)
{
    // A no-op unless the fast path is on: otherwise mirroring has drawn the centre itself. A
    // margin that leaves no centre also ends here.
    const int slot = wide_slot_of(fbo);
    if (slot < 0 || !wide_fast_active() || g_wide_w < 1 || 2 * g_wide_off >= g_wide_w)
        return;
    const int c = g_wide_w - 2 * g_wide_off;
    // The blit below moves colour only, so the stencil under the copied columns no longer follows
    // their mask bits and is noted as stale.
    wst_add(slot, g_wide_off > 0 ? g_wide_off : 0, 0, g_wide_w - g_wide_off, 512);
    const int s = s_out_scale;
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glDisable(GL_SCISSOR_TEST);
    // Surface x of a VRAM column of this base.
    const int dx = g_wide_off - base_x;
    // Copies VRAM columns [x0, x1) at full height. The source starts at column src_x0 and has its
    // own scale; the destination is at the output scale.
    auto copy = [&](GLuint src, int src_x0, int src_scale, int x0, int x1) {
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
        p_glBlitFramebuffer((x0 - src_x0) * src_scale, 0, (x1 - src_x0) * src_scale, 512 * src_scale, (x0 + dx) * s, 0,
                            (x1 + dx) * s, 512 * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    };
    const int x0 = base_x, x1 = base_x + c;
    if (!s_hiw) {
        copy(s_hr_fbo, 0, s_out_scale, x0, x1 < 1024 ? x1 : 1024);
    } else {
        // One tile that holds the whole centre is enough. Otherwise the scaled surface is laid
        // down first, clipped to the 1024 columns of VRAM, and the overlapping part of each tile
        // goes over it.
        GlHiwTile* t = nullptr;
        for (int i = 0; i < s_hiw_n && !t; i++)
            if (s_hiw_t[i].x0 <= x0 && s_hiw_t[i].x1 >= x1)
                t = &s_hiw_t[i];
        if (t) {
            copy(t->fbo, t->x0, s, x0, x1);
        } else {
            copy(s_hr_fbo, 0, s_hr_scale, x0, x1 < 1024 ? x1 : 1024);
            for (int i = 0; i < s_hiw_n; i++) {
                const int a = x0 > s_hiw_t[i].x0 ? x0 : s_hiw_t[i].x0, b = x1 < s_hiw_t[i].x1 ? x1 : s_hiw_t[i].x1;
                if (a < b)
                    copy(s_hiw_t[i].fbo, s_hiw_t[i].x0, s, a, b);
            }
        }
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Points the current program at the wide surface. The caller must have made the program of these
// uniforms current, and must put the uniforms and the scaled surface back afterwards, as
// wide_mirror_batch does.
void wide_target_begin(int x_offset, GLint xoff_uniform, GLint xhalf_uniform)
{
    const int s = s_out_scale;
    if (s_ws_ablate != 3)
        p_glBindFramebuffer(GL_FRAMEBUFFER, g_wide_cur);
    if (s_hiw)
        p_glUniform1f(xoff_uniform == s_tex_u.xoff ? s_tex_u.shift : s_geo_u.shift, s_shift_hi);
    glViewport(0, 0, s * g_wide_w, s * 512);
    glEnable(GL_SCISSOR_TEST);
    // Only the rows of the drawing area clip here. Its columns are left out on purpose, as they
    // would cut off the sides this surface exists to show. The last row is inclusive: 0 to 239 at
    // scale 2 gives 480 rows.
    const int top = s_draw_area.y1 > 0 ? s_draw_area.y1 : 0;
    const int bottom = s_draw_area.y2 + 1 < 512 ? s_draw_area.y2 + 1 : 512;
    const int width = g_wide_w - view_pad_left - view_pad_right;
    // Sizes are held at 0 or more because glScissor rejects negative ones and would keep the
    // previous rectangle.
    glScissor(view_pad_left * s, top * s, (width > 0 ? width : 0) * s, (bottom > top ? bottom - top : 0) * s);
    p_glUniform1f(xoff_uniform, float(x_offset));
    // Half the target's width in native pixels; the 1024-column scaled surface uses 512, which is
    // restored after the draw.
    p_glUniform1f(xhalf_uniform, float(g_wide_w) / 2.0f);
}

// ---- Mirroring of a batch flush -------------------------------------------------------------

void wide_mirror_batch(const GlWideDraw& d, void (*draw)(const GlWideDraw&))
{
    const int floats = d.textured ? GL_TB_FLOATS : GL_FB_FLOATS;
    bool wanted = g_wide_cur && !s_wide_suppress && s_ws_ablate != 1 && d.count > 0;
    const int pad = g_wide_off, W = g_wide_w, base = g_wide_cur_base, inner = W - 2 * pad;
    // The fast path drops a batch whose vertices all lie in the centre. Gated textured batches,
    // and flat ones while stretching is on, are kept because they may be drawn stretched past it.
    if (wanted && wide_fast_active() && (d.textured ? d.gate == 0 : !g_ws_bd_stretch_on)) {
        float lo = d.verts[0], hi = d.verts[0];
        for (int i = 1; i < d.count; i++) {
            const float x = d.verts[size_t(i) * size_t(floats)];
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
        // Rounds outward, so a batch that only touches a margin is still drawn. With base 0 and
        // 320 centre columns, x from 0 to 320 is skipped, while -0.5 floors to -1 and is mirrored.
        if (int(std::floor(lo)) >= base && int(std::ceil(hi)) <= base + inner)
            wanted = false; // the centre copy brings it
    }
    float scale = 1.0f, centre = 0.0f;
    if (wanted && W > 0 && g_ws_bd_stretch_on && d.gate && inner > 0) {
        // A percentage below 1 means stretch to fill: 428 / 320 = 1.3375. Gate 2 passes the factor
        // negated, from its own percentage when that is set.
        scale = g_ws_bd_stretch_pct >= 1 ? float(g_ws_bd_stretch_pct) / 100.0f : float(W) / float(inner);
        if (d.gate == 2)
            scale = -(g_ws_tex_edge_pct >= 1 ? float(g_ws_tex_edge_pct) / 100.0f : scale);
        // The middle of the centre in VRAM columns, for example 160 + 320 = 480 for base 320.
        centre = float(inner) / 2.0f + float(base);
    }
    const int xoff = pad + view_shift - base;
    if (wanted)
        wst_note_draw(g_wide_cur, d.verts, d.count, floats, xoff, scale, centre, s_mask_check);
    // With tiles in use the batch is queued if it is wanted on the wide surface or its drawing
    // area meets a tile. One record can serve both, so the vertices are stored once.
    if (s_hiw && s_hiw_n > 0) {
        bool overlap = false;
        // Tile ends are exclusive and the drawing area's right edge is inclusive, hence the + 1.
        for (int i = 0; i < s_hiw_n && !overlap; i++)
            overlap = s_draw_area.x1 < s_hiw_t[i].x1 && s_draw_area.x2 + 1 > s_hiw_t[i].x0;
        const bool queue_wide = wanted && s_ws_ablate == 0;
        if (queue_wide || overlap) {
            GlHiwRecord* r = hiw_enqueue(d.textured ? 1 : 2, d.verts, d.count, floats);
            // A refused record gets one more try after the queue is emptied. If that fails too, a
            // wanted batch falls through to the direct draw below.
            if (!r) {
                hiw_flush_queue();
                r = hiw_enqueue(d.textured ? 1 : 2, d.verts, d.count, floats);
            }
            if (r) {
                // Flat batches turn a negative value, opaque, into 0x80 and keep two bits of a
                // blend mode; textured ones pass theirs on unchanged.
                r->blend = d.textured ? d.semi : d.semi < 0 ? 0x80 : d.semi & 3;
                r->mask_set = d.mask_set;
                r->tex0 = d.tex0;
                r->tex1 = d.tex1;
                r->tex2 = d.tex2;
                r->depth = d.depth;
                if (queue_wide)
                    hiw_wide_set(r, d.gate);
                // A batch that is wanted but not queued for the wide surface, which happens at
                // ablation levels 2 and 3, still goes on to the direct draw.
                if (queue_wide || !wanted)
                    return;
            }
        }
    }
    if (!wanted)
        return;
    const GlDrawUniforms& u = d.textured ? s_tex_u : s_geo_u;
    wide_target_begin(xoff, u.xoff, u.xhalf);
    p_glUniform1f(u.xscale, scale);
    p_glUniform1f(u.xcenter, centre);
    if (s_ws_ablate != 2)
        draw(d);
    // Uniform values stay with the program, so the ones changed here are returned to those of the
    // scaled surface. Left as they are, the next batch there would be shifted and stretched.
    p_glUniform1f(u.xscale, 1.0f);
    p_glUniform1f(u.xcenter, 0.0f);
    if (s_hiw)
        p_glUniform1f(u.shift, s_shift_hr);
    p_glUniform1f(u.xoff, 0.0f);
    p_glUniform1f(u.xhalf, 512.0f);
    if (s_ws_ablate != 3)
        hr_begin(1);
}

// Fills rows [y, y + h) over the full surface width, at once and not through a batch. It flushes
// nothing, so whatever must lie beneath it has to be drawn before the call.
void wide_backdrop_rect(int y, int h, u16 c, int semi)
{
    const int slot = wide_slot_of(g_wide_cur);
    if (slot < 0 || h < 1)
        return;
    const float W = float(g_wide_w), y0 = float(y), y1 = float(y + h);
    const float r = float(c & 31) * 8.0f / 255.0f, g = float(c >> 5 & 31) * 8.0f / 255.0f,
                b = float(c >> 10 & 31) * 8.0f / 255.0f, code = float(s_mask_set);
    // Positions are already surface columns, 0 to the full width, which is why the target below
    // starts with an offset of 0.
    const float quad[6][GL_FB_FLOATS] = {{0, y0, r, g, b, code}, {W, y0, r, g, b, code}, {0, y1, r, g, b, code},
                                         {W, y0, r, g, b, code}, {0, y1, r, g, b, code}, {W, y1, r, g, b, code}};
    p_glUseProgram(s_geo_prog);
    wide_target_begin(0, s_geo_u.xoff, s_geo_u.xhalf);
    gl_apply_blend(semi);
    gl_apply_stencil(s_mask_set, s_mask_check);
    p_glBindVertexArray(s_geo_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    s_draw_calls++;
    if (!s_mask_check)
        wst_add(slot, 0, y, g_wide_w, y + h);
    if (s_hiw)
        p_glUniform1f(s_geo_u.shift, s_shift_hr);
    p_glUniform1f(s_geo_u.xoff, 0.0f);
    p_glUniform1f(s_geo_u.xhalf, 512.0f);
    gl_reset_draw_state();
    hr_begin(1);
}

// ---- Widescreen slots -----------------------------------------------------------------------

void glb_wide_configure(int width, int margin)
{
    if (!s_raster_ok)
        return;
    const u64 t0 = plat_mono_ns();
    s_wide_diag.configures++;
    // Pending work belongs to the old size and margin, and is drawn before either changes.
    flush_line_batch();
    flush_tex_batch_impl();
    hiw_flush_queue();
    if (width < 1) {
        wide_free_all();
        g_wide_w = g_wide_off = 0;
    } else {
        // Surfaces are sized by the width, so a new width drops them and they are made again on
        // demand. A change of margin alone keeps them and their pictures.
        if (width != g_wide_w) {
            wide_free_all();
            s_limit_logged = 0;
        }
        g_wide_w = width;
        g_wide_off = margin;
    }
    s_wide_diag.configure_ms += ms_since(t0);
}

void glb_wide_set_view(int enabled, int shift, int pad_left, int pad_right)
{
    enabled = enabled != 0;
    // Clears the values that do not count while disabled, so two disabled calls with different
    // numbers compare equal and cost no flush.
    if (!enabled)
        shift = pad_left = pad_right = 0;
    if (enabled == view_enabled && shift == view_shift && pad_left == view_pad_left && pad_right == view_pad_right)
        return;
    flush_batches();
    view_enabled = enabled;
    view_shift = shift;
    view_pad_left = pad_left;
    view_pad_right = pad_right;
}

void glb_wide_set_target(int base_x)
{
    if (!s_raster_ok) {
        g_wide_cur = 0;
        return;
    }
    const u64 t0 = plat_mono_ns();
    s_wide_diag.targets++;
    // Mirroring reads the target and base at flush time; without this flush, primitives of the old
    // target would land in the new one.
    flush_batches();
    // May be 0, and then batches are drawn to the scaled surface without a wide copy.
    g_wide_cur = GLuint(wide_fbo_for(base_x));
    g_wide_cur_base = base_x;
    s_wide_diag.target_ms += ms_since(t0);
}

void glb_wide_disable_target(void)
{
    flush_batches();
    g_wide_cur = 0;
}

namespace {

// The clear of both slots: rows of the surface of a base, all columns or the margins.
void wide_clear_rows(int base_x, int y, int h, u16 colour, int sides, bool margins)
{
    const u64 t0 = plat_mono_ns();
    s_wide_diag.clears++;
    if (margins)
        flush_flat_batch_impl();
    flush_tex_batch_impl();
    hiw_flush_queue();
    // Creates the surface if this base has none yet, so a clear can take up a slot.
    const GLuint fbo = GLuint(wide_fbo_for(base_x));
    const int s = s_out_scale;
    // Scaled rows clipped to the surface: y 240 and h 300 at scale 2 give 480 to 1024 instead of
    // 1080. An empty range ends below with its time still counted.
    const int r0 = y * s > 0 ? y * s : 0, r1 = (y + h) * s < 512 * s ? (y + h) * s : 512 * s;
    if (!fbo || r0 >= r1) {
        s_wide_diag.clear_ms += ms_since(t0);
        return;
    }
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    clear_colour(colour);
    glEnable(GL_SCISSOR_TEST);
    const int W = s * g_wide_w, m = s * g_wide_off;
    if (!margins) {
        glScissor(0, r0, W, r1 - r0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else if (2 * m < W) {
        // Bit 0 selects the left margin and bit 1 the right. Margins that would meet or overlap
        // are not cleared.
        if (sides & 1) {
            glScissor(0, r0, m, r1 - r0);
            glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
        if (sides & 2) {
            glScissor(W - m, r0, m, r1 - r0);
            glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
    }
    gl_reset_draw_state();
    s_wide_diag.clear_ms += ms_since(t0);
}

} // namespace

void glb_wide_clear(int base_x, int y, int h, u16 colour)
{
    if (!s_raster_ok || s_ws_ablate == 1)
        return;
    wide_clear_rows(base_x, y, h, colour, 0, false);
}

void glb_wide_clear_margins(int base_x, int y, int h, u16 colour, int sides)
{
    if (!s_raster_ok || s_ws_ablate == 1 || g_wide_off < 1)
        return;
    wide_clear_rows(base_x, y, h, colour, sides, true);
}

// ---- Readers ---------------------------------------------------------------------------------

int glb_render_wide_display(u32* out, int stride, int base_x, int y, int h)
{
    // Looks the base up without creating it: a base that has no surface yet reads as 0 pixels.
    const int slot = wide_slot_of_base(base_x);
    if (!out || !s_raster_ok || !s_ctx || g_wide_w < 1 || slot < 0)
        return 0;
    const int s = s_out_scale, W = s * g_wide_w;
    // The caller's rows hold W pixels each: a shorter stride would overrun them.
    if ((long long)stride < 4LL * W)
        return 0;
    // A negative y starts at row 0, and the rows are cut at the bottom of the surface. With y 400
    // and h 240 at scale 2, reading starts at row 800 and 224 of the 480 rows remain.
    const int r0 = y * s > 0 ? y * s : 0;
    const int left = 512 * s - r0;
    const int rows = h * s < left ? h * s : left;
    if (rows <= 0)
        return 0;
    settle_for_read(slot, 7011, 7012);
    return read_rows(s_wide_fbo[slot], W, r0, rows, out, stride);
}

int glb_wide_dump_full(u32* out, int capacity, u32* width, u32* height, int base_x)
{
    const int slot = wide_slot_of_base(base_x);
    if (!out || !s_raster_ok || !s_ctx || g_wide_w < 1 || slot < 0)
        return 0;
    const int s = s_out_scale, W = s * g_wide_w, H = 512 * s;
    // The capacity counts pixels, and a short one cuts whole rows off the bottom: 100000 pixels at
    // 856 per row give 116 rows. At 0 or less no limit applies, so the buffer must then hold the
    // full surface.
    int rows = H;
    if (capacity > 0 && (long long)capacity < (long long)W * H)
        rows = capacity / W;
    if (rows <= 0)
        return 0;
    settle_for_read(slot, 0, 7063);
    const int n = read_rows(s_wide_fbo[slot], W, 0, rows, out, 4LL * W);
    // The sizes are written only after a successful read, and the height is the number of rows
    // delivered, not that of the surface.
    if (n && width)
        *width = u32(W);
    if (n && height)
        *height = u32(rows);
    return n;
}

// ---- Settings ----------------------------------------------------------------------------------

void gl_renderer_set_wide_fast(int on)
{
    gl_rth_acquire("set_wide_fast");
    s_wide_fast = on != 0;
}

int gl_renderer_get_wide_fast(void) { return s_wide_fast; }

int gl_renderer_set_ws_ablate(int level)
{
    gl_rth_acquire("set_ws_ablate");
    // The cast turns negative levels into large numbers, so one comparison sends everything
    // outside 0 to 3 to level 0. Level 1 stops mirroring and clears, 2 skips the draw call, and 3
    // leaves the framebuffer binding alone.
    s_ws_ablate = unsigned(level) < 4u ? level : 0;
    return s_ws_ablate;
}

int gl_renderer_get_ws_ablate(void) { return s_ws_ablate; }

void gl_wide_count_triangle_recovery(int recovered)
{
    // Counts only while a wide target is set, so the call's place among the target changes
    // matters.
    if (recovered && s_raster_ok && g_wide_cur)
        s_wide_triangle_recovery_count++;
}

void gl_renderer_note_wide_triangle_recovery(int recovered)
{
    // While recording, the flag travels as command 29 and keeps its order among the others. If the
    // command is refused, this thread takes the context and counts directly.
    if (rth_record_mode()) {
        const u32 word = u32(recovered);
        if (void* p = rt_cmd_begin(29, 0, sizeof word)) {
            std::memcpy(p, &word, sizeof word);
            rt_cmd_commit();
            return;
        }
        gl_rth_acquire("record_refused");
    }
    gl_wide_count_triangle_recovery(recovered);
}

u64 gl_renderer_wide_triangle_recovery_count(void)
{
    gl_rth_acquire("wide_triangle_recovery_count");
    return s_wide_triangle_recovery_count;
}

// Narrows an aspect ratio until its wide surface fits the GPU limit, for a centre of a columns.
// Returns 1 when it has rewritten the ratio, and 0 with the ratio untouched when it already fits
// or an argument is unusable.
int gl_renderer_fit_wide_aspect(int a, int* num, int* den)
{
    if (!s_raster_ok || s_gl_max_dim <= 0 || !num || !den || a <= 0 || *num <= 0 || *den <= 0)
        return 0;
    int s = s_out_scale > s_alloc_scale ? s_out_scale : s_alloc_scale;
    s = s > 1 ? s : 1;
    // The widest surface in native columns: a limit of 4096 at scale 8 gives 512. When even the
    // 512 rows do not fit, 1 makes every wide ratio fail.
    const long long f = s_gl_max_dim < 512LL * s ? 1 : s_gl_max_dim / s;
    const long long n3 = 3LL * *num, d4 = 4LL * *den;
    // Ratios up to 4:3 need no margins. Wider ones add two, each rounded to the nearest column:
    // 32:9 with 320 columns gives 267 a side, so 854 in all.
    long long need = a;
    if (d4 < n3)
        need = a + 2 * ((d4 + (long long)a * (n3 - d4)) / (8LL * *den));
    if (f >= need)
        return 0;
    // Aims one column below the limit, because rounding both margins can add one. For a limit of
    // 512 and 320 columns the ratio is 2044:960, reduced by the common divisor 4 to 511:240, which
    // needs exactly 512. With no room for margins it becomes 4:3.
    if (a < f - 1) {
        long long p = 4 * (f - 1), q = 3LL * a;
        long long x = p, y = q;
        while (y) {
            const long long t = x % y;
            x = y;
            y = t;
        }
        *num = int(p / x);
        *den = int(q / x);
    } else {
        *num = 4;
        *den = 3;
    }
    return 1;
}
