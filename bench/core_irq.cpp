// Cost of the interrupt check that translated code makes at every block exit, on its two
// fast paths: nothing pending, and a line pending while interrupts are disabled.
#include <benchmark/benchmark.h>

#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/psx_machine.h"

static CPUState s_cpu;

static void boot(u32 sr)
{
    psx_machine_reset(&s_cpu, "/dev/zero"); // an all-zero BIOS image
    g_idle_skip_enabled = 0;
    s_cpu.cop0[PSX_COP0_SR] = sr;
    psx_next_service_cycle = ~0ull; // keep the device service out of the measurement
}

static void run_checks(benchmark::State& state)
{
    u32 target = 0x80010000;
    for (auto _ : state) {
        psx_check_interrupts_at(&s_cpu, target);
        target += 4;
    }
}

static void BM_CheckNothingPending(benchmark::State& state)
{
    boot(0x401);
    run_checks(state);
}
BENCHMARK(BM_CheckNothingPending);

static void BM_CheckInterruptsDisabled(benchmark::State& state)
{
    boot(0x400);
    i_mask = 1;
    psx_irq_raise(0, 0);
    run_checks(state);
}
BENCHMARK(BM_CheckInterruptsDisabled);

// Reference: one call of a trivial runtime function, the floor under any out-of-line check.
static void BM_TrivialCall(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(psx_get_in_exception());
}
BENCHMARK(BM_TrivialCall);
