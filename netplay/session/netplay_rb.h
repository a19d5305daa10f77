// The rollback driver: the host side of a rollback match. It owns the library's episode object
// and a ring of raw machine snapshots, takes snapshots of chosen ticks when the guest stands at
// a safe resume address, loads one back with every device resynchronised, and chooses the tick
// to reload. The match layer binds it to its own state and starts it; the core, the host, the
// barrier and the scheduler binding call the entry points and queries below. Main thread only.
// What episodes, resolution and aborts add comes through netplay_rb_sync.h.
#pragma once

#include "netplay/lib/sknt_hash_confirm.h"
#include "netplay/lib/sknt_input_history.h"
#include "netplay/lib/sknt_session.h"
#include "runtime/core/cpu/cpu_state.h"

// Everything points into the match layer's own state, so the driver always reads the current
// values; a null session means no match.
struct PsxNetplayRbBinding {
    SkntSession** session_slot;
    CPUState** cpu_slot;
    SkntInputHistory* input_history;
    SkntHashConfirm* hash_confirm;
    u32* bios_checksum;
    u32* entry_word;
    int* seat_count;
    int* local_slot;
    int* input_delay;
    void (*publish_rows)(u32 tick);
    void (*apply_row)(int slot, u32 tick, u16 buttons, s8 lx, s8 ly, u8 pad_type, u8 rx, u8 ry);
};

// Life: bind (null unbinds), start once per rollback match, shutdown at its end, cold reset
// keeping the episode object, the ring and the binding.
void psx_netplay_rb_bind(const PsxNetplayRbBinding* binding);
void psx_netplay_rb_start(void);
void psx_netplay_rb_shutdown(void);
void psx_netplay_rb_cold_reset(void);

// The heartbeat: drains the episode control messages and drives the running episode one step.
// Called from the session pump and the frame finish; never blocks.
void psx_netplay_rb_pump(void);

// Snapshots: a request for a tick at the end of its frame; the poll that takes it at a safe
// guest address (and applies a live realignment load); the resume owed after a load.
void psx_netplay_rb_request_snap(u32 tick);
void psx_netplay_rb_poll(CPUState* cpu, u32 hint);
void psx_netplay_rb_flush_resume(void);

// The match layer's doors: the snapshot poll at the interrupt check's safe point (rollback
// matches only), and the resume hint of a frame's end.
void psx_netplay_poll_snap(CPUState* cpu, u32 resume_hint);
u32 psx_netplay_snap_resume_hint(CPUState* cpu);

// A resume pc for a guest whose top-level code ended with pc 0 (1 when one was written); the
// kept resume address.
int psx_netplay_rb_recover_null_pc(CPUState* cpu, u32* out_pc);
u32 psx_netplay_rb_sticky_bb_pc(void);

// Queries; 0 without the episode object or the ring.
int psx_netplay_rb_active(void);
int psx_netplay_rb_is_resimulating(void);
int psx_netplay_rb_tip_holding(void);
u32 psx_netplay_rb_phase(void);
u32 psx_netplay_rb_episode_target(void);
u32 psx_netplay_rb_tip_runway(void);
u32 psx_netplay_rb_tip_hold_invent_slack(void);
int psx_netplay_rb_tip_hold_rereplay_pending(void);
u32 psx_netplay_rb_tip_hold_rereplay_from(void);
void psx_netplay_rb_tip_hold_block_quiet(int on);
int psx_netplay_rb_load_pending(void);
u32 psx_netplay_rb_baseline_fork_cap(void);
u32 psx_netplay_rb_episode_count(void);
u64 psx_netplay_rb_take_replay_ticks(void);
u64 psx_netplay_rb_replay_ticks_total(void);
u32 psx_netplay_rb_rtt_estimate_ms(void); // 0 while none
u32 psx_netplay_rb_snap_count(void);
int psx_netplay_rb_top_level_resume_active(void);
// 1 when tick is non-zero and is the platform fork both peers accepted.
int psx_netplay_rb_platform_fork_accepted(u32 tick);
// The CPU record the presented-frame digests are taken on: a copy of cpu with its pc zeroed
// (where the guest stopped for the frame is not part of the machine both peers must agree on).
// Nothing when either pointer is null.
void psx_netplay_rb_cpu_for_present_digest(CPUState* dst, const CPUState* cpu);

// The agreed watermark for a rewind into ticks the peers already settled: 1 with it while a
// load of it cannot be refused as behind a peer's agreed tip (every peer reported exactly it
// back and no interval snapshot up to the live tick lets a peer's watermark pass it); 0 while
// none is valid or it is not safe yet. psx_netplay_rb_agreed_valid: 1 while one is valid.
int psx_netplay_rb_agreed_valid(void);
int psx_netplay_rb_settled_tip(u32 live, u32* tip);

// The match layer's calls during an episode and at its frame commits: whether the guest may
// run the next replayed tick (1) and the finish of a replayed tick; the replay stall
// watchdog; a rewind begun at a mismatch tick for a corrected slot (1 when begun); the tick-0
// core digests of this machine and of the peer; 1 while admission must hold for them and the
// time they started to differ (0 while they agree); whether a peer's commit must not be judged
// yet; a replay aborted on a core mismatch (1 when it was).
int psx_netplay_rb_try_admit(void);
void psx_netplay_rb_finish_frame(void);
void psx_netplay_rb_poll_replay_stall(void);
int psx_netplay_rb_begin_rewind(u32 tick, int slot);
void psx_netplay_rb_boot_dig0_note_local(u32 digest);
void psx_netplay_rb_boot_dig0_note_peer(u32 digest);
int psx_netplay_rb_boot_dig0_gate(void);
u32 psx_netplay_rb_boot_dig0_mismatch_since_ms(void);
int psx_netplay_rb_ignore_peer_frame_commit(u32 tick, u32 digest);
int psx_netplay_rb_abort_resim_core_mismatch(u32 tick, u32 local, u32 peer);

// The match layer's answer whether a live realignment may resume now (its rollback admission).
int psx_netplay_live_realign_admit(void);

#include "netplay/session/netplay_rb_sync.h"
