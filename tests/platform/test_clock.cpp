// The monotonic clock never goes backwards and sleeps last at least as asked.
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
