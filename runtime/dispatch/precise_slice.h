// Precise slicing: a translated game block that an interrupt or a device event would fall
// inside runs interpreted instead, so the interrupt is taken at its exact instruction.
// Callers: translated code at every game block start (psx_unit_slice), start-up (the
// switch), the vsync-query HLE and the interpreter (g_precise_mode). Owns the slice record.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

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
// 0: run the block natively. 1: the block was interpreted, cpu->pc holds the next guest pc
// and the translated function returns to the dispatcher at once.
int psx_slice_block_impl(CPUState* cpu, u32 block_pc, u32 count, int force);
// Forgets the settings read at the first slice test (tests change the environment).
void psx_precise_slice_reset_for_tests(void);
