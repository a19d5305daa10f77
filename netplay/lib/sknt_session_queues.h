// The session's small control messages: the rollback driver's episode control (RB_SYNC,
// RB_SEAL_ROWS, RB_BASELINE, RB_POST, RB_RESOLVED), per-tick frame digests (RB_FRAME_COMMIT),
// a mod-set announcement with its acknowledgements (MODSET, MODSET_ACK) and the SIO
// multi-transfer notice. Each is sent with one call and kept on arrival in a bounded queue per
// type until taken; repeats are folded by each queue's duplicate rule, and a full queue drops
// the newest (counted, with a line) or the oldest, as each type allows. The field meanings
// belong to the callers; the session copies them unchanged.
#pragma once

#include "netplay/lib/sknt_session.h"

#include <cstddef>
#include <cstdint>

int sknt_session_send_rb_sync(SkntSession* s, uint32_t epoch, uint32_t mismatch_tick, uint32_t load_tick,
                              uint32_t target_tick, uint8_t corrected_slot, uint8_t kind, uint8_t flags);
int sknt_session_send_rb_seal_rows(SkntSession* s, uint32_t epoch, uint32_t base_tick, uint32_t target_tick,
                                   uint8_t seat, uint32_t first_row, const SkntInputFrame* rows, int count);
int sknt_session_send_rb_baseline(SkntSession* s, uint32_t epoch, uint32_t load_tick, uint32_t core_digest,
                                  uint32_t ready, uint32_t av_digest, uint32_t ext_digest);
int sknt_session_send_rb_post(SkntSession* s, uint32_t epoch, uint32_t tip_tick, uint32_t first_digest,
                              uint32_t second_digest, uint8_t agree);
int sknt_session_send_rb_frame_commit(SkntSession* s, uint32_t tick, uint32_t digest);
int sknt_session_send_rb_resolved(SkntSession* s, uint32_t tick);
int sknt_session_send_modset(SkntSession* s, const char* text);
int sknt_session_send_modset_ack(SkntSession* s, uint8_t status, const char* text);
int sknt_session_send_sio_multi_xfer(SkntSession* s, uint8_t a, uint32_t b, uint16_t c, uint16_t d);

// 1 with the oldest entry's fields (null outputs skipped), 0 when empty.
int sknt_session_take_rb_sync(SkntSession* s, uint32_t* epoch, uint32_t* mismatch_tick, uint32_t* load_tick,
                              uint32_t* target_tick, uint8_t* corrected_slot, uint8_t* kind, uint8_t* flags);
int sknt_session_take_rb_seal_rows(SkntSession* s, uint32_t* epoch, uint32_t* base_tick, uint32_t* target_tick,
                                   uint8_t* seat, uint32_t* first_row, SkntInputFrame* rows, uint16_t* count);
int sknt_session_take_rb_baseline(SkntSession* s, uint32_t* epoch, uint32_t* load_tick, uint32_t* core_digest,
                                  uint32_t* ready, uint32_t* av_digest, uint32_t* ext_digest);
int sknt_session_take_rb_post(SkntSession* s, uint32_t* epoch, uint32_t* tip_tick, uint32_t* first_digest,
                              uint32_t* second_digest, uint8_t* agree);
int sknt_session_take_rb_frame_commit(SkntSession* s, uint32_t* tick, uint32_t* digest);
int sknt_session_take_rb_resolved(SkntSession* s, uint32_t* tick);
// The text with its terminator; a text as long as capacity or longer is consumed unread (0).
int sknt_session_take_modset(SkntSession* s, char* buf, size_t capacity);
// The lowest slot's acknowledgement, its text cut to capacity - 1.
int sknt_session_take_modset_ack(SkntSession* s, uint8_t* status, char* buf, size_t capacity);
int sknt_session_poll_sio_multi_xfer(SkntSession* s, uint8_t* a, uint32_t* b, uint16_t* c, uint16_t* d);
int sknt_session_rb_last_take_from(const SkntSession* s); // -1 when none
uint32_t sknt_session_rb_ctrl_dropped(const SkntSession* s);
void sknt_session_set_rb_peer_slot(SkntSession* s, int slot); // -1: none
