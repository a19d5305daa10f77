// Aborts, realignment and the answers to a peer's abort or refusal. An abort ends the running
// episode at once and, unless it was the peer's, tells the peers in an RB_SYNC abort (kind 2,
// sent three times) carrying a class and the tick this machine realigns to. A realignment
// reloads a snapshot both sides hold as settled, outside any episode, at the next safe point.
// Classes: 0 clean (no cooldown), 1 first failure (24 ticks), 2 repeated failure (48 ticks;
// 600 for the fork and divergence storms), 3 no realignment tick (90 ticks). Main thread only;
// every variable here is reset with the driver.
#pragma once

#include "netplay/session/np_rb_state.h"

// What the next abort sends (class 1 and no tick after every abort; g_abort_wire_class is in
// np_rb_episode.h), and set while a peer's abort is carried out so that it is not sent back.
extern u32 g_abort_wire_realign_tick;
extern u8 g_abort_from_peer;
// Consecutive baseline mismatches at one fork tick, and replay divergences at one tick.
extern u32 g_fork_streak, g_fork_streak_tick;
extern u32 g_resim_diverge_tick, g_resim_diverge_streak;

// An abort that sends this class and realign tick (0: none).
void abort_episode_class(u32 cls, u32 realign_tick, const char* reason);

// 1 and the tick when a tick both sides hold as settled exists to realign to.
int pick_realign_tip(u32* out_tick);
// Queues a live realignment to tick (1), or logs and skips it when neither the pin nor the
// ring holds the tick (0).
int schedule_live_realign(u32 tick, const char* reason);
// Everything past tick that a realignment to it makes stale: digests, watermark, frontiers,
// advertised tick, snapshots.
void realign_invalidate_evidence(u32 tick);
// A peer's abort is acted on only through the realignment it names; 1 when one was queued.
int honor_peer_abort_realign(u32 realign_tick, int snapshot_applied, const char* reason);
// The last tick of the last closed hole of missing remote inputs in demote+1 .. live (0: none).
u32 remote_wire_hole_end_after(u32 demote_tick, u32 live_tick);

// The pump's answers: a peer's abort of epoch (class, realign tick), and, on the leader of the
// running episode, a follower's refusal of load with the follower's frontier.
void peer_abort_taken(u32 epoch, u32 abort_class, u32 realign_tick);
void peer_refusal_taken(u32 sender_slot, u32 load, u32 frontier);

// The diagnosis of a post-replay divergence: the sealed inputs and the frame digests of the span.
void log_post_diverge_diag(const char* why);

// Commits end the failure streaks, the fork cap and the refused-load floor.
void abort_streaks_clear_on_commit(void);
void np_rb_abort_reset(void);
