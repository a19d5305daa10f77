// The CD-ROM recorders: the event trace ring's wrap, timing records and the timing window
// (checked through Python's json on the two field writers), read bursts and the load query,
// the last-sector copy, the debug record of a real read, and the bisect line's fields.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "host/host_shell.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "tests/media/cdrom/cdrom_fixture.h"
#include "tests/support/process_run.h"

namespace {

using nlohmann::json;

// Fixture for tests that set the global frame counter by hand: bursts and the load query go by
// s_frame_count, so a value left over from one test would change what the next one sees.
class CdromDiag : public CdromTest {
protected:
    ScratchDir dir;
    // Initialised when the fixture object is constructed, before SetUp runs, so it holds the value
    // from before the test.
    u64 saved_frame = s_frame_count;
    void TearDown() override
    {
        s_frame_count = saved_frame;
        CdromTest::TearDown();
    }
    // Both field writers wrapped in braces, as Python's json reads them.
    json python_json()
    {
        // The writers emit a field list without its enclosing braces, so each text is wrapped
        // below. Python then rejects a stray comma or bad number, and merges both into one object
        // under "timing" and "routes".
        static char timing[4096], routes[1024];
        cdrom_timing_stats_json(timing, sizeof timing);
        cdrom_warm_route_stats_json(routes, sizeof routes);
        write_file(dir / "t.json", "{" + std::string(timing) + "}");
        write_file(dir / "r.json", "{" + std::string(routes) + "}");
        const ProcessRun r = run_process(
            {"python3", "-c",
             "import json, sys; print(json.dumps({'timing': json.load(open(sys.argv[1])), "
             "'routes': json.load(open(sys.argv[2]))}))",
             (dir / "t.json").string(), (dir / "r.json").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        // A failed run gives a null json: the lookups in the tests then yield nulls and fail their
        // comparisons instead of throwing.
        return r.status == 0 ? json::parse(r.out) : json();
    }
};

TEST_F(CdromDiag, TraceRingKeepsTheNewest65536)
{
    cdrom_debug_clear_trace();
    // One more write than the ring holds: numbers 0 to 65,536, the last landing on entry 0 while
    // entry 1 keeps number 1.
    for (u32 i = 0; i < CDROM_TRACE_ENTRIES + 1; i++)
        trace_cdrom('W', 0x1F801800u, i, 1);
    const CdTraceEntry* ring;
    // The getter returns how many were written, not how many are still held.
    ASSERT_EQ(cdrom_debug_get_trace(&ring), 65537u);
    EXPECT_EQ(ring[0].seq, 65536u);
    EXPECT_EQ(ring[0].val, 65536u);
    EXPECT_EQ(ring[1].seq, 1u);
    EXPECT_EQ(ring[0].kind, 'W');
    cdrom_debug_clear_trace();
    EXPECT_EQ(cdrom_debug_get_trace(&ring), 0u);
    EXPECT_EQ(ring[0].seq, 0u);
}

TEST_F(CdromDiag, TimingRecordsAndTheWindow)
{
    // Keeps the subtraction below from going under cycle 0, which would wrap the unsigned time.
    run(100); // due times below the current cycle
    cdrom_timing_reset();
    const u64 base = cdrom_timing_total();
    for (u32 i = 0; i < CDROM_TIMING_RECORDS; i++) {
        // i % 3 makes the records 0, 1 or 2 cycles late, hence the maximum of 2 below.
        const u64 seq = cdrom_timing_begin(cd_now() - (i % 3), s32(i));
        cdrom_timing_flag(seq, CD_TIMING_DATA);
    }
    json j = python_json();
    EXPECT_EQ(j["timing"]["records"], 4096);
    EXPECT_EQ(j["timing"]["dropped"], 0);
    EXPECT_EQ(j["timing"]["data_sectors"], 4096);
    EXPECT_EQ(j["timing"]["late_bins"].size(), 5u);
    EXPECT_EQ(j["timing"]["late_cycles_max"], 2);
    EXPECT_EQ(j["routes"]["active_route"], -1);
    EXPECT_EQ(j["routes"]["arm_lba"], -1);
    // Record 4,097 overwrites the oldest: records counts all those begun since the reset, dropped
    // those no longer held.
    cdrom_timing_begin(cd_now(), 0);
    j = python_json();
    EXPECT_EQ(j["timing"]["records"], 4097);
    EXPECT_EQ(j["timing"]["dropped"], 1);

    CdSectorTiming t;
    // The total is also the next sequence number, so the window held is total - 4096 to total - 1.
    const u64 total = cdrom_timing_total();
    EXPECT_EQ(cdrom_timing_record(total - 4096, &t), 1);
    EXPECT_EQ(t.seq, total - 4096);
    EXPECT_EQ(cdrom_timing_record(total - 4097, &t), 0) << "overwritten";
    EXPECT_EQ(cdrom_timing_record(total, &t), 0) << "not written yet";
    EXPECT_EQ(cdrom_timing_record(~0ull, &t), 0);
    // This record exists; only the null destination makes the call return 0.
    EXPECT_EQ(cdrom_timing_record(total - 1, nullptr), 0);
    EXPECT_GE(total, base + 4097);
}

TEST_F(CdromDiag, BurstsAndTheLoadQuery)
{
    const u64 before = cdrom_get_burst_total();
    s_frame_count = 100;
    cdrom_burst_note_sector();
    s_frame_count = 130;
    cdrom_burst_note_sector();
    // A sector up to 30 frames after the burst's last one extends it; from 31 frames on it starts
    // a new one.
    EXPECT_EQ(cdrom_get_burst_total(), before + 1) << "frames 100 and 130: one burst";
    CdReadBurst b[2];
    ASSERT_EQ(cdrom_get_bursts(b, 1), 1);
    EXPECT_EQ(b[0].start_frame, 100u);
    EXPECT_EQ(b[0].end_frame, 130u);
    EXPECT_EQ(b[0].sectors, 2u);
    EXPECT_EQ(b[0].divisor, 1u);

    s_frame_count = 1000;
    cdrom_burst_note_sector();
    s_frame_count = 1031;
    cdrom_burst_note_sector();
    EXPECT_EQ(cdrom_get_burst_total(), before + 3) << "frame 1,031 after a burst ending at 1,000";
    ASSERT_EQ(cdrom_get_bursts(b, 2), 2);
    EXPECT_EQ(b[0].start_frame, 1031u) << "newest first";
    EXPECT_EQ(b[1].start_frame, 1000u);

    // Sectors 100 frames apart make 130 separate bursts, of which the newest 128 are kept, though
    // 200 are asked for.
    std::vector<CdReadBurst> many(200);
    for (int i = 0; i < 130; i++) {
        s_frame_count += 100;
        cdrom_burst_note_sector();
    }
    EXPECT_EQ(cdrom_get_bursts(many.data(), 200), 128);
    EXPECT_EQ(cdrom_get_bursts(many.data(), 0), 0);

    const u64 last = s_frame_count;
    for (u64 f = last; f <= last + 30; f++) {
        s_frame_count = f;
        EXPECT_EQ(cdrom_load_in_progress(), 1) << f - last;
    }
    s_frame_count = last + 31;
    EXPECT_EQ(cdrom_load_in_progress(), 0);
    // Back to a frame where the query just answered 1, so the XA flag alone turns it to 0.
    s_frame_count = last;
    g_cd.xa_stream_active = 1;
    EXPECT_EQ(cdrom_load_in_progress(), 0) << "XA streams";
    EXPECT_EQ(cdrom_fmv_stream_pending(), 1);
    g_cd.xa_stream_active = 0;
}

TEST_F(CdromDiag, ARealReadFillsTheHistoriesAndTheLastSector)
{
    cdrom_debug_clear_command_history();
    cdrom_debug_clear_sector_history();
    setloc(16);
    ask(0x06);
    EXPECT_EQ(next_answer().type, 1);
    EXPECT_EQ(cdrom_data_read_active(), 1);
    EXPECT_EQ(cdrom_load_in_progress(), 1);
    const CdCommandRecord* cmds;
    // Setloc with its three position bytes, then ReadN, whose one response byte is the
    // acknowledge's status.
    ASSERT_EQ(cdrom_debug_get_command_history(&cmds), 2u);
    EXPECT_EQ(cmds[0].cmd, 0x02);
    EXPECT_EQ(cmds[0].param_count, 3);
    EXPECT_EQ(cmds[1].cmd, 0x06);
    EXPECT_EQ(cmds[1].response_count, 1);
    const CdSectorRecord* secs;
    // At least one, since the drive keeps reading and may deliver more.
    ASSERT_GE(cdrom_debug_get_sector_history(&secs), 1u);
    EXPECT_EQ(secs[0].lba, 16);
    EXPECT_EQ(secs[0].size, 2048);
    EXPECT_EQ(secs[0].data_delivered, 1);
    // Sector 16 is the volume descriptor: a type byte, then the identifier "CD001".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(secs[0].bytes + 1), 5), "CD001");

    CdromDebugSnapshot d;
    cdrom_debug_snapshot(&d);
    EXPECT_EQ(d.reading, 1);
    EXPECT_EQ(d.has_disc, 1);
    EXPECT_EQ(d.last_sector_lba, 16);
    EXPECT_EQ(d.sector_size, 2048);
    EXPECT_EQ(cdrom_get_delivered_lba(), 16);

    u8 buf[600];
    CdLastSectorInfo info;
    // Clipped to the sector's end: 2048 - 2000 = 48 of the 500 bytes asked for.
    EXPECT_EQ(cdrom_debug_copy_last_sector(2000, 500, buf, &info), 48u);
    EXPECT_EQ(info.lba, 16);
    EXPECT_EQ(info.last_size, 2048);
    EXPECT_EQ(info.available, 1);
    EXPECT_EQ(std::memcmp(buf, g_cd.last_sector_buffer + 2000, 48), 0);
    EXPECT_EQ(cdrom_debug_copy_last_sector(2048, 10, buf, nullptr), 0u);
    // Without a buffer nothing is copied; the roster tests use this form to get the info alone.
    EXPECT_EQ(cdrom_debug_copy_last_sector(0, 10, nullptr, &info), 0u);
}

TEST_F(CdromDiag, BisectLineFormats)
{
    char line[512];
    // Setloc's BCD minute, second and frame: 00:02:16 is 2 * 75 + 16 - 150 = sector 16. The line
    // prints the bytes as they are, in hex.
    const u8 params[3] = {0x00, 0x02, 0x16};
    cd_bisect_format_cmd(line, sizeof line, "ISSUE", 0x02, params, 3);
    const std::string with(line);
    // rfind from position 0 is a prefix test; the cycle and status values are left unmatched.
    EXPECT_EQ(with.rfind("corvane: rb cd-cmd ISSUE sim=0 cyc=", 0), 0u) << with;
    EXPECT_NE(with.find(" cmd=02 n=3 params=00,02,16 stat="), std::string::npos) << with;
    EXPECT_NE(with.find(" td_lba=-1 resim=0\n"), std::string::npos) << with;
    cd_bisect_format_cmd(line, sizeof line, "DONE", 0x01, nullptr, 0);
    // An empty parameter list prints as "-".
    EXPECT_NE(std::string(line).find(" cmd=01 n=0 params=- "), std::string::npos) << line;
    // GetTD takes a BCD track number, and td_lba then gives that track's start; other commands
    // print -1, as above.
    const u8 track[1] = {0x02};
    cd_bisect_format_cmd(line, sizeof line, "ISSUE", 0x14, track, 1);
    const std::string td(line);
    EXPECT_NE(td.find(" td_lba=" + std::to_string(iso_cdda_track_start_lba(g_cd.iso_handle, 2)) + " "),
              std::string::npos)
        << td;
    // GetTN's line carries the disc's track count.
    cd_bisect_format_cmd(line, sizeof line, "ISSUE", 0x13, nullptr, 0);
    EXPECT_NE(std::string(line).find(" tracks=2 "), std::string::npos) << line;
}

} // namespace
