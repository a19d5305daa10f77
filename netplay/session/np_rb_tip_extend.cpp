// Late corrections folded into the running episode: the target raised (announced to the peer
// as RB_SYNC kind 1), a re-replay of the corrected span now (Replay, Verify) or deferred until
// the hold is released (TipHold, where the guest must not be rewound under the player while
// more corrections may still come), the flush of a deferred re-replay, and the two ways a
// re-replay resumes: from the live machine when it provably is the state after the tick,
// else from a snapshot load armed afterwards.
#include "netplay/session/np_rb_tip_hold.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/netplay_play.h"
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_verify.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/snapshot/netplay_snap.h"

#include <cstdio>

namespace {

// The last mismatch refused during lockstep, so that a refusal repeated for the same tick is
// logged once. All ones means none yet.
u32 s_fmv_refused_tick = 0xFFFFFFFFu;

// A start time stored from this is never 0, even if the clock reads 0.
u64 now_nonzero(void)
{
    const u64 now = psx_host_mono_ms();
    return now ? now : 1;
}

int local_slot(void) { return g_rb_bound && g_rb_bind.local_slot ? *g_rb_bind.local_slot : 0; }

u32 phase(void) { return sknt_rb_get_phase(g_rb); }

u32 runway(void) { return sknt_rb_get_tip_runway(g_rb); }

} // namespace

// The end of the hold moves forward only. With a runway of 8, target 100 turns an end of 105 into
// 108 but leaves 110 as it is.
void tip_hold_raise_until(u32 target)
{
    if (target + runway() > g_tip_hold_until)
        g_tip_hold_until = target + runway();
}

// Both ends are included. The local seat is promoted along with the corrected one, and a negative
// slot means the local seat alone.
void tip_promote_span(int slot, u32 first, u32 last)
{
    const int local = local_slot();
    for (u32 t = first; t <= last; t++) {
        if (slot >= 0)
            np_rb_host_promote_from_session(slot, t, nullptr);
        if (local != slot)
            np_rb_host_promote_from_session(local, t, nullptr);
        // Without this break a last of 0xFFFFFFFF would never end the loop, since t wraps to 0 and
        // is again below it.
        if (t == 0xFFFFFFFFu)
            break;
    }
}

namespace {

u8 light_flag(void) { return sknt_rb_recommend_light_tip(g_rb) ? 1 : 0; }

// In flags, bit 1 asks for a re-replay and bit 0 carries the light-tip advice. An unknown slot
// goes out as 0, so the receiver cannot tell it from seat 0.
void send_extension(u32 mismatch, u32 target, int slot, u8 flags)
{
    if (SkntSession* s = rb_session())
        sknt_session_send_rb_sync(s, sknt_rb_get_epoch_id(g_rb), mismatch, sknt_rb_get_load_tick(g_rb), target,
                                  u8(slot < 0 ? 0 : slot), 1, flags);
}

u32 live_core(const CPUState* cpu)
{
    // The digest is taken with an acceptable pc in a copy, so that a guest standing at an address
    // unfit for resuming can still be compared with the recorded audit digest.
    CPUState copy = *cpu;
    if (!rb_resume_pc_ok(copy.pc) && rb_resume_pc_ok(g_last_good_bb_pc))
        copy.pc = g_last_good_bb_pc;
    return netplay_core_digest(&copy);
}

// Back to Replay for a re-replay: from a snapshot still to load, or from the machine as it is.
void replay_again(bool load)
{
    // The flags change together: with load the episode waits for g_pending_load_tick, without it
    // the present machine counts as the applied state. A resume left from an earlier load is
    // cancelled, and the handshake is cleared because it concerned the previous replay.
    g_pending_load_valid = load;
    g_tip_extend_rereplay = load;
    g_pending_resume_valid = 0;
    g_episode_snap_applied = !load;
    clear_post_handshake();
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
}

} // namespace

// The machine already stands after old_target, so the replay goes on at old_target + 1 without a
// load. If the rows of that tick are not ready, it stays unarmed with nothing to advance.
void tip_extend_replay_from_verify(u32 old_target, u32 target, int follower)
{
    g_tip_extend_from_tick = old_target;
    replay_again(false);
    sknt_session_set_sim_tick(rb_session(), old_target + 1);
    if (rb_arm_rows_ready(old_target + 1))
        arm_replay_tick(old_target + 1);
    else
        g_needs_advance = 0;
    if (follower)
        std::fprintf(stderr, "corvane: rb tip-extend FOLLOW Verify→Replay epoch=%u %u→%u first=%u (no snap)\n",
                     sknt_rb_get_epoch_id(g_rb), old_target, target, old_target + 1);
    else
        std::fprintf(stderr, "corvane: rb tip-extend Verify→Replay raise-only epoch=%u %u→%u first=%u (no snap)\n",
                     sknt_rb_get_epoch_id(g_rb), old_target, target, old_target + 1);
}

namespace {

// The first tick after from at which a non-local seat's sealed row leaves its row at from
// (buttons or pad type), at most the recorded mismatch; from + 1 when a row at from is missing.
u32 deferred_first_bad(u32 from, u32 mismatch)
{
    // best shrinks from seat to seat, so later seats search a shorter range. With from 100 and
    // mismatch 110, a seat whose buttons change at 104 gives 104, and the next seat is compared up
    // to 103. A missing row after from counts as a change.
    u32 best = mismatch;
    const u32 seats = g_rb->config.seats;
    for (u32 seat = 0; seat < seats; seat++) {
        if (int(seat) == local_slot())
            continue;
        SkntInputFrame base{};
        if (!sknt_rb_get_sealed_frame(g_rb, seat, from, &base))
            return from + 1;
        for (u32 t = from + 1; t < best; t++) {
            SkntInputFrame f{};
            if (!sknt_rb_get_sealed_frame(g_rb, seat, t, &f) || f.buttons != base.buttons ||
                f.pad_type != base.pad_type) {
                best = t;
                break;
            }
        }
    }
    return best;
}

// Before a deferred re-replay runs, the confirmed inputs past the target join the span so the
// replay covers them once instead of starting another extension right after.
void absorb_frontier(void)
{
    const u32 target = sknt_rb_get_target_tick(g_rb);
    const u32 frontier = psx_netplay_rb_confirmed_frontier(target + 1);
    if (frontier <= target)
        return;
    u32 end = frontier;
    // At most 24 ticks are added, and the end must stay within the 64 ticks that start at the seal
    // base. With target 100, frontier 140 and base 50, the end goes to 124 and then to 113.
    if (end > target + 24)
        end = target + 24;
    const u32 seal_end = sknt_rb_get_seal_base_tick(g_rb) + 63;
    if (end > seal_end)
        end = seal_end;
    if (end <= target || !sknt_rb_can_extend_target(g_rb, end))
        return;
    // With two seats and no recorded corrected slot, the other seat must be the corrected one.
    // With more seats it stays unknown, and only local inputs are promoted.
    int corr = sknt_rb_get_corrected_slot(g_rb);
    if (corr < 0 && g_rb->config.seats == 2)
        corr = local_slot() == 0 ? 1 : 0;
    // The order matters: inputs are promoted into the history first, then the target is raised,
    // and after that the new rows are signed again and exported.
    tip_promote_span(corr, target + 1, end);
    if (!sknt_rb_extend_target(g_rb, end))
        return;
    if (corr >= 0)
        sknt_rb_resign_slot_range(g_rb, u32(corr), target + 1, end);
    export_local_seals();
    std::fprintf(stderr, "corvane: rb tip-hold absorb frontier %u→%u before flush (frontier=%u)\n", target, end,
                 frontier);
    tip_hold_raise_until(end);
}

} // namespace

void np_rb_tip_extend_reset_logs(void) { s_fmv_refused_tick = 0xFFFFFFFFu; }

// Return 1 means the correction has been dealt with here, by folding it in or by ending the
// extension; 0 leaves it to the caller. The phase test relies on the numeric order of the phases
// from BEGUN to TIP_HOLD.
int psx_netplay_rb_tip_extend(u32 mismatch, int slot)
{
    SkntSession* s = rb_session();
    const u32 p = phase();
    if (!s || !sknt_rb_is_active(g_rb) || p < SKNT_RB_PHASE_BEGUN || p > SKNT_RB_PHASE_TIP_HOLD)
        return 0;
    const bool holding = p == SKNT_RB_PHASE_TIP_HOLD;
    const u32 epoch = sknt_rb_get_epoch_id(g_rb), target = sknt_rb_get_target_tick(g_rb);

    // No target is raised through a movie's lockstep. A hold is committed at once, while an
    // earlier phase keeps its target and returns 0.
    if (psx_netplay_rb_lockstep_no_invent()) {
        if (holding) {
            std::fprintf(stderr, "corvane: rb tip-extend REFUSED mismatch=%u — FMV lockstep (tip-hold commit)\n",
                         mismatch);
            finalize_tip_hold();
            return 1;
        }
        if (s_fmv_refused_tick != mismatch) {
            s_fmv_refused_tick = mismatch;
            std::fprintf(stderr,
                         "corvane: rb tip-extend REFUSED mismatch=%u — FMV lockstep (keep target=%u; no raise through "
                         "media)\n",
                         mismatch, target);
        }
        return 0;
    }
    const int corr = sknt_rb_get_corrected_slot(g_rb);
    // The episode cannot reach a tick before its own load tick, and it corrects one slot: a known,
    // different slot needs another episode.
    if (mismatch < sknt_rb_get_load_tick(g_rb) || (slot >= 0 && corr >= 0 && slot != corr))
        return 0;

    // The peer has already committed this epoch at or before our target, so it would not follow a
    // raise. During the opening handshake the caller gets 0; later the extension is abandoned.
    if (g_peer_commit_epoch == epoch && g_peer_commit_tick && g_peer_commit_tick <= target) {
        std::fprintf(stderr, "corvane: rb tip-extend REFUSED mismatch=%u — peer COMMIT epoch=%u tick=%u (tip=%u)\n",
                     mismatch, epoch, g_peer_commit_tick, target);
        if (p == SKNT_RB_PHASE_BEGUN || p == SKNT_RB_PHASE_AWAIT_BASELINE)
            return 0;
        if (holding && !g_tip_extend_from_tick && !g_tip_hold_rereplay_pending)
            g_tip_extend_from_tick = target;
        maybe_abandon_tip_extend();
        return 1;
    }

    const u32 sim = rb_sim_tick();
    // The new target is the largest of target, mismatch and session tick, so ticks already played
    // are covered too: target 100, mismatch 98 and session 103 give 103.
    u32 new_target = target > mismatch ? target : mismatch;
    if (sim > new_target)
        new_target = sim;
    // True when a tick that has already been played or armed must run again. In Verify a mismatch
    // past the target needs no such redo, since the replay can simply continue from the old
    // target.
    bool rereplay = false;
    // An armed replay tick has taken its rows already: a correction of it needs the tick again.
    if (p == SKNT_RB_PHASE_REPLAY)
        rereplay = mismatch < sim || (mismatch == sim && g_needs_advance);
    else if (p == SKNT_RB_PHASE_VERIFY)
        rereplay = mismatch <= target;
    else if (holding)
        rereplay = target < mismatch || target < sim;
    const bool grows = new_target > target;

    if (grows && !sknt_rb_can_extend_target(g_rb, new_target)) {
        if (!holding)
            return 0;
        std::fprintf(stderr,
                     "corvane: rb tip-extend SPAN CAP epoch=%u %u→%u (seal span would exceed %u) — tip-hold commit\n",
                     epoch, target, new_target, 64u);
        // The hold cannot grow further. A deferred re-replay is run now if one is waiting,
        // otherwise the hold is committed; in both cases the correction itself is returned as not
        // taken.
        if (!flush_tip_hold_deferred_rereplay())
            finalize_tip_hold();
        return 0;
    }

    // The handshake belonged to the state at the old target. If a deferred re-replay is waiting,
    // its earlier start is kept as the point the extension began from.
    if (p == SKNT_RB_PHASE_VERIFY || holding) {
        clear_post_handshake();
        if (grows)
            g_tip_extend_from_tick = holding && g_tip_hold_rereplay_pending ? g_tip_hold_rereplay_from : target;
    }

    // The corrected input must be in the history before its sealed row is signed again, and the
    // exported seals follow last.
    tip_promote_span(slot, mismatch, mismatch > new_target ? mismatch : new_target);
    if (slot >= 0)
        sknt_rb_resign_slot_range(g_rb, u32(slot), mismatch, mismatch);
    export_local_seals();

    const u8 light = light_flag();
    if (grows) {
        if (!sknt_rb_extend_target(g_rb, new_target))
            return 0;
        // The mismatch row was signed above; this covers the rows that the raise added. They need
        // the second export below, since the first one ran before the target moved.
        if (slot >= 0)
            sknt_rb_resign_slot_range(g_rb, u32(slot), target + 1, new_target);
        // An episode that began from the peer's notice does not announce the raise back. Without a
        // re-replay the message carries the episode's original mismatch instead of this one.
        if (!sknt_rb_is_from_peer_notify(g_rb))
            send_extension(rereplay ? mismatch : sknt_rb_get_mismatch_tick(g_rb), new_target, slot,
                           u8((rereplay ? 2 : 0) | light));
        export_local_seals();
        std::fprintf(stderr, "corvane: rb tip-extend epoch=%u %u→%u mismatch=%u slot=%d (light=%u rereplay=%d)\n", epoch,
                     target, new_target, mismatch, slot, u32(light), rereplay ? 1 : 0);
        if (!rereplay) {
            // Verify has stopped replaying and must be sent back. A running Replay needs nothing
            // here: it goes on to the raised target.
            if (p == SKNT_RB_PHASE_VERIFY) {
                tip_extend_replay_from_verify(target, new_target, 0);
            } else if (holding) {
                tip_hold_raise_until(new_target);
                g_tip_hold_coalesce_n++;
            }
            g_tip_hold_block_quiet = 0;
            return 1;
        }
    } else if (!rereplay) {
        if (p >= SKNT_RB_PHASE_REPLAY) {
            if (holding) {
                tip_hold_raise_until(new_target);
                g_tip_hold_coalesce_n++;
            }
        } else {
            std::fprintf(stderr, "corvane: rb tip-extend defer-rereplay epoch=%u mismatch=%u target=%u (handshake phase=%d)\n",
                         epoch, mismatch, target, int(p));
        }
        g_tip_hold_block_quiet = 0;
        return 1;
    } else {
        sknt_rb_extend_target(g_rb, target);
        // Unlike a raise, this is sent even by an episode that began from a peer's notice. Flags 3
        // means re-replay with light tip, 2 re-replay alone.
        send_extension(mismatch, target, slot, u8(light ? 3 : 2));
        export_local_seals();
        std::fprintf(stderr, "corvane: rb tip-extend same-target rereplay epoch=%u mismatch=%u tip=%u slot=%d\n", epoch,
                     mismatch, target, slot);
    }

    const u32 now_target = sknt_rb_get_target_tick(g_rb);
    if (!holding) {
        schedule_episode_rereplay(mismatch);
        tip_hold_raise_until(now_target);
        g_tip_hold_quiet_t0_ms = now_nonzero();
        std::fprintf(stderr, "corvane: rb tip-extend rereplay epoch=%u mismatch=%u prior_tip=%u slot=%d until=%u\n",
                     epoch, mismatch, target, slot, g_tip_hold_until);
    } else {
        // The first deferral fixes the start at the target of that moment; later ones can only
        // lower the mismatch. If 103 and then 102 are reported while the target grows from 100 to
        // 106, the start stays 100 and the mismatch becomes 102.
        if (!g_tip_hold_rereplay_pending) {
            g_tip_hold_rereplay_pending = 1;
            g_tip_hold_rereplay_from = target;
            g_tip_extend_from_tick = target;
        }
        if (mismatch && (!g_tip_hold_rereplay_mismatch || mismatch < g_tip_hold_rereplay_mismatch))
            g_tip_hold_rereplay_mismatch = mismatch;
        tip_hold_raise_until(now_target);
        g_tip_hold_coalesce_n++;
        std::fprintf(stderr,
                     "corvane: rb tip-extend rereplay DEFER epoch=%u mismatch=%u from=%u tip=%u slot=%d coalesce_n=%u\n",
                     epoch, mismatch, g_tip_hold_rereplay_from, now_target, slot, g_tip_hold_coalesce_n);
    }
    g_tip_hold_block_quiet = 0;
    return 1;
}

int flush_tip_hold_deferred_rereplay(void)
{
    if (!g_tip_hold_rereplay_pending || !sknt_rb_is_active(g_rb))
        return 0;
    // This may raise the target, so it has to run before the target is read.
    absorb_frontier();
    const u32 target = sknt_rb_get_target_tick(g_rb);
    const u32 from = g_tip_hold_rereplay_from ? g_tip_hold_rereplay_from : target;
    const u32 mismatch = g_tip_hold_rereplay_mismatch;
    const u32 first_bad = mismatch > from && mismatch <= target ? deferred_first_bad(from, mismatch) : from + 1;
    SkntSession* s = rb_session();
    // Parked means the machine may still hold the state right after from. Starting at from + 1
    // then lets schedule_episode_rereplay try that live state. Otherwise the start is the first
    // row that differs: with from 100 and a change at 104, it is 101 when parked and 104 when not.
    const bool parked =
        !s || sknt_session_sim_tick(s) <= from || (g_resim_audit.valid && g_resim_audit.tick == from);
    const u32 start = parked ? from + 1 : first_bad;
    std::fprintf(stderr,
                 "corvane: rb tip-hold deferred rereplay flush from=%u first_bad=%u tip=%u coalesce_n=%u parked=%d "
                 "prefer_plus=%u\n",
                 from, first_bad, target, g_tip_hold_coalesce_n, parked ? 1 : 0, start);

    // The values were copied to locals above; they are cleared before scheduling so that the next
    // deferral starts afresh.
    g_tip_hold_rereplay_pending = 0;
    g_tip_hold_rereplay_from = g_tip_hold_rereplay_mismatch = 0;
    g_tip_extend_from_tick = from;
    if (!sknt_rb_is_from_peer_notify(g_rb))
        send_extension(start, target, sknt_rb_get_corrected_slot(g_rb), u8(light_flag() ? 3 : 2));
    schedule_episode_rereplay(start);
    tip_hold_raise_until(target);
    g_tip_hold_quiet_t0_ms = now_nonzero();
    return 1;
}

// The live machine is used only if it is provably the state after tick: the audit is for that
// tick, the core digest still matches, and the session is either one past it or on it with nothing
// left to advance. Return 0 changes nothing, and the caller falls back to a snapshot.
int tip_extend_keep_live(u32 tick)
{
    SkntSession* s = rb_session();
    CPUState* cpu = rb_cpu();
    if (!s || !cpu || !g_rb || !g_resim_audit.valid || g_resim_audit.tick != tick)
        return 0;
    const u32 core = live_core(cpu);
    const u32 sim = sknt_session_sim_tick(s);
    if (g_resim_audit.core != core || !(sim == tick + 1 || (sim == tick && !g_needs_advance)))
        return 0;
    u32 bios = 0, entry = 0;
    const u32 pc = pick_snap_resume_pc(cpu, 0);
    // The ring copy of this tick is refreshed from the proven state. This is optional: without an
    // address or after a failed save, the re-replay still goes on.
    if (pc && g_snaps && rb_header_words(&bios, &entry)) {
        CPUState copy = *cpu;
        copy.pc = pc;
        if (netplay_snap_ring_save(g_snaps, tick, &copy, bios, entry)) {
            note_good_bb_pc(pc);
            if (tick > g_auth_snap_through)
                g_auth_snap_through = tick;
        }
    }
    replay_again(false);
    std::fprintf(stderr, "corvane: rb tip-extend KEEP-LIVE tick=%u core=%08x target=%u (skip stale ring reload)\n", tick,
                 core, sknt_rb_get_target_tick(g_rb));
    // replay_again has just cleared any pending resume, so an empty span enters Verify directly in
    // this call.
    arm_rereplay_after_load(tick);
    return 1;
}

void arm_rereplay_after_load(u32 tick)
{
    // The machine is about to move on, so the audit can no longer vouch for it; a second attempt
    // to keep it live needs a new record.
    g_resim_audit.valid = 0;
    if (g_rb_bound && g_rb_bind.hash_confirm)
        sknt_hc_prime_after(g_rb_bind.hash_confirm, tick);
    g_tip_extend_prime_tick = tick;
    g_episode_snap_applied = 1;
    g_pending_load_valid = 0;
    SkntSession* s = rb_session();
    // The target is not past the loaded tick, so there is nothing to replay. Verify follows at
    // once, unless a resume is pending; psx_netplay_rb_flush_resume then enters it.
    if (sknt_rb_get_target_tick(g_rb) < tick + 1) {
        sknt_session_set_sim_tick(s, tick);
        g_needs_advance = 0;
        if (!g_pending_resume_valid) {
            enter_verify_at_tip(tick);
        } else {
            g_empty_span_verify_pending = 1;
            std::fprintf(stderr, "corvane: rb rereplay empty span load=target=%u (defer verify; resume_pending=1)\n",
                         tick);
        }
        return;
    }
    // The session moves to the first tick to replay even when its rows are not ready; arming is
    // then left for later.
    sknt_session_set_sim_tick(s, tick + 1);
    if (rb_arm_rows_ready(tick + 1))
        arm_replay_tick(tick + 1);
}

void schedule_episode_rereplay(u32 prefer)
{
    if (!g_rb)
        return;
    const u32 load = sknt_rb_get_load_tick(g_rb), target = sknt_rb_get_target_tick(g_rb);
    // prefer is the first tick to run again, so the state after the tick before it is wanted, but
    // never one older than the load tick. With load 90, prefer 104 gives 103, while 91 or 0 gives
    // 90.
    const u32 p = prefer && prefer - 1 > load ? prefer - 1 : load;
    if (tip_extend_keep_live(p))
        return;
    SkntSession* s = rb_session();
    // The replay has not passed p, so it will still meet the corrected row on its way and no load
    // is needed.
    if (phase() == SKNT_RB_PHASE_REPLAY && g_episode_snap_applied && !g_pending_load_valid && s &&
        sknt_session_sim_tick(s) <= p) {
        std::fprintf(stderr, "corvane: rb tip-extend continue replay at sim=%u (prefer=%u target=%u, nothing to redo)\n",
                     sknt_session_sim_tick(s), prefer, target);
        return;
    }
    const bool pin_load = g_pin_valid && g_pin_data && g_pin_tick == load;
    const bool has_p = g_snaps && rbe_snap_ring_has(g_snaps, p);
    u32 tick = load;
    // The episode's own load tick wins whenever the pin or the ring holds it, even if p is nearer.
    // Otherwise p is taken, then the newest snapshot below it, then a pin after the load tick.
    // With load 90 and p 95 the search tries 94 down to 91.
    if (!pin_load && !(g_snaps && rbe_snap_ring_has(g_snaps, load))) {
        bool found = has_p;
        if (has_p)
            tick = p;
        for (u32 t = p; !found && t > load + 1 && g_snaps;)
            if (rbe_snap_ring_has(g_snaps, --t)) {
                tick = t;
                found = true;
            }
        if (!found && g_pin_valid && g_pin_tick > load)
            tick = g_pin_tick;
    }
    // This only requests the load; if no source was found, the load tick itself is requested.
    g_pending_load_tick = tick;
    replay_again(true);
    std::fprintf(stderr, "corvane: rb tip-extend rereplay load=%u prefer=%u target=%u has_prefer=%d\n", tick, prefer,
                 target, has_p ? 1 : 0);
}
