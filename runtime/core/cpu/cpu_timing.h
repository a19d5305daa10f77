// The CPU timing model over CPUState: the per-instruction step, the load-delay
// scoreboard with its timed loads, multiply/divide and GTE interlocks, and the boot and
// restore state of the timing fields. Generated code uses the inline copies in
// runtime/core/cpu/cpu_timing_inline.h; everything else calls these out-of-line entry points.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Timing tables: multiply latency by leading-zero count (24 entries + 8 zero bytes) and
// GTE command time minus one by 6-bit opcode.
extern const u8 PSX_MULT_TAB24[32];
extern const u8 PSX_GTE_LAT_M1[64];

// Load-delay switch: -1 not yet read, 0 off, 1 on ("PSX_LOAD_DELAY").
extern int g_psx_load_delay;
int psx_load_delay_enabled(void);
int psx_poll_proof_cycles(void); // extra cycles charged after each timed RAM byte load (0: none)

void psx_cyc_step(CPUState* cpu, u32 reg_mask);
void psx_cyc_load_timing(CPUState* cpu, u32 addr, u32 size, u32 rt, u32 reg_mask);
void psx_cyc_readmem(CPUState* cpu, u32 phys, u32 size, u32 base, u32 rt);
u32 psx_cyc_load_word(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask);
u16 psx_cyc_load_half(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask);
u32 psx_cyc_load_word_slow(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask);
u16 psx_cyc_load_half_slow(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask);
void psx_cyc_load_word_timing_only(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask);
u8 psx_cyc_load_byte(CPUState* cpu, u32 addr, u32 rt, u32 reg_mask);
// A timed byte load's value once its timing is done: RAM directly unless the bus must see the read.
u8 psx_cyc_byte_value(u32 addr);
u32 psx_cyc_lwc2_read(CPUState* cpu, u32 addr);

u32 psx_mult_latency_s(u32 rs);
u32 psx_mult_latency_u(u32 rs);
void psx_muldiv_set(CPUState* cpu, u32 latency);
void psx_muldiv_stall(CPUState* cpu);

u32 psx_gte_cmd_latency(u32 opcode);
void psx_gte_set(CPUState* cpu, u32 latency);
void psx_gte_stall(CPUState* cpu);
void psx_gte_read(CPUState* cpu, u32 rt);

// Boot state of the context, as start-up sets it before binding the status and cause
// pointers: zeroed, no pending load, cache invalidated, bus pointers, reset vector, SR.
void psx_cpu_state_boot(CPUState* cpu);
// The timing fields after a snapshot that did not carry them: everything idle at the clock.
void psx_cpu_timing_reset_after_restore(CPUState* cpu);
