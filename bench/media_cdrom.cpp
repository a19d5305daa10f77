// The CD-ROM drive's host cost per sector. A data sector at the instant rate (512 a frame,
// a sector every 1,102 cycles, so that each DMA transfer ends before the next sector): the device step that reads it from the shared test disc's BIN/cue image into the
// ring and sets INT1, DMA channel 3 moving its 512 words into RAM, the acknowledge (target:
// under 5 us). An XA sector of the XA test disc: read, decoded, resampled, mixed through
// the volumes and pushed into the SPU's CD input (target: under 25 us). The drive's and the
// DMA controller's calls are made directly, as the device service makes them, so the
// figure is theirs and not the scheduler's. And what the event trace adds to one register
// access (target: under 20 ns).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/psx_machine.h"
#include "runtime/media/cdrom/cdrom_internal.h"
#include "runtime/media/spu/spu_cd_input.h"

namespace {

void reg(u32 r, u8 v) { cdrom_write(0x1F801800u + r, v); }

void step(u32 n)
{
    psx_cycle_count += n;
    cdrom_advance(n);
    dma_advance(n);
}

void answered(void)
{
    while (!g_cd.irq_flag)
        step(500);
    reg(0, 1);
    reg(3, 0x1F);
    reg(0, 0);
}

void command(u8 cmd, std::initializer_list<u8> params = {})
{
    reg(0, 0);
    for (u8 p : params)
        reg(2, p);
    reg(1, cmd);
    answered();
}

// A stream from lba in mode.
void read_from(u8 mode, s32 lba)
{
    command(0x0E, {mode});
    u8 m, s, f;
    cd_lba_msf(lba, &m, &s, &f);
    command(0x02, {cd_bcd(m), cd_bcd(s), cd_bcd(f)});
    reg(1, 0x06);
    answered();
}

void start(const char* disc, u8 mode, s32 lba)
{
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero");
    cdrom_init(disc);
    cdrom_set_speed(0);
    cdrom_set_instant_rate(512);
    dma_write(0x1F8010F0u, dma_read(0x1F8010F0u) | 0x8000u);
    read_from(mode, lba);
}

constexpr char k_data_disc[] = CORVANE_BINARY_DIR "/test_discs/Test Disc.cue";

void BM_DataSectorThroughDma(benchmark::State& state)
{
    start(k_data_disc, 0x80, 16);
    if (!cdrom_has_disc()) {
        state.SkipWithError("the test disc is missing (build the tests first)");
        return;
    }
    for (auto _ : state) {
        while (g_cd.irq_flag != 1)
            step(500);
        reg(3, 0x80);
        dma_write(0x1F8010B0u, 0x10000);
        dma_write(0x1F8010B4u, 0);
        dma_write(0x1F8010B8u, 0x11000000u);
        step(600);
        reg(3, 0x00);
        reg(0, 1);
        reg(3, 0x1F);
        reg(0, 0);
        if (g_cd.last_sector_lba >= 150) // past the files of the data track: again
            read_from(0x80, 16);
    }
    if (dma_read(0x1F8010B8u) & 0x01000000u)
        state.SkipWithError("the transfer did not complete");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataSectorThroughDma);

void BM_XaSector(benchmark::State& state)
{
    std::ifstream layout(CORVANE_BINARY_DIR "/cdrom_discs/xa_layout.txt");
    std::string word;
    s32 lba = 0, count = 0;
    layout >> word >> lba >> count;
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero");
    cdrom_init(CORVANE_BINARY_DIR "/cdrom_discs/xa.cue");
    if (!cdrom_has_disc() || count <= 0) {
        state.SkipWithError("the XA test disc is missing (build the tests first)");
        return;
    }
    g_cd.mode_reg = CD_MODE_XA;
    s32 k = 0;
    for (auto _ : state) {
        u8 m, s, f;
        cd_lba_msf(lba + k, &m, &s, &f);
        if (read_sector_at(m, s, f) != CD_SECTOR_NOT_DELIVERED)
            state.SkipWithError("not an XA sector");
        if (++k == count) {
            state.PauseTiming();
            spu_cd_audio_reset();
            k = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XaSector);

// What the event trace adds to one register access: the status register read (which the
// trace records), and the trace entry alone as the access records it.
void BM_StatusReadWithTrace(benchmark::State& state)
{
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero");
    cdrom_init(k_data_disc);
    u32 (*volatile read)(u32) = cdrom_read;
    for (auto _ : state)
        benchmark::DoNotOptimize(read(0x1F801800u));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusReadWithTrace);

void BM_TraceEntry(benchmark::State& state)
{
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero");
    cdrom_init(k_data_disc);
    void (*volatile trace)(u8, u32, u32, u32) = trace_cdrom;
    u32 v = 0;
    for (auto _ : state)
        trace('R', 0x1F801800u, v++, 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraceEntry);

} // namespace
