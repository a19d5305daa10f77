// The frame-digest window's edge cases: the first tick, digests out of order and a wrong one,
// per-seat reports with a stray seat, priming, healing over a jump past the window (and the
// refusal when a later tick disagrees), the window's overwrite, the last tick and null records.
#include "netplay/lib/sknt_hash_confirm.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Googletest builds a fresh fixture for each test, so no digest or mask crosses from one test to
// the next. SetUp resets the record before the test body runs, so every test starts from the state
// sknt_hc_reset leaves.
class HashConfirm : public ::testing::Test {
protected:
    void SetUp() override { sknt_hc_reset(hc.get()); }
    std::unique_ptr<SkntHashConfirm> hc = std::make_unique<SkntHashConfirm>();
    SkntHashConfirm* w() { return hc.get(); }
};

TEST_F(HashConfirm, TheFirstTickConfirmsOnlyWhenBothSidesAgree)
{
    // A result of 0 is ambiguous: it is returned before anything has confirmed and again once tick
    // 0 has. sknt_hc_confirm_through is what separates the two, going from false to true for tick
    // 0 below while the number stays 0.
    EXPECT_EQ(sknt_hc_resolved_through(w()), 0u);
    EXPECT_FALSE(sknt_hc_confirm_through(w(), 0));
    sknt_hc_note_local(w(), 0, 5);
    EXPECT_FALSE(sknt_hc_confirm_through(w(), 0));
    sknt_hc_note_peer(w(), 0, 5);
    EXPECT_EQ(sknt_hc_resolved_through(w()), 0u);
    EXPECT_TRUE(sknt_hc_confirm_through(w(), 0));
    EXPECT_FALSE(sknt_hc_confirm_through(w(), 1));
}

TEST_F(HashConfirm, PeerDigestsInAnyOrderAndAWrongOneStopTheAdvance)
{
    sknt_hc_note_local(w(), 0, 10);
    sknt_hc_note_peer(w(), 0, 10);
    // The local digests are 11, 12 and 13 for ticks 1 to 3. The peer's digest for 3 comes first
    // and has to wait, because confirmation moves tick by tick: 1 confirms, and 2 still lacks a
    // peer digest.
    for (uint32_t t = 1; t <= 3; t++)
        sknt_hc_note_local(w(), t, 10 + t);
    sknt_hc_note_peer(w(), 3, 13);
    sknt_hc_note_peer(w(), 1, 11);
    EXPECT_EQ(sknt_hc_resolved_through(w()), 1u);
    sknt_hc_note_peer(w(), 2, 99); // wrong
    EXPECT_EQ(sknt_hc_resolved_through(w()), 1u);
    uint32_t t = 0, local = 0, peer = 0;
    ASSERT_EQ(sknt_hc_peek_mismatch(w(), &t, &local, &peer), 1);
    EXPECT_EQ(t, 2u);
    EXPECT_EQ(local, 12u);
    EXPECT_EQ(peer, 99u);
    // Noting the same tick again replaces the 99, which also clears the mismatch. Tick 3 needs no
    // second note, since its matching pair stayed in the window.
    sknt_hc_note_peer(w(), 2, 12); // corrected: 2 and the waiting 3 confirm together
    EXPECT_EQ(sknt_hc_resolved_through(w()), 3u);
    EXPECT_EQ(sknt_hc_peek_mismatch(w(), &t, &local, &peer), 0);
}

TEST_F(HashConfirm, MaskedSeatsMustAllReportAndAgree)
{
    // 0x106 has bits 1, 2 and 8 set. Dropping bit 8 leaves 0x06, so seats 1 and 2 must report.
    sknt_hc_set_peer_mask(w(), 0x106); // only the low 8 bits stay
    EXPECT_EQ(sknt_hc_peer_mask(w()), 0x06u);
    sknt_hc_prime_after(w(), 6);
    EXPECT_EQ(sknt_hc_peer_mask(w()), 0x06u) << "priming keeps the mask";
    sknt_hc_note_local(w(), 7, 70);
    sknt_hc_note_peer_from(w(), 1, 7, 70);
    EXPECT_EQ(sknt_hc_resolved_through(w()), 6u) << "seat 2 has not reported";
    sknt_hc_note_peer_from(w(), 3, 7, 70); // a stray seat changes nothing
    sknt_hc_note_peer_from(w(), 9, 7, 70);
    EXPECT_EQ(sknt_hc_resolved_through(w()), 6u);
    // There is no agreed peer digest until both masked seats have reported. The output pointer may
    // be null when only the answer matters.
    EXPECT_FALSE(sknt_hc_peer_digest(w(), 7, nullptr));
    sknt_hc_note_peer_from(w(), 2, 7, 70);
    EXPECT_EQ(sknt_hc_resolved_through(w()), 7u);

    // Tick 8: seat 2 differs. The entry disagrees and peek names the first masked seat whose
    // digest differs from the local one, in seat order.
    const struct {
        uint32_t local, seat1, seat2, expected_peer;
    } cases[] = {{80, 80, 81, 81}, {80, 82, 80, 82}, {80, 83, 84, 83}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seat1 * 1000 + c.seat2);
        // Priming again after 7 clears what the previous case noted for tick 8, so each row starts
        // with an empty entry and tick 8 next in line.
        sknt_hc_prime_after(w(), 7);
        sknt_hc_note_local(w(), 8, c.local);
        // Seat 2 reports before seat 1 on purpose: the results below must follow seat order and
        // not arrival order.
        sknt_hc_note_peer_from(w(), 2, 8, c.seat2);
        sknt_hc_note_peer_from(w(), 1, 8, c.seat1);
        EXPECT_EQ(sknt_hc_resolved_through(w()), 7u);
        uint32_t peer_digest = 0;
        // A complete set of reports does not mean agreement. In the first row the digest returned
        // is seat 1's 80, equal to the local one, yet tick 8 stays unresolved because seat 2 sent
        // 81; only the peek shows that 81.
        ASSERT_TRUE(sknt_hc_peer_digest(w(), 8, &peer_digest));
        EXPECT_EQ(peer_digest, c.seat1) << "the agreed digest is the lowest seat's";
        uint32_t t, local, peer;
        ASSERT_EQ(sknt_hc_peek_mismatch(w(), &t, &local, &peer), 1);
        EXPECT_EQ(t, 8u);
        EXPECT_EQ(local, c.local);
        EXPECT_EQ(peer, c.expected_peer);
    }
}

TEST_F(HashConfirm, ANewTickInAnEntryForgetsTheOldAgreedDigest)
{
    sknt_hc_set_peer_mask(w(), 0x06);
    sknt_hc_prime_after(w(), 4);
    sknt_hc_note_peer_from(w(), 1, 5, 50);
    sknt_hc_note_peer_from(w(), 2, 5, 50);
    EXPECT_TRUE(sknt_hc_peer_digest(w(), 5, nullptr));
    // Ticks 128 apart share an entry, so 133 evicts 5. Only seat 1 has reported for 133; if seat
    // 2's report for tick 5 were carried over, the new tick would wrongly look complete.
    sknt_hc_note_peer_from(w(), 1, 5 + 128, 51); // the entry's next tick
    EXPECT_FALSE(sknt_hc_peer_digest(w(), 5, nullptr));
    EXPECT_FALSE(sknt_hc_peer_digest(w(), 5 + 128, nullptr));
}

TEST_F(HashConfirm, PrimeAfterCountsEveryTickThroughItConfirmed)
{
    sknt_hc_note_local(w(), 3, 1);
    sknt_hc_prime_after(w(), 100);
    EXPECT_FALSE(sknt_hc_local_digest(w(), 3, nullptr)) << "priming clears the window";
    EXPECT_TRUE(sknt_hc_confirm_through(w(), 100));
    // Tick 0 was not noted in this test, but it lies at or below the primed tick and so counts as
    // confirmed.
    EXPECT_TRUE(sknt_hc_confirm_through(w(), 0));
    sknt_hc_note_local(w(), 101, 7);
    sknt_hc_note_peer(w(), 101, 7);
    EXPECT_EQ(sknt_hc_resolved_through(w()), 101u);
}

TEST_F(HashConfirm, HealingOverAJumpPastTheWindow)
{
    // Tick 200 agrees in both rows, so tick 201 decides. With 201 on both sides the heal moves
    // from 50 to 201; with 999 from the peer it refuses and leaves 50, though 200 alone would have
    // matched.
    const struct {
        uint32_t peer_digest_201;
        int healed;
        uint32_t resolved;
    } cases[] = {{201, 1, 201}, {999, 0, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer_digest_201);
        sknt_hc_prime_after(w(), 50);
        EXPECT_EQ(sknt_hc_heal_stale_gap(w()), 0) << "nothing later is held on both sides";
        for (uint32_t t : {200u, 201u})
            sknt_hc_note_local(w(), t, t);
        sknt_hc_note_peer(w(), 200, 200);
        sknt_hc_note_peer(w(), 201, c.peer_digest_201);
        // Notes alone do not cross the gap: tick 51 holds no digest, so the ordinary advance stays
        // at 50 until the heal is asked for.
        EXPECT_EQ(sknt_hc_resolved_through(w()), 50u);
        EXPECT_EQ(sknt_hc_heal_stale_gap(w()), c.healed);
        EXPECT_EQ(sknt_hc_resolved_through(w()), c.resolved);
    }
    // No heal while the tick after the resolved one is still held on either side.
    sknt_hc_prime_after(w(), 50);
    // One side is enough to block the heal. Tick 300 agrees and falls in a different entry from
    // 51, so the peer's digest for 51 is still held when the heal is tried.
    sknt_hc_note_peer(w(), 51, 1);
    sknt_hc_note_local(w(), 300, 3);
    sknt_hc_note_peer(w(), 300, 3);
    EXPECT_EQ(sknt_hc_heal_stale_gap(w()), 0);
    EXPECT_EQ(sknt_hc_resolved_through(w()), 50u);
    SkntHashConfirm fresh {};
    EXPECT_EQ(sknt_hc_heal_stale_gap(&fresh), 0) << "nothing resolved yet";
}

TEST_F(HashConfirm, LaterTicksOverwriteTheirEntry)
{
    sknt_hc_note_local(w(), 2, 22);
    uint32_t d = 0;
    EXPECT_TRUE(sknt_hc_local_digest(w(), 2, &d));
    EXPECT_EQ(d, 22u);
    // 130 is 2 + 128, the next tick to use the entry of tick 2. Looking up tick 2 must then fail
    // and not return the 33 that belongs to 130.
    sknt_hc_note_local(w(), 130, 33);
    EXPECT_FALSE(sknt_hc_local_digest(w(), 2, &d));
    EXPECT_TRUE(sknt_hc_local_digest(w(), 130, &d));
    EXPECT_EQ(d, 33u);
}

TEST_F(HashConfirm, TheLastTickEndsTheAdvanceAndTheScans)
{
    sknt_hc_prime_after(w(), 0xFFFFFFFDu);
    // Tick 0 is given a matching pair as well, so an advance that wrapped past 0xFFFFFFFF would
    // find it agreeing and carry on from 0.
    for (uint32_t t : {0xFFFFFFFEu, 0xFFFFFFFFu, 0u}) {
        sknt_hc_note_local(w(), t, 1);
        sknt_hc_note_peer(w(), t, 1);
    }
    EXPECT_EQ(sknt_hc_resolved_through(w()), 0xFFFFFFFFu) << "the advance stops at the wrap";
    uint32_t t;
    // The scan for later ticks starts at the end of the 32-bit range here, so it has to stop there
    // and report nothing, without wrapping round.
    EXPECT_EQ(sknt_hc_peek_mismatch(w(), &t, nullptr, nullptr), 0);
    EXPECT_EQ(sknt_hc_heal_stale_gap(w()), 0);
}

TEST(HashConfirmNull, EveryCallTakesANullRecord)
{
    // The same variable is passed as every output below. Its 7 must survive to the last check,
    // which shows that a call on a null record leaves its outputs alone.
    uint32_t v = 7;
    sknt_hc_reset(nullptr);
    sknt_hc_prime_after(nullptr, 3);
    sknt_hc_set_peer_mask(nullptr, 3);
    sknt_hc_note_local(nullptr, 1, 1);
    sknt_hc_note_peer(nullptr, 1, 1);
    sknt_hc_note_peer_from(nullptr, 1, 1, 1);
    EXPECT_EQ(sknt_hc_peer_mask(nullptr), 0u);
    EXPECT_EQ(sknt_hc_resolved_through(nullptr), 0u);
    EXPECT_EQ(sknt_hc_confirm_through(nullptr, 0), 0);
    EXPECT_EQ(sknt_hc_local_digest(nullptr, 0, &v), 0);
    EXPECT_EQ(sknt_hc_peer_digest(nullptr, 0, &v), 0);
    EXPECT_EQ(sknt_hc_peek_mismatch(nullptr, &v, &v, &v), 0);
    EXPECT_EQ(sknt_hc_heal_stale_gap(nullptr), 0);
    EXPECT_EQ(v, 7u);
}

} // namespace
