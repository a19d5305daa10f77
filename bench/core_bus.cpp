// Machine-core hot paths: RAM loads and stores through the CPUState access pointers
// (with every bus hook test they carry), the timed fast load generated code inlines,
// and the per-instruction step with its batched charge.
#include <benchmark/benchmark.h>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/psx_machine.h"

namespace {

CPUState* booted_cpu()
{
    static CPUState cpu;
    static bool done;
    if (!done) {
        psx_machine_reset(&cpu, "/dev/zero"); // an all-zero BIOS image
        done = true;
    }
    return &cpu;
}

// Addresses walk a 64 KiB window of KSEG0 RAM so the loop is not one cached line.
constexpr u32 kBase = 0x80100000u, kWindow = 0xFFFCu;

void BM_RamLoadWordPointer(benchmark::State& st)
{
    CPUState* cpu = booted_cpu();
    u32 a = 0, sum = 0;
    for (auto _ : st) {
        sum += cpu->read_word(kBase + a);
        a = (a + 4) & kWindow;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RamLoadWordPointer);

void BM_RamStoreWordPointer(benchmark::State& st)
{
    CPUState* cpu = booted_cpu();
    u32 a = 0;
    for (auto _ : st) {
        cpu->write_word(kBase + a, a);
        a = (a + 4) & kWindow;
    }
}
BENCHMARK(BM_RamStoreWordPointer);

void BM_RamLoadHalfPointer(benchmark::State& st)
{
    CPUState* cpu = booted_cpu();
    u32 a = 0, sum = 0;
    for (auto _ : st) {
        sum += cpu->read_half(kBase + a);
        a = (a + 2) & kWindow;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RamLoadHalfPointer);

void BM_RamStoreBytePointer(benchmark::State& st)
{
    CPUState* cpu = booted_cpu();
    u32 a = 0;
    for (auto _ : st) {
        cpu->write_byte(kBase + a, a);
        a = (a + 1) & 0xFFFFu;
    }
}
BENCHMARK(BM_RamStoreBytePointer);

// The timed word load of generated code, inside a translated function (charges batch).
void BM_TimedRamLoadInline(benchmark::State& st)
{
    CPUState* cpu = booted_cpu();
    g_psx_cyc_bb_defer = 1;
    u32 a = 0, sum = 0;
    for (auto _ : st) {
        sum += psx_cyc_load_word_inl(cpu, kBase + a, 8, 1u << 29);
        a = (a + 4) & kWindow;
    }
    psx_cyc_batch_flush();
    g_psx_cyc_bb_defer = 0;
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_TimedRamLoadInline);

// One instruction step (which charges one batched cycle) plus one explicit batched charge.
void BM_CycStepPlusBatchedCharge(benchmark::State& st)
{
    CPUState* cpu = booted_cpu();
    const bool inside_translation = st.range(0) != 0;
    g_psx_cyc_bb_defer = inside_translation ? 1 : 0;
    u32 mask = 0x101;
    for (auto _ : st) {
        psx_cyc_step_inl(cpu, mask);
        psx_cyc_charge_inl(1);
        mask ^= 0x300;
        if (inside_translation && g_psx_cyc_batch > 0x10000000u)
            psx_cyc_batch_flush();
    }
    psx_cyc_batch_flush();
    g_psx_cyc_bb_defer = 0;
}
BENCHMARK(BM_CycStepPlusBatchedCharge)->Arg(1)->Arg(0);

} // namespace
