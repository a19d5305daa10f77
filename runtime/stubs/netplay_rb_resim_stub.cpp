// Stand-in for what the rollback driver still lacks (the ownership chain, platform forks, the
// resimulation queries): the presented CPU is the bound one, nothing resimulates, no frame is
// left to replay and the step after a replayed frame does nothing.
#include "netplay/session/netplay_rb_resim.h"

CPUState* psx_netplay_rb_cpu_for_present_digest(CPUState* bound) { return bound; }
int psx_netplay_rb_resimulating(void) { return 0; }
int psx_netplay_rb_platform_fork_accepted(u32, u32, u32) { return 0; }
int psx_netplay_rb_pending_load(void) { return 0; }
int psx_netplay_rb_fork_cap_active(void) { return 0; }
u32 psx_netplay_rb_confirmed_remaining(void) { return 0; }

void psx_netplay_rb_ownership_step(void) {}

