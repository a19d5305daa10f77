// The rollback driver's entry points as the core, the host and the scheduler binding see
// them: the snapshot poll at the interrupt check's safe point, the resume pc of a guest that
// ended with pc 0, and the driver's queries (episode, tip hold, movie and media phases, the
// boot digest gate, counters, the round-trip estimate). Not built yet:
// runtime/stubs/netplay_rb_stub.cpp stands in with no episode, no hold, no media and the boot
// digests synced.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Snapshots at the interrupt check's safe point; a resume pc for a guest whose top-level code
// ended with pc 0 (1 when one was written); the kept basic-block pc.
void psx_netplay_poll_snap(CPUState* cpu, u32 resume_hint);
int psx_netplay_rb_recover_null_pc(CPUState* cpu, u32* out_pc);
u32 psx_netplay_rb_sticky_bb_pc(void);

// Episodes: one in progress, holding at the tip; how many ran and the ticks they replayed.
int psx_netplay_rb_active(void);
int psx_netplay_rb_tip_holding(void);
u32 psx_netplay_rb_episode_count(void);
u64 psx_netplay_rb_replay_ticks_total(void);
// The driver's round-trip estimate in ms (0 while none).
u32 psx_netplay_rb_rtt_estimate_ms(void);

// Movie and media phases: no input may be invented; a media key frame the rollback holds on;
// the desync hold; the sticky heal after a movie; the settle window after one.
int psx_netplay_rb_lockstep_no_invent(void);
int psx_netplay_rb_fmv_media_active(void);
int psx_netplay_rb_fmv_desync_hold(void);
int psx_netplay_rb_post_fmv_heal_sticky(void);
int psx_netplay_rb_fmv_settle_active(void);

// 1 while admission must hold for the boot digests.
int psx_netplay_rb_boot_dig0_gate(void);

// The barrier's side: a resume the driver still owes the guest, carried out; the time the
// boot digests of the peers started to differ (0 while they agree); a media key frame in the
// making.
void psx_netplay_rb_flush_resume(void);
u32 psx_netplay_rb_boot_dig0_mismatch_since_ms(void);
int psx_netplay_rb_media_kf_busy(void);

// What the host's present stage asks while an episode replays: confirmed frames still to
// replay and the episode's target tick.
u32 psx_netplay_rb_confirmed_remaining(void);
u32 psx_netplay_rb_episode_target(void);
