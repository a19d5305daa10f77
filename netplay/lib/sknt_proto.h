// The netplay datagram format: the byte layout of the 22 message types two sessions exchange,
// the FNV-1a trailer, the rollback-epoch suffix of the rollback-control types, an encoder per
// type and the decoder that checks a received datagram and unpacks it into a SkntMsg. All pure
// functions over the caller's buffers: no state, no allocation, nothing sent. The session
// decides when each message goes out and what it means.
//
// Words. A datagram is little-endian, unaligned, at most SKNT_PROTO_MAX_DATAGRAM bytes: an
// 11-byte header (u32 tag, u16 type, u32 session word, u8 sender's wire slot; START and
// DELAY_SYNC have no slot and use byte 10 for their body), the body, and a u32 trailer, the
// FNV-1a hash of every byte before it. The tag is the session configuration's (this system's
// is SKNT_PROTO_TAG) and the decoder checks it; the session word names the match and the
// receive loop checks it. Types 20..25 (rollback control) travel with a u16 rollback epoch
// between body and trailer, added by sknt_proto_tag_rb_epoch after encoding.
//
// Encoders take the output buffer and its capacity, the tag, the session word and (but for
// START and DELAY_SYNC) the sender's slot, then the body; they return the datagram's length
// or -1. The decoder returns 0 and fills the message, or -1; the message is cleared first, so
// fields a type does not carry read 0.
#pragma once

#include "netplay/lib/sknt_input_frame.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t SKNT_PROTO_TAG = 0x534B4E54u; // on the wire 54 4E 4B 53
inline constexpr uint8_t SKNT_PROTO_WIRE_VERSION = 2;
inline constexpr int SKNT_PROTO_MAX_DATAGRAM = 1200;
inline constexpr int SKNT_PROTO_SMALL_DATAGRAM = 64; // BYE, STATE_ACK, the probes, SIO_MULTI_XFER
inline constexpr int SKNT_PROTO_MAX_INPUTS = 21;
inline constexpr int SKNT_PROTO_MAX_PAYLOAD = 32;
inline constexpr int SKNT_PROTO_MAX_CHUNK = 1120;
inline constexpr int SKNT_PROTO_MAX_SEAL_ROWS = 24;
inline constexpr int SKNT_PROTO_SEAL_ROW_BYTES = 9;
inline constexpr int SKNT_PROTO_MAX_MODSET_TEXT = 1023;
inline constexpr int SKNT_PROTO_MAX_MODSET_ACK_TEXT = 95;

enum SkntMsgType : uint16_t {
    SKNT_MSG_HELLO = 1,
    SKNT_MSG_READY = 2,
    SKNT_MSG_START = 3,
    SKNT_MSG_INPUT = 4,
    SKNT_MSG_DELAY_SYNC = 5,
    SKNT_MSG_INPUT_CONFIRM = 6,
    SKNT_MSG_BYE = 7,
    SKNT_MSG_STATE_BEGIN = 8,
    SKNT_MSG_STATE_CHUNK = 9,
    SKNT_MSG_STATE_ACK = 10,
    SKNT_MSG_STATE_PROBE = 11,
    SKNT_MSG_STATE_PROBE_REPLY = 12,
    SKNT_MSG_SIO_MULTI_XFER = 13,
    SKNT_MSG_STATE_PROBE_DONE = 14,
    SKNT_MSG_RB_SYNC = 20,
    SKNT_MSG_RB_SEAL_ROWS = 21,
    SKNT_MSG_RB_BASELINE = 22,
    SKNT_MSG_RB_POST = 23,
    SKNT_MSG_RB_FRAME_COMMIT = 24,
    SKNT_MSG_RB_RESOLVED = 25,
    SKNT_MSG_MODSET = 26,
    SKNT_MSG_MODSET_ACK = 27,
};

// The library's input record: one slot's input for one tick. INPUT carries the tick, the
// length and the payload; every entry on the wire is valid.
struct SkntInput {
    uint32_t tick;
    uint16_t length; // payload bytes, 0..32
    uint8_t payload[SKNT_PROTO_MAX_PAYLOAD];
    uint8_t valid;
};

// A decoded datagram. Rollback values a..d and digest values e..h are shared by the
// rollback-control types as noted.
struct SkntMsg {
    uint16_t type;
    uint32_t session;
    uint8_t slot; // the sender's wire slot (0 for START and DELAY_SYNC)
    // HELLO, START
    uint8_t player_count;
    uint8_t input_delay;
    uint8_t wire_version;
    uint32_t start_tick;
    // INPUT: the highest tick held from slot (sender + 1) mod players; the acknowledgements
    // of the form for three or more players
    uint32_t highest_tick;
    uint8_t ack_count;
    uint32_t acks[8];
    // DELAY_SYNC, INPUT_CONFIRM
    uint8_t new_delay;
    uint32_t delay_tick;
    uint32_t confirm_tick;
    uint32_t confirm_hash;
    // INPUT's or INPUT_CONFIRM's field, or the suffix of types 20..25
    uint16_t rb_epoch;
    uint32_t input_count;
    SkntInput inputs[SKNT_PROTO_MAX_INPUTS];
    // state transfer
    uint8_t state_kind;
    uint8_t state_flags;
    uint32_t transfer_id;
    uint32_t state_size;
    uint32_t state_checksum;
    uint32_t chunk_offset;
    uint16_t chunk_length;
    uint32_t ack_received;
    uint8_t chunk[SKNT_PROTO_MAX_CHUNK];
    uint8_t has_blob;
    uint8_t answered_mask;
    // a: the episode epoch of RB_SYNC, RB_SEAL_ROWS, RB_BASELINE and RB_POST; b: the RB_SYNC
    // mismatch tick, the RB_SEAL_ROWS seal base; c: the RB_SYNC and RB_BASELINE load tick;
    // d: the RB_SYNC and RB_SEAL_ROWS target tick, the RB_POST tip tick
    uint32_t rb_a, rb_b, rb_c, rb_d;
    uint8_t rb_corrected_slot;
    uint8_t rb_kind;
    uint8_t rb_flags;
    // RB_SEAL_ROWS: each row's tick is the first-row index plus its position
    uint8_t seal_seat;
    uint32_t seal_first;
    uint16_t seal_count;
    SkntInputFrame seal_rows[SKNT_PROTO_MAX_SEAL_ROWS];
    // e..h: the RB_BASELINE core digest, ready flag, audio-video and extended digests;
    // the RB_POST first digest in e
    uint32_t rb_e, rb_f, rb_g, rb_h;
    uint32_t post_second;
    uint8_t post_agree;
    uint32_t commit_tick;
    uint32_t commit_digest;
    uint32_t resolved_tick;
    // texts are zero-terminated
    char modset[SKNT_PROTO_MAX_MODSET_TEXT + 1];
    uint16_t text_length; // of the MODSET or MODSET_ACK text
    uint8_t modset_ack_status;
    char modset_ack[SKNT_PROTO_MAX_MODSET_ACK_TEXT + 1];
    uint8_t sio_a;
    uint32_t sio_b;
    uint16_t sio_c, sio_d;
};

const char* sknt_version_string(void); // "0.1.0"

// FNV-1a over n bytes (0x811C9DC5 for none): the trailer's hash, and the state blobs'.
uint32_t sknt_proto_checksum(const void* data, size_t n);
uint32_t sknt_checksum(const void* data, size_t n);

int sknt_proto_is_rb_control(uint16_t type); // 1 for 20..25
// Inserts epoch before the trailer of an encoded datagram of length n and rewrites the
// trailer: n + 2, or -1 when n is below 14 or the buffer holds fewer than n + 2 bytes.
int sknt_proto_tag_rb_epoch(uint8_t* buf, size_t n, size_t capacity, uint16_t epoch);

int sknt_proto_encode_hello(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                            uint8_t player_count, uint8_t input_delay);
int sknt_proto_encode_ready(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot);
int sknt_proto_encode_start(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint32_t start_tick);
int sknt_proto_encode_input(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot, uint16_t rb_epoch,
                            uint32_t highest_tick, const SkntInput* inputs, int count);
int sknt_proto_encode_input_acks(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                 uint16_t rb_epoch, uint32_t highest_tick, const SkntInput* inputs, int count,
                                 const uint32_t* acks, int ack_count);
int sknt_proto_encode_delay_sync(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t new_delay,
                                 uint32_t tick);
int sknt_proto_encode_input_confirm(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                    uint16_t rb_epoch, uint32_t tick, uint32_t hash);
int sknt_proto_encode_bye(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot);
int sknt_proto_encode_state_begin(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                  uint8_t kind, uint8_t flags, uint32_t transfer_id, uint32_t size, uint32_t checksum);
int sknt_proto_encode_state_chunk(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                  uint32_t transfer_id, uint32_t offset, const void* data, int length);
int sknt_proto_encode_state_ack(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                uint32_t transfer_id, uint32_t received);
int sknt_proto_encode_state_probe_ex(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                     uint8_t kind, uint8_t flags, uint32_t size, uint32_t checksum,
                                     uint8_t answered_mask);
int sknt_proto_encode_state_probe(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                  uint8_t kind, uint8_t flags, uint32_t size, uint32_t checksum);
int sknt_proto_encode_state_probe_reply(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                        uint8_t kind, uint8_t flags, uint8_t has_blob, uint32_t size,
                                        uint32_t checksum);
int sknt_proto_encode_state_probe_done(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                       uint8_t kind, uint8_t flags, uint32_t size, uint32_t checksum);
int sknt_proto_encode_sio_multi_xfer(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                     uint8_t a, uint32_t b, uint16_t c, uint16_t d);
int sknt_proto_encode_rb_sync(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                              uint32_t episode_epoch, uint32_t mismatch_tick, uint32_t load_tick, uint32_t target_tick,
                              uint8_t corrected_slot, uint8_t kind, uint8_t flags);
// rows: count frames whose tick fields are not sent; counts above 24 are cut to 24.
// One 9-byte wire row of RB_SEAL_ROWS from a frame and back (the tick is not on the wire).
void sknt_proto_pack_seal_row(const SkntInputFrame* frame, uint8_t* row);
SkntInputFrame sknt_proto_unpack_seal_row(const uint8_t* row, uint32_t tick);
int sknt_proto_encode_rb_seal_rows(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                   uint32_t episode_epoch, uint32_t seal_base, uint32_t target_tick, uint8_t seat,
                                   uint32_t first_row, const SkntInputFrame* rows, int count);
int sknt_proto_encode_rb_baseline(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                  uint32_t episode_epoch, uint32_t load_tick, uint32_t core_digest, uint32_t ready,
                                  uint32_t av_digest, uint32_t ext_digest);
int sknt_proto_encode_rb_post(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                              uint32_t episode_epoch, uint32_t tip_tick, uint32_t first_digest, uint32_t second_digest,
                              uint8_t agree);
int sknt_proto_encode_rb_frame_commit(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                      uint32_t tick, uint32_t digest);
int sknt_proto_encode_rb_resolved(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                  uint32_t tick);
// text may be null (length 0); at most its first 1023 (MODSET) or 95 (MODSET_ACK) bytes go.
int sknt_proto_encode_modset(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                             const char* text);
int sknt_proto_encode_modset_ack(uint8_t* out, size_t cap, uint32_t tag, uint32_t session, uint8_t slot,
                                 uint8_t status, const char* text);

int sknt_proto_decode(const void* data, size_t length, uint32_t tag, SkntMsg* out);
