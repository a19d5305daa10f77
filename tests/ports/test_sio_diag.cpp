// SIO0's diagnostics through the port: a whole card read's transaction record and interrupt
// history, a port reset in the middle of a write, the read summary's first 32 reads, the
// acknowledge audit and hand-off history, each close reason of a transaction, and the
// power-on dropping an open one. None of them changes the replies (the card tests
// run with them on).
#include "runtime/ports/sio_diag.h"
#include "tests/ports/sio_fixture.h"

namespace {

using Bytes = std::vector<u8>;

// Diagnostic counters carry over from earlier transfers, so the tests take a count first and
// compare differences. The read summary is the exception: it stops when full, so SetUp empties it.
class SioDiagTest : public SioTest {
protected:
    ScratchDir dir;
    void SetUp() override
    {
        SioTest::SetUp();
        memcard_init(dir.path().c_str());
        card_read_summary_reset();
    }
    static Bytes read_cmd(u8 msb, u8 lsb)
    {
        Bytes b = {0x81, 0x52, 0x00, 0x00, msb, lsb, 0x00, 0x00, 0x00, 0x00};
        b.resize(140, 0x00);
        return b;
    }
    // The index is where the next record goes, so the newest is one behind it. Adding the ring
    // size before subtracting 1 keeps the unsigned sum from wrapping: at index 0 it gives the last
    // element. The result refers to the ring itself and is not a copy.
    static const SioTxnRecord& newest_txn()
    {
        const SioTxnRecord* ring;
        u32 idx;
        sio_get_card_txns(&ring, &idx, nullptr);
        return ring[(idx + SIO_TXN_RECORDS - 1) % SIO_TXN_RECORDS];
    }
};

TEST_F(SioDiagTest, CompleteReadIsOneTransactionRecord)
{
    // Starts at 1, so the check below proves that the call wrote a 0. Outputs that are not wanted
    // are passed as null.
    int open = 1;
    const u32 txns = sio_get_card_txns(nullptr, nullptr, &open);
    EXPECT_EQ(open, 0);
    const u32 irqs = sio_get_irq_ring(nullptr, nullptr);
    // Sequence numbers are compared with this base: the read's 140 bytes take bytes + 1 to bytes +
    // 140.
    const u32 bytes = sio_get_seq();
    const SioExchange x = exchange(0, read_cmd(0x01, 0x23));
    ASSERT_EQ(x.reply.size(), 140u);

    EXPECT_EQ(sio_get_card_txns(nullptr, nullptr, &open), txns + 1);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(sio_get_card_txn_live(), nullptr);
    const SioTxnRecord& r = newest_txn();
    EXPECT_EQ(r.reason, SIO_TXN_DONE);
    EXPECT_EQ(r.count, 140);
    EXPECT_EQ(r.cmd, 'R');
    EXPECT_EQ(r.sector, 0x123);
    EXPECT_EQ(r.slot, 0);
    EXPECT_EQ(r.select_acks, 1);
    EXPECT_EQ(r.open_byte_seq, bytes + 1) << "a byte's sequence is the port's once it is routed";
    EXPECT_EQ(r.last_byte_seq, bytes + 140);
    EXPECT_EQ(Bytes(r.reply, r.reply + 140), x.reply);
    EXPECT_EQ(Bytes(r.host, r.host + 140), read_cmd(0x01, 0x23));

    // One interrupt entry per acknowledged byte, each naming its card byte.
    const SioIrqEntry* ring;
    u32 idx;
    // 139 and not 140, because the card does not acknowledge the status byte. The newest entry
    // therefore names byte 139.
    EXPECT_EQ(sio_get_irq_ring(&ring, &idx), irqs + 139);
    const SioIrqEntry& last = ring[(idx + SIO_IRQ_ENTRIES - 1) % SIO_IRQ_ENTRIES];
    EXPECT_EQ(last.source, 1);
    EXPECT_EQ(last.byte_seq, bytes + 139);
    EXPECT_EQ(last.delay, 170);
    // Bit 7 of I_STAT is the controller and card interrupt.
    EXPECT_EQ(last.istat_after & 0x80, 0x80u);

    const SioTraceEntry* trace;
    u32 tidx;
    EXPECT_EQ(sio_get_trace(&trace, &tidx), bytes + 140);
    const SioTraceEntry& t = trace[(tidx + SIO_TRACE_ENTRIES - 1) % SIO_TRACE_ENTRIES];
    EXPECT_EQ(t.seq, bytes + 140);
    EXPECT_EQ(t.reply, 0x47);
    // State 12 is the one in which the card sends its status; after that byte it is idle again.
    EXPECT_EQ(t.card_state_before, 12);
    EXPECT_EQ(t.card_state_after, 0);
}

TEST_F(SioDiagTest, PortResetMidWriteClosesWithReasonThree)
{
    const u32 aborts = sio_get_mc_abort_count();
    ctrl(sio_select(0));
    // Six header bytes and two data bytes, so the reset falls inside the sector's data.
    for (u8 b : {0x81, 0x57, 0x00, 0x00, 0x00, 0x05, 0x11, 0x22}) {
        data(b);
        run(SIO_BYTE_CYCLES + SIO_ACK_DELAY);
        ctrl(sio_select(0) | SIO_CTRL_ACK);
    }
    ASSERT_EQ(mc_state, 14);
    ASSERT_NE(sio_get_card_txn_live(), nullptr);
    ctrl(SIO_CTRL_RESET);
    EXPECT_EQ(sio_get_card_txn_live(), nullptr);
    const SioTxnRecord& r = newest_txn();
    EXPECT_EQ(r.reason, SIO_TXN_PORT_RESET);
    EXPECT_EQ(r.cmd, 'W');
    EXPECT_EQ(r.count, 8);
    EXPECT_EQ(r.sector, 5);
    EXPECT_EQ(sio_get_mc_abort_count(), aborts + 1);
    // The state is the one the reset interrupted, kept although the card itself has gone idle.
    EXPECT_EQ(sio_get_mc_abort_state(), 14);
}

TEST_F(SioDiagTest, ReadSummaryKeepsTheFirstThirtyTwoUntilReset)
{
    // One read more than the summary holds. Odd reads go to slot 1, so the slot field can be
    // checked as well.
    for (int i = 0; i < 33; i++)
        exchange(i & 1, read_cmd(0, u8(i)));
    const SioReadSummary* ring;
    ASSERT_EQ(card_read_summary_get(&ring), 32u);
    // Entry i is still read i for all 32, so the 33rd read was left out and did not push out the
    // oldest.
    for (u32 i = 0; i < 32; i++) {
        EXPECT_EQ(ring[i].seq, i);
        EXPECT_EQ(ring[i].sector, i);
        EXPECT_EQ(ring[i].slot, i & 1);
        EXPECT_EQ(ring[i].cmd, 'R');
        EXPECT_EQ(ring[i].data_idx, 128);
    }
    // The destination goes into the newest record kept, number 31, even though another read has
    // run since.
    card_read_summary_set_dest(0x1234);
    EXPECT_EQ(ring[31].dest, 0x1234u);
    card_read_summary_reset();
    EXPECT_EQ(card_read_summary_get(nullptr), 0u);
    const SioExchange x = exchange(0, read_cmd(0, 1));
    ASSERT_EQ(card_read_summary_get(&ring), 1u);
    EXPECT_EQ(ring[0].seq, 0u);
    EXPECT_EQ(ring[0].sector, 1);
    EXPECT_EQ(ring[0].checksum, x.reply[138]);
    // Data starts at reply index 10, so the 16 bytes kept are replies 10 to 25.
    EXPECT_EQ(Bytes(ring[0].first, ring[0].first + 16), Bytes(x.reply.begin() + 10, x.reply.begin() + 26));
}

TEST_F(SioDiagTest, HandoffHistoryArmsOnTheSelectByte)
{
    u32 count = 0;
    sio_get_card_handoff(nullptr, &count);
    EXPECT_EQ(sio_card_handoff_cap(), 256u);
    // Too short to reach any data, but 0x81 is enough to arm the history, and it stays armed after
    // the deselect.
    exchange(0, {0x81, 0x52, 0x00}); // ends after three bytes by deselect
    u32 idx = 0, after = 0;
    const SioHandoffEntry* h = sio_get_card_handoff(&idx, &after);
    EXPECT_EQ(sio_card_handoff_armed(), 1);
    // The select and 'R' writes (kind 4), the three card pulses (kind 5), and kind 1.
    ASSERT_EQ(after, count + 6);
    const SioHandoffEntry& last = h[(idx + 255) % 256];
    EXPECT_EQ(last.kind, 1);
    EXPECT_EQ(last.byte, 0x52);
    EXPECT_EQ(newest_txn().reason, SIO_TXN_ABANDONED);
    // The arguments are the old and the new interrupt mask. Bit 7 goes on in the first call, stays
    // on in the second and goes off in the third, so three calls add two entries: kind 2, then
    // kind 3.
    sio_card_handoff_on_imask(0x00, 0x80);
    sio_card_handoff_on_imask(0x80, 0x81);
    sio_card_handoff_on_imask(0x81, 0x01);
    h = sio_get_card_handoff(&idx, &after);
    EXPECT_EQ(after, count + 8);
    EXPECT_EQ(h[(idx + 254) % 256].kind, 2);
    EXPECT_EQ(h[(idx + 255) % 256].kind, 3);
}

TEST_F(SioDiagTest, AcknowledgeAuditCountsBytesByDevice)
{
    SioArmAudit before[3], after[3];
    sio_get_card_arm_audit(before);
    // The arguments after the device are CTRL, STAT before and after, whether a pulse was
    // scheduled, and the countdown. The returned pointer is to the live record, which is why it
    // also shows the next call's byte.
    const SioArmAudit* pad = sio_card_arm_audit_record(SIO_DEVICE_PAD, 0x1003, 0x05, 0x05, 1, 0);
    // CTRL bit 12 is clear but STAT gains bit 7, so this counts as an acknowledge with its
    // interrupt disabled. The two calls after it leave STAT unchanged and schedule nothing, and
    // count as no acknowledge.
    sio_card_arm_audit_record(SIO_DEVICE_PAD, 0x0003, 0x05, 0x85, 0, 0);
    sio_card_arm_audit_record(SIO_DEVICE_NONE, 0x0003, 0x05, 0x05, 0, 0);
    sio_card_arm_audit_record(SIO_DEVICE_CARD, 0x1003, 0x05, 0x05, 0, 9);
    sio_get_card_arm_audit(after);
    EXPECT_EQ(pad->bytes, before[1].bytes + 2);
    EXPECT_EQ(after[1].scheduled, before[1].scheduled + 1);
    EXPECT_EQ(after[1].acked_irq_disabled, before[1].acked_irq_disabled + 1);
    EXPECT_EQ(after[1].stat_after, 0x85);
    EXPECT_EQ(after[2].no_ack, before[2].no_ack + 1);
    EXPECT_EQ(after[0].no_ack, before[0].no_ack + 1);
    EXPECT_EQ(sio_get_card_arm_countdown_after(), 9);
}

// How each card transaction closes: a whole command (1), a refused command byte (5), a
// deselect in the middle of a transfer (6).
TEST_F(SioDiagTest, TransactionsCloseWithTheirReason)
{
    const struct {
        const char* what;
        Bytes bytes;
        u8 reason;
        // The refused command sends three bytes but counts two: the record closes at 0x45 and the
        // byte after it belongs to no transaction.
        u16 count;
    } cases[] = {
        {"identify", {0x81, 0x53, 0, 0, 0, 0, 0, 0}, SIO_TXN_DONE, 8},
        {"refused command", {0x81, 0x45, 0x00}, SIO_TXN_COMMAND_REFUSED, 2},
        {"deselect mid-read", {0x81, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00}, SIO_TXN_ABANDONED, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 txns = sio_get_card_txns(nullptr, nullptr, nullptr);
        exchange(0, c.bytes);
        int open = 1;
        // Exactly one more record also shows that bytes sent after a close do not open another.
        EXPECT_EQ(sio_get_card_txns(nullptr, nullptr, &open), txns + 1);
        EXPECT_EQ(open, 0);
        EXPECT_EQ(newest_txn().reason, c.reason);
        EXPECT_EQ(newest_txn().count, c.count);
    }
}

// The port's power-on leaves no transaction open: one cut off by a reset is dropped, and the
// next transfer gets a record of its own.
TEST_F(SioDiagTest, PowerOnLeavesNoTransactionOpen)
{
    ctrl(sio_select(0));
    for (u8 b : {0x81, 0x52, 0x00}) {
        data(b);
        run(SIO_BYTE_CYCLES + SIO_ACK_DELAY);
        ctrl(sio_select(0) | SIO_CTRL_ACK);
    }
    ASSERT_NE(sio_get_card_txn_live(), nullptr);
    // Taken before the reset. The total later rises by one, for the new read alone, so the dropped
    // transaction never became a record.
    const u32 txns = sio_get_card_txns(nullptr, nullptr, nullptr);
    sio_init();
    EXPECT_EQ(sio_get_card_txn_live(), nullptr);
    // Read after sio_init, so the check does not depend on whether the power-on restarts the
    // count.
    const u32 bytes = sio_get_seq();
    exchange(0, read_cmd(0, 2));
    EXPECT_EQ(sio_get_card_txns(nullptr, nullptr, nullptr), txns + 1);
    const SioTxnRecord& r = newest_txn();
    EXPECT_EQ(r.reason, SIO_TXN_DONE);
    EXPECT_EQ(r.count, 140);
    EXPECT_EQ(r.open_byte_seq, bytes + 1);
    EXPECT_EQ(Bytes(r.host, r.host + 140), read_cmd(0, 2));
}

} // namespace
