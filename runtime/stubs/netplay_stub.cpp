// Stand-in for the netplay session until it is built: never in a match. The match layer
// deletes this file.

#include "netplay/session/netplay.h"

int g_psx_netplay_on = 0;

int psx_netplay_active(void) { return g_psx_netplay_on; }
void psx_netplay_pump(void) {}
void psx_netplay_poll_snap(CPUState* cpu, u32 resume_hint) {}
int psx_netplay_rb_recover_null_pc(CPUState* cpu, u32* out_pc) { return 0; }
u32 psx_netplay_rb_sticky_bb_pc(void) { return 0; }
