// The barrier's side of an episode: whether the guest may run the next replayed tick, the
// finish of each replayed tick (its audit line, snapshot and the arming of the next), the
// replay stall watchdog, the screening of peer commits after a re-replay, the abort on a core
// divergence during a replay, and the boot digest gate that holds the match until both
// machines booted into the same tick-0 state.
#include "netplay/session/np_rb_verify.h"

#include "netplay/lib/sknt_session_queues.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/snapshot/netplay_snap.h"

#include <cstdio>
#include <cstring>
#include <string>

// Steps the guest through a replay one tick at a time and, apart from that, holds the match at
// boot. psx_netplay_rb_try_admit applies a pending load, arms the current tick and returns 1 when
// the guest may run it; psx_netplay_rb_finish_frame then closes that tick and either goes to
// verification at the target or arms the next one. g_needs_advance ties the two together:
// finish_frame does nothing unless it is set, and clears it. The boot gate compares both sides'
// tick-0 digests on each call until they agree.
u8 g_boot_dig0_synced;
NpRbBootGate g_boot_dig0;

namespace {

u8 s_stall_logged;


bool in_phase(u32 a, u32 b)
{
    const u32 p = sknt_rb_get_phase(g_rb);
    return sknt_rb_is_active(g_rb) && (p == a || p == b);
}

u32 crc_of(const void* data, size_t size) { return ~crc32_update(0xFFFFFFFFu, data, size); }

// Sends this machine's tick-0 digest at most once per 100 ms: after a send at 1000, a call at 1060
// returns and one at 1100 sends. A clock reading below the last send does not block. Nothing goes
// out once g_boot_dig0_synced is set.
void boot_resend_when_due(void)
{
    SkntSession* s = rb_session();
    if (!s || !g_boot_dig0.local_valid || g_boot_dig0_synced)
        return;
    const u64 now = psx_host_mono_ms();
    if (g_boot_dig0.last_rexmit_ms && now >= g_boot_dig0.last_rexmit_ms && now - g_boot_dig0.last_rexmit_ms < 100)
        return;
    g_boot_dig0.last_rexmit_ms = now ? now : 1;
    sknt_session_send_rb_frame_commit(s, 0, g_boot_dig0.local);
}

// The frame-commit screen of a re-replay (its prime tick is set by the tip extension).
bool commit_screened(u32 tick, u32 peer)
{
    SkntHashConfirm* hc = g_rb_bound ? g_rb_bind.hash_confirm : nullptr;
    // True means the peer's commit is to be ignored: the tick lies past the prime tick and the
    // local digest is absent or differs. An equal digest passes, and so does a tick at or below
    // the prime tick.
    if (!g_tip_extend_prime_tick || !hc || !in_phase(SKNT_RB_PHASE_REPLAY, SKNT_RB_PHASE_VERIFY) ||
        tick <= g_tip_extend_prime_tick)
        return false;
    u32 local = 0;
    return !sknt_hc_local_digest(hc, tick, &local) || local != peer;
}

} // namespace

u32 g_tip_extend_prime_tick;

void rb_admit_reset(void)
{
    s_stall_logged = 0;
    g_tip_extend_prime_tick = 0;
}

void rb_boot_dig0_reset(void)
{
    g_boot_dig0 = NpRbBootGate{};
    g_boot_dig0_synced = 0;
}

// Returns 1 when the guest may run a replayed tick, 0 to hold it. In the replay phase, a tick
// already armed but not yet finished is admitted again without a second arming.
int psx_netplay_rb_try_admit(void)
{
    CPUState* cpu = rb_cpu();
    const bool active = sknt_rb_is_active(g_rb) != 0;
    // A load outside an episode, or a live realignment, takes the whole call: 0 is returned even
    // if the load went through, and admission is left to a later call.
    if (g_live_realign_pending || (g_pending_load_valid && !active)) {
        try_apply_pending_load(cpu);
        return 0;
    }
    if (!g_rb || !rb_session() || !active || g_pending_resume_valid)
        return 0;
    const u32 phase = sknt_rb_get_phase(g_rb);
    if (phase == SKNT_RB_PHASE_BEGUN)
        return 0;
    if (phase == SKNT_RB_PHASE_AWAIT_BASELINE) {
        if (g_pending_load_valid)
            try_apply_pending_load(cpu);
        maybe_send_baseline();
        maybe_enter_replay();
        // The phase is read afresh because maybe_enter_replay may just have moved it; the local
        // copy still says AWAIT_BASELINE.
        return sknt_rb_get_phase(g_rb) == SKNT_RB_PHASE_REPLAY && g_needs_advance && !g_pending_resume_valid;
    }
    if (phase != SKNT_RB_PHASE_REPLAY)
        return 0;
    if (g_pending_load_valid && !g_episode_snap_applied) {
        try_apply_pending_load(cpu);
        return g_needs_advance;
    }
    if (!g_needs_advance) {
        const u32 t = rb_sim_tick(), target = sknt_rb_get_target_tick(g_rb);
        if (target < t) {
            if (!s_stall_logged) {
                s_stall_logged = 1;
                std::fprintf(stderr, "corvane: rb try_admit stall sim=%u > target=%u (phase=Replay)\n", t, target);
            }
            return 0;
        }
        if (!rb_arm_rows_ready(t))
            return 0;
        arm_replay_tick(t);
    }
    s_stall_logged = 0;
    return 1;
}

// Closes the tick the guest has just run. The audit, the snapshot request and its poll come before
// sknt_session_advance, while the session still stands on tick t.
void psx_netplay_rb_finish_frame(void)
{
    SkntSession* s = rb_session();
    if (!s || !g_needs_advance || !g_rb || sknt_rb_get_phase(g_rb) != SKNT_RB_PHASE_REPLAY)
        return;
    psx_scheduler_top_level_resume_clear();
    const u32 t = sknt_session_sim_tick(s), target = sknt_rb_get_target_tick(g_rb);
    g_replay_progress_ms = psx_host_mono_ms();
    std::fprintf(stderr, "corvane: rb finish_frame sim=%u target=%u\n", t, target);
    log_resim_tick_audit(t, "fin");
    psx_netplay_rb_request_snap(t);
    if (CPUState* cpu = rb_cpu())
        psx_netplay_rb_poll(cpu, psx_netplay_snap_resume_hint(cpu));
    sknt_session_advance(s);
    g_needs_advance = 0;
    psx_netplay_rb_ownership_step();
    // The ownership step may have ended the episode or changed its target, so activity, target and
    // phase are read again instead of relying on the values from the top.
    if (!sknt_rb_is_active(g_rb))
        return;
    const u32 tip = sknt_rb_get_target_tick(g_rb);
    // With a target of 120, finishing 119 sets the session to 120 and arms that tick if its rows
    // are ready, while finishing 120 goes to verification.
    if (t >= tip) {
        enter_verify_at_tip(t);
        return;
    }
    if (sknt_rb_get_phase(g_rb) != SKNT_RB_PHASE_REPLAY)
        return;
    sknt_session_set_sim_tick(s, t + 1);
    if (rb_arm_rows_ready(t + 1))
        arm_replay_tick(t + 1);
}

void log_resim_tick_audit(u32 tick, const char* name)
{
    const bool arm = name && std::strcmp(name, "arm") == 0;
    u32 core = 0;
    // An arm line for tick 120 that follows the finish audit of 119 reuses that digest instead of
    // hashing the core again.
    if (arm && g_resim_audit.valid && tick && g_resim_audit.tick == tick - 1) {
        core = g_resim_audit.core;
    } else if (CPUState* cpu = rb_cpu()) {
        CPUState copy = *cpu;
        if (!rb_resume_pc_ok(copy.pc) && rb_resume_pc_ok(g_last_good_bb_pc))
            copy.pc = g_last_good_bb_pc;
        core = netplay_core_digest(&copy);
    }
    if (!arm)
        g_resim_audit = NpRbResimAudit{1, tick, core};
    std::string line;
    char part[160];
    std::snprintf(part, sizeof part, "corvane: rb audit %s sim=%u dig=%08x core=%08x av=00000000 cd=00000000 cyc=%llu",
                  name ? name : "?", tick, core, core, static_cast<unsigned long long>(psx_cycle_count));
    line += part;
    const int seats = g_rb_bound && g_rb_bind.seat_count ? *g_rb_bind.seat_count : 0;
    for (int seat = 0; seat < seats && seat < 8; seat++) {
        SkntInputFrame f{};
        if (!g_rb || !sknt_rb_get_sealed_frame(g_rb, u32(seat), tick, &f) || !f.present) {
            std::snprintf(part, sizeof part, " s%d=----", seat);
        } else {
            std::snprintf(part, sizeof part, " s%d=%04x%s:t%u:%02x%02x%02x%02x", seat, f.buttons, f.pad_type ? "A" : "",
                          unsigned(f.pad_type), u8(f.lx), u8(f.ly), f.rx, f.ry);
        }
        line += part;
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

void psx_netplay_rb_poll_replay_stall(void)
{
    if (!in_phase(SKNT_RB_PHASE_REPLAY, SKNT_RB_PHASE_REPLAY) || !g_replay_progress_ms)
        return;
    const u64 now = psx_host_mono_ms();
    // Aborts from 5000 ms without progress: with the last finish at 10000, a poll at 14999 passes
    // and one at 15000 aborts.
    if (now >= g_replay_progress_ms && now - g_replay_progress_ms > 4999)
        abort_episode("replay stall (no finish_frame after resume)");
}

int psx_netplay_rb_ignore_peer_frame_commit(u32 tick, u32 peer) { return commit_screened(tick, peer) ? 1 : 0; }

// Does not compare local with peer itself: the caller must already have found them different.
// Returns 0, leaving the episode running, outside Replay and Verify, for a screened commit and for
// a tick before the load; returns 1 after aborting.
int psx_netplay_rb_abort_resim_core_mismatch(u32 tick, u32 local, u32 peer)
{
    if (!in_phase(SKNT_RB_PHASE_REPLAY, SKNT_RB_PHASE_VERIFY) || commit_screened(tick, peer) ||
        tick < sknt_rb_get_load_tick(g_rb))
        return 0;
    char reason[96];
    std::snprintf(reason, sizeof reason, "resim core diverge sim=%u local=%08x peer=%08x", tick, local, peer);
    std::fprintf(stderr, "corvane: rb ABORT — %s (no false POST commit)\n", reason);
    if (CPUState* cpu = rb_cpu()) {
        log_cpu_digest_split(cpu, "abort");
        CPUState copy = *cpu;
        copy.pc = 0;
        NetplayDigestParts p{};
        netplay_core_digest_parts(&copy, &p);
        u32 sio[5] = {};
        netplay_sio_digest_parts(sio);
        std::fprintf(stderr,
                     "corvane: rb abort-parts sim=%u cpu=%08x clk=%08x tim=%08x ram=%08x dirty=%08x spad=%08x dma=%08x "
                     "sio=%08x sioP=%08x/%08x/%08x/%08x/%08x aux=%08x cd=%08x av=%08x\n",
                     tick, p.cpu, p.clocks, p.timers, p.ram, p.dirty, netplay_spad_digest(), netplay_dma_digest(),
                     netplay_sio_digest(), sio[0], sio[1], sio[2], sio[3], sio[4], netplay_aux_digest(),
                     netplay_cdrom_digest(), netplay_av_digest());
    }
    // Noted on the episode before the abort, which ends it.
    sknt_rb_on_post_diverge(g_rb);
    abort_episode_realign(reason);
    return 1;
}

// Hashes the registers in groups, so comparing two machines' logs shows which group differs. Of
// cop0 just Status, Cause and EPC (12, 13, 14) are taken.
void log_cpu_digest_split(const CPUState* cpu, const char* name)
{
    if (!cpu)
        return;
    const u32 cop0[3] = {cpu->cop0[12], cpu->cop0[13], cpu->cop0[14]};
    const u32 hi_lo[2] = {cpu->hi, cpu->lo};
    u32 gte[64];
    std::memcpy(gte, cpu->gte_data, sizeof cpu->gte_data);
    std::memcpy(gte + 32, cpu->gte_ctrl, sizeof cpu->gte_ctrl);
    const char* tag = name ? name : "?";
    std::fprintf(stderr, "corvane: rb cpu-split %s raw_pc=%08x sticky=%08x gpr=%08x hi_lo=%08x cop0=%08x gte=%08x\n", tag,
                 cpu->pc, g_last_good_bb_pc, crc_of(cpu->gpr, sizeof cpu->gpr), crc_of(hi_lo, sizeof hi_lo),
                 crc_of(cop0, sizeof cop0), crc_of(gte, sizeof gte));
    if (!name || (std::strcmp(name, "fin") && std::strcmp(name, "abort") && std::strcmp(name, "post")))
        return;
    std::string line = "corvane: rb gpr-dump ";
    line += name;
    char reg[16];
    for (int r = 0; r < 32; r++) {
        std::snprintf(reg, sizeof reg, " r%02d=%08x", r, cpu->gpr[r]);
        line += reg;
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
    interrupts_log_last_vblank_irqctx(name);
}

// Overwrites an earlier digest. Once one is valid the gate no longer reads the digest window for
// that side, so a later value reaches it through the two note calls.
void psx_netplay_rb_boot_dig0_note_local(u32 digest)
{
    g_boot_dig0.local = digest;
    g_boot_dig0.local_valid = 1;
}

void psx_netplay_rb_boot_dig0_note_peer(u32 digest)
{
    g_boot_dig0.peer = digest;
    g_boot_dig0.peer_valid = 1;
}

// Returns 1 to hold the match, 0 to let it go on. It also returns 0 when there is nothing to work
// with: no binding, no digest window or no snapshot ring.
int psx_netplay_rb_boot_dig0_gate(void)
{
    SkntHashConfirm* hc = g_rb_bound ? g_rb_bind.hash_confirm : nullptr;
    if (g_boot_dig0_synced || !g_rb_bound || !hc || !g_snaps)
        return 0;
    if (!g_boot_dig0.local_valid && sknt_hc_local_digest(hc, 0, &g_boot_dig0.local))
        g_boot_dig0.local_valid = 1;
    if (!g_boot_dig0.local_valid) {
        if (!g_boot_dig0.wait_logged) {
            g_boot_dig0.wait_logged = 1;
            std::fputs("corvane: rb boot dig0 wait — local dig0 not published\n", stderr);
        }
        return 1;
    }
    if (!g_boot_dig0.peer_valid && sknt_hc_peer_digest(hc, 0, &g_boot_dig0.peer))
        g_boot_dig0.peer_valid = 1;
    if (!g_boot_dig0.peer_valid) {
        // wait_logged is a level, not a flag: 1 after the local wait was logged, 2 after the peer
        // wait, so neither line repeats on every call.
        if (g_boot_dig0.wait_logged < 2) {
            g_boot_dig0.wait_logged = 2;
            std::fprintf(stderr, "corvane: rb boot dig0 wait — peer dig0 missing (rexmit local=%08x)\n", g_boot_dig0.local);
        }
        boot_resend_when_due();
        return 1;
    }
    if (g_boot_dig0.local != g_boot_dig0.peer) {
        boot_resend_when_due();
        // The clock restarts when either digest changes, so it measures how long this exact pair
        // has disagreed.
        if (!g_boot_dig0.mismatch_since_ms || g_boot_dig0.mismatch_local != g_boot_dig0.local || g_boot_dig0.mismatch_peer != g_boot_dig0.peer) {
            g_boot_dig0.mismatch_local = g_boot_dig0.local;
            g_boot_dig0.mismatch_peer = g_boot_dig0.peer;
            const u64 now = psx_host_mono_ms();
            g_boot_dig0.mismatch_since_ms = now ? now : 1;
        }
        if (!g_boot_dig0.mismatch_logged) {
            g_boot_dig0.mismatch_logged = 1;
            std::fprintf(stderr,
                         "corvane: rb boot dig0 MISMATCH local=%08x peer=%08x (hold; rematch BIOS backend / HLE plan?)\n",
                         g_boot_dig0.local, g_boot_dig0.peer);
        }
        return 1;
    }
    g_boot_dig0.wait_logged = g_boot_dig0.mismatch_logged = 0;
    g_boot_dig0.mismatch_since_ms = 0;
    // Clearing the send time lets one last digest out regardless of the 100 ms limit, for a peer
    // that may still lack ours. It must go before g_boot_dig0_synced is set, since the resend
    // returns early after that.
    g_boot_dig0.last_rexmit_ms = 0;
    boot_resend_when_due();
    g_boot_dig0_synced = 1;
    std::fprintf(stderr, "corvane: rb boot dig0 synced core=%08x\n", g_boot_dig0.local);
    return 0;
}

u32 psx_netplay_rb_boot_dig0_mismatch_since_ms(void)
{
    return g_boot_dig0_synced ? 0 : u32(g_boot_dig0.mismatch_since_ms);
}
