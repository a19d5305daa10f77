// The rollback episode object's edge cases: configuration clamps and refusals, sealing at the
// capacity, predicted remote rows, extension and its phase step, re-signing, the peer-row merge,
// the light-tip rule, the suggested target, the event queue, the quorum and null objects.
#include "netplay/lib/sknt_rollback.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

// The host: rows it answers, by (seat, tick); a missing key answers "not filled".
struct Host {
    // Setting the same seat and tick again replaces the row, which is how a test turns a predicted
    // input into the real one.
    std::map<std::pair<uint32_t, uint32_t>, SkntInputFrame> rows;
    // Counts the questions asked, also those without an answer. Tests set it to 0 before a step to
    // see which rows that step fetched.
    int calls = 0;
    // Without the last two arguments the row is a real, present input.
    void set(uint32_t seat, uint32_t tick, uint16_t buttons, uint8_t predicted = 0, uint8_t present = 1)
    {
        SkntInputFrame f {};
        f.tick = tick;
        f.buttons = buttons;
        f.predicted = predicted;
        f.present = present;
        rows[{seat, tick}] = f;
    }
};

// The user pointer is the Host given in callbacks. On a missing row it returns 0 and leaves *out
// as it was.
int host_row(void* user, uint32_t seat, uint32_t tick, SkntInputFrame* out)
{
    auto* h = static_cast<Host*>(user);
    h->calls++;
    const auto it = h->rows.find({seat, tick});
    if (it == h->rows.end())
        return 0;
    *out = it->second;
    return 1;
}
// The load and advance callbacks do no work; they exist because creation refuses a set in which
// either is null.
int host_load(void*, uint32_t) { return 0; }
int host_advance(void*) { return 0; }

SkntRollbackCallbacks callbacks(Host* h)
{
    SkntRollbackCallbacks cb {};
    // The object keeps calling back through this pointer, so the Host must outlive it. The tests
    // declare the Host first, and it is therefore destroyed last.
    cb.user = h;
    cb.load_state = host_load;
    cb.advance_sim = host_advance;
    cb.get_input_row = host_row;
    return cb;
}

// Lets unique_ptr release the object through the library's own call. A refused creation gives a
// null pointer, for which unique_ptr does not run the deleter.
struct RbDeleter {
    void operator()(SkntRollback* rb) const { sknt_rb_destroy(rb); }
};
using RbPtr = std::unique_ptr<SkntRollback, RbDeleter>;

// In the order of the values, the first is the local seat, the third the seal capacity, the fourth
// the number of seats, and the fifth to seventh the tip runway, seal slack and light-tip depth.
// The default is local seat 0 of 2 with the default capacity.
RbPtr make(Host* h, SkntRollbackConfig c = {0, 2, 0, 2, 0, 0, 0, 0})
{
    const SkntRollbackCallbacks cb = callbacks(h);
    // Both structs are gone when this returns, so the object cannot go on using these two
    // addresses.
    return RbPtr(sknt_rb_create(&c, &cb));
}

void begin(SkntRollback* rb, uint32_t epoch, uint32_t load, uint32_t target, uint8_t from_peer = 0)
{
    // load is given for two fields in a row, so in these tests they are never different.
    const SkntEpisodeBegin b {epoch, load, load, target, 1, 1, from_peer, 0};
    sknt_rb_begin_episode(rb, &b);
}

TEST(Rollback, ConfigurationClamps)
{
    Host h;
    // Zero picks a default (capacity 64, 2 seats, depth 16) and values that are too large are cut:
    // 65 to 64, 9 seats to 8, runway 40 to 32, depth 33 to 32. A slack of 0 becomes 2 only when
    // there is a runway; 0xFFFFFFFF asks for none even with a runway of 7.
    const struct {
        SkntRollbackConfig in;
        uint32_t capacity, seats, runway, slack, depth;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 64, 2, 0, 0, 16},
        {{0, 0, 65, 9, 40, 0, 33, 0}, 64, 8, 32, 2, 32},
        {{0, 0, 1, 1, 0, 0xFFFFFFFFu, 1, 0}, 1, 1, 0, 0, 1},
        {{0, 0, 64, 8, 5, 9, 32, 0}, 64, 8, 5, 8, 32},
        {{0, 0, 10, 3, 7, 0xFFFFFFFFu, 0, 0}, 10, 3, 7, 0, 16},
    };
    for (const auto& c : cases) {
        RbPtr rb = make(&h, c.in);
        ASSERT_TRUE(rb);
        EXPECT_EQ(rb->config.seal_capacity, c.capacity);
        EXPECT_EQ(rb->config.seats, c.seats);
        EXPECT_EQ(sknt_rb_get_tip_runway(rb.get()), c.runway);
        EXPECT_EQ(sknt_rb_get_tip_seal_slack(rb.get()), c.slack);
        EXPECT_EQ(sknt_rb_get_light_tip_max_depth(rb.get()), c.depth);
        EXPECT_EQ(sknt_rb_get_corrected_slot(rb.get()), -1);
        EXPECT_EQ(sknt_rb_get_phase(rb.get()), 0u);
    }
}

TEST(Rollback, CreationRefusals)
{
    Host h;
    // The seats are 0 and 1, so a local seat equal to the count is the one value past them that is
    // allowed; 3 of 2 is refused.
    RbPtr observer = make(&h, {2, 0, 0, 2, 0, 0, 0, 0});
    ASSERT_TRUE(observer) << "local seat 2 of 2 is an observer";
    EXPECT_TRUE(sknt_rb_is_observer(observer.get()));
    EXPECT_FALSE(make(&h, {3, 0, 0, 2, 0, 0, 0, 0}));
    const SkntRollbackConfig c {};
    SkntRollbackCallbacks cb = callbacks(&h);
    EXPECT_EQ(sknt_rb_create(nullptr, &cb), nullptr);
    EXPECT_EQ(sknt_rb_create(&c, nullptr), nullptr);
    for (int slot : {2, 3, 6}) {
        // Starts from the full set in each pass, so exactly one callback is missing and must be
        // the cause of the refusal.
        cb = callbacks(&h);
        if (slot == 2)
            cb.load_state = nullptr;
        if (slot == 3)
            cb.advance_sim = nullptr;
        if (slot == 6)
            cb.get_input_row = nullptr;
        EXPECT_EQ(sknt_rb_create(&c, &cb), nullptr) << slot;
    }
}

TEST(Rollback, SealingFillsTheSpanUpToTheCapacity)
{
    Host h;
    RbPtr rb = make(&h);
    // 65 ticks, one more than the default capacity of 64, for both seats.
    for (uint32_t t = 100; t <= 164; t++) {
        h.set(0, t, uint16_t(t));
        h.set(1, t, uint16_t(t + 1000), t == 120); // tick 120 of seat 1 only predicted
    }
    begin(rb.get(), 9, 100, 164);
    sknt_rb_seal_inputs(rb.get(), 100, 164);
    // Both ends count, so 100 to 164 is 65 ticks. A span that is too long is refused as a whole
    // and not cut to fit.
    EXPECT_FALSE(sknt_rb_inputs_sealed(rb.get())) << "65 ticks";
    h.calls = 0;
    sknt_rb_seal_inputs(rb.get(), 100, 163);
    ASSERT_TRUE(sknt_rb_inputs_sealed(rb.get()));
    // One question for each seat and tick, the local seat included.
    EXPECT_EQ(h.calls, 64 * 2);
    EXPECT_EQ(sknt_rb_get_seal_span(rb.get()), 64u);
    EXPECT_EQ(sknt_rb_get_seal_base_tick(rb.get()), 100u);
    // The episode began with target 164; sealing up to 163 moves the target to the end of the
    // sealed span.
    EXPECT_EQ(sknt_rb_get_target_tick(rb.get()), 163u);
    EXPECT_TRUE(sknt_rb_tick_in_sealed_span(rb.get(), 163));
    EXPECT_FALSE(sknt_rb_tick_in_sealed_span(rb.get(), 164));
    EXPECT_FALSE(sknt_rb_tick_in_sealed_span(rb.get(), 99));

    SkntInputFrame f {};
    EXPECT_EQ(sknt_rb_get_sealed_frame(rb.get(), 0, 110, &f), 1);
    EXPECT_EQ(f.buttons, 110);
    EXPECT_EQ(rb->authority[0], 0u) << "the local seat never gets authority while sealing";
    EXPECT_TRUE(sknt_rb_seat_row_authoritative(rb.get(), 0, 110)) << "the local row counts when present";

    // The predicted remote row: an all-zero row with its tick, not authoritative.
    EXPECT_EQ(sknt_rb_get_sealed_frame(rb.get(), 1, 120, &f), 0);
    EXPECT_EQ(f.tick, 120u);
    EXPECT_EQ(f.buttons | f.predicted | f.present, 0);
    EXPECT_FALSE(sknt_rb_seat_row_authoritative(rb.get(), 1, 120));
    EXPECT_TRUE(sknt_rb_seat_row_authoritative(rb.get(), 1, 121));
    EXPECT_FALSE(sknt_rb_peer_seal_rows_complete(rb.get(), 1));
    // A bit for each seat but the local one: with seats 0 and 1 and local seat 0, only bit 1 is
    // left.
    EXPECT_EQ(sknt_rb_expected_peer_mask(rb.get()), 0x2u);
    EXPECT_FALSE(sknt_rb_all_peer_seal_rows_complete(rb.get()));

    // Out of range: seat 8, ticks outside the span.
    EXPECT_EQ(sknt_rb_get_sealed_frame(rb.get(), 8, 110, &f), 0);
    EXPECT_FALSE(sknt_rb_seat_row_authoritative(rb.get(), 8, 110));
    EXPECT_FALSE(sknt_rb_peer_seal_rows_complete(rb.get(), 8));

    // Re-signing seat 1 once its real input is in completes its rows.
    h.set(1, 120, 0xAAAA);
    // The range starts at 90, before the span, and is cut to the ticks from 100 on. The host is
    // asked again, which is how the new row of tick 120 gets in.
    EXPECT_TRUE(sknt_rb_resign_slot_range(rb.get(), 1, 90, 121));
    EXPECT_EQ(sknt_rb_get_sealed_frame(rb.get(), 1, 120, &f), 1);
    EXPECT_EQ(f.buttons, 0xAAAA);
    EXPECT_TRUE(sknt_rb_peer_seal_rows_complete(rb.get(), 1));
    EXPECT_TRUE(sknt_rb_all_peer_seal_rows_complete(rb.get()));
    // A range whose end lies before its start is refused, while one that merely misses the span,
    // as below, succeeds without asking the host.
    EXPECT_FALSE(sknt_rb_resign_slot_range(rb.get(), 1, 121, 120));
    EXPECT_FALSE(sknt_rb_resign_slot_range(rb.get(), 8, 100, 120));
    h.calls = 0;
    EXPECT_TRUE(sknt_rb_resign_slot_range(rb.get(), 1, 200, 300)) << "nothing of the span";
    EXPECT_EQ(h.calls, 0);
}

TEST(Rollback, ExtensionFillsOnlyTheNewRowsAndStepsBackToReplay)
{
    Host h;
    RbPtr rb = make(&h, {0, 0, 16, 2, 0, 0, 0, 0});
    // Only seat 1 has rows. The host has no answer for seat 0, and neither sealing nor extending
    // is refused for that.
    for (uint32_t t = 10; t <= 30; t++)
        h.set(1, t, uint16_t(t));
    begin(rb.get(), 3, 10, 14);
    EXPECT_FALSE(sknt_rb_extend_target(rb.get(), 16)) << "not sealed";
    sknt_rb_seal_inputs(rb.get(), 10, 14);
    sknt_rb_set_phase(rb.get(), SKNT_RB_PHASE_VERIFY);
    h.calls = 0;
    // Nothing is fetched for a target that is already reached, but the phase still goes from
    // VERIFY back to REPLAY.
    EXPECT_TRUE(sknt_rb_extend_target(rb.get(), 14)) << "the current target";
    EXPECT_EQ(h.calls, 0);
    EXPECT_EQ(sknt_rb_get_phase(rb.get()), uint32_t(SKNT_RB_PHASE_REPLAY));
    sknt_rb_set_phase(rb.get(), SKNT_RB_PHASE_VERIFY);
    ASSERT_TRUE(sknt_rb_can_extend_target(rb.get(), 17));
    EXPECT_TRUE(sknt_rb_extend_target(rb.get(), 17));
    EXPECT_EQ(h.calls, 3 * 2) << "ticks 15..17 of both seats";
    // The span now runs from 10 to 17, both included.
    EXPECT_EQ(sknt_rb_get_seal_span(rb.get()), 8u);
    EXPECT_EQ(sknt_rb_get_target_tick(rb.get()), 17u);
    EXPECT_EQ(sknt_rb_get_phase(rb.get()), uint32_t(SKNT_RB_PHASE_REPLAY));
    EXPECT_FALSE(sknt_rb_can_extend_target(rb.get(), 26)) << "17 ticks of a capacity of 16";
    EXPECT_FALSE(sknt_rb_extend_target(rb.get(), 26));
    // 10 to 25 is 16 ticks, exactly the capacity.
    EXPECT_TRUE(sknt_rb_extend_target(rb.get(), 25));
    for (uint32_t phase : {SKNT_RB_PHASE_COMMITTED, SKNT_RB_PHASE_ABORTED, SKNT_RB_PHASE_IDLE}) {
        // Written straight into the object, so that nothing but the phase changes between the
        // passes. Target 25 is the current one and was accepted before, so the refusals come from
        // the phase.
        rb->phase = phase;
        EXPECT_FALSE(sknt_rb_can_extend_target(rb.get(), 25)) << phase;
        EXPECT_FALSE(sknt_rb_extend_target(rb.get(), 25)) << phase;
    }
}

TEST(Rollback, PeerRowsMergeIntoTheEpisodeTheyBelongTo)
{
    Host h;
    RbPtr rb = make(&h, {0, 0, 0, 3, 0, 0, 0, 0});
    h.set(1, 51, 0x1111); // seat 1's real row of tick 51 is already here
    begin(rb.get(), 7, 50, 53);
    sknt_rb_seal_inputs(rb.get(), 50, 53);
    SkntInputFrame rows[6] = {};
    for (uint32_t k = 0; k < 6; k++) {
        rows[k].tick = 999; // the merge writes each row's own tick
        rows[k].buttons = uint16_t(0x2000 + k);
        rows[k].present = 1;
    }
    rows[1].predicted = 1; // tick 51: predicted, must not replace the real local row
    rows[2].present = 0;   // tick 52: nothing
    const auto apply = [&](uint32_t epoch, uint32_t base, uint32_t target, uint32_t seat, uint32_t first,
                           const SkntInputFrame* r, uint32_t n) {
        return sknt_rb_apply_peer_seal_rows(rb.get(), epoch, base, target, seat, first, r, n);
    };
    // Each of the five calls has one argument wrong, so every check is tried alone. They come
    // before the valid merge, while the authority mask still has just one bit to compare.
    EXPECT_FALSE(apply(6, 50, 53, 1, 0, rows, 4)) << "another epoch";
    EXPECT_FALSE(apply(7, 51, 53, 1, 0, rows, 4)) << "another base";
    EXPECT_FALSE(apply(7, 50, 52, 1, 0, rows, 4)) << "a target before ours";
    EXPECT_FALSE(apply(7, 50, 53, 8, 0, rows, 4)) << "seat 8";
    EXPECT_FALSE(apply(7, 50, 53, 1, 0, nullptr, 4));
    // Bit k stands for tick 50 + k, so 0x2 is tick 51, the one row the host had at sealing.
    EXPECT_EQ(rb->authority[1], 0x2u) << "the refusals changed nothing";

    // The peer's target 55 is past our 53. The span has to grow from 4 to 6 ticks first, or the
    // rows of 54 and 55 would have no place.
    EXPECT_TRUE(apply(7, 50, 55, 1, 0, rows, 6)) << "a later target extends the span first";
    EXPECT_EQ(sknt_rb_get_seal_span(rb.get()), 6u);
    SkntInputFrame f {};
    sknt_rb_get_sealed_frame(rb.get(), 1, 50, &f);
    EXPECT_EQ(f.buttons, 0x2000);
    EXPECT_EQ(f.tick, 50u);
    sknt_rb_get_sealed_frame(rb.get(), 1, 51, &f);
    EXPECT_EQ(f.buttons, 0x1111) << "the real local row stays";
    EXPECT_EQ(f.tick, 51u);
    // 0x3B is binary 111011: the bits of ticks 50, 51, 53, 54 and 55.
    EXPECT_EQ(rb->authority[1], 0x3Bu) << "every present row's bit, also 51's; not 52's";
    EXPECT_FALSE(sknt_rb_peer_seal_rows_complete(rb.get(), 1));
    rows[0].present = 1;
    // The fifth argument is the index in the span, so rows[0] is stored as tick 52, the one still
    // missing, and the seat is complete.
    EXPECT_TRUE(apply(7, 50, 55, 1, 2, rows, 1)); // index 2 from rows[0]
    EXPECT_TRUE(sknt_rb_peer_seal_rows_complete(rb.get(), 1));
    EXPECT_TRUE(apply(7, 50, 55, 2, 5, rows, 6)) << "rows past the span are ignored";
    // Six rows are offered from index 5, but the span ends there, so only the first is stored, as
    // bit 5.
    EXPECT_EQ(rb->authority[2], 0x20u);

    SkntInputFrame out[64];
    uint32_t n = 99;
    // Ten rows are asked for from index 4 of a span of 6, which leaves two, ticks 54 and 55. The
    // count is set to 99 before, so it must have been written.
    EXPECT_EQ(sknt_rb_export_seal_rows_chunk(rb.get(), 1, 4, 10, out, &n), 1);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(out[0].tick, 54u);
    EXPECT_EQ(sknt_rb_export_seal_rows_chunk(rb.get(), 1, 6, 10, out, &n), 1);
    EXPECT_EQ(n, 0u);
    // The sum of start and count would wrap around 32 bits here; the answer must still be an empty
    // chunk and not rows from the wrong place.
    EXPECT_EQ(sknt_rb_export_seal_rows_chunk(rb.get(), 1, 0xFFFFFFFFu, 0xFFFFFFFFu, out, &n), 1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(sknt_rb_export_seal_rows_chunk(rb.get(), 8, 0, 10, out, &n), 0);
    EXPECT_EQ(sknt_rb_export_seal_rows_chunk(rb.get(), 1, 0, 10, out, nullptr), 0);
}

TEST(Rollback, LightTipRuleAndSuggestedTarget)
{
    // With resolved tick 0, 2 ticks from load to target are light and 3 are not. With a resolved
    // tick up to the load tick the limit is the given depth: 100 to 116 passes at 16, 117 does
    // not. A resolved tick after the load, 101 against 100, or a target before it is not light.
    const struct {
        uint32_t load, target, resolved, depth;
        int light;
    } cases[] = {
        {100, 102, 0, 16, 1},  {100, 103, 0, 16, 0}, {100, 110, 95, 16, 1}, {100, 110, 101, 16, 0},
        {100, 117, 95, 16, 0}, {100, 99, 0, 16, 0},  {100, 116, 100, 16, 1}, {100, 130, 95, 32, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sknt_rb_is_light_tip_candidate_ex(c.load, c.target, c.resolved, c.depth), c.light)
            << c.load << " " << c.target << " " << c.resolved << " " << c.depth;
    // The short form uses a depth of 16, so 116 passes and 117 does not.
    EXPECT_TRUE(sknt_rb_is_light_tip_candidate(100, 116, 100));
    EXPECT_FALSE(sknt_rb_is_light_tip_candidate(100, 117, 100));

    Host h;
    RbPtr rb = make(&h, {0, 0, 0, 2, 4, 0, 0, 0}); // a runway gives the slack 2
    // The later of the two ticks with the slack added: 20 + 2 = 22. Where the sum would wrap, as
    // from 0xFFFFFFFE, the tick is returned without slack; 0xFFFFFFFD still reaches the maximum
    // exactly.
    EXPECT_EQ(sknt_rb_suggest_target(rb.get(), 10, 20), 22u);
    EXPECT_EQ(sknt_rb_suggest_target(rb.get(), 0xFFFFFFFFu, 5), 0xFFFFFFFFu);
    EXPECT_EQ(sknt_rb_suggest_target(rb.get(), 0xFFFFFFFDu, 5), 0xFFFFFFFFu);
    EXPECT_EQ(sknt_rb_suggest_target(rb.get(), 0xFFFFFFFEu, 5), 0xFFFFFFFEu);
    EXPECT_EQ(sknt_rb_suggest_target(nullptr, 7, 5), 7u);

    // Beginning: the rule adds the light-tip bit unless a peer began the episode.
    sknt_rb_set_peer_convergence(rb.get(), 95);
    begin(rb.get(), 1, 100, 110);
    EXPECT_TRUE(sknt_rb_recommend_light_tip(rb.get()));
    begin(rb.get(), 1, 100, 110, 1);
    EXPECT_FALSE(sknt_rb_recommend_light_tip(rb.get()));
    EXPECT_TRUE(sknt_rb_is_from_peer_notify(rb.get()));
}

TEST(Rollback, ResolvedThroughOnlyGrowsButByDemotion)
{
    Host h;
    RbPtr rb = make(&h);
    for (uint32_t t = 20; t <= 25; t++)
        h.set(1, t, 1);
    begin(rb.get(), 1, 20, 25);
    sknt_rb_set_phase(rb.get(), SKNT_RB_PHASE_VERIFY);
    EXPECT_FALSE(sknt_rb_enter_tip_hold(rb.get())) << "no sealed inputs";
    sknt_rb_seal_inputs(rb.get(), 20, 25);
    sknt_rb_set_phase(rb.get(), SKNT_RB_PHASE_REPLAY);
    EXPECT_FALSE(sknt_rb_enter_tip_hold(rb.get())) << "only from Verify";
    // A tip hold was just refused in REPLAY and is accepted after this call, so it is what opens
    // the way to the hold.
    sknt_rb_on_post_diverge(rb.get());
    EXPECT_TRUE(sknt_rb_enter_tip_hold(rb.get()));
    EXPECT_TRUE(sknt_rb_is_tip_holding(rb.get()));
    // Entering the hold marks the episode's target, 25, as resolved. The lower convergence tick 24
    // that follows must not pull it back.
    EXPECT_EQ(sknt_rb_resolved_through(rb.get()), 25u);
    sknt_rb_set_peer_convergence(rb.get(), 24);
    EXPECT_EQ(sknt_rb_resolved_through(rb.get()), 25u);
    // Demotion only lowers: 30 is above the current 25 and has no effect, 12 has.
    sknt_rb_demote_resolved_through(rb.get(), 30);
    EXPECT_EQ(sknt_rb_resolved_through(rb.get()), 25u);
    sknt_rb_demote_resolved_through(rb.get(), 12);
    EXPECT_EQ(sknt_rb_resolved_through(rb.get()), 12u);
    sknt_rb_set_phase(rb.get(), SKNT_RB_PHASE_ABORTED);
    // Aborting brings the value from the demoted 12 back up to 25.
    EXPECT_EQ(sknt_rb_resolved_through(rb.get()), 25u);
    sknt_rb_session_reset(rb.get());
    EXPECT_EQ(sknt_rb_resolved_through(rb.get()), 25u) << "a reset keeps it";
    EXPECT_EQ(sknt_rb_get_phase(rb.get()), 0u);
    EXPECT_FALSE(sknt_rb_inputs_sealed(rb.get()));
    EXPECT_EQ(sknt_rb_get_corrected_slot(rb.get()), -1);
}

TEST(Rollback, TheEighthEventIsDropped)
{
    Host h;
    RbPtr rb = make(&h);
    SkntRollbackEvent ev {};
    // Eight events go in and seven come out in the same order. The newest is the one lost; those
    // already waiting are not overwritten. Byte 27 is compared too, to show that more than the
    // start of the event is copied.
    for (uint8_t i = 1; i <= 8; i++) {
        ev.bytes[0] = i;
        ev.bytes[27] = uint8_t(i * 3);
        sknt_rb_enqueue_event(rb.get(), &ev);
    }
    for (uint8_t i = 1; i <= 7; i++) {
        SkntRollbackEvent out {};
        ASSERT_EQ(sknt_rb_drain_next_event(rb.get(), &out), 1);
        EXPECT_EQ(out.bytes[0], i);
        EXPECT_EQ(out.bytes[27], uint8_t(i * 3));
    }
    EXPECT_FALSE(sknt_rb_has_pending_events(rb.get()));
    EXPECT_EQ(sknt_rb_drain_next_event(rb.get(), &ev), 0);
}

TEST(RollbackQuorum, NotesMasksAndTheView)
{
    // Bit 3 alone gives seat 3. Two bits, none, or a bit beyond the eight seats give -1.
    EXPECT_EQ(sknt_rb_quorum_sole_seat(0x08), 3);
    EXPECT_EQ(sknt_rb_quorum_sole_seat(0x0C), -1);
    EXPECT_EQ(sknt_rb_quorum_sole_seat(0), -1);
    EXPECT_EQ(sknt_rb_quorum_sole_seat(0x100), -1);

    SkntRollbackQuorum q;
    // 0x100 would be seat 8 and is dropped from the mask, which leaves 0x0B. The last argument, 4,
    // is the epoch that notes must carry to count.
    sknt_rb_quorum_reset(&q, 0x10B, 4); // seats 0, 1 and 3
    EXPECT_EQ(q.seat_mask, 0x0Bu);
    const uint32_t a[4] = {1, 2, 3, 4}, b[4] = {1, 9, 3, 8};
    EXPECT_FALSE(sknt_rb_quorum_note(&q, 1, 5, a, 1)) << "another epoch";
    EXPECT_FALSE(sknt_rb_quorum_note(&q, 2, 4, a, 1)) << "outside the mask";
    EXPECT_FALSE(sknt_rb_quorum_note(&q, 8, 4, a, 1));
    EXPECT_EQ(q.answered | q.ready, 0u);
    EXPECT_EQ(sknt_rb_quorum_missing(&q), 0x0Bu);

    uint32_t view[4];
    // Starts at a value that is not an answer, so the -1 below must have been written by the call.
    int32_t dissent = 5;
    EXPECT_FALSE(sknt_rb_quorum_view(&q, nullptr, view, &dissent));
    EXPECT_EQ(dissent, -1);
    EXPECT_EQ(view[0] | view[1] | view[2] | view[3], 0u);

    EXPECT_TRUE(sknt_rb_quorum_note(&q, 1, 4, a, 1));
    EXPECT_TRUE(sknt_rb_quorum_note(&q, 3, 4, b, 0));
    EXPECT_FALSE(sknt_rb_quorum_complete(&q));
    // Null values are accepted and stored as four zeros, which is what makes seat 0 differ from
    // the others below.
    EXPECT_TRUE(sknt_rb_quorum_note(&q, 0, 4, nullptr, 0)); // zeros
    EXPECT_TRUE(sknt_rb_quorum_complete(&q));
    EXPECT_FALSE(sknt_rb_quorum_all_ready(&q));
    // Seats 0 and 3 answered without being ready. Seat 2 is outside the mask and is not reported.
    EXPECT_EQ(sknt_rb_quorum_not_ready(&q), 0x09u);
    EXPECT_TRUE(sknt_rb_quorum_note(&q, 1, 4, a, 0));
    EXPECT_EQ(sknt_rb_quorum_not_ready(&q), 0x09u) << "a ready bit stays";

    // Reference seat 0 (all zeros): seat 1 dissents first, on value 0.
    EXPECT_FALSE(sknt_rb_quorum_view(&q, nullptr, view, &dissent));
    EXPECT_EQ(dissent, 1);
    EXPECT_EQ(view[0], 0u);
    // Against local values: the highest answered seat that differs from each local value.
    const uint32_t local[4] = {1, 2, 3, 4};
    EXPECT_FALSE(sknt_rb_quorum_view(&q, local, view, nullptr));
    EXPECT_EQ(view[0], 0u); // seat 0 differs from 1
    // The local value is 2. Seat 0 has 0 and seat 3 has 9, and both differ, so the higher seat's
    // value is shown.
    EXPECT_EQ(view[1], 9u); // seat 3
    EXPECT_EQ(view[2], 0u);
    EXPECT_EQ(view[3], 8u);
    // A new round with seats 1 and 2 only, both sending the local values. The view then agrees,
    // names no dissenter and holds the common values.
    sknt_rb_quorum_reset(&q, 0x06, 4);
    sknt_rb_quorum_note(&q, 1, 4, a, 1);
    sknt_rb_quorum_note(&q, 2, 4, a, 1);
    EXPECT_TRUE(sknt_rb_quorum_view(&q, local, view, &dissent));
    EXPECT_EQ(dissent, -1);
    EXPECT_EQ(view[3], 4u);
    EXPECT_TRUE(sknt_rb_quorum_all_ready(&q));
}

TEST(RollbackNull, EveryCallTakesANullObject)
{
    SkntInputFrame f {};
    SkntRollbackEvent ev {};
    uint32_t n = 3;
    const SkntContractFrame c {};
    // A null object gives the default depth, 16, and not 0.
    EXPECT_EQ(sknt_rb_get_light_tip_max_depth(nullptr), 16u);
    EXPECT_EQ(sknt_rb_get_corrected_slot(nullptr), -1);
    EXPECT_EQ(sknt_rb_get_phase(nullptr) | sknt_rb_get_epoch_id(nullptr) | sknt_rb_get_target_tick(nullptr)
                  | sknt_rb_resolved_through(nullptr) | sknt_rb_get_seal_span(nullptr),
              0u);
    // Joined with | and not ||, so each call is made even if an earlier one returned something; a
    // single nonzero result makes the whole expression fail.
    EXPECT_EQ(sknt_rb_is_active(nullptr) | sknt_rb_is_observer(nullptr) | sknt_rb_inputs_sealed(nullptr)
                  | sknt_rb_enter_tip_hold(nullptr) | sknt_rb_extend_target(nullptr, 1)
                  | sknt_rb_can_extend_target(nullptr, 1) | sknt_rb_resign_slot_range(nullptr, 0, 0, 1)
                  | sknt_rb_apply_peer_seal_rows(nullptr, 0, 0, 0, 0, 0, &f, 1)
                  | sknt_rb_seat_row_authoritative(nullptr, 0, 0) | sknt_rb_all_peer_seal_rows_complete(nullptr)
                  | sknt_rb_export_seal_rows_chunk(nullptr, 0, 0, 1, &f, &n) | sknt_rb_drain_next_event(nullptr, &ev)
                  | sknt_rb_decide_stick_replace(nullptr, &c, &c, 0) | sknt_rb_quorum_note(nullptr, 0, 0, nullptr, 1)
                  | sknt_rb_quorum_complete(nullptr) | sknt_rb_quorum_view(nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(sknt_rb_get_sealed_frame(nullptr, 0, 0, &f), 0);
    // These calls return nothing that is checked; coming through them without a crash is the test.
    sknt_rb_session_reset(nullptr);
    sknt_rb_begin_episode(nullptr, nullptr);
    sknt_rb_seal_inputs(nullptr, 0, 1);
    sknt_rb_set_phase(nullptr, 3);
    sknt_rb_enqueue_event(nullptr, &ev);
    sknt_rb_quorum_reset(nullptr, 1, 1);
    sknt_rb_destroy(nullptr);
    // The export call above was given &n with a null object and must have left it alone.
    EXPECT_EQ(n, 3u);
}

} // namespace
