// The vblank hook on a reset machine: headless frames, the video standard followed into the
// pacing period, and the dynamic-resolution sample's baselines and hold reasons reaching the
// classic controller (behind the fakes of dynamic resolution's outside calls).
#include <gtest/gtest.h>

#include <string>

#include "host/frame/host_frame.h"
#include "host/host_settings.h"
#include "host/host_video_timing.h"
#include "host/present/dynres_host.h"
#include "host/present/present.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/gpu/gpu.h"
#include "tests/support/dynres_fakes.h"
#include "tests/support/machine_fixture.h"

namespace {

class VblankPresent : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        g_headless = true;
        gpu_write_gp1(0x03000000); // display on
    }
    void TearDown() override
    {
        g_headless = false;
        psx_video_timing_set_pal(0);
        sync_guest_cadence_to_video_standard();
        fntrace_restore_game_started(0);
        host_frame_reset_for_tests();
        MachineTest::TearDown();
    }
};

TEST_F(VblankPresent, HeadlessFramesAreNeverPresented)
{
    for (int i = 0; i < 5; i++) {
        g_host_frame_last = HostFrameResult{0, 0, 0};
        sdl_vblank_present();
        EXPECT_EQ(g_host_frame_last.present_skipped, 1);
        EXPECT_EQ(g_host_frame_last.netplay_frame, 0);
        EXPECT_EQ(g_host_frame_last.barrier_pad, -1);
    }
}

TEST_F(VblankPresent, PalMovesThePeriodTo20Ms)
{
    sync_guest_cadence_to_video_standard();
    testing::internal::CaptureStdout();
    psx_video_timing_set_pal(1);
    sync_guest_cadence_to_video_standard();
    sync_guest_cadence_to_video_standard(); // no second line for the same generation
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_guest_frame_period_ms, 20.0);
    EXPECT_EQ(g_frame_period_ms, 20.0);
    EXPECT_EQ(out, "corvane: guest video standard PAL: pacing 50.00 Hz\n");
    psx_video_timing_set_pal(0);
    sync_guest_cadence_to_video_standard();
    EXPECT_DOUBLE_EQ(g_frame_period_ms, 16.683350016683352);
}

class DynresSample : public VblankPresent {
protected:
    void SetUp() override
    {
        VblankPresent::SetUp();
        dynres_fakes_install();
        g_dynres = DynresHost{};
        g_dynres.enabled = 1;
        g_dynres.hold_text = "";
        g_dynres_ops.classic_init(&g_dynres.classic, nullptr, 1, 8, 8);
        g_dynres_fakes.calls.clear();
    }
    void TearDown() override
    {
        g_dynres = DynresHost{};
        dynres_fakes_remove();
        s_presentation_fast_forward = 0;
        VblankPresent::TearDown();
    }
    // One sample 16 ms after the previous; answers its hold and sample calls.
    std::string sample(void)
    {
        g_dynres_fakes.calls.clear();
        g_dynres_fakes.now += 16000;
        dynres_sample_frame();
        std::string out;
        for (const std::string& c : g_dynres_fakes.calls)
            if (c.rfind("classic_hold", 0) == 0 || c.rfind("classic_sample", 0) == 0)
                out += (out.empty() ? "" : ", ") + c;
        return out;
    }
};

TEST_F(DynresSample, TheFirstSampleOnlyTakesBaselines)
{
    EXPECT_EQ(sample(), "");
    EXPECT_NE(g_dynres.last_sample_counter, 0u);
    EXPECT_EQ(sample(), "classic_sample 1") << "the boot hold: skipped, held 0 s";
}

TEST_F(DynresSample, HoldReasonsReachTheClassicController)
{
    sample();
    struct Case {
        const char* what;
        void (*set)(void);
        const char* calls;
        const char* text;
    } cases[] = {
        {"boot", [] {}, "classic_sample 1", "boot"},
        {"game entry", [] { fntrace_restore_game_started(1); }, "classic_hold_ms 5000, classic_sample 0",
         "game entry"},
        {"running", [] {}, "classic_sample 0", "game entry"}, // the text stays until the hold ends
        {"24-bit display", [] { gpu_write_gp1(0x08000010); }, "classic_hold_ms 1000, classic_sample 1",
         "FMV or no display"},
        {"fast-forward",
         [] {
             gpu_write_gp1(0x08000000);
             s_presentation_fast_forward = 1;
         },
         "classic_hold_ms 1000, classic_sample 1", "fast-forward"},
        {"window resize",
         [] {
             s_presentation_fast_forward = 0;
             g_dynres.last_window_w = 640;
             g_dynres.last_window_h = 480;
         },
         "classic_hold_ms 1000, classic_sample 0", "window resize"},
        {"savestate load", [] { dynres_request_load_hold(); }, "classic_hold_ms 2000, classic_sample 0",
         "savestate load"},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(sample(), c.calls) << c.what;
        EXPECT_STREQ(g_dynres.hold_text, c.text) << c.what;
    }
}

} // namespace
