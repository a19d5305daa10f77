// Stand-in for a match's guest saves until they are built: nothing is redirected. The guest
// saves delete this file.
#include "netplay/session/netplay_saves.h"

void psx_netplay_bind_guest_saves(void) {}
