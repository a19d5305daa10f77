// Frame pacing on an injected clock, the interpolation schedule and the flip tracker, as
// tables of their cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "host/host_frame_pacer.h"
#include "host/host_frame_schedule.h"

namespace {

// A counter at 10 MHz that moves on by read_cost ticks per read (a spin makes progress)
// and by the slept time plus overshoot per sleep.
struct FakeClock {
    u64 now = 1000;
    u64 read_cost = 7;
    u64 overshoot = 600; // 60 us
    std::vector<u32> sleeps;
    FramePacerClock clock { [](void* c) {
                               FakeClock* f = static_cast<FakeClock*>(c);
                               const u64 t = f->now;
                               f->now += f->read_cost;
                               return t;
                           },
        10000000,
        [](void* c, u32 ms) {
            FakeClock* f = static_cast<FakeClock*>(c);
            f->sleeps.push_back(ms);
            f->now += u64(ms) * 10000 + f->overshoot;
        },
        this };
};

constexpr double k_period_ms = 16.683;
constexpr u64 k_period = 166830; // 16.683 ms at 10 MHz, truncated

TEST(HostFramePacer, FirstCallStartsTheCadence)
{
    FakeClock c;
    FramePacer p {};
    frame_pacer_wait_on(&p, k_period_ms, &c.clock);
    EXPECT_EQ(p.deadline, 1000 + k_period);
    EXPECT_TRUE(c.sleeps.empty());
    EXPECT_EQ(c.now, 1000 + c.read_cost) << "one read, no wait";
}

TEST(HostFramePacer, WaitsByWholeMillisecondsThenSpinsToTheDeadline)
{
    FakeClock c;
    FramePacer p {};
    frame_pacer_wait_on(&p, k_period_ms, &c.clock);
    for (int frame = 0; frame < 3; frame++) {
        const u64 deadline = p.deadline;
        c.sleeps.clear();
        frame_pacer_wait_on(&p, k_period_ms, &c.clock);
        EXPECT_GE(c.now, deadline) << frame;
        EXPECT_LT(c.now, deadline + 3 * c.read_cost) << "returned at the deadline, frame " << frame;
        EXPECT_EQ(p.deadline, deadline + k_period);
        ASSERT_FALSE(c.sleeps.empty());
        // 16.683 ms left after a wait that ended on time: 15 ms asleep, then the rest spun.
        EXPECT_EQ(c.sleeps, std::vector<u32> { 15 }) << frame;
    }
}

TEST(HostFramePacer, LateCallers)
{
    const struct {
        double periods_late;
        bool restarts;
    } rows[] = { { 0.5, false }, { 3, false }, { 11.9, false }, { 12, true }, { 40, true } };
    for (const auto& r : rows) {
        FakeClock c;
        FramePacer p {};
        frame_pacer_wait_on(&p, k_period_ms, &c.clock);
        const u64 deadline = p.deadline;
        c.now = deadline + u64(r.periods_late * double(k_period));
        const u64 called = c.now;
        frame_pacer_wait_on(&p, k_period_ms, &c.clock);
        EXPECT_TRUE(c.sleeps.empty()) << r.periods_late;
        EXPECT_EQ(c.now, called + c.read_cost) << "returned at once, " << r.periods_late;
        EXPECT_EQ(p.deadline, r.restarts ? called + k_period : deadline + k_period) << r.periods_late;
    }
}

TEST(HostFramePacer, DegeneratePeriodsNeverBlock)
{
    for (double ms : { 0.0, -5.0, std::nan("") }) {
        FakeClock c;
        FramePacer p {};
        frame_pacer_wait_on(&p, ms, &c.clock);
        frame_pacer_wait_on(&p, ms, &c.clock);
        EXPECT_TRUE(c.sleeps.empty()) << ms;
        EXPECT_LT(c.now, 1000 + 10 * c.read_cost) << ms;
    }
}

TEST(HostFramePacer, SleepRule)
{
    const u64 f = 10000000; // 10 MHz: 10,000 ticks per millisecond
    const struct {
        u64 now, deadline, frequency, cap;
        u32 ms;
    } rows[] = {
        { 0, 19000, f, ~0ull, 0 }, // 1.9 ms left
        { 0, 55000, f, ~0ull, 4 }, // 5.5 ms left
        { 0, 100000, f, 20000, 1 }, // 10 ms left, capped at 2 ms
        { 100, 100, f, ~0ull, 0 }, // at the deadline
        { 200, 100, f, ~0ull, 0 }, // past it
        { 0, 55000, 0, ~0ull, 0 }, // no frequency
        { 0, ~0ull, 1, ~0ull, 0xFFFFFFFF }, // more milliseconds than 32 bits hold
    };
    for (const auto& r : rows)
        EXPECT_EQ(frame_pacing_sleep_ms(r.now, r.deadline, r.frequency, r.cap), r.ms)
            << r.now << " " << r.deadline << " " << r.cap;
}

constexpr u64 k_tps = 10000000;

TEST(HostFrameSchedule, BeginSpreadsPresentsOverTheSourceFrame)
{
    FrameInterpolationSchedule s {};
    const u64 t0 = 5000000;
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, t0, k_tps, 30, 144), 1);
    EXPECT_NEAR(s.end - s.start, 333333.3, 0.05);
    EXPECT_NEAR(s.step, 69444.4, 0.05);
    EXPECT_EQ(s.start, double(t0));
    EXPECT_EQ(s.prev_end, s.end);
    EXPECT_EQ(frame_interpolation_schedule_end(&s), u64(double(t0) + 333333.3333 + 0.5));

    // Four slots fit in the interval, each with its share of the motion.
    std::vector<u64> times;
    std::vector<float> phases;
    u64 at;
    float phase;
    while (frame_interpolation_schedule_next(&s, t0, &at, &phase)) {
        times.push_back(at);
        phases.push_back(phase);
    }
    ASSERT_EQ(times.size(), 4u);
    for (size_t k = 0; k < 4; k++) {
        EXPECT_EQ(times[k], u64(double(t0) + double(k + 1) * s.step + 0.5)) << k;
        EXPECT_NEAR(phases[k], double(k + 1) * 30.0 / 144.0, 1e-5) << k;
    }

    // A present later than its slot happens now, and never after the interval's end.
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, u64(s.end), k_tps, 30, 144), 1);
    const double start = s.start, end = s.end;
    EXPECT_EQ(start, double(t0) + 333333.3333333333) << "the next interval follows on";
    ASSERT_EQ(frame_interpolation_schedule_next(&s, u64(end) + 1000, &at, &phase), 1);
    EXPECT_EQ(at, u64(end + 0.5));
    EXPECT_FLOAT_EQ(phase, 1.0f);
}

TEST(HostFrameSchedule, RejectedArgumentsLeaveItIdle)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const struct {
        u64 tps;
        double source, present;
    } rows[] = {
        { k_tps, 60, 30 }, { k_tps, 30, 1000.5 }, { k_tps, 1000.5, 1000.5 }, { k_tps, 0.5, 60 }, { k_tps, nan, 60 },
        { k_tps, 30, inf }, { 0, 30, 60 }, { 100, 60, 200 }, // under one tick per present
    };
    for (const auto& r : rows) {
        FrameInterpolationSchedule s { 1, 2, 3, 4, 5, 0.5, 0.75 };
        EXPECT_EQ(frame_interpolation_schedule_begin(&s, 1000, r.tps, r.source, r.present), 0)
            << r.source << " -> " << r.present;
        EXPECT_EQ(frame_interpolation_schedule_end(&s), 0u);
        u64 at;
        float phase;
        EXPECT_EQ(frame_interpolation_schedule_next(&s, 1000, &at, &phase), 0);
    }
    EXPECT_EQ(frame_interpolation_schedule_begin(nullptr, 1000, k_tps, 30, 60), 0);
    EXPECT_EQ(frame_interpolation_schedule_begin(nullptr, 1000, k_tps, 1000, 1000), 0);
}

TEST(HostFrameSchedule, AnchoringAndMissedSlots)
{
    const double src = double(k_tps) / 30.0, step = double(k_tps) / 144.0;
    const u64 t0 = 1000000;
    struct Row {
        const char* what;
        double later; // the second begin, in source frames after the first interval's end
        bool continues;
    };
    const Row rows[] = {
        { "at the end", 0.0, true },
        { "four frames behind", 4.0, true },
        { "more than four behind", 4.01, false },
        { "ahead by less than a frame", -0.99, true },
    };
    for (const Row& r : rows) {
        FrameInterpolationSchedule s {};
        ASSERT_EQ(frame_interpolation_schedule_begin(&s, t0, k_tps, 30, 144), 1);
        const double e = s.end;
        const u64 t = u64(e + r.later * src);
        ASSERT_EQ(frame_interpolation_schedule_begin(&s, t, k_tps, 30, 144), 1) << r.what;
        EXPECT_EQ(s.start, r.continues ? e : double(t)) << r.what;
        if (r.continues) { // the slots missed meanwhile are skipped: at most one is due now
            EXPECT_LE(s.next_slot, std::max(double(t), double(t0) + step)) << r.what;
            EXPECT_GT(s.next_slot + step, double(t)) << r.what;
        } else {
            EXPECT_EQ(s.next_slot, double(t) + step) << r.what;
        }
    }
    // A previous end that lies more than a frame in the future re-anchors too.
    FrameInterpolationSchedule s {};
    s.prev_end = double(t0) + 2 * src;
    ASSERT_EQ(frame_interpolation_schedule_begin(&s, t0, k_tps, 30, 144), 1);
    EXPECT_EQ(s.start, double(t0));
    EXPECT_EQ(s.next_slot, double(t0) + step);
}

TEST(HostFrameSchedule, DueSlotsSkipWhatWasMissed)
{
    FrameInterpolationSchedule s {};
    const u64 t0 = 1000000;
    ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, t0, k_tps, 30, 144, 0.5, 0.25), 1);
    EXPECT_EQ(s.phase_from, 0.5);
    EXPECT_EQ(s.phase_to, 0.5) << "never below phase_from";
    const double step = s.step, first = s.next_slot;
    u64 at = 0;
    EXPECT_EQ(frame_interpolation_schedule_due(&s, t0, 1e18, &at), 0) << "not yet";
    EXPECT_EQ(frame_interpolation_schedule_due(&s, u64(first) + 1, first - 1, &at), 0) << "past the limit";
    ASSERT_EQ(frame_interpolation_schedule_due(&s, u64(first) + 1, 1e18, &at), 1);
    EXPECT_EQ(at, u64(first + 0.5));
    ASSERT_EQ(frame_interpolation_schedule_due(&s, u64(first) + 1, 1e18, &at), 1) << "not taken until consumed";
    frame_interpolation_schedule_consume(&s);
    EXPECT_EQ(s.next_slot, first + step);
    // Three slots late: the latest due slot is kept, the two before it skipped.
    ASSERT_EQ(frame_interpolation_schedule_due(&s, u64(first + 3.5 * step), 1e18, &at), 1);
    EXPECT_DOUBLE_EQ(s.next_slot, first + 3 * step);
    // ... unless the limit holds it back.
    frame_interpolation_schedule_consume(&s);
    ASSERT_EQ(frame_interpolation_schedule_due(&s, u64(first + 9 * step), first + 5.5 * step, &at), 1);
    EXPECT_DOUBLE_EQ(s.next_slot, first + 5 * step);

    frame_interpolation_schedule_reset(&s);
    EXPECT_EQ(frame_interpolation_schedule_due(&s, u64(first) + 1, 1e18, &at), 0) << "idle";
    frame_interpolation_schedule_reset(nullptr);
}

// The phase range handed to the schedule: clamped to 0..1, a NaN counted as 0, the end never
// below the start; the presents' phases stay inside it.
TEST(HostFrameSchedule, PhaseRangeIsClampedWithNaNAsZero)
{
    const double nan = std::nan("");
    const struct {
        double from, to, want_from, want_to;
    } rows[] = {
        { nan, 0.5, 0.0, 0.5 },
        { 0.25, nan, 0.25, 0.25 },
        { nan, nan, 0.0, 0.0 },
        { -1.0, 2.0, 0.0, 1.0 },
        { 0.75, 0.25, 0.75, 0.75 },
    };
    for (const auto& r : rows) {
        FrameInterpolationSchedule s {};
        ASSERT_EQ(frame_interpolation_schedule_begin_phase(&s, 1000000, k_tps, 30, 144, r.from, r.to), 1);
        EXPECT_EQ(s.phase_from, r.want_from) << r.from << " .. " << r.to;
        EXPECT_EQ(s.phase_to, r.want_to) << r.from << " .. " << r.to;
        u64 at;
        float phase;
        while (frame_interpolation_schedule_next(&s, 1000000, &at, &phase)) {
            EXPECT_GE(phase, float(r.want_from)) << r.from << " .. " << r.to;
            EXPECT_LE(phase, float(r.want_to)) << r.from << " .. " << r.to;
        }
    }
}

// Vblanks before the first new picture are not a picture's hold: the cadence stays 1 until a
// second new picture has been seen, then it is the vblanks the first one was held.
TEST(HostFlipTracker, CadenceOnlyAfterASecondNewPicture)
{
    FrameFlipTracker t;
    frame_flip_tracker_reset(&t);
    const struct {
        int new_frame;
        u32 index, cadence;
        double next_phase;
    } seq[] = {
        { 0, 0, 1, 1 },
        { 0, 1, 1, 1 },
        { 0, 2, 1, 1 },
        { 1, 0, 1, 1 }, // three vblanks before it: not a cadence of 3
        { 0, 1, 1, 1 },
        { 0, 2, 1, 1 },
        { 1, 0, 3, 1.0 / 3 },
    };
    for (const auto& v : seq) {
        double phase = -1, next = -1;
        EXPECT_EQ(frame_flip_tracker_vblank(&t, v.new_frame, &phase, &next), v.index);
        EXPECT_EQ(t.cadence, v.cadence) << "index " << v.index << " new " << v.new_frame;
        EXPECT_DOUBLE_EQ(next, v.next_phase) << "index " << v.index << " new " << v.new_frame;
    }
    EXPECT_EQ(t.frames, 2u);

    // A tracker that never was reset: its cadence of 0 counts as 1.
    FrameFlipTracker zero { 5, 0, 3 };
    double phase = -1, next = -1;
    EXPECT_EQ(frame_flip_tracker_vblank(&zero, 0, &phase, &next), 5u);
    EXPECT_EQ(zero.cadence, 1u);
    EXPECT_EQ(phase, 1.0);
    EXPECT_EQ(next, 1.0);
}

TEST(HostFlipTracker, CadenceAndPhases)
{
    FrameFlipTracker t { 9, 9, 9 };
    frame_flip_tracker_reset(&t);
    const struct {
        int new_frame;
        u32 index, cadence;
        double phase, next_phase;
    } seq[] = {
        { 1, 0, 1, 0, 1 },
        { 0, 1, 1, 1, 1 },
        { 1, 0, 2, 0, 0.5 },
        { 0, 1, 2, 0.5, 1 },
        { 1, 0, 2, 0, 0.5 },
    };
    for (const auto& v : seq) {
        double phase = -1, next = -1;
        EXPECT_EQ(frame_flip_tracker_vblank(&t, v.new_frame, &phase, &next), v.index);
        EXPECT_EQ(t.cadence, v.cadence);
        EXPECT_EQ(phase, v.phase);
        EXPECT_EQ(next, v.next_phase);
    }
    EXPECT_EQ(t.frames, 3u);

    // A picture held for 7 vblanks: the cadence clamps at 4.
    for (int k = 0; k < 6; k++)
        frame_flip_tracker_vblank(&t, 0, nullptr, nullptr);
    double phase = -1, next = -1;
    EXPECT_EQ(frame_flip_tracker_vblank(&t, 1, &phase, &next), 0u);
    EXPECT_EQ(t.cadence, 4u);
    EXPECT_EQ(next, 0.25);

    EXPECT_EQ(frame_flip_tracker_vblank(nullptr, 1, &phase, &next), 0u);
    EXPECT_EQ(phase, 0.0);
    EXPECT_EQ(next, 1.0);

    EXPECT_EQ(frame_flip_is_new_frame(0, 0, 0, 5, 6, 5, 6), 0);
    EXPECT_EQ(frame_flip_is_new_frame(0, 0, 0, 5, 7, 5, 6), 1);
    EXPECT_EQ(frame_flip_is_new_frame(0, 0, 0, 4, 6, 5, 6), 1);
    EXPECT_EQ(frame_flip_is_new_frame(0, 1, 0, 5, 6, 5, 6), 1);
}

} // namespace
