// Shared set-up of the host frame's tests: SDL's event queue without a window, the host
// frame's clock driven by the test (each delay moves it on), the built-in hotkeys, the
// keyboard state the test holds keys in, toasts expired and the menu closed; SDL events made
// the way the window system sends them.
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "host/frame/host_frame.h"

extern u32 g_hf_now;         // the host frame's clock in these tests
extern u32 g_hf_delays;      // delays taken
extern bool g_hf_delay_moves; // a delay moves the clock by its length (true)
// Called on every delay (null: nothing); a loop test uses it as its way out.
extern void (*g_hf_on_delay)(void);

class HostFrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Holds or releases a key in the keyboard state the host frame reads.
void hf_hold_scancode(int scancode, bool down);
// Queues a key event (sym, scancode, modifiers, repeat), a quit or a gamepad removal.
void hf_push_key(bool down, SDL_Keycode sym, SDL_Scancode sc, Uint16 mods = 0, bool repeat = false);
void hf_push_quit(void);
void hf_push_gamepad_removed(SDL_JoystickID which);
