// Precise slicing: game blocks cut at the cycle an interrupt becomes due. Not built yet:
// runtime/stubs/precise_slice_stub.cpp stands in with slicing switched off.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

extern s32 g_psx_precise_slice; // master switch; translated code tests it first
extern int g_precise_mode;
// Non-zero: the block was run elsewhere and pc holds the continuation.
// Reads precise slicing's switches (start-up calls it once).
void psx_precise_slice_init_from_env(void);
int psx_slice_block_impl(CPUState* cpu, u32 block_pc, u32 count, int force);
