// Host clock, sleeps and fibers over the platform layer. Sleeps cap at 1,000 s per
// call (long waits are the caller's loop); fibers are the platform's coroutines.
#include "runtime/core/util/psx_host.h"

#include <algorithm>

#include "platform/plat_clock.h"
#include "platform/plat_fiber.h"

uint64_t psx_host_mono_ms(void) { return plat_mono_ns() / 1000000ull; }

uint64_t psx_host_perf_counter(void) { return plat_mono_ns(); }

uint64_t psx_host_perf_frequency(void) { return 1000000000ull; }

void psx_host_sleep_micros(uint32_t micros)
{
    if (micros == 0)
        return;
    plat_sleep_ns(uint64_t(micros) * 1000ull);
}

void psx_host_sleep_ms(uint32_t ms)
{
    if (ms == 0)
        return;
    psx_host_sleep_micros(std::min<uint32_t>(ms, 1000000u) * 1000u);
}

// Converting a thread that already runs fibers hands back the running fiber.
psx_fiber psx_fiber_convert_thread(void)
{
    if (PlatFiber* cur = plat_fiber_current())
        return cur;
    return plat_fiber_of_thread();
}

psx_fiber psx_fiber_current(void) { return plat_fiber_current(); }

psx_fiber psx_fiber_create(size_t stack_bytes, psx_fiber_entry entry, void* param)
{
    return plat_fiber_create(stack_bytes, entry, param);
}

void psx_fiber_switch(psx_fiber fiber) { plat_fiber_switch(static_cast<PlatFiber*>(fiber)); }

void psx_fiber_destroy(psx_fiber fiber) { plat_fiber_destroy(static_cast<PlatFiber*>(fiber)); }
