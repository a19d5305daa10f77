// The quorum of one epoch's per-seat answers (see sknt_rollback.h): the baseline and the
// post-replay digests every expected seat sends. Masks are the low 8 bits; a seat's answer is
// four values and a ready bit that, once set, stays until the next reset.
#include "netplay/lib/sknt_rollback.h"

#include <cstring>

namespace {

// Collects one four-value answer and a ready bit from each masked seat, then compares the answers.
// A round starts with a reset, which fixes the mask and epoch that later notes must match; the
// query functions only read the record. Answered and ready bits are tested against the mask, so an
// empty mask counts as complete and all ready, while the view still answers 0 because nobody
// answered.
uint32_t mask_of(const SkntRollbackQuorum* q) { return q->seat_mask & 0xFFu; }

} // namespace

void sknt_rb_quorum_reset(SkntRollbackQuorum* q, uint32_t seat_mask, uint32_t epoch)
{
    if (!q)
        return;
    std::memset(q, 0, sizeof *q);
    q->seat_mask = seat_mask & 0xFFu;
    q->epoch = epoch;
}

int sknt_rb_quorum_note(SkntRollbackQuorum* q, uint32_t seat, uint32_t epoch, const uint32_t* values4, int ready)
{
    if (!q || seat >= SKNT_RB_SEATS || epoch != q->epoch || !(mask_of(q) & (1u << seat)))
        return 0;
    // A repeated note overwrites the seat's earlier values, while a ready bit already set survives
    // a note with ready 0.
    for (int j = 0; j < 4; j++)
        q->values[seat][j] = values4 ? values4[j] : 0;
    q->answered |= 1u << seat;
    if (ready)
        q->ready |= 1u << seat;
    return 1;
}

int sknt_rb_quorum_complete(const SkntRollbackQuorum* q) { return q && (q->answered & mask_of(q)) == mask_of(q); }
int sknt_rb_quorum_all_ready(const SkntRollbackQuorum* q) { return q && (q->ready & mask_of(q)) == mask_of(q); }
uint32_t sknt_rb_quorum_missing(const SkntRollbackQuorum* q) { return q ? mask_of(q) & ~q->answered : 0; }
uint32_t sknt_rb_quorum_not_ready(const SkntRollbackQuorum* q) { return q ? mask_of(q) & ~q->ready : 0; }

int sknt_rb_quorum_view(const SkntRollbackQuorum* q, const uint32_t* local4, uint32_t* out4, int32_t* out_dissent)
{
    if (out_dissent)
        *out_dissent = -1;
    const uint32_t answered = q ? q->answered & mask_of(q) : 0;
    if (answered == 0) {
        if (out4)
            std::memset(out4, 0, 4 * sizeof(uint32_t));
        return 0;
    }
    const uint32_t ref = uint32_t(__builtin_ctz(answered));
    int32_t dissent = -1;
    uint32_t view[4];
    for (int j = 0; j < 4; j++) {
        const uint32_t reference = q->values[ref][j];
        bool all_agree = true;
        int32_t differs_from_local = -1;
        for (uint32_t s = 0; s < SKNT_RB_SEATS; s++) {
            if (!(answered & (1u << s)))
                continue;
            if (q->values[s][j] != reference) {
                all_agree = false;
                if (dissent < 0)
                    dissent = int32_t(s);
            }
            if (local4 && q->values[s][j] != local4[j])
                differs_from_local = int32_t(s); // the highest such seat wins
        }
        // With a local value of 5 and seats 0 and 2 answering 5 and 9, the reference is 5 and the
        // view takes seat 2's 9; if both answer 9, it takes the reference 9. The dissenting seat
        // is judged against the reference, not against local4.
        view[j] = !local4 || all_agree || differs_from_local < 0 ? reference : q->values[differs_from_local][j];
    }
    if (out4)
        std::memcpy(out4, view, sizeof view);
    if (out_dissent)
        *out_dissent = dissent;
    return dissent < 0;
}

int sknt_rb_quorum_sole_seat(uint32_t mask)
{
    // Clearing the lowest set bit leaves zero only for a single bit: 0x04 gives 2, 0x06 gives -1,
    // and 0x100 fails the upper bound.
    return mask != 0 && (mask & (mask - 1)) == 0 && mask <= 0x80u ? __builtin_ctz(mask) : -1;
}
