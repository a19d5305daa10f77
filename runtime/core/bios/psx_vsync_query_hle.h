// The vsync-query HLE: the game's wait-for-vsync routine, called in query form (a0 = -1)
// in a polling loop while the game loads, runs natively with the same guest-visible effects
// and guest timing; at configured call sites during a CD-ROM load guest time may jump to the
// next device event. The game-function dispatch offers it every native entry first.
// Configured by start-up (the sites) and by tests (the routine's addresses).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The routine's entry, the vblank counter variable, the variables holding the GPUSTAT and
// counter-1 register addresses, and the variable with the last counter-1 value (guest
// addresses; routine 0: none, every call declined).
void psx_vsync_query_hle_configure(u32 routine, u32 counter, u32 gpustat_ptr, u32 timer1_ptr, u32 timer1_cache);
// 1 when the call at pc was handled here (cpu->pc then holds the return address).
int psx_vsync_query_hle_try(CPUState* cpu, u32 pc);
int psx_vsync_query_hle_enter(CPUState* cpu, u32 pc, u32 counter, u32 gpustat_ptr, u32 timer1_ptr, u32 timer1_cache);

// Switches; each returns the value set.
int psx_vsync_query_hle_set_enabled(int flag);
int psx_vsync_query_hle_set_horizon_enabled(int flag);
int psx_vsync_query_hle_set_extra_horizon_enabled(int flag);
int psx_vsync_query_hle_set_horizon_any(int flag);

// Event-horizon call sites: return addresses of calls to the routine, up to 48 per list
// (0, a repeat and a 49th are ignored).
void psx_vsync_query_hle_add_event_horizon_site(u32 ra);
void psx_vsync_query_hle_add_extra_event_horizon_site(u32 ra);

// The statistics as JSON members without braces; returns the characters written.
int psx_vsync_query_hle_stats_json(char* buffer, int size);
// Horizon hits and cycles over both site lists; either out may be null.
void psx_vsync_query_hle_horizon_totals(u64* out_hits, u64* out_cycles);
// Back to the start-up state: nothing configured, no sites, switches and statistics reset.
void psx_vsync_query_hle_reset_for_tests(void);
