// Geometry assembly: the primitives the drawing slots hand over become batch vertices in VRAM
// pixels (the programs and the viewport do the scaling): untextured triangles and lines,
// textured triangles with their page, palette, window and sampling limits, textured
// rectangles as two triangles, and projected (homogeneous) triangles clipped into a fan.
// It also marks what each primitive changes for coherence, makes a primitive sample current
// texels and chooses its backdrop gate (the wide stretch). Called by the slots of
// gl_draw_state.cpp.
#include <cmath>
#include <cstring>

#include "mods/runtime/mod_runtime.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"
#include "render/textures/gpu_hd_textures.h"
#include "runtime/gpu/gpu_bounds.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_hud.h"

u64 s_prims_drawn, s_prims_textured;

namespace {

enum { k_site_untextured = 10, k_site_textured = 11, k_site_pack = 12, k_site_line = 13 };

// A 5-bit channel as 8k/255; shaded primitives add half a step, so that the pack (which keeps
// the top 5 bits) rounds their interpolated colours to the nearest step instead of down.
float c5(int k, float half) { return (float(k) * 8.0f + half) / 255.0f; }

// One untextured vertex: position, 15-bit colour, code word.
void geo_vertex(float* v, float x, float y, u16 colour, float code, float half = 0.0f)
{
    v[0] = x;
    v[1] = y;
    v[2] = c5(colour & 31, half);
    v[3] = c5(colour >> 5 & 31, half);
    v[4] = c5(colour >> 10 & 31, half);
    v[5] = code;
}

float shading_half(const u16* colours, int count)
{
    for (int k = 1; k < count; k++)
        if ((colours[k] & 0x7FFF) != (colours[0] & 0x7FFF))
            return 4.0f;
    return 0.0f;
}

// The quad standing for a line one VRAM pixel wide: endpoint pixel centres, each end pushed
// out half a pixel along the major axis, the long edges half a pixel either side.
void line_quad(const int* xs, const int* ys, const u16* colours, float* out)
{
    float x0 = float(xs[0]) + 0.5f, y0 = float(ys[0]) + 0.5f;
    float x1 = float(xs[1]) + 0.5f, y1 = float(ys[1]) + 0.5f;
    const float dx = x1 - x0, dy = y1 - y0;
    const bool x_major = std::fabs(dy) <= std::fabs(dx);
    const float major = x_major ? std::fabs(dx) : std::fabs(dy);
    if (major > 0) {
        const float f = 0.5f / major;
        x0 -= dx * f, y0 -= dy * f, x1 += dx * f, y1 += dy * f;
    } else if (x_major) {
        x0 -= 0.5f, x1 += 0.5f;
    }
    const float ox = x_major ? 0.0f : 0.5f, oy = x_major ? 0.5f : 0.0f;
    const float mask = float(s_mask_set), half = shading_half(colours, 2);
    float* v = out;
    geo_vertex(v + 0 * GL_FB_FLOATS, x0 - ox, y0 - oy, colours[0], mask, half);
    geo_vertex(v + 1 * GL_FB_FLOATS, x1 - ox, y1 - oy, colours[1], mask, half);
    geo_vertex(v + 2 * GL_FB_FLOATS, x0 + ox, y0 + oy, colours[0], mask, half);
    geo_vertex(v + 3 * GL_FB_FLOATS, x1 - ox, y1 - oy, colours[1], mask, half);
    geo_vertex(v + 4 * GL_FB_FLOATS, x0 + ox, y0 + oy, colours[0], mask, half);
    geo_vertex(v + 5 * GL_FB_FLOATS, x1 + ox, y1 + oy, colours[1], mask, half);
}

// Two vertices of a one-pixel GL line: from the first pixel's centre to just past the last
// one's, so the diamond-exit rule draws both end pixels.
void native_line(const int* xs, const int* ys, const u16* colours, float* out)
{
    const float shift = 1.0f / 64.0f; // the program adds u_shift; centres land on x + 0.5
    float x0 = float(xs[0]) + shift, y0 = float(ys[0]) + shift;
    float x1 = float(xs[1]) + shift, y1 = float(ys[1]) + shift;
    const float dx = x1 - x0, dy = y1 - y0;
    const float major = std::fmax(std::fabs(dx), std::fabs(dy));
    if (major > 0) {
        x1 += dx * 0.6f / major;
        y1 += dy * 0.6f / major;
    } else {
        x0 -= 0.6f;
        x1 += 0.6f;
    }
    const float half = shading_half(colours, 2);
    geo_vertex(out, x0, y0, colours[0], float(s_mask_set), half);
    geo_vertex(out + GL_FB_FLOATS, x1, y1, colours[1], float(s_mask_set), half);
}

// A line drawn now, outside the batch.
void draw_line_now(const int* xs, const int* ys, const u16* colours, int semi)
{
    batch_site_note(1, k_site_line);
    flush_flat_batch_impl();
    float v[6 * GL_FB_FLOATS];
    const bool quad = s_hr_scale >= 2;
    if (quad)
        line_quad(xs, ys, colours, v);
    else
        native_line(xs, ys, colours, v);
    if (!s_hiw)
        hiw_flush_queue();
    hr_begin(1);
    gl_apply_blend(semi);
    gl_apply_stencil(s_mask_set, s_mask_check);
    p_glUseProgram(s_geo_prog);
    p_glBindVertexArray(s_geo_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(float) * GL_FB_FLOATS * (quad ? 6 : 2)), v, GL_STREAM_DRAW);
    geo_draw_ex(quad ? GL_TRIANGLES : GL_LINES, 0, quad ? 6 : 2, 0);
    gl_reset_draw_state();
}

bool overlaps(const GlRect& r, int x0, int y0, int x1, int y1)
{
    return r.valid && x0 <= r.x1 && x1 >= r.x0 && y0 <= r.y1 && y1 >= r.y0;
}

// Clears the one-shot precision flags (every primitive consumes them).
void clear_precision(void) { s_pc_valid = s_pq_valid = s_pz_valid = s_projected_uv_valid = 0; }

int axis_gradient_sign(const int* xs, const int* ys, const int* t)
{
    const s64 a = (s64(xs[1]) - xs[0]) * (s64(ys[2]) - ys[0]) - (s64(xs[2]) - xs[0]) * (s64(ys[1]) - ys[0]);
    if (a == 0)
        return 0;
    const s64 nx = s64(t[0]) * (ys[1] - ys[2]) + s64(t[1]) * (ys[2] - ys[0]) + s64(t[2]) * (ys[0] - ys[1]);
    const s64 ny = s64(t[0]) * (xs[2] - xs[1]) + s64(t[1]) * (xs[0] - xs[2]) + s64(t[2]) * (xs[1] - xs[0]);
    s64 g = nx == 0 ? ny : ny == 0 ? nx : 0;
    if (a < 0)
        g = -g;
    return g > 0 ? 1 : g < 0 ? -1 : 0;
}

void page_limits(int* lo, int* hi)
{
    if ((*lo ^ *hi) > 255) {
        *lo = 0;
        *hi = 255;
    } else {
        *lo &= 255;
        *hi &= 255;
    }
}

// The words of a textured vertex that do not depend on its position or precision data.
void tex_vertex_words(float* p, const float* rgb, int page_x, int page_y, int clut_x, int clut_y, int depth, int raw,
                      const int* limits, int semi, u32 twin, int filter)
{
    p[4] = rgb[0];
    p[5] = rgb[1];
    p[6] = rgb[2];
    p[7] = 1.0f;
    p[8] = float(page_x);
    p[9] = float(page_y);
    p[10] = float(clut_x);
    p[11] = float(clut_y);
    p[12] = float(depth);
    p[13] = float(raw != 0);
    for (int j = 0; j < 4; j++)
        p[14 + j] = float(limits[j]);
    p[18] = float(semi + 1);
    p[20] = float(twin);
    p[26] = float(filter);
}

} // namespace

// ---- Shared helpers ------------------------------------------------------------------------

float gl_modulation(int m)
{
    // The program doubles it: 128 (the console's neutral value, texel x m / 128) is exactly 1.
    return float(m) / 256.0f;
}

int bd_prim_gate(const int* xs, int count, int ignore_flat_backdrop)
{
    // The render thread takes the classification recorded with the command (and the flat
    // backdrop word command 33 brought); only the emulation thread asks the widescreen engine.
    const bool rth = s_rth_on && rt_on_render_thread();
    if (glw::g_wide_w <= 0 || !(rth ? s_rthx_prim : g_ws_bd_stretch_on))
        return 0;
    if (!ignore_flat_backdrop && (rth ? s_rths_flat_bd : gpu_ws_nw_flat_backdrop_enabled()))
        return 1;
    if (g_ws_bd_phase_mode)
        return rth ? s_rthx_backdrop : psx_ws_prim_in_backdrop() & 3;
    const int inner = glw::g_wide_w - 2 * glw::g_wide_off;
    if (inner <= 0 || (rth ? s_rthx_tagged : psx_ws_prim_is_tagged()))
        return 0;
    int lo = xs[0], hi = xs[0];
    for (int k = 1; k < count; k++) {
        lo = xs[k] < lo ? xs[k] : lo;
        hi = xs[k] > hi ? xs[k] : hi;
    }
    const int base = glw::g_wide_cur_base, t = g_ws_bd_phase_thresh;
    return lo >= base - t && hi <= base + inner + t;
}

GlRect mark_prim_dirty(const int* xs, const int* ys, int count)
{
    const GpuBounds b = gpu_vertex_bounds(xs, ys, count);
    int x0 = b.x0, x1 = b.x1, y0 = b.y0, y1 = b.y1;
    if (s_pc_valid) {
        x1++;
        y1++;
    }
    const GlDrawArea& a = s_draw_area;
    x0 = x0 > a.x1 ? x0 : a.x1;
    y0 = y0 > a.y1 ? y0 : a.y1;
    x1 = x1 < a.x2 ? x1 : a.x2;
    y1 = y1 < a.y2 ? y1 : a.y2;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > 1023 ? 1023 : x1;
    y1 = y1 > 511 ? 511 : y1;
    if (x1 < x0 || y1 < y0)
        return GlRect{};
    rect_add(&s_pack_dirty, x0, y0, x1, y1);
    if (s_out_scale >= 2)
        rect_add(&s_stencil_stale, x0, y0, x1, y1);
    if (!gl_authoritative()) {
        rect_add(&s_cpu_dirty, x0, y0, x1, y1);
        s_gpu_dirty = 1;
    }
    coh_log(GL_COH_PRIM, x0, y0, x1, y1);
    present_mark_rect(x0, y0, x1, y1);
    return GlRect{x0, y0, x1, y1, 1};
}

void flush_pack_if_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y)
{
    const GlRect& r = s_pack_dirty;
    if (!r.valid)
        return;
    bool hit = false;
    if (page_x >= 0) {
        const int w = depth == 0 ? 64 : depth == 1 ? 128 : 256;
        hit = overlaps(r, page_x, page_y, page_x + w - 1, page_y + 255);
    }
    if (!hit && depth <= 1) {
        const int n = depth == 0 ? 16 : 256;
        hit = overlaps(r, clut_x, clut_y, clut_x + n - 1, clut_y);
    }
    if (!hit)
        return;
    // The pack reads the scaled surface, so every pending primitive must be on it.
    batch_site_note(1, k_site_pack);
    flush_flat_batch_impl();
    batch_site_note(0, k_site_pack);
    flush_tex_batch_impl();
    pack_flush();
}

void gl_triangle_limits(const int* xs, const int* ys, int* us, int* vs, int perspective, int limits[4])
{
    int* axes[2] = {us, vs};
    for (int a = 0; a < 2; a++) {
        int* t = axes[a];
        int lo = t[0] < t[1] ? t[0] : t[1];
        lo = t[2] < lo ? t[2] : lo;
        int hi = t[0] > t[1] ? t[0] : t[1];
        hi = t[2] > hi ? t[2] : hi;
        if (!perspective) {
            const int g = axis_gradient_sign(xs, ys, t);
            if (g > 0 && lo < hi)
                hi--;
            if (g < 0 && lo < hi)
                lo++;
            if (g < 0)
                for (int k = 0; k < 3; k++)
                    t[k]++;
        }
        page_limits(&lo, &hi);
        limits[a] = lo;
        limits[2 + a] = hi;
    }
}

// ---- Untextured ----------------------------------------------------------------------------

void gpu_geometry(int kind, const int* xs, const int* ys, const u16* colours, int count, int semi)
{
    s_prims_drawn++;
    batch_site_note(0, k_site_untextured);
    flush_tex_batch_impl();
    flush_cpu_upload();
    mark_prim_dirty(xs, ys, count);
    if (kind == GL_GEO_TRIANGLE) {
        const int gate = bd_prim_gate(xs, 3, 0);
        const int depth = depth_key_for(semi);
        float* v = fb_admit_triangle(semi, gate, depth);
        const float half = shading_half(colours, 3);
        for (int k = 0; k < 3; k++) {
            const float x = s_pc_valid ? s_pc_x[k] : float(xs[k]);
            const float y = s_pc_valid ? s_pc_y[k] : float(ys[k]);
            geo_vertex(v + k * GL_FB_FLOATS, x, y, colours[k], float(s_mask_set), half);
        }
        depth_finish_triangle(v, GL_FB_FLOATS, depth, 0);
        pgxp_tri_log_tri('G', depth, semi, v, GL_FB_FLOATS);
        return;
    }
    const int gate = bd_prim_gate(xs, 2, 0);
    const bool wide = glw::g_wide_cur != 0;
    // A line into a native-wide target goes through the batch so that its flush mirrors it;
    // a backdrop line (gate non-zero) is flushed at once, keeping the stretch to itself.
    if (s_out_scale >= 2 && (gate == 0 || wide) && s_hr_scale >= 2) {
        line_quad(xs, ys, colours, fb_admit_quad(semi, gate));
    } else if (s_out_scale >= 2 && (gate == 0 || wide)) {
        // Windows at a higher scale than the surface: the quad serves the tiles, the
        // native line stands for it in the surface.
        float v[2 * GL_FB_FLOATS];
        native_line(xs, ys, colours, v);
        line_quad(xs, ys, colours, fb_admit_line_quad(semi, v, gate));
    } else if (wide && !s_hiw) {
        float v[2 * GL_FB_FLOATS];
        native_line(xs, ys, colours, v);
        fb_admit_native_line(semi, v, gate);
    } else {
        draw_line_now(xs, ys, colours, semi);
        return;
    }
    if (gate != 0) {
        batch_site_note(1, k_site_line);
        flush_flat_batch_impl();
    }
}

// ---- Textured ------------------------------------------------------------------------------

void gpu_textured_triangle(const int* xs_in, const int* ys, const int* us_in, const int* vs_in, const float* colours,
                           u16 texpage, int clut_x, int clut_y, int raw, int semi, const int* limits_in)
{
    s_prims_drawn++;
    s_prims_textured++;
    const int xs[3] = {xs_in[0], xs_in[1], xs_in[2]};
    int us[3] = {us_in[0], us_in[1], us_in[2]}, vs[3] = {vs_in[0], vs_in[1], vs_in[2]};
    const bool bank = s_selected_bank_tex != 0;
    const bool is3d = s_pc_valid || s_pq_valid || s_projected_uv_valid;
    int filter = 0;
    if (!bank) {
        filter = s_tex_filter == 2 && !is3d ? 0 : s_tex_filter;
        if (is3d && s_tex_lod)
            filter |= 16;
    }
    int limits[4];
    if (limits_in)
        std::memcpy(limits, limits_in, sizeof limits);
    else
        gl_triangle_limits(xs, ys, us, vs, s_pq_valid, limits);
    flush_cpu_upload();
    const int page_x = (texpage & 15) * 64, page_y = (texpage >> 4 & 1) * 256;
    int depth = texpage >> 7 & 3;
    depth = depth == 3 ? 2 : depth;
    if (!bank)
        flush_pack_if_sampling(page_x, page_y, depth, clut_x, clut_y);
    else if (s_selected_bank_live_clut)
        flush_pack_if_sampling(-1, page_y, depth, clut_x, clut_y);

    GpuHdTextureImage image;
    std::memset(&image, 0, sizeof image);
    GLuint hd_tex = 0;
    if (s_hd_native_authority && !bank) {
        if (gl_hd_acquire(texpage, u16(clut_x), u16(clut_y), limits, gl_texture_window_word(), s_semi_en, &image))
            hd_tex = hd_cache_texture_for(image);
    }

    mark_prim_dirty(xs, ys, 3);
    batch_site_note(1, k_site_textured);
    flush_flat_batch_impl();
    GlTexKeys k;
    k.gate = bd_prim_gate(xs, 3, 1);
    const u64 cls = gl_batch_classify(semi, s_mask_check, mod_texture_bank_batchable(bank, s_mask_check, semi));
    k.semi_key = int(s32(u32(cls)));
    k.alone = int(cls >> 32);
    k.filter = filter;
    k.twin = gl_texture_window_word();
    k.bank_tex = s_selected_bank_tex;
    k.bank_live_clut = bank ? s_selected_bank_live_clut : 0;
    k.hd_tex = hd_tex;
    k.depth = depth_key_for(semi);
    float* v = tb_admit_triangle(k);
    for (int i = 0; i < 3; i++) {
        float* p = v + i * GL_TB_FLOATS;
        p[0] = s_pc_valid ? s_pc_x[i] : float(xs[i]);
        p[1] = s_pc_valid ? s_pc_y[i] : float(ys[i]);
        p[2] = s_projected_uv_valid ? s_projected_u[i] : float(us[i]);
        p[3] = s_projected_uv_valid ? s_projected_v[i] : float(vs[i]);
        tex_vertex_words(p, colours + 3 * i, page_x, page_y, clut_x, clut_y, depth, raw, limits, semi, k.twin, filter);
        p[19] = s_pq_valid ? s_pq[i] : 0.0f;
        p[21] = float(image.origin_u);
        p[22] = float(image.origin_v);
        p[23] = float(image.span_u);
        p[24] = float(image.span_v);
        p[25] = hd_tex ? float(image.kind) : 0.0f;
    }
    depth_finish_triangle(v, GL_TB_FLOATS, k.depth, 1);
    pgxp_tri_log_tri('T', k.depth, semi, v, GL_TB_FLOATS);
    tb_after_triangle(k);
    gpu_hd_textures_release_image(&image);
}

namespace {

// A sprite's two triangles (corners, texture coordinates and the shared limits).
struct RectPair {
    int xs[2][3], ys[2][3], us[2][3], vs[2][3];
    int lim[4];
    float colours[9];
};

RectPair rect_pair(int x, int y, int w, int h, int u0, int v0, int u1, int v1)
{
    RectPair p;
    int t0[2] = {u0, v0}, t1[2] = {u1, v1};
    for (int a = 0; a < 2; a++) {
        int lo, hi;
        if (t1[a] > t0[a]) {
            lo = t0[a];
            hi = t1[a] - 1;
        } else if (t1[a] < t0[a]) {
            lo = t1[a] + 1;
            hi = t0[a];
            t0[a]++;
            t1[a]++;
        } else {
            lo = hi = t0[a];
        }
        if ((lo ^ hi) > 255) {
            lo = 0;
            hi = 255;
        }
        p.lim[a] = lo;
        p.lim[2 + a] = hi;
    }
    const float r = gl_modulation(s_mod_r), g = gl_modulation(s_mod_g), b = gl_modulation(s_mod_b);
    const float colours[9] = {r, g, b, r, g, b, r, g, b};
    std::memcpy(p.colours, colours, sizeof colours);
    const int xs[2][3] = {{x, x + w, x}, {x + w, x, x + w}}, ys[2][3] = {{y, y, y + h}, {y, y + h, y + h}};
    const int us[2][3] = {{t0[0], t1[0], t0[0]}, {t1[0], t0[0], t1[0]}};
    const int vs[2][3] = {{t0[1], t0[1], t1[1]}, {t0[1], t1[1], t1[1]}};
    std::memcpy(p.xs, xs, sizeof xs);
    std::memcpy(p.ys, ys, sizeof ys);
    std::memcpy(p.us, us, sizeof us);
    std::memcpy(p.vs, vs, sizeof vs);
    return p;
}

// The dirty marking of the second triangle of a sprite, whose box is the first one's: only
// the pack region can have been taken (by a pack the second triangle's sampling needed) since;
// no present came between, so the box's present tiles are still set.
void mark_again(const GlRect& box)
{
    if (!box.valid)
        return;
    rect_add(&s_pack_dirty, box.x0, box.y0, box.x1, box.y1);
    coh_log(GL_COH_PRIM, box.x0, box.y0, box.x1, box.y1);
    present_mark_rect_again();
}

// The two triangles drawn as gpu_textured_triangle draws them without precision data or a
// replacement image: the steps that count, log, flush or classify by position still run per
// triangle in the same order, but the keys and the shared vertex words are worked out once,
// and the second triangle skips the upload and untextured flushes: nothing between the two
// queues an upload or an untextured vertex, so they would find nothing to do. A sprite drawn
// alone is one batch of both triangles, flushed once: the two never cover the same pixel, so
// the batch's passes give what two batches would.
void textured_pair(const RectPair& p, u16 texpage, int clut_x, int clut_y, int semi)
{
    const bool bank = s_selected_bank_tex != 0;
    const int filter = bank ? 0 : s_tex_filter == 2 ? 0 : s_tex_filter;
    const int page_x = (texpage & 15) * 64, page_y = (texpage >> 4 & 1) * 256;
    int depth = texpage >> 7 & 3;
    depth = depth == 3 ? 2 : depth;
    GlTexKeys k;
    GlRect box;
    float word[GL_TB_FLOATS] = {};
    for (int t = 0; t < 2; t++) {
        s_prims_drawn++;
        s_prims_textured++;
        if (t == 0)
            flush_cpu_upload();
        if (!bank)
            flush_pack_if_sampling(page_x, page_y, depth, clut_x, clut_y);
        else if (s_selected_bank_live_clut)
            flush_pack_if_sampling(-1, page_y, depth, clut_x, clut_y);
        if (t == 0)
            box = mark_prim_dirty(p.xs[0], p.ys[0], 3);
        else
            mark_again(box);
        if (t == 0) {
            batch_site_note(1, k_site_textured);
            flush_flat_batch_impl();
        }
        k.gate = bd_prim_gate(p.xs[t], 3, 1);
        if (t == 0) {
            const u64 cls = gl_batch_classify(semi, s_mask_check, mod_texture_bank_batchable(bank, s_mask_check, semi));
            k.semi_key = int(s32(u32(cls)));
            k.alone = int(cls >> 32);
            k.filter = filter;
            k.twin = gl_texture_window_word();
            k.bank_tex = s_selected_bank_tex;
            k.bank_live_clut = bank ? s_selected_bank_live_clut : 0;
            k.hd_tex = 0;
            k.depth = 0;
            tex_vertex_words(word, p.colours, page_x, page_y, clut_x, clut_y, depth, s_mod_raw, p.lim, semi, k.twin,
                             filter);
        }
        GlTexKeys admit = k;
        admit.alone = t == 1 ? 0 : k.alone;
        float* v = tb_admit_triangle(admit);
        for (int i = 0; i < 3; i++) {
            float* q = v + i * GL_TB_FLOATS;
            std::memcpy(q, word, sizeof word);
            q[0] = float(p.xs[t][i]);
            q[1] = float(p.ys[t][i]);
            q[2] = float(p.us[t][i]);
            q[3] = float(p.vs[t][i]);
        }
        pgxp_tri_log_tri('T', 0, semi, v, GL_TB_FLOATS);
        if (t == 1)
            tb_after_triangle(k);
    }
}

} // namespace

void gpu_textured_rect_as_triangles(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x,
                                    int clut_y, u16 texpage, int semi)
{
    if (w < 1 || h < 1)
        return;
    const RectPair p = rect_pair(x, y, w, h, u0, v0, u1, v1);
    for (int t = 0; t < 2; t++)
        gpu_textured_triangle(p.xs[t], p.ys[t], p.us[t], p.vs[t], p.colours, texpage, clut_x, clut_y, s_mod_raw, semi,
                              p.lim);
}

void gpu_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y,
                       u16 texpage, int semi)
{
    if (w < 1 || h < 1)
        return;
    // Precision data and replacement images change the vertices; they take the general path.
    if (s_pc_valid || s_pq_valid || s_pz_valid || s_projected_uv_valid || s_hd_native_authority) {
        gpu_textured_rect_as_triangles(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage, semi);
        return;
    }
    textured_pair(rect_pair(x, y, w, h, u0, v0, u1, v1), texpage, clut_x, clut_y, semi);
}

// ---- Projected triangles -------------------------------------------------------------------

int gl_renderer_projective_supported(void)
{
    // While commands are recorded the render thread's target is the one the mirror predicts.
    const bool recording = s_rth_on && !rt_on_render_thread() && !rt_held();
    const bool target = recording ? s_rthm_cur != 0 : glw::g_wide_cur != 0;
    return s_raster_ok == 1 && target && !s_hd_native_authority && !s_cpu_auth_dual && !s_depth24_skip_up;
}

namespace {

enum { k_clip_max = 12 };

// Keeps the part of the polygon where a*x + b*y + c*w >= 0, interpolating every value.
int clip_plane(const GlProjectedVertex* in, int n, GlProjectedVertex* out, double a, double b, double c)
{
    int m = 0;
    for (int i = 0; i < n; i++) {
        const GlProjectedVertex& p = in[i];
        const GlProjectedVertex& q = in[(i + 1) % n];
        const double dp = a * p.x + b * p.y + c * p.w, dq = a * q.x + b * q.y + c * q.w;
        if (dp >= 0 && m < k_clip_max)
            out[m++] = p;
        if ((dp >= 0) != (dq >= 0) && m < k_clip_max) {
            const double t = dp / (dp - dq);
            const double* pa = &p.x;
            const double* qa = &q.x;
            double* o = &out[m].x;
            for (int k = 0; k < 8; k++)
                o[k] = pa[k] + (qa[k] - pa[k]) * t;
            m++;
        }
    }
    return m;
}

// Command 28: the 192 bytes of vertices as they are, then the six remaining arguments.
bool record_projected(const GlProjectedVertex v[3], u16 texpage, u16 clut_x, u16 clut_y, int raw, int semi,
                      int perspective)
{
    static_assert(sizeof(GlProjectedVertex) * 3 == 192, "the recorded vertex block");
    const u32 tail[6] = {texpage, clut_x, clut_y, u32(raw), u32(semi), u32(perspective)};
    u8* p = static_cast<u8*>(rt_cmd_begin(28, gl_rth_draw_class(), 192 + sizeof tail));
    if (!p)
        return false;
    std::memcpy(p, v, 192);
    std::memcpy(p + 192, tail, sizeof tail);
    rt_cmd_commit();
    return true;
}

} // namespace

int gl_renderer_draw_projected_triangle(const GlProjectedVertex v[3], u16 texpage, u16 clut_x, u16 clut_y, int raw,
                                        int semi, int perspective)
{
    if (rth_record_mode()) {
        if (record_projected(v, texpage, clut_x, clut_y, raw, semi, perspective))
            return 0;
        gl_rth_acquire("projected_oversize");
    }
    gl_rth_acquire("draw_projected_triangle");
    if (!s_raster_ok)
        return 0;
    GlProjectedVertex a[k_clip_max], b[k_clip_max];
    for (int k = 0; k < 3; k++)
        a[k] = v[k];
    // The x planes reach over the whole current wide surface, whose column 0 is VRAM x -xoff.
    const GlDrawArea& area = s_draw_area;
    const int xoff = glw::view_shift + glw::g_wide_off - glw::g_wide_cur_base;
    const double xmin = double(area.x1 < -xoff ? area.x1 : -xoff) - 1;
    const double xmax = double(area.x2 + 1 > glw::g_wide_w - xoff ? area.x2 + 1 : glw::g_wide_w - xoff) + 1;
    // w >= 1 first (not a plane through the origin, so clipped on w itself).
    int n = 0;
    for (int i = 0; i < 3; i++) {
        const GlProjectedVertex& p = a[i];
        const GlProjectedVertex& q = a[(i + 1) % 3];
        if (p.w >= 1)
            b[n++] = p;
        if ((p.w >= 1) != (q.w >= 1)) {
            const double t = (p.w - 1) / (p.w - q.w);
            const double* pa = &p.x;
            const double* qa = &q.x;
            double* o = &b[n].x;
            for (int k = 0; k < 8; k++)
                o[k] = pa[k] + (qa[k] - pa[k]) * t;
            n++;
        }
    }
    n = clip_plane(b, n, a, 1, 0, -xmin);
    n = clip_plane(a, n, b, -1, 0, xmax);
    n = clip_plane(b, n, a, 0, 1, -(double(area.y1) - 1));
    n = clip_plane(a, n, b, 0, -1, double(area.y2) + 1);
    if (n < 3) {
        clear_precision();
        return 0;
    }
    int limits[4] = {int(v[0].u), int(v[0].v), int(v[0].u), int(v[0].v)};
    for (int k = 1; k < 3; k++) {
        limits[0] = int(v[k].u) < limits[0] ? int(v[k].u) : limits[0];
        limits[1] = int(v[k].v) < limits[1] ? int(v[k].v) : limits[1];
        limits[2] = int(v[k].u) > limits[2] ? int(v[k].u) : limits[2];
        limits[3] = int(v[k].v) > limits[3] ? int(v[k].v) : limits[3];
    }
    for (int k = 1; k + 1 < n; k++) {
        const GlProjectedVertex* f[3] = {&b[0], &b[k], &b[k + 1]};
        int xs[3], ys[3], us[3], vs[3];
        float colours[9];
        for (int i = 0; i < 3; i++) {
            const double sx = f[i]->x / f[i]->w, sy = f[i]->y / f[i]->w;
            s_pc_x[i] = float(sx);
            s_pc_y[i] = float(sy);
            xs[i] = int(std::floor(sx));
            ys[i] = int(std::floor(sy));
            s_pq[i] = float(1.0 / f[i]->w);
            s_projected_u[i] = float(f[i]->u);
            s_projected_v[i] = float(f[i]->v);
            us[i] = int(f[i]->u);
            vs[i] = int(f[i]->v);
            colours[3 * i] = float(f[i]->r);
            colours[3 * i + 1] = float(f[i]->g);
            colours[3 * i + 2] = float(f[i]->b);
        }
        s_pc_valid = 1;
        s_pq_valid = perspective != 0;
        s_projected_uv_valid = 1;
        gpu_textured_triangle(xs, ys, us, vs, colours, texpage, clut_x, clut_y, raw, semi, limits);
        clear_precision();
    }
    clear_precision();
    return 0;
}
