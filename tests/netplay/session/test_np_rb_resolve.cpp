// Resolution against a hand-played peer: RB_RESOLVED three times and the heartbeat repeating
// it every 100 ms until the peer reports it back; the slower of two peer seats' frontiers; a
// sender outside the mask counted only for a sole peer seat; the peer-resolution gate holding
// a begin once for at most 500 ms, then letting begins through until the peer moves or a
// refusal makes it sticky; the watermark advancing only to interval snapshots the digest
// window confirms.
#include "tests/netplay/session/np_rb_wire_fixture.h"

namespace {

std::vector<u32> resolved_ticks(const std::vector<SkntMsg>& msgs)
{
    std::vector<u32> out;
    for (const SkntMsg& m : msgs)
        out.push_back(m.resolved_tick);
    return out;
}

TEST_F(RbWire, TheAdvertisedTickRepeatsEveryHundredMillisecondsUntilThePeerReportsItBack)
{
    advertise_agreed_resolved(96);
    EXPECT_EQ(resolved_ticks(sent(SKNT_MSG_RB_RESOLVED)), (std::vector<u32>{96, 96, 96}));
    EXPECT_EQ(sknt_rb_resolved_through(g_rb), 96u);
    g_peer_resolved_hb_last_ms = now();
    resolved_heartbeat_step();
    EXPECT_TRUE(sent(SKNT_MSG_RB_RESOLVED).empty()) << "within 100 ms";
    g_peer_resolved_hb_last_ms = now() - 100;
    resolved_heartbeat_step();
    EXPECT_EQ(resolved_ticks(sent(SKNT_MSG_RB_RESOLVED)), (std::vector<u32>{96, 96, 96}));
    g_peer_resolved_hb_last_ms = now() + 5000; // a clock behind the last beat sends again
    resolved_heartbeat_step();
    EXPECT_EQ(sent(SKNT_MSG_RB_RESOLVED).size(), 3u);

    apply_peer_resolved(1, 96);
    g_peer_resolved_hb_last_ms = now() - 1000;
    resolved_heartbeat_step();
    EXPECT_TRUE(sent(SKNT_MSG_RB_RESOLVED).empty()) << "reported back: the heartbeat stops";
    advertise_agreed_resolved(0);
    EXPECT_TRUE(sent(SKNT_MSG_RB_RESOLVED).empty());
}

TEST_F(RbWire, TheSlowerOfTwoPeerSeatsIsWhatEveryPeerSettled)
{
    g_np_peer_seats = 0x6;
    apply_peer_resolved(1, 80);
    EXPECT_EQ(g_peer_resolved_through, 0u) << "seat 2 has settled nothing yet";
    apply_peer_resolved(2, 64);
    EXPECT_EQ(g_peer_resolved_through, 64u);
    apply_peer_resolved(2, 96);
    EXPECT_EQ(g_peer_resolved_through, 80u);
    apply_peer_resolved(5, 200);
    EXPECT_EQ(g_peer_resolved_through, 80u) << "a sender outside the mask of two is ignored";
    EXPECT_EQ(g_peer_frontier[2], 96u);
    EXPECT_EQ(g_peer_frontier[5], 0u);
    apply_peer_resolved(1, 70);
    EXPECT_EQ(g_peer_frontier[1], 80u) << "frontiers only rise here";
    EXPECT_EQ(g_peer_resolved_through, 80u);

    g_np_peer_seats = 0x2;
    apply_peer_resolved(5, 120);
    EXPECT_EQ(g_peer_frontier[1], 120u) << "the sole peer seat stands in for the sender";
    EXPECT_EQ(g_peer_resolved_through, 120u);
    EXPECT_EQ(sknt_rb_resolved_through(g_rb), 120u);
}

TEST_F(RbWire, ThePeerResolutionGateHoldsABeginOnceForAtMostHalfASecond)
{
    EXPECT_EQ(peer_resolved_gate_blocks(100), 0) << "nothing settled by the peer: no gate";
    apply_peer_resolved(1, 80);
    EXPECT_EQ(peer_resolved_gate_blocks(80), 0);
    EXPECT_EQ(peer_resolved_gate_blocks(100), 1);
    EXPECT_EQ(peer_resolved_gate_blocks(100), 1);
    g_peer_resolved_wait_t0_ms = now() - 300;
    EXPECT_EQ(peer_resolved_gate_blocks(100), 1);
    g_peer_resolved_wait_t0_ms = now() - 501;
    const std::string err = lines_of([&] { EXPECT_EQ(peer_resolved_gate_blocks(100), 0); });
    EXPECT_EQ(err, "corvane: rb peer RESOLVED stall force — waited 500 ms want=100 peer=80 (open begin; NACK "
                   "recoverable)\n");
    EXPECT_EQ(peer_resolved_gate_blocks(100), 0) << "once expired, begins pass";
    EXPECT_EQ(peer_resolved_gate_blocks(120), 0);

    g_past_frontier_sticky = 1;
    EXPECT_EQ(peer_resolved_gate_blocks(100), 1) << "a refusal holds it without a time limit";
    apply_peer_resolved(1, 90);
    EXPECT_EQ(g_past_frontier_sticky, 0) << "the peer moved";
    EXPECT_EQ(g_peer_resolved_gate_expired, 0);
    EXPECT_EQ(peer_resolved_gate_blocks(100), 1) << "a new wait";

    // A new match starts with the gate open and not sticky: a first wait, released after 500 ms.
    g_past_frontier_sticky = 1;
    start();
    apply_peer_resolved(1, 80);
    EXPECT_EQ(peer_resolved_gate_blocks(100), 1);
    g_peer_resolved_wait_t0_ms = now() - 600;
    lines_of([&] { EXPECT_EQ(peer_resolved_gate_blocks(100), 0); });
}

TEST_F(RbWire, TheWatermarkSearchStopsAtTheOldestHeldTick)
{
    store(16);
    store(20);
    g_agreed_valid = 1;
    g_agreed_through = g_agreed_span_lo = 8;
    for (u32 t = 0; t <= 20; t++) {
        sknt_hc_note_local(&hc, t, t);
        sknt_hc_note_peer(&hc, t, t);
    }
    advance_agreed_watermark_from_hc();
    EXPECT_EQ(g_agreed_through, 8u) << "16 is the oldest snapshot, soon to leave the ring";
}

TEST_F(RbWire, TheWatermarkAdvancesOnlyToIntervalSnapshotsTheWindowConfirms)
{
    for (u32 t : {8u, 16u, 20u, 32u, 40u, 44u})
        store(t);
    g_agreed_valid = 1;
    g_agreed_through = g_agreed_span_lo = 16;
    for (u32 t = 0; t <= 44; t++) {
        sknt_hc_note_local(&hc, t, 0x100 + t);
        sknt_hc_note_peer(&hc, t, 0x100 + t);
    }
    ASSERT_EQ(sknt_hc_resolved_through(&hc), 44u);
    g_bl_fork_cap = 30;
    std::string err;
    {
        // Not while an episode is active.
        SkntEpisodeBegin b{};
        b.load_tick = 16;
        b.target_tick = 20;
        b.corrected_seat = -1;
        sknt_rb_begin_episode(g_rb, &b);
        advance_agreed_watermark_from_hc();
        EXPECT_EQ(g_agreed_through, 16u);
        sknt_rb_session_reset(g_rb);
    }
    // Nor during the 300 ms after a tip hold's commit.
    g_post_tip_hold_holdoff_t0_ms = now() - 150;
    advance_agreed_watermark_from_hc();
    EXPECT_EQ(g_agreed_through, 16u);
    g_post_tip_hold_holdoff_t0_ms = now() - 300;
    err = lines_of(advance_agreed_watermark_from_hc);
    EXPECT_EQ(g_agreed_through, 32u) << "40 and 44 are held but not on the interval";
    EXPECT_EQ(g_agreed_span_lo, 32u);
    EXPECT_NE(err.find("corvane: rb agreed ADVANCE 16→32 (hc=44 live confirm)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: rb fork cap 30 retired (agreed 32 live confirm)\n"), std::string::npos) << err;
    EXPECT_EQ(g_bl_fork_cap, 0u);
    EXPECT_EQ(resolved_ticks(sent(SKNT_MSG_RB_RESOLVED)), (std::vector<u32>{32, 32, 32}));

    // A peer digest that differs at 48 keeps the window from confirming past 47: no move.
    store(48);
    sknt_hc_note_local(&hc, 48, 1);
    sknt_hc_note_peer(&hc, 48, 2);
    advance_agreed_watermark_from_hc();
    EXPECT_EQ(g_agreed_through, 32u);
}

// A rewind into settled ticks may load the watermark only while every peer reported exactly
// it back and no interval snapshot up to the live tick lets a peer's watermark pass it.
TEST_F(RbWire, TheSettledTipIsTheWatermarkWhileNoPeerCanHavePassedIt)
{
    struct Case {
        u8 valid;
        u32 agreed, peer, live;
        int ok;
    };
    const Case cases[] = {
        {0, 96, 96, 100, 0},   // no watermark
        {1, 96, 96, 100, 1},   // the peer reported 96 back, 112 not reached
        {1, 96, 96, 111, 1},   //
        {1, 96, 96, 112, 0},   // the peer may confirm 112 once our commit of 112 arrives
        {1, 96, 80, 100, 0},   // the peer has not reported 96 back yet
        {1, 96, 112, 100, 0},  // the peer is past it: a load of 96 is behind its tip
        {1, 120, 120, 127, 1}, // a commit tip off the interval: the next snapshot is 128
        {1, 120, 120, 128, 0}, //
        {1, 96, 96, 95, 0},    // a live tick before the watermark
        {1, 96, 96, 96, 1},    // the live tick is the watermark
    };
    for (const Case& c : cases) {
        g_agreed_valid = c.valid;
        g_agreed_through = g_agreed_span_lo = c.agreed;
        g_peer_resolved_through = c.peer;
        u32 tip = 7;
        EXPECT_EQ(psx_netplay_rb_settled_tip(c.live, &tip), c.ok) << c.agreed << " " << c.peer << " " << c.live;
        EXPECT_EQ(tip, c.ok ? c.agreed : 7u);
        EXPECT_EQ(psx_netplay_rb_agreed_valid(), int(c.valid));
    }
    EXPECT_EQ(psx_netplay_rb_settled_tip(100, nullptr), 0);
}

} // namespace
