// The frontend controls: the display aspect (3:4 refused, 16:9 taken with its line), the
// projection table and its hand-over to the widescreen engine, native wide, scanlines,
// 60 FPS smoothing, the stack profile parsed by Python's json, and save-state notices as
// the on-screen display's texts.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/present/host_frontend.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "tests/host/present/present_fixture.h"

namespace {

u32 s_osd_now = 5000;
u32 osd_clock(void) { return s_osd_now; }

// The toast showing now is text.
bool toast_is(const char* text)
{
    const u32* px;
    int w, h;
    if (!host_osd_image(&px, &w, &h))
        return false;
    const std::vector<u32> now(px, px + size_t(w) * size_t(h));
    host_osd_push(text, 2000);
    host_osd_image(&px, &w, &h);
    return std::vector<u32>(px, px + size_t(w) * size_t(h)) == now;
}

class FrontendControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_osd_set_clock(osd_clock);
        s_osd_now += 100000;
        g_video_aspect_num = 4;
        g_video_aspect_den = 3;
        g_ws_native_wide = 0;
        g_ws_engaged = 0;
        g_ws_projection_mode = -1;
    }
    void TearDown() override
    {
        // Toasts end on this clock: let them end before SDL's clock (far behind it) returns,
        // or a later test's presents would draw them. A load's input guard goes with them.
        s_osd_now += 1000000;
        host_osd_needs_present();
        host_osd_set_clock(nullptr);
        g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
        fntrace_restore_game_started(0);
        g_video_aspect_num = 4;
        g_video_aspect_den = 3;
        g_ws_native_wide = 1;
        g_ws_engaged = 0;
        gpu_ws_configure(4, 3, 0, 0, 0);
    }
};

TEST_F(FrontendControls, DisplayAspectsNarrowerThan43OrOutOfRangeAreRefused)
{
    const struct {
        unsigned num, den;
        int accepted;
        const char* line;
    } cases[] = {
        { 3, 4, 0, "corvane: mod rejected invalid display aspect 3:4\n" },
        { 0, 1, 0, "corvane: mod rejected invalid display aspect 0:1\n" },
        { 100, 9, 0, "corvane: mod rejected invalid display aspect 100:9\n" },
        { 16, 9, 1, "corvane: mod selected fixed display aspect 16:9\n" },
        { 4, 3, 1, "corvane: mod selected fixed display aspect 4:3\n" },
    };
    for (const auto& c : cases) {
        g_video_aspect_num = 5;
        g_video_aspect_den = 4;
        g_ws_adaptive_view = 1;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_debug_display_aspect(c.num, c.den, 0), c.accepted);
        const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.accepted ? out : err, c.line);
        EXPECT_EQ(g_video_aspect_num, c.accepted ? int(c.num) : 5);
        EXPECT_EQ(g_ws_adaptive_view, c.accepted ? 0 : 1);
    }
}

TEST(FrontendProjection, TheProjectionForEachAspect)
{
    const struct {
        int num, den, native_wide, local_view_only, split;
        WsProjection want;
    } cases[] = {
        { 4, 3, 1, 0, 0, { 0, 4, 3, 4, 3 } },
        { 8, 6, 0, 0, 0, { 0, 4, 3, 4, 3 } },
        { 16, 9, 0, 0, 0, { 1, 16, 9, 16, 9 } },
        { 16, 9, 1, 0, 0, { 2, 4, 3, 16, 9 } },
        { 16, 9, 0, 1, 0, { 0, 4, 3, 16, 9 } },
        { 16, 9, 0, 0, 1, { 1, 16, 9, 32, 9 } },
        { 21, 9, 0, 0, 1, { 1, 21, 9, 14, 3 } },
    };
    for (const auto& c : cases) {
        const WsProjection p = ws_projection_choose(c.num, c.den, c.native_wide, c.local_view_only, c.split);
        EXPECT_EQ(p.mode, c.want.mode) << c.num << ":" << c.den;
        EXPECT_EQ(p.gte_num * c.want.gte_den, c.want.gte_num * p.gte_den) << c.num << ":" << c.den;
        EXPECT_EQ(p.ws_num, c.want.ws_num) << c.num << ":" << c.den;
        EXPECT_EQ(p.ws_den, c.want.ws_den) << c.num << ":" << c.den;
    }
}

TEST_F(FrontendControls, BootHoldThenTheWidescreenEngineGetsTheProjection)
{
    g_video_aspect_num = 16;
    g_video_aspect_den = 9;
    // Before the game starts the projection is held at 4:3.
    refresh_widescreen_projection();
    EXPECT_EQ(g_ws_engaged, 1);
    EXPECT_EQ(ws_mode, 0);
    EXPECT_EQ(ws_cfg_num * 3, ws_cfg_den * 4);
    // Released, 16:9 without native wide widens the projection; native wide on is mode 2.
    g_ws_engaged = 0;
    fntrace_restore_game_started(1);
    refresh_widescreen_projection();
    EXPECT_EQ(g_ws_projection_mode, 1);
    EXPECT_EQ(ws_mode, 1);
    EXPECT_EQ(ws_cfg_num, 16);
    EXPECT_EQ(ws_cfg_den, 9);
    psx_ws_set_native_wide(1);
    EXPECT_EQ(psx_ws_get_native_wide(), 1);
    EXPECT_EQ(g_ws_projection_mode, 2);
    EXPECT_EQ(ws_mode, 2);
}

TEST(FrontendSwitches, ScanlinesKeepTheirStrengthOutOfRangeAndSmoothingIs01)
{
    psx_video_set_scanlines(1, 0.25f);
    float s = 0;
    EXPECT_EQ(psx_video_get_scanlines(&s), 1);
    EXPECT_EQ(s, 0.25f);
    psx_video_set_scanlines(1, 2.0f);
    EXPECT_EQ(psx_video_get_scanlines(&s), 1);
    EXPECT_EQ(s, 0.25f);
    psx_video_set_scanlines(0, -1.0f);
    EXPECT_EQ(psx_video_get_scanlines(nullptr), 0);
    EXPECT_EQ(g_video_scanline_strength, 0.25f);
    g_video_scanline_strength = 0.5f;
    EXPECT_EQ(psx_smooth_60fps_set(7), 1);
    EXPECT_EQ(g_smooth_60fps, 1);
    EXPECT_EQ(psx_smooth_60fps_set(0), 0);
    char buf[64];
    EXPECT_EQ(psx_debug_toggle_key(3, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "unavailable (debug tools not built)");
    EXPECT_EQ(psx_debug_window_size(640, 480), 0); // no window
}

TEST(FrontendStackProfile, JsonParsedByPython)
{
    ScratchDir dir;
    g_stack_profile = StackProfile {};
    char buf[16384];
    std::vector<std::string> files;
    auto save = [&](const char* name) {
        const int n = stack_profile_json(buf, sizeof buf);
        EXPECT_LT(n, int(sizeof buf));
        files.push_back((dir.path() / name).string());
        std::ofstream(files.back()) << buf;
    };
    save("empty.json");
    EXPECT_STREQ(buf, "{\"now\":{\"f\":0,\"kb\":0},\"max_kb\":0,\"stride\":128,\"count\":0,\"samples\":[]}");
    for (u32 f = 1; f <= 600 * 128; f++)
        stack_profile_note(f, 40 + (f / 128) % 7);
    save("full.json");
    const ProcessRun r = run_present_model({ "json", files[0], files[1] });
    ASSERT_EQ(r.status, 0) << r.err;
    // Python's reading: 512 samples kept, the oldest first (frame 89 x 128), the newest last.
    EXPECT_NE(r.out.find("\"count\": 512"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"samples\": [{\"f\": 11392, \"kb\": 45}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"f\": 76800, \"kb\": 45}]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"max_kb\": 46"), std::string::npos) << r.out;
    // A small buffer holds fewer samples, the list still closed.
    char small[200];
    const int n = stack_profile_json(small, sizeof small);
    EXPECT_EQ(n, int(std::strlen(small)));
    EXPECT_EQ(std::string(small).substr(size_t(n) - 3), "}]}");
    // Too small even for the header: the answer is the length it needed.
    char tiny[16];
    EXPECT_GT(stack_profile_json(tiny, sizeof tiny), int(sizeof tiny));
    EXPECT_EQ(tiny[15], 0);
    g_stack_profile = StackProfile {};
}

TEST_F(FrontendControls, SaveStateNoticesAreTheToasts)
{
    const struct {
        int op, slot, ok;
        const char* text;
    } cases[] = { { 0, 0, 0, "Save failed slot 1" }, { 0, 3, 1, "Saved slot 4" }, { 1, 11, 0, "Load failed slot 12" },
        { 1, 2, 1, "Loaded slot 3" } };
    for (const auto& c : cases) {
        psx_frontend_on_savestate_notify(c.op, c.slot, c.ok);
        EXPECT_TRUE(toast_is(c.text)) << c.text;
    }
    // The load held input back: 90 ms at least, 700 ms at most.
    EXPECT_EQ(g_savestate_input_guard_max_until - g_savestate_input_guard_min_until, 610u);
    psx_frontend_on_savestate_refused(0, 0, "Save states are not available yet");
    s_osd_now += 2500; // a refusal shows for 3 s, a notice for 2
    EXPECT_TRUE(toast_is("Save states are not available yet"));
}

} // namespace
