// Stand-in for what the rollback driver still lacks (platform forks, the resimulation queries):
// the presented CPU is the bound one, nothing resimulates, no load is pending.
#include "netplay/session/netplay_rb_resim.h"

CPUState* psx_netplay_rb_cpu_for_present_digest(CPUState* bound) { return bound; }
int psx_netplay_rb_resimulating(void) { return 0; }
int psx_netplay_rb_platform_fork_accepted(u32, u32, u32) { return 0; }
int psx_netplay_rb_pending_load(void) { return 0; }
int psx_netplay_rb_fork_cap_active(void) { return 0; }

