// Stand-in for what the rollback driver's episodes still lack (realignment, tip holds and
// extensions, the confirmed frontier, movie phases, platform forks): the presented CPU is the
// bound one, nothing resimulates, nothing holds a recovery rewind back, no movie phase; the
// releases and re-replays are recorded and the phase queries answer what a test set. The
// episode code deletes this file.
#include "netplay/session/netplay_rb_sync.h"

namespace {
PsxNetplayRbSyncCalls s_calls;

void copy_reason(char* dst, unsigned cap, const char* reason)
{
    unsigned n = 0;
    for (; reason && reason[n] && n + 1 < cap; n++)
        dst[n] = reason[n];
    dst[n] = 0;
}
} // namespace

CPUState* psx_netplay_rb_cpu_for_present_digest(CPUState* bound) { return bound; }
int psx_netplay_rb_resimulating(void) { return 0; }
int psx_netplay_rb_platform_fork_accepted(u32, u32, u32) { return 0; }
int psx_netplay_rb_pending_load(void) { return 0; }
int psx_netplay_rb_rewind_suppressed(void) { return 0; }
int psx_netplay_rb_fmv_rewind_blocked(void) { return 0; }
int psx_netplay_rb_episode_fmv_unsafe(u32) { return 0; }
int psx_netplay_rb_fork_cap_active(void) { return 0; }
void psx_netplay_rb_request_post_fmv_heal_kf(void) { s_calls.heal_kf++; }
void psx_netplay_rb_fmv_desync_release(const char* reason)
{
    s_calls.releases++;
    copy_reason(s_calls.release_reason, sizeof s_calls.release_reason, reason);
}
int psx_netplay_rb_media_kf_probe_match(u32, u32) { return 0; }
void psx_netplay_rb_media_kf_on_ready(const u8*, u32) {}

int psx_netplay_rb_lockstep_no_invent(void) { return s_calls.lockstep; }
int psx_netplay_rb_fmv_media_active(void) { return s_calls.media; }
int psx_netplay_rb_fmv_desync_hold(void) { return s_calls.desync; }
int psx_netplay_rb_post_fmv_heal_sticky(void) { return s_calls.heal; }
int psx_netplay_rb_fmv_settle_active(void) { return s_calls.settle; }
int psx_netplay_rb_media_kf_busy(void) { return 0; }

void arm_rereplay_after_load(u32 tick)
{
    s_calls.rereplays++;
    s_calls.rereplay_tick = tick;
}
int tip_extend_keep_live(u32) { return 0; }
void realign_invalidate_evidence(void) {}
int rb_want_heal_kf(u32, u32) { return s_calls.want_heal_kf; }
PsxNetplayRbSyncCalls* psx_netplay_rb_sync_calls(void) { return &s_calls; }

// Stands in for the tip hold: nothing holds at the tip, a verified tip commits at once.
#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_sched.h"
namespace {
void commit_at(u32 tip)
{
    if (!g_rb || !sknt_rb_is_active(g_rb))
        return;
    const u32 epoch = sknt_rb_get_epoch_id(g_rb), load = sknt_rb_get_load_tick(g_rb);
    sknt_rb_on_post_match(g_rb);
    g_episode_count++;
    g_last_commit_epoch = epoch;
    drop_stashed_begin_of(epoch);
    g_agreed_valid = 1;
    g_agreed_through = tip;
    g_agreed_span_lo = load < tip ? load : tip;
    if (g_rb_bind.hash_confirm)
        sknt_hc_prime_after(g_rb_bind.hash_confirm, tip);
    if (SkntSession* s = rb_session(); s && tip)
        for (int i = 0; i < 3; i++)
            sknt_session_send_rb_sync(s, epoch, 0, tip, 0, 0, 3, 0);
    sknt_rb_session_reset(g_rb);
    g_needs_advance = g_episode_snap_applied = g_empty_span_verify_pending = 0;
    clear_episode_wire_state();
    clear_post_handshake();
    advertise_agreed_resolved(tip);
    psx_netplay_timesync_on_episode_boundary();
}
} // namespace
void enter_tip_hold(u32 tip)
{
    s_calls.tip_holds++;
    s_calls.tip_hold_tick = tip;
    if (g_rb && sknt_rb_get_phase(g_rb) == SKNT_RB_PHASE_VERIFY)
        commit_at(tip);
}
void finalize_tip_hold(void)
{
    s_calls.finalizes++;
    if (g_rb)
        commit_at(sknt_rb_get_target_tick(g_rb));
}
// Stands in for the tip extension: no correction is folded in.
int psx_netplay_rb_tip_extend(u32 mismatch, int slot)
{
    s_calls.extends++;
    s_calls.extend_tick = mismatch;
    s_calls.extend_slot = slot;
    return 0;
}
// Stands in for the confirmed frontier: what a test set, else nothing past the start.
u32 psx_netplay_rb_confirmed_frontier(u32 start)
{
    if (s_calls.frontier)
        return s_calls.frontier;
    return start ? start - 1 : 0;
}
// Stands in for the movie deferral's platform state: the calls recorded.
u32 g_post_fmv_heal_fork_tick, g_post_fmv_platform_keep_tick, g_fmv_core_match_streak;
void rb_post_fmv_platform_accept(u32 through, u32, const char* reason)
{
    s_calls.platform_accepts++;
    s_calls.platform_tick = through;
    copy_reason(s_calls.platform_reason, sizeof s_calls.platform_reason, reason);
}
void rb_post_fmv_platform_nondet_enter(u32 tip, u32, u32, const char* reason)
{
    s_calls.platform_nondets++;
    s_calls.platform_tick = tip;
    copy_reason(s_calls.platform_reason, sizeof s_calls.platform_reason, reason);
}
