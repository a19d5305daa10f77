// Per-primitive steps the GP0 drawing commands share: the size-limit rejection of
// triangles, the drawing-area test with its native-wide widening, the announcement of
// precise vertices and perspective weights of the next triangle, and the horizontal extent
// of the current packet. Called by gpu_prims.cpp and the widescreen engine.
#include "host/host_shell.h"
#include "render/gl/gl_renderer.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/gpu/gpu_bounds.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

// Prepares and tests primitives from the packet in gp0_cmd_buf before they reach the renderer.
// Packet words and their source addresses are used to look up finer positions and depths recorded
// for the same vertices, and the results are passed on through the gr_set_ calls for the next
// triangle. prepare_precise_triangle clears the perspective weights, so prepare_texture_triangle
// has to run after it. The rejection and drawing-area tests share the native-wide settings, which
// let geometry beyond the normal limits through.
int s_texture_correction_enabled;
int s_native_wide_projection_correction;
u64 s_native_wide_projection_vertices;
// Perspective counters: [0] calls, [1] weights sent, [2] correction off, [3] no source address,
// [4] a depth missing or zero.
u64 s_texcorr[5];

static int native_wide_recovery_possible(void)
{
    return s_native_wide_projection_correction && ws_mode == 2 && !gpu_ws_present_native_43() &&
           ws_nw_configured_offset() > 0;
}

// The stored precise x of a clamped vertex word proves where the vertex really lies.
static int vertex_confirmed(u32 word_index)
{
    u32 word = gp0_cmd_buf[word_index];
    s32 x16 = 0;
    PgxpStoredXY xy{};
    u16 valid = 0;
    // The lookup gets both the address and the current word, and its stored y must also match the
    // packet. A y at either 11-bit limit is refused because it may be clamped itself.
    if (!gte_precision_load_word(gp0_cmd_source_addr + 4 * word_index, word, &x16, &xy, &valid) ||
        !valid)
        return 0;
    s32 X, Y;
    parse_vertex(word, &X, &Y);
    if (xy.y != Y || x16 <= -0x10000000 || x16 >= 0x0FFFFFFF || Y == 1023 || Y == -1024)
        return 0;
    // x16 is 16.16 fixed point. A clamped X of 1023 needs a stored x of at least 1023.0, and -1024
    // needs one below -1023.0; any other X must equal the whole part, so 100.5 confirms 100.
    if (X == 1023)
        return x16 > 0x3FEFFFF;
    if (X == -1024)
        return x16 < -0x3FF0000;
    return X == (x16 >> 16);
}

// Tests the triangle of corners a, 1 and b, where xs and ys are indexed by vertex number. Returns
// 1 to drop it.
int gpu_triangle_rejected(const s32* xs, const s32* ys, int a, int b)
{
    const int idx[3] = {a, 1, b};
    s32 x0 = xs[a], x1 = xs[a], y0 = ys[a], y1 = ys[a];
    for (int k : idx) {
        x0 = xs[k] < x0 ? xs[k] : x0;
        x1 = xs[k] > x1 ? xs[k] : x1;
        y0 = ys[k] < y0 ? ys[k] : y0;
        y1 = ys[k] > y1 ? ys[k] : y1;
    }
    // The widest accepted triangle spans 1023 across and 511 down.
    if (x1 - x0 <= 1023 && y1 - y0 < 512)
        return 0;
    // An oversized triangle can survive only on the OpenGL renderer with native-wide recovery
    // active and a known packet address.
    if (!native_wide_recovery_possible() || gr_backend() != 1 || gp0_cmd_source_addr == 0xFFFFFFFF)
        return 1;
    u32 cmd = gp0_cmd_buf[0];
    // Words per vertex: the position, plus one if textured (bit 26) and one if shaded (bit 28).
    // With both, n is 3 and vertex 2 sits at word 2 * 3 + 1 = 7.
    u32 n = 1 + (cmd >> 26 & 1) + (cmd >> 28 & 1);
    for (int k : idx)
        if (!vertex_confirmed((u32)k * n + 1))
            return 1;
    return 0;
}

// Falls back from the local viewport to the display width, then to 320, so the result is at least
// 1.
static int view_width(void)
{
    int vx = 0, vw = 0;
    if (ws_local_viewport_layout(&vx, &vw, nullptr, nullptr) && vw >= 1)
        return vw;
    const GpuDisplayInfo& di = gpu_command_display_info();
    return di.width > 0 ? di.width : 320;
}

// The margin applies only when the drawing area belongs to something shown: it overlaps the local
// viewport or the display, or its left edge matches a known framebuffer base. Other targets get 0
// and keep their exact bounds.
int draw_area_wide_x_margin(void)
{
    if (ws_mode != 2 || gpu_ws_present_native_43())
        return 0;
    int vx = 0, vw = 0;
    const GpuDisplayInfo& di = gpu_command_display_info();
    if (ws_local_viewport_layout(&vx, &vw, nullptr, nullptr) && vw >= 1 && di.height >= 1 &&
        draw_area_right >= vx && draw_area_left < vx + vw && draw_area_bottom >= draw_area_top)
        return ws_nw_configured_offset();
    if (!di.depth24 && !di.disabled && di.width > 0 && di.height > 0 &&
        draw_area_right >= di.vram_x && draw_area_left < di.vram_x + di.width &&
        draw_area_bottom >= di.vram_y && draw_area_top < di.vram_y + di.height)
        return ws_nw_configured_offset();
    for (s32 i = 0; i < ws_fb_n; i++)
        if ((s32)ws_fb_base[i] == draw_area_left)
            return ws_nw_configured_offset();
    return 0;
}

// Returns nonzero when the bounding box lies wholly outside; the area's edges are inclusive. Only
// the horizontal limits are widened.
int draw_area_out_bbox(const s32* xs, const s32* ys, int n)
{
    const GpuBounds b = gpu_vertex_bounds(xs, ys, n);
    const s32 x0 = b.x0, x1 = b.x1, y0 = b.y0, y1 = b.y1;
    s32 left = draw_area_left, right = draw_area_right;
    s32 m = draw_area_wide_x_margin();
    if (m > 0) {
        WsView view{};
        ws_view_packet(&view);
        s32 s = view.shift, v = view_width();
        // With left 0, width 320, margin 50 and no shift, the limits become -50 and 369. A
        // positive shift extends the left side and a negative one the right.
        s32 wl = draw_area_left - m - (s > 0 ? s : 0);
        s32 wr = draw_area_left + v + m - 1 - (s < 0 ? s : 0);
        left = wl < left ? wl : left;
        right = wr > right ? wr : right;
    }
    return draw_area_bottom < y0 || right < x0 || y1 < draw_area_top || x1 < left;
}

// i0 to i2 are word indices into gp0_cmd_buf, while xs and ys hold the final positions in corner
// order 0 to 2. Each path sets or clears the precise triangle, so values from an earlier one
// cannot linger.
void prepare_precise_triangle(int i0, int i1, int i2, const s32* xs, const s32* ys)
{
    if (gr_backend() == 1)
        prepare_triangle_gl_sources(i0, i1, i2, xs, ys);
    gr_set_perspective_triangle(0, 0, 0, 0);
    const int depth_wanted = gl_renderer_pgxp_render_wanted();
    if (depth_wanted)
        gr_set_depth_triangle(0, 0, 0, 0);
    const int geometry = gte_geometry_correction_enabled();
    if (!geometry && !s_native_wide_projection_correction) {
        gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
        return;
    }
    const int idx[3] = {i0, i1, i2};
    s32 x16[3], y16[3];
    u16 depth[3] = {0, 0, 0};
    int precise = 0, found = 0;
    PgxpTriangleRecord rec{};
    for (int k = 0; k < 3; k++) {
        u32 w = gp0_cmd_buf[idx[k]];
        s32 X, Y;
        parse_vertex(w, &X, &Y);
        u32 addr = gp0_cmd_source_addr == 0xFFFFFFFF ? 0xFFFFFFFF
                                                      : gp0_cmd_source_addr + 4 * (u32)idx[k];
        // Without a better source, the vertex keeps its whole-pixel packet position.
        s32 px = X * 65536, py = Y * 65536;
        if (geometry && pgxp_get_precise_vertex(addr, w, X, Y, &px, &py, &depth[k])) {
            precise = 1;
            found++;
            rec.v[k].found = 1;
        }
        // Only an x sitting at an 11-bit limit is replaced, and only if the stored value lies
        // beyond it: X = 1023 with 0x5000000 stored becomes 1280.0. This overrides the lookup
        // above.
        if (native_wide_recovery_possible() && addr != 0xFFFFFFFF && (X == 1023 || X == -1024)) {
            s32 rx = 0;
            PgxpStoredXY xy{};
            u16 valid = 0;
            if (gte_precision_load_word(addr, w, &rx, &xy, &valid) && valid && xy.y == Y &&
                rx > -0x10000000 && rx < 0x0FFFFFFF &&
                (X == -1024 ? rx < -0x4000000 : rx >= 0x4000000)) {
                px = rx;
                precise = 1;
                s_native_wide_projection_vertices++;
            }
        }
        // Carries over whatever offset was added to the packet position: X = 100, precise 100.5
        // and xs = 420 give 420.5. Unsigned arithmetic lets large values wrap without signed
        // overflow.
        x16[k] = (s32)((u32)(xs[k] - X) * 65536u + (u32)px);
        y16[k] = (s32)((u32)(ys[k] - Y) * 65536u + (u32)py);
        rec.v[k] = {rec.v[k].found, (u8)idx[k], (s16)X, (s16)Y, depth[k], w, x16[k], y16[k]};
    }
    if (geometry) {
        pgxp_note_triangle(found);
        rec.frame = (u32)s_frame_count;
        rec.source = gp0_cmd_source_addr;
        rec.command = (u8)(gp0_cmd_buf[0] >> 24);
        pgxp_note_triangle_detail(&rec);
    }
    // Depth is used only when all three corners have one. It is sent along with a precise
    // triangle, even if the positions are whole pixels.
    const int depth_ok = depth_wanted && depth[0] && depth[1] && depth[2];
    if (precise || depth_ok) {
        gr_set_precise_triangle(1, x16[0], y16[0], x16[1], y16[1], x16[2], y16[2]);
        if (depth_ok)
            gr_set_depth_triangle(1, depth[0], depth[1], depth[2]);
    } else {
        gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    }
}

// The weights are cleared first, so each early return leaves the triangle without perspective
// correction. One corner lacking a depth is enough to give up.
void prepare_texture_triangle(int i0, int i1, int i2)
{
    gr_set_perspective_triangle(0, 0, 0, 0);
    s_texcorr[0]++;
    if (!s_texture_correction_enabled) {
        s_texcorr[2]++;
        return;
    }
    if (gp0_cmd_source_addr == 0xFFFFFFFF) {
        s_texcorr[3]++;
        return;
    }
    const int idx[3] = {i0, i1, i2};
    float q[3];
    for (int k = 0; k < 3; k++) {
        u16 z = 0;
        u32 key = psx_gpu_packet_key(gp0_cmd_source_addr + 4 * (u32)idx[k]);
        if (!gte_precision_load_word(key, gp0_cmd_buf[idx[k]], nullptr, nullptr, &z) || z == 0) {
            s_texcorr[4]++;
            return;
        }
        q[k] = 1.0f / (float)z;
    }
    float t = q[0] > q[1] ? q[0] : q[1];
    t = q[2] > t ? q[2] : t;
    if (t <= 0) {
        s_texcorr[4]++;
        return;
    }
    s_texcorr[1]++;
    // Dividing by the largest weight scales it to 1: depths 1000, 2000 and 4000 give 1, 0.5 and
    // 0.25.
    gr_set_perspective_triangle(1, q[0] / t, q[1] / t, q[2] / t);
}

// Gives raw packet x values, without the drawing offset. For anything but a polygon, both results
// are the x of the first vertex, with no width added.
void prim_sx_extent(u32 op, s32* min_x, s32* max_x)
{
    s32 x, y;
    if ((op & 0xE0) != 0x20) {
        parse_vertex(gp0_cmd_buf[1], &x, &y);
        *min_x = *max_x = x;
        return;
    }
    // Opcode 0x2C is a textured quad: two words per vertex and four vertices, read from words 1,
    // 3, 5 and 7.
    int per = ((op & 0x10) ? 2 : 1) + (op >> 2 & 1);
    int count = (op & 8) ? 4 : 3;
    s32 lo = 0x7FFF, hi = -0x8000;
    for (int k = 0; k < count; k++) {
        parse_vertex(gp0_cmd_buf[1 + k * per], &x, &y);
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    *min_x = lo;
    *max_x = hi;
}
