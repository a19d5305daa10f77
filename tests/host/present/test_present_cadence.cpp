// The present cadence: simulated panels (PSX_HOST_REFRESH_HZ, PSX_HOST_REFRESH_MAX_HZ) under
// a 59.94 Hz guest decide who owns the cadence (within 2 % of the guest's rate), the pacing
// period, the swap interval and the lines printed; the internal scale follows its table.
#include <cstdlib>

#include "host/host_settings.h"
#include "runtime/core/util/psx_switches.h"
#include "tests/host/present/present_fixture.h"

namespace {

constexpr double k_ntsc_period = 16.683350016683352;

class PresentCadence : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(present_window_open(320, 240, &error)) << error;
        g_guest_frame_period_ms = k_ntsc_period;
        g_frame_interpolation = 0;
        g_present_vsync_disabled = 0;
    }
    void TearDown() override
    {
        unsetenv("PSX_HOST_REFRESH_HZ");
        unsetenv("PSX_HOST_REFRESH_MAX_HZ");
        psx_switches_reset_for_tests();
        g_video_vsync = 1;
        present_window_close();
    }
    // A fresh probe of a panel at hz (max_hz: its fastest mode, null: unset); what it printed.
    std::string probe(const char* hz, const char* max_hz)
    {
        setenv("PSX_HOST_REFRESH_HZ", hz, 1);
        if (max_hz)
            setenv("PSX_HOST_REFRESH_MAX_HZ", max_hz, 1);
        else
            unsetenv("PSX_HOST_REFRESH_MAX_HZ");
        psx_switches_reset_for_tests();
        testing::internal::CaptureStdout();
        refresh_host_display_cadence(1, 1);
        log_present_cadence();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(PresentCadence, PanelsDecideThePeriodTheSwapIntervalAndTheLines)
{
    const struct {
        const char *hz, *max_hz;
        int vsync;
        double period;
        int owns, swap;
        const char* lines;
    } cases[] = {
        { "60", nullptr, 1, 1000.0 / 60, 1, 1,
            "corvane: sync-to-host-refresh: pacing to 60.0 Hz panel (16.6667 ms/frame)\n"
            "corvane: present cadence: driver vsync (60.0 Hz panel; wall-clock cap 16.6667 ms/frame)\n" },
        { "75", nullptr, 1, k_ntsc_period, 0, 0,
            "corvane: host panel 75.0 Hz does not match guest cadence; keeping 59.94 Hz pacing\n"
            "corvane: present cadence: wall-clock pacer (16.6834 ms/frame); driver vsync off on 75 Hz panel\n" },
        // Variable refresh never hands the cadence to the driver, even on a matching panel.
        { "60", "144", 2, 1000.0 / 60, 0, 0,
            "corvane: sync-to-host-refresh: pacing to 60.0 Hz panel (16.6667 ms/frame)\n"
            "corvane: present cadence: wall-clock pacer (16.6667 ms/frame); driver vsync off on 60 Hz panel\n" },
        { "59.94", nullptr, 0, 1000.0 / 59.94, 0, 0,
            "corvane: sync-to-host-refresh: pacing to 59.9 Hz panel (16.6834 ms/frame)\n"
            "corvane: present cadence: wall-clock pacer (16.6834 ms/frame)\n" },
        // Adaptive vsync is handed on unchanged as the swap interval.
        { "61", nullptr, -1, 1000.0 / 61, 1, -1,
            "corvane: sync-to-host-refresh: pacing to 61.0 Hz panel (16.3934 ms/frame)\n"
            "corvane: present cadence: driver vsync (61.0 Hz panel; wall-clock cap 16.3934 ms/frame)\n" },
    };
    for (const auto& c : cases) {
        g_video_vsync = c.vsync;
        const std::string out = probe(c.hz, c.max_hz);
        SCOPED_TRACE(std::string(c.hz) + " Hz, vsync " + std::to_string(c.vsync));
        EXPECT_EQ(out, c.lines);
        EXPECT_NEAR(g_frame_period_ms, c.period, 1e-9);
        EXPECT_EQ(psx_present_vsync_owns_cadence(), c.owns);
        EXPECT_EQ(present_effective_swap_interval(), c.swap);
        if (c.max_hz)
            EXPECT_EQ(g_host_refresh_max_hz, 144.0);
    }
}

// The panel matches the 59.94 Hz guest within 2 % of the guest's rate (58.7413 .. 61.1389 Hz):
// pacing at the panel's period with the driver's vsync owning the cadence, else the guest's.
TEST_F(PresentCadence, PanelsWithinTwoPercentOfTheGuest)
{
    const struct {
        const char* hz;
        int owns;
    } rows[] = { { "61.13", 1 }, { "61.15", 0 }, { "58.75", 1 }, { "58.73", 0 }, { "59.94", 1 } };
    g_video_vsync = 1;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.hz);
        probe(r.hz, nullptr);
        EXPECT_EQ(psx_present_vsync_owns_cadence(), r.owns);
        EXPECT_NEAR(g_frame_period_ms, r.owns ? 1000.0 / std::atof(r.hz) : k_ntsc_period, 1e-9);
    }
}

TEST_F(PresentCadence, TheProbeWaitsASecondAndIgnoresSmallDrift)
{
    probe("60", nullptr);
    const u64 at = g_host_refresh_last_probe_ms;
    // Within a second on the same display nothing is read again.
    setenv("PSX_HOST_REFRESH_HZ", "75", 1);
    psx_switches_reset_for_tests();
    testing::internal::CaptureStdout();
    refresh_host_display_cadence(0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_host_refresh_hz, 60.0);
    EXPECT_EQ(g_host_refresh_last_probe_ms, at);
    // A re-probe of a rate 0.05 Hz off keeps the decision and prints nothing.
    setenv("PSX_HOST_REFRESH_HZ", "60.05", 1);
    psx_switches_reset_for_tests();
    testing::internal::CaptureStdout();
    refresh_host_display_cadence(0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_host_refresh_hz, 60.0);
}

TEST_F(PresentCadence, LinesWithoutAPanelRateOrPacing)
{
    g_host_refresh_hz = 0;
    g_frame_period_ms = k_ntsc_period;
    g_video_vsync = 1;
    testing::internal::CaptureStdout();
    log_present_cadence();
    g_frame_period_ms = 0;
    log_present_cadence();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "corvane: present cadence: wall-clock pacer (16.6834 ms/frame); driver vsync off (host refresh unknown)\n"
        "corvane: present cadence: uncapped (no pacer, no vsync)\n");
    // Vsync turned off after slow presents takes the cadence from the driver.
    g_host_refresh_hz = 60;
    g_frame_period_ms = 1000.0 / 60;
    EXPECT_EQ(psx_present_vsync_owns_cadence(), 1);
    g_present_vsync_disabled = 1;
    EXPECT_EQ(psx_present_vsync_owns_cadence(), 0);
}

TEST(PresentScale, InternalScaleTable)
{
    const struct {
        int ir, ref, display, max, ss, want;
    } cases[] = {
        { -1, 240, 1080, 8, 1000, 5 },
        { -1, 240, 1080, 8, 2000, 8 }, // 2160 lines: 9, capped
        { 480, 240, 1080, 8, 1000, 2 },
        { 1, 240, 1080, 8, 1500, 1 },
        { 0, 240, 1080, 8, 1000, 1 },
        { -1, 240, 0, 8, 2000, 1 },    // no display to match
        { 720, 0, 0, 8, 1000, 3 },     // no reference: 240
        { 481, 240, 0, 8, 500, 3 },    // supersampling below 1x counts as 1x
        { 1000, 240, 0, 32, 9000, 17 }, // at most 4x supersampling: 4000 lines
        { 20000, 240, 0, 200, 2000, 144 }, // above 34,560,000: 34560 lines
        { 240, 240, 0, 8, 1000, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(psx_resolve_internal_scale_ss(c.ir, c.ref, c.display, c.max, c.ss), c.want)
            << c.ir << " " << c.ref << " " << c.display << " " << c.max << " " << c.ss;
}

} // namespace
