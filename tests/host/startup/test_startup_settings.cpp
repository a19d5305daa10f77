// The settings pass from outside: the probe linked into a folder tree runs it with every
// setter call recorded, on fixture game.toml and settings.toml files that Python's tomllib
// reads too. Covered: the calls in their order, no game.toml giving the built-in values, the
// search order of game.toml, the environment switches read around the two files, a broken
// and an unreadable settings.toml, and --memcard-dir.
#include <gtest/gtest.h>

#include "tests/host/startup/startup_tree.h"

namespace fs = std::filesystem;

namespace {

// Expected values in the tests below trace back to this text, so a change here has to be followed
// there: players = 2 becomes offline_pads 2, load_address 0x80010000 becomes text_image_lo
// 0x10000, and the two event_horizon_sites become two calls in k_fixture_calls. Addresses come
// both as quoted hex strings and, in guest_cycle_scale_gate, as bare TOML integers. The tests do
// not create missing.exe, and the pass still ends with status 0.
const char* const k_game_toml = R"(# a fixture of every table the pass hands over
[game]
name = "Fixture Game"
id = "SLUS-12345"
exe = "missing.exe"
load_address = "0x80010000"
text_size = "0x30000"
players = 2
discs = ["discs/Disc One.cue", "discs/disc two.bin"]
disc_serials = ["SLUS-12345", "SLUS-12346"]

[netplay]
local_viewport = "vertical_split"
local_viewport_aspect = "21:9"

[runtime]
idle_skip = true
window_title = "Fixture Window"
overlay_region_floor = "0x80090000"

[load_accel.vsync_query]
func = "0x80012000"
counter_addr = "0x80090000"
gpustat_ptr_addr = "0x80090004"
timer1_ptr_addr = "0x80090008"
timer1_cache_addr = "0x8009000C"
event_horizon_sites = ["0x80011000", "0x80011100"]

[timing]
guest_cycle_scale = 2
guest_cycle_scale_gate = [{ addr = 0x80001000, size = 2, mask = 0xFFFF, value = 3 }]

[video]
renderer = "software"
internal_resolution = "1080p"
window_width = 1600

[widescreen.cull]
bias_sites = ["0x80050000", "0x80050008"]
screen_w_imms = ["0x150"]

[controller]
multitap_port = 2
deadzone = 4000
direct_shortcut = "fast_forward_toggle"
direct_shortcut_button = "x"

[recompiler]
seeds = "seeds.txt"
)";

// Applied over game.toml, so window_width 1280 replaces 1600. Several values are turned down by
// the pass: 1000 and 27 are not usable pad codes, selected = 9 exceeds the two discs, and the
// aspect ratio and interpolation rate are mod-owned. 111 and 1001 are accepted as they stand.
const char* const k_settings_toml = R"([video]
supersampling = 2
window_width = 1280
frame_interpolation_fps = 120
aspect_ratio = "16:9"

[hotkeys]
rewind_pad = 1000
save_state_menu_pad = 111
fast_forward_pad = 1001
fast_forward_toggle_pad = 27

[disc]
selected = 9
)";

// The calls of the fixture, by name, in the order the pass makes them.
const std::vector<std::string> k_fixture_calls = {
    "gpu_ws_set_local_viewport_width_sites", "gpu_ws_set_local_viewport_native_wide",
    "gpu_ws_set_local_viewport_state_gate", "psx_mod_netplay_profile", "mod_runtime_set_netplay_content_negotiation",
    "text_xlate_init", "psx_idle_skip_set_host_writer", "psx_idle_skip_set_store_tracker",
    "psx_idle_skip_set_store_counter_sites", "psx_build_idle_wait_configure", "psx_precise_slice_init_from_env",
    "psx_vsync_query_hle_add_event_horizon_site", "psx_vsync_query_hle_add_event_horizon_site",
    "psx_projection_scale_load_config", "gl_renderer_set_texture_window_batching", "psx_guest_cycle_scale_set_gated",
    "psx_guest_cycle_scale_ram_gate_clear", "psx_guest_cycle_scale_set_ram_reader",
    "psx_guest_cycle_scale_ram_gate_add", "psx_guest_cycle_scale_set", "psx_guest_cycle_scale_config",
    "gpu_ws_set_auto_ui_squash", "gpu_ws_set_auto_ui_in_place", "gpu_ws_set_auto_ui_proportional",
    "gpu_ws_set_full_2d", "gpu_ws_bg2d_configure", "gpu_ws_set_gte_game_mode", "gpu_ws_set_precise_nclip",
    "gpu_ws_set_gameplay_state_gate", "gpu_ws_set_nw_hud_corners", "gpu_ws_set_nw_left_hud_packet_range",
    "gpu_ws_set_nw_backdrop", "gpu_ws_set_nw_flat_backdrop", "gpu_ws_set_nw_phase_backdrop",
    "gpu_ws_set_nw_textured_edges", "gl_renderer_set_wide_fast", "gpu_ws_set_signed_x_bound_sites",
    "gpu_ws_set_clear_reveal", "gpu_ws_set_cull_guard_pixels", "gpu_ws_set_activation_guard_pixels",
    "gpu_ws_set_explicit_cull_sites", "gpu_ws_set_slti_lower_cull_sites", "gpu_ws_set_bias_lower_cull_sites",
    "gpu_ws_set_negsub_cull_sites", "gpu_ws_set_vxrange_cull_sites", "gpu_ws_set_depth_cull_sites",
    "gpu_ws_set_plane_nx_sites", "gpu_ws_set_xclip_load_sites", "gpu_ws_set_branch_cull_sites",
    "gpu_ws_set_clip_edge_x_load_sites", "gpu_ws_set_cull_keep_sites", "gpu_ws_set_masked_reject_sites",
    "gpu_ws_set_cull_scale_sites", "gpu_ws_set_angle_sites", "psx_draw_distance_set_clamp_sites",
    "gpu_ws_set_aspect_cone", "gte_ws_configure_dome_sites", "gpu_ws_set_auto_hooks", "gpu_ws_set_cull_imms",
    "gamepad_button_from_string", "sio_set_multitap_port", "sio_set_multitap_analog", "sio_set_legacy_cfg",
    "mod_runtime_set_hide_hidden_features", "psx_hle_scheduler_set_default", "mod_runtime_initialize",
};

// Cuts each recorded line at its first space, leaving the setter's name. A call recorded without
// arguments has no space; find then gives npos and substr keeps the whole line.
std::vector<std::string> names_of(const std::vector<std::string>& calls)
{
    std::vector<std::string> names;
    for (const std::string& c : calls)
        names.push_back(c.substr(0, c.find(' ')));
    return names;
}

// Compares the whole line, arguments included, but ignores where it stands in the run. Order is
// checked separately through names_of.
bool has_call(const StartupRun& r, const std::string& line)
{
    return std::find(r.calls.begin(), r.calls.end(), line) != r.calls.end();
}

} // namespace

TEST(StartupSettings, FixtureCallsInOrderAndOverrides)
{
    // Both files go beside the executable before the probe starts, since the pass reads them
    // during the run.
    StartupTree t;
    write_file(t.bin() / "game.toml", k_game_toml);
    write_file(t.bin() / "settings.toml", k_settings_toml);
    // Python's tomllib reads the fixtures as the loaders do.
    const ProcessRun py = run_process({"python3", "-c",
        "import sys, tomllib\n"
        "g = tomllib.load(open(sys.argv[1], 'rb')); s = tomllib.load(open(sys.argv[2], 'rb'))\n"
        "print(g['game']['name'], g['game']['players'], g['video']['window_width'], len(g['game']['discs']),\n"
        "      s['video']['supersampling'], s['hotkeys']['save_state_menu_pad'], s['disc']['selected'])\n",
        (t.bin() / "game.toml").string(), (t.bin() / "settings.toml").string()});
    // Stops here if the fixtures are not valid TOML, so that a typo in them is not mistaken for a
    // fault of the C++ loaders.
    ASSERT_EQ(py.status, 0) << py.err;
    // In print order: name, players, game.toml's window width and disc count, then supersampling,
    // the menu pad code and the selected disc from settings.toml. The width is still 1600 because
    // tomllib reads the files apart, with no overriding.
    EXPECT_EQ(py.out, "Fixture Game 2 1600 2 2 111 9\n");

    const StartupRun r = t.settings({});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    // Whole-vector equality, so a missing, extra, repeated or swapped call fails. A new setter in
    // the pass needs its name added to k_fixture_calls at the right position.
    EXPECT_EQ(names_of(r.calls), k_fixture_calls);
    // Arguments are recorded in decimal, and a list as its first element followed by dots.
    // 0x80011000 is 2147553280, 0x80001000 is 2147487744 and 0x80050000 is 2147811328; the 2 after
    // that last list matches the two bias_sites. The one screen_w_imms entry, 0x150, shows as
    // [336...] with a count of 1.
    for (const char* line : {
             "gpu_ws_set_local_viewport_native_wide 1",
             "psx_vsync_query_hle_add_event_horizon_site 2147553280",
             "psx_guest_cycle_scale_ram_gate_add 2147487744 2 65535 3",
             "psx_guest_cycle_scale_set 2",
             "gpu_ws_set_explicit_cull_sites [2147811328...] 2 0 0 0 0",
             "gpu_ws_set_cull_imms [336...] 1 [224...] 2",
             "gamepad_button_from_string \"x\"",
             "sio_set_multitap_port 2 1",
             "gpu_ws_set_clip_edge_x_load_sites 0 0 [336...]",
         })
        EXPECT_TRUE(has_call(r, line)) << line;

    // The path is built the same way as the one the file was written to, and is matched in full
    // both in the state and in the printed "loaded game config" line.
    const std::string config = (t.bin() / "game.toml").string();
    EXPECT_EQ(r.state.at("game_config"), config);
    EXPECT_EQ(r.state.at("game_name"), "Fixture Game");
    EXPECT_EQ(r.state.at("offline_pads"), "2");
    EXPECT_EQ(r.state.at("roster"), "2");
    EXPECT_EQ(r.state.at("disc_index"), "2") << "a selected index past the roster takes its last disc";
    // Index 2 goes with the second entry of discs, so the index counts from 1. Only the file name
    // is compared, which leaves the folder it was resolved against out of this check.
    EXPECT_EQ(fs::path(r.state.at("disc_path")).filename(), "disc two.bin");
    EXPECT_EQ(r.state.at("window_title"), "Fixture Window");
    EXPECT_EQ(r.state.at("renderer"), "0");
    EXPECT_EQ(r.state.at("scale"), "2");
    EXPECT_EQ(r.state.at("internal_res"), "0") << "supersampling alone clears game.toml's internal resolution";
    // game.toml asks for 1600; the user's settings.toml is applied later and wins.
    EXPECT_EQ(r.state.at("win_w"), "1280");
    // The one deadzone key in [controller] reaches both the first player's value and the global
    // one. Without a game.toml they differ, 3277 and -1, as the next test shows.
    EXPECT_EQ(r.state.at("deadzone0"), "4000");
    EXPECT_EQ(r.state.at("global_deadzone"), "4000");
    // Codes from 1000 up carry a button mask, and 1000 itself has an empty one. The default 1272
    // is 1000 + 272, that is bits 4 and 8.
    EXPECT_EQ(r.state.at("hotkey_rewind"), "1272") << "1000 names no button: the default";
    EXPECT_EQ(r.state.at("hotkey_menu"), "111");
    // 1001 is 1000 plus bit 0, a mask with one button, so it is kept.
    EXPECT_EQ(r.state.at("hotkey_ff"), "1001");
    EXPECT_EQ(r.state.at("hotkey_ff_toggle"), "0") << "27 is no encoding: the default, not x's chord";
    EXPECT_EQ(r.state.at("aspect"), "403") << "the display aspect is mod-owned: 4:3";
    // The 120 in settings.toml is dropped by the mod-owned policy, and one of the lines expected
    // below reports it. The environment variable of EnvironmentSwitches gets through because it is
    // read after that policy.
    EXPECT_EQ(r.state.at("frame_interpolation_fps"), "0");
    // The top address bit is gone: 0x80090000 from overlay_region_floor is kept as 0x90000. The
    // state holds it in decimal, hence to_string.
    EXPECT_EQ(r.state.at("overlay_floor"), std::to_string(0x90000));
    EXPECT_EQ(r.state.at("text_image_lo"), std::to_string(0x10000)) << "0x10000 is not above the kernel's end";
    EXPECT_EQ(r.state.at("writable_dir"), t.bin().string());
    // Each note is matched with its newline, so extra text at the end of a line fails. The 2
    // audited sites come with the build's own wait family; the fixture lists none, and the run
    // with PROBE_NO_BUILD_WAIT reports 0.
    for (const char* line : {
             "corvane: idle_skip enabled (build-selected wait family)\n",
             "corvane: idle_skip store-counter loops on, 2 audited site(s)\n",
             "corvane: widescreen is mod-owned on PSX; clamping display aspect 16:9 -> 4:3\n",
             "corvane: Frame interpolation is mod-owned for this title; ignoring the legacy Settings value\n",
             "corvane: overlay_region_floor = 0x90000 (game text end), text_image_lo = 0x10000\n",
         })
        EXPECT_NE(r.out_lines.find(line), std::string::npos) << line << r.out_lines;
    EXPECT_NE(r.out_lines.find("corvane: loaded game config " + config + " (Fixture Game, SLUS-12345)\n"),
              std::string::npos);
    // This note is looked for on stderr, unlike the ones above. The scale of 2 is also the divisor
    // in "charge 1/2".
    EXPECT_NE(r.run.err.find("[timing] guest_cycle_scale 2, RAM gate (instructions charge 1/2"), std::string::npos);
}

TEST(StartupSettings, NoGameTomlKeepsTheBuiltInValues)
{
    // The tree is left without game.toml and settings.toml, so the values below are the pass's own
    // defaults.
    StartupTree t;
    const StartupRun r = t.settings({});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    // With no game file the per-game setters are skipped altogether rather than called with empty
    // values; just the mod runtime is still started.
    EXPECT_EQ(names_of(r.calls), std::vector<std::string>{"mod_runtime_initialize"});
    EXPECT_EQ(r.state.at("game_config"), "");
    EXPECT_EQ(r.state.at("players"), "1");
    EXPECT_EQ(r.state.at("pad_mode"), "11");
    EXPECT_EQ(r.state.at("deadzone0"), "3277");
    // -1 is outside the range of a real deadzone and stands for none configured, while the
    // player's own value already holds the default 3277.
    EXPECT_EQ(r.state.at("global_deadzone"), "-1");
    EXPECT_EQ(r.state.at("multitap_analog"), "1");
    EXPECT_EQ(r.state.at("audio_buffer_ms"), "180");
    EXPECT_EQ(r.state.at("roster"), "0");
    EXPECT_EQ(r.state.at("overlay_worker"), "0");
    EXPECT_EQ(r.state.at("window_title"), "VelkRecomp");
    EXPECT_EQ(r.out_lines.find("loaded game config"), std::string::npos);

    // A relative --game nobody can find goes to the loader as written, which names it (headless:
    // a window run would also show it in a box that waits for the player).
    const StartupRun missing = t.settings({"--game", "nowhere/game.toml", "--headless"});
    // A missing file named by --game is an error, whereas a search that finds nothing, as in the
    // run above, lets the start go on.
    EXPECT_EQ(missing.run.status, 1);
    EXPECT_NE(missing.run.err.find("corvane: failed to load --game nowhere/game.toml: "), std::string::npos)
        << missing.run.err;
}

// Working folder first, then the executable's folder, then each folder above it.
TEST(StartupSettings, GameTomlSearchOrder)
{
    // The files are added from the weakest place to the strongest and the earlier ones stay, so
    // each new result shows that the nearer file beats those already there. Adding them in the
    // opposite order would prove nothing after the first run.
    StartupTree t;
    // Writes a small game file with a name of its own, so game_name in the state tells which of
    // the files was loaded.
    auto place = [&](const fs::path& dir, const char* name) {
        write_file(dir / "game.toml", std::string("[game]\nname = \"") + name +
                                          "\"\nexe = \"m.exe\"\nload_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
                                          "[recompiler]\nseeds = \"s\"\n");
    };
    place(t.root() / "a", "above");
    EXPECT_EQ(t.settings({}).state.at("game_name"), "above");
    place(t.bin(), "beside");
    EXPECT_EQ(t.settings({}).state.at("game_name"), "beside");
    place(t.work(), "working");
    EXPECT_EQ(t.settings({}).state.at("game_name"), "working");
    // An explicit --game skips the search: the file furthest away wins although the working folder
    // and the executable's folder both hold one.
    EXPECT_EQ(t.settings({"--game", (t.root() / "a" / "game.toml").string()}).state.at("game_name"), "above");
}

TEST(StartupSettings, EnvironmentSwitches)
{
    StartupTree t;
    write_file(t.bin() / "game.toml", k_game_toml);
    // This build selects its own idle-wait family over game.toml's choice, but PSX_IDLE_SKIP
    // set to anything but "1" turns skipping off all the same; the probe can stand in for a
    // build that selects none.
    struct Built {
        // One NAME=value setting, handed to the probe for this run.
        const char* env;
        // Must occur in the output as one piece, so for PSX_IDLE_SKIP=1 the two lines have to
        // follow each other directly.
        const char* line;
        // Expected for both idle_skip and idle_skip_active. A leading 0 also turns on the check
        // that no store-counter line was printed.
        const char* state;
    } builds[] = {
        {"PSX_IDLE_SKIP=0", "corvane: idle_skip disabled (environment override)\n", "0"},
        {"PSX_IDLE_SKIP=no", "corvane: idle_skip disabled (environment override)\n", "0"},
        {"PSX_IDLE_SKIP=1", "corvane: idle_skip enabled (build-selected wait family)\ncorvane: idle_skip "
                            "store-counter loops on, 2 audited site(s)\n",
         "1"},
        {"PSX_IDLE_SKIP_EXT=0", "corvane: idle_skip enabled (build-selected wait family)\n", "1"},
    };
    for (const Built& b : builds) {
        const StartupRun built = t.settings({}, {b.env});
        EXPECT_NE(built.out_lines.find(b.line), std::string::npos) << b.env << "\n" << built.out_lines;
        EXPECT_EQ(built.state.at("idle_skip"), b.state) << b.env;
        EXPECT_EQ(built.state.at("idle_skip_active"), b.state) << b.env;
        if (b.state[0] == '0') {
            EXPECT_EQ(built.out_lines.find("store-counter loops on"), std::string::npos)
                << b.env << ": nothing is skipped, so no loops are on\n" << built.out_lines;
        }
    }
    // Unrelated switches share one run, as each ends up in its own state entry.
    // PROBE_NO_BUILD_WAIT=1 takes the build's wait family away, and PSX_IDLE_SKIP=0 gives the same
    // message as it does with the family present.
    const StartupRun off = t.settings({}, {"PROBE_NO_BUILD_WAIT=1", "PSX_IDLE_SKIP=0", "PSX_FRAME_INTERPOLATION_FPS=60",
                                           "PSX_VSYNC=-1", "PSX_LOW_LATENCY_INPUT=0"});
    EXPECT_EQ(off.state.at("idle_skip"), "0");
    EXPECT_NE(off.out_lines.find("corvane: idle_skip disabled (environment override)\n"), std::string::npos);
    // PSX_IDLE_SKIP_EXT=1 turns the store-counter loops on even with no sites to work on: neither
    // the build nor game.toml supplies one here, so the note reports 0 and says that nothing is
    // skipped.
    const StartupRun ext = t.settings({}, {"PROBE_NO_BUILD_WAIT=1", "PSX_IDLE_SKIP=1", "PSX_IDLE_SKIP_EXT=1"});
    EXPECT_NE(ext.out_lines.find("corvane: idle_skip enabled (environment override)\ncorvane: idle_skip "
                                 "store-counter loops on (environment override), 0 audited site(s) -- none listed, "
                                 "so nothing is skipped\n"),
              std::string::npos)
        << ext.out_lines;
    EXPECT_EQ(off.state.at("frame_interpolation_fps"), "0") << "60 is neither 0 nor 90 and above";
    EXPECT_EQ(off.state.at("vsync"), "-1");
    EXPECT_EQ(off.state.at("low_latency_input"), "0");
    // 120 is within the accepted range of 90 and above, unlike the 60 of the earlier run.
    const StartupRun on = t.settings({}, {"PSX_FRAME_INTERPOLATION=1", "PSX_FRAME_INTERPOLATION_FPS=120"});
    EXPECT_EQ(on.state.at("frame_interpolation"), "1") << "after the mod-owned policy";
    EXPECT_EQ(on.state.at("frame_interpolation_fps"), "120");

    struct Fov {
        // Value of PSX_GTE_FOV_SCALE exactly as given, trailing space included.
        const char* text;
        // Scale after the run; a refused text leaves it at 1.
        const char* scale;
        // The cases mark out the accepted range: 8 is still allowed, 9 and 0 are not. A trailing
        // space is tolerated, but "1.5x" is refused as a whole instead of being read as 1.5.
        bool refused;
    } fovs[] = {{"1.5 ", "1.5", false}, {"1.5x", "1", true}, {"0", "1", true}, {"9", "1", true}, {"8", "8", false}};
    for (const Fov& f : fovs) {
        SCOPED_TRACE(f.text);
        const StartupRun r = t.settings({}, {std::string("PSX_GTE_FOV_SCALE=") + f.text});
        EXPECT_EQ(r.state.at("fov_scale"), f.scale);
        const std::string line = std::string("corvane: PSX_GTE_FOV_SCALE=\"") + f.text +
                                 "\" ignored (must be a number > 0 and <= 8)\n";
        // Comparing two booleans checks both directions: a refused text must print the line, an
        // accepted one must not.
        EXPECT_EQ(r.run.err.find(line) != std::string::npos, f.refused) << r.run.err;
    }
}

TEST(StartupSettings, BrokenAndUnreadableSettings)
{
    StartupTree t;
    write_file(t.bin() / "game.toml", k_game_toml);
    const fs::path settings = t.bin() / "settings.toml";
    // The table header lacks its closing bracket, so the parse fails before supersampling = 3 can
    // count.
    write_file(settings, "[video\nsupersampling = 3\n");
    // An earlier backup under the same name must give way to the new one; the comparison below
    // finds the broken text in its place.
    write_file(t.bin() / "settings.toml.bad", "an older backup");
    const StartupRun broken = t.settings({"--hidden-window"});
    ASSERT_EQ(broken.run.status, 0) << broken.run.err;
    // The broken file is moved aside, not copied, so the next start no longer meets it.
    EXPECT_FALSE(fs::exists(settings));
    EXPECT_EQ(read_file_text(t.bin() / "settings.toml.bad"), "[video\nsupersampling = 3\n");
    // Exactly one report is expected; a second copy on stderr would fail as much as none.
    EXPECT_EQ(occurrences(broken.run.err, "Settings file ignored: settings.toml has a TOML syntax error, so ALL "
                                          "settings in it were ignored this run"),
              1);
    EXPECT_NE(broken.run.err.find("The broken file was preserved as:\n" + settings.string() + ".bad\n\nFix the"),
              std::string::npos);
    // 1 rather than the 3 in the broken file.
    EXPECT_EQ(broken.state.at("scale"), "1");
    EXPECT_EQ(broken.state.at("renderer"), "0") << "game.toml's values stand";

    // With the backup of the first run gone, its absence further down shows that the second run
    // made none.
    fs::remove(t.bin() / "settings.toml.bad");
    // A folder in the file's place exists but cannot be read as text, whatever rights the user
    // running the test has.
    fs::create_directory(settings);
    const StartupRun folder = t.settings({});
    ASSERT_EQ(folder.run.status, 0) << folder.run.err;
    // An unreadable file may still hold good settings, so unlike a broken one it is neither
    // renamed nor backed up.
    EXPECT_TRUE(fs::is_directory(settings));
    EXPECT_FALSE(fs::exists(t.bin() / "settings.toml.bad"));
    EXPECT_EQ(folder.run.err.find("syntax error"), std::string::npos);
    EXPECT_NE(folder.run.err.find("cannot be read; its settings are ignored this run and it will not be saved over"),
              std::string::npos);
    // The flag goes with the promise in the message that the file will not be saved over.
    EXPECT_EQ(folder.state.at("settings_unreadable"), "1");
}

TEST(StartupSettings, MemcardDir)
{
    StartupTree t;
    const StartupRun rel = t.settings({"--memcard-dir", "cards/one"});
    ASSERT_EQ(rel.run.status, 0) << rel.run.err;
    // The relative path is resolved against the executable's folder, not the working folder, and
    // both missing levels, cards and one, are created.
    EXPECT_TRUE(fs::is_directory(t.bin() / "cards" / "one"));
    EXPECT_EQ(rel.state.at("writable_dir"), (t.bin() / "cards" / "one").string());
    EXPECT_NE(rel.out_lines.find("corvane: CLI writable-state directory = " + (t.bin() / "cards/one").string() + "\n"),
              std::string::npos);

    // A plain file used as a parent folder makes the creation fail for any user, with no need to
    // change permissions.
    write_file(t.root() / "plain", std::string("a file"));
    const StartupRun bad = t.settings({"--memcard-dir", (t.root() / "plain" / "sub").string()});
    // The start ends here with an error instead of falling back to the default folder.
    EXPECT_EQ(bad.run.status, 1);
    EXPECT_NE(bad.run.err.find("corvane: cannot create --memcard-dir " + (t.root() / "plain/sub").string() + ": "),
              std::string::npos)
        << bad.run.err;
}

// The overlay worker's capture store beside the program; from a folder so deep that even
// that path is refused, the worker's error is rethrown at the join and ends start-up.
TEST(StartupSettings, OverlayStoreRefusedBesideTheProgramFailsAtTheJoin)
{
    const std::string game = "[game]\nname = \"Overlay Game\"\nid = \"SLUS-00001\"\nexe = \"missing.exe\"\n"
                             "load_address = \"0x80010000\"\ntext_size = \"0x30000\"\n"
                             "[runtime]\noverlay_cache = true\n[recompiler]\nseeds = \"seeds.txt\"\n";
    StartupTree near;
    write_file(near.bin() / "game.toml", game);
    // With --game given, a game.toml elsewhere plays no part; the store is still expected beside
    // the program.
    const StartupRun ok = near.settings({"--game", (near.bin() / "game.toml").string()});
    ASSERT_EQ(ok.run.status, 0) << ok.run.err;
    EXPECT_EQ(ok.state.at("overlay_worker"), "1");
    EXPECT_NE(ok.out_lines.find("corvane: additive overlay capture store = " +
                                (near.bin() / "overlay_captures.json").string() + " (+ .d history)\n"),
              std::string::npos)
        << ok.out_lines;
    // The built command's quoted interpreter is found (python3 on PATH).
    EXPECT_NE(ok.out_lines.find("corvane: overlay autocompile interpreter: /"), std::string::npos) << ok.out_lines;

    // The store path beside the program is 22 bytes longer than its folder: over 767 here.
    const std::string part(200, 'd');
    StartupTree deep(fs::path(part) / part / part / part / "bin");
    // Guards the premise: if the path came out short enough, the run below would succeed for a
    // reason that has nothing to do with the join.
    ASSERT_GT((deep.bin() / "overlay_captures.json").string().size(), 767u);
    write_file(deep.bin() / "game.toml", game);
    const StartupRun refused = deep.settings({"--game", (deep.bin() / "game.toml").string()});
    EXPECT_EQ(refused.run.status, 1);
    EXPECT_NE(refused.run.err.find("corvane: overlay cache init failed: overlay capture path exceeds runtime limit\n"),
              std::string::npos)
        << refused.run.err;
    // The line announcing the store must be missing, since its path was turned down.
    EXPECT_EQ(refused.out_lines.find("additive overlay capture store"), std::string::npos);
}
