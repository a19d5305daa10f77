// An episode's movie rules as it begins. Without media key frames no episode may load into
// movie media or its settle tail (the machines' movie state differs and a rewind cannot replay
// it); with them an episode through media loads one machine's snapshot everywhere, so it is
// marked a media key frame episode: the leader says so in bit 2 of its begin, the follower then
// may take a load it holds no snapshot of or one past its settled frontier, since the key frame
// brings the state. A post-movie heal turns an episode into an apply-only one (load the key
// frame, replay nothing); the same fork healed more than three times is taken as platform
// nondeterminism instead.
#include "netplay/session/np_rb_fmv.h"

#include "netplay/session/np_rb_chain.h"
#include "netplay/session/np_rb_episode.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"

#include <cstdio>

namespace {

constexpr u32 k_heal_loops = 3;
constexpr u32 k_storm_cooldown = 600;
constexpr u32 k_heal_follow_depth = 4;
constexpr u8 k_flag_media_kf = 4;

struct MediaBeginLogs {
    u32 lockstep_sim = u32(-1), media_sim = u32(-1), span_sim = u32(-1);
};
MediaBeginLogs s_logs;

bool once(u32& latch, u32 value)
{
    if (latch == value)
        return false;
    latch = value;
    return true;
}

const char* desync_tag(void) { return g_fmv_desync_unmatched ? " [DESYNC hold]" : ""; }

int span_unsafe(u32 mismatch, u32 load)
{
    return rb_fmv_tick_unsafe_for_episode(load) || rb_fmv_tick_unsafe_for_episode(mismatch);
}

bool in_media_range(u32 tick)
{
    const u32 end = rb_fmv_media_settle_end();
    return end && g_fmv_media_lo <= tick && tick <= end;
}

void mark_media_kf_episode(void)
{
    g_media_kf_episode = 1;
    g_media_kf_ready = g_media_kf_host_armed = g_media_kf_sending = 0;
}

} // namespace

int rb_begin_movie_refused(u32 m, u32 sim)
{
    const int kf = rb_media_kf_enabled();
    if (!g_ownership_chain && rb_in_fmv_lockstep_window() &&
        !(kf && (g_media_kf_episode || g_post_fmv_heal_requested || g_post_fmv_heal_kf || g_fmv_platform_nondet))) {
        if (once(s_logs.lockstep_sim, sim))
            std::fprintf(stderr,
                         "corvane: rb begin REFUSED mismatch=%u — FMV lockstep (no tip episode; admit waits for "
                         "wire)%s\n",
                         m, desync_tag());
        return 1;
    }
    const bool media = rb_fmv_media_active() || g_fmv_desync_unmatched || in_media_range(m);
    if (!media || kf)
        return 0;
    if (once(s_logs.media_sim, sim))
        std::fprintf(stderr,
                     "corvane: rb begin REFUSED mismatch=%u — FMV media-range (lo=%u hi=%u settle_until=%u; no "
                     "episode into media)\n",
                     m, g_fmv_media_lo, g_fmv_media_hi, rb_fmv_media_settle_end());
    return 1;
}

int rb_begin_span_refused(u32 m, u32 load, u32 sim)
{
    if (!span_unsafe(m, load))
        return 0;
    if (!rb_media_kf_enabled()) {
        if (once(s_logs.span_sim, sim))
            std::fprintf(stderr,
                         "corvane: rb begin REFUSED mismatch=%u load=%u — FMV media-range load (lo=%u hi=%u "
                         "settle_until=%u)\n",
                         m, load, g_fmv_media_lo, g_fmv_media_hi, rb_fmv_media_settle_end());
        return 1;
    }
    if (rbe_snap_ring_has(g_snaps, load))
        return 0;
    if (once(s_logs.span_sim, sim))
        std::fprintf(stderr, "corvane: rb begin REFUSED mismatch=%u load=%u — MEDIA-KF needs snap at load\n", m,
                     load);
    return 1;
}

int rb_begin_post_fmv_heal(u32 m, u32 load, u32* target)
{
    if (!g_post_fmv_heal_requested || !rb_post_fmv_heal_eligible())
        return 0;
    if (m && m == g_post_fmv_heal_loop_fork) {
        if (++g_post_fmv_heal_loop_count > k_heal_loops) {
            std::fprintf(stderr,
                         "corvane: rb DESYNC — post-FMV heal loop storm fork=%u (%u×) — tip+1 platform nondet; §114 "
                         "keep-live KF stream, cooldown %u ticks\n",
                         m, g_post_fmv_heal_loop_count, k_storm_cooldown);
            g_post_fmv_heal_requested = g_post_fmv_heal_kf = 0;
            SkntSession* s = rb_session();
            const u32 live = s ? sknt_session_sim_tick(s) : m;
            rb_post_fmv_platform_nondet_enter(load, m, live, "heal loop storm");
            arm_rewind_cooldown_ticks(live, k_storm_cooldown, "DESYNC post-FMV heal loop storm");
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

void rb_begin_mark_media_kf(u32 m, u32 load, int heal_set)
{
    const int heal = heal_set || (rb_post_fmv_heal_eligible() && !span_unsafe(m, load));
    if (heal || rb_want_heal_kf(m, load))
        mark_media_kf_episode();
    g_post_fmv_heal_kf = heal ? 1 : 0;
}

int rb_follow_media_kf_wanted(u32 m, u32 load, u8 f)
{
    return (f & k_flag_media_kf) || rb_want_heal_kf(m, load);
}

int rb_follow_movie_refused(u32 e, u32 m, u32 load, u8 f)
{
    rb_in_fmv_defer_rewind_window();
    const int want = rb_follow_media_kf_wanted(m, load, f);
    const int kf = rb_media_kf_enabled();
    if (rb_in_fmv_lockstep_window() && !(kf && want)) {
        std::fprintf(stderr, "corvane: rb follow REFUSED epoch=%u load=%u — FMV lockstep%s\n", e, load, desync_tag());
        return 1;
    }
    // Without key frames only the leader's request can want one.
    if (want && !kf) {
        std::fprintf(stderr, "corvane: rb follow REFUSED epoch=%u — MEDIA-KF disabled but peer requested media episode\n",
                     e);
        return 1;
    }
    return 0;
}

int rb_follow_media_past_frontier_ok(u32 m, u32 load, u8 f)
{
    return rb_media_kf_enabled() && ((f & k_flag_media_kf) || span_unsafe(m, load));
}

void rb_follow_mark_media_kf(u32 m, u32 load, u32 target, u8 f, int wanted)
{
    g_post_fmv_heal_kf = 0;
    if (!rb_media_kf_enabled() || !wanted)
        return;
    mark_media_kf_episode();
    if (!(f & k_flag_media_kf))
        return;
    // An apply-only heal the leader began: its target lies at most 4 ticks past its load.
    if (load <= target && target <= load + k_heal_follow_depth && load < m && rb_post_fmv_heal_eligible()) {
        g_post_fmv_heal_kf = 1;
        g_post_fmv_heal_fork_tick = m;
    }
}

void np_rb_fmv_begin_reset(void) { s_logs = MediaBeginLogs{}; }
