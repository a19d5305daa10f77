// SIO0's snapshot section: the port, both pads' protocol state, the memory-card transfer
// with both slots' saved transfers, the wire and pulse pacing, and the tail (the last
// byte's note, motor mappings and levels, JogCon values, the analog lock and kind). The
// snapshot container and the rollback digests call it; card images and host pad inputs
// stay outside. The reader takes the three shorter layouts of earlier versions too.
#include "runtime/ports/sio_snapshot.h"

#include <cstring>

#include "runtime/ports/sio_pad.h"
#include "runtime/ports/sio_state.h"

namespace {

// Saves the port's globals as one packed run of bytes, low byte first, and restores them.
// sio_snap_emit sets the layout for writing, and parse must read the same fields in the same
// order, or everything after the difference shifts. Restoring goes from parse into a SioSnapImage,
// through in_range, to apply, so a refused section leaves the live port untouched. New fields
// belong at the end, with a new size here, because the shorter layouts are recognised by length
// alone.
constexpr u32 k_size = 565;
constexpr u32 k_size_no_lock = 561;   // without the lock and the analog-capable kind
constexpr u32 k_size_no_jogcon = 557; // also without the JogCon values
constexpr u32 k_size_no_rumble = 541; // also without the motor mappings and levels
// Given to both pads when the section is too short to hold a mapping.
constexpr u8 k_default_rumble_map[6] = {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};

// Counts (no buffer) or writes into a bounded buffer, so the size, the layout and the part
// ends come from the one emitter.
struct SnapOut {
    u8* buf;
    u32 cap;
    u32 pos;

    void bytes(const void* p, u32 n)
    {
        // A field that does not fit is left out whole, while pos still advances. That is how a
        // null buffer yields the size, and why the returned position can exceed cap.
        if (buf && pos + n <= cap)
            std::memcpy(buf + pos, p, n);
        pos += n;
    }
    void u8_(u8 v) { bytes(&v, 1); }
    void u16_(u16 v)
    {
        const u8 b[2] = {(u8)v, (u8)(v >> 8)};
        bytes(b, 2);
    }
    void u32_(u32 v)
    {
        // Split by hand so that the layout does not depend on the host's byte order or on struct
        // padding.
        const u8 b[4] = {(u8)v, (u8)(v >> 8), (u8)(v >> 16), (u8)(v >> 24)};
        bytes(b, 4);
    }
};

struct SnapIn {
    const u8* p;
    u32 size;
    u32 pos;

    void bytes(void* out, u32 n)
    {
        // Past the end nothing is copied, and the integer readers then return 0 from their cleared
        // locals. accepted_size lets through just the known lengths, so parse stays inside the
        // data.
        if (pos + n <= size)
            std::memcpy(out, p + pos, n);
        pos += n;
    }
    u8 u8_()
    {
        u8 v = 0;
        bytes(&v, 1);
        return v;
    }
    u16 u16_()
    {
        u8 b[2] = {};
        bytes(b, 2);
        return (u16)(b[0] | b[1] << 8);
    }
    u32 u32_()
    {
        u8 b[4] = {};
        bytes(b, 4);
        // The top byte is widened to u32 first; as an int, a value of 0x80 or more would be
        // shifted into the sign bit.
        return b[0] | b[1] << 8 | b[2] << 16 | (u32)b[3] << 24;
    }
    s32 s32_() { return (s32)u32_(); }
};

// One slot takes 143 bytes with 128-byte sector data: 15 bytes of registers and the data.
// sio_r_mcslot must mirror the order.
void sio_w_mcslot(SnapOut& o, const SioCardSlot& s)
{
    o.u32_((u32)s.state);
    o.u8_(s.cmd);
    o.u16_(s.sector);
    o.u8_(s.sector_msb);
    o.u8_(s.sector_lsb);
    o.bytes(s.data, sizeof s.data);
    o.u32_((u32)s.data_idx);
    o.u8_(s.checksum);
    o.u8_(s.flag);
}

void sio_r_mcslot(SnapIn& in, SioCardSlot& s)
{
    s.state = in.s32_();
    s.cmd = in.u8_();
    s.sector = in.u16_();
    s.sector_msb = in.u8_();
    s.sector_lsb = in.u8_();
    in.bytes(s.data, sizeof s.data);
    s.data_idx = in.s32_();
    s.checksum = in.u8_();
    s.flag = in.u8_();
}

void sio_snap_emit_pads(SnapOut& o)
{
    o.bytes(pad_analog, 2);
    o.u8_(pad_connected);
    o.u32_((u32)pad_state);
    o.u32_((u32)selected_slot);
    o.bytes(pad_response, 8);
    o.u8_(pad_response_len);
    o.u8_(pad_response_idx);
    o.u8_(pad_current_cmd);
    o.bytes(pad_in_config, 2);
    // Stored as a sign-extended 16-bit value, so -1 becomes 0xFFFF; apply takes the low byte back
    // as signed and gets -1 again.
    o.u16_((u16)(s16)pad_type_req[0]);
    o.u16_((u16)(s16)pad_type_req[1]);
}

// The live transfer is written as well as both slots, because a parked transfer can differ from
// the live registers. The part is 437 bytes: 147 live, twice 143 for the slots and 4 for
// active_device.
void sio_snap_emit_mc(SnapOut& o)
{
    o.u32_((u32)mc_state);
    o.u32_((u32)mc_slot);
    o.u8_(mc_cmd);
    o.u16_(mc_sector);
    o.u8_(mc_sector_msb);
    o.u8_(mc_sector_lsb);
    o.bytes(mc_data, sizeof mc_data);
    o.u32_((u32)mc_data_idx);
    o.u8_(mc_checksum);
    o.u8_(mc_flag);
    sio_w_mcslot(o, mc_slots[0]);
    sio_w_mcslot(o, mc_slots[1]);
    o.u32_((u32)active_device);
}

void sio_snap_emit_fsm_pace(SnapOut& o)
{
    o.u32_((u32)g_sio_timing_active);
    o.u32_(sio_shift_active);
    o.u8_(sio_shift_byte);
    o.u32_((u32)sio_shift_remaining);
    o.u32_(sio_tx_buffered);
    o.u8_(sio_tx_buffer);
    o.u32_(sio_shift_ack_irq_en);
    o.u32_(sio_tx_buffer_ack_irq_en);
    o.u32_(sio_pending_ack);
    o.u32_((u32)sio_ack_remaining);
    o.u32_(sio_pending_ack_irq_en);
    o.u32_((u32)sio_bus_owner);
    o.u32_(sio_bus_byte_index);
    o.u32_(sio_irq_pending);
    o.u32_((u32)sio_irq_countdown);
    o.u32_((u32)sio_ack_visible_reads);
}

// Writes (or counts) the whole section; ends (may be null) gets the five part ends.
u32 sio_snap_emit(u8* buf, u32 cap, u32* ends)
{
    SnapOut o = {buf, cap, 0};
    u32 e[5];
    o.u8_(sio_tx_data);
    o.u8_(sio_rx_data);
    o.u16_(sio_stat);
    o.u16_(sio_mode);
    o.u16_(sio_ctrl);
    o.u16_(sio_baud);
    // Each end is an offset from the start of the section, so a digest can be taken part by part.
    // With 128-byte sectors the five are 10, 38, 475, 533 and 565, the last being k_size.
    e[0] = o.pos;
    sio_snap_emit_pads(o);
    e[1] = o.pos;
    sio_snap_emit_mc(o);
    e[2] = o.pos;
    sio_snap_emit_fsm_pace(o);
    e[3] = o.pos;
    o.u8_(sio_irq_pending_source);
    o.u8_(sio_irq_pending_slot);
    o.u8_(sio_irq_pending_delay);
    o.u8_(sio_irq_pending_mc_state);
    o.u32_(sio_irq_pending_byte_seq);
    // From here on the fields are the ones shorter layouts lack: 16 bytes of motor state take 541
    // to 557, 4 of JogCon values reach 561, and the lock and kind reach 565.
    o.bytes(pad_rumble_map, sizeof pad_rumble_map);
    o.bytes(pad_rumble_small, 2);
    o.bytes(pad_rumble_large, 2);
    o.bytes(pad_jogcon_last_steering, 2);
    o.bytes(pad_jogcon_motor_command, 2);
    o.bytes(analog_mode_locked, 2);
    o.bytes(pad_analog_device, 2);
    e[4] = o.pos;
    if (ends)
        std::memcpy(ends, e, sizeof e);
    return o.pos;
}

// Everything the section holds, read before any of it is applied.
struct SioSnapImage {
    // Has no initialisers: parse has to fill every field, through a default where the layout has
    // none, since in_range and apply read them without knowing the size.
    u8 tx_data, rx_data;
    u16 stat, mode, ctrl, baud;
    u8 analog[2], connected;
    s32 pad_state, selected_slot;
    u8 response[8], response_len, response_idx, current_cmd, in_config[2];
    u16 type_req[2];
    s32 mc_state, mc_slot;
    u8 mc_cmd;
    u16 mc_sector;
    u8 mc_msb, mc_lsb, mc_data[SIO_CARD_SECTOR_BYTES];
    s32 mc_data_idx;
    u8 mc_checksum, mc_flag;
    SioCardSlot slots[2];
    s32 active_device;
    s32 timing_active;
    u32 shift_active;
    u8 shift_byte;
    s32 shift_remaining;
    u32 tx_buffered;
    u8 tx_buffer;
    u32 shift_ack_irq_en, tx_buffer_ack_irq_en, pending_ack;
    s32 ack_remaining;
    u32 pending_ack_irq_en;
    s32 bus_owner;
    u32 bus_byte_index, irq_pending;
    s32 irq_countdown, ack_visible_reads;
    u8 note_source, note_slot, note_delay, note_mc_state;
    u32 note_byte_seq;
    u8 rumble_map[2][6], rumble_small[2], rumble_large[2];
    s8 jog_steering[2];
    u8 jog_motor[2], locked[2], analog_device[2];
};

// Exact lengths are required; a section cut short or with bytes added is refused before anything
// is parsed.
bool accepted_size(u32 size)
{
    return size == k_size || size == k_size_no_lock || size == k_size_no_jogcon || size == k_size_no_rumble;
}

// Reads the section into an image; the parts a shorter layout lacks get their defaults.
void parse(const u8* data, u32 size, SioSnapImage& m)
{
    SnapIn in = {data, size, 0};
    m.tx_data = in.u8_();
    m.rx_data = in.u8_();
    m.stat = in.u16_();
    m.mode = in.u16_();
    m.ctrl = in.u16_();
    m.baud = in.u16_();
    in.bytes(m.analog, 2);
    m.connected = in.u8_();
    m.pad_state = in.s32_();
    m.selected_slot = in.s32_();
    in.bytes(m.response, 8);
    m.response_len = in.u8_();
    m.response_idx = in.u8_();
    m.current_cmd = in.u8_();
    in.bytes(m.in_config, 2);
    m.type_req[0] = in.u16_();
    m.type_req[1] = in.u16_();
    m.mc_state = in.s32_();
    m.mc_slot = in.s32_();
    m.mc_cmd = in.u8_();
    m.mc_sector = in.u16_();
    m.mc_msb = in.u8_();
    m.mc_lsb = in.u8_();
    in.bytes(m.mc_data, sizeof m.mc_data);
    m.mc_data_idx = in.s32_();
    m.mc_checksum = in.u8_();
    m.mc_flag = in.u8_();
    sio_r_mcslot(in, m.slots[0]);
    sio_r_mcslot(in, m.slots[1]);
    m.active_device = in.s32_();
    m.timing_active = in.s32_();
    m.shift_active = in.u32_();
    m.shift_byte = in.u8_();
    m.shift_remaining = in.s32_();
    m.tx_buffered = in.u32_();
    m.tx_buffer = in.u8_();
    m.shift_ack_irq_en = in.u32_();
    m.tx_buffer_ack_irq_en = in.u32_();
    m.pending_ack = in.u32_();
    m.ack_remaining = in.s32_();
    m.pending_ack_irq_en = in.u32_();
    m.bus_owner = in.s32_();
    m.bus_byte_index = in.u32_();
    m.irq_pending = in.u32_();
    m.irq_countdown = in.s32_();
    m.ack_visible_reads = in.s32_();
    m.note_source = in.u8_();
    m.note_slot = in.u8_();
    m.note_delay = in.u8_();
    m.note_mc_state = in.u8_();
    m.note_byte_seq = in.u32_();
    // The layouts grow by appending, so each test asks whether the section reaches that group. A
    // 557-byte section has its motor fields read here, then gets zero JogCon values and no lock.
    if (size >= k_size_no_jogcon) {
        in.bytes(m.rumble_map, sizeof m.rumble_map);
        in.bytes(m.rumble_small, 2);
        in.bytes(m.rumble_large, 2);
    } else {
        std::memcpy(m.rumble_map[0], k_default_rumble_map, 6);
        std::memcpy(m.rumble_map[1], k_default_rumble_map, 6);
        std::memset(m.rumble_small, 0, 2);
        std::memset(m.rumble_large, 0, 2);
    }
    if (size >= k_size_no_lock) {
        in.bytes(m.jog_steering, 2);
        in.bytes(m.jog_motor, 2);
    } else {
        std::memset(m.jog_steering, 0, 2);
        std::memset(m.jog_motor, 0, 2);
    }
    // Kept apart from the image because older layouts have no stored kind; the loop below works it
    // out for both cases.
    u8 stored_device[2] = {0, 0};
    if (size >= k_size) {
        in.bytes(m.locked, 2);
        in.bytes(stored_device, 2);
    } else {
        std::memset(m.locked, 0, 2);
    }
    for (int p = 0; p < 2; p++) {
        m.locked[p] = m.locked[p] ? 1 : 0;
        // With a full section the stored kind decides; without one it is inferred from the pad's
        // current type. Whatever else was stored becomes SIO_PAD_ANALOG, so the result is one of
        // two values.
        const bool jog = size >= k_size ? stored_device[p] == SIO_PAD_JOGCON : m.analog[p] == SIO_PAD_JOGCON;
        m.analog_device[p] = jog ? SIO_PAD_JOGCON : SIO_PAD_ANALOG;
    }
}

// Fields that index the port's buffers or choose a slot or pad kind: out of range, a later
// byte would read or write outside them, so the section is refused.
// A data index of 128 is the end of the data, which the states that take the next data
// byte (10 read data, 14 write data) never hold.
bool index_ok(s32 card_state, s32 i)
{
    // State 10 with index 127 passes and with 128 is refused, since the next byte would touch
    // data[128]. State 11 with index 128 passes.
    const bool taking = card_state == 10 || card_state == 14;
    return i >= 0 && i <= (s32)SIO_CARD_SECTOR_BYTES - (taking ? 1 : 0);
}

bool in_range(const SioSnapImage& m)
{
    auto slot_ok = [](s32 s) { return s == 0 || s == 1; };
    if (!slot_ok(m.selected_slot) || !slot_ok(m.mc_slot) || !index_ok(m.mc_state, m.mc_data_idx))
        return false;
    for (int p = 0; p < 2; p++) {
        // Each slot's index is judged against that slot's own saved state, because a parked
        // transfer can be resumed later with both.
        if (!index_ok(m.slots[p].state, m.slots[p].data_idx) || m.analog[p] > SIO_PAD_NEGCON)
            return false;
        // Compared as signed after the same narrowing apply uses, so negative requests pass and
        // just the upper end is limited.
        if ((s8)(u8)m.type_req[p] > (s8)SIO_PAD_NEGCON)
            return false;
    }
    return true;
}

void apply(const SioSnapImage& m)
{
    sio_tx_data = m.tx_data;
    sio_rx_data = m.rx_data;
    sio_stat = m.stat;
    sio_mode = m.mode;
    sio_ctrl = m.ctrl;
    sio_baud = m.baud;
    std::memcpy(pad_analog, m.analog, 2);
    pad_connected = m.connected;
    pad_state = m.pad_state;
    selected_slot = m.selected_slot;
    // Not stored in the section, so it is derived from the selected slot.
    pad_active_logical = m.selected_slot; // in range: the reader refused any other
    std::memcpy(pad_response, m.response, 8);
    pad_response_len = m.response_len;
    pad_response_idx = m.response_idx;
    pad_current_cmd = m.current_cmd;
    // A length beyond the 8-byte response buffer does not refuse the section: the pad's exchange
    // is reset to idle and the rest is kept.
    if (pad_response_len > 8) {
        pad_state = 0;
        pad_response_len = 0;
        pad_response_idx = 0;
        pad_current_cmd = 0;
    }
    std::memcpy(pad_in_config, m.in_config, 2);
    pad_type_req[0] = (s8)(u8)m.type_req[0];
    pad_type_req[1] = (s8)(u8)m.type_req[1];
    mc_state = m.mc_state;
    mc_slot = m.mc_slot;
    mc_cmd = m.mc_cmd;
    mc_sector = m.mc_sector;
    mc_sector_msb = m.mc_msb;
    mc_sector_lsb = m.mc_lsb;
    std::memcpy(mc_data, m.mc_data, sizeof mc_data);
    mc_data_idx = m.mc_data_idx;
    mc_checksum = m.mc_checksum;
    mc_flag = m.mc_flag;
    mc_slots[0] = m.slots[0];
    mc_slots[1] = m.slots[1];
    active_device = m.active_device;
    g_sio_timing_active = m.timing_active;
    sio_shift_active = m.shift_active;
    sio_shift_byte = m.shift_byte;
    sio_shift_remaining = m.shift_remaining;
    sio_tx_buffered = m.tx_buffered;
    sio_tx_buffer = m.tx_buffer;
    sio_shift_ack_irq_en = m.shift_ack_irq_en;
    sio_tx_buffer_ack_irq_en = m.tx_buffer_ack_irq_en;
    sio_pending_ack = m.pending_ack;
    sio_ack_remaining = m.ack_remaining;
    sio_pending_ack_irq_en = m.pending_ack_irq_en;
    sio_bus_owner = m.bus_owner;
    sio_bus_byte_index = m.bus_byte_index;
    sio_irq_pending = m.irq_pending;
    sio_irq_countdown = m.irq_countdown;
    sio_ack_visible_reads = m.ack_visible_reads;
    sio_irq_pending_source = m.note_source;
    sio_irq_pending_slot = m.note_slot;
    sio_irq_pending_delay = m.note_delay;
    sio_irq_pending_mc_state = m.note_mc_state;
    sio_irq_pending_byte_seq = m.note_byte_seq;
    // The sequence has no field of its own and continues from the last byte's note.
    sio_byte_seq = m.note_byte_seq;
    std::memcpy(pad_rumble_map, m.rumble_map, sizeof pad_rumble_map);
    std::memcpy(pad_rumble_small, m.rumble_small, 2);
    std::memcpy(pad_rumble_large, m.rumble_large, 2);
    std::memcpy(pad_jogcon_last_steering, m.jog_steering, 2);
    std::memcpy(pad_jogcon_motor_command, m.jog_motor, 2);
    std::memcpy(analog_mode_locked, m.locked, 2);
    std::memcpy(pad_analog_device, m.analog_device, 2);
}

} // namespace

// Runs the emitter without a buffer, so the result follows the layout and equals k_size as long as
// that constant is kept in step.
u32 sio_snapshot_bytes(void) { return sio_snap_emit(nullptr, 0, nullptr); }

// The caller must provide at least k_size (565) bytes; the writer is given that capacity, not the
// real size of the buffer.
void sio_snapshot_write(u8* out) { sio_snap_emit(out, k_size, nullptr); }

// Makes the same checks as sio_snapshot_read without applying anything, so a container can test
// all its sections before it changes any state.
int sio_snapshot_validate(const u8* data, u32 size)
{
    if (!data || !accepted_size(size))
        return 0;
    SioSnapImage m;
    parse(data, size, m);
    return in_range(m) ? 1 : 0;
}

// Returns 1 once the whole section is applied, or 0 with the port unchanged for null data, an
// unknown length or a value out of range.
int sio_snapshot_read(const u8* data, u32 size)
{
    if (!data || !accepted_size(size))
        return 0;
    SioSnapImage m;
    parse(data, size, m);
    if (!in_range(m))
        return 0;
    apply(m);
    return 1;
}

void sio_snapshot_section_ends(u32 out[5]) { sio_snap_emit(nullptr, 0, out); }
