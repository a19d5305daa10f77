// Stand-in for the rollback driver's side of the frame commits and synchronised saves until
// the driver is built: the presented CPU is the bound one, nothing resimulates, no commit is
// stale, no replay is aborted and nothing holds a recovery rewind back; the notes, aborts,
// rewinds and releases are recorded. The driver deletes this file.
#include "netplay/session/netplay_rb_sync.h"

namespace {
PsxNetplayRbSyncCalls s_calls;
}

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
int psx_netplay_rb_begin_rewind(u32 tick, int slot)
{
    s_calls.rewinds++;
    s_calls.rewind_tick = tick;
    s_calls.rewind_slot = slot;
    return 0;
}
void psx_netplay_rb_fmv_desync_release(const char* reason)
{
    s_calls.releases++;
    unsigned n = 0;
    for (; reason && reason[n] && n + 1 < sizeof s_calls.release_reason; n++)
        s_calls.release_reason[n] = reason[n];
    s_calls.release_reason[n] = 0;
}
int psx_netplay_rb_media_kf_probe_match(u32, u32) { return 0; }
void psx_netplay_rb_media_kf_on_ready(const u8*, u32) {}
PsxNetplayRbSyncCalls* psx_netplay_rb_sync_calls(void) { return &s_calls; }
