// The serial port's timing and registers: a byte takes 1,088 cycles, the device's
// acknowledge pulse comes 170 cycles later and raises interrupt 7 only with CTRL bit 12,
// or with bit 12 set by the time it fires, two STAT reads see it, a second byte waits behind
// the first (STAT bits 1 and 2 as it goes on the wire) and a third is dropped, CTRL ends
// transfers, and a card transfer holds the vblank and the deferred present only while it
// makes progress (or for a bounded stall).
#include "tests/ports/sio_fixture.h"

#include "host/host_video_timing.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_vblank_events.h"

namespace {

using PortTest = SioTest;

TEST_F(PortTest, ByteThenPulseOnTheCycle)
{
    for (bool irq : {true, false}) {
        SCOPED_TRACE(irq ? "CTRL bit 12 set" : "CTRL bit 12 clear");
        SetUp();
        sio_connect_pad(0);
        ctrl(sio_select(0, irq));
        data(0x01);
        EXPECT_EQ(stat() & (SIO_STAT_TX_READY | SIO_STAT_TX_IDLE), 0) << "busy while the byte is on the wire";
        EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 1088u);
        EXPECT_EQ(sio_cycles_to_irq(0x7Fu), 0xFFFFFFFFu) << "nothing due with interrupt 7 masked";
        run(1087);
        EXPECT_EQ(sio_peek_stat() & SIO_STAT_RX_READY, 0);
        run(1);
        EXPECT_EQ(sio_peek_rx_data(), 0xFF);
        EXPECT_EQ(sio_peek_stat() & 0x287, SIO_STAT_REPLIED) << "bits 0-2 set, no acknowledge yet";
        EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 170u);
        run(169);
        EXPECT_EQ(sio_peek_stat() & SIO_STAT_ACK, 0);
        run(1);
        EXPECT_TRUE(sio_peek_stat() & SIO_STAT_ACK);
        EXPECT_EQ(bool(sio_peek_stat() & SIO_STAT_IRQ), irq);
        EXPECT_EQ(take_irq7(), irq);
        EXPECT_EQ(g_sio_timing_active, 0) << "idle again";
        run(100000);
        EXPECT_FALSE(take_irq7()) << "raised once";
        TearDown();
    }
}

TEST_F(PortTest, TwoStatReadsSeeThePulse)
{
    sio_connect_pad(0);
    ctrl(sio_select(0, false));
    data(0x01);
    run(1088 + 170);
    EXPECT_TRUE(stat() & SIO_STAT_ACK);
    EXPECT_TRUE(stat() & SIO_STAT_ACK);
    EXPECT_FALSE(stat() & SIO_STAT_ACK);

    // Acknowledging through CTRL bit 4 takes it away at once.
    data(0x42);
    run(1088 + 170);
    ctrl(sio_select(0, false) | SIO_CTRL_ACK);
    EXPECT_FALSE(stat() & (SIO_STAT_ACK | SIO_STAT_IRQ));
}

TEST_F(PortTest, SecondByteBackToBackThirdDropped)
{
    sio_connect_pad(0);
    ctrl(sio_select(0, false));
    data(0x01);
    data(0x42);
    EXPECT_EQ(stat() & SIO_STAT_TX_IDLE, 0);
    data(0x00); // dropped: the wire and the buffer are both taken
    run(1088);
    EXPECT_EQ(sio_peek_rx_data(), 0xFF);
    EXPECT_TRUE(g_sio_timing_active) << "the buffered byte went on the wire";
    run(1087);
    EXPECT_EQ(sio_peek_rx_data(), 0xFF);
    run(1);
    EXPECT_EQ(sio_peek_rx_data(), 0x41) << "the second byte completed 1,088 cycles after the first";
    run(10000);
    EXPECT_EQ(sio_peek_rx_data(), 0x41) << "no third byte was sent";
    data(0x00);
    run(1088);
    EXPECT_EQ(sio_peek_rx_data(), 0x5A) << "the pad still waits for its third byte";
}

TEST_F(PortTest, OnlyTheBytesOwnAcknowledgeMakesAPulse)
{
    // The pulse of the 0x5A byte is still showing (nobody read STAT) when the last poll byte,
    // which the pad does not acknowledge, completes: no pulse, no interrupt for it.
    sio_connect_pad(0);
    const SioExchange x = [&] {
        SioExchange e;
        ctrl(sio_select(0));
        for (u8 b : {0x01, 0x42, 0x00, 0x00, 0x00}) {
            data(b);
            run(1088 + 170);
            e.irqs += take_irq7();
        }
        return e;
    }();
    EXPECT_EQ(x.irqs, 4);
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_ACK);
}

TEST_F(PortTest, EmptySlotAndTxDisabledAnswerNothing)
{
    ctrl(sio_select(0));
    data(0x81);
    run(1088 + 170 + 1000);
    EXPECT_EQ(sio_peek_rx_data(), 0xFF);
    EXPECT_FALSE(sio_peek_stat() & SIO_STAT_ACK);
    EXPECT_FALSE(take_irq7());
    ctrl(0);

    sio_connect_pad(0);
    ctrl(SIO_CTRL_SELECT);
    const u32 seq = sio_get_seq();
    data(0x01);
    run(5000);
    EXPECT_EQ(sio_get_seq(), seq) << "TX disabled: latched, not sent";
    EXPECT_EQ(sio_tx_data, 0x01);
}

TEST_F(PortTest, RegistersAndTheSecondPortWindow)
{
    sio_write(SIO_MODE, 0x000D);
    sio_write(SIO_BAUD, 0x0088);
    ctrl(0x1003);
    EXPECT_EQ(sio_read(SIO_MODE), 0x000Du);
    EXPECT_EQ(sio_read(SIO_BAUD), 0x0088u);
    EXPECT_EQ(sio_read(SIO_CTRL), 0x1003u);
    sio_write(SIO_STAT, 0xFFFF);
    EXPECT_EQ(sio_read(SIO_STAT), 5u) << "STAT is not writable";
    sio_write(0x1F801050u, 0x55);
    EXPECT_EQ(sio_read(0x1F801050u), 0u);
    EXPECT_EQ(sio_read(0x1F801054u), 0u);
    // CTRL bit 6 resets the port.
    sio_connect_pad(0);
    data(0x01);
    data(0x42);
    ctrl(SIO_CTRL_RESET);
    EXPECT_EQ(sio_read(SIO_STAT), 5u);
    EXPECT_EQ(sio_read(SIO_MODE), 0u);
    EXPECT_EQ(sio_read(SIO_CTRL), 0u);
    EXPECT_EQ(g_sio_timing_active, 0);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST_F(PortTest, TxEnableFallingEndsTheTransfer)
{
    sio_connect_pad(0);
    ctrl(sio_select(0));
    data(0x01);
    data(0x42);
    ctrl(SIO_CTRL_SELECT | SIO_CTRL_ACK_IRQ_EN);
    EXPECT_EQ(sio_peek_stat() & (SIO_STAT_TX_READY | SIO_STAT_TX_IDLE), SIO_STAT_TX_READY | SIO_STAT_TX_IDLE);
    const u32 seq = sio_get_seq();
    run(10000);
    EXPECT_EQ(sio_get_seq(), seq);
    EXPECT_FALSE(take_irq7());
}

// Whether a pulse raises interrupt 7 is decided when it fires: the byte's own CTRL bit 12 or
// the one CTRL holds then.
TEST_F(PortTest, APulseRaisesTheInterruptWithTheBytesOrTheCurrentBit12)
{
    const struct {
        bool at_write, at_pulse, irq;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bit 12 at the write " << c.at_write << ", at the pulse " << c.at_pulse);
        SetUp();
        sio_connect_pad(0);
        ctrl(sio_select(0, c.at_write));
        data(0x01);
        run(1088 + 100);
        ctrl(sio_select(0, c.at_pulse));
        run(69);
        EXPECT_FALSE(sio_peek_stat() & SIO_STAT_ACK);
        run(1);
        EXPECT_TRUE(sio_peek_stat() & SIO_STAT_ACK);
        EXPECT_EQ(bool(sio_peek_stat() & SIO_STAT_IRQ), c.irq);
        EXPECT_EQ(take_irq7(), c.irq);
        TearDown();
    }
}

// When the first byte completes with a second one waiting, the second goes on the wire and
// STAT shows the reply (bit 1) and bit 2 whoever answered (the devices set bits 0 and 2
// themselves, but nobody sets bit 1 for a byte no device takes), and no acknowledge until
// its pulse.
TEST_F(PortTest, ABufferedByteGoingOnTheWireSetsStatBits1And2)
{
    const struct {
        const char* what;
        u8 first, second;
        bool ack;
    } cases[] = {{"the pad answers", 0x01, 0x42, true}, {"nobody takes the byte", 0x00, 0x00, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        sio_connect_pad(0);
        ctrl(sio_select(0, false));
        data(c.first);
        data(c.second);
        EXPECT_EQ(sio_peek_stat() & 7, 0) << "both bytes taken";
        run(1088);
        EXPECT_EQ(sio_peek_rx_data(), 0xFF);
        EXPECT_EQ(sio_peek_stat() & 0x87, 0x07);
        EXPECT_TRUE(g_sio_timing_active) << "the second byte is on the wire";
        run(170);
        EXPECT_EQ(bool(sio_peek_stat() & SIO_STAT_ACK), c.ack);
        TearDown();
    }
}

class CardPortTest : public SioTest {
protected:
    ScratchDir dir;
    void SetUp() override
    {
        SioTest::SetUp();
        memcard_init(dir.path().c_str());
    }
    // The first bytes of a read of sector 0, leaving the selection open.
    void start_read(int bytes)
    {
        static const u8 k_read[] = {0x81, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        ctrl(sio_select(0));
        for (int i = 0; i < bytes; i++) {
            data(k_read[i]);
            run(1088 + 170);
            ctrl(sio_select(0) | SIO_CTRL_ACK);
        }
    }
};

TEST_F(CardPortTest, DeselectMidReadKeepsTheFlag)
{
    // A finished write sets the slot's FLAG to 0; a read broken off by deselect keeps it.
    const SioExchange w = [] {
        std::vector<u8> cmd = {0x81, 0x57, 0x00, 0x00, 0x00, 0x05};
        u8 sum = 0x00 ^ 0x05;
        for (int i = 0; i < 128; i++)
            cmd.push_back(u8(i)), sum ^= u8(i);
        cmd.insert(cmd.end(), {sum, 0x00, 0x00, 0x00});
        return exchange(0, cmd);
    }();
    EXPECT_EQ(w.reply.back(), 0x47);
    start_read(8);
    EXPECT_EQ(sio_card_protocol_active(), 1);
    ctrl(0);
    EXPECT_EQ(sio_card_protocol_active(), 0);
    EXPECT_EQ(mc_slots[0].flag, 0x00);
    const SioExchange id = exchange(0, {0x81, 0x53, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(id.reply[1], 0x00) << "FLAG";
}

TEST_F(CardPortTest, StalledTransferHoldsThePresentForABoundedTime)
{
    EXPECT_EQ(sio_hold_present_for_card(), 0) << "no transfer";
    start_read(5);
    psx_cycle_count = 1000000;
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    psx_cycle_count += 5644799;
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    psx_cycle_count += 1;
    EXPECT_EQ(sio_hold_present_for_card(), 0) << "stalled for ten NTSC frame lengths";
    // Progress re-arms it.
    data(0x00);
    run(1088);
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    ctrl(0);
    EXPECT_EQ(sio_hold_present_for_card(), 0);
}

TEST_F(CardPortTest, StalledTransferHoldsVblankForAtMostTenFrames)
{
    g_psx_vblank_cycles = 564480;
    psx_devices_set_synced_cycle(psx_cycle_count);
    interrupts_reset_card_progress_origin();
    auto advance = [](u64 cycles) {
        psx_cycle_count += cycles;
        psx_devices_service_to_now();
    };
    advance(600000);
    const u64 raised = g_vblank_raise_count;
    EXPECT_GE(raised, 1u);
    start_read(3); // each byte completes through the device service as time passes
    // The transfer stalls: vblank waits ten frame lengths from the last byte, then comes.
    advance(5 * 564480);
    EXPECT_EQ(g_vblank_raise_count, raised);
    advance(5 * 564480 + 10000);
    EXPECT_GT(g_vblank_raise_count, raised) << "a stall holds it for ten frame lengths at most";
    ctrl(0);
    advance(3 * 564480);
    EXPECT_GE(g_vblank_raise_count, raised + 3) << "frames come again once the card is idle";
}

} // namespace
