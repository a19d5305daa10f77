// The GPU timeline: which events survive the wrap, freezing and kind names.
#include "host/diag/gpu_timeline.h"

#include <gtest/gtest.h>

#include "host/host_shell.h"
#include "runtime/core/cpu/psx_clock.h"

// The ring holds 32768 events, so after 40000 notes the oldest left is number 40000 - 32768 =
// 7232.
TEST(GpuTimeline, WrapFreezeAndNames)
{
    psx_cycle_count = 500;
    // Wider than 32 bits on purpose: an event keeps only the low half of the frame counter, here
    // 3.
    s_frame_count = 0x100000003ull;
    for (u32 i = 0; i < 40000; i++)
        gpu_timeline_note(GPU_TL_FILL, i, i * 2);
    EXPECT_EQ(gpu_timeline_total(), 40000u);
    GpuTimelineEvent e;
    EXPECT_EQ(gpu_timeline_get(7231, &e), 0);
    ASSERT_EQ(gpu_timeline_get(7232, &e), 1);
    EXPECT_EQ(e.a, 7232u);
    EXPECT_EQ(e.b, 14464u);
    EXPECT_EQ(e.kind, GPU_TL_FILL);
    EXPECT_EQ(e.cycle, 500u);
    EXPECT_EQ(e.frame, 3u);
    EXPECT_EQ(gpu_timeline_get(40000, &e), 0);

    // Notes made while frozen are dropped, not queued, and the total does not count them.
    gpu_timeline_set_frozen(1);
    gpu_timeline_note(GPU_TL_VBLANK, 1, 0);
    EXPECT_EQ(gpu_timeline_total(), 40000u);
    gpu_timeline_set_frozen(0);
    gpu_timeline_note(GPU_TL_VBLANK, 1, 0);
    EXPECT_EQ(gpu_timeline_total(), 40001u);

    EXPECT_STREQ(gpu_timeline_kind_name(0), "?");
    EXPECT_STREQ(gpu_timeline_kind_name(10), "?");
    EXPECT_STREQ(gpu_timeline_kind_name(1), "vblank");
    EXPECT_STREQ(gpu_timeline_kind_name(9), "fill");
}
