// Stand-in for the rollback driver's resolution, aborts and movie phases until they are built:
// the presented CPU is the bound one, nothing resimulates, no commit is stale, nothing holds a
// recovery rewind back, no movie phase, the boot digests synced; the notes, aborts, releases
// and the driver's steps into that code are recorded (an abort ends the episode and realigns
// nothing), and the phase queries answer what a test set. The code it stands in for deletes
// this file.
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_state.h"

#include <cstdio>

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
void psx_netplay_rb_boot_dig0_note_local(u32 digest)
{
    s_calls.boot_local++;
    s_calls.boot_local_digest = digest;
}
void psx_netplay_rb_boot_dig0_note_peer(u32 digest)
{
    s_calls.boot_peer++;
    s_calls.boot_peer_digest = digest;
}
int psx_netplay_rb_ignore_peer_frame_commit(u32, u32) { return 0; }
int psx_netplay_rb_abort_resim_core_mismatch(u32, u32, u32)
{
    s_calls.aborts++;
    return 0;
}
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
int psx_netplay_rb_boot_dig0_gate(void) { return s_calls.dig0; }
u32 psx_netplay_rb_boot_dig0_mismatch_since_ms(void) { return 0; }
int psx_netplay_rb_media_kf_busy(void) { return 0; }
u32 psx_netplay_rb_confirmed_remaining(void) { return 0; }

// Until realignment exists an abort only ends the episode: phase 7, then idle.
void abort_episode(const char* reason)
{
    s_calls.episode_aborts++;
    copy_reason(s_calls.abort_reason, sizeof s_calls.abort_reason, reason);
    if (!sknt_rb_is_active(g_rb))
        return;
    std::fprintf(stderr, "corvane: rb abort epoch=%u (%s)\n", sknt_rb_get_epoch_id(g_rb), reason ? reason : "?");
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_ABORTED);
    sknt_rb_session_reset(g_rb);
    clear_episode_wire_state();
}
void abort_episode_realign(const char* reason)
{
    s_calls.realign_aborts++;
    abort_episode(reason);
}
void maybe_send_baseline(void) { s_calls.baselines++; }
void arm_rereplay_after_load(u32 tick)
{
    s_calls.rereplays++;
    s_calls.rereplay_tick = tick;
}
int tip_extend_keep_live(u32) { return 0; }
void realign_invalidate_evidence(void) {}
void advance_agreed_watermark_from_hc(void) {}
void advertise_agreed_resolved(void) {}
int peer_resolved_gate_blocks(u32) { return s_calls.gate_blocks; }
int rb_want_heal_kf(u32, u32) { return s_calls.want_heal_kf; }
void rb_enter_verify(u32 target)
{
    s_calls.verifies++;
    s_calls.verify_target = target;
}
int psx_netplay_live_realign_admit(void) { return 1; }
PsxNetplayRbSyncCalls* psx_netplay_rb_sync_calls(void) { return &s_calls; }
