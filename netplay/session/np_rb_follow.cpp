// Following a peer's episode: a begin (RB_SYNC kind 1) is taken as this machine's episode with
// the peer's epoch, load and target; two simultaneous leaders are settled by slot; begins that
// arrive while an episode runs are stashed, begins whose load tick is still ahead are joined
// once the session passes it, and begins that cannot be followed are refused (RB_SYNC kind 0
// carrying this machine's settled frontier, sent 24 times since a datagram may be lost). Also
// the progress test of the driver's waits. A later target for the running episode is taken as
// its extension (np_rb_follow_extend.cpp); a tip hold yields to a new epoch by committing.
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_fmv.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/np_rb_tip_hold.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_sched.h"
#include "runtime/core/util/psx_host.h"

#include <cstdio>
#include <cstring>

u8 g_stash_begin_valid, g_stash_begin_logged;
u32 g_stash_begin_epoch, g_stash_begin_mismatch, g_stash_begin_load, g_stash_begin_target;
s32 g_stash_begin_slot;
u8 g_stash_begin_flags;
u8 g_join_valid, g_join_flags, g_joining;
u32 g_join_epoch, g_join_mismatch, g_join_load, g_join_target;
s32 g_join_slot;
u8 g_follow_nack_pending;
u32 g_follow_nack_epoch, g_follow_nack_mismatch, g_follow_nack_load, g_follow_nack_sends;
s32 g_follow_nack_slot;
u32 g_peer_progress_tip[8];
u32 g_last_commit_epoch = u32(-1);

namespace {

constexpr u32 k_nack_sends = 24;
// The highest episode count whose successor still makes an epoch id: ids are count * 8 + slot.
constexpr u32 k_epoch_count_max = (0xFFFFFFFFu >> 3) - 1;
constexpr u32 k_nack_log_every = 32;

struct FollowLogs {
    u8 nack_valid = 0;
    u32 nack_epoch = 0, nack_load = 0, nack_repeats = 0;
    u8 win_valid = 0;
    u32 win_ours = 0, win_peer = 0, win_repeats = 0;
    u8 bad_valid = 0;
    u32 bad_epoch = 0;
    u8 stale_valid = 0;
    u32 stale_peer = 0;
};
FollowLogs s_logs;

// Per leader slot, the count of the newest of its episodes this machine followed. A begin with
// a newer count is one this machine never ran: not a zombie whatever its load.
u32 s_followed_count[8];

int local_slot(void) { return g_rb_bind.local_slot ? *g_rb_bind.local_slot : -1; }

// Where a begin is kept for later: the stash or the join record.
struct BeginRecord {
    u32 *epoch, *mismatch, *load, *target;
    s32* slot;
    u8* flags;
};
void keep_begin(const BeginRecord& r, u32 e, u32 m, u32 load, u32 target, int s, u8 f)
{
    *r.epoch = e;
    *r.mismatch = m;
    *r.load = load;
    *r.target = target;
    *r.slot = s;
    *r.flags = f;
}

// A refusal decided in the begin's own checks: always sent afresh and logged.
void refuse_now(u32 e, u32 m, u32 load, int s)
{
    g_follow_nack_pending = 1;
    g_follow_nack_epoch = e;
    g_follow_nack_mismatch = m;
    g_follow_nack_load = load;
    g_follow_nack_slot = s;
    g_follow_nack_sends = 0;
    send_follow_nack(e, int(m), load, s, 1);
    g_follow_nack_sends = 1;
}

void log_tie_break_win(u32 ours, u32 peer)
{
    if (s_logs.win_valid && s_logs.win_ours == ours && s_logs.win_peer == peer) {
        s_logs.win_repeats++;
        return;
    }
    if (s_logs.win_repeats)
        std::fprintf(stderr, "corvane: rb tie-break WIN (suppressed %u repeats)\n", s_logs.win_repeats);
    s_logs.win_valid = 1;
    s_logs.win_ours = ours;
    s_logs.win_peer = peer;
    s_logs.win_repeats = 0;
    std::fprintf(stderr, "corvane: rb tie-break WIN our epoch=%u over peer epoch=%u (slot %u beats %u) — drop\n", ours,
                 peer, ours & 7, peer & 7);
}

void log_stale_begin(u32 ours, u32 peer)
{
    if (s_logs.stale_valid && s_logs.stale_peer == peer)
        return;
    s_logs.stale_valid = 1;
    s_logs.stale_peer = peer;
    std::fprintf(stderr, "corvane: rb tie-break IGNORE peer epoch=%u (already followed here) — keep our epoch=%u\n",
                 peer, ours);
}

// The settled frontier a follower checks a load tick against; 0 when there is none to check.
int follow_frontier(u32* out)
{
    SkntHashConfirm* hc = g_rb_bind.hash_confirm;
    if (hc)
        sknt_hc_heal_stale_gap(hc);
    heal_agreed_watermark_if_aged_out();
    advance_agreed_watermark_from_hc();
    u32 f = 0;
    if (g_agreed_valid)
        f = g_agreed_through;
    else if (hc && sknt_hc_resolved_through(hc) && sknt_hc_confirm_through(hc, sknt_hc_resolved_through(hc)))
        f = sknt_hc_resolved_through(hc);
    else
        return 0;
    if (rbe_snap_ring_count(g_snaps) && f < rbe_snap_ring_oldest_tick(g_snaps))
        return 0;
    const u32 rt = sknt_rb_resolved_through(g_rb);
    *out = rt > f ? rt : f;
    return 1;
}

void unstash_seal_rows(u32 e)
{
    for (NpRbStashRows& st : g_stash_seal_rows) {
        if (!st.used)
            continue;
        st.used = 0;
        if (st.epoch != e)
            continue;
        sknt_rb_apply_peer_seal_rows(g_rb, st.epoch, st.base, st.target, st.seat, st.first_row, st.rows, st.count);
        std::fprintf(stderr, "corvane: rb seal_rows unstash epoch=%u slot=%u row_begin=%u n=%u\n", st.epoch,
                     u32(st.seat), st.first_row, u32(st.count));
    }
}

} // namespace

u32 follow_refusal_frontier(void)
{
    const u32 oldest = rbe_snap_ring_count(g_snaps) ? rbe_snap_ring_oldest_tick(g_snaps) : 0;
    if (g_agreed_valid && g_agreed_through >= oldest)
        return g_agreed_through;
    SkntHashConfirm* hc = g_rb_bound ? g_rb_bind.hash_confirm : nullptr;
    if (hc) {
        const u32 r = sknt_hc_resolved_through(hc);
        if (r >= oldest && sknt_hc_confirm_through(hc, r))
            return r;
    }
    return 0;
}

void send_follow_nack(u32 e, int m, u32 load, int s, int log)
{
    SkntSession* session = rb_session();
    if (!session)
        return;
    const u32 frontier = follow_refusal_frontier();
    sknt_session_send_rb_sync(session, e, u32(m), load, frontier, u8(s < 0 ? 0 : s), 0, 0);
    if (log)
        std::fprintf(stderr, "corvane: rb follow NACK epoch=%u load=%u frontier=%u\n", e, load, frontier);
}

void follow_refuse_nack(u32 e, int m, u32 load, u32, int s, const char* reason)
{
    const int have_reason = reason && *reason;
    int log_send = 0;
    if (s_logs.nack_valid && s_logs.nack_epoch == e && s_logs.nack_load == load) {
        s_logs.nack_repeats++;
        if (s_logs.nack_repeats % k_nack_log_every == 0)
            std::fprintf(stderr, "corvane: rb follow REFUSED (+%u similar epoch=%u load=%u)%s%s\n", s_logs.nack_repeats,
                         e, load, have_reason ? " — " : "", have_reason ? reason : "");
    } else {
        if (s_logs.nack_repeats)
            std::fprintf(stderr, "corvane: rb follow REFUSED (+%u similar epoch=%u load=%u)\n", s_logs.nack_repeats,
                         s_logs.nack_epoch, s_logs.nack_load);
        s_logs.nack_repeats = 0;
        s_logs.nack_valid = 1;
        s_logs.nack_epoch = e;
        s_logs.nack_load = load;
        if (have_reason)
            std::fprintf(stderr, "corvane: rb follow REFUSED epoch=%u load=%u — %s\n", e, load, reason);
        log_send = 1;
    }
    if (g_follow_nack_pending && g_follow_nack_epoch == e && g_follow_nack_load == load)
        return;
    g_follow_nack_pending = 1;
    g_follow_nack_epoch = e;
    g_follow_nack_mismatch = u32(m);
    g_follow_nack_load = load;
    g_follow_nack_slot = s;
    g_follow_nack_sends = 0;
    send_follow_nack(e, m, load, s, log_send);
    g_follow_nack_sends = 1;
}

void follow_nack_rexmit_step(void)
{
    if (!g_follow_nack_pending || g_follow_nack_sends >= k_nack_sends)
        return;
    send_follow_nack(g_follow_nack_epoch, int(g_follow_nack_mismatch), g_follow_nack_load, g_follow_nack_slot, 0);
    if (g_follow_nack_sends == k_nack_sends - 1)
        g_follow_nack_pending = 0;
    g_follow_nack_sends++;
}

void begin_follower(u32 e, u32 m, u32 load, u32 target, int s, u8 f)
{
    if (!g_rb)
        return;
    // A span no seal can hold comes from a broken peer: it must not end our episode, raise our
    // epoch or leave an episode that waits for rows that cannot exist.
    // Nor may its epoch leave our count no newer epoch to take: the next would wrap to the ids
    // of the match's first episodes (and epoch 0 stands for none).
    const bool span_bad = target < load || target - load >= g_rb->config.seal_capacity;
    if (span_bad || (e >> 3) > k_epoch_count_max) {
        if (!(s_logs.bad_valid && s_logs.bad_epoch == e)) {
            s_logs.bad_valid = 1;
            s_logs.bad_epoch = e;
            std::fprintf(stderr, "corvane: rb follow DROP epoch=%u load=%u target=%u — %s\n", e, load, target,
                         span_bad ? "span outside the seal" : "epoch past the counter's end");
        }
        return;
    }
    SkntSession* session = rb_session();
    if (follow_target_extension(e, m, load, target, s, f))
        return;
    if (sknt_rb_is_tip_holding(g_rb) && sknt_rb_get_epoch_id(g_rb) != e) {
        std::fprintf(stderr, "corvane: rb tip-hold yield FOLLOW new epoch=%u (was epoch=%u) — tip-hold commit\n", e,
                     sknt_rb_get_epoch_id(g_rb));
        finalize_tip_hold();
    }
    const int active = sknt_rb_is_active(g_rb);
    const u32 cur = active ? sknt_rb_get_epoch_id(g_rb) : 0;
    const u32 phase = sknt_rb_get_phase(g_rb);

    // Two leaders at once: the lower slot keeps its episode. A begin of an episode this machine
    // already followed is a late copy of a finished one (the leader resends its begin until the
    // baselines meet, and a copy may trail the commit): no second leader, nothing to yield to.
    if (active && cur != e && (cur & 7) != (e & 7) && (e >> 3) <= s_followed_count[e & 7]) {
        log_stale_begin(cur, e);
        return;
    }
    if (active && cur != e && (cur & 7) != (e & 7)) {
        if ((e & 7) < (cur & 7)) {
            if (phase == SKNT_RB_PHASE_BEGUN || phase == SKNT_RB_PHASE_AWAIT_BASELINE) {
                std::fprintf(stderr, "corvane: rb tie-break YIELD our epoch=%u to peer epoch=%u (slot %u beats %u%s)\n",
                             cur, e, e & 7, cur & 7, g_episode_snap_applied ? "; post-snap" : "");
                g_abort_wire_class = 0;
                abort_episode("tie-break yield (dual initiation)");
                clear_rewind_cooldown("tie-break yield");
            }
        } else {
            log_tie_break_win(cur, e);
            return;
        }
    }

    if (!sknt_rb_is_active(g_rb)) {
        if (e == g_last_commit_epoch) {
            follow_refuse_nack(e, int(m), load, target, s, "already committed (zombie epoch)");
            return;
        }
        // A load behind the agreed tip is stale only for an episode already run here: the leader
        // of a new one chose it before it heard of that tip (the peers settle it at their own
        // pace), and a replay from a tick both hold reruns settled ticks the same way.
        const bool fresh = (e >> 3) > s_followed_count[e & 7] && e != g_peer_abort_last_epoch;
        if (g_agreed_valid && load < g_agreed_through && !g_joining && !fresh) {
            char reason[64];
            std::snprintf(reason, sizeof reason, "behind agreed tip=%u (zombie load)", g_agreed_through);
            follow_refuse_nack(e, int(m), load, target, s, reason);
            return;
        }
    }

    if (sknt_rb_is_active(g_rb)) {
        const u32 running = sknt_rb_get_epoch_id(g_rb);
        if (e == running || e == g_last_commit_epoch)
            return;
        const int same = g_stash_begin_valid && g_stash_begin_epoch == e;
        g_stash_begin_valid = 1;
        keep_begin({&g_stash_begin_epoch, &g_stash_begin_mismatch, &g_stash_begin_load, &g_stash_begin_target,
                    &g_stash_begin_slot, &g_stash_begin_flags},
                   e, m, load, target, s, f);
        if (!same)
            g_stash_begin_logged = 0;
        if (!g_stash_begin_logged) {
            g_stash_begin_logged = 1;
            std::fprintf(stderr,
                         "corvane: rb BEGIN stashed epoch=%u load=%u target=%u (local episode still active — apply "
                         "when idle)\n",
                         e, load, target);
        }
        return;
    }

    if (rb_follow_movie_refused(e, m, load, f)) {
        refuse_now(e, m, load, s);
        return;
    }
    const int want_kf = rb_follow_media_kf_wanted(m, load, f);
    // The key frame is the host's snapshot of the load tick: on the host it brings nothing, and
    // without that snapshot the episode would wait for a load no machine can make.
    const int kf_brings_state = want_kf && rb_media_kf_enabled() && local_slot() > 0;

    // The snapshot of the load tick: held, the agreed chain tip, a key frame to come, or a tick
    // still ahead.
    if (!rbe_snap_ring_has(g_snaps, load)) {
        if ((g_ownership_skip_snap && g_agreed_valid && load == g_agreed_through) || kf_brings_state) {
            std::fprintf(stderr, "corvane: rb follow skip-snap load=%u (ownership chain tip)\n", load);
        } else if (session && load >= sknt_session_sim_tick(session)) {
            if (!(g_join_valid && g_join_epoch == e))
                std::fprintf(stderr,
                             "corvane: rb follow DEFER epoch=%u load=%u — not reached yet (sim=%u); joining when it "
                             "arrives\n",
                             e, load, sknt_session_sim_tick(session));
            g_join_valid = 1;
            keep_begin({&g_join_epoch, &g_join_mismatch, &g_join_load, &g_join_target, &g_join_slot, &g_join_flags}, e,
                       m, load, target, s, f);
            return;
        } else {
            const u32 n = rbe_snap_ring_count(g_snaps);
            std::fprintf(stderr, "corvane: rb follow REFUSED epoch=%u load=%u — snap missing (ring count=%u newest=%u)\n",
                         e, load, n, n ? rbe_snap_ring_newest_tick(g_snaps) : 0);
            refuse_now(e, m, load, s);
            return;
        }
    }

    if (target > load && session && !rb_replay_inputs_held(load, sknt_session_sim_tick(session))) {
        std::fprintf(stderr, "corvane: rb follow REFUSED epoch=%u load=%u — inputs aged out (sim=%u)\n", e, load,
                     sknt_session_sim_tick(session));
        refuse_now(e, m, load, s);
        return;
    }

    u32 frontier = 0;
    if (follow_frontier(&frontier) && load > frontier) {
        if (!rb_follow_media_past_frontier_ok(m, load, f)) {
            std::fprintf(stderr, "corvane: rb follow REFUSED epoch=%u load=%u — past frontier=%u (unconfirmed tip)\n",
                         e, load, frontier);
            refuse_now(e, m, load, s);
            return;
        }
        std::fprintf(stderr, "corvane: rb follow MEDIA-KF allow load=%u past frontier=%u (keyframe reconciles)\n", load,
                     frontier);
    }

    if ((e >> 3) > g_epoch)
        g_epoch = e >> 3;
    if (g_stash_begin_valid && g_stash_begin_epoch == e)
        g_stash_begin_valid = 0;
    g_stash_begin_logged = 0;
    const SkntEpisodeBegin b{e, m, load, target, s, 0, 1, u8(f & 1)};
    open_episode(&b);
    if ((e >> 3) > s_followed_count[e & 7])
        s_followed_count[e & 7] = e >> 3;
    rb_follow_mark_media_kf(m, load, target, f, want_kf);
    export_local_seals();
    std::fprintf(stderr,
                 "corvane: rb follow epoch=%u mismatch=%u load=%u target=%u media_kf=%d (snaps=%u local_slot=%d)\n", e,
                 m, load, target, int(g_media_kf_episode), rbe_snap_ring_count(g_snaps), local_slot());

    unstash_seal_rows(e);
    if (sknt_rb_get_phase(g_rb) == SKNT_RB_PHASE_BEGUN) {
        if (sknt_rb_all_peer_seal_rows_complete(g_rb))
            enter_awaiting_baseline();
        else
            apply_stashed_baseline();
    }
}

void apply_stashed_begin(void)
{
    if (!g_rb || !g_stash_begin_valid || sknt_rb_is_active(g_rb))
        return;
    g_stash_begin_valid = 0;
    if (g_stash_begin_epoch == g_last_commit_epoch)
        return;
    std::fprintf(stderr, "corvane: rb BEGIN unstash epoch=%u load=%u target=%u\n", g_stash_begin_epoch,
                 g_stash_begin_load, g_stash_begin_target);
    begin_follower(g_stash_begin_epoch, g_stash_begin_mismatch, g_stash_begin_load, g_stash_begin_target,
                   g_stash_begin_slot, g_stash_begin_flags);
}

void drop_stashed_begin_of(u32 e)
{
    if (g_stash_begin_valid && g_stash_begin_epoch == e)
        g_stash_begin_valid = 0;
}

void follow_join_step(void)
{
    SkntSession* session = rb_session();
    if (!g_join_valid || !session || sknt_rb_is_active(g_rb))
        return;
    const u32 sim = sknt_session_sim_tick(session);
    if (sim <= g_join_load)
        return;
    g_join_valid = 0;
    if (g_join_epoch == g_last_commit_epoch)
        return;
    std::fprintf(stderr, "corvane: rb follow JOIN epoch=%u load=%u (sim=%u)\n", g_join_epoch, g_join_load, sim);
    g_joining = 1;
    begin_follower(g_join_epoch, g_join_mismatch, g_join_load, g_join_target, g_join_slot, g_join_flags);
    g_joining = 0;
}

int rb_owing_seats_progressed(u32 seat_mask)
{
    SkntSession* session = rb_session();
    if (!session)
        return 0;
    int progressed = 0;
    for (int seat = 0; seat < 8; seat++) {
        if (!(seat_mask >> seat & 1))
            continue;
        u32 tip = 0;
        if (!sknt_session_remote_tip(session, seat, &tip) || tip <= g_peer_progress_tip[seat])
            continue;
        if (g_peer_progress_tip[seat])
            progressed = 1;
        g_peer_progress_tip[seat] = tip;
    }
    return progressed;
}

void np_rb_follow_reset(void)
{
    g_stash_begin_valid = g_stash_begin_logged = 0;
    g_stash_begin_epoch = g_stash_begin_mismatch = g_stash_begin_load = g_stash_begin_target = 0;
    g_stash_begin_slot = 0;
    g_stash_begin_flags = 0;
    g_join_valid = g_join_flags = g_joining = 0;
    g_join_epoch = g_join_mismatch = g_join_load = g_join_target = 0;
    g_join_slot = 0;
    g_follow_nack_pending = 0;
    g_follow_nack_epoch = g_follow_nack_mismatch = g_follow_nack_load = g_follow_nack_sends = 0;
    g_follow_nack_slot = 0;
    std::memset(g_peer_progress_tip, 0, sizeof g_peer_progress_tip);
    g_last_commit_epoch = u32(-1);
    s_logs = FollowLogs{};
    std::memset(s_followed_count, 0, sizeof s_followed_count);
}
