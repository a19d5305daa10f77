// The rollback driver's episode machine: the pump that drains the episode control messages and
// drives the running episode one step per call (np_rb_pump.cpp), the begin of an episode as its
// leader (np_rb_begin.cpp) and the following of a peer's episode with its refusals, stashed
// begin and deferred join (np_rb_follow.cpp). Words: an epoch id is (count << 3) | the slot
// that began it; a stash holds a message for an episode this machine has not begun yet; a join
// is a begin whose load tick the session has not reached. Main thread only; every variable
// here is reset with the driver (np_rb_episode_reset, called by rb_reset_state).
#pragma once

#include "netplay/session/np_rb_state.h"

// Seal rows that came before their episode (the ninth overwrites the last entry).
enum { NP_RB_STASH_ROWS = 8, NP_RB_STASH_ROW_CAP = 24 };
struct NpRbStashRows {
    u32 used, epoch, base, target;
    u8 seat;
    u32 first_row;
    SkntInputFrame rows[NP_RB_STASH_ROW_CAP];
    u16 count;
};
extern NpRbStashRows g_stash_seal_rows[NP_RB_STASH_ROWS];
extern u8 g_stash_seal_rows_logged;

// The pump's records of the peers' aborts and commits (epochs initially -1), and the start of
// the current wait for sealed rows (renewed while an owing seat makes progress).
extern u32 g_peer_abort_last_epoch, g_peer_commit_epoch, g_peer_commit_tick;
extern u64 g_seal_wait_ms;

// The leader's state.
extern u32 g_last_begin_mismatch; // initially -1
extern u32 g_rewind_cooldown_until;
extern u8 g_promote_sweep;
extern u32 g_replay_catchup_cap;
extern u32 g_peer_nack_floor, g_peer_ahead_force_load;
extern u8 g_peer_ahead_light_episode, g_seal_export_logged;
extern u64 g_last_begin_rexmit_ms; // with its latch, part of the episode's wire state
extern u8 g_begin_rexmit_logged;
// The class the next abort carries (initially 1); a tie-break yield aborts with class 0.
extern u32 g_abort_wire_class;
// Consecutive realigned baseline failures (the cooldown line shows it).
extern u32 g_bl_mismatch_streak;

int psx_netplay_rb_take_promote_sweep(void);
// An episode begun here or followed: the object's begin, the scheduler told, the wire state and
// the per-episode flags cleared, the span sealed, the seal wait started, no refusal pending.
void open_episode(const SkntEpisodeBegin* b);
void export_local_seals(void);
void maybe_rexmit_begin(void);
void arm_rewind_cooldown_ticks(u32 tick, u32 ticks, const char* reason);
void clear_rewind_cooldown(const char* reason);

// The begin's movie steps (np_rb_begin_fmv.cpp). 1 when the lockstep window or movie media
// refuse a begin at m (lines once per sim); 1 when the span's load or mismatch tick lies where
// no episode may go. The post-movie heal: 1 when it made the episode apply-only (target = load;
// any chain ended), -1 when a heal loop storm refused the begin, 0 when no heal was asked. After
// the episode opened, whether it loads a media key frame.
int begin_movie_refused(u32 m, u32 sim);
int begin_movie_span_refused(u32 m, u32 load);
int begin_post_movie_heal(u32 m, u32 load, u32 sim, u32* target);
void begin_media_kf_decide(u32 m, u32 load, int heal_set);

// The follower's state.
extern u8 g_stash_begin_valid, g_stash_begin_logged;
extern u32 g_stash_begin_epoch, g_stash_begin_mismatch, g_stash_begin_load, g_stash_begin_target;
extern s32 g_stash_begin_slot;
extern u8 g_stash_begin_flags;
extern u8 g_join_valid, g_join_flags, g_joining;
extern u32 g_join_epoch, g_join_mismatch, g_join_load, g_join_target;
extern s32 g_join_slot;
extern u8 g_follow_nack_pending;
extern u32 g_follow_nack_epoch, g_follow_nack_mismatch, g_follow_nack_load, g_follow_nack_sends;
extern s32 g_follow_nack_slot;
extern u32 g_peer_progress_tip[8];
extern u32 g_last_commit_epoch; // initially -1; set by the commits

void begin_follower(u32 epoch, u32 mismatch, u32 load, u32 target, int corrected_slot, u8 flags);
void send_follow_nack(u32 epoch, int mismatch, u32 load, int corrected_slot, int log);
void follow_refuse_nack(u32 epoch, int mismatch, u32 load, u32 target, int corrected_slot, const char* reason);
void apply_stashed_begin(void);
// A commit drops a stashed begin of the epoch it committed.
void drop_stashed_begin_of(u32 epoch);
int rb_owing_seats_progressed(u32 seat_mask);
// The pump's step for the pending refusal: sent again once per call, 24 sends in all.
void follow_nack_rexmit_step(void);
// The pump's step for a recorded join once the session tick has passed its load tick.
void follow_join_step(void);

// The frontier a refusal carries: the agreed watermark, else the confirmed resolved tick of the
// digest window, neither older than the ring's oldest snapshot; 0 when none.
u32 follow_refusal_frontier(void);

// Every variable above to its initial value: the whole machine, and its leader's and its
// follower's parts.
void np_rb_episode_reset(void);
void np_rb_begin_reset(void);
void np_rb_begin_fmv_reset(void);
void np_rb_follow_reset(void);
