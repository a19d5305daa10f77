// Input reconciliation of a rollback match: the real remote inputs that arrive for ticks that
// ran on a predicted one are compared with what was played, and either promoted into the input
// history (the running machine left alone) or answered by a rewind of the rollback driver. A
// second pass folds the first change of a remote input past a held tip into the episode.
// Main thread only; runs from the session pump and the frame finish (netplay_play.h).
#pragma once

#include "netplay/lib/sknt_input_contract.h"
#include "netplay/lib/sknt_input_frame.h"
#include "runtime/core/cpu/cpu_state.h"

// A completed-tick correction that could only be promoted (a cooldown, a promote sweep, a
// movie's lockstep) and still owes its rewind; slot -1 while none.
struct NpDeferredRewind {
    u8 valid;
    u32 tick;
    s32 slot;
    u8 logged;
};
extern NpDeferredRewind g_np_deferred_rewind;

// One reconciliation pass; nothing outside a running rollback match.
void np_rollback_reconcile_wire(void);
// The slot's predicted frames after corrected_tick that differ from corrected replaced by it
// (up to the tip hold's runway end, else 9 ticks past the current one).
void np_scrub_ahead_predicted(int slot, u32 corrected_tick, const SkntInputFrame* corrected);
// The contract's promote gate: 1 when the digests are confirmed equal through the predicted
// frame's tick; user is the match's confirmation record (0 without one).
int np_hash_confirm_promote_gate(void* user, const SkntContractFrame* predicted);
// Forgets the deferred rewind and the log lines' repeat memory (with the divergence
// tracking's reset: a match's start and a committed synchronised load).
void np_reconcile_reset(void);
