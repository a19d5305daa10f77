// What the rollback driver's episodes, resolution and aborts answer and do, as the frame
// commits, the synchronised saves, the scheduler binding, the host and the driver's own
// snapshot and load code call them: the CPU record whose digest is presented; whether it
// resimulates; the boot digests of tick 0; whether a peer's commit is stale; a replay aborted
// on a core mismatch; platform forks; what holds the recovery rewind back; the post-movie heal
// key frame; the rewind at a mismatch tick; the movie desync hold and its release; the media
// key frame; the movie and lockstep phases; and the driver's steps into the episode code (the
// aborts, the baseline exchange, the re-replay after a load, the realignment's evidence, the
// agreed watermark's advance and gate, the heal decision, Verify), and the replay's admission
// and frame finish. The baseline exchange, Verify, resolution, admission, the boot gate and
// the aborts are built (np_rb_*.cpp); for the rest runtime/stubs/netplay_rb_sync_stub.cpp
// stands in, holding nothing back, reporting no episode work and recording the rewinds and
// releases.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

CPUState* psx_netplay_rb_cpu_for_present_digest(CPUState* bound);
int psx_netplay_rb_resimulating(void);
int psx_netplay_rb_platform_fork_accepted(u32 tick, u32 local, u32 peer);
int psx_netplay_rb_pending_load(void);
int psx_netplay_rb_rewind_suppressed(void);
int psx_netplay_rb_fmv_rewind_blocked(void);
int psx_netplay_rb_episode_fmv_unsafe(u32 tick);
int psx_netplay_rb_fork_cap_active(void);
void psx_netplay_rb_request_post_fmv_heal_kf(void);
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
// A media key frame in the making.
int psx_netplay_rb_media_kf_busy(void);
// Confirmed frames an episode still has to replay (the host's present stage).
u32 psx_netplay_rb_confirmed_remaining(void);

// The driver's steps into the code not built yet: a tip-extend replay armed again from a
// loaded tick; whether the live machine already is the state of a tick; the realignment's
// evidence reset; whether a media key frame heal is wanted for a mismatch; the step after
// every replayed frame.
void arm_rereplay_after_load(u32 tick);
int tip_extend_keep_live(u32 tick);
void realign_invalidate_evidence(void);
int rb_want_heal_kf(u32 mismatch, u32 before);
void psx_netplay_rb_ownership_step(void);

// The stand-in's record of those calls (counts and the last arguments), and the answers it
// gives for the phase queries, for tests.
struct PsxNetplayRbSyncCalls {
    u32 heal_kf, releases;
    char release_reason[48];
    u32 rereplays, rereplay_tick;
    int lockstep, media, desync, heal, settle;
    int want_heal_kf; // rb_want_heal_kf's answer
    // The input reconciliation's stand-ins: the cooldown's, the movie deferral's and the unlock
    // grace's answers, and the tip extensions asked for.
    int suppressed, defer_rewind, unlock_grace;
    u32 tip_extends, tip_extend_tick;
    int tip_extend_slot;
};
PsxNetplayRbSyncCalls* psx_netplay_rb_sync_calls(void);

// Stand-ins the input reconciliation calls: the tip hold's extension of the running episode
// to a late correction (1 when folded in), the movie deferral's rewind wait (updates its
// window) and its unlock grace after a movie.
int psx_netplay_rb_tip_extend(u32 mismatch, int slot);
int psx_netplay_rb_fmv_defer_rewind(void);
int psx_netplay_rb_fmv_unlock_grace_active(void);
