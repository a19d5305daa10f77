// Stand-in for SIO0 (pads and memory cards) until it is built: registers read 0, writes are
// ignored, no card transfer and no interrupt ever due. The port deletes this file.
#include "runtime/ports/sio.h"

int g_card_data_writes_armed;

u32 sio_read(u32 addr) { return 0; }
void sio_write(u32 addr, u32 value) {}
void sio_tick(int arg) {}
void sio_advance(u32 cycles) {}
u32 sio_cycles_to_irq(u32 mask) { return 0xFFFFFFFFu; }
u32 sio_get_seq(void) { return 0; }
int sio_card_protocol_active(void) { return 0; }
void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask) {}
int sio_hold_present_for_card(void) { return 0; }
void card_data_writes_check(u32 phys, u32 value, u32 width) {}
