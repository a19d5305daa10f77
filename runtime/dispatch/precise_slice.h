// Precise slicing: a translated game block that an interrupt or a device event would fall
// inside runs interpreted instead, so the interrupt is taken at its exact instruction.
// Callers: translated code at every game block start (psx_unit_slice), start-up (the
// switch), the vsync-query HLE and the interpreter (g_precise_mode). Owns the slice record.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/lockstep.h"

extern s32 g_psx_precise_slice; // master switch; translated code tests it first
extern int g_precise_mode;      // 1 while a slice runs

// Diagnostics of the slices (the debug server reads them).
extern u64 g_slice_fired;
extern u64 g_slice_irq_taken;
extern u32 g_slice_entry_deliverable;
extern u32 g_slice_last_block, g_slice_last_first_pc, g_slice_last_first_insn;
extern u32 g_slice_last_committed, g_slice_last_istat, g_slice_last_imask, g_slice_last_sr;
extern u32 g_slice_exit_pc, g_slice_exit_reason, g_slice_exit_iter, g_slice_exit_dispatchable;
extern u32 g_slice_exit_dirty, g_slice_exit_in_text, g_slice_exit_want;

// Exit reasons of a slice.
enum {
    PSX_SLICE_EXIT_DISPATCH = 1,    // the next pc goes through the dispatcher
    PSX_SLICE_EXIT_UNSUPPORTED = 2, // the interpreter met an unsupported instruction
    PSX_SLICE_EXIT_BAIL = 3,        // a call-contract bail is unwinding
    PSX_SLICE_EXIT_CAP = 4,         // the iteration cap
};
inline constexpr u32 k_slice_iteration_cap = 200000;

// Reads precise slicing's switches (start-up calls it once).
void psx_precise_slice_init_from_env(void);
// The common case's bias, kept by precise_slice.cpp: the margin once the settings are read
// with always-slice off, else more than any deadline, so that the test below fails.
extern u64 g_psx_slice_fast_bias;

// The decision past the common case, and the slice itself (the same results as below).
int psx_slice_block_slow(CPUState* cpu, u32 block_pc, u32 count, int force);

// 0: run the block natively. 1: the block was interpreted, cpu->pc holds the next guest pc
// and the translated function returns to the dispatcher at once.
// Inline at every translated block start, where the common case is decided in one test:
// nothing pending at the CPU (so nothing deliverable), time neither frozen (its deadline is a
// polling interval) nor replayed (its clock is the recorded one), and the service deadline,
// never past the next device event, beyond the block and the margin.
inline int psx_slice_block_impl(CPUState* cpu, u32 block_pc, u32 count, int force)
{
    if (!g_psx_precise_slice || g_precise_mode)
        return 0;
    g_psx_last_block = block_pc;
    const u32 held = (cpu->cop0[12] & cpu->cop0[13] & 0x300u) | (i_stat & i_mask) | u32(force) |
                     u32(g_psx_guest_time_frozen) | u32(g_ls_replay_active);
    if (__builtin_expect(!held && psx_cycle_count + g_psx_slice_fast_bias + count < psx_next_service_cycle, 1))
        return 0;
    return psx_slice_block_slow(cpu, block_pc, count, force);
}
// Forgets the settings read at the first slice test (tests change the environment).
void psx_precise_slice_reset_for_tests(void);
