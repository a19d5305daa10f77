// The frame-digest confirmation window of the rollback side: through which tick this machine
// and every expected peer recorded the same per-tick frame digest. The match layer owns one
// record, notes the local digest of every presented tick and each peer's digest from its frame
// commits; the record keeps the last 128 ticks of both sides (tick t in entry t mod 128, an
// entry speaking for t only while it holds t) and advances the resolved-through tick over every
// consecutive tick that confirms. Plain fixed-size record, no allocation, one thread.
//
// Words: a tick is confirmable when both sides hold it with equal digests and the expected
// peers did not disagree about it; the first unconfirmed tick is resolved-through + 1 once the
// resolved flag is set, else 0. With a peer mask (bit n: seat n must report) a tick's peer
// entry is made only when every masked seat has reported it; the agreed digest is the lowest
// masked seat's. Mask 0 means one peer whose reports are taken as they come.
#pragma once

#include <cstdint>

inline constexpr uint32_t SKNT_HC_WINDOW = 128;

struct SkntHashConfirm {
    uint32_t local_tick[SKNT_HC_WINDOW];
    uint32_t local_digest[SKNT_HC_WINDOW];
    uint8_t local_present[SKNT_HC_WINDOW];
    uint32_t peer_tick[SKNT_HC_WINDOW];
    uint32_t peer_digest[SKNT_HC_WINDOW]; // the agreed peer digest of the entry
    uint8_t peer_present[SKNT_HC_WINDOW];
    uint32_t resolved_through;
    uint8_t resolved; // 0 until a first tick confirmed or the window was primed
    uint32_t peer_mask; // low 8 bits only
    uint32_t pending_tick[SKNT_HC_WINDOW]; // the tick whose per-seat reports are being collected
    uint8_t answered[SKNT_HC_WINDOW];      // bit n: seat n reported the pending tick
    uint8_t disagree[SKNT_HC_WINDOW];      // the expected peers reported different digests
    uint32_t seat_digest[SKNT_HC_WINDOW][8];
};

// Every call accepts a null record: it then does nothing and answers 0 (false).
void sknt_hc_reset(SkntHashConfirm* hc);                     // everything but the peer mask
void sknt_hc_prime_after(SkntHashConfirm* hc, uint32_t tick); // as reset, then every tick through tick confirmed
void sknt_hc_set_peer_mask(SkntHashConfirm* hc, uint32_t mask);
uint32_t sknt_hc_peer_mask(const SkntHashConfirm* hc);
void sknt_hc_note_local(SkntHashConfirm* hc, uint32_t tick, uint32_t digest);
// The peer's digest taken as agreed (the entry's disagreement cleared).
void sknt_hc_note_peer(SkntHashConfirm* hc, uint32_t tick, uint32_t digest);
// One seat's report: with mask 0 as sknt_hc_note_peer; a seat above 7 or outside the mask is
// ignored; the peer entry is made once every masked seat reported the tick.
void sknt_hc_note_peer_from(SkntHashConfirm* hc, uint32_t seat, uint32_t tick, uint32_t digest);
uint32_t sknt_hc_resolved_through(const SkntHashConfirm* hc); // 0 while nothing is resolved
int sknt_hc_confirm_through(const SkntHashConfirm* hc, uint32_t tick);
// 1 with the digest (out may be null) while that side's entry still holds the tick.
int sknt_hc_local_digest(const SkntHashConfirm* hc, uint32_t tick, uint32_t* out_digest);
int sknt_hc_peer_digest(const SkntHashConfirm* hc, uint32_t tick, uint32_t* out_digest);
// 1 when the first unconfirmed tick is held on both sides and does not confirm: the tick, the
// local digest and a peer digest (among disagreeing peers the lowest masked seat's that differs
// from the local one). Out pointers may be null.
int sknt_hc_peek_mismatch(const SkntHashConfirm* hc, uint32_t* out_tick, uint32_t* out_local, uint32_t* out_peer);
// When the tick after the resolved one has left the window on both sides, moves the resolved
// tick to the newest later tick both sides hold, provided every such tick confirms; 1 when moved.
int sknt_hc_heal_stale_gap(SkntHashConfirm* hc);
