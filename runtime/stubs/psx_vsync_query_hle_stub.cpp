// Stand-in for the vsync-query HLE until it is built: never takes an address. The HLE
// deletes this file.
#include "runtime/core/bios/psx_vsync_query_hle.h"

void psx_vsync_query_hle_add_event_horizon_site(u32) {}
void psx_vsync_query_hle_add_extra_event_horizon_site(u32) {}
int psx_vsync_query_hle_try(CPUState*, u32) { return 0; }
