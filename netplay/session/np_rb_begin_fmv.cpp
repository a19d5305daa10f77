// The movie steps of a leader's begin: no episode is begun inside the lockstep window or into
// movie media unless a media key frame can carry it; a post-movie heal becomes an apply-only
// episode (the key frame loaded, nothing replayed), and one that keeps coming back at the same
// fork gives the platform up as non-deterministic; the begun episode loads a key frame when the
// movie code wants one. A chain's next span is never refused here: its load is the live tip.
#include "netplay/session/np_rb_episode.h"

#include "netplay/session/np_rb_chain.h"
#include "netplay/session/np_rb_fmv.h"

#include <cstdio>

namespace {

constexpr u32 k_heal_loop_max = 3;
constexpr u32 k_heal_storm_cooldown = 600;
constexpr u32 k_media_settle = 24;

struct MovieBeginLogs {
    u32 lockstep_sim = u32(-1), range_sim = u32(-1);
};
MovieBeginLogs s_logs;

bool once(u32& latch, u32 value)
{
    if (latch == value)
        return false;
    latch = value;
    return true;
}

// The last tick of the recorded media range with its settle tail (0: no range), for the lines.
u32 media_settle_until(void)
{
    if (!g_fmv_media_hi && !g_fmv_media_end_sim)
        return 0;
    u32 settle = g_fmv_settle_until;
    if (g_fmv_media_hi && g_fmv_media_hi + k_media_settle > settle)
        settle = g_fmv_media_hi + k_media_settle;
    if (g_fmv_media_end_sim && g_fmv_media_end_sim + k_media_settle > settle)
        settle = g_fmv_media_end_sim + k_media_settle;
    return settle;
}

// A media key frame can carry an episode through the lockstep window.
bool key_frame_rescues(void)
{
    return rb_media_kf_enabled() &&
           (g_media_kf_episode || g_post_fmv_heal_requested || g_post_fmv_heal_kf || g_fmv_platform_nondet);
}

} // namespace

int begin_movie_refused(u32 m, u32 sim)
{
    if (!g_ownership_chain && rb_in_fmv_lockstep_window() && !key_frame_rescues()) {
        if (once(s_logs.lockstep_sim, sim))
            std::fprintf(stderr,
                         "corvane: rb begin REFUSED mismatch=%u — FMV lockstep (no tip episode; admit waits for "
                         "wire)%s\n",
                         m, g_fmv_desync_unmatched ? " [DESYNC hold]" : "");
        return 1;
    }
    if (rb_media_kf_enabled() || !rb_fmv_tick_unsafe_for_episode(m))
        return 0;
    if (once(s_logs.range_sim, sim))
        std::fprintf(stderr,
                     "corvane: rb begin REFUSED mismatch=%u — FMV media-range (lo=%u hi=%u settle_until=%u; no "
                     "episode into media)\n",
                     m, g_fmv_media_lo, g_fmv_media_hi, media_settle_until());
    return 1;
}

int begin_movie_span_refused(u32 m, u32 load)
{
    if (!rb_fmv_tick_unsafe_for_episode(load) && !rb_fmv_tick_unsafe_for_episode(m))
        return 0;
    if (!rb_media_kf_enabled()) {
        std::fprintf(stderr,
                     "corvane: rb begin REFUSED mismatch=%u load=%u — FMV media-range load (lo=%u hi=%u "
                     "settle_until=%u)\n",
                     m, load, g_fmv_media_lo, g_fmv_media_hi, media_settle_until());
        return 1;
    }
    if (rbe_snap_ring_has(g_snaps, load))
        return 0;
    std::fprintf(stderr, "corvane: rb begin REFUSED mismatch=%u load=%u — MEDIA-KF needs snap at load\n", m, load);
    return 1;
}

int begin_post_movie_heal(u32 m, u32 load, u32 sim, u32* target)
{
    if (!g_post_fmv_heal_requested || !rb_post_fmv_heal_eligible())
        return 0;
    if (m && m == g_post_fmv_heal_loop_fork) {
        if (++g_post_fmv_heal_loop_count > k_heal_loop_max) {
            std::fprintf(stderr,
                         "corvane: rb DESYNC — post-FMV heal loop storm fork=%u (%u×) — tip+1 platform nondet; §114 "
                         "keep-live KF stream, cooldown %u ticks\n",
                         m, g_post_fmv_heal_loop_count, k_heal_storm_cooldown);
            g_post_fmv_heal_requested = g_post_fmv_heal_kf = 0;
            rb_post_fmv_platform_nondet_enter(load, m, sim, "heal loop storm");
            arm_rewind_cooldown_ticks(sim, k_heal_storm_cooldown, "DESYNC post-FMV heal loop storm");
            return -1;
        }
    } else {
        g_post_fmv_heal_loop_fork = m;
        g_post_fmv_heal_loop_count = 1;
    }
    if (*target == load)
        std::fprintf(stderr, "corvane: rb begin post-FMV heal KF apply-only load=%u mismatch=%u loop=%u\n", load, m,
                     g_post_fmv_heal_loop_count);
    else
        std::fprintf(stderr,
                     "corvane: rb begin post-FMV heal KF CAP target %u→%u (apply-only; mismatch=%u load=%u loop=%u)\n",
                     *target, load, m, load, g_post_fmv_heal_loop_count);
    g_post_fmv_heal_kf = 1;
    g_post_fmv_heal_fork_tick = m;
    g_post_fmv_heal_requested = 0;
    g_ownership_chain = 0;
    g_ownership_chain_frontier = 0;
    ownership_chain_forget();
    g_peer_ahead_light_episode = 0;
    *target = load;
    return 1;
}

void begin_media_kf_decide(u32 m, u32 load, int heal_set)
{
    const bool heal = heal_set || (rb_post_fmv_heal_eligible() && !rb_fmv_tick_unsafe_for_episode(load) &&
                                   !rb_fmv_tick_unsafe_for_episode(m));
    const bool wanted = heal || rb_want_heal_kf(m, load);
    g_post_fmv_heal_kf = heal ? 1 : 0;
    if (!wanted)
        return;
    g_media_kf_episode = 1;
    g_media_kf_ready = g_media_kf_host_armed = g_media_kf_sending = 0;
}

void np_rb_begin_fmv_reset(void) { s_logs = MovieBeginLogs{}; }
