// SIO0's histories: the byte trace, the card transactions, the interrupt-7 history, the
// card hand-off history and the synchronous pad path's acknowledge audit, fed by the port's
// hooks, with the getters the debug server, the freeze dump and the run report read. The
// rings (about 107 MB) are mapped when first reached, untouched until written and outside the
// sections every process's exit scans; recording is a few stores, nothing is formatted.
#include "runtime/ports/sio_diag.h"

#include <cstring>

#include "platform/plat_zero.h"

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/ports/sio_state.h"

namespace {

// Records what the port's hooks report by comparing values the caller saved before a step with the
// live registers after it. A routed byte goes into the trace and, if the card took part, into the
// one open transaction, which reaches its ring only when it is closed. A card select written to
// DATA, or a read abandoned after three bytes, arms the hand-off history, which then follows DATA
// writes, interrupts and changes of I_MASK bit 7. Full rings overwrite their oldest entry, and the
// getters hand out the rings in place, so a reader unwraps them with the index and running count.
constexpr u32 k_ram_note_addr = 0x7514; // a RAM byte the card driver's state is read from
constexpr u8 k_card_select = 0x81;
constexpr u8 k_card_read = 0x52;        // 'R'
constexpr u32 k_irq_bit = 1u << 7;

constinit PlatZeroArray<SioTraceEntry, SIO_TRACE_ENTRIES> sio_trace_buf;
// The next entry to write, which is also the oldest one once the ring has wrapped.
u32 sio_trace_idx;

constinit PlatZeroArray<SioTxnRecord, SIO_TXN_RECORDS> sio_txn_buf;
u32 sio_txn_idx;
// Counts closed transactions and numbers the open one. A discarded transaction does not advance
// it, so the next one opened takes the same number.
u32 sio_txn_seq;
SioTxnRecord sio_txn_cur;
int sio_txn_open;

constinit PlatZeroArray<SioIrqEntry, SIO_IRQ_ENTRIES> sio_irq_buf;
u32 sio_irq_idx;
u32 sio_irq_seq;

SioHandoffEntry s_card_handoff[SIO_HANDOFF_ENTRIES];
u32 s_card_handoff_idx;
u32 s_card_handoff_count;
int s_card_handoff_armed;

SioArmAudit s_card_arm_audit_card, s_card_arm_audit_pad, s_card_arm_audit_none;

u8 ram_note() { return g_psx_ram[k_ram_note_addr]; }

// Kinds by caller: 1 a read abandoned after three bytes, 2 I_MASK bit 7 switched on, 3 switched
// off, 4 a DATA write, 5 an interrupt raised. It does not test the armed flag; callers do that.
void handoff(u8 kind, u8 byte)
{
    SioHandoffEntry& e = s_card_handoff[s_card_handoff_idx];
    e.kind = kind;
    e.byte = byte;
    e.imask = (u16)(i_mask & 0x7FF);
    e.last_store = g_debug_last_store_pc;
    e.func = g_debug_current_func_addr;
    e.ctrl = sio_ctrl;
    e.stat = sio_stat;
    e.card_state = (u32)mc_state;
    e.cycle = psx_get_cycle_count();
    s_card_handoff_idx = (s_card_handoff_idx + 1) % SIO_HANDOFF_ENTRIES;
    s_card_handoff_count++;
}

// The card transaction's bookkeeping for one byte the card took.
void txn_note_byte(u8 host, u8 card_state_before)
{
    SioTxnRecord& r = sio_txn_cur;
    if (r.count < SIO_TXN_BYTES) {
        r.host[r.count] = host;
        r.reply[r.count] = sio_rx_data;
    }
    // Stops at 0xFFFF. Wrapping to 0 would let the test above store later bytes over the first
    // ones.
    if (r.count < 0xFFFF)
        r.count++;
    r.last_byte_seq = sio_byte_seq + 1;
    // State 1 is where the card takes its command; the state from before the byte is needed
    // because mc_state has already moved on.
    if (card_state_before == 1 && r.cmd == 0 && host != 0)
        r.cmd = host;
    // The card works out mc_sector on leaving state 5, to 6 for a read or 13 for a write, so from
    // here it belongs to this transaction. Identify goes through 19 to 22 and keeps the sector at
    // -1.
    if (mc_state >= 6 && mc_state <= 18)
        r.sector = (s16)mc_sector;
    if (card_state_before == 0 && mc_state == 1)
        r.select_acks++;
    // Goes on only when this byte ended a running command. A select that an empty slot refuses
    // goes from 0 to 0 and leaves the transaction open.
    if (mc_state != 0 || card_state_before == 0)
        return;
    // 12, 18 and 22 are the last states of read, write and identify. Done means the protocol ran
    // to its end, so a write answered with 'N' for a bad checksum counts too.
    const bool done = card_state_before == 12 || card_state_before == 18 || card_state_before == 22;
    sio_diag_txn_close(done ? SIO_TXN_DONE : card_state_before == 1 ? SIO_TXN_COMMAND_REFUSED : SIO_TXN_ABANDONED);
}

} // namespace

// Must run once the reply and the new states are in place but before sio_byte_seq counts this
// byte, as the + 1 below relies on that.
void sio_diag_byte_routed(u8 host, u8 card_state_before, s32 device_before, u32 aborts_before)
{
    SioTraceEntry& e = sio_trace_buf[sio_trace_idx];
    e.seq = sio_byte_seq + 1; // a byte's sequence is sio_get_seq once it is routed
    e.host = host;
    e.reply = sio_rx_data;
    e.card_state_before = card_state_before;
    e.card_state_after = (u8)mc_state;
    e.device_before = (u8)device_before;
    e.device_after = (u8)active_device;
    e.ctrl = sio_ctrl;
    e.func = g_debug_current_func_addr;
    e.aborted = sio_mc_abort_count != aborts_before;
    // Clamped to fit a byte: 300 is stored as 255, where a plain cast would give 44, and a
    // negative countdown as 0.
    e.countdown = (u8)(sio_irq_countdown < 0 ? 0 : sio_irq_countdown > 255 ? 255 : sio_irq_countdown);
    e.in_exception = psx_get_in_exception() ? 1 : 0;
    e.ram_7514 = ram_note();
    e.sr = memory_get_sr();
    e.slot_state[0] = (u8)mc_slots[0].state;
    e.slot_state[1] = (u8)mc_slots[1].state;
    sio_trace_idx = (sio_trace_idx + 1) % SIO_TRACE_ENTRIES;
    // Either side may be the card: the selecting byte finds it active only afterwards, and a final
    // byte may find it active only before.
    if (sio_txn_open && (device_before == SIO_DEVICE_CARD || active_device == SIO_DEVICE_CARD))
        txn_note_byte(host, card_state_before);
}

void sio_diag_txn_open(void)
{
    if (sio_txn_open)
        return;
    SioTxnRecord& r = sio_txn_cur;
    std::memset(&r, 0, sizeof r);
    r.seq = sio_txn_seq;
    r.open_byte_seq = r.last_byte_seq = sio_byte_seq + 1; // the opening byte's
    r.func_open = g_debug_current_func_addr;
    r.slot = (u8)selected_slot;
    // No address received yet; 0 would be a real sector.
    r.sector = -1;
    sio_txn_open = 1;
}

void sio_diag_txn_close(u8 reason)
{
    if (!sio_txn_open)
        return;
    SioTxnRecord& r = sio_txn_cur;
    r.func_close = g_debug_current_func_addr;
    r.state_at_close = (u8)mc_state;
    r.reason = reason;
    if (reason == SIO_TXN_ABANDONED && r.count == 3 && r.host[0] == k_card_select && r.host[1] == k_card_read) {
        handoff(1, k_card_read);
        s_card_handoff_armed = 1;
    }
    sio_txn_buf[sio_txn_idx] = r;
    sio_txn_idx = (sio_txn_idx + 1) % SIO_TXN_RECORDS;
    sio_txn_seq++;
    sio_txn_open = 0;
}

// Nothing reaches the ring. The old contents stay in sio_txn_cur until the next open clears them.
void sio_diag_txn_discard(void) { sio_txn_open = 0; }

void sio_diag_irq_raised(u32 istat_before, u32 detail)
{
    SioIrqEntry& e = sio_irq_buf[sio_irq_idx];
    e.seq = sio_irq_seq;
    e.byte_seq = sio_irq_pending_byte_seq;
    e.istat_before = istat_before;
    e.istat_after = i_stat;
    e.card_state = sio_irq_pending_mc_state;
    e.device = (u32)active_device;
    e.ctrl = sio_ctrl;
    e.func = g_debug_current_func_addr;
    e.ram_7514 = ram_note();
    e.source = sio_irq_pending_source;
    e.slot = sio_irq_pending_slot;
    e.delay = sio_irq_pending_delay;
    sio_irq_idx = (sio_irq_idx + 1) % SIO_IRQ_ENTRIES;
    sio_irq_seq++;
    if (s_card_handoff_armed && detail == 0 && sio_irq_pending_source == 1)
        handoff(5, sio_tx_data);
}

void sio_diag_data_write(u8 value)
{
    // A select arms the history and is recorded itself. Once armed, only 0x81, 'R', 'S' and 'W'
    // are recorded, judged by value alone.
    if (value == k_card_select && (sio_ctrl & SIO_CTRL_SELECT))
        s_card_handoff_armed = 1;
    else if (!s_card_handoff_armed || (value != k_card_select && value != 0x52 && value != 0x53 && value != 0x57))
        return;
    handoff(4, value);
}

void sio_card_handoff_on_imask(u32 old_mask, u32 new_mask)
{
    // The exclusive or finds changed bits: 0x000 to 0x080 records kind 2, while a write that
    // leaves bit 7 alone records nothing.
    if (!s_card_handoff_armed || !((old_mask ^ new_mask) & k_irq_bit))
        return;
    handoff(new_mask & k_irq_bit ? 2 : 3, sio_tx_data);
}

// Each byte lands in exactly one of scheduled, acked_irq_disabled and no_ack, so the three add up
// to bytes. The returned record is the live tally, which the device's next byte changes.
const SioArmAudit* sio_card_arm_audit_record(s32 device, u16 ctrl, u16 stat_before, u16 stat_after, s32 armed,
                                             s32 countdown)
{
    SioArmAudit& a = device == SIO_DEVICE_CARD  ? s_card_arm_audit_card
                     : device == SIO_DEVICE_PAD ? s_card_arm_audit_pad
                                                : s_card_arm_audit_none;
    a.bytes++;
    if (armed)
        a.scheduled++;
    else if (stat_after & SIO_STAT_ACK)
        a.acked_irq_disabled++;
    else
        a.no_ack++;
    a.last_ctrl = ctrl;
    a.stat_before = stat_before;
    a.stat_after = stat_after;
    a.countdown = countdown;
    return &a;
}

// Returns the bytes routed so far, not the entries held; above SIO_TRACE_ENTRIES the ring is full
// and starts at index.
u32 sio_get_trace(const SioTraceEntry** ring, u32* index)
{
    if (ring)
        *ring = sio_trace_buf.get();
    if (index)
        *index = sio_trace_idx;
    return sio_byte_seq;
}

u32 sio_get_card_txns(const SioTxnRecord** ring, u32* index, int* open)
{
    if (ring)
        *ring = sio_txn_buf.get();
    if (index)
        *index = sio_txn_idx;
    if (open)
        *open = sio_txn_open;
    return sio_txn_seq;
}

const SioTxnRecord* sio_get_card_txn_live(void) { return sio_txn_open ? &sio_txn_cur : nullptr; }

u32 sio_get_irq_ring(const SioIrqEntry** ring, u32* index)
{
    if (ring)
        *ring = sio_irq_buf.get();
    if (index)
        *index = sio_irq_idx;
    return sio_irq_seq;
}

const SioHandoffEntry* sio_get_card_handoff(u32* index, u32* count)
{
    if (index)
        *index = s_card_handoff_idx;
    if (count)
        *count = s_card_handoff_count;
    return s_card_handoff;
}

u32 sio_card_handoff_cap(void) { return SIO_HANDOFF_ENTRIES; }
int sio_card_handoff_armed(void) { return s_card_handoff_armed; }

void sio_get_card_arm_audit(SioArmAudit out[3])
{
    out[0] = s_card_arm_audit_card;
    out[1] = s_card_arm_audit_pad;
    out[2] = s_card_arm_audit_none;
}

s32 sio_get_card_arm_countdown_after(void) { return s_card_arm_audit_card.countdown; }

u32 sio_get_mc_probe_count(void) { return sio_mc_probe_count; }
u32 sio_get_mc_ack_count(void) { return sio_mc_ack_count; }
u32 sio_get_mc_cmd_count(void) { return sio_mc_cmd_count; }
u32 sio_get_mc_read_count(void) { return sio_mc_read_count; }
u32 sio_get_mc_read_done(void) { return sio_mc_read_done; }
u32 sio_get_mc_last_caller(void) { return sio_mc_last_caller; }
u32 sio_get_mc_abort_count(void) { return sio_mc_abort_count; }
s32 sio_get_mc_abort_state(void) { return sio_mc_abort_state; }
u16 sio_get_mc_abort_ctrl(void) { return sio_mc_abort_ctrl; }
u32 sio_get_tx_gated(void) { return sio_tx_gated; }
u16 sio_get_last_ctrl_on_tx(void) { return sio_last_ctrl_on_tx; }
u64 sio_get_advance_called(void) { return s_sio_advance_called; }
u64 sio_get_advance_with_work(void) { return s_sio_advance_with_work; }

void sio_get_pace_state(u64 out[16])
{
    // Readers go by position, so the order is fixed. The two remaining counts read 0 unless their
    // flag is set.
    const u64 v[16] = {1,
                       64,
                       sio_shift_active,
                       (u64)(sio_shift_active ? sio_shift_remaining : 0),
                       sio_tx_buffered,
                       sio_pending_ack,
                       (u64)(sio_pending_ack ? sio_ack_remaining : 0),
                       (u64)sio_bus_owner,
                       sio_bus_byte_index,
                       s_pace_tx_writes_buffered,
                       s_pace_tx_writes_dropped_busy,
                       0,
                       s_pace_tx_buffer_promoted,
                       s_pace_tx_buffer_promoted_during_card,
                       s_pace_pad_byte_processed_in_card_data,
                       0};
    // The size must come from v, 16 * 8 = 128 bytes, because out is only a pointer here.
    std::memcpy(out, v, sizeof v);
}

void sio_get_burst_stats(u8 out[80]) { std::memset(out, 0, 80); }
