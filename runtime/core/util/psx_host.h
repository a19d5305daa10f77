// Host services the runtime uses everywhere: a monotonic millisecond clock, the performance
// counter, sleeps with sub-millisecond resolution (frame pacing, polling loops) and
// cooperative fibers for guest threads. Thin wrappers over platform/.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void* psx_fiber;
typedef void (*psx_fiber_entry)(void* param);

uint64_t psx_host_mono_ms(void);
// The performance counter: monotonic clock ticks and their number per second (frame pacing
// and the present schedule count in these).
uint64_t psx_host_perf_counter(void);
uint64_t psx_host_perf_frequency(void);
void psx_host_sleep_micros(uint32_t micros);
void psx_host_sleep_ms(uint32_t ms);

psx_fiber psx_fiber_convert_thread(void);
psx_fiber psx_fiber_current(void);
psx_fiber psx_fiber_create(size_t stack_bytes, psx_fiber_entry entry, void* param);
void psx_fiber_switch(psx_fiber fiber);
void psx_fiber_destroy(psx_fiber fiber);
