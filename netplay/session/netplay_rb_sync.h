// What the frame commits and the synchronised saves ask of the rollback driver: the CPU record
// whose digest is presented; whether it resimulates; the boot digests of tick 0; whether a
// peer's commit is stale; a replay aborted on a core mismatch (1 when one was); whether a fork
// is a known platform fork; whether a pending load, a rewind suppression, the movie rewind
// deferral or its lockstep rule, an episode unsafe for the tick or the baseline fork cap hold
// the recovery rewind back; the post-movie heal key frame; the rewind at a mismatch tick for a
// slot; the release of the movie desync hold with its reason; the media key frame's probe and
// the received key frame. Not built yet: runtime/stubs/netplay_rb_sync_stub.cpp stands in,
// holding nothing back and recording the notes, aborts, rewinds and releases.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

CPUState* psx_netplay_rb_cpu_for_present_digest(CPUState* bound);
int psx_netplay_rb_resimulating(void);
void psx_netplay_rb_boot_dig0_note_local(u32 digest);
void psx_netplay_rb_boot_dig0_note_peer(u32 digest);
int psx_netplay_rb_ignore_peer_frame_commit(u32 tick, u32 digest);
int psx_netplay_rb_abort_resim_core_mismatch(u32 tick, u32 local, u32 peer);
int psx_netplay_rb_platform_fork_accepted(u32 tick, u32 local, u32 peer);
int psx_netplay_rb_pending_load(void);
int psx_netplay_rb_rewind_suppressed(void);
int psx_netplay_rb_fmv_rewind_blocked(void);
int psx_netplay_rb_episode_fmv_unsafe(u32 tick);
int psx_netplay_rb_fork_cap_active(void);
void psx_netplay_rb_request_post_fmv_heal_kf(void);
int psx_netplay_rb_begin_rewind(u32 tick, int slot);
void psx_netplay_rb_fmv_desync_release(const char* reason);
int psx_netplay_rb_media_kf_probe_match(u32 size, u32 checksum);
void psx_netplay_rb_media_kf_on_ready(const u8* data, u32 size);

// The stand-in's record of those calls (counts and the last arguments), for tests.
struct PsxNetplayRbSyncCalls {
    u32 boot_local, boot_peer, aborts, rewinds, heal_kf, releases;
    u32 boot_local_digest, boot_peer_digest, rewind_tick;
    int rewind_slot;
    char release_reason[48];
};
PsxNetplayRbSyncCalls* psx_netplay_rb_sync_calls(void);
