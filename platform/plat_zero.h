// Zeroing a large block by handing its whole pages back to the kernel: they read as zero again
// and cost nothing until touched, where a memset faults in and clears every page of a block
// the run may never use.
#pragma once

#include <cstddef>

// Sets bytes [p, p + n) to zero. The block must be zero-initialised static storage (.bss) or
// private anonymous mapped memory: a whole page of either is anonymous memory, which reads as
// zero once given back (a page of .data would read as the file's bytes). The bytes outside
// the block's whole pages, and blocks below a few pages, are cleared in place.
void plat_zero_block(void* p, size_t n);
