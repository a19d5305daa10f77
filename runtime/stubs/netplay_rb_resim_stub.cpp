// Stand-in for what the rollback driver still lacks (the ownership chain): no frame is left to
// replay and the step after a replayed frame does nothing.
#include "netplay/session/netplay_rb_resim.h"

u32 psx_netplay_rb_confirmed_remaining(void) { return 0; }

void psx_netplay_rb_ownership_step(void) {}
