// Host monotonic clock and sleeps: the only place the runtime reaches the OS timer.
#pragma once

#include <cstdint>

// Nanoseconds on the monotonic clock since an arbitrary fixed point.
uint64_t plat_mono_ns(void);
// Sleeps at least ns nanoseconds (restarted on signals).
void plat_sleep_ns(uint64_t ns);
