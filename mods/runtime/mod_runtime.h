// The mod runtime: plugin hooks in guest functions and instructions, synthetic guest
// functions, the vblank hook, mod texture banks, the plugin state carried by machine
// snapshots, the title's netplay profile and start-up's two switches; the committed plan is
// mod_live.h, the effective disc mod_disc.h, the plugin registry mod_registry.h.
// Not built yet: runtime/stubs/mod_runtime_stub.cpp stands in for the plugin state in
// snapshots, the title profile and the host settings mods request.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/runtime/mod_disc.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/psx_mod_host.h"
#include "runtime/core/cpu/cpu_state.h"

// Guest hooks. Each count is non-zero while such hooks are active; callers test it first.
extern u32 g_psx_mod_guest_functions;
extern u32 g_psx_mod_instruction_hooks;
extern u32 g_psx_mod_function_entry_hooks;
// 1: a synthetic function ran at target and pc holds register 31.
int psx_mod_dispatch_guest_function(CPUState* cpu, u32 target);
// Non-zero: a hook took the function; translated code returns at once.
int psx_mod_function_entry(CPUState* cpu, u32 entry);
void psx_mod_instruction(CPUState* cpu, u32 addr, u32 word);
int psx_mod_function_entry_active(void); // 1 while a function-entry hook runs
// The plugin context and hook depth, as interrupt delivery and escapes save and put back
// (a ModFunctionEntryContext; all zero: no hook running).
struct ModFunctionEntryContext {
    u32 depth;
    const void* plugin;
    CPUState* cpu;
    u32 finish;
};
static_assert(sizeof(ModFunctionEntryContext) <= 32, "the record callers keep is 32 bytes");
void mod_runtime_function_entry_context_save(u8 record[32]);
void mod_runtime_function_entry_context_restore(const u8 record[32]);
void mod_runtime_on_vblank(void);
// The game's own netplay-only hooks (no plugin): 0 for address 0 or no callback; an equal
// hook is not added twice. They run after the plugins' hooks, in a match only (or offline
// with PSX_GAME_FILTER_OFFLINE_PROBE=1).
int psx_game_register_netplay_function_entry(u32 address, void (*entry)(CPUState*, u32));
int psx_game_register_netplay_function_filter(u32 address, int (*filter)(CPUState*, u32));
// A mod's own vblank rate (Hz, 0 none): the pacing period is then the mod's.
extern int g_mod_native_vblank_rate;
// The host frame's per-frame mod hooks, in registration order.
void mod_runtime_run_frame_hooks(void);

// Mod texture banks: the bank of a packet (low 16 bits, 0: none) and the perspective
// weights and sub-pixel screen coordinates a mod supplies for it (non-zero when it does).
u32 mod_texture_packet_bank(u32 source, const u32* packet, u32 words);
int mod_texture_packet_precision(u32 source, float w[3], float xy[6]);
// The texels of bank id (low 16 bits; null for id 0 or no bank), its size written in any
// case; non-zero when a selected bank may join a batch (mask check off, bank batching
// allowed, semi mode 0, 1 or 3).
const u16* mod_texture_bank_pixels(u32 id, int* width, int* height);
int mod_texture_bank_batchable(int bank_selected, int mask_check, int semi);
// The bytes all defined banks hold.
u64 mod_texture_bank_bytes(void);
// At every session start: every bank, range, the resolver and batching gone; 0 (fatal for
// the session) while the resolver or a render pass runs.
int mod_texture_banks_reset_session(void);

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
// (0: none), a mod's adaptive display aspect (1 when taken), and the reaction to a loaded
// save state.
int psx_mod_internal_resolution_request(void);
// A mod's texture filter (0 nearest, 1 bilinear), -1 when no mod set one.
extern int g_mod_texfilter;
// A mod's disc speed: the divisor (below 0: the configured speed) and the instant-read
// budget per frame (0: the configured one).
extern int g_mod_disc_speed_divisor;
extern int g_mod_disc_instant_rate;
int psx_mod_set_adaptive_display_aspect(unsigned num, unsigned den);

namespace CorvaneV4 {

// Empties the active hook tables; the function-entry count then counts only the game's
// netplay entry hooks.
void clear_function_entry_hooks(void);
// At every session start: session resets, the per-session services plugins configure, the
// committed plan's activation callbacks (the only window for disc appends), then the hook
// tables rebuilt from the registry.
void mod_runtime_activate_plugins(void);
void mod_runtime_set_netplay_content_negotiation(bool on);
void mod_runtime_set_hide_hidden_features(bool on);
// A lobby rematch: the plan of the match that ended is dropped.
void mod_runtime_end_netplay(void);

} // namespace CorvaneV4
