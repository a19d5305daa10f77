// Stackful coroutines for guest threads: create, switch, current, destroy.
// Each fiber runs on a stack of its own with an inaccessible guard page below it, so a
// guest thread that overruns its stack faults at once instead of corrupting memory.
#pragma once

#include <cstddef>

struct PlatFiber;
typedef void (*plat_fiber_entry)(void* param);

// The fiber standing for the calling thread (made on first call; the same one after).
PlatFiber* plat_fiber_of_thread(void);
// The fiber running on this thread, or null before plat_fiber_of_thread.
PlatFiber* plat_fiber_current(void);
// A new fiber that runs entry(param) when first switched to; null when out of memory.
// The entry must never return (it switches away for the last time instead).
PlatFiber* plat_fiber_create(size_t stack_bytes, plat_fiber_entry entry, void* param);
// Saves the running fiber and resumes f; returns when some fiber switches back.
void plat_fiber_switch(PlatFiber* f);
// Frees a fiber that is not running; null is ignored.
void plat_fiber_destroy(PlatFiber* f);
