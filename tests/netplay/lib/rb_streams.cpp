// The random operation streams of rb_streams.h. Ticks stay near a moving "now" (with jumps of
// more than the 128-tick windows) so entries are overwritten, spans cross the 32-bit wrap when
// the base is near it, and digests mostly agree so the windows really advance.
#include "tests/netplay/lib/rb_streams.h"

#include "netplay/lib/rbe_snap_ring.h"
#include "netplay/lib/sknt_hash_confirm.h"
#include "netplay/lib/sknt_input_contract.h"
#include "netplay/lib/sknt_input_history.h"
#include "netplay/lib/sknt_rollback.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Deterministic generator behind all the streams: the same seed and arguments repeat the same
// operations. Each draw moves the one state s, so adding, dropping or reordering a draw changes
// everything that follows it in the stream.
struct Rng {
    uint64_t s;
    // Seed 0 starts from state 1 thanks to the + 1. The shifts and xors of next() could not leave
    // state 0, and the generator would then answer 0 forever.
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next()
    {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        // The multiplied state is only the output; s keeps the value from before the
        // multiplication. The upper 32 bits are taken because the low bits of such a product are
        // the weaker ones.
        return uint32_t((s * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // An n of 0 answers 0 without dividing by it and without drawing, so the state does not move
    // in that case.
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
    bool chance(uint32_t percent) { return below(100) < percent; }
    // Both ends are included: range(-3, 30) draws below(34), which is 0 to 33, and so gives -3 to
    // 30. The bounds must be in order, since a reversed pair would become a huge unsigned width.
    int range(int lo, int hi) { return lo + int(below(uint32_t(hi - lo + 1))); }
};

// A pure 32-bit mixer: it draws nothing from an Rng, so equal inputs give equal results wherever
// it is called. The digests of the window stream and the rows of rb_stream_row both rest on that.
uint32_t mix32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// One line's answers.
struct Line {
    std::string text;
    // Each number brings its own leading space, so texts can be joined without separators. Taking
    // int64_t lets one function print a tick of 4294967295 as unsigned and a stick value of -5
    // with its sign.
    void add(int64_t v) { text += ' ' + std::to_string(v); }
    void frame(const SkntInputFrame& f)
    {
        // The casts give the braced list a single element type, which the loop needs. The order of
        // these twelve numbers is the format of a frame in operation and state lines alike, so a
        // change here changes both.
        for (int64_t v : {int64_t(f.tick), int64_t(f.buttons), int64_t(f.lx), int64_t(f.ly), int64_t(f.predicted),
                          int64_t(f.present), int64_t(f.pad_type), int64_t(f.rx), int64_t(f.ry),
                          int64_t(f.reserved[0]), int64_t(f.reserved[1]), int64_t(f.reserved[2])})
            add(v);
    }
};

// A history lookup of slot 2 at tick 100 that finds nothing in a four-slot history reads "get 2
// 100 = 0 4 0 0": the operation, its arguments, then the answer and the three counters that stream
// appends.
void emit(FILE* out, const char* op, const Line& args, const Line& answers)
{
    std::fprintf(out, "%s%s =%s\n", op, args.text.c_str(), answers.text.c_str());
}

// A stick value that often sits on the thresholds and markers the rules test.
int8_t stick(Rng& r)
{
    static const int edges[] = {0, 3, 4, 5, 8, 12, 13, 14, 15, 25, 26, 40, 41, 55, 56, 57, 85, 127, -128};
    if (r.chance(40)) {
        // Negating -128 gives 128, which narrows back to -128, so that edge comes out the same
        // with either sign. The other edges get both signs equally often.
        const int v = edges[r.below(sizeof edges / sizeof edges[0])];
        return int8_t(r.chance(50) ? v : -v);
    }
    return int8_t(r.next());
}

// Fills a frame with values that real input need not have: predicted can be 2, present can be 3,
// and one frame in ten has noise in its reserved bytes. Code that tests a flag for non-zero and
// code that compares it with 1 then give different answers.
SkntInputFrame random_frame(Rng& r, uint32_t tick)
{
    SkntInputFrame f {};
    f.tick = tick;
    f.buttons = r.chance(50) ? 0xFFFF : uint16_t(r.next());
    f.lx = stick(r);
    f.ly = stick(r);
    f.predicted = uint8_t(r.chance(10) ? 2 : r.below(2));
    f.present = uint8_t(r.chance(10) ? 3 : r.chance(80) ? 1 : 0);
    f.pad_type = uint8_t(r.below(5));
    f.rx = uint8_t(r.next());
    f.ry = uint8_t(r.next());
    if (r.chance(10))
        for (uint8_t& b : f.reserved)
            b = uint8_t(r.next());
    return f;
}

// Picks a tick around now with both ends included, in wrapping unsigned arithmetic. With now 2 and
// spread 8 the start is 0xFFFFFFFE and the result runs from there through 0 up to 6, so a base
// close to 0 or to the top exercises the wrap.
uint32_t near(Rng& r, uint32_t now, uint32_t spread) { return now - spread / 2 + r.below(spread + 1); }

} // namespace

// Computes an input row from its three arguments alone, with no Rng and no stored state. Whoever
// knows seat, tick and gen can work out the same row again, so rows need not be written to the
// stream when the rollback object asks for them.
int rb_stream_row(uint32_t seat, uint32_t tick, uint32_t gen, SkntInputFrame* out)
{
    const uint32_t h = mix32(seat * 0x9E3779B1u ^ tick * 0x85EBCA77u ^ gen * 0xC2B2AE3Du);
    // One hash in eight means there is no row: the answer is 0 and *out stays as the caller left
    // it.
    if ((h & 7u) == 0)
        return 0;
    // A second hash supplies buttons and sticks. The flags, the pad type and the rx and ry bytes
    // each use their own bits of h, so no field is tied to another by shared bits.
    const uint32_t h2 = mix32(h + 1);
    SkntInputFrame f {};
    // Half of the rows carry a different tick from the one asked for: a request for tick 100 may
    // return 100 ^ 0x55, which is 49. A reader that trusts the row's own tick gives another result
    // than one that uses the requested tick.
    f.tick = (h >> 8) & 1u ? tick ^ 0x55u : tick;
    // Two bits decide each flag: present is set for three values out of four, predicted for one
    // out of four.
    f.present = ((h >> 4) & 3u) != 0;
    f.predicted = ((h >> 6) & 3u) == 0;
    f.buttons = uint16_t(h2);
    f.lx = int8_t(h2 >> 16);
    f.ly = int8_t(h2 >> 24);
    f.pad_type = uint8_t((h >> 9) & 3u);
    f.rx = uint8_t(h >> 11);
    f.ry = uint8_t(h >> 19);
    f.reserved[1] = (h >> 27) & 1u ? 7 : 0;
    *out = f;
    return 1;
}

// ---- frame-digest window ----

bool rb_stream_window(FILE* out, uint64_t seed, uint32_t base, int ops)
{
    Rng r(seed);
    SkntHashConfirm hc;
    std::memset(&hc, 0xA5, sizeof hc); // reset must clear everything but the mask
    // Set by hand before the reset, because the mask is the one field the reset is expected to
    // keep. Without this line it would go on holding the 0xA5 fill.
    hc.peer_mask = 0;
    sknt_hc_reset(&hc);
    std::fprintf(out, "window %u\n", base);
    uint32_t now = base;
    // Local and peer digests of a tick come from the same formula, so they agree unless one side
    // drew the 3 percent random value. Two independent notes agree about 94 times in 100 (0.97
    // times 0.97), which leaves enough mismatches for peek and heal to meet.
    const auto digest = [&](uint32_t t) { return r.chance(3) ? r.next() : mix32(t) & 0xFFFFu; };
    for (int i = 0; i < ops; i++) {
        if (r.chance(40))
            now++;
        // The jump is 129 to 428 ticks, since below(300) gives at most 299. Even the shortest one
        // passes a whole 128-tick window at once.
        if (r.chance(1))
            now += 129 + r.below(300);
        Line a, ans;
        const char* op;
        const uint32_t k = r.below(100);
        // Drawn for every operation, also for those that do not use t, so the ticks are within 4
        // of now on either side. The zeros in v, w and x are the outputs' starting values.
        uint32_t t = near(r, now, 8), v = 0, w = 0, x = 0;
        if (k < 25) {
            op = "nl";
            const uint32_t d = digest(t);
            sknt_hc_note_local(&hc, t, d);
            a.add(t), a.add(d);
        } else if (k < 40) {
            op = "np";
            const uint32_t d = digest(t);
            sknt_hc_note_peer(&hc, t, d);
            a.add(t), a.add(d);
        } else if (k < 65) {
            op = "npf";
            // One note in ten draws its seat from 0 to 11, so some name seats past the eight that
            // the state dump prints per entry.
            const uint32_t seat = r.chance(90) ? r.below(4) : r.below(12);
            const uint32_t d = digest(t);
            sknt_hc_note_peer_from(&hc, seat, t, d);
            a.add(seat), a.add(t), a.add(d);
        } else if (k < 67) {
            op = "mask";
            // The last mask, 0x106, has a bit above the first eight, and one call in five uses any
            // 32-bit value. The mask is read back into the answer, so whatever the setter made of
            // such bits is visible.
            static const uint32_t masks[] = {0, 0x6, 0x2, 0xB, 0x106};
            const uint32_t m = r.chance(80) ? masks[r.below(5)] : r.next();
            sknt_hc_set_peer_mask(&hc, m);
            a.add(m);
            ans.add(sknt_hc_peer_mask(&hc));
        } else if (k < 68) {
            op = r.chance(50) ? "reset" : "prime";
            // The first letter of the operation's name carries the choice, here and for "ld" and
            // "pd" below. Renaming one of these operations means adjusting the test as well.
            if (op[0] == 'r') {
                sknt_hc_reset(&hc);
            } else {
                // One prime in ten uses the highest tick, whose successor wraps to 0.
                t = r.chance(10) ? 0xFFFFFFFFu : near(r, now, 20);
                sknt_hc_prime_after(&hc, t);
                a.add(t);
            }
        } else if (k < 74) {
            op = "confirm";
            // Aims within 3 ticks of the point already resolved, not of now, so requests fall just
            // before, on and just after the edge where the answer can change.
            t = near(r, sknt_hc_resolved_through(&hc), 6);
            a.add(t);
            ans.add(sknt_hc_confirm_through(&hc, t));
        } else if (k < 82) {
            op = r.chance(50) ? "ld" : "pd";
            const int got = op[0] == 'l' ? sknt_hc_local_digest(&hc, t, &v) : sknt_hc_peer_digest(&hc, t, &v);
            a.add(t);
            ans.add(got);
            // Output values join the line only after a hit. Lines of the same operation therefore
            // differ in length, and a reader must look at the first answer before parsing on.
            if (got)
                ans.add(v);
        } else if (k < 92) {
            op = "peek";
            const int got = sknt_hc_peek_mismatch(&hc, &w, &v, &x);
            ans.add(got);
            if (got)
                ans.add(w), ans.add(v), ans.add(x);
        } else {
            op = "heal";
            ans.add(sknt_hc_heal_stale_gap(&hc));
        }
        // These two end every line, so a change in how far the window has resolved shows at the
        // operation that caused it and not just in the final dump.
        ans.add(hc.resolved), ans.add(sknt_hc_resolved_through(&hc));
        emit(out, op, a, ans);
    }
    std::fprintf(out, "state resolved %u %u mask %u\n", hc.resolved, hc.resolved_through, hc.peer_mask);
    // Dumps every entry of the window, also those no operation touched. Their position e is
    // printed beside the ticks they hold, so an entry written in the wrong place can be told from
    // one holding the wrong tick.
    for (uint32_t e = 0; e < SKNT_HC_WINDOW; e++) {
        std::fprintf(out, "state entry %u %u %u %u %u %u %u %u %u %u", e, hc.local_tick[e], hc.local_digest[e],
                     hc.local_present[e], hc.peer_tick[e], hc.peer_digest[e], hc.peer_present[e], hc.pending_tick[e],
                     hc.answered[e], hc.disagree[e]);
        for (uint32_t s = 0; s < 8; s++)
            std::fprintf(out, " %u", hc.seat_digest[e][s]);
        std::fprintf(out, "\n");
    }
    // Nothing is judged here: the text is the whole result, and the return value is true for every
    // stream of this kind.
    return true;
}

// ---- input history ----

bool rb_stream_history(FILE* out, uint64_t seed, uint32_t base, int ops)
{
    Rng r(seed);
    auto h = std::make_unique<SkntInputHistory>();
    // Junk goes in before the reset, so a field the reset fails to clear appears as 0x5A bytes in
    // the state lines instead of passing for a zero.
    std::memset(h.get(), 0x5A, sizeof *h);
    sknt_ih_reset(h.get(), 4);
    std::fprintf(out, "history %u\n", base);
    uint32_t now = base;
    for (int i = 0; i < ops; i++) {
        if (r.chance(30))
            now++;
        if (r.chance(1))
            now += 100 + r.below(100);
        // Slot 4 is the first one past the four slots the history starts with, so even the usual
        // range holds a refusable slot. One draw in ten reaches from -2 to 9 and adds negative
        // slots.
        const int slot = r.chance(90) ? r.range(0, 4) : r.range(-2, 9);
        const uint32_t t = near(r, now, 12);
        Line a, ans;
        SkntInputFrame f {}, got {};
        const char* op;
        const uint32_t k = r.below(100);
        if (k < 1) {
            op = "reset";
            // The count runs from -1 to 12, so odd sizes are asked for too. The slot_count at the
            // end of the line shows what the history settled on, and it stays in force for the
            // operations that follow.
            const int n = r.range(-1, 12);
            sknt_ih_reset(h.get(), n);
            a.add(n);
        } else if (k < 4) {
            op = "neutral";
            f = random_frame(r, t);
            a.add(slot), a.frame(f);
            ans.add(sknt_ih_set_neutral(h.get(), slot, &f));
        } else if (k < 40) {
            op = "put";
            f = random_frame(r, t);
            a.add(slot), a.frame(f);
            ans.add(sknt_ih_put(h.get(), slot, &f));
        } else if (k < 60) {
            op = "get";
            a.add(slot), a.add(t);
            const int ok = sknt_ih_get(h.get(), slot, t, &got);
            ans.add(ok);
            if (ok)
                ans.frame(got);
        } else if (k < 80) {
            // Both ways of inventing a frame share one argument and answer layout; only the
            // operation's name tells which was called.
            const bool hold = r.chance(50);
            op = hold ? "hold" : "idle";
            a.add(slot), a.add(t);
            const int ok = hold ? sknt_ih_invent_hold_last(h.get(), slot, t, &got)
                                : sknt_ih_invent_idle(h.get(), slot, t, &got);
            ans.add(ok);
            if (ok)
                ans.frame(got);
        } else if (k < 95) {
            op = "promote";
            f = random_frame(r, t);
            a.add(slot), a.frame(f);
            ans.add(sknt_ih_promote(h.get(), slot, &f));
        } else {
            op = "contract";
            f = random_frame(r, t);
            a.frame(f);
            SkntContractFrame c;
            sknt_ih_frame_to_contract(&f, &c);
            for (int64_t v : {int64_t(c.tick), int64_t(c.buttons), int64_t(c.x), int64_t(c.y), int64_t(c.predicted)})
                ans.add(v);
        }
        // Running counters close each line, so a put, invention or promotion that counts once too
        // often is found at its own line.
        ans.add(h->slot_count), ans.add(h->invented), ans.add(h->promoted);
        emit(out, op, a, ans);
    }
    // Goes over all slots, not just the slot_count in use, so a write beyond the active slots also
    // reaches the output.
    for (uint32_t s = 0; s < SKNT_IH_SLOTS; s++) {
        for (uint32_t e = 0; e < SKNT_IH_TICKS; e++) {
            Line l;
            l.frame(h->frames[s][e]);
            std::fprintf(out, "state frame %u %u%s\n", s, e, l.text.c_str());
        }
        Line n;
        n.frame(h->neutral[s]);
        std::fprintf(out, "state neutral %u%s\n", s, n.text.c_str());
    }
    std::fprintf(out, "state counts %d %u %u\n", h->slot_count, h->invented, h->promoted);
    return true;
}

// ---- contract rules and policy hooks ----

namespace {

// Connects the policy hooks with the operation being run. The hooks are plain function pointers
// without captures, so the expected frames, the answers to give and the line to write to have to
// reach them through this shared object. Its pointers lead to locals of the current operation and
// hold only during that decide call.
struct HookTrace {
    Line* line = nullptr;
    uint32_t answers = 0; // bit n-1: hook n answers true
    const SkntContractFrame* p = nullptr;
    const SkntContractFrame* a = nullptr;
    const SkntContractParams* params = nullptr; // what the hooks must see (content)
    void* user = nullptr;
    bool ok = true;
};

HookTrace s_trace;

// With answers 5, binary 101, hooks 1 and 3 answer 1 and the others 0. Six hooks make 64
// combinations, which is why the streams draw answers from below(64).
int hook_answer(int n) { return (s_trace.answers >> (n - 1)) & 1u; }

// Compares content, not addresses: when the caller passes no thresholds, the hooks still receive
// some, and these must equal the defaults. A new threshold has to be added here, in random_params
// and in add_params, or a difference in it goes unnoticed.
bool same_params(const SkntContractParams& a, const SkntContractParams& b)
{
    return a.dead_zone == b.dead_zone && a.loose_dead_zone == b.loose_dead_zone && a.jitter_limit == b.jitter_limit
        && a.drift_limit == b.drift_limit && a.analog_min == b.analog_min && a.intent_min == b.intent_min
        && a.reserved == b.reserved && a.flip_min == b.flip_min && a.jump_limit == b.jump_limit
        && a.dash_gate == b.dash_gate && a.digital_marker == b.digital_marker;
}

// Frames must be the very objects passed in, so they are compared by address, while thresholds may
// be a copy. A mismatch does not stop the stream; it clears ok, which the stream functions fold
// into their return value and the driver turns into exit code 1.
void check(void* user, const SkntContractFrame* f, const SkntContractFrame* want, const SkntContractParams* params)
{
    if (user != s_trace.user || f != want || (params && !same_params(*params, *s_trace.params))) {
        std::fprintf(stderr, "rb stream: a hook got the wrong user, frame or thresholds\n");
        s_trace.ok = false;
    }
}

int hook_a(int n, void* user, const SkntContractFrame* a, int flag, const SkntContractParams* params)
{
    check(user, a, s_trace.a, params);
    // Writing down the hook's number and flag when it is called makes the answers record which
    // hooks were consulted and in what order, not merely the final decision.
    s_trace.line->add(n), s_trace.line->add(flag ? 1 : 0);
    return hook_answer(n);
}

// Filled by position: the user pointer, then hooks 1 to 6 in the order the struct declares them.
// The null user matches a freshly built HookTrace; the rollback stream replaces it in its own
// copy.
const SkntStickPolicy k_policy = {
    nullptr,
    [](void* u, const SkntContractFrame* a, int flag, const SkntContractParams* p) { return hook_a(1, u, a, flag, p); },
    [](void* u, const SkntContractFrame* a, int flag, const SkntContractParams* p) { return hook_a(2, u, a, flag, p); },
    [](void* u, int32_t dx, int32_t dy, int32_t jitter, uint8_t predicted) {
        // This hook gets no frame, so the expected frame is compared with itself and only the user
        // pointer is really tested.
        check(u, s_trace.a, s_trace.a, nullptr);
        for (int64_t v : {3, dx, dy, jitter, int(predicted)})
            s_trace.line->add(v);
        return hook_answer(3);
    },
    [](void* u, const SkntContractFrame* p) {
        // Hooks 4 and 5 must receive the frame of s_trace.p, the others that take a frame the one
        // of s_trace.a. A decision that swaps the two frames is caught here.
        check(u, p, s_trace.p, nullptr);
        s_trace.line->add(4);
        return hook_answer(4);
    },
    [](void* u, const SkntContractFrame* p) {
        check(u, p, s_trace.p, nullptr);
        s_trace.line->add(5);
        return hook_answer(5);
    },
    [](void* u, const SkntContractFrame* a, int32_t dz, const SkntContractParams* p) {
        check(u, a, s_trace.a, p);
        s_trace.line->add(6), s_trace.line->add(dz);
        return hook_answer(6);
    },
};

// Makes a frame from scratch, or in 70 percent of the calls with like a variation of it. Two
// unrelated frames would nearly always differ widely, and the rules about small differences would
// hardly be reached.
SkntContractFrame contract_frame(Rng& r, const SkntContractFrame* like)
{
    SkntContractFrame f {};
    if (like && r.chance(70)) {
        f = *like;
        if (r.chance(15)) { // the same reading, predicted or not
            f.predicted = uint8_t(r.below(2));
            return f;
        }
        if (r.chance(70)) {
            // The sum is narrowed to eight bits, so a nudge near the end of the range wraps: 120 +
            // 14 is 134 and becomes -122. A few pairs are thus far apart with opposite signs.
            f.x = int8_t(f.x + r.range(-14, 14));
            f.y = int8_t(f.y + r.range(-14, 14));
        } else {
            f.x = stick(r);
            f.y = stick(r);
        }
        if (r.chance(15))
            f.buttons = uint16_t(r.next());
        if (r.chance(10))
            f.tick++;
        f.predicted = uint8_t(r.below(2));
        return f;
    }
    // Only four tick values, so two independently made frames still share a tick about one time in
    // four.
    f.tick = r.next() % 4;
    f.buttons = r.chance(70) ? 0xFFFF : uint16_t(r.next());
    f.x = stick(r);
    f.y = stick(r);
    f.predicted = uint8_t(r.below(2));
    return f;
}

void random_params(Rng& r, SkntContractParams* p)
{
    sknt_input_contract_params_init_defaults(p);
    int32_t* fields[] = {&p->dead_zone, &p->loose_dead_zone, &p->jitter_limit, &p->drift_limit, &p->analog_min,
                         &p->intent_min, &p->reserved, &p->flip_min, &p->jump_limit, &p->dash_gate};
    // Starts from the defaults and replaces about half of the thresholds, each with 0 or with a
    // value from -3 to 70. Zero and negative thresholds are part of the test, and the mixture
    // keeps most sets partly normal.
    for (int32_t* v : fields)
        if (r.chance(50))
            *v = r.chance(15) ? 0 : r.range(-3, 70);
    if (r.chance(50)) {
        static const int8_t markers[] = {0, 85, -85, 127, -128, 12};
        p->digital_marker = r.chance(70) ? markers[r.below(6)] : int8_t(r.next());
    }
}

void add_params(Line& l, const SkntContractParams& p)
{
    for (int64_t v : {p.dead_zone, p.loose_dead_zone, p.jitter_limit, p.drift_limit, p.analog_min, p.intent_min,
                      p.reserved, p.flip_min, p.jump_limit, p.dash_gate, int32_t(p.digital_marker)})
        l.add(v);
}

void add_cframe(Line& l, const SkntContractFrame& f)
{
    for (int64_t v : {int64_t(f.tick), int64_t(f.buttons), int64_t(f.x), int64_t(f.y), int64_t(f.predicted)})
        l.add(v);
}

} // namespace

bool rb_stream_contract(FILE* out, uint64_t seed, int ops)
{
    Rng r(seed);
    std::fprintf(out, "contract\n");
    bool ok = true;
    SkntContractParams defaults;
    sknt_input_contract_params_init_defaults(&defaults);
    for (int i = 0; i < ops; i++) {
        SkntContractParams params;
        const uint32_t pmode = r.below(3); // 0 null (the defaults), 1 the defaults, 2 random
        // params is filled in every mode, even when the call gets a null pointer. The line then
        // always shows the thresholds in effect, and the hooks have something to be compared with.
        if (pmode == 2)
            random_params(r, &params);
        else
            params = defaults;
        const SkntContractParams* pp = pmode == 0 ? nullptr : &params;
        const SkntContractFrame p = contract_frame(r, nullptr);
        const SkntContractFrame a = contract_frame(r, &p);
        const int flag = int(r.below(2));
        Line args, ans;
        // Every line opens with the same 23 numbers: the mode, 11 thresholds, 5 numbers for each
        // of the two frames, and the flag. Only "release" and "decide" add arguments after them.
        args.add(pmode);
        add_params(args, params);
        add_cframe(args, p);
        add_cframe(args, a);
        args.add(flag);
        const uint32_t k = r.below(7);
        const char* op;
        switch (k) {
        case 0:
            op = "analog";
            ans.add(sknt_input_contract_stick_looks_analog(p.x, p.y, pp));
            break;
        case 1:
            op = "intent";
            ans.add(sknt_input_contract_stick_same_analog_intent(p.x, p.y, a.x, a.y, pp));
            break;
        case 2:
            op = "dash";
            ans.add(sknt_input_contract_stick_dash_gate_disagree_x(p.x, a.x, pp));
            break;
        case 3: {
            op = "release";
            const int32_t dz = r.range(-2, 40);
            args.add(dz);
            ans.add(sknt_input_contract_stick_replace_is_release(&p, &a, dz));
            break;
        }
        case 4:
            op = "significant";
            ans.add(sknt_input_contract_correction_is_significant(&p, &a, flag, pp));
            break;
        case 5:
            op = "classify";
            ans.add(sknt_input_contract_classify_correction(&p, &a, pp));
            break;
        default: {
            op = "decide";
            const bool with_policy = r.chance(70);
            const uint32_t answers = r.below(64);
            args.add(with_policy), args.add(answers);
            // A fresh trace for each decision also sets ok back to true, which is why the result
            // is folded into the stream's own ok right after the call.
            s_trace = HookTrace {};
            s_trace.line = &ans;
            s_trace.answers = answers;
            s_trace.p = &p;
            s_trace.a = &a;
            s_trace.params = &params;
            const int code = sknt_input_contract_stick_replace_decide(&p, &a, flag, pp, with_policy ? &k_policy : nullptr);
            // The hooks have already written into ans while the call ran, so the code is put in
            // front afterwards. Code 2 after hook 1 with flag 0 and then hook 4 reads " 2 : 1 0
            // 4".
            ans.text = " " + std::to_string(code) + " :" + ans.text;
            ok = ok && s_trace.ok;
            break;
        }
        }
        emit(out, op, args, ans);
    }
    return ok;
}

// ---- episode object and quorum ----

namespace {

// What the input-row callback needs: gen selects which set of rows rb_stream_row produces, and
// calls counts the requests made during one operation.
struct RbHost {
    uint32_t gen = 0;
    uint32_t calls = 0;
};

RbHost s_host;
void* const k_host_user = &s_host;
int s_policy_user; // the policy's own user pointer

// Serves rows to the rollback object and verifies that the host's user pointer comes back. A wrong
// pointer clears s_trace.ok without a message. The call is counted even when the row turns out not
// to exist.
int host_row(void* user, uint32_t seat, uint32_t tick, SkntInputFrame* out)
{
    if (user != k_host_user || !out)
        s_trace.ok = false;
    s_host.calls++;
    return rb_stream_row(seat, tick, s_host.gen, out);
}

// These two only have to exist so that the callback set is whole. The "create" operation leaves
// out one callback at a time to see what creation answers.
int host_load(void*, uint32_t) { return 0; }
int host_advance(void*) { return 0; }

SkntRollbackCallbacks callbacks()
{
    SkntRollbackCallbacks cb {};
    cb.user = k_host_user;
    cb.load_state = host_load;
    cb.advance_sim = host_advance;
    cb.get_input_row = host_row;
    cb.policy = k_policy;
    // The policy gets another user pointer than the host callbacks. If the rollback object mixed
    // the two up, either check() or host_row would notice.
    cb.policy.user = &s_policy_user;
    return cb;
}

// Favours the extremes: one value in ten is the largest 32-bit number, 15 percent of the rest are
// 0, and the others lie between 0 and typical_max, both included.
uint32_t config_value(Rng& r, uint32_t typical_max)
{
    if (r.chance(10))
        return 0xFFFFFFFFu;
    if (r.chance(15))
        return 0;
    return r.below(typical_max + 1);
}

void dump_rb(FILE* out, const SkntRollback* rb)
{
    const SkntRollbackConfig& c = rb->config;
    std::fprintf(out, "state config %u %u %u %u %u %u %u %u\n", c.local_seat, c.input_delay, c.seal_capacity, c.seats,
                 c.tip_runway, c.tip_seal_slack, c.light_tip_depth, c.expected_peers);
    std::fprintf(out, "state episode %u %u %u %u %u %d %u %u %u %u %u %u %u\n", rb->phase, rb->epoch,
                 rb->mismatch_tick, rb->load_tick, rb->target_tick, rb->corrected_seat, rb->local_origin,
                 rb->from_peer, rb->corr_flags, rb->seal_span, rb->seal_base, rb->sealed, rb->resolved_through);
    for (uint32_t s = 0; s < SKNT_RB_SEATS; s++)
        std::fprintf(out, "state authority %u %llu\n", s, (unsigned long long)rb->authority[s]);
    for (uint32_t i = 0; i < c.seal_capacity; i++)
        for (uint32_t s = 0; s < SKNT_RB_SEATS; s++) {
            Line l;
            l.frame(rb->sealed_rows[i * SKNT_RB_SEATS + s]);
            std::fprintf(out, "state row %u %u%s\n", i, s, l.text.c_str());
        }
    std::fprintf(out, "state events %u %u\n", rb->event_read, rb->event_write);
    for (uint32_t e = 0; e < SKNT_RB_EVENTS; e++) {
        uint32_t w[7];
        // An event is raw bytes here; copying it into words avoids reading it through a pointer of
        // another type. The "enq" operation builds events the same way, so the words come out as
        // they went in.
        std::memcpy(w, rb->events[e].bytes, sizeof w);
        std::fprintf(out, "state event %u %u %u %u %u %u %u %u\n", e, w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
    }
}

void dump_quorum(FILE* out, const SkntRollbackQuorum& q)
{
    std::fprintf(out, "state quorum %u %u %u %u", q.seat_mask, q.epoch, q.answered, q.ready);
    for (const auto& seat : q.values)
        for (uint32_t v : seat)
            std::fprintf(out, " %u", v);
    std::fprintf(out, "\n");
}

} // namespace

bool rb_stream_rollback(FILE* out, uint64_t seed, uint32_t base, int ops)
{
    Rng r(seed);
    // Both objects are static and would otherwise carry counts, gen or a failure over from an
    // earlier stream in the same process.
    s_host = RbHost {};
    s_trace = HookTrace {};
    SkntContractParams defaults;
    sknt_input_contract_params_init_defaults(&defaults);
    const SkntRollbackCallbacks cb = callbacks();
    const SkntRollbackConfig first = {1, 2, 0, 4, 8, 0, 0, 0};
    SkntRollback* rb = sknt_rb_create(&first, &cb);
    SkntRollbackQuorum q;
    sknt_rb_quorum_reset(&q, 0x0F, 1);
    std::fprintf(out, "rollback %u\n", base);
    uint32_t now = base;
    // If creation fails, the loop does not run and the object's dump is left out, but the quorum
    // is still printed and the stream reports failure.
    bool ok = rb != nullptr;
    const auto tick = [&](uint32_t spread) { return near(r, now, spread); };
    for (int i = 0; i < ops && ok; i++) {
        if (r.chance(20))
            now++;
        if (r.chance(1))
            now += r.below(200);
        Line a, ans;
        const char* op = "?";
        // Cleared before each operation, so the count near the end of the line tells how many
        // input rows this operation alone asked for.
        s_host.calls = 0;
        // The thresholds below are shares of a thousand: "create" with k under 5 is 0.5 percent,
        // "begin" from 15 to 79 is 6.5 percent. Inserting an operation shifts what existing seeds
        // produce.
        const uint32_t k = r.below(1000);
        const uint32_t seat = r.chance(92) ? r.below(8) : r.below(12);
        if (k < 5) {
            op = "create";
            // Braced lists are evaluated from left to right, so these draws happen in a fixed
            // order. As arguments of an ordinary function call their order would be open, and the
            // same seed could give different streams.
            SkntRollbackConfig c = {r.below(10), r.next(), config_value(r, 70), config_value(r, 10),
                                    config_value(r, 40), config_value(r, 10), config_value(r, 40),
                                    r.chance(50) ? 0 : r.below(512)};
            SkntRollbackCallbacks cb2 = cb;
            const uint32_t missing = r.chance(20) ? r.range(1, 3) : 0; // 1 load, 2 advance, 3 input rows
            if (missing == 1)
                cb2.load_state = nullptr;
            if (missing == 2)
                cb2.advance_sim = nullptr;
            if (missing == 3)
                cb2.get_input_row = nullptr;
            for (uint32_t v : {c.local_seat, c.input_delay, c.seal_capacity, c.seats, c.tip_runway, c.tip_seal_slack,
                               c.light_tip_depth, c.expected_peers, missing})
                a.add(v);
            SkntRollback* made = sknt_rb_create(&c, &cb2);
            ans.add(made != nullptr);
            // The old object is destroyed only once a new one exists. A refused creation leaves rb
            // as it was, so later operations still have an object to work on.
            if (made) {
                sknt_rb_destroy(rb);
                rb = made;
            }
        } else if (k < 15) {
            op = "reset";
            sknt_rb_session_reset(rb);
        } else if (k < 80) {
            op = "begin";
            const uint32_t load = tick(40);
            // The target usually lies 0 to 69 ticks after the load tick; one in ten is any
            // distance away and may wrap to before it. Epochs stay within 0 to 3, so that rows
            // with an old epoch number sometimes match again by chance.
            SkntEpisodeBegin b = {r.below(4), tick(40), load, load + (r.chance(90) ? r.below(70) : r.next()),
                                  r.chance(80) ? int32_t(r.below(8)) : -1, uint8_t(r.below(2)),
                                  uint8_t(r.chance(30)), uint8_t(r.below(4))};
            for (int64_t v : {int64_t(b.epoch), int64_t(b.mismatch_tick), int64_t(b.load_tick),
                              int64_t(b.target_tick), int64_t(b.corrected_seat), int64_t(b.local_origin),
                              int64_t(b.from_peer), int64_t(b.corr_flags)})
                a.add(v);
            sknt_rb_begin_episode(rb, &b);
        } else if (k < 130) {
            op = "phase";
            const uint32_t p = r.chance(95) ? r.below(8) : r.next();
            a.add(p);
            sknt_rb_set_phase(rb, p);
        } else if (k < 150) {
            const uint32_t w = r.below(4);
            op = w == 0 ? "tiphold" : w == 1 ? "postmatch" : w == 2 ? "postdiverge" : "commit";
            if (w == 0)
                ans.add(sknt_rb_enter_tip_hold(rb));
            else if (w == 1)
                sknt_rb_on_post_match(rb);
            else if (w == 2)
                sknt_rb_on_post_diverge(rb);
            else
                sknt_rb_commit_promote_sealed(rb);
        } else if (k < 230) {
            const bool can = r.chance(30);
            op = can ? "canext" : "ext";
            // A negative offset becomes a large unsigned number, and the wrapping sum still moves
            // back: 100 + uint32_t(-3) is 97. Targets are taken relative to the current one, so
            // both refusals and real extensions occur.
            const uint32_t t = rb->target_tick + uint32_t(r.range(-3, 30));
            a.add(t);
            ans.add(can ? sknt_rb_can_extend_target(rb, t) : sknt_rb_extend_target(rb, t));
        } else if (k < 250) {
            op = "suggest";
            const uint32_t x = r.chance(20) ? 0xFFFFFFFFu - r.below(10) : tick(20), y = tick(20);
            a.add(x), a.add(y);
            ans.add(sknt_rb_suggest_target(rb, x, y));
        } else if (k < 270) {
            op = "light";
            const uint32_t l = tick(40), t = l + uint32_t(r.range(-3, 40)),
                           res = r.chance(30) ? 0 : l + uint32_t(r.range(-10, 10)), d = r.below(40);
            const bool three = r.chance(30);
            // The three-argument form takes no depth, so its line shows 16 in that place. d is
            // drawn in both cases, and the choice of form does not move the later draws.
            a.add(l), a.add(t), a.add(res), a.add(three ? 16 : d);
            ans.add(three ? sknt_rb_is_light_tip_candidate(l, t, res) : sknt_rb_is_light_tip_candidate_ex(l, t, res, d));
        } else if (k < 370) {
            op = "seal";
            const uint32_t l = tick(40), t = l + (r.chance(95) ? uint32_t(r.range(-2, 66)) : r.next());
            a.add(l), a.add(t);
            sknt_rb_seal_inputs(rb, l, t);
        } else if (k < 420) {
            op = "resign";
            // Taken relative to the sealed base so that ranges overlap the span often. The last
            // tick can lie up to two before the first, which gives reversed ranges as well.
            const uint32_t f = rb->seal_base + uint32_t(r.range(-5, 60)), l = f + uint32_t(r.range(-2, 30));
            a.add(seat), a.add(f), a.add(l);
            ans.add(sknt_rb_resign_slot_range(rb, seat, f, l));
        } else if (k < 520) {
            op = "peer";
            // Epoch, base and target mostly copy the object's own values, because rows that match
            // in none of them would tell little about how accepted rows are handled. Each still
            // differs now and then by itself.
            const uint32_t e = r.chance(85) ? rb->epoch : r.below(4);
            const uint32_t b = r.chance(90) ? rb->seal_base : rb->seal_base + 1;
            const uint32_t pt = rb->target_tick + uint32_t(r.chance(70) ? 0 : r.range(-2, 20));
            const uint32_t g = r.chance(95) ? r.below(70) : r.next();
            const uint32_t n = r.below(20);
            const bool null_rows = r.chance(3);
            // One element more than n, so data() points at real storage even when n is 0. A null
            // pointer is then passed only when null_rows asks for it, and the line says so.
            std::vector<SkntInputFrame> rows(n + 1);
            for (uint32_t j = 0; j < n; j++)
                rows[j] = random_frame(r, r.next());
            for (uint32_t v : {e, b, pt, seat, g, n, uint32_t(null_rows)})
                a.add(v);
            for (uint32_t j = 0; j < n; j++)
                a.frame(rows[j]);
            ans.add(sknt_rb_apply_peer_seal_rows(rb, e, b, pt, seat, g, null_rows ? nullptr : rows.data(), n));
        } else if (k < 560) {
            op = "row";
            const uint32_t t = rb->seal_base + uint32_t(r.range(-3, 66));
            SkntInputFrame f {};
            a.add(seat), a.add(t);
            ans.add(sknt_rb_get_sealed_frame(rb, seat, t, &f));
            // The frame is printed whether or not the lookup succeeded. It starts as zeros, so
            // anything a failed lookup writes into it becomes visible.
            ans.frame(f);
            ans.add(sknt_rb_tick_in_sealed_span(rb, t));
            ans.add(sknt_rb_seat_row_authoritative(rb, seat, t));
        } else if (k < 600) {
            op = "complete";
            a.add(seat);
            ans.add(sknt_rb_peer_seal_rows_complete(rb, seat));
            ans.add(sknt_rb_expected_peer_mask(rb));
            ans.add(sknt_rb_all_peer_seal_rows_complete(rb));
        } else if (k < 630) {
            op = "export";
            const uint32_t f = r.chance(95) ? r.below(70) : r.next(), m = r.chance(95) ? r.below(70) : r.next();
            SkntInputFrame rows[SKNT_RB_MAX_SEAL];
            // A conspicuous start value; n and the rows are read only after a success, when the
            // export must have set them.
            uint32_t n = 0xDEAD;
            a.add(seat), a.add(f), a.add(m);
            const int got = sknt_rb_export_seal_rows_chunk(rb, seat, f, m, rows, &n);
            ans.add(got);
            if (got) {
                ans.add(n);
                for (uint32_t j = 0; j < n; j++)
                    ans.frame(rows[j]);
            }
        } else if (k < 700) {
            op = "decide";
            const SkntContractFrame p = contract_frame(r, nullptr), ac = contract_frame(r, &p);
            const int flag = int(r.below(2));
            const uint32_t answers = r.below(64);
            add_cframe(a, p), add_cframe(a, ac), a.add(flag), a.add(answers);
            // The trace is filled field by field instead of being rebuilt, because ok has to
            // survive: host_row may have cleared it during an earlier operation. The thresholds
            // are the defaults, since this call takes none.
            s_trace.line = &ans;
            s_trace.answers = answers;
            s_trace.p = &p;
            s_trace.a = &ac;
            s_trace.params = &defaults;
            s_trace.user = &s_policy_user;
            const int code = sknt_rb_decide_stick_replace(rb, &p, &ac, flag);
            ans.text = " " + std::to_string(code) + " :" + ans.text;
        } else if (k < 740) {
            const bool up = r.chance(60);
            op = up ? "conv" : "demote";
            const uint32_t t = tick(60);
            a.add(t);
            if (up)
                sknt_rb_set_peer_convergence(rb, t);
            else
                sknt_rb_demote_resolved_through(rb, t);
        } else if (k < 790) {
            const uint32_t w = r.below(3);
            if (w == 0) {
                op = "enq";
                SkntRollbackEvent ev;
                uint32_t words[7];
                for (uint32_t& v : words)
                    v = r.next();
                std::memcpy(ev.bytes, words, sizeof words);
                for (uint32_t v : words)
                    a.add(v);
                sknt_rb_enqueue_event(rb, &ev);
            } else if (w == 1) {
                op = "drain";
                SkntRollbackEvent ev;
                const int got = sknt_rb_drain_next_event(rb, &ev);
                ans.add(got);
                if (got) {
                    uint32_t words[7];
                    std::memcpy(words, ev.bytes, sizeof words);
                    for (uint32_t v : words)
                        ans.add(v);
                }
            } else {
                op = "pending";
                ans.add(sknt_rb_has_pending_events(rb));
            }
        } else if (k < 800) {
            op = "gen";
            // The new value is printed, so the rows served from here on can be computed from the
            // stream. Rows sealed before the change may differ from what the same seat and tick
            // give now.
            s_host.gen = r.next();
            a.add(s_host.gen);
        } else if (k < 830) {
            op = "query";
            for (int64_t v : {int64_t(sknt_rb_get_phase(rb)), int64_t(sknt_rb_is_active(rb)),
                              int64_t(sknt_rb_is_resimulating(rb)), int64_t(sknt_rb_is_tip_holding(rb)),
                              int64_t(sknt_rb_get_tip_runway(rb)), int64_t(sknt_rb_get_tip_seal_slack(rb)),
                              int64_t(sknt_rb_get_light_tip_max_depth(rb)), int64_t(sknt_rb_get_epoch_id(rb)),
                              int64_t(sknt_rb_get_mismatch_tick(rb)), int64_t(sknt_rb_get_load_tick(rb)),
                              int64_t(sknt_rb_get_target_tick(rb)), int64_t(sknt_rb_is_observer(rb)),
                              int64_t(sknt_rb_get_corrected_slot(rb)), int64_t(sknt_rb_is_from_peer_notify(rb)),
                              int64_t(sknt_rb_get_corr_flags(rb)), int64_t(sknt_rb_recommend_light_tip(rb)),
                              int64_t(sknt_rb_inputs_sealed(rb)), int64_t(sknt_rb_get_seal_span(rb)),
                              int64_t(sknt_rb_get_seal_base_tick(rb)), int64_t(sknt_rb_resolved_through(rb))})
                ans.add(v);
        } else if (k < 850) {
            op = "qreset";
            const uint32_t m = r.chance(80) ? r.below(256) : r.next(), e = r.below(3);
            a.add(m), a.add(e);
            sknt_rb_quorum_reset(&q, m, e);
        } else if (k < 940) {
            op = "qnote";
            const uint32_t e = r.chance(85) ? q.epoch : r.below(3);
            const bool null_values = r.chance(10);
            uint32_t v[4];
            // With 7 chosen 70 percent of the time, and for the local values below as well, seats
            // often agree on a word. Purely random values would nearly always dissent.
            for (uint32_t& x : v)
                x = r.chance(70) ? 7 : r.below(4);
            const int ready = int(r.below(2));
            a.add(seat), a.add(e), a.add(null_values), a.add(v[0]), a.add(v[1]), a.add(v[2]), a.add(v[3]), a.add(ready);
            ans.add(sknt_rb_quorum_note(&q, seat, e, null_values ? nullptr : v, ready));
        } else if (k < 980) {
            op = "qview";
            const bool null_local = r.chance(40);
            uint32_t local[4], view[4];
            for (uint32_t& x : local)
                x = r.chance(70) ? 7 : r.below(4);
            // 99 stands in the output if the view does not write a dissenting seat, and cannot be
            // taken for one of the seats drawn here.
            int32_t dissent = 99;
            a.add(null_local), a.add(local[0]), a.add(local[1]), a.add(local[2]), a.add(local[3]);
            ans.add(sknt_rb_quorum_view(&q, null_local ? nullptr : local, view, &dissent));
            ans.add(view[0]), ans.add(view[1]), ans.add(view[2]), ans.add(view[3]), ans.add(dissent);
            ans.add(sknt_rb_quorum_complete(&q)), ans.add(sknt_rb_quorum_all_ready(&q));
            ans.add(sknt_rb_quorum_missing(&q)), ans.add(sknt_rb_quorum_not_ready(&q));
        } else {
            op = "sole";
            // Half of the masks have exactly one bit, from bit 0 to bit 9; the others are any
            // value from 0 to 511, with no bits, one or several.
            const uint32_t m = r.chance(50) ? 1u << r.below(10) : r.below(512);
            a.add(m);
            ans.add(sknt_rb_quorum_sole_seat(m));
        }
        ans.add(s_host.calls);
        // The object's main fields follow every operation, including the pure queries, so a query
        // that changes state shows up too.
        ans.add(rb->phase), ans.add(rb->sealed), ans.add(rb->seal_base), ans.add(rb->seal_span);
        ans.add(rb->target_tick), ans.add(rb->resolved_through), ans.add(rb->corr_flags);
        emit(out, op, a, ans);
        ok = ok && s_trace.ok;
    }
    if (rb)
        dump_rb(out, rb);
    dump_quorum(out, q);
    sknt_rb_destroy(rb);
    return ok;
}

// ---- snapshot ring ----

namespace {

// Carries values between the stream's loop and the save callback, which sees nothing but its user
// pointer: the Rng to draw from, the next free id, and the id of the buffer handed over.
struct RingIo {
    Rng* r;
    uint32_t next_id;
    uint32_t last_handed; // id of the buffer save handed over, 0 when none
    uint32_t last_fail;   // how the last save failed: 0 none, 1 refused, 2 no buffer, 3 size 0
};

// A buffer of the ring stream: its id in the first four bytes.
void* make_buffer(uint32_t id, size_t size)
{
    // At least four bytes, so the id fits even when the size told to the ring is 0. The buffer
    // comes from malloc because a refused one is released with free.
    auto* b = static_cast<uint8_t*>(std::malloc(size < 4 ? 4 : size));
    std::memcpy(b, &id, 4);
    return b;
}

uint32_t id_of(const void* b)
{
    uint32_t id;
    std::memcpy(&id, b, 4);
    return id;
}

} // namespace

bool rb_stream_ring(FILE* out, uint64_t seed, uint32_t depth, uint32_t base, int ops)
{
    Rng r(seed);
    RbeSnapRing* ring = rbe_snap_ring_create(depth);
    if (!ring)
        return false;
    std::fprintf(out, "ring %u %u\n", depth, base);
    std::map<uint32_t, const void*> stored; // what the ring must hand back, by pointer
    bool ok = true;
    uint32_t now = base, next_id = 1;
    RingIo io_state {&r, 0, 0, 0};
    RbeSnapIo io {};
    io.user = &io_state;
    io.save = [](void* user, uint32_t, void** data, size_t* size) {
        auto* s = static_cast<RingIo*>(user);
        const uint32_t how = s->r->below(10); // 0 refused, 1 no buffer, 2 size 0, else a buffer
        s->last_handed = 0;
        if (how == 0)
            return 0;
        // Here the callback claims success but hands over no buffer, and with how 2 a buffer of
        // size 0. last_handed stays 0 in both cases, so the line shows that nothing usable was
        // offered.
        if (how == 1) {
            *data = nullptr;
            *size = 16;
            return 1;
        }
        const uint32_t id = s->next_id++;
        *data = make_buffer(id, 32);
        *size = how == 2 ? 0 : 16 + id % 7;
        if (how != 2)
            s->last_handed = id;
        return 1;
    };
    io.load = [](void*, uint32_t tick, const void* data, size_t size) {
        // Mixes buffer id, tick and size, so a wrong one of them changes the answer. The mask
        // keeps it from being negative and the | 1 from being 0: id 10, tick 100 and size 19 give
        // 125.
        return int((id_of(data) ^ tick ^ uint32_t(size)) & 0x7FFFFFFF) | 1;
    };
    // A new tick in a full ring takes the place of the smallest one (the map's first).
    const auto note_stored = [&](uint32_t t, const void* b) {
        // Storing a tick that is already there replaces it and evicts nothing, even in a full
        // ring. The map has to follow the ring in this exactly, or a later peek would be reported
        // as an error.
        if (!stored.count(t) && stored.size() == ring->depth)
            stored.erase(stored.begin());
        stored[t] = b;
    };
    // For depth 8 this is 20, so ticks fall up to 10 on either side of now: some are stored, some
    // already evicted, some not yet seen.
    const uint32_t spread = ring->depth * 2 + 4;
    for (int i = 0; i < ops; i++) {
        if (r.chance(50))
            now++;
        Line a, ans;
        const char* op;
        const uint32_t k = r.below(100);
        // One tick in twenty is either 5 or 0xFFFFFFF0, whatever the base, so the ring also holds
        // entries very far from now. Fixed values come up again, which makes later hits on them
        // possible.
        const uint32_t t = r.chance(5) ? (r.chance(50) ? 5u : 0xFFFFFFF0u) : near(r, now, spread);
        if (k < 45) {
            op = "store";
            const uint32_t size = r.chance(5) ? 0 : 8 + r.below(64);
            // The id is used up even when a null buffer is passed, which is written as 0. Ids
            // start at 1, so 0 in a line always means no buffer.
            const uint32_t id = next_id++;
            void* b = r.chance(3) ? nullptr : make_buffer(id, size);
            a.add(t), a.add(b ? id : 0), a.add(size);
            const int got = rbe_snap_ring_store(ring, t, b, size);
            ans.add(got);
            if (got) {
                // From a successful store on the buffer belongs to the ring. The map keeps its
                // address just for comparison and does not read through it.
                note_stored(t, b);
            } else {
                std::free(b); // refused: still the caller's
            }
        } else if (k < 52) {
            op = "save";
            // The counter is lent to the callback and taken back afterwards, so that buffers from
            // "save" and "store" never share an id.
            io_state.next_id = next_id;
            const int got = rbe_snap_ring_save(ring, t, &io);
            next_id = io_state.next_id;
            a.add(t), a.add(io_state.last_handed);
            ans.add(got);
            if (got)
                note_stored(t, rbe_snap_ring_peek(ring, t, nullptr));
        } else if (k < 65) {
            op = "peek";
            // A start value of 99 makes it visible in the answer whether a peek that finds nothing
            // writes the size.
            size_t size = 99;
            const void* b = rbe_snap_ring_peek(ring, t, &size);
            a.add(t);
            ans.add(b ? id_of(b) : 0), ans.add(int64_t(size)), ans.add(rbe_snap_ring_has(ring, t));
            const auto it = stored.find(t);
            // Fails when only one side knows the tick, or when both do but the addresses differ.
            // The stream goes on after a failure, so the remaining lines can still be read.
            if ((it == stored.end()) != (b == nullptr) || (b && it->second != b)) {
                std::fprintf(stderr, "rb stream: peek of %u did not hand out the stored buffer\n", t);
                ok = false;
            }
        } else if (k < 70) {
            op = "load";
            a.add(t);
            ans.add(rbe_snap_ring_load(ring, t, &io));
        } else if (k < 85) {
            op = "drop";
            a.add(t);
            ans.add(rbe_snap_ring_drop_tick(ring, t));
            stored.erase(t);
        } else if (k < 89) {
            op = "after";
            const uint32_t after = near(r, now, spread / 2);
            a.add(after);
            ans.add(rbe_snap_ring_drop_after(ring, after));
            for (auto it = stored.begin(); it != stored.end();)
                it = it->first > after ? stored.erase(it) : std::next(it);
        } else if (k < 90) {
            op = "clear";
            rbe_snap_ring_clear(ring);
            stored.clear();
        } else {
            op = "ends";
            ans.add(rbe_snap_ring_oldest_tick(ring)), ans.add(rbe_snap_ring_newest_tick(ring));
        }
        ans.add(rbe_snap_ring_count(ring)), ans.add(ring->cursor), ans.add(rbe_snap_ring_depth(ring));
        emit(out, op, a, ans);
    }
    // Must come before the destroy, since the ids are read out of the stored buffers. Empty slots
    // are printed as well, with 0 for the id.
    for (uint32_t i = 0; i < ring->depth; i++) {
        const RbeSnapSlot& s = ring->slots[i];
        std::fprintf(out, "state slot %u %u %u %u %llu\n", i, s.used, s.tick, s.data ? id_of(s.data) : 0,
                     (unsigned long long)s.size);
    }
    rbe_snap_ring_destroy(ring);
    return ok;
}
