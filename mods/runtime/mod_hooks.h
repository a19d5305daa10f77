// The active hook tables that plugin activation builds (sorted by physical address, hooks of
// one address in plan and registration order) and the game's netplay hooks, for the mod
// runtime's own files, its tests and benchmarks. The guest-facing entry points are in
// mod_runtime.h.
#pragma once

#include <vector>

#include "mods/packages/mod_resolution.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/core/cpu/cpu_state.h"

namespace CorvaneV4 {

struct ActiveFunctionEntryHook {
    u32 address = 0; // physical
    PsxModHookFn entry = nullptr;
    PsxModFilterFn filter = nullptr;
    const ModResolution::Plugin* plugin = nullptr; // an entry of the committed plan's plugins
};

struct ActiveInstructionHook {
    u32 address = 0; // physical
    u32 expected = 0;
    PsxModHookFn callback = nullptr;
    const ModResolution::Plugin* plugin = nullptr;
};

struct GameNetplayHook {
    u32 address = 0; // physical
    PsxModHookFn entry = nullptr;
    PsxModFilterFn filter = nullptr;
};

const std::vector<ActiveFunctionEntryHook>& active_function_entry_hooks();
const std::vector<ActiveFunctionEntryHook>& active_guest_functions();
const std::vector<ActiveInstructionHook>& active_instruction_hooks();
const std::vector<GameNetplayHook>& game_netplay_entry_hooks();

// 1 when PSX_GAME_FILTER_OFFLINE_PROBE is exactly "1" (read once, then cached).
int mod_offline_probe(void);
void mod_hooks_forget_offline_probe_for_tests(void);
void mod_hooks_clear_netplay_for_tests(void);

} // namespace CorvaneV4
