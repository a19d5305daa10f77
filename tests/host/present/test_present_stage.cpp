// The present stage's services as tables: the hold interval and the rate of held presents,
// the catch-up limit, 24-bit staging (bands, the trailing margin and the RGB limit, the two
// blanked cut-over frames), 60 FPS smoothing against the Python model, the local-viewport
// crop, the present ring with what the widescreen engine's state record gives each record,
// and the netplay present gaps.
#include <cstdlib>
#include <cstring>

#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/present_stage.h"
#include "netplay/session/netplay.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/mdec/mdec_internal.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/ws/ws_fixture.h"
#include "tests/host/present/present_fixture.h"
#include "tests/support/machine_fixture.h"

namespace {

u64 s_now = 1000;
u64 test_clock(void) { return s_now; }

class PresentStageClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_now = 1000;
        present_stage_set_clock(test_clock);
        present_stage_reset();
    }
    void TearDown() override { present_stage_set_clock(nullptr); }
};

TEST(PresentStage, HoldIntervalIsThePeriodRoundedWithin8And33)
{
    const struct {
        double period;
        int want;
    } cases[] = { { 16.68, 17 }, { 16.4, 16 }, { 5, 8 }, { 50, 33 }, { 0, 8 }, { 33.4, 33 } };
    for (const auto& c : cases)
        EXPECT_EQ(present_hold_interval_ms(c.period), c.want) << c.period;
}

TEST_F(PresentStageClock, HeldPresentsComeAtMostOncePerInterval)
{
    std::string error;
    ASSERT_TRUE(present_window_open(320, 240, &error)) << error;
    ASSERT_EQ(ensure_sw_sdl_present(), 0);
    g_frame_period_ms = 16.68;
    // Nothing to hold yet: no present.
    netplay_hold_last_present_tick();
    EXPECT_EQ(present_hold_last_ms(), 0u);
    s_sw_hold_src = { 0, 0, 320, 240 };
    s_sw_hold_dst = { 0, 0, 640, 480 };
    s_sw_hold_valid = 1;
    const struct {
        u64 at, last;
    } steps[] = { { 1000, 1000 }, { 1005, 1000 }, { 1016, 1000 }, { 1020, 1020 }, { 1037, 1037 } };
    for (const auto& s : steps) {
        s_now = s.at;
        netplay_hold_last_present_tick();
        EXPECT_EQ(present_hold_last_ms(), s.last) << "at " << s.at;
    }
    present_window_close();
}

TEST_F(PresentStageClock, CatchUpPresentsLiveFrom25FramesEvery150Ms)
{
    const struct {
        u64 at;
        u32 remaining;
        int want;
    } steps[] = { { 1000, 24, 0 }, { 1000, 25, 1 }, { 1001, 25, 0 }, { 1149, 300, 0 }, { 1150, 25, 1 }, { 1200, 24, 0 } };
    for (const auto& s : steps) {
        s_now = s.at;
        EXPECT_EQ(netplay_replay_catchup_should_live_present(s.remaining), s.want) << s.at << " " << s.remaining;
    }
}

class PresentDepth24 : public MachineTest {
protected:
    GpuDisplayInfo info {};
    std::vector<u32> px;
    void SetUp() override
    {
        MachineTest::SetUp();
        info.width = 320;
        info.height = 240;
        info.out_height = 240;
        info.depth24 = 1;
        // Every 24-bit pixel of the first 240 lines is 0x102030 (bytes r, g, b).
        u8* bytes = reinterpret_cast<u8*>(gpu_get_vram());
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 682; x++)
                std::memcpy(bytes + y * 2048 + x * 3, "\x10\x20\x30", 3);
        px.assign(320 * 240, 0);
        g_video_depth24_trailing_margin = 8;
        depth24_cutover_tick(0);
    }
    // The first column that is black on every staged row (320 when none).
    int first_black_column()
    {
        for (int x = 0; x < 320; x++) {
            bool all = true;
            for (int y = 0; y < 240 && all; y++)
                all = px[y * 320 + x] == 0xFF000000u;
            if (all)
                return x;
        }
        return 320;
    }
};

TEST_F(PresentDepth24, TrailingMarginAndRgbLimit)
{
    depth24_stage_scanout(&info, px.data(), 320);
    EXPECT_EQ(px[0], 0xFF102030u);
    EXPECT_EQ(first_black_column(), 312); // 15-bit GPU: no RGB limit, the margin of 8
    // A 24-bit display whose uploads reached column 450 of VRAM has RGB up to 300.
    gpu_write_gp1(0x08000011u);
    gpu_write_gp0(0xA0000000u);
    gpu_write_gp0(0);
    gpu_write_gp0(1u << 16 | 450u);
    for (int i = 0; i < 225; i++)
        gpu_write_gp0(0x30201030u);
    ASSERT_EQ(gpu_depth24_rgb_limit(0, 320), 300u);
    depth24_stage_scanout(&info, px.data(), 320);
    EXPECT_EQ(first_black_column(), 300);
    EXPECT_EQ(px[299], 0xFF102030u);
    // A margin of 0 keeps every column.
    g_video_depth24_trailing_margin = 0;
    depth24_stage_scanout(&info, px.data(), 320);
    EXPECT_EQ(first_black_column(), 320);
}

TEST_F(PresentDepth24, BandsAboveAndBelowAndAPictureBelowTheOutput)
{
    info.height = 200;
    info.d24_top = 20;
    depth24_stage_scanout(&info, px.data(), 320);
    EXPECT_EQ(px[19 * 320 + 5], 0xFF000000u);
    EXPECT_EQ(px[20 * 320 + 5], 0xFF102030u);
    EXPECT_EQ(px[219 * 320 + 5], 0xFF102030u);
    EXPECT_EQ(px[220 * 320 + 5], 0xFF000000u);
    info.d24_top = 240; // the picture starts where the output ends
    depth24_stage_scanout(&info, px.data(), 320);
    for (u32 p : px)
        ASSERT_EQ(p, 0xFF000000u);
}

TEST_F(PresentDepth24, TwoBlankFramesWhenAMovieStarts)
{
    mdec_last_color_decode_cycle = s64(psx_cycle_count); // a movie frame was just decoded
    const bool black[] = { true, true, false, false };
    for (bool want : black) {
        depth24_cutover_tick(1);
        depth24_stage_scanout(&info, px.data(), 320);
        EXPECT_EQ(px[100 * 320 + 100] == 0xFF000000u, want);
    }
    mdec_last_color_decode_cycle = MDEC_NEVER;
}

// Frames of w x h whose pixels follow seed (a small motion moves the pattern by one); dark,
// every channel below 64.
std::vector<u32> pattern(int w, int h, int seed)
{
    std::vector<u32> f(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            f[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | u32((x + seed) * 3 & 0x3F) << 16
                | u32((y * 2 + seed) & 0x3F) << 8 | u32((x ^ y) & 0x3F);
    return f;
}

// Every channel of a pattern lies in 0..63; lifted by 192 each differs by at least 129.
std::vector<u32> lifted(std::vector<u32> f)
{
    for (u32& p : f)
        p |= 0x00C0C0C0u;
    return f;
}

TEST(PresentSmooth, RepeatedFramesAgainstThePythonModel)
{
    constexpr int w = 128, h = 64;
    const auto A = pattern(w, h, 0), B = pattern(w, h, 1), C = pattern(w, h, 2), K = pattern(w, h, 9);
    const auto S = lifted(B);
    const struct {
        const char* name;
        std::vector<std::vector<u32>> frames;
    } cases[] = {
        { "thirty", { A, A, B, B, C, C } },
        { "constant", { K, K, K, K } },
        { "scene cut", { A, A, S, S } },
        { "sixty", { A, B, C, A } },
    };
    g_smooth_60fps = 1;
    ScratchDir dir;
    for (const auto& c : cases) {
        smooth_60_reset();
        const auto in = dir.path() / (std::string(c.name) + ".in");
        const auto out = dir.path() / (std::string(c.name) + ".out");
        std::vector<std::vector<u32>> shown;
        for (const auto& f : c.frames) {
            std::vector<u32> px = f;
            smooth_60_present(px.data(), w, h, 1);
            shown.push_back(px);
            write_pixels(in, f);
            write_pixels(out, px);
        }
        const ProcessRun r = run_present_model({ "smooth", in.string(), out.string(), std::to_string(w), std::to_string(h) });
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.out << r.err;
        if (std::string(c.name) != "thirty")
            EXPECT_EQ(shown, c.frames) << c.name << " is never blended";
    }
    // A, A, B, B shows A, A, the mean of A and B, B.
    smooth_60_reset();
    std::vector<u32> a = A, a2 = A, b = B, b2 = B;
    testing::internal::CaptureStdout();
    for (std::vector<u32>* f : { &a, &a2, &b, &b2 })
        smooth_60_present(f->data(), w, h, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "corvane: 60 FPS smoothing active (guest timing preserved)\n");
    EXPECT_EQ(a2, A);
    EXPECT_EQ(b[5], 0xFF000000u | (((B[5] >> 1) & 0x7F7F7Fu) + ((A[5] >> 1) & 0x7F7F7Fu)));
    EXPECT_EQ(b2, B);
    // Off, or not allowed on this path: nothing kept.
    smooth_60_present(a.data(), w, h, 0);
    EXPECT_EQ(g_smooth_60_state.valid, 0);
    g_smooth_60fps = 0;
}

TEST(PresentCrop, Width641KeepsThePortsHalf)
{
    const struct {
        int width, port, half, first;
    } cases[] = { { 641, 1, 320, 321 }, { 641, 0, 320, 0 }, { 640, 1, 320, 320 }, { 2, 1, 1, 1 } };
    for (const auto& c : cases) {
        std::vector<u32> px(size_t(c.width) * 3);
        for (size_t i = 0; i < px.size(); i++)
            px[i] = u32(i % size_t(c.width)) | u32(i / size_t(c.width)) << 16;
        ASSERT_EQ(crop_rows_to_half(px.data(), c.width, 3, c.port), c.half);
        for (int r = 0; r < 3; r++)
            for (int x = 0; x < c.half; x++)
                ASSERT_EQ(px[size_t(r) * size_t(c.half) + size_t(x)], u32(c.first + x) | u32(r) << 16)
                    << c.width << " port " << c.port << " row " << r;
    }
    // Outside a netplay split screen the present is left whole.
    std::vector<u32> px(641 * 2, 7);
    int width = 641;
    EXPECT_FALSE(crop_present_to_netplay_local_viewport(px.data(), &width, 2));
    EXPECT_EQ(width, 641);
}

TEST(PresentRing, KeepsTheLast4096Records)
{
    present_ring_reset();
    for (u32 i = 0; i <= 4096; i++) {
        s_frame_count = i;
        PresentRingRecord* r = present_ring_commit(PRESENT_PATH_NORMAL, u16(320), u16(240), u16(i));
        ASSERT_EQ(r->frame, i);
    }
    EXPECT_EQ(present_ring_total(), 4097u);
    PresentRingRecord got;
    EXPECT_EQ(present_ring_get(0, &got), 0); // 4097 behind: overwritten by record 4096
    ASSERT_EQ(present_ring_get(1, &got), 1);
    EXPECT_EQ(got.frame, 1u);
    ASSERT_EQ(present_ring_get(4096, &got), 1);
    EXPECT_EQ(got.scanout_width, 4096u);
    EXPECT_EQ(got.path, PRESENT_PATH_NORMAL);
    EXPECT_EQ(got.fallback, 0);
    EXPECT_EQ(present_ring_get(4097, &got), 0); // not written yet
    s_frame_count = 0;
    present_ring_reset();
}

// Each record carries the widescreen engine's view of the frame: the native-wide offset,
// the frames since its last tag stamp, the previous frame's projected vertices and overhang
// primitives (each capped at 65535) and whether the backdrop was seen in the last 7 frames.
class PresentRingWs : public WsTest {};

TEST_F(PresentRingWs, RecordsCarryTheWidescreenEnginesState)
{
    struct Case {
        const char* name;
        bool native_wide;
        u64 frame;
        s64 tag_ago; // -1: the stamp at frame 10; below -1: that many frames ahead
        int verts;   // projected in the frame before
        u32 ovh;     // overhanging primitives of the frame before
        s32 backdrop_ago;
        u16 nw_offset, prev_verts, prev_ovh;
        s32 tag_age;
        u8 backdrop_seen;
    } cases[] = {
        {"native wide 16:9", true, 5000, 5, 9, 3, 2, 53, 9, 3, 5, 1},
        {"backdrop 6 frames ago, tag this frame", true, 7000, 0, 1, 0, 6, 53, 1, 0, 0, 1},
        {"4:3, counts past 16 bits, backdrop 7 frames ago", false, 9000, 30, 70000, 80000, 7, 0, 65535, 65535, 30, 0},
        {"a frame counter past 32 bits, the tag far behind", false, 0x100000005ull, -1, 0, 0, 100, 0, 0, 0,
         0x7FFFFFFF, 0},
        // A stamp ahead of the frame (the counter started over): a difference that fits stays.
        {"the tag 2^31 frames ahead", false, 5, -0x80000000ll, 0, 0, 100, 0, 0, 0, -0x7FFFFFFF - 1, 0},
        {"the tag 2^31 + 1 frames ahead", false, 5, -0x80000001ll, 0, 0, 100, 0, 0, 0, 0x7FFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws_defaults();
        if (c.native_wide)
            native_wide(16, 9);
        s_frame_count = c.frame - 1;
        psx_ws_note_gte_project(c.verts);
        next_frame();
        psx_ws_note_gte_project(0);
        ws_ovh_frame = u32(c.frame);
        ws_ovh_prev = c.ovh;
        ws_last_tag_stamp = c.tag_ago == -1 ? 10u : u32(c.frame - u64(c.tag_ago));
        ws_bdx.stable = ws_bdx.seen = 1;
        ws_bdx.last_frame = ws_bdx.stable_frame = s32(c.frame) - c.backdrop_ago;
        GpuWsDebug d;
        gpu_ws_get_debug(&d);
        present_ring_reset();
        const PresentRingRecord* r = present_ring_commit(PRESENT_PATH_WIDE, 320, 240, 426);
        PresentRingRecord got;
        ASSERT_EQ(present_ring_get(0, &got), 1);
        EXPECT_EQ(std::memcmp(r, &got, sizeof got), 0);
        EXPECT_EQ(got.frame, u32(c.frame));
        EXPECT_EQ(got.width, 320);
        EXPECT_EQ(got.height, 240);
        EXPECT_EQ(got.scanout_width, 426);
        EXPECT_EQ(got.path, PRESENT_PATH_WIDE);
        EXPECT_EQ(got.fallback, 0);
        EXPECT_EQ(got.nw_offset, c.nw_offset);
        EXPECT_EQ(got.ws_mode, u8(d.game_mode));
        EXPECT_EQ(got.native43, u8(d.present_native_43 != 0));
        EXPECT_EQ(got.tag_age, c.tag_age);
        EXPECT_EQ(got.prev_verts, c.prev_verts);
        EXPECT_EQ(got.prev_ovh, c.prev_ovh);
        EXPECT_EQ(got.backdrop_seen, c.backdrop_seen);
    }
    ws_bdx = WsBdx{};
    s_frame_count = 0;
    present_ring_reset();
}

TEST_F(PresentStageClock, NetplayGapsKeep128UntilTheReportEmptiesThem)
{
    setenv("PSX_NETPLAY_TIMING", "1", 1);
    psx_switches_reset_for_tests();
    g_psx_netplay_on = 1;
    netplay_present_gaps_clear();
    for (int i = 0; i < 130; i++) {
        s_now = 1000 + 16 * u64(i);
        netplay_note_present();
    }
    const u32* gaps;
    EXPECT_EQ(netplay_present_gaps(&gaps), 128u);
    EXPECT_EQ(gaps[0], 16u);
    netplay_present_gaps_clear();
    s_now += 20;
    netplay_note_present();
    ASSERT_EQ(netplay_present_gaps(&gaps), 1u);
    EXPECT_EQ(gaps[0], 20u);
    netplay_present_gaps_clear();
    g_psx_netplay_on = 0;
    unsetenv("PSX_NETPLAY_TIMING");
    psx_switches_reset_for_tests();
}

} // namespace
