// The datagram encoders: each checks its capacity and body, zero-fills the bytes it owns,
// writes header and body and seals the datagram with its FNV-1a trailer.
#include "netplay/lib/sknt_proto.h"

#include "netplay/lib/sknt_proto_bytes.h"

#include <cstring>

using namespace sknt_bytes;

namespace {

// Clears length bytes and writes the common header (the slot only where the type has one).
uint8_t* begin(uint8_t* out, int length, uint32_t tag, uint16_t type, uint32_t session)
{
    // Bytes between fields, such as READY's 11 to 13, go out as zeros and not as leftovers of the
    // buffer, and the hash covers them. Capacity has to be checked before this call and fields
    // written after it.
    std::memset(out, 0, size_t(length));
    put32(out, tag);
    put16(out + 4, type);
    put32(out + 6, session);
    return out;
}

// Adds the slot at byte 10. START and DELAY_SYNC call begin directly, because their own fields
// start at that byte.
uint8_t* begin_slot(uint8_t* out, int length, uint32_t tag, uint16_t type, uint32_t session, uint8_t slot)
{
    begin(out, length, tag, type, session)[10] = slot;
    return out;
}

// Hashes everything before the last four bytes and stores the result in them. It has to be the
// last step of an encoder: a byte changed afterwards no longer matches the trailer, and the
// decoder refuses the datagram. The length comes back so that encoders can return it as their
// result.
int seal(uint8_t* out, int length)
{
    put32(out + length - 4, fnv1a(out, size_t(length - 4)));
    return length;
}

// Treats a null buffer as one without room, so an encoder answers both cases with -1 before it
// writes anything.
bool room(const uint8_t* out, size_t cap, size_t need)
{
    return out && cap >= need;
}

// The three probe messages share one layout: kind, flags, a type's own byte, size, checksum.
int probe_like(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot, uint16_t type, uint8_t kind,
               uint8_t flags, uint8_t byte13, uint32_t size, uint32_t checksum)
{
    // Asks for 28 bytes although 26 are written and returned, so a buffer of exactly 26 is
    // refused. Several other encoders also ask for two bytes more than they write.
    if (!room(out, cap, 28))
        return -1;
    begin_slot(out, 26, tag, type, session, slot);
    out[11] = kind;
    out[12] = flags;
    out[13] = byte13;
    put32(out + 14, size);
    put32(out + 18, checksum);
    return seal(out, 26);
}

// Builds MODSET and MODSET_ACK: byte 11, a two-byte text length at 12, the text at 14 without a
// closing zero, then the trailer. The decoder puts the zero back.
int text_message(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot, uint16_t type,
                 uint8_t byte11, const char* text, size_t max_text)
{
    // A null text is sent as an empty one, and a text longer than max_text is cut to that many
    // bytes without an error. The cut also keeps the length within what decode_text accepts.
    const size_t n = text ? strnlen(text, max_text) : 0;
    if (!room(out, cap, n + 18))
        return -1;
    const int length = int(n + 18);
    begin_slot(out, length, tag, type, session, slot);
    out[11] = byte11;
    put16(out + 12, uint16_t(n));
    if (n)
        std::memcpy(out + 14, text, n);
    return seal(out, length);
}

// The INPUT body and both its forms: ack_count 0 leaves the acknowledgements out.
int input_message(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot, uint16_t rb_epoch,
                  uint32_t highest_tick, const SkntInput* inputs, int count, const uint32_t* acks, int ack_count)
{
    // One entry with an empty payload would need only 28 bytes, yet a buffer under 32 is refused
    // whatever the entries are.
    if (!out || cap < 32 || !inputs || count < 1 || count > SKNT_PROTO_MAX_INPUTS)
        return -1;
    // The whole length is worked out before the first byte is written, so a failure leaves out
    // untouched. Two 8-byte inputs give 18 + 14 + 14 = 46, three acknowledgements add 13 and the
    // trailer 4, for 63 in all.
    size_t length = 18;
    for (int i = 0; i < count; i++) {
        if (inputs[i].length > SKNT_PROTO_MAX_PAYLOAD)
            return -1;
        length += 6u + inputs[i].length;
        if (length + 4 > cap)
            return -1;
    }
    if (ack_count)
        length += 1 + 4u * unsigned(ack_count);
    length += 4;
    if (length > cap)
        return -1;
    begin_slot(out, int(length), tag, SKNT_MSG_INPUT, session, slot);
    out[11] = uint8_t(count);
    put16(out + 12, rb_epoch);
    put32(out + 14, highest_tick);
    // This pass must advance by the same amounts as the size pass above, so that p ends exactly at
    // the trailer or at the acknowledgement count.
    uint8_t* p = out + 18;
    for (int i = 0; i < count; i++) {
        put32(p, inputs[i].tick);
        put16(p + 4, inputs[i].length);
        std::memcpy(p + 6, inputs[i].payload, inputs[i].length);
        p += 6 + inputs[i].length;
    }
    // Without acknowledgements not even a zero count may be written: the decoder takes any byte
    // left after the entries as a count and refuses one below 3.
    if (ack_count) {
        *p++ = uint8_t(ack_count);
        for (int i = 0; i < ack_count; i++, p += 4)
            put32(p, acks[i]);
    }
    return seal(out, int(length));
}

} // namespace

const char* sknt_version_string(void)
{
    return "0.1.0";
}

// For null data the result is the FNV-1a starting value, the same as for zero bytes of data,
// whatever n says.
uint32_t sknt_proto_checksum(const void* data, size_t n)
{
    return data ? fnv1a(static_cast<const uint8_t*>(data), n) : 0x811C9DC5u;
}

// Gives the same value as sknt_proto_checksum, and so the same hash as the datagram trailers.
uint32_t sknt_checksum(const void* data, size_t n)
{
    return sknt_proto_checksum(data, n);
}

// Tests a range of type numbers, so it depends on their order: any type numbered between RB_SYNC
// and RB_RESOLVED counts as rollback control.
int sknt_proto_is_rb_control(uint16_t type)
{
    return type >= SKNT_MSG_RB_SYNC && type <= SKNT_MSG_RB_RESOLVED ? 1 : 0;
}

// Appends the rollback epoch to a finished datagram and seals it again, returning the new length.
// Meant for the types that rb_suffix decodes, though the type is not checked here: on an INPUT
// without acknowledgements the two bytes would be read as a broken acknowledgement list and
// refused.
int sknt_proto_tag_rb_epoch(uint8_t* buf, size_t n, size_t capacity, uint16_t epoch)
{
    if (!buf || n < 14 || capacity < n + 2)
        return -1;
    // The epoch overwrites the first half of the old trailer, and the new trailer starts right
    // after it. A 20-byte RB_RESOLVED becomes 22 bytes, with the epoch at 16 and the trailer at
    // 18. The epoch has to be in place before hashing, as the new hash covers it.
    put16(buf + n - 4, epoch);
    put32(buf + n - 2, fnv1a(buf, n - 2));
    return int(n + 2);
}

// Announces the player count and input delay together with this library's wire version. The
// decoder only hands the version over in wire_version; comparing it is left to the caller.
int sknt_proto_encode_hello(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                            uint8_t player_count, uint8_t input_delay)
{
    if (!room(out, cap, 20))
        return -1;
    begin_slot(out, 18, tag, SKNT_MSG_HELLO, session, slot);
    out[11] = player_count;
    out[12] = input_delay;
    out[13] = SKNT_PROTO_WIRE_VERSION;
    return seal(out, 18);
}

// Carries nothing but the slot, yet takes 18 bytes, since the decoder wants a body of at least 4;
// bytes 11 to 13 stay zero.
int sknt_proto_encode_ready(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot)
{
    if (!room(out, cap, 18))
        return -1;
    begin_slot(out, 18, tag, SKNT_MSG_READY, session, slot);
    return seal(out, 18);
}

// The tick takes bytes 10 to 13, where other types have their slot, so the receiver gets slot 0
// from this message.
int sknt_proto_encode_start(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint32_t start_tick)
{
    if (!room(out, cap, 20))
        return -1;
    begin(out, 18, tag, SKNT_MSG_START, session);
    put32(out + 10, start_tick);
    return seal(out, 18);
}

int sknt_proto_encode_input(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot, uint16_t rb_epoch,
                            uint32_t highest_tick, const SkntInput* inputs, int count)
{
    return input_message(out, cap, tag, session, slot, rb_epoch, highest_tick, inputs, count, nullptr, 0);
}

// Refuses an acknowledgement count outside 3 to 8, the range decode_input accepts. Callers with no
// acknowledgements to send use sknt_proto_encode_input.
int sknt_proto_encode_input_acks(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                 uint16_t rb_epoch, uint32_t highest_tick, const SkntInput* inputs, int count,
                                 const uint32_t* acks, int ack_count)
{
    if (!acks || ack_count < 3 || ack_count > 8)
        return -1;
    return input_message(out, cap, tag, session, slot, rb_epoch, highest_tick, inputs, count, acks, ack_count);
}

// Has no slot: the delay is at byte 10, bytes 11 to 13 stay zero and the tick follows at 14.
int sknt_proto_encode_delay_sync(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t new_delay,
                                 uint32_t tick)
{
    if (!room(out, cap, 24))
        return -1;
    begin(out, 22, tag, SKNT_MSG_DELAY_SYNC, session);
    out[10] = new_delay;
    put32(out + 14, tick);
    return seal(out, 22);
}

int sknt_proto_encode_input_confirm(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                    uint16_t rb_epoch, uint32_t tick, uint32_t hash)
{
    if (!room(out, cap, 28))
        return -1;
    begin_slot(out, 26, tag, SKNT_MSG_INPUT_CONFIRM, session, slot);
    // The epoch fills bytes 11 and 12, leaving 13 as zero; the decoder reads it from the same odd
    // offset.
    put16(out + 11, rb_epoch);
    put32(out + 14, tick);
    put32(out + 18, hash);
    return seal(out, 26);
}

int sknt_proto_encode_bye(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot)
{
    if (!room(out, cap, 18))
        return -1;
    begin_slot(out, 18, tag, SKNT_MSG_BYE, session, slot);
    return seal(out, 18);
}

// Describes a transfer before its chunks: kind, flags, total size and checksum. The transfer_id is
// the field that STATE_CHUNK and STATE_ACK repeat, which lets a receiver match them to this
// message.
int sknt_proto_encode_state_begin(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                  uint8_t kind, uint8_t flags, uint32_t transfer_id, uint32_t size, uint32_t checksum)
{
    if (!room(out, cap, 32))
        return -1;
    begin_slot(out, 30, tag, SKNT_MSG_STATE_BEGIN, session, slot);
    out[11] = kind;
    out[12] = flags;
    put32(out + 14, transfer_id);
    put32(out + 18, size);
    put32(out + 22, checksum);
    return seal(out, 30);
}

int sknt_proto_encode_state_chunk(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                  uint32_t transfer_id, uint32_t offset, const void* data, int length)
{
    // The sign and limit of length are tested first, so the conversion to size_t cannot turn a
    // negative length into a huge one. An empty chunk is refused here as it is by the decoder.
    if (length < 1 || length > SKNT_PROTO_MAX_CHUNK || !data || !room(out, cap, size_t(length) + 30))
        return -1;
    begin_slot(out, length + 30, tag, SKNT_MSG_STATE_CHUNK, session, slot);
    put32(out + 14, transfer_id);
    put32(out + 18, offset);
    put16(out + 22, uint16_t(length));
    std::memcpy(out + 26, data, size_t(length));
    return seal(out, length + 30);
}

int sknt_proto_encode_state_ack(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                uint32_t transfer_id, uint32_t received)
{
    if (!room(out, cap, 26))
        return -1;
    begin_slot(out, 26, tag, SKNT_MSG_STATE_ACK, session, slot);
    put32(out + 14, transfer_id);
    put32(out + 18, received);
    return seal(out, 26);
}

int sknt_proto_encode_state_probe_ex(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                     uint8_t kind, uint8_t flags, uint32_t size, uint32_t checksum,
                                     uint8_t answered_mask)
{
    return probe_like(out, cap, tag, session, slot, SKNT_MSG_STATE_PROBE, kind, flags, answered_mask, size, checksum);
}

// Sends the same bytes as sknt_proto_encode_state_probe_ex with an answered_mask of 0.
int sknt_proto_encode_state_probe(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                  uint8_t kind, uint8_t flags, uint32_t size, uint32_t checksum)
{
    return probe_like(out, cap, tag, session, slot, SKNT_MSG_STATE_PROBE, kind, flags, 0, size, checksum);
}

int sknt_proto_encode_state_probe_reply(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                        uint8_t kind, uint8_t flags, uint8_t has_blob, uint32_t size,
                                        uint32_t checksum)
{
    // Any non-zero has_blob goes out as 1.
    return probe_like(out, cap, tag, session, slot, SKNT_MSG_STATE_PROBE_REPLY, kind, flags, has_blob ? 1 : 0, size,
                      checksum);
}

int sknt_proto_encode_state_probe_done(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                       uint8_t kind, uint8_t flags, uint32_t size, uint32_t checksum)
{
    return probe_like(out, cap, tag, session, slot, SKNT_MSG_STATE_PROBE_DONE, kind, flags, 0, size, checksum);
}

// The fields fill bytes 10 to 19 without a gap, so a new one would have to go at 20 and move the
// trailer.
int sknt_proto_encode_sio_multi_xfer(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                     uint8_t a, uint32_t b, uint16_t c, uint16_t d)
{
    if (!room(out, cap, 24))
        return -1;
    begin_slot(out, 24, tag, SKNT_MSG_SIO_MULTI_XFER, session, slot);
    out[11] = a;
    put32(out + 12, b);
    put16(out + 16, c);
    put16(out + 18, d);
    return seal(out, 24);
}

// Fixed fields end at 30, where rb_suffix looks for the epoch. The 36 bytes asked for are just
// enough to let sknt_proto_tag_rb_epoch extend the 34-byte result in the same buffer.
int sknt_proto_encode_rb_sync(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                              uint32_t episode_epoch, uint32_t mismatch_tick, uint32_t load_tick, uint32_t target_tick,
                              uint8_t corrected_slot, uint8_t kind, uint8_t flags)
{
    if (!room(out, cap, 36))
        return -1;
    begin_slot(out, 34, tag, SKNT_MSG_RB_SYNC, session, slot);
    out[11] = corrected_slot;
    out[12] = kind;
    out[13] = flags;
    put32(out + 14, episode_epoch);
    put32(out + 18, mismatch_tick);
    put32(out + 22, load_tick);
    put32(out + 26, target_tick);
    return seal(out, 34);
}

// Sends up to SKNT_PROTO_MAX_SEAL_ROWS rows of one seat. A count of 0 is allowed, even with null
// rows, and gives a 34-byte message.
int sknt_proto_encode_rb_seal_rows(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                   uint32_t episode_epoch, uint32_t seal_base, uint32_t target_tick, uint8_t seat,
                                   uint32_t first_row, const SkntInputFrame* rows, int count)
{
    if (count < 0 || (count > 0 && !rows))
        return -1;
    // Surplus rows are dropped without an error. The count on the wire is the reduced one, so the
    // caller has to send the others in further messages with a later first_row.
    if (count > SKNT_PROTO_MAX_SEAL_ROWS)
        count = SKNT_PROTO_MAX_SEAL_ROWS;
    const int length = 34 + SKNT_PROTO_SEAL_ROW_BYTES * count;
    if (!room(out, cap, size_t(length)))
        return -1;
    begin_slot(out, length, tag, SKNT_MSG_RB_SEAL_ROWS, session, slot);
    out[11] = seat;
    put16(out + 12, uint16_t(count));
    put32(out + 14, episode_epoch);
    put32(out + 18, seal_base);
    put32(out + 22, target_tick);
    put32(out + 26, first_row);
    uint8_t* p = out + 30;
    for (int i = 0; i < count; i++, p += SKNT_PROTO_SEAL_ROW_BYTES)
        sknt_proto_pack_seal_row(&rows[i], p);
    return seal(out, length);
}

// Writes nine bytes, and sknt_proto_unpack_seal_row must read the same layout. The row's tick is
// not packed, so rows have to be consecutive from first_row for the receiver to number them
// correctly.
void sknt_proto_pack_seal_row(const SkntInputFrame* f, uint8_t* p)
{
    put16(p, f->buttons);
    p[2] = uint8_t(f->lx);
    p[3] = uint8_t(f->ly);
    p[4] = f->pad_type;
    p[5] = f->predicted;
    p[6] = f->present;
    p[7] = f->rx;
    p[8] = f->ry;
}

// Unlike RB_SYNC, this starts its 32-bit fields at 12, leaving byte 11 zero. The decoder delivers
// them as rb_a, rb_c, rb_e, rb_f, rb_g and rb_h, in this order.
int sknt_proto_encode_rb_baseline(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                  uint32_t episode_epoch, uint32_t load_tick, uint32_t core_digest, uint32_t ready,
                                  uint32_t av_digest, uint32_t ext_digest)
{
    if (!room(out, cap, 40))
        return -1;
    begin_slot(out, 40, tag, SKNT_MSG_RB_BASELINE, session, slot);
    put32(out + 12, episode_epoch);
    put32(out + 16, load_tick);
    put32(out + 20, core_digest);
    put32(out + 24, ready);
    put32(out + 28, av_digest);
    put32(out + 32, ext_digest);
    return seal(out, 40);
}

int sknt_proto_encode_rb_post(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                              uint32_t episode_epoch, uint32_t tip_tick, uint32_t first_digest, uint32_t second_digest,
                              uint8_t agree)
{
    if (!room(out, cap, 32))
        return -1;
    begin_slot(out, 32, tag, SKNT_MSG_RB_POST, session, slot);
    // Any non-zero agree is sent as 1. The digests after it arrive as rb_e and post_second.
    out[11] = agree ? 1 : 0;
    put32(out + 12, episode_epoch);
    put32(out + 16, tip_tick);
    put32(out + 20, first_digest);
    put32(out + 24, second_digest);
    return seal(out, 32);
}

int sknt_proto_encode_rb_frame_commit(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                      uint32_t tick, uint32_t digest)
{
    if (!room(out, cap, 24))
        return -1;
    begin_slot(out, 24, tag, SKNT_MSG_RB_FRAME_COMMIT, session, slot);
    put32(out + 12, tick);
    put32(out + 16, digest);
    return seal(out, 24);
}

// The shortest rollback-control message. With exactly 20 bytes of capacity it can be encoded but
// not tagged with an epoch, which needs 22.
int sknt_proto_encode_rb_resolved(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                  uint32_t tick)
{
    if (!room(out, cap, 20))
        return -1;
    begin_slot(out, 20, tag, SKNT_MSG_RB_RESOLVED, session, slot);
    put32(out + 12, tick);
    return seal(out, 20);
}

// Byte 11 is sent as 0 and the decoder does not read it for this type.
int sknt_proto_encode_modset(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                             const char* text)
{
    return text_message(out, cap, tag, session, slot, SKNT_MSG_MODSET, 0, text, SKNT_PROTO_MAX_MODSET_TEXT);
}

int sknt_proto_encode_modset_ack(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                 uint8_t status, const char* text)
{
    return text_message(out, cap, tag, session, slot, SKNT_MSG_MODSET_ACK, status, text,
                        SKNT_PROTO_MAX_MODSET_ACK_TEXT);
}
