// What native overlay modules call back into while they run: the probed dispatch of a call
// out of module code, the interrupt checks at a block end and before a jump, the cycle
// charge and the bad-entry report. The loader hands their addresses to every module in its
// callback table; overlay_dispatch.cpp has them.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

void overlay_dispatch_call_probed(CPUState* cpu, u32 target, u32 ret);
void overlay_ci_wrapper(CPUState* cpu);
void overlay_ci_at_wrapper(CPUState* cpu, u32 target);
void overlay_cpu_charge(u32 cycles);
void psx_native_bad_entry(CPUState* cpu, u32 owner, u32 pc);
