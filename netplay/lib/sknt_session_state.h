// State blobs of 1 byte to 8 MiB moved reliably over the datagram link, and the probe that
// asks the guests first whether they already hold one. The host sends kinds 0..4 and 6 to its
// guests, a guest uploads kind 5 to the host; kind and flags are otherwise the caller's. A
// blob travels in 1120-byte chunks under a window with per-receiver time-outs (adapted over
// ICE: halved on loss, grown on progress, remembered for the next transfer); the receiver
// acknowledges its contiguous bytes and the whole size only once the checksum (FNV-1a) holds.
// A blob that arrives whole with another checksum fails: nothing is acknowledged, the buffer is
// freed and the failure is kept for the statistics. Guests take the host's kinds only from
// slot 0. While a transfer or probe is busy no inputs are sent and admission waits.
#pragma once

#include "netplay/lib/sknt_session.h"

#include <cstdint>

int sknt_session_state_begin(SkntSession* s, uint8_t kind, uint8_t flags, const void* data, uint32_t size);
int sknt_session_state_busy(const SkntSession* s);
// The completed transfer (the buffer stays the session's until finished): 1, or 0 when none.
int sknt_session_state_take_ready(SkntSession* s, uint8_t* kind, uint8_t* flags, const uint8_t** buffer,
                                  uint32_t* size);
int sknt_session_state_take_ready_from(SkntSession* s, uint8_t* kind, uint8_t* flags, const uint8_t** buffer,
                                       uint32_t* size, int* slot);
void sknt_session_state_finish(SkntSession* s, int resync);
void sknt_session_state_finish_from(SkntSession* s, int slot, int resync); // slot -1: everything
int sknt_session_state_drop_peer(SkntSession* s, int slot);
int sknt_session_state_progress(const SkntSession* s, int slot, uint32_t* acked, uint32_t* size);
uint32_t sknt_session_state_pending_receivers(const SkntSession* s);
uint32_t sknt_session_state_inbound_mask(const SkntSession* s);

int sknt_session_state_probe(SkntSession* s, uint8_t kind, uint8_t flags, uint32_t size, uint32_t checksum);
int sknt_session_state_probe_take_reply(SkntSession* s, int* all_have);
int sknt_session_state_probe_take_reply_from(SkntSession* s, int slot, int* has);
void sknt_session_state_probe_replies(const SkntSession* s, uint32_t* receivers, uint32_t* answered, uint32_t* has);
int sknt_session_state_probe_pending(const SkntSession* s, uint8_t* kind, uint8_t* flags, uint32_t* size,
                                     uint32_t* checksum);
int sknt_session_state_probe_reply(SkntSession* s, int has);
void sknt_session_state_probe_finish(SkntSession* s);
