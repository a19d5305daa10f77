// Replay and Verify against a hand-played peer: the barrier and the frame finish replay every
// tick after the load once, the tip's digests go out in RB_POST and agreeing ones hold the tip
// (the watermark there, RB_RESOLVED eight times) until the hold commits (RB_SYNC commit and
// RB_RESOLVED three times each); differing ones, a missing POST after 4 s and a replay without
// progress for 5 s abort; a POST for another tip is ignored with one line; an empty span goes
// to Verify without arming; a peer's RESOLVED at the tip moves a Verify whose POST was lost
// into the tip hold.
#include "tests/netplay/session/np_rb_wire_fixture.h"

#include "netplay/session/np_rb_tip_hold.h"

namespace {

class RbVerify : public RbWire {
protected:
    // Leader, both baselines agreed and ready: the replay is armed at load + 1.
    void replaying(u32 epoch, u32 load, u32 target)
    {
        begin(epoch, load, target, false);
        lines_of([&] { peer_agrees(1); });
        ASSERT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
        g_pending_resume_valid = 0; // the owed resume ran
        drop_sent();
    }
    // Admission and frame finish until Verify; the ticks admitted.
    std::vector<u32> run_replay()
    {
        std::vector<u32> admitted;
        lines_of([&] {
            for (int i = 0; i < 100 && sknt_rb_get_phase(g_rb) == SKNT_RB_PHASE_REPLAY; i++) {
                if (psx_netplay_rb_try_admit())
                    admitted.push_back(rb_sim_tick());
                psx_netplay_rb_finish_frame();
            }
        });
        return admitted;
    }
};

TEST_F(RbVerify, EveryTickAfterTheLoadReplaysOnceThenAgreeingPostsHoldAndCommitTheTip)
{
    replaying(21, 64, 70);
    const u64 before = psx_netplay_rb_replay_ticks_total();
    EXPECT_EQ(run_replay(), (std::vector<u32>{65, 66, 67, 68, 69, 70}));
    EXPECT_EQ(psx_netplay_rb_replay_ticks_total() - before, 5u) << "65 was armed when Replay began";
    ASSERT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_VERIFY);
    EXPECT_EQ(rb_sim_tick(), 71u) << "the tip's finish advanced the session";
    const auto posts = sent(SKNT_MSG_RB_POST);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].rb_a, 21u);
    EXPECT_EQ(posts[0].rb_d, 70u);
    EXPECT_EQ(posts[0].rb_e, g_post_digest);
    EXPECT_EQ(posts[0].post_second, g_post_av);
    CPUState copy = cpu;
    copy.pc = 0;
    EXPECT_EQ(g_post_digest, netplay_core_digest(&copy)) << "the resume address takes no part";
    EXPECT_EQ(g_pin_tick, 70u) << "the tip is pinned";

    const std::string err = lines_of([&] { peer_post(21, 70, g_post_digest, g_post_av); });
    EXPECT_NE(err.find("corvane: rb ownership final tip=70 frontier=70 min_ahead=6 → tip-hold\n"), std::string::npos)
        << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_TIP_HOLD) << "nothing confirmed past the tip: it holds";
    EXPECT_EQ(g_agreed_valid, 1);
    EXPECT_EQ(g_agreed_through, 70u);
    EXPECT_EQ(g_agreed_span_lo, 64u);
    EXPECT_EQ(g_local_advertised_through, 70u);
    const auto commits = [&] {
        int n = 0;
        for (const SkntMsg& m : sent(SKNT_MSG_RB_SYNC, 0))
            n += m.rb_kind == 3 && m.rb_a == 21 && m.rb_c == 70;
        return n;
    };
    EXPECT_EQ(commits(), 0) << "no commit while holding";

    lines_of([] { finalize_tip_hold(); });
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);
    EXPECT_EQ(g_last_commit_epoch, 21u);
    EXPECT_EQ(g_agreed_through, 70u);
    EXPECT_EQ(commits(), 3);
}

TEST_F(RbVerify, ALeadersBaselineRepeatInVerifyDoesNotReplayAgain)
{
    begin(31, 64, 67, true);
    lines_of([&] { peer_agrees(1); });
    g_pending_resume_valid = 0;
    EXPECT_EQ(run_replay(), (std::vector<u32>{65, 66, 67}));
    ASSERT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_VERIFY);
    const u64 ticks = psx_netplay_rb_replay_ticks_total();
    lines_of([&] {
        peer_agrees(1);
        peer_agrees(1);
    });
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_VERIFY);
    EXPECT_EQ(rb_sim_tick(), 68u);
    EXPECT_EQ(psx_netplay_rb_replay_ticks_total(), ticks);
}

TEST_F(RbVerify, TheResolvedTickGoesOutEightTimesAtTheHoldAndThreeTimesAtItsCommit)
{
    replaying(22, 64, 66);
    run_replay();
    drop_sent();
    for (const size_t want : {8u, 3u}) {
        if (want == 3)
            lines_of([] { finalize_tip_hold(); });
        else
            lines_of([&] { peer_post(22, 66, g_post_digest, g_post_av); });
        const auto res = sent(SKNT_MSG_RB_RESOLVED);
        ASSERT_EQ(res.size(), want);
        for (const SkntMsg& m : res)
            EXPECT_EQ(m.resolved_tick, 66u);
    }
}

TEST_F(RbVerify, DifferingPostsAbortAndAStaleTipIsIgnoredWithOneLine)
{
    replaying(23, 64, 66);
    run_replay();
    const std::string stale = lines_of([&] {
        peer_post(23, 65, 1, 1);
        peer_post(23, 67, 1, 1);
        peer_post(99, 66, 1, 1); // another epoch
    });
    EXPECT_EQ(stale, "corvane: rb post ignore stale tip=65 (episode tip=66 dig_m=00000001)\n");
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_VERIFY);

    char want[96];
    std::snprintf(want, sizeof want, "ABORT — post core diverge local=%08x peer=%08x\n", g_post_digest, g_post_digest ^ 1);
    const std::string core = lines_of([&] { peer_post(23, 66, g_post_digest ^ 1, g_post_av); });
    EXPECT_NE(core.find(want), std::string::npos) << core;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);

    replaying(24, 64, 66);
    run_replay();
    std::snprintf(want, sizeof want, "ABORT — post av diverge local=%08x peer=%08x\n", g_post_av, g_post_av ^ 4);
    const std::string av = lines_of([&] { peer_post(24, 66, g_post_digest, g_post_av ^ 4); });
    EXPECT_NE(av.find(want), std::string::npos) << av;
}

TEST_F(RbVerify, AMissingPostTimesOutAfterFourSecondsAndAStalledReplayAfterFive)
{
    replaying(25, 64, 66);
    run_replay();
    drop_sent();
    g_verify_wait_ms = now() - 3500;
    const std::string wait = lines_of([&] { EXPECT_EQ(verify_wait_step(), 0); });
    EXPECT_EQ(wait, "corvane: rb verify wait peer POST core=" + [] {
        char t[16];
        std::snprintf(t, sizeof t, "%08x\n", g_post_digest);
        return std::string(t);
    }());
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_VERIFY);
    // Again every 40 ms while waiting, however often the pump runs: 300 ms of steps send 7 or 8.
    const u64 t0 = now();
    u32 steps = 0;
    while (now() - t0 < 300) {
        EXPECT_EQ(verify_wait_step(), 0);
        steps++;
    }
    const size_t posts = sent(SKNT_MSG_RB_POST).size();
    EXPECT_GE(posts, 6u) << "the POST is sent again while the peers' are missing";
    EXPECT_LE(posts, 8u) << "the POST is sent on every one of " << steps << " steps";
    ASSERT_GT(steps, 1000u);
    g_verify_wait_ms = now() - 3500;
    g_verify_wait_ms = now() - 4000;
    const std::string out = lines_of([&] { EXPECT_EQ(verify_wait_step(), 1); });
    EXPECT_NE(out.find("ABORT — verify timeout (peer POST missing)\n"), std::string::npos) << out;

    replaying(26, 64, 66);
    g_replay_progress_ms = now() - 4500;
    replay_phase_step();
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
    g_replay_progress_ms = now() - 5000;
    const std::string stall = lines_of(replay_phase_step);
    EXPECT_NE(stall.find("ABORT — replay stall (no finish_frame after resume)\n"), std::string::npos) << stall;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);
}

TEST_F(RbVerify, AnEmptySpanEntersVerifyWithoutArmingOrWaitsForTheResumeFlush)
{
    begin(27, 64, 64, false);
    g_pending_resume_valid = 0;
    const std::string err = lines_of([&] { peer_agrees(1); });
    EXPECT_NE(err.find("corvane: rb replay empty span load=target=64 (resume_pending=0"), std::string::npos) << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_VERIFY);
    EXPECT_EQ(g_needs_advance, 0);
    EXPECT_EQ(rb_sim_tick(), 64u);

    begin(28, 64, 64, false);
    ASSERT_EQ(g_pending_resume_valid, 1);
    const std::string defer = lines_of([&] { peer_agrees(1); });
    EXPECT_NE(defer.find("corvane: rb empty span defer verify (flush_resume will POST)\n"), std::string::npos) << defer;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
    EXPECT_EQ(g_empty_span_verify_pending, 1);
}

TEST_F(RbVerify, APeersResolvedAtTheTipSettlesAVerifyWhosePostWasLost)
{
    replaying(29, 64, 66);
    run_replay();
    apply_peer_resolved(1, 65);
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_VERIFY);
    const std::string err = lines_of([&] { apply_peer_resolved(1, 66); });
    EXPECT_NE(err.find("corvane: rb verify accept peer RESOLVED tip=66 (local_post=66 — POST may have been lost)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_TIP_HOLD) << "the settled tip holds for late corrections";
    EXPECT_EQ(g_agreed_through, 66u);
}

TEST_F(RbVerify, AReplayTickWaitsForEverySeatsAuthoritativeRow)
{
    begin(30, 64, 68, false);
    lines_of([&] { peer_agrees(1); });
    g_pending_resume_valid = 0;
    // Seat 1's row of tick 66 turns out a guess: the replay stops before it, with one line.
    g_rb->authority[1] &= ~(1ull << 2);
    g_rb->sealed_rows[2 * 8 + 1].predicted = 1;
    std::vector<u32> ran;
    const std::string err = lines_of([&] {
        for (int i = 0; i < 6; i++) {
            if (psx_netplay_rb_try_admit())
                ran.push_back(rb_sim_tick());
            psx_netplay_rb_finish_frame();
        }
    });
    EXPECT_EQ(ran, std::vector<u32>{65});
    EXPECT_EQ(err.find("rb arm wait rows sim=66 slot=1 "), err.rfind("rb arm wait rows sim=66 slot=1 ")) << err;
    EXPECT_NE(err.find("rb arm wait rows sim=66 slot=1 "), std::string::npos) << err;
    // The real row comes: authoritative and no longer a guess (a guess kept as authoritative
    // would still hold the tick).
    g_rb->authority[1] |= 1ull << 2;
    g_rb->sealed_rows[2 * 8 + 1].predicted = 0;
    lines_of([&] { EXPECT_EQ(psx_netplay_rb_try_admit(), 1); });
    EXPECT_EQ(rb_sim_tick(), 66u);
}

} // namespace
