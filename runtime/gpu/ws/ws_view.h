// The widescreen engine's anchored wide view (camera-anchored shift, HUD shift and backdrop
// stretch on the wide surface) and the local viewports of a vertical split screen with
// their width sites. Not built yet: runtime/stubs/ws_view_stub.cpp stands in with no view
// anchor and no local viewport.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Guest address of the anchored view's camera x (0: no view anchor).
extern u32 ws_view_camera_addr;

// View record of the current packet: the native-wide extra width's placement.
struct WsView {
    s32 left, right, shift, pad_left, pad_right;
};
void ws_view_packet(WsView* view);
void ws_nw_hud_shift_vertices(s32* xs, int n);
void ws_nw_backdrop_stretch_quad(s32* xs, s32* ys);
s32 ws_nw_hud_shift(s32 x, s32 w);

// Local viewports: enabled (netplay with a vertical-split viewport) and presented
// native-wide; the layout when one applies (each output may be null).
extern s32 ws_local_viewport_cfg, ws_local_viewport_native;
int ws_local_viewport_layout(int* base_x, int* half_width, int* present_width, int* reveal);
// The vertical split is recent and the split-screen state gate passes.
int ws_vertical_split_active(void);
int psx_ws_is_local_viewport_width_site(u32 address);
// Start-up's settings of the local viewports: the width sites, native-wide presentation, and
// the split-screen state gate (the word at addr must hold one of the values).
void gpu_ws_set_local_viewport_width_sites(const u32* sites, int count);
void gpu_ws_set_local_viewport_native_wide(int on);
void gpu_ws_set_local_viewport_state_gate(u32 addr, const u32* values, int count);
u32 psx_ws_local_viewport_width(u32 loaded_width);
