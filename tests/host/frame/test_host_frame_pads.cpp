// Pads the host frame samples reach SIO0 as a guest driver reads them: a translated guest
// program (tests/guest/sio_driver.c) polls port 0 through the port's registers after each
// vblank hook in a real SDL window, with player 1's keyboard keys held between frames.
#include <cstring>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "runtime/core/irq/psx_scheduler.h"
#include "tests/host/frame/guest_window_fixture.h"

namespace {

constexpr u32 k_jobs = 0x100000, k_results = 0x180000;
constexpr u32 JOB_EXCHANGE = 1;

class HostFramePads : public HostFrameGuestTest {
protected:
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
        std::memset(hf_guest_keys(), 0, 512);
        for (int sc : f.held)
            hf_guest_keys()[sc] = 1;
        sio_set_pad_state_slot(0, 0x1234); // stale: only this vblank's sampling may replace it
        sdl_vblank_present();
        EXPECT_EQ(guest_buttons(), f.buttons) << "held " << f.held.size() << " keys";
    }
}

} // namespace
