// Fuzz target for the rollback primitives fed what peers send: arbitrary frame-digest reports
// (local, agreed and per seat, with masks and primes), sealed rows merged from a peer (epoch,
// base, target, seat, first index, count and the rows themselves), quorum notes and views, and
// the episode calls around them (begin, seal, extend, re-sign, export, phases), plus input
// history frames. The first 8 bytes are the episode object's configuration; then each
// operation is an opcode byte and its arguments. Every answer is checked against the records'
// own invariants (spans within the capacity, rows carrying their ticks, counts within bounds).
#include "netplay/lib/sknt_hash_confirm.h"
#include "netplay/lib/sknt_input_history.h"
#include "netplay/lib/sknt_rollback.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Running out of input is not an error: reads past the end give zeros, so an operation cut short
// still has defined arguments and the main loop then stops.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t u8() { return n ? (n--, *p++) : 0; }
    uint32_t u32()
    {
        // Built byte by byte, low byte first, so a short tail fills only the low bytes: with 05 01
        // left the value is 0x105.
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= uint32_t(u8()) << (8 * i);
        return v;
    }
    SkntInputFrame frame()
    {
        SkntInputFrame f {};
        // A partial frame discards the remaining bytes. That makes n zero, which ends both the row
        // loop of case 8 and the main loop.
        if (n < sizeof f) {
            n = 0;
            return f;
        }
        // The raw bytes become the frame unchecked, so its fields can hold values the host would
        // not produce. memcpy also avoids any alignment demand on p.
        std::memcpy(&f, p, sizeof f);
        p += sizeof f;
        n -= sizeof f;
        return f;
    }
};

// Seed of the rows host_row invents. It is set from the input at the start of a run, so nothing
// carries over from the run before.
uint32_t s_gen;

// The answer depends only on seat, tick and s_gen, so repeated queries agree until the seed
// changes. When the low two bits of the hash are zero there is no row and out is left untouched.
int host_row(void*, uint32_t seat, uint32_t tick, SkntInputFrame* out)
{
    const uint32_t h = (seat * 0x9E3779B1u) ^ (tick * 0x85EBCA77u) ^ s_gen;
    if ((h & 3u) == 0)
        return 0;
    SkntInputFrame f {};
    // The top two hash bits add 0 to 3, so a row asked for at tick 100 may claim 103. check_rb
    // still expects the sealed row to carry the tick it is stored under.
    f.tick = tick + (h >> 30);
    f.buttons = uint16_t(h >> 8);
    f.present = (h >> 2) & 1u;
    f.predicted = (h >> 3) & 1u;
    *out = f;
    return 1;
}
int host_load(void*, uint32_t) { return 0; }
int host_advance(void*) { return 0; }

// rb may be null here. Reading rb->config below relies on sknt_rb_inputs_sealed answering 0 in
// that case.
void check_rb(const SkntRollback* rb)
{
    if (!sknt_rb_inputs_sealed(rb))
        return;
    const uint32_t span = sknt_rb_get_seal_span(rb), base = sknt_rb_get_seal_base_tick(rb);
    // The span counts both ends: base 100 with span 5 must have target 104. Zero is refused first
    // because base + 0 - 1 would name the tick before the base.
    if (span == 0 || span > rb->config.seal_capacity || sknt_rb_get_target_tick(rb) != base + span - 1)
        std::abort();
    // Only the last row of each seat is looked at, the one at the target tick.
    for (uint32_t s = 0; s < rb->config.seats; s++) {
        SkntInputFrame f;
        sknt_rb_get_sealed_frame(rb, s, base + span - 1, &f);
        if (f.tick != base + span - 1)
            std::abort(); // a sealed row carries its own tick
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in {data, size};
    SkntRollbackConfig config {};
    // Taken modulo 10 while seats is taken modulo 12, so the local seat can lie outside the seat
    // count and seats can be zero.
    config.local_seat = in.u8() % 10;
    config.seal_capacity = in.u8();
    config.seats = in.u8() % 12;
    config.tip_runway = in.u8();
    config.tip_seal_slack = in.u8();
    config.light_tip_depth = in.u8();
    config.expected_peers = in.u8();
    s_gen = in.u8();
    SkntRollbackCallbacks cb {};
    cb.load_state = host_load;
    cb.advance_sim = host_advance;
    cb.get_input_row = host_row;
    SkntRollback* rb = sknt_rb_create(&config, &cb); // may be null: every call must take that
    auto hc = std::make_unique<SkntHashConfirm>();
    sknt_hc_reset(hc.get());
    auto ih = std::make_unique<SkntInputHistory>();
    sknt_ih_reset(ih.get(), 4);
    SkntRollbackQuorum q;
    sknt_rb_quorum_reset(&q, 0xFF, 0);
    std::vector<SkntInputFrame> rows;
    while (in.n) {
        const uint8_t op = in.u8();
        switch (op % 20) {
        case 0: {
            // The tick gets its own statement because C++ leaves the order of argument evaluation
            // open; two reads inside one call could swap the values between builds.
            const uint32_t t = in.u32();
            sknt_hc_note_local(hc.get(), t, in.u32());
            break;
        }
        case 1: {
            const uint32_t t = in.u32();
            sknt_hc_note_peer(hc.get(), t, in.u32());
            break;
        }
        case 2: {
            const uint32_t seat = in.u8(), t = in.u32();
            sknt_hc_note_peer_from(hc.get(), seat, t, in.u32());
            break;
        }
        case 3:
            sknt_hc_set_peer_mask(hc.get(), in.u32());
            break;
        case 4:
            sknt_hc_prime_after(hc.get(), in.u32());
            break;
        case 5: {
            uint32_t t, l, p;
            if (sknt_hc_peek_mismatch(hc.get(), &t, &l, &p) && sknt_hc_confirm_through(hc.get(), t))
                std::abort(); // a mismatching tick cannot be confirmed
            // A heal that reports success must move the resolved tick strictly forward.
            const uint32_t before = sknt_hc_resolved_through(hc.get());
            if (sknt_hc_heal_stale_gap(hc.get()) && sknt_hc_resolved_through(hc.get()) <= before)
                std::abort();
            break;
        }
        case 6: {
            SkntEpisodeBegin b {};
            b.epoch = in.u32();
            b.load_tick = in.u32();
            b.target_tick = b.load_tick + in.u8();
            // The signed cast gives -128 to 127, so negative seats are tried too.
            b.corrected_seat = int8_t(in.u8());
            b.from_peer = in.u8() & 1;
            b.corr_flags = in.u8();
            sknt_rb_begin_episode(rb, &b);
            break;
        }
        case 7: {
            const uint32_t l = in.u32();
            sknt_rb_seal_inputs(rb, l, l + in.u8());
            break;
        }
        case 8: {
            // A peer's rows: everything as it came off the wire.
            const uint32_t epoch = in.u8() & 1 ? sknt_rb_get_epoch_id(rb) : in.u32();
            // Half of the selector bytes reuse the episode's own base tick, which a random 32-bit
            // value would almost never match.
            const uint32_t base = in.u8() & 1 ? sknt_rb_get_seal_base_tick(rb) : in.u32();
            const uint32_t target = sknt_rb_get_target_tick(rb) + int8_t(in.u8());
            const uint32_t seat = in.u8(), first = in.u8() & 0x80 ? in.u32() : in.u8();
            const uint32_t count = in.u8();
            rows.clear();
            // Stops when the input ends, so the call below passes the number of rows really read,
            // not count. A short tail adds one zeroed row.
            for (uint32_t k = 0; k < count && in.n; k++)
                rows.push_back(in.frame());
            sknt_rb_apply_peer_seal_rows(rb, epoch, base, target, seat, first, rows.data(), uint32_t(rows.size()));
            break;
        }
        case 9:
            sknt_rb_extend_target(rb, sknt_rb_get_target_tick(rb) + int8_t(in.u8()));
            break;
        case 10: {
            const uint32_t seat = in.u8(), first = in.u32();
            sknt_rb_resign_slot_range(rb, seat, first, first + in.u8());
            break;
        }
        case 11: {
            SkntInputFrame out[SKNT_RB_MAX_SEAL];
            uint32_t n = 0;
            const uint32_t seat = in.u8(), first = in.u32();
            if (sknt_rb_export_seal_rows_chunk(rb, seat, first, in.u32(), out, &n) && n > sknt_rb_get_seal_span(rb))
                std::abort();
            break;
        }
        case 12:
            sknt_rb_set_phase(rb, in.u8());
            break;
        case 13: {
            const uint32_t mask = in.u32();
            sknt_rb_quorum_reset(&q, mask, in.u32() & 3);
            break;
        }
        case 14: {
            // Words are cut to 0..3 so that seats can agree by chance: four random words match
            // once in 256 tries instead of practically never.
            uint32_t v[4];
            const uint32_t seat = in.u8(), epoch = in.u8() & 3;
            for (uint32_t& x : v)
                x = in.u8() & 3;
            sknt_rb_quorum_note(&q, seat, epoch, in.u8() & 1 ? v : nullptr, in.u8() & 1);
            break;
        }
        case 15: {
            uint32_t local[4], view[4];
            int32_t dissent;
            for (uint32_t& x : local)
                x = in.u8() & 3;
            const int agreed = sknt_rb_quorum_view(&q, in.u8() & 1 ? local : nullptr, view, &dissent);
            if ((agreed && dissent >= 0) || dissent > 7)
                std::abort(); // agreement means nobody dissents; a dissenter is a seat
            // Case 13 resets the quorum with any 32-bit mask, yet the missing seats must stay
            // within the low eight bits.
            if (sknt_rb_quorum_missing(&q) & ~0xFFu)
                std::abort();
            break;
        }
        case 16: {
            const SkntInputFrame f = in.frame();
            const int slot = int8_t(in.u8());
            if (in.u8() & 1)
                sknt_ih_put(ih.get(), slot, &f);
            else
                sknt_ih_promote(ih.get(), slot, &f);
            break;
        }
        case 17: {
            SkntInputFrame f;
            const int slot = int8_t(in.u8());
            const uint32_t t = in.u32();
            if (sknt_ih_get(ih.get(), slot, t, &f) && f.tick != t)
                std::abort();
            // Either way of inventing a frame must stamp it with the requested tick and mark it
            // predicted.
            if (in.u8() & 1 ? sknt_ih_invent_hold_last(ih.get(), slot, t, &f) : sknt_ih_invent_idle(ih.get(), slot, t, &f))
                if (f.tick != t || !f.predicted)
                    std::abort();
            break;
        }
        case 18: {
            const SkntInputFrame a = in.frame(), p = in.frame();
            SkntContractFrame ca, cp;
            sknt_ih_frame_to_contract(&a, &ca);
            sknt_ih_frame_to_contract(&p, &cp);
            // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295, which
            // is above 9.
            if (uint32_t(sknt_rb_decide_stick_replace(rb, &cp, &ca, in.u8() & 1)) > 9)
                std::abort();
            break;
        }
        default:
            // Reseeding in mid-run changes the host's rows between calls, so a later seal or
            // extend can meet different rows for the same ticks.
            s_gen = in.u32();
            break;
        }
        // Runs after every operation, so a broken span or row is caught at the step that caused
        // it.
        check_rb(rb);
    }
    sknt_rb_destroy(rb);
    return 0;
}
