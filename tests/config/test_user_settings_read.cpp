// settings.toml reader: every key checked alone (a bad key never hides the others), the
// ranges, words and snapping of each key, and the two failure kinds (a file that is not
// TOML versus one that cannot be read).
#include "runtime/config/user_settings.h"
#include "tests/config/user_config_util.h"

#include <functional>

using CorvaneV4::UserSettings;
using namespace user_config_test;

namespace {

// Overwrites settings.toml on each call, so the result depends only on the text passed in.
UserSettings load_text(const ScratchDir& dir, const std::string& text)
{
    const std::filesystem::path p = dir.path() / "settings.toml";
    write_file(p, text);
    return CorvaneV4::load_user_settings(p);
}

// Only parse flags and defaults: the record a caller must not apply.
void expect_default_record(const UserSettings& s, bool parse_failed, bool read_failed)
{
    // The comparison covers the whole record, so a single value or flag kept from a half-read file
    // is enough to fail.
    UserSettings expected;
    expected.parse_failed = parse_failed;
    expected.read_failed = read_failed;
    EXPECT_EQ(s, expected);
}

} // namespace

TEST(UserSettingsRead, FilesThatGiveTheDefaults)
{
    ScratchDir dir;
    // A file that does not exist counts as neither failure: the user simply has no settings yet.
    expect_default_record(CorvaneV4::load_user_settings(dir.path() / "missing.toml"), false, false);
    expect_default_record(CorvaneV4::load_user_settings(""), false, false);
    expect_default_record(load_text(dir, ""), false, false);
    expect_default_record(load_text(dir, "# only a comment\n\n# another\n"), false, false);

    // Not TOML: moved aside by start-up.
    expect_default_record(load_text(dir, "[video\nrenderer = \"vulkan\"\n"), true, false);
    // The byte 0xC3 opens a two-byte UTF-8 sequence, but a quote follows it. Invalid UTF-8 is
    // reported like a syntax error.
    expect_default_record(load_text(dir, "[video]\nrenderer = \"vulk\xC3\"\n"), true, false);
    // The brackets balance, but 200 levels of nesting are more than the reader accepts. It must
    // report a parse failure and not run out of stack.
    expect_default_record(load_text(dir, "[video]\nx = " + std::string(200, '[') + std::string(200, ']') + "\n"), true,
        false);

    // Cannot be read: a folder of that name. Its content is unknown, so it is not a
    // syntax error and must be left where it is.
    std::filesystem::create_directories(dir.path() / "folder.toml");
    expect_default_record(CorvaneV4::load_user_settings(dir.path() / "folder.toml"), false, true);
}

// One file holding every kind of bad value next to good ones: each bad key is skipped
// alone (flag false, default kept) and the good keys around it are read.
TEST(UserSettingsRead, BadKeysAreSkippedOneByOne)
{
    ScratchDir dir;
    // Some values are wrong only in type: supersampling = 2.0 is not an integer and multitap = 1
    // is not a boolean. The rewind_depth of 3000000000 is beyond a signed 32-bit integer.
    const UserSettings s = load_text(dir, R"(
[video]
renderer = "OpenGL"
supersampling = 2.0
internal_resolution = 1
dynamic_resolution = "yes"
dynamic_resolution_min = "1080P"
window_width = 639
antialiasing = false
texture_filtering = "xBR"
fmv_filter = "sharp"
crt_filter = 3
scanline_strength = "half"
fov_scale = 1.25
fullscreen = "yes"
vsync = "On"
frame_interpolation_fps = 60
aspect_ratio = "33:9"
rewind_depth = 3000000000
rewind_interval = 10

[audio]
frequency = 22050
spu_hq = true
volume = 101

[hotkeys]
rewind_pad = -1
save_state_menu_pad = 67109864
fast_forward_pad = 67109863

[netplay]
player_name = ""
lobby_url = "ws://lobby.example:8765/"

[disc]
path = ""
selected = -3

[quenby_timing]
mode = "hard"
extra_early = 60
extra_late = 61

[controller]
p1_device = ""
p2_device = "gamepad"
p1_deadzone = 40000
deadzone = 5000
multitap = 1
)");
    // Bad values are not a syntax error. Setting parse_failed for them would throw away the good
    // keys as well.
    EXPECT_FALSE(s.parse_failed);
    // Starts from the defaults and sets only what should survive, so a refused key that still
    // raised its flag would break the final comparison.
    UserSettings e; // what the reader must produce
    // The height may be given as a word in either case: "1080P" becomes 1080.
    e.has_dynamic_resolution_min = true, e.dynamic_resolution_min = 1080;
    e.has_antialiasing = true, e.antialiasing = false;
    e.has_fmv_filter = true, e.fmv_filter = 2;
    e.has_fov_scale = true, e.fov_scale = 1.25;
    // Intervals snap to the nearest allowed step: 10 is 2 away from 8 and 5 away from 15.
    e.has_rewind_interval = true, e.rewind_interval = 8;
    e.has_spu_hq = true, e.spu_hq = true;
    // A chord is stored as 1000 plus a bit mask. 1000 + (2^26 - 1) is 67109863, the largest one
    // accepted, and the 67109864 given for save_state_menu_pad is refused.
    e.has_fast_forward_pad = true, e.fast_forward_pad = 67109863; // chord of buttons 0..25
    e.has_lobby_url = true, e.lobby_url = "ws://lobby.example:8765/";
    // The -3 in the file is corrected to 1 and the flag is still set, unlike the bad keys that are
    // skipped.
    e.has_disc_selected = true, e.disc_selected = 1;
    // 60 is the upper limit here: extra_early = 60 is kept, while extra_late = 61 leaves its
    // default.
    e.has_quenby_extra_early = true, e.quenby_extra_early = 60;
    e.has_device[1] = true, e.device[1] = "gamepad";
    // The shared deadzone also fills in every player that has no valid value of its own, which the
    // loop below spells out.
    e.has_deadzone = true, e.deadzone = 5000;
    for (int i = 0; i < 5; ++i)
        e.has_player_deadzone[i] = true, e.player_deadzone[i] = 5000; // p1's 40000 was refused
    EXPECT_EQ(s, e);
}

// Pairs a file's text with the checks for it, so a row looks only at the fields it is about.
struct ValueRow {
    const char* text;
    std::function<void(const UserSettings&)> check;
};

TEST(UserSettingsRead, AcceptedValues)
{
    // The short rows near the end probe the edges: 22.5 lies halfway between the intervals 15 and
    // 30, so 22 goes down and 23 goes up.
    const std::vector<ValueRow> rows = {
        { "[video]\nrenderer = \"vulkan\"\nsupersampling = 32\ninternal_resolution = \"4K\"\n"
          "window_width = 7680\nfullscreen = true\nvsync = \"adaptive\"\nframe_interpolation_fps = 90\n"
          "aspect_ratio = \"32:18\"\nrewind_depth = 75\nscanline_strength = 2\n",
            [](const UserSettings& s) {
                EXPECT_EQ(s.renderer, 2);
                EXPECT_EQ(s.supersampling, 32);
                EXPECT_EQ(s.internal_resolution, 2160);
                EXPECT_EQ(s.window_width, 7680);
                // The field is a number, so the boolean true is stored as 1.
                EXPECT_EQ(s.fullscreen, 1);
                EXPECT_EQ(s.vsync, -1);
                EXPECT_EQ(s.frame_interpolation_fps, 90);
                // Packs both parts into one number: 32 * 100 + 18 is 3218, where a reduced 16:9
                // would give 1609.
                EXPECT_EQ(s.aspect_num * 100 + s.aspect_den, 3218); // kept unreduced
                EXPECT_EQ(s.rewind_depth, 50); // a tie goes to the smaller
                // The 2 in the file is cut to the maximum of 1.0, and an integer is accepted for
                // this fractional setting.
                EXPECT_EQ(s.scanline_strength, 1.0);
                // Snapping or limiting a value does not clear its flag.
                EXPECT_TRUE(s.has_renderer && s.has_supersampling && s.has_internal_resolution && s.has_window_width
                    && s.has_fullscreen && s.has_vsync && s.has_frame_interpolation_fps && s.has_aspect_ratio
                    && s.has_rewind_depth && s.has_scanline_strength);
            } },
        { "[video]\ninternal_resolution = 8640\nfullscreen = 7\nvsync = \"immediate\"\nrewind_depth = 76\n"
          "rewind_interval = 0\nscanline_strength = -0.5\ninternal_resolution_x = 1\n",
            [](const UserSettings& s) {
                // 8640 is the largest height accepted, and the next row shows 8641 refused. The
                // key internal_resolution_x must not be mistaken for this one.
                EXPECT_EQ(s.internal_resolution, 8640);
                EXPECT_TRUE(s.has_fullscreen);
                // An unknown mode number such as 7 is not skipped: it counts as present and is
                // stored as 0.
                EXPECT_EQ(s.fullscreen, 0);
                EXPECT_TRUE(s.has_vsync);
                EXPECT_EQ(s.vsync, 0);
                // 76 is 24 away from 100 and 26 away from 50, so it goes up.
                EXPECT_EQ(s.rewind_depth, 100);
                EXPECT_EQ(s.rewind_interval, 1);
                EXPECT_EQ(s.scanline_strength, 0.0);
            } },
        { "[video]\ninternal_resolution = 8641\nturbo_loads = true\n[audio]\nfrequency = 32040\nvolume = 0\n"
          "[hotkeys]\nrewind_pad = 2098152\n[disc]\nselected = 3\n[quenby_timing]\nmode = \"EASY\"\n",
            [](const UserSettings& s) {
                EXPECT_TRUE(s.has_volume);
                // Zero is a real volume, and only the flag tells it from an absent key.
                EXPECT_EQ(s.volume, 0);
                EXPECT_FALSE(s.has_internal_resolution);
                EXPECT_TRUE(s.has_turbo_loads && s.turbo_loads);
                EXPECT_EQ(s.frequency, 32040);
                EXPECT_TRUE(s.has_rewind_pad); // a chord on button 21 survives
                // 1000 + 2^21 is 2098152, the mask with only bit 21 set.
                EXPECT_EQ(s.rewind_pad, 2098152);
                EXPECT_EQ(s.disc_selected, 3);
                // The mode is matched without regard to case and kept in lower case.
                EXPECT_EQ(s.quenby_mode, "easy");
            } },
        { "[controller]\np2_analog = false\np3_analog = false\np3_mode = \"analog\"\np4_mode = \"dualshock\"\n"
          "p5_mode = \"Digital\"\np1_deadzone = 1000\ndeadzone = 5000\n",
            [](const UserSettings& s) {
                // Modes are 1 for analog and 2 for digital. Player 2 has only the boolean
                // p2_analog = false, which gives 2.
                EXPECT_EQ(s.pad_mode[1], 2);
                // Player 3 has both keys and they disagree: p3_mode = "analog" wins over p3_analog
                // = false.
                EXPECT_EQ(s.pad_mode[2], 1);
                EXPECT_EQ(s.pad_mode[3], 1);
                EXPECT_EQ(s.pad_mode[4], 2);
                EXPECT_FALSE(s.has_pad_mode[0]);
                EXPECT_TRUE(s.has_pad_mode[1] && s.has_pad_mode[2] && s.has_pad_mode[3] && s.has_pad_mode[4]);
                // Player 1 keeps its own 1000, and the shared 5000 goes to the other four.
                EXPECT_EQ(s.player_deadzone, (std::array<int32_t, 5> { 1000, 5000, 5000, 5000, 5000 }));
                EXPECT_EQ(s.has_player_deadzone, (std::array<bool, 5> { true, true, true, true, true }));
            } },
        // A root key named like a table but holding a value skips only that table.
        { "[video]\nrewind_interval = 30\n", [](const UserSettings& s) { EXPECT_EQ(s.rewind_interval, 30); } },
        { "[video]\nrewind_interval = 22\n", [](const UserSettings& s) { EXPECT_EQ(s.rewind_interval, 15); } },
        { "[video]\nrewind_interval = 23\n", [](const UserSettings& s) { EXPECT_EQ(s.rewind_interval, 30); } },
        { "[audio]\nvolume = 100\n",
            [](const UserSettings& s) { EXPECT_TRUE(s.has_volume && s.volume == 100); } },
        { "[audio]\nvolume = -1\n", [](const UserSettings& s) { EXPECT_FALSE(s.has_volume); } },
        { "[audio]\nvolume = 50.0\n", [](const UserSettings& s) { EXPECT_FALSE(s.has_volume); } },
        { "video = 1\n[audio]\nspu_hq = true\n[bios]\npath = \"bios/X.BIN\"\n",
            [](const UserSettings& s) {
                // A number where the video table should be is still valid TOML, so neither failure
                // flag may be set and the tables after it are read.
                EXPECT_FALSE(s.parse_failed || s.read_failed);
                EXPECT_TRUE(s.has_spu_hq && s.spu_hq);
                EXPECT_EQ(s.bios_path, "bios/X.BIN");
            } },
    };
    ScratchDir dir;
    for (const ValueRow& row : rows) {
        SCOPED_TRACE(row.text);
        row.check(load_text(dir, row.text));
    }
}
