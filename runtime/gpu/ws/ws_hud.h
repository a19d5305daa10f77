// The widescreen engine's primitive tagging, its linked-list prepass and the HUD and
// backdrop transforms of primitives (how the GPU core, the software renderer and the
// linked-list DMA ask for them), with the tag stamp that engagement reads. Not built yet:
// runtime/stubs/ws_hud_stub.cpp stands in with nothing tagged, so every transform leaves
// the primitive unchanged.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Last frame in which a sprite packet was tagged (initially 1000 frames ago).
extern u32 ws_last_tag_stamp;
// Clears the automatic HUD prepass (items, nodes, rank, dense flag, counters) and moves its
// generation on; the squash-flag setter calls it.
void ws_ui_prepass_reset(void);
// Tag marks of the scene, cleared with the engine's scene state.
void ws_hud_reset_scene_state(void);

// Backdrop stretch of the wide surfaces: switch (initially 1), factor in percent (0 or less:
// stretch the 4:3 picture over the whole wide width), and whether the primitive being drawn
// belongs to a tagged background.
extern s32 g_ws_bd_stretch_on, g_ws_bd_stretch_pct;
int psx_ws_prim_in_backdrop(void);

struct WsScreenTag {
    s32 anchor, period, width; // width 0: none
};

// Primitive transforms; each leaves the primitive unchanged when not configured for it.
int native_wide_projective_draw(void); // non-zero: the textured polygon was drawn
void ws_auto_ui_transform_part(s32* xs, s32* ys, int n);
int ws_tagged_anchor(s32* anchor);
void ws_auto_ui_transform_quad(s32* xs, s32* ys);
int ws_nw_radial_mask_transform(s32* xs, s32* ys);
void ws_screen_transform_quad(s32* xs);
void ws_expand_fullscreen_rect(s32* x, s32 y, s32* w, s32 h);
int ws_screen_tag(WsScreenTag* tag);
int ws_auto_ui_transform_rect(s32* x, s32* y, s32* w, s32* h);
s32 ws_sprt_fixed_transform(s32* x, s32* y, s32 n, s32* h);

// Ordering-table rank and classification of linked-list transfers.
void gpu_ws_begin_linked_list(void);
void gpu_ws_end_linked_list(void);
void gpu_ws_prepass_linked_list(u32 start);
void gpu_ws_restore_linked_list_rank(s32 rank);
void gpu_ws_validate_linked_list_header(u32 node, u32 header);
void gpu_ws_validate_linked_list_node(u32 node, u32 words);
void gpu_set_gp0_linked_list_node(u32 node, u32 words);
