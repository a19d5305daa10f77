// The lockstep verifier: shadow recording and replay of guest loads and stores, as the
// bus, the guest clock, the interpreter and exception delivery see it. Not built yet:
// runtime/stubs/lockstep_stub.cpp stands in with lockstep always idle.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

extern int g_ls_mode; // 0 idle, 1 recording, 2 replaying
extern int g_ls_replay_active; // 1 while a replay runs: charges take the exact path
extern int g_ls_suppress_record;
// Bus hooks while lockstep is active: a read returns the value the guest sees.
u32 ls_read_hook(u32 addr, u32 size, u32 value);
void ls_write_hook(u32 addr, u32 size, u32 value);
void ls_shadow_record_unreplayable(void);
void ls_note_exception_entry(void);
