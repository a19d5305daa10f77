// The widescreen engine's anchored wide view, its background host arena, and the local
// viewports of a vertical split screen with their width sites. Callers: the game layer and start-up (setters), GP0
// execution (the view and adjustments of each packet), the interpreter (width sites), the
// presenter and netplay (the local layout). Emulation thread only.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// ---- Anchored view and layer views (ws_view.cpp) ------------------------------------------
// Guest addresses of the camera x, the level's scroll bounds (signed halfwords) and the
// byte that says an anchored view applies now; configured when all four are non-zero.
extern u32 ws_view_camera_addr, ws_view_min_addr, ws_view_max_addr, ws_view_active_addr;

// Placement of the native-wide extra width: pixels drawn left and right of the display
// area, the picture's x shift, and the width no level content can fill on each side.
struct WsView {
    s32 left, right, shift, pad_left, pad_right;
};
extern WsView ws_view;
extern s64 ws_view_frame; // frame of the last sample, -1 before any

enum { WS_VIEW_LAYERS = 8 };
struct WsViewLayer {
    u32 start, end; // display-list range, masked to 29 bits
    s64 frame; // of the last begin, -1 before any
    WsView view;
};
extern WsViewLayer ws_view_layers[WS_VIEW_LAYERS];
extern s32 ws_view_layer; // being drawn, -1 when none
extern u32 ws_view_independent_mask;

void gpu_ws_set_view_anchor(u32 camera_addr, u32 min_addr, u32 max_addr, u32 active_addr);
int gpu_ws_set_view_bounds_override(int enable, s32 min, s32 max); // returns whether enabled
void gpu_ws_bg2d_begin_view_layer(int index, u32 display_list, u32 independent_mask);
void gpu_ws_bg2d_end_view_layer(int index, u32 display_list);
int gpu_ws_bg2d_get_view(int layer, WsView* out); // the display width W, 0 when none applies
void ws_view_sample(void);
void ws_view_current(WsView* view);
void ws_view_packet(WsView* view);
WsView ws_bg2d_layer_view(int layer);
// GP0 execution, for every command while a host arena or a view camera is set: clears the
// margins of a freshly drawn frame buffer once per frame and hands the packet's view shift
// and paddings to the renderer's wide surface.
void ws_view_track_packet(u32 op);
// Native wide is active, the anchored view configured and the display at most 384 wide.
int ws_view_applies(void);

// Host arena: a guest area of 32-byte slots where the game layer builds background packets.
extern u32 g_bg2d_host_base, g_bg2d_host_size, g_bg2d_host_generation;
void gpu_ws_bg2d_set_host_arena(u32 base, u32 size);
u32 ws_bg2d_host_packet(void); // the slot address of the packet being executed, else 0
// The packet being executed is a host packet: 1 with the mod texture bank its halfword-shift
// form names (0 none) and whether its sprite is drawn mirrored (tag bit 31), else 0.
int ws_bg2d_host_sprite(u32* bank, int* mirrored);
// The packet being executed keeps 16-bit vertex x (a host packet, or tagged world geometry
// in native wide); only asked while a host arena exists.
int ws_packet_wide_coords(void);

// ---- Local viewports (ws_local_viewport.cpp) ------------------------------------------------
// Enabled (netplay with a vertical-split viewport), the local half (1 right), presented
// native-wide; the split-screen state gate; the width sites.
extern s32 ws_local_viewport_cfg, ws_local_viewport_slot, ws_local_viewport_native;
extern u32 ws_local_viewport_state_addr;
extern s32 ws_local_viewport_state_value_count;
extern u32 ws_local_viewport_state_values[16];
extern u32 ws_local_width_sites[16];
extern s32 ws_local_width_count;

void gpu_ws_set_netplay_local_viewport(int enabled, int slot);
void gpu_ws_set_local_viewport_width_sites(const u32* sites, int count);
void gpu_ws_set_local_viewport_native_wide(int on);
void gpu_ws_set_local_viewport_state_gate(u32 addr, const u32* values, int count);
// 1 when a local layout applies, filling the outputs that are not null.
int ws_local_viewport_layout(int* base_x, int* half_width, int* present_width, int* reveal);
int gpu_ws_netplay_local_viewport_base_x(void);
int gpu_ws_netplay_local_viewport_width(void);
// Both split halves were drawn within 8 frames and the state gate passes.
int ws_vertical_split_active(void);
int gpu_last_frame_vertical_split_screen(void);
void gpu_vertical_split_debug(int* active, int* left_age, int* right_age);
int psx_ws_is_local_viewport_width_site(u32 address);
u32 psx_ws_local_viewport_width(u32 loaded_width);
