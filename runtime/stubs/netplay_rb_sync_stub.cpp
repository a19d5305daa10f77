// Stand-in for what the rollback driver's episodes still lack (the ownership
// chain, movie phases, platform forks): the presented CPU is the bound one, nothing
// resimulates, nothing holds a recovery rewind back, no movie phase, the step after a
// replayed frame does nothing; the releases are recorded and the phase queries answer what a
// test set. The episode code deletes this file.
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
int psx_netplay_rb_rewind_suppressed(void) { return s_calls.suppressed; }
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
u32 psx_netplay_rb_confirmed_remaining(void) { return 0; }

void psx_netplay_rb_ownership_step(void) {}
int rb_want_heal_kf(u32, u32) { return s_calls.want_heal_kf; }
PsxNetplayRbSyncCalls* psx_netplay_rb_sync_calls(void) { return &s_calls; }

// Stands in for the movie deferral's platform non-determinism state and post-movie heal.
void rb_post_fmv_platform_nondet_enter(u32, u32, u32, const char*) {}
int rb_post_fmv_heal_eligible(void) { return 0; }
u32 g_post_fmv_heal_fork_tick, g_post_fmv_heal_loop_count;
// Stands in for the movie deferral's rewind wait and its unlock grace.
int psx_netplay_rb_fmv_defer_rewind(void) { return s_calls.defer_rewind; }
int psx_netplay_rb_fmv_unlock_grace_active(void) { return s_calls.unlock_grace; }
