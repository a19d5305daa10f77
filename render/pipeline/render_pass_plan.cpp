// The numbers behind pass planning, for the OpenGL side: which phases of a plan window get a
// pass (the upcoming presents that fall inside it, thinned to what the budget affords), the
// time budget, the pass cost model with its periodic re-measure, smoothing, and the choice
// of pass images and generations for a present. Pure functions of their arguments.
#include <cmath>

#include "render/pipeline/render_pass.h"

// Turns upcoming present times into pass phases and later picks the images to show for a present.
// Phases are fractions of the plan window stored as 16-bit fixed point, where 65536 is the whole
// window, and the select functions read them in the same unit. The cost functions keep their state
// in the caller's RenderPassCost: samples build an estimate, and counted plans eventually discard
// it for a new measurement.
u32 render_pass_plan_phases(const RenderPassPlanInput* in, s32* alphas, u32* wanted)
{
    if (wanted)
        *wanted = 0;
    // Written as !(x > 0) so that NaN is refused along with zero and negative values.
    if (!in || !alphas || !wanted || in->most == 0 || !(in->window_length > 0) || !(in->event_period > 0) ||
        std::isinf(in->window_length) || std::isinf(in->event_period) || !std::isfinite(in->next_event) ||
        !std::isfinite(in->window_start))
        return 0;
    const double start = in->window_start, length = in->window_length, period = in->event_period;
    double event = in->next_event;
    // Moves to the first event strictly after the window start. With start 10, event 3 and period
    // 4, floor(7 / 4) + 1 is 2, giving 11.
    if (event <= start)
        event += (std::floor((start - event) / period) + 1) * period;
    if (!(event < start + length))
        return 0;
    double phases[64];
    u32 n = 0;
    while (event < start + length && n < 64) {
        const double phase = (event - start) / length;
        if (phase >= 1)
            break;
        // Events in the first 1/64 of the window get no pass and do not count as wanted.
        if (phase >= 1.0 / 64)
            phases[n++] = phase;
        event += period;
    }
    if (!n)
        return 0;
    *wanted = n;
    u32 k = n < in->most ? n : in->most;
    if (k > 16)
        k = 16;
    // A negative budget means no time limit. Otherwise budget 5 at cost 2 affords two passes, and
    // an unknown cost of 0 allows a single pass if there is any budget, which lets a first
    // measurement happen.
    if (!(in->budget < 0)) {
        double affordable = in->cost > 0 ? std::floor(in->budget / in->cost) : (in->budget > 0 ? 1 : 0);
        if (!(affordable > 0))
            affordable = 0;
        if (affordable < k)
            k = u32(affordable);
    }
    if (!k)
        return 0;
    auto alpha_of = [](double phase) {
        // Rounds to the nearest step and keeps the result within 1 to 65535, so a phase never
        // lands on either end of the window.
        double a = std::floor(phase * 65536.0 + 0.5);
        return s32(a < 1 ? 1 : a > 65535 ? 65535 : a);
    };
    if (k == n) {
        for (u32 i = 0; i < n; i++)
            alphas[i] = alpha_of(phases[i]);
        return n;
    }
    u32 written = 0;
    s64 prev = -1;
    for (u32 i = 0; i < k; i++) {
        // Takes the middle of each of k equal shares, which spreads the kept phases evenly: n 5
        // and k 2 give 1.25 and 3.75, so indices 1 and 3.
        s64 index = s64(std::floor((i + 0.5) * double(n) / double(k)));
        if (index > s64(n) - 1)
            index = s64(n) - 1;
        if (index == prev)
            continue;
        prev = index;
        alphas[written++] = alpha_of(phases[index]);
    }
    return written;
}

double render_pass_budget(double idle, double prior_pass, double window, double fraction)
{
    if (!(window > 0) || !(fraction > 0))
        return 0;
    // Idle 3 and prior 2 at fraction 0.5 give 2.5. fmax turns a negative or NaN input into 0.
    const double b = (std::fmax(prior_pass, 0) + std::fmax(idle, 0)) * std::fmin(fraction, 1);
    return b < window ? b : window;
}

void render_pass_cost_add(RenderPassCost* c, double ticks, int allocated)
{
    if (!c || std::isnan(ticks) || ticks < 0)
        return;
    // Passes over up to eight flagged samples in a row; the ninth is accepted, so the estimate
    // cannot be starved forever.
    if (allocated && c->skipped < 8) {
        c->skipped++;
        return;
    }
    c->skipped = 0;
    c->plans = 0;
    if (c->sample_count >= 3) {
        c->estimate = c->estimate != 0 ? 0.25 * ticks + 0.75 * c->estimate : ticks;
        return;
    }
    c->samples[c->sample_count++] = ticks;
    if (c->sample_count < 3)
        return;
    const double a = c->samples[0], b = c->samples[1], d = c->samples[2];
    // The median of the three, so one outlier does not set the estimate: 5, 9 and 6 give 6.
    c->estimate = std::fmax(std::fmin(a, b), std::fmin(std::fmax(a, b), d));
    // A baseline exists only after a re-measure. A drop to 75 percent or less restores the default
    // interval; otherwise it backs off through 60, 120, 240 and 480 to 960 plans.
    if (c->baseline > 0) {
        if (c->estimate <= 0.75 * c->baseline)
            c->interval = 0;
        else if (c->interval == 0)
            c->interval = 60;
        else
            c->interval = 2 * (c->interval < 480 ? c->interval : 480);
        c->baseline = 0;
    }
}

double render_pass_cost_estimate(const RenderPassCost* c) { return c && c->sample_count >= 3 ? c->estimate : 0; }

// Counts plans since the last accepted sample, as render_pass_cost_add resets the count. At the
// limit, 30 by default, it drops the samples, so the estimate reads 0 until three new ones arrive.
int render_pass_cost_note_plan(RenderPassCost* c)
{
    if (!c || c->sample_count < 3)
        return 0;
    c->plans++;
    if (c->plans < (c->interval ? c->interval : 30))
        return 0;
    c->baseline = c->estimate;
    c->sample_count = 0;
    c->plans = 0;
    return 1;
}

double render_pass_ema(double avg, double sample)
{
    if (std::isnan(sample) || sample < 0)
        return avg;
    return avg > 0 ? 0.75 * avg + 0.25 * sample : sample;
}

// Expects alphas in ascending order. For 16384 and 49152 with p 0.5, q is 32768, so images 0 and 1
// are blended at 0.5. Positions before the first or after the last use that single image.
int render_pass_select(const u32* alphas, u32 count, double p, u32* lo, u32* hi, float* fraction)
{
    if (!alphas || !count)
        return 0;
    const double q = p * 65536.0;
    *fraction = 0;
    if (q <= double(alphas[0])) {
        *lo = *hi = 0;
        return 1;
    }
    for (u32 i = 1; i < count; i++) {
        if (double(alphas[i]) <= q)
            continue;
        const double prev = alphas[i - 1], next = alphas[i];
        const double f = next == prev ? 0 : (q - prev) / (next - prev);
        // Within 1/256 of an image, that image is used alone.
        if (f <= 1.0 / 256) {
            *lo = *hi = i - 1;
        } else if (f >= 255.0 / 256) {
            *lo = *hi = i;
        } else {
            *lo = i - 1;
            *hi = i;
            *fraction = float(f);
        }
        return 1;
    }
    *lo = *hi = count - 1;
    return 1;
}

int render_pass_gen_select(const u32* alphas, u32 count, double p, u32* lo, u32* hi, float* fraction)
{
    // Refuses positions more than four windows along, and NaN as well.
    if (!(p <= 4))
        return 0;
    return render_pass_select(alphas, count, p, lo, hi, fraction);
}

int render_pass_gen_select_mode(const u32* alphas, u32 count, double p, int hold, u32* lo, u32* hi, float* fraction)
{
    const int r = render_pass_gen_select(alphas, count, p, lo, hi, fraction);
    if (r && hold) {
        *hi = *lo;
        *fraction = 0;
    }
    return r;
}

int render_pass_generation_oldest(u32 mask, const u64* stamps, u32 count)
{
    int best = -1;
    for (u32 i = 0; i < count && i < 32; i++)
        if ((mask >> i) & 1u)
            if (best < 0 || stamps[i] < stamps[best])
                best = int(i);
    return best;
}

// Prefers a free slot, then the oldest occupied one, but never the current one; with a single slot
// that is current the result is -1.
int render_pass_generation_write(u32 current, u32 occupied, const u64* stamps, u32 count)
{
    if (!count)
        return -1;
    const u32 n = count < 32 ? count : 32;
    for (u32 i = 0; i < n; i++)
        if (i != current && !((occupied >> i) & 1u))
            return int(i);
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    u32 all = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    if (current < 32)
        all &= ~(1u << current);
    return render_pass_generation_oldest(all, stamps, n);
}

int render_pass_gen_flip_matches(int flip, int x0, int y0, int w0, int h0, int depth0, int x1, int y1, int w1, int h1,
                                 int depth1)
{
    if (w0 != w1 || h0 != h1 || depth0 != depth1)
        return 0;
    const bool same_origin = x0 == x1 && y0 == y1;
    // With flip set the two areas must start at different places, without it at the same place.
    return flip ? !same_origin : same_origin;
}

int render_pass_stereo_pair_fresh(u64 pair_cycle, u64 current_cycle, u32 frame_cycles)
{
    // The first test keeps the unsigned subtraction from wrapping when the pair lies in the
    // future.
    return current_cycle >= pair_cycle && current_cycle - pair_cycle <= 24ull * frame_cycles;
}
