// The local mouse policy's hooks: a mod-registered policy may drive player 1's right stick
// from the mouse. Not built yet: runtime/stubs/psx_local_mouse_stub.cpp stands in with no
// policy registered.
#pragma once

// Forgets the policy's per-frame pad state.
void psx_local_mouse_reset(void);
// Drops the policy (the end of the run).
void psx_local_mouse_clear(void);
