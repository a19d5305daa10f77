// SIO0's module variables, shared by its source files: the port (sio_port.cpp), the controller
// protocol (sio_pad.cpp), the memory-card protocol (sio_card.cpp) and its snapshot
// section and diagnostics. Names follow the hardware model; no record, no locking: the
// emulation thread only. Everything here is reset by sio_init unless its comment says not.
//
// Words used by the port's files: the wire holds the byte being shifted out (1,088 cycles);
// the buffer holds one byte written while the wire was busy; the pulse is the addressed
// device's acknowledge, 170 cycles after a byte it acknowledged; the active device is the
// protocol that receives completed bytes until the selection ends.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// STAT bits.
enum : u16 {
    SIO_STAT_TX_READY = 0x0001,
    SIO_STAT_RX_READY = 0x0002,
    SIO_STAT_TX_IDLE = 0x0004,
    SIO_STAT_ACK = 0x0080,
    SIO_STAT_IRQ = 0x0200,
    SIO_STAT_REPLIED = SIO_STAT_TX_READY | SIO_STAT_RX_READY | SIO_STAT_TX_IDLE, // a device answered
};
// CTRL bits.
enum : u16 {
    SIO_CTRL_TX_ENABLE = 0x0001,
    SIO_CTRL_SELECT = 0x0002,
    SIO_CTRL_ACK = 0x0010,
    SIO_CTRL_RESET = 0x0040,
    SIO_CTRL_ACK_IRQ_EN = 0x1000,
    SIO_CTRL_PORT = 0x2000,
};
// active_device and sio_bus_owner values.
enum : s32 {
    SIO_DEVICE_NONE = 0,
    SIO_DEVICE_PAD = 1,
    SIO_DEVICE_CARD = 2,
    SIO_OWNER_CARD = 1,
    SIO_OWNER_PAD = 2,
    SIO_OWNER_OTHER = 3,
};
enum : s32 {
    SIO_BYTE_CYCLES = 1088,      // one byte on the wire
    SIO_ACK_DELAY = 170,         // from a completed byte to its acknowledge pulse
    SIO_SYNC_PAD_ACK_DELAY = 1258, // the synchronous pad path's pulse, from the DATA write
    SIO_ACK_VISIBLE_READS = 2,   // STAT reads that see a pulse's bit 7
};
constexpr u16 SIO_CARD_SECTOR_BYTES = 128;

// Registers.
extern u8 sio_tx_data;
extern u8 sio_rx_data;
extern u16 sio_stat, sio_mode, sio_ctrl, sio_baud;

// The wire, the buffer, the pulse and the older countdown.
extern u32 sio_shift_active;
extern u8 sio_shift_byte;
extern s32 sio_shift_remaining;
extern u32 sio_shift_ack_irq_en;
extern u32 sio_tx_buffered;
extern u8 sio_tx_buffer;
extern u32 sio_tx_buffer_ack_irq_en;
extern u32 sio_pending_ack;
extern s32 sio_ack_remaining;
extern u32 sio_pending_ack_irq_en;
extern s32 sio_ack_visible_reads;
extern u32 sio_irq_pending;
extern s32 sio_irq_countdown;
extern s32 g_sio_timing_active;

// The selection.
extern s32 sio_bus_owner;
extern u32 sio_bus_byte_index;
extern s32 active_device;
extern s32 selected_slot; // not reset by sio_init
extern u32 sio_byte_seq;  // bytes routed so far (sio_get_seq); not reset by sio_init

// The note of the last byte that ended on the wire.
extern u8 sio_irq_pending_source; // 1 card, 2 pad
extern u8 sio_irq_pending_slot;
extern u8 sio_irq_pending_delay;
extern u8 sio_irq_pending_mc_state;
extern u32 sio_irq_pending_byte_seq;

// Controller protocol: per port p (0, 1).
extern u8 pad_connected; // bit p: a pad is plugged in
extern u16 pad_buttons[2];
extern u8 pad_stick[2][4]; // left X, left Y, right X, right Y
extern u8 pad_negcon_analog[2][3];
extern u8 pad_analog[2];        // kind presented: SIO_PAD_DIGITAL ..
extern u8 pad_analog_device[2]; // the kind the analog switch turns on
extern s8 pad_type_req[2];      // deferred kind, -1 none
extern u8 pad_supports_config[2];
extern u8 pad_in_config[2];
extern u8 analog_mode_locked[2];
extern u8 pad_rumble_map[2][6];
extern u8 pad_rumble_small[2], pad_rumble_large[2];
extern s8 pad_jogcon_last_steering[2];
extern u8 pad_jogcon_motor_command[2];
// The one controller transaction.
extern s32 pad_state; // 0 idle, 1 command expected, 2 reply in progress
extern s32 pad_active_logical;
extern u8 pad_current_cmd;
extern u8 pad_response[8];
extern u8 pad_response_len, pad_response_idx;
extern s32 g_pad_legacy_cfg;          // not reset by sio_init
extern s32 sio_multitap_analog_hack;  // not reset by sio_init

// Memory-card protocol: the live card registers and the per-slot copies.
extern s32 mc_state;
extern s32 mc_slot;
extern u8 mc_cmd;
extern u8 mc_sector_msb, mc_sector_lsb;
extern u16 mc_sector;
extern u8 mc_data[SIO_CARD_SECTOR_BYTES];
extern s32 mc_data_idx;
extern u8 mc_checksum;
extern u8 mc_flag;

struct SioCardSlot {
    s32 state; // the saved card state, 0 none
    u8 cmd;
    u16 sector;
    u8 sector_msb, sector_lsb;
    u8 data[SIO_CARD_SECTOR_BYTES];
    s32 data_idx;
    u8 checksum;
    u8 flag;
};
extern SioCardSlot mc_slots[2];

// Counters (not reset by sio_init).
extern u32 sio_mc_probe_count, sio_mc_ack_count, sio_mc_cmd_count, sio_mc_read_count, sio_mc_read_done;
extern u32 sio_mc_last_caller;
extern u32 sio_mc_abort_count;
extern s32 sio_mc_abort_state;
extern u16 sio_mc_abort_ctrl;
extern s32 sio_mc_max_state;
extern u32 sio_tx_writes, sio_tx_gated;
extern u16 sio_last_ctrl_on_tx;
extern u64 s_pace_tx_writes_buffered, s_pace_tx_writes_dropped_busy, s_pace_tx_buffer_promoted,
    s_pace_tx_buffer_promoted_during_card, s_pace_pad_byte_processed_in_card_data, s_pace_shift_completes,
    s_pace_ack_fires;
extern u64 s_sio_advance_called, s_sio_advance_with_work;
extern u32 sio_debug_poll_counter;

// The two protocols, each answering one completed byte: the reply goes to sio_rx_data, STAT
// bits 0-2 are set, and bit 7 too when the device acknowledges.
struct SioAnswer {
    u8 reply;
    bool ack;
};
inline void sio_answer(SioAnswer a)
{
    sio_rx_data = a.reply;
    sio_stat |= SIO_STAT_REPLIED;
    if (a.ack)
        sio_stat |= SIO_STAT_ACK;
}
void pad_process_byte(u8 byte);
void mc_process_byte(u8 byte);
// Their power-on state, for sio_init.
void pad_init(void);
void pad_end_transaction(void); // deselect and reset end any controller transaction
void mc_init(void);
