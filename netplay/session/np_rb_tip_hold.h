// The rollback driver's tip hold: a verified replay that reached the live tip holds there for a
// runway of ticks (phase 5) so that late corrections extend the episode instead of starting a
// new one. Entering and committing the hold, extending the target (Replay, Verify, TipHold),
// re-replays deferred during the hold and their flush, the abandon when the peer already
// committed, the re-replay that continues from the live machine, the wire test and the pump's
// release poll (np_rb_tip_hold.cpp, np_rb_tip_extend.cpp, np_rb_tip_release.cpp). Main thread
// only; every variable is zero while no episode holds (np_rb_tip_reset clears them).
#pragma once

#include "netplay/lib/sknt_session.h"
#include "netplay/session/np_rb_state.h"

// The hold record the shared header does not carry (g_tip_hold_rereplay_pending and _from, the
// quiet timer and block, the re-replay flag and the holdoff start live in np_rb_state.h).
extern u32 g_tip_hold_until;       // the hold lasts through this tick
extern u64 g_tip_hold_enter_ms;    // when the hold began (never 0 while holding)
extern u32 g_tip_hold_coalesce_n;  // corrections folded into the hold
extern u32 g_tip_hold_rereplay_mismatch; // earliest mismatch of a deferred re-replay (0: none)
extern u32 g_tip_extend_from_tick; // the tip the current extension started from

// Verify → TipHold at the verified tip.
void enter_tip_hold(u32 tip);
// Commits the held episode; the driver is idle afterwards.
void finalize_tip_hold(void);
// 1 when a deferred re-replay was pending and now runs.
int flush_tip_hold_deferred_rereplay(void);
// 1 when the peer's commit at or below our extension ended the episode there.
int maybe_abandon_tip_extend(void);
// 1 when a peer's wire input within the runway after through differs from its input at through.
int tip_hold_wire_pending_release(u32 through);
// A seat's button word at a tick: its wire input (the local ring for the local slot), the
// input history's frame overriding; 0 when neither knows it.
int tip_seat_buttons(SkntSession* s, int seat, u32 tick, u16* out);
// The pump's last step while holding: releases the hold once it waited long enough.
void poll_tip_hold_finalize(void);
// The whole hold record cleared (commits and aborts).
void tip_hold_clear_record(void);
// Every variable of the tip hold and its release poll to its initial value.
void np_rb_tip_reset(void);
void np_rb_tip_extend_reset_logs(void);

// The hold's end raised to at least target + the tip runway.
void tip_hold_raise_until(u32 target);
// The wire inputs of first..last promoted into the history for the slot (when not negative)
// and for the local slot.
void tip_promote_span(int slot, u32 first, u32 last);
// Verify back to Replay on the machine as it stands: the ticks after the old target run next.
void tip_extend_replay_from_verify(u32 old_target, u32 target, int follower);
// A peer's begin that raises the running episode's target (or asks it to re-replay): 1 when
// it was one and was handled here.
int follow_target_extension(u32 epoch, u32 mismatch, u32 load, u32 target, int slot, u8 flags);

// Restarts the running episode's replay from a snapshot at or before prefer - 1 (or continues
// from the live machine when it provably is that state).
void schedule_episode_rereplay(u32 prefer);
