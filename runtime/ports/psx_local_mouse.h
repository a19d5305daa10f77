// The local mouse policy's hooks: a mod-registered policy may drive player 1's right stick
// from the mouse; pad sampling calls it with player 1's pad. Not built yet:
// runtime/stubs/psx_local_mouse_stub.cpp stands in with no policy registered (the stick is
// left as sampled).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Forgets the policy's per-frame pad state.
void psx_local_mouse_reset(void);
// Player 1's sampled pad: the policy may overwrite its right stick.
void psx_local_mouse_pad(bool valid, bool analog, u16 buttons, u8& right_x, u8& right_y);
// Drops the policy (the end of the run).
void psx_local_mouse_clear(void);
