// The calling thread's stack: the address just above its highest byte (stacks grow down
// here), for the host frame's stack-depth profile. 0 when the system cannot say.
#pragma once

#include <cstdint>

uintptr_t plat_thread_stack_top(void);
