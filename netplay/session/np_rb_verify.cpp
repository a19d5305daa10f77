// Replay and Verify: the entry into Replay once the baselines agree and the ready handshake
// is done, the arming of each replayed tick with the sealed rows, the digests of the tip and
// their exchange in RB_POST; agreeing digests hand the tip to the ownership chain.
#include "netplay/session/np_rb_verify.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/lib/sknt_session_state.h"
#include "netplay/session/netplay_play.h"
#include "netplay/session/np_rb_abort.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_stand_in.h"
#include "netplay/session/np_rb_tip_hold.h"
#include "netplay/session/np_sched.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/snapshot/netplay_snap.h"

#include <cstdio>

// Takes an episode from exchanged baselines to a verdict on the replayed tip. maybe_enter_replay
// waits for matching baselines, complete peer rows and the ready handshake, then start_replay arms
// the first tick or, for an empty span, turns to Verify. enter_verify_at_tip digests the machine
// and sends the POST; judge_post runs there or from intake_peer_post, once our POST is out and the
// peers' answers in g_post_q are complete. Until then the wait steps resend and time out.
// Agreement leads on to the ownership code, a difference or a time-out to an abort with realign.
SkntRollbackQuorum g_post_q;
u8 g_local_post_sent, g_peer_post_ok, g_post_rexmit_logged;
// A g_post_target of 0 means no tip was posted, which maybe_abandon_tip_extend tests in Verify.
u32 g_post_target, g_post_digest, g_post_av, g_peer_post_digest, g_peer_post_av;
// Serves both as the start of the Verify time-out and as the start of the round-trip sample.
// verify_wait_step moves it forward when a missing peer makes progress, so a sample then counts
// from that moment.
u64 g_verify_wait_ms;

namespace {

// Per-episode latches: the seal-rows wait line, the ready time-out line, the tick whose row
// wait was logged, and the episode target whose stale POST was logged.
u8 s_seal_wait_logged, s_ready_timeout_logged;
// 0xFFFFFFFF stands for nothing logged yet.
u32 s_rows_wait_logged_tick = 0xFFFFFFFFu, s_stale_post_logged_target = 0xFFFFFFFFu;

// The POST goes out again at the episode's retransmission interval while the peers' are
// missing: the pump runs thousands of times a second while the guest waits.
constexpr u64 k_post_rexmit_ms = 40;
// Needs no reset between episodes: each send overwrites it, and verify_wait_step reads it only
// after our POST went out.
u64 s_post_sent_ms;

// Reads the stored digests instead of computing them, so each repeat carries the same values as
// the first POST.
void send_post(SkntSession* s, u64 now)
{
    sknt_session_send_rb_post(s, sknt_rb_get_epoch_id(g_rb), g_post_target, g_post_digest, g_post_av, 1);
    s_post_sent_ms = now;
}

u32 peer_mask(void) { return psx_netplay_peer_seats() & 0xFF; }

// Gives 0 without a driver, which turns the seat loops into no-ops.
int seats(void) { return g_rb ? int(g_rb->config.seats) : 0; }

int local_slot(void) { return g_rb_bound && g_rb_bind.local_slot ? *g_rb_bind.local_slot : 0; }

// Every expected peer's sealed rows are in; otherwise the first wait logs which are.
bool peer_rows_complete(void)
{
    if (sknt_rb_all_peer_seal_rows_complete(g_rb))
        return true;
    const u64 now = psx_host_mono_ms();
    // The line waits until 500 ms into the handshake, so rows that are merely a little late stay
    // unreported.
    if (!s_seal_wait_logged && g_baseline_handshake_ms && now >= g_baseline_handshake_ms + 500) {
        s_seal_wait_logged = 1;
        char slots[64] = "";
        int n = 0;
        for (int seat = 0; seat < seats() && n < 52; seat++) {
            if (seat == local_slot())
                continue;
            const int w = std::snprintf(slots + n, sizeof slots - size_t(n), " slot%d=%u", seat,
                                        unsigned(sknt_rb_peer_seal_rows_complete(g_rb, u32(seat))));
            // An entry that would pass 52 characters is cut off whole by ending the string before
            // it. At 8 characters each, as in " slot1=1", six entries fit and the seventh is
            // dropped.
            if (w < 0 || n + w > 52) {
                slots[n] = 0;
                break;
            }
            n += w;
        }
        std::fprintf(stderr, "corvane: rb waiting peer seal rows base=%u span=%u%s\n", sknt_rb_get_seal_base_tick(g_rb),
                     sknt_rb_get_seal_span(g_rb), slots);
    }
    return false;
}

// The ready handshake's budget: 4 s, or ten round trips (at most 12 s) on a slow link.
u32 ready_budget_ms(void)
{
    // The two rules meet at 400 ms, where ten round trips are 4000 ms. 600 ms gives 6000, and 1300
    // ms gives 13000, capped to 12000.
    if (g_rb_rtt_ema_ms > 400) {
        const u64 b = u64(g_rb_rtt_ema_ms) * 10;
        return b > 12000 ? 12000u : u32(b);
    }
    return 4000;
}

void ready_timeout(u64 waited, u32 budget, const char* missing, const char* reason)
{
    // The latch limits only the log line; the abort below happens on each call.
    if (!s_ready_timeout_logged) {
        s_ready_timeout_logged = 1;
        std::fprintf(stderr, "corvane: rb ready timeout — abort (%s) waited=%ums budget=%u\n", missing,
                     unsigned(waited), budget);
    }
    abort_episode_realign(reason);
}

void start_replay(void)
{
    SkntSession* s = rb_session();
    const u32 load = sknt_rb_get_load_tick(g_rb), target = sknt_rb_get_target_tick(g_rb);
    // Ticks after load are about to be run again, so hash confirmation is set to continue from
    // load.
    if (g_rb_bind.hash_confirm)
        sknt_hc_prime_after(g_rb_bind.hash_confirm, load);
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
    // Answers from an earlier Verify must not count for the tip this replay will reach.
    g_local_post_sent = g_peer_post_ok = 0;
    sknt_rb_quorum_reset(&g_post_q, peer_mask(), sknt_rb_get_epoch_id(g_rb));
    g_post_rexmit_logged = 0;
    const int follower = sknt_rb_is_from_peer_notify(g_rb);
    if (target == load) {
        sknt_session_set_sim_tick(s, load);
        g_needs_advance = 0;
        std::fprintf(stderr,
                     "corvane: rb replay empty span load=target=%u (resume_pending=%d peer_ready=%d follower=%d)\n", load,
                     int(g_pending_resume_valid), int(g_peer_baseline_ready), follower);
        // The digests read the machine as it stands. With a resume still pending they would
        // describe the wrong state, so only a flag is left and Verify follows later.
        if (!g_pending_resume_valid) {
            enter_verify_at_tip(load);
        } else {
            g_empty_span_verify_pending = 1;
            std::fputs("corvane: rb empty span defer verify (flush_resume will POST)\n", stderr);
        }
        return;
    }
    // The loaded state already contains tick load, so the replay begins one later: load=100 and
    // target=105 run 101 to 105, five ticks.
    sknt_session_set_sim_tick(s, load + 1);
    arm_replay_tick(load + 1);
    std::fprintf(stderr,
                 "corvane: rb replay %u..%u (first_arm=%u resume_pending=%d peer_ready=%d follower=%d "
                 "hc_primed_after=%u)\n",
                 load + 1, target, load + 1, int(g_pending_resume_valid), int(g_peer_baseline_ready), follower, load);
}

// The first of the core, audio-video and extended digests that differs from the peers', as
// the abort's reason; null when all agree.
const char* baseline_mismatch(void)
{
    // Static because the pointer is returned; the text lasts until the next call overwrites it.
    static char reason[160];
    if (g_peer_baseline_digest != g_local_baseline_digest)
        std::snprintf(reason, sizeof reason, "baseline core mismatch local=%08x peer=%08x", g_local_baseline_digest,
                      g_peer_baseline_digest);
    else if (g_peer_baseline_av != g_local_baseline_av)
        std::snprintf(reason, sizeof reason, "baseline av mismatch local=%08x peer=%08x", g_local_baseline_av,
                      g_peer_baseline_av);
    else if (g_peer_baseline_aux != g_local_baseline_aux)
        std::snprintf(reason, sizeof reason,
                      "baseline ext mismatch local=%08x peer=%08x (aux=%08x cd=%08x spad=%08x dma=%08x sio=%08x)",
                      g_local_baseline_aux, g_peer_baseline_aux, netplay_aux_digest(), netplay_cdrom_digest(),
                      netplay_spad_digest(), netplay_dma_digest(), netplay_sio_digest());
    else
        return nullptr;
    return reason;
}

void post_diverged(const char* what, u32 local, u32 peer)
{
    char reason[96];
    std::snprintf(reason, sizeof reason, "post %s diverge local=%08x peer=%08x", what, local, peer);
    // The driver is told of the divergence before the abort ends the episode.
    sknt_rb_on_post_diverge(g_rb);
    abort_episode_realign(reason);
}

void read_post_view(void)
{
    // Core sits in slot 0 and av in slot 1, the same order in which intake_peer_post notes them.
    // Before our POST is sent the local pair may be left from an earlier Verify, so null is passed
    // instead.
    const u32 local4[4] = {g_post_digest, g_post_av, 0, 0};
    u32 view[4] = {};
    sknt_rb_quorum_view(&g_post_q, g_local_post_sent ? local4 : nullptr, view, nullptr);
    g_peer_post_digest = view[0];
    g_peer_post_av = view[1];
}

// Both digests equal: commit; else the episode goes back to Verify and aborts.
void judge_post(void)
{
    // Callers make sure that our POST is out and the quorum is complete. Core is compared first,
    // so av is named only when core agrees.
    if (g_peer_post_digest != g_post_digest)
        post_diverged("core", g_post_digest, g_peer_post_digest);
    else if (g_peer_post_av != g_post_av)
        post_diverged("av", g_post_av, g_peer_post_av);
    else
        ownership_on_post_match(sknt_rb_get_target_tick(g_rb));
}

} // namespace

void rb_verify_clear_latches(void)
{
    s_seal_wait_logged = s_ready_timeout_logged = 0;
    s_rows_wait_logged_tick = s_stale_post_logged_target = 0xFFFFFFFFu;
}

void rb_verify_clear_wire(void)
{
    rb_baseline_clear_wire();
    clear_post_handshake();
    rb_verify_clear_latches();
    rb_stand_in_clear();
}

void rb_verify_reset_state(void)
{
    rb_verify_clear_wire();
    rb_baseline_clear_stash();
    rb_resolve_reset();
    rb_admit_reset();
    rb_boot_dig0_reset();
}

void clear_post_handshake(void)
{
    // Epoch 0 is used when there is no driver to ask.
    sknt_rb_quorum_reset(&g_post_q, peer_mask(), g_rb ? sknt_rb_get_epoch_id(g_rb) : 0);
    g_local_post_sent = g_peer_post_ok = 0;
    g_peer_post_digest = g_peer_post_av = 0;
    g_post_target = 0;
    g_post_rexmit_logged = 0;
    g_verify_wait_ms = 0;
}

void maybe_enter_replay(void)
{
    if (!rb_session() || !g_rb)
        return;
    // The flags are refreshed only from a quorum of the running epoch, so votes collected for
    // another episode cannot open the gate.
    if (g_bl_q.epoch == sknt_rb_get_epoch_id(g_rb)) {
        g_peer_baseline_ok = u8(sknt_rb_quorum_complete(&g_bl_q));
        g_peer_baseline_ready = u8(sknt_rb_quorum_all_ready(&g_bl_q));
        if (g_peer_baseline_ok)
            read_peer_baseline_view();
    }
    // Only an episode awaiting its baselines enters Replay: a baseline repeat that arrives in
    // Verify must not start the replay again from the machine at the tip.
    if (!g_episode_snap_applied || !g_local_baseline_sent || !g_peer_baseline_ok ||
        sknt_rb_get_phase(g_rb) != SKNT_RB_PHASE_AWAIT_BASELINE)
        return;
    // Waits here without a verdict, so baselines are compared only after the peers' rows are
    // complete.
    if (!peer_rows_complete())
        return;
    if (const char* reason = baseline_mismatch()) {
        abort_episode_realign(reason);
        return;
    }
    g_episode_baseline_matched = 1;
    g_episode_load_tick = sknt_rb_get_load_tick(g_rb);
    // Progress by the seats that are not yet ready restarts the handshake clock, so the budget
    // measures silence rather than total time.
    if (g_baseline_handshake_ms && rb_owing_seats_progressed(sknt_rb_quorum_not_ready(&g_bl_q)))
        g_baseline_handshake_ms = psx_host_mono_ms();

    if (sknt_rb_recommend_light_tip(g_rb)) {
        // Skipping the wait needs a single peer seat. Otherwise our ready baseline goes out and
        // the next call looks again.
        if (!g_peer_baseline_ready && sknt_rb_quorum_sole_seat(peer_mask()) < 0) {
            send_baseline_burst(1, 8, 0);
            return;
        }
        g_peer_baseline_ready = 1;
        send_baseline_burst(1, 8, 0);
        std::fprintf(stderr,
                     "corvane: rb light-tip skip wait load=%u target=%u (still emitted ready/GO for asymmetric peer)\n",
                     sknt_rb_get_load_tick(g_rb), sknt_rb_get_target_tick(g_rb));
        start_replay();
        return;
    }

    const u32 budget = ready_budget_ms();
    const u64 now = psx_host_mono_ms();
    const u64 waited = g_baseline_handshake_ms && now >= g_baseline_handshake_ms ? now - g_baseline_handshake_ms : 0;
    // The initiator sends not-ready baselines until the follower's ready one arrives, then answers
    // with its own ready one as the GO and starts. The follower announces ready at once and starts
    // only on that GO.
    if (!sknt_rb_is_from_peer_notify(g_rb)) {
        if (g_peer_baseline_ready) {
            send_baseline_burst(1, 8, 0);
            start_replay();
            return;
        }
        send_baseline_burst(0, 8, 1);
        if (waited >= budget)
            ready_timeout(waited, budget, "no peer ready-ACK", "ready timeout (peer never ACK'd baseline)");
        return;
    }
    // Sent before the check below, so the initiator gets our ready baseline even on the pass in
    // which we start.
    send_baseline_burst(1, 8, 0);
    if (g_peer_baseline_ready) {
        start_replay();
        return;
    }
    if (waited >= budget)
        ready_timeout(waited, budget, "no initiator GO", "ready timeout (initiator never sent GO)");
}

// Covers the stretch before both baselines are in. maybe_enter_replay times the handshake after
// that, so the two budgets follow each other. It returns 1 only when it aborted the episode.
int baseline_wait_step(void)
{
    if (!g_rb || sknt_rb_get_phase(g_rb) != SKNT_RB_PHASE_AWAIT_BASELINE || !g_baseline_wait_ms)
        return 0;
    const bool own = g_episode_snap_applied && g_local_baseline_sent;
    if (own && g_peer_baseline_ok)
        return 0; // the ready handshake's own budget runs
    const u64 now = psx_host_mono_ms();
    // A key frame on its way is progress: its transfer has time-outs of its own.
    SkntSession* s = rb_session();
    // A clock reading below the start also restarts the wait, which keeps the subtraction further
    // down from wrapping.
    if (now < g_baseline_wait_ms || (g_media_kf_episode && !g_media_kf_ready && s && sknt_session_state_busy(s))) {
        g_baseline_wait_ms = now ? now : 1;
        return 0;
    }
    // Same budget as the ready handshake, so a slow link stretches this wait too.
    const u32 budget = ready_budget_ms();
    if (now - g_baseline_wait_ms < budget)
        return 0;
    std::fprintf(stderr, "corvane: rb baseline wait timeout — abort (%s) waited=%ums budget=%u\n",
                 own ? "no peer baseline" : "load never applied", unsigned(now - g_baseline_wait_ms), budget);
    // A wait, not a mismatch: the reason leaves out the word that would set a fork cap.
    abort_episode_realign(own ? "load handshake timeout (peer digests missing)"
                              : "load handshake timeout (snap never applied)");
    return 1;
}

int rb_arm_rows_ready(u32 tick)
{
    // Outside the sealed span there are no rows to wait for, so the tick may be armed at once.
    if (!g_rb || !sknt_rb_inputs_sealed(g_rb) || !sknt_rb_tick_in_sealed_span(g_rb, tick) || seats() == 0)
        return 1;
    // Our own row first: a peer may be holding this same tick for it.
    rb_stand_in_resign_local(tick);
    for (int seat = 0; seat < seats(); seat++) {
        const bool authoritative = sknt_rb_seat_row_authoritative(g_rb, u32(seat), tick) != 0;
        if (authoritative && !rb_stand_in_holds(u32(seat), tick))
            continue;
        if (s_rows_wait_logged_tick != tick) {
            s_rows_wait_logged_tick = tick;
            std::fprintf(stderr, "corvane: rb arm wait rows sim=%u slot=%d (%s)\n", tick, seat,
                         authoritative ? "seat row is a stand-in — waiting for its real input"
                                       : "seat row not authoritative — waiting for peer seals");
        }
        return 0;
    }
    return 1;
}

void arm_replay_tick(u32 tick)
{
    rb_stand_in_resign_local(tick);
    rb_stand_in_take_peer_rows(tick);
    if (g_rb && g_rb_bind.apply_row) {
        if (g_rb_bind.publish_rows)
            g_rb_bind.publish_rows(tick);
        for (int seat = 0; seat < seats(); seat++) {
            SkntInputFrame f{};
            // A seat without a sealed frame is skipped and nothing is applied for it.
            if (!sknt_rb_get_sealed_frame(g_rb, u32(seat), tick, &f) || !f.present)
                continue;
            g_rb_bind.apply_row(seat, tick, f.buttons, s8(f.lx), s8(f.ly), f.pad_type, f.rx, f.ry);
        }
    }
    g_stat_replay_ticks++;
    g_stat_replay_ticks_total++;
    // Asks for the guest to run this tick; the time stored next marks when the replay last moved.
    g_needs_advance = 1;
    g_replay_progress_ms = psx_host_mono_ms();
    std::fprintf(stderr, "corvane: rb arm sim=%u (target=%u)\n", tick, sknt_rb_get_target_tick(g_rb));
    log_resim_tick_audit(tick, "arm");
}

void enter_verify_at_tip(u32 tip)
{
    SkntSession* s = rb_session();
    if (!s || !g_rb)
        return;
    // enter_tip_hold keeps this pin when the digests agree. A failure is only logged, and the hold
    // tries once more.
    if (!pin_baseline_from_cpu(tip))
        std::fprintf(stderr, "corvane: rb verify tip pin FAILED tip=%u\n", tip);
    g_post_av = netplay_av_digest();
    g_post_digest = 0;
    if (CPUState* cpu = rb_cpu()) {
        // Works on a copy with pc zeroed, which keeps pc out of the digest and leaves the live
        // machine untouched.
        CPUState copy = *cpu;
        copy.pc = 0;
        NetplayDigestParts parts{};
        netplay_core_digest_parts(&copy, &parts);
        log_cpu_digest_split(&copy, "post");
        u32 sio[5] = {};
        netplay_sio_digest_parts(sio);
        // Of all the parts computed here, only the core digest is posted and judged, next to the
        // av digest. The others serve the log.
        g_post_digest = parts.core;
        std::fprintf(stderr,
                     "corvane: rb post parts core=%08x aux=%08x (wire dig_m=%08x) dig=%08x | cpu=%08x clk=%08x "
                     "tim=%08x ram=%08x dirty=%08x spad=%08x dma=%08x sio=%08x sioP=%08x/%08x/%08x/%08x/%08x\n",
                     parts.core, netplay_aux_digest(), netplay_master_digest(&copy), g_post_digest, parts.cpu,
                     parts.clocks, parts.timers, parts.ram, parts.dirty, netplay_spad_digest(), netplay_dma_digest(),
                     netplay_sio_digest(), sio[0], sio[1], sio[2], sio[3], sio[4]);
    }
    // Must be set before send_post, which reads the target from this global.
    g_post_target = tip;
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_VERIFY);
    g_verify_wait_ms = psx_host_mono_ms();
    send_post(s, g_verify_wait_ms);
    g_local_post_sent = 1;
    g_post_rexmit_logged = 0;
    // The quorum may already be complete, in which case no later POST need arrive to trigger the
    // verdict, so it is given at the end of this call.
    g_peer_post_ok = u8(sknt_rb_quorum_complete(&g_post_q));
    if (g_peer_post_ok)
        read_post_view();
    std::fprintf(stderr, "corvane: rb post sent tip=%u dig_m=%08x av=%08x cd=%08x (peer_ok=%d)\n", tip, g_post_digest,
                 g_post_av, netplay_cdrom_digest(), int(g_peer_post_ok));
    if (g_peer_post_ok)
        judge_post();
}

void intake_peer_post(int sender_slot, u32 epoch, u32 tip, u32 core, u32 av, u32)
{
    // POSTs are taken only in Verify. One that arrives while we still replay is dropped, and the
    // peer's repeats make up for it.
    if (!sknt_rb_is_active(g_rb) || epoch != sknt_rb_get_epoch_id(g_rb) ||
        sknt_rb_get_phase(g_rb) != SKNT_RB_PHASE_VERIFY)
        return;
    const u32 target = sknt_rb_get_target_tick(g_rb);
    // A repeat sent before an extension still names the old tip: once the target moved from 100 to
    // 104, a POST for 100 says nothing about 104.
    if (tip != target) {
        if (s_stale_post_logged_target != target) {
            s_stale_post_logged_target = target;
            std::fprintf(stderr, "corvane: rb post ignore stale tip=%u (episode tip=%u dig_m=%08x)\n", tip, target, core);
        }
        return;
    }
    const u32 mask = peer_mask();
    if (g_post_q.epoch != epoch)
        sknt_rb_quorum_reset(&g_post_q, mask, epoch);
    // A sender slot outside 0 to 7 or not in the peer mask falls back to the sole peer seat. The
    // range test comes first because the slot is used as a shift count. With no such seat, the
    // digests are not noted.
    const int seat = sender_slot >= 0 && sender_slot < 8 && (mask >> sender_slot & 1) ? sender_slot
                                                                                        : sknt_rb_quorum_sole_seat(mask);
    if (seat >= 0) {
        const u32 values[4] = {core, av, 0, 0};
        sknt_rb_quorum_note(&g_post_q, u32(seat), epoch, values, 1);
    }
    g_peer_post_ok = u8(sknt_rb_quorum_complete(&g_post_q));
    if (!g_peer_post_ok)
        return;
    read_post_view();
    if (!g_local_post_sent)
        return;
    const u64 now = psx_host_mono_ms();
    // Measured before judge_post, since the verdict can end the episode. Waits above 2000 ms are
    // left out.
    if (g_verify_wait_ms && now >= g_verify_wait_ms && now - g_verify_wait_ms <= 2000) {
        const u32 sample = u32(now - g_verify_wait_ms);
        // A running mean with three quarters of the weight on the old value: 80 and a sample of
        // 120 give (240 + 120) / 4 = 90. The first sample is taken whole.
        g_rb_rtt_ema_ms = g_rb_rtt_ema_ms ? u32((u64(g_rb_rtt_ema_ms) * 3 + sample) / 4) : sample;
    }
    judge_post();
}

void replay_phase_step(void)
{
    if (sknt_rb_get_phase(g_rb) != SKNT_RB_PHASE_REPLAY)
        return;
    // Baselines keep going out until our POST does, because a peer still awaiting them may have
    // lost the earlier ones. The initiator repeats its own only while it holds no ready flag from
    // the peer.
    if (g_local_baseline_sent && !g_local_post_sent) {
        if (sknt_rb_is_from_peer_notify(g_rb))
            send_baseline_burst(1, 8, 1);
        else if (!g_peer_baseline_ready)
            send_baseline_burst(0, 8, 1);
    }
    psx_netplay_rb_poll_replay_stall();
}

int verify_wait_step(void)
{
    if (sknt_rb_get_phase(g_rb) != SKNT_RB_PHASE_VERIFY || !g_local_post_sent || g_peer_post_ok)
        return 0;
    // Checked before resending: a peer that committed below our tip has left the episode and will
    // not post for that tip.
    if (maybe_abandon_tip_extend())
        return 1;
    SkntSession* s = rb_session();
    if (!g_post_rexmit_logged) {
        g_post_rexmit_logged = 1;
        std::fprintf(stderr, "corvane: rb verify wait peer POST core=%08x\n", g_post_digest);
    }
    const u64 now = psx_host_mono_ms();
    // A clock reading below the last send also triggers a resend instead of a wrapped difference.
    if (s && (now < s_post_sent_ms || now - s_post_sent_ms >= k_post_rexmit_ms))
        send_post(s, now);
    // Progress by a seat whose POST is missing restarts the time-out, so the abort comes only
    // after 4000 ms without any.
    if (!g_verify_wait_ms || rb_owing_seats_progressed(sknt_rb_quorum_missing(&g_post_q))) {
        g_verify_wait_ms = now;
    } else if (now >= g_verify_wait_ms && now - g_verify_wait_ms > 3999) {
        abort_episode_realign("verify timeout (peer POST missing)");
        return 1;
    }
    return 0;
}
