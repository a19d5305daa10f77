// The GPU core's module variables, shared by its source files (registers, GP0 intake,
// command execution, primitives, display, snapshot, diagnostics) and read by the renderers.
// Names follow the hardware model; no record, no locking: emulation thread only.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Drawing mode (GP0 0xE1, textured polygons).
extern s32 texpage_x, texpage_y, semi_transparency, texpage_colors;
extern s32 dither_enabled, draw_to_display, texture_disable;
// GP1 0x09 bit 0: GP0 0xE1 and texture pages write texture_disable as their bit 11 while it
// is set, and as 0 while it is clear.
extern s32 texture_disable_allowed;
// Mask settings (GP0 0xE6) and drawing environment (GP0 0xE2-0xE5).
extern s32 set_mask_bit, check_mask_bit;
extern s32 texture_window_value;
extern s32 draw_area_left, draw_area_top, draw_area_right, draw_area_bottom;
extern s32 draw_offset_x, draw_offset_y;
// Display control (GP1).
extern s32 display_disabled, dma_direction, display_area_x, display_area_y;
extern s32 h_display_x1, h_display_x2, v_display_y1, v_display_y2;
extern s32 hres1, vres, video_mode, display_depth, vertical_interlace, hres2, reverse_flag;
extern s32 irq1_flag, interlace_field, lcf;
// VRAM-to-CPU transfer (GPUREAD side).
extern s32 vram_read_active;
extern u16 vram_read_x, vram_read_y, vram_read_w, vram_read_h, vram_read_col, vram_read_row;
extern u32 gpuread_latch;
extern u32 gpustat_poll_count;
extern u64 g_pollhack_vblank_count;
// Recorded frame-buffer x positions (display area x), oldest first.
extern u32 ws_fb_base[4];
extern s32 ws_fb_n;
// 24-bit display state.
extern u32 s_d24_upload_x1;
extern s32 s_d24_present_hold, s_d24_prev_disp_h;

// GP0 intake.
enum { GP0_STATE_COMMAND = 0, GP0_STATE_PARAMS = 1, GP0_STATE_VRAM_WRITE = 2,
       GP0_STATE_POLYLINE = 3, GP0_STATE_SHADED_POLYLINE = 4 };
extern s32 gp0_state;
extern u32 gp0_cmd_buf[16];
extern s32 gp0_words_collected, gp0_words_needed;
extern u32 gp0_next_source_addr, gp0_cmd_source_addr;
extern u16 polyline_color, polyline_prev_c;
extern s32 polyline_prev_x, polyline_prev_y, polyline_semi_trans, polyline_has_prev;
extern u16 vram_write_x, vram_write_y, vram_write_w, vram_write_h, vram_write_col, vram_write_row;
extern u32 vram_write_remaining;
extern u64 gp0_write_count;
extern u32 gp0_opcode_count[256];
extern u64 gp0_nop_count, gp0_fill_count, gp0_draw_count, gp0_env_count, gp0_copy_count;

extern u16 vram[512 * 1024];

// A GP0 vertex word's coordinates: x from bits 0-10 and y from bits 16-26, each sign-extended
// from 11 bits. (The widescreen engine's background host packets, which keep 16-bit x, need
// its host arena; without one no packet has them.)
void parse_vertex(u32 word, s32* x, s32* y);

// Per-frame draw-offset statistics and split-screen trace.
extern s32 g_doff_min_this, g_doff_max_this, g_doff_cnt_this;
extern s32 g_doff_min_last, g_doff_max_last, g_doff_cnt_last;
struct SplitTraceFrame {
    u8 left, right;
    u16 display_w, display_h;
};
extern SplitTraceFrame split_trace_this;
extern u16 split_recent_display_w, split_recent_display_h;
extern u8 split_recent_left_age, split_recent_right_age;
extern u32 ws_last_3d_stamp; // GP0 execution: the last frame with a Gouraud-shaded polygon
// GP0 execution's overhang counter: untagged polygons reaching more than 24 pixels past either
// edge of the 4:3 picture in frame ws_ovh_frame, the count of the frame before it (when that
// was the previous frame, else 0), and the last frame with four or more of them.
extern u32 ws_ovh_frame, ws_ovh_count, ws_ovh_prev, ws_last_ovh_stamp;

// The running GP0 command's number while gp0_execute_command runs it, else 0. What no command
// changes (the display registers and what follows from them, a packet's tag lookups) and the
// 4:3 decision are worked out once per command under it and handed to every later ask within
// the command; outside a command every ask works them out afresh. Emulation thread only.
extern u32 gp0_command_scope;
u32 gp0_command_scope_begin(void); // returns the enclosing scope for _end
void gp0_command_scope_end(u32 outer);
struct GpuDisplayInfo;
const GpuDisplayInfo& gpu_command_display_info(void); // gpu_get_display_info, once per command

// Correction settings read by primitive preparation.
extern int s_texture_correction_enabled;
extern int s_native_wide_projection_correction;
extern u64 s_native_wide_projection_vertices;
extern u64 s_texcorr[5]; // seen, weighted, off, no source, missing

// The register fields of the snapshot record, in record order: display and drawing state up
// to gp0_state, then (after gp0_cmd_buf) the intake and transfer state, then the 24-bit
// display state. The record, its checkpoint copy and the text dump all walk these lists.
#define GPU_REGS_HEAD(X)                                                                       \
    X(texpage_x) X(texpage_y) X(semi_transparency) X(texpage_colors) X(dither_enabled)         \
    X(draw_to_display) X(texture_disable) X(texture_window_value) X(set_mask_bit)              \
    X(check_mask_bit) X(interlace_field) X(reverse_flag) X(draw_area_left) X(draw_area_top)    \
    X(draw_area_right) X(draw_area_bottom) X(draw_offset_x) X(draw_offset_y) X(hres1) X(hres2) \
    X(vres) X(video_mode) X(display_depth) X(vertical_interlace) X(display_disabled)           \
    X(irq1_flag) X(dma_direction) X(lcf) X(display_area_x) X(display_area_y) X(h_display_x1)   \
    X(h_display_x2) X(v_display_y1) X(v_display_y2) X(gpuread_latch) X(gp0_state)
#define GPU_REGS_INTAKE(X)                                                                     \
    X(gp0_words_collected) X(gp0_words_needed) X(gp0_next_source_addr) X(gp0_cmd_source_addr) \
    X(polyline_color) X(polyline_prev_x) X(polyline_prev_y) X(polyline_prev_c)                 \
    X(polyline_semi_trans) X(polyline_has_prev) X(vram_write_x) X(vram_write_y)                \
    X(vram_write_w) X(vram_write_h) X(vram_write_col) X(vram_write_row)                        \
    X(vram_write_remaining) X(vram_read_active) X(vram_read_x) X(vram_read_y) X(vram_read_w)   \
    X(vram_read_h) X(vram_read_col) X(vram_read_row)
#define GPU_REGS_D24(X) X(s_d24_upload_x1) X(s_d24_present_hold) X(s_d24_prev_disp_h)
// Appended after the 288 bytes records had before it; an older record reads it as 0.
#define GPU_REGS_TAIL(X) X(texture_disable_allowed)

// Shared helpers of the core's files.
static inline u16 gpu_rgb15(u32 word)
{
    return (u16)(((word >> 3) & 0x1F) | ((word >> 6) & 0x3E0) | ((word >> 9) & 0x7C00));
}
static inline s32 gpu_sext11(u32 v) { return (s32)((v & 0x7FF) ^ 0x400) - 0x400; }
void gpu_fatal_command(const char* fmt, u32 op, u32 word);
void gpu_reset_intake(void);
void gpu_reset_diag(void);
void gpu_reset_exec_observation(void);
void gpu_diag_a0_begin(u16 x, u16 y, u16 w, u16 h);
void gpu_diag_a0_word(u32 word);
void gpu_diag_c0_begin(u16 x, u16 y, u16 w, u16 h);
void gpu_diag_c0_word(u32 word, int ended);
void gpu_diag_shaded_quad(const s32* xs, const s32* ys, const u32* colours);
void gp0_execute_command(void);
void gp0_dispatch_command(u32 op);
void gp0_commit_cpu_to_vram(void);
void gp0_start_vram_write(void);
void gp0_start_vram_read(void);
void gp0_draw_polygon(u32 op);
void gp0_draw_line(u32 op);
void gp0_draw_rect(u32 op);

// State commands and per-polygon steps.
void gp0_exec_fill_rect(void);
void gp0_exec_draw_mode(void);
// A drawing mode's bit 11 (GP0 0xE1, a textured polygon's texture page) becomes
// texture_disable while GP1 0x09 allows it; without the permission texture_disable becomes 0.
void gpu_note_texture_disable_bit(u32 bit);
void gp0_exec_draw_area_tl(void);
void gp0_exec_draw_area_br(void);
void gp0_exec_draw_offset(void);
void split_trace_note_draw_area(void);
int gpu_triangle_rejected(const s32* xs, const s32* ys, int a, int b);
int draw_area_out_bbox(const s32* xs, const s32* ys, int n);
int draw_area_wide_x_margin(void);
void prepare_precise_triangle(int i0, int i1, int i2, const s32* xs, const s32* ys);
// OpenGL only: the wide-recovery note and the frame-generation sources of the next triangle.
void prepare_triangle_gl_sources(int i0, int i1, int i2, const s32* xs, const s32* ys);
void prepare_texture_triangle(int i0, int i1, int i2);
void prim_sx_extent(u32 op, s32* min_x, s32* max_x);
