// The copy-out of the SPU's diagnostic rings (the SPU event ring, the audio trace's event
// ring): a ring of N entries addressed by a running total, read newest-last, mapped when first
// reached so a run that records nothing never touches it.
#pragma once

#include "platform/plat_zero.h"
#include "runtime/core/cpu/cpu_state.h"

// Copies the newest min(total, max, N) entries, oldest first, into out; 0 for a null out.
template <typename T, size_t N>
u32 spu_ring_newest(T* out, u32 max, PlatZeroArray<T, N>& ring, u64 total)
{
    if (!out)
        return 0;
    u64 n = total < max ? total : max;
    n = n < N ? n : N;
    const u64 first = total - n;
    const T* entries = ring.get();
    for (u64 k = 0; k < n; k++)
        out[k] = entries[(first + k) % N];
    return (u32)n;
}
