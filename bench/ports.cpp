// Host cost of SIO0: one whole digital pad poll (five bytes, each with its reply and
// acknowledge pulse, the clock stepped as the device service would), what the port adds
// to every I_STAT read while it is idle (sio_tick(0), called through the bus's device table),
// the card-data watch on the guest store path: unarmed (the bus's one flag test) and armed
// with a byte no store matches (every store offered to the watch), and one frame's pad
// sampling of both players from two virtual gamepads, or with PSX_DEV_INPUT walking four.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/psx_machine.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/pad_capture.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_diag.h"
#include "runtime/ports/sio_pad.h"
#include "tests/support/files.h"
#include "tests/support/virtual_gamepad.h"

namespace {

constexpr u32 k_data = 0x1F801040u, k_stat = 0x1F801044u, k_ctrl = 0x1F80104Au;
CPUState s_cpu;

void boot()
{
    psx_cycles_reset_for_boot();
    psx_cpu_state_boot(&s_cpu);
    interrupts_init();
    psx_irq_set_cause_ptr(&s_cpu.cop0[PSX_COP0_CAUSE]);
    sio_init();
    sio_connect_pad(0);
}

void BM_PadPoll(benchmark::State& state)
{
    boot();
    static const u8 k_poll[5] = {0x01, 0x42, 0x00, 0x00, 0x00};
    for (auto _ : state) {
        sio_write(k_ctrl, 0x1003);
        for (u8 b : k_poll) {
            sio_write(k_data, b);
            sio_advance(1088);
            benchmark::DoNotOptimize(sio_read(k_data));
            sio_advance(170);
            benchmark::DoNotOptimize(sio_read(k_stat));
            sio_write(k_ctrl, 0x1013);
            i_stat = 0;
        }
        sio_write(k_ctrl, 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PadPoll);

void BM_IstatTickIdle(benchmark::State& state)
{
    boot();
    void (*volatile tick)(int) = sio_tick; // as the bus calls it, through its device table
    for (auto _ : state)
        tick(0);
}
BENCHMARK(BM_IstatTickIdle);

// Guest byte stores through the CPUState pointer, walking 64 KiB of KSEG0 RAM; the values
// stored never have the low byte 0xA5 the armed watch waits for.
void BM_GuestStoreCardWatch(benchmark::State& state)
{
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero");
    card_data_writes_reset();
    if (state.range(0))
        card_data_writes_arm(0xA5, 10, 0, 0);
    u32 a = 0;
    for (auto _ : state) {
        cpu.write_byte(0x80100000u + a, a & 0x7F);
        a = (a + 1) & 0xFFFF;
    }
    card_data_writes_reset();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuestStoreCardWatch)->Arg(0)->Arg(1);

// Both players on gamepads (analog, sticks deflected, buttons held) sampled into SIO, as the
// host frame does once per guest frame; with dev set, player 1 has no device and
// PSX_DEV_INPUT walks all four gamepads (buttons, policy-free capture, sticks).
void sample_pads(benchmark::State& state, bool dev)
{
    boot();
    std::string error;
    if (!virtual_gamepads_init(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ScratchDir dir;
    psx_input_ini_load((dir / "input.ini").string().c_str());
    if (dev)
        setenv("PSX_DEV_INPUT", "1", 1);
    else
        unsetenv("PSX_DEV_INPUT");
    psx_switches_reset_for_tests();
    VirtualGamepad pads[4] = {{"Bench 1", 0x7101, 1}, {"Bench 2", 0x7102, 2}, {"Bench 3", 0x7103, 3},
                              {"Bench 4", 0x7104, 4}};
    for (VirtualGamepad& p : pads) {
        p.axis(0, 20000);
        p.axis(3, -12000);
        p.button(0, true);
    }
    g_players[0].kind = dev ? 0 : 2;
    g_players[1].kind = 2;
    g_players[0].mode = g_players[1].mode = 1;
    std::fflush(stdout);
    refresh_player_devices();
    for (auto _ : state)
        sample_pad_into_sio();
    benchmark::DoNotOptimize(sio_get_pad_buttons_slot(0));
    close_controller();
    unsetenv("PSX_DEV_INPUT");
    psx_switches_reset_for_tests();
}

void BM_SamplePadsTwoGamepads(benchmark::State& state) { sample_pads(state, false); }
BENCHMARK(BM_SamplePadsTwoGamepads);

void BM_SamplePadsDevInputFour(benchmark::State& state) { sample_pads(state, true); }
BENCHMARK(BM_SamplePadsDevInputFour);

} // namespace
