// Widescreen configuration and the numbers built on it: the setters start-up, plugins and
// the debug server call, the side margin every cull predicate starts from, the native-wide
// offset and present width, the wide-surface target and the GTE projection count. Owns the
// configuration state; the 4:3 decision is ws_engage.cpp's.
#include "host/host_shell.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_internal.h"

s32 ws_mode;
s32 ws_cfg_num = 4, ws_cfg_den = 3;
// Horizontal squash as a reduced fraction; it stays 1/1 unless ws_mode is 1.
s32 ws_xnum = 1, ws_xden = 1;
u32 ws_anchor_addr;
s32 ws_hud_sprt;
// A negative value means no override; 0 is a real override that removes the margin.
s32 ws_margin_override = -1;
s32 ws_cull_guard_pixels, ws_activation_guard_pixels;
s32 ws_local_view_only, ws_local_view_scope;
s32 ws_full_2d, ws_gte_game_mode_cfg;
u32 ws_gameplay_state_addr;
s32 ws_gameplay_state_value_count;
u32 ws_gameplay_state_values[16];
s32 ws_precise_nclip_cfg;
s32 ws_clear_reveal;
s32 ws_nw_hud_corners, ws_nw_hud_tag_rects, ws_nw_backdrop, ws_nw_flat_backdrop, ws_nw_phase_backdrop;
u32 ws_nw_left_hud_packet_lo, ws_nw_left_hud_packet_hi;
s32 ws_nw_textured_edges, g_ws_tex_edge_pct;
s32 ws_auto_cull_on_cfg, ws_auto_backdrop_on_cfg;
s32 g_ws_bd_margin;
s32 ws_auto_ui_squash, ws_auto_ui_in_place, ws_auto_ui_proportional;
u32 g_ws_site_gen = k_ws_site_gen_first;

// The all-ones value means no frame has been counted yet.
u32 ws_gte_frame = 0xFFFFFFFFu;
static s32 s_gte_count;
s32 ws_gte_prev_verts;
// Starting 1000 frames in the past keeps the first frames after start-up from looking as if 3D had
// just been drawn.
u32 ws_last_gte_stamp = -1000u, ws_last_world3d_stamp = -1000u, ws_sust_world3d_stamp = -1000u,
    ws_sust_ovh_stamp = -1000u;

static s32 clamp_guard(s32 n) { return n < 0 ? 0 : n > 256 ? 256 : n; }
static u32 frame_now(void) { return (u32)s_frame_count; }

// Non-positive aspect parts fall back to 4 and 3. In mode 1 the squash is 4:3 divided by the
// target: 16:9 gives 36/48, reduced to 3/4. The wide surface is synced last because it reads the
// mode and aspect stored here.
void gpu_ws_configure(s32 num, s32 den, u32 anchor_addr, s32 hud_sprite, s32 mode)
{
    num = num < 1 ? 4 : num;
    den = den < 1 ? 3 : den;
    ws_cfg_num = num;
    ws_cfg_den = den;
    ws_mode = mode;
    if (mode == 1) {
        // Euclid's algorithm, leaving the greatest common divisor in a; the 64-bit products keep
        // large aspect numbers from overflowing.
        s64 a = 4 * (s64)den, b = 3 * (s64)num;
        while (b != 0) {
            s64 t = a % b;
            a = b;
            b = t;
        }
        ws_xnum = (s32)(4 * (s64)den / a);
        ws_xden = (s32)(3 * (s64)num / a);
    } else {
        ws_xnum = ws_xden = 1;
    }
    ws_anchor_addr = anchor_addr;
    ws_hud_sprt = hud_sprite != 0;
    ws_nw_sync_target();
}

void gpu_ws_set_full_2d(int flag) { ws_full_2d = flag != 0; }
void gpu_ws_set_gte_game_mode(int flag) { ws_gte_game_mode_cfg = flag != 0; }
void gpu_ws_set_clear_reveal(int flag) { ws_clear_reveal = flag != 0; }
void gpu_ws_set_auto_ui_squash(int flag)
{
    ws_auto_ui_squash = flag != 0;
    ws_ui_prepass_reset();
}
void gpu_ws_set_auto_ui_in_place(int flag) { ws_auto_ui_in_place = flag != 0; }
void gpu_ws_set_auto_ui_proportional(int flag) { ws_auto_ui_proportional = flag != 0; }
void gpu_ws_set_nw_hud_corners(int flag) { ws_nw_hud_corners = flag != 0; }
void gpu_ws_set_nw_hud_tag_rects(int flag) { ws_nw_hud_tag_rects = flag != 0; }
// Both ends are reduced to physical addresses, so the range must be compared with masked
// addresses.
void gpu_ws_set_nw_left_hud_packet_range(u32 lo, u32 hi)
{
    ws_nw_left_hud_packet_lo = lo & 0x1FFFFFFFu;
    ws_nw_left_hud_packet_hi = hi & 0x1FFFFFFFu;
}
void gpu_ws_set_nw_backdrop(int flag) { ws_nw_backdrop = flag != 0; }
void gpu_ws_set_nw_flat_backdrop(int flag) { ws_nw_flat_backdrop = flag != 0; }
int gpu_ws_nw_flat_backdrop_enabled(void) { return ws_nw_flat_backdrop; }
void gpu_ws_set_nw_phase_backdrop(int flag) { ws_nw_phase_backdrop = flag != 0; }
void gpu_ws_set_nw_textured_edges(int flag, s32 percent)
{
    ws_nw_textured_edges = flag != 0;
    g_ws_tex_edge_pct = percent;
}
void gpu_ws_set_auto_hooks(int cull, int backdrop)
{
    ws_auto_cull_on_cfg = cull != 0;
    ws_auto_backdrop_on_cfg = backdrop != 0;
    // Raised on each call, even when neither flag changes.
    g_ws_site_gen++;
}
void gpu_ws_set_adaptive_backdrop_preload(int on) { g_ws_bd_margin = on ? -2 : 0; }

// The values are copied, at most 16 of them, so the caller's array need not outlive the call. A
// null list leaves a count of 0.
void gpu_ws_set_gameplay_state_gate(u32 addr, const u32* values, s32 count)
{
    count = count < 0 ? 0 : count > 16 ? 16 : count;
    if (!values)
        count = 0;
    ws_gameplay_state_addr = addr;
    ws_gameplay_state_value_count = count;
    for (s32 i = 0; i < count; i++)
        ws_gameplay_state_values[i] = values[i];
}

// Stored unclamped; psx_ws_x_margin uses it as it is, without adding guard pixels.
void gpu_ws_set_margin_override(s32 value) { ws_margin_override = value; }
void gpu_ws_set_cull_guard_pixels(s32 n) { ws_cull_guard_pixels = clamp_guard(n); }
void gpu_ws_set_activation_guard_pixels(s32 n) { ws_activation_guard_pixels = clamp_guard(n); }
void gpu_ws_set_local_view_only(int flag) { ws_local_view_only = flag != 0; }
int gpu_ws_local_view_only(void) { return ws_local_view_only; }
void gpu_ws_set_local_view_scope(int flag) { ws_local_view_scope = flag != 0; }

void gpu_ws_set_precise_nclip(int flag)
{
    ws_precise_nclip_cfg = flag != 0;
    gpu_pgxp_rederive_enable();
}

// ---- Side margin and native-wide geometry ----------------------------------------------

static int target_wider(void) { return 4 * (s64)ws_cfg_den < 3 * (s64)ws_cfg_num; }

// Falls back to 320 while no display width is set, so the geometry built on it is never zero wide.
static int display_width(void)
{
    const GpuDisplayInfo& di = gpu_command_display_info();
    return di.width > 0 ? di.width : 320;
}

// Extra game pixels visible on each side, and the input of the cull predicates. The order of tests
// is the priority: a local view out of scope gives 0 even over an override, and the override beats
// both widescreen modes.
s32 psx_ws_x_margin(void)
{
    if (ws_local_view_only && !ws_local_view_scope)
        return 0;
    if (ws_margin_override >= 0)
        return ws_margin_override;
    if (ws_mode == 2 && target_wider()) {
        s32 offset = ws_nw_configured_offset();
        // The native-wide margin follows the configured aspect and does not consult
        // gpu_ws_present_native_43, unlike the squash path below. The offset counts twice when a
        // view camera address is set.
        return (ws_view_camera_addr ? 2 * offset : offset) + ws_cull_guard_pixels;
    }
    if (ws_xnum == ws_xden || gpu_ws_present_native_43())
        return 0;
    // Half of a 320-pixel screen times the widening, rounded: with a squash of 3/4 this is (160 +
    // 1) / 3 = 53 per side, before the guard pixels.
    return ((ws_xden - ws_xnum) * 160 + ws_xnum / 2) / ws_xnum + ws_cull_guard_pixels;
}

// The activation guard is added only on top of a positive margin, so it cannot widen anything in
// plain 4:3.
s32 psx_ws_activation_margin(void)
{
    s32 m = psx_ws_x_margin();
    return m < 1 ? 0 : m + ws_activation_guard_pixels;
}

int gpu_ws_precise_nclip_enabled(void) { return ws_precise_nclip_cfg && psx_ws_x_margin() > 0; }

int ws_native_wide_active(void) { return ws_mode == 2 && !gpu_ws_present_native_43(); }

// Columns revealed on each side of the display. A local viewport's own reveal takes precedence
// over the display width.
int ws_nw_configured_offset(void)
{
    static u32 s_scope;
    static int s_offset;
    return ws_per_command(s_scope, s_offset, [] {
        if (ws_mode != 2 || !target_wider())
            return 0;
        int reveal = 0;
        if (ws_local_viewport_layout(nullptr, nullptr, nullptr, &reveal))
            return reveal;
        s64 w = display_width(), num = ws_cfg_num, den = ws_cfg_den;
        // Half the added width, rounded to nearest by the 4 * den term: 16:9 at width 320 gives
        // (12 * 320 + 36) / 72 = 53.
        const s64 a = (3 * num - 4 * den) * w + 4 * den, b = 8 * den;
        // The 32-bit division where both fit (they always do for real aspects): a 64-bit one is slow.
        return (int)(a == (s32)a && b == (s32)b ? (s32)a / (s32)b : a / b);
    });
}

int gpu_ws_configured_x_reveal(void) { return ws_nw_configured_offset(); }

int ws_nw_extra(void) { return ws_native_wide_active() ? 2 * ws_nw_configured_offset() : 0; }

// The full width with both sides added: 320 + 2 * 53 = 426 for 16:9, or plain 320 while native
// wide is inactive.
int ws_nw_present_width(void)
{
    int present = 0;
    if (ws_local_viewport_layout(nullptr, nullptr, &present, nullptr))
        return present;
    return display_width() + ws_nw_extra();
}

int ws_disp_w(void)
{
    int half = 0;
    if (ws_local_viewport_layout(nullptr, &half, nullptr, nullptr))
        return half;
    return display_width();
}

int gpu_ws_display_width(void) { return ws_disp_w(); }

int ws_disp_x(void)
{
    int x = 0;
    return ws_local_viewport_layout(&x, nullptr, nullptr, nullptr) ? x : 0;
}

WsNwPacketCache ws_nw_packet_cache;

// Collects the native-wide facts for the current GP0 command, so the costlier ones are worked out
// once per command. The returned reference is to the shared cache, which the next command
// overwrites.
const WsNwPacket& ws_nw_packet_refresh(void)
{
    WsNwPacketCache& c = ws_nw_packet_cache;
    // Scope 0 means no command is running; nothing may be reused then, so each call starts afresh.
    if (!gp0_command_scope || c.scope != gp0_command_scope) {
        c.scope = gp0_command_scope;
        c.filled = 0;
        c.packet = WsNwPacket{};
    }
    WsNwPacket& p = c.packet;
    // Active state and decision inputs are renewed on each call; only the fields below are kept
    // for the whole command.
    p.active = ws_native_wide_active();
    ws_decision_inputs_note(&c.inputs);
    if (p.active && !c.filled) {
        c.filled = 1;
        p.margin = ws_nw_configured_offset();
        ws_viewport_fill(&p.view);
        p.role = ws_primitive_role();
        // Stored as a pointer, so the object the lookup returns must live as long as this packet
        // is used.
        p.anchor = &ws_hud_anchor_lookup();
    }
    return p;
}

// Finds the VRAM x of the picture being drawn, trying the local viewport, then the display, then
// the known framebuffers. x_out is written only when 1 is returned.
int ws_nw_target_x(s32* x_out)
{
    const GpuDisplayInfo& di = gpu_command_display_info();
    int x = 0, w = 0;
    // The draw area's edges are inclusive while x + w is exclusive, hence >= on one side and < on
    // the other.
    if (ws_local_viewport_layout(&x, &w, nullptr, nullptr) && w > 0 && di.height > 0 && draw_area_right >= x &&
        draw_area_left < x + w && draw_area_bottom >= draw_area_top) {
        *x_out = x;
        return 1;
    }
    // With a local viewport configured, drawing outside it must not fall through to the
    // whole-display match.
    if (ws_local_viewport_cfg)
        return 0;
    if (!di.depth24 && !di.disabled && di.width > 0 && di.height > 0 && draw_area_right >= di.vram_x &&
        draw_area_left < di.vram_x + di.width && draw_area_bottom >= di.vram_y &&
        draw_area_top < di.vram_y + di.height) {
        *x_out = di.vram_x;
        return 1;
    }
    // Catches drawing to a buffer that is not on display; only the left edge of the draw area is
    // compared, against at most four bases.
    for (s32 i = 0; i < ws_fb_n && i < 4; i++)
        if ((s32)ws_fb_base[i] == draw_area_left) {
            *x_out = draw_area_left;
            return 1;
        }
    return 0;
}

// Must run again after a change of mode, aspect or draw area. The surface's size is set before its
// target is chosen, and leaving native wide also clears the view.
void ws_nw_sync_target(void)
{
    if (ws_mode != 2 || gpu_ws_present_native_43()) {
        gr_wide_set_view(0, 0, 0, 0);
        gr_wide_disable_target();
        return;
    }
    gr_wide_configure(ws_nw_present_width(), ws_nw_configured_offset());
    s32 x;
    if (ws_nw_target_x(&x))
        gr_wide_set_target(x);
    else
        gr_wide_disable_target();
}

// ---- GTE projection counting -------------------------------------------------------------

void psx_ws_note_gte_project(int vertex_count)
{
    u32 frame = frame_now();
    if (frame != ws_gte_frame) {
        // The finished count is kept only if it belongs to the frame directly before. With 60
        // vertices in frame 100, a next call in frame 101 keeps 60, but one in frame 103 keeps 0.
        ws_gte_prev_verts = frame == ws_gte_frame + 1 ? s_gte_count : 0;
        ws_gte_frame = frame;
        s_gte_count = 0;
    }
    s_gte_count += vertex_count;
    if (ws_gte_game_mode_cfg && s_gte_count >= 3)
        ws_last_gte_stamp = frame;
    // Runs once per frame, at the call that brings the count to 48 or more.
    if (s_gte_count >= 48 && ws_last_world3d_stamp != frame) {
        // Compared before the stamp is overwritten: the sustained stamp needs two frames in a row.
        // If frames 100 and 101 both reach 48, it becomes 101.
        if (ws_last_world3d_stamp == frame - 1)
            ws_sust_world3d_stamp = frame;
        ws_last_world3d_stamp = frame;
    }
}

void ws_reset_gte_count(void)
{
    // Dated back from the current frame, not set to 0, since 0 would look recent early in a run.
    // The unsigned wrap is harmless as long as stamps are compared by difference.
    u32 stale = frame_now() - 1000;
    ws_gte_frame = 0xFFFFFFFFu;
    s_gte_count = ws_gte_prev_verts = 0;
    ws_last_gte_stamp = ws_last_world3d_stamp = ws_sust_world3d_stamp = ws_sust_ovh_stamp = stale;
}
