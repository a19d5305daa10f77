// The displayed picture's geometry for NTSC/PAL, 15/24-bit and interlaced modes, the
// vblank tick with its host frame hook (deferred under netplay), and the 24-bit read-out
// helpers.
#include <tuple>

#include "host/host_video_timing.h"
#include "netplay/session/netplay.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/recording_backend.h"

extern u32 g_psx_vblank_cycles;
extern u32 i_stat;

namespace {

// One display set-up: the GP1 words are applied in order on top of the power-on state, and the
// resulting geometry is compared as one tuple.
struct GeometryCase {
    const char* name;
    std::vector<u32> gp1;
    // width, height, out_height, d24_top, d24_skip, v_offset, depth24
    std::tuple<s32, s32, s32, s32, s32, s32, s32> expect;
};

// Found by GoogleTest through its name and signature; a failing case is then printed by name and
// not as raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class GpuGeometry : public GpuTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GpuGeometry, DisplayInfo)
{
    for (u32 w : GetParam().gp1)
        gpu_write_gp1(w);
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    EXPECT_EQ(std::make_tuple(d.width, d.height, d.out_height, d.d24_top, d.d24_skip, d.v_offset,
                              d.depth24),
              GetParam().expect);
}

// Both helpers build the GP1 range commands, with the start in the low bits and the end above it:
// 10 bits apart for lines, 12 for horizontal clocks.
constexpr u32 VRANGE(u32 y1, u32 y2) { return 0x07000000 | y2 << 10 | y1; }
constexpr u32 HRANGE(u32 x1, u32 x2) { return 0x06000000 | x2 << 12 | x1; }

// The visible height is the range's length, so 40 to 200 gives 160 lines, and an empty range falls
// back to 240. The offset compares midpoints: 120 against 136 for the usual 16 to 256 gives -16.
// In 24-bit mode the output stays 240 lines with the picture placed 40 - 16 = 24 lines down, and a
// range starting at 0 has its first 16 lines skipped. In the 368 mode the width follows the
// horizontal range, with 368 for an empty one; a range one clock wide still yields 4 pixels.
const GeometryCase kGeometry[] = {
    {"PowerOnNtsc", {}, {256, 240, 240, 0, 0, 0, 0}},
    {"Ntsc320", {0x08000001}, {320, 240, 240, 0, 0, 0, 0}},
    {"Ntsc512", {0x08000002}, {512, 240, 240, 0, 0, 0, 0}},
    {"Ntsc640Interlaced", {0x08000027}, {640, 480, 480, 0, 0, 0, 0}},
    {"Mode368FromRange", {0x08000040}, {364, 240, 240, 0, 0, 0, 0}},
    {"Mode368Default", {0x08000040, HRANGE(600, 600)}, {368, 240, 240, 0, 0, 0, 0}},
    {"NarrowRangeIsFour", {HRANGE(600, 601)}, {4, 240, 240, 0, 0, 0, 0}},
    {"Pal15", {0x08000009, VRANGE(20, 308)}, {320, 288, 288, 0, 0, 1, 0}},
    {"PalEmptyRangeIs240", {0x08000008, VRANGE(100, 100)}, {256, 240, 240, 0, 0, 0, 0}},
    {"Ntsc24Interlaced", {0x08000014}, {256, 480, 480, 0, 0, 0, 1}},
    {"Ntsc24CutAbove", {0x08000010, VRANGE(0, 300)}, {256, 240, 240, 0, 16, 0, 1}},
    {"Ntsc24LowWindow", {0x08000010, VRANGE(40, 200)}, {256, 160, 240, 24, 0, -16, 1}},
    {"Ntsc15Offset", {VRANGE(40, 200)}, {256, 160, 160, 0, 0, -16, 0}},
};

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, GpuGeometry, ::testing::ValuesIn(kGeometry),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame hook takes no argument, so the count lives outside the tests; those that use it set it
// to 0 before installing the hook.
int s_frames;
void count_frame(void) { s_frames++; }

TEST_F(GpuTest, VblankTicksFieldsRaisesIrqAndCallsHook)
{
    s_frames = 0;
    gpu_set_vblank_callback(count_frame);
    gpu_write_gp1(0x08000024); // interlaced 480 lines
    // Interrupt flags stay up until cleared, so an old one must go before the tick or the check
    // for exactly 1, the vblank bit, would prove nothing.
    i_stat = 0;
    gpu_vblank_tick();
    EXPECT_EQ(s_frames, 1);
    EXPECT_EQ(i_stat, 1u);
    u32 s = gpu_read_gpustat();
    EXPECT_EQ(s >> 31, 1u);
    EXPECT_EQ(s >> 13 & 1, 0u) << "field follows the flipped lcf";
    // The second tick returns both bits to the other state: bit 31 and bit 13 each change on every
    // tick here and are opposite to each other.
    gpu_vblank_tick();
    s = gpu_read_gpustat();
    EXPECT_EQ(s >> 31, 0u);
    EXPECT_EQ(s >> 13 & 1, 1u);
    EXPECT_EQ(s_frames, 2);

    // Arming alone does not call the hook; the flush does, once, and takes the pending mark away.
    gpu_vblank_arm_deferred_present();
    EXPECT_EQ(gpu_vblank_present_pending(), 1);
    gpu_vblank_flush_present();
    EXPECT_EQ(s_frames, 3);
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
    // Taken out again so that vblanks ticked by later tests do not call into this file.
    gpu_set_vblank_callback(nullptr);
}

// Under netplay the frame hook runs only where the interrupt check flushes: two vblanks
// leave one present pending, and the flush makes one call.
TEST_F(GpuTest, NetplayDefersTheFrameHookToOneFlush)
{
    s_frames = 0;
    gpu_set_vblank_callback(count_frame);
    g_psx_netplay_on = 1;
    gpu_vblank_tick();
    gpu_vblank_tick();
    EXPECT_EQ(s_frames, 0);
    EXPECT_EQ(gpu_vblank_present_pending(), 1);
    gpu_vblank_flush_present();
    // Netplay is switched off before the last checks, and as those are EXPECTs the hook is removed
    // even when one fails.
    g_psx_netplay_on = 0;
    EXPECT_EQ(s_frames, 1);
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
    gpu_set_vblank_callback(nullptr);
}

TEST_F(GpuTest, VblankClosesDrawOffsetStatistics)
{
    // -3 travels as the 11-bit value 0x7FD and must come back signed, or the minimum would be 5
    // and the maximum 2045.
    gp0({0xE5000000 | 5u << 11, 0xE5000000 | (u32)(-3 & 0x7FF) << 11});
    EXPECT_EQ(std::make_tuple(g_doff_min_this, g_doff_max_this, g_doff_cnt_this),
              std::make_tuple(-3, 5, 2));
    // The tick moves the running statistics into the finished ones and restarts them. The running
    // minimum goes to the largest value and the maximum to the lowest, so the next frame's first
    // offset replaces both.
    gpu_vblank_tick();
    EXPECT_EQ(std::make_tuple(g_doff_min_last, g_doff_max_last, g_doff_cnt_last),
              std::make_tuple(-3, 5, 2));
    EXPECT_EQ(std::make_tuple(g_doff_min_this, g_doff_max_this, g_doff_cnt_this),
              std::make_tuple(0x7FFFFFFF, -0x7FFFFFFF, 0));
    gpu_vblank_tick();
    EXPECT_EQ(g_doff_cnt_last, 2) << "a frame without offsets keeps the last statistics";
}

// The next boot of the process (gpu_init) starts without the frame buffers, draw offsets and
// command counts of the boot before.
TEST_F(GpuTest, AResetForgetsTheFramesOfTheBootBefore)
{
    // Leaves something in each place the reset must empty: a frame buffer, offsets of a finished
    // frame and, after the tick, offsets of a running one. The two ASSERTs confirm part of that
    // before gpu_init runs.
    gpu_write_gp1(0x05000000 | 7 << 10 | 320);
    gp0({0xE5000000 | 5u << 11});
    gpu_vblank_tick();
    gp0({0xE5000000 | (u32)(-3 & 0x7FF) << 11});
    ASSERT_EQ(ws_fb_n, 1);
    ASSERT_GT(gpu_get_opcode_count(0xE5), 0u);
    gpu_init();
    EXPECT_EQ(ws_fb_n, 0);
    EXPECT_EQ(ws_fb_base[0], 0u);
    // The running statistics return to their extreme start values, while the finished ones become
    // plain zeros.
    EXPECT_EQ(std::make_tuple(g_doff_min_this, g_doff_max_this, g_doff_cnt_this),
              std::make_tuple(0x7FFFFFFF, -0x7FFFFFFF, 0));
    EXPECT_EQ(std::make_tuple(g_doff_min_last, g_doff_max_last, g_doff_cnt_last), std::make_tuple(0, 0, 0));
    EXPECT_EQ(gpu_get_opcode_count(0xE5), 0u);
}

TEST_F(GpuTest, FrameLengthFollowsVideoMode)
{
    gpu_write_gp1(0x08000008);
    // The 33,868,800 Hz CPU clock divided by 50 frames for PAL and by 60 for NTSC.
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
    gpu_write_gp1(0x08000000);
    EXPECT_EQ(g_psx_vblank_cycles, 564480u);
}

// Root counter 1's horizontal-blank clock and the counters' per-line walk read these.
TEST_F(GpuTest, LineTimingFollowsVideoMode)
{
    gpu_write_gp1(0x08000008);
    // The line length is the frame length divided by the lines, rounded down: 677376 / 314 is 2157
    // and 564480 / 263 is 2146. A change to either frame length has to be followed here.
    EXPECT_EQ(std::make_tuple(g_psx_hblank_cycles, g_psx_lines_per_frame), std::make_tuple(2157u, 314u));
    gpu_write_gp1(0x08000000);
    EXPECT_EQ(std::make_tuple(g_psx_hblank_cycles, g_psx_lines_per_frame), std::make_tuple(2146u, 263u));
}

TEST_F(GpuTest, Depth24UploadSpanAndHold)
{
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 100), 100u) << "15-bit display: no limit";
    gpu_write_gp1(0x08000010);
    gpu_write_gp1(VRANGE(16, 256));
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 100), 0u) << "nothing uploaded yet";
    // 256 halfwords make 512 bytes, enough for 170 whole three-byte pixels. From column 200, 56
    // halfwords or 112 bytes remain, which hold 37; from column 300 there is nothing.
    gp0({0xA0000000, 0, 1u << 16 | 256});
    for (int i = 0; i < 128; i++)
        gpu_write_gp0(0);
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 1000), 170u);
    EXPECT_EQ(gpu_depth24_rgb_limit(200, 1000), 37u);
    EXPECT_EQ(gpu_depth24_rgb_limit(300, 1000), 0u);

    // Going from 240 to 184 lines makes the earlier upload count for nothing, and the present is
    // then held for three ticks.
    gpu_write_gp1(VRANGE(16, 200)); // height change in 24-bit mode
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 1000), 0u);
    int held = 0;
    while (gpu_depth24_present_hold_tick())
        held++;
    EXPECT_EQ(held, 3);
}

TEST_F(GpuTest, Depth24RowReadsByteTriples)
{
    // Fills the last eight bytes of row 5 with their own low byte, 0xF8 to 0xFF, so each result
    // shows which bytes it was read from.
    u8* row = (u8*)(gpu_get_vram() + 5 * 1024);
    for (int i = 2040; i < 2048; i++)
        row[i] = (u8)i;
    GpuDisplayInfo d{};
    // Column 1020 is byte 2040. Pixel 0 takes F8 F9 FA as red, green and blue, and pixel 1 takes
    // FB FC FD. Pixel 2 would need byte 2048, which belongs to the next row, so it is opaque black
    // and does not wrap.
    d.vram_x = 1020;
    d.vram_y = 5;
    d.depth24 = 1;
    u32 out[4];
    gpu_depth24_present_row(&d, 0, out, 4);
    EXPECT_EQ(out[0], 0xFFF8F9FAu);
    EXPECT_EQ(out[1], 0xFFFBFCFDu);
    EXPECT_EQ(out[2], 0xFF000000u);
    EXPECT_EQ(out[3], 0xFF000000u);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 1, 0), 0xFFFBFCFDu);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 2, 0), 0xFF000000u) << "past the row's last byte";
}

TEST_F(GpuTest, Display15BitPixel)
{
    // Placed at column 1, row 3, where the display start (1023, 2) plus (2, 1) ends up after
    // wrapping. Five-bit 31 becomes 0xF8, not 0xFF.
    gpu_get_vram()[3 * 1024 + 1] = 0x7C1F; // blue and red full
    GpuDisplayInfo d{};
    d.vram_x = 1023;
    d.vram_y = 2;
    EXPECT_EQ(gpu_display_pixel_argb(&d, 2, 1), 0xFFF800F8u) << "x wraps at 1024";
}

} // namespace
