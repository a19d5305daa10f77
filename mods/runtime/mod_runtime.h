// The mod runtime: plugin hooks and mod texture banks (mod_guest_hooks.h), the session
// settings mods request (mod_session.h), the plugin state carried by machine snapshots
// (mod_snapshot_state.h), the title's netplay profile and start-up's two switches; the
// committed plan is mod_live.h, the effective disc mod_disc.h, the plugin registry
// mod_registry.h.
// Not built yet: runtime/stubs/mod_runtime_stub.cpp stands in for the title profile.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/runtime/mod_disc.h"
#include "mods/runtime/mod_guest_hooks.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_session.h"
#include "mods/runtime/mod_snapshot_state.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_session.h"
#include "runtime/core/cpu/cpu_state.h"

// The title's netplay profile: whether it supplies a state digest, and its value (0 without).
int psx_mod_netplay_has_state_digest(void);
u64 psx_mod_netplay_state_digest(void);
int psx_mod_netplay_is_active(void);
int psx_mod_netplay_requires_texture_banks(void);
// 1 when the title's netplay profile accepts the renderer (0 software, 1 OpenGL, 2 Vulkan).
int psx_mod_netplay_renderer_allowed(int renderer);

// 0 while the title's netplay mode rules save states out (the slot requests refuse).
int psx_mod_netplay_savestates_supported(void);

// The title's netplay profile as start-up reads it: the options package its matches
// negotiate (null or empty: none), and whether its matches may roll back (else delay-sync).
struct ZUDIvaNetplayProfile {
    const char* options_package;
    int supports_rollback;
};
// The registered profile, or null.
const ZUDIvaNetplayProfile* psx_mod_netplay_profile(void);

namespace CorvaneV4 {

void mod_runtime_set_netplay_content_negotiation(bool on);
void mod_runtime_set_hide_hidden_features(bool on);
// A lobby rematch: the plan of the match that ended is dropped.
void mod_runtime_end_netplay(void);
// An own-view plan with at least one plugin is committed (the renderer then draws only the
// local player's view).
bool mod_runtime_netplay_view_active(void);

} // namespace CorvaneV4
