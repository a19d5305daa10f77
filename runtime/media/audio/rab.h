// The rate-adaptive resampling buffer between the SPU's frames (pushed on the guest clock) and
// the audio device's callback (pulled on the device's clock): a ring read at a fractional
// position through a polyphase windowed-sinc filter, whose read step a smoothed, dead-banded,
// slew-limited PI controller steers to hold a target fill. No locking of its own: the host
// audio output serialises push and pull. Allocates only in rab_init.
#pragma once

#include <cstdint>

struct RabConfig {
    int32_t channels;     // 1 or 2
    double input_rate;    // Hz
    double output_rate;   // Hz
    int32_t taps;         // FIR length, even, at least 4
    int32_t phases;       // sub-sample positions, at least 16
    double target_ms;     // fill to hold
    double span_ms;       // ring size (at least target + 40 is kept)
    double kp;            // correction per unit of relative fill error
    double ki;            // per second
    double limit;         // largest correction, fraction of the rate
    double smoothing_ms;  // time constant of the error filter
    double slew_pct_s;    // largest change of the correction, per cent per second
    double dead_band_ms;  // fill error treated as 0
    double reserve1;      // carried, not consulted
    double reserve2;      // carried, not consulted
};

struct RabStats {
    uint64_t pushed, pulled, underruns, overflows;
    double last_fill_ms;
    double last_correction;
};

struct RabState {
    RabConfig cfg;
    int64_t half;
    float* table;  // phases x taps
    float* ring;   // capacity x channels, interleaved, full scale 1.0
    float* wrap;   // taps x channels after the table: a read across the ring's end
    int64_t capacity;
    uint64_t write_count;
    double read_pos;
    double step;
    double smoothed_err, correction, integral;
    double gain;
    int32_t started;
    float last_l, last_r;
    RabStats stats;
};

// Everything of the defaults table but the integral gain, which is left as it was.
void rab_config_defaults(RabConfig* cfg);
// 0 success; 1 null argument; 2 channels; 3 taps; 4 phases; 5 a rate not above 0;
// 6 table allocation; 7 ring allocation. Nothing is touched before the checks pass.
int rab_init(RabState* st, const RabConfig* cfg);
void rab_free(RabState* st);
double rab_fill_ms(const RabState* st);
// Interleaved s16 frames; a full ring drops its oldest frame for each new one.
int64_t rab_push(RabState* st, const int16_t* frames, int64_t count);
// Always writes count frames (silence before the first fill, held frames on underrun).
int64_t rab_pull(RabState* st, int16_t* out, int64_t count);
void rab_get_stats(const RabState* st, RabStats* out);
