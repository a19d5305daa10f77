// What the GPU core calls in its neighbours: the guest machine core and host shell, the
// mod runtime, netplay, SIO, VRAM dirty rows, the display colour table, precise geometry,
// the OpenGL renderer and the widescreen engine. Each call site relies only on the contract
// written beside the declaration; without the widescreen engine configured every ws_ hook
// leaves the primitive unchanged.
#pragma once

#include "host/psx_fatal.h"             // psx_fatal_halt
#include "runtime/core/bus/psx_memory.h"    // memory_get_ram_ptr, g_psx_ram_size
#include "runtime/core/bus/psx_mod_arena.h" // psx_gpu_packet_key
#include "runtime/core/core_imports.h"  // i_stat, psx_get_in_exception, netplay, debug context
#include "runtime/core/cpu/cpu_state.h"

// Guest machine core, host shell.
int psx_video_timing_set_pal(int pal); // 1 when the standard changed
extern u32 g_psx_vblank_cycles;
void event_ring_record_aux(u16 kind, u8 aux, u32 value);
void gpu_timeline_note(u8 kind, u32 a, u32 b);
extern int g_exec_phase;

// Netplay, SIO, mod runtime.
u32 psx_netplay_rb_sticky_bb_pc(void);
int sio_hold_present_for_card(void);
void mod_runtime_on_vblank(void);
void text_xlate_vram_upload(int x, int y, int w, int h);
u32 mod_texture_packet_bank(u32 source, const u32* packet, u32 words);
int mod_texture_packet_precision(u32 source, float w[3], float xy[6]);

#include "runtime/gpu/color_lut.h"      // display colour table
#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/gpu_vram_dirty.h" // VRAM dirty rows
#include "runtime/gpu/sw/sw_renderer.h"    // sw_perspective_triangle_count

// Renderers. The getters return the renderer's table, or null when it is not available (the
// front end then falls back to software).
const GpuBackend* gl_backend_get(void);
const GpuBackend* vk_backend_get(void);
int gl_renderer_select_texture_bank(u32 bank); // 1 when selected
int gl_renderer_texture_banks_supported(void);
int gl_renderer_pgxp_render_wanted(void);
// OpenGL only: wide-triangle recovery note and frame-generation sources of the next triangle.
void prepare_triangle_gl_sources(int i0, int i1, int i2, const s32* xs, const s32* ys);

// Texture replacement: told about every VRAM change and, while dumping, about the texel box
// each textured draw samples. Calls are skipped while no replacement session is active.
struct GpuHdTexBox {
    int u_min, v_min, u_max, v_max; // inclusive
};
int gpu_hd_textures_active(void);
int gpu_hd_textures_dump_enabled(void);
void gpu_hd_textures_set_vram(u16* vram);
void gpu_hd_textures_invalidate(int x, int y, int w, int h);
void gpu_hd_textures_track_upload(int x, int y, int w, int h);
void gpu_hd_textures_begin_upload(int x, int y, int w, int h);
void gpu_hd_textures_begin_copy(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void gpu_hd_textures_end_copy(void);
void gpu_hd_textures_observe_draw(u16 texpage, u16 clut_x, u16 clut_y, const GpuHdTexBox* box,
                                  u32 texture_window, int semi);

// Precise geometry.
struct PgxpStoredXY {
    s16 x, y;
};
int gte_precision_load_word(u32 addr, u32 word, s32* x16, PgxpStoredXY* xy, u16* valid_or_depth);
int pgxp_get_precise_vertex(u32 addr, u32 word, int x, int y, s32* x16, s32* y16, u16* depth);
int pgxp_probe_precise_vertex(u32 addr, u32 word, int x, int y); // 2: precise vertex present
void pgxp_note_rect_bypass(int all_precise);
void pgxp_note_triangle(int precise_vertices);
void pgxp_set_enabled(int on);
void pgxp_set_projection_tracking(int on);

// Widescreen engine.
extern s32 ws_mode; // 0 off, 1 squash, 2 native wide
extern s32 ws_xnum, ws_xden;
extern s32 ws_hud_sprt;
extern s32 ws_precise_nclip_configured; // precise normal clipping wants PGXP
extern s32 ws_clear_reveal; // clear the wide margins when the display blanks
struct WsView {
    s32 left, right, shift, pad_left, pad_right;
};
struct WsScreenTag {
    s32 anchor, period, width; // width 0: none
};
// Backdrop stretch of the wide surfaces: switch (initially 1), factor in percent (0 or less:
// stretch the 4:3 picture over the whole wide width), and whether the primitive being drawn
// belongs to a tagged background.
extern s32 g_ws_bd_stretch_on, g_ws_bd_stretch_pct;
int psx_ws_prim_in_backdrop(void);
void parse_vertex(u32 word, s32* x, s32* y);
int ws_nw_configured_offset(void);
void ws_nw_sync_target(void);
int ws_local_viewport_layout(int* base_x, int* width, int* present_width, void* extra);
void ws_view_packet(WsView* view);
int ws_disp_w(void);
int native_wide_projective_draw(void);
void ws_auto_ui_transform_part(s32* xs, s32* ys, int n);
void ws_nw_hud_shift_vertices(s32* xs, int n);
int ws_tagged_anchor(s32* anchor);
void ws_auto_ui_transform_quad(s32* xs, s32* ys);
void ws_nw_backdrop_stretch_quad(s32* xs, s32* ys);
int ws_nw_radial_mask_transform(s32* xs, s32* ys);
void ws_screen_transform_quad(s32* xs);
void ws_expand_fullscreen_rect(s32* x, s32 y, s32* w, s32 h);
int ws_screen_tag(WsScreenTag* tag);
int ws_auto_ui_transform_rect(s32* x, s32* y, s32* w, s32* h);
s32 ws_nw_hud_shift(s32 x, s32 w);
s32 ws_sprt_fixed_transform(s32* x, s32* y, s32 n, s32* h);
// Per-scene state: stamps, markers, counters, tag marks, scene hold; the FMV cache too
// unless keep_fmv_cache.
void ws_reset_scene_state(int keep_fmv_cache);

// Landed modules declare their own entry points.
#include "runtime/core/irq/psx_irq.h"
#include "runtime/gte/gte_services.h"
