// The ownership chain against a hand-played peer: the settings and their defaults, the decision
// after a verified tip (tip hold at the frontier, live play with the suppression window armed a
// few ticks short of it, the next span beyond), the suppression by ticks and by time, the hop
// and tick budgets, the follower that only commits, and the replay step's target bounded by
// the seal base + 23 and the catch-up cap. The frontier is made of confirmed input history.
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_chain.h"
#include "netplay/session/np_rb_fmv.h"
#include "runtime/gpu/gpu.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/netplay/session/np_rb_wire_fixture.h"

#include <cstdlib>

namespace {

// Everything clear_env unsets. A variable that a test sets but that is missing here would stay set
// for the tests run after it in the same process.
const char* const k_chain_vars[] = {"PSX_RB_CHAIN_MIN_AHEAD", "PSX_RB_CHAIN_MAX_HOPS", "PSX_RB_CHAIN_MAX_TICKS",
                                    "PSX_RB_CHAIN_SUPPRESS_TICKS", "PSX_RB_CHAIN_SUPPRESS_MS"};

// Each test builds a frontier with frontier(), runs one decision with verified() and then reads
// three things: the returned log text, the g_ globals, and the messages listed by syncs(). A
// difference between two cases must therefore come from what the test itself changed.
class RbChain : public RbWire {
protected:
    // Clears the settings as well as TearDown does, because a value inherited from the shell that
    // starts the tests would replace the defaults that most expectations are computed from.
    void SetUp() override
    {
        RbWire::SetUp();
        clear_env();
    }
    void TearDown() override
    {
        clear_env();
        RbWire::TearDown();
    }
    // Unsetting a variable that is not set is no error, so this can run at any point, also in the
    // middle of a test between two table rows.
    static void clear_env()
    {
        for (const char* v : k_chain_vars)
            unsetenv(v);
    }
    // Every seat's input (or only the first seats') confirmed through f, over the 128 ticks the
    // history holds, so the confirmed frontier of any start in them is f (for the seats given).
    void frontier(u32 f, int seats = 2)
    {
        // Starting from an empty history lets a later call move the frontier back, as from 90 to
        // 68 in the last test. With seats = 1 the second seat is left with no input at all.
        sknt_ih_reset(&history, 2);
        // The first tick is f - 127 once f passes 127, so f = 140 fills 13..140, while f = 100
        // fills 1..100 and leaves tick 0 out. A fatal assertion in here ends only this helper; the
        // calling test goes on.
        for (int seat = 0; seat < seats; seat++)
            for (u32 t = f > 127 ? f - 127 : 1; t <= f; t++) {
                // The fifth value, 0 here, makes the frame a confirmed one. The guess that a later
                // test puts at tick 105 has 1 in that place and reads back as predicted.
                const SkntInputFrame in{t, 0xFFFF, 0, 0, 0, 1, 0, 0x80, 0x80, {}};
                ASSERT_EQ(sknt_ih_put(&history, seat, &in), 1);
            }
    }
    // A leader's episode load..tip whose digests just agreed, the tip's snapshot in the ring.
    std::string verified(u32 epoch, u32 load, u32 tip)
    {
        // The order matters. The episode must exist before its phase can be set, and the tip's
        // snapshot must be stored before the decision, since a chained span loads the tip. The
        // sent messages are dropped last, so syncs() afterwards shows only what the decision
        // itself sent.
        begin(epoch, load, tip, false);
        store(tip);
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_VERIFY);
        drop_sent();
        // Returns the text logged during the decision. The session is left as the decision made
        // it, so a test can go on to inspect a span that was begun or to abort it.
        return lines_of([&] { ownership_on_post_match(tip); });
    }
    // Filters the sync messages by kind, in sending order. The tests below ask for 1 to get begins
    // and for 3 to get commits.
    std::vector<SkntMsg> syncs(u8 kind)
    {
        std::vector<SkntMsg> out;
        for (const SkntMsg& m : sent(SKNT_MSG_RB_SYNC))
            if (m.rb_kind == kind)
                out.push_back(m);
        return out;
    }
};

// A number outside the range gives the default and is not clamped: 65 for min-ahead gives 6, not
// 64. Text is read up to its first non-digit, so "12ticks" is 12 and "many" is 0, which stands for
// the hop limit because 0 is in its range. The min-ahead default follows the delay: 6 at delay 2,
// 11 at delay 12.
TEST_F(RbChain, SettingsReadTheirRangesAndFallBackToTheirDefaults)
{
    struct Case {
        const char* var;
        const char* text; // null: unset
        int delay;
        // The accessor is part of the row, so one loop can check settings with different ranges
        // and defaults.
        u32 (*read)();
        u32 want;
    } cases[] = {
        {"PSX_RB_CHAIN_MIN_AHEAD", nullptr, 2, chain_min_ahead, 6},
        {"PSX_RB_CHAIN_MIN_AHEAD", nullptr, 12, chain_min_ahead, 11},
        {"PSX_RB_CHAIN_MIN_AHEAD", "9", 12, chain_min_ahead, 9},
        {"PSX_RB_CHAIN_MIN_AHEAD", "12ticks", 2, chain_min_ahead, 12},
        {"PSX_RB_CHAIN_MIN_AHEAD", "0", 2, chain_min_ahead, 6},
        {"PSX_RB_CHAIN_MIN_AHEAD", "65", 2, chain_min_ahead, 6},
        {"PSX_RB_CHAIN_MIN_AHEAD", "", 12, chain_min_ahead, 11},
        {"PSX_RB_CHAIN_MAX_HOPS", nullptr, 2, chain_max_hops, 2},
        {"PSX_RB_CHAIN_MAX_HOPS", "0", 2, chain_max_hops, 0},
        {"PSX_RB_CHAIN_MAX_HOPS", "64", 2, chain_max_hops, 64},
        {"PSX_RB_CHAIN_MAX_HOPS", "65", 2, chain_max_hops, 2},
        {"PSX_RB_CHAIN_MAX_HOPS", "many", 2, chain_max_hops, 0},
        {"PSX_RB_CHAIN_MAX_TICKS", nullptr, 2, chain_max_ticks, 48},
        {"PSX_RB_CHAIN_MAX_TICKS", "1", 2, chain_max_ticks, 1},
        {"PSX_RB_CHAIN_MAX_TICKS", "0", 2, chain_max_ticks, 48},
        {"PSX_RB_CHAIN_MAX_TICKS", "512", 2, chain_max_ticks, 512},
        {"PSX_RB_CHAIN_MAX_TICKS", "513", 2, chain_max_ticks, 48},
        {"PSX_RB_CHAIN_SUPPRESS_TICKS", nullptr, 2, chain_suppress_ticks, 48},
        {"PSX_RB_CHAIN_SUPPRESS_TICKS", "257", 2, chain_suppress_ticks, 48},
        {"PSX_RB_CHAIN_SUPPRESS_TICKS", "0", 2, chain_suppress_ticks, 0},
        {"PSX_RB_CHAIN_SUPPRESS_MS", nullptr, 2, chain_suppress_ms, 800},
        {"PSX_RB_CHAIN_SUPPRESS_MS", "5000", 2, chain_suppress_ms, 5000},
        {"PSX_RB_CHAIN_SUPPRESS_MS", "5001", 2, chain_suppress_ms, 800},
        {"PSX_RB_CHAIN_SUPPRESS_MS", "0", 2, chain_suppress_ms, 0},
    };
    for (const Case& c : cases) {
        // Without this a row with null text would read the value left by the row before it.
        clear_env();
        if (c.text)
            setenv(c.var, c.text, 1);
        // Has to be set before the read, because the unset min-ahead is worked out from it. The
        // session is not restarted between rows, so the accessors must read the environment afresh
        // on each call.
        delay = c.delay;
        EXPECT_EQ(c.read(), c.want) << c.var << "=" << (c.text ? c.text : "(unset)") << " delay " << c.delay;
    }
    // A 24-bit display keeps chains short; a set value still stands.
    clear_env();
    // GP1 command 08h sets the display mode, and bit 4 (0x10) selects 24-bit colour. With it on,
    // the unset hop limit falls from 2 to 1 and the unset tick budget from 48 to 8.
    gpu_write_gp1(0x08000010u);
    EXPECT_EQ(chain_max_hops(), 1u);
    EXPECT_EQ(chain_max_ticks(), 8u);
    setenv("PSX_RB_CHAIN_MAX_TICKS", "20", 1);
    EXPECT_EQ(chain_max_ticks(), 20u);
    // Back to 15-bit colour. The hop default returns at once, so the short limits follow the
    // current display mode and are not latched.
    gpu_write_gp1(0x08000000u);
    EXPECT_EQ(chain_max_hops(), 2u);
}

// The boundary case is 106: it lies 6 ticks past the tip, yet still goes live with a min-ahead of
// 6. Only a frontier equal to the tip holds, because there is nothing confirmed left to run into.
TEST_F(RbChain, AVerifiedTipAtTheFrontierHoldsAndOneShortOfMinAheadGoesLiveWithTheWindowArmed)
{
    // delay 5: min-ahead 6.
    struct Case {
        u32 frontier;
        const char* line;
        bool hold;
    } cases[] = {
        {100, "corvane: rb ownership final tip=100 frontier=100 min_ahead=6 → tip-hold\n", true},
        {101, "corvane: rb ownership final tip=100 frontier=101 min_ahead=6 → Live (confirmed ahead)\n", false},
        {106, "corvane: rb ownership final tip=100 frontier=106 min_ahead=6 → Live (confirmed ahead)\n", false},
    };
    // One session serves all three cases, so each gets a higher epoch than the last: 16, 24, 32.
    u32 epoch = 8;
    for (const Case& c : cases) {
        // The 101 case arms a window until tip 148. Left in place, it would make the 106 case at
        // tip 100 end as a suppressed chain instead of as confirmed ahead.
        np_rb_chain_reset();
        frontier(c.frontier);
        // Planted as if a chain were already one hop long, so that the zeros expected below show a
        // reset and not merely untouched fields.
        g_ownership_chain_hops = 1;
        g_ownership_chain_origin_tip = 90;
        // Taken before the decision. The deadline is set at an unknown moment during it, so it can
        // only be bounded: at least t0 + 800 and at most the later now() + 800.
        const u64 t0 = now();
        const std::string err = verified(epoch += 8, 96, 100);
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        // Logged in the live cases too. They pass through the tip hold and commit out of it at
        // once, so the phase and the commit line below tell the two outcomes apart, not this line.
        EXPECT_NE(err.find("corvane: rb tip-hold through=100 "), std::string::npos) << c.frontier << "\n" << err;
        EXPECT_EQ(g_ownership_chain_hops, 0u);
        EXPECT_EQ(g_ownership_chain_origin_tip, 0u);
        EXPECT_EQ(g_replay_catchup_cap, 0u);
        if (c.hold) {
            EXPECT_EQ(g_chain_suppress_until_tip, 0u);
            EXPECT_EQ(g_chain_suppress_until_ms, 0u);
            EXPECT_EQ(err.find("ownership Live"), std::string::npos) << err;
        } else {
            // The tip plus the default 48 suppression ticks: 100 + 48.
            EXPECT_EQ(g_chain_suppress_until_tip, 148u);
            EXPECT_GE(g_chain_suppress_until_ms, t0 + 800);
            EXPECT_LE(g_chain_suppress_until_ms, now() + 800);
            EXPECT_NE(err.find("corvane: rb ownership Live tip=100 frontier=" + std::to_string(c.frontier) +
                               " (final confirmed ahead) — no TipHold\n"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("corvane: rb ownership chain suppress until tip=148 +800ms (from tip=100)\n"),
                      std::string::npos)
                << err;
        }
        EXPECT_EQ(sknt_rb_get_phase(g_rb), c.hold ? SKNT_RB_PHASE_TIP_HOLD : SKNT_RB_PHASE_IDLE)
            << "held for late corrections, or committed";
        EXPECT_EQ(err.find("corvane: rb episode commit through=100 (tip-hold)\n") != std::string::npos, !c.hold)
            << err;
        EXPECT_EQ(g_agreed_through, 100u);
    }
}

// The frontier is 40 ticks past the tip, well beyond the min-ahead of 6, so the decision commits
// the verified span and begins the next one within the same call.
TEST_F(RbChain, AFrontierPastMinAheadCommitsTheSpanAndBeginsTheNextFromTheTip)
{
    frontier(140);
    const std::string err = verified(16, 96, 100);
    EXPECT_NE(err.find("corvane: rb ownership chain tip=100 frontier=140 mismatch=101 (Replay owns catch-up — no "
                       "TipHold; skip-snap pin=1 hop=1)\n"),
              std::string::npos)
        << err;
    const auto commits = syncs(3);
    // The commit is sent repeatedly. The first three copies must name the finished epoch 16,
    // although a new episode is already active by the time they are read here.
    ASSERT_GE(commits.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(commits[i].rb_a, 16u);
        EXPECT_EQ(commits[i].rb_c, 100u) << "the commit carries the tip";
    }
    EXPECT_EQ(g_last_commit_epoch, 16u);
    EXPECT_EQ(g_agreed_through, 100u);
    EXPECT_EQ(g_agreed_span_lo, 96u);
    // The chain counts its hops from 1, and its origin stays the tip where it started. The tick
    // budget is measured from that origin.
    EXPECT_EQ(g_ownership_chain_hops, 1u);
    EXPECT_EQ(g_ownership_chain_origin_tip, 100u);
    EXPECT_EQ(g_ownership_chain, 0) << "set only while the begin runs";
    EXPECT_EQ(g_ownership_chain_frontier, 0u);
    EXPECT_EQ(err.find("corvane: rb tip-hold through="), std::string::npos) << err;
    ASSERT_TRUE(sknt_rb_is_active(g_rb)) << err;
    EXPECT_EQ(sknt_rb_get_load_tick(g_rb), 100u) << "the next span loads the verified tip";
    EXPECT_EQ(sknt_rb_get_mismatch_tick(g_rb), 101u);
    // Ticks 101..124 are 24 ticks. The remaining 125..140 are not lost: the replay step can
    // stretch the target later.
    EXPECT_EQ(sknt_rb_get_target_tick(g_rb), 124u) << "aims at the frontier, cut to 24 ticks";
    EXPECT_EQ(sknt_rb_get_corrected_slot(g_rb), 1);
    EXPECT_NE(err.find(" ownership-chain\n"), std::string::npos) << err;
}

// The frontier is the same 140 that chains in the test above, so the flag alone turns the outcome
// to live play.
TEST_F(RbChain, APeerAheadLightEpisodeGoesLiveWithoutChaining)
{
    frontier(140);
    g_peer_ahead_light_episode = 1;
    const std::string err = verified(16, 96, 100);
    EXPECT_NE(err.find("corvane: rb peer-ahead light tip=100 frontier=140 → Live (no ownership chain)\n"
                       "corvane: rb ownership Live tip=100 frontier=140 (peer-ahead light) — no TipHold\n"),
              std::string::npos)
        << err;
    // The flag covers one episode only. If it stayed set, the next verified tip would skip its
    // chain as well.
    EXPECT_EQ(g_peer_ahead_light_episode, 0);
    EXPECT_EQ(err.find("ownership chain tip="), std::string::npos) << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);
    EXPECT_EQ(g_chain_suppress_until_tip, 148u) << "the window armed";
}

// Both passes ask for a rewind at mismatch 101 from a snapshot at 100. They differ only in who
// asks: the ownership decision or a plain caller.
TEST_F(RbChain, InsideTheMovieLockstepOnlyAChainsNextSpanBegins)
{
    for (const bool chain : {false, true}) {
        SCOPED_TRACE(chain ? "chain" : "plain");
        ScopedEnv env(EnvCase{{"PSX_NET_FMV_MEDIA_KF", "0"}});
        // Restarted after the variable is set and before the lockstep window is planted, so that
        // neither pass inherits an episode or a log-once mark from the other.
        psx_netplay_rb_shutdown();
        start();
        frontier(140);
        g_fmv_lockstep_until = 1000; // the movie ended; its lockstep window still runs
        std::string err;
        if (chain) {
            err = verified(16, 96, 100);
        } else {
            // The snapshot is in the ring and the session stands at its tick, so a missing load
            // point cannot be the cause of the refusal.
            store(100);
            at_tick(100);
            // Called twice at the same tick on purpose: both calls must return 0, but only the
            // first may log.
            err = lines_of([] {
                EXPECT_EQ(psx_netplay_rb_begin_rewind(101, 1), 0);
                EXPECT_EQ(psx_netplay_rb_begin_rewind(101, 1), 0);
            });
        }
        const std::string refused =
            "corvane: rb begin REFUSED mismatch=101 — FMV lockstep (no tip episode; admit waits for wire)\n";
        EXPECT_EQ(err.find(refused) != std::string::npos, !chain) << err;
        // The first and last match coincide when the line appears once. In the chain pass both
        // searches find nothing and are equal as well, so the check holds for either pass.
        EXPECT_EQ(err.find(refused), err.rfind(refused)) << "once per sim";
        EXPECT_EQ(sknt_rb_is_active(g_rb), chain) << err;
        if (chain)
            EXPECT_EQ(sknt_rb_get_load_tick(g_rb), 100u);
    }
}

// The chain is decided first and logged as usual. Only then does the begin see the requested heal
// and cut the target from 124 to the load tick 100, which leaves no tick to replay.
TEST_F(RbChain, APostMovieHealMakesTheChainsSpanApplyOnlyAndEndsTheChain)
{
    frontier(140);
    g_fmv_desync_unmatched = 1; // the cores never matched again after a movie: a heal is eligible
    g_post_fmv_heal_requested = 1;
    const std::string err = verified(16, 96, 100);
    EXPECT_NE(err.find("corvane: rb ownership chain tip=100 frontier=140 mismatch=101"), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: rb begin post-FMV heal KF CAP target 124→100 (apply-only; mismatch=101 load=100 "
                       "loop=1)\n"),
              std::string::npos)
        << err;
    ASSERT_TRUE(sknt_rb_is_active(g_rb)) << err;
    EXPECT_EQ(sknt_rb_get_target_tick(g_rb), 100u) << "the key frame is loaded, nothing replayed";
    EXPECT_EQ(g_post_fmv_heal_kf, 1);
    EXPECT_EQ(g_media_kf_episode, 1);
    EXPECT_EQ(g_post_fmv_heal_requested, 0);
    // The decision had counted a hop for this span, so the zeros here show that the begin took the
    // chain down again.
    EXPECT_EQ(g_ownership_chain_hops, 0u) << "the chain ended";
    EXPECT_EQ(g_ownership_chain_origin_tip, 0u);
    EXPECT_EQ(g_ownership_chain, 0);
    // The cap equals the load tick, so the replay step has no room to stretch this span past its
    // key frame.
    EXPECT_EQ(g_replay_catchup_cap, 100u) << "the apply-only span's own target";
    const auto begins = syncs(1);
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].rb_d, 100u);
    EXPECT_EQ(begins[0].rb_flags & 4, 4) << "a media key frame episode";
}

TEST_F(RbChain, AFollowerOnlyCommitsAndWaitsForTheLeader)
{
    // The seat is changed before start(), so the session comes up as the follower.
    local = 1;
    start();
    frontier(140);
    const std::string err = verified(17, 96, 100);
    EXPECT_NE(err.find("corvane: rb ownership chain tip=100 frontier=140 — wait FOLLOW (slot 1; skip-snap pin=1 "
                       "hop=1)\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(sknt_rb_is_active(g_rb));
    // Three commits, and no episode begun on this side. The next span has to come from the leader.
    EXPECT_EQ(syncs(3).size(), 3u);
    EXPECT_EQ(g_ownership_skip_snap, 1) << "the leader's begin at the tip needs no snapshot";
}

// A frontier of 220 is far past min-ahead for both tips, so only the windows can stop a chain.
// Either one is enough: tip 148 is still suppressed while the time runs, and tip 147 is suppressed
// after the time has passed. Only tip 148 with the time over chains.
TEST_F(RbChain, AChainEndedWithTheDefaultsSuppressesTheNextFor48TicksAnd800Ms)
{
    frontier(220);
    // The chain that ended at tip 100 armed both windows: until tip 148, and 800 ms on.
    struct Case {
        u32 tip;
        bool ms_open, chains;
    } cases[] = {{147, true, false}, {148, true, false}, {147, false, false}, {148, false, true}};
    for (const Case& c : cases) {
        // The row before may have left an episode or changed windows behind. The windows are
        // planted after the restart so that it cannot clear them.
        psx_netplay_rb_shutdown();
        start();
        // A deadline 1 ms in the past counts as already over, so the test does not have to wait
        // out the 800 ms.
        const u64 until = c.ms_open ? now() + 800 : now() - 1;
        g_chain_suppress_until_tip = 148;
        g_chain_suppress_until_ms = until;
        const std::string err = verified(16, c.tip - 4, c.tip);
        const std::string tip = std::to_string(c.tip);
        const bool suppressed = err.find("corvane: rb ownership chain SUPPRESS tip=" + tip +
                                         " frontier=220 min_ahead=6 (until_tip=") != std::string::npos;
        EXPECT_EQ(suppressed, !c.chains) << c.tip << " ms_open " << c.ms_open << "\n" << err;
        if (c.chains) {
            EXPECT_NE(err.find("Replay owns catch-up"), std::string::npos) << err;
            continue;
        }
        EXPECT_NE(err.find("corvane: rb ownership Live tip=" + tip + " frontier=220 (chain suppress) — no TipHold\n"),
                  std::string::npos)
            << err;
        // Going live here must not renew the window. Otherwise each suppressed tip would push the
        // end further away and chains might never resume.
        EXPECT_EQ(err.find("chain suppress until"), std::string::npos) << "not armed again\n" << err;
        EXPECT_EQ(g_chain_suppress_until_tip, c.tip < 148 ? 148u : 0u) << "a tip that reached it clears it";
        // The two windows clear independently. In the third row the time is dropped to 0 while tip
        // 148 stays; an open deadline keeps its exact value.
        EXPECT_EQ(g_chain_suppress_until_ms, c.ms_open ? until : 0u);
    }
}

// The hop budget is used up when the count reaches the limit, so with the default 2 a chain at 1
// goes on and one at 2 ends. The value 65 is out of range and acts as that default. The value 0
// lifts the hop limit, so 40 hops pass, but the tick budget still applies: 100 - 80 = 20 goes on
// and 100 - 52 = 48 ends.
TEST_F(RbChain, TheHopAndTickBudgetsEndTheChainLive)
{
    frontier(220);
    struct Case {
        const char* hops_env; // null: default 2
        u32 hops, origin;
        bool chains;
    } cases[] = {
        {nullptr, 1, 80, true}, {nullptr, 2, 80, false}, {"65", 2, 80, false},
        {"0", 40, 80, true},    {"0", 40, 52, false}, // span 48 reaches the tick budget
    };
    u32 epoch = 8;
    for (const Case& c : cases) {
        clear_env();
        if (c.hops_env)
            setenv("PSX_RB_CHAIN_MAX_HOPS", c.hops_env, 1);
        // A row that runs out of budget arms the window until 148. Without a restart the next row,
        // again at tip 100, would be suppressed before its budget was looked at.
        psx_netplay_rb_shutdown();
        start();
        g_ownership_chain_hops = c.hops;
        g_ownership_chain_origin_tip = c.origin;
        const std::string err = verified(epoch += 8, 96, 100);
        const bool budget = err.find("corvane: rb ownership chain BUDGET tip=100 frontier=220 hops=" +
                                     std::to_string(c.hops)) != std::string::npos;
        EXPECT_EQ(budget, !c.chains) << (c.hops_env ? c.hops_env : "default") << " hops " << c.hops << "\n" << err;
        if (c.chains) {
            EXPECT_EQ(g_ownership_chain_hops, c.hops + 1);
        } else {
            EXPECT_NE(err.find("(chain budget) — no TipHold\n"), std::string::npos) << err;
            // Unlike a suppressed tip, a spent budget does arm the window, which keeps a new chain
            // from starting at the very next tip.
            EXPECT_EQ(g_chain_suppress_until_tip, 148u) << "armed";
            EXPECT_EQ(g_ownership_chain_hops, 0u);
        }
    }
}

// A chained span that aborts ends its chain: a later chain starts with the whole hop and tick
// budget, not with the aborted chain's origin 60 ticks back.
TEST_F(RbChain, AnAbortedChainedSpanLeavesTheNextChainItsWholeBudget)
{
    frontier(140);
    verified(16, 96, 100);
    ASSERT_EQ(g_ownership_chain_hops, 1u);
    ASSERT_EQ(g_ownership_chain_origin_tip, 100u);
    ASSERT_TRUE(sknt_rb_is_active(g_rb));
    // A value the begin did not leave there, so that the 0 expected below proves the abort cleared
    // it. A stale cap of 130 would lie behind the next chain's tip of 160.
    g_replay_catchup_cap = 130;
    lines_of([] { abort_episode("verify timeout (peer POST missing)"); });
    EXPECT_EQ(g_ownership_chain_hops, 0u);
    EXPECT_EQ(g_ownership_chain_origin_tip, 0u);
    EXPECT_EQ(g_replay_catchup_cap, 0u);

    frontier(220);
    const std::string err = verified(24, 150, 160);
    EXPECT_EQ(err.find("ownership chain BUDGET"), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: rb ownership chain tip=160 frontier=220 mismatch=161 (Replay owns catch-up — no "
                       "TipHold; skip-snap pin=1 hop=1)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(g_ownership_chain_origin_tip, 160u);
}

// The new target is the smallest of the frontier, 64 + 23 = 87 and the cap, where a cap of 0 means
// none. It never moves back: with the frontier at 70 the target stays 70 and nothing is logged.
TEST_F(RbChain, TheReplayStepStretchesTheTargetNoFurtherThanSealBasePlus23OrTheCatchUpCap)
{
    struct Case {
        u32 frontier, cap, want; // want 0: no stretch
    } cases[] = {
        {150, 0, 87}, // seal base 64 + 23
        {150, 75, 75}, // the cap
        {80, 0, 80}, // the frontier itself
        {70, 0, 0}, // not past the target
    };
    u32 epoch = 8;
    for (const Case& c : cases) {
        frontier(c.frontier);
        begin(epoch += 8, 64, 70, false);
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
        at_tick(66);
        // Planted after the episode is begun and just before the step, so the step sees exactly
        // the row's value.
        g_replay_catchup_cap = c.cap;
        const std::string err = lines_of([] { psx_netplay_rb_ownership_step(); });
        if (!c.want) {
            EXPECT_EQ(sknt_rb_get_target_tick(g_rb), 70u) << err;
            EXPECT_EQ(err.find("ownership extend"), std::string::npos) << err;
            continue;
        }
        EXPECT_EQ(sknt_rb_get_target_tick(g_rb), c.want) << err;
        EXPECT_NE(err.find("corvane: rb ownership extend sim=66 target 70→" + std::to_string(c.want) +
                           " frontier=" + std::to_string(c.frontier) + "\n"),
                  std::string::npos)
            << err;
        // Ends the stretched episode before the next row begins its own. The row without a stretch
        // leaves the loop body earlier and is the last one.
        psx_netplay_rb_shutdown();
        start();
    }
}

TEST_F(RbChain, TheReplayStepPromotesTheOtherSeatsWireInputsOverTheStretch)
{
    std::vector<SkntInput> in;
    // Forty inputs for ticks 60..99. The low button byte changes with the tick, for example 0xF8
    // at tick 71, so an input stored under a neighbouring tick would be noticed.
    for (u32 t = 60; t < 100; t++)
        in.push_back(SkntInput{t, 8, {u8(0xFF ^ (t & 0x0F)), 0xFF, 0x80, 0x80, 0x80, 0x80, 1, 0}, 1});
    // The session takes entries only a few ticks ahead of its own: delivered as it moves on.
    for (size_t i = 0; i < in.size(); i += 8) {
        // Stands at 60, 68, 76, 84 and 92 in turn, the first tick of each packet of eight. Forty
        // is a multiple of eight, so in[i + 7] stays inside the vector.
        at_tick(in[i].tick);
        wire.deliver(sknt_test::encode([&](uint8_t* b, size_t n) {
            return sknt_proto_encode_input(b, n, SKNT_PROTO_TAG, sknt_test::k_word, 1, 0, in[i + 7].tick, &in[i], 8);
        }));
    }
    // Resets the history, so the second seat has no frames there and can only be confirmed from
    // the delivered packets.
    frontier(150, 1); // the other seat's confirmation is its wire's
    begin(16, 64, 70, false);
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
    // Moves back from 92 into the episode, between its load tick 64 and its target 70.
    at_tick(66);
    const std::string err = lines_of([] { psx_netplay_rb_ownership_step(); });
    // The frontier is that of the seat confirmed least far: 99 from the wire, not the 150 of the
    // first seat. The stretch still stops at 87.
    EXPECT_NE(err.find("corvane: rb ownership extend sim=66 target 70→87 frontier=99\n"), std::string::npos)
        << "the peer's wire is confirmed through 99\n"
        << err;
    EXPECT_EQ(sknt_rb_get_target_tick(g_rb), 87u);
    // Ticks 71..87 belong to the stretch. Ticks 88..99 lie beyond it and are promoted all the
    // same, while 100 was never delivered and must stay unconfirmed.
    for (u32 t = 71; t <= 100; t++) { // the seal took 64..70
        SkntInputFrame f{};
        const bool promoted = sknt_ih_get(&history, 1, t, &f) && !f.predicted;
        EXPECT_EQ(promoted, t <= 99) << "the stretch and the frontier's walk promote what the wire holds; " << t;
        if (promoted)
            EXPECT_EQ(f.buttons & 0xFF, 0xFFu ^ (t & 0x0F)) << t;
    }
}

TEST_F(RbChain, TheFrontierEndsBeforeATickPlayedOnAPredictionAndLeavesItToTheReconciliation)
{
    frontier(140);
    // Replaces the confirmed frame at 105, while 106..140 stay confirmed. A walk that skipped over
    // the gap would therefore report 140.
    const SkntInputFrame guess{105, 0xFFFF, 0, 0, 1, 1, 0, 0x80, 0x80, {}};
    ASSERT_EQ(sknt_ih_put(&history, 1, &guess), 1);
    // The peer's real input for 105 is on the wire, and it differs.
    at_tick(100);
    wire.deliver(sknt_test::encode([&](uint8_t* b, size_t n) {
        // The low byte 0xDF has one bit cleared against the guess's 0xFF, so the tick was really
        // played on a wrong input.
        const SkntInput in{105, 8, {0xDF, 0xFF, 0x80, 0x80, 0x80, 0x80, 1, 0}, 1};
        return sknt_proto_encode_input(b, n, SKNT_PROTO_TAG, sknt_test::k_word, 1, 0, 105, &in, 1);
    }));
    // Holding the real input for 105 is not enough to pass it, because the tick was already played
    // on the guess.
    EXPECT_EQ(psx_netplay_rb_confirmed_frontier(101), 104u);
    SkntInputFrame f{};
    // The walk must not overwrite the guess with the wire's input. The difference between the two
    // is what shows that the tick needs a rewind.
    ASSERT_EQ(sknt_ih_get(&history, 1, 105, &f), 1);
    EXPECT_EQ(f.predicted, 1) << "still the reconciliation's to find";
    EXPECT_EQ(f.buttons, 0xFFFFu);
    // A verified tip short of it holds instead of committing the span and chaining past it.
    EXPECT_NE(verified(16, 96, 104).find("corvane: rb ownership final tip=104 frontier=104 min_ahead=6 → tip-hold\n"),
              std::string::npos);
}

// With the session at 66 and the target at 70, a frontier of 90 gives 70 - 66 = 4 and one of 68
// gives 2. A frontier behind the session gives 0; plain unsigned subtraction of 66 from 60 would
// wrap to a huge count.
TEST_F(RbChain, ConfirmedRemainingIsTheNearerOfTheFrontierAndTheTarget)
{
    struct Case {
        u32 frontier, want;
    } cases[] = {{90, 4}, {68, 2}, {66, 0}, {60, 0}};
    for (const Case& c : cases) {
        frontier(c.frontier);
        begin(8, 64, 70, false);
        sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
        at_tick(66);
        EXPECT_EQ(psx_netplay_rb_confirmed_remaining(), c.want) << c.frontier;
        // Ends the episode so that the next row can begin with the same epoch 8, and leaves no
        // episode active for the last check.
        sknt_rb_session_reset(g_rb);
    }
    EXPECT_EQ(psx_netplay_rb_confirmed_remaining(), 0u) << "no episode";
}

} // namespace
