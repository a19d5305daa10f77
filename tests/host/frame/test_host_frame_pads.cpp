// Pads the host frame samples reach SIO0 as a guest driver reads them: a translated guest
// program (tests/guest/sio_driver.c) polls port 0 through the port's registers after each
// vblank hook in a real SDL window, with player 1's keyboard keys held between frames.
#include <cstring>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "host/frame/host_frame.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "host/present/present.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/memcard.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_pad.h"
#include "tests/support/guest_runner.h"
#include "tests/support/xvfb_display.h"

namespace {

constexpr u32 k_jobs = 0x100000, k_results = 0x180000;
constexpr u32 JOB_EXCHANGE = 1;

u8* keys() { return const_cast<u8*>(plat_sdl_keyboard_state()); }

class HostFramePads : public DispatchTest {
protected:
    PlayerInput saved{};

    void SetUp() override
    {
        DispatchTest::SetUp();
        std::string error;
        if (xvfb_display(&error).empty())
            GTEST_SKIP() << "no Xvfb: " << error;
        ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
        sdl_window = plat_sdl_window_create("host frame pads", 320, 240, 0);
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
        std::memset(keys(), 0, 512);
    }
    void TearDown() override
    {
        std::memset(keys(), 0, 512);
        if (sdl_window) {
            g_players[0] = saved;
            present_sdl_path_release();
            plat_sdl_video_quit();
        }
        host_frame_reset_for_tests();
        memcard_init_slots(nullptr, nullptr);
        DispatchTest::TearDown();
    }

    // The guest's poll of port 0 (01 42 00 00 00): the buttons word it read back.
    u16 guest_buttons()
    {
        const u32 jobs[] = {1, JOB_EXCHANGE, 0, 5, 0x00004201u, 0x00000000u};
        std::memcpy(memory_get_ram_ptr() + k_jobs, jobs, sizeof jobs);
        std::memset(memory_get_ram_ptr() + k_results, 0xEE, 0x100);
        psx_game_tables_install(&guest_sio_driver::k_psx_game_tables);
        guest_a_vector_install();
        cpu.cop0[PSX_COP0_SR] = 0;
        cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/sio_driver.exe");
        run = GuestRun{};
        psx_scheduler_run(&cpu);
        EXPECT_TRUE(run.exited) << run.out;
        u32 w[4];
        std::memcpy(w, memory_get_ram_ptr() + k_results, sizeof w);
        EXPECT_EQ(w[0], 5u) << "bytes exchanged";
        const u8* reply = memory_get_ram_ptr() + k_results + 8;
        EXPECT_EQ(reply[1], 0x41) << "a digital pad";
        return u16(reply[3] | reply[4] << 8);
    }
};

TEST_F(HostFramePads, KeysHeldAtAVblankAreWhatTheGuestReadsNext)
{
    const struct {
        std::vector<int> held;
        u16 buttons;
    } frames[] = {
        {{}, 0xFFFF},
        {{SDL_SCANCODE_X}, 0xBFFF},                   // Cross
        {{SDL_SCANCODE_X, SDL_SCANCODE_UP}, 0xBFEF},  // Cross and Up
        {{SDL_SCANCODE_RETURN}, 0xFFF7},              // Start
        {{}, 0xFFFF},                                 // all released
    };
    for (const auto& f : frames) {
        std::memset(keys(), 0, 512);
        for (int sc : f.held)
            keys()[sc] = 1;
        sio_set_pad_state_slot(0, 0x1234); // stale: only this vblank's sampling may replace it
        sdl_vblank_present();
        EXPECT_EQ(guest_buttons(), f.buttons) << "held " << f.held.size() << " keys";
    }
}

} // namespace
