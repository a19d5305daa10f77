// Stand-in for SIO0 (pads and memory cards) until it is built: registers read as 0, writes ignored.
// Its owner deletes this file and provides the real definitions (declared in
// runtime/core/core_imports.h).
#include "runtime/core/core_imports.h"
#include "runtime/core/irq_imports.h"

int g_card_data_writes_armed;

u32 sio_read(u32 addr) { return 0; }
void sio_write(u32 addr, u32 value) {}
void sio_tick(int arg) {}
void sio_advance(u32 cycles) {}
void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask) {}
void card_data_writes_check(u32 phys, u32 value, u32 width) {}
u32 sio_get_seq(void) { return 0; }
int sio_card_protocol_active(void) { return 0; }
u32 sio_cycles_to_irq(u32 mask) { return 0xFFFFFFFFu; }
