// The vsync-query HLE: the dispatcher offers it each address before the tables. Not built
// yet: runtime/stubs/psx_vsync_query_hle_stub.cpp stands in and never takes one.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Non-zero when the guest's vsync query at pc was answered here.
// Start-up's event-horizon sites of the vsync query (guest instruction addresses).
void psx_vsync_query_hle_add_event_horizon_site(u32 addr);
void psx_vsync_query_hle_add_extra_event_horizon_site(u32 addr);
int psx_vsync_query_hle_try(CPUState* cpu, u32 pc);
