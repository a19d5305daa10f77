// The host input tests' machine: SIO0 at power-on (the SIO fixture), SDL's gamepad subsystem
// with virtual gamepads, every input module back at start-up's state (no devices in the
// slots, the built-in profile from a fresh input.ini, the default key bindings, no policy),
// keys held by writing SDL's keyboard state as the X server's events would, and the pad as
// the guest reads it from a port.
#pragma once

#include <cstdlib>

#include "platform/sdl/plat_sdl_input.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/pad_capture.h"
#include "runtime/ports/psx_keybinds.h"
#include "tests/ports/sio_fixture.h"
#include "tests/support/files.h"
#include "tests/support/virtual_gamepad.h"
#include "host/host_settings.h"
#include "host/host_shell.h"

// What a guest poll of a port returns: the ID byte, the buttons and, for analog kinds, the
// sticks in the order left X, left Y, right X, right Y.
struct GuestPad {
    u8 id = 0;
    u16 buttons = 0;
    u8 sticks[4] = {0x80, 0x80, 0x80, 0x80};
};

inline void input_reset(const std::string& ini_path)
{
    close_controller();
    for (PlayerInput& slot : g_players)
        slot = PlayerInput{};
    for (int p = 0; p < 2; p++) {
        g_mod_controller_policy[p] = {};
        g_mod_controller_mode_override[p] = -1;
    }
    controller_deadzone = 3277;
    controller_anti_deadzone = 0;
    g_offline_pad_count = 2;
    g_p1_claimed_buttons = 0;
    psx_input_ini_load(ini_path.c_str());
    for (u32 p = 1; p <= PSX_KEYBINDS_PLAYERS; p++) {
        psx_keybinds_reset_player(p);
        for (int code = 1; code < PSX_KEYBINDS_CODES; code++)
            psx_keybinds_release_control(p, code);
    }
}

class InputTest : public SioTest {
protected:
    ScratchDir dir;

    void SetUp() override
    {
        SioTest::SetUp();
        std::string error;
        ASSERT_TRUE(virtual_gamepads_init(&error)) << error;
        unsetenv("PSX_DEV_INPUT");
        input_reset((dir / "input.ini").string());
        release_keys();
    }

    void TearDown() override
    {
        close_controller();
        release_keys();
        unsetenv("PSX_DEV_INPUT");
        SioTest::TearDown();
    }

    // SDL keeps the keyboard state in the array it hands out; a test holds keys there.
    static u8* keys() { return const_cast<u8*>(plat_sdl_keyboard_state()); }
    static void hold_key(int scancode, bool down = true) { keys()[scancode] = down ? 1 : 0; }
    static void release_keys() { std::fill(keys(), keys() + 512, u8(0)); }

    static void set_env(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        psx_switches_reset_for_tests();
    }

    static void slot(int p, s32 kind, s32 mode, const char* guid = "", s32 preferred = -1)
    {
        g_players[p].kind = kind;
        g_players[p].mode = mode;
        std::snprintf(g_players[p].guid, sizeof g_players[p].guid, "%s", guid);
        g_players[p].preferred_instance_id = preferred;
    }

    // The pad the guest reads from port, after the pending kind request applies.
    static GuestPad guest(u32 port)
    {
        const SioExchange x = exchange(port, {0x01, 0x42, 0, 0, 0, 0, 0, 0, 0});
        const std::vector<u8> r = x.acked_prefix();
        GuestPad g;
        if (r.size() < 5)
            return g;
        g.id = r[1];
        g.buttons = u16(r[3] | (r[4] << 8));
        if (r[1] == 0x73 && r.size() >= 9) {
            g.sticks[0] = r[7], g.sticks[1] = r[8], g.sticks[2] = r[5], g.sticks[3] = r[6];
        }
        return g;
    }
};

constexpr u8 GUEST_DIGITAL = 0x41, GUEST_ANALOG = 0x73, GUEST_JOGCON = 0xE3;
