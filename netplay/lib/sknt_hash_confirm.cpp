// The frame-digest confirmation window (see sknt_hash_confirm.h): constant-time notes plus a
// forward scan from the first unconfirmed tick, which stops within 128 steps because an entry
// can hold only one of any 128 consecutive ticks.
#include "netplay/lib/sknt_hash_confirm.h"

#include <cstring>

namespace {

// Finds the tick up to which local and peer digests agree, using a ring in which ticks with the
// same remainder share an entry. Each accepted digest is stored and followed by advance, which
// moves resolved_through over consecutive matching ticks and halts at the first missing or
// differing one. With a peer mask set, sknt_hc_note_peer_from first gathers the digests of the
// masked seats and only then forms one peer entry. A differing tick blocks progress, and
// sknt_hc_peek_mismatch reports it.
constexpr uint32_t k_last_tick = 0xFFFFFFFFu;

// With 128 entries, ticks 5 and 133 both use entry 5, so a present flag alone proves nothing and
// the stored tick has to be compared too.
uint32_t entry_of(uint32_t tick) { return tick % SKNT_HC_WINDOW; }

bool local_holds(const SkntHashConfirm* hc, uint32_t tick)
{
    const uint32_t e = entry_of(tick);
    return hc->local_present[e] && hc->local_tick[e] == tick;
}

bool peer_holds(const SkntHashConfirm* hc, uint32_t tick)
{
    const uint32_t e = entry_of(tick);
    return hc->peer_present[e] && hc->peer_tick[e] == tick;
}

bool confirmable(const SkntHashConfirm* hc, uint32_t tick)
{
    const uint32_t e = entry_of(tick);
    return local_holds(hc, tick) && peer_holds(hc, tick) && hc->local_digest[e] == hc->peer_digest[e]
        && !hc->disagree[e];
}

// The first unconfirmed tick; false when nothing can follow the resolved one.
bool first_unconfirmed(const SkntHashConfirm* hc, uint32_t* out)
{
    // Adding 1 to the last tick would wrap to 0 and start the confirmation over.
    if (hc->resolved && hc->resolved_through == k_last_tick)
        return false;
    *out = hc->resolved ? hc->resolved_through + 1 : 0;
    return true;
}

// Digests may come out of order: with 9 resolved and matches for 10, 11 and 13, this stops at 11,
// and a later match for 12 carries it on to 13.
void advance(SkntHashConfirm* hc)
{
    uint32_t n;
    if (!first_unconfirmed(hc, &n))
        return;
    bool any = false;
    uint32_t last = 0;
    while (confirmable(hc, n)) {
        any = true;
        last = n++;
        if (n == 0)
            break;
    }
    if (any) {
        hc->resolved_through = last;
        hc->resolved = 1;
    }
}

void put_peer(SkntHashConfirm* hc, uint32_t tick, uint32_t digest, uint8_t disagree)
{
    const uint32_t e = entry_of(tick);
    hc->peer_tick[e] = tick;
    hc->peer_digest[e] = digest;
    hc->disagree[e] = disagree;
    hc->peer_present[e] = 1;
}

} // namespace

void sknt_hc_reset(SkntHashConfirm* hc)
{
    if (!hc)
        return;
    // The peer mask is configuration, so it outlives the clearing of all digests and progress.
    const uint32_t mask = hc->peer_mask;
    std::memset(hc, 0, sizeof *hc);
    hc->peer_mask = mask;
}

// Counts everything up to and including tick as confirmed, so the next digest waited for is that
// of tick + 1. Digests noted earlier are lost.
void sknt_hc_prime_after(SkntHashConfirm* hc, uint32_t tick)
{
    if (!hc)
        return;
    sknt_hc_reset(hc);
    hc->resolved_through = tick;
    hc->resolved = 1;
}

void sknt_hc_set_peer_mask(SkntHashConfirm* hc, uint32_t mask)
{
    if (hc)
        hc->peer_mask = mask & 0xFFu;
}

uint32_t sknt_hc_peer_mask(const SkntHashConfirm* hc) { return hc ? hc->peer_mask : 0; }

void sknt_hc_note_local(SkntHashConfirm* hc, uint32_t tick, uint32_t digest)
{
    if (!hc)
        return;
    const uint32_t e = entry_of(tick);
    hc->local_tick[e] = tick;
    hc->local_digest[e] = digest;
    hc->local_present[e] = 1;
    // Either side can be the last to arrive for a tick, so both local and peer notes have to try
    // to advance.
    advance(hc);
}

void sknt_hc_note_peer(SkntHashConfirm* hc, uint32_t tick, uint32_t digest)
{
    if (!hc)
        return;
    put_peer(hc, tick, digest, 0);
    advance(hc);
}

void sknt_hc_note_peer_from(SkntHashConfirm* hc, uint32_t seat, uint32_t tick, uint32_t digest)
{
    if (!hc)
        return;
    const uint32_t mask = hc->peer_mask & 0xFFu;
    if (mask == 0) {
        sknt_hc_note_peer(hc, tick, digest);
        return;
    }
    if (seat > 7 || !(mask & (1u << seat)))
        return;
    const uint32_t e = entry_of(tick);
    // Answers gathered for another tick in this entry are discarded, even if some seats were still
    // to come.
    if (hc->pending_tick[e] != tick || hc->answered[e] == 0) {
        hc->pending_tick[e] = tick;
        hc->answered[e] = 0;
        if (hc->peer_tick[e] != tick)
            hc->peer_present[e] = 0; // an older agreed digest must not meet the new tick
    }
    hc->seat_digest[e][seat] = digest;
    hc->answered[e] |= uint8_t(1u << seat);
    // With mask 0x05, answers 0x01 still wait and 0x05 goes on. The bits stay set, so a seat that
    // answers again for the same tick has the comparison redone with its new digest.
    if ((hc->answered[e] & mask) != mask)
        return;
    uint32_t agreed = 0;
    bool first = true;
    uint8_t disagree = 0;
    for (uint32_t s = 0; s < 8; s++) {
        if (!(mask & (1u << s)))
            continue;
        if (first) {
            // The lowest masked seat supplies the agreed digest; the disagree flag blocks
            // confirmation even when that digest equals the local one.
            agreed = hc->seat_digest[e][s];
            first = false;
        } else if (hc->seat_digest[e][s] != agreed) {
            disagree = 1;
        }
    }
    put_peer(hc, tick, agreed, disagree);
    advance(hc);
}

// 0 can mean that nothing is resolved or that tick 0 is; sknt_hc_confirm_through tells the two
// apart.
uint32_t sknt_hc_resolved_through(const SkntHashConfirm* hc)
{
    return hc && hc->resolved ? hc->resolved_through : 0;
}

int sknt_hc_confirm_through(const SkntHashConfirm* hc, uint32_t tick)
{
    return hc && hc->resolved && tick <= hc->resolved_through;
}

int sknt_hc_local_digest(const SkntHashConfirm* hc, uint32_t tick, uint32_t* out_digest)
{
    if (!hc || !local_holds(hc, tick))
        return 0;
    if (out_digest)
        *out_digest = hc->local_digest[entry_of(tick)];
    return 1;
}

int sknt_hc_peer_digest(const SkntHashConfirm* hc, uint32_t tick, uint32_t* out_digest)
{
    if (!hc || !peer_holds(hc, tick))
        return 0;
    if (out_digest)
        *out_digest = hc->peer_digest[entry_of(tick)];
    return 1;
}

int sknt_hc_peek_mismatch(const SkntHashConfirm* hc, uint32_t* out_tick, uint32_t* out_local, uint32_t* out_peer)
{
    uint32_t n;
    if (!hc || !first_unconfirmed(hc, &n) || !local_holds(hc, n) || !peer_holds(hc, n))
        return 0;
    const uint32_t e = entry_of(n);
    const uint32_t local = hc->local_digest[e];
    if (local == hc->peer_digest[e] && !hc->disagree[e])
        return 0;
    uint32_t peer = hc->peer_digest[e];
    // When the seats differ among themselves, the stored peer digest may equal the local one. With
    // local 7 and seats 7 and 9, the loop reports 9, so the caller sees an actual difference.
    if (hc->disagree[e]) {
        const uint32_t mask = hc->peer_mask & 0xFFu;
        for (uint32_t s = 0; s < 8; s++)
            if ((mask & (1u << s)) && hc->seat_digest[e][s] != local) {
                peer = hc->seat_digest[e][s];
                break;
            }
    }
    if (out_tick)
        *out_tick = n;
    if (out_local)
        *out_local = local;
    if (out_peer)
        *out_peer = peer;
    return 1;
}

// Steps over a gap that neither side holds. With 10 resolved, nothing for 11, and matches at 14
// and 15, resolved_through becomes 15, and 11 to 13 then count as confirmed.
int sknt_hc_heal_stale_gap(SkntHashConfirm* hc)
{
    if (!hc || !hc->resolved || hc->resolved_through == k_last_tick)
        return 0;
    const uint32_t r = hc->resolved_through;
    // If either side holds the next tick, it may still be completed or may be a mismatch, so it
    // must not be skipped.
    if (local_holds(hc, r + 1) || peer_holds(hc, r + 1))
        return 0;
    bool any = false;
    uint32_t newest = 0;
    for (uint32_t e = 0; e < SKNT_HC_WINDOW; e++) {
        if (!hc->local_present[e] || !hc->peer_present[e] || hc->local_tick[e] != hc->peer_tick[e])
            continue;
        const uint32_t t = hc->local_tick[e];
        if (t <= r)
            continue;
        // One difference at a later tick cancels the whole step, since jumping past it would hide
        // it from sknt_hc_peek_mismatch.
        if (hc->local_digest[e] != hc->peer_digest[e] || hc->disagree[e])
            return 0;
        if (!any || t > newest)
            newest = t;
        any = true;
    }
    if (!any)
        return 0;
    hc->resolved_through = newest;
    return 1;
}
