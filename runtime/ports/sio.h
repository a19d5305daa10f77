// SIO0, the pad and memory-card port: its registers (from 0x1F801040) for the bus, its
// clock for the device service, and what interrupts, idle skip and the vblank present ask
// of a card transfer. Not built yet: runtime/stubs/sio_stub.cpp stands in with an empty
// port (registers read 0, no transfer, no interrupt ever due).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

u32 sio_read(u32 addr);
void sio_write(u32 addr, u32 value);
void sio_tick(int arg);
void sio_advance(u32 cycles);
u32 sio_cycles_to_irq(u32 mask); // guest cycles until its next interrupt in mask; all ones when none
u32 sio_get_seq(void);
int sio_card_protocol_active(void);
// A change of I_MASK may hand a stalled card transfer on.
void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask);
// 1 while a memory-card transfer holds the deferred present back.
int sio_hold_present_for_card(void);

// Memory-card store trace: the bus calls the check only while it is armed.
extern int g_card_data_writes_armed; // non-zero while the card store trace is armed
void card_data_writes_check(u32 phys, u32 value, u32 width);
