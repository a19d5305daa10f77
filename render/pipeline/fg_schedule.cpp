// Frame generation's plan, cadence and controllers (breaker, cost model, ceiling, pace
// monitor): small numeric rules on caller-owned records. The render thread calls them once
// per real frame and per tick; allocation-free and constant-time.
#include "render/pipeline/fg_schedule.h"

#include <cmath>

namespace {

// Turns a real-frame period and a refresh rate into a number of generated frames and their timing,
// with four controllers that work independently of each other. fg_plan_hz builds its rate on
// fg_slots, and fg_plan rounds that rate times the period back to the slot count. The breaker,
// cost model and ceiling need their init call first; a zeroed pace monitor starts itself on its
// first valid note.
constexpr double k_never = -1e30;
constexpr double k_whole = 0.985; // a share of a refresh that still counts as whole

} // namespace

int fg_slots(double period, double refresh_hz)
{
    if (!(period > 0) || !(refresh_hz > 0))
        return 0;
    // One refresh as a share of the period. At 60 Hz a period of 1/59.5 s gives 0.992, so one
    // slot; 1/59 s gives 0.983, just short, so two.
    const double x = 1.0 / (period * refresh_hz);
    for (int k = 1; k < 64; k++)
        if (k * x >= k_whole)
            return k;
    return 64;
}

double fg_plan_hz(double period, double refresh_hz)
{
    if (!(period > 0) || !(refresh_hz > 0))
        return refresh_hz;
    // A whole multiple of the real rate: 24 frames a second at 60 Hz take 3 slots, so 72 Hz.
    return fg_slots(period, refresh_hz) / period;
}

int fg_plan(double period, double plan_hz, double real_cost, double gen_cost, double share, int ceiling)
{
    if (plan_hz <= 0 || period <= 0 || ceiling < 1)
        return 0;
    const int slots = int(std::floor(plan_hz * period + 0.5));
    if (slots <= 1)
        return 0;
    const double frame = period * share;
    const double avail = frame - (real_cost > 0 ? real_cost : 0);
    if (avail <= 0)
        return 0;
    if (gen_cost <= 0)
        return avail >= frame / 3 ? 1 : 0;
    // With a 40 ms period, 100 Hz, share 0.75, real cost 10 ms and generated cost 8 ms, 20 ms
    // remain and n is 2, under the 3 spare slots.
    const double n = std::floor(avail / gen_cost);
    const int cap = slots - 1 < ceiling ? slots - 1 : ceiling;
    if (n <= 0)
        return 0;
    return n < cap ? int(n) : cap;
}

double fg_step_s(double period, double refresh_hz, int n)
{
    if (refresh_hz > 0)
        return 1.0 / refresh_hz;
    if (n >= 1 && period > 0)
        return period / (n + 1);
    return period > 0 ? period : 0;
}

uint64_t fg_next_due(uint64_t due_ns, uint64_t now_ns, uint64_t step_ns)
{
    // Testing due against now first keeps the unsigned subtraction from wrapping. With step 16 and
    // due 100, now 105 gives 116, but 108 is half a step late and gives 124.
    if (due_ns != 0 && due_ns <= now_ns && now_ns - due_ns < step_ns / 2)
        return due_ns + step_ns;
    return now_ns + step_ns;
}

double fg_clock_phase(uint64_t elapsed_ns, uint64_t step_ns, uint64_t period_ns)
{
    if (period_ns == 0)
        return 0;
    const double x = (double(elapsed_ns) + double(step_ns)) / double(period_ns);
    return x < k_whole ? x : 0;
}

void fg_breaker_init(FgBreaker* b, double base, double max, double window)
{
    *b = FgBreaker{};
    b->base = base;
    b->max = max;
    b->window = window;
    b->blocked_until = k_never;
    b->block_end = k_never;
}

double fg_breaker_trip(FgBreaker* b, double now, const char* reason)
{
    b->trips++;
    b->reason = reason;
    // A trip during a block is counted and its reason kept, but it neither lengthens the block nor
    // doubles the backoff.
    if (b->blocked_until > now)
        return b->blocked_until;
    if (b->backoff > 0 && now - b->block_end <= b->window) {
        b->backoff *= 2;
        if (b->backoff > b->max)
            b->backoff = b->max;
    } else {
        b->backoff = b->base;
    }
    b->blocked_until = b->block_end = now + b->backoff;
    return b->backoff;
}

// Open here means that generation may run.
int fg_breaker_open(const FgBreaker* b, double now) { return now >= b->blocked_until; }

void fg_cost_init(FgCostModel* c, double backoff_base, double backoff_max)
{
    *c = FgCostModel{};
    c->probe_backoff = c->probe_backoff_base = backoff_base;
    c->probe_backoff_max = backoff_max;
    c->over_since = -1;
}

void fg_cost_cold(FgCostModel* c, int count)
{
    if (count > c->cold)
        c->cold = count;
}

void fg_cost_add(FgCostModel* c, double sample, double budget)
{
    if (!(sample > 0))
        return;
    if (c->cold >= 1) {
        c->cold--;
        c->skipped++;
        return;
    }
    c->samples++;
    if (c->probing) {
        // A probe's sample replaces the estimate outright, as smoothing would keep most of the old
        // value the probe is testing.
        c->estimate = sample;
        c->probing = 0;
        if (budget > 0 && sample > budget) {
            c->probe_backoff *= 2;
            if (c->probe_backoff > c->probe_backoff_max)
                c->probe_backoff = c->probe_backoff_max;
        } else {
            c->probe_backoff = c->probe_backoff_base;
        }
    } else if (c->estimate > 0) {
        // With estimate 2 and sample 20, the clamp gives 8 and a new estimate of 3.2 instead of
        // 5.6.
        if (c->clamp && sample > 4 * c->estimate)
            sample = 4 * c->estimate;
        c->estimate = 0.2 * sample + 0.8 * c->estimate;
    } else {
        c->estimate = sample;
    }
    if (budget <= 0 || budget >= sample)
        c->over_since = -1;
}

double fg_cost_estimate(FgCostModel* c, double now, double budget)
{
    if (c->estimate <= 0)
        return 0;
    if (c->probing) {
        if (now - c->probe_at < c->probe_backoff)
            return c->estimate;
        // An unanswered probe lapses after the backoff, and the over-budget wait starts again
        // before another one.
        c->probing = 0;
        c->over_since = now;
    }
    if (budget > 0 && c->estimate > budget) {
        if (c->over_since < 0) {
            c->over_since = now;
            return c->estimate;
        }
        if (now - c->over_since >= c->probe_backoff) {
            c->over_since = now;
            c->probing = 1;
            c->probe_at = now;
            c->probes++;
            return 0;
        }
        return c->estimate;
    }
    c->over_since = -1;
    return c->estimate;
}

void fg_ceiling_init(FgCeiling* c, int max, double step)
{
    c->ceiling = c->max = max;
    c->last_trip = k_never;
    c->step = step;
}

void fg_ceiling_trip(FgCeiling* c, int n, double now)
{
    if (n < 1)
        return;
    // Treating 1 as 2 keeps a trip from lowering the ceiling below 1.
    if (n < 3)
        n = 2;
    if (n <= c->ceiling)
        c->ceiling = n - 1;
    c->last_trip = now;
}

int fg_ceiling_get(FgCeiling* c, double now)
{
    while (c->ceiling < c->max && now - c->last_trip >= c->step) {
        c->ceiling++;
        // Moving on by whole steps makes up for a long gap between calls: after a trip at 10 with
        // step 5, a call at 21 can raise the ceiling twice.
        c->last_trip = c->last_trip < -1e29 ? now : c->last_trip + c->step;
    }
    return c->ceiling;
}

int fg_pace_note(FgPaceMonitor* p, double now, double period, double tolerance)
{
    if (period <= 0)
        return 0;
    if (!p->started) {
        p->started = 1;
        p->expected = now + period;
        return 0;
    }
    // With period 10, tolerance 2 and expected 100, a note at 101 moves expected to 110; one at
    // 113 is then late and restarts it at 123.
    if (now > p->expected + tolerance) {
        p->expected = now + period;
        return 1;
    }
    if (now < p->expected - period)
        p->expected = now + period;
    else
        p->expected += period;
    return 0;
}
