// The widescreen engine's 2D background layers: where the game keeps its scrolling layers
// and their ring of columns, so the wide edges can be filled from them. Not built yet:
// runtime/stubs/ws_bg2d_stub.cpp stands in, keeping no layer.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Start-up's layout of the game's layers (game.toml [widescreen.bg2d]).
void gpu_ws_bg2d_configure(u32 layer_base, u32 ring_base, u32 map_size_addr, u32 layer_stride_addr, u32 ring_cols,
                           u32 layer_count, u32 layer_struct_stride, u32 packet_cap);
