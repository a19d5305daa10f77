// The boot's host side: PSX_SUPERSAMPLE's words, the internal scale and its clamp, the
// window's size rules, the players' device words and the pads behind a multitap (its
// question wrapped at link time: none is emulated), and through the probe in a folder tree
// (under the test's Xvfb where a window is made) the renderer requests with their fallbacks,
// the headless modes, hidden windows, input.ini written, read back, and read line by line,
// and the gamepad deadzone taken from player 1.
#include <gtest/gtest.h>

#include <cstdio>

#include "host/startup/startup_input_audio.h"
#include "host/startup/startup_phases.h"
#include "host/startup/startup_video.h"
#include "runtime/ports/sio_pad.h"
#include "platform/sdl/plat_sdl_present.h"
#include "tests/host/startup/startup_tree.h"
#include "tests/support/xvfb_display.h"

namespace fs = std::filesystem;

namespace {
u32 s_multitap_ports;          // bit n: port n sits on a multitap
int s_config_capable[2] = {-1, -1}; // the last switch of each port (-1: none)
}

extern "C" {
int __real__Z19sio_pad_on_multitapj(u32 port);
int __wrap__Z19sio_pad_on_multitapj(u32 port)
{
    return port < 2 && (s_multitap_ports >> port & 1) ? 1 : __real__Z19sio_pad_on_multitapj(port);
}
void __real__Z26sio_set_pad_config_capableji(u32 port, int on);
void __wrap__Z26sio_set_pad_config_capableji(u32 port, int on)
{
    if (port < 2)
        s_config_capable[port] = on;
    __real__Z26sio_set_pad_config_capableji(port, on);
}
}

namespace {

// The variables of a run on the test's Xvfb, with SDL's audio kept off any real device.
std::vector<std::string> display_env(std::vector<std::string> more = {})
{
    std::string error;
    const std::string display = xvfb_display(&error);
    EXPECT_FALSE(display.empty()) << error;
    more.push_back("DISPLAY=" + display);
    more.push_back("SDL_AUDIODRIVER=dummy");
    return more;
}

// The default map as the probe prints it: button sources (kind 1) and axis directions.
std::string default_map()
{
    return "up=1:11,down=1:12,left=1:13,right=1:14,cross=1:0,circle=1:1,square=1:2,triangle=1:3,l1=1:9,"
           "r1=1:10,l2=2:4,r2=2:5,l3=1:7,r3=1:8,start=1:6,select=1:4,ls_up=3:1,ls_down=2:1,ls_left=3:0,"
           "ls_right=2:0,rs_up=3:3,rs_down=2:3,rs_left=3:2,rs_right=2:2";
}

std::string empty_map()
{
    return "up=,down=,left=,right=,cross=,circle=,square=,triangle=,l1=,r1=,l2=,r2=,l3=,r3=,start=,select=,"
           "ls_up=,ls_down=,ls_left=,ls_right=,rs_up=,rs_down=,rs_left=,rs_right=";
}

} // namespace

TEST(StartupHost, SupersampleWords)
{
    const struct {
        const char* text;
        int milli; // 0: refused
    } cases[] = {
        {"1.5x", 1500}, {"1.5X", 1500}, {"2", 2000}, {"4.0", 4000}, {"1.0", 1000}, {"3.1255", 3125}, {"1.", 1000},
        {"0.5", 0}, {"4.1", 0}, {"150", 0}, {"1.5y", 0}, {"1.5xx", 0}, {"", 0}, {"x", 0}, {".5", 0}, {"-2", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        int milli = -1;
        const int ok = startup_parse_supersample(c.text, &milli);
        EXPECT_EQ(ok, c.milli != 0) << c.text;
        if (c.milli)
            EXPECT_EQ(milli, c.milli) << c.text;
        else
            EXPECT_EQ(milli, -1) << c.text << ": nothing written when refused";
    }
}

TEST(StartupHost, InternalScaleOfARequest)
{
    const struct {
        int request, ref, display, ss, scale;
    } cases[] = {
        {1080, 240, 0, 1000, 5},  // the ceiling of 1080 / 240
        {1080, 240, 0, 2000, 9},  // 2160 lines
        {1, 240, 1080, 2000, 1},  // native
        {240, 240, 0, 1000, 1},   // not above the reference
        {-1, 240, 1080, 1000, 5}, // the display's lines
        {-1, 240, 0, 1500, 1},    // the display, unmeasured
        {720, 0, 0, 1000, 3},     // reference 240 when not configured
        {8640, 240, 0, 4000, 144},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startup_internal_scale(c.request, c.ref, c.display, c.ss), c.scale)
            << c.request << " " << c.ss;
}

TEST(StartupHost, PlayerDeviceWords)
{
    const struct {
        const char* text;
        int kind;
        const char* name;
    } cases[] = {
        {"", PSX_PLAYER_NONE, ""},
        {" None ", PSX_PLAYER_NONE, ""},
        {"KEYBOARD", PSX_PLAYER_KEYBOARD, ""},
        {"auto", PSX_PLAYER_GAMEPAD, ""},
        {"Gamepad", PSX_PLAYER_GAMEPAD, ""},
        {"  controller ", PSX_PLAYER_GAMEPAD, ""}, // any gamepad, as "auto" and "gamepad"
        {"Controller 2", PSX_PLAYER_GAMEPAD, "Controller 2"},
        {" Xbox Wireless Pad ", PSX_PLAYER_GAMEPAD, "Xbox Wireless Pad"},
        {"030000005e0400008e02000010010000abcdefgh", PSX_PLAYER_GAMEPAD, "030000005e0400008e02000010010000abcdefg"},
    };
    for (const auto& c : cases) {
        PlayerInput slot;
        std::snprintf(slot.guid, sizeof slot.guid, "stale");
        startup_player_device(slot, c.text);
        EXPECT_EQ(slot.kind, c.kind) << "'" << c.text << "'";
        EXPECT_STREQ(slot.guid, c.name) << "'" << c.text << "'";
    }
}

// A pad behind a multitap is digital and answers no configuration unless multitap analog
// support is on; elsewhere the player's mode decides.
TEST(StartupHost, PadsBehindAMultitapWithoutAnalogSupportAreDigital)
{
    const struct {
        int on_multitap, multitap_analog, mode;
        u8 kind;
        int config;
    } cases[] = {
        {0, 0, 1, SIO_PAD_ANALOG, 1},
        {1, 0, 1, SIO_PAD_DIGITAL, 0},
        {1, 1, 1, SIO_PAD_ANALOG, 1},
        {0, 0, 0, SIO_PAD_DIGITAL, 1}, // analog pad starting digital
        {1, 0, 0, SIO_PAD_DIGITAL, 0},
        {0, 0, 2, SIO_PAD_DIGITAL, 0},
        {1, 1, 2, SIO_PAD_DIGITAL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "multitap " << c.on_multitap << " analog support " << c.multitap_analog
                                        << " mode " << c.mode);
        StartupState st;
        st.pad_device[0] = st.pad_device[1] = "keyboard";
        st.pad_mode[0] = st.pad_mode[1] = c.mode;
        s_multitap_ports = c.on_multitap ? 2u : 0u; // port 1 only
        sio_set_multitap_analog(c.multitap_analog);
        s_config_capable[0] = s_config_capable[1] = -1;
        startup_players_and_pads(st);
        EXPECT_EQ(sio_get_pad_analog(1), c.kind);
        EXPECT_EQ(s_config_capable[1], c.config) << "configuration mode answered";
        EXPECT_EQ(s_config_capable[0], c.mode != 2 ? 1 : 0) << "port 0 is direct";
        EXPECT_EQ(sio_get_pad_analog(0), c.mode == 1 ? SIO_PAD_ANALOG : SIO_PAD_DIGITAL) << "port 0 is direct";
    }
    s_multitap_ports = 0;
    sio_set_multitap_analog(0);
}

TEST(StartupHost, WindowSizes)
{
    const PlatRect full_hd = {0, 0, 1920, 1080}, small = {0, 0, 800, 500}, empty = {0, 0, 0, 0};
    const struct {
        int configured, num, den;
        const PlatRect* usable;
        int w, h;
    } cases[] = {
        {500, 4, 3, &full_hd, 640, 480},  // at least 640
        {0, 4, 3, &full_hd, 960, 720},    // 240 x (1080 / 360) lines
        {0, 16, 9, &full_hd, 1280, 720},
        {0, 4, 3, nullptr, 640, 480},     // no display: 4 x 480 / 3
        {0, 4, 3, &empty, 640, 480},
        {1000, 4, 3, &small, 666, 499},   // narrowed to the usable height
        {2400, 16, 9, &full_hd, 1920, 1080},
        {0, 4, 3, &small, 640, 480},      // factor 2 at least, then 500 lines fit
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        startup_window_size(c.configured, c.num, c.den, c.usable, &w, &h);
        EXPECT_EQ(w, c.w) << c.configured << " " << c.num << ":" << c.den;
        EXPECT_EQ(h, c.h) << c.configured << " " << c.num << ":" << c.den;
    }
}

TEST(StartupHost, HeadlessScaleSwitches)
{
    StartupTree t;
    write_file(t.bin() / "settings.toml", std::string("[video]\nrenderer = \"opengl\"\n"));
    const struct {
        std::vector<std::string> env;
        const char* scale;
        const char* ss_milli;
        const char* line; // in standard output or error
    } cases[] = {
        {{"PSX_INTERNAL_RESOLUTION=1080p"}, "4", "1000", "corvane: supersampling 5x clamped to 4x (software maximum)\n"},
        {{"PSX_INTERNAL_RESOLUTION=1080p", "PSX_SUPERSAMPLE=2.0"}, "4", "2000",
         "corvane: supersampling 9x clamped to 4x (software maximum)\n"},
        {{"PSX_SUPERSAMPLE=1.5x"}, "1", "1500", "corvane: supersample 1.5x on the internal-resolution target\n"},
        {{"PSX_SUPERSAMPLE=4.1"}, "1", "1000", "corvane: PSX_SUPERSAMPLE=4.1 not understood (1.0..4.0)\n"},
        {{"PSX_INTERNAL_RESOLUTION=150p"}, "1", "1000",
         "corvane: PSX_INTERNAL_RESOLUTION=150p not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, "
         "or lines)\n"},
        {{"PSX_INTERNAL_RESOLUTION=600"}, "3", "1000",
         "corvane: internal resolution 600 lines (reference 240 lines): 3x requested\n"},
        {{"PSX_INTERNAL_RESOLUTION=1440P"}, "4", "1000",
         "corvane: internal resolution 1440p (reference 240 lines): 4x requested\n"},
    };
    for (const auto& c : cases) {
        const StartupRun r = t.host({"--headless"}, c.env);
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        EXPECT_EQ(r.state.at("scale"), c.scale) << c.env.back();
        EXPECT_EQ(r.state.at("ss_milli"), c.ss_milli) << c.env.back();
        EXPECT_NE((r.out_lines + r.run.err).find(c.line), std::string::npos) << r.out_lines << r.run.err;
        EXPECT_NE(r.out_lines.find("corvane: renderer backend requested: software (headless)\n"), std::string::npos)
            << r.out_lines;
        EXPECT_NE(r.out_lines.find("corvane: headless frontend enabled\n"), std::string::npos);
        EXPECT_EQ(r.state.at("window"), "0x0") << "no window";
        EXPECT_EQ(r.state.at("sdl_renderer"), "0");
        EXPECT_FALSE(fs::exists(t.bin() / "input.ini")) << "headless runs set up no input";
    }
}

TEST(StartupHost, WindowAndRendererUnderXvfb)
{
    StartupTree t;
    // Vulkan is a settings choice only where the game offers it.
    const std::string vulkan_game = "[game]\nname = \"Fixture\"\nexe = \"game.exe\"\nload_address = \"0x80010000\"\n"
                                    "entry = \"0x80010000\"\ntext_size = \"0x1000\"\n[recompiler]\n"
                                    "seeds = \"seeds.txt\"\n[video]\noffer_vulkan = true\n";
    const struct {
        std::string game, settings;
        std::vector<std::string> args, env;
        const char* window;
        const char* shown;
        const char* backend; // 0 software, 1 OpenGL, 2 Vulkan
        const char* requested;
    } cases[] = {
        {"", "[video]\nrenderer = \"software\"\n", {}, {}, "960x720", "1", "0",
         "corvane: renderer backend requested: software\n"},
        {"", "[video]\nrenderer = \"software\"\nwindow_width = 700\n", {"--hidden-window"}, {}, "700x525", "0", "0",
         nullptr},
        // Mesa's lavapipe is the Vulkan driver here.
        {vulkan_game, "[video]\nrenderer = \"vulkan\"\n", {}, {}, "960x720", "1", "2",
         "corvane: renderer backend requested: vulkan\n"},
        // No Vulkan driver: the software renderer draws.
        {vulkan_game, "[video]\nrenderer = \"vulkan\"\n", {}, {"VK_ICD_FILENAMES=/nonexistent/icd.json"}, "960x720",
         "1", "0", "corvane: vulkan: "},
        {"", "[video]\nrenderer = \"opengl\"\n", {}, {}, "960x720", "1", "1",
         "corvane: renderer backend requested: opengl\n"},
        // An OpenGL the driver cannot give in 3.3 core: the software renderer draws.
        {"", "[video]\nrenderer = \"opengl\"\n", {}, {"MESA_GL_VERSION_OVERRIDE=3.0"}, "960x720", "1", "0",
         nullptr},
    };
    for (const auto& c : cases) {
        fs::remove(t.bin() / "game.toml");
        if (!c.game.empty())
            write_file(t.bin() / "game.toml", c.game);
        write_file(t.bin() / "settings.toml", c.settings);
        const StartupRun r = t.host(c.args, display_env(c.env));
        const std::string what = c.settings + (c.env.empty() ? "" : c.env[0]);
        EXPECT_EQ(r.run.status, 0) << what << r.run.err;
        EXPECT_EQ(r.state.at("window"), c.window) << what;
        EXPECT_EQ(r.state.at("shown"), c.shown) << what;
        EXPECT_EQ(r.state.at("backend"), c.backend) << what;
        EXPECT_EQ(r.state.at("gl_active"), c.backend[0] == '1' ? "1" : "0") << what;
        EXPECT_EQ(r.state.at("vk_active"), c.backend[0] == '2' ? "1" : "0") << what;
        EXPECT_EQ(r.state.at("sdl_renderer"), c.backend[0] == '0' ? "1" : "0") << what << ": the software path";
        if (c.requested) {
            EXPECT_NE(r.out_lines.find(c.requested), std::string::npos) << r.out_lines;
        }
        EXPECT_EQ(r.run.err.find("SDL_"), std::string::npos) << r.run.err;
    }
}

TEST(StartupHost, InputIniWrittenThenReadLineByLine)
{
    StartupTree t;
    const fs::path ini = t.bin() / "input.ini";
    const StartupRun first = t.host({"--hidden-window"}, display_env());
    ASSERT_EQ(first.run.status, 0) << first.run.err;
    EXPECT_EQ(read_file_text(ini), read_file_text(CORVANE_SOURCE_DIR "/tests/ports/data/input_ini_default.txt"))
        << "the default text, byte for byte";
    EXPECT_EQ(first.state.at("map"), default_map());
    EXPECT_EQ(first.state.at("device_maps"), "0");
    EXPECT_EQ(first.state.at("controller_deadzone"), "3277");
    EXPECT_EQ(first.state.at("players"), "10") << "keyboard, then none";
    EXPECT_EQ(first.state.at("pads"), "10");

    const std::string guid = "030000005e0400008e02000010010000";
    const std::string edited = "[mapping]\n"
                               "cross = b   ; a comment\n"
                               "up dpdown\n"             // no equals sign
                               "[broken\n"               // no closing bracket: a line without "="
                               "nonsense = a\n"          // no such control
                               "[Mapping." + std::string("030000005E0400008E02000010010000") + "]\n"
                               "UP = a\n"
                               "[elsewhere]\n"
                               "down = a\n";            // a section that selects nothing
    write_file(ini, edited);
    const StartupRun second = t.host({"--hidden-window"}, display_env());
    ASSERT_EQ(second.run.status, 0) << second.run.err;
    EXPECT_EQ(read_file_text(ini), edited) << "an existing file is only read";
    std::string want = default_map();
    want.replace(want.find("cross=1:0"), 9, "cross=1:1");
    EXPECT_EQ(second.state.at("map"), want);
    EXPECT_EQ(second.state.at("device_maps"), "1");
    std::string device = want;
    device.replace(device.find("up=1:11"), 7, "up=1:0");
    EXPECT_EQ(second.state.at("map." + guid), device) << "a copy of the default map with its own change";

    write_file(ini, "[mapping." + guid + "]\nup = a\n[controller]\nenabled = off\ndeadzone = 99999\n");
    const StartupRun off = t.host({"--hidden-window"}, display_env());
    ASSERT_EQ(off.run.status, 0) << off.run.err;
    EXPECT_EQ(off.state.at("map"), empty_map());
    EXPECT_EQ(off.state.at("map." + guid), empty_map());
    EXPECT_EQ(off.state.at("controller_deadzone"), "3277") << "player 1's deadzone replaces the file's";
}

// The players' deadzones from settings.toml: the gamepad deadzone is player 1's, not
// player 2's; "controller" is any gamepad.
TEST(StartupHost, TheGamepadDeadzoneIsPlayerOnes)
{
    StartupTree t;
    write_file(t.bin() / "settings.toml", std::string("[controller]\np1_device = \"keyboard\"\n"
                                                      "p2_device = \"Controller\"\np1_deadzone = 1000\n"
                                                      "p2_deadzone = 2000\n"));
    const StartupRun r = t.host({"--hidden-window"}, display_env());
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.state.at("controller_deadzone"), "1000");
    EXPECT_EQ(r.state.at("players"), "12") << "keyboard, then a gamepad";
    EXPECT_EQ(r.state.at("player_device1"), "") << "any gamepad";
    EXPECT_EQ(r.state.at("pads"), "11");
}

TEST(StartupHost, HiddenOpenGlAndHiddenWindowRuns)
{
    StartupTree t;
    // A hidden OpenGL run takes its context from the display (SDL's offscreen driver would do
    // too), and refuses to go on without one.
    const ProcessRun gl = t.run({t.corvane().string(), "--headless-opengl"}, display_env());
    EXPECT_EQ(gl.status, 0) << gl.err;
    EXPECT_NE(gl.out.find("corvane: renderer backend requested: opengl (hidden context)\n"), std::string::npos)
        << gl.out;
    EXPECT_NE(gl.out.find("corvane: hidden OpenGL headless enabled (backend=opengl hidden=1 audio=0 controllers=0)\n"),
              std::string::npos) << gl.out;
    EXPECT_FALSE(fs::exists(t.bin() / "input.ini")) << "no input in a headless run";
    const ProcessRun none = t.run({t.corvane().string(), "--headless-opengl"}, {"SDL_VIDEODRIVER=no-such-driver"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("corvane: hidden OpenGL SDL init failed: "), std::string::npos) << none.err;

    // A message of start-up in a hidden-window run is only printed: a box would wait for a
    // click and the run would never end.
    write_file(t.bin() / "settings.toml", std::string("[video\nrenderer = 1\n"));
    const ProcessRun hidden = t.run({t.corvane().string(), "--hidden-window"}, display_env());
    EXPECT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_NE(hidden.err.find("Settings file ignored: "), std::string::npos) << hidden.err;
    EXPECT_TRUE(fs::exists(t.bin() / "input.ini")) << "the window path ran";
}

TEST(StartupHost, NetplayRendererModes)
{
    StartupTree t;
    write_file(t.bin() / "settings.toml", std::string("[video]\nrenderer = \"opengl\"\n"));
    // OpenGL under netplay: the dual presentation, the simulation at 1x.
    const StartupRun gl = t.host({"--netplay"}, display_env({"PSX_INTERNAL_RESOLUTION=1080p"}));
    EXPECT_EQ(gl.run.status, 0) << gl.run.err;
    EXPECT_NE(gl.out_lines.find("corvane: renderer backend requested: opengl (netplay dual-raster)\n"),
              std::string::npos) << gl.out_lines;
    EXPECT_NE(gl.out_lines.find("corvane: netplay GL present supersampling 5x (SW authority stays 1x)\n"),
              std::string::npos) << gl.out_lines;
    EXPECT_EQ(gl.state.at("gl_active"), "1");
    EXPECT_EQ(gl.state.at("logical_w"), "640");
    // The same with an OpenGL the driver cannot give: software at scale 1.
    const StartupRun fallback = t.host({"--netplay"}, display_env({"PSX_INTERNAL_RESOLUTION=1080p",
                                                                  "MESA_GL_VERSION_OVERRIDE=3.0"}));
    EXPECT_EQ(fallback.run.status, 0) << fallback.run.err;
    EXPECT_EQ(fallback.state.at("gl_active"), "0");
    EXPECT_EQ(fallback.state.at("backend"), "0");
    EXPECT_EQ(fallback.state.at("scale"), "1");
    EXPECT_EQ(fallback.state.at("logical_w"), "640") << "the software path at 1x";
}
