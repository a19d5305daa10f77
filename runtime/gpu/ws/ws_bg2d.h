// The widescreen engine's 2D background streaming: where the game keeps its scrolling layers,
// their tile map and their ring of tile columns, the guest site functions that make the game
// stream the extra columns the wide view needs, and the refill of stale ring columns.
// Callers: start-up (game.toml [widescreen.bg2d]), the game layer, generated code at the
// game's streaming sites, the debug server. Emulation thread only.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

extern u32 g_bg2d_layer_base, g_bg2d_ring_base, g_bg2d_map_size_addr, g_bg2d_layer_stride_addr;
extern u32 g_bg2d_ring_cols, g_bg2d_layer_count, g_bg2d_layer_struct_stride, g_bg2d_packet_cap;
extern u32 g_bg2d_parent_links, g_bg2d_native_cols;
extern s32 g_dorn_freshfix;
extern u32 g_dorn_refill_cols, g_dorn_refill_frame, g_dorn_void_generation;

// Start-up's layout of the game's layers (game.toml [widescreen.bg2d]).
void gpu_ws_bg2d_configure(u32 layer_base, u32 ring_base, u32 map_size_addr, u32 layer_stride_addr, u32 ring_cols,
                           u32 layer_count, u32 layer_struct_stride, u32 packet_cap);
int gpu_ws_bg2d_set_parent_links(int flag);

// Site functions of the first game (streamed column count, start column and x, the streaming
// edges, the packet cap) and of the second.
u32 psx_ws_bg2d_cols(u32 n);
u32 psx_ws_bg2d_startcol(u32 column, u32 mask);
s32 psx_ws_bg2d_startx(s32 x);
s32 psx_ws_bg2d_stream_left(s32 x);
s32 psx_ws_bg2d_stream_right(s32 x);
int psx_ws_bg2d_undercap(u32 count, u32 game_cap);
u32 psx_ws_dorn_bg_cols(u32 n);
u32 psx_ws_dorn_bg_startcol(u32 column);
s32 psx_ws_dorn_bg_startx(s32 x);
s32 psx_ws_dorn_bg_stream_left(s32 x);
s32 psx_ws_dorn_bg_stream_right(s32 x);
u32 psx_ws_dorn_bg_bufbase(u32 address);
int psx_ws_dorn_bg_undercap(u32 count);
void psx_ws_dorn_bg_stage_init(void);

// Extra columns streamed left and right of the 4:3 ones for the layer being drawn.
s32 ws_bg2d_left_cols(void);
s32 ws_bg2d_right_cols(void);
// One ring column from the tile map: 0 nothing done, 1 done, 2 outside the map. Writes when
// write is set, else counts entries (and mismatches) when count is given, else only reads.
int bg2d_fill_column(int layer, s32 world_x, s32 world_y, s32 base_x, int write, u32* count, u32* mismatch);
// Rewrites every column of each layer's wide view in its ring (the second game's fix).
void psx_ws_dorn_bg_refill_all(void);

void gpu_ws_dorn_set_freshfix(int flag);
int gpu_ws_dorn_freshfix_get(void);
u32 gpu_ws_dorn_refill_cols(void);
// Compares each layer's native columns with the tile map: entries compared, mismatches out.
u32 gpu_ws_dorn_validate(u32* mismatch);
