// Idle skip: recognises a short loop that only waits for an interrupt from the interrupt
// checks made at its block exits, proves successive iterations identical but for one
// counter, and jumps the clock forward by whole iterations up to the next event the guest
// could observe, adjusting the counter as if the iterations had run. Off by default.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

extern int g_idle_skip_enabled; // -1 until decided
extern int g_idle_skip_ext;     // -1 until decided
extern int g_idle_note_suppress;
extern u64 g_idle_skip_count;
extern u64 g_idle_skip_cycles;
extern u32 g_idle_skip_last_pc;
extern u32 g_idle_skip_last_quantum;

typedef void (*PsxIdleHostWriter)(u32 addr, u32 value);

void psx_idle_note_check(CPUState* cpu, u32 pc);
void psx_idle_skip_decide(void);
int psx_idle_skip_is_enabled(void);
void psx_idle_skip_set_host_writer(PsxIdleHostWriter writer);
void psx_idle_skip_set_store_tracker(int* track, const u32* last_addr, const u32* last_val);
void psx_idle_skip_set_store_counter_sites(const u32* sites, int count);
void psx_idle_skip_set_audited_only(int flag);
void psx_idle_skip_exclude_debug_turbo(int flag);
u32 psx_idle_skip_set_debug_turbo(int on);
u32 psx_idle_skip_debug_turbo_policy(void);
int psx_build_idle_wait_configure(void);
void psx_idle_skip_resync_after_restore(void);
