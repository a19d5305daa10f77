// The rate-adaptive resampling buffer (rab.h): filter table, ring, controller. Used by the host
// audio output only; it owns the table and ring it allocates in rab_init.
#include "runtime/media/audio/rab.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void rab_config_defaults(RabConfig* cfg)
{
    // Read before the table overwrites the struct, so the caller must have set ki beforehand.
    double ki = cfg->ki;
    *cfg = RabConfig{2, 48000.0, 48000.0, 32, 512, 180.0, 280.0, 0.02, ki, 0.005, 75.0, 0.75, 1.0, 12.0, 235.0};
}

// Row p holds the weights for a read position p/phases past a frame. Tap k weights the frame x
// away from that position: with 32 taps and p = 0, k = 15 gives x = 0, the frame itself.
static void s_fill_table(RabState* st)
{
    const RabConfig& c = st->cfg;
    // When the output rate is the lower one, the cutoff shrinks with the ratio to keep aliases
    // out: 48,000 to 44,100 gives about 0.845.
    const double cutoff = c.output_rate < c.input_rate ? 0.92 * c.output_rate / c.input_rate : 0.92;
    const double half = (double)st->half;
    for (int p = 0; p < c.phases; p++) {
        float* row = st->table + (size_t)p * c.taps;
        double sum = 0.0;
        for (int k = 0; k < c.taps; k++) {
            double x = k - half + 1.0 - (double)p / c.phases;
            double r = x / half;
            double window = std::fabs(r) < 1.0 ? 0.42 - 0.5 * std::cos(M_PI * (r + 1.0)) + 0.08 * std::cos(2.0 * M_PI * (r + 1.0)) : 0.0;
            double a = M_PI * x * cutoff;
            // The limit at x = 0, where the quotient would be 0/0.
            double sinc = std::fabs(x * cutoff) < 1e-9 ? 1.0 : std::sin(a) / a;
            double v = window * sinc * cutoff;
            row[k] = (float)v;
            sum += v;
        }
        // Scaling each row to a sum of 1 gives every phase the same gain for a constant input;
        // otherwise the level would ripple as the phase moves.
        if (sum > 1e-12)
            for (int k = 0; k < c.taps; k++)
                row[k] = (float)(row[k] / sum);
    }
}

int rab_init(RabState* st, const RabConfig* cfg)
{
    if (!st || !cfg)
        return 1;
    if (cfg->channels != 1 && cfg->channels != 2)
        return 2;
    if (cfg->taps < 4 || (cfg->taps & 1))
        return 3;
    if (cfg->phases < 16)
        return 4;
    // Written as a negation so that NaN is refused too.
    if (!(cfg->input_rate > 0.0) || !(cfg->output_rate > 0.0))
        return 5;
    // Overwrites the pointers without freeing them, so a state already in use must go through
    // rab_free first.
    std::memset(st, 0, sizeof *st);
    st->cfg = *cfg;
    st->half = cfg->taps / 2;
    // The table, then the scratch window of taps frames a read across the ring's end uses.
    const size_t coefficients = (size_t)cfg->phases * (size_t)cfg->taps;
    st->table = (float*)std::malloc(sizeof(float) * (coefficients + (size_t)cfg->taps * (size_t)cfg->channels));
    if (!st->table)
        return 6;
    st->wrap = st->table + coefficients;
    double span = cfg->target_ms + 40.0 > cfg->span_ms ? cfg->target_ms + 40.0 : cfg->span_ms;
    // With the defaults 180 + 40 is below 280, so the ring holds 13,440 + 32 + 2 = 13,474 frames.
    st->capacity = (int64_t)std::floor(span * cfg->input_rate / 1000.0) + cfg->taps + 2;
    st->ring = (float*)std::calloc((size_t)st->capacity * (size_t)cfg->channels, sizeof(float));
    if (!st->ring) {
        std::free(st->table);
        st->table = nullptr;
        st->wrap = nullptr;
        return 7;
    }
    s_fill_table(st);
    // The first window then begins at frame 0 rather than before it.
    st->read_pos = (double)(st->half - 1);
    st->step = cfg->input_rate / cfg->output_rate;
    return 0;
}

void rab_free(RabState* st)
{
    if (!st)
        return;
    // The scratch window lies inside this block, so it has no free of its own. Clearing the
    // pointers makes a second call harmless.
    std::free(st->table);
    std::free(st->ring);
    st->table = nullptr;
    st->wrap = nullptr;
    st->ring = nullptr;
}

double rab_fill_ms(const RabState* st)
{
    // Negative just after rab_init, when nothing is written and the read position is already half
    // - 1; reported as 0.
    double f = (double)st->write_count - st->read_pos;
    return f > 0.0 ? f * 1000.0 / st->cfg.input_rate : 0.0;
}

int64_t rab_push(RabState* st, const int16_t* frames, int64_t count)
{
    const int ch = st->cfg.channels;
    for (int64_t i = 0; i < count; i++) {
        if ((double)st->write_count - st->read_pos >= (double)(st->capacity - 1)) {
            // A whole-frame move keeps the fraction, and with it the filter phase.
            st->read_pos += 1.0;
            st->stats.overflows++;
        }
        float* slot = st->ring + (size_t)(st->write_count % (uint64_t)st->capacity) * ch;
        for (int c = 0; c < ch; c++)
            slot[c] = frames[i * ch + c] / 32768.0f;
        st->write_count++;
    }
    st->stats.pushed += (uint64_t)count;
    return count;
}

static double s_clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

static int16_t s_sample(double y, double gain)
{
    // The filter can overshoot full scale, so the clamp comes before the narrowing: 1.0 becomes
    // 32,767 instead of wrapping.
    return (int16_t)std::lrint(s_clamp(y * gain * 32768.0, -32768.0, 32767.0));
}

// Steps 1-8 of a pull: the fill, the smoothed error and the correction the read step follows.
static void s_steer(RabState* st, int64_t count)
{
    const RabConfig& c = st->cfg;
    double fill = rab_fill_ms(st);
    st->stats.last_fill_ms = fill;
    // Latched: a later underrun does not send playback back to waiting for the target fill.
    if (!st->started && fill >= c.target_ms)
        st->started = 1;
    double dt = s_clamp((double)count * 1000.0 / c.output_rate, 0.1, 100.0);
    // Relative error: with a target of 180 ms and a dead band of 1, a fill of 198 gives 0.1, and
    // 180.5 gives 0.
    double err = (fill > c.target_ms - c.dead_band_ms && fill < c.target_ms + c.dead_band_ms)
                     ? 0.0 : (fill - c.target_ms) / c.target_ms;
    st->smoothed_err += (err - st->smoothed_err) * dt / (c.smoothing_ms + dt);
    double u = c.kp * st->smoothed_err + st->integral;
    // The integral moves while the output is within the limit or the error is pulling it back;
    // frozen otherwise, it cannot wind up during saturation.
    if ((u > c.limit && st->smoothed_err < 0.0) || (u >= -c.limit && u <= c.limit) ||
        (u < -c.limit && st->smoothed_err > 0.0))
        st->integral = s_clamp(st->integral + st->smoothed_err * c.ki * dt / 1000.0, -c.limit, c.limit);
    double want = s_clamp(u, -c.limit, c.limit);
    // At 0.75 per cent a second, a 512-frame pull at 48,000 Hz (10.67 ms) may move the correction
    // by 0.00008.
    double max_move = c.slew_pct_s / 100.0 * dt / 1000.0;
    st->correction += s_clamp(want - st->correction, -max_move, max_move);
    // A positive correction, from an overfull ring, lengthens the step and so drains the ring
    // faster.
    st->step = (1.0 + st->correction) * c.input_rate / c.output_rate;
    st->stats.last_correction = st->correction;
}

// The taps frames from ring slot base on, contiguous: the ring itself, or, where they wrap
// past its end, a copy in the state's scratch window.
static const float* s_window(RabState* st, int64_t base)
{
    const int ch = st->cfg.channels;
    const int64_t taps = st->cfg.taps;
    if (base + taps <= st->capacity)
        return st->ring + (size_t)base * ch;
    // With a capacity of 13,474 and base 13,460, 14 frames come from the end and 18 from the
    // start. The next wrapped read overwrites this copy.
    const int64_t first = st->capacity - base;
    std::memcpy(st->wrap, st->ring + (size_t)base * ch, sizeof(float) * (size_t)(first * ch));
    std::memcpy(st->wrap + first * ch, st->ring, sizeof(float) * (size_t)((taps - first) * ch));
    return st->wrap;
}

// One output frame: the phase's row against the taps frames, four taps a step with each
// coefficient beside both channels' samples (SSE2, which every x86-64 has); taps is even.
static void s_fir_stereo(const float* row, const float* s, int taps, float* out)
{
#if defined(__SSE2__)
    __m128 even = _mm_setzero_ps(), odd = _mm_setzero_ps();
    int k = 0;
    for (; k + 4 <= taps; k += 4) {
        const __m128 c = _mm_loadu_ps(row + k);
        // The unpack turns c0 c1 into c0 c0 c1 c1, matching left, right, left, right in the
        // samples.
        even = _mm_add_ps(even, _mm_mul_ps(_mm_unpacklo_ps(c, c), _mm_loadu_ps(s + 2 * k)));
        odd = _mm_add_ps(odd, _mm_mul_ps(_mm_unpackhi_ps(c, c), _mm_loadu_ps(s + 2 * k + 4)));
    }
    if (k < taps) { // two taps left
        const __m128 c = _mm_setr_ps(row[k], row[k], row[k + 1], row[k + 1]);
        even = _mm_add_ps(even, _mm_mul_ps(c, _mm_loadu_ps(s + 2 * k)));
    }
    float a[4];
    _mm_storeu_ps(a, _mm_add_ps(even, odd)); // left, right of even and odd frames
    out[0] = a[0] + a[2];
    out[1] = a[1] + a[3];
#else
    float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;
    for (int k = 0; k < taps; k += 2) {
        l0 += row[k] * s[2 * k];
        r0 += row[k] * s[2 * k + 1];
        l1 += row[k + 1] * s[2 * k + 2];
        r1 += row[k + 1] * s[2 * k + 3];
    }
    out[0] = l0 + l1;
    out[1] = r0 + r1;
#endif
}

static float s_fir_mono(const float* row, const float* s, int taps)
{
    // The pairwise step reads row[k + 1], so it relies on the even taps that rab_init enforces.
    float a = 0.0f, b = 0.0f;
    for (int k = 0; k < taps; k += 2) {
        a += row[k] * s[k];
        b += row[k + 1] * s[k + 1];
    }
    return a + b;
}

int64_t rab_pull(RabState* st, int16_t* out, int64_t count)
{
    // Steering runs once per call, so the read step is constant across the block.
    s_steer(st, count);
    const RabConfig& c = st->cfg;
    const int ch = c.channels;
    // Gain change per frame for a 3 ms fade: 144 frames at 48,000 Hz.
    const double g = 1.0 / (c.output_rate * 0.003);
    const int64_t cap = st->capacity;
    for (int64_t i = 0; i < count; i++) {
        // The read position never goes below half - 1, so truncation is the floor.
        const int64_t f = (int64_t)st->read_pos;
        // The window spans frames f - half + 1 to f + half; the newest must have been pushed and
        // the oldest must not precede frame 0.
        if (st->started && f + st->half < (int64_t)st->write_count && f - st->half >= -1) {
            // A fraction of 0.25 with 512 phases picks row 128.
            int phase = (int)(c.phases * (st->read_pos - (double)f));
            if (phase > c.phases - 1)
                phase = c.phases - 1;
            const float* row = st->table + (size_t)phase * c.taps;
            const int64_t base = (f - st->half + 1) % cap;
            const float* s = s_window(st, base);
            float acc[2];
            if (ch == 2)
                s_fir_stereo(row, s, c.taps, acc);
            else
                acc[0] = s_fir_mono(row, s, c.taps), acc[1] = 0.0f;
            st->last_l = acc[0];
            st->last_r = acc[1];
            st->read_pos += st->step;
            st->gain = st->gain + g < 1.0 ? st->gain + g : 1.0;
        } else {
            // Counted per output frame, not per call. The read position stays put, so playback
            // resumes where it stopped.
            if (st->started)
                st->stats.underruns++;
            // Fading the held frame out, and back in on recovery, avoids a click at either edge of
            // the gap.
            st->gain = st->gain - g > 0.0 ? st->gain - g : 0.0;
        }
        out[i * ch] = s_sample(st->last_l, st->gain);
        if (ch == 2)
            out[i * ch + 1] = s_sample(st->last_r, st->gain);
    }
    st->stats.pulled += (uint64_t)count;
    return count;
}

// The fill and correction copied here date from the latest pull.
void rab_get_stats(const RabState* st, RabStats* out) { *out = st->stats; }
