// The memory-card protocol through the port: read (140 bytes), write (138) and identify (8)
// byte for byte, the checksum and sector checks, the per-slot FLAG, a slot without a card,
// and a card transfer a pad byte interrupts.
#include "runtime/ports/sio_snapshot.h"
#include "tests/ports/sio_fixture.h"

namespace {

using Bytes = std::vector<u8>;

// Runs card commands through the port and checks the replies apart from the stored data: read_cmd
// and write_cmd build the whole host side of a command, exchange() sends it, and sector_of reads
// the card without going through the port.
class CardTest : public SioTest {
protected:
    ScratchDir dir;
    void SetUp() override
    {
        SioTest::SetUp();
        memcard_init(dir.path().c_str());
    }

    // The 140 bytes are 10 of header, 128 of data and 2 for checksum and status. The host sends
    // zeros after the address, since from there on the card does the talking.
    static Bytes read_cmd(u8 msb, u8 lsb)
    {
        Bytes b = {0x81, 0x52, 0x00, 0x00, msb, lsb, 0x00, 0x00, 0x00, 0x00};
        b.resize(b.size() + 128 + 2, 0x00);
        return b;
    }
    // A 128-byte sector gives 6 + 128 + 4 = 138 bytes. A nonzero checksum_delta spoils the
    // checksum and leaves the other bytes valid, so a refusal has one possible cause.
    static Bytes write_cmd(u8 msb, u8 lsb, const Bytes& sector, int checksum_delta = 0)
    {
        Bytes b = {0x81, 0x57, 0x00, 0x00, msb, lsb};
        // The checksum covers the address too; starting from 0 would be wrong whenever msb and lsb
        // differ.
        u8 sum = msb ^ lsb;
        for (u8 v : sector)
            b.push_back(v), sum ^= v;
        b.insert(b.end(), {u8(sum + checksum_delta), 0x00, 0x00, 0x00});
        return b;
    }
    static Bytes sector_of(u32 slot, u32 sector)
    {
        Bytes s(128);
        // gtest's ASSERT macros return without a value, so they do not compile in a function that
        // returns Bytes.
        EXPECT_EQ(memcard_read_sector(slot, sector, s.data()), 0);
        return s;
    }
};

TEST_F(CardTest, ReadOfAFormattedCard)
{
    const SioExchange x = exchange(0, read_cmd(0, 0));
    ASSERT_EQ(x.reply.size(), 140u);
    const Bytes head(x.reply.begin(), x.reply.begin() + 10);
    EXPECT_EQ(head, (Bytes{0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, 0x00}));
    Bytes frame0(128, 0);
    // 'M' ^ 'C' is 0x4D ^ 0x43 = 0x0E. With that as its last byte the frame XORs to 0, and so does
    // the reply's checksum for address 0.
    frame0[0] = 'M', frame0[1] = 'C', frame0[127] = 0x0E;
    EXPECT_EQ(Bytes(x.reply.begin() + 10, x.reply.begin() + 138), frame0);
    EXPECT_EQ(x.reply[138], 0x00) << "checksum";
    EXPECT_EQ(x.reply[139], 0x47);
    EXPECT_EQ(std::count(x.acked.begin(), x.acked.end(), true), 139) << "every byte but the last";
    EXPECT_EQ(x.irqs, 139);
    EXPECT_EQ(sio_card_protocol_active(), 0);
}

TEST_F(CardTest, SectorOutOfRangeReadsFF)
{
    // Sectors end at 0x3FF, so 0x0400 is the first one past the card. The reply still runs to its
    // full length.
    const SioExchange x = exchange(0, read_cmd(0x04, 0x00));
    EXPECT_EQ(Bytes(x.reply.begin() + 10, x.reply.begin() + 138), Bytes(128, 0xFF));
    EXPECT_EQ(x.reply[138], 0x04 ^ 0x00) << "checksum over the 0xFF bytes: 128 of them cancel";
    EXPECT_EQ(x.reply[139], 0xFF);
}

TEST_F(CardTest, WriteStoresTheSectorAndTheFile)
{
    Bytes sector(128);
    // 7 is odd, so the 128 values all differ and a shifted or repeated byte shows.
    for (int i = 0; i < 128; i++)
        sector[i] = u8(i * 7 + 1);
    const SioExchange x = exchange(0, write_cmd(0x01, 0x23, sector));
    ASSERT_EQ(x.reply.size(), 138u);
    // The address is echoed one byte late: 0x01 is sent at index 4 and comes back at index 5.
    EXPECT_EQ(Bytes(x.reply.begin(), x.reply.begin() + 7), (Bytes{0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x01, 0x23}));
    EXPECT_EQ(Bytes(x.reply.begin() + 7, x.reply.begin() + 135), Bytes(128, 0x00));
    EXPECT_EQ(Bytes(x.reply.begin() + 135, x.reply.end()), (Bytes{0x5C, 0x5D, 0x47}));
    EXPECT_EQ(std::count(x.acked.begin(), x.acked.end(), true), 137);
    EXPECT_EQ(sector_of(0, 0x123), sector);
    const Bytes file = read_file_bytes(dir / "card1.mcd");
    ASSERT_EQ(file.size(), MEMCARD_SIZE);
    EXPECT_EQ(Bytes(file.begin() + 0x123 * 128, file.begin() + 0x124 * 128), sector) << "written out at once";
    // Starts at 1 so that a call that leaves it untouched fails the check.
    s32 dirty = 1;
    memcard_debug_info(0, nullptr, 0, nullptr, nullptr, &dirty);
    EXPECT_EQ(dirty, 0);
}

TEST_F(CardTest, BadChecksumAndBadSectorStoreNothing)
{
    const Bytes before = sector_of(0, 5);
    // 128 equal bytes cancel in the XOR, so the right checksum is 0x05 and this sends 0x06.
    const SioExchange bad = exchange(0, write_cmd(0x00, 0x05, Bytes(128, 0x33), 1));
    EXPECT_EQ(bad.reply.back(), 0x4E);
    EXPECT_EQ(sector_of(0, 5), before);
    // The checksum is right here, so the 0xFF status comes from the address.
    const SioExchange far = exchange(0, write_cmd(0x04, 0x00, Bytes(128, 0x33)));
    EXPECT_EQ(far.reply.back(), 0xFF);
    EXPECT_EQ(mc_slots[0].flag, 0x00) << "FLAG clears whatever the status";
}

TEST_F(CardTest, FlagPerSlotAndIdentify)
{
    const Bytes identify = {0x81, 0x53, 0, 0, 0, 0, 0, 0};
    // The last four bytes give the card's size: 0x0400 sectors of 0x0080 bytes.
    EXPECT_EQ(exchange(0, identify).reply, (Bytes{0xFF, 0x08, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}));
    EXPECT_EQ(exchange(0, write_cmd(0, 9, Bytes(128, 1))).reply.back(), 0x47);
    EXPECT_EQ(exchange(0, identify).reply[1], 0x00);
    EXPECT_EQ(exchange(1, identify).reply[1], 0x08) << "the other slot has not been written";
    const SioExchange id = exchange(1, identify);
    EXPECT_EQ(id.acked, (std::vector<bool>{true, true, true, true, true, true, true, false}));
}

TEST_F(CardTest, UnknownCommandAndEmptySlot)
{
    const SioExchange bad = exchange(0, {0x81, 0x45, 0x00, 0x00});
    // The prefix includes the first byte without an acknowledge: 0x81 got one, 0x45 did not.
    EXPECT_EQ(bad.acked_prefix(), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(sio_card_protocol_active(), 0);

    memcard_rebind_path(1, "");
    const SioExchange none = exchange(1, read_cmd(0, 0));
    EXPECT_EQ(none.acked_prefix(), (Bytes{0xFF}));
    EXPECT_EQ(none.irqs, 0);
    EXPECT_EQ(std::count(none.reply.begin(), none.reply.end(), 0xFF), (long)none.reply.size());
}

TEST_F(CardTest, PadAndCardShareTheSelection)
{
    // A pad poll and a card read in one selection each; the port tells them apart by their
    // first byte.
    sio_connect_pad(0);
    EXPECT_EQ(exchange(0, {0x01, 0x42, 0, 0, 0}).reply, (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xFF}));
    EXPECT_EQ(exchange(0, read_cmd(0, 0)).reply.back(), 0x47);
    EXPECT_EQ(exchange(0, {0x01, 0x42, 0, 0, 0}).reply, (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xFF}));
}

// A section restored in the middle of a card read, with no device active (as one saved by a
// build that ended the device at each byte), meets a pad's 0x01: the live card registers go
// into the card's own slot record (not the selected port's) with its FLAG, the card goes
// idle, and a later byte with the card's slot selected continues the read where it stopped.
TEST_F(CardTest, APadByteDuringACardTransferSavesItInTheCardsSlot)
{
    const Bytes sector = [] {
        Bytes b(128);
        for (int i = 0; i < 128; i++)
            b[i] = u8(i * 5 + 1);
        return b;
    }();
    ASSERT_EQ(exchange(1, write_cmd(0, 7, sector)).reply.back(), 0x47);
    sio_connect_pad(0);
    // The bytes are sent by hand because exchange() deselects at its end, which would break off
    // the read.
    ctrl(sio_select(1));
    Bytes got;
    // Ten header bytes, then three that fetch data bytes 0 to 2.
    for (u8 b : {0x81, 0x52, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) {
        data(b);
        run(SIO_BYTE_CYCLES + SIO_ACK_DELAY);
        got.push_back(sio_peek_rx_data());
        // The select bits go with the acknowledge; without them this write would deselect the
        // card.
        ctrl(sio_select(1) | SIO_CTRL_ACK);
    }
    ASSERT_EQ(Bytes(got.end() - 3, got.end()), Bytes(sector.begin(), sector.begin() + 3));
    ASSERT_EQ(mc_state, 10);
    const u8 flag = mc_flag;
    const auto restore_without_device = [] {
        Bytes b(sio_snapshot_bytes());
        sio_snapshot_write(b.data());
        // The offsets are tied to the snapshot's layout: a field added ahead of this one moves it,
        // and other state would be cleared instead.
        std::fill(b.begin() + 471, b.begin() + 475, 0); // active_device: none
        ASSERT_EQ(sio_snapshot_read(b.data(), u32(b.size())), 1);
    };
    restore_without_device();

    ctrl(sio_select(0));
    data(0x01);
    run(SIO_BYTE_CYCLES + SIO_ACK_DELAY);
    EXPECT_TRUE(sio_peek_stat() & SIO_STAT_ACK) << "the pad answered";
    ctrl(sio_select(0) | SIO_CTRL_ACK);
    EXPECT_EQ(mc_state, 0);
    EXPECT_EQ(mc_slots[0].state, 0);
    const SioCardSlot& saved = mc_slots[1];
    EXPECT_EQ(saved.state, 10);
    EXPECT_EQ(saved.cmd, 'R');
    EXPECT_EQ(saved.sector, 7);
    EXPECT_EQ(saved.data_idx, 3);
    EXPECT_EQ(saved.flag, flag);
    EXPECT_EQ(Bytes(saved.data, saved.data + 128), sector);
    // The live state is idle, but slot 1's record is still in the middle of its read, and that
    // counts as active.
    EXPECT_EQ(sio_card_protocol_active(), 1);

    // The pad took the last byte, so the device is cleared again before the card's next one.
    restore_without_device();
    ctrl(sio_select(1));
    data(0x00);
    run(SIO_BYTE_CYCLES + SIO_ACK_DELAY);
    EXPECT_EQ(sio_peek_rx_data(), sector[3]) << "the read goes on from its fourth data byte";
    EXPECT_EQ(mc_state, 10);
    ctrl(0);
}

} // namespace
