// The SPU's registers, RAM transfers, clock and rings: the frame clock's edges, what reads
// show, transfers at the end of SPU RAM, the interrupt's arming and acknowledge, SPUSTAT's
// capture half, the output ring's overflow, and the committed interpolation table's shape.
#include "runtime/core/irq/psx_irq.h"
#include "runtime/media/spu/audio_trace.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/media/spu/spu_internal.h"
#include "tests/media/spu/spu_fixture.h"

namespace {

constexpr u32 CTRL = 0x1F801DAA, STAT = 0x1F801DAE, XFER_ADDR = 0x1F801DA6, DATA = 0x1F801DA8, IRQ_ADDR = 0x1F801DA4;

using SpuRegs = SpuTest;

TEST_F(SpuRegs, FramesAreDueEvery768Cycles)
{
    const struct {
        u64 cycle;
        u64 frames;
    } steps[] = {{767, 0}, {768, 1}, {1535, 1}, {1536, 2}, {768 * 2049 + 5, 2049}};
    for (const auto& s : steps) {
        set_cycle(s.cycle);
        spu_catch_up();
        EXPECT_EQ(g_spu.render_frames, s.frames) << "at cycle " << s.cycle;
    }
    // The clock going back renders nothing and restarts from there.
    set_cycle(100);
    spu_catch_up();
    set_cycle(100 + 767);
    spu_catch_up();
    EXPECT_EQ(g_spu.render_frames, 2049u);
    set_cycle(100 + 768);
    spu_catch_up();
    EXPECT_EQ(g_spu.render_frames, 2050u);
}

TEST_F(SpuRegs, ReadsShowCurrentVolumesStatusAndEndFlags)
{
    reg(0x1F801C00, 0x1234); // voice 0 left: not sweeping, read back x 2
    reg(0x1F801C02, 0x9000 | 0x0020); // voice 0 right sweeping: the level (still 0)
    EXPECT_EQ(spu_read(0x1F801E00), 0x2468u);
    EXPECT_EQ(spu_read(0x1F801C00), 0x1234u);
    EXPECT_EQ(spu_read(0x1F801C02), 0u);
    EXPECT_EQ(spu_read(0x1F801E02), 0u);
    reg(0x1F801D80, 0x6000); // main left: x 2 as 16 bits
    EXPECT_EQ(spu_read(0x1F801DB8), 0xC000u);
    EXPECT_EQ(spu_read(0x1F801E60), 0u);
    EXPECT_EQ(spu_read(0x1F801BFE), 0u);
    reg(CTRL, 0x803F);
    EXPECT_EQ(spu_read(STAT), 0x3Fu | 0x80u);
    g_spu.endx_latch = 0xABCDEF;
    EXPECT_EQ(spu_read(0x1F801D9C), 0xCDEFu);
    EXPECT_EQ(spu_read(0x1F801D9E), 0xABu);
}

TEST_F(SpuRegs, StatusBit11TogglesEvery256Frames)
{
    reg(CTRL, 0x8000);
    std::vector<int> seen;
    for (u64 f = 1; f <= 1024; f++) {
        to_frame(f);
        seen.push_back((spu_read(STAT) >> 11) & 1);
    }
    for (u64 f = 1; f <= 1024; f++)
        EXPECT_EQ(seen[f - 1], int((f / 256) & 1)) << "after frame " << f;
}

TEST_F(SpuRegs, TransfersPastTheEndStoreNothingAndWrap)
{
    reg(XFER_ADDR, 0xFFFF); // 0x7FFF8
    for (int k = 0; k < 3; k++)
        reg(DATA, 0x1100 + k);
    EXPECT_EQ(g_spu.spu_ram[0x7FFF8], 0x00);
    EXPECT_EQ(g_spu.spu_ram[0x7FFFD], 0x11);
    EXPECT_EQ(g_spu.transfer_addr, 0x7FFFEu);
    spu_dma_write(0xDEADBEEF); // needs 0x7FFFE-0x80001: nothing stored, the address wraps
    EXPECT_EQ(g_spu.spu_ram[0x7FFFE], 0x00);
    EXPECT_EQ(g_spu.spu_ram[0], 0x00);
    EXPECT_EQ(g_spu.transfer_addr, 2u);
    reg(XFER_ADDR, 0xFFFF);
    reg(DATA, 0x2211);
    spu_dma_write(0x66554433);
    reg(XFER_ADDR, 0xFFFF);
    EXPECT_EQ(spu_dma_read(), 0x44332211u);
    reg(DATA, 0);
    EXPECT_EQ(spu_dma_read(), 0u); // 0x7FFFE-0x80001 passes the end
    EXPECT_EQ(g_spu.transfer_addr, 2u);
}

TEST_F(SpuRegs, InterruptFiresOncePerArming)
{
    i_stat = 0;
    reg(IRQ_ADDR, 0x200);
    reg(CTRL, 0x8040);
    reg(XFER_ADDR, 0x200); // aiming at the IRQ address fires without a transfer
    EXPECT_EQ(i_stat & 0x200, 0x200u);
    EXPECT_EQ(spu_read(STAT) & 0x40, 0x40u);
    i_stat = 0;
    reg(DATA, 1); // a second match before the acknowledge
    EXPECT_EQ(i_stat, 0u);
    reg(CTRL, 0x8000); // acknowledge
    EXPECT_EQ(spu_read(STAT) & 0x40, 0u);
    reg(XFER_ADDR, 0x1FF);
    for (int k = 0; k < 8; k++)
        reg(DATA, 0); // 0xFF8-0x1007: touches unit 0x200 while disarmed
    EXPECT_EQ(i_stat, 0u);
    reg(XFER_ADDR, 0x200);
    reg(CTRL, 0x8040); // arming with the transfer address on the unit checks it
    EXPECT_EQ(i_stat & 0x200, 0x200u);
}

TEST_F(SpuRegs, UndrainedOutputKeepsTheNewestFramesAndCountsDrops)
{
    reg(0x1F801D80, 0x3FFF);
    reg(CTRL, 0x8001); // CD audio on: frames carry the pushed ramp
    std::vector<s16> ramp(2 * 20000);
    for (int k = 0; k < 20000; k++)
        ramp[2 * k] = ramp[2 * k + 1] = (s16)(k + 1);
    spu_cd_audio_push(ramp.data(), 20000);
    reg(0x1F801DB0, 0x7FFF);
    to_frame(20000);
    spu_catch_up();
    EXPECT_EQ(spu_output_available(), 16384u);
    EXPECT_EQ(spu_output_overflow_drops(), 20000u - 16384u);
    drain();
    EXPECT_EQ(out.size(), 2u * 16384);
    EXPECT_EQ(out[out.size() - 2], s16(((20000 * 0x7FFF) >> 15) * 0x7FFE >> 15)); // the last left sample
}

// Frames rendered while the SPU is disabled are silent whatever the block held before:
// after sound, a disabled stretch longer than a block gives zeros on the output and the
// taps, is counted, consumes no CD audio and writes no capture buffer; sound resumes
// from the CD ring where it stopped once the SPU is enabled again.
TEST_F(SpuRegs, ADisabledSpuRendersSilenceAfterSound)
{
    reg(0x1F801D80, 0x3FFF);
    reg(0x1F801DB0, 0x7FFF);
    std::vector<s16> ramp(2 * 6000);
    for (int k = 0; k < 6000; k++)
        ramp[2 * k] = ramp[2 * k + 1] = (s16)(k + 1);
    spu_cd_audio_push(ramp.data(), 6000);
    reg(CTRL, 0x8001);
    to_frame(3000);
    drain();
    ASSERT_EQ(out.size(), 2u * 3000);
    ASSERT_NE(out[out.size() - 2], 0); // the left channel: only the left main volume is set
    const u64 nonzero = g_spu.nonzero_frames;
    const u32 capture = g_spu.capture_pos;
    AudioTraceStats before;
    audio_trace_get_stats(&before);
    reg(CTRL, 0);
    to_frame(3000 + 2500); // a full block and part of the next
    drain();
    ASSERT_EQ(out.size(), 2u * 5500);
    for (size_t i = 2 * 3000; i < out.size(); i++)
        ASSERT_EQ(out[i], 0) << "sample " << i;
    EXPECT_EQ(g_spu.render_frames, 5500u);
    EXPECT_EQ(g_spu.nonzero_frames, nonzero);
    EXPECT_EQ(g_spu.last_peak, 0u);
    EXPECT_EQ(g_spu.capture_pos, capture);
    AudioTraceStats after;
    audio_trace_get_stats(&after);
    for (const u32 tap : {u32(AUDIO_TAP_SPU_OUT), u32(AUDIO_TAP_VOICES)}) {
        EXPECT_EQ(after.frames[tap] - before.frames[tap], 2500u) << tap;
        EXPECT_EQ(after.nonsilent[tap], before.nonsilent[tap]) << tap;
        EXPECT_EQ(after.peak[tap], before.peak[tap]) << tap;
    }
    reg(CTRL, 0x8001);
    to_frame(5501);
    drain();
    EXPECT_EQ(out[out.size() - 2], s16(((3001 * 0x7FFF) >> 15) * 0x7FFE >> 15)); // the ring's next frame
}

TEST(SpuGaussTable, HasTheConsoleTablesShape)
{
    const s16* g = spu_gauss_table;
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(g[i], -1);
    for (int i = 16; i < 23; i++)
        EXPECT_EQ(g[i], 0);
    EXPECT_EQ(g[135], 512);
    EXPECT_EQ(g[255], 4807);
    EXPECT_EQ(g[256], 4871);
    EXPECT_EQ(g[511], 22963);
    for (int i = 0; i < 511; i++)
        EXPECT_LE(g[i], g[i + 1]) << i;
    for (int i = 0; i < 256; i++) {
        const int sum = g[i] + g[255 - i] + g[256 + i] + g[511 - i];
        EXPECT_GE(sum, 32639) << i;
        EXPECT_LE(sum, 32641) << i;
    }
}

} // namespace
