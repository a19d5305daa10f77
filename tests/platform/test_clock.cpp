// The monotonic clock never goes backwards and sleeps last at least as asked; the wall clock's units agree.
#include <gtest/gtest.h>

#include "platform/plat_clock.h"

TEST(PlatClock, MonotonicAndSleepsAtLeastTheRequest)
{
    uint64_t a = plat_mono_ns();
    plat_sleep_ns(2000000);
    uint64_t b = plat_mono_ns();
    EXPECT_GE(b - a, 2000000u);
    EXPECT_LT(b - a, 2000000000u);
}

// The wall clock's microseconds agree with its seconds and milliseconds (the start-up log's
// file names count microseconds since 1970).
TEST(PlatClock, WallMicrosecondsAgreeWithSecondsAndMilliseconds)
{
    const int64_t s = plat_wall_seconds();
    const uint64_t ms = plat_wall_ms();
    const uint64_t us = plat_wall_us();
    EXPECT_GE(us / 1000, ms);
    EXPECT_LT(us / 1000 - ms, 2000u);
    EXPECT_LE(uint64_t(s), us / 1000000);
    EXPECT_LT(us / 1000000 - uint64_t(s), 3u);
}
