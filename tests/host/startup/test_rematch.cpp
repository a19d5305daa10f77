// The lobby rematch's settings round trip from outside: the probe runs the settings pass and
// a boot's choices, then the rematch with the launcher stand-in changing fields as a user
// would; the live values it leaves, settings.toml (read by Python's tomllib, keys the
// launcher does not show kept), game.toml's multitap choice and "bios.cfg" are checked, as
// are a closed launcher and a settings.toml broken meanwhile (both leave the files alone).
// corvane itself in scripted lobby matches: the rematch writes the same files, and a netplay
// match's session BIOS gives its three lines (the retail image found is an in-process case
// over forged images).
#include <gtest/gtest.h>

#include "host/host_settings.h"
#include "host/startup/startup_bios.h"
#include "host/startup/startup_boot.h"
#include "platform/plat_exe_dir.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/util/psx_switches.h"
#include "tests/host/startup/boot_tree.h"
#include "tests/support/crc_forge.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

const char* const k_game_toml = R"([game]
name = "Rematch Game"
exe = "m.exe"
load_address = "0x80010000"
text_size = "0x1000"
players = 2

[recompiler]
seeds = "s"

[controller]
# the choice the rematch rewrites
multitap_analog = true
deadzone = 4000
)";

const char* const k_settings_toml = R"([video]
renderer = "opengl"
window_width = 1280
fov_scale = 1.25

[netplay]
lobby_url = "wss://lobby.example/ws"

[quenby_timing]
mode = "medium"
)";

// Python reads the file as TOML and prints the named keys ("table.key"), one per line.
std::string toml_keys(const fs::path& file, const std::vector<std::string>& keys)
{
    std::string script = "import sys, tomllib\nd = tomllib.load(open(sys.argv[1], 'rb'))\n"
                         "for k in sys.argv[2:]:\n"
                         "    t, _, key = k.partition('.')\n"
                         "    print(k, repr(d.get(t, {}).get(key)))\n";
    std::vector<std::string> argv = {"python3", "-c", script, file.string()};
    argv.insert(argv.end(), keys.begin(), keys.end());
    const ProcessRun r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

const char* const k_user_edits = "volume=35,display_aspect=1,window_width=1920,rewind_depth=150,rewind_interval=1,"
                                 "rewind_enabled=1,assist_buttons[0]=50,assist_buttons[1]=7,assist_buttons[3]=1000,"
                                 "vsync=2,fmv_filter=3,player_deadzone[0]=25,multitap_analog=0,renderer_index=0,"
                                 "fullscreen=1,audio_freq=48000,internal_resolution=960";

} // namespace

TEST(Rematch, LauncherAnswerBecomesTheLiveSettingsAndTheFiles)
{
    BootTree t;
    write_file(t.bin() / "game.toml", std::string(k_game_toml));
    write_file(t.bin() / "settings.toml", std::string(k_settings_toml));
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 0);
    const StartupRun r = t.rematch({"--headless", "--disc", disc.string()},
                                      {"PSX_TEST_LAUNCHER_RESULTS=0", std::string("PSX_TEST_LAUNCHER_SETTINGS=") + k_user_edits});
    ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    const struct {
        const char* key;
        const char* want;
    } live[] = {
        {"again", "1"},
        {"from_lobby", "1"},
        {"renderer", "0"},
        {"win_w", "1920"},
        {"fullscreen", "1"},
        {"aspect", "403"}, // 16:9 chosen, and the next match still starts at 4:3
        {"vsync", "0"},
        {"fmv_filter", "2"},
        {"volume", "35"},
        {"audio_freq", "48000"},
        {"hotkey_rewind", "1272"}, // 50 is no code a pad makes: the default
        {"hotkey_menu", "7"},
        {"hotkey_ff", "1528"},
        {"hotkey_ff_toggle", "0"}, // 1000 names no button
        {"rewind", "1"},
        {"rewind_depth", "150"},
        {"rewind_interval", "1"},
        {"rewind_info", "150/1"},
        {"internal_res", "960"},
        {"scale", "4"}, // 960 lines over 240 on the software renderer
        {"offline_pads", "2"},
        {"disc_index", "1"}, // no roster: the index stays
        {"multitap_analog", "0"},
        {"deadzone0", "8191"},
        {"global_deadzone", "8191"},
        {"pad_device0", "keyboard"},
    };
    for (const auto& l : live)
        EXPECT_EQ(r.state.at(l.key), l.want) << l.key << "\n" << r.run.out;
    EXPECT_EQ(r.state.at("card2"), "") << "the launcher kept the writable folder's own card: no choice, so its default";
    EXPECT_EQ(r.state.at("bios_path"), t.bios().string()) << "no BIOS chosen: the shipped image";
    EXPECT_NE(r.out_lines.find("corvane: rematch from lobby (netplay=0)\n"), std::string::npos) << r.out_lines;

    EXPECT_EQ(toml_keys(t.bin() / "settings.toml",
                        {"video.renderer", "video.window_width", "video.aspect_ratio", "video.vsync",
                         "video.fmv_filter", "video.fullscreen", "video.rewind", "video.rewind_depth",
                         "video.rewind_interval", "video.fov_scale", "hotkeys.rewind_pad",
                         "hotkeys.save_state_menu_pad", "hotkeys.fast_forward_toggle_pad", "audio.frequency",
                         "controller.p1_deadzone", "controller.multitap_analog", "netplay.lobby_url",
                         "quenby_timing.mode"}),
              "video.renderer 'software'\nvideo.window_width 1920\nvideo.aspect_ratio '16:9'\n"
              "video.vsync 'immediate'\nvideo.fmv_filter 'sharp'\nvideo.fullscreen 1\nvideo.rewind True\n"
              "video.rewind_depth 150\nvideo.rewind_interval 1\nvideo.fov_scale 1.25\nhotkeys.rewind_pad 1272\n"
              "hotkeys.save_state_menu_pad 7\nhotkeys.fast_forward_toggle_pad 0\naudio.frequency 48000\n"
              "controller.p1_deadzone 8191\ncontroller.multitap_analog False\n"
              "netplay.lobby_url 'wss://lobby.example/ws'\nquenby_timing.mode 'medium'\n");
    EXPECT_EQ(toml_keys(t.bin() / "game.toml", {"controller.multitap_analog", "controller.deadzone"}),
              "controller.multitap_analog False\ncontroller.deadzone 4000\n");
    EXPECT_NE(read_file_text(t.bin() / "game.toml").find("# the choice the rematch rewrites"), std::string::npos)
        << "the one key is edited in place, the other lines kept";
    EXPECT_EQ(read_file_text(t.bin() / "bios.cfg"), "\n") << "the shipped BIOS: an empty record";

    // OpenGL takes scales up to 32: 8640 lines over 240.
    const StartupRun gl = t.rematch({"--headless", "--disc", disc.string()},
                                    {"PSX_TEST_LAUNCHER_RESULTS=0",
                                     "PSX_TEST_LAUNCHER_SETTINGS=renderer_index=1,internal_resolution=8640"});
    ASSERT_EQ(gl.run.status, 0) << gl.run.err;
    EXPECT_EQ(gl.state.at("renderer"), "1");
    EXPECT_EQ(gl.state.at("scale"), "32");
}

TEST(Rematch, ARememberedBiosIsShownAndKept)
{
    StartupTree t;
    // With the module builder beside the program a BIOS can be chosen, so the launcher shows one.
    fs::create_directory_symlink(fs::path(plat_executable_dir()) / "overlay_toolchain", t.bin() / "overlay_toolchain");
    fs::copy_file(t.bios(), t.bin() / "bios" / "mine.bin");
    write_file(t.bin() / "bios.cfg", std::string("bios/mine.bin\n"));
    const StartupRun r = t.rematch({"--headless"}, {"PSX_TEST_LAUNCHER_RESULTS=0"});
    ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    EXPECT_EQ(r.state.at("bios_path"), fs::weakly_canonical(t.bin() / "bios" / "mine.bin").string());
    EXPECT_EQ(read_file_text(t.bin() / "bios.cfg"), "bios/mine.bin\n");
    EXPECT_NE(toml_keys(t.bin() / "settings.toml", {"bios.path"}).find("mine.bin"), std::string::npos);
    // There was no settings.toml; the one saved now names the renderer, so the next launcher
    // shows the software renderer as a choice made rather than offering OpenGL.
    EXPECT_EQ(r.state.at("settings_chose_renderer"), "1");
}

// Without the module builder this build can only run its own BIOS: no BIOS is shown, and the
// shipped image becomes the preference.
TEST(Rematch, ABuildWithoutABiosChoiceShowsNone)
{
    StartupTree t;
    fs::copy_file(t.bios(), t.bin() / "bios" / "mine.bin");
    write_file(t.bin() / "bios.cfg", std::string("bios/mine.bin\n"));
    const StartupRun r = t.rematch({"--headless"}, {"PSX_TEST_LAUNCHER_RESULTS=0"});
    ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    EXPECT_EQ(r.state.at("bios_path"), t.bios().string());
    EXPECT_EQ(read_file_text(t.bin() / "bios.cfg"), "\n");
    EXPECT_EQ(toml_keys(t.bin() / "settings.toml", {"bios.path"}), "bios.path None\n");
}

// A two-disc roster with locked digital pads: the launcher's disc number becomes the disc
// index, and multitap analog stays off without game.toml being written.
TEST(Rematch, RosterDiscIndexAndLockedDigitalPads)
{
    BootTree t;
    fs::create_directories(t.bin() / "discs");
    fs::copy_file(t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 0), t.bin() / "discs" / "a.iso");
    fs::copy_file(t.make_disc("SLUS_990.02", "BOOT = cdrom:\\SLUS_990.02;1", 0), t.bin() / "discs" / "b.iso");
    const std::string game = "[game]\nname = \"Two Discs\"\nexe = \"m.exe\"\nload_address = \"0x80010000\"\ntext_size = \"0x1000\"\ndiscs = [\"discs/a.iso\", \"discs/b.iso\"]\n"
                             "[controller]\nmultitap_analog = true\ndefault_mode = \"digital\"\nlock_mode = true\n"
                             "[recompiler]\nseeds = \"s\"\n";
    write_file(t.bin() / "game.toml", game);
    write_file(t.bin() / "settings.toml", std::string("[disc]\nselected = 2\n"));
    const StartupRun r = t.rematch({"--headless"}, {"PSX_TEST_LAUNCHER_RESULTS=0", "PSX_TEST_LAUNCHER_SETTINGS=disc_number=1"});
    ASSERT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    EXPECT_EQ(r.state.at("disc_index"), "1");
    EXPECT_EQ(r.state.at("offline_pads"), "1");
    EXPECT_EQ(r.state.at("multitap_analog"), "0");
    EXPECT_EQ(toml_keys(t.bin() / "settings.toml", {"disc.selected", "controller.multitap_analog"}),
              "disc.selected 1\ncontroller.multitap_analog False\n");
    EXPECT_EQ(read_file_text(t.bin() / "game.toml"), game) << "forced digital pads leave game.toml alone";
}

TEST(Rematch, AClosedLauncherOrABrokenSettingsFileLeavesTheFilesAlone)
{
    BootTree t;
    write_file(t.bin() / "game.toml", std::string(k_game_toml));
    write_file(t.bin() / "settings.toml", std::string(k_settings_toml));
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 0);
    const StartupRun closed = t.rematch({"--headless", "--disc", disc.string()}, {"PSX_TEST_LAUNCHER_RESULTS=1"});
    EXPECT_EQ(closed.run.status, 0) << closed.run.err;
    EXPECT_EQ(closed.state.at("again"), "0");
    EXPECT_EQ(closed.state.at("exit_status"), "0");
    EXPECT_EQ(read_file_text(t.bin() / "settings.toml"), k_settings_toml);
    EXPECT_EQ(read_file_text(t.bin() / "game.toml"), k_game_toml);
    EXPECT_FALSE(fs::exists(t.bin() / "bios.cfg"));

    const StartupRun broken = t.rematch({"--headless", "--disc", disc.string()},
                                           {"PSX_TEST_LAUNCHER_RESULTS=0", "PROBE_BREAK_SETTINGS=1",
                                            std::string("PSX_TEST_LAUNCHER_SETTINGS=") + k_user_edits});
    ASSERT_EQ(broken.run.status, 0) << broken.run.err;
    EXPECT_EQ(broken.state.at("win_w"), "1920") << "the choices still hold for the next match";
    EXPECT_EQ(read_file_text(t.bin() / "settings.toml"), "[video\nrenderer = \n") << "not saved over";
    EXPECT_NE(broken.run.err.find("settings.toml cannot be parsed; the launcher's choices are not saved to it"),
              std::string::npos)
        << broken.run.err;
}

// corvane in two scripted lobby matches: the rematch's files are written by the program, and
// with netplay the lobby's session BIOS chooses the second match's BIOS.
TEST(Rematch, CorvaneRematchFilesAndSessionBios)
{
    BootTree t;
    write_file(t.bin() / "game.toml", std::string(k_game_toml));
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 0);
    const std::vector<std::string> base = {"PSX_TEST_LOBBY_MATCH=1", "PSX_TEST_LOBBY_FRAMES=2",
                                           "PSX_TEST_LAUNCHER_RESULTS=0",
                                           "PSX_TEST_LAUNCHER_SETTINGS=window_width=960,assist_buttons[2]=30"};
    const ProcessRun plain = t.run({t.corvane().string(), "--headless", "--disc", disc.string()}, base);
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    EXPECT_NE(plain.out.find("corvane: rematch from lobby (netplay=0)\n"), std::string::npos) << plain.out;
    EXPECT_EQ(toml_keys(t.bin() / "settings.toml", {"video.window_width", "hotkeys.fast_forward_pad"}),
              "video.window_width 960\nhotkeys.fast_forward_pad 1528\n");
    EXPECT_EQ(read_file_text(t.bin() / "bios.cfg"), "\n");
    EXPECT_EQ(toml_keys(t.bin() / "game.toml", {"controller.multitap_analog"}), "controller.multitap_analog True\n");

    struct Case {
        const char* bios;
        int status;
        const char* line;
        int boots;
    } cases[] = {
        {"PSX_TEST_LOBBY_BIOS=openbios", 0, "corvane: rematch session BIOS = OpenBIOS (preference unchanged)\n", 2},
        {"PSX_TEST_LOBBY_BIOS=scph1001:37157331", 1,
         "corvane: rematch session BIOS scph1001 (crc 37157331) required but no validated dump — aborting\n", 1},
        {"PSX_TEST_LOBBY_BIOS=", 0, "corvane: rematch from lobby (netplay=1)\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bios);
        std::vector<std::string> env = base;
        env.push_back(c.bios);
        // No peer plays here: the match's start fails on an address that is not this machine's
        // (TEST-NET), which in a lobby match goes back to the lobby and on to the rematch.
        const ProcessRun r = t.run(
            {t.corvane().string(), "--headless", "--netplay", "--net-bind", "192.0.2.1:7777", "--disc", disc.string()},
            env);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_EQ(occurrences(r.out, "corvane runtime: loading BIOS from "), c.boots) << r.out;
        EXPECT_EQ(occurrences(r.out, "rematch session BIOS"), c.bios[20] ? 1 : 0) << r.out;
    }
    EXPECT_EQ(read_file_text(t.bin() / "bios.cfg"), "\n") << "the match's BIOS never becomes the preference";
}

// The next match's BIOS in-process: the preference, else the shipped image; with netplay the
// lobby's session BIOS for that match only, a retail one found among forged SCPH-1001 images.
TEST(Rematch, SessionBiosChoosesTheNextMatchsBios)
{
    ScratchDir dir;
    const fs::path retail = write_forged_bios(dir / "scph1001.bin", HOST_EXPECTED_BIOS_CRC), mine = dir / "mine.bin";
    // A retail backend as a built BIOS module would register it.
    static const PsxBiosImage k_retail_image = {0, 0, 0, 0, 0, 524288, HOST_EXPECTED_BIOS_CRC, 0, nullptr,
                                                "SCPH-1001", 0};
    static const PsxBiosBackend k_retail = {&k_retail_image, nullptr, nullptr, nullptr, 0, nullptr, 0};
    psx_bios_has_selectable(); // the built-in backends first
    const u32 registered = psx_bios_registry_count;
    ASSERT_EQ(psx_bios_register(&k_retail), 1);
    struct Case {
        const char* name;
        bool netplay;
        const char* caps; // PSX_TEST_LOBBY_BIOS, null: unset
        fs::path preference;
        int ok;
        fs::path bios; // empty: the shipped image
        std::string line;
    } cases[] = {
        {"offline keeps the preference", false, "openbios", mine, 1, mine, ""},
        {"no agreement keeps it", true, nullptr, mine, 1, mine, ""},
        {"an unknown token keeps it", true, "psone", mine, 1, mine, ""},
        {"OpenBIOS for the match", true, "openbios", mine, 1, {}, "corvane: rematch session BIOS = OpenBIOS "
                                                                  "(preference unchanged)\n"},
        {"the retail image as preferred", true, "scph1001:37157331", retail, 1, retail,
         "corvane: rematch session BIOS = SCPH-1001 (" + retail.string() + "; preference unchanged)\n"},
        {"any CRC-32 accepted when none is named", true, "scph1001", retail, 1, retail, "; preference unchanged)\n"},
        {"no dump with that CRC-32", true, "scph1001:12345678", retail, 0, {},
         "corvane: rematch session BIOS scph1001 (crc 12345678) required but no validated dump — aborting\n"},
        {"no preference: the shipped image", false, nullptr, {}, 1, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.caps)
            setenv("PSX_TEST_LOBBY_BIOS", c.caps, 1);
        else
            unsetenv("PSX_TEST_LOBBY_BIOS");
        psx_switches_reset_for_tests();
        ae_np_set_session_bios_token(nullptr, 0);
        StartupState st;
        st.netplay.enabled = c.netplay;
        testing::internal::CaptureStdout();
        const int ok = startup_rematch_bios(st, c.preference, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(st.exit_status, c.ok ? 0 : 1);
        if (c.ok && !c.bios.empty())
            EXPECT_EQ(st.bios_path, c.bios);
        if (c.ok && c.bios.empty())
            EXPECT_EQ(st.bios_path.filename(), "OpenBIOS.BIN") << st.bios_path;
        if (!c.line.empty())
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        else
            EXPECT_EQ(out, "");
    }
    unsetenv("PSX_TEST_LOBBY_BIOS");
    psx_switches_reset_for_tests();
    ae_np_set_session_bios_token(nullptr, 0);
    psx_bios_registry_count = registered;
}

TEST(Rematch, SessionBiosTokens)
{
    struct Case {
        const char* token;
        u32 crc;
        const char* kept;
        u32 kept_crc;
    } cases[] = {{"scph1001", 0x37157331u, "scph1001", 0x37157331u}, {"openbios", 0x1234u, "openbios", 0},
                 {"OpenBIOS", 5, "", 0}, {"scph5501", 5, "", 0}, {"", 5, "", 0}, {nullptr, 5, "", 0}};
    for (const Case& c : cases) {
        ae_np_set_session_bios_token("scph1001", 9); // something recorded before
        ae_np_set_session_bios_token(c.token, c.crc);
        EXPECT_STREQ(g_lnch_session_bios, c.kept) << (c.token ? c.token : "(null)");
        EXPECT_EQ(g_lnch_session_bios_crc, c.kept_crc) << (c.token ? c.token : "(null)");
    }
    ae_np_set_session_bios_token(nullptr, 0);
}

// Two sessions in the probe through the scripted rematch, a plugin of the mods folder
// ("probe.session") setting host values in its first activation only: the second session
// starts from what a run without the plugin has, frame period included (the plugin set a
// vblank rate); its load acceleration is said once, in the first session. A render pass left
// open over the rematch refuses the bank reset: the session start ends with its message.
TEST(Rematch, WhatAPluginSetIsBackToTheUsersValuesInTheNextSession)
{
    const std::string manifest = "format_version = 10\nid = \"probe.pkg\"\nversion = \"1.0.0\"\nname = \"P\"\n"
                                 "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n"
                                 "default_enabled = true\n[[plugin]]\nfeature = \"f\"\nid = \"probe.session\"\n";
    const std::vector<std::string> keys = {"vsync", "frame_period", "interpolation", "auto_skip_fmv", "bezel",
                                           "mod_disc", "mod_loads", "adaptive", "aspect", "texfilter"};
    const std::vector<std::string> env = {"PSX_TEST_LAUNCHER_RESULTS=0", "PROBE_SESSION_PLUGIN=1"};
    StartupRun runs[2];
    for (int with_plugin = 0; with_plugin < 2; ++with_plugin) {
        BootTree t;
        write_file(t.bin() / "game.toml", std::string(k_game_toml));
        if (with_plugin)
            write_file(t.bin() / "mods" / "installed" / "probe.pkg" / "1.0.0" / "manifest.toml", manifest);
        const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 0);
        runs[with_plugin] = t.rematch({"--headless", "--disc", disc.string()}, env);
        ASSERT_EQ(runs[with_plugin].run.status, 0) << runs[with_plugin].run.out << runs[with_plugin].run.err;
        if (!with_plugin)
            continue;
        const StartupRun& r = runs[1];
        EXPECT_EQ(r.state.at("activations"), "2");
        const std::string line = "corvane: mod selected 8x load acceleration (3 release frames)\n";
        EXPECT_EQ(occurrences(r.out_lines, line), 1) << r.out_lines;
        EXPECT_LT(r.out_lines.find(line), r.out_lines.find("corvane: rematch from lobby")) << r.out_lines;

        const StartupRun pass = t.rematch({"--headless", "--disc", disc.string()}, [&] {
            std::vector<std::string> e = env;
            e.push_back("PROBE_RENDER_PASS=1");
            return e;
        }());
        EXPECT_EQ(pass.run.status, 1) << pass.run.out << pass.run.err;
        EXPECT_EQ(occurrences(pass.run.err, "corvane: cannot reset enhancement resources at session start\n"), 1)
            << pass.run.err;
        EXPECT_EQ(pass.state.at("activations"), "1") << "no plugin activated in the refused session";
        EXPECT_EQ(pass.out_lines.find("rematch from lobby"), std::string::npos);
    }
    EXPECT_EQ(runs[0].state.at("activations"), "0");
    EXPECT_EQ(runs[0].state.at("bezel"), "");
    EXPECT_EQ(runs[0].state.at("mod_disc"), "-1/-1");
    EXPECT_EQ(runs[0].state.at("mod_loads"), "-1/-1");
    EXPECT_EQ(runs[0].state.at("adaptive"), "0");
    for (const std::string& key : keys)
        EXPECT_EQ(runs[1].state.at(key), runs[0].state.at(key)) << key;
}

// corvane in a scripted lobby match with a package selecting the fast-loading plugin: each of
// the two sessions activates it again after its reset and says its load acceleration before
// that session boots.
TEST(Rematch, CorvaneActivatesThePluginsAgainForTheNextMatch)
{
    BootTree t;
    write_file(t.bin() / "game.toml", std::string(k_game_toml));
    write_file(t.bin() / "mods" / "installed" / "psx.enhancement.fast-loading" / "1.0.0" / "manifest.toml",
               std::string("format_version = 10\nid = \"psx.enhancement.fast-loading\"\nversion = \"1.0.0\"\n"
                           "name = \"B\"\n[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"fast-loading\"\n"
                           "name = \"F\"\ndefault_enabled = true\n[[plugin]]\nfeature = \"fast-loading\"\n"
                           "id = \"psx.fast-loading\"\n[[option]]\nfeature = \"fast-loading\"\nid = \"multiplier\"\n"
                           "label = \"O\"\ntype = \"choice\"\ndefault = \"8\"\n"
                           "choice = [{ value = \"8\", label = \"V\" }]\n"));
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 0);
    const ProcessRun r = t.run({t.corvane().string(), "--headless", "--disc", disc.string()},
                               {"PSX_TEST_LOBBY_MATCH=1", "PSX_TEST_LOBBY_FRAMES=2", "PSX_TEST_LAUNCHER_RESULTS=0"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string line = "corvane: mod selected 8x load acceleration (0 release frames)\n";
    const std::string boot = "corvane runtime: loading BIOS from ";
    ASSERT_EQ(occurrences(r.out, line), 2) << r.out;
    ASSERT_EQ(occurrences(r.out, boot), 2) << r.out;
    const size_t first = r.out.find(line), second = r.out.find(line, first + 1);
    const size_t first_boot = r.out.find(boot), second_boot = r.out.find(boot, first_boot + 1);
    EXPECT_LT(first, first_boot) << r.out;
    EXPECT_LT(first_boot, second) << r.out;
    EXPECT_LT(second, r.out.find("corvane: rematch from lobby (netplay=0)\n")) << r.out;
    EXPECT_LT(r.out.find("corvane: rematch from lobby (netplay=0)\n"), second_boot) << r.out;
}
