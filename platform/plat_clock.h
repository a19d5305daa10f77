// Host monotonic clock and sleeps: the only place the runtime reaches the OS timer.
#pragma once

#include <cstdint>

// Nanoseconds on the monotonic clock since an arbitrary fixed point.
uint64_t plat_mono_ns(void);
// Seconds since the Unix epoch on the wall clock (signal-safe; diagnostics stamp with it).
int64_t plat_wall_seconds(void);
// Milliseconds since the Unix epoch on the wall clock (CLOCK_REALTIME); 0 when it cannot be read.
uint64_t plat_wall_ms(void);
// Microseconds since the Unix epoch on the wall clock; 0 when it cannot be read.
uint64_t plat_wall_us(void);
// Sleeps at least ns nanoseconds (restarted on signals).
void plat_sleep_ns(uint64_t ns);
