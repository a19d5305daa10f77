// The 253-byte DMA snapshot section: a mid-transfer machine (linked list, CD-ROM, deferred
// SPU completion) round-trips and carries on identically; buffers of the wrong size and
// records whose walk or transfers are inconsistent are refused with the live controller
// exactly as it was.
#include "tests/core/dma/dma_fixture.h"

namespace {

class DmaSnapshot : public DmaTest {
protected:
    std::vector<u8> save(void)
    {
        std::vector<u8> b(dma_snapshot_bytes());
        dma_snapshot_write(b.data());
        return b;
    }
    static void put32(std::vector<u8>& b, size_t off, u32 v)
    {
        for (int i = 0; i < 4; i++)
            b[off + i] = u8(v >> (8 * i));
    }
    // A machine with a walk, a CD-ROM transfer and an SPU completion in flight.
    void busy_machine(void)
    {
        ram_write(0x100, 0x03FFFFFFu);
        ram_write(0x104, 0x11);
        ram_write(0x108, 0x22);
        ram_write(0x10C, 0x33);
        reg_write(DMA_DICR, 0x00FF0000u);
        psx_in_device_service = 1;
        start(2, 0x100, 0, 0x01000401);
        psx_in_device_service = 0;
        start(3, 0x8000, 8, 0x11000000);
        start(4, 0x3000, 4, 0x01000201);
        for (u32 i = 0; i < 3; i++)
            g_fake.cd_words.push_back(0xC0 + i);
        pass(2);
    }
};

TEST_F(DmaSnapshot, RoundTripResumesTheSameTransfers)
{
    ASSERT_EQ(dma_snapshot_bytes(), 253u);
    busy_machine();
    const std::vector<u8> snap = save();
    EXPECT_EQ(snap[146], 1) << "walk active at its offset";
    EXPECT_EQ(snap[128], 1) << "CD-ROM transfer active at its offset";

    ASSERT_EQ(g_fake.gp0, std::vector<u32> { 0x11 });
    ASSERT_EQ(g_fake.cd_words.size(), 1u);
    pass(200);
    const std::vector<u32> sent = g_fake.gp0;
    const std::vector<u8> end = save();
    EXPECT_EQ(sent, (std::vector<u32> { 0x11, 0x22, 0x33 }));

    dma_init();
    reg_write(DMA_DPCR, 0x12345678);
    ASSERT_EQ(dma_snapshot_read(snap.data(), u32(snap.size())), 1);
    EXPECT_EQ(save(), snap);
    g_fake.gp0 = { 0x11 };
    g_fake.cd_words = { 0xC2 };
    pass(200);
    EXPECT_EQ(g_fake.gp0, sent);
    EXPECT_EQ(save(), end) << "the restored controller runs on exactly as the original";
}

TEST_F(DmaSnapshot, RefusedRecordsLeaveTheControllerUntouched)
{
    busy_machine();
    const std::vector<u8> live = save();
    std::vector<u8> other = live;
    put32(other, 0, 0xAAAA0000u); // a different MADR 0, so an applied record would show

    EXPECT_EQ(dma_snapshot_read(other.data(), 252), 0);
    EXPECT_EQ(dma_snapshot_read(other.data(), 254), 0);
    EXPECT_EQ(dma_snapshot_read(nullptr, 253), 0);
    EXPECT_EQ(save(), live);

    struct Damage {
        const char* what;
        size_t off;
        u32 value;
        bool byte;
    } cases[] = {
        { "walk phase 4", 147, 4, true },
        { "word index past the node", 146 + 4 + 16, 9, false },
        { "MDEC words left above the total", 92 + 6, 5, false },
        { "CD-ROM start outside RAM", 128 + 14, 0x80001000u, false },
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        std::vector<u8> bad = other;
        if (d.byte)
            bad[d.off] = u8(d.value);
        else
            put32(bad, d.off, d.value);
        EXPECT_EQ(dma_snapshot_read(bad.data(), 253), 0);
        EXPECT_EQ(save(), live) << "nothing of a refused record may be applied";
    }
    EXPECT_EQ(dma_snapshot_read(other.data(), 253), 1);
    EXPECT_EQ(dma_read(madr(0)), 0xAAAA0000u);
}

} // namespace
