// SIO0's diagnostics, as the port and the bus feed them: the byte trace, the card
// transactions, the interrupt-7 history, the card hand-off history, the acknowledge audit,
// the card read summary and the card-data watch. None of them changes what the guest sees;
// the hooks read the rest of what they record from sio_state.h. The debug server, the freeze
// dump and the run report read them through the getters below (pointers into the live rings,
// main thread only). Every ring has a write index that wraps and a sequence that does not.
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

constexpr u32 SIO_TRACE_ENTRIES = 1u << 20;
constexpr u32 SIO_TXN_RECORDS = 1u << 16;
constexpr u32 SIO_TXN_BYTES = 256; // bytes of a transaction kept; the count goes on
constexpr u32 SIO_IRQ_ENTRIES = 1u << 20;
constexpr u32 SIO_HANDOFF_ENTRIES = 256;
constexpr u32 SIO_READ_SUMMARY_RECORDS = 32;
constexpr u32 SIO_DATA_WATCH_RECORDS = 4096;

// One byte routed by sio_process_byte.
struct SioTraceEntry {
    u32 seq;
    u8 host, reply;
    u8 card_state_before, card_state_after;
    u8 device_before, device_after;
    u16 ctrl;
    u32 func;
    u8 aborted;   // a card abort was counted during the byte
    u8 countdown; // the older interrupt countdown, at most 255
    u8 in_exception;
    u8 ram_7514;
    u32 sr;
    u8 slot_state[2];
};

// One card transaction.
struct SioTxnRecord {
    u32 seq;
    u32 open_byte_seq, last_byte_seq;
    u32 func_open, func_close;
    u8 slot;
    u8 cmd;     // the first non-zero command byte
    s16 sector; // -1 until the card state reaches 6
    u16 select_acks;
    u8 state_at_close;
    u8 reason;
    u16 count;
    u8 host[SIO_TXN_BYTES];
    u8 reply[SIO_TXN_BYTES];
};

// One interrupt 7 raised by the port.
struct SioIrqEntry {
    u32 seq;
    u32 byte_seq;
    u32 istat_before, istat_after;
    u32 card_state, device, ctrl, func, ram_7514;
    u8 source; // 1 card, 2 pad
    u8 slot;
    u8 delay;
};

// Card hand-off kinds: 1 a 0x81 'R' transaction ended after three bytes (arms the history),
// 2 and 3 an I_MASK write set or cleared bit 7, 4 a select or card command byte written,
// 5 a pulse raised interrupt 7 for a card byte.
struct SioHandoffEntry {
    u8 kind, byte;
    u16 imask;
    u32 last_store, func, ctrl, stat, card_state;
    u64 cycle;
};

// The synchronous pad path's acknowledge decisions, per active device.
struct SioArmAudit {
    u32 bytes, scheduled, no_ack, acked_irq_disabled;
    u16 last_ctrl, stat_before, stat_after;
    s32 countdown;
};

struct SioReadSummary {
    u64 seq, cycle;
    u32 func, last_store;
    u16 sector;
    u8 slot, cmd, checksum, data_idx;
    u32 dest;
    u8 first[16];
};

struct SioDataWatchRecord {
    u64 seq, cycle;
    u32 addr, last_store, func, value;
    u16 card_state;
    u8 data_idx, width, slot;
};

// Hooks of the port and the card protocol.
// A byte was routed (before the byte sequence advances): host byte, card state and active
// device before it, and the abort count before it. Appends the byte trace and keeps the open
// card transaction (byte pairs, command, sector; closes it when the card went idle).
void sio_diag_byte_routed(u8 host, u8 card_state_before, s32 device_before, u32 aborts_before);
// Opens a card transaction record unless one is open; closes the open one; drops the open
// one without recording it (the port's power-on: no transaction is open).
void sio_diag_txn_open(void);
void sio_diag_txn_close(u8 reason);
void sio_diag_txn_discard(void);
// The port raised interrupt 7 (I_STAT as it was before; detail 0 a pulse, 1 the older
// countdown); the byte note says for which byte.
void sio_diag_irq_raised(u32 istat_before, u32 detail);
// A DATA write of value (the card hand-off history's select and command bytes).
void sio_diag_data_write(u8 value);
// The I_MASK write: a change of bit 7 while the hand-off history is armed.
void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask);
// The synchronous pad path's acknowledge decision for one byte; returns the group updated.
const SioArmAudit* sio_card_arm_audit_record(s32 device, u16 ctrl, u16 stat_before, u16 stat_after, s32 armed,
                                             s32 countdown);

// Getters: each ring with its write index; the result is the ring's sequence.
u32 sio_get_trace(const SioTraceEntry** ring, u32* index);
u32 sio_get_card_txns(const SioTxnRecord** ring, u32* index, int* open);
const SioTxnRecord* sio_get_card_txn_live(void); // the open record, or null
u32 sio_get_irq_ring(const SioIrqEntry** ring, u32* index);
const SioHandoffEntry* sio_get_card_handoff(u32* index, u32* count);
u32 sio_card_handoff_cap(void);
int sio_card_handoff_armed(void);
void sio_get_card_arm_audit(SioArmAudit out[3]); // card, pad, none
s32 sio_get_card_arm_countdown_after(void);
u32 sio_get_mc_probe_count(void);
u32 sio_get_mc_ack_count(void);
u32 sio_get_mc_cmd_count(void);
u32 sio_get_mc_read_count(void);
u32 sio_get_mc_read_done(void);
u32 sio_get_mc_last_caller(void);
u32 sio_get_mc_abort_count(void);
s32 sio_get_mc_abort_state(void);
u16 sio_get_mc_abort_ctrl(void);
u32 sio_get_tx_gated(void);
u16 sio_get_last_ctrl_on_tx(void);
u64 sio_get_advance_called(void);
u64 sio_get_advance_with_work(void);
// 1, 64, wire busy, wire cycles left, byte buffered, pulse pending, pulse cycles left, bus
// owner, bus byte index, buffered writes, dropped writes, 0, buffered bytes sent, of those
// during a card selection, pad bytes routed during card states 10-12, 0.
void sio_get_pace_state(u64 out[16]);
void sio_get_burst_stats(u8 out[80]); // zero-filled: no burst statistics are kept

// Card read summary: the first 32 completed reads until reset.
void card_read_summary_record(s32 slot, u8 command, u16 sector, u8 checksum, s32 data_index, const u8* data);
u32 card_read_summary_get(const SioReadSummary** ring); // the record count
void card_read_summary_reset(void);
void card_read_summary_set_dest(u32 dest); // the newest record's destination
// Card-data watch: a DATA read in a card read's data, checksum or end phase arms it with the
// byte read; the bus then offers every guest store (physical address) while it is armed and
// the next store of that byte is recorded (1) and disarms it.
extern int g_card_data_writes_armed;
void card_data_writes_arm(u8 value, s32 card_state, s32 data_index, s32 slot);
int card_data_writes_check(u32 phys, u32 value, u32 width);
u32 card_data_writes_get(const SioDataWatchRecord** ring, u64* seq, u32* head); // min(seq, 4,096)
void card_data_writes_reset(void);
