// The SPU's mixing cost: one guest second (44,100 frames) with all 24 voices playing
// looped ADPCM at different pitches, with envelopes and reverb on (the target is 50 guest
// seconds per host second on one core); and a one-frame catch-up, the path of the mid-frame
// pump that calls spu_catch_up every 768 cycles; and one 2,048-frame block with the float
// shadow mixer off and on (its taps, re-mix and verifier: the difference is its cost).
#include <benchmark/benchmark.h>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/psx_machine.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_output.h"
#include "runtime/media/spu/spu_shadow.h"

namespace {

void reg(u32 addr, u32 v) { spu_write(addr, v); }

// 24 voices on a 64-block looped sample of varied filters, reverb with a small-room
// configuration sending every voice.
void start(void)
{
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero"); // an all-zero BIOS image
    spu_set_output_gate(nullptr);
    reg(0x1F801DA6, 0x200);
    u32 x = 12345;
    for (u32 k = 0; k < 64 * 8; k++) {
        x = x * 1103515245u + 12345u;
        u16 w = (u16)(x >> 8);
        if (k % 8 == 0)
            w = (u16)((w & 0xFF00) | ((k / 8) % 5) << 4 | 2); // header: filter, shift 2; flags below
        if (k == 0)
            w = (w & 0x00FF) | 0x0400;
        else if (k == 63 * 8)
            w = (w & 0x00FF) | 0x0300;
        else if (k % 8 == 0)
            w &= 0x00FF;
        reg(0x1F801DA8, w);
    }
    static const u16 room[32] = {0x007D, 0x005B, 0x6D80, 0x54B8, 0xBED0, 0, 0, 0xBA80, 0x5800, 0x5300, 0x04D6,
                                 0x0333, 0x03F0, 0x0227, 0x0374, 0x01EF, 0x0334, 0x01B5, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0x01B4, 0x0136, 0x00B8, 0x005C, 0x8000, 0x8000};
    reg(0x1F801DA2, 0xE000);
    for (u32 k = 0; k < 32; k++)
        reg(0x1F801DC0 + 2 * k, room[k]);
    for (u32 v = 0; v < 24; v++) {
        const u32 b = 0x1F801C00 + 16 * v;
        reg(b + 0, 0x1000);
        reg(b + 2, 0x2800);
        reg(b + 4, 0x0800 + 0x97 * v);
        reg(b + 6, 0x200);
        reg(b + 8, 0x8F4F);
        reg(b + 10, 0x4FCF);
    }
    reg(0x1F801D80, 0x3FFF);
    reg(0x1F801D82, 0x3FFF);
    reg(0x1F801D84, 0x3000);
    reg(0x1F801D86, 0x3000);
    reg(0x1F801D98, 0xFFFF);
    reg(0x1F801D9A, 0x00FF);
    reg(0x1F801DAA, 0xC080);
    reg(0x1F801D88, 0xFFFF);
    reg(0x1F801D8A, 0x00FF);
}

s16 s_sink[2 * 16384];

void BM_GuestSecondAllVoicesReverb(benchmark::State& state)
{
    start();
    for (auto _ : state) {
        for (u32 k = 0; k < 44100 / 735; k++) { // a frame hook's pump per guest frame
            psx_cycle_count += 735 * 768;
            spu_catch_up();
            spu_output_pop(s_sink, 16384);
        }
        reg(0x1F801D88, 0xFFFF); // keep every voice sounding
        reg(0x1F801D8A, 0x00FF);
    }
    state.counters["guest_s_per_host_s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GuestSecondAllVoicesReverb)->Unit(benchmark::kMillisecond);

void BM_OneFrameCatchUp(benchmark::State& state)
{
    start();
    for (auto _ : state) {
        psx_cycle_count += 768;
        spu_catch_up();
        if (spu_output_available() >= 8192)
            spu_output_pop(s_sink, 16384);
    }
}
BENCHMARK(BM_OneFrameCatchUp);

void BM_Block2048(benchmark::State& state)
{
    spu_shadow_set_enabled(state.range(0) != 0);
    start();
    for (auto _ : state) {
        psx_cycle_count += 2048 * 768;
        spu_catch_up();
        spu_output_pop(s_sink, 16384);
        reg(0x1F801D88, 0xFFFF);
        reg(0x1F801D8A, 0x00FF);
    }
    spu_shadow_set_enabled(false);
}
BENCHMARK(BM_Block2048)->ArgName("shadow")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
