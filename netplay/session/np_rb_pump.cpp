// The rollback driver's heartbeat, called by the match layer's session pump and frame finish:
// it drains the episode control messages the session queued (resolutions, begins, refusals,
// aborts, commits, sealed rows, baselines, post-replay digests), hands each to its owner, and
// drives the running episode one step (retransmissions, time-outs, the baseline exchange,
// Replay, the Verify wait). It never blocks: every wait is a condition tested again next call.
// Also the stash of sealed rows that arrive before their episode and the episode machine's
// reset. The host's media key frame transfer and post-movie key frame stream run first
// (np_rb_fmv_kf.cpp).
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_fmv.h"

#include "netplay/lib/sknt_proto.h"
#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/netplay_play.h"
#include "netplay/session/np_rb_abort.h"
#include "netplay/session/np_rb_stand_in.h"
#include "netplay/session/np_rb_tip_hold.h"
#include "netplay/session/np_rb_verify.h"
#include "runtime/core/util/psx_host.h"

#include <cstdio>
#include <cstring>

// psx_netplay_rb_pump empties the session's queues in a fixed order and then runs the step that
// belongs to the current phase. The phase is read again before each step, so an episode can pass
// through several phases in one call. Sealed rows for an epoch that is not running are kept in
// g_stash_seal_rows. The last seen epochs and ticks filter out repeated messages, and
// np_rb_episode_reset puts all of this back to its starting state.
NpRbStashRows g_stash_seal_rows[NP_RB_STASH_ROWS];
u8 g_stash_seal_rows_logged;
// u32(-1) means no epoch seen yet. The commit epoch and tick are one pair and are updated
// together.
u32 g_peer_abort_last_epoch = u32(-1), g_peer_commit_epoch = u32(-1), g_peer_commit_tick;
// Start of the current wait for sealed rows in monotonic milliseconds; at 0 the time-out is off.
u64 g_seal_wait_ms;

namespace {

constexpr u64 k_seal_timeout_ms = 3999;
u8 s_own_seat_rows_logged;

// The fields change meaning with kind. An abort (2) carries its class in mismatch and the
// realignment tick in load; a commit (3) carries its tick in load; a refusal (0) carries the
// refused tick in load and the sender's frontier in target.
struct SyncMsg {
    u32 epoch, mismatch, load, target;
    u8 slot, kind, flags;
};

void peer_commit(SkntSession* s, const SyncMsg& m)
{
    // Within an epoch only a higher tick counts. After epoch 7 commits 300, a repeat of 300 or a
    // late 290 is dropped and 310 passes, while epoch 8 may start again at 290. A zero tick is
    // ignored.
    if (!m.load || (m.epoch == g_peer_commit_epoch && m.load <= g_peer_commit_tick))
        return;
    g_peer_commit_epoch = m.epoch;
    g_peer_commit_tick = m.load;
    apply_peer_resolved(u32(sknt_session_rb_last_take_from(s)), m.load);
    maybe_abandon_tip_extend();
}

void drain_sync(SkntSession* s)
{
    SyncMsg m{};
    while (sknt_session_take_rb_sync(s, &m.epoch, &m.mismatch, &m.load, &m.target, &m.slot, &m.kind, &m.flags)) {
        // Read straight after the take, since it describes the last message taken. An unknown
        // sender is passed on as 9, outside the seats 0..7.
        const int from = sknt_session_rb_last_take_from(s);
        // The content check sees each message first, and one it claims never reaches the episode
        // code.
        if (psx_netplay_content_note(m.epoch, m.mismatch, m.load, m.target, from < 0 ? 9u : u32(from), m.kind, m.flags))
            continue;
        switch (m.kind) {
        case 2:
            peer_abort_taken(m.epoch, m.mismatch, m.load);
            break;
        case 3:
            peer_commit(s, m);
            break;
        case 0:
            // A refusal counts only against the running episode, and only if this machine began
            // it; one that arrives after its episode has ended is dropped.
            if (sknt_rb_is_active(g_rb) && m.epoch == sknt_rb_get_epoch_id(g_rb) && !sknt_rb_is_from_peer_notify(g_rb))
                peer_refusal_taken(from < 0 ? 9u : u32(from), m.load, m.target);
            break;
        default:
            begin_follower(m.epoch, m.mismatch, m.load, m.target, int(m.slot), m.flags);
            break;
        }
    }
}

void stash_seal_rows(u32 epoch, u32 base, u32 target, u8 seat, u32 first, const SkntInputFrame* rows, u16 count)
{
    // The last entry is the default, so when all are in use the new rows overwrite that one and
    // the others keep theirs.
    NpRbStashRows* slot = &g_stash_seal_rows[NP_RB_STASH_ROWS - 1];
    for (NpRbStashRows& st : g_stash_seal_rows)
        if (!st.used) {
            slot = &st;
            break;
        }
    const u16 n = count > NP_RB_STASH_ROW_CAP ? u16(NP_RB_STASH_ROW_CAP) : count;
    slot->used = 1;
    slot->epoch = epoch;
    slot->base = base;
    slot->target = target;
    slot->seat = seat;
    slot->first_row = first;
    // The rows are copied because the caller reuses its array for the next message.
    std::memcpy(slot->rows, rows, sizeof(SkntInputFrame) * n);
    slot->count = n;
    if (!g_stash_seal_rows_logged) {
        g_stash_seal_rows_logged = 1;
        std::fprintf(stderr, "corvane: rb seal_rows stashed epoch=%u slot=%u row_begin=%u n=%u (episode not active yet)\n",
                     epoch, u32(seat), first, u32(n));
    }
}

void drain_seal_rows(SkntSession* s)
{
    SkntInputFrame rows[SKNT_PROTO_MAX_SEAL_ROWS];
    u32 epoch = 0, base = 0, target = 0, first = 0;
    u8 seat = 0;
    u16 count = 0;
    while (sknt_session_take_rb_seal_rows(s, &epoch, &base, &target, &seat, &first, rows, &count)) {
        if (count > SKNT_PROTO_MAX_SEAL_ROWS)
            count = SKNT_PROTO_MAX_SEAL_ROWS;
        // Only this machine seals its own seat; a peer's copy of it would replace our inputs.
        if (g_rb_bind.local_slot && u32(seat) == u32(*g_rb_bind.local_slot)) {
            if (!s_own_seat_rows_logged) {
                s_own_seat_rows_logged = 1;
                std::fprintf(stderr, "corvane: rb seal_rows DROP epoch=%u slot=%u (this machine's own seat)\n", epoch,
                             u32(seat));
            }
            continue;
        }
        if (sknt_rb_is_active(g_rb) && epoch == sknt_rb_get_epoch_id(g_rb)) {
            sknt_rb_apply_peer_seal_rows(g_rb, epoch, base, target, seat, first, rows, count);
            // The phase moves on as soon as the last owed row arrives. The test for BEGUN keeps
            // repeated rows from entering the baseline wait a second time.
            if (sknt_rb_get_phase(g_rb) == SKNT_RB_PHASE_BEGUN && sknt_rb_all_peer_seal_rows_complete(g_rb))
                enter_awaiting_baseline();
        } else {
            stash_seal_rows(epoch, base, target, seat, first, rows, count);
        }
    }
}

void drain_baselines(SkntSession* s)
{
    u32 epoch = 0, load = 0, core = 0, ready = 0, av = 0, ext = 0;
    while (sknt_session_take_rb_baseline(s, &epoch, &load, &core, &ready, &av, &ext))
        intake_peer_baseline(sknt_session_rb_last_take_from(s), epoch, load, core, int(ready), av, ext);
}

void drain_posts(SkntSession* s)
{
    u32 epoch = 0, tip = 0, core = 0, av = 0;
    u8 agree = 0;
    while (sknt_session_take_rb_post(s, &epoch, &tip, &core, &av, &agree))
        intake_peer_post(sknt_session_rb_last_take_from(s), epoch, tip, core, av, agree);
}

void drain_resolved(SkntSession* s)
{
    u32 tick = 0;
    while (sknt_session_take_rb_resolved(s, &tick))
        apply_peer_resolved(u32(sknt_session_rb_last_take_from(s)), tick);
}

// Phase 1: our rows again (lost datagrams), the begin again, and the time-out counted from the
// last progress of a seat that still owes rows.
void seal_phase_step(void)
{
    export_local_seals();
    maybe_rexmit_begin();
    const u32 peers = psx_netplay_peer_seats();
    // One bit for each peer seat still short of rows: with peers 0b0110 and seat 1 complete, owing
    // is 0b0100.
    u32 owing = 0;
    for (u32 seat = 0; seat < 8; seat++)
        if ((peers >> seat & 1) && !sknt_rb_peer_seal_rows_complete(g_rb, seat))
            owing |= 1u << seat;
    const u64 now = psx_host_mono_ms();
    // Progress restarts a clock that is already running but does not start one, so a slow peer
    // that keeps delivering is not timed out.
    if (g_seal_wait_ms && rb_owing_seats_progressed(owing))
        g_seal_wait_ms = now;
    // The check that now has reached the start keeps the unsigned subtraction from wrapping. The
    // limit is exclusive, so 3999 ms still waits and 4000 ms aborts.
    if (g_seal_wait_ms && now >= g_seal_wait_ms && now - g_seal_wait_ms > k_seal_timeout_ms)
        abort_episode("seal timeout (peer missing snap / NACK lost)");
}

u32 phase(void) { return sknt_rb_get_phase(g_rb); }

} // namespace

void psx_netplay_rb_pump(void)
{
    SkntSession* s = rb_session();
    if (!s || !g_rb)
        return;

    rb_media_kf_host_drive();
    rb_platform_kf_stream_step();
    drain_resolved(s);
    if (g_rb_bind.hash_confirm)
        sknt_hc_heal_stale_gap(g_rb_bind.hash_confirm);
    // Comes after the peers' resolutions and the gap healing, so the watermark is worked out from
    // what this call has just taken in.
    advance_agreed_watermark_from_hc();
    resolved_heartbeat_step();

    // Begins and aborts are handled before the rows, baselines and digests, so data queued behind
    // a begin can meet an episode that is already active instead of going to the stash.
    drain_sync(s);
    drain_seal_rows(s);
    drain_baselines(s);
    drain_posts(s);
    follow_nack_rexmit_step();

    if (phase() == SKNT_RB_PHASE_BEGUN)
        seal_phase_step();
    if (phase() == SKNT_RB_PHASE_AWAIT_BASELINE) {
        apply_stashed_baseline();
        maybe_send_baseline();
        maybe_enter_replay();
        baseline_wait_step();
    }
    // Tested after the drains and the phase steps, so an episode that ended earlier in this call
    // already makes room for a stashed begin.
    if (!sknt_rb_is_active(g_rb))
        apply_stashed_begin();
    follow_join_step();
    rb_stand_in_rexmit_step();
    if (phase() == SKNT_RB_PHASE_REPLAY)
        replay_phase_step();
    // The wait runs only while our digest has been sent and the peer's has not been accepted. A
    // nonzero result ends this call before the tip hold test.
    if (phase() == SKNT_RB_PHASE_VERIFY && g_local_post_sent && !g_peer_post_ok && verify_wait_step())
        return;
    if (phase() == SKNT_RB_PHASE_TIP_HOLD)
        poll_tip_hold_finalize();
}

void np_rb_episode_reset(void)
{
    std::memset(g_stash_seal_rows, 0, sizeof g_stash_seal_rows);
    g_stash_seal_rows_logged = 0;
    // Set to -1 and not 0, because peer_abort_taken ignores an epoch equal to this one and would
    // otherwise drop an abort for epoch 0.
    g_peer_abort_last_epoch = u32(-1);
    g_peer_commit_epoch = u32(-1);
    g_peer_commit_tick = 0;
    g_seal_wait_ms = 0;
    s_own_seat_rows_logged = 0;
    np_rb_begin_reset();
    np_rb_follow_reset();
    np_rb_abort_reset();
}
