// The widescreen engine: how the GPU core, the software renderer, the GPU linked-list DMA
// and the GTE ask it to adapt primitives, views and wide surfaces. It works on the GPU
// core's display and packets (gpu.h). Not built yet: runtime/stubs/gpu_ws_stub.cpp stands
// in with the engine not configured, so every hook leaves the primitive unchanged.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/gpu/gpu.h"

// Configuration.
extern s32 ws_mode; // 0 off, 1 squash, 2 native wide
extern s32 ws_xnum, ws_xden; // squash ratio
extern s32 ws_hud_sprt;
extern s32 ws_precise_nclip_configured; // precise normal clipping wants PGXP
extern s32 ws_clear_reveal; // clear the wide margins when the display blanks
// Backdrop stretch of the wide surfaces: switch (initially 1), factor in percent (0 or less:
// stretch the 4:3 picture over the whole wide width), and whether the primitive being drawn
// belongs to a tagged background.
extern s32 g_ws_bd_stretch_on, g_ws_bd_stretch_pct;
int psx_ws_prim_in_backdrop(void);

// Frame and view.
struct WsView {
    s32 left, right, shift, pad_left, pad_right;
};
struct WsScreenTag {
    s32 anchor, period, width; // width 0: none
};
int gpu_ws_present_native_43(void); // 1 when the current frame is presented as plain 4:3
int gpu_ws_precise_nclip_enabled(void);
int ws_nw_configured_offset(void);
void ws_nw_sync_target(void);
int ws_local_viewport_layout(int* base_x, int* width, int* present_width, void* extra);
void ws_view_packet(WsView* view);
int ws_disp_w(void); // the local viewport's half width, else the display width (320 when 0)
// Per-scene state: stamps, markers, counters, tag marks, scene hold; the FMV cache too
// unless keep_fmv_cache.
void ws_reset_scene_state(int keep_fmv_cache);

// Primitive transforms; each leaves the primitive unchanged when not configured for it.
int native_wide_projective_draw(void); // non-zero: the textured polygon was drawn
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

// GTE projections counted for the scene.
void psx_ws_note_gte_project(int vertex_count);

// Ordering-table rank and classification of linked-list transfers.
void gpu_ws_begin_linked_list(void);
void gpu_ws_end_linked_list(void);
void gpu_ws_prepass_linked_list(u32 start);
void gpu_ws_restore_linked_list_rank(s32 rank);
void gpu_ws_validate_linked_list_header(u32 node, u32 header);
void gpu_ws_validate_linked_list_node(u32 node, u32 words);
void gpu_set_gp0_linked_list_node(u32 node, u32 words);
