// Stand-in for the CD-ROM drive, MDEC and SPU until it is built: registers read as 0, writes ignored.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"
#include "runtime/core/irq_imports.h"

u32 cdrom_read(u32 addr) { return 0; }
void cdrom_write(u32 addr, u32 value) {}
void cdrom_advance(u32 cycles) {}
u32 mdec_read(u32 addr) { return 0; }
void mdec_write(u32 addr, u32 value) {}
u32 spu_read(u32 addr) { return 0; }
void spu_write(u32 addr, u32 value) {}
u32 cdrom_cycles_to_irq(u32 mask) { return 0xFFFFFFFFu; }
u32 spu_ctrl_read(void) { return 0; }
