// frame_pacer_wait (see host_frame_pacer.h). Sleeping one millisecond short of the deadline
// and spinning the rest makes the deadline exact without trusting the sleep's precision.
#include "host/host_frame_pacer.h"

#include "runtime/core/util/psx_host.h"

namespace {

constexpr u64 k_restart_periods = 12;

u64 host_counter(void*) { return psx_host_perf_counter(); }

void host_sleep_ms(void*, u32 ms) { psx_host_sleep_ms(ms); }

// period_ms / 1000 * frequency, truncated; 0 for a period that is not positive, saturated
// for one too long to count.
u64 period_ticks(double period_ms, u64 frequency)
{
    const double t = period_ms / 1000.0 * double(frequency);
    if (!(t > 0.0))
        return 0;
    return t >= 18446744073709549568.0 ? ~0ull : u64(t);
}

u64 add_saturated(u64 a, u64 b) { return a + b < a ? ~0ull : a + b; }

} // namespace

u32 frame_pacing_sleep_ms(u64 now, u64 deadline, u64 frequency, u64 cap_ticks)
{
    if (now >= deadline || frequency == 0)
        return 0;
    u64 d = deadline - now;
    if (d > cap_ticks)
        d = cap_ticks;
    const u64 ms = u64((unsigned __int128)d * 1000 / frequency); // d * 1000 may pass 64 bits
    if (ms < 2)
        return 0;
    return ms - 1 > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(ms - 1);
}

void frame_pacer_wait_on(FramePacer* state, double period_ms, const FramePacerClock* clock)
{
    const u64 f = clock->frequency;
    const u64 period = period_ticks(period_ms, f);
    const u64 now = clock->counter(clock->ctx);
    u64 restart_at = ~0ull;
    if (period <= (~0ull - state->deadline) / k_restart_periods)
        restart_at = state->deadline + k_restart_periods * period;
    if (state->deadline == 0 || now >= restart_at) {
        state->deadline = add_saturated(now, period);
        return;
    }
    if (now < state->deadline) {
        u64 c;
        while ((c = clock->counter(clock->ctx)) < state->deadline && f) {
            const u32 ms = frame_pacing_sleep_ms(c, state->deadline, f, period);
            if (!ms)
                break;
            clock->sleep_ms(clock->ctx, ms);
        }
        while (clock->counter(clock->ctx) < state->deadline) { }
    }
    state->deadline = add_saturated(state->deadline, period);
}

void frame_pacer_wait(FramePacer* state, double period_ms)
{
    const FramePacerClock clock = { host_counter, psx_host_perf_frequency(), host_sleep_ms, nullptr };
    frame_pacer_wait_on(state, period_ms, &clock);
}
