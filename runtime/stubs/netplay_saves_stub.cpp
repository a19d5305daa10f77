// Stand-in for a match's synchronised saves until they are built: nothing is redirected, no
// request is accepted, this side is never the guest of a save and no load is ever in flight.
// The synchronised saves delete this file.
#include "netplay/session/netplay_saves.h"

void psx_netplay_bind_guest_saves(void) {}
int psx_netplay_request_load(int) { return 0; }
int psx_netplay_request_save(int) { return 0; }
int psx_netplay_is_guest(void) { return 0; }
int psx_netplay_in_load_barrier(void) { return 0; }
int psx_netplay_consume_load_apply_failed(void) { return 0; }
