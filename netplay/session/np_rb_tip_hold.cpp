// The tip hold itself: entering it once the post-replay digests agree at the live tip (the
// watermark moves there and the peer is told eight times, since one lost datagram would leave
// it waiting), committing it (RB_SYNC commit three times), abandoning an extension the peer
// already committed past, and the wire test the release poll asks before it lets go.
#include "netplay/session/np_rb_tip_hold.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/netplay_play.h"
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_abort.h"
#include "netplay/session/np_commit.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_sched.h"
#include "runtime/core/util/psx_host.h"

#include <cstdio>

// Carries a rollback episode from agreeing digests at the tip to its end. enter_tip_hold moves the
// agreed watermark, starts the hold's timers and keeps a pinned machine state at the tip. Unless
// an extension sends the episode back to Replay, it then ends in finalize_tip_hold, or in
// maybe_abandon_tip_extend, which either commits through finalize_tip_hold or aborts to a tick the
// peer has committed. The hold record lives in globals shared with the extension and release code,
// so finalize_tip_hold reads the record and the driver's target before it resets them.
u32 g_tip_hold_until;
u64 g_tip_hold_enter_ms;
u32 g_tip_hold_coalesce_n;
u32 g_tip_hold_rereplay_mismatch;
u32 g_tip_extend_from_tick;

namespace {

// Timestamps here use 0 for "not set", so a clock reading of 0 is stored as 1. Otherwise
// poll_tip_hold_finalize would treat a running hold as untimed.
u64 now_nonzero(void)
{
    const u64 now = psx_host_mono_ms();
    return now ? now : 1;
}

u32 peer_mask(void) { return psx_netplay_peer_seats() & 0xFF; }

int local_slot(void) { return g_rb_bound && g_rb_bind.local_slot ? *g_rb_bind.local_slot : 0; }

// Falls back to 2 when nothing is bound or the bound count is below 1, so the seat loops still
// reach seat 1.
int seat_count(void)
{
    const int n = g_rb_bound && g_rb_bind.seat_count ? *g_rb_bind.seat_count : 2;
    return n < 1 ? 2 : n;
}

void set_agreed(u32 tick, u32 span_lo)
{
    // The hash confirmation is primed with the same tick as the watermark, so the two move
    // together.
    g_agreed_valid = 1;
    g_agreed_through = tick;
    g_agreed_span_lo = span_lo;
    if (g_rb_bind.hash_confirm)
        sknt_hc_prime_after(g_rb_bind.hash_confirm, tick);
}

// The tick the peer's commit can be taken at: the commit itself when held, else the pin, else
// the newest held tick below it; 0 when none.
u32 abandon_commit_point(u32 commit)
{
    if (g_snaps && rbe_snap_ring_has(g_snaps, commit))
        return commit;
    // The pin is tried before the ring is searched, so it wins even over a newer ring tick. With
    // commit=100, a pin at 97 and ring ticks up to 99, the answer is 97.
    if (g_pin_valid && g_pin_data && g_pin_tick >= 1 && g_pin_tick <= commit)
        return g_pin_tick;
    // With commit below 2 there is no tick of at least 1 under it, and commit - 1 could wrap.
    if (!g_snaps || !rbe_snap_ring_count(g_snaps) || commit < 2)
        return 0;
    const u32 oldest = rbe_snap_ring_oldest_tick(g_snaps);
    for (u32 t = commit - 1; t >= 1 && t >= oldest; t--)
        if (rbe_snap_ring_has(g_snaps, t)) {
            std::fprintf(stderr, "corvane: rb tip-extend abandon snap fallback commit=%u → snap=%u\n", commit, t);
            return t;
        }
    return 0;
}

} // namespace

// Leaves *out untouched when it returns 0, so callers preset it or skip the seat.
int tip_seat_buttons(SkntSession* s, int seat, u32 tick, u16* out)
{
    int known = 0;
    SkntInput in{};
    const int got = seat == local_slot() ? sknt_session_peek_input(s, seat, np_sched_wire_for_sim(tick), &in)
                                         : sknt_session_peek_remote_input(s, seat, np_sched_wire_for_sim(tick), &in);
    // The wire word is little-endian: payload bytes FF, BF give 0xBFFF. Inputs shorter than two
    // bytes count as unknown.
    if (got && in.valid && in.length >= 2) {
        *out = u16(in.payload[0] | in.payload[1] << 8);
        known = 1;
    }
    SkntInputFrame f{};
    if (g_rb_bind.input_history && sknt_ih_get(g_rb_bind.input_history, seat, tick, &f) && f.present) {
        *out = f.buttons;
        known = 1;
    }
    return known;
}


// Goes further than the resets in enter_tip_hold, which leave g_tip_extend_from_tick standing so
// that maybe_abandon_tip_extend can still tell during the hold where the extension began.
void tip_hold_clear_record(void)
{
    g_tip_hold_until = 0;
    g_tip_hold_enter_ms = g_tip_hold_quiet_t0_ms = 0;
    g_tip_hold_block_quiet = 0;
    g_tip_hold_coalesce_n = 0;
    g_tip_hold_rereplay_pending = 0;
    g_tip_hold_rereplay_from = g_tip_hold_rereplay_mismatch = 0;
    g_tip_extend_from_tick = g_tip_extend_prime_tick = 0;
    g_tip_extend_rereplay = 0;
}

void enter_tip_hold(u32 tip)
{
    if (!g_rb)
        return;
    g_replay_catchup_cap = 0;
    // Copied up front so that the burst below carries the digests Verify compared, whatever the
    // calls in between do to the globals.
    const u32 post_digest = g_post_digest, post_av = g_post_av, post_target = g_post_target;
    const int post_sent = g_local_post_sent;
    if (!sknt_rb_enter_tip_hold(g_rb))
        return;

    const u32 epoch = sknt_rb_get_epoch_id(g_rb);
    psx_netplay_timesync_on_episode_boundary();
    set_agreed(tip, sknt_rb_get_load_tick(g_rb));
    sknt_rb_set_peer_convergence(g_rb, tip);

    SkntSession* s = rb_session();
    if (s) {
        sknt_session_send_rb_resolved(s, tip);
        // The POST is repeated here because verify_wait_step stops resending it once the phase
        // leaves Verify, while the peer may still be waiting there for it.
        for (int i = 0; i < 8; i++) {
            if (post_sent)
                sknt_session_send_rb_post(s, epoch, post_target ? post_target : tip, post_digest, post_av, 1);
            if (i < 7)
                sknt_session_send_rb_resolved(s, tip);
        }
        if (tip > g_local_advertised_through)
            g_local_advertised_through = tip;
        g_peer_resolved_hb_last_ms = now_nonzero();
    }

    const u32 sim = rb_sim_tick();
    // Counted from whichever is later, the tip or the running tick: tip=100, sim=103 and a runway
    // of 8 hold through 111.
    g_tip_hold_until = (sim > tip ? sim : tip) + sknt_rb_get_tip_runway(g_rb);
    g_tip_hold_quiet_t0_ms = 0;
    g_tip_hold_block_quiet = 0;
    g_tip_hold_enter_ms = now_nonzero();
    g_tip_hold_coalesce_n = 0;
    g_tip_hold_rereplay_pending = 0;
    g_tip_hold_rereplay_from = g_tip_hold_rereplay_mismatch = 0;
    g_needs_advance = 0;

    // enter_verify_at_tip normally pinned this very tick already, so a matching pin is kept. A
    // failed new pin is only logged and the hold goes on.
    if (g_pin_valid && g_pin_data && g_pin_tick == tip) {
        if (tip > g_auth_snap_through)
            g_auth_snap_through = tip;
        std::fprintf(stderr, "corvane: rb tip-hold keep verify pin tip=%u bytes=%zu\n", tip, g_pin_size);
    } else if (!pin_baseline_from_cpu(tip)) {
        std::fprintf(stderr, "corvane: rb tip-hold pin FAILED tip=%u — flush may SNAP-STALE\n", tip);
    }

    // A first round trip measured by the Verify wait when the estimate is still unset.
    if (post_sent && g_verify_wait_ms && g_rb_rtt_ema_ms <= 3) {
        const u64 now = psx_host_mono_ms();
        const u64 wait = now >= g_verify_wait_ms ? now - g_verify_wait_ms : 0;
        // When the verdict came straight from enter_verify_at_tip, the wait is close to zero. The
        // 4 ms floor keeps that from passing as a round trip.
        if (wait >= 4 && wait <= 2000)
            g_rb_rtt_ema_ms = u32(wait);
    }

    // An extension can bring the same epoch back to Verify, so answers for the old tip are dropped
    // here; the epoch alone would not tell them apart.
    sknt_rb_quorum_reset(&g_post_q, peer_mask(), epoch);
    g_local_post_sent = g_peer_post_ok = 0;
    g_tip_extend_prime_tick = 0;
    std::fprintf(stderr, "corvane: rb tip-hold through=%u until=%u invent_slack=%u\n", tip, g_tip_hold_until,
                 psx_netplay_rb_tip_hold_invent_slack());
}

void finalize_tip_hold(void)
{
    if (!sknt_rb_is_tip_holding(g_rb))
        return;
    const u32 target = sknt_rb_get_target_tick(g_rb), epoch = sknt_rb_get_epoch_id(g_rb);
    u32 through = target;
    // A re-replay still owed means the ticks after its start are not final, so the commit stops
    // there: target=100 with a re-replay from 95 commits through 95.
    if (g_tip_hold_rereplay_pending && g_tip_hold_rereplay_from && g_tip_hold_rereplay_from < target) {
        through = g_tip_hold_rereplay_from;
        std::fprintf(stderr, "corvane: rb tip-hold commit clamp %u→%u (deferred extension dropped)\n", target, through);
    }

    g_episode_count++;
    set_agreed(through, through);
    advertise_agreed_resolved(through);
    std::fprintf(stderr, "corvane: rb episode commit through=%u (tip-hold)\n", through);
    g_last_commit_epoch = epoch;
    drop_stashed_begin_of(epoch);

    SkntSession* s = rb_session();
    // Tick 0 is not sent, as maybe_abandon_tip_extend reads a commit tick of 0 as no commit.
    if (s && through)
        for (int i = 0; i < 3; i++)
            sknt_session_send_rb_sync(s, epoch, 0, through, 0, 0, 3, 0);

    sknt_rb_session_reset(g_rb);
    tip_hold_clear_record();
    g_needs_advance = g_episode_snap_applied = g_empty_span_verify_pending = g_episode_baseline_matched = 0;
    clear_episode_wire_state();
    rb_pin_free();
    abort_streaks_clear_on_commit();
    g_post_tip_hold_holdoff_t0_ms = now_nonzero();
    psx_netplay_timesync_on_episode_boundary();
}

int maybe_abandon_tip_extend(void)
{
    if (!sknt_rb_is_active(g_rb))
        return 0;
    const u32 phase = sknt_rb_get_phase(g_rb);
    // Relies on the phase constants being in order, with Verify between Replay and TipHold.
    if (phase < SKNT_RB_PHASE_REPLAY || phase > SKNT_RB_PHASE_TIP_HOLD)
        return 0;
    const bool holding = phase == SKNT_RB_PHASE_TIP_HOLD;
    u32 from = g_tip_extend_from_tick;
    if (holding && !from && g_tip_hold_rereplay_pending)
        from = g_tip_hold_rereplay_from;
    if (!holding && !from)
        return 0;
    if (phase == SKNT_RB_PHASE_VERIFY && (!g_local_post_sent || !g_post_target))
        return 0;
    const u32 epoch = sknt_rb_get_epoch_id(g_rb), commit = g_peer_commit_tick;
    if (g_peer_commit_epoch != epoch || !commit)
        return 0;
    // A commit at or past the tip we posted does not undercut the extension, so Verify goes on.
    if (phase == SKNT_RB_PHASE_VERIFY && commit >= g_post_target)
        return 0;
    const u32 target = sknt_rb_get_target_tick(g_rb);

    // Without an extension, a peer commit at or past our target ends the hold at our own target,
    // not at the peer's tick.
    if (holding && !from && commit >= target) {
        std::fprintf(stderr, "corvane: rb tip-hold peer COMMIT epoch=%u tick=%u — finalize (peer left episode)\n", epoch,
                     commit);
        finalize_tip_hold();
        return 1;
    }
    // Outside the hold the commit must be the extension's start or lie between it and the target:
    // from=100 and target=110 accept 100 and 105, but not 97 or 110. While holding, any commit up
    // to the target will do.
    if (!from || commit > target || !(holding || from == commit || (commit < target && commit > from)))
        return 0;
    const u32 point = abandon_commit_point(commit);
    if (!point)
        return 0;

    if (!holding) {
        std::fprintf(stderr,
                     "corvane: rb tip-extend ABANDON — peer COMMIT epoch=%u tick=%u (extend_from=%u post_target=%u) — "
                     "commit there\n",
                     epoch, commit, from, g_post_target);
        // The agreed point is recorded and advertised before the abort ends the episode; the
        // realign to it is scheduled afterwards.
        set_agreed(point, point);
        advertise_agreed_resolved(point);
        g_bl_mismatch_streak = 0;
        g_abort_wire_class = 0;
        g_abort_wire_realign_tick = point;
        abort_episode("tip-extend abandon (peer committed below extension)");
        schedule_live_realign(point, "tip-extend abandon");
        clear_rewind_cooldown("tip-extend abandon");
        psx_netplay_hc_fork_recovery_restart();
        return 1;
    }
    std::fprintf(stderr,
                 "corvane: rb tip-extend ABANDON (TipHold) — peer COMMIT epoch=%u tick=%u (extend_from=%u tip=%u) — "
                 "finalize\n",
                 epoch, commit, from, target);
    // Borrows the clamp in finalize_tip_hold: with target=110 and point=100 it commits through
    // 100. A point equal to the target is not clamped and commits the target.
    g_tip_hold_rereplay_pending = 1;
    g_tip_hold_rereplay_from = point;
    g_tip_hold_block_quiet = 0;
    finalize_tip_hold();
    return 1;
}

int tip_hold_wire_pending_release(u32 through)
{
    SkntSession* s = rb_session();
    const u32 runway = sknt_rb_get_tip_runway(g_rb);
    if (!through || !g_rb || !runway || !s)
        return 0;
    const int local = local_slot();
    for (int seat = 0; seat < seat_count(); seat++) {
        if (seat == local)
            continue;
        u16 at = 0;
        // Without a known word at through there is nothing to compare with, so the seat is passed
        // over.
        if (!tip_seat_buttons(s, seat, through, &at))
            continue;
        for (u32 t = through + 1; t != 0 && t <= through + runway; t++) {
            SkntInput in{};
            // The scan stops at the first tick not received, so a change beyond a gap is not seen
            // yet.
            if (!sknt_session_peek_remote_input(s, seat, np_sched_wire_for_sim(t), &in))
                break;
            // An input that is invalid or too short counts as a change too. If 100 holds 0xBFFF
            // and 103 holds 0xFFFF, the answer is 1.
            if (!in.valid || in.length < 2 || u16(in.payload[0] | in.payload[1] << 8) != at)
                return 1;
        }
    }
    return 0;
}
