// Stand-in for precise slicing until it is built: switched off. Precise slicing deletes
// this file.
#include "runtime/dispatch/precise_slice.h"

s32 g_psx_precise_slice;
int g_precise_mode;

void psx_precise_slice_init_from_env(void) {}
int psx_slice_block_impl(CPUState*, u32, u32, int) { return 0; }
