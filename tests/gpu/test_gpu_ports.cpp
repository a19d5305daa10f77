// GPUSTAT, GPUREAD and GP1 as the guest sees them, and the CPU-to-VRAM and VRAM-to-CPU
// transfers of GP0: pixel placement with wrap-around, mask bits, the single commit to the
// renderer, and the word-by-word read-back.
#include <cstdlib>
#include <functional>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/recording_backend.h"

extern u32 g_psx_vblank_cycles;
extern u32 i_stat;

namespace {

// Bit 13 reads 1 whenever the display is not interlaced, as it is after power-on.
TEST_F(GpuTest, PowerOnGpustat)
{
    // Besides bit 13 these are display off (23), ready for a command (26) and ready for a DMA
    // block (28). The PAL start below adds bit 20 and the longer frame, nothing else.
    EXPECT_EQ(gpu_read_gpustat(), 1u << 13 | 1u << 23 | 1u << 26 | 1u << 28);
    EXPECT_EQ(g_psx_vblank_cycles, 564480u);
    gpu_set_power_on_video_mode(1);
    gpu_init();
    EXPECT_EQ(gpu_read_gpustat(), 1u << 13 | 1u << 20 | 1u << 23 | 1u << 26 | 1u << 28);
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
}

TEST_F(GpuTest, Gp1CommandsShowInGpustat)
{
    // One GP1 word, the status bits to look at and the value they must have. Writes add up from
    // row to row, so each mask is limited to the bits its own command sets.
    struct Case {
        u32 gp1;
        u32 mask, bits;
    };
    // Bit 25 is 0 for DMA direction 0 and 1 for the three others. The mode word's bits 0 to 5 move
    // to status bits 17 to 22, bit 6 to 16 and bit 7 to 14, which is why 0xFF fills 0x7F << 16 and
    // bit 14.
    const Case cases[] = {
        {0x03000000, 1u << 23, 0},
        {0x03000001, 1u << 23, 1u << 23},
        {0x04000000, 0x3u << 29 | 1u << 25, 0},
        {0x04000001, 0x3u << 29 | 1u << 25, 1u << 29 | 1u << 25},
        {0x04000002, 0x3u << 29 | 1u << 25, 2u << 29 | 1u << 25},
        {0x04000003, 0x3u << 29 | 1u << 25, 3u << 29 | 1u << 25},
        // hres 3, 480 lines, PAL, 24-bit, interlace, 368 mode, reverse; bit 13 is the
        // field while interlaced (0 until a vblank), else 1.
        {0x080000FF, 0x7Fu << 16 | 1u << 14 | 1u << 13, 0x7Fu << 16 | 1u << 14},
        {0x08000001, 0x7Fu << 16 | 1u << 13, 1u << 17 | 1u << 13},
    };
    for (const Case& c : cases) {
        gpu_write_gp1(c.gp1);
        EXPECT_EQ(gpu_read_gpustat() & c.mask, c.bits) << std::hex << c.gp1;
    }
    EXPECT_EQ(g_psx_vblank_cycles, 564480u) << "last display mode was NTSC";
}

// GPUSTAT bit 15 after each word, from the power-on state: GP0 0xE1 bit 11 and a textured
// polygon's texture page bit 11 move it only while GP1 0x09 allows it (without it they write
// it as 0); taking the permission away alone leaves it set; GP1 0x00 clears the bit and the
// permission.
TEST_F(GpuTest, TextureDisableFollowsItsPermission)
{
    open_draw_area();
    // Draws a textured triangle whose second texture word carries the page in its high half, so
    // page bit 11 is bit 27 of that word.
    auto triangle = [](u32 bit11) {
        gp0({0x24808080, 0, 0, 0x00000010, bit11 << 27, 0x00100000, 0});
    };
    // One step: what it does, then GPUSTAT bit 15 and the permission expected straight after it.
    struct Case {
        const char* what;
        std::function<void()> act;
        u32 bit15;
        s32 allowed;
    };
    // The rows form one sequence and each starts from the state the last one left, so they cannot
    // be reordered. 0xE10009FF has bit 11 set and yet clears the status bit, because a refused
    // write stores 0. 0x09FFFFFE and 0x09000003 show that bit 0 alone decides the permission.
    const Case cases[] = {
        {"E1 refused", [] { gpu_write_gp0(0xE1000800); }, 0, 0},
        {"page refused", [&] { triangle(1); }, 0, 0},
        {"GP1 09 on", [] { gpu_write_gp1(0x09000001); }, 0, 1},
        {"E1 sets", [] { gpu_write_gp0(0xE1000800); }, 1, 1},
        {"E1 clears", [] { gpu_write_gp0(0xE1000000); }, 0, 1},
        {"page sets", [&] { triangle(1); }, 1, 1},
        {"untextured keeps", [] { gp0({0x20000000, 0, 0x00000010, 0x00100000}); }, 1, 1},
        {"page clears", [&] { triangle(0); }, 0, 1},
        {"page sets again", [&] { triangle(1); }, 1, 1},
        {"GP1 09 off keeps", [] { gpu_write_gp1(0x09FFFFFE); }, 1, 0},
        {"E1 refused clears", [] { gpu_write_gp0(0xE10009FF); }, 0, 0},
        {"GP1 09 on", [] { gpu_write_gp1(0x09000001); }, 0, 1},
        {"page sets once more", [&] { triangle(1); }, 1, 1},
        {"GP1 09 off keeps again", [] { gpu_write_gp1(0x09000000); }, 1, 0},
        {"page refused clears", [&] { triangle(1); }, 0, 0},
        {"GP1 09 on, bit 0 only", [] { gpu_write_gp1(0x09000003); }, 0, 1},
        {"E1 sets again", [] { gpu_write_gp0(0xE1000800); }, 1, 1},
        {"GP1 00 clears", [] { gpu_write_gp1(0x00000000); }, 0, 0},
        {"E1 refused after reset", [] { gpu_write_gp0(0xE1000800); }, 0, 0},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(gpu_read_gpustat() >> 15 & 1, c.bit15) << c.what;
        EXPECT_EQ(texture_disable_allowed, c.allowed) << c.what;
    }
}

TEST_F(GpuTest, GpuInfoSelectors)
{
    gp0({0xE2012345, 0xE3000000 | 6 << 10 | 5, 0xE4000000 | 8 << 10 | 7,
         0xE5000000 | (u32)(-2 & 0x7FF) << 11 | 3});
    struct Case {
        u32 selector, expect;
    };
    // Selectors 2 to 5 give back the texture window, the drawing area corners and the offset as
    // sent, without the command byte. The rows for 6 and 0 expect the value of the row before
    // them, 2 after selector 7 and 0 after 8, so keep that order.
    const Case cases[] = {{2, 0x12345}, {3, 6 << 10 | 5}, {4, 8 << 10 | 7},
                          {5, (u32)(-2 & 0x7FF) << 11 | 3}, {7, 2}, {6, 2}, {8, 0}, {0, 0}};
    for (const Case& c : cases) {
        gpu_write_gp1(0x10000000 | c.selector);
        EXPECT_EQ(gpu_read_gpuread(), c.expect) << c.selector;
    }
}

TEST_F(GpuTest, DisplayAreaRemembersLastFourFrameBuffers)
{
    // The second 0 is neither added again nor moved to the end: the list is 0, 320, 640, 100 when
    // 200 arrives, and 0, still the oldest, drops out.
    const u32 xs[] = {0, 320, 0, 640, 100, 200};
    for (u32 x : xs)
        gpu_write_gp1(0x05000000 | 7 << 10 | x);
    EXPECT_EQ(ws_fb_n, 4);
    EXPECT_EQ(std::vector<u32>(ws_fb_base, ws_fb_base + 4), (std::vector<u32>{320, 640, 100, 200}));
    GpuDisplayInfo di;
    gpu_get_display_info(&di);
    EXPECT_EQ(di.vram_x, 200);
    EXPECT_EQ(di.vram_y, 7);
}

TEST_F(GpuTest, ResetKeepsVramRebindsRendererAndReturnsToNtsc)
{
    open_draw_area();
    // Two pixels in one word, low half first, to be found again after the reset. PAL is set next
    // so that the return to NTSC is a real change.
    gp0({0xA0000000, 0, 1u << 16 | 2, 0x12345678});
    gpu_write_gp1(0x08000008);
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
    // Cleared so that the single "init" counted below is the one made by the reset.
    g_rec_log.clear();
    gpu_write_gp1(0x00000000);
    EXPECT_EQ(rec_calls("init").size(), 1u);
    EXPECT_EQ(gpu_vram_peek(0, 0), 0x5678);
    EXPECT_EQ(gpu_vram_peek(1, 0), 0x1234);
    EXPECT_EQ(g_psx_vblank_cycles, 564480u);
    EXPECT_EQ(gpu_read_gpustat(), 1u << 13 | 1u << 23 | 1u << 26 | 1u << 28);
}

TEST_F(GpuTest, CommandBufferResetAbandonsTransfer)
{
    // Four pixels need two data words and one is sent, so the transfer is still waiting when the
    // reset comes.
    gp0({0xA0000000, 0, 1u << 16 | 4, 0x00020001});
    EXPECT_EQ(gp0_state, GP0_STATE_VRAM_WRITE);
    g_rec_log.clear();
    gpu_write_gp1(0x01000000);
    // The upload is closed without a "transfer_in": the renderer is not handed the unfinished
    // rectangle, though the two pixels received are already in VRAM.
    EXPECT_EQ(g_rec_log, std::vector<std::string>{"upload_open 0"});
    EXPECT_EQ(gp0_state, 0);
    EXPECT_EQ(gpu_vram_peek(1, 0), 2) << "pixels already written stay";
    gp0({0x200000FF}); // the next word is a command again
    EXPECT_EQ(gp0_state, GP0_STATE_PARAMS);
}

// One upload: the size as written, the size it stands for, and chosen pixels to look up
// afterwards. Data words beyond those listed are sent as 0x7FFF7FFF.
struct UploadCase {
    const char* name;
    u32 x, y, w, h; // as written in the command (0 = full size)
    std::vector<u32> data;
    u32 real_w, real_h;
    std::vector<std::pair<u32, u16>> pixels; // (y * 1024 + x, value)
};

void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

class GpuUpload : public GpuTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(GpuUpload, WritesVramAndCommitsOnce)
{
    const UploadCase& c = GetParam();
    gp0({0xA0000000, c.y << 16 | c.x, c.h << 16 | c.w});
    // The renderer hears of the upload as soon as the size word is in, before any pixel arrives.
    EXPECT_EQ(g_rec_log, std::vector<std::string>{"upload_open 1"});
    g_rec_log.clear();
    // Two pixels per word, rounded up, so 3 by 1 takes two words. One word too few or too many
    // would fail the state checks inside or after the loop.
    u32 words = (c.real_w * c.real_h + 1) / 2;
    for (u32 i = 0; i < words; i++) {
        EXPECT_EQ(gp0_state, GP0_STATE_VRAM_WRITE);
        gpu_write_gp0(i < c.data.size() ? c.data[i] : 0x7FFF7FFF);
    }
    EXPECT_EQ(gp0_state, 0);
    char commit[64];
    // The commit names the start as sent and the full size even when the rectangle wraps; it must
    // be logged once, before the upload is closed.
    std::snprintf(commit, sizeof commit, "transfer_in %u %u %u %u", c.x, c.y, c.real_w, c.real_h);
    EXPECT_EQ(g_rec_log, (std::vector<std::string>{commit, "upload_open 0"}));
    ASSERT_EQ(g_rec_last_transfer.size(), (size_t)c.real_w * c.real_h);
    for (auto [at, value] : c.pixels)
        EXPECT_EQ(gpu_get_vram()[at], value) << at;
    EXPECT_EQ(g_rec_last_transfer[0], gpu_get_vram()[c.y * 1024 + c.x]);
}

// An odd pixel count leaves the last word's high half unused, so column 3 stays 0 in the 3 by 1
// case. From column 1020, pixels 1 to 4 fill up to 1023 and 5 to 8 go to columns 0 to 3 of the
// same row, not the next. Size 0 by 0 means 1024 by 512, or 262144 data words.
const UploadCase kUploads[] = {
    {"OnePixelOneWord", 5, 6, 1, 1, {0xBEEF1234}, 1, 1, {{6 * 1024 + 5, 0x1234}, {6 * 1024 + 6, 0}}},
    {"ThreeByOneDropsLastHigh", 0, 0, 3, 1, {0x00020001, 0x00040003}, 3, 1,
     {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
    {"WrapsAtRightEdge", 1020, 10, 8, 1, {0x00020001, 0x00040003, 0x00060005, 0x00080007}, 8, 1,
     {{10 * 1024 + 1020, 1}, {10 * 1024 + 1023, 4}, {10 * 1024 + 0, 5}, {10 * 1024 + 3, 8}}},
    {"ZeroSizeIsWholeVram", 0, 0, 0, 0, {0x00020001}, 1024, 512,
     {{0, 1}, {1, 2}, {511 * 1024 + 1023, 0x7FFF}}},
};

INSTANTIATE_TEST_SUITE_P(Transfers, GpuUpload, ::testing::ValuesIn(kUploads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpuTest, MaskBitsDuringUpload)
{
    gpu_get_vram()[0] = 0x8001; // protected
    gpu_get_vram()[1] = 0x0001;
    // Mask setting 2 tests the destination: the pixel with bit 15 set keeps 0x8001 and its
    // neighbour is written without the bit.
    gp0({0xE6000002, 0xA0000000, 0, 1u << 16 | 2, 0x00BB00AA});
    EXPECT_EQ(gpu_vram_peek(0, 0), 0x8001);
    EXPECT_EQ(gpu_vram_peek(1, 0), 0x00BB);
    // Setting 1 does the opposite: it forces bit 15 on what is written and no longer tests, so the
    // protected pixel is overwritten with 0x80AA.
    gp0({0xE6000001, 0xA0000000, 0, 1u << 16 | 2, 0x00BB00AA});
    EXPECT_EQ(gpu_vram_peek(0, 0), 0x80AA);
    EXPECT_EQ(gpu_vram_peek(1, 0), 0x80BB);
}

TEST_F(GpuTest, VramToCpuReadsPixelPairs)
{
    u16* v = gpu_get_vram();
    v[2 * 1024 + 1022] = 0x1111;
    v[2 * 1024 + 1023] = 0x2222;
    v[2 * 1024 + 0] = 0x3333;
    v[3 * 1024 + 1022] = 0x4444;
    v[3 * 1024 + 1023] = 0x5555;
    v[3 * 1024 + 0] = 0x6666;
    // Three columns from 1022 wrap to column 0 of the same row. Pixels are paired across the row
    // end, so the second word joins the last pixel of row 2, in the low half, with the first of
    // row 3.
    gp0({0xC0000000, 2u << 16 | 1022, 2u << 16 | 3});
    EXPECT_TRUE(rec_calls("transfer").empty()) << "the renderer is not asked for the rectangle";
    // Bit 27 says that data is waiting; it has to drop with the third and last word, since six
    // pixels make three.
    EXPECT_TRUE(gpu_read_gpustat() & 1u << 27);
    EXPECT_EQ(gpu_read_gpuread(), 0x22221111u);
    EXPECT_EQ(gpu_read_gpuread(), 0x44443333u);
    EXPECT_EQ(gpu_read_gpuread(), 0x66665555u);
    EXPECT_FALSE(gpu_read_gpustat() & 1u << 27);
    EXPECT_EQ(gpu_read_gpuread(), 0x66665555u) << "latch repeats after the end";

    gp0({0xC0000000, 0, 1u << 16 | 3});
    gpu_read_gpuread();
    EXPECT_EQ(gpu_read_gpuread(), v[2]) << "odd pixel count: last pixel alone in the low half";
    EXPECT_EQ(gpu_read_gpuread(), v[2]);
}

TEST_F(GpuTest, PollingWithoutVblankInjectsNothingByDefault)
{
    unsetenv("PSX_POLLHACK_VBLANK");
    // 2000 reads are twice the 1000 after which the enabled hack raises a vblank, so a hack left
    // on would show.
    i_stat = 0;
    for (int i = 0; i < 2000; i++)
        gpu_read_gpustat();
    EXPECT_EQ(i_stat, 0u);
    EXPECT_FALSE(gpu_read_gpustat() >> 31);
}

TEST(GpuPollHack, InjectsVblankEvery1000ReadsWhenEnabled)
{
    // In this style the child process runs the test afresh, which suits a binary that may have
    // threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, so the environment variable and the changed GPU state do
    // not reach other tests. The variable is set before gpu_init. 999 reads must leave the
    // interrupt flag alone; the 1000th raises it and already shows bit 31 in the value it returns.
    // Exit code 2 reports any other outcome.
    EXPECT_EXIT(
        {
            setenv("PSX_POLLHACK_VBLANK", "1", 1);
            gpu_init();
            i_stat = 0;
            for (int i = 0; i < 999; i++)
                gpu_read_gpustat();
            bool early = i_stat != 0;
            u32 s = gpu_read_gpustat();
            std::exit(!early && i_stat == 1 && (s >> 31) == 1 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
