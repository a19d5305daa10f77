// Cost per node of a 4,000-node GPU linked-list walk, as the guest starts it: a CHCR 2
// write that holds the guest while the device service walks the list on the guest clock
// (GP0 words go to a null device). An ordering table of empty slots, and one where every
// node carries a 4-word packet; the walker alone for comparison.
#include <benchmark/benchmark.h>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/dma/psx_dma_gpu_list.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/psx_machine.h"

namespace {

constexpr u32 kNodes = 4000, kHead = 0x10000;

void gp0(u32) { }
void gp0_source(u32) { }
u32 zero(void) { return 0; }
int no(void) { return 0; }
void drop(u32) { }
u32 drop_words(const u32*, u32) { return 0; }
s32 lba(void) { return -1; }
const DmaDevices k_null = { gp0, gp0_source, zero, no, no, drop, drop_words, zero, zero, no, zero, lba, drop, zero, nullptr };

CPUState s_cpu;

void boot(void)
{
    static bool done;
    if (!done) {
        psx_machine_reset(&s_cpu, "/dev/zero"); // an all-zero BIOS image
        done = true;
    }
    dma_init();
    dma_set_devices(&k_null);
    dma_write(0x1F8010F0u, 0x0FEDCBA9u);
}

// kNodes nodes of `words` packet words each, laid out back to back from kHead.
void build_list(u32 words)
{
    u32 a = kHead;
    for (u32 i = 0; i < kNodes; i++) {
        const u32 next = a + 4 * (words + 1);
        psx_write_word(a, (words << 24) | (i + 1 == kNodes ? 0xFFFFFFu : next));
        for (u32 k = 0; k < words; k++)
            psx_write_word(a + 4 + 4 * k, 0x28000000u + k);
        a = next;
    }
}

void per_node(benchmark::State& st)
{
    st.counters["ns_per_node"] = benchmark::Counter(
        double(st.iterations()) * kNodes / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ListFromChcrWrite(benchmark::State& st)
{
    boot();
    build_list(u32(st.range(0)));
    for (auto _ : st) {
        dma_write(0x1F8010A0u, kHead);
        dma_write(0x1F8010A8u, 0x01000401u);
        if (dma_gpu_linked_list_active())
            st.SkipWithError("walk did not drain");
    }
    per_node(st);
}
BENCHMARK(BM_ListFromChcrWrite)->Arg(0)->Arg(4);

void BM_WalkerAlone(benchmark::State& st)
{
    boot();
    build_list(u32(st.range(0)));
    DmaListOps ops {};
    ops.read_word = [](void*, u32 a) { return psx_read_word(a); };
    ops.emit_word = [](void*, u32, u32 w) { benchmark::DoNotOptimize(w); };
    DmaListWalk w;
    for (auto _ : st) {
        dma_gpu_ll_start(&w, kHead, 0x40000);
        dma_gpu_ll_advance(&w, 0xFFFFFFFFu, &ops, nullptr);
    }
    per_node(st);
}
BENCHMARK(BM_WalkerAlone)->Arg(0)->Arg(4);

} // namespace
