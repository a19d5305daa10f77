// The vblank hook on a reset machine: headless frames, the video standard followed into the
// pacing period, and the dynamic-resolution sample's baselines and hold reasons reaching the
// classic controller, and in render-thread mode the switch between the controllers, the
// render thread's costs with frame generation's debt and the holds it puts on frame
// generation (behind the fakes of dynamic resolution's outside calls).
#include <gtest/gtest.h>

#include <initializer_list>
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
    // One sample 16 ms after the previous; answers its calls that begin with one of the texts
    // (by default the classic controller's hold and sample).
    static std::string sample(std::initializer_list<const char*> kept = {"classic_hold", "classic_sample"})
    {
        g_dynres_fakes.calls.clear();
        g_dynres_fakes.now += 16000;
        dynres_sample_frame();
        std::string out;
        for (const std::string& c : g_dynres_fakes.calls)
            for (const char* k : kept)
                if (c.rfind(k, 0) == 0)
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

TEST_F(DynresSample, RenderThreadModeFeedsItsControllerAndHoldsFrameGeneration)
{
    DynresFakes& F = g_dynres_fakes;
    // A sample's calls to the controllers (but the step costs) and to frame generation.
    const auto calls_of_sample = [] {
        return sample({"rt_", "fg_", "classic_init", "classic_force", "classic_hold", "classic_sample"});
    };
    g_dynres_ops.rt_init(&g_dynres.rt, nullptr, 1, 8, 8);
    fntrace_restore_game_started(1);
    g_dynres.game_started = 1;
    calls_of_sample(); // baselines

    // The render thread started: its controller from the renderer's level, held 1 s.
    F.render_thread_active = 1;
    F.stats.level = 5;
    EXPECT_EQ(calls_of_sample(), "rt_measure 1, rt_init 1 8 5, rt_hold_ms 1000, rt_sample 0 0");
    EXPECT_STREQ(g_dynres.hold_text, "render thread started");

    // Two frames of 10 ms rendering; four frames generated, two measured at 3 ms each: the
    // sample carries their 12 ms; 2 ms of waits on the ring are its back-pressure.
    F.rt_costs[0] = 2, F.rt_costs[1] = 10000000;
    F.fg_costs[0] = 4, F.fg_costs[1] = 2, F.fg_costs[2] = 6000000;
    F.rt_waits_ns = 2000000;
    EXPECT_EQ(calls_of_sample(), "rt_sample 2 0");
    EXPECT_EQ(F.last_rt_sample.frames, 2);
    EXPECT_NEAR(F.last_rt_sample.framegen, 0.012, 1e-12);
    EXPECT_NEAR(F.last_rt_sample.render, 0.022, 1e-12);
    EXPECT_NEAR(F.last_rt_sample.backpressure, 0.002, 1e-12);

    // A skipped sample drops the debt of the frames generated meanwhile; a sample without
    // frames keeps it for the next.
    F.fg_costs[0] = 6;
    gpu_write_gp1(0x08000010); // 24-bit: skipped
    EXPECT_EQ(calls_of_sample(), "rt_hold_ms 1000, rt_sample 0 1");
    EXPECT_EQ(F.last_rt_sample.framegen, 0);
    gpu_write_gp1(0x08000000);
    F.fg_costs[0] = 7;
    calls_of_sample();
    EXPECT_EQ(F.last_rt_sample.framegen, 0) << "no frames: kept";
    F.rt_costs[0] = 3;
    calls_of_sample();
    EXPECT_NEAR(F.last_rt_sample.framegen, 0.003, 1e-12);

    // A lower level holds frame generation 0.25 s; an over-budget run at a net load over
    // the margin 0.1 s ("over budget").
    F.rt_sample_level = 3;
    EXPECT_EQ(calls_of_sample(), "rt_sample 0 0, fg_hold_ms 0 250");
    F.rt_sample_level = 0;
    F.rt_over_run = 1, F.rt_load_net = 1.0;
    EXPECT_EQ(calls_of_sample(), "rt_sample 0 0, fg_hold_ms 1 100");
    F.rt_over_run = 0;
    EXPECT_EQ(calls_of_sample(), "rt_sample 0 0");
    F.rt_over_run = 1, F.rt_load_net = 0.0;
    EXPECT_EQ(calls_of_sample(), "rt_sample 0 0");

    // Stopped: the classic controller from the renderer's level, a forced level kept.
    F.rt_over_run = -1;
    g_dynres_ops.rt_force(&g_dynres.rt, 4);
    F.render_thread_active = 0;
    F.stats.level = 4;
    EXPECT_EQ(calls_of_sample(), "rt_measure 0, classic_init 1 8 4, classic_force 4, classic_hold_ms 1000, "
                                 "classic_sample 0");
    EXPECT_STREQ(g_dynres.hold_text, "render thread stopped");
}

} // namespace
