// Stand-in for the anchored wide view and the local viewports until they are built: no
// view anchor, no local viewport, no width site; the view is the plain display. Their
// owner deletes this file.
#include "runtime/gpu/ws/ws_view.h"

u32 ws_view_camera_addr;

void ws_view_packet(WsView* view) { *view = WsView{}; }
void ws_nw_hud_shift_vertices(s32*, int) {}
void ws_nw_backdrop_stretch_quad(s32*, s32*) {}
s32 ws_nw_hud_shift(s32, s32) { return 0; }

s32 ws_local_viewport_cfg, ws_local_viewport_native;
int ws_local_viewport_layout(int*, int*, int*, int*) { return 0; }
int ws_vertical_split_active(void) { return 0; }
int psx_ws_is_local_viewport_width_site(u32) { return 0; }
void gpu_ws_set_local_viewport_width_sites(const u32*, int) {}
void gpu_ws_set_local_viewport_native_wide(int) {}
void gpu_ws_set_local_viewport_state_gate(u32, const u32*, int) {}
u32 psx_ws_local_viewport_width(u32 loaded_width) { return loaded_width; }
