// The session reset start-up runs at launch and at every rematch: what a plugin set during
// the first session's activation is back to the user's values at the second, the frame
// periods only when a vblank rate was set, controller-mode overrides replace the pad modes,
// the load-acceleration line follows activation, a bank reset refused inside a render pass
// ends the session start with its message, and a title profile's aspect fixes a match's.
#include <gtest/gtest.h>

#include <string>

#include "host/frame/host_frame.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "host/present/present.h"
#include "host/startup/startup_mod_session.h"
#include "host/startup/startup_state.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_session.h"
#include "mods/runtime/pad_ext.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/media/cdrom/cdrom_turbo.h"
#include "runtime/ports/pad_capture.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/child_process.h"

using namespace CorvaneV4;

namespace {

int s_activations;
// Lets one activation callback serve both kinds of session, with and without a vblank rate.
bool s_set_rate = true;
// Only the presence of a source on the port matters here, so it reports nothing.
int source_any(ZUDIvaControllerState*) { return 0; }

// Stands in for a plugin that touches every setting the snapshot prints. Each value differs from
// the user's, so a setting that is not put back shows up in the comparison. A setting added here
// needs its place in snapshot_of_settings and in both expected strings.
void activate_everything(void)
{
    ++s_activations;
    psx_mod_set_fixed_display_aspect(16, 9);
    psx_mod_set_adaptive_display_aspect(21, 9);
    if (s_set_rate)
        psx_mod_set_native_vblank_rate(120);
    psx_mod_set_frame_interpolation(144);
    psx_mod_set_auto_skip_fmv(1);
    psx_mod_set_bezel_artwork("frame.png");
    psx_mod_set_texture_filter(2);
    psx_mod_set_frame_interpolation_source(1);
    psx_mod_set_load_acceleration(8, 3);
    psx_mod_set_disc_speed(0, 16);
    psx_mod_set_controller_mode_override(1, 2);
    psx_mod_set_host_rumble(0, 1, 9);
    psx_mod_set_internal_resolution(960);
    psx_mod_set_controller_source(0, source_any);
    psx_mod_allow_direct_shortcut(2);
}

class SessionReset : public ::testing::Test {
protected:
    std::unique_ptr<LiveDisc> live_;
    // The baseline is dropped first so that values kept from an earlier test cannot come back in
    // this one. Registering t.session does not run it: that takes a committed plan naming it and
    // then a session reset.
    void SetUp() override
    {
        mod_clear_plugins_for_tests();
        reset_mod_owned_baseline_for_tests();
        ASSERT_TRUE(mod_register_activation_plugin("t.session", activate_everything));
        live_ = std::make_unique<LiveDisc>("");
        s_activations = 0;
        s_set_rate = true;
        // These play the part of the user's own settings. They have to be in place before a test's
        // first reset_mod_owned_state, as later resets are expected to return to them.
        g_video_vsync = 1, g_frame_interpolation = 0, g_frame_interpolation_fps = 60, g_auto_skip_fmv = 0;
        g_guest_frame_period_ms = g_frame_period_ms = 16.6833;
        g_video_aspect_num = 4, g_video_aspect_den = 3;
        g_turbo_audio_sink_config_enabled = 1;
    }
    void TearDown() override
    {
        // The live disc goes first, so that the reset below finds no plan and activates no plugin.
        live_.reset();
        mod_clear_plugins_for_tests();
        reset_mod_owned_baseline_for_tests();
        int pads[2] = {1, 1};
        reset_mod_owned_state(pads, false); // nothing committed: every mod setting back
        reset_mod_owned_baseline_for_tests();
        g_psx_render_pass_active = 0;
    }
    // Installs a plan with or without the plugin, which is how a test chooses between the two
    // kinds of session. Nothing is activated here; reset_mod_owned_state does that.
    void commit(bool with_plugin)
    {
        ModResolution plan = plan_of({});
        if (with_plugin)
            plan.plugins.push_back({"t.session", "p", "f", false, false});
        ASSERT_TRUE(live_->install(std::move(plan)));
    }
};

// Puts all the settings into one string, so a single comparison covers them and a failure shows
// the whole state. The arguments must keep the order of the format, and periods are rounded to
// four decimals. Shortcuts print as a bit mask.
std::string snapshot_of_settings()
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "vsync %d interp %d/%d fmv %d period %.4f/%.4f adaptive %d %d:%d bezel '%s' texfilter %d source %d "
                  "loads %d/%d turbo %d x%d r%d sink %d disc %d/%d override %d/%d rumble %d lines %d source0 %d "
                  "shortcuts %u",
                  g_video_vsync, g_frame_interpolation, g_frame_interpolation_fps, g_auto_skip_fmv,
                  g_guest_frame_period_ms, g_frame_period_ms, g_ws_adaptive_view, g_ws_adaptive_max_num,
                  g_ws_adaptive_max_den, g_bezel_path.c_str(), g_mod_texfilter, g_frame_interpolation_source,
                  g_mod_load_wall_multiplier, g_mod_load_release_frames, g_turbo_loads_enabled,
                  g_turbo_load_wall_multiplier, g_turbo_load_release_frames, g_turbo_audio_sink_enabled,
                  g_mod_disc_speed_divisor, g_mod_disc_instant_rate, g_mod_controller_mode_override[0],
                  g_mod_controller_mode_override[1], g_mod_rumble[0].set, psx_mod_internal_resolution_request(),
                  mod_controller_source_present(0), g_direct_shortcut_allowed);
    return text;
}

} // namespace

TEST_F(SessionReset, TheSecondSessionStartsFromTheUsersValues)
{
    commit(false);
    int pads[2] = {1, 1};
    ASSERT_TRUE(reset_mod_owned_state(pads, false));
    const std::string user = snapshot_of_settings();
    // The text is spelled out once, so that the later comparison with user rests on known values
    // and not merely on two equal snapshots.
    EXPECT_EQ(user, "vsync 1 interp 0/60 fmv 0 period 16.6833/16.6833 adaptive 0 16:9 bezel '' texfilter -1 source 0 "
                    "loads -1/-1 turbo 0 x0 r6 sink 1 disc -1/-1 override -1/-1 rumble 0 lines 0 source0 0 "
                    "shortcuts 0");

    // A session whose plugin sets everything; its load acceleration is said after activation.
    commit(true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(reset_mod_owned_state(pads, false));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s_activations, 1);
    const std::string line = "corvane: mod selected 8x load acceleration (3 release frames)\n";
    // Other output may come before the line, so only the tail is compared. Without this check a
    // shorter output would make the subtraction wrap around and substr throw.
    ASSERT_GE(out.size(), line.size());
    EXPECT_EQ(out.substr(out.size() - line.size()), line) << out;
    // Only port 1 was overridden, so port 0 keeps the mode passed in.
    EXPECT_EQ(pads[0], 1);
    EXPECT_EQ(pads[1], 2) << "the override replaces the pad mode";
    // A rate of 120 gives a period of 1000 / 120 = 8.3333 ms, and allowing shortcut 2 sets bit 2,
    // hence 4. The mod's 8 and 3 for loads reach the turbo settings as well. The override reads
    // -1/2 because -1 means none on port 0.
    EXPECT_EQ(snapshot_of_settings(),
              "vsync 0 interp 1/144 fmv 1 period 8.3333/8.3333 adaptive 1 21:9 bezel 'frame.png' texfilter 2 source 1 "
              "loads 8/3 turbo 1 x8 r3 sink 1 disc 0/16 override -1/2 rumble 1 lines 960 source0 1 shortcuts 4");

    // The next session without the plugin: the user's values, frame periods included.
    commit(false);
    // The reset writes modes into the array it is given, and pads[1] still holds the 2 from the
    // last session. A fresh array shows that no override is applied any more.
    int next[2] = {1, 1};
    ASSERT_TRUE(reset_mod_owned_state(next, false));
    EXPECT_EQ(snapshot_of_settings(), user);
    EXPECT_EQ(next[1], 1);
    ZUDIvaControllerState st;
    s32 released = 0;
    mod_controller_source_begin_frame();
    // The port has no source now, yet the sample still succeeds and flags the release, so that
    // input held by the old source does not stay down.
    EXPECT_TRUE(mod_controller_source_sample(0, &st, &released));
    EXPECT_EQ(released, 1) << "the removed source leaves its neutral frame";
}

TEST_F(SessionReset, FramePeriodsComeBackOnlyWhenAVblankRateWasSet)
{
    commit(false);
    int pads[2] = {1, 1};
    // This first session, without the plugin, runs while the periods are still 16.6833, the value
    // a wrong restore would bring back below.
    ASSERT_TRUE(reset_mod_owned_state(pads, false));
    s_set_rate = false;
    commit(true);
    // Captured only to keep the load acceleration line out of the test's output.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(reset_mod_owned_state(pads, false));
    testing::internal::GetCapturedStdout();
    // The host changed its pacing during the session (a PAL game, say): no mod rate, so kept.
    g_guest_frame_period_ms = g_frame_period_ms = 20.0;
    commit(false);
    ASSERT_TRUE(reset_mod_owned_state(pads, false));
    // An exact comparison works because the value is assigned and never computed. The two checks
    // after it show that the other settings are still put back in the same reset.
    EXPECT_EQ(g_guest_frame_period_ms, 20.0);
    EXPECT_EQ(g_video_vsync, 1) << "vsync comes back from the baseline";
    EXPECT_EQ(g_frame_interpolation, 0);
}

TEST_F(SessionReset, ABankResetRefusedInsideARenderPassEndsTheSessionStart)
{
    // The plan names the plugin, so the activation count of 0 below shows that the refusal came
    // before activation and not that there was nothing to run.
    commit(true);
    g_psx_render_pass_active = 1;
    int pads[2] = {1, 1};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reset_mod_owned_state(pads, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "corvane: cannot reset enhancement resources at session start\n");
    EXPECT_EQ(s_activations, 0) << "no plugin is activated";
    // TearDown calls reset_mod_owned_state before it clears this flag itself, and with the flag
    // still set that call would be refused too.
    g_psx_render_pass_active = 0;
}

// The profile stays registered for the process, so each profile runs in a child of its own.
TEST_F(SessionReset, ATitleProfileOfferingAspectsFixesTheMatchDisplayAspect)
{
    const int offered = in_child([] {
        // Static, so the profile registered by address outlives this lambda's frame. Mask 7 has
        // bits 0, 1 and 2 set, and the cases below use the indexes 0 to 2.
        static ZUDIvaNetplayProfile profile{};
        profile.id = "title.sim", profile.version = "1", profile.aspect_mask = 7;
        if (!psx_mod_register_netplay_profile(&profile))
            return false;
        int pads[2] = {1, 1};
        struct Case {
            int index;
            bool netplay;
            int num, den;
            const char* line;
        };
        const Case cases[] = {
            {2, true, 21, 9, "corvane: mod selected fixed display aspect 21:9\n"},
            {1, true, 16, 9, "corvane: mod selected fixed display aspect 16:9\n"},
            {0, true, 4, 3, "corvane: mod selected fixed display aspect 4:3\n"},
            {2, false, 5, 4, ""}, // outside a match the user's aspect stays
        };
        for (const Case& c : cases) {
            // The user's 5:4 matches none of the offered aspects, so any change is visible. It is
            // set again in every round because a match overwrites it.
            g_video_aspect_num = 5, g_video_aspect_den = 4;
            // The index is chosen in the last case as well, which shows that it has no effect
            // until the reset is told it is for a match.
            psx_mod_netplay_set_aspect(c.index);
            testing::internal::CaptureStdout();
            EXPECT_TRUE(reset_mod_owned_state(pads, c.netplay));
            // Nothing is committed in this child, so no plugin adds output and the line must be
            // all there is.
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.index;
            EXPECT_EQ(g_video_aspect_num, c.num) << c.index;
            EXPECT_EQ(g_video_aspect_den, c.den) << c.index;
            EXPECT_EQ(g_ws_adaptive_view, 0);
        }
        // Failed expectations in the child have to travel back through this result, which the
        // parent compares with 1.
        return !testing::Test::HasFailure();
    }, false);
    EXPECT_EQ(offered, 1);

    // The same profile with aspect_mask left at zero by the initializer. Even for a match it must
    // neither print a line nor change the aspect.
    const int none = in_child([] {
        static ZUDIvaNetplayProfile profile{};
        profile.id = "title.sim", profile.version = "1";
        if (!psx_mod_register_netplay_profile(&profile))
            return false;
        g_video_aspect_num = 5, g_video_aspect_den = 4;
        int pads[2] = {1, 1};
        testing::internal::CaptureStdout();
        EXPECT_TRUE(reset_mod_owned_state(pads, true));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a profile without aspects leaves the user's";
        // Checks both parts at once: 5 * 10 + 4 = 54.
        EXPECT_EQ(g_video_aspect_num * 10 + g_video_aspect_den, 54);
        return !testing::Test::HasFailure();
    }, false);
    EXPECT_EQ(none, 1);
}
