// What the rollback driver's episodes, resolution and aborts answer and do, as the frame
// commits, the synchronised saves, the scheduler binding, the host and the driver's own
// snapshot and load code call them: the CPU record whose digest is presented; whether it
// resimulates; the boot digests of tick 0; whether a peer's commit is stale; a replay aborted
// on a core mismatch; platform forks; what holds the recovery rewind back; the post-movie heal
// key frame; the rewind at a mismatch tick; the movie desync hold and its release; the media
// key frame; the movie and lockstep phases; and the driver's steps into the episode code (the
// aborts, the baseline exchange, the re-replay after a load, the realignment's evidence, the
// agreed watermark's advance and gate, the heal decision, Verify). Not built yet:
// runtime/stubs/netplay_rb_sync_stub.cpp stands in, holding nothing back, reporting no
// episode work and recording the notes, aborts, rewinds and releases.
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

// Movie and media phases: no input may be invented; a media key frame the rollback holds on;
// the desync hold; the sticky heal after a movie; the settle window after one.
int psx_netplay_rb_lockstep_no_invent(void);
int psx_netplay_rb_fmv_media_active(void);
int psx_netplay_rb_fmv_desync_hold(void);
int psx_netplay_rb_post_fmv_heal_sticky(void);
int psx_netplay_rb_fmv_settle_active(void);
// 1 while admission must hold for the boot digests; the time the boot digests of the peers
// started to differ (0 while they agree); a media key frame in the making.
int psx_netplay_rb_boot_dig0_gate(void);
u32 psx_netplay_rb_boot_dig0_mismatch_since_ms(void);
int psx_netplay_rb_media_kf_busy(void);
// Confirmed frames an episode still has to replay (the host's present stage).
u32 psx_netplay_rb_confirmed_remaining(void);

// The driver's steps into the episode code: end the episode at once (reason text); end it
// and realign both machines; the baseline exchange's step after a load; a tip-extend replay
// armed again from a loaded tick; whether the live machine already is the state of a tick;
// the realignment's evidence reset; the agreed watermark advanced from live confirmations,
// announced, and whether the peer's resolved tick blocks a load tick; whether a media key
// frame heal is wanted for a mismatch; Verify entered at a target tick; whether a live
// realignment may resume now (the match layer's rollback admission).
void abort_episode(const char* reason);
void abort_episode_realign(const char* reason);
void maybe_send_baseline(void);
void arm_rereplay_after_load(u32 tick);
int tip_extend_keep_live(u32 tick);
void realign_invalidate_evidence(void);
void advance_agreed_watermark_from_hc(void);
void advertise_agreed_resolved(void);
int peer_resolved_gate_blocks(u32 tick);
int rb_want_heal_kf(u32 mismatch, u32 before);
void rb_enter_verify(u32 target);
int psx_netplay_live_realign_admit(void);

// The stand-in's record of those calls (counts and the last arguments), and the answers it
// gives for the phase queries, for tests.
struct PsxNetplayRbSyncCalls {
    u32 boot_local, boot_peer, aborts, heal_kf, releases;
    u32 boot_local_digest, boot_peer_digest;
    char release_reason[48];
    u32 episode_aborts, realign_aborts, baselines, rereplays, rereplay_tick, verifies, verify_target;
    char abort_reason[96];
    int lockstep, media, desync, heal, settle, dig0;
    int want_heal_kf, gate_blocks; // rb_want_heal_kf's and peer_resolved_gate_blocks' answers
};
PsxNetplayRbSyncCalls* psx_netplay_rb_sync_calls(void);
