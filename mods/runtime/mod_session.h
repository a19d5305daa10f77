// What the host reads of the settings mods request for a session (psx_mod_session.h sets
// them): the mod-owned host variables, the frame hooks, and the resets start-up runs at
// every session start (host/startup's reset_mod_owned_state puts the rest back).
#pragma once

#include <vector>

#include "mods/runtime/psx_mod_session.h"
#include "runtime/core/cpu/cpu_state.h"

// A mod's rumble request for one player; the host frame honours it for 8 frames after vblank.
struct ModRumble {
    u8 on;       // the small motor
    u8 strength; // the large motor, at most 255
    u8 set;
    u32 vblank; // g_rumble_vblank when requested
};
extern ModRumble g_mod_rumble[2];

// Load acceleration after activation (-1: none; multiplier 0 uncapped) and the disc speed
// (divisor -1: the configured one; instant budget -1: no instant reads).
extern int g_mod_load_wall_multiplier, g_mod_load_release_frames;

// The per-frame mod hooks, in registration order (never cleared).
std::vector<PsxModFrameHookFn>& mod_frame_hooks(void);

// The internal-resolution request goes back to none.
void psx_mod_internal_resolution_reset(void);
