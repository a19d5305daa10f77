// GP0 drawing commands: polygons, single lines and rectangles. Each decodes its packet from
// gp0_cmd_buf, rejects what the console would not draw, lets the widescreen hooks move the
// vertices, adds the drawing offset, tests against the drawing area, sets renderer state and
// calls the front end once or twice. Called by gp0_dispatch_command; touches no VRAM itself.
#include <algorithm>
#include <cstdlib>

#include "mods/runtime/mod_runtime.h"
#include "render/gl/gl_renderer.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

namespace {

// Decoded form of one polygon packet. The widescreen hooks and add_offset move xs and ys in place,
// while pos_index keeps naming the untouched packet words that the precise lookups need. Entries
// from n upward stay unset, and so do u, v, the clut and tpage when the polygon is untextured.
struct Poly {
    u32 op;
    int n;           // 3 or 4 vertices
    int stride;      // words per vertex
    int textured, gouraud;
    s32 xs[4], ys[4];
    u32 colour[4];   // 24-bit
    s32 u[4], v[4];
    u16 clut_x, clut_y, tpage;
    int pos_index[4]; // packet word index of each vertex word
};

// Halves away from zero, as the squash scale rounds.
s32 squash_x(s32 x, s32 anchor)
{
    // Half the divisor is added with the sign of the product, so both sides of the anchor shrink
    // alike: at a scale of 3/4, offsets of 10 and -10 become 8 and -8. The product is 64-bit, so
    // it cannot overflow.
    s64 num = (s64)(x - anchor) * ws_xnum, den = ws_xden;
    s64 q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
    return anchor + (s32)q;
}

// Callers pass a width of at least 1. The floor of 1 keeps a thin rectangle visible: at 1/4, a
// width of 1 rounds to 0 and is put back to 1.
s32 squash_w(s32 w)
{
    s64 q = ((s64)w * ws_xnum + ws_xden / 2) / ws_xden;
    return q < 1 ? 1 : (s32)q;
}

// Equal scale terms would leave every coordinate as it is, so the rectangle paths skip their
// anchor search then.
int squash_active(void) { return ws_xnum != ws_xden && !gpu_ws_present_native_43(); }

// Rectangle packets carry no texture page, so the current state is packed back into the bit layout
// that decode_poly unpacks: x in bits 0-3, y in bit 4, blending in 5-6, colour depth in 7-8.
u16 rect_tpage(void)
{
    return (u16)((texpage_x & 15) | (texpage_y & 1) << 4 | (semi_transparency & 3) << 5 |
                 (texpage_colors & 3) << 7);
}

// Bit 24 of the command word goes along as the raw-texture flag, beside the three colour bytes.
void set_modulation(u32 cmd)
{
    gr_set_color_modulation(cmd & 0xFF, cmd >> 8 & 0xFF, cmd >> 16 & 0xFF, cmd >> 24 & 1);
}

// Reads the packet by its op bits. Op 0x34 is textured and gouraud with three vertices, so the
// stride is 3 and the vertex words are 1, 4 and 7; op 0x2C has four vertices at stride 2, in words
// 1, 3, 5 and 7.
void decode_poly(Poly& p, u32 op)
{
    p.op = op;
    p.textured = op >> 2 & 1;
    p.gouraud = op >> 4 & 1;
    p.n = (op & 8) ? 4 : 3;
    p.stride = 1 + p.gouraud + p.textured;
    for (int k = 0; k < p.n; k++) {
        int pi = 1 + k * p.stride;
        p.pos_index[k] = pi;
        parse_vertex(gp0_cmd_buf[pi], &p.xs[k], &p.ys[k]);
        // A gouraud vertex has its colour in the word before its position. For vertex 0 that is
        // the command word itself, so the mask drops the op byte.
        p.colour[k] = (p.gouraud ? gp0_cmd_buf[k * p.stride] : gp0_cmd_buf[0]) & 0xFFFFFF;
        if (p.textured) {
            u32 t = gp0_cmd_buf[pi + 1];
            p.u[k] = t & 0xFF;
            p.v[k] = t >> 8 & 0xFF;
        }
    }
    if (p.textured) {
        // The palette position sits in the high half of the first texture word, the page in that
        // of the second vertex's. The palette x counts in steps of 16: a field of 5 gives 80.
        u32 t0 = gp0_cmd_buf[2], t1 = gp0_cmd_buf[1 + p.stride + 1];
        p.clut_x = (u16)(t0 >> 12 & 0x3F0);
        p.clut_y = (u16)(t0 >> 22 & 0x1FF);
        p.tpage = (u16)(t1 >> 16 & 0x1FF);
        // The page becomes global state, which later rectangles read through rect_tpage. This
        // happens before the rejection tests, so a polygon that is decoded but not drawn still
        // changes the page.
        texpage_x = p.tpage & 15;
        texpage_y = p.tpage >> 4 & 1;
        semi_transparency = p.tpage >> 5 & 3;
        texpage_colors = p.tpage >> 7 & 3;
        gpu_note_texture_disable_bit(t1 >> 27);
    }
}

// Runs after the widescreen hooks, which work on coordinates without the offset, and before the
// drawing area test, which needs it.
void add_offset(s32* xs, s32* ys, int n)
{
    for (int k = 0; k < n; k++) {
        xs[k] += draw_offset_x;
        ys[k] += draw_offset_y;
    }
}

// One triangle of the packet: vertices a, b, c of the decoded polygon.
void draw_triangle(const Poly& p, int a, int b, int c)
{
    const s32 xs[3] = {p.xs[a], p.xs[b], p.xs[c]}, ys[3] = {p.ys[a], p.ys[b], p.ys[c]};
    // Preparation has to come before the draw call it describes. It gets the packet word indices
    // as well as the final coordinates, because the hooks may have moved the vertices away from
    // what the words say.
    prepare_precise_triangle(p.pos_index[a], p.pos_index[b], p.pos_index[c], xs, ys);
    if (p.textured)
        prepare_texture_triangle(p.pos_index[a], p.pos_index[b], p.pos_index[c]);
    if (p.textured && p.gouraud) {
        // The shaded textured call carries the raw-texture bit itself; the unshaded one below
        // relies on set_modulation having been called by gp0_draw_polygon.
        gr_draw_shaded_textured_triangle(xs[0], ys[0], p.u[a], p.v[a], p.colour[a], xs[1], ys[1],
                                         p.u[b], p.v[b], p.colour[b], xs[2], ys[2], p.u[c],
                                         p.v[c], p.colour[c], p.clut_x, p.clut_y, p.tpage,
                                         gp0_cmd_buf[0] >> 24 & 1);
    } else if (p.textured) {
        gr_draw_textured_triangle(xs[0], ys[0], p.u[a], p.v[a], xs[1], ys[1], p.u[b], p.v[b],
                                  xs[2], ys[2], p.u[c], p.v[c], p.clut_x, p.clut_y, p.tpage);
    } else if (p.gouraud) {
        gr_draw_gouraud_triangle(xs[0], ys[0], gpu_rgb15(p.colour[a]), xs[1], ys[1],
                                 gpu_rgb15(p.colour[b]), xs[2], ys[2], gpu_rgb15(p.colour[c]));
    } else {
        gr_draw_flat_triangle(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], gpu_rgb15(p.colour[0]));
    }
}

void draw_halves(const Poly& p, int first_ok, int second_ok)
{
    if (first_ok)
        draw_triangle(p, 0, 1, 2);
    // The second half shares the edge between vertices 1 and 2. Starting it at 2 gives it the same
    // winding as the first half: for corners in reading order, both turn the same way.
    if (p.n == 4 && second_ok)
        draw_triangle(p, 2, 1, 3);
}

// Expects the corners in the order top left, top right, bottom left, bottom right. A mirrored or
// zero-sized quad passes too, so callers that need a size check it themselves.
int screen_rect_quad(const s32* xs, const s32* ys)
{
    return xs[0] == xs[2] && xs[1] == xs[3] && ys[0] == ys[1] && ys[2] == ys[3];
}

// A split screen's black centre bar is drawn by itself in the 4:3 picture, so the wide
// surfaces of the two halves do not stretch it over the margins. The displayed picture's
// horizontal centre and height out; 0 when the command cannot be such a bar.
int split_divider(u32 cmd, s32* centre, s32* height)
{
    // A bar must be pure black and opaque: bit 25 is the semi-transparency flag.
    if ((cmd & 0xFFFFFF) != 0 || (cmd >> 25 & 1) || !ws_nw_split_divider_active())
        return 0;
    const GpuDisplayInfo& di = gpu_command_display_info();
    *centre = (s32)di.vram_x + (s32)di.width / 2;
    *height = (s32)di.height;
    return 1;
}

// Draws with the wide target switched off and blending off, then syncs the target again. Without
// that last step, later commands would go on without it.
template <class Draw> void draw_in_43(Draw draw)
{
    gr_wide_disable_target();
    gr_set_semi_transparency(0, semi_transparency);
    draw();
    ws_nw_sync_target();
}

// The bar from x0 to x1 (exclusive) and y0 to y1, before the drawing offset; 1 when drawn.
int divider_rect(u32 cmd, s32 x0, s32 x1, s32 y0, s32 y1)
{
    s32 c, h;
    // split_divider runs first because it fills c and h. The bar must lie within one pixel of the
    // centre and span the full height: on a 320 wide display at VRAM x 0 the centre is 160, so a
    // bar from 159 to 161 passes and one from 158 does not.
    if (!split_divider(cmd, &c, &h) || x0 + draw_offset_x < c - 1 || x1 + draw_offset_x > c + 1 || y0 > 0 ||
        x1 <= x0 || y1 < h)
        return 0;
    draw_in_43([&] { gr_draw_flat_rect(x0 + draw_offset_x, y0 + draw_offset_y, x1 - x0, y1 - y0, 0); });
    return 1;
}

// The four vertices are the four distinct corners of their bounding box.
int axis_aligned_quad(const s32* xs, const s32* ys, s32* bx, s32* by, s32* bw, s32* bh)
{
    s32 x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int k = 1; k < 4; k++) {
        x0 = xs[k] < x0 ? xs[k] : x0;
        x1 = xs[k] > x1 ? xs[k] : x1;
        y0 = ys[k] < y0 ? ys[k] : y0;
        y1 = ys[k] > y1 ? ys[k] : y1;
    }
    // One bit per corner: bit 0 top left, 1 top right, 2 bottom left, 3 bottom right. A total of
    // 15 proves that all four were met; a repeated corner leaves a gap, such as 7, and the quad is
    // refused.
    int seen = 0;
    for (int k = 0; k < 4; k++) {
        if ((xs[k] != x0 && xs[k] != x1) || (ys[k] != y0 && ys[k] != y1))
            return 0;
        seen |= 1 << ((xs[k] == x1) | (ys[k] == y1) << 1);
    }
    *bx = x0;
    *by = y0;
    *bw = x1 - x0;
    *bh = y1 - y0;
    return seen == 15 && x1 > x0 && y1 > y0;
}

// Handles untextured single-colour quads. The hooks run first, then a quad covering the whole
// display leaves early as a widened rectangle, and the rest gets the offset and area test. ok1 and
// ok2 were judged on the packet's own vertices and choose the triangles drawn at the end.
void flat_quad(Poly& p, int ok1, int ok2)
{
    u32 cmd = gp0_cmd_buf[0];
    int semi = cmd >> 25 & 1;
    // Radial masks and tagged screen masks have their own placement, so the UI transform here and
    // the backdrop and HUD steps further down leave them alone.
    const int radial = ws_nw_radial_mask_transform(p.xs, p.ys) & 1, mask = ws_nw_screen_mask_tagged();
    if (!radial && !mask)
        ws_auto_ui_transform_quad(p.xs, p.ys);
    s32 piece_x[2], piece_w[2];
    const int pieces = mask ? ws_nw_screen_mask_pieces(p.xs, p.ys, piece_x, piece_w) : 0;
    for (int k = 0; k < pieces; k++) {
        // The mask's band goes on over the uncovered margin beside it.
        gr_set_semi_transparency(semi, semi_transparency);
        gr_draw_flat_rect(piece_x[k] + draw_offset_x, p.ys[0] + draw_offset_y, piece_w[k], p.ys[2] - p.ys[0],
                          gpu_rgb15(cmd));
    }
    // Follows the mask pieces, which are worked out and drawn from the coordinates as they were
    // before this transform.
    ws_screen_transform_quad(p.xs);
    if (screen_rect_quad(p.xs, p.ys)) {
        const GpuDisplayInfo& di = gpu_command_display_info();
        s32 disp_h = di.height > 0 ? di.height : 240;
        // Compared before the drawing offset is added, so 0,0 is the top left of the picture. The
        // limits are inclusive of an exact fit: with a 320 by 240 view, a quad from 0,0 to 320,240
        // counts as full screen.
        if (p.xs[0] <= 0 && p.ys[0] <= 0 && p.xs[1] >= ws_disp_w() && p.ys[2] >= disp_h) {
            s32 x = p.xs[0], w = p.xs[1] - p.xs[0], h = p.ys[2] - p.ys[0];
            ws_expand_fullscreen_rect(&x, p.ys[0], &w, h);
            gr_set_semi_transparency(semi, semi_transparency);
            gr_draw_flat_rect(x + draw_offset_x, p.ys[0] + draw_offset_y, w, h, gpu_rgb15(cmd));
            return;
        }
    }
    if (!radial && !mask) {
        ws_nw_backdrop_stretch_quad(p.xs, p.ys);
        ws_nw_hud_shift_vertices(p.xs, 4);
    }
    add_offset(p.xs, p.ys, 4);
    if (draw_area_out_bbox(p.xs, p.ys, 4))
        return;
    gr_set_semi_transparency(semi, semi_transparency);
    s32 bx, by, bw, bh;
    // A blended box goes out as one rectangle, so there is no shared diagonal on which two
    // triangles could meet. Opaque quads and slanted ones continue as triangles.
    if (semi && axis_aligned_quad(p.xs, p.ys, &bx, &by, &bw, &bh)) {
        gr_draw_flat_rect(bx, by, bw, bh, gpu_rgb15(cmd));
        return;
    }
    draw_halves(p, ok1, ok2);
}

// Screen-aligned textured quad with an aligned texture: one rectangle instead of two
// triangles. Returns 0 when the quad must still go as triangles.
int textured_quad_as_rect(const Poly& p, const s32* raw_xs, const s32* raw_ys)
{
    // The shape is judged on the packet's coordinates, since the hooks may have moved p. The
    // texture must run straight as well: u the same down each side, v the same along the top and
    // the bottom.
    if (!screen_rect_quad(raw_xs, raw_ys) || p.u[0] != p.u[2] || p.u[1] != p.u[3] ||
        p.v[0] != p.v[1] || p.v[2] != p.v[3])
        return 0;
    // An address of 0xFFFFFFFF means the packet has no known place in memory, so there is nothing
    // to look up. Otherwise each vertex word is probed at its own address, four bytes per packet
    // word.
    if ((gte_geometry_correction_enabled() || s_texture_correction_enabled) &&
        gp0_cmd_source_addr != 0xFFFFFFFF) {
        int precise = 0;
        for (int k = 0; k < 4; k++) {
            int wi = p.pos_index[k];
            if (pgxp_probe_precise_vertex(gp0_cmd_source_addr + 4 * wi, gp0_cmd_buf[wi],
                                          raw_xs[k], raw_ys[k]) == 2)
                precise++;
        }
        // The rectangle calls take whole pixels, so a quad with four precise vertices stays as
        // triangles, which can use the fractions. With one to three the rectangle is still taken
        // and the case is only noted.
        if (precise == 4) {
            pgxp_note_rect_bypass(1);
            return 0;
        }
        if (precise > 0)
            pgxp_note_rect_bypass(0);
    }
    s32 x = p.xs[0] < p.xs[1] ? p.xs[0] : p.xs[1];
    s32 y = p.ys[0] < p.ys[2] ? p.ys[0] : p.ys[2];
    s32 w = std::abs(p.xs[1] - p.xs[0]), h = std::abs(p.ys[2] - p.ys[0]);
    if (w == 0 || h == 0)
        return 0;
    // Texture edges follow the screen edges. For a mirrored quad with x running from 100 to 84 and
    // u from 0 to 16, the left edge is 84, so ua is 16 and ub is 0.
    s32 ua = p.xs[0] < p.xs[1] ? p.u[0] : p.u[1], ub = p.xs[0] < p.xs[1] ? p.u[1] : p.u[0];
    s32 va = p.ys[0] < p.ys[2] ? p.v[0] : p.v[2], vb = p.ys[0] < p.ys[2] ? p.v[2] : p.v[0];
    // Equal spans mean one texel per pixel. A mirrored quad has a negative span and so takes the
    // scaled call, as does a 16 pixel box whose u runs from 0 to 15.
    if (ub - ua == w && vb - va == h)
        gr_draw_textured_rect(x, y, w, h, ua, va, p.clut_x, p.clut_y, p.tpage);
    else
        gr_draw_textured_rect_scaled(x, y, w, h, ua, va, ub, vb, p.clut_x, p.clut_y, p.tpage);
    return 1;
}

// Gouraud textured triangle with a mod texture bank; only the OpenGL renderer has banks.
void banked_shaded_textured_triangle(const Poly& p, u32 bank)
{
    // When the bank cannot be selected the triangle is dropped rather than drawn with the wrong
    // texture.
    if (gr_backend() != 1 || !gl_renderer_select_texture_bank(bank))
        return;
    gr_set_semi_transparency(gp0_cmd_buf[0] >> 25 & 1, semi_transparency);
    // Words 1, 4 and 7 are the vertex positions of a packet with stride 3.
    prepare_precise_triangle(1, 4, 7, p.xs, p.ys);
    prepare_texture_triangle(1, 4, 7);
    float w[3], xy[6];
    if (mod_texture_packet_precision(gp0_cmd_source_addr, w, xy)) {
        s32 q[6];
        // Even entries are x and odd ones y, each given its drawing offset and turned into 16.16
        // fixed point: 10.5 becomes 688128. They are set after the general preparation, so the
        // packet's own values are the last ones given before the draw.
        for (int k = 0; k < 6; k++)
            q[k] = (s32)((xy[k] + (float)((k & 1) ? draw_offset_y : draw_offset_x)) * 65536.0f);
        gr_set_precise_triangle(1, q[0], q[1], q[2], q[3], q[4], q[5]);
        gr_set_perspective_triangle(1, w[0], w[1], w[2]);
    }
    const u32* c = p.colour;
    gr_draw_shaded_textured_triangle(p.xs[0], p.ys[0], p.u[0], p.v[0], c[0], p.xs[1], p.ys[1],
                                     p.u[1], p.v[1], c[1], p.xs[2], p.ys[2], p.u[2], p.v[2], c[2],
                                     p.clut_x, p.clut_y, p.tpage, gp0_cmd_buf[0] >> 24 & 1);
    // Bank 0 means no bank. Leaving the other one selected would carry it into the draws that
    // follow.
    gl_renderer_select_texture_bank(0);
}

} // namespace

// Common path of all polygons: decode, reject, move the vertices by family, add the offset, test
// the area, then draw as a rectangle or as triangles. The order matters, because rejection must
// see the packet's vertices and the area test the final ones.
void gp0_draw_polygon(u32 op)
{
    Poly p;
    u32 cmd = gp0_cmd_buf[0];
    if ((op & 4) && native_wide_projective_draw())
        return;
    decode_poly(p, op);
    // The mask 0x3C drops the blend and raw-texture bits, so 0x28 and 0x2A are the same family:
    // the flat untextured quad.
    if ((op & 0x3C) == 0x28 && screen_rect_quad(p.xs, p.ys) && divider_rect(cmd, p.xs[0], p.xs[1], p.ys[0], p.ys[2]))
        return;
    // Each half is judged by itself, so a quad may lose one triangle and keep the other. Testing
    // before the hooks keeps a widened polygon from being rejected for its new size.
    int ok1 = !gpu_triangle_rejected(p.xs, p.ys, 0, 2);
    int ok2 = p.n == 4 && !gpu_triangle_rejected(p.xs, p.ys, 2, 3);
    if (!ok1 && !ok2)
        return;
    u32 family = op & 0x3C;
    if (family == 0x28) {
        flat_quad(p, ok1, ok2);
        return;
    }
    // Copies for textured_quad_as_rect, which compares precise vertices with the packet's
    // coordinates after p has been moved.
    s32 raw_xs[4] = {p.xs[0], p.xs[1], p.xs[2], p.xs[3]};
    s32 raw_ys[4] = {p.ys[0], p.ys[1], p.ys[2], p.ys[3]};
    if (p.n == 3) {
        ws_auto_ui_transform_part(p.xs, p.ys, 3);
        ws_nw_hud_shift_vertices(p.xs, 3);
    } else if (family == 0x2C) {
        s32 anchor;
        if (ws_tagged_anchor(&anchor))
            for (int k = 0; k < 4; k++)
                p.xs[k] = squash_x(p.xs[k], anchor);
        ws_auto_ui_transform_quad(p.xs, p.ys);
        ws_nw_backdrop_stretch_quad(p.xs, p.ys);
        ws_nw_hud_shift_vertices(p.xs, 4);
    } else if (family == 0x38) {
        // A quad recognised as a radial mask is already in place, so the other transforms must not
        // move it again.
        if (!ws_nw_radial_mask_transform(p.xs, p.ys)) {
            ws_screen_transform_quad(p.xs);
            ws_auto_ui_transform_quad(p.xs, p.ys);
            ws_nw_backdrop_stretch_quad(p.xs, p.ys);
            ws_nw_hud_shift_vertices(p.xs, 4);
        }
    } else {
        // What remains here is the shaded textured quad, family 0x3C.
        ws_screen_transform_quad(p.xs);
        ws_auto_ui_transform_quad(p.xs, p.ys);
        ws_nw_hud_shift_vertices(p.xs, 4);
    }
    add_offset(p.xs, p.ys, p.n);
    if (draw_area_out_bbox(p.xs, p.ys, p.n))
        return;
    if (family == 0x38) {
        const s32 cx[4] = {p.xs[0], p.xs[1], p.xs[2], p.xs[3]};
        const s32 cy[4] = {p.ys[0], p.ys[1], p.ys[2], p.ys[3]};
        gpu_diag_shaded_quad(cx, cy, p.colour);
    }
    if (family == 0x34) {
        // Nine words is the whole packet: three vertices of three words. A result of 0 in the low
        // 16 bits means no bank, and the triangle goes the normal way.
        u32 bank = mod_texture_packet_bank(gp0_cmd_source_addr, gp0_cmd_buf, 9) & 0xFFFF;
        if (bank) {
            banked_shaded_textured_triangle(p, bank);
            return;
        }
    }
    if (p.textured && !p.gouraud)
        set_modulation(cmd);
    gr_set_semi_transparency(cmd >> 25 & 1, semi_transparency);
    // Comes after modulation and blending are set, because a successful rectangle is drawn at once
    // and ends the command.
    if (family == 0x2C && textured_quad_as_rect(p, raw_xs, raw_ys))
        return;
    draw_halves(p, ok1, ok2);
}

void gp0_draw_line(u32 op)
{
    u32 cmd = gp0_cmd_buf[0];
    int shaded = op >> 4 & 1;
    s32 xs[2], ys[2];
    parse_vertex(gp0_cmd_buf[1], &xs[0], &ys[0]);
    // A shaded line has the second colour in word 2, which pushes the second position to word 3.
    parse_vertex(gp0_cmd_buf[shaded ? 3 : 2], &xs[1], &ys[1]);
    // Lines longer than 1023 across or 511 down are dropped whole, not clipped.
    if (std::abs(xs[1] - xs[0]) > 1023 || std::abs(ys[1] - ys[0]) > 511)
        return;
    s32 c, h;
    // The line form of the split-screen bar: a vertical line on either of the two centre columns.
    // Its end points are included, so reaching h - 1 is enough, whereas the rectangle's exclusive
    // end must reach h.
    if (!shaded && xs[0] == xs[1] && split_divider(cmd, &c, &h) &&
        (xs[0] + draw_offset_x == c || xs[0] + draw_offset_x == c - 1) && std::min(ys[0], ys[1]) <= 0 &&
        std::max(ys[0], ys[1]) >= h - 1) {
        draw_in_43([&] {
            gr_draw_line(xs[0] + draw_offset_x, ys[0] + draw_offset_y, xs[1] + draw_offset_x, ys[1] + draw_offset_y, 0);
        });
        return;
    }
    ws_nw_hud_shift_vertices(xs, 2);
    add_offset(xs, ys, 2);
    if (draw_area_out_bbox(xs, ys, 2))
        return;
    gr_set_semi_transparency(cmd >> 25 & 1, semi_transparency);
    if (shaded)
        gr_draw_shaded_line(xs[0], ys[0], gpu_rgb15(cmd), xs[1], ys[1], gpu_rgb15(gp0_cmd_buf[2]));
    else
        gr_draw_line(xs[0], ys[0], xs[1], ys[1], gpu_rgb15(cmd));
}

namespace {

// The area test wants corner pixels, so the far corner is one less than the size: a 16 wide tile
// at 0 ends at 15. Callers need a width and height of at least 1 for the corners to be in order.
int rect_outside(s32 x, s32 y, s32 w, s32 h)
{
    const s32 xs[2] = {x, x + w - 1}, ys[2] = {y, y + h - 1};
    return draw_area_out_bbox(xs, ys, 2);
}

// HUD shift and drawing offset of a variable rectangle; 0 when nothing is to be drawn.
int place_rect(s32* x, s32* y, s32 w, s32 h)
{
    *x += ws_nw_hud_shift(*x, w);
    // An empty rectangle stops here, before its corners could come out reversed in rect_outside.
    if (w < 1 || h < 1)
        return 0;
    *x += draw_offset_x;
    *y += draw_offset_y;
    return !rect_outside(*x, *y, w, h);
}

void variable_flat_rect(s32 x, s32 y, u16 colour)
{
    u32 size = gp0_cmd_buf[2];
    s32 w = (s32)(size & 0xFFFF), h = (s32)(size >> 16);
    // Large sizes are capped, not wrapped: a width of 2000 becomes 1023.
    w = w > 1023 ? 1023 : w;
    h = h > 511 ? 511 : h;
    if (divider_rect(gp0_cmd_buf[0], x, x + w, y, y + h))
        return;
    // Full-screen rectangles are widened before the squash, which then scales the widened x and
    // width.
    ws_expand_fullscreen_rect(&x, y, &w, h);
    if (squash_active() && w > 0) {
        WsScreenTag tag;
        if (ws_screen_tag(&tag)) {
            x = squash_x(x, tag.anchor);
            w = squash_w(w);
        } else {
            ws_auto_ui_transform_rect(&x, &y, &w, &h);
        }
    }
    if (!place_rect(&x, &y, w, h))
        return;
    gr_draw_flat_rect(x, y, w, h, colour);
}

// The view's x and width: the local viewport, else the display (320 wide when unknown).
void view_span(s32* x, s32* w)
{
    int vx = 0, vw = 0;
    if (ws_local_viewport_layout(&vx, &vw, nullptr, nullptr) && vw > 0) {
        *x = vx;
        *w = vw;
        return;
    }
    const GpuDisplayInfo& di = gpu_command_display_info();
    *x = 0;
    *w = di.width > 0 ? (s32)di.width : 320;
}

// Anchor of a HUD sprite by which third of the view its centre lies in.
s32 hud_thirds_anchor(s32 x, s32 w)
{
    s32 vx, view_w;
    view_span(&vx, &view_w);
    // Six times the distance from the view's left edge to the sprite's centre, which avoids
    // fractions. In a 320 wide view, a 32 wide sprite at 16 gives 192, below 640, and is held to
    // the left edge; at 144 it gives 960 and is held to the middle.
    s32 d = 6 * x + 3 * w - 6 * vx;
    if (d < 2 * view_w)
        return vx;
    if (d <= 4 * view_w)
        return vx + view_w / 2;
    return vx + view_w;
}

// A tagged reveal rectangle also clears the margins of the rows it covers, so nothing of an
// earlier frame shows beside it.
void reveal_clear(s32 y, s32 h)
{
    s32 x_fb;
    if (h <= 0 || !ws_nw_reveal_clear_tagged())
        return;
    // Rows are cut to the drawing area, whose bottom is inclusive. With an area of 0 to 239, no
    // offset, y of -8 and height 32, the clear covers 24 rows from 0.
    const s32 first = std::max(draw_area_top, y + draw_offset_y);
    const s32 count = std::min(y + draw_offset_y + h, draw_area_bottom + 1) - first;
    if (count > 0 && ws_nw_target_x(&x_fb))
        gr_wide_clear_margins(x_fb, first, count, 0, 3);
}

// A tagged strip (a border, a ground line) repeats at its period into both margins, where the
// game draws nothing; copies inside the picture are left to the game. x and y are drawn
// positions.
void margin_repeat(s32 x, s32 y, s32 w, s32 h, s32 u, s32 v, u16 clut_x, u16 clut_y)
{
    const s32 period = ws_nw_repeat_period();
    // A period of 0 means no tag. Strips reaching past texel 256 are left out, as they would run
    // over the edge of the texture page.
    if (!period || w > 256 || u + w > 256)
        return;
    const s32 m = draw_area_wide_x_margin(), left = draw_area_left, right = draw_area_right + 1;
    int pieces = 0;
    // k starts at 1 because the strip itself is already drawn. Both directions share the limit of
    // 128 copies.
    for (int dir = -1; dir <= 1; dir += 2)
        for (s64 k = 1; pieces < 128; k++) {
            const s64 xk = x + dir * k * period;
            // Stops at the first copy wholly past the margin. With the area starting at 0, a
            // margin of 53 and a 32 wide strip at 0 with period 32, the left side gets copies at
            // -32 and -64, and -96 ends the loop.
            if (dir < 0 ? xk + w <= left - m : xk >= right + m)
                break;
            if (xk + w <= left || xk >= right) {
                pieces++;
                if (!rect_outside((s32)xk, y, w, h))
                    gr_draw_textured_rect((s32)xk, y, w, h, u, v, clut_x, clut_y, rect_tpage());
            }
        }
}

// Division in C++ rounds toward zero, so one is taken off when the signs differ and something is
// left over: -7 by 2 gives -4, not -3.
s64 floor_div(s64 a, s64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The x before the squash scale about anchor of an x after it; up rounds the other way.
s64 unsquash_x(s64 x, s32 anchor, int up)
{
    // Rounding outward makes sure the view is covered. At 3/4 about 160, a view from 0 to 320
    // comes from -54 to 374.
    const s64 num = (x - anchor) * ws_xden;
    return anchor + (up ? -floor_div(-num, ws_xnum) : floor_div(num, ws_xnum));
}

// A screen-tagged strip is tiled at the tag's period across the whole squashed view, so the
// widened picture shows no gap at its sides. x, y are before the drawing offset; 0 (with
// the strip width in *w) when the copies would be more than 128.
int tile_strip(const WsScreenTag& tag, s32 x, s32 y, s32* w, s32 h, s32 u, s32 v, u16 clut_x, u16 clut_y)
{
    s32 strip = *w;
    if (tag.width > 0) {
        strip = tag.width;
        // The packet may show only part of the strip. Moving x back by u finds where texel 0 would
        // lie: x 100 with u 40 starts the strip at 60.
        x -= u;
        u = 0;
    }
    s32 vx, vw;
    view_span(&vx, &vw);
    const s64 left = unsquash_x(vx, tag.anchor, 0), right = unsquash_x(vx + vw, tag.anchor, 1);
    // The first copy whose right end passes the left edge and the last one that starts before the
    // right edge. For edges -54 and 374, with x 0 and both strip and period 64, that is -1 to 5,
    // seven copies.
    const s64 first = floor_div(left - strip - x, tag.period) + 1;
    const s64 last = -floor_div(-(right - x), tag.period) - 1;
    if (last - first + 1 > 128) {
        *w = strip;
        return 0;
    }
    for (s64 k = first; k <= last; k++) {
        const s64 x0 = x + k * tag.period;
        // Both ends are squashed as positions rather than scaling the width, so when the strip is
        // as wide as its period each copy ends exactly where the next begins, whatever the
        // rounding.
        const s32 l = squash_x((s32)x0, tag.anchor), r = squash_x((s32)(x0 + strip), tag.anchor);
        const s32 dx = l + draw_offset_x, dy = y + draw_offset_y;
        if (r - l >= 1 && !rect_outside(dx, dy, r - l, h))
            gr_draw_textured_rect_scaled(dx, dy, r - l, h, u, v, u + strip, v + h, clut_x, clut_y, rect_tpage());
    }
    return 1;
}

void variable_textured_rect(s32 x, s32 y, u16 clut_x, u16 clut_y, s32 u, s32 v)
{
    u32 size = gp0_cmd_buf[3];
    s32 w = size & 1023, h = size >> 16 & 511;
    // Done before the early returns below, so the margins are cleared even when the rectangle
    // itself is tiled or falls outside the area.
    reveal_clear(y, h);
    WsScreenTag tag;
    if (w && h && ws_screen_tag(&tag) && tag.period > 0 && tile_strip(tag, x, y, &w, h, u, v, clut_x, clut_y))
        return;
    // The texture size is kept from before the squash, so a narrowed rectangle still shows all its
    // texels.
    const s32 tex_w = w, tex_h = h;
    if (squash_active() && w >= 1) {
        s32 anchor;
        int have_anchor = ws_tagged_anchor(&anchor);
        // Anchors are tried in order: the tag, then the automatic UI transform, which changes the
        // rectangle itself, and last the thirds rule for HUD sprites. Only the first and the last
        // lead to a squash here.
        if (!have_anchor && !ws_auto_ui_transform_rect(&x, &y, &w, &h) && ws_hud_sprt) {
            anchor = hud_thirds_anchor(x, w);
            have_anchor = 1;
        }
        if (have_anchor) {
            x = squash_x(x, anchor);
            w = squash_w(w);
        }
    }
    if (!place_rect(&x, &y, w, h))
        return;
    if (w == tex_w && h == tex_h)
        gr_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, rect_tpage());
    else
        gr_draw_textured_rect_scaled(x, y, w, h, u, v, u + tex_w, v + tex_h, clut_x, clut_y,
                                     rect_tpage());
    // Needs the coordinates as place_rect left them, with the offset added.
    margin_repeat(x, y, w, h, u, v, clut_x, clut_y);
}

// A 16x16 tile of a background host packet stays where it was decoded; its packet may name
// a mod texture bank (OpenGL only: elsewhere the tile is not drawn) and mirror it.
void host_sprite(s32 x, s32 y, u32 bank, int mirrored, u16 clut_x, u16 clut_y, s32 u, s32 v)
{
    x += draw_offset_x;
    y += draw_offset_y;
    // Tested before a bank is selected, so leaving here has nothing to undo.
    if (rect_outside(x, y, 16, 16))
        return;
    if (bank && (gr_backend() != 1 || !gl_renderer_select_texture_bank_live_clut(bank)))
        return;
    // Mirroring runs u backwards with an exclusive end: from u + 15 down to u, with u - 1 as the
    // bound.
    if (mirrored)
        gr_draw_textured_rect_scaled(x, y, 16, 16, u + 15, v, u - 1, v + 16, clut_x, clut_y, rect_tpage());
    else
        gr_draw_textured_rect(x, y, 16, 16, u, v, clut_x, clut_y, rect_tpage());
    if (bank)
        gl_renderer_select_texture_bank(0);
}

void fixed_rect(s32 x, s32 y, s32 n, int textured, u16 colour, u16 clut_x, u16 clut_y, s32 u,
                s32 v)
{
    u32 bank;
    int mirrored;
    if (n == 16 && textured && ws_bg2d_host_sprite(&bank, &mirrored)) {
        host_sprite(x, y, bank, mirrored, clut_x, clut_y, u, v);
        return;
    }
    s32 h = n;
    s32 w = ws_sprt_fixed_transform(&x, &y, n, &h);
    // A result of 0 or of n itself means no scaling, and a single pixel keeps its size whatever
    // the transform says.
    if (n == 1 || w == 0 || w == n)
        w = n;
    if (n == 1)
        h = 1;
    x += ws_nw_hud_shift(x, n);
    x += draw_offset_x;
    y += draw_offset_y;
    // A flat dot is tested on its own pixel; 8 pixel and textured 16 pixel tiles are tested at
    // their transformed size, and are dropped when the height has fallen below 1.
    if (n == 1 && !textured) {
        if (rect_outside(x, y, 1, 1))
            return;
    } else if (n == 8 || textured) {
        if (n != 1 && (h < 1 || rect_outside(x, y, w, h)))
            return;
    }
    if (!textured)
        gr_draw_flat_rect(x, y, w, h, colour);
    else if (w == n && h == n)
        gr_draw_textured_rect(x, y, n, n, u, v, clut_x, clut_y, rect_tpage());
    else
        gr_draw_textured_rect_scaled(x, y, w, h, u, v, u + n, v + n, clut_x, clut_y,
                                     rect_tpage());
}

} // namespace

void gp0_draw_rect(u32 op)
{
    u32 cmd = gp0_cmd_buf[0];
    int textured = op >> 2 & 1;
    static const s32 kSizes[4] = {0, 1, 8, 16};
    // Bits 3 and 4 of the op pick the size, with 0 for a size given in the packet. Op 0x7C yields
    // index 3, a 16 by 16 tile, and its bit 2 makes it textured.
    s32 n = kSizes[op >> 3 & 3];
    s32 x, y;
    parse_vertex(gp0_cmd_buf[1], &x, &y);
    u16 clut_x = 0, clut_y = 0;
    s32 u = 0, v = 0;
    if (textured) {
        u32 t = gp0_cmd_buf[2];
        u = t & 0xFF;
        v = t >> 8 & 0xFF;
        clut_x = (u16)(t >> 12 & 0x3F0);
        clut_y = (u16)(t >> 22 & 0x1FF);
        set_modulation(cmd);
    }
    // Set once for all three helpers. The split-screen bar is the exception and overrides it in
    // draw_in_43.
    gr_set_semi_transparency(cmd >> 25 & 1, semi_transparency);
    if (n == 0 && !textured)
        variable_flat_rect(x, y, gpu_rgb15(cmd));
    else if (n == 0)
        variable_textured_rect(x, y, clut_x, clut_y, u, v);
    else
        fixed_rect(x, y, n, textured, gpu_rgb15(cmd), clut_x, clut_y, u, v);
}
