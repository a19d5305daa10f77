// Instruction cache model: 4 KiB direct-mapped tags only, miss and uncached fetch costs
// charged to the guest clock, and the tag writes of stores made with the cache isolated.
// Translated code and the interpreter test for a hit inline (psx_icache_fetch_inl) and
// call the miss path only on a miss; the bus calls psx_icache_isc_store.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// One entry per cached instruction word: the word's guest address, bit 1 set while invalid.
extern u32 g_psx_icache_tv[1024];
extern int g_psx_icache_active; // -1 not yet read, 0 off, 1 on ("PSX_ICACHE")
// Moves on whenever any tag may have changed (from 1; 64 bits never wrap), so a reader
// that found a set of tags hitting can trust them while it is unchanged.
extern u64 g_psx_icache_epoch;

void psx_icache_fetch(CPUState* cpu, u32 pc);
void psx_icache_fetch_fn(CPUState* cpu, u32 pc); // address-taken copy for native modules
void psx_icache_fetch_miss(CPUState* cpu, u32 pc);
void psx_icache_isc_store(u32 cache_ctrl, u32 addr, u32 value);
void psx_icache_reset(void);
int psx_icache_enabled(void);

int psx_icache_shadow_record_begin(void);
int psx_icache_shadow_replay_begin(void);
void psx_icache_shadow_replay_end(void);
void psx_icache_shadow_abort(void);

static inline void psx_icache_fetch_inl(CPUState* cpu, u32 pc)
{
    if (g_psx_icache_tv[(pc & 0xFFCu) >> 2] != pc)
        psx_icache_fetch_miss(cpu, pc);
}
