// The drawing slots of GL_BACKEND: GP0 state setters, the one-shot precision hand-offs, VRAM
// fill and VRAM-to-VRAM copy (done here on the scaled surface, wrapping at the VRAM edges as
// the console does) and the eight primitive slots. Each slot decides who draws (the software
// rasteriser on the CPU image, OpenGL, or both in the authoritative modes), keeps the software
// rasteriser's state in step and hands primitives to the geometry assembly. Also the table
// itself and the stencil rebuild that mask checking needs after textured drawing.
#include <cstdio>

#include "render/gl/gl_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_pass.h"
#include "runtime/gpu/sw/sw_renderer.h"

// OpenGL's mirror of the GP0 drawing state. The setters below pass the same values on to the
// software rasteriser, so a change to one side needs the other.
int s_semi_en, s_semi_mode, s_mask_set, s_mask_check;
int s_tw_mask_x, s_tw_mask_y, s_tw_off_x, s_tw_off_y;
int s_mod_r = 128, s_mod_g = 128, s_mod_b = 128, s_mod_raw;
// One-shot flags: they describe the next primitive, and the primitive slots drop them through
// clear_precision when they finish.
int s_pc_valid, s_pq_valid, s_pz_valid, s_projected_uv_valid;
float s_pc_x[3], s_pc_y[3], s_pq[3], s_pz[3], s_projected_u[3], s_projected_v[3];
int s_off_x, s_off_y;
// 0 means the stencil no longer matches the mask bits in the surface and must be rebuilt before
// mask checking can rely on it.
int s_stencil_valid = 1;
// Nonzero makes scratch_grow take its failure path whenever it would have to allocate.
int g_gl_test_fail_scratch_grow;

namespace {

enum { k_site_state = 20, k_site_fill = 21, k_site_copy = 22 };

struct Piece {
    int x, y, w, h; // in VRAM
    int ox, oy;     // offset inside the unwrapped rectangle
};

// The rectangle (x, y already wrapped, w <= 1024, h <= 512) cut at the VRAM edges.
int wrap_pieces(int x, int y, int w, int h, Piece out[4])
{
    // For x 1000, y 500, w 100, h 20, mw is 24 and mh is 12. The pieces are 24x12 at (1000, 500),
    // 76x12 at (0, 500), 24x8 at (1000, 0) and 76x8 at (0, 0), with offsets (0, 0), (24, 0), (0,
    // 12) and (24, 12).
    const int mw = w < 1024 - x ? w : 1024 - x, mh = h < 512 - y ? h : 512 - y;
    int n = 0;
    out[n++] = {x, y, mw, mh, 0, 0};
    if (w > mw)
        out[n++] = {0, y, w - mw, mh, mw, 0};
    if (h > mh)
        out[n++] = {x, 0, mw, h - mh, 0, mh};
    if (w > mw && h > mh)
        out[n++] = {0, 0, w - mw, h - mh, mw, mh};
    return n;
}

// Names the call site before each flush so the diagnostics can charge a non-empty batch to it; 1
// selects the untextured table and 0 the textured one.
void flush_both(int site)
{
    batch_site_note(1, site);
    flush_flat_batch_impl();
    batch_site_note(0, site);
    flush_tex_batch_impl();
}

void clear_precision(void) { s_pc_valid = s_pq_valid = s_pz_valid = s_projected_uv_valid = 0; }

// The blend mode 0..3, or -1 for opaque. It is read per primitive and handed over with the
// geometry, which is why changing the blend state does not flush here.
int effective_semi(void) { return s_semi_en ? s_semi_mode : -1; }

// 1 when the software rasteriser must draw too (the CPU image is the truth, or OpenGL
// cannot draw).
int software_wanted(void)
{
    // Must run before the test below, since it can change s_depth24_skip_up, which decides whether
    // the CPU image has to be drawn.
    depth24_upload_policy();
    return s_raster_ok != 1 || s_depth24_skip_up || s_cpu_auth_dual || s_hd_native_authority;
}

// Runs one software draw, with faithful authority forced on in native mode, and puts the previous
// setting back so the change does not leak into other callers.
template <class F> void software_draw(F draw)
{
    const int saved = sw_faithful_authority();
    if (s_hd_native_authority)
        sw_set_faithful_authority(1);
    draw();
    sw_set_faithful_authority(saved);
}

// Untextured slots, fill and copy: the software draw first where wanted; 1 when OpenGL draws.
template <class F> int route_untextured(F draw)
{
    // The two draws are not exclusive: the software draw may run and the returned value still
    // sends the primitive to OpenGL as well.
    if (software_wanted())
        software_draw(draw);
    return s_raster_ok;
}

// Textured slots: in native mode OpenGL draws first (its replacement lookup must see VRAM
// before the software draw changes it) and the software draw follows.
template <class F, class G> void route_textured(F software, G opengl)
{
    // Decided once before either draw, so exactly one of the two places below runs the software
    // draw when it is wanted.
    const int want = software_wanted();
    if (!s_raster_ok) {
        software_draw(software);
        return;
    }
    if (want && !s_hd_native_authority)
        software_draw(software);
    opengl();
    if (want && s_hd_native_authority)
        software_draw(software);
}

// Records one written piece for the trackers. Their corners are inclusive, hence the - 1: x 1000
// with w 24 ends at column 1023. Callers pass wrapped pieces, so no rectangle crosses a VRAM edge.
void mark_written(const Piece& p)
{
    rect_add(&s_pack_dirty, p.x, p.y, p.x + p.w - 1, p.y + p.h - 1);
    if (!gl_authoritative())
        rect_add(&s_cpu_dirty, p.x, p.y, p.x + p.w - 1, p.y + p.h - 1);
    present_mark_rect(p.x, p.y, p.x + p.w - 1, p.y + p.h - 1);
}

} // namespace

// Makes the scratch at least w x h, in scaled pixels, and returns 1 on success. The new texture
// and framebuffer are complete before the old pair is deleted, so a failure returns 0 and leaves
// the old scratch usable.
int scratch_grow(int w, int h)
{
    if (w <= s_scratch_w && h <= s_scratch_h)
        return 1;
    static int logged;
    // Grows each axis separately and never shrinks: a 640x512 scratch asked for 1024x256 becomes
    // 1024x512.
    const int nw = w > s_scratch_w ? w : s_scratch_w, nh = h > s_scratch_h ? h : s_scratch_h;
    GLuint tex = 0, fbo = 0;
    bool ok = !g_gl_test_fail_scratch_grow && (s_gl_max_dim <= 0 || (nw <= s_gl_max_dim && nh <= s_gl_max_dim));
    if (ok) {
        // Errors left by earlier calls are dropped, so the glGetError below speaks for this
        // allocation alone.
        gl_discard_errors();
        tex = make_tex(GL_RGBA8, nw, nh, GL_RGBA, GL_UNSIGNED_BYTE);
        ok = glGetError() == GL_NO_ERROR && make_fbo(&fbo, tex, 0);
    }
    if (!ok) {
        if (fbo)
            p_glDeleteFramebuffers(1, &fbo);
        if (tex)
            glDeleteTextures(1, &tex);
        // Printed for the first failure only, as a game may repeat the same copy every frame.
        if (!logged++)
            std::printf("corvane: GL copy/stencil scratch cannot grow to %dx%d\n", nw, nh);
        return 0;
    }
    p_glDeleteFramebuffers(1, &s_scratch_fbo);
    glDeleteTextures(1, &s_scratch_tex);
    s_scratch_tex = tex;
    s_scratch_fbo = fbo;
    s_scratch_w = nw;
    s_scratch_h = nh;
    return 1;
}

namespace {

// One blit-program quad over a VRAM rectangle, in its two mask passes.
void blit_masked(const Piece& p, int src_off_x, int src_off_y)
{
    const int s = s_hr_scale;
    glScissor(p.x * s, p.y * s, p.w * s, p.h * s);
    // Added to a destination position, the offset gives the matching scratch position, both in
    // scaled pixels.
    p_glUniform2i(s_blit_u.src_off, src_off_x, src_off_y);
    const float x0 = float(p.x), y0 = float(p.y), x1 = float(p.x + p.w), y1 = float(p.y + p.h);
    const float quad[12] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
    p_glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    glEnable(GL_STENCIL_TEST);
    // Only stencil bit 0 is writable here, the bit that stands for the mask.
    glStencilMask(1);
    for (int pass = 1; pass <= 2; pass++) {
        if (s_mask_check) {
            glStencilFunc(GL_EQUAL, 0, 1);
            // The test lets through only pixels whose stencil is 0, so inverting the one writable
            // bit sets it to 1. GL_REPLACE would not do: it writes the reference value, which has
            // to be 0 for the test.
            glStencilOp(GL_KEEP, GL_KEEP, pass == 2 || s_mask_set ? GL_INVERT : GL_KEEP);
        } else {
            // Without checking every pixel passes. The first pass stores the current mask-set flag
            // and the second always stores 1, as its pixels carry the mask bit themselves.
            glStencilFunc(GL_ALWAYS, pass == 2 ? 1 : s_mask_set, 1);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        }
        p_glUniform1i(s_blit_u.stp_pass, pass);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        s_draw_calls++;
    }
}

} // namespace

// Packs the four 5-bit fields back into the layout glb_set_texture_window takes apart. Mask (1, 2)
// and offset (3, 4) give 1 + 64 + 3072 + 131072 = 134209.
u32 gl_texture_window_word(void)
{
    return u32(s_tw_mask_x) | u32(s_tw_mask_y) << 5 | u32(s_tw_off_x) << 10 | u32(s_tw_off_y) << 15;
}

// ---- State slots ---------------------------------------------------------------------------

static void glb_set_semi_transparency(int enabled, int mode)
{
    s_semi_en = enabled != 0;
    s_semi_mode = mode & 3;
    sw_set_semi_transparency(enabled, mode);
}

static void glb_set_mask_bits(int set, int check)
{
    set = set != 0;
    check = check != 0;
    if (check != s_mask_check) {
        // Has to come before s_mask_check changes, so that queued primitives are drawn under the
        // rule they were queued with.
        flush_both(k_site_state);
        if (check) {
            // Turning checking on needs a stencil that agrees with VRAM, so waiting CPU writes go
            // up before a stale stencil is rebuilt.
            flush_cpu_upload();
            if (!s_stencil_valid)
                rebuild_mask_stencils();
        }
    }
    s_mask_set = set;
    s_mask_check = check;
    sw_set_mask_bits(set, check);
}

static void glb_set_texture_window(u32 word)
{
    s_tw_mask_x = int(word & 31);
    s_tw_mask_y = int(word >> 5 & 31);
    s_tw_off_x = int(word >> 10 & 31);
    s_tw_off_y = int(word >> 15 & 31);
    sw_set_texture_window(word);
}

// Used by the plain textured slots; shaded textured triangles bring their own colours and raw
// flag.
static void glb_set_color_modulation(int r, int g, int b, int raw)
{
    s_mod_r = r;
    s_mod_g = g;
    s_mod_b = b;
    s_mod_raw = raw != 0;
    sw_set_color_modulation(r, g, b, raw);
}

// The GPU's reset (power-on, GP1(00), a new session) puts the drawing state back; the
// software rasteriser's half is reset by its init, so this mirror must follow or OpenGL
// would go on drawing with the mask bit or blending of the session before.
void glb_reset_draw_state(void)
{
    // Draws what is queued while the old state still holds. The drawing area and offset are not
    // touched by this reset.
    flush_both(k_site_state);
    s_semi_en = s_semi_mode = s_mask_set = s_mask_check = 0;
    s_tw_mask_x = s_tw_mask_y = s_tw_off_x = s_tw_off_y = 0;
    s_mod_r = s_mod_g = s_mod_b = 128;
    s_mod_raw = 0;
    clear_precision();
}

static void glb_set_precise_triangle(int valid, int x0, int y0, int x1, int y1, int x2, int y2)
{
    s_pc_valid = valid != 0;
    if (s_pc_valid) {
        // Coordinates arrive as 16.16 fixed point: 98304 becomes 1.5. When valid is 0 the old
        // values stay in the arrays, so the flag must be tested before they are read.
        const float k = 1.0f / 65536.0f;
        s_pc_x[0] = float(x0) * k, s_pc_y[0] = float(y0) * k;
        s_pc_x[1] = float(x1) * k, s_pc_y[1] = float(y1) * k;
        s_pc_x[2] = float(x2) * k, s_pc_y[2] = float(y2) * k;
    }
    sw_set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}

static void glb_set_perspective_triangle(int valid, float q0, float q1, float q2)
{
    // One value that is zero or negative turns perspective off for the whole triangle on the
    // OpenGL side; the software rasteriser gets the caller's flag unchanged.
    s_pq_valid = valid && q0 > 0 && q1 > 0 && q2 > 0;
    s_pq[0] = q0, s_pq[1] = q1, s_pq[2] = q2;
    sw_set_perspective_triangle(valid, q0, q1, q2);
}

// Kept for OpenGL alone, with no software counterpart. As with perspective, all three depths must
// be positive.
static void glb_set_depth_triangle(int valid, float z0, float z1, float z2)
{
    s_pz_valid = valid && z0 > 0 && z1 > 0 && z2 > 0;
    s_pz[0] = z0, s_pz[1] = z1, s_pz[2] = z2;
}

static void glb_set_draw_area(int x1, int y1, int x2, int y2)
{
    // A reference to the stored area, so the comparison has to come before the assignment below.
    // Setting the same area again does not ask for a depth clear.
    const GlDrawArea& a = s_draw_area;
    if (s_depth_used && (a.x1 != x1 || a.y1 != y1 || a.x2 != x2 || a.y2 != y2))
        depth_mark_clear(1);
    // Queued primitives belong to the old area and must be drawn before it is replaced.
    flush_both(k_site_state);
    s_draw_area = {x1, y1, x2, y2};
    sw_set_draw_area(x1, y1, x2, y2);
}

static void glb_get_draw_area(int* x1, int* y1, int* x2, int* y2) { sw_get_draw_area(x1, y1, x2, y2); }

static void glb_set_draw_offset(int x, int y)
{
    // Same rule as for the area: nothing queued may be drawn under an offset set after it.
    flush_both(k_site_state);
    s_off_x = x;
    s_off_y = y;
}

// ---- Fill and copy -------------------------------------------------------------------------

static void glb_fill_rect(int x, int y, int w, int h, u16 colour)
{
    // A refused fill returns before either rasteriser runs, so the CPU image and the surfaces stay
    // in step.
    if (pass_refuse_write("fill", x, y, w, h))
        return;
    if (s_depth_used)
        depth_mark_clear(2);
    // The size test follows the software fill, which therefore receives the caller's arguments
    // before any clamping or wrapping.
    if (!route_untextured([&] { sw_fill_rect(x, y, w, h, colour); }) || w < 1 || h < 1)
        return;
    flush_both(k_site_fill);
    flush_cpu_upload();
    // Scales a 5-bit channel to the surface's range. Full intensity 31 becomes 248/255 with
    // accurate blending and 1.0 without.
    const float k = s_accurate_blend ? 8.0f / 255.0f : 1.0f / 31.0f;
    x &= 1023;
    y &= 511;
    w = w < 1024 ? w : 1024;
    h = h < 512 ? h : 512;
    Piece pieces[4];
    const int n = wrap_pieces(x, y, w, h, pieces);
    const int s = s_hr_scale;
    hr_begin(0);
    // glClear obeys the colour and stencil write masks and the scissor, so both masks are opened
    // fully and the scissor is set for each piece.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(float(colour & 31) * k, float(colour >> 5 & 31) * k, float(colour >> 10 & 31) * k, 0.0f);
    // Together with the zero alpha above, this leaves the mask bit clear in the filled pixels,
    // whatever the mask settings are.
    glClearStencil(0);
    for (int i = 0; i < n; i++) {
        const Piece& p = pieces[i];
        glScissor(p.x * s, p.y * s, p.w * s, p.h * s);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        mark_written(p);
    }
    gl_reset_draw_state();
    // The window tiles are separate surfaces and need the same clear, in VRAM units rather than
    // scaled pixels.
    for (int i = 0; i < n; i++)
        hiw_clear_rect(pieces[i].x, pieces[i].y, pieces[i].w, pieces[i].h, float(colour & 31) * k,
                       float(colour >> 5 & 31) * k, float(colour >> 10 & 31) * k);
    if (!gl_authoritative())
        s_gpu_dirty = 1;
    // The logged corners are not wrapped: a fill at x 1000 with w 100 is recorded as ending at
    // 1099.
    coh_log(GL_COH_FILL, x, y, x + w - 1, y + h - 1);
}

static void glb_copy_rect(int sx, int sy, int dx, int dy, int w, int h)
{
    if (pass_refuse_write("copy", dx, dy, w, h))
        return;
    if (!route_untextured([&] { sw_copy_rect(sx, sy, dx, dy, w, h); }) || w < 1 || h < 1)
        return;
    // Queued drawing and waiting uploads may touch the source, so both must reach the surface
    // before it is read.
    flush_both(k_site_copy);
    flush_cpu_upload();
    // Masking wraps in both directions: a source x of -8 becomes 1016 and 1030 becomes 6.
    sx &= 1023, sy &= 511, dx &= 1023, dy &= 511;
    w = w < 1024 ? w : 1024;
    h = h < 512 ? h : 512;
    const int s = s_hr_scale;
    if (!scratch_grow(w * s, h * s))
        return;
    // The whole source into the scratch first, so overlapping copies read the old pixels.
    Piece src[4], dst[4];
    // Source and destination are cut separately and may differ in count. From x 1000 to x 0 with w
    // 100 there are two source pieces and one destination piece; the offsets in the unwrapped
    // rectangle tie them together.
    const int ns = wrap_pieces(sx, sy, w, h, src), nd = wrap_pieces(dx, dy, w, h, dst);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
    // The scissor also limits framebuffer blits, and a leftover rectangle would cut pixels out of
    // the scratch.
    glDisable(GL_SCISSOR_TEST);
    for (int i = 0; i < ns; i++) {
        const Piece& p = src[i];
        p_glBlitFramebuffer(p.x * s, p.y * s, (p.x + p.w) * s, (p.y + p.h) * s, p.ox * s, p.oy * s, (p.ox + p.w) * s,
                            (p.oy + p.h) * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    hr_begin(0);
    // A copy replaces pixels; only the stencil test in blit_masked may hold them back.
    glDisable(GL_BLEND);
    p_glUseProgram(s_blit_prog);
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
    p_glUniform1i(s_blit_u.src, 0);
    p_glUniform1i(s_blit_u.maskset, s_mask_set);
    p_glUniform1i(s_blit_u.src_div, 1);
    p_glBindVertexArray(s_blit_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_blit_vbo);
    for (int i = 0; i < nd; i++) {
        const Piece& p = dst[i];
        // With a piece at x 0, ox 24 and scale 2 the offset is 48, so surface column 0 reads
        // scratch column 48.
        blit_masked(p, (p.ox - p.x) * s, (p.oy - p.y) * s);
        mark_written(p);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_reset_draw_state();
    if (s_hiw && s_hiw_n > 0) {
        // The window tiles take the copied pixels from the scaled surface.
        GlRect rects[4];
        for (int i = 0; i < nd; i++)
            rects[i] = {dst[i].x, dst[i].y, dst[i].x + dst[i].w - 1, dst[i].y + dst[i].h - 1, 1};
        // Work already queued for the tiles is older than this copy and must not land on top of
        // it.
        hiw_flush_queue();
        hiw_upload_rects(rects, nd);
    }
    if (!gl_authoritative())
        s_gpu_dirty = 1;
    coh_log(GL_COH_COPY_SRC, sx, sy, sx + w - 1, sy + h - 1);
    coh_log(GL_COH_COPY_DST, dx, dy, dx + w - 1, dy + h - 1);
}

// ---- Primitive slots -----------------------------------------------------------------------

static void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c)
{
    if (route_untextured([&] { sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, c); })) {
        const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
        const u16 cs[3] = {c, c, c};
        gpu_geometry(GL_GEO_TRIANGLE, xs, ys, cs, 3, effective_semi());
    }
    // Outside the condition on purpose: the one-shot values must go even when OpenGL did not draw,
    // or the next primitive would inherit them.
    clear_precision();
}

static void glb_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2)
{
    if (route_untextured([&] { sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2); })) {
        const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
        const u16 cs[3] = {c0, c1, c2};
        gpu_geometry(GL_GEO_TRIANGLE, xs, ys, cs, 3, effective_semi());
    }
    clear_precision();
}

static void glb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                       int u2, int v2, u16 clut_x, u16 clut_y, u16 texpage)
{
    route_textured(
        [&] { sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage); },
        [&] {
            // One modulation colour serves all three corners, so it is repeated for each vertex.
            const float r = gl_modulation(s_mod_r), g = gl_modulation(s_mod_g), b = gl_modulation(s_mod_b);
            const float colours[9] = {r, g, b, r, g, b, r, g, b};
            const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
            gpu_textured_triangle(xs, ys, us, vs, colours, texpage, clut_x, clut_y, s_mod_raw, effective_semi(),
                                  nullptr);
        });
    clear_precision();
}

static void glb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1,
                                              u32 c1, int x2, int y2, int u2, int v2, u32 c2, u16 clut_x, u16 clut_y,
                                              u16 texpage, int raw)
{
    route_textured(
        [&] {
            sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x, clut_y,
                                             texpage, raw);
        },
        [&] {
            const u32 cs[3] = {c0, c1, c2};
            float colours[9];
            // Red is the lowest byte: 0x204080 gives red 128, green 64 and blue 32 before
            // gl_modulation converts them.
            for (int k = 0; k < 3; k++)
                for (int j = 0; j < 3; j++)
                    colours[3 * k + j] = gl_modulation(int(cs[k] >> (8 * j) & 0xFF));
            const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
            gpu_textured_triangle(xs, ys, us, vs, colours, texpage, clut_x, clut_y, raw, effective_semi(), nullptr);
        });
    clear_precision();
}

static void glb_draw_flat_rect(int x, int y, int w, int h, u16 c)
{
    if (route_untextured([&] { sw_draw_flat_rect(x, y, w, h, c); }) && w >= 1 && h >= 1) {
        const u16 cs[3] = {c, c, c};
        // Two triangles sharing the diagonal from the top right to the bottom left corner, with x
        // + w and y + h as the far edges.
        const int xa[3] = {x, x + w, x}, ya[3] = {y, y, y + h};
        const int xb[3] = {x + w, x, x + w}, yb[3] = {y, y + h, y + h};
        // A rectangle spanning the whole inner width from the wide base is a backdrop: the
        // wide surface takes it across its full width.
        const int inner = glw::g_wide_w - 2 * glw::g_wide_off;
        // With a wide width of 428 and an offset of 54 the inner width is 320. From base 0, a
        // rectangle at x 0 with w 320 is a backdrop; one at x -8 with w 320 reaches only 312 and
        // is not. The sum is taken in 64 bits so a large x + w cannot overflow.
        const bool backdrop = glw::g_wide_cur && inner > 0 && x <= glw::g_wide_cur_base &&
                              (long long)x + w - glw::g_wide_cur_base >= inner;
        if (backdrop) {
            // The flag acts when a batch is drawn, so earlier primitives are flushed before it is
            // set and the two triangles before it is cleared. Without both flushes it would cover
            // the wrong primitives.
            flush_both(k_site_state);
            s_wide_suppress = 1;
        }
        gpu_geometry(GL_GEO_TRIANGLE, xa, ya, cs, 3, effective_semi());
        gpu_geometry(GL_GEO_TRIANGLE, xb, yb, cs, 3, effective_semi());
        if (backdrop) {
            flush_both(k_site_state);
            s_wide_suppress = 0;
            if (s_ws_ablate != 1)
                wide_backdrop_rect(y, h, c, effective_semi());
        }
    }
    clear_precision();
}

static void glb_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y, u16 texpage)
{
    // The texture rectangle has the size of the drawn one, one texel per pixel: u 32 with w 16
    // ends at 48.
    route_textured([&] { sw_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage); },
                   [&] { gpu_textured_rect(x, y, w, h, u, v, u + w, v + h, clut_x, clut_y, texpage, effective_semi()); });
    clear_precision();
}

static void glb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 clut_x,
                                          u16 clut_y, u16 texpage)
{
    // Here the caller gives both texture corners, so the texels are stretched or shrunk to fit w x
    // h.
    route_textured([&] { sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage); },
                   [&] { gpu_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage, effective_semi()); });
    clear_precision();
}

static void glb_draw_line(int x0, int y0, int x1, int y1, u16 c)
{
    if (route_untextured([&] { sw_draw_line(x0, y0, x1, y1, c); })) {
        const int xs[2] = {x0, x1}, ys[2] = {y0, y1};
        const u16 cs[2] = {c, c};
        gpu_geometry(GL_GEO_LINE, xs, ys, cs, 2, effective_semi());
    }
    clear_precision();
}

static void glb_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1)
{
    if (route_untextured([&] { sw_draw_shaded_line(x0, y0, c0, x1, y1, c1); })) {
        const int xs[2] = {x0, x1}, ys[2] = {y0, y1};
        const u16 cs[2] = {c0, c1};
        gpu_geometry(GL_GEO_LINE, xs, ys, cs, 2, effective_semi());
    }
    clear_precision();
}

// ---- Display readers -----------------------------------------------------------------------

static int glb_render_display(u32* out, int stride, int x, int y, int w, int h)
{
    // The order matters: the context must be held before the policy can upload, and ensure_cpu
    // brings the CPU image up to date before the software rasteriser reads it.
    gl_rth_acquire("render_display");
    depth24_upload_policy();
    ensure_cpu();
    return sw_render_display(out, stride, x, y, w, h);
}

static int glb_render_display_hires(u32* out, int stride, int x, int y, int w, int h)
{
    gl_rth_acquire("render_display_hires");
    depth24_upload_policy();
    ensure_cpu();
    return sw_render_display_hires(out, stride, x, y, w, h);
}

// ---- The table -----------------------------------------------------------------------------

static const GpuBackend GL_BACKEND = {
    "opengl",
    glb_init,
    glb_set_scale,
    glb_scale,
    glb_set_texture_filter,
    glb_texture_filter,
    glb_set_semi_transparency,
    glb_set_mask_bits,
    glb_set_texture_window,
    glb_set_color_modulation,
    glb_set_precise_triangle,
    glb_set_perspective_triangle,
    glb_fill_rect,
    glb_copy_rect,
    glb_draw_flat_triangle,
    glb_draw_gouraud_triangle,
    glb_draw_textured_triangle,
    glb_draw_shaded_textured_triangle,
    glb_draw_flat_rect,
    glb_draw_textured_rect,
    glb_draw_textured_rect_scaled,
    glb_draw_line,
    glb_draw_shaded_line,
    glb_render_display,
    glb_render_display_hires,
    glb_vram_write,
    glb_vram_read,
    glb_vram_transfer_in,
    glb_vram_transfer_out,
    glb_set_draw_area,
    glb_get_draw_area,
    glb_set_draw_offset,
    glb_wide_configure,
    glb_wide_set_view,
    glb_wide_set_target,
    glb_wide_disable_target,
    glb_wide_clear,
    glb_wide_clear_margins,
    glb_render_wide_display,
    glb_wide_dump_full,
    glb_set_depth_triangle,
    nullptr,
    nullptr,
};

// Returns this table even while the render thread runs; gl_backend_get then hands out the
// recording table instead, so ordinary callers should use that one.
const GpuBackend* gl_backend_direct(void) { return &GL_BACKEND; }
const GpuBackend* gl_backend_get(void) { return s_rth_on ? gl_rt_backend() : &GL_BACKEND; }
