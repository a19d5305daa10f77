// The guest video standard and the frame geometry in guest cycles that follow from it:
// the GPU core selects the standard, the vblank events and root counters read the
// geometry. Main thread only.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

extern u32 g_psx_vblank_cycles;   // cycles per frame: 564,480 (NTSC) or 677,376 (PAL)
extern u32 g_psx_hblank_cycles;   // cycles per scanline: 2146 (NTSC) or 2157 (PAL)
extern u32 g_psx_lines_per_frame; // scanlines per frame: 263 (NTSC) or 314 (PAL)

// pal non-zero selects PAL, else NTSC, setting all three. Returns 1 when the standard
// changed, 0 (and changes nothing) when it was already selected. The GPU core calls it at
// initialisation, reset, power-on, display-mode writes and snapshot restores.
int psx_video_timing_set_pal(int pal);
// 1 while PAL timing is selected.
int psx_video_timing_is_pal(void);
// Moves on by one at every change of standard: a reader that remembers it notices a change
// it did not see happen (the frame hook's cadence, the debug server).
int psx_video_timing_generation(void);
