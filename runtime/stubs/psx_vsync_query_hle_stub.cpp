// Stand-in for the vsync-query HLE until it is built: never takes an address. The HLE
// deletes this file.
#include "runtime/core/bios/psx_vsync_query_hle.h"

int psx_vsync_query_hle_try(CPUState*, u32) { return 0; }
