// Hotkeys from real key presses: an SDL window on the test's own Xvfb display, keys and
// modifiers sent by xdotool, the test playing the host frame's event drain (every key-down
// matched against the ten actions) and its held-key test over player 1's unsuppressed keys.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <set>
#include <thread>

#include "host/host_keymap.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/ports/psx_keybinds.h"
#include "tests/support/xvfb_display.h"

namespace {

class KeymapWindowTest : public testing::Test {
protected:
    SDL_Window* window = nullptr;
    std::string window_id;

    void SetUp() override
    {
        std::string error;
        ASSERT_FALSE(xvfb_display(&error).empty()) << error;
        ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
        window = plat_sdl_window_create("hotkeys", 320, 240, 0);
        ASSERT_NE(window, nullptr) << plat_sdl_error();
        window_id = std::to_string(plat_sdl_window_x11_id(window));
        drain();
        xdotool({"windowfocus", "--sync", window_id});
        drain();
        host_keymap_load(nullptr);
    }

    void TearDown() override
    {
        if (!window)
            return;
        xdotool({"keyup", "ctrl", "f", "m", "Tab"});
        if (SDL_GetModState() & KMOD_CAPS)
            xdotool({"key", "Caps_Lock"});
        psx_keybinds_release_control(1, SDL_SCANCODE_TAB);
        drain();
        plat_sdl_window_destroy(window);
        plat_sdl_video_quit();
    }


    // The event drain: the actions each key-down triggered, and the last key-down's modifiers.
    std::vector<std::set<int>> drained;
    int last_mods = 0;
    void drain()
    {
        SDL_Event e;
        for (int i = 0; i < 20; i++) {
            while (SDL_PollEvent(&e))
                if (e.type == SDL_KEYDOWN && !e.key.repeat) {
                    std::set<int> actions;
                    for (int a = 0; a < HOST_KEYMAP_ACTIONS; a++)
                        if (host_keymap_match_event(a, e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod))
                            actions.insert(a);
                    drained.push_back(actions);
                    last_mods = e.key.keysym.mod;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Sends the keys and returns what the key-downs they caused triggered.
    std::vector<std::set<int>> press(std::vector<std::string> args)
    {
        drained.clear();
        xdotool(std::move(args));
        drain();
        return drained;
    }
    static bool turbo_held()
    {
        u8 keys[512];
        psx_keybinds_host_keys(plat_sdl_keyboard_state(), keys);
        return host_keymap_down(HOST_KEYMAP_TURBO, keys, SDL_GetModState());
    }
};

using Actions = std::vector<std::set<int>>;

TEST_F(KeymapWindowTest, KeyPressesTriggerExactlyTheirActions)
{
    EXPECT_EQ(press({"key", "f"}), (Actions{{HOST_KEYMAP_DISPLAY_PERF}}));
    // Ctrl's own key-down triggers nothing; F with it only Fullscreen.
    EXPECT_EQ(press({"key", "ctrl+f"}), (Actions{{}, {HOST_KEYMAP_FULLSCREEN}}));
    EXPECT_EQ(press({"key", "F8"}), (Actions{{HOST_KEYMAP_REWIND}}));
    EXPECT_EQ(press({"key", "KP_Add"}), (Actions{{HOST_KEYMAP_VOLUME_UP}}));

    press({"key", "Caps_Lock"});
    ASSERT_TRUE(SDL_GetModState() & KMOD_CAPS) << "Caps Lock did not lock";
    EXPECT_EQ(press({"key", "ctrl+m"}), (Actions{{}, {HOST_KEYMAP_CAPTURE_MARK}}));
    EXPECT_TRUE(last_mods & KMOD_CAPS);
    EXPECT_EQ(press({"key", "f"}), (Actions{{HOST_KEYMAP_DISPLAY_PERF}})) << "Caps Lock does not count";
}

TEST_F(KeymapWindowTest, HeldActionFollowsKeysButNotSuppressedOnes)
{
    EXPECT_FALSE(turbo_held());
    press({"keydown", "Tab"});
    EXPECT_TRUE(turbo_held());
    press({"keydown", "ctrl"});
    EXPECT_FALSE(turbo_held()) << "Ctrl+Tab is not Tab";
    press({"keyup", "ctrl"});
    EXPECT_TRUE(turbo_held());
    psx_keybinds_suppress_control(1, SDL_SCANCODE_TAB);
    EXPECT_FALSE(turbo_held()) << "a key suppressed for player 1 is no hotkey";
    psx_keybinds_release_control(1, SDL_SCANCODE_TAB);
    EXPECT_TRUE(turbo_held());
    press({"keyup", "Tab"});
    EXPECT_FALSE(turbo_held());
}

} // namespace
