// The mod runtime: plugin hooks and mod texture banks (mod_guest_hooks.h), the plugin state
// carried by machine snapshots, the title's netplay profile and start-up's two switches; the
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
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_session.h"
#include "runtime/core/cpu/cpu_state.h"

// A mod's own vblank rate (Hz, 0 none): the pacing period is then the mod's.
extern int g_mod_native_vblank_rate;
// The host frame's per-frame mod hooks, in registration order.
void mod_runtime_run_frame_hooks(void);

// Plugin state in machine snapshots: the "MSNP" blob of every active provider.
int psx_mod_snapshot_ready(void); // 0 while an active provider is not ready (snapshots wait)
// 1 with a new malloc'd blob the caller frees, or with null and 0 when no provider is active;
// 0 on failure.
int psx_mod_snapshot_capture(u8** out_blob, u32* out_size);
u32 psx_mod_snapshot_layout_cookie(void); // identity of the active providers, 0 when none
// 1 when cookie is the running layout or a variant of it without optional providers; with
// no providers registered, 1 only for 0.
int psx_mod_snapshot_layout_cookie_matches(u32 cookie);
int psx_mod_snapshot_validate(const u8* data, u32 size); // 1 when every record's provider accepts it
int psx_mod_snapshot_read(const u8* data, u32 size);     // 1 when every record was taken
// Tells each active package, once, that this whole snapshot was loaded.
void psx_mod_snapshot_notify_loaded(const u8* snapshot, size_t size);
// Forgets every provider, guard and observer (plugins register once per process).
void mod_snapshot_clear_for_tests(void);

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

// What the host's present stage takes of a mod plan: the internal resolution a mod asks for
// (0: none; the requests themselves are psx_mod_session.h's).
int psx_mod_internal_resolution_request(void);
// A mod's texture filter (0 nearest, 1 bilinear), -1 when no mod set one.
extern int g_mod_texfilter;
// A mod's disc speed: the divisor (below 0: the configured speed) and the instant-read
// budget per frame (0 or less: the configured one).
extern int g_mod_disc_speed_divisor;
extern int g_mod_disc_instant_rate;

namespace CorvaneV4 {

void mod_runtime_set_netplay_content_negotiation(bool on);
void mod_runtime_set_hide_hidden_features(bool on);
// A lobby rematch: the plan of the match that ended is dropped.
void mod_runtime_end_netplay(void);
// An own-view plan with at least one plugin is committed (the renderer then draws only the
// local player's view).
bool mod_runtime_netplay_view_active(void);

} // namespace CorvaneV4
