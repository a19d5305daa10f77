// Stand-in for the SPU until it is built: silent, registers and the transfer port read 0,
// writes are ignored and the audio trace records nothing. The SPU deletes this file.
#include "runtime/media/spu/spu.h"

u32 spu_read(u32 addr) { return 0; }
void spu_write(u32 addr, u32 value) {}
u32 spu_ctrl_read(void) { return 0; }
void spu_dma_write(u32) {}
u32 spu_dma_read(void) { return 0; }
void audio_trace_event(u16, u32, u32) {}
