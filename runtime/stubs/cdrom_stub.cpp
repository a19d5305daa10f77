// Stand-in for the CD-ROM drive until it is built: no disc, registers read 0, writes are
// ignored, no sector data and no interrupt ever due. The drive deletes this file.
#include "runtime/media/cdrom/cdrom.h"

u32 cdrom_read(u32 addr) { return 0; }
void cdrom_write(u32 addr, u32 value) {}
void cdrom_advance(u32 cycles) {}
u32 cdrom_cycles_to_irq(u32 mask) { return 0xFFFFFFFFu; }
u32 cdrom_dma_sector_word_count(void) { return 512; }
int cdrom_dma_ready(void) { return 0; }
u32 cdrom_dma_read(void) { return 0; }
s32 cdrom_get_setloc_lba(void) { return -1; }
void cdrom_debug_snapshot(CdromDebugState* out) { *out = CdromDebugState {}; }
void cdrom_notify_game_started(void) {}
