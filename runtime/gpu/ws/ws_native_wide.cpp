// Native-wide primitive adjustments, applied by GP0 execution to each packet: interface
// elements move into the side margins (by role tag, explicit anchor or the thirds rule),
// full-width backdrops and full-screen rectangles stretch over them, tagged radial masks
// scale about the screen centre, tagged screen-mask bands get margin pieces, and clamped
// textured polygons go to OpenGL's projective path. Reads the packet from the GP0 command buffer; owns no state.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/gl/gl_draw.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_internal.h"
#include "runtime/gte/pgxp.h"

namespace {

// Adapts packets to a picture with extra margins on both sides by shifting, stretching or scaling
// their coordinates in place, or by drawing the polygon itself. The shift, backdrop and
// full-screen steps share the per-command record from ws_nw_packet, whose other fields mean
// something only while its active flag is set, so that flag is tested first. The remaining steps
// check mode, margin and packet source themselves and find their tags by packet address, frame age
// and signature. Integer results tell the caller whether a step applied.
constexpr s32 k_corner_reach = 24; // how far inside its box a backdrop corner may lie

int sign(s32 v) { return (v > 0) - (v < 0); }

struct Box {
    s32 x0, x1, y0, y1;
};
// The least and (into hi_out) the greatest of n values.
s32 extent(const s32* v, int n, s32* hi_out)
{
    // Reads v[0] unconditionally, so n must be at least 1.
    s32 lo = v[0], hi = v[0];
    for (int i = 1; i < n; i++) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
    *hi_out = hi;
    return lo;
}
Box quad_box(const s32* xs, const s32* ys)
{
    Box b;
    b.x0 = extent(xs, 4, &b.x1);
    b.y0 = extent(ys, 4, &b.y1);
    return b;
}

int near_either(s32 v, s32 a, s32 b) { return std::abs(v - a) <= k_corner_reach || std::abs(v - b) <= k_corner_reach; }

const WsRadialTag* radial_tag(void)
{
    const u32 key = psx_gpu_packet_key(gp0_cmd_source_addr), now = ws_frame_now();
    for (int k = 0; k < 8; k++) {
        // Looks at eight slots from key / 4, wrapping; an entry that fails one test doesn't end
        // the search.
        const WsRadialTag& t = ws_radial_screen_mask_tags[(key / 4 + k) % WS_SMALL_TAGS];
        if (t.used && t.key == key && ws_fresh(t.frame, now) && ws_packet_matches(t.sig))
            return &t;
    }
    return nullptr;
}

} // namespace

int ws_in_left_hud_range(void)
{
    const u32 src = gp0_cmd_source_addr & 0x1FFFFFFF;
    // The range is half open and off when lo is not below hi. The source has its segment bits
    // masked off, so the bounds must be physical addresses too.
    return ws_nw_left_hud_packet_lo < ws_nw_left_hud_packet_hi && ws_nw_left_hud_packet_lo <= src &&
           src < ws_nw_left_hud_packet_hi;
}

namespace {

// Inlined into both callers: it runs for every packet.
[[gnu::always_inline]] inline s32 hud_shift(const WsNwPacket& p, s32 x, s32 w)
{
    if (!p.active || (g_bg2d_host_size && ws_tagged_world_primitive()))
        return 0;
    const s32 m = p.margin;
    if (m <= 0)
        return 0;
    // A role outranks the explicit anchor here: -1 gives minus the margin, +1 plus the margin.
    if (p.role)
        return m * p.role;
    int side = 0;
    // A hit with side 0 returns 0 at once, so a centred element never reaches the thirds rule.
    if (ws_hud_anchor_counted(*p.anchor, &side))
        return m * sign(side);
    if ((!ws_in_left_hud_range() && !ws_nw_hud_corners) || (ws_anchor_addr && !ws_nw_hud_tag_rects && psx_ws_prim_is_tagged()))
        return 0;
    // Thirds of the displayed area: the left third goes left, the right third right.
    const s64 e = 6 * (s64)x + 3 * (s64)w - 6 * (s64)p.view.x, f = p.view.w;
    // e is six times the element's centre measured from the view's left. In a 320 wide view, x 10
    // with w 20 gives 120, below 640, so it moves left by the margin.
    return e < 2 * f ? -m : e > 4 * f ? m : 0;
}

} // namespace

s32 ws_nw_hud_shift(s32 x, s32 w) { return hud_shift(ws_nw_packet(), x, w); }

void ws_nw_hud_shift_vertices(s32* xs, int n)
{
    const WsNwPacket& p = ws_nw_packet();
    int side = 0;
    s32 shift;
    // Unlike hud_shift, this asks the anchor before the role. The active test must stay in front
    // because the anchor pointer is not filled until native wide is active.
    if (p.active && ws_hud_anchor_counted(*p.anchor, &side)) {
        const s32 m = p.margin;
        if (m < 1 || side == 0)
            return;
        shift = m * sign(side);
    } else if (ws_anchor_addr) {
        return;
    } else {
        s32 x1;
        const s32 x0 = extent(xs, n, &x1);
        // One shift is taken from the whole extent and given to every vertex, so the shape keeps
        // its width.
        shift = hud_shift(p, x0, x1 - x0);
    }
    for (int i = 0; i < n; i++)
        xs[i] += shift;
}

void ws_nw_backdrop_stretch_quad(s32* xs, s32* ys)
{
    if (!ws_nw_backdrop)
        return;
    const WsNwPacket& p = ws_nw_packet();
    if (!p.active || ws_hud_anchor_counted(*p.anchor, nullptr))
        return;
    const s32 m = p.margin;
    if (m < 1)
        return;
    const WsViewport v = p.view;
    const Box b = quad_box(xs, ys);
    // The quad must come within 24 of both view edges and be at least 64 tall.
    if (!(b.x0 <= v.x + k_corner_reach && b.x1 >= v.x + v.w - k_corner_reach && b.y1 - b.y0 > 63))
        return;
    // Each vertex must lie near a corner of the box, which keeps slanted or tapering shapes from
    // being stretched.
    for (int i = 0; i < 4; i++)
        if (!near_either(xs[i], b.x0, b.x1) || !near_either(ys[i], b.y0, b.y1))
            return;
    // Scales about the view's centre, so the view's edges land on the outer margin edges. With
    // width 320 and margin 53, wide is 426 and x 0 goes to 160 - 213 = -53. The rounding half
    // follows the sign of d because division truncates towards zero.
    const s64 c = v.x + v.w / 2, wide = v.w + 2 * m, half = v.w / 2;
    for (int i = 0; i < 4; i++) {
        const s64 d = xs[i] - c, s = d >= 0 ? 1 : -1;
        xs[i] = (s32)(c + (d * wide + s * half) / v.w);
    }
}

int ws_nw_radial_mask_transform(s32* xs, s32* ys)
{
    if (!ws_native_wide_active() || (ws_local_view_only && !ws_local_view_scope))
        return 0;
    if (psx_ws_x_margin() <= 0 || !ws_source_known())
        return 0;
    const WsRadialTag* tag = radial_tag();
    if (!tag)
        return 0;
    const GpuDisplayInfo& di = gpu_command_display_info();
    const s32 t = ws_viewport().w, u = di.height;
    const float scale = tag->radius;
    // A tagged packet with unusable values still returns 1, with its vertices unchanged.
    if (t <= 0 || u < 0 || !std::isfinite(scale) || scale < 1.0f || scale > 64.0f)
        return 1;
    // The integer halves give a whole-pixel centre, and a display height of 0 counts as 240. With
    // centre 160 and scale 1.5, x 100 becomes 70.
    const double cx = t / 2, cy = (u ? u : 240) / 2;
    for (int i = 0; i < 4; i++) {
        xs[i] = (s32)std::llround((xs[i] - cx) * scale + cx);
        ys[i] = (s32)std::llround((ys[i] - cy) * scale + cy);
    }
    return 1;
}

void ws_expand_fullscreen_rect(s32* x, s32 y, s32* w, s32 h)
{
    const WsNwPacket& p = ws_nw_packet();
    if (!p.active)
        return;
    const WsViewport v = p.view;
    // The rectangle must cover the view on both axes. With margin 53, 0..320 becomes x -53 and
    // width 426; y and height stay.
    if (*x <= v.x && y <= 0 && *x + *w >= v.x + v.w && y + h >= v.h) {
        *x -= p.margin;
        *w += 2 * p.margin;
    }
}

int native_wide_projective_draw(void)
{
    if (!pgxp_projection_tracking() || !s_native_wide_projection_correction || !ws_native_wide_active() ||
        ws_nw_configured_offset() <= 0 || gr_backend() != 1 || !gl_renderer_projective_supported() ||
        !ws_source_known())
        return 0;
    const u32 cmd = gp0_cmd_buf[0], src = gp0_cmd_source_addr;
    // Words per vertex: position and texture word, plus a colour word when shaded. The indexing
    // below holds only for textured polygons: shaded positions sit at words 1, 4, 7, flat ones at
    // 1, 3, 5.
    const int per = (cmd >> 28 & 1) ? 3 : 2, verts = (cmd >> 27 & 1) ? 4 : 3;
    GlProjectedVertex rec[4];
    int clamped = 0;
    for (int k = 0; k < verts; k++) {
        const u32 word = gp0_cmd_buf[1 + k * per], colour = gp0_cmd_buf[per == 3 ? k * per : 0];
        GteProjectionRecord proj;
        // One vertex without a projection record for its exact word gives up the whole polygon,
        // before anything is drawn or changed.
        if (!pgxp_load_projection(src + 4 + 4 * (u32)(k * per), word, &proj))
            return 0;
        s32 x, y;
        parse_vertex(word, &x, &y);
        // 1023 and -1024 are the ends of the signed 11-bit vertex range, so a coordinate there may
        // have been cut off. One such vertex is enough.
        clamped |= proj.z < proj.w || y == 1023 || y == -1024 || x == 1023 || x == -1024;
        const u32 uv = gp0_cmd_buf[2 + k * per];
        // x and y are still undivided, so the draw offset is multiplied by z: (x + offset * z) / z
        // gives x / z + offset.
        rec[k] = GlProjectedVertex{proj.x + draw_offset_x * proj.z, proj.y + draw_offset_y * proj.z, proj.z,
                                   (double)(uv & 0xFF), (double)(uv >> 8 & 0xFF), (colour & 0xFF) / 255.0,
                                   (colour >> 8 & 0xFF) / 255.0, (colour >> 16 & 0xFF) / 255.0};
    }
    if (!clamped)
        return 0;
    const u32 page = gp0_cmd_buf[2 + per] >> 16 & 0x1FF, clut = gp0_cmd_buf[2] >> 16;
    // The packet's texture page becomes the current drawing state. This comes after the last
    // refusal, so a packet that returns 0 leaves that state alone.
    texpage_x = page & 15;
    texpage_y = page >> 4 & 1;
    semi_transparency = page >> 5 & 3;
    texpage_colors = page >> 7 & 3;
    const int raw = cmd >> 24 & 1, semi = (cmd >> 25 & 1) ? semi_transparency : -1;
    const u16 clut_x = (u16)((clut & 0x3F) * 16), clut_y = (u16)(clut >> 6 & 0x1FF);
    gl_renderer_draw_projected_triangle(rec, (u16)page, clut_x, clut_y, raw, semi, s_texture_correction_enabled);
    // The second triangle uses vertices 1, 2 and 3, sharing the edge 1-2 with the first.
    if (verts == 4)
        gl_renderer_draw_projected_triangle(rec + 1, (u16)page, clut_x, clut_y, raw, semi,
                                            s_texture_correction_enabled);
    return 1;
}

// ---- Split-screen dividers, reveal clears, background host sprites -------------------------

int ws_nw_split_divider_active(void)
{
    return ws_mode == 2 && !gpu_ws_present_native_43() && ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr);
}

namespace {

// The packet being executed, its first n words, matches a fresh entry of a side-tag table.
int side_tagged(const WsSideTag* table, u32 n)
{
    const u32 src = gp0_cmd_source_addr;
    if (ws_mode != 2 || gpu_ws_present_native_43() || !ws_source_known() || (src & 3) || n < 1)
        return 0;
    // Stale and changed entries count as no match, and the HUD tag statistics are not touched.
    return ws_hud_anchor_lookup_result(table, psx_gpu_packet_key(src), n, ws_frame_now(), nullptr) == 1;
}

} // namespace

int ws_nw_reveal_clear_tagged(void) { return side_tagged(ws_reveal_clear_tags, ws_packet_words()); }

// Five words are a flat untextured quad: the command with its colour and four vertices.
int ws_nw_screen_mask_tagged(void) { return side_tagged(ws_screen_mask_tags, 5); }

int ws_nw_screen_mask_pieces(const s32* xs, const s32* ys, s32* piece_x, s32* piece_w)
{
    const s32 m = draw_area_wide_x_margin();
    // Vertices must come as top left, top right, bottom left, bottom right of an upright
    // rectangle.
    if (m <= 0 || xs[0] != xs[2] || xs[1] != xs[3] || ys[0] != ys[1] || ys[2] != ys[3])
        return 0;
    const WsViewport v = ws_viewport();
    const s32 x0 = xs[0], x1 = xs[1], y0 = ys[0], y2 = ys[2];
    // A band across must span the view and touch either its top or its bottom, not both.
    const int across = x0 <= 0 && x1 >= v.w && ((y0 <= 0 && y2 < v.h) || (y0 > 0 && y2 >= v.h));
    const int full_height = y0 == 0 && y2 == v.h;
    int n = 0;
    auto piece = [&](s32 from, s32 to) {
        // Empty pieces are dropped, so there are at most two. With width 320 and margin 53, a top
        // band 0..320 gets -53..0 and 320..373; a full-height band 0..40 gets only the left one.
        if (to > from) {
            piece_x[n] = from;
            piece_w[n++] = to - from;
        }
    };
    if (across || (full_height && x0 <= 0))
        piece(-m, x0);
    if (across || (full_height && x1 >= v.w))
        piece(x1, v.w + m);
    return n;
}

s32 ws_nw_repeat_period(void)
{
    const u32 src = gp0_cmd_source_addr;
    // draw_area_right is inclusive, hence the + 1; the drawing area must be exactly as wide as the
    // view.
    if (draw_area_wide_x_margin() <= 0 || !ws_source_known() || (src & 3) ||
        draw_area_right - draw_area_left + 1 != ws_viewport().w)
        return 0;
    const u32 key = psx_gpu_packet_key(src), now = ws_frame_now();
    for (int k = 0; k < 8; k++) {
        const WsRepeatTag& t = ws_repeat_rect_tags[(key / 4 + k) % WS_SMALL_TAGS];
        if (!t.used || t.key != key)
            continue;
        // The first slot with this key settles it: a stale, changed or out-of-range entry gives 0,
        // and no later slot is tried.
        return ws_fresh(t.frame, now) && ws_packet_matches(t.sig) && t.repeat >= 1 && t.repeat <= 4096 ? t.repeat : 0;
    }
    return 0;
}
