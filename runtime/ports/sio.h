// SIO0, the serial port of the two controller ports and memory-card slots: its registers
// (0x1F801040-0x1F80104F) for the bus, its clock for the device service, and what the
// vblank service and the deferred present ask of a card transfer. Pads are set through
// sio_pad.h, cards live in the image slots of memcard.h. Main thread only.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Power-on state; start-up calls it before the guest runs.
void sio_init(void);

// Register access with the physical address (the bus narrows 8-bit accesses). Reads of
// offsets other than DATA, STAT, MODE, CTRL and BAUD give 0; writes to them are ignored.
u32 sio_read(u32 addr);
void sio_write(u32 addr, u32 value);
// Runs the transfer clock over cycles (when above 0), then steps the older interrupt
// countdown once; the bus calls it with 0 before it returns I_STAT.
void sio_tick(int cycles);
// The device service's slice of guest time.
void sio_advance(u32 cycles);
// Guest cycles until the next port event (all ones: none); mask is I_MASK (bit 7 clear: none)
// or all ones for the service deadline.
u32 sio_cycles_to_irq(u32 mask);
// Routes one completed byte to the active device (the synchronous pad path calls it too).
void sio_process_byte(u8 byte);

// Bytes routed so far; its change is a card transfer's progress.
u32 sio_get_seq(void);
// 1 while a card transfer is live or a slot holds a saved card state.
int sio_card_protocol_active(void);
// 1 while a card transfer holds the netplay deferred present back: while the transfer makes
// progress, and for at most 5,644,800 cycles (ten NTSC frames) without any.
int sio_hold_present_for_card(void);
// Registers without side effects.
u16 sio_peek_stat(void);
u16 sio_peek_ctrl(void);
u8 sio_peek_rx_data(void);

// What the freeze watchdog samples (each pointer may be null): the older interrupt's
// pending flag and countdown, STAT, CTRL, and 1 while a card transfer is in progress; the
// furthest card protocol state reached; transmit-register writes so far.
void sio_get_freeze_diag(int* irq_pending, int* irq_countdown, u16* stat, u16* ctrl, int* card_active);
int sio_get_mc_max_state(void);
int sio_get_tx_writes(void);
