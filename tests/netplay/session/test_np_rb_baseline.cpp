// The baseline exchange against a hand-played peer: the first burst of 8 (1 for a light tip),
// the 40 ms rate limit that never delays the first ready burst, the order of the ready flags
// (the follower acknowledges first, the leader answers only then), baselines stashed before
// their episode (the sole peer seat standing in for a sender outside the mask; dropped with
// two), a differing digest aborting, and the ready handshake's budget by round trip.
#include "tests/netplay/session/np_rb_wire_fixture.h"

namespace {

struct Burst {
    size_t copies = 0;
    u32 ready_copies = 0;
};

Burst burst_of(const std::vector<SkntMsg>& msgs)
{
    Burst b;
    b.copies = msgs.size();
    for (const SkntMsg& m : msgs)
        b.ready_copies += m.rb_f ? 1 : 0;
    return b;
}

TEST_F(RbWire, TheFirstBaselineIsABurstOfEightCarryingTheLoadedStatesDigests)
{
    const std::string err = begin(7, 64, 72, false);
    ASSERT_EQ(g_local_baseline_sent, 1);
    EXPECT_NE(err.find("corvane: rb episode load_tick=64 (snap pending)\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" (burst=8 light=0) parts cpu="), std::string::npos) << err;
    const auto msgs = sent(SKNT_MSG_RB_BASELINE);
    ASSERT_EQ(msgs.size(), 8u);
    for (const SkntMsg& m : msgs) {
        EXPECT_EQ(m.rb_a, 7u);
        EXPECT_EQ(m.rb_c, 64u);
        EXPECT_EQ(m.rb_e, g_local_baseline_digest);
        EXPECT_EQ(m.rb_f, 0u) << "no ready flag before the peer answered";
        EXPECT_EQ(m.rb_g, g_local_baseline_av);
        EXPECT_EQ(m.rb_h, g_local_baseline_aux);
    }
    NetplayDigestParts parts{};
    netplay_core_digest_parts(&cpu, &parts);
    EXPECT_EQ(g_local_baseline_digest, parts.core) << "the digest of the state right after the load";

    // A second step within 40 ms sends nothing; past it a retransmission of 8, its line once.
    g_last_baseline_burst_ms = now();
    const std::string quiet = lines_of(maybe_send_baseline);
    EXPECT_TRUE(sent(SKNT_MSG_RB_BASELINE).empty());
    EXPECT_NE(quiet.find("corvane: rb waiting peer baseline (local core="), std::string::npos) << quiet;
    g_last_baseline_burst_ms = now() - 41;
    const std::string rexmit = lines_of(maybe_send_baseline);
    EXPECT_EQ(sent(SKNT_MSG_RB_BASELINE).size(), 8u);
    EXPECT_NE(rexmit.find("corvane: rb baseline rexmit load=64 dig="), std::string::npos) << rexmit;
    g_last_baseline_burst_ms = now() - 41;
    const std::string again = lines_of(maybe_send_baseline);
    EXPECT_EQ(again.find("rexmit"), std::string::npos) << again;
    EXPECT_EQ(again.find("waiting peer baseline"), std::string::npos) << again;
}

TEST_F(RbWire, ALightTipSendsOneFirstCopyAndStillRetransmitsEight)
{
    begin(7, 64, 66, false, true, 1);
    EXPECT_EQ(sent(SKNT_MSG_RB_BASELINE).size(), 1u);
    g_last_baseline_burst_ms = now() - 41;
    maybe_send_baseline();
    EXPECT_EQ(sent(SKNT_MSG_RB_BASELINE).size(), 8u);
    // With the one peer seat a light tip skips the ready wait once the baselines agree.
    const std::string err = lines_of([&] { peer_agrees(0); });
    EXPECT_NE(err.find("corvane: rb light-tip skip wait load=64 target=66 (still emitted ready/GO for asymmetric peer)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
}

TEST_F(RbWire, TheLeaderSendsItsReadyFlagOnlyAfterTheFollowerAcknowledged)
{
    begin(9, 64, 70, false);
    drop_sent();
    peer_agrees(0);
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_AWAIT_BASELINE);
    EXPECT_EQ(burst_of(sent(SKNT_MSG_RB_BASELINE)).ready_copies, 0u);
    for (int i = 0; i < 3; i++) {
        g_last_baseline_burst_ms = now() - 41;
        maybe_send_baseline();
        maybe_enter_replay();
    }
    EXPECT_EQ(burst_of(sent(SKNT_MSG_RB_BASELINE)).ready_copies, 0u);
    EXPECT_EQ(g_local_baseline_ready_sent, 0);

    // The follower's acknowledgement: the leader's GO goes out at once (no 40 ms wait) and the
    // replay arms the first tick after the load.
    g_last_baseline_burst_ms = now();
    const std::string err = lines_of([&] { peer_agrees(1); });
    const Burst go = burst_of(sent(SKNT_MSG_RB_BASELINE));
    EXPECT_EQ(go.copies, 8u);
    EXPECT_EQ(go.ready_copies, 8u);
    EXPECT_NE(err.find("corvane: rb peer baseline ready-ACK received load=64 (every seat)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: rb baseline ready-ACK sent load=64 (burst=8)\n"), std::string::npos) << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
    EXPECT_EQ(rb_sim_tick(), 65u);
    EXPECT_EQ(g_needs_advance, 1);
    EXPECT_EQ(g_episode_baseline_matched, 1);
}

TEST_F(RbWire, TheFollowerAcknowledgesFirstAndReplaysOnTheLeadersGo)
{
    begin(9, 64, 70, true);
    drop_sent();
    const std::string err = lines_of([&] { peer_agrees(0); });
    EXPECT_NE(err.find("corvane: rb baseline ready-ACK sent load=64 (burst=8)\n"), std::string::npos) << err;
    EXPECT_EQ(burst_of(sent(SKNT_MSG_RB_BASELINE)).ready_copies, 8u);
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_AWAIT_BASELINE) << "waits for the leader's GO";
    peer_agrees(1);
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
}

TEST_F(RbWire, BaselinesBeforeTheirEpisodeAreStashedPerSeatAndReplayedIntoTheQuorum)
{
    // Two copies for epoch 5 (one from a sender outside the mask) and one for epoch 4.
    const std::string err = lines_of([&] {
        peer_baseline(4, 60, 0x44, 1, 0, 0);
        peer_baseline(5, 64, 0x55, 1, 0, 0, 6);
    });
    EXPECT_EQ(err, "corvane: rb baseline stashed epoch=4 load=60 dig=00000044 (episode not active yet)\n")
        << "logged once";
    EXPECT_EQ(g_stash_bl_seat[1].valid, 1u) << "the sole peer seat stands in for slot 6";
    EXPECT_EQ(g_stash_bl_seat[1].epoch, 5u) << "the newer replaces the older";
    EXPECT_EQ(g_stash_bl_seat[6].valid, 0u);

    begin(5, 64, 70, true, false);
    EXPECT_EQ(g_stash_bl_seat[1].valid, 0u) << "taken when phase 2 is entered";
    EXPECT_EQ(g_peer_baseline_ok, 1);
    EXPECT_EQ(g_bl_q.values[1][0], 0x55u);

    // Two peer seats: a sender outside the mask is dropped (after the one line).
    psx_netplay_rb_cold_reset();
    g_np_peer_seats = 0x6;
    lines_of([&] { peer_baseline(8, 64, 0x66, 1, 0, 0, 5); });
    for (const NpRbStashBaseline& st : g_stash_bl_seat)
        EXPECT_EQ(st.valid, 0u);
}

TEST_F(RbWire, ADifferingDigestAbortsWithItsReason)
{
    const struct {
        u32 core, av, ext;
        const char* reason;
    } rows[] = {{1, 0, 0, "baseline core mismatch local=%08x peer=%08x"},
                {0, 1, 0, "baseline av mismatch local=%08x peer=%08x"},
                {0, 0, 1, "baseline ext mismatch local=%08x peer=%08x (aux="}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reason);
        begin(11, 64, 70, true);
        const u32 core = g_local_baseline_digest ^ r.core, av = g_local_baseline_av ^ r.av,
                  ext = g_local_baseline_aux ^ r.ext;
        char want[128];
        const u32 local = r.core ? g_local_baseline_digest : r.av ? g_local_baseline_av : g_local_baseline_aux;
        std::snprintf(want, sizeof want, r.reason, local, r.core ? core : r.av ? av : ext);
        const std::string err = lines_of([&] { peer_baseline(11, 64, core, 1, av, ext); });
        EXPECT_NE(err.find(std::string("ABORT — ") + want), std::string::npos) << err;
        EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);
    }
}

TEST_F(RbWire, TheReadyHandshakeWaitsTenRoundTripsOnASlowLinkUpToTwelveSeconds)
{
    const struct {
        u32 rtt, budget;
    } rows[] = {{0, 4000}, {300, 4000}, {900, 9000}, {2000, 12000}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rtt);
        for (const bool follower : {false, true}) {
            begin(12, 64, 70, follower);
            g_rb_rtt_ema_ms = r.rtt;
            peer_agrees(0);
            g_baseline_handshake_ms = now() - (r.budget - 400);
            maybe_enter_replay();
            EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_AWAIT_BASELINE);
            g_baseline_handshake_ms = now() - r.budget;
            const std::string err = lines_of(maybe_enter_replay);
            EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);
            const char* want = follower ? "ready timeout (initiator never sent GO)" : "ready timeout (peer never ACK'd baseline)";
            EXPECT_NE(err.find(want), std::string::npos) << err;
            EXPECT_NE(err.find(" budget=" + std::to_string(r.budget) + "\n"), std::string::npos) << err;
        }
    }
}

// The ready handshake's budget runs only once every baseline is in and this machine's load is
// applied; a peer that never sends its baseline, or a load that never applies (the leader's
// own, say), ends the episode after the same budget instead of holding the match until the
// admission stall ends it.
TEST_F(RbWire, PhaseTwoWithoutAPeerBaselineOrTheLocalLoadTimesOutAfterTheReadyBudget)
{
    const struct {
        const char* name;
        bool apply, peer;
        const char* reason;
    } rows[] = {{"no peer baseline", true, false, "ABORT — load handshake timeout (peer digests missing)"},
                {"load never applied", false, true, "ABORT — load handshake timeout (snap never applied)"},
                {"neither", false, false, "ABORT — load handshake timeout (snap never applied)"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        for (const bool follower : {false, true}) {
            SCOPED_TRACE(follower);
            begin(13, 64, 70, follower, r.apply);
            ASSERT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_AWAIT_BASELINE);
            if (r.peer)
                peer_baseline(13, 64, 0x1234, 1, 0, 0);
            g_rb_rtt_ema_ms = 0;
            g_baseline_wait_ms = now() - 3600;
            EXPECT_EQ(baseline_wait_step(), 0);
            EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_AWAIT_BASELINE);
            g_baseline_wait_ms = now() - 4000;
            std::string err;
            err = lines_of([&] { EXPECT_EQ(baseline_wait_step(), 1); });
            EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);
            EXPECT_NE(err.find(r.reason), std::string::npos) << err;
            EXPECT_EQ(err.find("fork cap"), std::string::npos) << "a time-out is no mismatch: " << err;
        }
    }
    // With every baseline in and the load applied the wait is the ready handshake's.
    begin(14, 64, 70, false);
    peer_agrees(0);
    g_baseline_wait_ms = now() - 10000;
    EXPECT_EQ(baseline_wait_step(), 0);
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_AWAIT_BASELINE);
    // Past phase 2 (a re-replay's load still pending, say) it is no wait of its own.
    begin(15, 64, 70, false, false);
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
    g_baseline_wait_ms = now() - 10000;
    EXPECT_EQ(baseline_wait_step(), 0);
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
}

} // namespace
