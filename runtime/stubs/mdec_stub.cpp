// Stand-in for the MDEC until it is built: registers read 0, every input word is taken and
// no output is ever decoded. The decoder deletes this file.
#include "runtime/media/mdec/mdec.h"

u32 mdec_read(u32 addr) { return 0; }
void mdec_write(u32 addr, u32 value) {}
int mdec_dma_write_ready(void) { return 1; }
int mdec_dma_read_ready(void) { return 0; }
void mdec_dma_write_word(u32) {}
u32 mdec_dma_write_words(const u32*, u32 count) { return count; }
u32 mdec_dma_read_word(void) { return 0; }
void mdec_debug_dma_in_start(u32) {}
void mdec_debug_dma_out_start(u32) {}
void mdec_debug_dma_in_end(u32, u32) {}
void mdec_debug_dma_out_end(u32, u32) {}
