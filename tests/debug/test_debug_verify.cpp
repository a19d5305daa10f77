// The freeze diagnosis and verification families on a reset machine: the freeze snapshot
// read by Python's json, the history rings' walks (counts clamped, the filter over the
// visited records only, every ring full of maximal values staying inside its buffer), the
// lockstep reports, the parity trace's folding, the device trace's filters, the fingerprint
// ring after it wrapped and the one-frame read capture.
#include <cstring>
#include <fstream>
#include <string>

#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/dma/psx_dma_diag.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/snapshot/savestate.h"
#include "tests/debug/debug_test_util.h"

namespace {

using nlohmann::json;

// Sends debug-server commands as small JSON requests, after planting known data in the global
// rings and counters that the commands read, and compares the replies. Requests go through cmd()
// with id 5, or through run_line where the raw reply text matters. The planted state is global, so
// tests put rings, windows and switches back by hand when they are done with them. The frame
// counter is handled by SetUp and TearDown, which leaves each test free to set s_frame_count to
// stage a moment in time.
class DebugVerify : public DebugScratchMachine {
protected:
    void SetUp() override
    {
        DebugScratchMachine::SetUp();
        // Taken after the base set-up, so the kept value is the one the freshly prepared machine
        // starts with.
        saved_frame_ = s_frame_count;
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT leaves a test body early, so the counter is restored
        // on that path too.
        s_frame_count = saved_frame_;
        DebugScratchMachine::TearDown();
    }
    static json cmd(const std::string& name, json keys = json::object()) { return run_command(name, keys, 5); }
    u64 saved_frame_ = 0;
};

// Gives the last parity record words that differ from those of the run before it.
u32 read_zero(CPUState*, u32) { return 0; }
// Makes each recorded word a function of its address alone: 0x104 gives 0x30C. Repeated records
// therefore carry equal words, which the folding check needs.
u32 read_thrice(CPUState*, u32 addr) { return addr * 3; }

TEST_F(DebugVerify, FreezeCheckCarriesItsKeysForPython)
{
    const std::string text = run_line(R"({"cmd":"freeze_check","id":5,"window":0})");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before Python opens it.
    std::ofstream("freeze.json") << text;
    const json j = parse_with_python("freeze.json");
    // An exact key count of 66, so a key added to the reply or dropped from it fails here.
    EXPECT_EQ(j.size(), 2u + 63u + 1u) << "id, ok, the 63 values and hist";
    // The requested window is clamped to 1..65536: 0 becomes 1 and 100000 becomes 65536. Leaving
    // the key out gives 256.
    EXPECT_EQ(j["window"], 1);
    EXPECT_EQ(j["hist"], json::array());
    EXPECT_EQ(j["paused"], 0);
    EXPECT_EQ(j["fn_entry_total"], 0);
    EXPECT_TRUE(j["sio_stat"].is_string());
    EXPECT_EQ(j["frame_count"], s_frame_count);
    EXPECT_EQ(cmd("freeze_check", { { "window", 100000 } })["window"], 65536);
    EXPECT_EQ(cmd("freeze_check")["window"], 256);

    // Rows run in order and share the stored freeze frame. A stored frame counts as frozen once
    // the current frame has reached it: 100 at frame 150 is frozen, 200 at frame 150 is not. Frame
    // 0 stores 0 and is not frozen. The last row sends -1, which keeps the 200 stored by the row
    // before, and at frame 250 that one is frozen.
    struct {
        int frame;
        u64 now;
        int stored, frozen;
    } const captures[] = { { 0, 150, 0, 0 }, { 100, 150, 100, 1 }, { 200, 150, 200, 0 }, { -1, 250, 200, 1 } };
    for (const auto& c : captures) {
        s_frame_count = c.now;
        const json r = cmd("capture_freeze", { { "frame", c.frame } });
        EXPECT_EQ(r["freeze_frame"], c.stored) << c.frame;
        EXPECT_EQ(r["frozen"], c.frozen) << c.frame;
        EXPECT_EQ(r["cur_frame"], c.now);
    }
}

TEST_F(DebugVerify, RingWalksClampAndFilterTheVisitedRecords)
{
    PsxIrqCtxRecord* ring = g_irqctx_ring;
    // The checks below count from an empty history, so a non-zero counter would make each expected
    // number wrong.
    ASSERT_EQ(g_irqctx_seq, 0u) << "the reset machine delivered nothing";
    EXPECT_EQ(cmd("irqctx_ring"), json({ { "id", 5 }, { "ok", true }, { "total", 0 }, { "entries", json::array() }, { "emitted", 0 } }));
    // 5,000 deliveries, one a frame: the ring holds the last 4,096.
    for (u64 s = 0; s < 5000; s++)
        ring[s % PSX_IRQCTX_RING] = PsxIrqCtxRecord{ .seq = s, .frame = u32(s) };
    PsxIrqCtxRecord* const keep = ring;
    // The count is clamped to 1..4096 and picks the newest records, then the frame filter runs
    // over those alone. Count 10 visits 4990 to 4999: frame 4000 is still in the ring but not
    // visited, so nothing comes out; frame_lo 4995 leaves five, and frame_hi 4992 leaves 4990,
    // 4991 and 4992.
    struct {
        int count, frame_lo, frame_hi, emitted;
        u64 first;
    } const cases[] = { { 0, -1, -1, 1, 4999 }, { -5, -1, -1, 1, 4999 }, { 1, -1, -1, 1, 4999 },
        { 100000, -1, -1, 4096, 904 }, { 10, 4000, 4000, 0, 0 }, { 10, 4995, -1, 5, 4995 }, { 10, -1, 4992, 3, 4990 } };
    // The counter is the number of the next record, so 5000 makes 4999 the newest.
    g_irqctx_seq = 5000;
    EXPECT_EQ(cmd("irqctx_ring")["emitted"], 128) << "the default count";
    for (const auto& c : cases) {
        json keys = { { "count", c.count } };
        // A negative bound in the table means the key is left out of the request, which tests the
        // open-ended filter.
        if (c.frame_lo >= 0)
            keys["frame_lo"] = c.frame_lo;
        if (c.frame_hi >= 0)
            keys["frame_hi"] = c.frame_hi;
        const json j = cmd("irqctx_ring", keys);
        EXPECT_EQ(j["total"], 5000);
        EXPECT_EQ(j["emitted"], c.emitted) << keys.dump();
        ASSERT_EQ(j["entries"].size(), size_t(c.emitted)) << keys.dump();
        // The first entry can be looked at only when something was emitted.
        if (c.emitted)
            EXPECT_EQ(j["entries"][0]["seq"], c.first) << keys.dump();
    }
    g_irqctx_seq = 0;
    // Clears the made-up deliveries along with their counter, so no later walk can meet them.
    std::memset(keep, 0, sizeof(PsxIrqCtxRecord) * PSX_IRQCTX_RING);

    const u64 saved_tail = g_disp_tail_seq;
    // Only the counter is moved and no records are written. The expected sequence numbers follow
    // from it: a count of 5 starts at 1000 - 5 = 995 and ends at 999.
    g_disp_tail_seq = 1000;
    const json disp = cmd("disp_ring", { { "count", 5 } });
    EXPECT_EQ(cmd("disp_ring")["entries"].size(), 64u) << "the default count";
    EXPECT_EQ(cmd("disp_ring", { { "count", 1000 } })["entries"].size(), 128u) << "the ring's capacity";
    g_disp_tail_seq = saved_tail;
    const u64 saved_sp = g_spdom_seq;
    g_spdom_seq = 1000;
    EXPECT_EQ(cmd("sp_ring")["entries"].size(), 64u);
    EXPECT_EQ(cmd("sp_ring", { { "count", 1000 } })["entries"].size(), 512u);
    g_spdom_seq = saved_sp;
    // Checked after both counters are restored, since a failing ASSERT returns at once and would
    // skip the restoring lines.
    ASSERT_EQ(disp["entries"].size(), 5u);
    EXPECT_EQ(disp["entries"][0]["seq"], 995);
    EXPECT_EQ(disp["entries"][4]["seq"], 999);

    u64 before = 0;
    // The note total may not start at 0, so the stores are counted as a difference.
    memory_get_d44_notes(&before);
    // Eight more stores than the 32 notes the reply holds, so the first eight drop out. The last
    // value stored is 39, or 0x27.
    for (u32 i = 0; i < 40; i++)
        psx_write_word(0x80079D44u, i);
    u64 after = 0;
    memory_get_d44_notes(&after);
    const json d44 = cmd("d44_ring");
    EXPECT_EQ(d44["total"], after);
    ASSERT_EQ(after - before, 40u) << "each word store to the watched word is noted";
    ASSERT_EQ(d44["entries"].size(), 32u);
    EXPECT_EQ(d44["entries"][0]["seq"], after - 32);
    EXPECT_EQ(d44["entries"][31]["new"], "0x00000027");
}

TEST_F(DebugVerify, FullRingsOfMaximalValuesStayInsideTheirBuffers)
{
    PsxIrqCtxRecord* irq = g_irqctx_ring;
    std::memset(irq, 0xFF, sizeof(PsxIrqCtxRecord) * PSX_IRQCTX_RING);
    // The largest value of a signed 64-bit integer, 19 digits long, so the printed totals are long
    // as well as the records.
    g_irqctx_seq = ~0ull >> 1;
    std::memset(g_spdom_ring, 0xFF, sizeof(FntraceSpdom) * FNTRACE_SPDOM);
    std::memset(g_disp_tail, 0xFF, sizeof(FntraceDispatch) * FNTRACE_TAIL);
    const u64 spdom = g_spdom_seq, tail = g_disp_tail_seq;
    g_spdom_seq = g_disp_tail_seq = ~0ull >> 1;
    DmaGpuHoldTotals h{};
    const DmaGpuHoldRecord* holds = nullptr;
    dma_debug_get_gpu_hold(&h, &holds);
    // The ring is overwritten through this pointer next, so a null one has to stop the test here.
    ASSERT_NE(holds, nullptr);
    // The accessor hands out a read-only view; the cast lets the test fill the live ring in place.
    std::memset(const_cast<DmaGpuHoldRecord*>(holds), 0xFF, sizeof(DmaGpuHoldRecord) * DMA_HOLD_ENTRIES);
    // Each reply parses whole; a maximal object may be longer than its share, so fewer
    // objects than visited come out, never a text past the buffer (ASan watches).
    for (const char* name : { "irqctx_ring", "sp_ring", "disp_ring", "dma_hold_ring", "d44_ring" })
        for (int count : { 0, 1, 7, 100000 }) {
            const json j = cmd(name, { { "count", count } });
            EXPECT_EQ(j["ok"], true) << name << " " << count;
            // The upper bound uses the same clamp as the walks: 0 counts as 1 and 100000 as 4096.
            // The d44 reply is left out of this bound.
            if (std::string(name) != "d44_ring")
                EXPECT_LE(j["entries"].size(), size_t(count < 1 ? 1 : count > 4096 ? 4096 : count)) << name << " " << count;
            // A ring with a total of 0 has no history to list, so the lower bound applies to the
            // others. It catches a walk that gives up too early when objects are long.
            if (count == 100000 && j["total"] != 0)
                EXPECT_GE(j["entries"].size(), 20u) << name;
            if (j.contains("emitted"))
                EXPECT_EQ(j["emitted"], j["entries"].size());
        }
    const json irqj = cmd("irqctx_ring", { { "count", 4096 } });
    EXPECT_LT(irqj["entries"].size(), 4096u) << "maximal objects are longer than their share: the walk stops early";
    // A field of 0xFF bytes must come back as 18446744073709551615, so the value has to be printed
    // as unsigned 64-bit.
    EXPECT_EQ(irqj["entries"][0]["exit_cycle"], ~0ull);
    // Zeroes the planted bytes before the counters return, so the restored counters do not point
    // at made-up records.
    std::memset(irq, 0, sizeof(PsxIrqCtxRecord) * PSX_IRQCTX_RING);
    std::memset(g_spdom_ring, 0, sizeof(FntraceSpdom) * FNTRACE_SPDOM);
    std::memset(g_disp_tail, 0, sizeof(FntraceDispatch) * FNTRACE_TAIL);
    std::memset(const_cast<DmaGpuHoldRecord*>(holds), 0, sizeof(DmaGpuHoldRecord) * DMA_HOLD_ENTRIES);
    g_irqctx_seq = 0;
    g_spdom_seq = spdom;
    g_disp_tail_seq = tail;
    const json src = cmd("irq_exc_stats")["src"];
    ASSERT_EQ(src.size(), 12u);
    EXPECT_TRUE(src.contains("lightpen"));
    EXPECT_TRUE(src["sw"].contains("cyc"));
}

TEST_F(DebugVerify, LockstepReportsAndTraceRings)
{
    const json ls = cmd("lockstep", { { "lo", 10 }, { "hi", 20 }, { "record_only", 1 } });
    EXPECT_EQ(ls["lockstep"]["window"], json({ 10, 20 }));
    EXPECT_EQ(cmd("lockstep", { { "lo", 30 } })["lockstep"]["window"], json({ 10, 20 })) << "lo alone changes nothing";
    const json lf = cmd("lockstep_func", { { "lo", 3 }, { "hi", 4 } });
    EXPECT_EQ(lf["lockstep_func"]["window"], json({ 3, 4 }));
    EXPECT_TRUE(lf["lockstep_func"].contains("skipped_conflict"));
    // Sets both windows to 0..0 and record_only to 0, so the ranges chosen above do not stay in
    // force.
    cmd("lockstep", { { "lo", 0 }, { "hi", 0 }, { "record_only", 0 } });
    cmd("lockstep_func", { { "lo", 0 }, { "hi", 0 } });

    // The reset comes with the arming, so the total starts at 0 and the count of 11 below is
    // exact.
    json ctl = cmd("parity_ctl", { { "reset", 1 }, { "arm", 1 } });
    EXPECT_EQ(ctl["armed"], 1);
    EXPECT_EQ(ctl["total"], 0);
    const u32 watched[6] = { 0x100, 0x104, 0x108, 0x10C, 0x110, 0x114 };
    parity_trace_config(0, 0, 0, 0, watched, 6);
    // Ten records with the same kind and words but a different pc each. The pc does not split a
    // run, so with transitions on they fold into one entry with reps 10, and its pc is 0x80010000
    // + 4 * 9 = 0x80010024.
    for (int i = 0; i < 10; i++)
        parity_trace_record(0, 0x80010000u + 4 * u32(i), 0, 0, 0, read_thrice, &cpu);
    parity_trace_record(1, 0x80020000u, 0, 0, 0, read_zero, &cpu);
    // Drops the watch list before the dump. The entries still show six words, so these come from
    // the records and not from the current list.
    parity_trace_config(0, 0, 0, 0, nullptr, 0);
    const json folded = cmd("parity_dump", { { "transitions", 1 } });
    EXPECT_EQ(folded["armed"], 1);
    EXPECT_EQ(folded["frozen"], 0);
    EXPECT_EQ(folded["entries"][0]["w"], json({ "0x00000300", "0x0000030C", "0x00000318", "0x00000324", "0x00000330", "0x0000033C" }));
    EXPECT_EQ(folded["count"], 11);
    EXPECT_EQ(folded["emitted"], 2);
    EXPECT_EQ(folded["entries"][0]["reps"], 10);
    EXPECT_EQ(folded["entries"][0]["pc"], "0x80010024") << "the run's last record";
    EXPECT_EQ(folded["entries"][1]["kind"], "changethread");
    EXPECT_EQ(folded["entries"][1]["w"].size(), 6u);
    const json plain = cmd("parity_dump", { { "count", 0 } });
    EXPECT_EQ(plain["count"], 1) << "count 0 copies one record";
    EXPECT_EQ(plain["entries"][0]["reps"], 1);
    // A count above what is held gives all 11 records, unfolded because transitions is not set.
    EXPECT_EQ(cmd("parity_dump", { { "count", 500000 } })["emitted"], 11);
    ctl = cmd("parity_ctl", { { "reset", 1 }, { "arm", 0 } });
    EXPECT_EQ(ctl["armed"], 0);
    EXPECT_EQ(ctl["total"], 0);

    cmd("devtrace_ctl", { { "reset", 1 }, { "arm", 1 } });
    // Sources run 0, 1, 2, 0, 1, 2 with details 100 to 105, so the filter on source 2 finds 102
    // and 105. The count of 6 covers the notes before filtering.
    for (u32 i = 0; i < 6; i++)
        device_trace_note(i % 3, 100 + i);
    EXPECT_EQ(cmd("devtrace_ctl", { { "arm", 7 } })["armed"], 1) << "arm other than 0 or 1 is ignored";
    cmd("devtrace_ctl", { { "arm", 0 } });
    json dev = cmd("devtrace_dump", { { "src", 2 } });
    EXPECT_EQ(dev["count"], 6);
    EXPECT_EQ(dev["emitted"], 2);
    EXPECT_EQ(dev["events"][0]["src"], "cdrom");
    EXPECT_EQ(dev["events"][1]["detail"], 105);
    // The cycle is read from a reply because it cannot be known beforehand. The range is half
    // open, so equal bounds select nothing.
    const u64 cycle = dev["events"][0]["cycle"];
    dev = cmd("devtrace_dump", { { "cyc_lo", std::to_string(cycle) }, { "cyc_hi", std::to_string(cycle) } });
    EXPECT_EQ(dev["emitted"], 0) << "cyc_hi is excluded";
    dev = cmd("devtrace_dump", { { "cyc_lo", std::to_string(cycle) } });
    EXPECT_EQ(dev["emitted"], 6) << "cyc_lo is included (the notes share one cycle)";
    cmd("devtrace_ctl", { { "reset", 1 } });

    const json none = cmd("xprobe_watch", { { "targets", "" } });
    EXPECT_EQ(none["count"], 0);
    EXPECT_TRUE(none.contains("note"));
    // Comma, space and semicolon all separate targets, and neither "junk" nor the 5 becomes one.
    // The segment bits are removed: 0x80010000 and 0xA0020000 turn into 0x00010000 and 0x00020000.
    const json two = cmd("xprobe_watch", { { "targets", "0x80010000, 0xA0020000;junk 5" } });
    EXPECT_EQ(two["watching"], json({ "0x00010000", "0x00020000" }));
    EXPECT_FALSE(two.contains("note"));
    cmd("xprobe_watch", { { "targets", "" } });
    EXPECT_TRUE(cmd("xprobe")["xprobe"].contains("tripped"));
}

TEST_F(DebugVerify, FingerprintsAfterTheRingWrappedAndOneFrameOfReads)
{
    // The frame storage must exist before frames are recorded, and earlier fingerprints are
    // dropped so that the total is exactly 40,000.
    ASSERT_TRUE(debug_frames_alloc());
    debug_frames_reset_fingerprints();
    s_frame_count = 0;
    // Runs past the ring's 32,768 entries on purpose, so 7,232 of them are overwritten and the
    // dump has to find its start in the middle of the ring.
    for (int i = 0; i < 40000; i++) {
        debug_server_record_frame();
        s_frame_count++;
    }
    json j = cmd("frame_fingerprint", { { "count", 2 } });
    EXPECT_EQ(j["total"], 40000);
    EXPECT_EQ(j["available"], 32768);
    ASSERT_EQ(j["entries"].size(), 2u);
    EXPECT_EQ(j["entries"][0]["frame"], 7233) << "the oldest surviving entry comes first";
    EXPECT_EQ(j["entries"][0]["wr"], "0x14650fb0739d0383");
    EXPECT_EQ(j["entries"][1]["frame"], 7234);
    // A count of 0 is raised to 1, and frame_lo moves the start close to the newest entry.
    j = cmd("frame_fingerprint", { { "frame_lo", 39999 }, { "count", 0 } });
    ASSERT_EQ(j["entries"].size(), 1u);
    EXPECT_EQ(j["entries"][0]["frame"], 39999);
    EXPECT_EQ(cmd("frame_fingerprint", { { "reset_on_load", 1 } }), json({ { "id", 5 }, { "ok", true }, { "armed", 1 } }));
    // The load notice is given directly, with no savestate read, and the armed reset shows as a
    // total of 0.
    debug_server_note_savestate_loaded();
    EXPECT_EQ(cmd("frame_fingerprint")["total"], 0);

    DebugReadWatch& w = g_debug_read_watch;
    std::vector<DebugReadRecord> records(k_debug_read_watch_records);
    // The global watch now points into a local vector, so it must be cleared before the vector
    // goes out of scope.
    w.records = records.data();
    w.lo = 0x1000;
    w.hi = 0x2000;
    s_frame_count = 500;
    j = cmd("record_frame", { { "frame", 501 } });
    EXPECT_EQ(j["armed_frame"], 501);
    EXPECT_EQ(j["cur_frame"], 500);
    // Each frame makes one read inside 0x1000..0x2000 and one outside. Only the inside read of the
    // armed frame 501 is kept, with value 501, or 0x1F5.
    for (u64 f = 500; f < 503; f++) {
        s_frame_count = f;
        debug_server_trace_ram_read_watch(0x1004, u32(f));
        debug_server_trace_ram_read_watch(0x3000, 1);
    }
    j = cmd("record_frame_dump");
    EXPECT_EQ(j["total"], 1);
    ASSERT_EQ(j["entries"].size(), 1u);
    // The cycle is compared with itself because it cannot be predicted; the other values and the
    // exact set of keys are still checked.
    EXPECT_EQ(j["entries"][0], json({ { "i", 0 }, { "kind", "ramr" }, { "addr", "0x00001004" }, { "val", "0x000001F5" },
                                   { "pc", "0x00000000" }, { "ra", "0x00000000" }, { "cyc", j["entries"][0]["cyc"] } }));
    EXPECT_EQ(cmd("record_frame_dump", { { "kind", 3 } })["entries"], json::array());
    EXPECT_EQ(cmd("record_reads_dump")["entries"], json::array()) << "only I/O reads are listed there";
    // Any negative frame is expected to be stored as -1.
    EXPECT_EQ(cmd("record_frame", { { "frame", -9 } })["armed_frame"], -1);
    // Detaches the records before the vector is destroyed, since a later read would otherwise
    // write through a dangling pointer.
    w = DebugReadWatch{ nullptr, 0, 0, 0, 0, -1 };
}

} // namespace
