// The datagram decoder: tag, trailer, type and the type's minimum body, then the fields. Only
// INPUT, STATE_CHUNK, the texts and the rollback-control types look at what follows their fixed
// fields; every other type ignores extra bytes before the trailer. A sealed-rows message is
// bounded by the record it fills: at most 24 rows, ending exactly at the suffix or the trailer.
#include "netplay/lib/sknt_proto.h"

#include "netplay/lib/sknt_proto_bytes.h"

#include <cstring>

using namespace sknt_bytes;

namespace {

// The body bytes (offset 10 up to the trailer) each type needs at least; 0 marks a type that
// is not used.
int min_body(uint16_t type)
{
    // Each minimum counts from offset 10, slot byte included: RB_RESOLVED's 6 are the slot, one
    // unread byte and the four-byte tick at 12, ending at 16. The decoder reads the fixed fields
    // without testing the length again, so a field added to a message must raise its number here.
    switch (type) {
    case SKNT_MSG_HELLO:
    case SKNT_MSG_READY:
    case SKNT_MSG_START:
    case SKNT_MSG_BYE:
    case SKNT_MSG_MODSET:
    case SKNT_MSG_MODSET_ACK:
        return 4;
    case SKNT_MSG_INPUT:
    case SKNT_MSG_DELAY_SYNC:
        return 8;
    case SKNT_MSG_INPUT_CONFIRM:
    case SKNT_MSG_STATE_ACK:
    case SKNT_MSG_STATE_PROBE:
    case SKNT_MSG_STATE_PROBE_REPLY:
    case SKNT_MSG_STATE_PROBE_DONE:
        return 12;
    case SKNT_MSG_STATE_BEGIN:
    case SKNT_MSG_STATE_CHUNK:
        return 16;
    case SKNT_MSG_SIO_MULTI_XFER:
    case SKNT_MSG_RB_FRAME_COMMIT:
        return 10;
    case SKNT_MSG_RB_SYNC:
    case SKNT_MSG_RB_SEAL_ROWS:
        return 20;
    case SKNT_MSG_RB_BASELINE:
        return 26;
    case SKNT_MSG_RB_POST:
        return 18;
    case SKNT_MSG_RB_RESOLVED:
        return 6;
    default:
        return 0;
    }
}

// INPUT's entries and, when they stop short of the trailer, its acknowledgements.
int decode_input(const uint8_t* d, size_t end, SkntMsg* m)
{
    m->slot = d[10];
    const unsigned n = d[11];
    m->rb_epoch = get16(d + 12);
    m->highest_tick = get32(d + 14);
    if (n < 1 || n > SKNT_PROTO_MAX_INPUTS)
        return -1;
    size_t p = 18;
    for (unsigned i = 0; i < n; i++) {
        // p cannot pass end, so the subtraction does not wrap: the minimum body puts end at 18 or
        // later, and an entry is checked whole before p moves over it.
        if (end - p < 6)
            return -1;
        const uint16_t len = get16(d + p + 4);
        // The copy below relies on this test alone: the length must respect the protocol limit and
        // also fit in what is left before the trailer.
        if (len > SKNT_PROTO_MAX_PAYLOAD || end - p - 6 < len)
            return -1;
        SkntInput& in = m->inputs[i];
        in.tick = get32(d + p);
        in.length = len;
        std::memcpy(in.payload, d + p + 6, len);
        in.valid = 1;
        p += 6u + len;
    }
    m->input_count = n;
    if (p == end)
        return 0;
    const unsigned k = d[p++];
    // What follows the entries must be one count byte and exactly that many four-byte values. With
    // two 8-byte inputs the entries end at 46, so a count of 3 needs the trailer at 59.
    if (k < 3 || k > 8 || end - p != 4u * k)
        return -1;
    m->ack_count = uint8_t(k);
    for (unsigned i = 0; i < k; i++, p += 4)
        m->acks[i] = get32(d + p);
    return 0;
}

// The rollback-control types: fixed is where their fields end; 0 or 2 bytes may follow, the
// 2 being the rollback epoch.
int rb_suffix(const uint8_t* d, size_t end, size_t fixed, SkntMsg* m)
{
    if (end < fixed)
        return -1;
    // Length alone tells the forms apart. RB_RESOLVED has fixed at 16: a 20-byte datagram ends
    // there and rb_epoch keeps its cleared zero, a 22-byte one holds the epoch at 16, and a
    // 21-byte one fails. An absent epoch and an epoch of 0 therefore look the same to the caller.
    if (end - fixed == 2)
        m->rb_epoch = get16(d + fixed);
    else if (end != fixed)
        return -1;
    return 0;
}

// Reads the fixed fields up to offset 30, then the packed rows. The row count decides where the
// suffix may begin, so it is held to the limit first; rb_suffix then proves that the rows end
// before the trailer. No row is unpacked until both tests pass.
int decode_seal_rows(const uint8_t* d, size_t end, SkntMsg* m)
{
    m->seal_seat = d[11];
    const unsigned r = get16(d + 12);
    m->rb_a = get32(d + 14);
    m->rb_b = get32(d + 18);
    m->rb_d = get32(d + 22);
    m->seal_first = get32(d + 26);
    if (r > SKNT_PROTO_MAX_SEAL_ROWS)
        return -1;
    const size_t fixed = 30 + size_t(SKNT_PROTO_SEAL_ROW_BYTES) * r;
    if (rb_suffix(d, end, fixed, m) != 0)
        return -1;
    m->seal_count = uint16_t(r);
    const uint8_t* p = d + 30;
    // Rows carry no tick on the wire; each takes its place counted from seal_first, so a first row
    // of 100 is followed by 101 and 102.
    for (unsigned i = 0; i < r; i++, p += SKNT_PROTO_SEAL_ROW_BYTES)
        m->seal_rows[i] = sknt_proto_unpack_seal_row(p, m->seal_first + i);
    return 0;
}

// MODSET and MODSET_ACK: a length below limit, that many bytes before the trailer.
int decode_text(const uint8_t* d, size_t length, size_t limit, char* text, SkntMsg* m)
{
    const uint16_t n = get16(d + 12);
    // text must hold limit bytes, as n can reach limit - 1 and a closing zero follows. The 18 is
    // the 14 bytes before the text plus the trailer, and the minimum body of 4 keeps the
    // subtraction from wrapping.
    if (n >= limit || length - 18 < n)
        return -1;
    std::memcpy(text, d + 14, n);
    text[n] = 0;
    m->text_length = n;
    return 0;
}

} // namespace

// Returns 0 with out filled, or -1. Once the pointers and the header length are accepted out is
// cleared, so after a later failure it may hold the type, the session and some fields; use it only
// on 0. Fields that a type does not carry stay zero.
int sknt_proto_decode(const void* data, size_t length, uint32_t tag, SkntMsg* out)
{
    if (!data || !out || length < 10)
        return -1;
    std::memset(out, 0, sizeof(*out));
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (get32(d) != tag)
        return -1;
    out->type = get16(d + 4);
    out->session = get32(d + 6);
    // Header and trailer alone take 14 bytes; testing that here keeps the body size below from
    // wrapping. The hash covers every byte before the trailer, the tag included.
    if (length < 14 || fnv1a(d, length - 4) != get32(d + length - 4))
        return -1;
    const size_t body = length - 14;
    const size_t end = length - 4; // where the trailer begins
    const int need = min_body(out->type);
    if (need == 0 || body < size_t(need))
        return -1;
    SkntMsg* m = out;
    // These two have no slot: START's tick begins at byte 10 and DELAY_SYNC keeps its delay there.
    if (out->type != SKNT_MSG_START && out->type != SKNT_MSG_DELAY_SYNC)
        m->slot = d[10];
    switch (out->type) {
    case SKNT_MSG_HELLO:
        m->player_count = d[11];
        m->input_delay = d[12];
        m->wire_version = d[13];
        return 0;
    case SKNT_MSG_READY:
    case SKNT_MSG_BYE:
        return 0;
    case SKNT_MSG_START:
        m->start_tick = get32(d + 10);
        return 0;
    case SKNT_MSG_INPUT:
        return decode_input(d, end, m);
    case SKNT_MSG_DELAY_SYNC:
        m->new_delay = d[10];
        m->delay_tick = get32(d + 14);
        return 0;
    case SKNT_MSG_INPUT_CONFIRM:
        // The epoch sits at an odd offset; get16 works byte by byte, so alignment does not matter.
        m->rb_epoch = get16(d + 11);
        m->confirm_tick = get32(d + 14);
        m->confirm_hash = get32(d + 18);
        return 0;
    case SKNT_MSG_STATE_BEGIN:
        m->state_kind = d[11];
        m->state_flags = d[12];
        m->transfer_id = get32(d + 14);
        m->state_size = get32(d + 18);
        m->state_checksum = get32(d + 22);
        return 0;
    case SKNT_MSG_STATE_CHUNK: {
        m->transfer_id = get32(d + 14);
        m->chunk_offset = get32(d + 18);
        const uint16_t n = get16(d + 22);
        // The data starts at 26, with bytes 24 and 25 unread, and the trailer adds 4, which makes
        // 30.
        if (n < 1 || n > SKNT_PROTO_MAX_CHUNK || length - 30 < n)
            return -1;
        m->chunk_length = n;
        std::memcpy(m->chunk, d + 26, n);
        return 0;
    }
    case SKNT_MSG_STATE_ACK:
        m->transfer_id = get32(d + 14);
        m->ack_received = get32(d + 18);
        return 0;
    case SKNT_MSG_STATE_PROBE:
    case SKNT_MSG_STATE_PROBE_REPLY:
    case SKNT_MSG_STATE_PROBE_DONE:
        m->state_kind = d[11];
        m->state_flags = d[12];
        // Byte 13 depends on the type; for STATE_PROBE_DONE it is not read.
        if (out->type == SKNT_MSG_STATE_PROBE)
            m->answered_mask = d[13];
        else if (out->type == SKNT_MSG_STATE_PROBE_REPLY)
            m->has_blob = d[13];
        m->state_size = get32(d + 14);
        m->state_checksum = get32(d + 18);
        return 0;
    case SKNT_MSG_SIO_MULTI_XFER:
        m->sio_a = d[11];
        m->sio_b = get32(d + 12);
        m->sio_c = get16(d + 16);
        m->sio_d = get16(d + 18);
        return 0;
    case SKNT_MSG_RB_SYNC:
        m->rb_corrected_slot = d[11];
        m->rb_kind = d[12];
        m->rb_flags = d[13];
        m->rb_a = get32(d + 14);
        m->rb_b = get32(d + 18);
        m->rb_c = get32(d + 22);
        m->rb_d = get32(d + 26);
        return rb_suffix(d, end, 30, m);
    case SKNT_MSG_RB_SEAL_ROWS:
        return decode_seal_rows(d, end, m);
    case SKNT_MSG_RB_BASELINE:
        // rb_a holds the 32-bit episode epoch, a field separate from the 16-bit rb_epoch of the
        // suffix.
        m->rb_a = get32(d + 12);
        m->rb_c = get32(d + 16);
        m->rb_e = get32(d + 20);
        m->rb_f = get32(d + 24);
        m->rb_g = get32(d + 28);
        m->rb_h = get32(d + 32);
        return rb_suffix(d, end, 36, m);
    case SKNT_MSG_RB_POST:
        m->post_agree = d[11];
        m->rb_a = get32(d + 12);
        m->rb_d = get32(d + 16);
        m->rb_e = get32(d + 20);
        m->post_second = get32(d + 24);
        return rb_suffix(d, end, 28, m);
    case SKNT_MSG_RB_FRAME_COMMIT:
        m->commit_tick = get32(d + 12);
        m->commit_digest = get32(d + 16);
        return rb_suffix(d, end, 20, m);
    case SKNT_MSG_RB_RESOLVED:
        m->resolved_tick = get32(d + 12);
        return rb_suffix(d, end, 16, m);
    case SKNT_MSG_MODSET:
        return decode_text(d, length, SKNT_PROTO_MAX_MODSET_TEXT + 1, m->modset, m);
    case SKNT_MSG_MODSET_ACK:
        m->modset_ack_status = d[11];
        return decode_text(d, length, SKNT_PROTO_MAX_MODSET_ACK_TEXT + 1, m->modset_ack, m);
    default:
        return -1;
    }
}

// The inverse of sknt_proto_pack_seal_row. It reads nine bytes at p without any check, so the
// caller must know that they are there, and it must supply the tick.
SkntInputFrame sknt_proto_unpack_seal_row(const uint8_t* p, uint32_t tick)
{
    SkntInputFrame f{};
    f.tick = tick;
    f.buttons = get16(p);
    // The cast restores the sign: a byte of 0xFB becomes -5.
    f.lx = int8_t(p[2]);
    f.ly = int8_t(p[3]);
    f.pad_type = p[4];
    f.predicted = p[5];
    f.present = p[6];
    f.rx = p[7];
    f.ry = p[8];
    return f;
}
