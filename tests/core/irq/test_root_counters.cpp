// Root counters: clock sources, target and wrap interrupts in one-shot, repeat, pulse and
// toggle modes, the next-interrupt distance the device scheduler relies on, registers
// and the snapshot section.
#include <vector>

#include "tests/support/irq_fixture.h"

static const u32 T0 = 0x1F801100, T1 = 0x1F801110, T2 = 0x1F801120;
static u32 base(int i) { return 0x1F801100u + 16u * i; }

using RootCounterTest = IrqTest;

struct ClockCase {
    int counter;
    u32 mode;
    u32 cycles;
    u16 value;
    u32 frac;
};

TEST_F(RootCounterTest, EachClockSourceTicksAtItsRate)
{
    const ClockCase cases[] = {
        {0, 0x000, 1000, 1000, 0}, {0, 0x100, 1003, 200, 3},  // dot clock: 1 tick / 5 cycles
        {1, 0x000, 777, 777, 0},   {1, 0x100, 2146 * 3 + 7, 3, 7}, // hblank clock
        {2, 0x000, 999, 999, 0},   {2, 0x100, 50, 50, 0}, // bit 8 means nothing to counter 2
        {2, 0x200, 7, 0, 7},       // system clock / 8 (last: continued below)
    };
    for (const ClockCase& c : cases) {
        timers_init();
        timers_write(base(c.counter) + 4, c.mode);
        timers_advance(c.cycles);
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << " mode " << c.mode);
        EXPECT_EQ(timers[c.counter].value, c.value);
        EXPECT_EQ(timer_frac[c.counter], c.frac);
    }
    timers_advance(1); // counter 2 in /8 mode: the eighth cycle makes it tick
    EXPECT_EQ(timers[2].value, 1);
    EXPECT_EQ(timer_frac[2], 0u);
}

// Reset at target counts 0..target: 17 ticks a period for target 0x10, so 0x35 ticks see
// the target at 16, 33 and 50 and end on 2.
TEST_F(RootCounterTest, RepeatedTargetResetFiresAtEveryCrossing)
{
    timers_write(T0 + 8, 0x10);
    timers_write(T0 + 4, 0x58); // reset at target, irq at target, repeat
    u64 before = g_timer_irq_fired[0];
    timers_advance(0x35);
    EXPECT_EQ(g_timer_irq_fired[0] - before, 3u);
    EXPECT_EQ(timers[0].value, 2);
    EXPECT_TRUE(i_stat & (1u << 4));
    EXPECT_TRUE(timers[0].mode & 0x400) << "pulse mode leaves the request line high";
    EXPECT_TRUE(timers_read(T0 + 4) & 0x800);
    EXPECT_FALSE(timers_read(T0 + 4) & 0x800) << "reading the mode clears the reached bits";
}

// Reset at target, tick by tick and in one advance: the value after each tick, the ticks at
// which the target shows (bit 11, an interrupt with bit 4) and the wrap (bit 12).
TEST_F(RootCounterTest, ResetAtTargetShowsTheTargetForOneTick)
{
    struct Case {
        const char* what;
        u16 target, start; // start: the value written after the mode
        u32 mode;
        std::vector<u16> values; // after each tick
        std::vector<u32> target_ticks, wrap_ticks; // 1-based ticks that reached target / wrapped
    };
    const Case cases[] = {
        {"target 3", 3, 0, 0x58, {1, 2, 3, 0, 1, 2, 3, 0, 1}, {3, 7}, {}},
        {"target 1", 1, 0, 0x58, {1, 0, 1, 0, 1}, {1, 3, 5}, {}},
        {"target 0 holds 0", 0, 0, 0x58, {0, 0, 0}, {1, 2, 3}, {}},
        {"above target wraps first", 2, 0xFFFE, 0x78, {0xFFFF, 0, 1, 2, 0, 1}, {4}, {2}},
        {"target 0xFFFF wraps on its reset", 0xFFFF, 0xFFFE, 0x78, {0xFFFF, 0, 1}, {1}, {2}},
        {"no reset counts past", 3, 0, 0x50, {1, 2, 3, 4, 5}, {3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool one_advance : {false, true}) {
            timers_init();
            timers_write(T0 + 8, c.target);
            timers_write(T0 + 4, c.mode);
            timers_write(T0, c.start);
            const u64 fired0 = g_timer_irq_fired[0];
            std::vector<u32> target_ticks, wrap_ticks;
            if (one_advance) {
                timers_advance(u32(c.values.size()));
                EXPECT_EQ(timers[0].value, c.values.back());
                EXPECT_EQ(g_timer_irq_fired[0] - fired0, c.target_ticks.size() + c.wrap_ticks.size());
                continue;
            }
            for (u32 tick = 1; tick <= c.values.size(); tick++) {
                timers_read(T0 + 4); // clears bits 11 and 12
                const u64 fired = g_timer_irq_fired[0];
                timers_advance(1);
                EXPECT_EQ(timers[0].value, c.values[tick - 1]) << "tick " << tick;
                const u32 mode = timers_read(T0 + 4);
                if (mode & 0x800)
                    target_ticks.push_back(tick);
                if (mode & 0x1000)
                    wrap_ticks.push_back(tick);
                EXPECT_EQ(g_timer_irq_fired[0] - fired, u64((mode >> 11 & 1) + (mode >> 12 & 1))) << "tick " << tick;
            }
            EXPECT_EQ(target_ticks, c.target_ticks);
            EXPECT_EQ(wrap_ticks, c.wrap_ticks);
        }
    }
}

// The next-interrupt distance with reset at target: from the target itself a whole period
// (target + 1 ticks) away, in ticks of the counter's clock.
TEST_F(RootCounterTest, DistanceFromTheTargetIsAWholePeriod)
{
    struct Case {
        int counter;
        u32 mode;
        u16 target;
        u32 ticks_to_target; // advance to reach the target first
        u32 divider;
    } cases[] = {{0, 0x058, 9, 9, 1}, {0, 0x158, 9, 9, 5}, {2, 0x258, 4, 4, 8}, {1, 0x058, 0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << " mode " << std::hex << c.mode);
        timers_init();
        i_stat = 0;
        timers_write(base(c.counter) + 8, c.target);
        timers_write(base(c.counter) + 4, c.mode);
        timers_advance(c.ticks_to_target * c.divider);
        ASSERT_EQ(timers[c.counter].value, c.target);
        ASSERT_NE(i_stat, 0u);
        i_stat = 0;
        const u32 d = timers_cycles_to_irq(0x70);
        EXPECT_EQ(d, (c.target + 1u) * c.divider);
        timers_advance(d - 1);
        EXPECT_EQ(i_stat, 0u);
        timers_advance(1);
        EXPECT_EQ(i_stat, 1u << (4 + c.counter));
        EXPECT_EQ(timers[c.counter].value, c.target);
    }
}

// A counter held at 0 by target 0 without an interrupt takes any advance at once.
TEST_F(RootCounterTest, TargetZeroWithoutInterruptStaysAtZero)
{
    timers_write(T2 + 4, 0x08);
    timers_advance(0xFFFFFFFFu);
    timers_advance(0xFFFFFFFFu);
    EXPECT_EQ(timers[2].value, 0);
    EXPECT_TRUE(timers_read(T2 + 4) & 0x800);
}

TEST_F(RootCounterTest, OneShotFiresOnceAndClearsItsEnables)
{
    timers_write(T1 + 8, 100);
    timers_write(T1 + 4, 0x18); // reset + irq at target, one-shot
    u64 before = g_timer_irq_fired[1];
    timers_advance(1000);
    EXPECT_EQ(g_timer_irq_fired[1] - before, 1u);
    EXPECT_EQ(timers[1].mode & 0x70, 0u);
    EXPECT_EQ(timers_cycles_to_irq(0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST_F(RootCounterTest, ToggleModeRaisesOnEverySecondCrossing)
{
    timers_write(T2 + 8, 10);
    timers_write(T2 + 4, 0xD8); // toggle, repeat, irq + reset at target: 11 ticks a period
    int raised = 0;
    for (int crossing = 0; crossing < 6; crossing++) {
        i_stat = 0;
        timers_advance(crossing ? 11 : 10);
        bool line = i_stat & (1u << 6);
        EXPECT_EQ(line, crossing % 2 == 0) << "crossing " << crossing;
        EXPECT_EQ((timers[2].mode & 0x400) == 0, crossing % 2 == 0);
        raised += line;
    }
    EXPECT_EQ(raised, 3);
}

TEST_F(RootCounterTest, WrapInterruptAndTargetEqualToValue)
{
    timers_write(T0 + 4, 0x60); // irq on wrap, repeat
    timers_write(T0, 0xFFF0);
    EXPECT_EQ(timers_cycles_to_irq(0x10), 0x10u);
    timers_advance(0x10);
    EXPECT_TRUE(i_stat & 0x10);
    EXPECT_TRUE(timers_read(T0 + 4) & 0x1000);

    timers_write(T1 + 4, 0x50);
    timers_write(T1, 0x1234);
    timers_write(T1 + 8, 0x1234);
    EXPECT_EQ(timers_cycles_to_irq(0x20), 0x10000u) << "target equal to value is a full period away";
}

TEST_F(RootCounterTest, DistanceToIrqIsExactInEveryClockMode)
{
    struct Case {
        int counter;
        u32 mode;
        u32 pre;
    } cases[] = {{0, 0x150, 3}, {1, 0x150, 1000}, {2, 0x250, 5}, {2, 0x050, 0}};
    for (const Case& c : cases) {
        timers_init();
        i_stat = 0;
        timers_write(base(c.counter) + 8, 7);
        timers_write(base(c.counter) + 4, c.mode);
        timers_advance(c.pre);
        u32 d = timers_cycles_to_irq(0x70);
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << " distance " << d);
        ASSERT_GT(d, 1u);
        EXPECT_EQ(timers_cycles_to_irq(0x70 & ~(0x10u << c.counter)), 0xFFFFFFFFu) << "masked line";
        timers_advance(d - 1);
        EXPECT_EQ(i_stat, 0u);
        timers_advance(1);
        EXPECT_EQ(i_stat, 1u << (4 + c.counter));
    }
}

TEST_F(RootCounterTest, ModeWriteRestartsAndOutsideWindowIsIgnored)
{
    timers_write(T2, 500);
    timers_advance(3);
    timers_write(T2 + 4, 0x200);
    EXPECT_EQ(timers[2].value, 0);
    EXPECT_EQ(timer_frac[2], 0u);
    EXPECT_EQ(timers_read(T2 + 4), 0x600u);
    timers_write(0x1F801130, 5);
    EXPECT_EQ(timers_read(0x1F801130), 0u);
    EXPECT_EQ(timers_read(T2 + 0xC), 0u);
}

TEST_F(RootCounterTest, SnapshotSectionRoundTripsAndRejectsWrongSize)
{
    timers_write(T0 + 8, 0x123);
    timers_write(T0 + 4, 0x1D8);
    timers_write(T2 + 4, 0x200);
    timers_advance(12345);
    ASSERT_EQ(timers_snapshot_bytes(), 48u);
    u8 a[48], b[48];
    timers_snapshot_write(a);
    timers_init();
    EXPECT_EQ(timers_snapshot_read(a, 44), 0);
    EXPECT_EQ(timers[0].target, 0) << "a refused section changes nothing";
    ASSERT_EQ(timers_snapshot_read(a, 48), 1);
    timers_snapshot_write(b);
    EXPECT_EQ(0, memcmp(a, b, 48));
    EXPECT_EQ(a[18] | (a[19] << 8), 0x123) << "target of counter 0 at offset 18";

    // A fraction of a tick or more cannot come from a running machine: refused.
    u8 bad[48];
    memcpy(bad, a, 48);
    bad[36 + 8] = 8; // counter 2 in system clock / 8 mode holding 8 cycles
    EXPECT_EQ(timers_snapshot_read(bad, 48), 0);
    timers_snapshot_write(b);
    EXPECT_EQ(0, memcmp(a, b, 48));
}
