// The episode object's sealed rows (see sknt_rollback.h): sealing a span from the host's input
// rows, extending its target, re-signing one seat, merging a peer's rows, and reading rows and
// their authority. Spans never wrap: base + span - 1 is the target, at most 0xFFFFFFFF, so
// "tick in span" is tick >= base and tick - base < span.
#include "netplay/lib/sknt_rollback.h"

#include <cstring>

namespace {

// Keeps the input rows of the ticks being replayed in a flat array of eight slots per tick, with a
// 64-bit map per seat marking the authoritative rows. Sealing sets the base and span that the
// later calls work against; extending appends rows behind the span, while re-signing and peer rows
// rewrite rows inside it. The completeness checks read the bitmaps alone. A seal capacity of at
// most 64 keeps each row index within its bitmap.
SkntInputFrame* row(const SkntRollback* rb, uint32_t index, uint32_t seat)
{
    return &rb->sealed_rows[size_t(index) * SKNT_RB_SEATS + seat];
}

bool in_span(const SkntRollback* rb, uint32_t tick)
{
    return rb->sealed && tick >= rb->seal_base && tick - rb->seal_base < rb->seal_span;
}

bool taken_from_peer(const SkntInputFrame& f) { return f.present && !f.predicted; }

// Rows first..last (indices) of every seat as sealing makes them: reset to their tick, then
// the host's frame for the local seat as it comes, for another seat only a received one
// (which makes the row authoritative).
void fill_rows(SkntRollback* rb, uint32_t first, uint32_t last)
{
    const SkntRollbackCallbacks& cb = rb->callbacks;
    for (uint32_t i = first; i <= last; i++) {
        const uint32_t t = rb->seal_base + i;
        for (uint32_t s = 0; s < rb->config.seats; s++) {
            SkntInputFrame* r = row(rb, i, s);
            *r = SkntInputFrame {};
            // The row keeps its tick even when the host has no frame for it, so an empty row still
            // names its place in the span.
            r->tick = t;
            SkntInputFrame f {};
            if (!cb.get_input_row(cb.user, s, t, &f))
                continue;
            // The local seat's frame is taken even when it is predicted or not present, and no
            // authority bit is set for it here.
            if (s == rb->config.local_seat) {
                *r = f;
                r->tick = t;
            } else if (taken_from_peer(f)) {
                *r = f;
                r->tick = t;
                rb->authority[s] |= uint64_t(1) << i;
            }
        }
    }
}

// The extension's refusals and its new span; grows is false for a tick at or before the target.
bool extension_allowed(const SkntRollback* rb, uint32_t tick, bool* grows)
{
    if (!rb || !rb->sealed || rb->phase == SKNT_RB_PHASE_IDLE || rb->phase == SKNT_RB_PHASE_COMMITTED
        || rb->phase == SKNT_RB_PHASE_ABORTED)
        return false;
    *grows = tick > rb->target_tick;
    // With base 100 and capacity 64 the last tick allowed is 163, index 63. A tick at or before
    // the target passes without the capacity test.
    return !*grows || (tick >= rb->seal_base && tick - rb->seal_base < rb->config.seal_capacity);
}

// Shifting a 64-bit value by 64 is undefined in C++, so a full span gets its own case; span 3
// gives binary 111.
uint64_t span_bits(uint32_t span) { return span >= 64 ? ~uint64_t(0) : (uint64_t(1) << span) - 1; }

} // namespace

void sknt_rb_seal_inputs(SkntRollback* rb, uint32_t load_tick, uint32_t target_tick)
{
    if (!rb)
        return;
    // The old seal is dropped before the range is checked, so a refused range leaves the object
    // unsealed and without authority.
    rb->sealed = 0;
    rb->seal_span = 0;
    std::memset(rb->authority, 0, sizeof rb->authority);
    if (target_tick < load_tick || target_tick - load_tick >= rb->config.seal_capacity)
        return;
    // fill_rows derives its ticks from the base, so the base must be set first. The sealed flag
    // goes up last, which keeps in_span false while the host is being asked for rows. Load 100 and
    // target 105 fill indices 0..5 and give span 6.
    rb->seal_base = load_tick;
    fill_rows(rb, 0, target_tick - load_tick);
    rb->seal_span = target_tick - load_tick + 1;
    rb->sealed = 1;
    rb->target_tick = target_tick;
}

int sknt_rb_can_extend_target(const SkntRollback* rb, uint32_t tick)
{
    bool grows;
    return extension_allowed(rb, tick, &grows);
}

int sknt_rb_extend_target(SkntRollback* rb, uint32_t tick)
{
    bool grows;
    if (!extension_allowed(rb, tick, &grows))
        return 0;
    if (grows) {
        const uint32_t last = tick - rb->seal_base;
        // The old span is the first new index, so rows already sealed keep their content and
        // authority.
        fill_rows(rb, rb->seal_span, last);
        rb->seal_span = last + 1;
        rb->target_tick = tick;
    }
    // Verify returns to Replay even when the target did not grow.
    if (rb->phase == SKNT_RB_PHASE_VERIFY)
        rb->phase = SKNT_RB_PHASE_REPLAY;
    return 1;
}

int sknt_rb_resign_slot_range(SkntRollback* rb, uint32_t seat, uint32_t first_tick, uint32_t last_tick)
{
    if (!rb || !rb->sealed || last_tick < first_tick || seat >= SKNT_RB_SEATS)
        return 0;
    const uint32_t base = rb->seal_base, end = base + (rb->seal_span - 1);
    // Ticks outside the span are cut off; when none are left the call still answers 1.
    const uint32_t from = first_tick > base ? first_tick : base, to = last_tick < end ? last_tick : end;
    if (rb->seal_span == 0 || from > to)
        return 1;
    const SkntRollbackCallbacks& cb = rb->callbacks;
    const bool local = seat == rb->config.local_seat;
    for (uint32_t t = from;; t++) {
        SkntInputFrame f {};
        // A row keeps its old content when the host has no frame for it, or when a remote seat's
        // frame is not a received one.
        if (cb.get_input_row(cb.user, seat, t, &f) && (local || taken_from_peer(f))) {
            const uint32_t i = t - base;
            *row(rb, i, seat) = f;
            row(rb, i, seat)->tick = t;
            if (f.present)
                rb->authority[seat] |= uint64_t(1) << i;
        }
        // Testing for the end after the body lets the last tick be 0xFFFFFFFF, where a loop on t
        // <= to would wrap and never end.
        if (t == to)
            break;
    }
    return 1;
}

int sknt_rb_apply_peer_seal_rows(SkntRollback* rb, uint32_t epoch, uint32_t seal_base, uint32_t peer_target,
                                 uint32_t seat, uint32_t first_row, const SkntInputFrame* rows, uint32_t row_count)
{
    if (!rb || !rows || seat >= SKNT_RB_SEATS || !rb->sealed || epoch != rb->epoch || seal_base != rb->seal_base)
        return 0;
    if (peer_target < rb->target_tick)
        return 0;
    // The span grows before the merge so that rows behind the old target find their place; if it
    // cannot grow, no row is written.
    if (peer_target > rb->target_tick && !sknt_rb_extend_target(rb, peer_target))
        return 0;
    // The 64-bit sum keeps a large first_row from wrapping back into the span. Rows past the end
    // are dropped and the call still answers 1.
    for (uint64_t k = 0; k < row_count && uint64_t(first_row) + k < rb->seal_span; k++) {
        const SkntInputFrame& in = rows[k];
        if (!in.present)
            continue;
        const uint32_t i = uint32_t(first_row + k);
        SkntInputFrame* mine = row(rb, i, seat);
        // A peer's predicted row does not replace a received one, yet the row is marked
        // authoritative either way. With base 100, first_row 4 and k 2 address index 6, tick 106.
        if (!(in.predicted && taken_from_peer(*mine))) {
            *mine = in;
            mine->tick = rb->seal_base + i;
        }
        rb->authority[seat] |= uint64_t(1) << i;
    }
    return 1;
}

int sknt_rb_tick_in_sealed_span(const SkntRollback* rb, uint32_t tick) { return rb && in_span(rb, tick); }

uint8_t sknt_rb_get_sealed_frame(const SkntRollback* rb, uint32_t seat, uint32_t tick, SkntInputFrame* out)
{
    if (!rb || seat >= SKNT_RB_SEATS || !in_span(rb, tick))
        return 0;
    const SkntInputFrame* r = row(rb, tick - rb->seal_base, seat);
    if (out)
        *out = *r;
    return r->present;
}

int sknt_rb_seat_row_authoritative(const SkntRollback* rb, uint32_t seat, uint32_t tick)
{
    if (!rb || seat >= SKNT_RB_SEATS || !in_span(rb, tick))
        return 0;
    const uint32_t i = tick - rb->seal_base;
    const SkntInputFrame* r = row(rb, i, seat);
    // The local seat needs only a present row; for another seat either the authority bit or a
    // received frame is enough.
    if (seat == rb->config.local_seat)
        return r->present != 0;
    return (rb->authority[seat] >> i) & 1u ? 1 : taken_from_peer(*r);
}

int sknt_rb_peer_seal_rows_complete(const SkntRollback* rb, uint32_t seat)
{
    if (!rb || !rb->sealed || seat >= SKNT_RB_SEATS)
        return 0;
    // Span 6 needs bits 0..5 all set. The rows themselves are not consulted, unlike in
    // sknt_rb_seat_row_authoritative.
    const uint64_t need = span_bits(rb->seal_span);
    return (rb->authority[seat] & need) == need;
}

uint32_t sknt_rb_expected_peer_mask(const SkntRollback* rb)
{
    if (!rb)
        return 0;
    const uint32_t expected = rb->config.expected_peers ? rb->config.expected_peers : 0xFFFFFFFFu;
    // Creation holds the seat count to 8 and the local seat to at most the seat count.
    const uint32_t seats = (1u << rb->config.seats) - 1, local = 1u << rb->config.local_seat;
    // Three seats with local seat 1 and no configured mask give binary 101. A local seat equal to
    // the seat count lies outside the seat bits, so nothing is removed for it.
    return expected & seats & ~local;
}

int sknt_rb_all_peer_seal_rows_complete(const SkntRollback* rb)
{
    if (!rb || !rb->sealed)
        return 0;
    const uint32_t mask = sknt_rb_expected_peer_mask(rb);
    // With an empty mask, as in a session of one local seat, the loop checks nothing and a sealed
    // span counts as complete.
    for (uint32_t s = 0; s < SKNT_RB_SEATS; s++)
        if ((mask & (1u << s)) && !sknt_rb_peer_seal_rows_complete(rb, s))
            return 0;
    return 1;
}

int sknt_rb_export_seal_rows_chunk(const SkntRollback* rb, uint32_t seat, uint32_t first_index, uint32_t most,
                                   SkntInputFrame* out_rows, uint32_t* out_count)
{
    if (!rb || !out_rows || !out_count || seat >= SKNT_RB_SEATS || !rb->sealed)
        return 0;
    uint32_t n = 0;
    // Span 6, first_index 4 and most 8 end at 6 and give two rows; a first_index at or past the
    // span gives a count of 0, still with answer 1.
    const uint64_t end = uint64_t(first_index) + most < rb->seal_span ? uint64_t(first_index) + most : rb->seal_span;
    for (uint64_t i = first_index; i < end; i++)
        out_rows[n++] = *row(rb, uint32_t(i), seat);
    *out_count = n;
    return 1;
}

int sknt_rb_decide_stick_replace(const SkntRollback* rb, const SkntContractFrame* predicted,
                                 const SkntContractFrame* actual, int flag)
{
    if (!rb)
        return 0;
    SkntContractParams params;
    sknt_input_contract_params_init_defaults(&params);
    return sknt_input_contract_stick_replace_decide(predicted, actual, flag, &params, &rb->callbacks.policy);
}
