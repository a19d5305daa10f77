// Stand-in for the DMA controller until it is built: registers read as 0, no transfers.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"
#include "runtime/core/irq_imports.h"

int g_dma_exec_depth;
int g_dma_cur_ch = -1;
u32 g_dma_cur_madr;
u32 g_dma_cur_bcr;
u32 g_dma_initiator_pc;

u32 dma_read(u32 addr) { return 0; }
void dma_write(u32 addr, u32 value) {}
void dma_write_masked(u32 addr, u32 value, u32 mask) {}
void dma_advance(u32 cycles) {}
u32 dma_cycles_to_internal_event(void) { return 0xFFFFFFFFu; }
u32 dma_cycles_to_deliverable_irq(u32 mask) { return 0xFFFFFFFFu; }
u32 dma_cycles_to_irq(u32 mask) { return 0xFFFFFFFFu; }
