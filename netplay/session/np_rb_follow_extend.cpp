// A leader's target extension as its follower takes it: the leader re-sends its begin with a
// later target (or the re-replay flag), and the follower moves its own episode the same way so
// that both replay and verify the same span: raised, re-replayed now, or, while holding at the
// tip, re-replayed once the hold is released.
#include "netplay/session/np_rb_tip_hold.h"

#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_verify.h"
#include "runtime/core/util/psx_host.h"

#include <cstdio>

namespace {

// Moves the target (or keeps it when same); 0 when the episode object refused the move.
bool take_target(u32 t0, u32 target, u32 m, int s, bool same)
{
    clear_post_handshake();
    if (!same)
        tip_promote_span(s, t0 + 1, target);
    if (s >= 0)
        np_rb_host_promote_from_session(s, m, nullptr);
    if (!same) {
        if (!sknt_rb_extend_target(g_rb, target))
            return false;
        if (s >= 0)
            sknt_rb_resign_slot_range(g_rb, u32(s), t0 + 1, target);
    }
    if (s >= 0)
        sknt_rb_resign_slot_range(g_rb, u32(s), m, m);
    export_local_seals();
    return true;
}

// A re-replay the extension asks for: deferred in the hold, else run now. 1 when one started.
bool follow_rereplay(u32 e, u32 t0, u32 target, u32 m, int s, u32 p, bool same)
{
    if (t0 < target && p == SKNT_RB_PHASE_TIP_HOLD) {
        if (!g_tip_hold_rereplay_pending) {
            g_tip_hold_rereplay_pending = 1;
            g_tip_hold_rereplay_from = t0;
        }
        g_tip_extend_from_tick = g_tip_hold_rereplay_from;
        if (m && (!g_tip_hold_rereplay_mismatch || g_tip_hold_rereplay_mismatch > m))
            g_tip_hold_rereplay_mismatch = m;
        std::fprintf(stderr, "corvane: rb tip-extend FOLLOW rereplay DEFER epoch=%u from=%u tip=%u slot=%d\n", e,
                     g_tip_hold_rereplay_from, target, s);
        return false;
    }
    const u32 prefer = m ? m : t0 + 1;
    const bool repairing = g_tip_extend_rereplay && sknt_rb_get_phase(g_rb) == SKNT_RB_PHASE_REPLAY;
    if (same && p == SKNT_RB_PHASE_TIP_HOLD) {
        if (repairing) {
            std::fprintf(stderr,
                         "corvane: rb tip-extend FOLLOW flush-rereplay SKIP epoch=%u prefer_plus=%u tip=%u (already "
                         "repairing)\n",
                         e, prefer, target);
            return false;
        }
        g_tip_hold_rereplay_pending = 0;
        g_tip_hold_rereplay_from = g_tip_hold_rereplay_mismatch = 0;
        g_tip_extend_from_tick = m ? m - 1 : t0;
        schedule_episode_rereplay(prefer);
        std::fprintf(stderr, "corvane: rb tip-extend FOLLOW flush-rereplay epoch=%u prefer_plus=%u tip=%u slot=%d\n", e,
                     prefer, target, s);
        return true;
    }
    // Before Replay nothing has been replayed: the replay to come covers the new span, and going
    // to Replay now would skip the sealed rows and the baseline proof (and load a tick a media
    // key frame has not brought yet).
    if (p == SKNT_RB_PHASE_BEGUN || p == SKNT_RB_PHASE_AWAIT_BASELINE)
        return false;
    if (same && p == SKNT_RB_PHASE_REPLAY && repairing && target == sknt_rb_get_target_tick(g_rb)) {
        std::fprintf(stderr,
                     "corvane: rb tip-extend FOLLOW rereplay SKIP epoch=%u prefer_plus=%u tip=%u (already repairing)\n",
                     e, prefer, target);
        return false;
    }
    g_tip_extend_from_tick = prefer ? prefer - 1 : t0;
    schedule_episode_rereplay(prefer);
    std::fprintf(stderr, "corvane: rb tip-extend FOLLOW rereplay epoch=%u %u→%u prefer_plus=%u (phase=%d)\n", e, t0,
                 target, prefer, int(p));
    return true;
}

} // namespace

int follow_target_extension(u32 e, u32 m, u32 load, u32 target, int s, u8 f)
{
    if (!sknt_rb_is_active(g_rb) || sknt_rb_get_epoch_id(g_rb) != e || sknt_rb_get_load_tick(g_rb) != load)
        return 0;
    const u32 t0 = sknt_rb_get_target_tick(g_rb), p = sknt_rb_get_phase(g_rb);
    if (!(target > t0 || ((f & 2) && target >= t0)))
        return 0;

    if (psx_netplay_rb_lockstep_no_invent()) {
        if (p != SKNT_RB_PHASE_TIP_HOLD) {
            std::fprintf(stderr, "corvane: rb tip-extend FOLLOW REFUSED epoch=%u %u→%u — FMV lockstep (keep target)\n", e,
                         t0, target);
            return 1;
        }
        std::fprintf(stderr, "corvane: rb tip-extend FOLLOW REFUSED epoch=%u %u→%u — FMV lockstep (tip-hold commit)\n",
                     e, t0, target);
        finalize_tip_hold();
        return 1;
    }
    const bool same = t0 >= target;
    bool rereplay = p == SKNT_RB_PHASE_TIP_HOLD && rb_sim_tick() > t0;

    if (!same && !sknt_rb_can_extend_target(g_rb, target)) {
        if (p == SKNT_RB_PHASE_TIP_HOLD) {
            std::fprintf(stderr, "corvane: rb tip-extend FOLLOW SPAN CAP epoch=%u %u→%u — tip-hold commit\n", e, t0,
                         target);
            if (!flush_tip_hold_deferred_rereplay())
                finalize_tip_hold();
        }
        return 1;
    }
    if (!take_target(t0, target, m, s, same))
        return 1;
    rereplay = rereplay || (f & 2);
    std::fprintf(stderr, "corvane: rb tip-extend FOLLOW epoch=%u %u→%u slot=%d rereplay=%d\n", e, t0, target, s,
                 rereplay ? 1 : 0);

    bool started = false;
    if (rereplay) {
        started = follow_rereplay(e, t0, target, m, s, p, same);
    } else if (t0 < target && p == SKNT_RB_PHASE_VERIFY) {
        tip_extend_replay_from_verify(t0, target, 1);
        return 1;
    } else if (p != SKNT_RB_PHASE_TIP_HOLD) {
        return 1;
    }
    tip_hold_raise_until(target);
    if (p != SKNT_RB_PHASE_TIP_HOLD && started) {
        const u64 now = psx_host_mono_ms();
        g_tip_hold_quiet_t0_ms = now ? now : 1;
    } else if (p == SKNT_RB_PHASE_TIP_HOLD) {
        g_tip_hold_coalesce_n++;
    }
    g_tip_hold_block_quiet = 0;
    return 1;
}
