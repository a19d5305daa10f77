// What the host reads of the settings mods request for a session (psx_mod_session.h sets
// them): the mod-owned host variables, the frame hooks, and the resets start-up runs at
// every session start (host/startup's reset_mod_owned_state puts the rest back).
#pragma once

#include <vector>

#include "mods/runtime/psx_mod_session.h"
#include "runtime/core/cpu/cpu_state.h"

// What the host's present stage takes of a mod plan: the internal resolution a mod asks for
// (0: none; the requests themselves are psx_mod_session.h's).
int psx_mod_internal_resolution_request(void);

// A mod's own vblank rate (Hz, 0 none): the pacing period is then the mod's.
extern int g_mod_native_vblank_rate;
// The host frame's per-frame mod hooks, in registration order.
void mod_runtime_run_frame_hooks(void);
// A mod's texture filter (0 nearest, 1 bilinear), -1 when no mod set one.
extern int g_mod_texfilter;
// A mod's disc speed: the divisor (below 0: the configured speed) and the instant-read
// budget per frame (0 or less: the configured one).
extern int g_mod_disc_speed_divisor;
extern int g_mod_disc_instant_rate;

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
