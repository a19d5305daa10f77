// SIO0's diagnostics, as the port and the bus feed them: the byte trace, the card
// transactions, the interrupt-7 history, the card hand-off history, the acknowledge audit,
// the card read summary and the card-data watch. None of them changes what the guest sees;
// the hooks read the rest of what they record from sio_state.h. Not built yet:
// runtime/stubs/sio_diag_stub.cpp stands in with every history empty and the watch never armed.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Close reasons of a card transaction record.
enum : u8 {
    SIO_TXN_DONE = 1,           // the card returned to idle after a whole read, write or identify
    SIO_TXN_SELECT_DISCARD = 2, // a fresh select discarded a saved transfer
    SIO_TXN_PORT_RESET = 3,
    SIO_TXN_RESUME_REFUSED = 4, // the saved transfer belongs to the other slot
    SIO_TXN_COMMAND_REFUSED = 5,
    SIO_TXN_ABANDONED = 6,      // any other return to idle, or a deselect mid-transfer
};

// A byte was routed (before the byte sequence advances): host byte, card state and active
// device before it, and the abort count before it. Appends the byte trace and keeps the open
// card transaction (byte pairs, command, sector; closes it when the card went idle).
void sio_diag_byte_routed(u8 host, u8 card_state_before, s32 device_before, u32 aborts_before);
// Opens a card transaction record unless one is open; closes the open one.
void sio_diag_txn_open(void);
void sio_diag_txn_close(u8 reason);
// The port raised interrupt 7 (I_STAT as it was before); the byte note says for which byte.
void sio_diag_irq_raised(u32 istat_before);
// A DATA write of value (the card hand-off history's select and command bytes).
void sio_diag_data_write(u8 value);
// The I_MASK write: a change of bit 7 while the hand-off history is armed.
void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask);
// The synchronous pad path's acknowledge decision for one byte.
void sio_card_arm_audit_record(s32 device, u16 ctrl, u16 stat_before, u16 stat_after, s32 armed, s32 countdown);

// The end of a card read (slot, command, sector, checksum, data index, the 128 data bytes).
void card_read_summary_record(s32 slot, u8 command, u16 sector, u8 checksum, s32 data_index, const u8* data);
// Card-data watch: a DATA read in a card read's data, checksum or end phase arms it with the
// byte read; the bus then offers every guest store (physical address) while it is armed and
// the next store of that byte is recorded (1).
extern int g_card_data_writes_armed;
void card_data_writes_arm(u8 value, s32 card_state, s32 data_index, s32 slot);
int card_data_writes_check(u32 phys, u32 value, u32 width);
