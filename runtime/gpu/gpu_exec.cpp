// GP0 command execution: gp0_execute_command runs each complete command in its own command
// scope, counts it, lets the widescreen engine observe it (view, census, overhang counter,
// sprite-backdrop grid) and hands it to the command switch, twice for an interface element a
// vertical split screen shares between its halves; this file also carries out the
// non-drawing commands (fill, VRAM copy, transfer starts, the drawing-environment commands)
// and the split-screen note of drawing areas. Drawing commands go to gpu_prims.cpp. Called
// only by the GP0 intake.
#include "host/diag/gpu_timeline.h"
#include "host/host_shell.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_diag.h"

u64 gp0_nop_count, gp0_fill_count, gp0_draw_count, gp0_env_count, gp0_copy_count;
s32 g_doff_min_this = 0x7FFFFFFF, g_doff_max_this = -0x7FFFFFFF, g_doff_cnt_this;
s32 g_doff_min_last, g_doff_max_last, g_doff_cnt_last;
SplitTraceFrame split_trace_this;
u16 split_recent_display_w, split_recent_display_h;
u8 split_recent_left_age = 255, split_recent_right_age = 255;

static u32 s_bg_phase_frame = 0xFFFFFFFF;
static int s_bg_phase_over;
u32 ws_last_3d_stamp;
u32 ws_ovh_frame = -1000u, ws_ovh_count, ws_ovh_prev, ws_last_ovh_stamp = -1000u;
u32 gp0_command_scope;
static u32 s_command_number;

u32 gp0_command_scope_begin(void)
{
    const u32 outer = gp0_command_scope;
    if (++s_command_number == 0)
        s_command_number = 1;
    gp0_command_scope = s_command_number;
    return outer;
}

void gp0_command_scope_end(u32 outer) { gp0_command_scope = outer; }

void gp0_exec_fill_rect(void)
{
    u32 w1 = gp0_cmd_buf[1], w2 = gp0_cmd_buf[2];
    s32 x = w1 & 0x3F0, y = w1 >> 16 & 511;
    s32 w = ((w2 & 1023) + 15) & ~15, h = w2 >> 16 & 511;
    u16 colour = gpu_rgb15(gp0_cmd_buf[0]);
    gr_fill_rect(x, y, w, h, colour);
    gpu_timeline_note(9, w1 & 0x1FF03F0, (w2 & 0x1FF0000) | (u32)w);
    if (ws_mode != 2 || gpu_ws_present_native_43())
        return;
    for (s32 i = 0; i < ws_fb_n; i++)
        if ((s32)ws_fb_base[i] == x) {
            gr_wide_clear(x, y, h, colour);
            return;
        }
    int vx = 0, vw = 0;
    const GpuDisplayInfo& di = gpu_command_display_info();
    if (ws_local_viewport_layout(&vx, &vw, nullptr, nullptr) && vw >= 1 && di.height >= 1 &&
        draw_area_right >= vx && draw_area_left < vx + vw && draw_area_bottom >= draw_area_top &&
        x == vx)
        gr_wide_clear(x, y, h, colour);
}

void gp0_exec_draw_mode(void)
{
    u32 w = gp0_cmd_buf[0];
    texpage_x = w & 15;
    texpage_y = w >> 4 & 1;
    semi_transparency = w >> 5 & 3;
    texpage_colors = w >> 7 & 3;
    dither_enabled = w >> 9 & 1;
    draw_to_display = w >> 10 & 1;
    gpu_note_texture_disable_bit(w >> 11);
}

void split_trace_note_draw_area(void)
{
    const GpuDisplayInfo& di = gpu_command_display_info();
    s32 w = di.width, h = di.height, x = di.vram_x, y = di.vram_y;
    if (di.depth24 || di.disabled || (w & 1) || w < 256 || h < 128 || x + w > 1024 ||
        y + h > 512)
        return;
    if (!(draw_area_right > draw_area_left && draw_area_bottom > draw_area_top))
        return;
    s32 m = w < 288 ? 8 : w / 32;
    s32 mid = x + w / 2;
    if (split_trace_this.display_w != 0 &&
        (split_trace_this.display_w != w || split_trace_this.display_h != h))
        split_trace_this.left = split_trace_this.right = 0;
    split_trace_this.display_w = (u16)w;
    split_trace_this.display_h = (u16)h;
    if (draw_area_left <= x + m && draw_area_right >= mid - m - 1 && draw_area_right <= mid + m - 1)
        split_trace_this.left = 1;
    if (draw_area_left >= mid - m && draw_area_left <= mid + m && draw_area_right >= x + w - m - 1)
        split_trace_this.right = 1;
}

void gp0_exec_draw_area_tl(void)
{
    u32 w = gp0_cmd_buf[0];
    draw_area_left = w & 1023;
    draw_area_top = w >> 10 & 1023;
    split_trace_note_draw_area();
    gr_set_draw_area(draw_area_left, draw_area_top, draw_area_right, draw_area_bottom);
    ws_nw_sync_target();
    gpu_timeline_note(3, (u32)draw_area_left, (u32)draw_area_top);
}

void gp0_exec_draw_area_br(void)
{
    u32 w = gp0_cmd_buf[0];
    draw_area_right = w & 1023;
    draw_area_bottom = w >> 10 & 1023;
    split_trace_note_draw_area();
    gr_set_draw_area(draw_area_left, draw_area_top, draw_area_right, draw_area_bottom);
    ws_nw_sync_target();
}

void gp0_exec_draw_offset(void)
{
    u32 w = gp0_cmd_buf[0];
    draw_offset_x = gpu_sext11(w);
    draw_offset_y = gpu_sext11(w >> 11);
    if (draw_offset_y < g_doff_min_this)
        g_doff_min_this = draw_offset_y;
    if (draw_offset_y > g_doff_max_this)
        g_doff_max_this = draw_offset_y;
    g_doff_cnt_this++;
    gr_set_draw_offset(draw_offset_x, draw_offset_y);
}

static void gp0_exec_copy(void)
{
    u32 w1 = gp0_cmd_buf[1], w2 = gp0_cmd_buf[2], w3 = gp0_cmd_buf[3];
    int w = w3 & 1023, h = w3 >> 16 & 511;
    gr_copy_rect(w1 & 1023, w1 >> 16 & 511, w2 & 1023, w2 >> 16 & 511, w ? w : 1024, h ? h : 512);
}

void gp0_dispatch_command(u32 op)
{
    u32 word = gp0_cmd_buf[0];
    if (op <= 0x01 || (op >= 0x03 && op <= 0x1E) || op == 0xE0 || (op >= 0xE7 && op <= 0xEF) ||
        op == 0xFF)
        return;
    if (op == 0x02) {
        gp0_exec_fill_rect();
    } else if (op >= 0x20 && op <= 0x3F) {
        gp0_draw_polygon(op);
    } else if ((op >= 0x40 && op <= 0x47) || (op >= 0x50 && op <= 0x57)) {
        gp0_draw_line(op);
    } else if (op >= 0x60 && op <= 0x7F) {
        gp0_draw_rect(op);
    } else if (op >= 0x80 && op <= 0x9F) {
        gp0_exec_copy();
    } else if (op >= 0xA0 && op <= 0xBF) {
        gp0_start_vram_write();
    } else if (op >= 0xC0 && op <= 0xDF) {
        gp0_start_vram_read();
    } else if (op == 0xE1) {
        gp0_exec_draw_mode();
    } else if (op == 0xE2) {
        texture_window_value = word & 0xFFFFF;
        gr_set_texture_window((u32)texture_window_value);
    } else if (op == 0xE3) {
        gp0_exec_draw_area_tl();
    } else if (op == 0xE4) {
        gp0_exec_draw_area_br();
    } else if (op == 0xE5) {
        gp0_exec_draw_offset();
    } else if (op == 0xE6) {
        set_mask_bit = word & 1;
        check_mask_bit = word >> 1 & 1;
        gr_set_mask_bits(set_mask_bit, check_mask_bit);
    } else {
        gpu_fatal_command("GPU GP0 unimplemented command 0x%02X (word 0x%08X)", op, word);
    }
}

// Polygons overhanging the 4:3 picture: a frame with four becomes an overhang frame, and the
// second of two in a row a sustained one, which keeps a 3D scene out of plain 4:3.
static void note_overhang(u32 op, u32 frame)
{
    if ((op & 0x60) != 0x20)
        return;
    s32 lo, hi;
    prim_sx_extent(op, &lo, &hi);
    if ((lo >= -24 && hi <= ws_disp_w() + 24) || psx_ws_prim_is_tagged())
        return;
    if (ws_ovh_frame != frame) {
        ws_ovh_prev = ws_ovh_frame == frame - 1 ? ws_ovh_count : 0;
        ws_ovh_frame = frame;
        ws_ovh_count = 1;
        return;
    }
    if (++ws_ovh_count == 4) {
        if (ws_last_ovh_stamp == frame - 1)
            ws_sust_ovh_stamp = frame;
        ws_last_ovh_stamp = frame;
    }
}

// The sprite-backdrop grid of the frame: started over at its first drawing command, fed the
// box of every textured rectangle no tag, background layer or host packet claims, and judged
// at the first polygon or line after a run of them.
static void note_backdrop_extent(u32 op, u32 frame)
{
    const s32 o = ws_mode == 2 ? ws_nw_configured_offset() : 0;
    if (o <= 0)
        return;
    WsBdx& g = ws_bdx;
    if (!g.active || g.frame != (s32)frame) {
        const s32 h = gpu_command_display_info().height;
        ws_bdx_begin((s32)frame, ws_disp_w(), h > 0 ? h : 240, o);
    }
    if (op <= 0x5F) {
        if (g.collecting)
            ws_bdx_evaluate();
        return;
    }
    if (!(op & 4) || psx_ws_prim_is_tagged() || psx_ws_prim_in_backdrop() || ws_bg2d_host_packet())
        return;
    s32 x, y;
    parse_vertex(gp0_cmd_buf[1], &x, &y);
    static const s32 k_sizes[4] = {0, 1, 8, 16};
    const u32 size = op >> 3 & 3;
    const s32 w = size ? k_sizes[size] : (s32)(gp0_cmd_buf[3] & 0x3FF);
    const s32 h = size ? k_sizes[size] : (s32)(gp0_cmd_buf[3] >> 16 & 0x1FF);
    ws_bdx_rect(x, y, x + w, y + h);
}

// A shared interface element of a vertical split screen: a quad or rectangle the prepass
// found straddling the split line, drawn once into each half (the HUD transforms place the
// copy named by ws_shared_ui_copy), while both halves were drawn lately and the gameplay gate
// passes. Squash only: native wide widens each half by its own local viewport.
static int split_shared_copy(u32 op)
{
    const bool quad = (op >= 0x28 && op <= 0x2F) || (op >= 0x38 && op <= 0x3F);
    if (!(quad || (op >= 0x60 && op <= 0x7F)) || !ws_local_viewport_cfg || ws_mode == 2 ||
        !ws_vertical_split_active() || psx_ws_prim_is_tagged())
        return 0;
    const WsUiItem* it = ws_auto_ui_item();
    return it && it->straddle;
}

void gp0_execute_command(void)
{
    const u32 outer = gp0_command_scope_begin();
    u32 op = gp0_cmd_buf[0] >> 24;
    gp0_opcode_count[op]++;
    u32 frame = (u32)s_frame_count;
    if (frame != s_bg_phase_frame) {
        s_bg_phase_frame = frame;
        s_bg_phase_over = 0;
    }
    if (op >= 0x30 && op <= 0x3F) {
        s_bg_phase_over = 1;
        ws_last_3d_stamp = frame;
    }
    ws_view_track_packet(op);
    if (op >= 0x20 && op <= 0x7F) {
        if (ws_census_on)
            ws_census_note(op);
        note_overhang(op, frame);
        note_backdrop_extent(op, frame);
        gp0_draw_count++;
        if (split_shared_copy(op)) {
            for (ws_shared_ui_copy = 0; ws_shared_ui_copy < 2; ws_shared_ui_copy++)
                gp0_dispatch_command(op);
            ws_shared_ui_copy = -1;
            gp0_command_scope_end(outer);
            return;
        }
    } else if (op <= 0x01) {
        gp0_nop_count++;
    } else if (op == 0x02) {
        gp0_fill_count++;
    } else if (op >= 0x80 && op <= 0xDF) {
        gp0_copy_count++;
    } else if (op >= 0xE1 && op <= 0xE6) {
        gp0_env_count++;
    }
    gp0_dispatch_command(op);
    gp0_command_scope_end(outer);
}

void gpu_reset_exec_observation(void)
{
    s_bg_phase_frame = 0xFFFFFFFF;
    s_bg_phase_over = 0;
    ws_last_3d_stamp = (u32)s_frame_count - 1000;
    ws_ovh_frame = ws_last_ovh_stamp = (u32)s_frame_count - 1000;
    ws_ovh_count = ws_ovh_prev = 0;
}
