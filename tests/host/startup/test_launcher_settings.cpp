// The launcher's settings record both ways: the settings seeded from the live values come
// back unchanged through the record, the mapping's conversions as tables (window scale, dead
// zone percent, aspect index, the renderer rule, vsync modes, filters, hotkey codes, rewind,
// languages, scanlines, devices and pad modes, memory cards, disc index, the BIOS text), and
// the internal-resolution choice between the host's setting and the launcher's list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/startup/launcher_settings.h"
#include "runtime/ports/pad_capture.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using CorvaneV4::UserSettings;

namespace {

// The host's globals a launcher round trip reads, set to values no two of which agree and
// put back afterwards.
class LauncherSettings : public ::testing::Test {
protected:
    // Runs before each test. Several tests below change these globals and the code under test
    // reads them directly, so the values found here are kept for TearDown to put back.
    void SetUp() override
    {
        saved_vsync = g_video_vsync;
        saved_digital = g_force_digital_pads;
        saved_override[0] = g_mod_controller_mode_override[0];
        saved_override[1] = g_mod_controller_mode_override[1];
        // A controller mode override of -1 stands for no override, so pad modes are taken from the
        // record. A test that wants an override sets it itself.
        g_mod_controller_mode_override[0] = g_mod_controller_mode_override[1] = -1;
        g_force_digital_pads = 0;
        st.writable_dir = "/state";
        // The record holds a language as an index into this list, so the order matters: "fr" is 1,
        // "de" is 2, and 3 is the first index outside it.
        st.languages = {{"en", "English"}, {"fr", "Français"}, {"de", "Deutsch"}};
        st.player_name = "Ada";
        // A disc choice is reported only when the roster holds more than one disc, so the round
        // trip needs both entries below.
        st.disc_index = 2;
        st.roster = {"a.cue", "b.cue"};
    }
    void TearDown() override
    {
        g_video_vsync = saved_vsync;
        g_force_digital_pads = saved_digital;
        g_mod_controller_mode_override[0] = saved_override[0];
        g_mod_controller_mode_override[1] = saved_override[1];
    }

    // The chosen settings as start-up would seed them, with every member this mapping carries
    // set to a value of its own.
    UserSettings chosen() const
    {
        // Most of the has_ flags are left alone here. The flags checked after a round trip belong
        // to a different UserSettings, the one read_back makes, so none of them can leak through
        // from this one.
        UserSettings u;
        u.has_renderer = true;
        u.renderer = 1;
        u.window_width = 1600;
        u.fullscreen = 2;
        u.frequency = 48000;
        u.device = {"keyboard", "03000000de280000ff11000001000000", "none", "none", "none"};
        u.pad_mode = {2, 1, 1, 1, 1};
        // Stick units out of 32767. The record holds whole percents, so 6553 goes out as 20 and
        // 13107 as 40. The last three players have nonzero values so that a fill copying them by
        // mistake would show.
        u.player_deadzone = {6553, 13107, 3277, 3277, 3277};
        u.skip_launcher = true;
        u.aspect_num = 16;
        u.aspect_den = 9;
        u.supersampling = 3;
        u.antialiasing = false;
        u.texture_filtering = 1;
        u.crt_filter = 2;
        u.frame_interpolation = true;
        u.frame_interpolation_fps = 120;
        u.spu_hq = true;
        u.auto_skip_fmv = true;
        u.turbo_loads = false;
        u.language = "fr";
        u.has_bios_path = false;
        u.has_card1 = true;
        u.card1 = "/cards/one.mcd";
        u.enable1 = true;
        u.enable2 = false;
        u.geometry_correction = true;
        u.perspective_texturing = true;
        u.multitap = false;
        u.multitap_analog = true;
        u.rewind_pad = 7;
        u.save_state_menu_pad = 105;
        u.fast_forward_pad = 1528;
        u.fast_forward_toggle_pad = 0;
        u.rewind_depth = 100;
        u.rewind_interval = 8;
        u.fmv_filter = 2;
        u.vsync = -1;
        u.rewind = true;
        u.scanlines = true;
        u.has_scanline_strength = true;
        // Kept as a fraction here and as a whole percent in the record, so 0.37 travels as 37. The
        // round trip compares rounded percents, not doubles.
        u.scanline_strength = 0.37;
        u.internal_resolution = 1440;
        u.dynamic_resolution = true;
        u.dynamic_resolution_min = 540;
        u.render_thread = true;
        u.present_thread = false;
        u.frame_generation = true;
        return u;
    }

    // Uses st as it stands at the time of the call, so a test changes st first and then fills.
    // Because the record starts as nonzero bytes, a field that the fill forgot would fail the zero
    // checks on the unused players.
    SkiffLauncherCSettings fill(const UserSettings& u) const
    {
        SkiffLauncherCSettings rec;
        std::memset(&rec, 0x5A, sizeof rec); // the fill clears the record first
        launcher_settings_fill(u, st, &rec);
        return rec;
    }

    // Reads into a fresh UserSettings, so a flag or value that differs from the defaults was put
    // there by the read-back. The default result of 0 is a start, the one outcome here that
    // reports a chosen disc. Callers that don't look at the LauncherReadBack may leave it out.
    UserSettings read_back(const SkiffLauncherCSettings& rec, LauncherReadBack* back = nullptr, int result = 0,
                           bool bios_offered = true) const
    {
        UserSettings u;
        LauncherReadBack ignored;
        launcher_settings_read_back(rec, result, st, bios_offered, nullptr, &u, back ? back : &ignored);
        return u;
    }

    // GoogleTest builds a new fixture object for each test, so changes to st end with the test.
    // The globals do not, which is why only they are saved.
    StartupState st;
    int saved_vsync = 0, saved_digital = 0;
    s32 saved_override[2] = {-1, -1};
};

TEST_F(LauncherSettings, ChosenSettingsComeBackThroughTheRecord)
{
    const UserSettings u = chosen();
    // UserSettings from chosen() carries no volume, so the 40 expected in the record can only come
    // from the live volume. It has to be set before the fill.
    host_volume_set(40);
    const SkiffLauncherCSettings rec = fill(u);
    EXPECT_EQ(rec.output_method, 2);
    EXPECT_EQ(rec.enable_audio, 1);
    EXPECT_EQ(rec.widescreen, 1);
    EXPECT_EQ(rec.ignore_aspect_ratio, 1);
    EXPECT_EQ(rec.linear_filtering, 1);
    EXPECT_EQ(rec.volume, 40);
    EXPECT_EQ(rec.disc_number, 2);
    EXPECT_EQ(rec.netplay_launch.active, 0);
    EXPECT_STREQ(rec.player_name, "Ada");
    EXPECT_STREQ(rec.memcard_path[0], "/cards/one.mcd");
    EXPECT_STREQ(rec.memcard_path[1], "/state/card2.mcd") << "no override: the writable-state folder's card";
    // An enabled card is 1 and a disabled one is -1, not 0. The read-back turns -1 into a flagged
    // false for enable2.
    EXPECT_EQ(rec.memcard_enabled[0], 1);
    EXPECT_EQ(rec.memcard_enabled[1], -1);
    // Input kinds: 0 is none, 1 the keyboard, 2 a gamepad. Only a gamepad brings a device name
    // with it, so the keyboard player's name field is expected empty.
    EXPECT_EQ(rec.player_source[0], 1);
    EXPECT_EQ(rec.player_source[1], 2);
    EXPECT_STREQ(rec.player_pad_guid[0], "");
    EXPECT_STREQ(rec.player_pad_guid[1], "03000000de280000ff11000001000000");
    // The fill rounds to the nearest percent: 6553 * 100 / 32767 is 19.999, which has to become 20
    // and not 19.
    EXPECT_EQ(rec.player_deadzone[0], 20);
    EXPECT_EQ(rec.player_deadzone[1], 40);
    EXPECT_EQ(rec.language, 1);
    EXPECT_EQ(g_lnch_multitap_analog, 1);
    // chosen() gives the third to fifth players pad mode 1 and dead zone 3277, so the zeros here
    // prove those values are left out, not merely that they were zero to begin with.
    for (int p = 2; p < 8; p++) {
        EXPECT_EQ(rec.player_source[p], 0) << "only players 1 and 2 are exchanged: " << p;
        EXPECT_EQ(rec.player_deadzone[p], 0) << p;
        EXPECT_EQ(rec.pad_mode[p], 0) << p;
        EXPECT_STREQ(rec.player_pad_guid[p], "") << p;
    }

    LauncherReadBack back;
    // The volume, disc and vsync come back twice, in the LauncherReadBack and in the settings.
    // Both copies are checked, here and in the table below.
    const UserSettings b = read_back(rec, &back);
    EXPECT_EQ(back.volume, 40);
    EXPECT_EQ(back.disc_index, 2);
    EXPECT_TRUE(back.has_vsync);
    EXPECT_EQ(back.vsync, -1);
    // Each member read back is flagged, so a settings save carries it.
    const struct {
        // One row per member. The flag and the value are checked apart, and the name tells which
        // row failed, since the checks all share the same two lines.
        const char* name;
        bool has;
        // long long holds the bools, ints and lround results alike. An aspect ratio is packed into
        // one number, 16:9 as 1609. The wanted value is the chosen one except for the second
        // player's dead zone: 13107 goes out as 40 percent, and 40 * 32767 / 100 cuts down to
        // 13106. The plain deadzone row expects 6553, the same as the first player's 20 percent.
        long long got, want;
    } rows[] = {
        {"renderer", b.has_renderer, b.renderer, u.renderer},
        {"window_width", b.has_window_width, b.window_width, u.window_width},
        {"fullscreen", b.has_fullscreen, b.fullscreen, u.fullscreen},
        {"frequency", b.has_frequency, b.frequency, u.frequency},
        {"volume", b.has_volume, b.volume, 40},
        {"pad_mode0", b.has_pad_mode[0], b.pad_mode[0], u.pad_mode[0]},
        {"pad_mode1", b.has_pad_mode[1], b.pad_mode[1], u.pad_mode[1]},
        {"skip_launcher", b.has_skip_launcher, b.skip_launcher, u.skip_launcher},
        {"aspect", b.has_aspect_ratio, b.aspect_num * 100 + b.aspect_den, u.aspect_num * 100 + u.aspect_den},
        {"supersampling", b.has_supersampling, b.supersampling, u.supersampling},
        {"antialiasing", b.has_antialiasing, b.antialiasing, u.antialiasing},
        {"texture_filtering", b.has_texture_filtering, b.texture_filtering, u.texture_filtering},
        {"crt_filter", b.has_crt_filter, b.crt_filter, u.crt_filter},
        {"frame_interpolation", b.has_frame_interpolation, b.frame_interpolation, u.frame_interpolation},
        {"frame_interpolation_fps", b.has_frame_interpolation_fps, b.frame_interpolation_fps,
         u.frame_interpolation_fps},
        {"spu_hq", b.has_spu_hq, b.spu_hq, u.spu_hq},
        {"enable1", b.has_enable1, b.enable1, u.enable1},
        {"enable2", b.has_enable2, b.enable2, u.enable2},
        {"geometry_correction", b.has_geometry_correction, b.geometry_correction, u.geometry_correction},
        {"perspective_texturing", b.has_perspective_texturing, b.perspective_texturing, u.perspective_texturing},
        {"multitap", b.has_multitap, b.multitap, u.multitap},
        {"multitap_analog", b.has_multitap_analog, b.multitap_analog, u.multitap_analog},
        {"rewind_pad", b.has_rewind_pad, b.rewind_pad, u.rewind_pad},
        {"save_state_menu_pad", b.has_save_state_menu_pad, b.save_state_menu_pad, u.save_state_menu_pad},
        {"fast_forward_pad", b.has_fast_forward_pad, b.fast_forward_pad, u.fast_forward_pad},
        {"fast_forward_toggle_pad", b.has_fast_forward_toggle_pad, b.fast_forward_toggle_pad,
         u.fast_forward_toggle_pad},
        {"rewind_depth", b.has_rewind_depth, b.rewind_depth, u.rewind_depth},
        {"rewind_interval", b.has_rewind_interval, b.rewind_interval, u.rewind_interval},
        {"fmv_filter", b.has_fmv_filter, b.fmv_filter, u.fmv_filter},
        {"vsync", b.has_vsync, b.vsync, u.vsync},
        {"rewind", b.has_rewind, b.rewind, u.rewind},
        {"disc_selected", b.has_disc_selected, b.disc_selected, st.disc_index},
        {"scanlines", b.has_scanlines, b.scanlines, u.scanlines},
        {"scanline_percent", b.has_scanline_strength, std::lround(b.scanline_strength * 100), 37},
        {"internal_resolution", b.has_internal_resolution, b.internal_resolution, u.internal_resolution},
        {"dynamic_resolution", b.has_dynamic_resolution, b.dynamic_resolution, u.dynamic_resolution},
        {"dynamic_resolution_min", b.has_dynamic_resolution_min, b.dynamic_resolution_min, u.dynamic_resolution_min},
        {"render_thread", b.has_render_thread, b.render_thread, u.render_thread},
        {"present_thread", b.has_present_thread, b.present_thread, u.present_thread},
        {"frame_generation", b.has_frame_generation, b.frame_generation, u.frame_generation},
        {"player_deadzone1", b.has_player_deadzone[1], b.player_deadzone[1], 13106},
        {"deadzone", b.has_deadzone, b.deadzone, 6553},
    };
    for (const auto& r : rows) {
        EXPECT_TRUE(r.has) << r.name;
        EXPECT_EQ(r.got, r.want) << r.name;
    }
    // A fresh UserSettings holds "en", so "fr" shows that the index was looked up in the list.
    EXPECT_EQ(b.language, "fr");
    EXPECT_EQ(b.player_name, "Ada");
    EXPECT_TRUE(b.has_player_name);
    EXPECT_EQ(b.card1, fs::path("/cards/one.mcd"));
    EXPECT_FALSE(b.has_card2) << "the writable-state folder's card is no choice of the user's";
    EXPECT_TRUE(b.card2.empty());
    EXPECT_EQ(b.device[0], "keyboard");
    EXPECT_EQ(b.device[1], "03000000de280000ff11000001000000");
    EXPECT_FALSE(b.has_auto_skip_fmv) << "movie skip and turbo loads come back unflagged";
    EXPECT_FALSE(b.has_turbo_loads);
    // The values of both still travel through the record and back; only their flags stay unset. A
    // caller that looks at the flag alone would miss them.
    EXPECT_EQ(rec.skip_fmv, 1);
    EXPECT_EQ(rec.turbo_loads, 0);
    EXPECT_TRUE(b.auto_skip_fmv);
    EXPECT_FALSE(b.turbo_loads);
}

// What the launcher opens on is what start-up applied from settings.toml: the vsync choice
// and the volume come from the live values.
TEST_F(LauncherSettings, SeedTakesTheLiveVsyncAndVolume)
{
    // 1 and 2 share mode 1 in the record, so the record alone cannot tell them apart. The vsync
    // table in ValueConversions shows how the read-back settles it.
    for (const int vsync : {0, -1, 1, 2}) {
        g_video_vsync = vsync;
        host_volume_set(25);
        const UserSettings u = launcher_seed_settings(st, 0, 0, 0);
        EXPECT_TRUE(u.has_vsync);
        EXPECT_EQ(u.vsync, vsync);
        const SkiffLauncherCSettings rec = fill(u);
        EXPECT_EQ(rec.vsync, vsync == 0 ? 2 : vsync == -1 ? 3 : 1) << vsync;
        EXPECT_EQ(rec.volume, 25);
    }
}

TEST_F(LauncherSettings, ValueConversions)
{
    // The scale fits steps of 320 pixels held to 1..4: 1000 gives 3, 1920 would be 6 and is held
    // to 4, and 0 is raised to 1. The width itself also travels, since the round trip above gets
    // 1600 back although its scale is 4.
    struct WidthCase {
        int width, scale;
    } widths[] = {{1000, 3}, {300, 1}, {1280, 4}, {1920, 4}, {640, 2}, {0, 1}};
    for (const WidthCase& c : widths) {
        UserSettings u = chosen();
        u.window_width = c.width;
        EXPECT_EQ(fill(u).window_scale, c.scale) << c.width;
    }

    UserSettings u = chosen();
    // The loss of one unit does not build up: 3277 becomes 10 percent, comes back as 3276, and
    // 3276 rounds to 10 percent again.
    u.player_deadzone[0] = 3277;
    SkiffLauncherCSettings rec = fill(u);
    EXPECT_EQ(rec.player_deadzone[0], 10);
    EXPECT_EQ(read_back(rec).player_deadzone[0], 3276);
    // A percent outside 0..100 is held to a stick's travel, not scaled past it (or overflowed).
    struct DeadzoneCase {
        // 1583242846 times 32767 does not fit in an int, so the percent must be held to 100 before
        // it is scaled. The lowest int is written as a subtraction because 2147483648 is not an
        // int literal. 50 percent is 16383.5 and is cut to 16383.
        int percent, deadzone;
    } deadzones[] = {{100, 32767}, {101, 32767}, {1583242846, 32767}, {-1, 0}, {-2147483647 - 1, 0}, {50, 16383}};
    for (const DeadzoneCase& c : deadzones) {
        rec.player_deadzone[1] = c.percent;
        const UserSettings b = read_back(rec);
        EXPECT_EQ(b.player_deadzone[1], c.deadzone) << c.percent;
        // Filling again from the value read back must give a steady percent. 16383 is 49.998
        // percent, so this holds only because the fill rounds.
        EXPECT_EQ(fill(b).player_deadzone[1], c.deadzone == 0 ? 0 : c.deadzone == 16383 ? 50 : 100) << c.percent;
    }

    struct AspectCase {
        // The launcher offers three shapes: index 0 is 4:3, 1 is 16:9 and 2 is 21:9. 42:18 is
        // taken as 21:9 and comes back in that form, while 16:10 has no entry and comes back as
        // 4:3. The wide flag goes with index 1 alone, so 21:9 does not set it.
        int num, den, index, back_num, back_den, wide;
    } aspects[] = {{42, 18, 2, 21, 9, 0}, {16, 10, 0, 4, 3, 0}, {16, 9, 1, 16, 9, 1}, {21, 9, 2, 21, 9, 0},
                   {4, 3, 0, 4, 3, 0}, {32, 18, 0, 4, 3, 0}};
    for (const AspectCase& c : aspects) {
        u = chosen();
        u.aspect_num = c.num;
        u.aspect_den = c.den;
        rec = fill(u);
        EXPECT_EQ(rec.display_aspect, c.index) << c.num << ":" << c.den;
        EXPECT_EQ(rec.widescreen, c.wide) << c.num << ":" << c.den;
        const UserSettings b = read_back(rec);
        EXPECT_EQ(b.aspect_num * 100 + b.aspect_den, c.back_num * 100 + c.back_den) << c.num << ":" << c.den;
    }

    struct RendererCase {
        int renderer;
        bool chose, vulkan;
        // Renderer 0 is offered only if the settings chose it, and 2 only if Vulkan is offered.
        // Everything else, including the out-of-range -1 and 3, falls back to 1.
        int offered;
    } renderers[] = {{0, true, false, 0}, {0, false, false, 1}, {2, false, true, 2}, {2, false, false, 1},
                     {-1, true, true, 1}, {3, true, true, 1}, {1, false, false, 1}};
    for (const RendererCase& c : renderers) {
        u = chosen();
        u.renderer = c.renderer;
        st.settings_chose_renderer = c.chose;
        st.offer_vulkan = c.vulkan;
        EXPECT_EQ(fill(u).renderer_index, c.offered) << c.renderer << " chose " << c.chose << " vulkan " << c.vulkan;
    }
    st.settings_chose_renderer = st.offer_vulkan = false;

    struct VsyncCase {
        // mode is what the fill writes for the setting; record is what the launcher is then made
        // to hand back. Mode 1 with a live value of 2 comes back as 2, and with a live value of 1
        // as 1. Records 0 and 4 are no mode, so no vsync is reported.
        int vsync, mode, live, record, back;
        bool has_back;
    } vsyncs[] = {{2, 1, 2, 1, 2, true},  {1, 1, 1, 1, 1, true},   {0, 2, 1, 2, 0, true},
                  {-1, 3, 1, 3, -1, true}, {1, 1, 1, 0, 0, false}, {1, 1, 1, 4, 0, false}};
    for (const VsyncCase& c : vsyncs) {
        u = chosen();
        u.vsync = c.vsync;
        EXPECT_EQ(fill(u).vsync, c.mode) << c.vsync;
        // Set after the mode check, because the fill goes by the setting while the read-back of
        // mode 1 goes by this live value.
        g_video_vsync = c.live;
        rec = fill(u);
        rec.vsync = c.record;
        LauncherReadBack back;
        const UserSettings b = read_back(rec, &back);
        EXPECT_EQ(back.has_vsync, c.has_back) << c.vsync << " -> " << c.record;
        EXPECT_EQ(b.has_vsync, c.has_back);
        // Without the flag the vsync values mean nothing, so they are not compared.
        if (c.has_back) {
            EXPECT_EQ(back.vsync, c.back) << c.vsync << " -> " << c.record;
            EXPECT_EQ(b.vsync, c.back);
        }
    }

    u = chosen();
    u.texture_filtering = 3; // xBR
    rec = fill(u);
    EXPECT_EQ(rec.texture_filter, 3);
    EXPECT_EQ(rec.linear_filtering, 1);
    EXPECT_EQ(read_back(rec).texture_filtering, 1) << "xBR comes back as bilinear";

    struct MovieCase {
        // The record counts movie filters from 1, so settings 0 to 3 become 1 to 4. Settings
        // outside that range, such as 4 and -1, are filled as 1, the same as setting 0.
        int setting, field;
    } fills[] = {{0, 1}, {3, 4}, {4, 1}, {-1, 1}};
    for (const MovieCase& c : fills) {
        u = chosen();
        u.fmv_filter = c.setting;
        EXPECT_EQ(fill(u).fmv_filter, c.field) << c.setting;
    }
    struct MovieBack {
        // The way back takes one off: 4 gives 3 and 2 gives 1. Fields 0 and 5 lie outside 1..4 and
        // give setting 0.
        int field, setting;
    } backs[] = {{0, 0}, {5, 0}, {1, 0}, {4, 3}, {2, 1}};
    for (const MovieBack& c : backs) {
        rec = fill(chosen());
        rec.fmv_filter = c.field;
        EXPECT_EQ(read_back(rec).fmv_filter, c.setting) << c.field;
    }

    // Hotkey codes a pad can make stay; any other becomes the action's default.
    struct HotkeyCase {
        // A kept value of -1 marks a code that is replaced. The rows sit on the edges: 0 to 26 and
        // 100 to 111 stay, 1000 is refused and 1001 stays. Code 0 is kept as it is, even for an
        // action whose default is not 0.
        int code, kept;
    } codes[] = {{0, 0}, {1, 1}, {26, 26}, {27, -1}, {99, -1}, {100, 100}, {111, 111}, {112, -1},
                 {1000, -1}, {1001, 1001}, {-5, -1}};
    // In the order of assist_buttons: rewind, save-state menu, fast forward, fast-forward toggle.
    // The reads into got below must keep the same order.
    const int defaults[4] = {1272, 2040, 1528, 0};
    for (const HotkeyCase& c : codes) {
        u = chosen();
        u.rewind_pad = u.save_state_menu_pad = u.fast_forward_pad = u.fast_forward_toggle_pad = c.code;
        rec = fill(u);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(rec.assist_buttons[i], c.kept >= 0 ? c.kept : defaults[i]) << c.code << " fill " << i;
        // The fill has already replaced a bad code, so the code is written straight into the
        // record. Otherwise the read-back's own check would never meet one.
        rec.assist_buttons[0] = rec.assist_buttons[1] = rec.assist_buttons[2] = rec.assist_buttons[3] = c.code;
        const UserSettings b = read_back(rec);
        const int got[4] = {b.rewind_pad, b.save_state_menu_pad, b.fast_forward_pad, b.fast_forward_toggle_pad};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(got[i], c.kept >= 0 ? c.kept : defaults[i]) << c.code << " read back " << i;
    }

    u = chosen();
    // Depth and interval must be above zero. Both directions put in the defaults of 50 and 15, so
    // the bad values are tried once in the settings and once in the record.
    u.rewind_depth = 0;
    u.rewind_interval = -3;
    rec = fill(u);
    EXPECT_EQ(rec.rewind_depth, 50);
    EXPECT_EQ(rec.rewind_interval, 15);
    rec.rewind_depth = -1;
    rec.rewind_interval = 0;
    EXPECT_EQ(read_back(rec).rewind_depth, 50);
    EXPECT_EQ(read_back(rec).rewind_interval, 15);

    // A language index outside the list leaves the language as it was; a code that is no
    // choice is offered as the first.
    for (const int index : {-1, 3, 99}) {
        rec = fill(chosen());
        rec.language = index;
        const UserSettings b = read_back(rec);
        EXPECT_FALSE(b.has_language) << index;
        // "en" is what the fresh UserSettings held before the call, not a language picked by the
        // read-back.
        EXPECT_EQ(b.language, "en") << index;
    }
    u = chosen();
    u.language = "ja";
    EXPECT_EQ(fill(u).language, 0);
    // rec is still the record from the loop above, with its last index of 99 now replaced by a
    // valid one.
    rec.language = 2;
    EXPECT_EQ(read_back(rec).language, "de");

    u = chosen();
    // The flag decides, not the value: scanline_strength still holds 0.37 here, yet 50 is offered.
    u.has_scanline_strength = false;
    EXPECT_EQ(fill(u).scanline_strength, 50);
    rec = fill(chosen());
    // -1 means no strength was given, while 0 is a real strength and is flagged. A test for "above
    // zero" in the read-back would lose that choice.
    rec.scanline_strength = -1;
    EXPECT_FALSE(read_back(rec).has_scanline_strength);
    rec.scanline_strength = 0;
    EXPECT_TRUE(read_back(rec).has_scanline_strength);
    EXPECT_EQ(read_back(rec).scanline_strength, 0.0);
}

TEST_F(LauncherSettings, DevicesAndPadModesReadBack)
{
    struct Case {
        const char* name;
        // Needed because a record of kind 2 with an empty device name does not say which pad. A
        // pad already chosen is then kept; after a keyboard or none the device becomes plain
        // "gamepad". The " Keyboard " row shows that spaces and case do not hide the keyboard.
        const char* device;    // the chosen device before
        int kind;              // the record's input kind
        const char* guid;      // the record's device name
        int bound;             // the record's gamepad number
        const char* want;
    } cases[] = {
        {"none", "keyboard", 0, "", 0, "none"},
        {"keyboard", "gamepad", 1, "", 0, "keyboard"},
        {"a named pad", "keyboard", 2, "0300abcd", 3, "0300abcd"},
        {"any pad after the keyboard", " Keyboard ", 2, "", 1, "gamepad"},
        {"any pad after none", "none", 2, "", 2, "gamepad"},
        {"the pad already chosen", "0300beef", 2, "", 1, "0300beef"},
        {"an unknown kind keeps the device", "0300beef", 7, "", 0, "0300beef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkiffLauncherCSettings rec = fill(chosen());
        rec.player_source[1] = c.kind;
        // The fill put the chosen pad's name in this slot, so it is overwritten even when the
        // case's name is empty. Left in place, it would turn the "any pad" rows into named pads.
        std::snprintf(rec.player_pad_guid[1], sizeof rec.player_pad_guid[1], "%s", c.guid);
        rec.player_pad_bound[1] = c.bound;
        UserSettings b;
        b.device[1] = c.device;
        LauncherReadBack back;
        // Called directly because the read_back helper starts from fresh settings, and these cases
        // depend on the device held before the call.
        launcher_settings_read_back(rec, 0, st, true, nullptr, &b, &back);
        EXPECT_EQ(b.device[1], c.want);
        EXPECT_EQ(back.gamepad[1], c.kind == 2 ? c.bound : 0);
    }

    // A pad mode: the mod's override first, then the locked mode, then the launcher's.
    SkiffLauncherCSettings rec = fill(chosen());
    rec.pad_mode[0] = 1;
    rec.pad_mode[1] = 2;
    EXPECT_EQ(read_back(rec).pad_mode[0], 1);
    st.lock_mode = true;
    // The locked modes are the record's 1 and 2 swapped, so each result shows which source it came
    // from.
    st.locked_pad_mode[0] = 2;
    st.locked_pad_mode[1] = 1;
    EXPECT_EQ(read_back(rec).pad_mode[0], 2);
    EXPECT_EQ(read_back(rec).pad_mode[1], 1);
    // Set while the lock is still on and asks the second player for mode 1, so a result of 2
    // proves that the override comes first.
    g_mod_controller_mode_override[1] = 2;
    EXPECT_EQ(read_back(rec).pad_mode[1], 2);
    st.lock_mode = false;

    // Forced digital pads never take analog sticks on the multitap.
    rec.multitap_analog = 1;
    // The same record gives false and then true, so the global is looked at when the record is
    // read back, not when it is filled.
    g_force_digital_pads = 1;
    EXPECT_FALSE(read_back(rec).multitap_analog);
    g_force_digital_pads = 0;
    EXPECT_TRUE(read_back(rec).multitap_analog);
}

TEST_F(LauncherSettings, DiscIndexCardsAndBiosText)
{
    SkiffLauncherCSettings rec = fill(chosen());
    rec.disc_number = 1;
    LauncherReadBack back;
    // back is used again for the next call, so the 0 expected there shows that a result other than
    // a start overwrites the old index of 1.
    EXPECT_TRUE(read_back(rec, &back, 0).has_disc_selected);
    EXPECT_EQ(back.disc_index, 1);
    EXPECT_FALSE(read_back(rec, &back, 1).has_disc_selected) << "only a start chooses a disc";
    EXPECT_EQ(back.disc_index, 0);
    st.roster = {"one.cue"};
    EXPECT_FALSE(read_back(rec, &back, 0).has_disc_selected) << "one disc: nothing to choose";
    // Clearing the first byte makes the text empty; the rest of the old path stays behind it in
    // the field.
    rec.memcard_path[1][0] = 0;
    EXPECT_FALSE(read_back(rec).has_card2) << "an empty card text keeps the override unset";

    // A card the launcher shows at the writable-state folder (which may be a --memcard-dir of
    // this run only) is saved only when the user put another card there, or when that path
    // was the user's override already.
    struct CardCase {
        const char* name;
        // override_path is the user's own card before the launcher ran, and shown is what the
        // record brings back. The third row has the same file name in a different folder, so the
        // whole path has to be compared.
        fs::path override_path, shown;
        bool has;
    } cards[] = {
        {"the folder's card, unchanged", {}, "/state/card2.mcd", false},
        {"another card picked", {}, "/state/other.mcd", true},
        {"the folder's card of another folder", {}, "/elsewhere/card2.mcd", true},
        {"an override at the folder's card path", "/state/card2.mcd", "/state/card2.mcd", true},
    };
    for (const CardCase& c : cards) {
        SCOPED_TRACE(c.name);
        st.card_path[1] = c.override_path;
        std::snprintf(rec.memcard_path[1], sizeof rec.memcard_path[1], "%s", c.shown.c_str());
        const UserSettings b = read_back(rec);
        EXPECT_EQ(b.has_card2, c.has);
        EXPECT_EQ(b.card2, c.has ? c.shown : fs::path());
    }
    // The last row leaves an override set, which would otherwise stay in st for the fills and
    // reads that follow.
    st.card_path[1].clear();

    // Real files are needed: the path of an existing BIOS comes back resolved, with "sub/.." gone,
    // while a missing one comes back as it was typed. The folder "sub" has to exist for the path
    // through it to lead anywhere.
    ScratchDir dir;
    write_file(dir / "my bios.bin", std::string("x"));
    fs::create_directory(dir / "sub");
    struct Case {
        std::string text;
        // offered says whether the launcher showed a BIOS field at all. When it did not, even a
        // path to an existing file is ignored.
        bool offered, has;
        fs::path want;
    } cases[] = {
        {"", true, false, {}},
        {(dir / "my bios.bin").string(), false, false, {}},
        {(dir / "sub" / ".." / "my bios.bin").string(), true, true, fs::weakly_canonical(dir / "my bios.bin")},
        {(dir / "missing.bin").string(), true, true, dir / "missing.bin"},
    };
    for (const Case& c : cases) {
        std::snprintf(rec.bios_path, sizeof rec.bios_path, "%s", c.text.c_str());
        const UserSettings b = read_back(rec, nullptr, 0, c.offered);
        EXPECT_EQ(b.has_bios_path, c.has) << c.text;
        EXPECT_EQ(b.bios_path, c.want) << c.text;
    }
    UserSettings u = chosen();
    u.has_bios_path = true;
    // 600 characters are cut to 511, which leaves room for the closing zero.
    u.bios_path = std::string(600, 'b');
    EXPECT_EQ(std::strlen(fill(u).bios_path), 511u) << "a text ends within its field";
}

// No fixture is used: psx_ir_adopt_launcher gets everything through its arguments, and the globals
// for the second half are saved and put back by hand.
TEST(LauncherInternalResolution, AdoptionAndTheLaunchersValue)
{
    struct Case {
        const char* name;
        // A choice of -1 matches the display, 1 is native, larger values are lines, and 0 is no
        // choice. Lines are divided by the reference and rounded up, so 241 over 240 gives 2 and
        // 1080 gives 5. Without a choice or a setting, the scale gives the lines: 4 * 240 is 960,
        // while scale 1 stays native.
        int setting, scale, choice, ref, display, max;
        // In order: setting, scale, preview scale, lines. The scale is held to max and the preview
        // scale also to 4, so 2160 lines with a max of 32 give 9 and 4. In the last two rows,
        // rounding up by first adding the reference less one would overflow an int.
        PsxIrAdoption want;
    } cases[] = {
        {"match display, 2160 lines, max 4", 0, 1, -1, 240, 2160, 4, {-1, 4, 4, -1}},
        {"match display, 2160 lines, max 32", 0, 1, -1, 240, 2160, 32, {-1, 9, 4, -1}},
        {"match display, display unknown", 0, 1, -1, 240, 0, 32, {-1, 1, 1, -1}},
        {"native", 720, 3, 1, 240, 1080, 4, {1, 1, 1, 1}},
        {"720 lines", 0, 1, 720, 240, 1080, 4, {720, 3, 3, 720}},
        {"241 lines: just above the reference", 0, 1, 241, 240, 0, 4, {241, 2, 2, 241}},
        {"240 lines: the reference itself", 0, 1, 240, 240, 0, 4, {240, 1, 1, 240}},
        {"no reference lines: 240", 0, 1, 480, 0, 0, 4, {480, 2, 2, 480}},
        {"no choice keeps the setting", 1080, 2, 0, 240, 0, 32, {1080, 5, 4, 1080}},
        {"out of range keeps the setting", 1440, 2, 9000, 240, 0, 32, {1440, 6, 4, 1440}},
        {"no choice and no setting: from the scale", 0, 4, 0, 240, 0, 4, {960, 4, 4, 960}},
        {"no choice, scale 3", 0, 3, 0, 240, 0, 4, {720, 3, 3, 720}},
        {"no choice, scale 1", 0, 1, 0, 240, 0, 4, {1, 1, 1, 1}},
        {"a kept setting near INT_MAX does not wrap", 0x7FFFFFFF, 1, 0, 240, 0, 32, {0x7FFFFFFF, 32, 4, 0x7FFFFFFF}},
        {"lines and reference past INT_MAX together", 0x60000000, 1, 0, 0x30000000, 0, 32,
         {0x60000000, 2, 2, 0x60000000}},
    };
    for (const Case& c : cases) {
        const PsxIrAdoption a = psx_ir_adopt_launcher(c.setting, c.scale, c.choice, c.ref, c.display, c.max);
        EXPECT_EQ(a.setting, c.want.setting) << c.name;
        EXPECT_EQ(a.scale, c.want.scale) << c.name;
        EXPECT_EQ(a.preview_scale, c.want.preview_scale) << c.name;
        EXPECT_EQ(a.lines, c.want.lines) << c.name;
    }

    const int saved[3] = {g_video_internal_res, g_video_scale, g_video_ref_lines};
    struct Value {
        // A setting other than 0 is returned as it is, so 1080 wins over scale 2. Otherwise the
        // scale is multiplied by the reference: 2 * 224 is 448. Scale 1 gives 1, the native
        // choice, not 240, and 40 * 240 is held to 8640.
        int setting, scale, ref, want;
    } values[] = {{0, 3, 240, 720}, {0, 4, 240, 960}, {0, 1, 240, 1}, {1080, 2, 240, 1080}, {0, 2, 224, 448},
                  {0, 40, 240, 8640}, {0, 5, 0, 1080}};
    for (const Value& v : values) {
        g_video_internal_res = v.setting;
        g_video_scale = v.scale;
        g_video_ref_lines = v.ref;
        EXPECT_EQ(internal_resolution_for_launcher(), v.want) << v.setting << " " << v.scale << " " << v.ref;
    }
    // The EXPECT checks above do not leave the function on a failure, so these lines run even when
    // a row is wrong.
    g_video_internal_res = saved[0];
    g_video_scale = saved[1];
    g_video_ref_lines = saved[2];
}

} // namespace
