// What the rollback driver does not build yet, as the frame commits, the scheduler binding and
// the host call it: the CPU record whose digest is presented; whether a replay is running;
// whether a peer's frame digest at a tick is an accepted platform fork; whether a load is
// pending; whether the baseline fork cap holds.
// runtime/stubs/netplay_rb_resim_stub.cpp answers them (the bound CPU, nothing else).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

CPUState* psx_netplay_rb_cpu_for_present_digest(CPUState* bound);
int psx_netplay_rb_resimulating(void);
int psx_netplay_rb_platform_fork_accepted(u32 tick, u32 local, u32 peer);
int psx_netplay_rb_pending_load(void);
int psx_netplay_rb_fork_cap_active(void);
