// The runtime's entry points into the debug server (dispatch misses, watched reads, the crash
// report's and freeze dump's sections, the wide screenshot), the start-up probes read from the
// environment, and the phase sampler's counting.
#include <cstdlib>
#include <fstream>
#include <string>

#include "debug/debug_phase.h"
#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/diag/psx_crash_trace.h"
#include "host/host_shell.h"
#include "runtime/core/util/psx_switches.h"
#include "tests/debug/debug_test_util.h"
#include "tests/support/files.h"

// Two stores with different limits take these records: a ring that keeps the newest 65,536 by
// sequence number, and a table that counts up to 1,024 distinct physical addresses. The test fills
// both, to show that a full table stops counting new addresses while the ring goes on.
TEST(DebugTrace, UnknownDispatchRingAndCounts)
{
    debug_trace_rings_reset(); // earlier tests of the binary dispatched to unknown code too
    const u64 base = crash_trace_unknown_seq_get();
    // The checks below use absolute sequence numbers, so they hold only if the first record here
    // gets number 0.
    ASSERT_EQ(base, 0u) << "this test sees the ring from its start";
    psx_unknown_dispatch_record(0x80020000u, 0x20000u, 1, 2, 3);
    psx_unknown_dispatch_record(0x80020000u, 0x20000u, 4, 5, 6);
    EXPECT_EQ(debug_unknown_count_of(0x20000u), 2u) << "the same address counts twice in one slot";
    // 1,023 more distinct addresses fill the table; the 1,025th distinct one goes uncounted.
    for (u32 i = 1; i <= 1023; i++)
        psx_unknown_dispatch_record(0x80100000u + 4 * i, 0x100000u + 4 * i, 0, 0, 0);
    EXPECT_EQ(debug_unknown_unique_count(), 1024u);
    psx_unknown_dispatch_record(0x80300000u, 0x300000u, 0, 0, 0);
    EXPECT_EQ(debug_unknown_unique_count(), 1024u);
    EXPECT_EQ(debug_unknown_count_of(0x300000u), 0u);
    CrashTraceUnknownRecord r;
    // Numbers start at 0, so 1 is the second record, the one made with 4 as its third argument.
    ASSERT_TRUE(crash_trace_unknown_get(&r, 1));
    EXPECT_EQ(r.ra, 4u);
    // Tops the ring up to 65,537 records, one more than it holds. Each record's ra is its own
    // sequence number, so a record read from the wrong slot would show.
    for (u64 s = crash_trace_unknown_seq_get(); s < 65537; s++)
        psx_unknown_dispatch_record(0x80400000u, 0x400000u, u32(s), 0, 0);
    EXPECT_EQ(crash_trace_unknown_seq_get(), 65537u);
    EXPECT_FALSE(crash_trace_unknown_get(&r, 0)) << "the 65,537th overwrote the first";
    ASSERT_TRUE(crash_trace_unknown_get(&r, 65536));
    EXPECT_EQ(r.seq, 65536u);
    EXPECT_EQ(r.ra, 65536u);
    // This number has not been given out yet: the readable ones are now 1 to 65536.
    EXPECT_FALSE(crash_trace_unknown_get(&r, 65537));

    // The run report's tail of them parses with Python's json.
    const ScratchDir dir;
    // The report is written to the current directory, so the test moves into the scratch directory
    // for the dump.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ASSERT_TRUE(psx_crash_trace_dump("debug_test", nullptr));
    std::filesystem::current_path(old);
    const nlohmann::json report = parse_with_python(dir / "psx_last_run_report.json");
    const nlohmann::json& tail = report["unknown_dispatch_tail"];
    // The total counts every record made, including the one overwritten; the tail lists only 50,
    // with the newest last.
    EXPECT_EQ(tail["total"], 65537);
    ASSERT_EQ(tail["entries"].size(), 50u);
    EXPECT_EQ(tail["entries"][49]["seq"], 65536);
    EXPECT_EQ(tail["entries"][49]["addr"], "0x80400000");
}

// A call is counted under its table and number together, so 0x3F in table 0xA0 and 0x3F in 0xB0
// are two keys. The sequence number counts calls and does not depend on room in the counting
// table.
TEST(DebugTrace, BiosCallRingAndCounts)
{
    debug_trace_rings_reset(); // earlier tests of the binary made BIOS calls too
    ASSERT_EQ(debug_bioscall_seq(), 0u);
    psx_bioscall_record(0xA0, 0x3F, 0xBFC00000u, 1, 2, 3, 4, 5);
    psx_bioscall_record(0xA0, 0x3F, 0xBFC00000u, 1, 2, 3, 4, 5);
    EXPECT_EQ(debug_bioscall_unique_count(), 1u) << "the same call counts in one slot";
    psx_bioscall_record(0xB0, 0x3F, 0, 0, 0, 0, 0, 0); // another table, the same number
    psx_bioscall_record(0xA0, 0x40, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(debug_bioscall_unique_count(), 3u);
    // The table holds 2,048 keys: then new ones are recorded but not counted.
    for (u32 i = 0; i < 3000; i++)
        psx_bioscall_record(0xC0, 0x100 + i, 0, 0, 0, 0, 0, 0);
    // Three keys were there already, so 2,045 of the 3,000 new ones still found a slot.
    EXPECT_EQ(debug_bioscall_unique_count(), 2048u);
    // Four calls before the loop and 3,000 in it: each was recorded, counted or not.
    EXPECT_EQ(debug_bioscall_seq(), 3004u);
}

TEST(DebugTrace, GuestRegistersAndProfile)
{
    // Without a CPU the register readers give 0 instead of following the pointer.
    debug_server_set_cpu(nullptr);
    EXPECT_EQ(debug_guest_ra(), 0u);
    CPUState cpu = {};
    // Registers 31 and 29 are the return address and the stack pointer in the MIPS calling
    // convention.
    cpu.gpr[31] = 0x80011234u;
    cpu.gpr[29] = 0x801FFF00u;
    debug_server_set_cpu(&cpu);
    EXPECT_EQ(debug_guest_ra(), 0x80011234u);
    EXPECT_EQ(debug_guest_sp(), 0x801FFF00u);
    // The state is a local of this test, so the server must not keep its address after the test
    // ends.
    debug_server_set_cpu(nullptr);
    char buf[512];
    const int n = ce_profile_json(buf, sizeof buf);
    const nlohmann::json j = nlohmann::json::parse(std::string(buf, size_t(n)));
    // This is the largest 32-bit value, here together with an empty list of frames.
    EXPECT_EQ(j["cur_frame"], 4294967295u);
    EXPECT_TRUE(j["frames"].empty());
    // The result is the number of characters written, nine and a terminator in ten bytes, and not
    // the full length that snprintf would return. Callers can therefore use it directly as the
    // length of the text.
    EXPECT_EQ(ce_profile_json(buf, 10), 9) << "cut at the size";
}

// A read is recorded only if its address lies in lo to hi, hi excluded, and the current frame is
// the watched one. When the buffer is full, further matches raise overflow and leave count alone.
TEST(DebugTrace, ReadWatchRecordsOnlyItsFrame)
{
    DebugReadWatch& w = g_debug_read_watch;
    // The test owns this buffer: it allocates the full capacity here and frees it below.
    w.records = static_cast<DebugReadRecord*>(std::calloc(k_debug_read_watch_records, sizeof(DebugReadRecord)));
    w.lo = 0x1000;
    w.hi = 0x2000;
    w.frame = 100;
    w.count = w.overflow = 0;
    // The value passed is the frame number, so the one record left proves which of the three
    // frames was kept.
    for (u64 f : { 99u, 100u, 101u }) {
        s_frame_count = f;
        debug_server_trace_ram_read_watch(0x1800, u32(f));
        debug_server_trace_ram_read_watch(0x2000, 7); // hi is excluded
    }
    ASSERT_EQ(w.count, 1u);
    EXPECT_EQ(w.records[0].value, 100u);
    EXPECT_EQ(w.records[0].kind, 4);
    s_frame_count = 100;
    // Starts at 1 because one record is already there; the loop ends with the buffer exactly full
    // and no overflow.
    for (u32 i = 1; i < k_debug_read_watch_records; i++)
        debug_server_trace_ram_read_watch(0x1800, i);
    EXPECT_EQ(w.overflow, 0u);
    debug_server_trace_ram_read_watch(0x1800, 1); // the 400,001st
    EXPECT_EQ(w.count, k_debug_read_watch_records);
    EXPECT_EQ(w.overflow, 1u);
    std::free(w.records);
    // The watch is a global, so the freed pointer must not stay in it for later tests.
    w = DebugReadWatch{ nullptr, 0, 0, 0, 0, -1 };
    s_frame_count = 0;
}

TEST(DebugTrace, FreezeSectionsAndWideShot)
{
    const ScratchDir dir;
    std::string text;
    // The writers hand their text over in pieces of n characters, together with the context they
    // were given; here that is the string to append to.
    auto put = [](void* ctx, const char* t, unsigned n) { static_cast<std::string*>(ctx)->append(t, n); };
    // These writers share one signature, so one loop covers them. With nothing recorded, each must
    // still write a complete array, or the dump around it would not parse.
    for (auto* writer : { debug_server_freeze_dump_wtrace_all_json, debug_server_freeze_dump_wtrace_json,
             debug_server_freeze_dump_sio_pc_json, debug_server_freeze_dump_thread_trace_json,
             debug_server_freeze_dump_restore_trace_json, debug_server_freeze_dump_fn_entry_json,
             debug_server_freeze_dump_dirty_block_json }) {
        text.clear();
        writer(put, &text, 100);
        EXPECT_EQ(text, "[]");
    }
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    u32 w = 0;
    // The software renderer composes wide pictures; without a wide game frame there is none.
    EXPECT_STREQ(write_wide_png("wide.png", &w, nullptr), "native-wide not engaged (extra=0; need a wide game frame)");
    // A refused screenshot must not leave a file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir / "wide.png"));
    g_debug_capture.frozen = 1;
    const u64 marks = g_debug_capture.mark_count;
    debug_server_capture_mark();
    EXPECT_EQ(g_debug_capture.mark_count, marks) << "a mark while frozen changes nothing";
    // The frozen flag is global; left set, it would make later marks do nothing.
    g_debug_capture.frozen = 0;
    std::filesystem::current_path(old);
}

namespace {

// Sets the variables (null: unset), reads the probes as debug_server_init does, and gives
// what they printed on standard output and standard error.
struct ProbeRun {
    std::string out, err;
};
ProbeRun read_probes(std::initializer_list<std::pair<const char*, const char*>> vars)
{
    // The variables are cleared before and after each run, so neither the surrounding environment
    // nor an earlier case reaches the probes. A variable that a new case sets has to be added here
    // as well.
    static const char* const k_names[] = { "PSX_DEBUG_INITIAL_PAD_TYPE", "PSX_ND_INTRO_PROBE", "PSX_PC_PROBE",
        "PSX_CYC_WATCH", "PSX_CYC_WATCH_N", "PSX_FN_FILTER", "PSX_WTRACE_BOOT_RANGES", "PSX_RECORD_FRAME",
        "PSX_READ_WATCH" };
    for (const char* n : k_names)
        unsetenv(n);
    for (const auto& v : vars)
        setenv(v.first, v.second, 1);
    // The reset stands between setting the environment and reading it, and is repeated after the
    // variables are removed, so no setting passes from one run to the next.
    psx_switches_reset_for_tests();
    // The probe state is global too. A refused or missing variable need not write to it, so
    // without this the result of the previous case could be taken for the current one.
    g_debug_input_override = DebugInputOverride{};
    g_debug_pc_probes = DebugPcProbes{ {}, 0, 0, 32 };
    g_debug_cyc_watch = DebugCycleWatch{};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    debug_probes_from_env();
    // Runs after the probes, in the order the server uses; the last check of the ring storage
    // depends on this call.
    debug_rings_setup();
    ProbeRun r;
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    for (const char* n : k_names)
        unsetenv(n);
    psx_switches_reset_for_tests();
    return r;
}

} // namespace

TEST(DebugProbes, PadTypes)
{
    // Out of range, negative, and a valid digit with text behind it: the whole value must be
    // right, not just its start.
    for (const char* bad : { "3", "-1", "1x" }) {
        const ProbeRun r = read_probes({ { "PSX_DEBUG_INITIAL_PAD_TYPE", bad } });
        EXPECT_EQ(r.err, std::string("corvane: invalid PSX_DEBUG_INITIAL_PAD_TYPE='") + bad +
                             "' (expected 0, 1, or 2)\n");
        EXPECT_EQ(g_debug_input_override.pad_forced, 0);
    }
    const ProbeRun r = read_probes({ { "PSX_DEBUG_INITIAL_PAD_TYPE", "2" } });
    EXPECT_NE(r.out.find("corvane: debug cold-boot pad type=2\n"), std::string::npos);
    EXPECT_EQ(g_debug_input_override.pad_type, 2);
    // Pad button bits are 0 while pressed, so 0xFFFF means that no button is held; 0x80 is the
    // centre of a stick axis.
    EXPECT_EQ(g_debug_input_override.buttons, 0xFFFF);
    EXPECT_EQ(g_debug_input_override.axes[3], 0x80);
}

TEST(DebugProbes, PcProbeLists)
{
    // n is the size of the one table that both variables fill: intro 2 alone gives 8, and intro 4
    // with two listed addresses gives 10. The list may be split by commas, spaces, tabs or line
    // feeds. With intro 0 and no list nothing is armed.
    struct {
        const char* intro;
        const char* list;
        int n;
    } const cases[] = {
        { "0", nullptr, 0 }, { "0", "0x80010000", 1 }, { "4", "0x80044580,0x80010000", 10 },
        { "1", "0x80010000 0x80010004\t0x80010008\n0x8001000C,0,junk", 13 },
        { "3", "1 2 3 4 5 6 7 8 9 10", 16 }, // the table stops at 16
        { "2", nullptr, 8 }, { "5", nullptr, 8 }, { "9", nullptr, 9 },
    };
    for (const auto& c : cases) {
        const ProbeRun r = c.list ? read_probes({ { "PSX_ND_INTRO_PROBE", c.intro }, { "PSX_PC_PROBE", c.list } })
                                  : read_probes({ { "PSX_ND_INTRO_PROBE", c.intro } });
        EXPECT_EQ(g_debug_pc_probes.n, c.n) << c.intro << " " << (c.list ? c.list : "");
        EXPECT_EQ(g_debug_pc_probes.armed, c.n > 0);
        if (c.n) {
            EXPECT_NE(r.out.find("corvane: pc_probe armed (" + std::to_string(c.n) + " pcs)"), std::string::npos);
        }
    }
    read_probes({ { "PSX_ND_INTRO_PROBE", "4" }, { "PSX_PC_PROBE", "0x80044580,0x80010000" } });
    // Listed addresses go behind those of the intro setting, so the last of the ten is the list's
    // second, stored as the physical address.
    EXPECT_EQ(g_debug_pc_probes.probe[9].pc, 0x10000u);
    EXPECT_EQ(g_debug_pc_probes.sample_max, 48);
}

TEST(DebugProbes, CycleWatchFilterAndBootRanges)
{
    // The hit count is kept within 1 to 1024: 0 becomes 1 and 5000 becomes 1024. Left unset, it is
    // 16.
    struct {
        const char* n;
        int max_hits;
    } const watch[] = { { "0", 1 }, { "5000", 1024 }, { "7", 7 }, { nullptr, 16 } };
    for (const auto& c : watch) {
        const ProbeRun r = c.n ? read_probes({ { "PSX_CYC_WATCH", "0x80010000-0x80010100" }, { "PSX_CYC_WATCH_N", c.n } })
                               : read_probes({ { "PSX_CYC_WATCH", "0x80010000" } });
        EXPECT_EQ(g_debug_cyc_watch.max_hits, c.max_hits);
        EXPECT_EQ(g_debug_cyc_watch.armed, 1);
        // The rows with a count also give a range, whose end is stored as a physical address; the
        // single address of the last row leaves the end at 0.
        EXPECT_EQ(g_debug_cyc_watch.end_phys, c.n ? 0x10100u : 0u);
        EXPECT_NE(r.out.find("corvane: cyc_watch armed from boot pc=0x80010000"), std::string::npos);
    }
    // The two bounds may be split by a colon, comma or semicolon with blanks around it, and need
    // no 0x. A reversed range, a single address or a letter between the bounds leaves the filter
    // off.
    struct {
        const char* text;
        int active;
    } const filters[] = { { "0x80010000:0x80020000", 1 }, { "0x80010000 ,\t0x80020000", 1 }, { "1;2", 1 },
        { "0x80020000-0x80010000", 0 }, { "0x80010000", 0 }, { "5 x 6", 0 } };
    for (const auto& f : filters) {
        read_probes({ { "PSX_FN_FILTER", f.text } });
        EXPECT_EQ(g_debug_trace_defaults.fn_trace_active, f.active) << f.text;
    }
    read_probes({ { "PSX_WTRACE_BOOT_RANGES", "1000-2000, 3000-4000" } });
    // One range is there by default, as the refused lists below show, and the two given here make
    // three.
    EXPECT_EQ(g_debug_trace_defaults.wtrace_boot_range_count, 3);
    EXPECT_EQ(g_debug_trace_defaults.wtrace_trans_range_count, 3);
    EXPECT_EQ(g_debug_trace_defaults.wtrace_range_count, 22);
    // Bounds are hexadecimal without a prefix, so f-10 is the valid range 15 to 16 and that list
    // fails only for having nine ranges. The number in the message counts from 1: a comma at the
    // end of two good ranges opens an empty range 3.
    struct {
        const char* text;
        const char* error;
    } const refused[] = { { "1000-2000, 3000-4000,", "range 3: expected hex lo-hi" },
        { "2000-1000", "range 1: hi must exceed lo (physical)" }, { "1000-1000", "range 1: hi must exceed lo (physical)" }, { "1000 2000", "range 1: expected hex lo-hi" },
        { "1-2,3-4,5-6,7-8,9-a,b-c,d-e,f-10,11-12", "more than 8 ranges" },
        { "80002000-00001000", "range 1: hi must exceed lo (physical)" } };
    for (const auto& c : refused) {
        const ProbeRun r = read_probes({ { "PSX_WTRACE_BOOT_RANGES", c.text } });
        EXPECT_EQ(r.out, std::string("corvane: PSX_WTRACE_BOOT_RANGES refused (") + c.error +
                             "); no extra write-ring ranges armed\n") << c.text;
        // A list is taken whole or not at all: the first case has two good ranges before the bad
        // one, and only the default remains.
        EXPECT_EQ(g_debug_trace_defaults.wtrace_boot_range_count, 1);
    }
    // The runs above have set up the rings, so each id must have storage by now.
    for (int id = 0; id < DBG_RING_COUNT; id++)
        EXPECT_NE(debug_ring(DebugRingId(id))->data, nullptr);
}

namespace {

// The sampler reads these through the pointers of the fixture, so a test sets them and the next
// sample sees the new values.
int s_phase;
u8 s_exc;
u32 s_fn;
u8 s_path;
u32 native_fn(void) { return s_fn; }

// The sources in use are saved when the fixture is constructed, which comes before SetUp replaces
// them, and are put back after the test.
struct PhaseSampler : ::testing::Test {
    PhaseSources saved = phase_sampler_sources();
    void SetUp() override { phase_sampler_set_sources(PhaseSources{ &s_phase, &s_exc, &s_fn, native_fn, &s_path }); }
    void TearDown() override { phase_sampler_set_sources(saved); }
};

} // namespace

// Sources left unset read as 0: a sample counts in the total and nowhere else.
TEST_F(PhaseSampler, UnsetSourcesReadAsZero)
{
    // Sample times are in milliseconds, and a bucket is picked by the second modulo 64: second
    // 1,000,001 falls into bucket 1, since 64 * 15,625 is 1,000,000.
    const u64 t0 = 1000001u * 1000;
    phase_sampler_set_sources({});
    phase_sampler_sample(t0);
    // Only the path source is set now, and it reads 0, so this second sample too adds to the total
    // alone.
    phase_sampler_set_sources(PhaseSources{ nullptr, nullptr, nullptr, nullptr, &s_path });
    s_path = 0;
    phase_sampler_sample(t0 + 1);
    PhaseBucket b;
    phase_sampler_bucket(u32((t0 / 1000) % 64), &b);
    EXPECT_EQ(b.total, 2u);
    EXPECT_EQ(b.interp + b.native + b.stat + b.gpu + b.exc, 0u);
}

TEST_F(PhaseSampler, BucketsPhasesAndHotTables)
{
    const u64 t0 = 1000000u * 1000; // a second far from any the other tests touch
    // The totals run on across tests, so only the difference between two readings can be checked.
    PhaseTotals before, after;
    phase_sampler_totals(&before);
    s_phase = 1;
    // The exception flag is counted beside the phase, not instead of it: this one sample raises
    // both interp and exc.
    s_exc = 1;
    phase_sampler_sample(t0);
    s_phase = 5; // counted in the total only
    s_exc = 0;
    phase_sampler_sample(t0 + 10);
    PhaseBucket b;
    phase_sampler_bucket(u32((t0 / 1000) % 64), &b);
    EXPECT_EQ(b.sec, t0 / 1000);
    EXPECT_EQ(b.total, 2u);
    EXPECT_EQ(b.interp, 1u);
    EXPECT_EQ(b.exc, 1u);
    phase_sampler_totals(&after);
    EXPECT_EQ(after.samples - before.samples, 2u);
    EXPECT_EQ(after.interp - before.interp, 1u);
    // 64 seconds on, the bucket is the new second's and starts from 0.
    s_phase = 4;
    // 64,000 ms later is second 1,000,064, which is bucket 0 again. The stored second tells the
    // reader which of the two the counts belong to.
    phase_sampler_sample(t0 + 64000);
    phase_sampler_bucket(u32((t0 / 1000) % 64), &b);
    EXPECT_EQ(b.sec, t0 / 1000 + 64);
    EXPECT_EQ(b.total, 1u);
    EXPECT_EQ(b.interp, 0u);
    EXPECT_EQ(b.gpu, 1u);

    // Seventeen addresses whose probe slots are the same 16: the 17th is dropped.
    u32 addr[k_phot_slots] = {};
    u64 cnt[k_phot_slots] = {}, drops = 0;
    const u32 step = 4096u * 4; // (a >> 2) * 2481 mod 4096 is the same for each
    for (u32 i = 0; i < 17; i++)
        phot_add_to(addr, cnt, &drops, 0x80010000u + i * step);
    EXPECT_EQ(drops, 1u);
    // An address that already has a slot is still counted when the slots it may use are full; only
    // a new one is dropped.
    phot_add_to(addr, cnt, &drops, 0x80010000u);
    // The table starts zeroed, so address 0 could not be told from an unused slot.
    phot_add_to(addr, cnt, &drops, 0);
    u64 total = 0;
    for (u32 i = 0; i < k_phot_slots; i++)
        total += cnt[i];
    EXPECT_EQ(total, 17u) << "16 first samples and one repeat; address 0 is not counted";

    s_phase = 0; // outside the interpreter: the cycle account says a translation runs
    s_path = 1;
    s_fn = 0x80012340u;
    // Still second 1,000,064, so the sample joins the GPU one in bucket 0.
    phase_sampler_sample(t0 + 64001);
    phase_sampler_bucket(u32((t0 / 1000) % 64), &b);
    EXPECT_EQ(b.stat, 1u);
    s_path = 0;
    const u32* hot_addr;
    const u64* hot_cnt;
    u64 hot_drops;
    phase_sampler_hot(1, &hot_addr, &hot_cnt, &hot_drops);
    // The address's first slot by the same formula as above: 0x80012340 gives slot 2000 of 4096.
    // Finding it there shows that the sample also reached the hot table.
    const u32 h = ((0x80012340u >> 2) * 2481u) % k_phot_slots;
    EXPECT_EQ(hot_addr[h], 0x80012340u);
    u8 sample[16];
    // Support is reported as 0, and asking for a sample agrees by returning 0 as well.
    EXPECT_EQ(host_sampler_get(0, sample), 0);
    EXPECT_EQ(host_sampler_supported(), 0);
}
