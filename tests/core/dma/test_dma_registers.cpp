// DMA registers through the bus: DICR's computed master flag, acknowledges and the edge of
// interrupt 3, CHCR lane writes that do or do not start a channel, DPCR gating, the open-bus
// addresses of the window, and the ordering-table clear.
#include "tests/core/dma/dma_fixture.h"

#include "runtime/core/bus/psx_mmio.h"

namespace {

class DmaRegisters : public DmaTest { };

TEST_F(DmaRegisters, DicrMasterFlagAndAcknowledge)
{
    reg_write(DMA_DICR, 0x8000);
    EXPECT_EQ(reg_read(DMA_DICR), 0x80008000u);
    EXPECT_TRUE(irq3()) << "forcing the master flag from 0 raises interrupt 3 at once";
    clear_irq3();
    reg_write(DMA_DICR, 0x8000);
    EXPECT_FALSE(irq3()) << "already set: no new edge";

    // Flags 2 and 6 set by completions (OTC on channel 6, zero-word GPU block on 2).
    reg_write(DMA_DICR, 0x00C40000); // master enable, enables 2 and 6
    start(6, 0x100, 1, 0x11000002);
    start(2, 0x200, 0x00010000, 0x01000201);
    EXPECT_EQ(reg_read(DMA_DICR), 0x80C40000u | (1u << 26) | (1u << 30));
    reg_write(DMA_DICR, 0x00C40000u | (1u << 26)); // acknowledge flag 2 only
    EXPECT_EQ(reg_read(DMA_DICR), 0x80C40000u | (1u << 30));
    reg_write(DMA_DICR, 0x00C40000u | (1u << 30));
    EXPECT_EQ(reg_read(DMA_DICR), 0x00C40000u);
}

TEST_F(DmaRegisters, CompletionsRaiseInterruptThreeOnEdgesOnly)
{
    reg_write(DMA_DICR, 0x00800000u | (1u << 22)); // master and channel 6 enabled
    start(6, 0x100, 1, 0x11000002);
    EXPECT_TRUE(irq3());
    clear_irq3();
    start(6, 0x100, 1, 0x11000002);
    EXPECT_FALSE(irq3()) << "master flag still 1: the second completion raises nothing";
    reg_write(DMA_DICR, 0x00800000u | (1u << 22) | (1u << 30));
    start(6, 0x100, 1, 0x11000002);
    EXPECT_TRUE(irq3()) << "after the acknowledge the next completion raises again";

    // Enable bit clear: busy cleared, no flag.
    clear_irq3();
    start(2, 0x200, 0x00010000, 0x01000201);
    EXPECT_FALSE(busy(2));
    EXPECT_EQ(reg_read(DMA_DICR) & (1u << 26), 0u);
    EXPECT_FALSE(irq3());

    // Master enable turned off and on again while flag 6 stays set raises again; with
    // every flag acknowledged it does not.
    reg_write(DMA_DICR, 1u << 22);
    clear_irq3();
    reg_write(DMA_DICR, 0x00C00000u);
    EXPECT_TRUE(irq3());
    reg_write(DMA_DICR, (1u << 22) | 0x7F000000u);
    start(6, 0x100, 1, 0x11000002); // master off: no flag
    clear_irq3();
    reg_write(DMA_DICR, 0x00C00000u);
    EXPECT_FALSE(irq3());
}

TEST_F(DmaRegisters, ChcrLaneWritesAndDpcrGating)
{
    reg_write(madr(6), 0x100);
    reg_write(bcr(6), 1);
    ram_write(0x100, 0x12345678);
    psx_write_byte(chcr(6) + 3, 0x11); // bits 24 and 28 in the top byte: starts
    EXPECT_EQ(ram_read(0x100), 0x00FFFFFFu);
    ram_write(0x100, 0x12345678);
    reg_write(madr(4), 0x200);
    reg_write(bcr(4), 1);
    psx_write_byte(chcr(4), 0x01); // low byte: stored, starts nothing
    psx_write_half(chcr(4) + 2, 0x0100); // upper half with bit 24: a block starts
    EXPECT_TRUE(g_fake.spu_written.empty()) << "mode 0 waits for the trigger";
    EXPECT_TRUE(busy(4));
    psx_write_half(chcr(4), 0x0201); // lower half: mode 1, stored, starts nothing
    EXPECT_TRUE(g_fake.spu_written.empty());
    psx_write_half(chcr(4) + 2, 0x0100); // bit 24 again, now in block mode
    EXPECT_EQ(g_fake.spu_written.size(), 1u);
    EXPECT_EQ(dma_read(chcr(4)) & 0xFFFF, 0x0201u) << "lower half kept";

    // DPCR disables channel 2: busy stays, nothing moves, a DPCR write starts nothing.
    reg_write(DMA_DPCR, DPCR_ALL_ENABLED & ~(1u << 11));
    ram_write(0x300, 0xAABBCCDD);
    start(2, 0x300, 1, 0x11000001);
    EXPECT_TRUE(busy(2));
    reg_write(DMA_DPCR, DPCR_ALL_ENABLED);
    EXPECT_TRUE(busy(2));
    EXPECT_TRUE(g_fake.gp0.empty());
    reg_write(chcr(2), 0x11000001);
    EXPECT_EQ(g_fake.gp0, std::vector<u32> { 0xAABBCCDD });
}

// Which CHCR writes start a transfer: sync mode 0 needs bit 28 with bit 24, the other modes
// bit 24 alone; bit 28 is cleared at the start (what remains busy shows it), and a mode-0
// channel left waiting starts when bit 28 is written later.
TEST_F(DmaRegisters, SyncModeZeroWaitsForTheTrigger)
{
    struct Case {
        const char* what;
        int channel;
        u32 chcr;
        bool starts;
    } cases[] = {
        {"GPU burst, bit 24 only", 2, 0x01000001, false},
        {"GPU burst, bits 24 and 28", 2, 0x11000001, true},
        {"GPU block, bit 24 only", 2, 0x01000201, true},
        {"SPU burst, bit 24 only", 4, 0x01000001, false},
        {"SPU burst, bits 24 and 28", 4, 0x11000001, true},
        {"SPU block, bits 24 and 28", 4, 0x11000201, true},
        {"OTC, bit 24 only", 6, 0x01000002, false},
        {"OTC, bits 24 and 28", 6, 0x11000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dma_init();
        reg_write(DMA_DPCR, DPCR_ALL_ENABLED);
        g_fake = FakeDmaDevices {};
        ram_write(0x500, 0xAB);
        const u32 m = c.channel == 6 ? 0x500u : 0x400u;
        start(c.channel, m, 1, c.chcr);
        const bool moved = !g_fake.gp0.empty() || !g_fake.spu_written.empty() || ram_read(0x500) != 0xAB ||
                           dma_read(madr(c.channel)) != m;
        EXPECT_EQ(moved || !busy(c.channel), c.starts);
        EXPECT_EQ(dma_read(chcr(c.channel)) & (1u << 28), 0u) << "bit 28: cleared at the start, or never set";
        if (c.starts)
            continue;
        EXPECT_TRUE(busy(c.channel)) << "left waiting";
        reg_write(chcr(c.channel), c.chcr | (1u << 28));
        pass(100);
        EXPECT_FALSE(busy(c.channel)) << "started by the trigger";
    }
}

// Channel 6's CHCR keeps bits 24, 28 and 30 and reads bit 1 set; MADR keeps 24 bits; DICR
// keeps bits 0-5, 15 and 16-23 (6-14 read 0), with bit 31 computed.
TEST_F(DmaRegisters, StoredBitsOfChcr6MadrAndDicr)
{
    reg_write(DMA_DPCR, DPCR_ALL_ENABLED & ~(1u << 27));
    struct Case {
        u32 reg, written, read;
    } cases[] = {
        {chcr(6), 0xFFFFFFFFu, 0x51000002u},
        {chcr(6), 0x00000000u, 0x00000002u},
        {chcr(6), 0x0000FFFDu, 0x00000002u},
        {chcr(5), 0xEEFFFFFFu, 0xEEFFFFFFu}, // every other channel keeps every bit
        {madr(0), 0xFFFFFFFFu, 0x00FFFFFFu},
        {madr(6), 0x80123454u, 0x00123454u},
        {bcr(3), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {DMA_DICR, 0x00FF7FFFu, 0x00FF003Fu},
        {DMA_DICR, 0x00000040u, 0x00000000u},
        {DMA_DICR, 0x00008000u, 0x80008000u},
    };
    for (const Case& c : cases) {
        reg_write(c.reg, c.written);
        EXPECT_EQ(reg_read(c.reg), c.read) << std::hex << c.reg << " " << c.written;
    }
    EXPECT_EQ(psx_read_half(chcr(6)), 0x0002u) << "bit 1 through a halfword read too";
    EXPECT_EQ(psx_read_byte(madr(6) + 3), 0u);
}

TEST_F(DmaRegisters, WindowOpenBusAndUnusedWords)
{
    const u64 reads = g_io_openbus_reads, writes = g_io_openbus_writes;
    reg_write(madr(3) + 12, 0x55);
    EXPECT_EQ(reg_read(madr(3) + 12), 0u);
    EXPECT_EQ(g_io_openbus_reads, reads) << "a channel's fourth word is plain unused";
    EXPECT_EQ(dma_read(0x1F8010F8u), 0u);
    EXPECT_EQ(dma_read(0x1F8010FCu), 0u);
    dma_write(0x1F8010F8u, 1);
    EXPECT_EQ(g_io_openbus_reads, reads + 2);
    EXPECT_EQ(g_io_openbus_writes, writes + 1);
    dma_init();
    EXPECT_EQ(reg_read(DMA_DPCR), 0x07654321u) << "reset value: every channel disabled";
    EXPECT_EQ(reg_read(DMA_DICR), 0u);
}

TEST_F(DmaRegisters, OrderingTableClear)
{
    ram_write(0x100, 0xDEAD);
    ram_write(0x104, 0xBEEF);
    start(6, 0x100, 1, 0x11000002);
    EXPECT_EQ(ram_read(0x100), 0x00FFFFFFu);
    EXPECT_EQ(ram_read(0x104), 0xBEEFu);

    ram_write(0xF0, 0x77);
    start(6, 0x100, 4, 0x11000002);
    EXPECT_EQ(ram_read(0x100), 0xFCu);
    EXPECT_EQ(ram_read(0xFC), 0xF8u);
    EXPECT_EQ(ram_read(0xF8), 0xF4u);
    EXPECT_EQ(ram_read(0xF4), 0x00FFFFFFu);
    EXPECT_EQ(ram_read(0xF0), 0x77u);
    EXPECT_EQ(dma_read(madr(6)), 0x100u) << "MADR is left as written";
    EXPECT_FALSE(busy(6));
}

} // namespace
