// What the rollback driver's episodes, resolution and aborts answer and do, as the frame
// commits, the synchronised saves, the scheduler binding, the host and the driver's own
// snapshot and load code call them: the CPU record whose digest is presented; whether it
// resimulates; the boot digests of tick 0; whether a peer's commit is stale; a replay aborted
// on a core mismatch; platform forks; what holds the recovery rewind back; the post-movie heal
// key frame; the rewind at a mismatch tick; the movie desync hold and its release; the media
// key frame; the movie and lockstep phases; and the driver's steps into the episode code (the
// aborts, the baseline exchange, the re-replay after a load, the realignment's evidence, the
// agreed watermark's advance and gate, the heal decision, Verify), and the replay's admission
// and frame finish. The baseline exchange, Verify, resolution, admission, the boot gate, the
// aborts and the ownership chain are built (np_rb_*.cpp); for the rest
// runtime/stubs/netplay_rb_sync_stub.cpp stands in, holding nothing back, reporting no
// episode work and recording the rewinds and releases.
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
// Confirmed frames an episode still has to replay (the host's present stage), and the step
// after every replayed frame that stretches the target toward them (np_rb_chain.cpp).
u32 psx_netplay_rb_confirmed_remaining(void);
void psx_netplay_rb_ownership_step(void);

// The driver's steps into the code not built yet: a tip-extend replay armed again from a
// loaded tick; whether the live machine already is the state of a tick; the realignment's
// evidence reset; whether a media key frame heal is wanted for a mismatch.
void arm_rereplay_after_load(u32 tick);
int tip_extend_keep_live(u32 tick);
void realign_invalidate_evidence(void);
int rb_want_heal_kf(u32 mismatch, u32 before);

// The stand-in's record of those calls (counts and the last arguments), and the answers it
// gives for the phase queries, for tests.
struct PsxNetplayRbSyncCalls {
    u32 heal_kf, releases;
    char release_reason[48];
    u32 rereplays, rereplay_tick;
    int lockstep, media, desync, heal, settle;
    int want_heal_kf; // rb_want_heal_kf's answer
    // The tip hold's, the confirmed frontier's and the platform state's stand-ins (frontier:
    // the frontier's answer, 0 for nothing confirmed past the start).
    u32 tip_holds, tip_hold_tick, finalizes, extends, extend_tick;
    int extend_slot;
    u32 frontier;
    u32 platform_accepts, platform_nondets, platform_tick;
    char platform_reason[48];
};
PsxNetplayRbSyncCalls* psx_netplay_rb_sync_calls(void);

// What the ownership chain calls of the parts still standing in (runtime/stubs answers them):
// the tip hold entered at a verified tip and committed; a late correction folded into the
// running episode; the last tick through which every seat's input is confirmed, counting from
// the start tick - 1; the platform accepted past a movie, or marked non-deterministic, with
// the heal fork, the kept tick and the core-match streak the movie deferral keeps.
void enter_tip_hold(u32 tip);
void finalize_tip_hold(void);
int psx_netplay_rb_tip_extend(u32 mismatch, int slot);
u32 psx_netplay_rb_confirmed_frontier(u32 start);
void rb_post_fmv_platform_accept(u32 through, u32 fork, const char* reason);
void rb_post_fmv_platform_nondet_enter(u32 tip, u32 fork, u32 live, const char* reason);
extern u32 g_post_fmv_heal_fork_tick, g_post_fmv_platform_keep_tick, g_fmv_core_match_streak;
