// The rollback input scheduler against a fake binding: the wire-tick mapping, the delay from
// the session, time sync, mispredictions, the cushion, auto delay, and the handling of missing
// remote inputs (boot tip, prediction cap, gap-1 graces, the grace budget and its switch-off,
// wire holes, arrival misses).
#include "tests/netplay/lib/sched_fake.h"

using namespace sched_test;

namespace {

using SkntSched = SchedTest;

// Admits sim ticks 1..n at step_ms apart (real-delay mode: wire = sim) with a remote lead.
void admit_run(SchedTest& t, Fake& f, SkntSessionStats& st, uint32_t first, uint32_t n, uint32_t step_ms, int32_t lead)
{
    for (uint32_t sim = first; sim < first + n; sim++) {
        // The clock moves before the admission, so consecutive admissions lie exactly step_ms
        // apart and the tick average settles on that step.
        f.now += step_ms;
        st.sim_tick = sim;
        st.remote_lead = lead;
        // The sum is done in signed 64 bits, so a negative lead subtracts properly: sim 20 with
        // lead -1 gives tip 19.
        st.highest_remote_tip = uint32_t(int64_t(sim) + lead);
        sknt_sched_pre_admit(sim, sim, &st);
    }
    (void)t;
}

TEST_F(SkntSched, WireTickInBothConsumptionModes)
{
    EXPECT_EQ(sknt_sched_real_delay_enabled(), 1);
    // With real delay on, the delay has no part in the mapping: tick 100 stays 100 although D is
    // 3.
    f.delay = 3;
    EXPECT_EQ(sknt_sched_wire_for_sim(100), 100u);
    set_switches({{"RBE_RB_ZERO_DELAY", "1"}});
    EXPECT_EQ(sknt_sched_real_delay_enabled(), 0);
    // With zero delay on, the wire tick is the sim tick plus D, with D held to 0..255: 300 adds
    // only 255 and gives 355, and -2 adds nothing.
    const struct {
        int32_t d;
        uint32_t wire;
    } rows[] = {{3, 103}, {300, 355}, {-2, 100}, {0, 100}};
    for (const auto& r : rows) {
        f.delay = r.d;
        EXPECT_EQ(sknt_sched_wire_for_sim(100), r.wire) << r.d;
    }
    // Zero-delay mode is still on here, so the mapping does ask for a delay; without the pointer
    // it counts as 0.
    SkntSchedBinding b = fake_binding(f);
    b.delay = nullptr;
    sknt_sched_bind(&b);
    EXPECT_EQ(sknt_sched_wire_for_sim(100), 100u) << "no delay pointer";
}

TEST_F(SkntSched, DelayFromTheSessionWithTheRollbackFloor)
{
    testing::internal::CaptureStderr();
    f.delay = 4;
    // Each sync starts from the delay the one before it left, so the order of these steps decides
    // which changes are logged.
    f.session->committed_delay = 1;
    sknt_sched_sync_delay_from_session();
    EXPECT_EQ(f.delay, 4) << "below 2 changes nothing";
    f.session->committed_delay = 2;
    sknt_sched_sync_delay_from_session();
    EXPECT_EQ(f.delay, 2) << "no floor flag";
    // With the flag set, a committed 2 is raised to 3. The next step shows that this also holds
    // from above: a current delay of 5 comes down to 3, not to 2.
    f.floor_flag = 1;
    sknt_sched_sync_delay_from_session();
    EXPECT_EQ(f.delay, 3);
    f.delay = 5;
    sknt_sched_sync_delay_from_session();
    EXPECT_EQ(f.delay, 3);
    f.session->committed_delay = 7;
    sknt_sched_sync_delay_from_session();
    EXPECT_EQ(f.delay, 7);
    const std::string err = testing::internal::GetCapturedStderr();
    // The floor takes effect in two syncs, but its line is expected once. The committed line names
    // the old and the new delay, so the step from 5 to 3 does not count as 2 → 3.
    EXPECT_EQ(lines_of(err, "rbe: delay floor 2 → 3 (rollback min D; lobby seed was undersized)").size(), 1u) << err;
    EXPECT_EQ(lines_of(err, "rbe: delay committed 2 → 3 (session)").size(), 1u) << err;
    EXPECT_EQ(lines_of(err, "rbe: delay committed 3 → 7 (session)").size(), 1u) << err;
}

TEST_F(SkntSched, TimeSyncPacesAfterEightAheadAdmissions)
{
    admit_run(*this, f, st, 1, 20, 16, 0); // tick EMA 16, no debt
    ASSERT_EQ(g_ts_tick_ema_ms, 16u);
    ASSERT_EQ(g_ts_debt_ms, 0u);
    // Eight admissions at the same wire tick with the remote behind: K = 16 / 2 = 8 ms.
    remote(21, -1);
    // The clock stands still during the eight admissions, so it is their number, not elapsed time,
    // that brings on the debt.
    f.now += 16;
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(sknt_sched_pre_admit(21, 21, &st), 0);
    EXPECT_EQ(g_ts_debt_ms, 0u);
    // The eighth call books the debt but still admits; the holding starts with the next tick.
    EXPECT_EQ(sknt_sched_pre_admit(21, 21, &st), 0);
    EXPECT_EQ(g_ts_debt_ms, 8u);
    // The 8 ms debt is paid off over several ticks: 6 ms at the first, the remaining 2 at the
    // second, and the third passes without a hold.
    const struct {
        uint32_t hold_ms;
    } shaves[] = {{6}, {2}, {0}};
    uint32_t wire = 22;
    for (const auto& s : shaves) {
        SCOPED_TRACE(s.hold_ms);
        // A lead of 0 means the remote is no longer behind, so no new debt builds up while the old
        // one is paid.
        remote(wire, 0);
        f.now += 16;
        const uint32_t start = f.now;
        // Asks once per millisecond, as a caller held at the gate would: each call answers 1 until
        // hold_ms have passed, and the call after that admits.
        for (; f.now < start + s.hold_ms; f.now++) {
            EXPECT_EQ(sknt_sched_pre_admit(wire, wire, &st), 1);
            EXPECT_STREQ(sknt_sched_admit_stall_tag(), "timesync_pace");
        }
        EXPECT_EQ(sknt_sched_pre_admit(wire, wire, &st), 0);
        sknt_sched_post_admit(0);
        wire++;
    }
    EXPECT_EQ(g_ts_debt_ms, 0u);
}

TEST_F(SkntSched, AheadDebtStepFollowsTheTickClampedToFourAndTwelve)
{
    // The step is half the tick, kept within 4 to 12: 16 gives 8, 30 would give 15 and is cut to
    // 12, 40 would give 20 and is cut to 12, and 6 would give 3 and is raised to 4.
    const struct {
        uint32_t tick_ms, step;
    } rows[] = {{16, 8}, {30, 12}, {40, 12}, {6, 4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tick_ms);
        // Without the reset the average and the debt of the row before would carry over. The clock
        // keeps running, as the scheduler works from differences.
        sknt_sched_reset_session();
        admit_run(*this, f, st, 1, 20, r.tick_ms, 0);
        ASSERT_EQ(g_ts_tick_ema_ms, r.tick_ms);
        remote(21, -1);
        f.now += r.tick_ms;
        for (int i = 0; i < 8; i++)
            sknt_sched_pre_admit(21, 21, &st);
        EXPECT_EQ(g_ts_debt_ms, r.step);
    }
}

TEST_F(SkntSched, MispredictionsAddDebtUpToTheCapAndPegSwitchesTimeSyncOff)
{
    admit_run(*this, f, st, 1, 20, 16, 0);
    f.delay = 3;
    sknt_sched_note_mispredict(6);
    EXPECT_EQ(g_ts_debt_ms, 35u) << "20 + 20 x 3 / 4";
    // A second 35 would make 70, but the debt stops at three ticks of 16 ms.
    sknt_sched_note_mispredict(6);
    EXPECT_EQ(g_ts_debt_ms, 48u) << "capped at 3 x 16";
    // During an episode the note is only counted as suppressed.
    f.episode = true;
    sknt_sched_note_mispredict(6);
    EXPECT_EQ(g_ss.notes_suppressed_rb, 1u);
    f.episode = false;
    testing::internal::CaptureStderr();
    // A note is pegged when it meets a debt that is already at the cap. No time passes in this
    // loop, so the debt stays at 48 and each of the sixteen counts.
    for (int i = 0; i < 16; i++)
        sknt_sched_note_mispredict(6); // pegged 1..16
    g_ts_debt_ms = 48;
    sknt_sched_note_mispredict(6);
    EXPECT_EQ(g_ts_off_until_ms, 0u) << "17 pegged";
    // Switching off also drops the whole debt, so no admission is held for it afterwards.
    sknt_sched_note_mispredict(6);
    EXPECT_EQ(g_ts_off_until_ms, f.now + 10000) << "the 18th";
    EXPECT_EQ(g_ts_debt_ms, 0u);
    // While time sync is off, notes are counted apart from those suppressed by an episode, and
    // they add nothing.
    sknt_sched_note_mispredict(6);
    EXPECT_EQ(g_ts_debt_ms, 0u);
    EXPECT_EQ(g_ss.notes_suppressed_off, 1u);
    // Lands exactly on g_ts_off_until_ms, which is already outside the off period.
    f.now += 10000;
    sknt_sched_note_mispredict(2);
    EXPECT_EQ(g_ts_debt_ms, 20u) << "on again after 10 s; depth 2 adds r only";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(err, "rbe: timesync OFF 10s").size(), 1u) << err;
}

TEST_F(SkntSched, CushionAfterAnEpisodeBoundary)
{
    // With D = 3 and a prediction of 4, a lead above 3 + 4 = 7 counts as absurd. Without a transit
    // estimate the achievable lead is D - 1 = 2.
    f.delay = 3;
    f.prediction = 4;
    const char* text = nullptr;

    // The boundary only raises the rebuild flag. The next admission compares the remote's lead
    // with the limits and decides whether the flag may drop.
    sknt_sched_note_episode_boundary();
    remote(100, 5);
    testing::internal::CaptureStderr();
    sknt_sched_pre_admit(100, 100, &st);
    EXPECT_FALSE(g_cushion_rebuild) << "lead 5: FULL at once";
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(err, "rbe: cushion rebuilt FULL remote_lead=5 D=3").size(), 1u) << err;

    sknt_sched_note_episode_boundary();
    const uint32_t start = f.now;
    remote(101, 2);
    // An achievable lead is accepted only once 400 ms have passed since the boundary: 399 keeps
    // waiting, 400 ends the rebuild.
    f.now = start + 399;
    sknt_sched_pre_admit(101, 101, &st);
    EXPECT_TRUE(g_cushion_rebuild) << "lead 2 (achievable) before 400 ms";
    f.now = start + 400;
    testing::internal::CaptureStderr();
    sknt_sched_pre_admit(101, 101, &st);
    EXPECT_FALSE(g_cushion_rebuild);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(err, "rbe: cushion rebuilt ACH remote_lead=2 achievable=2 D=3").size(), 1u) << err;

    sknt_sched_note_episode_boundary();
    remote(102, 1);
    // Waiting does not help a lead below the achievable 2: even after 5 s the flag stays up.
    f.now += 5000;
    sknt_sched_pre_admit(102, 102, &st);
    EXPECT_TRUE(g_cushion_rebuild) << "lead 1 keeps waiting";
    // A miss answers 1 to wait and 0 to invent the input, with the reason in text. While the
    // cushion is being rebuilt the answer is to wait.
    EXPECT_EQ(miss(102, 103, &text), 1);
    EXPECT_STREQ(text, "cushion_rebuild");

    // A lead of 9 is above 7, so it is not taken for a rebuilt cushion, although it is larger than
    // the 5 that ended the rebuild at once.
    remote(103, 9);
    testing::internal::CaptureStderr();
    sknt_sched_pre_admit(103, 103, &st);
    EXPECT_TRUE(g_cushion_rebuild);
    EXPECT_EQ(miss(103, 104, &text), 1);
    EXPECT_STREQ(text, "cushion_rebuild") << "KEEP refuses invents";
    // Opens a window of 2,500 ms in which inventing is allowed although the rebuild flag is still
    // up.
    sknt_sched_arm_absurd_invent_catchup();
    f.now += 1000;
    sknt_sched_pre_admit(103, 104, &st);
    // Starts at 1 so that the loop runs. Even inside the window the usual grace is waited out
    // first, so the miss is repeated each millisecond, for at most 100 ms, which together with the
    // 1,000 above stays within the window.
    int answer = 1;
    for (int i = 0; i < 100 && answer; i++, f.now++)
        answer = miss(103, 104, &text);
    EXPECT_EQ(answer, 0) << "a catch-up window lets it invent";
    EXPECT_STREQ(text, "RUNWAY_EMPTY");
    f.now += 2500;
    EXPECT_EQ(miss(103, 105, &text), 1);
    EXPECT_STREQ(text, "cushion_rebuild") << "the window expired";
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(err, "rbe: cushion KEEP (absurd lead=9 > 7").size(), 1u) << err;
    EXPECT_EQ(lines_of(err, "rbe: cushion CATCHUP (absurd lead=9 > 7").size(), 1u) << err;
    EXPECT_EQ(lines_of(err, "rbe: absurd invent catchup armed 2500 ms").size(), 1u) << err;
}

// One auto-delay window: ticks sampled at the lead, ending exactly 5 s after the last
// evaluation so the next admission evaluates.
// The first misses ticks of the window miss their remote input, which comes late_ms after.
struct AutoDelay : SchedTest {
    // The next tick to admit. It carries on from one window to the next, so the scheduler sees a
    // single unbroken run of ticks.
    uint32_t sim = 1;
    void window(uint32_t ticks, int32_t lead, uint32_t misses = 0, uint32_t late_ms = 10)
    {
        // Taken from the scheduler's own last evaluation, so windows can follow one another
        // without drifting.
        const uint32_t eval_at = g_sp.ad_last_eval_ms + 5000;
        for (uint32_t i = 0; i < ticks; i++) {
            // Spreads the ticks so that all of them fall before eval_at: 130 ticks lie 4998 / 130
            // = 38 ms apart, the last one 97 ms early. None of them can set off the evaluation.
            f.now = eval_at - 4999 + i * (4998 / ticks);
            remote(sim, lead);
            sknt_sched_pre_admit(sim, sim, &st);
            if (i < misses) {
                // A miss alone gives no lateness. Reporting the input's arrival late_ms afterwards
                // completes the pair, and the next turn sets the clock anew, so the extra time
                // does not shift the other ticks.
                const char* text = nullptr;
                miss(sim, sim, &text);
                f.now += late_ms;
                sknt_sched_note_remote_hit(nullptr, 1, sim);
            }
            sim++;
        }
        // This admission sets off the evaluation and is not part of the window it judges: the
        // first tick and 129 more are logged as 130.
        f.now = eval_at;
        remote(sim, lead);
        sknt_sched_pre_admit(sim, sim, &st);
        sim++;
    }
};

TEST_F(AutoDelay, HostLowersTheDelayAtOnceThenOnlyAfterAgreementAndThirtySeconds)
{
    f.delay = 6;
    f.session->committed_delay = 6;
    remote(sim, 5);
    sknt_sched_pre_admit(sim++, 0, &st); // starts the evaluation clock
    testing::internal::CaptureStderr();
    window(129, 5); // with the first tick: 130 sampled
    EXPECT_EQ(take_request(), 3) << "6 - 5 + 2, requested at the first evaluation";
    const uint32_t changed = f.now;
    // The request is only collected, not applied, so D stays at 6 and the same proposal of 3 comes
    // up again at later evaluations.
    std::vector<uint32_t> requested_at;
    // Eight windows cover 40 s. Evaluations come every 5 s, so the first one that may ask again
    // falls exactly on 30 s.
    for (int i = 0; i < 8; i++) {
        window(130, 5);
        if (take_request() == 3)
            requested_at.push_back(f.now - changed);
    }
    ASSERT_FALSE(requested_at.empty());
    EXPECT_EQ(requested_at[0], 30000u) << "the first agreeing evaluation 30 s after the change";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(err, "rbe: auto delay 6 → 3 (arrival: miss=0/130 (0‰) late avg=0ms max=0ms n=0 lead_avg=5.00 "
                            "lead_min=5 transit_est=0.00 ticks)")
                  .size(),
              1u)
        << err;
    // One line for the first request and one for the repeat at 30 s; the evaluations at 35 and 40
    // s add none.
    EXPECT_EQ(lines_of(err, "rbe: auto delay 6 → 3").size(), 2u) << err;
    EXPECT_EQ(lines_of(err, "rbe: auto delay ON").size(), 0u) << "first-use lines came before";
}

TEST_F(AutoDelay, NoDecreaseWithinThirtySecondsOfAPredictionCapStall)
{
    f.delay = 6;
    f.session->committed_delay = 6;
    remote(sim, 5);
    sknt_sched_pre_admit(sim++, 0, &st);
    // The stall needs a tip set by hand, so the stats are saved and put back before the windows
    // start.
    const SkntSessionStats keep = st;
    st.highest_remote_tip = 50;
    const char* text = nullptr;
    // The needed tick 60 is 10 past the tip 50, more than may be predicted, so the scheduler
    // freezes. This starts the 30 s during which the delay may not be lowered.
    EXPECT_EQ(miss(60, 60, &text), 1);
    EXPECT_STREQ(text, "pcap_freeze");
    sknt_sched_post_admit(0);
    st = keep;
    const uint32_t stalled = f.now;
    std::vector<uint32_t> requested_at;
    for (int i = 0; i < 8 && requested_at.empty(); i++) {
        window(130, 5);
        if (take_request() == 3)
            requested_at.push_back(f.now - stalled);
    }
    ASSERT_EQ(requested_at.size(), 1u);
    EXPECT_GE(requested_at[0], 30000u);
    // Evaluations are 5 s apart, so the first one after the 30 s comes less than 5 s later.
    EXPECT_LT(requested_at[0], 35000u);
}

TEST_F(AutoDelay, GuestsAndShortWindowsProposeNothing)
{
    f.delay = 6;
    remote(sim, 5);
    sknt_sched_pre_admit(sim++, 0, &st);
    // With the starting tick this makes 101 samples, short of the 120 needed.
    window(100, 5);
    EXPECT_EQ(take_request(), -1) << "fewer than 120 ticks";
    f.slot = 1;
    // The window is long enough now, so it is the slot that keeps the request back.
    window(130, 5);
    EXPECT_EQ(take_request(), -1) << "a guest";
    EXPECT_TRUE(g_ss.have_transit) << "a guest still estimates the transit";
}

// Ticks admitted during an episode or while the tip is held say nothing about the arrival
// cushion: they are not sampled, so the window stays short of 120 ticks.
TEST_F(AutoDelay, TicksOfAnEpisodeOrAHeldTipAreNotSampled)
{
    // Gate 0 is the control: the same run with neither flag set must ask for 3, or the -1 of the
    // other two would prove nothing.
    for (int gate = 0; gate < 3; gate++) {
        SCOPED_TRACE(gate);
        // Clears what the previous gate left, including the evaluation clock, which the first
        // admission then starts again. The binding is set up anew afterwards.
        sknt_sched_reset_process_for_test();
        bind();
        f.delay = 6;
        f.session->committed_delay = 6;
        f.episode = gate == 1;
        f.tip_hold = gate == 2;
        remote(sim, 5);
        sknt_sched_pre_admit(sim++, 0, &st);
        window(129, 5);
        EXPECT_EQ(take_request(), gate == 0 ? 3 : -1);
    }
    f.episode = f.tip_hold = false;
}

// A miss rate of 21 per mille with lateness measured asks for one more frame of delay; one
// just below it keeps the delay.
TEST_F(AutoDelay, TwentyOneMissesPerMilleRaiseTheDelay)
{
    // 3 of 142 is 21.1 per mille and raises D from 6 to 7; 3 of 143 is 20.98 and asks for nothing.
    const struct {
        uint32_t sampled, misses;
        int request;
    } cases[] = {{142, 3, 7}, {143, 3, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.misses << "/" << c.sampled);
        sknt_sched_reset_process_for_test();
        bind();
        f.delay = 6;
        f.session->committed_delay = 6;
        remote(sim, 2);
        sknt_sched_pre_admit(sim++, 0, &st); // sampled with the window's ticks
        // One tick less than sampled, since the admission before it counts too.
        window(c.sampled - 1, 2, c.misses);
        EXPECT_EQ(take_request(), c.request);
    }
}

// The cushion's achievable lead is D - 1 less the transit estimate rounded to the nearest
// tick (half a tick rounds up).
TEST_F(SkntSched, TheCushionRoundsTheTransitEstimateToTheNearestTick)
{
    f.delay = 6;
    f.prediction = 4;
    // The estimate is in sixteenths of a tick and D - 1 is 5. 8/16 rounds up to 1, so a lead of 4
    // is enough; 7/16 rounds to 0 and needs 5. 24/16 rounds to 2 and needs 3; 23/16 rounds to 1
    // and needs 4.
    const struct {
        uint32_t transit_x16;
        int32_t lead;
        bool rebuilt;
    } cases[] = {{8, 4, true}, {7, 4, false}, {24, 3, true}, {23, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transit_x16);
        g_ss.have_transit = true;
        g_transit_x16 = c.transit_x16;
        // A row that ends still waiting leaves the flag up, so it is lowered before the boundary
        // raises it for this row.
        g_cushion_rebuild = false;
        sknt_sched_note_episode_boundary();
        remote(200, c.lead);
        // The full 400 ms that an achievable lead must wait; the row's result then depends on the
        // rounding alone.
        f.now += 400;
        testing::internal::CaptureStderr();
        sknt_sched_pre_admit(200, 200, &st);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(!g_cushion_rebuild, c.rebuilt);
    }
}

TEST_F(SkntSched, BootTipAndPredictionCap)
{
    const char* text = nullptr;
    f.delay = 2;
    // With a prediction of 4, wire 55 is 5 past the tip 50 and freezes, while 54 is 4 past it and
    // gets another kind of wait. At the start, tip 2 still counts as booting and tip 3 is judged
    // by its gap of one tick.
    const struct {
        uint32_t tip, wire;
        const char* text;
    } rows[] = {{2, 3, "boot_tip_wait"}, {3, 4, "gap1_grace"}, {50, 55, "pcap_freeze"}, {50, 54, "depth_stale_wait"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.wire);
        st.highest_remote_tip = r.tip;
        st.remote_lead = 1;
        f.prediction = 4;
        EXPECT_EQ(miss(r.wire, r.wire, &text), 1);
        EXPECT_STREQ(text, r.text);
        // Ends the row's stall, so the next row is not taken for its continuation.
        sknt_sched_post_admit(0);
    }
}

TEST_F(SkntSched, ThreePredictionCapFreezesAskForOneMoreFrameOnce)
{
    const char* text = nullptr;
    f.delay = 5;
    st.highest_remote_tip = 50;
    testing::internal::CaptureStderr();
    std::vector<int> requests;
    for (int i = 0; i < 4; i++) {
        f.now += 1000;
        EXPECT_EQ(miss(55, 55, &text), 1);
        // Repeating the miss within the same freeze is not a new entry: eight misses give the four
        // entries counted below.
        EXPECT_EQ(miss(55, 55, &text), 1) << "still frozen, no new entry";
        requests.push_back(take_request());
        // Leaving the freeze here is what makes the next miss a new entry, and it logs one exit
        // line per round.
        sknt_sched_post_admit(0);
    }
    // The third entry asks for 5 + 1 = 6. The fourth asks for nothing, although D is still 5.
    EXPECT_EQ(requests, (std::vector<int>{-1, -1, 6, -1}));
    EXPECT_EQ(g_ss.pcap_enters, 4u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(err, "rbe: adaptive delay bump 5 → 6 (pcap freezes in window; P stays 4)").size(), 1u) << err;
    EXPECT_EQ(lines_of(err, "rbe: pcap FREEZE exit").size(), 4u) << err;
}

// Misses of slot 1 for one wire tick, 1 ms apart, until the answer is to invent: the ms
// waited (1000 when it never invents).
uint32_t waited_until_invent(SchedTest& t, Fake& f, uint32_t sim, uint32_t wire, const char** text)
{
    const uint32_t start = f.now;
    // The clock is not moved after the answer to invent, so on return f.now is the moment of the
    // invention and a grace of 12 is reported as exactly 12.
    for (; f.now - start < 1000; f.now++)
        if (t.miss(sim, wire, text) == 0)
            return f.now - start;
    return 1000;
}

TEST_F(SkntSched, GapOneGraceFollowsTheMeasuredRoundTrip)
{
    const char* text = nullptr;
    f.delay = 2;
    // The rows fit half the round trip plus 4 ms, with 20 as the ceiling: 10 gives 5 + 4 = 9, 40
    // would give 24 but waits 20, and 0 leaves the 4.
    const struct {
        uint32_t rtt, grace;
    } rows[] = {{10, 9}, {40, 20}, {0, 4}};
    uint32_t wire = 200;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.rtt);
        f.rtt = r.rtt;
        f.now += 100;
        remote(wire, -1); // tip = wire - 1: gap 1
        // Set apart from the tip on purpose: the tip is one tick short of the needed one while the
        // reported lead is 1.
        st.remote_lead = 1;
        EXPECT_EQ(waited_until_invent(*this, f, wire, wire, &text), r.grace);
        EXPECT_TRUE(std::string(text) == "GAP1_LEGACY" || std::string(text) == "GAP1_PHASE") << text;
        // A new wire tick for each row, since the one before has already used up its grace.
        wire++;
    }
}

TEST_F(SkntSched, RunwayGraceBudgetAndItsSwitchOff)
{
    const char* text = nullptr;
    // At 16 ms per tick this delay is worth the 64 ms that go into the budget and its log line.
    f.delay = 4;
    testing::internal::CaptureStderr();
    // Two waits 16 ms apart make the wire-tick EMA 16; then the budget for cap 12 is
    // min(12, 80, 64 / 2, max(8, 17 + 8)) = 12.
    uint32_t wire = 300;
    for (int i = 0; i < 2; i++, wire++) {
        remote(wire, 0);
        EXPECT_EQ(miss(wire, wire, &text), 1);
        EXPECT_STREQ(text, "runway_grace");
        f.now += 16;
    }
    ASSERT_EQ(g_sp.grace_wire_ema, 16u);
    remote(wire, 0);
    EXPECT_EQ(waited_until_invent(*this, f, wire, wire, &text), 12u);
    EXPECT_STREQ(text, "RUNWAY_EMPTY");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(err, "rbe: invent grace budget=12 ms (floor=8 rtt=17 rtt_raw=0 tick_ema=16 delay_ms=64 cap=12)")
                  .size(),
              1u)
        << err;

    // Fifteen expiries in a row switch the grace off for 5 s (the first two ended unexpired).
    testing::internal::CaptureStderr();
    // Together with the expiry just above these make fifteen. From here ticks start 12 + 16 = 28
    // ms apart, but the cap of 12 still sets the budget.
    for (int i = 0; i < 14; i++) {
        wire++;
        remote(wire, 0);
        f.now += 16;
        EXPECT_EQ(waited_until_invent(*this, f, wire, wire, &text), 12u) << i;
    }
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(err, "rbe: invent grace OFF 5s (remote input consistently later than 12 ms)").size(), 1u)
        << err;
    // The clock still stands at the last expiry, so the off period is measured from there. Steps
    // of 250 ms probe it up to 4,750, and the loop leaves the clock at exactly 5,000, where
    // waiting resumes.
    const uint32_t off_at = f.now;
    for (; f.now - off_at < 5000; f.now += 250) {
        remote(++wire, 0);
        EXPECT_EQ(miss(wire, wire, &text), 0) << "no waits while off";
    }
    remote(++wire, 0);
    EXPECT_EQ(miss(wire, wire, &text), 1) << "waits again after 5 s";
}

TEST_F(SkntSched, AWireHoleIsWaitedOutThenInvented)
{
    const char* text = nullptr;
    f.delay = 3;
    remote(100, 10); // the tip 10 past the needed tick, its input missing
    testing::internal::CaptureStderr();
    EXPECT_EQ(miss(100, 100, &text), 1);
    EXPECT_STREQ(text, "runway_grace");
    // The two texts differ by design: the answer's reason names the grace being used, while the
    // stall tag names the hole as the cause.
    EXPECT_STREQ(sknt_sched_admit_stall_tag(), "wire_hole");
    // The clock has not moved since the first miss, so the 12 ms are the whole wait, not a second
    // grace.
    EXPECT_EQ(waited_until_invent(*this, f, 100, 100, &text), 12u);
    EXPECT_STREQ(text, "RUNWAY_EMPTY");
    EXPECT_STREQ(sknt_sched_admit_stall_tag(), "") << "inventing clears the stall tag";
    const std::string err = testing::internal::GetCapturedStderr();
    // The span counts both ends: 110 - 100 + 1 = 11. The needed tick 100 lies below 107, hence
    // need_in_red_win=0.
    EXPECT_EQ(lines_of(err, "rbe: WIRE_HOLE slot=1 sim=100 need=100 tip=110 hole_end=110 hole_span=11 "
                            "first_present=-1 lead=10 red_win_lo≈107 need_in_red_win=0 stall=wire_hole")
                  .size(),
              1u)
        << err;
    EXPECT_EQ(lines_of(err, "rbe: invent sim=100 wire=100 remote_tip=110 D=3 pred_depth=0 remote_lead=10 "
                            "reason=RUNWAY_EMPTY")
                  .size(),
              1u)
        << err;
}

TEST_F(SkntSched, ArrivalMissesAndLateness)
{
    const char* text = nullptr;
    // A wait that ends in an invented input is not counted as an arrival miss. One that ends with
    // the input arriving is, but its lateness is kept only if plausible: 30 ms is recorded, 2,500
    // ms is left out of the average.
    const struct {
        bool invent;
        uint32_t late_ms;
        uint32_t misses, late_n;
    } rows[] = {{true, 0, 0, 0}, {false, 30, 1, 1}, {false, 2500, 1, 0}};
    uint32_t wire = 400;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.late_ms);
        // Sets the counters back to zero, so each row's expected numbers stand for that row alone.
        sknt_sched_reset_session();
        remote(wire, 0);
        EXPECT_EQ(miss(wire, wire, &text), 1);
        if (r.invent) {
            waited_until_invent(*this, f, wire, wire, &text);
        } else {
            f.now += r.late_ms;
            sknt_sched_note_remote_hit(nullptr, 1, wire);
        }
        EXPECT_EQ(g_ss.ad_misses, r.misses);
        EXPECT_EQ(g_ss.late_n, r.late_n);
        if (r.late_n)
            EXPECT_EQ(g_ss.late_sum, r.late_ms);
        wire++;
    }
}

TEST_F(SkntSched, LockstepWaitsNameTheirTag)
{
    const char* text = nullptr;
    remote(100, 3);
    f.lockstep = true;
    // The order of precedence: with both flags set the media wait is named, then the desync hold,
    // and the general text comes last. In all three cases the answer is to wait, as lockstep does
    // not invent.
    const struct {
        bool media, desync;
        const char* text;
    } rows[] = {{true, true, "media"}, {false, true, "desync_hold"}, {false, false, "lockstep_no_invent"}};
    for (const auto& r : rows) {
        f.media = r.media;
        f.desync = r.desync;
        EXPECT_EQ(miss(100, 100, &text), 1);
        EXPECT_STREQ(text, r.text);
    }
    SkntSchedBinding b = fake_binding(f);
    b.lockstep_stall_tag = [](void*) { return ""; };
    sknt_sched_bind(&b);
    EXPECT_EQ(miss(100, 100, &text), 1);
    EXPECT_STREQ(text, "lockstep_no_invent") << "an empty gate text";
}

TEST_F(SkntSched, PreAdmitHoldAndTheStallTag)
{
    remote(1, 0);
    f.pre_hold = true;
    EXPECT_EQ(sknt_sched_pre_admit(1, 1, &st), 1);
    EXPECT_STREQ(sknt_sched_admit_stall_tag(), "pre_admit_hold");
    // A text supplied by the binding replaces the default tag.
    f.pre_text = "boot_dig0_wait";
    EXPECT_EQ(sknt_sched_pre_admit(1, 1, &st), 1);
    EXPECT_STREQ(sknt_sched_admit_stall_tag(), "boot_dig0_wait");
    f.pre_text = "";
    EXPECT_EQ(sknt_sched_pre_admit(1, 1, &st), 1);
    EXPECT_STREQ(sknt_sched_admit_stall_tag(), "");
    // The hold is still on, yet the answer is 0: missing stats are dealt with before the hold is
    // asked about.
    EXPECT_EQ(sknt_sched_pre_admit(1, 1, nullptr), 0) << "no stats";
    // Longer than the tag can hold: the first 79 characters are kept and the rest is cut off.
    const std::string long_text(200, 'x');
    sknt_sched_set_admit_stall(long_text.c_str());
    EXPECT_EQ(std::string(sknt_sched_admit_stall_tag()), long_text.substr(0, 79));
    sknt_sched_set_admit_stall(nullptr);
    EXPECT_STREQ(sknt_sched_admit_stall_tag(), "");
}

} // namespace
