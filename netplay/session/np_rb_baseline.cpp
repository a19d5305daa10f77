// The baseline exchange: after an episode's load every seat sends the digests of the state it
// reloaded (bursts of 8, retransmitted at most every 40 ms while the episode waits), takes in
// the peers' baselines in a quorum (also those that came before the episode, stashed per
// seat), and acknowledges with the ready flag: the follower first, the leader once every
// follower has.
#include "netplay/session/np_rb_verify.h"

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/netplay_play.h"
#include "netplay/session/np_rb_episode.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/snapshot/netplay_snap.h"

#include <cstdio>
#include <cstring>

// Exchanges digests of the reloaded state before an episode replays. enter_awaiting_baseline
// queues the load; maybe_send_baseline stays silent until it is applied, then hashes the state
// once and sends it, and later calls repeat it. A peer's baseline comes in through
// intake_peer_baseline and reaches accept_peer_baseline at once or by way of the stash; the quorum
// g_bl_q turns the seats' reports into the ok and ready flags. Acceptance then calls
// maybe_send_baseline and maybe_enter_replay, so an arriving packet moves the exchange on just as
// the barrier's polling does.
u8 g_local_baseline_sent, g_local_baseline_ready_sent;
u32 g_local_baseline_digest, g_local_baseline_av, g_local_baseline_aux;
SkntRollbackQuorum g_bl_q;
u8 g_peer_baseline_ok, g_peer_baseline_ready, g_episode_baseline_matched;
u32 g_peer_baseline_digest, g_peer_baseline_av, g_peer_baseline_aux;
// Millisecond clocks in which 0 means not started; that is why several stores below write 1 for a
// clock reading of 0.
u64 g_baseline_handshake_ms, g_last_baseline_burst_ms, g_last_seal_rexmit_ms, g_baseline_wait_ms;
NpRbStashBaseline g_stash_bl_seat[8];
u8 g_stash_bl_logged;

namespace {

// Per-episode latches: the seal retransmission line, the waiting line, the retransmission
// line, and the last logged peer baseline.
u8 s_seal_rexmit_logged, s_waiting_logged, s_rexmit_logged;
// All fields are u32, so the struct has no padding and memcmp compares it reliably.
struct LoggedBaseline {
    u32 valid, epoch, load, core, av, ext, ready;
};
LoggedBaseline s_last_logged;

void clear_local_baseline(void)
{
    g_local_baseline_sent = g_local_baseline_ready_sent = 0;
    g_local_baseline_digest = g_local_baseline_av = g_local_baseline_aux = 0;
}

void clear_latches(void)
{
    s_seal_rexmit_logged = s_waiting_logged = s_rexmit_logged = 0;
    s_last_logged = LoggedBaseline{};
}

} // namespace

void read_peer_baseline_view(void)
{
    const u32 local4[4] = {g_local_baseline_digest, g_local_baseline_av, g_local_baseline_aux, 0};
    u32 view[4] = {};
    // Null until the local baseline has been computed, so the zeros left by a clear are not passed
    // off as digests.
    sknt_rb_quorum_view(&g_bl_q, g_local_baseline_sent ? local4 : nullptr, view, nullptr);
    g_peer_baseline_digest = view[0];
    g_peer_baseline_av = view[1];
    g_peer_baseline_aux = view[2];
}

namespace {

// Fills the three digests that go on the wire; the parts are logged for comparing machines and not
// sent. It has to run on the freshly loaded state, before the guest moves on.
void compute_local_baseline(CPUState* cpu, int burst)
{
    NetplayDigestParts parts{};
    netplay_core_digest_parts(cpu, &parts);
    g_local_baseline_digest = parts.core;
    g_local_baseline_av = netplay_av_digest();
    g_local_baseline_aux = netplay_baseline_ext_digest();
    u32 sio[5] = {};
    netplay_sio_digest_parts(sio);
    std::fprintf(stderr,
                 "corvane: rb baseline sent load=%u core=%08x av=%08x ext=%08x cd=%08x (burst=%d light=%u) parts "
                 "cpu=%08x clk=%08x tim=%08x ram=%08x dirty=%08x spu=%08x mdec=%08x aux=%08x spad=%08x dma=%08x "
                 "sio=%08x sioP=%08x/%08x/%08x/%08x/%08x\n",
                 sknt_rb_get_load_tick(g_rb), g_local_baseline_digest, g_local_baseline_av, g_local_baseline_aux,
                 netplay_cdrom_digest(), burst, unsigned(sknt_rb_recommend_light_tip(g_rb)), parts.cpu, parts.clocks,
                 parts.timers, parts.ram, parts.dirty, netplay_spu_digest(), netplay_mdec_digest(),
                 netplay_aux_digest(), netplay_spad_digest(), netplay_dma_digest(), netplay_sio_digest(), sio[0],
                 sio[1], sio[2], sio[3], sio[4]);
}

} // namespace

void rb_baseline_clear_wire(void)
{
    clear_local_baseline();
    sknt_rb_quorum_reset(&g_bl_q, psx_netplay_peer_seats() & 0xFF, g_rb ? sknt_rb_get_epoch_id(g_rb) : 0);
    g_peer_baseline_ok = g_peer_baseline_ready = g_episode_baseline_matched = 0;
    g_peer_baseline_digest = g_peer_baseline_av = g_peer_baseline_aux = 0;
    g_baseline_handshake_ms = g_last_baseline_burst_ms = g_last_seal_rexmit_ms = g_baseline_wait_ms = 0;
    clear_latches();
}

void rb_baseline_clear_stash(void)
{
    std::memset(g_stash_bl_seat, 0, sizeof g_stash_bl_seat);
    g_stash_bl_logged = 0;
}

// Queues the load and drops what the previous baseline left. All of this precedes
// apply_stashed_baseline, because accepting a baseline runs maybe_send_baseline, and a leftover
// applied flag with no load pending would let it hash the state from before the load.
void enter_awaiting_baseline(void)
{
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_AWAIT_BASELINE);
    clear_local_baseline();
    g_episode_snap_applied = 0;
    g_pending_load_tick = sknt_rb_get_load_tick(g_rb);
    g_pending_load_valid = 1;
    g_live_realign_pending = g_pending_resume_valid = g_empty_span_verify_pending = 0;
    clear_latches();
    const u64 now = psx_host_mono_ms();
    g_baseline_wait_ms = now ? now : 1;
    std::fprintf(stderr, "corvane: rb episode load_tick=%u (snap pending)\n", g_pending_load_tick);
    apply_stashed_baseline();
}

void apply_stashed_baseline(void)
{
    if (!sknt_rb_is_active(g_rb))
        return;
    const u32 epoch = sknt_rb_get_epoch_id(g_rb);
    for (int seat = 0; seat < 8; seat++) {
        NpRbStashBaseline& st = g_stash_bl_seat[seat];
        if (!st.valid || st.epoch != epoch)
            continue;
        // The entry is copied and its slot emptied before acceptance, which can go on to send and
        // enter replay; it is therefore used once. Entries of another epoch stay where they are.
        const NpRbStashBaseline b = st;
        st = NpRbStashBaseline{};
        std::fprintf(stderr, "corvane: rb baseline unstash seat=%d epoch=%u dig=%08x ready=%u\n", seat, b.epoch, b.core,
                     b.ready);
        accept_peer_baseline(seat, b.epoch, b.load_tick, b.core, int(b.ready), b.av, b.ext);
    }
}

void intake_peer_baseline(int sender_slot, u32 epoch, u32 load, u32 core, int ready, u32 av, u32 ext)
{
    const u32 mask = psx_netplay_peer_seats() & 0xFF;
    // A slot that is out of range or not a peer falls back to the mask's sole seat: with mask
    // 0010, sender 3 has no bit set. If that gives no seat either, the baseline is not stashed.
    const int seat = sender_slot >= 0 && sender_slot < 8 && (mask >> sender_slot & 1)
                         ? sender_slot
                         : sknt_rb_quorum_sole_seat(mask);
    if (sknt_rb_is_active(g_rb) && epoch == sknt_rb_get_epoch_id(g_rb)) {
        accept_peer_baseline(sender_slot, epoch, load, core, ready, av, ext);
        return;
    }
    if (!g_stash_bl_logged) {
        g_stash_bl_logged = 1;
        std::fprintf(stderr, "corvane: rb baseline stashed epoch=%u load=%u dig=%08x (episode not active yet)\n", epoch,
                     load, core);
    }
    if (seat < 0)
        return;
    // One entry per seat: a later baseline replaces an earlier one, whatever its epoch.
    g_stash_bl_seat[seat] = NpRbStashBaseline{1, epoch, load, core, ready ? 1u : 0u, av, ext};
}

void send_baseline_burst(int ready, int burst, int rexmit)
{
    SkntSession* s = rb_session();
    if (!s || !g_rb)
        return;
    const u64 now = psx_host_mono_ms();
    // The first ready message skips the 40 ms limit, so the peer does not wait out a limit started
    // by a plain baseline.
    const bool first_ready = ready && !g_local_baseline_ready_sent;
    if (!first_ready && g_last_baseline_burst_ms && now >= g_last_baseline_burst_ms && now - g_last_baseline_burst_ms < 40)
        return;
    g_last_baseline_burst_ms = now;
    const u32 load = sknt_rb_get_load_tick(g_rb);
    if (first_ready)
        std::fprintf(stderr, "corvane: rb baseline ready-ACK sent load=%u (burst=%d)\n", load, burst);
    if (rexmit && !s_rexmit_logged && g_local_baseline_sent) {
        s_rexmit_logged = 1;
        std::fprintf(stderr, "corvane: rb baseline rexmit load=%u dig=%08x ready=%d\n", load, g_local_baseline_digest,
                     ready ? 1 : 0);
    }
    // Sends nothing without a local baseline, and the ready mark is set only after a send, so an
    // attempt that came too early is not counted as the acknowledgement.
    for (int i = 0; i < burst && g_local_baseline_sent; i++) {
        sknt_session_send_rb_baseline(s, sknt_rb_get_epoch_id(g_rb), load, g_local_baseline_digest, ready ? 1 : 0,
                                      g_local_baseline_av, g_local_baseline_aux);
        if (ready)
            g_local_baseline_ready_sent = 1;
    }
}

void maybe_send_baseline(void)
{
    CPUState* cpu = rb_cpu();
    if (!rb_session() || !cpu || !g_rb || !g_episode_snap_applied || g_pending_load_valid)
        return;
    const u64 now = psx_host_mono_ms();
    const bool active = sknt_rb_is_active(g_rb) != 0;
    // Sealed rows are repeated at most every 40 ms until g_peer_post_ok is set; the first pass
    // also sends them but is not logged as a retransmission.
    if (active && sknt_rb_inputs_sealed(g_rb) && !g_peer_post_ok &&
        (!g_last_seal_rexmit_ms || now < g_last_seal_rexmit_ms || now - g_last_seal_rexmit_ms >= 40)) {
        const bool first = g_last_seal_rexmit_ms == 0;
        g_last_seal_rexmit_ms = now ? now : 1;
        if (!first && !s_seal_rexmit_logged) {
            s_seal_rexmit_logged = 1;
            std::fprintf(stderr, "corvane: rb seal rexmit base=%u span=%u\n", sknt_rb_get_seal_base_tick(g_rb),
                         sknt_rb_get_seal_span(g_rb));
        }
        export_local_seals();
    }
    maybe_rexmit_begin();

    if (!g_local_baseline_sent) {
        const int burst = sknt_rb_recommend_light_tip(g_rb) ? 1 : 8;
        compute_local_baseline(cpu, burst);
        g_local_baseline_sent = 1;
        g_baseline_handshake_ms = now ? now : 1;
        // Zeroed so that an earlier burst cannot make the 40 ms limit swallow the first one.
        g_last_baseline_burst_ms = 0;
        send_baseline_burst(0, burst, 0);
        return;
    }
    const u32 phase = sknt_rb_get_phase(g_rb);
    if (!g_peer_baseline_ok) {
        if (!s_waiting_logged) {
            s_waiting_logged = 1;
            std::fprintf(stderr, "corvane: rb waiting peer baseline (local core=%08x)\n", g_local_baseline_digest);
        }
        send_baseline_burst(0, 8, 1);
        return;
    }
    if (sknt_rb_is_from_peer_notify(g_rb)) {
        // A follower goes on repeating its ready through AWAIT_BASELINE and REPLAY, since the
        // leader may have missed it.
        if (g_local_baseline_ready_sent && phase != SKNT_RB_PHASE_AWAIT_BASELINE && phase != SKNT_RB_PHASE_REPLAY)
            return;
        send_baseline_burst(1, 8, 1);
        return;
    }
    if (g_peer_baseline_ready) {
        // The range test relies on the phases from AWAIT_BASELINE to VERIFY having ascending
        // values.
        if (g_peer_post_ok || phase < SKNT_RB_PHASE_AWAIT_BASELINE || phase > SKNT_RB_PHASE_VERIFY)
            return;
        send_baseline_burst(1, 8, 1);
        return;
    }
    // Baselines are in but not all ready: a follower may still lack this one, so the plain
    // baseline is repeated.
    send_baseline_burst(0, 8, 1);
}

void accept_peer_baseline(int seat, u32 epoch, u32 load, u32 core, int ready, u32 av, u32 ext)
{
    const u32 mask = psx_netplay_peer_seats() & 0xFF;
    // Reports noted for another epoch must not count towards this one, so the quorum starts over.
    if (epoch != g_bl_q.epoch)
        sknt_rb_quorum_reset(&g_bl_q, mask, epoch);
    const int use = seat >= 0 && seat < 8 && (mask >> seat & 1) ? seat : sknt_rb_quorum_sole_seat(mask);
    // Taken before the report is noted, so the line below marks the change to ready and not each
    // repeat.
    const u8 was_ready = g_peer_baseline_ready;
    if (use >= 0) {
        const u32 values[4] = {core, av, ext, 0};
        sknt_rb_quorum_note(&g_bl_q, u32(use), epoch, values, ready);
    }
    g_peer_baseline_ok = u8(sknt_rb_quorum_complete(&g_bl_q));
    g_peer_baseline_ready = u8(sknt_rb_quorum_all_ready(&g_bl_q));
    if (g_peer_baseline_ok)
        read_peer_baseline_view();
    if (g_peer_baseline_ready && !was_ready)
        std::fprintf(stderr, "corvane: rb peer baseline ready-ACK received load=%u (every seat)\n", load);
    const LoggedBaseline now{1, epoch, load, core, av, ext, ready ? 1u : 0u};
    if (!s_last_logged.valid || std::memcmp(&now, &s_last_logged, sizeof now) != 0) {
        s_last_logged = now;
        std::fprintf(stderr,
                     "corvane: rb peer baseline seat=%d epoch=%u load=%u core=%08x av=%08x ext=%08x ready=%u "
                     "(local_applied=%d phase=%d)\n",
                     use, epoch, load, core, av, ext, now.ready, int(g_episode_snap_applied),
                     int(sknt_rb_get_phase(g_rb)));
    }
    // The send comes first, so a follower's ready can leave before the replay starts.
    maybe_send_baseline();
    maybe_enter_replay();
}
