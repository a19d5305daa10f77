// Machine snapshots, save states, rewind, the determinism self-check and the trace rings:
// what the interrupt check, the scheduler, the bus and the game-start marker call. Not
// built yet: runtime/stubs/snapshot_stub.cpp stands in with no snapshot ever taken or
// restored and every trace off.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Polls at a consistent guest point (from the interrupt check); resume_hint is the guest
// address execution resumes at.
void savestate_poll(CPUState* cpu, u32 resume_hint);
void psx_selfcheck_poll(CPUState* cpu, u32 resume_hint);
void psx_rewind_poll(CPUState* cpu, u32 resume_hint);
int psx_selfcheck_enabled(void);

// The capture at game start, and whether a restore brought the CPU timing back with it.
void boot_state_trigger_capture(CPUState* cpu);
extern int g_boot_state_cpu_timing_restored;

// Parity and device trace rings. g_parity_trace_armed mirrors parity_trace_is_armed() for
// the bus's store path.
int parity_trace_is_armed(void);
extern int g_parity_trace_armed;
void parity_trace_note_write(u32 phys, u32 width, u32 pc);
void parity_trace_record(int kind, u32 pc, u32 ra, u32 sp, u32 addr, u32 (*reader)(CPUState*, u32),
                         CPUState* cpu);
void device_trace_note(u32 line_or_event, u32 value);
