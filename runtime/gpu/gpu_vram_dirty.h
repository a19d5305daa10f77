// VRAM dirty rows: one bit per VRAM row, set by every writer of the VRAM image while netplay
// rollback tracks changes, read and cleared by the snapshot code so it copies only changed
// rows. Writers test `g_psx_vram_dirty_tracking` before marking; with tracking off every query
// answers "all 512 rows dirty".
#pragma once

#include "runtime/core/cpu/cpu_state.h"

extern int g_psx_vram_dirty_tracking;

void gpu_vram_dirty_set_tracking(int on);
int gpu_vram_dirty_tracking(void);
void gpu_vram_dirty_mark_row_impl(u32 row);
void gpu_vram_dirty_mark_rows(u32 first, u32 count);
void gpu_vram_dirty_mark_rect(int x, int y, int w, int h);
void gpu_vram_dirty_mark_all(void);
void gpu_vram_dirty_clear(void);
int gpu_vram_dirty_any(void);
u32 gpu_vram_dirty_row_count(void);
const u64* gpu_vram_dirty_mask(void);
int gpu_vram_dirty_verify_enabled(void);
