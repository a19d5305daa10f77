// Stand-in for the widescreen engine until it is built: not configured, so every hook
// leaves the primitive unchanged and the view is the plain display. The engine deletes
// this file.
#include "runtime/gpu/ws/gpu_ws.h"

// Holds the widescreen settings at neutral values and answers the drawing hooks with 0 or no
// action, leaving the coordinates passed by pointer untouched. The one value worked out at run
// time is the display width, which comes from the GPU's display info.
s32 ws_mode;
// A ratio of 1/1 leaves x unscaled, and a denominator of 1 keeps a division by it valid.
s32 ws_xnum = 1, ws_xden = 1;
s32 ws_hud_sprt;
s32 ws_precise_nclip_configured;
s32 ws_clear_reveal;
s32 g_ws_bd_stretch_on = 1;
s32 g_ws_bd_stretch_pct;
int psx_ws_prim_in_backdrop(void) { return 0; }

int gpu_ws_present_native_43(void) { return 0; }
int gpu_ws_precise_nclip_enabled(void) { return 0; }
int ws_nw_configured_offset(void) { return 0; }
void ws_nw_sync_target(void) {}
int ws_local_viewport_layout(int*, int*, int*, void*) { return 0; }
// The view is reset in full, so no field keeps an old value; v must not be null.
void ws_view_packet(WsView* v) { *v = WsView{}; }
int ws_disp_w(void)
{
    GpuDisplayInfo di;
    gpu_get_display_info(&di);
    // A width of zero or less becomes 320, so callers always get a positive width.
    return di.width > 0 ? di.width : 320;
}
void ws_reset_scene_state(int) {}

int native_wide_projective_draw(void) { return 0; }
void ws_auto_ui_transform_part(s32*, s32*, int) {}
void ws_nw_hud_shift_vertices(s32*, int) {}
int ws_tagged_anchor(s32*) { return 0; }
void ws_auto_ui_transform_quad(s32*, s32*) {}
void ws_nw_backdrop_stretch_quad(s32*, s32*) {}
int ws_nw_radial_mask_transform(s32*, s32*) { return 0; }
void ws_screen_transform_quad(s32*) {}
void ws_expand_fullscreen_rect(s32*, s32, s32*, s32) {}
int ws_screen_tag(WsScreenTag*) { return 0; }
int ws_auto_ui_transform_rect(s32*, s32*, s32*, s32*) { return 0; }
s32 ws_nw_hud_shift(s32, s32) { return 0; }
s32 ws_sprt_fixed_transform(s32*, s32*, s32, s32*) { return 0; }

void psx_ws_note_gte_project(int) {}

// Begin and end keep no state, so a linked-list walk may call these hooks in any order.
void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_prepass_linked_list(u32) {}
void gpu_ws_restore_linked_list_rank(s32) {}
void gpu_ws_validate_linked_list_header(u32, u32) {}
void gpu_ws_validate_linked_list_node(u32, u32) {}
void gpu_set_gp0_linked_list_node(u32, u32) {}
