// The host frame's small state machines, kept pure so that tests drive them frame by frame:
// turbo-load detection, the automatic movie skip's hold, the fast-forward multiplier rule and
// the load-transition ring (which it owns).
#include "host/frame/host_frame.h"

#include <cstdlib>
#include <cstring>

#include "host/host_shell.h"

// Each step function advances caller-held state by one call per frame, and its result depends on
// that state and the arguments alone. Turbo detection and the movie skip share one shape: a
// trigger loads a countdown, and the countdown keeps the result at 1 through short gaps. The ring
// is the exception, since it stamps its records with the global frame count and the host clock.
int g_turbo_load_release_frames = 6;
int g_turbo_load_wall_multiplier;
u64 g_turbo_loads_frames;

namespace {
// Only "4 or more" matters to the detector, so the count can stop here instead of overflowing in
// an endless load.
constexpr int k_load_run_cap = 0x100000;
constexpr int k_movie_skip_hold = 4;

LoadTransition s_ring[LOAD_TRANSITION_RING];
u64 s_ring_total;
} // namespace

int turbo_load_step(TurboLoadState* st, int loading, int enabled, int release_frames)
{
    if (!enabled) {
        st->load_run = st->release_run = 0;
        return 0;
    }
    int turbo = 0;
    if (loading) {
        if (st->load_run < k_load_run_cap)
            st->load_run++;
        // With release_frames 6, loading frames 1 to 3 return 0 and the 4th returns 1. The six
        // frames after the load still return 1, and a load that resumes within them is turbo at
        // once.
        turbo = st->load_run >= 4 || st->release_run > 0;
        if (turbo)
            st->release_run = release_frames;
    } else {
        st->load_run = 0;
        if (st->release_run > 0) {
            st->release_run--;
            turbo = 1;
        }
    }
    return turbo;
}

int movie_skip_step(MovieSkipState* st, int decode_count, int xa, int no_xa, int no_xa_hold)
{
    if (decode_count != st->last_mdec) {
        st->last_mdec = decode_count;
        // With a hold of 4, the frame whose count changed and the next three return 1, and the
        // fourth unchanged frame returns 0.
        if (xa || no_xa)
            st->hold = (!xa && no_xa) ? no_xa_hold : k_movie_skip_hold;
    } else if (st->hold > 0) {
        st->hold--;
    }
    return st->hold > 0 && (xa || no_xa);
}

int fast_forward_multiplier_parse(const char* text)
{
    if (!text || !*text)
        return 4;
    if (!std::strcmp(text, "max") || !std::strcmp(text, "MAX") || !std::strcmp(text, "0"))
        return -1;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // The whole text must be a number, so "8" gives 8 while "8x", "1" and "17" give 4.
    if (*end || v < 2 || v > 16)
        return 4;
    return int(v);
}

// ---- Load-transition ring ------------------------------------------------------------------

void load_transition_note(int reading, int loading, int turbo, int load_run)
{
    // Before the first record the flags count as all clear.
    LoadTransition last{};
    if (s_ring_total)
        last = s_ring[(s_ring_total - 1) % LOAD_TRANSITION_RING];
    if (last.reading == u8(reading) && last.loading == u8(loading) && last.turbo == u8(turbo))
        return;
    LoadTransition& r = s_ring[s_ring_total % LOAD_TRANSITION_RING];
    r.frame = u32(s_frame_count);
    r.ticks = host_frame_ticks();
    r.load_run = u16(load_run > 0xFFFF ? 0xFFFF : load_run);
    r.reading = u8(reading);
    r.loading = u8(loading);
    r.turbo = u8(turbo);
    s_ring_total++;
}

u64 load_transition_total(void) { return s_ring_total; }

int load_transition_get(u64 seq, LoadTransition* out)
{
    // The total doubles as the next sequence number: at 600 records, 88 to 599 are held and 87 has
    // been overwritten.
    if (seq >= s_ring_total || s_ring_total - seq > LOAD_TRANSITION_RING || !out)
        return 0;
    *out = s_ring[seq % LOAD_TRANSITION_RING];
    return 1;
}

void load_transition_reset(void) { s_ring_total = 0; }
