// The save-state menu loop and the input guard on a test clock: the opening key held, the
// slot keys, held navigation, an empty slot, the guard's two ends, and a window close.
#include "tests/host/frame/host_frame_fixture.h"

#include <cstdio>

#include "host/diag/psx_crash_trace.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "host/present/shutdown_runtime.h"
#include "runtime/snapshot/savestate.h"
#include "tests/support/osd_toast.h"

namespace {

using PauseLoops = HostFrameTest;

// After this many delays the loop is closed from outside (a test that failed to close it).
void escape_after_many(void)
{
    if (g_hf_delays == 200)
        hf_push_key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
}

TEST_F(PauseLoops, TheOpeningKeyIsIgnoredUntilReleased)
{
    savestate_menu_toggle(SDLK_F7);
    ASSERT_TRUE(savestate_menu_open);
    hf_push_key(true, SDLK_F7, SDL_SCANCODE_F7, 0, true); // auto-repeats of the held key
    hf_push_key(true, SDLK_F7, SDL_SCANCODE_F7, 0, true);
    hf_push_key(false, SDLK_F7, SDL_SCANCODE_F7);         // the first release
    hf_push_key(true, SDLK_F7, SDL_SCANCODE_F7);          // a second press closes
    g_hf_on_delay = escape_after_many;
    savestate_menu_host_pause_loop();
    EXPECT_FALSE(savestate_menu_open);
    EXPECT_LT(g_hf_delays, 200u) << "F7 did not close the menu";
    EXPECT_TRUE(osd_toast_is("Save states closed"));

    // The same presses before the release do nothing.
    savestate_menu_toggle(SDLK_F7);
    hf_push_key(true, SDLK_F7, SDL_SCANCODE_F7);
    g_hf_delays = 0;
    g_hf_on_delay = escape_after_many;
    savestate_menu_host_pause_loop();
    EXPECT_EQ(g_hf_delays, 200u) << "a press of the still-held opening key closed the menu";
}

TEST_F(PauseLoops, SlotKeysSelect)
{
    struct Case {
        SDL_Keycode key;
        int slot;
    } cases[] = {{'=', 11}, {'-', 10}, {'0', 9}, {'1', 0}, {'9', 8}};
    for (const Case& c : cases) {
        savestate_menu_toggle(0);
        hf_push_key(true, c.key, SDL_SCANCODE_UNKNOWN);
        hf_push_key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        savestate_menu_host_pause_loop();
        EXPECT_EQ(savestate_menu_slot, c.slot) << char(c.key);
        int open = -1, selected = -1, unavailable = -1;
        psx_savestate_menu_get_state(&open, &selected, &unavailable);
        EXPECT_EQ(open, 0);
        EXPECT_EQ(selected, c.slot);
    }
}

TEST_F(PauseLoops, HeldRightStepsAtOnceThenEvery160Ms)
{
    g_hf_delay_moves = false;
    savestate_menu_toggle(0);
    savestate_menu_slot = 10;
    hf_hold_scancode(SDL_SCANCODE_RIGHT, true);
    const struct {
        u32 at;
        int slot;
    } steps[] = {{1000, 11}, {1100, 11}, {1159, 11}, {1160, 0}, {1319, 0}, {1320, 1}};
    for (const auto& s : steps) {
        g_hf_now = s.at;
        savestate_menu_poll_nav();
        EXPECT_EQ(savestate_menu_slot, s.slot) << "at " << s.at;
    }
    // Released, then pressed again: a step at once.
    hf_hold_scancode(SDL_SCANCODE_RIGHT, false);
    savestate_menu_poll_nav();
    hf_hold_scancode(SDL_SCANCODE_LEFT, true);
    g_hf_now = 1330;
    savestate_menu_poll_nav();
    EXPECT_EQ(savestate_menu_slot, 0);
}

TEST_F(PauseLoops, LoadingAnEmptySlotKeepsTheMenuOpen)
{
    savestate_menu_toggle(0);
    savestate_menu_slot = 4;
    savestate_menu_submit(0);
    EXPECT_TRUE(savestate_menu_open);
    EXPECT_TRUE(osd_toast_is("Slot 5 is empty"));
    savestate_menu_close();
}

TEST_F(PauseLoops, InputGuardEndsAt90MsOrWhileHeldAt700Ms)
{
    struct Case {
        bool hold;
        u32 at;
        bool active;
    } cases[] = {
        {false, 1089, true}, {false, 1090, false},                  // released: 90 ms
        {true, 1089, true}, {true, 1500, true}, {true, 1699, true}, // held: up to 700 ms
        {true, 1700, false},
    };
    for (const Case& c : cases) {
        g_hf_now = 1000;
        savestate_input_guard_arm();
        hf_hold_scancode(SDL_SCANCODE_RETURN, c.hold);
        g_hf_now = c.at;
        EXPECT_EQ(savestate_input_guard_active(), c.active) << (c.hold ? "held" : "released") << " at " << c.at;
    }
    hf_hold_scancode(SDL_SCANCODE_RETURN, false);
    EXPECT_FALSE(savestate_input_guard_active()) << "an ended guard stays off";
}

void print_origin(void) { std::fprintf(stderr, "origin=%s\n", psx_crash_trace_exit_origin()); }

TEST_F(PauseLoops, WindowCloseInTheMenuExitsWithStatus0)
{
    EXPECT_EXIT(
        {
            ShutdownSteps steps = k_shutdown_steps_real;
            steps.debug_server_shutdown = print_origin;
            g_shutdown_steps = &steps;
            savestate_menu_toggle(0);
            hf_push_quit();
            savestate_menu_host_pause_loop();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "origin=sdl_window_close");
}

} // namespace
