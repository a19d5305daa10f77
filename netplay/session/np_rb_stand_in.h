// Stand-in rows: a machine that seals its own row of a tick whose input it has not produced yet
// (a peer's tip is past its input frontier) seals an invented idle row, flagged predicted. The
// row goes out marked so; the peers hold the arm of that tick until the real row replaces it,
// and this machine re-signs and re-exports the row once its replay produces the input. With
// input delay 0 a seat never has an input ahead of the tick it plays, so nothing is held then.
// Main thread only; the per-episode state is cleared with the episode's wire state.
#pragma once

#include "netplay/session/np_rb_state.h"

// 1 while the sealed row of a peer seat at tick is still a stand-in; its real input is first
// taken from the session's wire when it has arrived there.
int rb_stand_in_holds(u32 seat, u32 tick);
// Before the local seat's row of tick is armed: a stand-in re-signed with the produced input,
// exported to the peers and kept for retransmission. 1 when the row was re-signed.
int rb_stand_in_resign_local(u32 tick);
// The armed tick's real peer rows into the input history (what the replay played is no longer
// a prediction).
void rb_stand_in_take_peer_rows(u32 tick);
// The pump's step: re-signed rows exported again every 40 ms until the peers' post-replay
// digests are in.
void rb_stand_in_rexmit_step(void);
void rb_stand_in_clear(void);
