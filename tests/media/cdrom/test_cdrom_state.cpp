// The CD-ROM drive's snapshot section: its bytes against an independent reader of the
// offset table (tests/media/cdrom/cdrom_section.py), refused sizes and out-of-range fields,
// the deadlines and the lid rebuilt at a load, and a program of commands, reads (with a
// deferred INT1 and a queued command), CD audio at set volumes and an unconsumed Setloc,
// restored at every step, that goes on exactly as the uninterrupted run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>

#include "runtime/media/cdrom/cdrom_roster.h"
#include "runtime/media/cdrom/cdrom_snapshot.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/media/spu/spu_internal.h"
#include "runtime/media/spu/spu_snapshot.h"
#include "tests/media/cdrom/cdrom_fixture.h"
#include "tests/support/process_run.h"

namespace {

using Bytes = std::vector<u8>;
using nlohmann::json;

// Serialises the live drive, g_cd, into a fresh buffer of exactly the size the snapshot code
// reports. The tests compare two of these buffers to decide whether the drive's state changed, so
// anything the section leaves out is invisible to such a check.
Bytes section()
{
    Bytes b(cdrom_snapshot_bytes());
    cdrom_snapshot_write(b.data());
    return b;
}

// The CD audio frames waiting in the SPU are saved in a section of their own. A restore in the
// middle of playback needs this one as well as the drive's, both taken at the same step.
Bytes cd_input_section()
{
    Bytes b(spu_cd_snapshot_bytes());
    spu_cd_snapshot_write(b.data());
    return b;
}

class CdromState_ : public CdromTest {
protected:
    ScratchDir dir;

    // Hands the bytes to the Python reader through a scratch file and parses what it prints. A
    // non-zero exit is recorded with EXPECT, since gtest's ASSERT macros can't be used in a
    // function that returns a value, and a null json is returned.
    json python_parse(const Bytes& b)
    {
        write_file(dir / "cd.bin", b);
        const ProcessRun r = run_process(
            {"python3", CORVANE_SOURCE_DIR "/tests/media/cdrom/cdrom_section.py", (dir / "cd.bin").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.status == 0 ? json::parse(r.out) : json();
    }
    // Every field the section holds set to a value of its own (each in range).
    static void set_distinct()
    {
        CdromState& s = g_cd;
        s.index_reg = 2, s.stat_reg = 0x22, s.request_reg = 0x80, s.irq_enable = 0x1F, s.irq_flag = 3;
        s.intc_request_latched = 1, s.irq_generation = 77, s.intc_latched_generation = 76;
        // Deadlines are absolute times on the drive's clock, while the section stores the cycles
        // left. This one must come out as present_left 1234, and pending.due below as pending_left
        // 5555.
        s.irq_present_due = cd_now() + 1234;
        for (int i = 0; i < 16; i++)
            s.param_fifo[i] = u8(i + 1), s.response_fifo[i] = u8(0xA0 + i), s.queued_cmd.params[i] = u8(0x40 + i);
        // The read index has to stay within the response count: 1 of 3 is valid here, and the
        // refusal test later patches the index to 4 to break that rule.
        s.param_count = 5, s.response_read = 1, s.response_count = 3;
        // A slot other than 0 is made current, so a writer that took the first slot instead of the
        // current one would be caught. A load puts the saved slot into ring[0].
        s.ring_read = 3;
        for (u32 i = 0; i < CD_SLOT_BYTES; i++)
            s.ring[3].data[i] = u8(i * 7), s.last_sector_buffer[i] = u8(i * 11);
        s.ring[3].pos = 100, s.ring[3].size = 2048;
        s.last_sector_lba = 4321, s.last_sector_size = 2340, s.last_sector_frame = 999;
        s.last_sector_mode = 0x80, s.last_sector_have_raw = 1, s.last_sector_raw_mode = 2, s.last_sector_xa_file = 1;
        s.last_sector_xa_channel = 2, s.last_sector_xa_submode = 0x64, s.last_sector_xa_coding = 1;
        // The LBA agrees with the position 1:02:03. One minute is 4500 sectors, two seconds are
        // 150, plus 3 sectors, less the 150-sector lead-in: 4503.
        s.seek_min = 1, s.seek_sec = 2, s.seek_sect = 3, s.setloc_lba = 4500 + 150 + 3 - 150, s.setloc_seek_far = 1;
        s.reading = 1, s.read_min = 0, s.read_sec = 2, s.read_sect = 17, s.mode_reg = 0xA0, s.read_cmd = 6;
        s.read_delay = 300000, s.filter_file = 1, s.filter_channel = 3, s.cd_muted = 1;
        s.cdda_playing = 0, s.cdda_track = 2, s.cdda_lba = 9000, s.cdda_delay = 1111, s.cdda_data_end_pending = 1;
        // The sector count needs more than 32 bits, so a field cut to four bytes would show. The
        // history values have mixed signs to prove that they are read back as signed.
        s.xa_data_end_pending = 1, s.cdda_sectors_played = 0x123456789ull, s.xa_hist_l[0] = -5, s.xa_hist_l[1] = 6;
        s.xa_hist_r[0] = -7, s.xa_hist_r[1] = 8, s.xa_stream_file = 1, s.xa_stream_channel = 2, s.xa_stream_coding = 4;
        s.xa_stream_active = 1, s.disc_speed_divisor = 2, s.game_divisor = 3, s.instant_max_per_frame = 64;
        s.pending.cmd = 0x09, s.pending.active = 1, s.pending.due = cd_now() + 5555, s.pending.phase = 1;
        s.queued_cmd.cmd = 0x01, s.queued_cmd.len = 2, s.queued_cmd.queued = 1;
        s.pending_dataready = 0, s.pending_dataready_stat = 0x22;
        const u8 vol_p[4] = {0x10, 0x20, 0x30, 0x40}, vol_d[4] = {0x50, 0x60, 0x70, 0x7F};
        std::memcpy(s.cd_pending_vol, vol_p, 4);
        std::memcpy(s.cd_decode_vol, vol_d, 4);
        s.setloc_pending = 1;
    }
};

TEST_F(CdromState_, BytesFollowTheOffsetTable)
{
    set_distinct();
    const json j = python_parse(section());
    // The full layout is 4944 bytes. The older one of 4935 lacks the last 9: two sets of four
    // volumes and the setloc_pending byte.
    ASSERT_EQ(j.value("size", 0), 4944);
    const CdromState& s = g_cd;
    EXPECT_EQ(j["index_reg"], 2);
    EXPECT_EQ(j["stat_reg"], 0x22);
    EXPECT_EQ(j["request_reg"], 0x80);
    EXPECT_EQ(j["irq_flag"], 3);
    EXPECT_EQ(j["irq_generation"], 77);
    EXPECT_EQ(j["intc_latched_generation"], 76);
    // No cycles have run since set_distinct, so the time left is still exactly the amount added
    // there.
    EXPECT_EQ(j["present_left"], 1234);
    EXPECT_EQ(j["param_fifo"][4], 5);
    EXPECT_EQ(j["param_count"], 5);
    EXPECT_EQ(j["response_fifo"][2], 0xA2);
    EXPECT_EQ(j["response_read"], 1);
    EXPECT_EQ(j["response_count"], 3);
    EXPECT_EQ(j["slot_data"], json(Bytes(s.ring[3].data, s.ring[3].data + CD_SLOT_BYTES))) << "the current slot";
    EXPECT_EQ(j["slot_pos"], 100);
    EXPECT_EQ(j["slot_unread"], 1);
    EXPECT_EQ(j["slot_size"], 2048);
    EXPECT_EQ(j["last_sector_buffer"], json(Bytes(s.last_sector_buffer, s.last_sector_buffer + CD_SLOT_BYTES)));
    EXPECT_EQ(j["last_sector_lba"], 4321);
    EXPECT_EQ(j["reserved"], json(Bytes(16, 0)));
    EXPECT_EQ(j["last_sector_frame"], 0) << "host time stays out";
    EXPECT_EQ(j["last_sector_xa_submode"], 0x64);
    EXPECT_EQ(j["seek_sect"], 3);
    EXPECT_EQ(j["setloc_seek_far"], 1);
    EXPECT_EQ(j["read_sect"], 17);
    EXPECT_EQ(j["mode_reg"], 0xA0);
    EXPECT_EQ(j["read_delay"], 300000);
    EXPECT_EQ(j["cd_muted"], 1);
    EXPECT_EQ(j["cdda_delay"], 1111);
    EXPECT_EQ(j["cdda_sectors_played"], 0x123456789ull);
    EXPECT_EQ(j["xa_hist_l0"], -5);
    EXPECT_EQ(j["xa_hist_r1"], 8);
    EXPECT_EQ(j["xa_stream_coding"], 4);
    EXPECT_EQ(j["instant_max_per_frame"], 64);
    EXPECT_EQ(j["pending_cmd"], 9);
    EXPECT_EQ(j["pending_left"], 5555);
    EXPECT_EQ(j["pending_phase"], 1);
    EXPECT_EQ(j["queued_params"][15], 0x4F);
    EXPECT_EQ(j["queued_len"], 2);
    EXPECT_EQ(j["pending_dataready_stat"], 0x22);
    EXPECT_EQ(j["cd_pending_vol"], json({0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(j["cd_decode_vol"], json({0x50, 0x60, 0x70, 0x7F}));
    EXPECT_EQ(j["setloc_pending"], 1);

    // Read back on a reset drive, then written again: the same bytes (the deadlines as left).
    const Bytes b = section();
    // The reset clears the distinct values first, so a match afterwards can only come from the
    // load.
    cdrom_init(nullptr);
    ASSERT_EQ(cdrom_snapshot_read(b.data(), u32(b.size())), 1);
    EXPECT_EQ(section(), b);
    // The host frame number is changed in the live state alone. Because it is written as 0, two
    // drives that differ only in host time still give the same bytes.
    g_cd.last_sector_frame = 12345;
    EXPECT_EQ(section(), b) << "equal states write equal bytes";
}

TEST_F(CdromState_, RefusedSectionsChangeNothing)
{
    set_distinct();
    const Bytes good = section();
    // The drive is reset after the good section is taken, so the live state differs from the
    // section in many fields. A refused load that had already copied some of them would show up
    // against the bytes in before.
    cdrom_init(nullptr);
    const Bytes before = section();
    // These lengths sit next to the two accepted ones, 4935 and 4944, plus zero. The contents are
    // valid, so the length alone causes the refusal.
    for (u32 n : {4934u, 4936u, 4943u, 4945u, 0u}) {
        EXPECT_EQ(cdrom_snapshot_read(good.data(), n), 0) << n;
        EXPECT_EQ(section(), before) << n;
    }
    EXPECT_EQ(cdrom_snapshot_read(nullptr, 4944), 0);
    // One bad field: the low width bytes of value are written at offset in an otherwise good
    // section.
    struct Patch {
        const char* what;
        u32 offset;
        s32 value;
        u32 width;
    };
    // The values lie outside each field's range, many of them by just one step. Some depend on
    // other fields: response_read 4 is bad because set_distinct left the count at 3. The read
    // sector 60 << 24 has a zero low byte, so a check that looked only at that byte would let it
    // through.
    const Patch patches[] = {
        {"index_reg 4", 0, 4, 1},           {"param_count 17", 37, 17, 4},      {"param_count -1", 37, -1, 4},
        {"response_count 17", 61, 17, 4},   {"response_read 4 above 3", 57, 4, 4}, {"response_read -1", 57, -1, 4},
        {"queued length 17", 4925, 17, 4},  {"queued length -1", 4925, -1, 4}, {"last sector size 2341", 4761, 2341, 4},
        {"last sector size -1", 4761, -1, 4}, {"instant rate 0", 4891, 0, 4},
        {"read minute -1", 4807, -1, 4},    {"read second 256", 4811, 256, 4}, {"read sector 60 << 24", 4815, 60 << 24, 4},
        {"Setloc LBA -151", 4795, -151, 4}, {"CD audio LBA 1,166,731", 4836, 1166731, 4},
        {"CD audio track 100", 4832, 100, 4}, {"XA history 32,768", 4860, 32768, 4}, {"XA history -32,769", 4872, -32769, 4},
        {"read delay -2^31", 4821, INT32_MIN, 4}, {"CD audio delay 2^30 + 1", 4840, (1 << 30) + 1, 4},
    };
    // Each patch is tried at both accepted lengths. The highest patched field ends at byte 4929,
    // inside the older layout, so both must refuse it.
    for (const Patch& p : patches)
        for (u32 length : {4944u, 4935u}) {
            Bytes b = good;
            // Fields are little-endian whatever the host: 2341, which is 0x925, is stored as 25 09
            // 00 00. Negative values go through u32 so that the shifts are well defined.
            for (u32 i = 0; i < p.width; i++)
                b[p.offset + i] = u8(u32(p.value) >> (8 * i));
            EXPECT_EQ(cdrom_snapshot_read(b.data(), length), 0) << p.what << " " << length;
            EXPECT_EQ(section(), before) << p.what;
        }
    // The older layout: the live volumes stay, an unconsumed Setloc does not.
    ASSERT_EQ(cdrom_snapshot_read(good.data(), 4935), 1);
    // The good section does hold setloc_pending 1 and a first decode volume of 0x50, but both are
    // in the 9 bytes beyond 4935. What is seen here is the cleared flag and the reset drive's own
    // 0x80.
    EXPECT_EQ(g_cd.setloc_pending, 0);
    EXPECT_EQ(g_cd.cd_decode_vol[0], 0x80);
    // The stored slot's size and position are repaired, not refused.
    Bytes b = good;
    // A size of 2341 is refused for the last sector but only emptied for the slot. The stored
    // position, 100, then drops to 0 with it, as it can't lie beyond an empty slot.
    const s32 size = 2341, pos = -3;
    std::memcpy(&b[2413], &size, 4);
    ASSERT_EQ(cdrom_snapshot_read(b.data(), 4944), 1);
    EXPECT_EQ(g_cd.ring[0].size, 0);
    EXPECT_EQ(g_cd.ring[0].pos, 0);
    // Starting again from the good bytes keeps the size at a valid 2048, so only the position is
    // wrong this time.
    b = good;
    std::memcpy(&b[2405], &pos, 4);
    ASSERT_EQ(cdrom_snapshot_read(b.data(), 4944), 1);
    EXPECT_EQ(g_cd.ring[0].pos, 0) << "a negative read position";
}

TEST_F(CdromState_, DeadlinesAndTheLidFromTheLoad)
{
    // INT3 set, saved 3,000 cycles later: raised 2,000 cycles after the load.
    command(0x01);
    clear_line();
    run(3000);
    ASSERT_FALSE(line_raised());
    const Bytes set = section();
    // The clock moves well past the saved deadline. A load that restored it as an absolute time
    // would find it already in the past, instead of 2,000 cycles ahead.
    run(50000); // the original raises it; the load must bring it back
    clear_line();
    cdrom_init(nullptr);
    ASSERT_EQ(cdrom_snapshot_read(set.data(), u32(set.size())), 1);
    EXPECT_EQ(wait_line(10000), 2000u);
    // Saved once raised: the latch comes back and nothing new is raised.
    const Bytes raised = section();
    cdrom_init(nullptr);
    ASSERT_EQ(cdrom_snapshot_read(raised.data(), u32(raised.size())), 1);
    EXPECT_EQ(g_cd.intc_request_latched, 1u);
    // All ones is wait_line's answer when the line stays down for the whole limit.
    EXPECT_EQ(wait_line(20000), ~0ull);
    ack();

    // Saved with the lid open: reopened for the whole period, not what was left of it.
    debug_force_cd_reinsert();
    run(1000000);
    const Bytes open = section();
    run(1000);
    ASSERT_EQ(cdrom_snapshot_read(open.data(), u32(open.size())), 1);
    EXPECT_EQ(g_cd.lid.is_open, 1);
    EXPECT_EQ(g_cd.lid.close_due, cd_now() + CDROM_LID_OPEN_CYCLES);
}

// A program of register operations the drive answers; the log is what it answered, when.
struct Op {
    // WRITE uses reg and value, READ uses reg, RUN uses cycles, and REINSERT uses none of them.
    enum Kind { WRITE, READ, RUN, REINSERT } kind;
    u32 reg;
    u8 value;
    u64 cycles;
};

class CdromProgram : public CdromState_ {
protected:
    // Builds the whole program as a flat list and touches no drive. The lambdas only append
    // operations, so a restore can fall between any two register accesses, even in the middle of a
    // command's parameters.
    static std::vector<Op> program(s32 lba, s32 track2)
    {
        std::vector<Op> p;
        auto w = [&](u32 reg, u8 v) { p.push_back({Op::WRITE, reg, v, 0}); };
        auto rd = [&](u32 reg, int n = 1) {
            for (int i = 0; i < n; i++)
                p.push_back({Op::READ, reg, 0, 0});
        };
        auto run = [&](u64 c) { p.push_back({Op::RUN, 0, 0, c}); };
        // Index 0 is selected first because the meaning of registers 1 to 3 depends on it.
        // Parameters must be in the FIFO before the command byte is written, since that write
        // starts the command.
        auto cmd = [&](u8 c, std::vector<u8> params) {
            w(0, 0);
            for (u8 x : params)
                w(2, x);
            w(1, c);
        };
        auto ack = [&] { w(0, 1), w(3, 0x1F), w(0, 0); };
        // Waits, reads the interrupt flags under index 1, takes four response bytes under index 0,
        // then acknowledges. Four are read even for shorter answers; whatever the drive returns
        // goes into the log.
        auto answer = [&](u64 after) { run(after), w(0, 1), rd(3), w(0, 0), rd(1, 4), ack(); };
        u8 m, s, f;
        cd_lba_msf(lba, &m, &s, &f);
        w(0, 2), w(2, 0x40), w(3, 0x30), w(0, 3), w(1, 0x50), w(2, 0x20), w(3, 0x20); // volumes
        cmd(0x0E, {0x80}), answer(20000);                                               // double speed
        cmd(0x02, {cd_bcd(m), cd_bcd(s), cd_bcd(f)}), answer(20000);                   // Setloc, not yet used
        cmd(0x06, {}), answer(20000);                                                   // ReadN
        // At double speed the first sector is due 451,584 cycles after ReadN and its interrupt
        // 5,000 later. The 20,000 already run plus 460,000 pass that point.
        run(460000), w(0, 1), rd(3), w(0, 0);                                           // INT1 up
        // The second sector is due at 451,584 + 225,792 = 677,376 cycles, and this run ends at
        // about 720,000. INT1 is still unacknowledged then, which is what makes the drive defer
        // the new one.
        run(240000);                                                                    // the next sector is deferred
        cmd(0x01, {});                                                                  // queued behind it
        w(0, 0), w(3, 0x80), rd(2, 64), ack();                                          // data, then the acknowledge
        run(300), w(0, 1), rd(3), w(0, 0), rd(1, 2), ack();                              // the queued GetStat
        run(2000), w(0, 1), rd(3), w(0, 0), rd(2, 16), ack();                            // the deferred INT1
        // Pause answers twice, first at once and again when the drive has stopped, so it needs two
        // waits, the second much longer.
        cmd(0x09, {}), answer(20000), answer(2000000);                                  // Pause
        cd_lba_msf(track2, &m, &s, &f);
        cmd(0x02, {cd_bcd(m), cd_bcd(s), cd_bcd(f)}), answer(20000);
        cmd(0x03, {}), answer(20000);                                                   // Play
        run(1500000), rd(0); // playing on: its frames stay in the CD input
        return p;
    }

    // Runs one operation and logs what the guest could see of it. A read adds its own entry before
    // the common one that ends each step.
    static void step(const Op& op, std::vector<u64>& log)
    {
        switch (op.kind) {
        case Op::WRITE:
            w(op.reg, op.value);
            break;
        case Op::READ:
            // The register number sits above the value, so a byte 0x22 read from register 1 is
            // logged as 0x122 and can't pass for the same byte from another register.
            log.push_back(u64(r(op.reg)) | u64(op.reg) << 8);
            break;
        case Op::RUN:
            run(op.cycles);
            break;
        case Op::REINSERT:
            debug_force_cd_reinsert();
            break;
        }
        // Bit 32 tells whether the interrupt line was raised, and the low bits give the frames
        // waiting in the CD input. The line is cleared afterwards, so each entry speaks for its
        // own step only.
        log.push_back(u64(line_raised()) << 32 | spu_cd_ring_count());
        clear_line();
    }
};

TEST_F(CdromProgram, RestoredAtEveryStepGoesOnAsTheUninterruptedRun)
{
    const s32 track2 = s32(iso_cdda_track_start_lba(g_cd.iso_handle, 2));
    const std::vector<Op> ops = program(16, track2);
    // Every run must begin from the same disc, interrupt registers and empty CD input, or the logs
    // could not be compared. Mask bit 2 is the CD-ROM interrupt.
    auto start = [&] {
        mount(shared_disc("Test Disc.cue"));
        i_stat = 0;
        i_mask = 4;
        spu_cd_audio_reset();
    };
    start();
    std::vector<u64> whole;
    for (const Op& op : ops)
        step(op, whole);
    const std::vector<s16> frames = [] {
        std::vector<s16> f(2 * size_t(spu_cd_ring_count()));
        spu_cd_ring_copy(f.data());
        return f;
    }();
    // Guards against an empty comparison: without played audio, the check of the frames at the end
    // of each pass would prove nothing.
    ASSERT_GT(frames.size(), 1000u) << "CD audio played " << g_cd.cdda_playing << " " << g_cd.cdda_sectors_played << " stat " << int(g_cd.stat_reg) << " log " << whole.size() << " track2 " << track2 << " muted " << int(g_cd.cd_muted) << " pended " << g_cd.int1_pended;
    EXPECT_GT(g_cd.int1_pended, 0u) << "an INT1 was deferred";

    for (size_t at = 0; at < ops.size(); at++) {
        if (ops[at].kind != Op::RUN && (at % 3) != 0)
            continue; // every run and every third register step
        start();
        std::vector<u64> log;
        for (size_t i = 0; i < at; i++)
            step(ops[i], log);
        // Both sections are taken at the same step, before operation number at has run.
        const Bytes cd = section(), input = cd_input_section();
        const u32 istat = i_stat;
        cdrom_init(nullptr);
        // The reset drive is filled with wrong values on purpose. A field that the load forgets
        // keeps one of them and makes the rest of the log diverge, where a reset value might have
        // passed unnoticed.
        set_distinct();
        ASSERT_EQ(cdrom_snapshot_read(cd.data(), u32(cd.size())), 1);
        ASSERT_EQ(spu_cd_snapshot_read(input.data(), u32(input.size())), 1);
        // The interrupt status belongs to neither section, so it is put back by hand.
        i_stat = istat;
        for (size_t i = at; i < ops.size(); i++)
            step(ops[i], log);
        ASSERT_EQ(log, whole) << "restored before step " << at;
        std::vector<s16> f(2 * size_t(spu_cd_ring_count()));
        spu_cd_ring_copy(f.data());
        // Comparing to a bool keeps a failure from printing thousands of samples.
        ASSERT_TRUE(f == frames) << "CD input, restored before step " << at;
    }
}

} // namespace
