// The event drain's hotkeys against the built-in bindings, with their effects and toasts,
// the keys queued behind the save-state menu's opening key handed to the menu, the
// fast-forward latch's multiplier switch, and gamepad removals that concern no player.
#include "tests/host/frame/host_frame_fixture.h"

#include <cstdlib>
#include <string>

#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/present/host_frontend.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/ports/host_controllers.h"
#include "tests/support/osd_toast.h"

namespace {

using HostEvents = HostFrameTest;

void drain(void) { ASSERT_TRUE(drain_host_events()); }

TEST_F(HostEvents, HotkeyTable)
{
    struct Case {
        SDL_Keycode key;
        SDL_Scancode sc;
        Uint16 mods;
        const char* toast; // null: no toast
    } cases[] = {
        // No window here, so a fullscreen change reports failure: the toast shows the binding matched.
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, "Fullscreen change failed"},
        {SDLK_f, SDL_SCANCODE_F, KMOD_RCTRL, "Fullscreen change failed"},
        {SDLK_f, SDL_SCANCODE_F, 0, "FPS readout on"},
        {SDLK_f, SDL_SCANCODE_F, 0, "FPS readout off"},
        {SDLK_f, SDL_SCANCODE_F, KMOD_LCTRL | KMOD_LSHIFT, nullptr},
        {SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL, "Capture mark needs a debug-tools build"},
        {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, "CD reinsert"},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, nullptr}, // outside netplay: nothing
    };
    for (const Case& c : cases) {
        osd_toast_expire_all();
        hf_push_key(true, c.key, c.sc, c.mods);
        drain();
        if (c.toast)
            EXPECT_TRUE(osd_toast_is(c.toast)) << c.toast;
        else
            EXPECT_TRUE(osd_toast_none()) << SDL_GetKeyName(c.key) << " mods " << c.mods;
    }
}

TEST_F(HostEvents, VolumeRepeatsAndScanlinesDoNot)
{
    host_volume_set(50);
    hf_push_key(true, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS);
    hf_push_key(true, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, true);
    hf_push_key(true, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0, true);
    drain();
    EXPECT_EQ(host_volume_get(), 65);
    hf_push_key(true, SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0, true);
    drain();
    EXPECT_EQ(host_volume_get(), 60);
    host_volume_set(100);

    const int before = g_video_scanlines;
    hf_push_key(true, SDLK_F6, SDL_SCANCODE_F6);
    hf_push_key(true, SDLK_F6, SDL_SCANCODE_F6, 0, true);
    hf_push_key(true, SDLK_F6, SDL_SCANCODE_F6, 0, true);
    drain();
    EXPECT_NE(g_video_scanlines, before) << "toggled once, not three times";
    EXPECT_TRUE(osd_toast_is(g_video_scanlines ? "Scanlines on" : "Scanlines off"));
    psx_video_set_scanlines(before, g_video_scanline_strength);
}

TEST_F(HostEvents, F7OpensAndClosesTheMenu)
{
    hf_push_key(true, SDLK_F7, SDL_SCANCODE_F7);
    drain();
    EXPECT_TRUE(savestate_menu_open);
    hf_push_key(true, SDLK_F7, SDL_SCANCODE_F7);
    drain();
    EXPECT_FALSE(savestate_menu_open);
    EXPECT_TRUE(osd_toast_is("Save states closed"));
}

TEST_F(HostEvents, KeysQueuedBehindF7GoToTheMenu)
{
    hf_push_key(true, SDLK_F7, SDL_SCANCODE_F7);
    hf_push_key(false, SDLK_F7, SDL_SCANCODE_F7);
    hf_push_key(true, '4', SDL_SCANCODE_4);
    drain();
    EXPECT_TRUE(savestate_menu_open);
    EXPECT_EQ(savestate_menu_slot, 3);
    hf_push_key(true, SDLK_F7, SDL_SCANCODE_F7); // the opening key released: a press closes
    hf_push_key(true, '5', SDL_SCANCODE_5);      // and what follows is the hotkeys' again
    drain();
    EXPECT_FALSE(savestate_menu_open);
    EXPECT_EQ(savestate_menu_slot, 3);
}

TEST_F(HostEvents, FastForwardLatchShowsTheMultiplierOfTheSwitch)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own: the switch is read once
    struct Case {
        const char* value;
        const char* toast;
    } cases[] = {{"8", "Fast forward: 8x (locked)"}, {"17", "Fast forward: 4x (locked)"},
                 {"1", "Fast forward: 4x (locked)"}, {"max", "Fast forward: max (locked)"}};
    for (const Case& c : cases) {
        // The multiplier is read once per process, so each value gets a child of its own.
        EXPECT_EXIT(
            {
                setenv("PSX_FAST_FORWARD_SPEED", c.value, 1);
                psx_switches_reset_for_tests();
                fast_forward_toggle_flip();
                const bool on = osd_toast_is(c.toast) && g_manual_turbo_latched == 1;
                osd_toast_expire_all();
                fast_forward_toggle_flip();
                std::exit(on && osd_toast_is("Fast forward: off") && !g_manual_turbo_latched ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.value;
    }
    hf_push_key(true, SDLK_F9, SDL_SCANCODE_F9);
    hf_push_key(true, SDLK_F9, SDL_SCANCODE_F9, 0, true); // a repeat does not flip it back
    drain();
    EXPECT_EQ(g_manual_turbo_latched, 1);
}

TEST_F(HostEvents, RemovingAGamepadNoPlayerUsesChangesNothing)
{
    const PlayerInput before0 = g_players[0], before1 = g_players[1];
    g_players[0].instance_id = 5;
    g_players[1].instance_id = 6;
    hf_push_gamepad_removed(2); // this layer's id 3: neither player's
    drain();
    EXPECT_EQ(g_players[0].instance_id, 5);
    EXPECT_EQ(g_players[1].instance_id, 6);
    g_players[0] = before0;
    g_players[1] = before1;
}

} // namespace
