// Plugin hooks in the running guest as the interpreter, translated code, interrupt delivery
// and start-up reach them: guest function and instruction hooks, synthetic guest functions,
// the vblank hook, the game's netplay-only hooks, activation at session start, and mod
// texture banks as the renderers take them.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Guest hooks. Each count is non-zero while such hooks are active; callers test it first.
extern u32 g_psx_mod_guest_functions;
extern u32 g_psx_mod_instruction_hooks;
extern u32 g_psx_mod_function_entry_hooks;
// Non-zero for each 4 KiB page of physical RAM (up to 8 MiB) that holds an active
// instruction hook, so the interpreter keeps its fast runs on every other page.
extern u8 g_psx_mod_instruction_pages[0x800];
inline u32 psx_mod_instruction_page(u32 address)
{
    if (!g_psx_mod_instruction_hooks) // the usual case: the page map is not read
        return 0;
    const u32 p = address & 0x1FFFFFFFu;
    return p < 0x800000u ? g_psx_mod_instruction_pages[p >> 12] : 0;
}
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

namespace CorvaneV4 {

// Empties the active hook tables; the function-entry count then counts only the game's
// netplay entry hooks.
void clear_function_entry_hooks(void);
// At every session start: session resets, the per-session services plugins configure, the
// committed plan's activation callbacks (the only window for disc appends), then the hook
// tables rebuilt from the registry.
void mod_runtime_activate_plugins(void);

} // namespace CorvaneV4
