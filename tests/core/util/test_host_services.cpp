// Host clock, sleeps and fibers: sleeps never return early, fibers interleave in the
// order they switch, and converting an already-converted thread is not an error.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/core/util/psx_host.h"

TEST(HostClock, SleepsLastAtLeastTheRequest)
{
    // min_ms is the request cut to whole milliseconds, since the clock counts in those: a 2.5 ms
    // sleep may show as 2. The 200 ms allowance above it is for a busy host.
    struct Row {
        uint32_t micros;
        uint64_t min_ms;
    } rows[] = {{0, 0}, {500, 0}, {2500, 2}, {12000, 12}};
    for (const Row& r : rows) {
        uint64_t a = psx_host_mono_ms();
        psx_host_sleep_micros(r.micros);
        uint64_t b = psx_host_mono_ms();
        EXPECT_GE(b - a, r.min_ms) << r.micros;
        EXPECT_LT(b - a, r.min_ms + 200) << r.micros;
    }
    uint64_t a = psx_host_mono_ms();
    psx_host_sleep_ms(3);
    EXPECT_GE(psx_host_mono_ms() - a, 3u);
}

namespace {
struct PingPong {
    psx_fiber main_fiber;
    psx_fiber other;
    std::string trace;
};

void fiber_body(void* p)
{
    auto* pp = static_cast<PingPong*>(p);
    for (int i = 0; i < 3; i++) {
        pp->trace += 'b';
        EXPECT_EQ(psx_fiber_current(), pp->other);
        EXPECT_EQ(psx_fiber_convert_thread(), pp->other);
        psx_fiber_switch(pp->main_fiber);
    }
    pp->trace += 'x';
    // Never returns: each further switch to this fiber just goes back to the main one.
    for (;;)
        psx_fiber_switch(pp->main_fiber);
}
} // namespace

TEST(HostFibers, SwitchBackAndForthOnTheirOwnStacks)
{
    // A thread of its own, so the conversion to a fiber does not touch the thread that runs the
    // other tests.
    std::thread t([] {
        PingPong pp;
        pp.main_fiber = psx_fiber_convert_thread();
        ASSERT_NE(pp.main_fiber, nullptr);
        EXPECT_EQ(psx_fiber_convert_thread(), pp.main_fiber);
        pp.other = psx_fiber_create(256 * 1024, fiber_body, &pp);
        ASSERT_NE(pp.other, nullptr);
        // Four rounds for the three passes of the body's loop: the fourth 'a' is answered by the
        // 'x' after it, giving abababax.
        for (int i = 0; i < 4; i++) {
            pp.trace += 'a';
            psx_fiber_switch(pp.other);
        }
        EXPECT_EQ(psx_fiber_current(), pp.main_fiber);
        EXPECT_EQ(pp.trace, "abababax");
        psx_fiber_destroy(pp.other);
        psx_fiber_destroy(nullptr);
    });
    t.join();
}
