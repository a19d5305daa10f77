// The drive's command set through its registers: a script of every command with its first
// and second responses on the two-track test disc, the queue, a cancelled second response,
// the FIFOs' edges, bad and missing parameters, no disc, reads past the end of the disc and
// of a truncated image (which stop the stream with an error), register 3's banks, a due
// second response before a queued command, each hand-over of the device step at the first
// step it is due, and the trace of a masked response.
#include <gtest/gtest.h>

#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/media/cdrom/cdrom_snapshot.h"
#include "tests/media/cdrom/cdrom_fixture.h"

namespace {

struct Step {
    const char* what;
    u8 cmd;
    std::vector<u8> params;
    u8 type;
    std::vector<u8> bytes;
    u8 second_type; // 0: no second response
    std::vector<u8> second;
    u64 second_after; // cycles from the first response's interrupt, 0: not checked
};

// LBAs of the test disc: track 2 starts 150 sectors after its pregap.
s32 track2_start() { return s32(iso_cdda_track_start_lba(g_cd.iso_handle, 2)); }

class CdromCommands : public CdromTest {};

TEST_F(CdromCommands, EveryCommandAnswersAsTabled)
{
    const u32 end = iso_cdda_sector_count(g_cd.iso_handle);
    u8 em, es, ef, tm, ts, tf;
    cd_lba_msf(s32(end), &em, &es, &ef);
    cd_lba_msf(track2_start(), &tm, &ts, &tf);
    const std::vector<Step> script = {
        {"GetStat", 0x01, {}, 3, {0x02}, 0, {}, 0},
        {"Setloc 00:02:16", 0x02, {0x00, 0x02, 0x16}, 3, {0x02}, 0, {}, 0},
        {"Setmode double", 0x0E, {0x80}, 3, {0x02}, 0, {}, 0},
        {"Setfilter 1 2", 0x0D, {0x01, 0x02}, 3, {0x02}, 0, {}, 0},
        {"Getparam", 0x0F, {}, 3, {0x02, 0x80, 0x00, 0x01, 0x02}, 0, {}, 0},
        {"Mute", 0x0B, {}, 3, {0x02}, 0, {}, 0},
        {"Demute", 0x0C, {}, 3, {0x02}, 0, {}, 0},
        {"GetTN", 0x13, {}, 3, {0x02, 0x01, 0x02}, 0, {}, 0},
        {"GetTD 0", 0x14, {0x00}, 3, {0x02, cd_bcd(em), cd_bcd(es)}, 0, {}, 0},
        {"GetTD AA", 0x14, {0xAA}, 3, {0x02, cd_bcd(em), cd_bcd(es)}, 0, {}, 0},
        {"GetTD none", 0x14, {}, 3, {0x02, cd_bcd(em), cd_bcd(es)}, 0, {}, 0},
        {"GetTD 2", 0x14, {0x02}, 3, {0x02, cd_bcd(tm), cd_bcd(ts)}, 0, {}, 0},
        {"Test 20", 0x19, {0x20}, 3, {0x94, 0x09, 0x19, 0xC0}, 0, {}, 0},
        {"Test other", 0x19, {0x04}, 3, {0x02}, 0, {}, 0},
        {"Test none", 0x19, {}, 3, {0x02}, 0, {}, 0},
        {"GetID", 0x1A, {}, 3, {0x02}, 2, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'}, 33868},
        {"MotorOn while on", 0x07, {}, 5, {0x03, 0x20}, 0, {}, 0},
        {"Init", 0x0A, {}, 3, {0x02}, 2, {0x02}, 0x20000},
        {"SeekL", 0x15, {}, 3, {0x42}, 2, {0x22}, 0},
        {"GetlocP", 0x11, {}, 3, {0x01, 0x01, 0x00, 0x00, 0x16, 0x00, 0x02, 0x16}, 0, {}, 0},
        {"SeekP", 0x16, {}, 3, {0x62}, 2, {0x22}, 5000}, // due before INT3 is acknowledged
        {"Stop", 0x08, {}, 3, {0x02}, 2, {0x00}, 30000},
        {"MotorOn", 0x07, {}, 3, {0x00}, 2, {0x02}, 30000},
        {"Pause idle", 0x09, {}, 3, {0x02}, 2, {0x02}, 5000},
        {"Play track 2", 0x03, {0x02}, 3, {0x82}, 0, {}, 0},
        {"GetlocP playing", 0x11, {}, 3, {0x02, 0x01, 0x00, 0x00, 0x00, cd_bcd(tm), cd_bcd(ts), cd_bcd(tf)}, 0, {}, 0},
        {"Play track 5", 0x03, {0x05}, 5, {0x83, 0x10}, 0, {}, 0},
        {"Play data track", 0x03, {0x01}, 5, {0x83, 0x10}, 0, {}, 0},
        {"Stop again", 0x08, {}, 3, {0x02}, 2, {0x00}, 30000},
        {"ReadTOC", 0x1E, {}, 3, {0x00}, 2, {0x00}, 30000000},
        {"unknown 00", 0x00, {}, 5, {0x01}, 0, {}, 0},
        {"unknown 1F", 0x1F, {}, 5, {0x01}, 0, {}, 0},
        {"unknown 12", 0x12, {}, 5, {0x01}, 0, {}, 0},
        {"unknown 50", 0x50, {}, 5, {0x01}, 0, {}, 0},
    };
    for (const Step& s : script) {
        SCOPED_TRACE(s.what);
        index(0);
        for (u8 p : s.params)
            w(2, p);
        w(1, s.cmd);
        const Answer a = next_answer();
        EXPECT_EQ(a.cycles, 5000u);
        EXPECT_EQ(a.type, s.type);
        EXPECT_EQ(a.bytes, s.bytes);
        if (s.second_type) {
            const Answer b = next_answer(40000000);
            EXPECT_EQ(b.type, s.second_type);
            EXPECT_EQ(b.bytes, s.second);
            // From the first interrupt: the delay, both rising 5,000 cycles after they are set
            // (a second response due earlier waits for the acknowledge).
            if (s.second_after) {
                EXPECT_EQ(b.cycles, s.second_after);
            }
        }
    }
    EXPECT_EQ(g_cd.setloc_lba, 16);
}

TEST_F(CdromCommands, ReadsGiveGetlocLAndStopWithPause)
{
    ask(0x0E, {0x80});
    setloc(16);
    EXPECT_EQ(ask(0x06).bytes, std::vector<u8>{0x22});
    Answer a = next_answer(); // the first sector
    EXPECT_EQ(a.type, 1);
    EXPECT_EQ(a.bytes, std::vector<u8>{0x22});
    EXPECT_EQ(ask(0x10).bytes, (std::vector<u8>{0x00, 0x02, 0x16, 0x02, 0x00, 0x00, 0x08, 0x00}));
    command(0x09);
    a = next_answer();
    EXPECT_EQ(a.bytes, std::vector<u8>{0x02});
    a = next_answer();
    EXPECT_EQ(a.type, 2);
    EXPECT_EQ(a.bytes, std::vector<u8>{0x02});
    EXPECT_EQ(g_cd.reading, 0);
}

TEST_F(CdromCommands, QueuedCommandWaitsForTheFullAcknowledgeAndTheLastOneWins)
{
    command(0x01);
    wait_line();
    command(0x0E, {0x80}); // queued behind the outstanding INT3
    EXPECT_TRUE(r(0) & 0x80);
    command(0x13);          // replaces it
    EXPECT_TRUE(r(0) & 0x80);
    EXPECT_EQ(response(), std::vector<u8>{0x02}); // still GetStat's
    ack(0x01);                                    // bit 1 of INT3 is left
    EXPECT_TRUE(r(0) & 0x80);
    EXPECT_EQ(irq_type(), 2);
    ack(0x1F); // all bits: the queued GetTN runs at once
    EXPECT_FALSE(r(0) & 0x80);
    const Answer a = next_answer();
    EXPECT_EQ(a.bytes, (std::vector<u8>{0x02, 0x01, 0x02}));
    EXPECT_EQ(g_cd.mode_reg, 0); // the replaced Setmode never ran
}

TEST_F(CdromCommands, ANewCommandCancelsAScheduledSecondResponse)
{
    ask(0x1A);  // GetID's second response is due 33,868 cycles on
    ask(0x01);  // cancels it
    EXPECT_EQ(wait_line(200000), ~0ull);
    EXPECT_EQ(irq_type(), 0);
}

TEST_F(CdromCommands, InterruptsRiseOnceAndMaskedOnesWhenEnabled)
{
    command(0x01);
    EXPECT_EQ(wait_line(), 5000u);
    EXPECT_EQ(wait_line(50000), ~0ull); // once per response, however long it stays unacknowledged
    ack();

    index(1);
    w(2, 0x00); // nothing enabled
    command(0x01);
    EXPECT_EQ(wait_line(20000), ~0ull);
    EXPECT_EQ(irq_type(), 3);
    index(1);
    w(2, 0x1F);
    psx_advance_cycles(1);
    EXPECT_TRUE(line_raised());
    clear_line();
    ack();
}

TEST_F(CdromCommands, FifosAndStatusBitsAtTheirEdges)
{
    EXPECT_EQ(r(0) & 0x18, 0x18);
    index(0);
    w(2, 1);
    EXPECT_EQ(r(0) & 0x18, 0x10);
    for (int i = 1; i < 17; i++) // the 17th byte is dropped
        w(2, u8(i + 1));
    EXPECT_EQ(r(0) & 0x18, 0);
    EXPECT_EQ(g_cd.param_count, 16);
    w(1, 0x19); // Test with 16 parameters: the first, 0x01, is no sub-function of note
    next_answer();
    EXPECT_EQ(r(0) & 0x18, 0x18);

    command(0x19, {0x20});
    wait_line();
    EXPECT_EQ(response().size(), 4u);
    EXPECT_EQ(r(1), 0); // past the end: 0, no wrap
    EXPECT_EQ(r(1), 0);
    ack(0x40 | 0x1F); // bit 6 also empties the parameter FIFO
    w(2, 5);
    ack(0x40);
    EXPECT_EQ(g_cd.param_count, 0);
}

TEST_F(CdromCommands, MissingAndOutOfRangeParameters)
{
    EXPECT_EQ(ask(0x02, {0x00, 0x02}).bytes, std::vector<u8>{0x02}); // too few: nothing changes
    EXPECT_EQ(g_cd.setloc_lba, -1);
    ask(0x0E);
    ask(0x0D, {0x01});
    EXPECT_EQ(ask(0x0F).bytes, (std::vector<u8>{0x02, 0x00, 0x00, 0x00, 0x00}));

    EXPECT_EQ(ask(0x02, {0x99, 0x99, 0x99}).type, 3); // decoded without complaint
    EXPECT_EQ(g_cd.setloc_lba, 99 * 4500 + 99 * 75 + 99 - 150);
    EXPECT_EQ(ask(0x06).type, 3);
    testing::internal::CaptureStderr();
    const Answer a = next_answer(); // far past the disc's end
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.type, 5);
    EXPECT_EQ(a.bytes, std::vector<u8>{0x03});
    EXPECT_EQ(g_cd.reading, 0);
    EXPECT_NE(err.find("cdrom: sector 452874 cannot be read"), std::string::npos) << err;
}

TEST_F(CdromCommands, ATruncatedImageStopsTheReadWithOneMessage)
{
    ScratchDir dir;
    const std::vector<u8> bin = read_file_bytes(shared_disc("single.bin"));
    ASSERT_GT(bin.size(), 2352u * 40);
    std::vector<u8> cut(bin.begin(), bin.begin() + 2352 * 30 + 1000);
    write_file(dir / "cut.bin", cut);
    write_file(dir / "cut.cue", std::string("FILE \"cut.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    mount(dir / "cut.cue");
    ASSERT_TRUE(cdrom_has_disc());
    ask(0x0E, {0x80});
    setloc(28);
    ask(0x06);
    testing::internal::CaptureStderr();
    EXPECT_EQ(next_answer().type, 1); // 28
    EXPECT_EQ(next_answer().type, 1); // 29
    const Answer a = next_answer();   // 30 is cut short
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.type, 5);
    EXPECT_EQ(a.bytes, std::vector<u8>{0x03});
    EXPECT_EQ(err, "cdrom: sector 30 cannot be read from the disc image; the read stops with an error\n");
    EXPECT_EQ(wait_line(2000000), ~0ull); // the stream stopped
}

TEST_F(CdromCommands, WithoutADiscTheDiscCommandsFail)
{
    cdrom_init("/nonexistent/no disc");
    EXPECT_FALSE(cdrom_has_disc());
    struct {
        u8 cmd;
        std::vector<u8> params;
        u8 type;
        std::vector<u8> bytes;
    } const cases[] = {
        {0x01, {}, 3, {0x10}},
        {0x03, {}, 5, {0x11}},
        {0x06, {}, 5, {0x11}},
        {0x1B, {}, 5, {0x11}},
        {0x15, {}, 5, {0x15}},
        {0x16, {}, 5, {0x15}},
        {0x14, {0x00}, 5, {0x11, 0x80}},
        {0x13, {}, 3, {0x10, 0x01, 0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.cmd));
        index(0);
        for (u8 p : c.params)
            w(2, p);
        w(1, c.cmd);
        const Answer a = next_answer();
        EXPECT_EQ(a.type, c.type);
        EXPECT_EQ(a.bytes, c.bytes);
    }
    ask(0x1A);
    const Answer id = next_answer();
    EXPECT_EQ(id.type, 5);
    EXPECT_EQ(id.bytes, (std::vector<u8>{0x18, 0x80}));
}

// Register 3 shows the enable mask in banks 0 and 2 and the flag with its three top bits set
// in banks 1 and 3.
TEST_F(CdromCommands, Register3ShowsTheEnablesOrTheFlagsWithTheTopBitsSet)
{
    index(1);
    w(2, 0x15);
    command(0x01); // INT3 outstanding
    wait_line();
    const u8 want[4] = {0x15, 0xE3, 0x15, 0xE3};
    for (u8 i = 0; i < 4; i++) {
        index(i);
        EXPECT_EQ(r(0) & 3, i) << "the status register shows the index";
        EXPECT_EQ(r(3), want[i]) << "index " << int(i);
    }
    ack();
    index(3);
    EXPECT_EQ(r(3), 0xE0) << "no interrupt: the top bits alone";
    index(0);
}

// A second response that fell due while the first was unacknowledged goes out at the
// acknowledge, before the command queued behind it (which would otherwise cancel it).
TEST_F(CdromCommands, ADueSecondResponseGoesBeforeTheQueuedCommand)
{
    command(0x1A); // GetID: its second response is due 33,868 cycles on
    wait_line();
    run(40000);
    command(0x13); // GetTN, queued
    ASSERT_TRUE(r(0) & 0x80);
    ack();
    Answer a = next_answer();
    EXPECT_EQ(a.type, 2);
    EXPECT_EQ(a.bytes, (std::vector<u8>{0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'})) << "GetID's second response";
    a = next_answer();
    EXPECT_EQ(a.type, 3);
    EXPECT_EQ(a.bytes, (std::vector<u8>{0x02, 0x01, 0x02})) << "then the queued GetTN";
}

// The same order in the device step, which meets both only in a loaded section: the flag
// clear, the second response due and a command queued.
TEST_F(CdromCommands, TheDeviceStepAlsoSendsTheDueSecondResponseFirst)
{
    command(0x1A);
    wait_line();
    response();
    g_cd.irq_flag = 0;
    g_cd.intc_request_latched = 0;
    g_cd.pending.due = cd_now();
    g_cd.queued_cmd = {0x13, {}, 0, 1};
    std::vector<u8> saved(cdrom_snapshot_bytes());
    cdrom_snapshot_write(saved.data());
    cdrom_init(nullptr);
    ASSERT_EQ(cdrom_snapshot_read(saved.data(), u32(saved.size())), 1);
    psx_advance_cycles(1);
    Answer a = next_answer();
    EXPECT_EQ(a.type, 2);
    EXPECT_EQ(a.bytes.size(), 8u);
    a = next_answer();
    EXPECT_EQ(a.bytes, (std::vector<u8>{0x02, 0x01, 0x02}));
}

// The device step skips its hand-overs while none would act, so each one must still act at
// the first step after it became due, from a drive with nothing else going on.
TEST_F(CdromCommands, EachHandOverOfTheDeviceStepActsAtTheFirstStepItIsDue)
{
    struct HandOver {
        const char* what;
        void (*make_due)();
        bool (*acted)();
    };
    static const HandOver k_hand_overs[] = {
        {"the lid closes", [] { g_cd.lid.is_open = 1, g_cd.lid.close_due = cd_now(); }, [] { return !g_cd.lid.is_open; }},
        {"the lid-open interrupt", [] { g_cd.lid_irq_pending = 1; }, [] { return g_cd.irq_flag == CD_INT_ERROR; }},
        {"an interrupt reaches the controller",
         [] { g_cd.irq_flag = CD_INT_ACK, g_cd.irq_enable = 0x1F, g_cd.irq_present_due = cd_now(); },
         [] { return g_cd.intc_request_latched != 0; }},
        {"a second response", [] { g_cd.pending = {0x09, 1, 0, cd_now()}; },
         [] { return !g_cd.pending.active && g_cd.irq_flag == CD_INT_COMPLETE; }},
        {"a queued command", [] { g_cd.queued_cmd = {0x01, {}, 0, 1}; },
         [] { return !g_cd.queued_cmd.queued && g_cd.irq_flag == CD_INT_ACK; }},
        {"a deferred data ready",
         [] { g_cd.pending_present_due = cd_now(), g_cd.pending_dataready = 1, g_cd.pending_dataready_stat = 0x22; },
         [] { return g_cd.irq_flag == CD_INT_DATA_READY; }},
        {"CD audio's data end", [] { g_cd.cdda_data_end_pending = 1; }, [] { return g_cd.irq_flag == CD_INT_DATA_END; }},
        {"an XA stream's data end", [] { g_cd.xa_data_end_pending = 1; }, [] { return g_cd.irq_flag == CD_INT_DATA_END; }},
        {"a read error", [] { g_cd.read_error_pending = 1; }, [] { return g_cd.irq_flag == CD_INT_ERROR; }},
    };
    for (const HandOver& h : k_hand_overs) {
        SCOPED_TRACE(h.what);
        mount(shared_disc("Test Disc.cue"));
        psx_advance_cycles(1000); // due times are never 0
        cdrom_advance(1);
        ASSERT_EQ(g_cd.irq_flag, 0) << "the drive starts with nothing to do";
        h.make_due();
        ASSERT_FALSE(h.acted());
        cdrom_advance(1);
        EXPECT_TRUE(h.acted());
    }
}

// A response set while its type is masked is noted twice: when it is set, and again at the
// end of the command (or second response) that set it. Enabled types are not noted.
TEST_F(CdromCommands, AMaskedResponseIsTracedWhenSetAndAtTheEndOfItsCommand)
{
    const auto kinds_since = [](u64 from) {
        const CdTraceEntry* ring;
        const u64 total = cdrom_debug_get_trace(&ring);
        std::string out;
        for (u64 k = from; k < total; k++) {
            const u8 kind = ring[k % CDROM_TRACE_ENTRIES].kind;
            if (kind == 'I' || kind == 'f' || kind == 'F')
                out += char(kind);
        }
        return out;
    };
    const struct {
        const char* what;
        u8 enable;
        const char* first, *second;
    } cases[] = {
        {"masked", 0x00, "Iff", "Iff"},
        {"enabled", 0x1F, "IF", "IF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        index(1);
        w(2, c.enable);
        u64 from = cdrom_debug_get_trace(nullptr);
        command(0x1A);
        run(6000);
        EXPECT_EQ(kinds_since(from), c.first) << "the first response";
        response();
        ack();
        from = cdrom_debug_get_trace(nullptr);
        run(40000);
        EXPECT_EQ(kinds_since(from), c.second) << "GetID's second response";
        response();
        ack();
        clear_line();
    }
}

} // namespace
