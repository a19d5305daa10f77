// Stand-in for the running match until it is built: never re-simulating, nothing pumped,
// admitted or requested, never the guest of synced saves. The running match deletes this file.
#include "netplay/session/netplay_play.h"

void psx_netplay_pump(void) {}
int psx_netplay_is_resimulating(void) { return 0; }
void netplay_soft_exit(const char*) {}
int psx_netplay_request_load(int) { return 0; }
int psx_netplay_request_save(int) { return 0; }
void psx_netplay_finish_frame(void) {}
void netplay_barrier_admit(int) {}
int psx_netplay_is_guest(void) { return 0; }
