// The video standard: switching sets the frame geometry once per change and moves the
// generation on; the GPU core's power-on, reset and GP1 display-mode writes reach it.
#include <gtest/gtest.h>

#include "host/host_video_timing.h"
#include "runtime/gpu/gpu.h"

namespace {

struct Geometry {
    u32 frame, line, lines;
    bool operator==(const Geometry&) const = default;
};

// Takes all three globals at once, so a switch that updated only some of them would fail the
// comparison.
Geometry geometry() { return { g_psx_vblank_cycles, g_psx_hblank_cycles, g_psx_lines_per_frame }; }

// The line length is the frame length divided by the line count, rounded down: 564480 / 263 gives
// 2146. Lines times line length thus falls short of the frame, here by 82 cycles.
constexpr Geometry k_ntsc = { 564480, 2146, 263 }, k_pal = { 677376, 2157, 314 };

TEST(HostVideoTiming, SwitchingTheStandard)
{
    // The result is ignored, as an earlier test may have left either standard selected.
    psx_video_timing_set_pal(0);
    // The generation is a running count, so it is checked relative to this value. The four calls
    // below make two real changes, hence g + 2.
    const int g = psx_video_timing_generation();
    EXPECT_EQ(psx_video_timing_set_pal(1), 1);
    EXPECT_EQ(psx_video_timing_set_pal(7), 0) << "any non-zero value is PAL";
    EXPECT_EQ(psx_video_timing_generation(), g + 1);
    EXPECT_EQ(psx_video_timing_is_pal(), 1);
    EXPECT_EQ(geometry(), k_pal);
    EXPECT_EQ(psx_video_timing_set_pal(0), 1);
    EXPECT_EQ(psx_video_timing_set_pal(0), 0);
    EXPECT_EQ(psx_video_timing_generation(), g + 2);
    EXPECT_EQ(psx_video_timing_is_pal(), 0);
    EXPECT_EQ(geometry(), k_ntsc);
}

TEST(HostVideoTiming, TheGpuCoreSelectsIt)
{
    gpu_set_power_on_video_mode(0);
    gpu_init();
    struct Step {
        const char* what;
        void (*run)();
        int pal;
    };
    // The steps build on each other and must keep this order. The reset selects NTSC although the
    // power-on mode is PAL, and the last step returns to PAL because that mode is still stored.
    const Step steps[] = {
        { "power-on mode PAL", [] { gpu_set_power_on_video_mode(1); }, 1 },
        { "GP1(00h) reset", [] { gpu_write_gp1(0x00000000); }, 0 },
        { "GP1(08h) PAL", [] { gpu_write_gp1(0x08000008); }, 1 },
        { "GP1(08h) PAL again", [] { gpu_write_gp1(0x08000009); }, 1 },
        { "GP1(08h) NTSC", [] { gpu_write_gp1(0x08000000); }, 0 },
        { "init with the PAL power-on mode", [] { gpu_init(); }, 1 },
    };
    for (const Step& s : steps) {
        const int g = psx_video_timing_generation();
        const int was = psx_video_timing_is_pal();
        s.run();
        EXPECT_EQ(psx_video_timing_is_pal(), s.pal) << s.what;
        // The comparison adds 1 only when the standard really changed; the repeated PAL write adds
        // 0.
        EXPECT_EQ(psx_video_timing_generation(), g + (s.pal != was)) << s.what;
        EXPECT_EQ(geometry(), s.pal ? k_pal : k_ntsc) << s.what;
    }
    // The mode is set before the init that applies it, leaving NTSC for later tests.
    gpu_set_power_on_video_mode(0);
    gpu_init();
    EXPECT_EQ(geometry(), k_ntsc);
}

} // namespace
