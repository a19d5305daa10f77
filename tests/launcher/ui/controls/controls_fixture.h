// What the Controller tests share: the model fixture with the console's binding files loaded
// in the scratch folder, SDL2 events as the window would deliver them, the front end's pad
// list filled from SDL's virtual game controllers.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_profiles.h"
#include "launcher/core/window/launcher_input.h"
#include "launcher/ui/launcher_backend.h"
#include "tests/launcher/core/launcher_model_fixture.h"
#include "tests/launcher/ui/controls/controls_support.h"
#include "tests/support/virtual_gamepad.h"

inline SDL_Event key_event(SDL_Scancode sc, bool down = true, bool repeat = false)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
// Pad ids are the layer's (SDL's instance + 1).
inline SDL_Event pad_button_event(int32_t id, int button, bool down = true)
{
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = id - 1;
    e.cbutton.button = uint8_t(button);
    return e;
}
inline SDL_Event pad_axis_event(int32_t id, int axis, int value)
{
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = id - 1;
    e.caxis.axis = uint8_t(axis);
    e.caxis.value = int16_t(value);
    return e;
}
inline SDL_Event mouse_button_event(int button)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = uint8_t(button);
    return e;
}

class ControlsTest : public LauncherModelTest {
protected:
    LauncherModel& load()
    {
        LauncherModel& m = init();
        launcher_binds_load(&m, config_.c_str(), keybinds_.c_str());
        return m;
    }
    // The pads SDL lists now, into the front end's list (opening them).
    void poll_pads()
    {
        virtual_gamepads_update();
        g_pad_count = launcher_input_poll(g_pads, 8, 0);
    }
    void TearDown() override
    {
        g_pad_count = 0;
        std::memset(g_pads, 0, sizeof g_pads);
        launcher_input_shutdown();
        LauncherModelTest::TearDown();
    }
    const std::string config_ = (dir_ / "config.ini").string();
    const std::string keybinds_ = (dir_ / "keybinds.ini").string();
    const std::string input_ = (dir_ / "input.ini").string();
};
