// Stand-in for the episode code (the pump, the begin as leader and as follower) until it is
// merged: nothing is pumped, nothing is sent again, no seat progresses.
#include "netplay/session/np_rb_verify.h"

u32 g_last_commit_epoch;

void psx_netplay_rb_pump(void) {}
void export_local_seals(void) {}
void maybe_rexmit_begin(void) {}
int rb_owing_seats_progressed(u32) { return 0; }
