// Frame generation's plan and controllers as tables: slots and plans for a 60 Hz guest on
// 144, 120 and 60 Hz displays, the plan without a cost estimate, the probe backoff and its
// reset, the breaker's pauses for both methods, the ceiling's trips and recovery, the cadence
// of the due times, the phase cut at 98.5 % and the pace monitor.
#include "render/pipeline/fg_schedule.h"

#include <gtest/gtest.h>

namespace {

constexpr double k_frame = 1.0 / 60;

TEST(FgSchedule, SlotsAndPlansAtCommonRates)
{
    struct Case {
        double hz;
        int slots, most;
    } cases[] = {{144, 3, 2}, {120, 2, 1}, {60, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        EXPECT_EQ(fg_slots(k_frame, c.hz), c.slots);
        const double plan_hz = fg_plan_hz(k_frame, c.hz);
        EXPECT_NEAR(plan_hz * k_frame, c.slots, 1e-9);
        // Generated frames costing nothing: only the slots cap the plan.
        EXPECT_EQ(fg_plan(k_frame, plan_hz, 0.001, 1e-6, 0.85, 15), c.most);
    }
    // A frame 0.5 % longer than two refreshes still spans two; 2.2 refreshes span three.
    EXPECT_EQ(fg_slots(2.01 / 120, 120), 2);
    EXPECT_EQ(fg_slots(2.2 / 120, 120), 3);
    EXPECT_EQ(fg_slots(1.0, 1000), 64);
    EXPECT_EQ(fg_slots(0, 144), 0);
    EXPECT_EQ(fg_slots(k_frame, -1), 0);
    EXPECT_EQ(fg_plan_hz(0, 144), 144);
}

TEST(FgSchedule, PlanLimits)
{
    const double hz = fg_plan_hz(k_frame, 144);
    const double share = 0.85 * k_frame;
    struct Case {
        double real_cost, gen_cost;
        int ceiling, n;
    } cases[] = {
        {0, 0, 15, 1},                     // no estimate: a third of the share is left
        {share * 2 / 3 - 1e-6, 0, 15, 1},
        {share * 2 / 3 + 1e-5, 0, 15, 0},  // less than a third left
        {share, 0.001, 15, 0},             // the real frame takes the whole share
        {0.002, 0.004, 15, 2},             // (0.01417 - 0.002) / 0.004 = 3, capped by the slots
        {0.002, 0.004, 1, 1},              // capped by the ceiling
        {0.002, 0.007, 15, 1},
        {0.002, 0.02, 15, 0},
        {0, 0.001, 0, 0},                  // a ceiling below 1 plans nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real_cost);
        EXPECT_EQ(fg_plan(k_frame, hz, c.real_cost, c.gen_cost, 0.85, c.ceiling), c.n);
    }
    EXPECT_EQ(fg_plan(k_frame, 0, 0, 0, 0.85, 15), 0);
    EXPECT_EQ(fg_plan(k_frame, 60, 0, 0, 0.85, 15), 0); // one slot
}

TEST(FgSchedule, StepDueAndPhase)
{
    EXPECT_DOUBLE_EQ(fg_step_s(k_frame, 144, 2), 1.0 / 144);
    EXPECT_DOUBLE_EQ(fg_step_s(0.03, 0, 2), 0.01);
    EXPECT_DOUBLE_EQ(fg_step_s(0.03, 0, 0), 0.03);
    EXPECT_DOUBLE_EQ(fg_step_s(-1, 0, 0), 0);

    const uint64_t step = 1000;
    struct Case {
        uint64_t due, now, next;
    } cases[] = {
        {0, 5000, 6000},    // never due: from now
        {5000, 5000, 6000}, // due now: keeps the cadence
        {5000, 5499, 6000}, // just under half a step late
        {5000, 5500, 6500}, // half a step late: restarts from now
        {5000, 4000, 5000}, // due in the future: from now
    };
    for (const Case& c : cases)
        EXPECT_EQ(fg_next_due(c.due, c.now, step), c.next) << c.due << " " << c.now;

    EXPECT_DOUBLE_EQ(fg_clock_phase(0, 250, 1000), 0.25);
    EXPECT_DOUBLE_EQ(fg_clock_phase(734, 250, 1000), 0.984);
    EXPECT_EQ(fg_clock_phase(735, 250, 1000), 0);   // 98.5 % of the period
    EXPECT_EQ(fg_clock_phase(900, 250, 1000), 0);
    EXPECT_EQ(fg_clock_phase(0, 250, 0), 0);
}

TEST(FgSchedule, CostProbesBackOffAndReset)
{
    FgCostModel c;
    fg_cost_init(&c, 2, 16);
    const double budget = 0.005;
    fg_cost_cold(&c, 2);
    fg_cost_cold(&c, 1); // never shortens
    fg_cost_add(&c, 0.009, budget);
    fg_cost_add(&c, 0.009, budget);
    EXPECT_EQ(c.skipped, 2);
    EXPECT_EQ(c.estimate, 0);
    fg_cost_add(&c, 0.008, budget);
    EXPECT_DOUBLE_EQ(c.estimate, 0.008);
    fg_cost_add(&c, 0, budget); // ignored
    EXPECT_EQ(c.samples, 1);

    // Over budget from t = 10: an estimate until 2 s have passed, then one probe (0).
    double t = 10;
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&c, t, budget), 0.008);
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&c, t + 1.99, budget), 0.008);
    double waits[4];
    for (double& wait : waits) {
        // The probe starts once the estimate stayed over budget for the current backoff.
        double start = t;
        while (fg_cost_estimate(&c, t, budget) != 0)
            t += 0.25;
        wait = t - start;
        fg_cost_add(&c, 0.009, budget); // the probe failed: the wait doubles
        t += 0.25;
        EXPECT_GT(fg_cost_estimate(&c, t, budget), 0); // within the new backoff after the probe
    }
    EXPECT_NEAR(waits[0], 2, 0.25);
    EXPECT_NEAR(waits[1], 4, 0.5);
    EXPECT_NEAR(waits[2], 8, 0.5);
    EXPECT_NEAR(waits[3], 16, 0.5);
    EXPECT_DOUBLE_EQ(c.probe_backoff, 16); // capped
    EXPECT_EQ(c.probes, 4);

    // A probe within budget resets the wait to 2 s and the estimate to the sample.
    while (fg_cost_estimate(&c, t, budget) != 0)
        t += 0.25;
    fg_cost_add(&c, 0.003, budget);
    EXPECT_DOUBLE_EQ(c.probe_backoff, 2);
    EXPECT_DOUBLE_EQ(c.estimate, 0.003);
    EXPECT_EQ(c.over_since, -1);
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&c, t + 100, budget), 0.003);

    // Smoothing, and the clamp of depth reprojection.
    fg_cost_add(&c, 0.008, 0);
    EXPECT_DOUBLE_EQ(c.estimate, 0.2 * 0.008 + 0.8 * 0.003);
    c.clamp = 1;
    const double before = c.estimate;
    fg_cost_add(&c, 1.0, 0);
    EXPECT_DOUBLE_EQ(c.estimate, 0.2 * 4 * before + 0.8 * before);
}

TEST(FgSchedule, BreakerByMethod)
{
    struct Method {
        double base, max, window;
        double pauses[5];
    } methods[] = {
        {0.5, 8.0, 2.0, {0.5, 1, 2, 4, 8}}, // geometry replay: trips 1 s after each pause ended
        {0.1, 1.0, 1.0, {0.1, 0.2, 0.4, 0.8, 1.0}}, // depth reprojection
    };
    for (const Method& m : methods) {
        SCOPED_TRACE(m.base);
        FgBreaker b;
        fg_breaker_init(&b, m.base, m.max, m.window);
        EXPECT_TRUE(fg_breaker_open(&b, 0));
        double t = 100;
        for (double pause : m.pauses) {
            EXPECT_DOUBLE_EQ(fg_breaker_trip(&b, t, "guest late"), pause);
            EXPECT_FALSE(fg_breaker_open(&b, t + pause * 0.99));
            // A trip during the block changes nothing but the count and the text.
            const FgBreaker during = b;
            EXPECT_DOUBLE_EQ(fg_breaker_trip(&b, t + pause / 2, "queue backed up"), t + pause);
            EXPECT_EQ(b.trips, during.trips + 1);
            EXPECT_STREQ(b.reason, "queue backed up");
            EXPECT_EQ(b.backoff, during.backoff);
            EXPECT_EQ(b.blocked_until, during.blocked_until);
            EXPECT_TRUE(fg_breaker_open(&b, t + pause));
            t += pause + (m.window < 2 ? m.window * 0.5 : 1.0);
        }
        // Longer than the window after the last block ended: the base pause again.
        t += m.window + 0.01;
        EXPECT_DOUBLE_EQ(fg_breaker_trip(&b, t, "guest late"), m.base);
    }
}

TEST(FgSchedule, CeilingTripsAndRecovery)
{
    struct Case {
        int n, ceiling;
    } cases[] = {{5, 4}, {2, 1}, {1, 1}, {3, 2}, {0, 15}, {20, 15}};
    for (const Case& c : cases) {
        FgCeiling ceil;
        fg_ceiling_init(&ceil, 15, 2.0);
        fg_ceiling_trip(&ceil, c.n, 10);
        EXPECT_EQ(fg_ceiling_get(&ceil, 10), c.ceiling) << c.n;
    }
    FgCeiling ceil;
    fg_ceiling_init(&ceil, 15, 2.0);
    fg_ceiling_trip(&ceil, 5, 10);
    fg_ceiling_trip(&ceil, 8, 10.5); // above the ceiling: only the time moves
    EXPECT_EQ(fg_ceiling_get(&ceil, 12.49), 4);
    EXPECT_EQ(fg_ceiling_get(&ceil, 12.5), 5);
    EXPECT_EQ(fg_ceiling_get(&ceil, 16.5), 7);
    EXPECT_EQ(fg_ceiling_get(&ceil, 1000), 15);
}

TEST(FgSchedule, PaceMonitor)
{
    FgPaceMonitor p{};
    const double period = k_frame, tol = 2 * k_frame;
    EXPECT_EQ(fg_pace_note(&p, 1.0, 0, tol), 0);
    EXPECT_EQ(p.started, 0);
    struct Step {
        double now;
        int late;
        double expected;
    } steps[] = {
        {1.0, 0, 1.0 + period},                   // first call
        {1.0 + period, 0, 1.0 + 2 * period},      // on time
        {1.0 + 2 * period + tol * 0.9, 0, 1.0 + 3 * period}, // late within the tolerance
        {1.0 + 3 * period + tol + 0.001, 1, 1.0 + 3 * period + tol + 0.001 + period},
        {1.0, 0, 1.0 + period},                   // far early: restarts
    };
    for (const Step& s : steps) {
        EXPECT_EQ(fg_pace_note(&p, s.now, period, tol), s.late) << s.now;
        EXPECT_NEAR(p.expected, s.expected, 1e-12) << s.now;
    }
}

} // namespace
