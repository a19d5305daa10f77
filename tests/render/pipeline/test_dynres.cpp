// The dynamic-resolution controllers on their own: range clamps and forcing, the busy windows
// and their reasons, the prediction that keeps headroom from accruing, the gap hold, a full
// ring stepping the render-thread controller down at once, scripted loads (cost growing with
// the level squared by a share, with noise, gaps and holds) that settle on the highest level
// below the busy line, and the doubling up blocks of a relapsing level until it is held.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "render/pipeline/dynres.h"

namespace {

constexpr double k_frame = 1.0 / 60.0;

// One classic sample of a frame whose work is `load` budgets (late frames take longer).
double feed_classic(DynresController* c, double* now, double load, int* level)
{
    const double busy = load * k_frame, interval = busy > k_frame ? busy : k_frame;
    *now += interval;
    const DynresSample s{k_frame, interval, busy, 0};
    *level = dynres_sample(c, *now, &s);
    return interval;
}

// Windows of samples at a fixed load, the late ones first.
void classic_windows(DynresController* c, double* now, int windows, double load, int late_per_window)
{
    int level = 0;
    for (int w = 0; w < windows; w++)
        for (int i = 0; i < 30; i++) {
            if (i < late_per_window) {
                *now += 1.2 * k_frame;
                const DynresSample s{k_frame, 1.2 * k_frame, load * k_frame, 0};
                dynres_sample(c, *now, &s);
            } else {
                feed_classic(c, now, load, &level);
            }
        }
}

TEST(Dynres, RangesAndForcing)
{
    DynresController c;
    dynres_init(&c, nullptr, 0, 50, 0);
    EXPECT_EQ(c.floor, 1);
    EXPECT_EQ(c.ceiling, 32);
    EXPECT_EQ(c.level, 1);
    EXPECT_STREQ(c.last_reason, "start");
    EXPECT_DOUBLE_EQ(c.params.window_s, 0.5);
    EXPECT_DOUBLE_EQ(c.step_cost_s, 0.004);

    struct Case {
        int floor, ceiling, start, force, answer, forced, level;
        const char* reason;
    } cases[] = {
        {1, 4, 2, 40, 4, 4, 4, "forced"},
        {3, 8, 8, 1, 3, 3, 3, "forced"},
        {1, 4, 2, 0, 2, 0, 2, "force released"},
    };
    for (const Case& k : cases) {
        dynres_init(&c, nullptr, k.floor, k.ceiling, k.start);
        DynrtController r;
        dynrt_init(&r, nullptr, k.floor, k.ceiling, k.start);
        EXPECT_EQ(r.descent_armed, 1);
        EXPECT_EQ(dynres_force(&c, k.force), k.answer) << k.force;
        EXPECT_EQ(dynrt_force(&r, k.force), k.answer) << k.force;
        EXPECT_EQ(c.forced, k.forced);
        EXPECT_EQ(r.level, k.level);
        EXPECT_STREQ(c.last_reason, k.reason);
        // Forced: samples change nothing.
        double now = 10;
        classic_windows(&c, &now, 4, k.forced ? 3.0 : 0.1, 0);
        EXPECT_EQ(c.level, k.level);
    }
}

TEST(Dynres, BusyWindowsStepDownWithTheirReasons)
{
    struct Case {
        double load;
        int late, windows;
        const char* reason;
    } cases[] = {
        {0.93, 0, 2, "busy for two windows"},
        {0.90, 2, 1, "busy with late frames"},
    };
    for (const Case& k : cases) {
        DynresController c;
        dynres_init(&c, nullptr, 1, 4, 4);
        double now = 100;
        classic_windows(&c, &now, k.windows - 1, k.load, k.late);
        EXPECT_EQ(c.level, 4) << k.reason;
        classic_windows(&c, &now, 1, k.load, k.late);
        EXPECT_EQ(c.level, 3) << k.reason; // 0.93 x (9/16 x 0.6 + 0.4) is the first at or below 0.8
        EXPECT_STREQ(c.last_reason, k.reason);
        EXPECT_EQ(c.downs, 1u);
    }
    // Below either line: no step.
    DynresController c;
    dynres_init(&c, nullptr, 1, 4, 4);
    double now = 100;
    classic_windows(&c, &now, 6, 0.91, 1);
    EXPECT_EQ(c.level, 4);
}

TEST(Dynres, PredictionGatesHeadroom)
{
    DynresController c;
    dynres_init(&c, nullptr, 1, 4, 2);
    EXPECT_DOUBLE_EQ(dynres_predict(&c, 0.5, 2, 3), 0.875);
    EXPECT_DOUBLE_EQ(dynres_predict(&c, 0.5, 0, 3), 0.5);
    double now = 100;
    classic_windows(&c, &now, 4, 0.5, 0);
    EXPECT_EQ(c.headroom, 0.0);
    classic_windows(&c, &now, 4, 0.4, 0); // 0.4 x 1.75 = 0.7: accrues
    EXPECT_NEAR(c.headroom, 2.0, 1e-9);
    EXPECT_EQ(c.level, 2);
}

TEST(Dynres, GapHoldsForASecond)
{
    DynresController c;
    dynres_init(&c, nullptr, 1, 4, 4);
    double now = 50;
    classic_windows(&c, &now, 1, 0.5, 0);
    const u64 windows = c.windows;
    now += 5 * k_frame;
    const DynresSample gap{k_frame, 5 * k_frame, 0.1 * k_frame, 0};
    EXPECT_EQ(dynres_sample(&c, now, &gap), 4);
    EXPECT_STREQ(c.last_reason, "gap");
    EXPECT_DOUBLE_EQ(c.hold_until, now + 1.0);
    classic_windows(&c, &now, 1, 0.5, 0); // 0.5 s, all inside the hold
    EXPECT_EQ(c.windows, windows);
    classic_windows(&c, &now, 3, 0.5, 0);
    EXPECT_GT(c.windows, windows);

    DynrtController r;
    dynrt_init(&r, nullptr, 1, 4, 4);
    const DynrtSample rgap{k_frame, 6 * k_frame, 1, 0.1 * k_frame, 1.5 * k_frame, 0, 0};
    EXPECT_EQ(dynrt_sample(&r, 20, &rgap), 4);
    EXPECT_STREQ(r.last_reason, "gap");
    EXPECT_DOUBLE_EQ(r.hold_until, 21.0);
    const DynrtSample waited{k_frame, 6 * k_frame, 1, 0.1 * k_frame, 3 * k_frame, 0, 0};
    dynrt_init(&r, nullptr, 1, 4, 4);
    dynrt_sample(&r, 30, &waited); // the wait for the ring is not a gap
    EXPECT_EQ(r.win_samples, 1);
}

TEST(Dynres, FullRingStepsTheRenderThreadControllerDownAtOnce)
{
    DynrtController r;
    dynrt_init(&r, nullptr, 1, 4, 4);
    double now = 10;
    int level = 4;
    for (int i = 0; i < 15; i++) {
        now += k_frame;
        const DynrtSample s{k_frame, k_frame, 1, 0.5 * k_frame, 0.06 * k_frame, 0, 0};
        level = dynrt_sample(&r, now, &s);
    }
    EXPECT_NEAR(r.bp_share, 0.06, 1e-9);
    EXPECT_EQ(level, 3);
    EXPECT_STREQ(r.last_reason, "queue full (render thread behind)");
    EXPECT_EQ(dynrt_descent_target(&r, 2.0, 6), 3); // 0.78 >= 9 x 2 / 36
    EXPECT_EQ(dynrt_descent_target(&r, 9.0, 6), 1);
}

// The cost of a frame at a level: `base` at level 3, 90 % of it growing with the pixel count.
double model_load(double base, int level) { return base * (0.9 * level * level / 9.0 + 0.1); }

struct Script {
    double base;
    double noise; // relative, uniform
    int expected;
};

// 90 s of frames from the ceiling with a gap every 7 s and a 2 s hold every 20 s; the level
// each frame into `trace` (time, level).
template <class Feed, class Hold>
void run_script(const Script& k, Feed feed, Hold hold, std::vector<std::pair<double, int>>* trace)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-k.noise, k.noise);
    double now = 1000, next_gap = 1007, next_hold = 1020;
    int level = 6;
    while (now < 1090) {
        const double load = model_load(k.base, level) * (1 + u(rng));
        const bool gap = now >= next_gap;
        if (gap)
            next_gap += 7;
        if (now >= next_hold) {
            hold(now, 2.0);
            next_hold += 20;
        }
        level = feed(&now, load, gap);
        trace->push_back({now - 1000, level});
    }
}

void expect_settled(const std::vector<std::pair<double, int>>& trace, int expected, double by, const char* what)
{
    int off = 0, total = 0;
    for (const auto& [t, level] : trace)
        if (t >= by) {
            total++;
            off += level != expected;
            ASSERT_GE(level, expected) << what << " at " << t;
        }
    EXPECT_LT(off, total / 20) << what << ": frames away from level " << expected;
    EXPECT_EQ(trace.back().second, expected) << what;
}

TEST(Dynres, ScriptedLoadsSettleBelowTheBusyLine)
{
    const Script scripts[] = {{0.6, 0.03, 3}, {0.37, 0.03, 4}, {0.2, 0.05, 6}};
    for (const Script& k : scripts) {
        DynresController c;
        dynres_init(&c, nullptr, 1, 6, 6);
        std::vector<std::pair<double, int>> trace;
        run_script(
            k,
            [&](double* now, double load, bool gap) {
                const double busy = load * k_frame;
                double interval = busy > k_frame ? busy : k_frame;
                if (gap)
                    interval = 5 * k_frame;
                *now += interval;
                const DynresSample s{k_frame, interval, busy, 0};
                return dynres_sample(&c, *now, &s);
            },
            [&](double now, double s) { dynres_hold(&c, now, s); }, &trace);
        expect_settled(trace, k.expected, 25, "classic");

        DynrtController r;
        dynrt_init(&r, nullptr, 1, 6, 6);
        trace.clear();
        run_script(
            k,
            [&](double* now, double load, bool gap) {
                const double render = load * k_frame;
                const double interval = gap ? 5 * k_frame : render > k_frame ? render : k_frame;
                *now += interval;
                const DynrtSample s{k_frame, interval, 1, render, render > k_frame ? render - k_frame : 0, 0, 0};
                return dynrt_sample(&r, *now, &s);
            },
            [&](double now, double s) { dynrt_hold(&r, now, s); }, &trace);
        expect_settled(trace, k.expected, 25, "render thread");
    }
}

TEST(Dynres, RelapsesDoubleTheUpBlockUntilTheLevelIsHeld)
{
    DynresController c;
    dynres_init(&c, nullptr, 1, 4, 3);
    double now = 0;
    int level = 3;
    // Level 4 is busy, level 3 leaves headroom: every climb relapses within a second.
    std::vector<double> blocks;
    while (now < 700 && blocks.size() < 7) {
        const int before = level;
        feed_classic(&c, &now, level == 4 ? 0.95 : 0.3, &level);
        if (before == 4 && level == 3)
            blocks.push_back(dynres_up_blocked_s(&c, 4, now));
    }
    ASSERT_EQ(blocks.size(), 7u);
    const double expected[] = {10, 20, 40, 80, 160, 160, 160};
    for (int i = 0; i < 7; i++)
        EXPECT_DOUBLE_EQ(blocks[i], expected[i]) << i;
    EXPECT_EQ(c.relapses, 7u);

    // Held for a minute at 4, then busy again: the next relapse blocks for 10 s again.
    while (level != 4)
        feed_classic(&c, &now, 0.3, &level);
    const double entered = now;
    while (now < entered + 61)
        feed_classic(&c, &now, 0.6, &level);
    ASSERT_EQ(level, 4);
    blocks.clear();
    while (blocks.size() < 2) {
        const int before = level;
        feed_classic(&c, &now, level == 4 ? 0.95 : 0.3, &level);
        if (before == 4 && level == 3)
            blocks.push_back(dynres_up_blocked_s(&c, 4, now));
    }
    EXPECT_DOUBLE_EQ(blocks[0], 0.0) << "left without a recent climb: no block";
    EXPECT_DOUBLE_EQ(blocks[1], 10.0);
}

} // namespace
