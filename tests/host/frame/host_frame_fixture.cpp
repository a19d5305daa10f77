// The host frame tests' set-up (host_frame_fixture.h).
#include "tests/host/frame/host_frame_fixture.h"

#include <cstring>

#include "host/host_keymap.h"
#include "host/present/host_frontend.h"
#include "platform/sdl/plat_sdl_input.h"
#include "tests/support/osd_toast.h"

u32 g_hf_now = 1000;
u32 g_hf_delays;
bool g_hf_delay_moves = true;
void (*g_hf_on_delay)(void);

namespace {
u32 clock_ms(void) { return g_hf_now; }
// The hook runs last, so it sees the clock already moved on. With g_hf_delay_moves false time
// stands still, and a loop waiting for a time to pass can only leave through the hook.
void delay_ms(u32 ms)
{
    g_hf_delays++;
    if (g_hf_delay_moves)
        g_hf_now += ms;
    if (g_hf_on_delay)
        g_hf_on_delay();
}
u8* keys(void) { return const_cast<u8*>(plat_sdl_keyboard_state()); }
} // namespace

void HostFrameTest::SetUp()
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Empties the whole queue, so events left by an earlier test are not drained as this one's
    // input.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    std::memset(keys(), 0, 512);
    g_hf_now = 1000;
    g_hf_delays = 0;
    g_hf_delay_moves = true;
    g_hf_on_delay = nullptr;
    host_frame_set_clock(clock_ms, delay_ms);
    host_keymap_load(nullptr);
    osd_toast_expire_all();
    savestate_menu_open = 0;
    savestate_menu_slot = 0;
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
}

void HostFrameTest::TearDown()
{
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    std::memset(keys(), 0, 512);
    host_frame_set_clock(nullptr, nullptr);
    savestate_menu_open = 0;
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0;
    host_frame_reset_for_tests();
    // Balances the SDL_InitSubSystem in SetUp, as SDL counts the uses of each subsystem.
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Changes only the key array and queues no event, while hf_push_key queues an event and leaves the
// array alone. A test that needs both must call both.
void hf_hold_scancode(int scancode, bool down) { keys()[scancode] = down ? 1 : 0; }

void hf_push_key(bool down, SDL_Keycode sym, SDL_Scancode sc, Uint16 mods, bool repeat)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mods;
    SDL_PushEvent(&e);
}

void hf_push_quit(void)
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// For a removal, SDL's which is the joystick's instance id, not a device index.
void hf_push_gamepad_removed(SDL_JoystickID which)
{
    SDL_Event e{};
    e.type = SDL_CONTROLLERDEVICEREMOVED;
    e.cdevice.which = which;
    SDL_PushEvent(&e);
}
