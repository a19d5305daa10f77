// Transfers between RAM and the device stand-ins on the guest clock: GPU block and burst
// words with their deferred completion, GPUREAD into RAM, SPU writes and reads at 48
// cycles a word, render passes, the insane-length stop, MDEC in and out paced by the
// device and their credit, CD-ROM sectors with the sector word count, the history log and
// the BIOS window, both rings' clears, host CD-ROM writes, cancellation and the event distances.
#include "tests/core/dma/dma_fixture.h"

#include "runtime/core/dma/psx_dma_diag.h"

namespace {

// Each test loads RAM or the queues in g_fake, arms a channel through start() with its address,
// block count and control word, then moves guest time with pass() or dma_advance() and compares
// the device side, the address register and the busy state. Many checks stop one cycle before the
// expected end and then step over it, so both an early and a late completion fail. State outside
// the fixture, such as the render pass flag, has to be put back by the test that changes it.
class DmaTransfers : public DmaTest { };

TEST_F(DmaTransfers, GpuBlockWordsMoveAtOnceAndCompleteOneCyclePerWord)
{
    for (u32 i = 0; i < 32; i++)
        ram_write(0x1000 + 4 * i, 0xC0DE0000u + i);
    // The segment bits are dropped, so the first word's source reads 0x1000, and the address
    // register ends at 0x1000 + 32 * 4 = 0x1080. The data is delivered inside start(); only the
    // completion waits for 32 cycles.
    start(2, 0x80001000u, 0x00020010, 0x01000201); // 0x10 x 2 words
    ASSERT_EQ(g_fake.gp0.size(), 32u);
    EXPECT_EQ(g_fake.gp0[31], 0xC0DE001Fu);
    EXPECT_EQ(g_fake.gp0_source[0], 0x1000u);
    EXPECT_EQ(dma_read(madr(2)), 0x1080u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 32u);
    pass(31);
    EXPECT_TRUE(busy(2));
    pass(1);
    EXPECT_FALSE(busy(2));

    // Burst, stepping down; lo 0 in block mode moves nothing and completes at once.
    g_fake.gp0.clear();
    // Three words are read from 0x1008, 0x1004 and 0x1000, which leaves the address one step below
    // the last word, at 0x0FFC.
    start(2, 0x1008, 3, 0x11000003);
    EXPECT_EQ(g_fake.gp0, (std::vector<u32> { 0xC0DE0002u, 0xC0DE0001u, 0xC0DE0000u }));
    EXPECT_EQ(dma_read(madr(2)), 0x0FFCu);
    // Lets the burst's three cycles run out so that the channel is idle before it is started
    // again.
    pass(3);
    g_fake.gp0.clear();
    start(2, 0x80001004u, 0x00010000, 0x01000201);
    EXPECT_TRUE(g_fake.gp0.empty());
    EXPECT_FALSE(busy(2));
    // Even with no words moved, the register holds the address without its segment bits.
    EXPECT_EQ(dma_read(madr(2)), 0x1004u);

    // GPUREAD into RAM in block mode; to RAM in burst mode completes without words.
    start(2, 0x2000, 0x00010002, 0x01000200);
    EXPECT_EQ(ram_read(0x2000), 0x1000u);
    EXPECT_EQ(ram_read(0x2004), 0x1001u);
    pass(2);
    EXPECT_FALSE(busy(2));
    start(2, 0x2000, 4, 0x11000000);
    EXPECT_FALSE(busy(2));
    // Still 0x1002 after the two words above: the burst took nothing from the GPU.
    EXPECT_EQ(g_fake.gpuread_next, 0x1002u);
}

TEST_F(DmaTransfers, SpuWordsCostFortyEightCycles)
{
    for (u32 i = 0; i < 16; i++)
        ram_write(0x3000 + 4 * i, i * 3);
    // 16 words at 48 cycles make 768, which the test reaches as 700 + 68. The words and the final
    // address are there from the start; only busy lasts that long.
    start(4, 0x3000, 0x00010010, 0x01000201);
    ASSERT_EQ(g_fake.spu_written.size(), 16u);
    EXPECT_EQ(g_fake.spu_written[15], 45u);
    EXPECT_EQ(dma_read(madr(4)), 0x3040u);
    dma_advance(700);
    EXPECT_TRUE(busy(4));
    dma_advance(68);
    EXPECT_FALSE(busy(4)) << "768 cycles after the start";

    // 2 blocks of 2 words: the fourth lands at 0x3100 + 12 = 0x310C, and the completion is 4 * 48
    // = 192 cycles away.
    start(4, 0x3100, 0x00020002, 0x01000200); // read 4 words from SPU RAM
    EXPECT_EQ(ram_read(0x310C), 0x5003u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 4u * 48u);
}

TEST_F(DmaTransfers, RenderPassCompletesAtOnce)
{
    // With this flag set, neither an SPU nor a GPU transfer leaves a deferred completion behind,
    // so no guest time has to pass before the channel is free.
    g_psx_render_pass_active = 1;
    start(4, 0x3000, 0x00010010, 0x01000201);
    EXPECT_FALSE(busy(4));
    start(2, 0x3000, 0x00020010, 0x01000201);
    EXPECT_FALSE(busy(2));
    // The flag is a global and would change the timing of later tests if it stayed set.
    g_psx_render_pass_active = 0;
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
}

TEST_F(DmaTransfers, InsaneBlockLengthStopsTheMachine)
{
    // 0x8000 blocks of 0x10 words are 0x80000 words, or 2 MiB, the largest length shown to be
    // accepted.
    start(2, 0, 0x80000010, 0x01000201); // exactly 2 MiB passes
    EXPECT_EQ(g_fake.gp0.size(), 0x80000u);
    // 0x100 blocks of 0x1000 words are 0x100000 words, twice that. The death test runs the call in
    // a child process, so this one survives the stop; the message is a regular expression, hence
    // the escaped parentheses.
    EXPECT_DEATH(start(2, 0, 0x01001000, 0x01000201),
        "DMA ch2 insane transfer length 0x100000 words \\(MADR=0x00000000 BCR=0x01001000 "
        "CHCR=0x01000201\\)");
}

TEST_F(DmaTransfers, MdecInMovesInBulkWhileTheDeviceTakesWords)
{
    for (u32 i = 0; i < 64; i++)
        ram_write(0x4000 + 4 * i, 0xA000u + i);
    // The device accepts 10 of the 64 words and then refuses, which leaves the address at 0x4000 +
    // 40 = 0x4028 while cycles keep passing.
    g_fake.mdec_in_limit = 10;
    start(0, 0x4000, 0x00020020, 0x01000201); // 32 x 2 words
    EXPECT_TRUE(g_fake.mdec_in.empty()) << "words move on the guest clock";
    pass(100);
    EXPECT_EQ(g_fake.mdec_in.size(), 10u) << "the MDEC stopped taking words";
    EXPECT_EQ(dma_read(madr(0)), 0x4028u);
    g_fake.mdec_in_limit = 0xFFFFFFFFu;
    // 10 + 53 = 63. Had the 90 stalled cycles been saved up, the remaining 54 words would all have
    // gone by now.
    pass(53);
    EXPECT_EQ(g_fake.mdec_in.size(), 63u) << "one word per cycle of ready time; waiting earned nothing";
    EXPECT_TRUE(busy(0));
    pass(1);
    EXPECT_FALSE(busy(0));
    EXPECT_EQ(g_fake.mdec_in[63], 0xA03Fu);
    EXPECT_GT(g_fake.mdec_bulk_calls, 0u);
}

TEST_F(DmaTransfers, MdecOutCostsFourteenCyclesAWordOfReadyTime)
{
    start(1, 0x5000, 10, 0x01000200);
    // At 14 cycles a word, 1000 saved cycles would pay for all ten words at once, so the wait must
    // not count.
    pass(1000);
    EXPECT_TRUE(busy(1)) << "no output: no credit";
    for (u32 i = 0; i < 10; i++)
        g_fake.mdec_out.push_back(0xB000u + i);
    // 139 cycles pay for nine words (9 * 14 = 126), the ninth at 0x5020; the tenth needs cycle
    // 140.
    pass(139);
    EXPECT_TRUE(busy(1));
    EXPECT_EQ(ram_read(0x5020), 0xB008u);
    pass(1);
    EXPECT_FALSE(busy(1));
    EXPECT_EQ(ram_read(0x5024), 0xB009u);
    EXPECT_EQ(dma_read(madr(1)), 0x5028u);
}

TEST_F(DmaTransfers, CdromSectorMovesAsTheDriveHasData)
{
    // Sets the master enable and channel 3's enable, without which the completion would not reach
    // irq3().
    reg_write(DMA_DICR, 0x00800000u | (1u << 19));
    start(3, 0x80010000u, 0, 0x11000000); // BCR lo 0: the sector's word count
    EXPECT_TRUE(dma_cdrom_transfer_active());
    pass(100);
    EXPECT_TRUE(busy(3));
    for (u32 i = 0; i < 512; i++)
        g_fake.cd_words.push_back(0xCD000000u + i);
    // The 100 cycles spent with an empty drive gave no credit: 512 words still take 512 cycles
    // from the moment data is there.
    pass(511);
    EXPECT_TRUE(busy(3));
    pass(1);
    EXPECT_FALSE(busy(3));
    EXPECT_TRUE(irq3());
    EXPECT_EQ(ram_read(0x10000 + 4 * 511), 0xCD0001FFu);
    EXPECT_EQ(dma_read(madr(3)), 0x10800u);

    const u64 total = cd_dma_log_get_total();
    s32 lba;
    u32 address, length;
    // The newest entry sits at total - 1. An index equal to the total has not been written and
    // reports an lba of -1.
    cd_dma_log_get_entry(total - 1, &lba, &address, &length);
    EXPECT_EQ(lba, 150);
    EXPECT_EQ(address, 0x10000u);
    EXPECT_EQ(length, 2048u);
    cd_dma_log_get_entry(total, &lba, &address, &length);
    EXPECT_EQ(lba, -1);

    const CdromDmaHistoryEntry* ring;
    const u64 seq = dma_debug_get_cdrom_history(&ring);
    ASSERT_GE(seq, 1u);
    // The sequence number counts on past the ring's size, so the newest slot is found by masking,
    // which needs a power-of-two entry count.
    const CdromDmaHistoryEntry& e = ring[(seq - 1) & (DMA_CD_HISTORY_ENTRIES - 1)];
    EXPECT_EQ(e.words_moved, 512u);
    EXPECT_EQ(e.completed, 1);
    EXPECT_EQ(e.first_words[1], 0xCD000001u);
    // The last words are kept in a ring of 16 indexed by word number, so word 511 is in slot 15.
    EXPECT_EQ(e.last_words[511 & 15], 0xCD0001FFu);

    // Into the BIOS window: completes, not logged. From RAM to the drive: dropped.
    for (u32 i = 0; i < 4; i++)
        g_fake.cd_words.push_back(i);
    start(3, 0x1C0000, 4, 0x11000000);
    pass(4);
    EXPECT_FALSE(busy(3));
    EXPECT_EQ(cd_dma_log_get_total(), total);
    // Drops the interrupt raised earlier, so that the final check speaks only of the dropped
    // transfer.
    clear_irq3();
    start(3, 0x1000, 4, 0x11000001);
    EXPECT_FALSE(busy(3));
    EXPECT_FALSE(irq3());
}

// A clear leaves every entry of both rings zero, whether the ring was partly filled or wrapped
// (the clear touches only what was written since the last one).
TEST_F(DmaTransfers, ClearingTheTraceAndTheCdromHistoryZeroesEveryEntry)
{
    const auto all_zero = [](const void* p, size_t n) {
        const u8* b = static_cast<const u8*>(p);
        for (size_t i = 0; i < n; i++)
            if (b[i])
                return false;
        return true;
    };
    // The second count wraps the ring: its last record lands in slot (N + 4) % N = 4, over one of
    // the oldest.
    for (const u32 writes : {3u, DMA_TRACE_ENTRIES + 5}) {
        SCOPED_TRACE(writes);
        dma_debug_clear_trace();
        for (u32 i = 0; i < writes; i++)
            reg_write(DMA_DICR, 0x00800000u | (i & 0x7Fu));
        const DmaTraceRecord* trace;
        ASSERT_GE(dma_debug_get_trace(&trace), u64(writes));
        // Proves that the ring held something, since otherwise the zero check after the clear
        // would pass for nothing.
        ASSERT_FALSE(all_zero(trace + (writes - 1) % DMA_TRACE_ENTRIES, sizeof *trace));
        dma_debug_clear_trace();
        EXPECT_EQ(dma_debug_get_trace(&trace), 0u);
        EXPECT_TRUE(all_zero(trace, DMA_TRACE_ENTRIES * sizeof *trace));
    }
    for (const u32 transfers : {2u, DMA_CD_HISTORY_ENTRIES + 3}) {
        SCOPED_TRACE(transfers);
        dma_debug_clear_cdrom_history();
        for (u32 i = 0; i < transfers; i++) {
            g_fake.cd_words.push_back(0xCD000000u + i);
            // One word and one cycle finish each transfer before the next starts, so every round
            // leaves exactly one history entry.
            start(3, 0x80010000u, 1, 0x11000000);
            pass(1);
        }
        const CdromDmaHistoryEntry* ring;
        ASSERT_EQ(dma_debug_get_cdrom_history(&ring), u64(transfers));
        ASSERT_FALSE(all_zero(ring + (transfers - 1) % DMA_CD_HISTORY_ENTRIES, sizeof *ring));
        dma_debug_clear_cdrom_history();
        EXPECT_EQ(dma_debug_get_cdrom_history(&ring), 0u);
        EXPECT_TRUE(all_zero(ring, DMA_CD_HISTORY_ENTRIES * sizeof *ring));
    }
}

TEST_F(DmaTransfers, CancelDropsTheTransferWithoutAFlag)
{
    // Enables all seven channels and the master bit, so a completion that slipped through would
    // show as a flag and an interrupt.
    reg_write(DMA_DICR, 0x00FF0000u);
    start(1, 0x5000, 10, 0x01000200);
    g_fake.mdec_out.push_back(1);
    // Writing the control word with the start bit clear cancels the transfer; the queued word must
    // stay with the device.
    reg_write(chcr(1), 0x00000200);
    pass(100);
    EXPECT_EQ(g_fake.mdec_out.size(), 1u);
    start(4, 0x3000, 4, 0x01000201);
    // The SPU words have already moved here, so what is cancelled is the completion due after 4 *
    // 48 = 192 cycles.
    reg_write(chcr(4), 0x00000201);
    pass(1000);
    EXPECT_EQ(reg_read(DMA_DICR) & 0x7F000000u, 0u);
    EXPECT_FALSE(irq3());
}

TEST_F(DmaTransfers, HostCdromWrites)
{
    const u32 words[2] = { 0x11111111, 0x22222222 };
    EXPECT_EQ(dma_host_cdrom_write(0x6000, words, 0, 3), 1);
    // Refused in turn: an address off a word boundary, a length that is not whole words, a null
    // source, and a range that ends 4 bytes beyond RAM.
    EXPECT_EQ(dma_host_cdrom_write(0x6002, words, 8, 3), 0);
    EXPECT_EQ(dma_host_cdrom_write(0x6000, words, 6, 3), 0);
    EXPECT_EQ(dma_host_cdrom_write(0x6000, nullptr, 8, 3), 0);
    EXPECT_EQ(dma_host_cdrom_write(0x1FFFFC, words, 8, 3), 0) << "past the end of RAM";
    EXPECT_EQ(ram_read(0x6000), 0u);
    const u64 total = cd_dma_log_get_total();
    EXPECT_EQ(dma_host_cdrom_write(0x80006000u, words, 8, 77), 1);
    EXPECT_EQ(ram_read(0x6004), 0x22222222u);
    EXPECT_EQ(cd_dma_log_get_total(), total + 1);
    // A host write borrows no channel for longer than the call and raises no completion flag.
    EXPECT_EQ(g_dma_exec_depth, 0);
    EXPECT_EQ(g_dma_cur_ch, -1);
    EXPECT_EQ(reg_read(DMA_DICR), 0u);
}

TEST_F(DmaTransfers, InterruptDistancesFollowTheMask)
{
    start(4, 0x3000, 0x00010010, 0x01000201);
    EXPECT_EQ(dma_cycles_to_irq(0), 0xFFFFFFFFu);
    // Bit 3 of the mask is the DMA line. This distance looks at the mask alone; the deliverable
    // one also needs the channel's enable in DICR, bit 20 for channel 4.
    EXPECT_EQ(dma_cycles_to_irq(8), 768u);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(8), 0xFFFFFFFFu) << "channel 4 not enabled in DICR";
    reg_write(DMA_DICR, 0x00800000u | (1u << 20));
    EXPECT_EQ(dma_cycles_to_deliverable_irq(8), 768u);
    EXPECT_EQ(dma_cycles_to_deliverable_irq(0), 0xFFFFFFFFu);
}

} // namespace
