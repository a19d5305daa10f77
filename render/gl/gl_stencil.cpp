// Mask stencils: stencil bit 0 of the scaled surface, the native-wide surfaces and the window
// tiles mirrors the PlayStation mask bit (colour alpha >= 0.5) so that mask-checked draws
// leave masked pixels alone. Textured passes break the mirroring; it is rebuilt lazily from
// the colour over the regions drawn since the last rebuild (the stale regions kept here), in
// tiles of at most 2048 x 2048 through the copy scratch. Runs on the context-holding thread.
#include <cmath>
#include <cstdio>

#include "render/gl/gl_wide.h"
#include "runtime/core/util/psx_switches.h"

using namespace glw;

// One half-open box per wide slot, in unscaled VRAM units: columns within [0, g_wide_w), rows
// within [0, 512). A box with x0 >= x1 or y0 >= y1 is empty, so the zeroed start state means
// nothing is stale. wst_note_draw and wst_add enlarge a box, wst_rebuild shrinks or clears it.
int s_wst_x0[GL_WIDE_SLOTS], s_wst_y0[GL_WIDE_SLOTS], s_wst_x1[GL_WIDE_SLOTS], s_wst_y1[GL_WIDE_SLOTS];
// Unlike the slot boxes, x1 and y1 are inclusive here, hence the + 1 wherever a width or height is
// taken. It serves both the scaled surface and the window tiles.
GlRect s_stencil_stale;

namespace {

int s_scratch_logged;

bool stencil_full(void)
{
    // Read once, at the first call; changing the switch later has no effect.
    static const int full = psx_switch_on("PSX_GL_WIDE_STENCIL_FULL");
    return full != 0;
}

bool region_empty(int i) { return s_wst_x0[i] >= s_wst_x1[i] || s_wst_y0[i] >= s_wst_y1[i]; }

void region_clear(int i) { s_wst_x0[i] = s_wst_y0[i] = s_wst_x1[i] = s_wst_y1[i] = 0; }

// Rebuilds VRAM columns [x0, x1) and rows [y0, y1) of a wide slot.
void rebuild_slot_rect(int i, int x0, int y0, int x1, int y1)
{
    // wst_rebuild relies on this: it passes side strips that come out empty or reversed when the
    // region does not reach them.
    if (x0 >= x1 || y0 >= y1)
        return;
    const int s = s_out_scale;
    s_wide_diag.rebuilds++;
    // Widened before multiplying, so large scaled areas do not overflow int.
    s_wide_diag.rebuilt_pixels += u64(x1 - x0) * u64(y1 - y0) * u64(s) * u64(s);
    rebuild_target_stencil_tiled(s_wide_fbo[i], s * g_wide_w, s * 512, x0 * s, y0 * s, (x1 - x0) * s, (y1 - y0) * s);
}

// One piece (at most the scratch's size) of a stencil rebuild, the scratch already large enough.
void rebuild_piece(GLuint fbo, int fw, int fh, int x, int y, int w, int h)
{
    // The colour is copied out first because sampling a texture that is attached to the
    // framebuffer being drawn is undefined in GL.
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
    // Blits are clipped by the scissor of the draw framebuffer, so a leftover rectangle would cut
    // the copy short.
    glDisable(GL_SCISSOR_TEST);
    p_glBlitFramebuffer(x, y, x + w, y + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, fw, fh);
    glEnable(GL_SCISSOR_TEST);
    // Confines both the clear and the full-screen triangle below to this piece; neighbouring
    // stencil bits survive.
    glScissor(x, y, w, h);
    glDisable(GL_BLEND);
    glEnable(GL_STENCIL_TEST);
    // The mask applies to glClear as well, so only bit 0 is reset and rewritten.
    glStencilMask(1);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    // Each fragment that gets this far writes 1, so telling masked from unmasked pixels rests on
    // the program dropping fragments.
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    // The target's colour is the source of truth for the mask and must come through unchanged.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    p_glUseProgram(s_stencil_prog);
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
    p_glUniform1i(s_stencil_u_src, 0);
    // The program fetches at window position plus the offset.
    p_glUniform2i(s_stencil_u_off, -x, -y);
    p_glBindVertexArray(s_empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    s_draw_calls++;
}

// Runs once after the last piece, since rebuild_piece restores no state itself.
void rebuild_done(void)
{
    // Uniforms stay with the program after it is unbound, so the last piece's offset would carry
    // over into its next use. The program must be current for the reset to reach it.
    p_glUseProgram(s_stencil_prog);
    p_glUniform2i(s_stencil_u_off, 0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_reset_draw_state();
}

} // namespace

// ---- Stale regions ----------------------------------------------------------------------------

void wst_add(int slot, int x0, int y0, int x1, int y1)
{
    // wide_slot_of can yield a negative slot, which is ignored here.
    if (slot < 0 || slot >= GL_WIDE_SLOTS)
        return;
    x0 = x0 > 0 ? x0 : 0;
    y0 = y0 > 0 ? y0 : 0;
    x1 = x1 < g_wide_w ? x1 : g_wide_w;
    y1 = y1 < 512 ? y1 : 512;
    if (x0 >= x1 || y0 >= y1)
        return;
    // An empty box sits at the origin, so merging with it would drag the region there: a first
    // draw over [100, 200) would become [0, 200).
    if (region_empty(slot)) {
        s_wst_x0[slot] = x0;
        s_wst_y0[slot] = y0;
        s_wst_x1[slot] = x1;
        s_wst_y1[slot] = y1;
        return;
    }
    // The result is a bounding box, not a list: [100, 200) joined with [300, 400) gives [100,
    // 400), and the gap is rebuilt too.
    s_wst_x0[slot] = x0 < s_wst_x0[slot] ? x0 : s_wst_x0[slot];
    s_wst_y0[slot] = y0 < s_wst_y0[slot] ? y0 : s_wst_y0[slot];
    s_wst_x1[slot] = x1 > s_wst_x1[slot] ? x1 : s_wst_x1[slot];
    s_wst_y1[slot] = y1 > s_wst_y1[slot] ? y1 : s_wst_y1[slot];
}

// Grows the slot's stale region by the bounds of a draw. Each vertex starts with x and y, and
// stride counts floats, not bytes.
void wst_note_draw(GLuint fbo, const float* verts, int count, int stride, int x_offset, float x_stretch,
                   float stretch_centre, int skip)
{
    const int slot = wide_slot_of(fbo);
    if (skip || count <= 0 || slot < 0)
        return;
    float lo = verts[0], hi = verts[0], top = verts[1], bottom = verts[1];
    for (int i = 1; i < count; i++) {
        const float* v = verts + size_t(i) * size_t(stride);
        lo = v[0] < lo ? v[0] : lo;
        hi = v[0] > hi ? v[0] : hi;
        top = v[1] < top ? v[1] : top;
        bottom = v[1] > bottom ? v[1] : bottom;
    }
    // A negative factor keeps a middle band as it is and stretches only what lies beyond. With
    // g_wide_w 400, centre 200 and factor -2, the band is 100 either side: x = 250 stays, x = 350
    // becomes 200 + 100 + 50 * 2 = 400.
    auto stretch = [&](float x) {
        if (x_stretch < 0.0f) {
            const float s = -x_stretch, band = float(g_wide_w) * 0.5f / s, d = x - stretch_centre;
            const float a = std::fabs(d);
            return a <= band ? x : stretch_centre + (d < 0 ? -1.0f : 1.0f) * (band + (a - band) * s);
        }
        if (x_stretch > 0.0f && x_stretch != 1.0f)
            return (x - stretch_centre) * x_stretch + stretch_centre;
        return x;
    };
    // Both forms of stretch keep the order of x, so moving the two extremes is enough.
    lo = stretch(lo);
    hi = stretch(hi);
    // Leaves two spare pixels on each side; the upper bound has one more because it is exclusive.
    // Without an offset, x from 10.5 to 20.2 marks [8, 24).
    wst_add(slot, int(std::floor(lo)) + x_offset - 2, int(std::floor(top)) - 2, int(std::ceil(hi)) + x_offset + 3,
            int(std::ceil(bottom)) + 3);
}

// Brings the current wide surface's stencil up to date for mask-checked drawing. It passes no
// deferral, so a centre left stale by wst_rebuild is rebuilt here too.
void wide_stencil_ready(void)
{
    if (!g_wide_cur || !s_mask_check || s_out_scale < 2 || stencil_full())
        return;
    const int slot = wide_slot_of(g_wide_cur);
    if (slot < 0 || region_empty(slot) || wide_fast_active())
        return;
    // Flushed only once a rebuild is certain, and before the colour is read.
    hiw_flush_queue();
    wst_rebuild(slot, 0);
}

void wst_rebuild(int slot, int allow_deferral)
{
    if (slot < 0 || slot >= GL_WIDE_SLOTS || !s_wide_fbo[slot] || region_empty(slot))
        return;
    const int x0 = s_wst_x0[slot], y0 = s_wst_y0[slot], x1 = s_wst_x1[slot], y1 = s_wst_y1[slot];
    const int lo = g_wide_off, hi = g_wide_w - g_wide_off;
    // With g_wide_w 400 and g_wide_off 40, the centre is [40, 360). A region [20, 380) then has
    // [20, 40) and [360, 380) rebuilt, while [40, 360) stays recorded; its rows do not change.
    if (allow_deferral && 0 < lo && lo < hi) {
        rebuild_slot_rect(slot, x0, y0, x1 < lo ? x1 : lo, y1);
        rebuild_slot_rect(slot, x0 > hi ? x0 : hi, y0, x1, y1);
        if (x0 < hi && x1 > lo) {
            // The centre stays stale: the fast path copies it from the scaled surface.
            s_wst_x0[slot] = x0 > lo ? x0 : lo;
            s_wst_x1[slot] = x1 < hi ? x1 : hi;
            s_wide_diag.deferred++;
            return;
        }
    } else {
        rebuild_slot_rect(slot, x0, y0, x1, y1);
    }
    region_clear(slot);
}

void rebuild_mask_stencils(void)
{
    // Leaves the stale regions and s_stencil_valid as they were, so the rebuild remains due.
    if (!s_raster_ok)
        return;
    hiw_flush_queue();
    const int S = s_hr_scale;
    if (s_out_scale > 1) {
        const GlRect& r = s_stencil_stale;
        if (r.valid) {
            // Inclusive bounds become a scaled size: columns 10 to 19 at scale 4 give x = 40 and
            // width 40.
            rebuild_target_stencil_tiled(s_hr_fbo, 1024 * S, 512 * S, r.x0 * S, r.y0 * S, (r.x1 - r.x0 + 1) * S,
                                         (r.y1 - r.y0 + 1) * S);
            const int s = s_out_scale;
            for (int t = 0; s_hiw && t < s_hiw_n; t++) {
                const GlHiwTile& tile = s_hiw_t[t];
                // Clips the stale columns to the tile, whose x1 is exclusive, then makes them
                // tile-local. A tile over [100, 200) and stale columns 150 to 249 give a = 150, b
                // = 200: 50 columns starting at local column 50.
                const int a = r.x0 > tile.x0 ? r.x0 : tile.x0, b = r.x1 + 1 < tile.x1 ? r.x1 + 1 : tile.x1;
                if (a < b)
                    rebuild_target_stencil_tiled(tile.fbo, (tile.x1 - tile.x0) * s, 512 * s, (a - tile.x0) * s,
                                                 r.y0 * s, (b - a) * s, (r.y1 - r.y0 + 1) * s);
            }
        }
        const bool full = stencil_full();
        for (int i = 0; i < GL_WIDE_SLOTS; i++) {
            if (!s_wide_fbo[i])
                continue;
            // Marking the whole surface stale makes the call below rebuild all of it.
            if (full)
                wst_add(i, 0, 0, g_wide_w, 512);
            wst_rebuild(i, wide_fast_active() && !full && !view_enabled);
        }
    } else {
        // At output scale 1 the stale regions are not consulted: whole surfaces are rebuilt.
        rebuild_target_stencil(s_hr_fbo, 1024 * S, 512 * S);
        for (int i = 0; i < GL_WIDE_SLOTS; i++) {
            if (!s_wide_fbo[i])
                continue;
            rebuild_target_stencil(s_wide_fbo[i], s_out_scale * g_wide_w, 512 * S);
            region_clear(i);
        }
    }
    // r above refers to this same rectangle, so it is invalidated only after the surface and the
    // tiles have used it.
    s_stencil_stale.valid = 0;
    s_stencil_valid = 1;
}

// ---- Rebuilds ---------------------------------------------------------------------------------

void rebuild_target_stencil_tiled(GLuint fbo, int fw, int fh, int x, int y, int w, int h)
{
    int x1 = x + w, y1 = y + h;
    x = x > 0 ? x : 0;
    y = y > 0 ? y : 0;
    x1 = x1 < fw ? x1 : fw;
    y1 = y1 < fh ? y1 : fh;
    if (x >= x1 || y >= y1 || !fbo)
        return;
    // The scratch needs to hold one piece, not the region: 5000 x 1000 asks for 2048 x 1000.
    const int tw = x1 - x < 2048 ? x1 - x : 2048, th = y1 - y < 2048 ? y1 - y : 2048;
    if (!stage_tex_grow(s_scratch_tex, &s_scratch_w, &s_scratch_h, tw, th, "copy/stencil scratch", &s_scratch_logged))
        return;
    for (int ty = y; ty < y1; ty += 2048) {
        for (int tx = x; tx < x1; tx += 2048) {
            // The last piece takes the remainder: a width of 5000 is done as 2048, 2048 and 904.
            const int pw = x1 - tx < 2048 ? x1 - tx : 2048, ph = y1 - ty < 2048 ? y1 - ty : 2048;
            rebuild_piece(fbo, fw, fh, tx, ty, pw, ph);
        }
    }
    rebuild_done();
}

void rebuild_target_stencil(GLuint fbo, int w, int h)
{
    if (!fbo || w < 1 || h < 1)
        return;
    if (w > s_scratch_w || h > s_scratch_h) {
        // Each side grows on its own and never shrinks: 1024 x 512 asked for 1200 x 400 becomes
        // 1200 x 512.
        const int nw = w > s_scratch_w ? w : s_scratch_w, nh = h > s_scratch_h ? h : s_scratch_h;
        glBindTexture(GL_TEXTURE_2D, s_scratch_tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        s_scratch_w = nw;
        s_scratch_h = nh;
    }
    rebuild_piece(fbo, w, h, 0, 0, w, h);
    rebuild_done();
}

// Ensures the texture has at least the needed size; 1 means it does. Growing replaces the storage,
// so earlier contents are lost, even when the old size is put back.
int stage_tex_grow(GLuint tex, int* w, int* h, int need_w, int need_h, const char* label, int* logged)
{
    if (*w >= need_w && *h >= need_h)
        return 1;
    const int nw = need_w > *w ? need_w : *w, nh = need_h > *h ? need_h : *h;
    // A limit of zero or less counts as unknown and is not checked.
    bool ok = nw > 0 && nh > 0 && !g_gl_test_fail_scratch_grow &&
              (s_gl_max_dim <= 0 || (nw <= s_gl_max_dim && nh <= s_gl_max_dim));
    if (ok) {
        // Otherwise an older error would be read below as a refusal of this allocation.
        gl_discard_errors();
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        ok = glGetError() == GL_NO_ERROR;
        if (!ok) {
            // Restores storage of the old size, so *w and *h still describe the texture.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, *w, *h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl_discard_errors();
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (ok) {
        *w = nw;
        *h = nh;
        return 1;
    }
    if (!*logged)
        std::printf("corvane: GL %s %dx%d refused (GPU limit %d); kept at %dx%d\n", label, nw, nh, s_gl_max_dim, *w,
                    *h);
    *logged = 1;
    return 0;
}
