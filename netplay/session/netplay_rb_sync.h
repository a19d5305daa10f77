// What the rollback driver's episodes, resolution and aborts answer and do, as the frame
// commits, the synchronised saves, the scheduler binding, the host and the driver's own
// snapshot and load code call them: the CPU record whose digest is presented; whether it
// resimulates; the boot digests of tick 0; whether a peer's commit is stale; a replay aborted
// on a core mismatch; platform forks; what holds the recovery rewind back; the post-movie heal
// key frame; the rewind at a mismatch tick; the movie desync hold and its release; the media
// key frame; the movie and lockstep phases; and the driver's steps into the episode code (the
// aborts, the baseline exchange, the re-replay after a load, the agreed watermark's advance
// and gate, the heal decision, Verify), and the replay's admission and frame finish. The
// baseline exchange, Verify, resolution, admission, the boot gate, the aborts, the tip holds,
// the ownership chain and the movie phases with their key frames are built (np_rb_*.cpp); what
// is not (netplay_rb_resim.h) has a stand-in.
#pragma once

#include "netplay/session/netplay_rb_resim.h"
#include "runtime/core/cpu/cpu_state.h"

int psx_netplay_rb_rewind_suppressed(void);
int psx_netplay_rb_fmv_rewind_blocked(void);
int psx_netplay_rb_episode_fmv_unsafe(u32 tick);
void psx_netplay_rb_request_post_fmv_heal_kf(void);
void psx_netplay_rb_clear_fmv_desync_hold(const char* reason);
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
// Confirmed frames an episode still has to replay (the host's present stage), and the step
// after every replayed frame that stretches the target toward them (np_rb_chain.cpp).
u32 psx_netplay_rb_confirmed_remaining(void);
void psx_netplay_rb_ownership_step(void);

// Whether a media key frame heal is wanted for a mismatch.
int rb_want_heal_kf(u32 mismatch, u32 before);

// Tip holds and extensions: a late correction of a slot's input at a tick folded into the
// running episode (1: handled; 0: the caller begins a new episode or lets it be), and the last
// tick through which every seat's input is confirmed, counting from start - 1.
int psx_netplay_rb_tip_extend(u32 mismatch, int slot);
u32 psx_netplay_rb_confirmed_frontier(u32 start);
// A re-replay's tick loaded: its replay armed; and whether the live machine already is the
// state after a tick, so the re-replay continues from it (1) without a load.
void arm_rereplay_after_load(u32 tick);
int tip_extend_keep_live(u32 tick);

// Movie phases: rewinds must wait; the lockstep window was released and its unlock grace runs;
// a post-movie heal key frame may be requested now.
int psx_netplay_rb_fmv_defer_rewind(void);
int psx_netplay_rb_fmv_unlock_grace_active(void);
int psx_netplay_rb_post_fmv_heal_eligible(void);
