// The vsync-query HLE: the dispatcher offers it each address before the tables. Not built
// yet: runtime/stubs/psx_vsync_query_hle_stub.cpp stands in and never takes one.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Non-zero when the guest's vsync query at pc was answered here.
int psx_vsync_query_hle_try(CPUState* cpu, u32 pc);
