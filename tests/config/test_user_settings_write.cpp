// settings.toml writer: the exact text of a default record, what an independent TOML
// parser sees in a full record, save-then-load round trips, paths made relative, and
// saves that fail (full disk, unwritable folder) leaving the previous file intact.
#include "runtime/config/user_settings.h"
#include "tests/config/user_config_util.h"

#include <sys/mount.h>

using CorvaneV4::UserSettings;
using namespace user_config_test;
using nlohmann::json;

namespace {

// Every member set to a value the reader accepts, none of them the default.
UserSettings full_record(const std::filesystem::path& folder)
{
    // Each value is paired with its has_ flag because the writer skips unflagged members. A new
    // setting has to be added here and to the expected JSON below, or the round trip does not
    // cover it.
    UserSettings s;
    s.has_renderer = true, s.renderer = 2;
    s.has_supersampling = true, s.supersampling = 4;
    s.has_internal_resolution = true, s.internal_resolution = 2160;
    s.has_dynamic_resolution = true, s.dynamic_resolution = true;
    s.has_dynamic_resolution_min = true, s.dynamic_resolution_min = 1000;
    s.has_window_width = true, s.window_width = 1920;
    s.has_antialiasing = true, s.antialiasing = false;
    s.has_texture_filtering = true, s.texture_filtering = 3;
    s.has_fmv_filter = true, s.fmv_filter = 3;
    s.has_geometry_correction = true, s.geometry_correction = true;
    s.has_perspective_texturing = true, s.perspective_texturing = true;
    s.has_crt_filter = true, s.crt_filter = 2;
    s.has_scanlines = true, s.scanlines = true;
    s.has_scanline_strength = true, s.scanline_strength = 0.25;
    s.has_fov_scale = true, s.fov_scale = 1.5;
    s.has_auto_skip_fmv = true, s.auto_skip_fmv = true;
    s.has_fast_boot = true, s.fast_boot = true;
    s.has_bios_hle = true, s.bios_hle = true;
    s.has_fullscreen = true, s.fullscreen = 2;
    s.has_low_latency_input = true, s.low_latency_input = false;
    s.has_render_thread = true, s.render_thread = true;
    s.has_present_thread = true, s.present_thread = true;
    s.has_frame_generation = true, s.frame_generation = true;
    s.has_vsync = true, s.vsync = 2;
    s.has_frame_interpolation = true, s.frame_interpolation = true;
    s.has_frame_interpolation_fps = true, s.frame_interpolation_fps = 144;
    s.has_skip_launcher = true, s.skip_launcher = true;
    // Mixes a quote, a backslash, a tab, a control character and a two-byte UTF-8 letter, so the
    // writer has to escape the first four and leave the last one intact.
    s.has_player_name = true, s.player_name = "Ann \"the\" \\ \t\x01 \xC3\xA9";
    s.has_lobby_url = true, s.lobby_url = "ws://127.0.0.1:8765/";
    s.has_aspect_ratio = true, s.aspect_num = 16, s.aspect_den = 9;
    s.has_adaptive_view = true, s.adaptive_view = true;
    s.has_rewind = true, s.rewind = true;
    s.has_rewind_depth = true, s.rewind_depth = 150;
    s.has_rewind_interval = true, s.rewind_interval = 4;
    s.has_rewind_pad = true, s.rewind_pad = 0;
    // A chord of buttons 0 and 25: 1000 + 33554432 + 1 is 33555433, the number expected in the
    // JSON below.
    s.has_save_state_menu_pad = true, s.save_state_menu_pad = 1000 + (1 << 25) + 1;
    s.has_fast_forward_pad = true, s.fast_forward_pad = 7;
    // 1005 is 1000 + 5, the chord of buttons 0 and 2, while the 7 above is below 1000 and stands
    // for a single button.
    s.has_fast_forward_toggle_pad = true, s.fast_forward_toggle_pad = 1005;
    s.has_spu_hq = true, s.spu_hq = true;
    s.has_frequency = true, s.frequency = 48000;
    s.has_volume = true, s.volume = 35;
    // An absolute path inside the settings folder, which the writer shortens to a relative one.
    // The disc path on the next line lies outside and must stay absolute.
    s.has_bios_path = true, s.bios_path = folder / "bios" / "SCPH1001.BIN";
    s.has_disc_path = true, s.disc_path = "/elsewhere/game.cue";
    s.has_disc_selected = true, s.disc_selected = 2;
    s.has_memcard_dir = true, s.memcard_dir = "cards";
    s.has_card1 = true, s.card1 = folder / "cards" / "a.mcd";
    // The backslash has to come out as a forward slash, so the saved file reads the same on each
    // platform.
    s.has_card2 = true, s.card2 = "cards\\b.mcd";
    s.has_enable1 = true, s.enable1 = false;
    s.has_enable2 = true, s.enable2 = false;
    for (int i = 0; i < 5; ++i) {
        s.has_device[i] = true, s.device[i] = "gamepad" + std::to_string(i);
        // Alternates the two modes, so players 1, 3 and 5 are analog and players 2 and 4 digital.
        s.has_pad_mode[i] = true, s.pad_mode[i] = i % 2 ? 2 : 1;
        // Each player gets a different number, 1000 to 1004, so a value written under the wrong
        // player's key is noticed.
        s.has_player_deadzone[i] = true, s.player_deadzone[i] = 1000 + i;
    }
    s.has_deadzone = true, s.deadzone = 1000;
    s.has_multitap = true, s.multitap = false;
    s.has_multitap_analog = true, s.multitap_analog = false;
    s.has_language = true, s.language = "de";
    s.has_quenby_mode = true, s.quenby_mode = "permissive";
    s.has_quenby_extra_early = true, s.quenby_extra_early = 3;
    s.has_quenby_extra_late = true, s.quenby_extra_late = 60;
    return s;
}

} // namespace

TEST(UserSettingsWrite, DefaultRecordText)
{
    ScratchDir dir;
    const std::filesystem::path p = dir.path() / "settings.toml";
    // With no flag set the writer still puts down the [video] and [audio] headers, and the other
    // tables appear only when they have something to hold.
    ASSERT_TRUE(CorvaneV4::save_user_settings(p, UserSettings {}));
    EXPECT_EQ(read_file_text(p),
        "# corvane user settings - written by the launcher. Safe to hand-edit.\n"
        "# Overrides the bundled game.toml; the command line overrides this file.\n"
        "\n[video]\n\n[audio]\n");
    EXPECT_EQ(tomllib_view(p), json::parse(R"({"video":{},"audio":{}})"));
}

TEST(UserSettingsWrite, FullRecordAsTomllibSeesItAndRoundTrip)
{
    ScratchDir dir;
    const std::filesystem::path p = dir.path() / "nested" / "settings.toml"; // the folder is created
    // The record is built for the folder the file is saved in, because that is the folder its
    // paths are made relative to.
    const UserSettings s = full_record(dir.path() / "nested");
    ASSERT_TRUE(CorvaneV4::save_user_settings(p, s));
    const std::string text = read_file_text(p);
    EXPECT_EQ(text.substr(0, text.find("\n\n")),
        "# corvane user settings - written by the launcher. Safe to hand-edit.\n"
        "# Overrides the bundled game.toml; the command line overrides this file.");
    // The blanks that line up the equals signs are checked as text, since a TOML parser drops
    // them.
    EXPECT_NE(text.find("\nrenderer          = \"vulkan\"\n"), std::string::npos);
    EXPECT_NE(text.find("\np1_mode   = \"analog\"\n"), std::string::npos);

    // What the file must mean, value by value. The height 2160 appears as its word "4k", and the
    // chord and button numbers stay plain integers.
    const json expected = json::parse(R"({
      "video": {"renderer":"vulkan","supersampling":4,"internal_resolution":"4k","dynamic_resolution":true,
        "dynamic_resolution_min":1000,"window_width":1920,"antialiasing":false,"texture_filtering":"xbr",
        "fmv_filter":"bicubic","geometry_correction":true,"perspective_texturing":true,"crt_filter":"composite",
        "scanlines":true,"scanline_strength":0.25,"fov_scale":1.5,"auto_skip_fmv":true,"fast_boot":true,
        "bios_hle":true,"fullscreen":2,"low_latency_input":false,"render_thread":true,"present_thread":true,
        "frame_generation":true,"vsync":"vrr","frame_interpolation":true,"frame_interpolation_fps":144,
        "aspect_ratio":"16:9","adaptive_view":true,"rewind":true,"rewind_depth":150,"rewind_interval":4},
      "audio": {"frequency":48000,"spu_hq":true,"volume":35},
      "hotkeys": {"rewind_pad":0,"save_state_menu_pad":33555433,"fast_forward_pad":7,"fast_forward_toggle_pad":1005},
      "launcher": {"skip_launcher":true},
      "netplay": {"player_name":"Ann \"the\" \\ \t\u0001 \u00e9","lobby_url":"ws://127.0.0.1:8765/"},
      "bios": {"path":"bios/SCPH1001.BIN"},
      "disc": {"path":"/elsewhere/game.cue","selected":2},
      "memcard": {"dir":"cards","card1":"cards/a.mcd","card2":"cards/b.mcd","enable1":false,"enable2":false},
      "controller": {"p1_device":"gamepad0","p1_mode":"analog","p1_deadzone":1000,
        "p2_device":"gamepad1","p2_mode":"digital","p2_deadzone":1001,
        "p3_device":"gamepad2","p3_mode":"analog","p3_deadzone":1002,
        "p4_device":"gamepad3","p4_mode":"digital","p4_deadzone":1003,
        "p5_device":"gamepad4","p5_mode":"analog","p5_deadzone":1004,
        "multitap":false,"multitap_analog":false,"deadzone":1000},
      "localization": {"language":"de"},
      "quenby_timing": {"mode":"permissive","extra_early":3,"extra_late":60}
    })");
    // Checking with a separate parser catches a mistake that the writer and the reader share,
    // which the round trip below would let through.
    EXPECT_EQ(tomllib_view(p), expected);

    // Save then load: the same record, but paths inside the folder come back relative
    // and with forward slashes.
    UserSettings back_expected = s;
    back_expected.bios_path = "bios/SCPH1001.BIN";
    back_expected.card1 = "cards/a.mcd";
    back_expected.card2 = "cards/b.mcd";
    const UserSettings back = CorvaneV4::load_user_settings(p);
    // The comparison covers the complete record, flags included, so a key that is written but not
    // read back fails.
    EXPECT_EQ(back, back_expected);
    // The loaded record now holds relative paths. Saving it into the same folder must leave them
    // alone, otherwise the text would change with each save.
    ASSERT_TRUE(CorvaneV4::save_user_settings(p, back));
    EXPECT_EQ(read_file_text(p), text); // a second pass changes nothing
}

TEST(UserSettingsWrite, DocumentedRoundTripDifferences)
{
    ScratchDir dir;
    const std::filesystem::path p = dir.path() / "settings.toml";
    // Each value here is one that does not come back as it went in, or does not reach the file at
    // all. The record e further down states what is left after reading.
    UserSettings s;
    s.has_turbo_loads = true, s.turbo_loads = true; // never written
    s.has_renderer = true, s.renderer = 5; // word for any value
    s.has_vsync = true, s.vsync = -5;
    // A height of 0 is left out of the file, while the -1 for the dynamic minimum on the next line
    // is written and read back as it is.
    s.has_internal_resolution = true, s.internal_resolution = 0; // no line
    s.has_dynamic_resolution_min = true, s.dynamic_resolution_min = -1;
    s.has_supersampling = true, s.supersampling = 0; // written, refused on reading
    // Written as 70 and snapped only on reading: 50 is 20 away and 100 is 30 away, so 50 comes
    // back.
    s.has_rewind_depth = true, s.rewind_depth = 70;
    // The writer keeps six decimals, so this value becomes 0.123457 and the reader returns the
    // rounded number.
    s.has_scanline_strength = true, s.scanline_strength = 0.1234567;
    s.has_player_deadzone[0] = true, s.player_deadzone[0] = 1000;
    // A mode that is neither analog nor digital comes back as 1, analog.
    s.has_pad_mode[2] = true, s.pad_mode[2] = 0;
    s.has_player_name = true; // empty: no [netplay] table
    s.has_language = true, s.language = ""; // written, refused on reading
    ASSERT_TRUE(CorvaneV4::save_user_settings(p, s));
    const std::string text = read_file_text(p);
    EXPECT_EQ(text.find("turbo_loads"), std::string::npos);
    EXPECT_EQ(text.find("internal_resolution ="), std::string::npos);
    EXPECT_EQ(text.find("[netplay]"), std::string::npos);
    EXPECT_NE(text.find("\nlanguage = \"\"\n"), std::string::npos);
    EXPECT_NE(text.find("\nscanline_strength = 0.123457\n"), std::string::npos);

    // Settings not listed here must come back with their flags off: turbo_loads,
    // internal_resolution, supersampling, player_name and language.
    UserSettings e;
    // Renderer 5 has no word of its own and was written as the software renderer, which reads as
    // 0. In the same way vsync -5 was written as adaptive and reads as -1.
    e.has_renderer = true, e.renderer = 0;
    e.has_vsync = true, e.vsync = -1;
    e.has_dynamic_resolution_min = true, e.dynamic_resolution_min = -1;
    e.has_rewind_depth = true, e.rewind_depth = 50;
    e.has_scanline_strength = true, e.scanline_strength = 0.123457;
    e.has_pad_mode[2] = true, e.pad_mode[2] = 1;
    // Only player 1's deadzone was saved, but with no shared key in the file the reader uses it as
    // the shared value too, and so for all five players.
    e.has_deadzone = true, e.deadzone = 1000;
    for (int i = 0; i < 5; ++i)
        e.has_player_deadzone[i] = true, e.player_deadzone[i] = 1000;
    EXPECT_EQ(CorvaneV4::load_user_settings(p), e);
}

TEST(UserSettingsWrite, RelativeToFolder)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "real" / "bios");
    // The symbolic link gives the same folder a second name. A path through link/bios/../new must
    // come out as new/Y.BIN, although the folder new does not exist.
    std::filesystem::create_symlink(dir.path() / "real", dir.path() / "link");
    using CorvaneV4::relative_to_folder;
    EXPECT_EQ(relative_to_folder(dir.path() / "real" / "bios" / "X.BIN", dir.path() / "real"), "bios/X.BIN");
    // Links resolved on both sides; parts that do not exist yet are normalised.
    EXPECT_EQ(relative_to_folder(dir.path() / "link" / "bios" / ".." / "new" / "Y.BIN", dir.path() / "real"), "new/Y.BIN");
    // A file outside the folder comes back unchanged and is not turned into a path with ".."
    // steps.
    EXPECT_EQ(relative_to_folder(dir.path() / "other.bin", dir.path() / "real"), dir.path() / "other.bin");
    // A path that is already relative is left alone.
    EXPECT_EQ(relative_to_folder("bios/X.BIN", dir.path()), "bios/X.BIN");
    EXPECT_EQ(relative_to_folder(dir.path() / "X.BIN", ""), dir.path() / "X.BIN");
}

// A failed save must leave the previous file byte for byte, and no temporary file.
TEST(UserSettingsWrite, FailedSavesKeepThePreviousFile)
{
    ScratchDir dir;
    // The small record is the file that must survive, and the full record is the one whose save
    // has to fail.
    UserSettings old_record;
    old_record.has_renderer = true, old_record.renderer = 0;
    const UserSettings big = full_record(dir.path());

    // Full disk: a small tmpfs when we may mount one, else a file-size limit.
    const std::filesystem::path mnt = dir.path() / "small";
    std::filesystem::create_directories(mnt);
    // Mounting needs privileges the test may not have. A refusal is not an error here, it only
    // selects the second way of making the save fail.
    const bool mounted = mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") == 0;
    const std::filesystem::path p = (mounted ? mnt : dir.path()) / "settings.toml";
    // The old file has to be in place before the space runs out, or there would be nothing to
    // preserve.
    ASSERT_TRUE(CorvaneV4::save_user_settings(p, old_record));
    const std::string old_text = read_file_text(p);
    if (mounted) {
        // Up to 64 blocks of 4096 bytes, 256 KiB in all, are offered to a 64 KiB file system.
        // Flushing after each block makes the full disk show at once, which ends the loop. The
        // stream closes with this block, before the save is tried.
        std::ofstream filler(mnt / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && filler.write(block.data(), std::streamsize(block.size())); ++i)
            filler.flush();
    }
    // Running in a child process keeps a file-size limit away from the rest of the test. The limit
    // is 256 without the mount and 0 with it, where the full file system already makes the save
    // fail.
    EXPECT_EQ(in_child([&] { return CorvaneV4::save_user_settings(p, big); }, false, mounted ? 0 : 256), 0);
    EXPECT_EQ(read_file_text(p), old_text);
    // Any name not listed counts as a leftover. filler exists only on the mounted file system and
    // small only in the scratch folder, so the list covers both cases.
    EXPECT_EQ(strays(p.parent_path(), { "settings.toml", "filler", "small" }), std::vector<std::string> {});
    // A folder cannot be removed while a file system is mounted on it, so the mount has to go
    // before the scratch folder can be cleared.
    if (mounted)
        umount(mnt.c_str());

    // Unwritable folder (a root child gives up root so the permissions apply).
    const std::filesystem::path ro = dir.path() / "ro";
    // The save itself creates the ro folder, so it must come before the write permission is taken
    // away.
    ASSERT_TRUE(CorvaneV4::save_user_settings(ro / "settings.toml", old_record));
    // Write permission is removed from the folder and not from the file, because creating or
    // renaming an entry depends on the folder's permissions.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec
            | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
            | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    EXPECT_EQ(in_child([&] { return CorvaneV4::save_user_settings(ro / "settings.toml", big); }, true), 0);
    std::filesystem::permissions(ro, std::filesystem::perms::owner_all);
    // The text saved in the first half can be reused, since the same record gives the same bytes
    // in either folder.
    EXPECT_EQ(read_file_text(ro / "settings.toml"), old_text);
    EXPECT_EQ(strays(ro, { "settings.toml" }), std::vector<std::string> {});

    // A folder in the way of the file: false, and the folder stays.
    std::filesystem::create_directories(dir.path() / "taken.toml");
    // No child process is needed: a regular file cannot be renamed over a folder, whichever user
    // tries it.
    EXPECT_FALSE(CorvaneV4::save_user_settings(dir.path() / "taken.toml", big));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken.toml"));
}

// A record loaded from a file that could not be read is never saved over it.
TEST(UserSettingsWrite, RecordOfAnUnreadFileIsNotSaved)
{
    ScratchDir dir;
    const std::filesystem::path p = dir.path() / "settings.toml";
    write_file(p, std::string("[video]\nrenderer = \"gl\"\n"));
    UserSettings s = full_record(dir.path());
    // The flag is set by hand while the file itself is readable and the folder writable, so
    // read_failed alone must be what stops the save.
    s.read_failed = true;
    EXPECT_FALSE(CorvaneV4::save_user_settings(p, s));
    EXPECT_EQ(read_file_text(p), "[video]\nrenderer = \"gl\"\n");
    // The refusal must also leave no temporary file behind.
    EXPECT_EQ(strays(dir.path(), { "settings.toml" }), std::vector<std::string> {});
}
