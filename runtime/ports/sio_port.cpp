// SIO0 itself: the five registers, the byte on the wire (1,088 cycles) with one byte buffered
// behind it, the addressed device's acknowledge pulse (170 cycles after the byte) and
// interrupt 7, and the routing of each completed byte to the controller or memory-card
// protocol. The bus calls the registers, the device service the clock; everything is event
// driven, so an idle port costs nothing but a flag test.
#include "runtime/ports/sio.h"

#include <algorithm>
#include <cstring>

#include "debug/debug_server.h"
#include "host/diag/event_ring.h"
#include "host/host_shell.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/ports/sio_diag.h"
#include "runtime/ports/sio_state.h"

// Runs the serial port as a small event machine over the globals below. A data write goes through
// write_data, which puts the byte on the wire or, under the synchronous pad switch, hands it to
// the pad at once. For timed bytes pace_walk calls complete_byte, and sio_process_byte picks the
// protocol by active_device. An acknowledge seen there arms the pulse that fire_pulse later turns
// into status bits and interrupt 7. g_sio_timing_active must be set while a byte or pulse waits,
// or sio_advance skips the walk.
u8 sio_tx_data;
u8 sio_rx_data;
u16 sio_stat, sio_mode, sio_ctrl, sio_baud;

u32 sio_shift_active;
u8 sio_shift_byte;
s32 sio_shift_remaining;
u32 sio_shift_ack_irq_en;
u32 sio_tx_buffered;
u8 sio_tx_buffer;
// The interrupt enable is latched with the byte when it is written, because the control register
// may change before the wire is free.
u32 sio_tx_buffer_ack_irq_en;
u32 sio_pending_ack;
s32 sio_ack_remaining;
u32 sio_pending_ack_irq_en;
// Status reads that still show ACK. Counting reads rather than cycles lets a polling loop see the
// pulse however slowly it polls.
s32 sio_ack_visible_reads;
u32 sio_irq_pending;
s32 sio_irq_countdown;
s32 g_sio_timing_active;

// The owner is set from the first byte as it is written, while active_device changes when that
// byte is routed, a full byte time later on the timed path. The two can therefore differ while the
// first byte is on the wire.
s32 sio_bus_owner;
u32 sio_bus_byte_index;
s32 active_device;
s32 selected_slot;
u32 sio_byte_seq;

u8 sio_irq_pending_source;
u8 sio_irq_pending_slot;
u8 sio_irq_pending_delay;
u8 sio_irq_pending_mc_state;
u32 sio_irq_pending_byte_seq;

// Per-slot copies of a card transfer. The live registers (mc_state, mc_cmd and so on) hold one
// transfer at a time, and load_card_slot and save_card_slot move it.
SioCardSlot mc_slots[2];

u32 sio_mc_probe_count, sio_mc_ack_count, sio_mc_cmd_count, sio_mc_read_count, sio_mc_read_done;
u32 sio_mc_last_caller;
u32 sio_mc_abort_count;
s32 sio_mc_abort_state;
u16 sio_mc_abort_ctrl;
s32 sio_mc_max_state;
u32 sio_tx_writes, sio_tx_gated;
u16 sio_last_ctrl_on_tx;
u64 s_pace_tx_writes_buffered, s_pace_tx_writes_dropped_busy, s_pace_tx_buffer_promoted,
    s_pace_tx_buffer_promoted_during_card, s_pace_pad_byte_processed_in_card_data, s_pace_shift_completes,
    s_pace_ack_fires;
u64 s_sio_advance_called, s_sio_advance_with_work;
u32 sio_debug_poll_counter;

namespace {

constexpr u32 k_sio_base = 0x1F801040u;
constexpr u8 k_event_source_sio = 28; // the device event ring's source code of the port
constexpr u16 k_event_queued = 9;
constexpr u16 k_event_raised = 10;
constexpr u32 k_debug_poll_every = 1024;
// At the console's 33,868,800 Hz clock a sixtieth of a second is 564,480 cycles, and ten of them
// make 5,644,800.
constexpr u64 k_present_hold_cycles = 5644800; // ten NTSC frame lengths

// The deferred present's hold (sio_hold_present_for_card).
struct {
    int armed;
    // The value of sio_byte_seq when the hold was last renewed; a different value now means a byte
    // has been routed since.
    u32 seq;
    u64 since;
} s_present_hold;

u32 ctrl_ack_irq_en() { return (sio_ctrl & SIO_CTRL_ACK_IRQ_EN) ? 1 : 0; }
s32 ctrl_port() { return (sio_ctrl & SIO_CTRL_PORT) ? 1 : 0; }

// Leaves g_sio_timing_active alone, so a caller that stops everything clears it too, or the next
// walk finds nothing waiting and does so.
void clear_transfer()
{
    sio_shift_active = 0;
    sio_tx_buffered = 0;
    sio_pending_ack = 0;
}

void clear_selection()
{
    clear_transfer();
    sio_bus_owner = 0;
    sio_bus_byte_index = 0;
    g_sio_timing_active = 0;
}

// Records the last byte for diagnostics and the snapshot. It must run after sio_process_byte,
// which advances sio_byte_seq, because the reader restores the sequence from this note.
void note_byte(u8 source, s32 slot)
{
    sio_irq_pending_source = source;
    sio_irq_pending_slot = (u8)slot;
    sio_irq_pending_delay = SIO_ACK_DELAY;
    sio_irq_pending_mc_state = (u8)mc_state;
    sio_irq_pending_byte_seq = sio_byte_seq;
}

void raise_irq7(u32 detail)
{
    // Taken before the raise, so the diagnostic can tell whether the interrupt bit was already
    // set.
    const u32 before = i_stat;
    psx_irq_raise(7, detail);
    event_ring_record_aux(k_event_raised, k_event_source_sio, detail);
    sio_diag_irq_raised(before, detail);
}

// Does not touch a pulse still waiting from the byte before: the next byte can be shifting while
// that pulse counts down.
void start_wire(u8 byte, u32 ack_irq_en)
{
    sio_shift_active = 1;
    sio_shift_byte = byte;
    sio_shift_remaining = SIO_BYTE_CYCLES;
    sio_shift_ack_irq_en = ack_irq_en;
}

// The live card registers from and into a slot's copy.
void load_card_slot(s32 slot)
{
    // The state is left out on purpose: callers look at the saved state and decide whether to
    // resume it, count it as an abort or start from 0.
    const SioCardSlot& s = mc_slots[slot];
    mc_cmd = s.cmd;
    mc_sector = s.sector;
    mc_sector_msb = s.sector_msb;
    mc_sector_lsb = s.sector_lsb;
    std::memcpy(mc_data, s.data, sizeof mc_data);
    mc_data_idx = s.data_idx;
    mc_checksum = s.checksum;
    mc_flag = s.flag;
}

void save_card_slot(s32 slot)
{
    SioCardSlot& s = mc_slots[slot];
    s.state = mc_state;
    s.cmd = mc_cmd;
    s.sector = mc_sector;
    s.sector_msb = mc_sector_msb;
    s.sector_lsb = mc_sector_lsb;
    std::memcpy(s.data, mc_data, sizeof s.data);
    s.data_idx = mc_data_idx;
    s.checksum = mc_checksum;
    s.flag = mc_flag;
}

// Call this before sio_ctrl is cleared, since it keeps the control value that was in force at the
// abort.
void count_card_abort(s32 state)
{
    sio_mc_abort_count++;
    sio_mc_abort_state = state;
    sio_mc_abort_ctrl = sio_ctrl;
}

// With no device on the bus the data line reads as all ones. ACK stays clear, so complete_byte
// arms no pulse.
void answer_nobody()
{
    sio_rx_data = 0xFF;
    sio_stat |= SIO_STAT_TX_READY | SIO_STAT_TX_IDLE;
}

void to_pad(u8 byte, s32 card_state_before)
{
    if (card_state_before >= 10 && card_state_before <= 12)
        s_pace_pad_byte_processed_in_card_data++;
    pad_process_byte(byte);
}

// Reached when the card is still the active device but its transfer is over (mc_state is 0), so
// the byte is treated as a new address: 0x81 restarts the card, 0x01 moves to the pad, and
// anything else releases the device.
void route_from_idle_card(u8 byte)
{
    if (byte == 0x81) {
        sio_diag_txn_open();
        mc_process_byte(byte);
    } else if (byte == 0x01) {
        active_device = SIO_DEVICE_PAD;
        selected_slot = ctrl_port();
        to_pad(byte, mc_state);
    } else {
        active_device = SIO_DEVICE_NONE;
        answer_nobody();
    }
}

void route_without_device(u8 byte)
{
    selected_slot = ctrl_port();
    if (byte == 0x81) {
        // Brings in the slot's own registers, its flag among them, before the new command starts;
        // otherwise the card would answer with the other slot's values.
        load_card_slot(selected_slot);
        // A state left here is a transfer set aside by pad traffic. A fresh 0x81 gives it up, so
        // it is counted and its record closed before the new one opens.
        if (mc_slots[selected_slot].state != 0) {
            count_card_abort(mc_slots[selected_slot].state);
            sio_diag_txn_close(SIO_TXN_SELECT_DISCARD);
            mc_slots[selected_slot].state = 0;
        }
        mc_state = 0;
        active_device = SIO_DEVICE_CARD;
        sio_mc_probe_count++;
        sio_mc_last_caller = g_debug_current_func_addr;
        sio_diag_txn_open();
        mc_process_byte(byte);
    } else if (byte == 0x01) {
        const s32 before = mc_state;
        // The pad is about to take over the bus, so the card's live transfer is parked under its
        // own slot, where a later byte can resume it.
        if (mc_state != 0) {
            save_card_slot(mc_slot);
            mc_state = 0;
        }
        active_device = SIO_DEVICE_PAD;
        to_pad(byte, before);
    } else {
        // A byte that does not begin a transaction may resume the card's saved one.
        load_card_slot(selected_slot);
        const s32 saved = mc_slots[selected_slot].state;
        // Resuming needs the slot the live card registers last belonged to; a saved transfer in
        // the other slot is refused and nobody answers.
        if (saved != 0 && selected_slot == mc_slot) {
            active_device = SIO_DEVICE_CARD;
            mc_state = saved;
            sio_diag_txn_open();
            mc_process_byte(byte);
        } else {
            if (saved != 0)
                sio_diag_txn_close(SIO_TXN_RESUME_REFUSED);
            mc_state = 0;
            answer_nobody();
        }
    }
}

void complete_byte()
{
    const u8 byte = sio_shift_byte;
    // Cleared before routing so that a buffered byte can take the wire further down.
    sio_shift_active = 0;
    // Only an acknowledge the device gives this byte makes a pulse, not one still showing
    // from an earlier byte.
    sio_stat &= (u16)~SIO_STAT_ACK;
    sio_process_byte(byte);
    s_pace_shift_completes++;
    note_byte(active_device == SIO_DEVICE_CARD ? 1 : 2, selected_slot);
    // The protocol sets ACK immediately, but software must see it later. The bit is turned into a
    // countdown here and masked out of sio_stat at the end of the function.
    if (sio_stat & SIO_STAT_ACK) {
        sio_pending_ack = 1;
        sio_ack_remaining = SIO_ACK_DELAY;
        sio_pending_ack_irq_en = sio_shift_ack_irq_en;
    }
    u16 ready = SIO_STAT_REPLIED;
    // The waiting byte starts in the same cycle in which this one ends, with the interrupt enable
    // it was written under.
    if (sio_tx_buffered) {
        sio_tx_buffered = 0;
        start_wire(sio_tx_buffer, sio_tx_buffer_ack_irq_en);
        sio_bus_byte_index++;
        s_pace_tx_buffer_promoted++;
        if (active_device == SIO_DEVICE_CARD)
            s_pace_tx_buffer_promoted_during_card++;
        ready = SIO_STAT_RX_READY | SIO_STAT_TX_IDLE;
    }
    sio_stat = (u16)((sio_stat & ~SIO_STAT_ACK) | ready);
}

void fire_pulse()
{
    sio_pending_ack = 0;
    sio_stat |= SIO_STAT_ACK;
    sio_ack_visible_reads = SIO_ACK_VISIBLE_READS;
    // Either enable is enough: the one latched with the byte or the one in the control register
    // now. With neither, ACK still becomes visible but no interrupt is raised.
    if (!sio_pending_ack_irq_en && !ctrl_ack_irq_en())
        return;
    sio_stat |= SIO_STAT_IRQ;
    raise_irq7(0);
    s_pace_ack_fires++;
}

// Moves the wire and the pulse over n cycles, event by event; on a tie the byte completes
// before the pulse fires.
void pace_walk(u32 n)
{
    for (;;) {
        // Due events are handled before time moves on. Example: n is 1,300 with a fresh byte on
        // the wire and another buffered. After 1,088 cycles the first completes, arming a
        // 170-cycle pulse and starting the second; 170 later the pulse fires; the last 42 leave
        // the second byte 876 to go.
        if (sio_shift_active && sio_shift_remaining <= 0) {
            complete_byte();
            continue;
        }
        if (sio_pending_ack && sio_ack_remaining <= 0) {
            fire_pulse();
            continue;
        }
        if (!n || (!sio_shift_active && !sio_pending_ack))
            break;
        // Stops at the nearest event. Both counters are above zero here, so the unsigned casts
        // hold and each step is at least one cycle, which makes the loop end.
        u32 step = n;
        if (sio_shift_active)
            step = std::min(step, (u32)sio_shift_remaining);
        if (sio_pending_ack)
            step = std::min(step, (u32)sio_ack_remaining);
        if (sio_shift_active)
            sio_shift_remaining -= (s32)step;
        if (sio_pending_ack)
            sio_ack_remaining -= (s32)step;
        n -= step;
    }
    if (!sio_shift_active && !sio_pending_ack)
        g_sio_timing_active = 0;
}

// Out of line: the bus calls sio_tick before every I_STAT read, and the countdown is almost
// never armed (only a restored snapshot arms it).
[[gnu::noinline]] void step_older_countdown()
{
    // Counts calls of sio_tick, not cycles, and acts on the step from 1 to 0.
    if (sio_irq_countdown <= 0 || --sio_irq_countdown != 0)
        return;
    sio_irq_pending = 0;
    sio_stat |= SIO_STAT_TX_READY | SIO_STAT_TX_IDLE | SIO_STAT_ACK | SIO_STAT_IRQ;
    sio_ack_visible_reads = SIO_ACK_VISIBLE_READS;
    raise_irq7(1);
}

void count_access()
{
    if (++sio_debug_poll_counter % k_debug_poll_every == 0)
        debug_server_poll();
}

// The timed path: the byte goes on the wire, or waits behind the one there, or is dropped.
void send_timed(u8 byte)
{
    // The owner is chosen once per selection, by the first byte; write_ctrl sets the index back to
    // 0 when select rises.
    if (sio_bus_byte_index == 0)
        sio_bus_owner = byte == 0x81 ? SIO_OWNER_CARD : byte == 0x01 ? SIO_OWNER_PAD : SIO_OWNER_OTHER;
    sio_bus_byte_index++;
    if (sio_shift_active) {
        // There is room for one waiting byte. A third write is lost and the earlier two stay as
        // they were.
        if (sio_tx_buffered) {
            s_pace_tx_writes_dropped_busy++;
            return;
        }
        sio_tx_buffered = 1;
        sio_tx_buffer = byte;
        sio_tx_buffer_ack_irq_en = ctrl_ack_irq_en();
        sio_stat &= (u16)~SIO_STAT_TX_IDLE;
        s_pace_tx_writes_buffered++;
        return;
    }
    start_wire(byte, ctrl_ack_irq_en());
    sio_stat &= (u16)~(SIO_STAT_TX_READY | SIO_STAT_TX_IDLE);
    g_sio_timing_active = 1;
}

// The synchronous pad path: the pad answers at once; its pulse comes 1,258 cycles later.
void send_to_pad_now(u8 byte)
{
    // Any byte or pulse still waiting is dropped, so a pad byte written early replaces the pulse
    // of the one before.
    clear_transfer();
    sio_bus_owner = SIO_OWNER_PAD;
    sio_bus_byte_index++;
    const u16 before = sio_stat;
    sio_stat &= (u16)~SIO_STAT_ACK;
    sio_process_byte(byte);
    s32 armed = 0;
    // Ready and ACK are held back until the pulse, which keeps the timing of a wired byte: 1,088
    // for the byte plus 170 for the acknowledge gives 1,258. Without the interrupt enable nothing
    // is timed and the port is ready at once.
    if ((sio_stat & SIO_STAT_ACK) && (sio_ctrl & SIO_CTRL_ACK_IRQ_EN)) {
        sio_stat &= (u16)~(SIO_STAT_TX_READY | SIO_STAT_TX_IDLE | SIO_STAT_ACK);
        sio_pending_ack = 1;
        sio_ack_remaining = SIO_SYNC_PAD_ACK_DELAY;
        sio_pending_ack_irq_en = 1;
        g_sio_timing_active = 1;
        event_ring_record_aux(k_event_queued, k_event_source_sio, SIO_SYNC_PAD_ACK_DELAY);
        note_byte(2, selected_slot);
        armed = 1;
    } else {
        sio_stat |= SIO_STAT_TX_READY | SIO_STAT_TX_IDLE;
    }
    sio_card_arm_audit_record(active_device, sio_ctrl, before, sio_stat, armed, sio_irq_countdown);
}

void write_data(u8 byte)
{
    sio_tx_data = byte;
    sio_tx_writes++;
    sio_last_ctrl_on_tx = sio_ctrl;
    sio_diag_data_write(byte);
    // Without transmit enable the byte is counted and goes no further, though sio_tx_data keeps
    // it.
    if (!(sio_ctrl & SIO_CTRL_TX_ENABLE)) {
        sio_tx_gated++;
        return;
    }
    // A byte counts as the pad's if it is the pad's address, or if the pad is already the active
    // device or the bus owner. An active card overrides this below, because a 0x01 inside its
    // transfer belongs to the card.
    const bool pad_byte = byte == 0x01 || active_device == SIO_DEVICE_PAD || sio_bus_owner == SIO_OWNER_PAD;
    if (!psx_switch_on("PSX_SIO_PAD_SYNC_RX") || active_device == SIO_DEVICE_CARD || !pad_byte)
        send_timed(byte);
    else
        send_to_pad_now(byte);
}

void port_reset()
{
    // Has to come first: the abort record needs the old mc_state and sio_ctrl, and both are
    // cleared below.
    if (mc_state != 0) {
        count_card_abort(mc_state);
        sio_diag_txn_close(SIO_TXN_PORT_RESET);
    }
    sio_stat = SIO_STAT_TX_READY | SIO_STAT_TX_IDLE;
    sio_mode = 0;
    sio_ctrl = 0;
    sio_baud = 0;
    pad_end_transaction();
    mc_state = 0;
    mc_slots[0].state = 0;
    mc_slots[1].state = 0;
    active_device = SIO_DEVICE_NONE;
    sio_irq_pending = 0;
    sio_ack_visible_reads = 0;
    clear_selection();
}

void deselect()
{
    if (active_device == SIO_DEVICE_CARD) {
        if (mc_state != 0)
            sio_diag_txn_close(SIO_TXN_ABANDONED);
        // The flag belongs to the card and not to the transfer, so it outlives the deselect: the
        // loop below leaves it alone and the next 0x81 loads it again.
        mc_slots[mc_slot].flag = mc_flag;
    }
    mc_state = 0;
    for (SioCardSlot& s : mc_slots) {
        s.state = 0;
        s.cmd = 0;
        s.sector = 0;
        s.sector_msb = 0;
        s.sector_lsb = 0;
        s.data_idx = 0;
        s.checksum = 0;
    }
    pad_end_transaction();
    active_device = SIO_DEVICE_NONE;
    clear_selection();
    sio_stat |= SIO_STAT_TX_READY | SIO_STAT_TX_IDLE;
}

void write_ctrl(u16 value)
{
    const u16 old = sio_ctrl;
    sio_ctrl = value;
    // Acknowledge is handled before reset and before the edges, so one write can clear the
    // interrupt and also change the selection.
    if (value & SIO_CTRL_ACK) {
        sio_stat &= (u16)~(SIO_STAT_ACK | SIO_STAT_IRQ);
        sio_ack_visible_reads = 0;
    }
    if (value & SIO_CTRL_RESET)
        port_reset();
    // The edges below test the value as written, even after a reset.
    const u16 rose = value & ~old, fell = old & ~value;
    if (rose & SIO_CTRL_SELECT) {
        sio_bus_owner = 0;
        sio_bus_byte_index = 0;
    }
    // Turning transmit off cancels what is in flight. While select stays high the owner and byte
    // index are kept, so the device's transaction can go on once transmit is enabled again.
    if ((fell & SIO_CTRL_TX_ENABLE) && (sio_shift_active || sio_tx_buffered || sio_pending_ack)) {
        clear_transfer();
        if (!(value & SIO_CTRL_SELECT)) {
            sio_bus_owner = 0;
            sio_bus_byte_index = 0;
        }
        g_sio_timing_active = 0;
        sio_stat |= SIO_STAT_TX_READY | SIO_STAT_TX_IDLE;
    }
    if (fell & SIO_CTRL_SELECT)
        deselect();
}

} // namespace

// Puts the port in its power-on state. The diagnostic counters and sio_byte_seq are not reset
// here.
void sio_init(void)
{
    sio_tx_data = 0;
    sio_rx_data = 0xFF;
    sio_stat = SIO_STAT_TX_READY | SIO_STAT_TX_IDLE;
    sio_mode = sio_ctrl = sio_baud = 0;
    pad_init();
    mc_init();
    for (SioCardSlot& s : mc_slots) {
        s = SioCardSlot{};
        s.flag = 0x08;
    }
    active_device = SIO_DEVICE_NONE;
    sio_irq_pending = 0;
    sio_irq_countdown = 0;
    sio_ack_visible_reads = 0;
    sio_shift_byte = 0;
    sio_shift_remaining = 0;
    sio_shift_ack_irq_en = 0;
    sio_tx_buffer = 0;
    sio_tx_buffer_ack_irq_en = 0;
    sio_ack_remaining = 0;
    sio_pending_ack_irq_en = 0;
    clear_selection();
    sio_diag_txn_discard();
    s_present_hold = {};
}

u32 sio_read(u32 addr)
{
    sio_tick(0);
    count_access();
    switch (addr - k_sio_base) {
    case 0:
        // Reading the data takes the byte, so RX_READY drops. In card states 10 to 12 the byte is
        // sector data, and the data-write tracking is armed with its value and position.
        sio_stat &= (u16)~SIO_STAT_RX_READY;
        if (active_device == SIO_DEVICE_CARD && mc_state >= 10 && mc_state <= 12)
            card_data_writes_arm(sio_rx_data, mc_state, mc_data_idx, mc_slot);
        return sio_rx_data;
    case 4: {
        // The value is copied before the count runs out, so the read that uses up the last visible
        // one still returns ACK set.
        const u16 v = sio_stat;
        if (sio_ack_visible_reads > 0 && --sio_ack_visible_reads == 0)
            sio_stat &= (u16)~SIO_STAT_ACK;
        return v;
    }
    case 8:
        return sio_mode;
    case 10:
        return sio_ctrl;
    case 14:
        return sio_baud;
    default:
        return 0;
    }
}

void sio_write(u32 addr, u32 value)
{
    debug_server_log_sio_write(addr);
    count_access();
    switch (addr - k_sio_base) {
    case 0:
        write_data((u8)value);
        break;
    case 8:
        sio_mode = (u16)value;
        break;
    case 10:
        write_ctrl((u16)value);
        break;
    case 14:
        sio_baud = (u16)value;
        break;
    default:
        break;
    }
    sio_tick(0);
}

void sio_tick(int cycles)
{
    // The device service caches the distance to the next event; a stale one would make it run past
    // a byte or pulse that has moved.
    if (cycles > 0 || sio_irq_pending)
        psx_devices_forget_distance(); // the walk and the countdown move event distances
    if (cycles > 0)
        pace_walk((u32)cycles);
    if (__builtin_expect(sio_irq_pending != 0, 0))
        step_older_countdown();
}

void sio_advance(u32 cycles)
{
    if (!cycles)
        return;
    s_sio_advance_called++;
    // Unlike sio_tick, this trusts the flag and does not step the older countdown.
    if (g_sio_timing_active) {
        s_sio_advance_with_work++;
        pace_walk(cycles);
    }
}

// Returns how far the clock may run before interrupt 7 could change, or 0xFFFFFFFF if nothing is
// timed or the mask leaves out bit 7.
u32 sio_cycles_to_irq(u32 mask)
{
    if (!(mask & (1u << 7)))
        return 0xFFFFFFFFu;
    u32 d = 0xFFFFFFFFu;
    if (sio_irq_pending && sio_irq_countdown > 0)
        d = (u32)sio_irq_countdown;
    if (g_sio_timing_active) {
        if (sio_pending_ack && sio_ack_remaining > 0)
            d = std::min(d, (u32)sio_ack_remaining);
        // A completing byte raises nothing itself but may arm a pulse, so the clock has to stop
        // there as well. With 170 left on the pulse and 1,088 on the byte the answer is 170.
        if (sio_shift_active && sio_shift_remaining > 0)
            d = std::min(d, (u32)sio_shift_remaining);
    }
    return d;
}

void sio_process_byte(u8 byte)
{
    // Captured before routing, which can change all three; the diagnostic compares before and
    // after.
    const u8 card_state_before = (u8)mc_state;
    const s32 device_before = active_device;
    const u32 aborts_before = sio_mc_abort_count;
    switch (active_device) {
    case SIO_DEVICE_CARD:
        if (mc_state != 0)
            mc_process_byte(byte);
        else
            route_from_idle_card(byte);
        break;
    case SIO_DEVICE_PAD:
        to_pad(byte, mc_state);
        break;
    default:
        route_without_device(byte);
        break;
    }
    sio_diag_byte_routed(byte, card_state_before, device_before, aborts_before);
    sio_byte_seq++;
}

u32 sio_get_seq(void) { return sio_byte_seq; }

// Also true for a transfer parked in a slot while the pad has the bus, which the live mc_state
// alone would miss.
int sio_card_protocol_active(void) { return mc_state != 0 || mc_slots[0].state != 0 || mc_slots[1].state != 0; }

void sio_get_freeze_diag(int* irq_pending, int* irq_countdown, u16* stat, u16* ctrl, int* card_active)
{
    if (irq_pending)
        *irq_pending = sio_irq_pending != 0;
    if (irq_countdown)
        *irq_countdown = sio_irq_countdown;
    if (stat)
        *stat = sio_stat;
    if (ctrl)
        *ctrl = sio_ctrl;
    if (card_active)
        *card_active = mc_state != 0;
}

int sio_get_mc_max_state(void) { return sio_mc_max_state; }

int sio_get_tx_writes(void) { return (int)sio_tx_writes; }

// Returns 1 while a card transfer is moving, so the picture can wait for it. Each routed byte
// renews the hold. If the sequence stands still from cycle 1,000,000, a call at 6,000,000 still
// holds (5,000,000 have passed) and one at 6,700,000 returns 0, so a stalled transfer cannot
// freeze the display.
int sio_hold_present_for_card(void)
{
    if (!sio_card_protocol_active()) {
        s_present_hold.armed = 0;
        return 0;
    }
    const u64 now = psx_get_cycle_count();
    if (s_present_hold.armed && s_present_hold.seq == sio_byte_seq)
        return now - s_present_hold.since < k_present_hold_cycles ? 1 : 0;
    s_present_hold.armed = 1;
    s_present_hold.seq = sio_byte_seq;
    s_present_hold.since = now;
    return 1;
}

// The peeks return the registers without ticking, counting an access or using up a visible ACK
// read, so diagnostics do not disturb the port.
u16 sio_peek_stat(void) { return sio_stat; }
u16 sio_peek_ctrl(void) { return sio_ctrl; }
u8 sio_peek_rx_data(void) { return sio_rx_data; }
