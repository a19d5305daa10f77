// The vblank hook in a real SDL window under the test process's Xvfb: wall-clock pacing of
// 600 frames, fast-forward's skipped presents, rumble reaching a virtual gamepad (a mod's
// request and its 8-frame life, one line for a refusing device), and the FPS readout in the
// window title as xprop reads it; the hotkey table typed by xdotool into the window, and
// player 1's gamepad (an SDL virtual joystick) as the source of the pad hotkeys; and the
// body's order (events and hotkeys, then pads, rumble and the present) as a recorder on the
// host frame's clock sees it; the adaptive aspect following the window's size.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "host/frame/host_frame.h"
#include "tests/host/frame/host_frame_fixture.h"
#include "host/host_keymap.h"
#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/present/present.h"
#include "host/present/host_frontend.h"
#include "host/present/present_stage.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "platform/sdl/plat_sdl_present.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_pad.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/osd_toast.h"
#include "tests/support/process_run.h"
#include "tests/support/virtual_gamepad.h"
#include "tests/support/xvfb_display.h"

namespace {

class HostFrameWindow : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        std::string error;
        if (xvfb_display(&error).empty())
            GTEST_SKIP() << "no Xvfb: " << error;
        ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
        ASSERT_TRUE(virtual_gamepads_init(&error)) << error;
        sdl_window = plat_sdl_window_create("host frame", 640, 480, 0);
        ASSERT_NE(sdl_window, nullptr) << plat_sdl_error();
        ASSERT_EQ(ensure_sw_sdl_present(), 0);
        host_frame_reset_for_tests();
    }
    void TearDown() override
    {
        if (sdl_window) {
            present_sdl_path_release();
            plat_sdl_window_destroy(sdl_window);
            sdl_window = nullptr; // later tests present headless
            plat_sdl_video_quit();
        }
        host_frame_reset_for_tests();
        MachineTest::TearDown();
    }
};

// Player 1 on the virtual gamepad while in scope (declared after the pad, so it goes first).
struct Player1Gamepad {
    PlayerInput saved = g_players[0];
    explicit Player1Gamepad(const VirtualGamepad& pad)
    {
        g_players[0].kind = PSX_PLAYER_GAMEPAD;
        g_players[0].gamepad = plat_sdl_gamepad_open(pad.id());
        g_players[0].instance_id = pad.id();
    }
    ~Player1Gamepad()
    {
        plat_sdl_gamepad_close(g_players[0].gamepad);
        g_players[0] = saved;
    }
};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST_F(HostFrameWindow, SixHundredFramesTakeSixHundredPeriods)
{
    // The pacer's first wait starts the cadence; the first present makes the texture.
    sdl_vblank_present();
    sdl_vblank_present();
    const double period_ms = g_frame_period_ms;
    ASSERT_GT(period_ms, 16.0);
    ASSERT_NE(g_present_pacer_deadline, nullptr);
    // From the moment the last warm-up wait ended (its deadline, one period before the next).
    const double f = double(psx_host_perf_frequency());
    const double start = double(*g_present_pacer_deadline) - period_ms / 1000.0 * f;
    for (int i = 0; i < 600; i++)
        sdl_vblank_present();
    const double ms = (double(psx_host_perf_counter()) - start) * 1000.0 / f;
    EXPECT_EQ(g_frame_period_ms, period_ms);
    EXPECT_GE(ms, 600 * period_ms);
    EXPECT_LE(ms, 600 * period_ms * 1.05);
    EXPECT_EQ(g_host_frame_last.present_skipped, 0);
}

TEST_F(HostFrameWindow, FastForwardSkipsEveryOtherPresentAndPacesAtAQuarter)
{
    sdl_vblank_present();
    fast_forward_toggle_flip(); // 4x (PSX_FAST_FORWARD_SPEED unset)
    // Two fast waits set the quarter cadence; timing runs from the last one's deadline, the
    // pacer's own schedule, so a slow warm-up present on a loaded machine (whose lost time
    // the following waits catch up) does not shorten the measured run.
    sdl_vblank_present();
    sdl_vblank_present();
    ASSERT_NE(g_present_pacer_deadline, nullptr);
    const double f = double(psx_host_perf_frequency());
    const double start = double(*g_present_pacer_deadline) - g_frame_period_ms / 4 / 1000.0 * f;
    const u64 presents0 = present_ring_total();
    int skipped = 0;
    for (int i = 0; i < 40; i++) {
        sdl_vblank_present();
        skipped += g_host_frame_last.present_skipped;
    }
    const double ms = (double(psx_host_perf_counter()) - start) * 1000.0 / f;
    EXPECT_EQ(skipped, 20);
    EXPECT_EQ(present_ring_total() - presents0, 20u) << "a skipped frame is not presented";
    EXPECT_GE(ms, 40 * g_frame_period_ms / 4 - 1.0);
    EXPECT_LT(ms, 40 * g_frame_period_ms / 2) << "no full period for any frame";
    fast_forward_toggle_flip();
}

TEST_F(HostFrameWindow, RumbleReachesTheGamepadAndAModRequestLasts8Frames)
{
    VirtualGamepad pad("Rumble Pad", 0x1234, 0x0042);
    ASSERT_TRUE(pad.attached());
    const Player1Gamepad player1(pad);
    ASSERT_NE(g_players[0].gamepad, nullptr);

    // SDL hands the device a request only when the strengths change (it renews the rest).
    sdl_vblank_present();
    EXPECT_EQ(pad.rumble_calls(), 0) << "motors off: nothing sent";
    psx_mod_set_host_rumble(0, 1, 200);
    for (int i = 0; i < 7; i++)
        sdl_vblank_present();
    EXPECT_EQ(pad.rumble_calls(), 1);
    EXPECT_EQ(pad.rumble_low(), 200 * 257);
    EXPECT_EQ(pad.rumble_high(), 0xFFFF);
    sdl_vblank_present();
    EXPECT_EQ(pad.rumble_calls(), 2) << "the request ended after 8 frames: one stop";
    EXPECT_EQ(pad.rumble_low(), 0);
    EXPECT_EQ(pad.rumble_high(), 0);
    for (int i = 0; i < 3; i++)
        sdl_vblank_present();
    EXPECT_EQ(pad.rumble_calls(), 2) << "then nothing";

    pad.refuse_rumble(true);
    psx_mod_set_host_rumble(0, 0, 90);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++)
        sdl_vblank_present();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("corvane runtime: controller for slot 1 rejected rumble: "), 0u) << err;
    EXPECT_EQ(err.find("rejected", err.find("rejected") + 1), std::string::npos) << "reported once";

}

std::string window_title(void)
{
    const ProcessRun r = run_process(
        {"xprop", "-id", std::to_string(plat_sdl_window_x11_id(sdl_window)), "_NET_WM_NAME"});
    return r.out;
}

TEST_F(HostFrameWindow, TheFpsReadoutGoesIntoTheTitleAndBack)
{
    fps_telemetry_toggle();
    ASSERT_TRUE(fps_telemetry_enabled());
    testing::internal::CaptureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    while (seconds_since(t0) < 1.3)
        sdl_vblank_present();
    const std::string err = testing::internal::GetCapturedStderr();
    plat_sdl_pump_events();
    const std::string title = window_title();
    EXPECT_NE(title.find("\"host frame  [Game "), std::string::npos) << title;
    EXPECT_NE(title.find(" fps "), std::string::npos) << title;
    EXPECT_NE(err.find("[FPS] game: "), std::string::npos) << err;
    fps_telemetry_toggle();
    plat_sdl_pump_events();
    EXPECT_NE(window_title().find("\"host frame\""), std::string::npos) << window_title();
}

int fullscreen_state(void) { return psx_window_fullscreen_mode() != 0; }
int fps_state(void) { return fps_telemetry_enabled(); }
int volume_state(void) { return host_volume_get(); }
int menu_state(void) { return savestate_menu_open; }
int latch_state(void) { return g_manual_turbo_latched; }
int no_state(void) { return 0; }

// Drains the window's events until state moves from before to want, or a toast shows when
// state stays; for 300 ms when neither is expected (nothing may happen).
void drain_until(int (*state)(void), int before, int want, bool toast)
{
    const bool waits = want != before || toast;
    const auto t0 = std::chrono::steady_clock::now();
    while (seconds_since(t0) < (waits ? 2.0 : 0.3)) {
        ASSERT_TRUE(drain_host_events());
        if (want != before ? state() == want : toast && !osd_toast_none())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_F(HostFrameWindow, HotkeysTypedIntoTheWindow)
{
    const std::string id = std::to_string(plat_sdl_window_x11_id(sdl_window));
    for (int i = 0; i < 10; i++) { // the window mapped before it takes the focus
        plat_sdl_pump_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    xdotool({"windowfocus", "--sync", id});
    xdotool({"mousemove", "--window", id, "20", "20"});
    host_keymap_load(nullptr); // the built-in bindings
    host_volume_set(50);
    struct Case {
        const char* keys;
        const char* toast; // null: none
        int (*state)(void);
        int want;
    } cases[] = {
        {"alt+Return", "Fullscreen", fullscreen_state, 1},
        {"ctrl+f", "Windowed", fullscreen_state, 0},
        {"f", "FPS readout on", fps_state, 1},
        {"f", "FPS readout off", fps_state, 0},
        {"ctrl+shift+f", nullptr, fps_state, 0},
        {"KP_Add", nullptr, volume_state, 55},
        {"KP_Subtract", nullptr, volume_state, 50},
        {"F7", nullptr, menu_state, 1},
        {"F7", "Save states closed", menu_state, 0},
        {"F8", "Rewind is off \xe2\x80\x94 enable it in Settings", no_state, 0},
        {"F9", "Fast forward: 4x (locked)", latch_state, 1},
        {"F9", "Fast forward: off", latch_state, 0},
    };
    for (const Case& c : cases) {
        osd_toast_expire_all();
        const int before = c.state();
        xdotool({"key", c.keys});
        drain_until(c.state, before, c.want, c.toast != nullptr);
        if (c.toast) {
            EXPECT_TRUE(osd_toast_is(c.toast)) << c.keys;
        } else {
            EXPECT_TRUE(osd_toast_none()) << c.keys;
        }
        EXPECT_EQ(c.state(), c.want) << c.keys;
    }
    host_volume_set(100);
}

u32 s_delays;
void close_loop_on_delay(u32)
{
    if (++s_delays == 3)
        hf_push_key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    SDL_Delay(1);
}
u32 wall_ms(void) { return SDL_GetTicks(); }

TEST_F(HostFrameWindow, PlayerOnesGamepadIsAHotkeySource)
{
    VirtualGamepad pad("Hotkey Pad", 0x1234, 0x0043);
    ASSERT_TRUE(pad.attached());
    const Player1Gamepad player1(pad);
    ASSERT_NE(g_players[0].gamepad, nullptr);
    const int saved_toggle = g_hotkey_pad_fast_forward_toggle;
    enum { A = 0, BACK = 4, RIGHTSTICK = 8, RIGHTSHOULDER = 10 };
    g_hotkey_pad_fast_forward_toggle = 1000 + (1 << BACK | 1 << A);

    // Back with A latches fast-forward once per press; holding it does not flip it back.
    const struct {
        bool held;
        int latched;
    } frames[] = {{true, 1}, {true, 1}, {false, 1}, {true, 0}, {false, 0}};
    for (const auto& f : frames) {
        pad.button(BACK, f.held);
        pad.button(A, f.held);
        sdl_vblank_present();
        EXPECT_EQ(g_manual_turbo_latched, f.latched);
    }
    // Back with the right stick asks for the rewind browser (off here: its toast).
    osd_toast_expire_all();
    pad.button(BACK, true);
    pad.button(RIGHTSTICK, true);
    sdl_vblank_present();
    EXPECT_TRUE(osd_toast_is("Rewind is off \xe2\x80\x94 enable it in Settings"));
    pad.release_all();
    sdl_vblank_present();
    // Back with the right shoulder opens the menu, whose loop runs in that frame (Escape closes it).
    s_delays = 0;
    host_frame_set_clock(wall_ms, close_loop_on_delay);
    pad.button(BACK, true);
    pad.button(RIGHTSHOULDER, true);
    sdl_vblank_present();
    host_frame_set_clock(nullptr, nullptr);
    EXPECT_GE(s_delays, 3u) << "the menu loop ran";
    EXPECT_FALSE(savestate_menu_open);

    pad.release_all();
    g_hotkey_pad_fast_forward_toggle = saved_toggle;
}

// What had happened when the body read its clock.
struct Seen {
    int fps;
    u16 port0;
    u64 presents;
    int rumbles;
};
std::vector<Seen> s_seen;
u64 s_presents0;
const VirtualGamepad* s_pad;
u32 recording_clock(void)
{
    s_seen.push_back({fps_telemetry_enabled(), u16(sio_get_pad_buttons_slot(0)), present_ring_total() - s_presents0,
                      s_pad->rumble_calls()});
    return SDL_GetTicks();
}

TEST_F(HostFrameWindow, TheBodyTakesEventsAndHotkeysBeforePadsRumbleAndThePresent)
{
    VirtualGamepad pad("Order Pad", 0x1234, 0x0044);
    ASSERT_TRUE(pad.attached());
    const Player1Gamepad player1(pad);
    ASSERT_NE(g_players[0].gamepad, nullptr);
    host_keymap_load(nullptr);
    sdl_vblank_present();

    psx_mod_set_host_rumble(0, 1, 200);
    hf_push_key(true, SDLK_f, SDL_SCANCODE_F);
    sio_set_pad_state_slot(0, 0x1234); // stale until this frame's sampling
    s_pad = &pad;
    s_seen.clear();
    s_presents0 = present_ring_total();
    host_frame_set_clock(recording_clock, nullptr);
    sdl_vblank_present();
    host_frame_set_clock(nullptr, nullptr);

    // The rewind browser's tick reads the clock after the hotkeys, before the pads.
    ASSERT_FALSE(s_seen.empty());
    const Seen& first = s_seen.front();
    EXPECT_EQ(first.fps, 1) << "F was handled before the clock was read";
    EXPECT_EQ(first.port0, 0x1234) << "pads are sampled after the events";
    EXPECT_EQ(first.rumbles, 0) << "rumble comes after the pads";
    for (const Seen& s : s_seen)
        EXPECT_EQ(s.presents, 0u) << "nothing reads the clock after the present";
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF) << "the released gamepad sampled";
    EXPECT_EQ(pad.rumble_calls(), 1);
    EXPECT_EQ(present_ring_total() - s_presents0, 1u);

    fps_telemetry_toggle();
    pad.release_all();
}

TEST_F(HostFrameWindow, AdaptiveAspectFollowsTheWindowUpToItsWidest)
{
    const u8 view = g_ws_adaptive_view;
    const int num = g_video_aspect_num, den = g_video_aspect_den;
    const int max_num = g_ws_adaptive_max_num, max_den = g_ws_adaptive_max_den;
    g_ws_adaptive_view = 1;
    struct Case {
        int w, h, max_num, max_den;
        int num, den;
    } cases[] = {
        {640, 480, 0, 0, 4, 3},
        {641, 480, 0, 0, 4, 3},    // one pixel wider still counts as 4:3
        {1280, 480, 0, 0, 8, 3},   // no widest: the window's own ratio, reduced
        {1920, 480, 16, 9, 16, 9}, // wider than the widest: the widest
        {800, 480, 16, 9, 5, 3},   // narrower: the window's
        {640, 480, 16, 9, 4, 3},
    };
    for (const Case& c : cases) {
        g_ws_adaptive_max_num = c.max_num;
        g_ws_adaptive_max_den = c.max_den;
        plat_sdl_window_set_size(sdl_window, c.w, c.h);
        plat_sdl_window_sync(sdl_window);
        int w = 0, h = 0;
        for (int i = 0; i < 200 && (w != c.w || h != c.h); i++) {
            plat_sdl_pump_events();
            plat_sdl_window_pixel_size(sdl_window, &w, &h);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        sdl_vblank_present();
        EXPECT_EQ(g_video_aspect_num, c.num) << c.w << "x" << c.h;
        EXPECT_EQ(g_video_aspect_den, c.den) << c.w << "x" << c.h;
    }
    g_ws_adaptive_view = view;
    g_ws_adaptive_max_num = max_num;
    g_ws_adaptive_max_den = max_den;
    g_video_aspect_num = num;
    g_video_aspect_den = den;
}

} // namespace
