// The frame latency ring with an injected clock: the summary's percentiles and the frames it
// leaves out, the per-frame list, an empty ring and a window beyond the ring.
#include "host/diag/latency_ring.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

u64 s_now;
u64 fake_clock(void) { return s_now; }

struct LatencyTest : ::testing::Test {
    void SetUp() override
    {
        latency_ring_reset();
        latency_ring_set_clock(fake_clock);
        s_now = 1000000;
    }
    void TearDown() override { latency_ring_set_clock(nullptr); }

    nlohmann::json summary(int window = 0)
    {
        static char buf[8192];
        latency_ring_summary_json(buf, sizeof buf, window);
        return nlohmann::json::parse(buf);
    }
    nlohmann::json frames(int count = 0)
    {
        static char buf[1 << 16];
        latency_ring_dump_json(buf, sizeof buf, count);
        return nlohmann::json::parse(buf);
    }
};

} // namespace

TEST_F(LatencyTest, EmptyRingReportsNothing)
{
    const nlohmann::json s = summary();
    EXPECT_EQ(s["backend"], "?");
    EXPECT_EQ(s["present_mode"], 1);
    EXPECT_EQ(s["frames"], 0);
    for (const char* m : { "frame_period", "input_to_swap", "swap_block", "input_to_paced" }) {
        EXPECT_EQ(s[m]["n"], 0) << m;
        EXPECT_EQ(s[m]["mean_us"], 0.0) << m;
        EXPECT_EQ(s[m]["p95_us"], 0.0) << m;
    }
    EXPECT_TRUE(frames().empty());
    latency_ring_mark(2); // nothing to stamp
    EXPECT_EQ(summary()["frames"], 0);
}

TEST_F(LatencyTest, PercentilesOfTwentyFramesAndMissingStamps)
{
    latency_ring_set_backend("software-with-a-long-name");
    latency_ring_set_present_mode(3);
    // Frame i: paced 100 us after input, swap begins (i + 1) ms after input, blocks 50 us;
    // frames are 16.6 ms apart; every fifth frame never swaps.
    for (int i = 0; i < 20; i++) {
        s_now = 1000000 + u64(i) * 16600000;
        latency_ring_frame_begin();
        s_now += 100000;
        latency_ring_mark(1);
        if (i % 5 == 4)
            continue;
        s_now += u64(i + 1) * 1000000 - 100000;
        latency_ring_mark(2);
        s_now += 50000;
        latency_ring_mark(3);
    }
    latency_ring_mark(7); // not a point
    const nlohmann::json s = summary();
    EXPECT_EQ(s["backend"], "software-with-a");
    EXPECT_EQ(s["present_mode"], 3);
    EXPECT_EQ(s["frames"], 20);
    EXPECT_EQ(s["frame_period"]["n"], 19);
    EXPECT_DOUBLE_EQ(s["frame_period"]["mean_us"], 16600.0);
    EXPECT_EQ(s["input_to_paced"]["n"], 20);
    EXPECT_EQ(s["input_to_swap"]["n"], 16) << "skipped swaps are left out";
    EXPECT_EQ(s["swap_block"]["n"], 16);
    // input_to_swap values: (i + 1) ms for the 16 frames that swapped.
    EXPECT_DOUBLE_EQ(s["input_to_swap"]["min_us"], 1000.0);
    EXPECT_DOUBLE_EQ(s["input_to_swap"]["max_us"], 19000.0);
    EXPECT_DOUBLE_EQ(s["input_to_swap"]["p50_us"], 11000.0) << "index 8 of 16 sorted";
    EXPECT_DOUBLE_EQ(s["input_to_swap"]["p95_us"], 19000.0) << "index 15 of 16";

    // n = 20: p50 is the 11th smallest and p95 the largest.
    latency_ring_reset();
    for (int i = 0; i < 20; i++) {
        s_now = 5000000 + u64(i) * 20000000;
        latency_ring_frame_begin();
        s_now += u64(20 - i) * 1000; // 20 .. 1 us, in reverse
        latency_ring_mark(1);
    }
    const nlohmann::json p = summary()["input_to_paced"];
    EXPECT_EQ(p["n"], 20);
    EXPECT_DOUBLE_EQ(p["p50_us"], 11.0);
    EXPECT_DOUBLE_EQ(p["p95_us"], 20.0);
    EXPECT_DOUBLE_EQ(p["mean_us"], 10.5);
}

TEST_F(LatencyTest, FrameListIsRelativeToItsFirstInput)
{
    for (int i = 0; i < 3; i++) {
        s_now = 2000000 + u64(i) * 10000000;
        latency_ring_frame_begin();
        if (i == 1) {
            s_now += 2000;
            latency_ring_restamp_input();
            s_now += 3000;
            latency_ring_mark(2);
        }
    }
    const nlohmann::json f = frames();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0]["f"], 0);
    EXPECT_DOUBLE_EQ(f[0]["input"], 0.0);
    EXPECT_DOUBLE_EQ(f[0]["paced"], -1.0);
    EXPECT_DOUBLE_EQ(f[1]["input"], 10002.0);
    EXPECT_DOUBLE_EQ(f[1]["swap_begin"], 10005.0);
    EXPECT_DOUBLE_EQ(f[1]["swap_end"], -1.0);
    EXPECT_EQ(frames(2).size(), 2u);
    EXPECT_EQ(frames(2)[0]["f"], 1);
    EXPECT_DOUBLE_EQ(frames(2)[0]["input"], 0.0);
}

TEST_F(LatencyTest, WindowBeyondTheRingSeesOnlyHeldFrames)
{
    for (int i = 0; i < 5000; i++) {
        s_now = 1000 + u64(i) * 1000000;
        latency_ring_frame_begin();
        s_now += 500;
        latency_ring_mark(1);
    }
    const nlohmann::json s = summary(100000);
    EXPECT_EQ(s["frames"], 5000);
    EXPECT_EQ(s["input_to_paced"]["n"], 4096);
    EXPECT_EQ(s["frame_period"]["n"], 4095) << "the oldest held frame's predecessor is gone";
    // A list asked for more than fits stops with room to close.
    static char buf[4096];
    latency_ring_dump_json(buf, sizeof buf, 5000);
    EXPECT_GT(nlohmann::json::parse(buf).size(), 10u);
}
