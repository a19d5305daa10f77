// Host cost of SIO0: one whole digital pad poll (five bytes, each with its reply and
// acknowledge pulse, the clock stepped as the device service would), and what the port adds
// to every I_STAT read while it is idle (sio_tick(0), called through the bus's device table),
// and the card-data watch on the guest store path: unarmed (the bus's one flag test) and
// armed with a byte no store matches (every store offered to the watch).
#include <benchmark/benchmark.h>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/psx_machine.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_diag.h"
#include "runtime/ports/sio_pad.h"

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

} // namespace
