// Aborts and realignment against a raw loopback peer: the storms that end in a long keep-live
// cooldown (four baseline mismatches at one fork, a second replay divergence at one tick), a
// realignment with nothing to load, the peer's aborts (once per epoch, never sent back, the
// cooldown its class asks), the fork cap that declines them, the leader's answers to refusals
// and the wire-hole guard.
#include "netplay/session/np_rb_abort.h"

#include "netplay/session/np_rb_fmv.h"
#include "netplay/session/np_sched.h"
#include "tests/netplay/session/np_rb_wire_fixture.h"

namespace {

struct Abort {
    u32 epoch, cls, tick;
    bool operator==(const Abort&) const = default;
};

class RbAbort : public RbWire {
protected:
    // The aborts the driver sent since the last look.
    std::vector<Abort> sent_aborts()
    {
        std::vector<Abort> out;
        for (const SkntMsg& m : sent(SKNT_MSG_RB_SYNC))
            if (m.rb_kind == 2)
                out.push_back({m.rb_a, m.rb_b, m.rb_c});
        return out;
    }
    // The peer's RB_SYNC delivered, then one pump; the driver's lines.
    std::string peer_sync(u32 epoch, u32 mismatch, u32 load, u32 target, u8 kind)
    {
        wire.deliver(sknt_test::encode([&](uint8_t* b, size_t n) {
            return sknt_proto_encode_rb_sync(b, n, SKNT_PROTO_TAG, sknt_test::k_word, 1, epoch, mismatch, load, target,
                                             0, kind, 0);
        }));
        return lines_of([] { psx_netplay_rb_pump(); });
    }
    void no_pending_load()
    {
        g_pending_load_valid = g_live_realign_pending = 0;
        g_pending_load_tick = 0;
    }
};

TEST_F(RbAbort, FourBaselineMismatchesAtOneForkEndInTheLongCooldownWithClassTwo)
{
    store(48);
    const struct {
        u32 cls, tick, cooldown;
    } rounds[] = {{1, 48, 24}, {2, 48, 48}, {2, 48, 48}, {2, 0, 600}};
    u32 n = 0;
    for (const auto& r : rounds) {
        SCOPED_TRACE(++n);
        no_pending_load();
        drop_sent();
        begin(8 * n, 64, 70, false);
        const std::string err = lines_of([] { abort_episode_realign("baseline core mismatch local=1 peer=2"); });
        EXPECT_EQ(g_bl_fork_cap, 64u) << "the next load must lie below the mismatched one";
        EXPECT_EQ(sent_aborts(), std::vector<Abort>(3, {8 * n, r.cls, r.tick}));
        EXPECT_EQ(g_rewind_cooldown_until, 71 + r.cooldown);
        EXPECT_EQ(g_live_realign_pending, r.tick ? 1 : 0);
        if (r.tick) {
            EXPECT_EQ(g_pending_load_tick, 48u);
            EXPECT_EQ(rb_sim_tick(), 49u);
        } else {
            EXPECT_NE(err.find("corvane: rb DESYNC — unrecoverable fork at tick=48 (4 consecutive baseline mismatches: "
                               "baseline core mismatch local=1 peer=2) — keep-live, cooldown 600 ticks\n"),
                      std::string::npos)
                << err;
        }
        EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);
    }
}

// Under a fork cap the storm counts mismatches at the cap, wherever each realignment went.
TEST_F(RbAbort, TheForkStormCountsAtTheForkCapWhereverEachRealignmentWent)
{
    const u32 held[] = {48, 40, 48, 40};
    u32 n = 0;
    for (u32 tick : held) {
        SCOPED_TRACE(++n);
        no_pending_load();
        rbe_snap_ring_clear(g_snaps);
        store(tick);
        drop_sent();
        begin(8 * n, 64, 70, false);
        const std::string err = lines_of([] { abort_episode_realign("baseline core mismatch local=1 peer=2"); });
        const bool storm = n == 4;
        EXPECT_EQ(err.find("corvane: rb DESYNC — unrecoverable fork at tick=") != std::string::npos, storm) << err;
        EXPECT_EQ(sent_aborts(), std::vector<Abort>(3, {8 * n, n == 1 ? 1u : 2u, storm ? 0 : tick}));
        EXPECT_EQ(g_live_realign_pending, storm ? 0 : 1);
    }
}

TEST_F(RbAbort, ASecondReplayDivergenceAtOneTickEndsInTheLongCooldown)
{
    store(48);
    begin(8, 64, 70, false);
    lines_of([] { abort_episode_realign("resim core diverge sim=67 local=00000005 peer=00000006"); });
    EXPECT_EQ(sent_aborts(), std::vector<Abort>(3, {8, 1, 48})) << "first: below the fork cap at the load";
    EXPECT_EQ(g_rewind_cooldown_until, 71u + 24);

    no_pending_load();
    begin(16, 64, 70, false);
    const std::string err = lines_of([] { abort_episode_realign("resim core diverge sim=67 local=00000005 peer=7"); });
    EXPECT_NE(err.find("corvane: rb DESYNC — resim diverge storm sim=67 (2× same tick;"), std::string::npos) << err;
    EXPECT_EQ(sent_aborts(), std::vector<Abort>(3, {16, 2, 0}));
    EXPECT_EQ(g_rewind_cooldown_until, 71u + 600);
    EXPECT_EQ(g_bl_fork_cap, 0u) << "the cap at the load is lifted: the load itself is kept";
    EXPECT_TRUE(g_live_realign_pending && g_pending_load_tick == 64) << "realigned onto the load tick";

    // A divergence at another tick starts counting again.
    no_pending_load();
    begin(24, 64, 70, false);
    lines_of([] { abort_episode_realign("resim core diverge sim=68 local=1 peer=2"); });
    EXPECT_EQ(g_resim_diverge_streak, 1u);
}

TEST_F(RbAbort, APostReplayDivergenceRealignsCleanlyAndNamesTheFirstDifferingTick)
{
    begin(8, 64, 70, false);
    g_episode_baseline_matched = 1;
    for (u32 t = 64; t <= 70; t++) {
        sknt_hc_note_local(&hc, t, 0x100 + t);
        if (t != 65)
            sknt_hc_note_peer(&hc, t, t < 68 ? 0x100 + t : 0x200 + t);
    }
    g_rewind_cooldown_until = 300;
    const std::string err = lines_of([] { abort_episode_realign("post core diverge local=00000001 peer=00000002"); });
    for (const char* line : {
             "corvane: rb POST-DIVERGE diag epoch=8 load=64 tip=70 seal_base=64 span=7 sealed=1 why=post core diverge "
             "local=00000001 peer=00000002\n",
             "  t=65 L=00000141 P=00000000?\n",
             "  t=68 L=00000144 P=00000244 MISMATCH\n",
             "corvane: rb POST-DIVERGE fc coverage local=7 peer=6 both=6 ok=3 span=7\n",
             "corvane: rb POST-DIVERGE fc FIRST_MISMATCH t=68 local=00000144 peer=00000244 (POST tip=70 — fork was 2 "
             "ticks earlier)\n",
         })
        EXPECT_NE(err.find(line), std::string::npos) << line << err;
    EXPECT_EQ(sent_aborts(), std::vector<Abort>(3, {8, 0, 64})) << "the matched baseline's pin, class 0";
    EXPECT_EQ(g_rewind_cooldown_until, 0u);
    EXPECT_TRUE(g_live_realign_pending && g_pending_load_tick == 64);
}

// The realignment tick, first match wins: the pin and the load serve only an episode whose
// baseline matched; then the agreed watermark; then the newest held tick below the fork cap.
TEST_F(RbAbort, TheRealignTickIsThePinOrLoadOfAMatchedBaselineElseTheWatermarkElseBelowTheCap)
{
    store(48);
    begin(8, 64, 70, false);
    const u8 kept_pin = g_pin_valid;
    const u32 kept_pin_tick = g_pin_tick;
    const struct {
        const char* name;
        bool matched, pin, watermark;
        u32 cap, want; // want 0: none
    } cases[] = {
        {"matched: the pin", true, true, true, 0, 70},
        {"not matched: no pin, no load", false, true, true, 0, 48},
        {"the pin at the cap", true, true, true, 70, 64},
        {"matched without a pin: the load", true, false, true, 0, 64},
        {"the load at the cap", true, false, true, 64, 48},
        {"no watermark: below the cap", false, true, false, 60, 48},
        {"the oldest held tick just below the cap", false, true, false, 49, 48},
        {"nothing", false, true, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_episode_baseline_matched = c.matched ? 1 : 0;
        g_pin_valid = c.pin ? 1 : 0;
        g_pin_tick = 70;
        g_agreed_valid = c.watermark ? 1 : 0;
        g_agreed_through = 48;
        g_bl_fork_cap = c.cap;
        u32 tick = 0;
        lines_of([&] { EXPECT_EQ(pick_realign_tip(&tick), c.want ? 1 : 0); });
        EXPECT_EQ(tick, c.want);
    }
    g_pin_valid = kept_pin;
    g_pin_tick = kept_pin_tick;
    g_agreed_valid = 0;
    g_bl_fork_cap = 0;
}

// Everything a realignment to 64 makes stale past 64 is lowered to it; what lies at or below
// it is kept.
TEST_F(RbAbort, TheEvidenceClampLowersEveryWatermarkPastTheTick)
{
    for (u32 t : {48u, 64u, 80u})
        store(t);
    u32* const fields[] = {&g_agreed_through, &g_agreed_span_lo, &g_peer_resolved_through, &g_peer_frontier[1],
                           &g_peer_frontier[7], &g_local_advertised_through, &g_auth_snap_through};
    for (u32 before : {90u, 65u, 64u, 50u}) {
        SCOPED_TRACE(before);
        for (u32* f : fields)
            *f = before;
        sknt_hc_note_local(&hc, 70, 1);
        sknt_hc_note_peer(&hc, 70, 1);
        const std::string err = lines_of([] { realign_invalidate_evidence(64); });
        for (size_t i = 0; i < std::size(fields); i++)
            EXPECT_EQ(*fields[i], before > 64 ? 64u : before) << "field " << i;
        EXPECT_EQ(ring_ticks(), (std::set<u32>{48, 64}));
        EXPECT_FALSE(sknt_hc_confirm_through(&hc, 70)) << "the digests past the tick are forgotten";
        EXPECT_NE(err.find("corvane: rb realign evidence clamp tick=64 (snaps_dropped="), std::string::npos) << err;
        store(80);
    }
    for (u32* f : fields)
        *f = 0;
}

// The first replay divergence of a tick shortly after a movie escalates to a heal: the fork
// cap at the load lifted, a heal key frame asked for, a class 1 abort without a realignment,
// no cooldown, and on the leader a new episode at the divergence. A fork already healed at
// that tick, a heal loop, or no movie to heal take the ordinary realignment instead, and a
// second divergence at the tick is the storm, movie or not.
TEST_F(RbAbort, TheFirstReplayDivergenceAfterAMovieEscalatesToAHeal)
{
    enum Outcome { heal, realign, storm };
    const struct {
        const char* name;
        u32 sticky_until, fork_tick, loops, earlier; // earlier: divergences at the tick before
        int local;
        Outcome outcome;
    } cases[] = {
        {"a fresh fork after a movie", 300, 0, 0, 0, 0, heal},
        {"on the follower", 300, 0, 0, 0, 1, heal},
        {"the fork already healed there", 300, 67, 0, 0, 0, realign},
        {"a heal loop", 300, 0, 1, 0, 0, realign},
        {"no movie to heal", 0, 0, 0, 0, 0, realign},
        {"the second divergence there", 300, 0, 0, 1, 0, storm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psx_netplay_rb_shutdown();
        local = c.local;
        start();
        no_pending_load();
        store(48);
        begin(8, 64, 70, false);
        drop_sent();
        g_post_fmv_heal_sticky_until = c.sticky_until; // a heal's window after a movie is still open
        g_post_fmv_heal_fork_tick = c.fork_tick;
        g_post_fmv_heal_loop_count = c.loops;
        g_resim_diverge_tick = c.earlier ? 67 : 0;
        g_resim_diverge_streak = c.earlier;
        g_rewind_cooldown_until = 80;
        const std::string err = lines_of([] { abort_episode_realign("resim core diverge sim=67 local=1 peer=2"); });
        EXPECT_EQ(err.find("corvane: rb post-FMV heal escalate (resim diverge sim=67 load=64 — next begin apply-only "
                           "KF)\n") != std::string::npos,
                  c.outcome == heal)
            << err;
        const std::vector<Abort> aborts = sent_aborts();
        ASSERT_FALSE(aborts.empty()) << err;
        if (c.outcome == heal) {
            EXPECT_EQ(aborts[0], (Abort{8, 1, 0}));
            EXPECT_EQ(g_bl_fork_cap, 0u);
            EXPECT_EQ(g_rewind_cooldown_until, 0u);
            EXPECT_FALSE(g_live_realign_pending);
            EXPECT_EQ(sknt_rb_is_active(g_rb) != 0, c.local == 0) << err;
            if (c.local == 0) {
                // The leader's begin takes the heal at once: an apply-only key frame episode.
                EXPECT_EQ(sknt_rb_get_mismatch_tick(g_rb), 67u);
                EXPECT_EQ(sknt_rb_get_corrected_slot(g_rb), 1);
                EXPECT_EQ(g_post_fmv_heal_kf, 1);
                EXPECT_EQ(g_post_fmv_heal_fork_tick, 67u);
            } else {
                EXPECT_EQ(g_post_fmv_heal_requested, 1) << "for the leader's begin";
            }
        } else if (c.outcome == realign) {
            EXPECT_EQ(aborts[0], (Abort{8, 1, 48}));
            EXPECT_EQ(g_bl_fork_cap, 64u);
            EXPECT_EQ(g_rewind_cooldown_until, 71u + 24);
            EXPECT_TRUE(g_live_realign_pending && g_pending_load_tick == 48);
        } else {
            EXPECT_NE(err.find("corvane: rb DESYNC — resim diverge storm sim=67 (2× same tick;"), std::string::npos)
                << err;
            EXPECT_EQ(aborts[0], (Abort{8, 2, 0}));
            EXPECT_EQ(g_rewind_cooldown_until, 71u + 600);
        }
        if (sknt_rb_is_active(g_rb))
            lines_of([] { abort_episode("next case"); });
    }
    local = 0;
}

TEST_F(RbAbort, ARealignmentWithNeitherPinNorSnapshotOrWithItsInputsAgedOutIsSkipped)
{
    store(40);
    g_pending_load_tick = 12;
    g_pending_load_valid = 1;
    at_tick(90);
    const std::string err = lines_of([] { EXPECT_EQ(schedule_live_realign(50, "test"), 0); });
    EXPECT_EQ(err, "corvane: rb realign SKIPPED tick=50 — snap missing (test)\n");
    EXPECT_TRUE(g_pending_load_valid && g_pending_load_tick == 12 && !g_live_realign_pending);
    EXPECT_EQ(rb_sim_tick(), 90u);
    EXPECT_EQ(ring_ticks(), std::set<u32>{40});

    // Held, but the ticks after it would run again with inputs the history no longer holds.
    at_tick(168);
    EXPECT_EQ(lines_of([] { EXPECT_EQ(schedule_live_realign(40, "test"), 1); }).find("SKIPPED"), std::string::npos);
    g_pending_load_valid = g_live_realign_pending = 0;
    at_tick(169);
    EXPECT_EQ(lines_of([] { EXPECT_EQ(schedule_live_realign(40, "test"), 0); }),
              "corvane: rb realign SKIPPED tick=40 — inputs aged out (sim=169) (test)\n");
    EXPECT_FALSE(g_live_realign_pending);
    EXPECT_EQ(rb_sim_tick(), 169u);
}

TEST_F(RbAbort, PeerAbortsAreTakenOncePerEpochNeverSentBackAndCoolDownByClass)
{
    const struct {
        bool in_episode;
        u32 cls, cooldown; // 0: none (or cleared)
    } cases[] = {
        {true, 0, 0}, {true, 1, 24}, {true, 2, 48}, {true, 3, 90},
        {false, 0, 0}, {false, 1, 0}, {false, 2, 48}, {false, 3, 90},
    };
    u32 epoch = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in_episode << " class " << c.cls);
        epoch += 8;
        no_pending_load();
        g_rewind_cooldown_until = 0;
        if (c.in_episode)
            begin(epoch, 64, 70, true);
        else
            at_tick(71);
        drop_sent();
        const std::string err = peer_sync(epoch, c.cls, 0, 0, 2);
        EXPECT_EQ(sent_aborts(), std::vector<Abort>{}) << "a peer's abort is not echoed";
        EXPECT_EQ(g_rewind_cooldown_until, c.cooldown ? 71 + c.cooldown : 0u);
        EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);
        if (c.in_episode) {
            EXPECT_NE(err.find("corvane: rb episode ABORT — peer abort epoch="), std::string::npos) << err;
        }
        // The copies of the same abort change nothing.
        g_rewind_cooldown_until = 0;
        EXPECT_EQ(peer_sync(epoch, c.cls, 0, 0, 2), "");
        EXPECT_EQ(g_rewind_cooldown_until, 0u);
    }
}

TEST_F(RbAbort, APeerAbortsRealignTickIsHonouredUnlessTheForkCapIsOne)
{
    store(40);
    store(56);
    g_episode_snap_applied = 1;
    for (u32 cap : {1u, 0u, 50u}) {
        SCOPED_TRACE(cap);
        no_pending_load();
        at_tick(90);
        g_bl_fork_cap = cap;
        const int honoured = honor_peer_abort_realign(60, 1, "peer abort");
        EXPECT_EQ(honoured, cap == 1 ? 0 : 1);
        EXPECT_EQ(g_live_realign_pending, cap == 1 ? 0 : 1);
        if (cap != 1) {
            EXPECT_EQ(g_pending_load_tick, cap ? 40u : 56u) << "the newest held tick below the cap and the tick";
        }
    }
    // A watermark past the named tick is rolled back to it; one at the tick is simply followed.
    for (u32 agreed : {70u, 60u}) {
        SCOPED_TRACE(agreed);
        no_pending_load();
        store(56);
        g_bl_fork_cap = 0;
        g_agreed_valid = 1;
        g_agreed_through = agreed;
        const std::string err = lines_of([] { EXPECT_EQ(honor_peer_abort_realign(60, 1, "peer abort"), 1); });
        EXPECT_EQ(err.find(agreed > 60 ? "corvane: rb peer abort realign honor 60 (snap=56, agreed was 70"
                                       : "corvane: rb peer abort realign follow 60 (snap=56)"),
                  0u)
            << err;
        EXPECT_EQ(g_agreed_span_lo, agreed > 60 ? 56u : 0u);
        g_agreed_valid = 0;
        g_agreed_span_lo = 0;
    }
    // Idle and never loaded: only a live tick far enough ahead of the held one realigns.
    no_pending_load();
    g_bl_fork_cap = 0;
    store(56);
    at_tick(57);
    EXPECT_EQ(honor_peer_abort_realign(60, 0, "peer abort"), 0);
    EXPECT_EQ(g_live_realign_pending, 0);
}

TEST_F(RbAbort, ARefusalWithoutFrontierDemotesToTheTickBeforeTheLoad)
{
    store(63);
    begin(8, 64, 70, false);
    drop_sent();
    const std::string err = peer_sync(8, 65, 64, 0, 0);
    EXPECT_NE(err.find("corvane: rb NACK realign (snap was applied) demote=63 realign=63 live_was=71 load=64\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(sent_aborts(), std::vector<Abort>(3, {8, 0, 63}));
    EXPECT_TRUE(g_live_realign_pending && g_pending_load_tick == 63);
    EXPECT_EQ(g_rewind_cooldown_until, 0u);
}

TEST_F(RbAbort, ARefusalFromAPeerAheadRaisesTheFloorAndReopensALightEpisode)
{
    // At the load: the refused tick becomes the floor no later load may reach.
    store(64);
    begin(8, 64, 70, false);
    g_rewind_cooldown_until = 500;
    std::string err = peer_sync(8, 65, 64, 64, 0);
    EXPECT_NE(err.find("corvane: rb peer NACK floor=64 (peer frontier=64 ahead — zombie/evicted)\n"), std::string::npos)
        << err;
    EXPECT_EQ(g_peer_nack_floor, 64u);
    EXPECT_EQ(g_rewind_cooldown_until, 0u);
    EXPECT_NE(err.find("corvane: rb peer-ahead light reopen mismatch=71 load=64 depth≤4\n"), std::string::npos) << err;

    // Past the load: the reopened episode loads the frontier and replays at most 4 ticks.
    if (sknt_rb_is_active(g_rb))
        lines_of([] { abort_episode("next"); });
    no_pending_load();
    g_peer_nack_floor = 0;
    sknt_hc_prime_after(&hc, 68);
    store(68);
    begin(16, 64, 80, false);
    drop_sent();
    err = peer_sync(16, 65, 64, 68, 0);
    EXPECT_NE(err.find("corvane: rb NACK peer-ahead realign load=64 → 68 (frontier=68)\n"), std::string::npos) << err;
    EXPECT_NE(sent_aborts(), std::vector<Abort>{});
    ASSERT_TRUE(sknt_rb_is_active(g_rb)) << err;
    EXPECT_EQ(sknt_rb_get_load_tick(g_rb), 68u);
    EXPECT_LE(sknt_rb_get_target_tick(g_rb), 72u);
    EXPECT_EQ(g_peer_ahead_light_episode, 1);
}

// A frontier this machine does not hold never becomes its watermark: its own refusals would
// report it as a frontier at the peer's load, which the peer reads as a machine ahead of it.
TEST_F(RbAbort, APeerAheadFrontierThatIsNotHeldLeavesTheWatermarkWhereItWas)
{
    const struct {
        std::set<u32> held;
        u32 frontier, agreed;
    } cases[] = {{{64}, 66, 64}, {{64, 65}, 66, 64}, {{64, 65}, 65, 65}, {{64, 66}, 66, 66}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frontier << " " << c.held.size());
        rbe_snap_ring_clear(g_snaps);
        for (u32 t : c.held)
            store(t);
        g_agreed_valid = 1;
        g_agreed_through = g_agreed_span_lo = 64;
        begin(8, 64, 70, false, false); // not loaded yet: no realignment moves the watermark after
        const std::string err = peer_sync(8, 65, 64, c.frontier, 0);
        EXPECT_EQ(err.find("not held — agreed stays 64\n") != std::string::npos, c.agreed == 64) << err;
        EXPECT_EQ(g_peer_nack_floor, 64u);
        EXPECT_EQ(g_agreed_through, c.agreed);
        EXPECT_FALSE(sknt_rb_is_active(g_rb) && !rbe_snap_ring_has(g_snaps, sknt_rb_get_load_tick(g_rb))) << err;
        if (sknt_rb_is_active(g_rb))
            lines_of([] { abort_episode("next"); });
        no_pending_load();
        g_peer_nack_floor = 0;
    }
}

TEST_F(RbAbort, ADeepRefusalBeforeAnyLoadStaysLiveAndMakesTheGateSticky)
{
    store(40);
    begin(8, 64, 79, false, false);
    g_peer_resolved_through = 60;
    const std::string err = peer_sync(8, 65, 64, 40, 0);
    EXPECT_NE(err.find("corvane: rb NACK keep-live deep frontier=40 soft_agreed=0 live=80 load=64 (no demote Live; "
                       "sticky peer gate)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(g_past_frontier_sticky, 1);
    EXPECT_EQ(g_peer_resolved_through, 40u);
    EXPECT_EQ(sent_aborts(), std::vector<Abort>(3, {8, 1, 0}));
    EXPECT_FALSE(g_live_realign_pending || g_pending_load_valid);
    EXPECT_EQ(rb_sim_tick(), 80u);
}

TEST_F(RbAbort, TheHoleGuardCountsOnlyHolesClosedBeforeTheLiveTick)
{
    // The peer's inputs for ticks 41..60 with the holes given.
    const struct {
        std::set<u32> missing;
        u32 end;
    } cases[] = {
        {{}, 0}, {{44, 45, 46}, 46}, {{44, 52, 53}, 53}, {{57, 58, 59, 60}, 0}, {{44, 58, 59, 60}, 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        sknt_session_clear_remote_inputs(session);
        for (u32 t = 41; t <= 60; t++)
            if (!c.missing.count(t)) {
                SkntInput in{np_sched_wire_for_sim(t), 2, {0xFF, 0xFF}, 1};
                sknt_ring_store(&session->rings[2], &in);
            }
        lines_of([&] { EXPECT_EQ(remote_wire_hole_end_after(40, 60), c.end); });
    }
}

} // namespace
