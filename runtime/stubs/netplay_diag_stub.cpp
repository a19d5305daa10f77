// Stand-in for the start diagnostics of a match until they are built: both off. The match
// diagnostics delete this file.
#include "netplay/session/netplay_diag.h"

bool psx_start_bisect_enabled(void) { return false; }
void psx_start_bisect_log(const char*, u32, int, int, int, int, int, int, int) {}
bool psx_start_consumer_enabled(void) { return false; }
u32 psx_start_consumer_offline_frame(void) { return 0; }
void psx_start_consumer_note(u32, u32, u16) {}
