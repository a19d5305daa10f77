// The display, audio, system and rewind rows on the model: each cycle as a table of steps
// from the values the pages meet (including ones outside the cycle), the labels, the view
// mode for each combination of the host's aspect offers, and the skip-launcher confirmation.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "launcher/core/launcher_model_settings.h"
#include "tests/launcher/core/launcher_model_fixture.h"

namespace {

// Drives the row functions of one launcher model and checks the setting or label each leaves
// behind. A test fills info_ (what the host offers) and, where the start matters, settings_ (what
// was stored) before it calls init(), because the model takes both from there. After that it
// writes m.settings directly, which is how values no cycle would produce get in. The label and
// cycle functions are expected to agree on how such values read: a rewind interval of 7 is shown
// as 15 and steps to 30, just as 15 does.
class LauncherModelRows : public LauncherModelTest {};

// One row under test. The pointer to member lets a single loop write and read whichever int32
// setting the row owns, and std::function holds both the plain cycle functions and the lambdas
// that fix a delta.
struct Steps {
    const char* row;
    int32_t SkiffLauncherCSettings::* field;
    std::function<void(LauncherModel*)> step;
    std::vector<std::pair<int, int>> from_to;
};

TEST_F(LauncherModelRows, CyclesStepFromEveryValueTheyMeet)
{
    // Must be set before init(): without the offer the vsync cycle leaves its value alone, as the
    // end of this test shows, and the vsync steps in the table would fail.
    info_.offers_vsync = 1;
    LauncherModel& m = init();
    // Values outside a cycle are mapped into it as part of the step. A width of 1000 goes to 1280,
    // the next larger size. A screen kind of 9 acts as the last kind, 3, and wraps to 0, while -2
    // acts as 0 and goes to 1. Zero cells count as 8, so +1 gives 9, and the cell count stops at 1
    // and 16. For the interpolation rate, 240 goes to 0 and 0 to 90, so 60 is left but not reached
    // again.
    const Steps steps[] = {
        {"scale", &SkiffLauncherCSettings::window_scale, launcher_model_cycle_scale, {{1, 2}, {5, 6}, {6, 1}, {0, 1}}},
        {"window size", &SkiffLauncherCSettings::window_width, launcher_model_cycle_window_size,
         {{960, 1280}, {1600, 1920}, {1920, 960}, {1000, 1280}}},
        {"fullscreen", &SkiffLauncherCSettings::fullscreen, launcher_model_cycle_fullscreen, {{0, 1}, {2, 0}, {7, 0}, {-3, 1}}},
        {"vsync", &SkiffLauncherCSettings::vsync, launcher_model_cycle_vsync, {{0, 2}, {1, 2}, {2, 3}, {3, 1}}},
        {"interp fps", &SkiffLauncherCSettings::interp_fps, launcher_model_cycle_interp_fps,
         {{60, 90}, {90, 120}, {120, 144}, {144, 165}, {165, 240}, {240, 0}, {0, 90}}},
        {"ws cells +1", &SkiffLauncherCSettings::ws_cells, [](LauncherModel* x) { launcher_model_ws_cells_delta(x, 1); },
         {{0, 9}, {16, 16}, {3, 4}}},
        {"ws cells -20", &SkiffLauncherCSettings::ws_cells, [](LauncherModel* x) { launcher_model_ws_cells_delta(x, -20); },
         {{0, 1}, {12, 1}}},
        {"rate", &SkiffLauncherCSettings::audio_freq, launcher_model_cycle_freq,
         {{22050, 32000}, {32000, 44100}, {48000, 32040}, {32040, 32000}}},
        {"rewind interval", &SkiffLauncherCSettings::rewind_interval, launcher_model_cycle_rewind_interval,
         {{15, 30}, {30, 1}, {7, 30}, {1, 4}}},
        {"rewind depth", &SkiffLauncherCSettings::rewind_depth, launcher_model_cycle_rewind_depth,
         {{50, 100}, {200, 50}, {75, 100}}},
        {"volume +5", &SkiffLauncherCSettings::volume, [](LauncherModel* x) { launcher_model_volume_delta(x, 5); },
         {{98, 100}, {40, 45}}},
        {"volume -5", &SkiffLauncherCSettings::volume, [](LauncherModel* x) { launcher_model_volume_delta(x, -5); },
         {{3, 0}, {100, 95}}},
        {"screen kind", &SkiffLauncherCSettings::screen_kind, launcher_model_cycle_screen_kind, {{0, 1}, {3, 0}, {-2, 1}, {9, 0}}},
    };
    // The widescreen-cell row is the profile's: give this one the cells.
    LauncherSystemProfile with_cells = *m.system_profile;
    // The copy keeps the rest of the model's profile and changes just the one offer that the cell
    // steps depend on.
    with_cells.ws_cells_offered = 1;
    // The model holds a pointer to this local, so the copy has to stay alive while the steps below
    // run.
    m.system_profile = &with_cells;
    for (const Steps& s : steps)
        for (const auto& [from, to] : s.from_to) {
            // Each pair sets its own start value, so the pairs do not depend on their order within
            // a row.
            m.settings.*s.field = from;
            s.step(&m);
            EXPECT_EQ(m.settings.*s.field, to) << s.row << " from " << from;
        }

    // Players 1 and 2 share the deadzone step.
    for (const auto& [from, to] : {std::pair{47, 50}, {50, 0}, {-3, 5}, {12, 15}}) {
        m.settings.player_deadzone[0] = from;
        // Player 2 starts at 99 to prove that the step is worked out from player 1 alone and then
        // stored for both. From 12 the result is 15, the next multiple of five; 50 wraps to 0, and
        // -3 counts as 0 and gives 5.
        m.settings.player_deadzone[1] = 99;
        EXPECT_EQ(launcher_model_cycle_deadzone_pct(&m), to) << from;
        EXPECT_EQ(m.settings.player_deadzone[1], to) << from;
    }
    // The return value tells whether the cycle wrapped, not the new kind. The last table row left
    // screen_kind at 0, so this call moves to 1 and returns 0; from 3 the next one returns to the
    // first kind and returns 1.
    EXPECT_EQ(launcher_model_cycle_screen_kind(&m), 0);
    m.settings.screen_kind = 3;
    EXPECT_EQ(launcher_model_cycle_screen_kind(&m), 1) << "wrapped to the first";

    // Rows the host does not offer stay as they are.
    fake_launcher_host_fill_zero(&info_);
    LauncherModel& bare = init();
    // These three values would move if the rows were offered: vsync to 2, the interval to 30 and
    // the cells to 5.
    bare.settings.vsync = 1;
    bare.settings.rewind_interval = 15;
    bare.settings.ws_cells = 4;
    launcher_model_cycle_vsync(&bare);
    launcher_model_cycle_rewind_interval(&bare);
    launcher_model_ws_cells_delta(&bare, 1);
    EXPECT_EQ(bare.settings.vsync, 1);
    EXPECT_EQ(bare.settings.rewind_interval, 15);
    EXPECT_EQ(bare.settings.ws_cells, 4);
}

TEST_F(LauncherModelRows, Labels)
{
    LauncherModel& m = init();
    struct Size {
        int width, aspect;
        const char* label;
    };
    // The height follows from the width and the aspect, rounded down: 1280 * 3 / 4 = 960, 1280 * 9
    // / 16 = 720, and 1280 * 9 / 21 = 548.57, shown as 548. A width of 0 is shown as 960.
    for (const Size& s : {Size{1280, 0, "1280 \u00d7 960"}, {1280, 1, "1280 \u00d7 720"}, {1280, 2, "1280 \u00d7 548"},
                          {0, 0, "960 \u00d7 720"}}) {
        m.settings.window_width = s.width;
        m.settings.display_aspect = s.aspect;
        EXPECT_STREQ(launcher_model_window_size_label(&m), s.label);
    }
    m.settings.rewind_interval = 7;
    EXPECT_STREQ(launcher_model_rewind_interval_label(&m), "15");
    // 12 is not among the cycle's steps above but is shown as it stands, so the fallback to 15
    // does not cover every value between them.
    m.settings.rewind_interval = 12;
    EXPECT_STREQ(launcher_model_rewind_interval_label(&m), "12");
    m.settings.rewind_depth = 0;
    EXPECT_STREQ(launcher_model_rewind_depth_label(&m), "50");
    m.settings.interp_fps = 0;
    EXPECT_STREQ(launcher_model_interp_fps_label(&m), "Display refresh");
    m.settings.interp_fps = 144;
    EXPECT_STREQ(launcher_model_interp_fps_label(&m), "144 fps");
    // The label caps the percentage at 50, the same top value at which the deadzone cycle wraps.
    m.settings.player_deadzone[0] = 80;
    EXPECT_STREQ(launcher_model_deadzone_pct_label(&m), "50%");
    m.settings.ws_cells = 0;
    EXPECT_STREQ(launcher_model_ws_cells_label(&m), "8 cells");
    m.settings.vsync = 3;
    EXPECT_STREQ(launcher_model_vsync_label(&m), "Adaptive");
    m.settings.fullscreen = 5;
    EXPECT_STREQ(launcher_model_fullscreen_label(&m), "Exclusive");
    EXPECT_STREQ(launcher_model_audio_device_label(&m), "(system default)");
    // An overlong name is cut to 127 characters, which with the terminator fills 128 bytes.
    launcher_model_set_audio_device(&m, std::string(200, 'd').c_str());
    EXPECT_EQ(std::string(launcher_model_audio_device_label(&m)).size(), 127u);
    // 9 reads as the last language, so the cycle wraps to 0 instead of counting on to 10.
    m.settings.language = 9;
    EXPECT_STREQ(launcher_model_language_label(&m), "Japanese");
    launcher_model_cycle_language(&m);
    EXPECT_EQ(m.settings.language, 0);
    // A strength of 0 reads as "not set" and gives 50. That is why the setter in the last test
    // stores 1 when asked for 0.
    m.settings.scanline_strength = 0;
    EXPECT_EQ(launcher_model_scanline_strength_pct(&m), 50);
    EXPECT_STREQ(launcher_model_view_mode_label(nullptr), "Native");
}

TEST_F(LauncherModelRows, ViewModeForEachAspectOffer)
{
    struct Case {
        const char* what;
        bool widescreen, adaptive;
        uint32_t flags;
        std::vector<const char*> labels; // from Native, one per step, back to Native
    };
    // Bit n of the flags offers aspect n: 2 is 16:9, 4 is 21:9 and 6 is both. With any of these
    // bits set the labels name the ratio, "4:3 (Native)"; with none, the widescreen offer gives
    // the "16:9 fixed" step. Adaptive comes last where it is offered.
    const Case cases[] = {
        {"widescreen and adaptive, no aspect bits", true, true, 0, {"Native", "16:9 fixed", "Adaptive", "Native"}},
        {"widescreen only", true, false, 0, {"Native", "16:9 fixed", "Native"}},
        {"both bits, no adaptive", false, false, 6,
         {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)", "4:3 (Native)"}},
        {"21:9 and adaptive", false, true, 4, {"4:3 (Native)", "21:9 (Ultrawide)", "Adaptive", "4:3 (Native)"}},
        {"16:9 only", false, false, 2, {"4:3 (Native)", "16:9 (Widescreen)", "4:3 (Native)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_launcher_host_fill_zero(&info_);
        info_.has_widescreen = c.widescreen;
        info_.offers_adaptive_view = c.adaptive;
        info_.aspect_flags = (int32_t)c.flags;
        // The view mode is spread over these three fields, so all of them are cleared for the case
        // to start from its native entry.
        settings_.widescreen = settings_.adaptive_view = settings_.display_aspect = 0;
        LauncherModel& m = init();
        EXPECT_STREQ(launcher_model_view_mode_label(&m), c.labels[0]);
        for (size_t i = 1; i < c.labels.size(); i++) {
            launcher_model_cycle_view_mode(&m);
            EXPECT_STREQ(launcher_model_view_mode_label(&m), c.labels[i]) << "step " << i;
        }
    }
    // A host list of aspects: each in turn, then Adaptive when offered.
    static const char* const k_aspects[] = {"Native", "Wide", "Tall"};
    for (bool adaptive : {false, true}) {
        fake_launcher_host_fill_zero(&info_);
        info_.aspect_labels = k_aspects;
        info_.aspect_label_count = 3;
        info_.offers_adaptive_view = adaptive;
        LauncherModel& m = init();
        std::vector<std::string> seen;
        // Four steps tell the two lists apart: three aspects come round to "Wide" again, while
        // with Adaptive as a fourth entry the last step lands on "Native".
        for (int i = 0; i < 4; i++) {
            launcher_model_cycle_view_mode(&m);
            seen.push_back(launcher_model_view_mode_label(&m));
        }
        const std::vector<std::string> want = adaptive ? std::vector<std::string>{"Wide", "Tall", "Adaptive", "Native"}
                                                       : std::vector<std::string>{"Wide", "Tall", "Native", "Wide"};
        EXPECT_EQ(seen, want) << adaptive;
    }
    // The aspect button: skips what is not offered, and is held in fullscreen with adaptive on.
    fake_launcher_host_fill_zero(&info_);
    info_.aspect_flags = 4;
    info_.offers_adaptive_view = 1;
    settings_.display_aspect = 1;
    LauncherModel& m = init();
    // Aspect 0 needs no bit. Of the others only 2 has its bit set in 4, and -1 and 3 lie outside
    // the range.
    for (int aspect = -1; aspect <= 3; aspect++)
        EXPECT_EQ(launcher_model_aspect_offered(&m, aspect), aspect == 0 || aspect == 2) << aspect;
    EXPECT_EQ(launcher_model_aspect_offered(nullptr, 0), 0);
    // Written again after init(), so the step starts from the aspect that is not offered whatever
    // init() made of the stored one.
    m.settings.display_aspect = 1;
    launcher_model_cycle_aspect(&m);
    EXPECT_EQ(m.settings.display_aspect, 2);
    launcher_model_cycle_aspect(&m);
    EXPECT_EQ(m.settings.display_aspect, 0);
    // Without the hold, the step from 0 would go to 2 as it does from 1 above, so an unchanged 0
    // proves it.
    m.settings.adaptive_view = 1;
    m.settings.fullscreen = 1;
    launcher_model_cycle_aspect(&m);
    EXPECT_EQ(m.settings.display_aspect, 0);
}

TEST_F(LauncherModelRows, FiltersTogglesAndTheSkipConfirmation)
{
    // Linear filtering clears the sharp fractional filter only where that row is offered.
    for (bool offered : {false, true}) {
        info_.offers_scaling_filter = offered;
        LauncherModel& m = init();
        m.settings.sharp_fractional = 1;
        m.settings.linear_filtering = 0;
        launcher_model_toggle_filter(&m);
        EXPECT_EQ(m.settings.sharp_fractional, offered ? 0 : 1);
    }
    // The loop's last pass left a model with the scaling-filter row offered, which the rest of
    // this test goes on using.
    LauncherModel& m = *model_;
    // Two flags make up a cycle of three: both clear is "Nearest", the state reached again at the
    // end.
    m.settings.linear_filtering = m.settings.sharp_fractional = 0;
    for (const char* want : {"Linear", "Sharp fractional", "Nearest"}) {
        launcher_model_cycle_scaling_filter(&m);
        EXPECT_STREQ(launcher_model_scaling_filter_label(&m), want);
    }
    m.settings.scanlines = 0;
    // Turning scanlines on with no strength set also stores the 50 that the percentage would show.
    m.settings.scanline_strength = 0;
    launcher_model_toggle_scanlines(&m);
    EXPECT_EQ(m.settings.scanline_strength, 50);
    launcher_model_set_scanline_strength_pct(&m, 0);
    EXPECT_EQ(m.settings.scanline_strength, 1);

    m.settings.skip_launcher = 0;
    // Turning the setting on only raises the pending flag; skip_launcher keeps its value until the
    // confirm call. Cancel drops the flag and leaves the setting alone.
    launcher_model_request_skip_toggle(&m);
    EXPECT_TRUE(m.skip_confirm_pending);
    EXPECT_EQ(m.settings.skip_launcher, 0);
    launcher_model_skip_cancel(&m);
    EXPECT_FALSE(m.skip_confirm_pending);
    EXPECT_EQ(m.settings.skip_launcher, 0);
    launcher_model_request_skip_toggle(&m);
    launcher_model_skip_confirm(&m);
    EXPECT_EQ(m.settings.skip_launcher, 1);
    EXPECT_FALSE(m.skip_confirm_pending);
    launcher_model_request_skip_toggle(&m);
    EXPECT_EQ(m.settings.skip_launcher, 0) << "turning it off never asks";
    EXPECT_FALSE(m.skip_confirm_pending);
}

} // namespace
