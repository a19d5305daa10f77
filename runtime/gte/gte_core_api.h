// The CPU timing and fatal-stop services the GTE calls, declared until the machine core's
// headers provide them.
#pragma once

#include "runtime/core/cpu_state.h"

u32 psx_gte_cmd_latency(u32 opcode);
void psx_gte_set(CPUState* cpu, u32 latency);
void psx_gte_stall(CPUState* cpu);
void psx_gte_read(CPUState* cpu, u32 rt);
u32 psx_cyc_lwc2_read(CPUState* cpu, u32 address);
[[noreturn]] void psx_fatal_halt(const char* message);
extern u32 g_debug_last_store_pc;
