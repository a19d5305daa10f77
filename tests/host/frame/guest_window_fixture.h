// Shared set-up of the host frame tests that run a translated guest program under the vblank
// hook: a real SDL window on the test process's Xvfb with the software present path, SIO0
// with a digital pad on port 0 that player 1's keyboard drives (nothing held), and the host
// frame's state reset; TearDown undoes it. Used by the pad and movie-skip tests.
#pragma once

#include <cstring>
#include <string>

#include "host/frame/host_frame.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "host/present/present.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/memcard.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_pad.h"
#include "tests/support/guest_runner.h"
#include "tests/support/xvfb_display.h"

// The keyboard state the host frame samples player 1's keys from.
inline u8* hf_guest_keys() { return const_cast<u8*>(plat_sdl_keyboard_state()); }

class HostFrameGuestTest : public DispatchTest {
protected:
    PlayerInput saved{};

    void SetUp() override
    {
        DispatchTest::SetUp();
        std::string error;
        if (xvfb_display(&error).empty())
            GTEST_SKIP() << "no Xvfb: " << error;
        ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
        sdl_window = plat_sdl_window_create("host frame guest", 320, 240, 0);
        ASSERT_NE(sdl_window, nullptr) << plat_sdl_error();
        ASSERT_EQ(ensure_sw_sdl_present(), 0);
        host_frame_reset_for_tests();
        g_idle_skip_enabled = 0;
        sio_set_legacy_cfg(0);
        memcard_init_slots(nullptr, nullptr);
        sio_connect_pad(0);
        saved = g_players[0];
        g_players[0] = PlayerInput{};
        g_players[0].kind = PSX_PLAYER_KEYBOARD;
        g_players[0].mode = 2;
        g_offline_pad_count = 1;
        std::memset(hf_guest_keys(), 0, 512);
    }
    void TearDown() override
    {
        std::memset(hf_guest_keys(), 0, 512);
        if (sdl_window) {
            g_players[0] = saved;
            present_sdl_path_release();
            plat_sdl_window_destroy(sdl_window);
            sdl_window = nullptr; // later tests present headless
            plat_sdl_video_quit();
        }
        host_frame_reset_for_tests();
        memcard_init_slots(nullptr, nullptr);
        DispatchTest::TearDown();
    }
};
