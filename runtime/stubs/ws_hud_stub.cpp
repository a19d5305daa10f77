// Stand-in for the widescreen engine's tagging, prepass and primitive transforms until they
// are built: nothing is tagged and every transform leaves the primitive unchanged. The
// tagger deletes this file.
#include "runtime/gpu/ws/ws_hud.h"

u32 ws_last_tag_stamp = -1000u;
void ws_ui_prepass_reset(void) {}
void ws_hud_reset_scene_state(void) {}

s32 g_ws_bd_stretch_on = 1;
s32 g_ws_bd_stretch_pct;
int psx_ws_prim_in_backdrop(void) { return 0; }

int native_wide_projective_draw(void) { return 0; }
void ws_auto_ui_transform_part(s32*, s32*, int) {}
int ws_tagged_anchor(s32*) { return 0; }
void ws_auto_ui_transform_quad(s32*, s32*) {}
int ws_nw_radial_mask_transform(s32*, s32*) { return 0; }
void ws_screen_transform_quad(s32*) {}
void ws_expand_fullscreen_rect(s32*, s32, s32*, s32) {}
int ws_screen_tag(WsScreenTag*) { return 0; }
int ws_auto_ui_transform_rect(s32*, s32*, s32*, s32*) { return 0; }
s32 ws_sprt_fixed_transform(s32*, s32*, s32, s32*) { return 0; }

void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_prepass_linked_list(u32) {}
void gpu_ws_restore_linked_list_rank(s32) {}
void gpu_ws_validate_linked_list_header(u32, u32) {}
void gpu_ws_validate_linked_list_node(u32, u32) {}
void gpu_set_gp0_linked_list_node(u32, u32) {}
