// The changed-RAM dispatcher's diagnostics: the per-pc table, the dispatch bitmap and its
// segment planes after the self-modifying program; the per-frame site counters and their
// JSON; the call/return watch of a JALR; the boundary probe's watch list, rings, JSON and
// its stop when armed. JSON is read by Python's json.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_shell.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "tests/dispatch/interp/interp_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

using namespace mips;

class DispatchDiag : public InterpTest {
protected:
    void SetUp() override
    {
        InterpTest::SetUp();
        g_dirty_ram_pc_table.clear();
        dirty_ram_sites_reset();
        dirty_ram_xprobe_reset();
        g_callret_lo = g_callret_hi = 0;
        s_frame_count = 0;
    }
    void TearDown() override
    {
        dirty_ram_xprobe_reset();
        g_callret_lo = g_callret_hi = 0;
        InterpTest::TearDown();
    }
    static bool bit(const u32* plane, u32 pc) { return plane[(pc & 0x7FFFFFu) >> 7] >> ((pc >> 2) & 31) & 1; }
    // Runs a Python expression over the JSON text in d; returns its printed value.
    static std::string py(const std::string& json, const char* expr)
    {
        const std::string path = write_test_file("dispatch_diag.json", json);
        const ProcessRun r =
            run_process({"python3", "-c", std::string("import json,sys; d=json.load(open(sys.argv[1])); print(") + expr + ")",
                         path});
        EXPECT_EQ(r.status, 0) << json << r.err;
        return r.out;
    }
};

TEST_F(DispatchDiag, SelfModifyingProgramLeavesItsInterpretedEntries)
{
    const GuestRun& r = run_guest("selfmod", &guest_selfmod::k_psx_game_tables);
    ASSERT_EQ(r.out, "1\n2\n3\n1\n");
    std::vector<DirtyRamPcEntry> entries;
    for (const DirtyRamPcEntry& e : g_dirty_ram_pc_table)
        if (e.pc)
            entries.push_back(e);
    // The patched function (li; jr with its slot) and the new one in data (jr with li in its slot).
    ASSERT_EQ(entries.size(), 2u);
    const PsxGameTables& t = guest_selfmod::k_psx_game_tables;
    u64 insns = 0;
    for (const DirtyRamPcEntry& e : entries) {
        const u32 pc = 0x80000000u | e.pc;
        SCOPED_TRACE(testing::Message() << std::hex << pc);
        const DirtyRamPcEntry* found = dirty_ram_pc_entry(pc);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->pc, e.pc);
        EXPECT_EQ(e.hits, 1u);
        EXPECT_EQ(e.entries, 1u) << "not the continuation of an earlier stretch";
        EXPECT_GE(e.ext_ra, t.text_first) << "called from the translated main";
        EXPECT_LE(e.ext_ra, t.text_last);
        insns += e.insns;
    }
    EXPECT_EQ(insns, 3u);
}

// Each entry sets its word's bit in the dispatch bitmap and in its segment's plane (the bits
// of a page go when its code changes, as the program's restore does above).
TEST_F(DispatchDiag, EntriesMarkTheBitmapAndTheirSegmentPlane)
{
    const u32 phys = CODE & 0x1FFFFFFFu;
    const u32 stop = place({addiu(t0, zero, 1), jr(ra), nop()});
    const struct {
        u32 base;
        int plane;
    } cases[] = {{0x00000000u, 0}, {0x80000000u, 1}, {0xA0000000u, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plane);
        cpu.gpr[ra] = c.base | (stop & 0x1FFFFFFFu);
        EXPECT_EQ(dirty_ram_dispatch(&cpu, c.base | phys, cpu.gpr[ra]), 1);
        EXPECT_TRUE(bit(g_dirty_ram_dispatch_seg_bitmap[c.plane], phys));
        EXPECT_FALSE(bit(g_dirty_ram_dispatch_seg_bitmap[c.plane], phys + 4));
        const DirtyRamPcEntry* e = dirty_ram_pc_entry(c.base | phys);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->hits, u64(c.plane + 1)) << "one entry for the physical word: its segments hash alike";
    }
    EXPECT_TRUE(bit(g_dirty_ram_dispatch_pc_bitmap, phys));
    EXPECT_FALSE(bit(g_dirty_ram_dispatch_pc_bitmap, phys + 4));
    EXPECT_EQ(dirty_ram_pc_entry(CODE + 4), nullptr);
}

TEST_F(DispatchDiag, SiteCountersKeepTheLast32FinishedFrames)
{
    // Through the two recorders: the dispatcher's entry at 0x80046264, the re-entry at 0x8001A954.
    s_frame_count = 3;
    for (int i = 0; i < 2; i++)
        dirty_ram_dispatch(&cpu, 0x80046264u, 0x80046300u); // counted on entry, whether it runs or not
    EXPECT_EQ(g_site_dd264.cur_frame, 3u);
    EXPECT_EQ(g_site_dd264.cur_count, 2u);
    interp_enter_compiled(&cpu, 0x8001A954u);
    EXPECT_EQ(g_site_interp.cur_count, 1u);

    // Frames 0..39, frame f hit f % 5 + 1 times: 39 finished frames, the last 32 held.
    for (u32 f = 0; f < 40; f++)
        for (u32 n = 0; n <= f % 5; n++) {
            s_frame_count = f;
            dirty_ram_site_hit(&g_site_dd954);
        }
    static char buf[8192];
    const int len = dirty_ram_re954_json(buf, sizeof buf);
    const std::string json = "{" + std::string(buf, size_t(len)) + "\"end\":0}";
    EXPECT_EQ(py(json, "[d[k]['max_per_frame'] for k in ('reentry_interp_8001A954','dispatch_8001A954','dispatch_80046264')]"),
              "[1, 5, 2]\n");
    const char* site = "d['dispatch_8001A954']";
    EXPECT_EQ(py(json, (std::string("len(") + site + "['history']), " + site + "['history'][0], " + site +
                        "['history'][-1]['f'], " + site + "['cur_frame'], " + site + "['cur_count']")
                           .c_str()),
              "32 {'f': 7, 'n': 3, 'cyc': " + std::to_string(g_site_dd954.history[7].cycle) + "} 38 39 5\n");
    // A short buffer keeps fewer frames and stays whole.
    const int short_len = site_json(buf, 400, "s", &g_site_dd954);
    ASSERT_GT(short_len, 0);
    EXPECT_LT(short_len, 400);
    EXPECT_EQ(py("{" + std::string(buf, size_t(short_len)) + "\"end\":0}", "0 < len(d['s']['history']) < 32"),
              "True\n");
}

TEST_F(DispatchDiag, WatchedJalrFillsOneRingSlot)
{
    const u32 target = CODE + 0x100;
    const u32 stop = place({lui(t3, target >> 16), ori(t3, t3, target & 0xFFFF),
                            jalr(t1, t3),              // CODE+8, watched: in place (rd is not ra), code 14
                            addiu(s0, zero, 5),        // its delay slot
                            addiu(v0, zero, 9)});      // CODE+16, where the second call returns
    place({jalr(t2, t1), nop()}, target);              // not watched
    g_callret_lo = CODE + 8;
    g_callret_hi = CODE + 12;
    ASSERT_TRUE(callret_armed());
    s_frame_count = 12;
    const u64 seq = g_callret_seq;
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[v0], 9u);
    ASSERT_EQ(g_callret_seq, seq + 1);
    const CallretRecord& rec = g_callret_ring[seq % CALLRET_RING];
    EXPECT_EQ(rec.frame, 12u);
    EXPECT_EQ(rec.pc, CODE + 8);
    EXPECT_EQ(rec.target, target);
    EXPECT_EQ(rec.s0, 5u) << "taken after the delay slot";
    EXPECT_EQ(rec.code, 14);
    EXPECT_EQ(rec.end_pc, target);
    EXPECT_EQ(rec.dirty_blocks, 0u) << "a difference once ended";
    callret_end(-1, &cpu, 3); // not watched: ignored
    g_callret_hi = g_callret_lo;
    EXPECT_FALSE(callret_armed());
}

TEST_F(DispatchDiag, WatchListFromTheSwitchOrText)
{
    setenv("PSX_XPROBE_WATCH", "0x8001A954;0x80046264", 1);
    psx_switches_reset_for_tests();
    EXPECT_EQ(dirty_ram_xprobe_watch_count(), 2);
    EXPECT_TRUE(g_xprobe_watch(0xA001A954u)) << "compared physically";
    unsetenv("PSX_XPROBE_WATCH");
    psx_switches_reset_for_tests();

    std::string many;
    for (int i = 1; i <= 40; i++)
        many += std::to_string(i) + " ";
    const struct {
        std::string text;
        std::vector<u32> want;
    } cases[] = {
        {"0x8001A954, 0x80046264;123\t0777", {0x1A954u, 0x46264u, 123u, 0777u}},
        {"5 x 6", {5u}}, // stops at the first non-number
        {"", {}},
        {many, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dirty_ram_xprobe_watch_set(c.text.c_str());
        ASSERT_EQ(dirty_ram_xprobe_watch_count(), int(c.want.size()));
        for (size_t i = 0; i < c.want.size(); i++) {
            u32 v = 0;
            EXPECT_EQ(dirty_ram_xprobe_watch_get(int(i), &v), 1);
            EXPECT_EQ(v, c.want[i]);
        }
        u32 v = 0;
        EXPECT_EQ(dirty_ram_xprobe_watch_get(int(c.want.size()), &v), 0);
    }
}

TEST_F(DispatchDiag, ProbeCountsFramesAndReportsItsRings)
{
    dirty_ram_xprobe_watch_set("0x8001A954");
    dirty_ram_xprobe_arm(0, 0, 0);
    s_frame_count = 10;
    g_mixed_depth = 2;
    cpu.gpr[a0] = 0x11;
    dirty_ram_xprobe_call_note(&cpu, 0x8001A954u, 0x80050000u, 0);
    dirty_ram_xprobe_call_note(&cpu, 0x80046264u, 0x80050000u, 0); // not watched
    cpu.gpr[v0] = 0x22;
    dirty_ram_xprobe_call_note(&cpu, 0x8001A954u, 0x80050000u, 1);
    s_frame_count = 11;
    dirty_ram_xprobe_call_note(&cpu, 0x8001A954u, 0x80050010u, 0);
    EXPECT_EQ(g_mixed_depth, 0) << "a new frame starts from no nesting";

    static char buf[1 << 20];
    const int len = dirty_ram_xprobe_json(buf, sizeof buf);
    ASSERT_GT(len, 0);
    const std::string json(buf, size_t(len));
    EXPECT_EQ(py(json, "d['tripped'], d['first_depth_frame'], len(d['watched']), d['summary']"),
              "0 10 3 [{'f': 10, 'cr': 2, 'a954': 1, 'dmax': 2, 'stk': 0, 'cyc': 0}]\n");
    EXPECT_EQ(py(json, "[(w['f'], w['op'], w['site'], w['src'], w['ds']) for w in d['watched']]"),
              "[(10, 'RES', 20, '0x80050000', '0x00000011'), (10, 'RES', 21, '0x80050000', '0x00000022'), "
              "(11, 'RES', 20, '0x80050010', '0x00000011')]\n");
    EXPECT_EQ(py(json, "len(d['detail']), 'ist' in d['detail'][0]"), "3 True\n")
        << "the last frame's entries and up to 24 before them";
}

TEST_F(DispatchDiag, ArmedProbeStopsTheRunOnceAFrameGoesOver)
{
    dirty_ram_xprobe_watch_set("0x80046264");
    dirty_ram_xprobe_arm(2, 0, 5); // more than 2 crossings a frame, from frame 5 on
    s_frame_count = 3;
    for (int i = 0; i < 4; i++)
        dirty_ram_xprobe_call_note(&cpu, 0x80046264u, 0, u32(i & 1)); // warming up: no stop
    s_frame_count = 6;
    dirty_ram_xprobe_call_note(&cpu, 0x80046264u, 0, 0);
    dirty_ram_xprobe_call_note(&cpu, 0x80046264u, 0, 1);
    EXPECT_EXIT(dirty_ram_xprobe_call_note(&cpu, 0x80046264u, 0, 0), ::testing::ExitedWithCode(1),
                "xprobe: interp<->compiled boundary onset trip");
}

} // namespace
