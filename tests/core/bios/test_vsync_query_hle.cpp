// The vsync-query HLE against the interpreter running the same guest routine: a handled
// query leaves registers, memory and the guest clock as the interpreted routine does, also
// when an interrupt falls due inside it; the declines and their counts; the event horizon
// while a disc read runs (its window, its switch, the extra sites and theirs); the site
// lists; the statistics read by Python's json.
#include <set>
#include <string>

#include "host/host_video_timing.h"
#include "runtime/core/bios/psx_vsync_query_hle.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/media/cdrom/cdrom_internal.h"
#include "runtime/dispatch/precise_slice.h"
#include "tests/dispatch/interp/interp_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

using namespace mips;

namespace {

constexpr u32 F = 0x80100000u; // the routine
constexpr u32 GPUSTAT_PTR = 0x80090010u, TIMER1_PTR = 0x80090014u, CACHE = 0x80090018u, COUNTER = 0x8009001Cu;
constexpr u32 RET = 0x80100800u, SP = 0x801FF000u;
constexpr u32 v1 = 3, s1 = 17;

class VsyncQueryHle : public InterpTest {
protected:
    void SetUp() override
    {
        InterpTest::SetUp();
        psx_vsync_query_hle_reset_for_tests();
        lay_out();
    }
    void TearDown() override
    {
        psx_vsync_query_hle_reset_for_tests();
        InterpTest::TearDown();
    }

    // The wait-for-vsync routine's query path as the HLE expects it (its wait path, taken
    // for a0 >= 0, is a return of 0 here), its variables and a caller's registers.
    void lay_out()
    {
        place({lui(v0, 0x8009), lw(v0, 0x10, v0), lui(v1, 0x8009), lw(v1, 0x14, v1),        // F
               addiu(sp, sp, -32), sw(ra, 24, sp), sw(s1, 20, sp), sw(s0, 16, sp),           // F+16
               lw(s0, 0, v0), lw(v0, 0, v1), lui(v1, 0x8009), lw(v1, 0x18, v1),              // F+32
               nop(), subu(v0, v0, v1), i_type(O_REGIMM, a0, RT_BGEZ, 67), andi_(s1, v0, 0xFFFF), // F+48
               lui(v0, 0x8009), lw(v0, 0x1C, v0), j(F + 304), nop()},                        // F+64
              F);
        place({lw(ra, 24, sp), lw(s1, 20, sp), lw(s0, 16, sp), jr(ra), addiu(sp, sp, 32)}, F + 304);
        place({lw(ra, 24, sp), lw(s1, 20, sp), lw(s0, 16, sp), jr(ra), addiu(sp, sp, 32)}, F + 328); // wait path
        psx_write_word(GPUSTAT_PTR, 0x1F801814u);
        psx_write_word(TIMER1_PTR, 0x1F801110u);
        psx_write_word(CACHE, 0x1234u);
        psx_write_word(COUNTER, 77u);
        cpu.gpr[a0] = 0xFFFFFFFFu;
        cpu.gpr[sp] = SP;
        cpu.gpr[ra] = RET;
        cpu.gpr[s0] = 0x5050u;
        cpu.gpr[s1] = 0x5151u;
        cpu.gpr[t0] = 0x7777u;
    }
    static constexpr u32 andi_(u32 rt, u32 rs, u32 imm) { return i_type(O_ANDI, rs, rt, imm); }

    // A counter of the statistics (-1 when missing).
    static u64 stat(const char* name)
    {
        char buf[1024];
        const std::string json(buf, size_t(psx_vsync_query_hle_stats_json(buf, sizeof buf)));
        const std::string key = std::string("\"") + name + "\":";
        const size_t at = json.find(key);
        return at == std::string::npos ? ~0ull : std::stoull(json.substr(at + key.size()));
    }

    struct After {
        u32 gpr[32];
        u32 pc;
        u32 stack[3];
        u64 cycles;
    };
    After after(u64 start) const
    {
        After a{};
        for (u32 i = 0; i < 32; i++)
            a.gpr[i] = cpu.gpr[i];
        a.pc = cpu.pc;
        for (u32 i = 0; i < 3; i++)
            a.stack[i] = psx_read_word(SP - 16 + 4 * i);
        a.cycles = now() - start;
        return a;
    }
};

TEST_F(VsyncQueryHle, HandledQueryMatchesTheInterpretedRoutine)
{
    u64 start = now();
    EXPECT_EQ(run(F, RET), RET);
    const After interpreted = after(start);
    EXPECT_EQ(interpreted.gpr[v0], 77u);

    TearDown();
    SetUp();
    psx_vsync_query_hle_configure(F, COUNTER, GPUSTAT_PTR, TIMER1_PTR, CACHE);
    start = now();
    ASSERT_EQ(psx_vsync_query_hle_try(&cpu, F), 1);
    const After native = after(start);
    for (u32 i = 0; i < 32; i++)
        EXPECT_EQ(native.gpr[i], interpreted.gpr[i]) << "register " << i;
    EXPECT_EQ(native.pc, RET);
    for (u32 i = 0; i < 3; i++)
        EXPECT_EQ(native.stack[i], interpreted.stack[i]) << "stack word " << i;
    EXPECT_EQ(native.cycles, interpreted.cycles);
}

TEST_F(VsyncQueryHle, DeclinesAndTheirCounts)
{
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, F), 0) << "nothing configured";
    psx_vsync_query_hle_configure(F, COUNTER, GPUSTAT_PTR, TIMER1_PTR, CACHE);
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, F + 4), 0) << "another address";
    cpu.gpr[a0] = 0;
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, F), 0) << "a waiting call";
    cpu.gpr[a0] = 0xFFFFFFFFu;
    g_precise_mode = 1;
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, F), 0) << "inside a slice";
    g_precise_mode = 0;
    psx_write_word(GPUSTAT_PTR, 0x1F801810u);
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, F), 0) << "another layout";
    psx_write_word(GPUSTAT_PTR, 0x1F801814u);
    EXPECT_EQ(psx_vsync_query_hle_set_enabled(0), 0);
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, F), 0) << "switched off";
    EXPECT_EQ(psx_vsync_query_hle_set_enabled(7), 1);
    EXPECT_EQ(cpu.gpr[sp], SP) << "nothing ran";
    EXPECT_EQ(psx_vsync_query_hle_try(&cpu, F), 1);

    char buf[1024];
    const int n = psx_vsync_query_hle_stats_json(buf, sizeof buf);
    const std::string json = "{" + std::string(buf, size_t(n)) + "}";
    const std::string path = write_test_file("vsync_hle_stats.json", json);
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import json,sys; d=json.load(open(sys.argv[1]));"
         "print(d['calls'], d['handled'], d['fallback_mode'], d['fallback_diagnostic'], d['fallback_layout'])",
         path});
    EXPECT_EQ(r.status, 0) << json << r.err;
    EXPECT_EQ(r.out, "5 1 2 1 1\n") << json;
}

// The horizon jumps the clock to the next event while a disc read runs, or to the drive's
// next interrupt when the next event is too near to be worth it; never further than its
// window. The drive's read delay is its next interrupt here.
TEST_F(VsyncQueryHle, EventHorizonJumpsToTheNextEventDuringALoad)
{
    psx_vsync_query_hle_configure(F, COUNTER, GPUSTAT_PTR, TIMER1_PTR, CACHE);
    u64 start = now();
    ASSERT_EQ(psx_vsync_query_hle_try(&cpu, F), 1);
    const u64 plain = now() - start;

    const struct {
        const char* what;
        u32 vblank_in;  // 0: the vblank line masked
        s32 read_delay; // 0: no disc read
        u32 site;       // the site added (0: none)
        int any;
        u64 jump;
        u32 extra;       // the extra site added (0: none)
        int extra_off;   // the extra sites' switch off
        int horizon_off; // the horizon's switch off
        int in_extra;    // the jump counted for the extra sites
    } cases[] = {
        {"no load", 40, 0, RET, 0, 0}, // first: a finished read burst counts as a load for a while
        {"next event near: the drive's interrupt", 40, 30000, RET, 0, 30000},
        {"next event itself", 5000, 30000, RET, 0, 5000},
        {"next event at the window's start", 65, 30000, RET, 0, 65},
        {"next event one short of it", 64, 30000, RET, 0, 30000},
        {"at the window's end", 0, 1200000, RET, 0, 1200000},
        {"one past it", 0, 1200001, RET, 0, 0},
        {"beyond the window", 0, 2000000, RET, 0, 0},
        {"another caller", 40, 30000, RET + 8, 0, 0},
        {"any caller", 40, 30000, 0, 1, 30000},
        {"an extra site", 40, 30000, 0, 0, 30000, RET, 0, 0, 1},
        {"an extra site switched off", 40, 30000, 0, 0, 0, RET, 1},
        {"the extra switch leaves the sites alone", 40, 30000, RET, 0, 30000, 0, 1},
        {"in both lists: counted for the sites", 40, 30000, RET, 0, 30000, RET, 0, 0, 0},
        {"the horizon switched off", 40, 30000, RET, 0, 0, 0, 0, 1},
        {"switched off, any caller", 40, 30000, 0, 1, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        psx_vsync_query_hle_configure(F, COUNTER, GPUSTAT_PTR, TIMER1_PTR, CACHE);
        psx_vsync_query_hle_add_event_horizon_site(c.site);
        psx_vsync_query_hle_add_extra_event_horizon_site(c.extra);
        EXPECT_EQ(psx_vsync_query_hle_set_extra_horizon_enabled(!c.extra_off), !c.extra_off);
        EXPECT_EQ(psx_vsync_query_hle_set_horizon_enabled(!c.horizon_off), !c.horizon_off);
        psx_vsync_query_hle_set_horizon_any(c.any);
        i_mask = c.vblank_in ? 1u : 4u;
        if (c.vblank_in)
            interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - c.vblank_in);
        g_cd.reading = c.read_delay != 0;
        g_cd.read_delay = c.read_delay;
        ASSERT_EQ(cdrom_load_in_progress(), int(c.read_delay != 0));
        start = now();
        ASSERT_EQ(psx_vsync_query_hle_try(&cpu, F), 1);
        g_cd.reading = 0;
        EXPECT_EQ(now() - start, plain + c.jump);
        u64 hits = 0, cycles = 0;
        psx_vsync_query_hle_horizon_totals(&hits, &cycles);
        EXPECT_EQ(hits, c.jump ? 1u : 0u);
        EXPECT_EQ(cycles, c.jump);
        const u64 jumps = c.jump ? 1u : 0u;
        EXPECT_EQ(stat("horizon_hits"), c.in_extra ? 0u : jumps);
        EXPECT_EQ(stat("horizon_cycles"), c.in_extra ? 0u : c.jump);
        EXPECT_EQ(stat("extra_horizon_hits"), c.in_extra ? jumps : 0u);
        EXPECT_EQ(stat("extra_horizon_cycles"), c.in_extra ? c.jump : 0u);
    }
}

// An interrupt that falls due while a handled call runs is taken where the interpreted
// routine takes it: at F+64, at F+304 or at the return, with the same EPC, handler run,
// registers and clock. The handler (interpreted from RAM) notes EPC, counts itself,
// acknowledges every line and returns with RFE. Due dates from the call's first cycle to
// past its end cover all three places and none.
TEST_F(VsyncQueryHle, InterruptDueInsideAHandledCallIsTakenWhereTheRoutineTakesIt)
{
    constexpr u32 HANDLER = 0x80102000u, SEEN_EPC = 0x80090020u, SEEN_COUNT = 0x80090024u;
    u64 start = now();
    ASSERT_EQ(run(F, RET), RET);
    const u64 plain = now() - start;
    ASSERT_GT(plain, 20u);

    struct Outcome {
        After a;
        u32 epc, count;
    };
    place({lui(k1, 0x8009), mfc0(k0, 14), sw(k0, 0x20, k1), lw(k0, 0x24, k1), nop(), addiu(k0, k0, 1),
           sw(k0, 0x24, k1), lui(k0, 0x1F80), sw(zero, 0x1070, k0), mfc0(k0, 14), nop(), jr(k0), rfe()},
          HANDLER);
    psx_write_word(0x80000080u, lui(k0, HANDLER >> 16));
    psx_write_word(0x80000084u, addiu(k0, k0, s32(HANDLER & 0xFFFF)));
    cpu.cop0[PSX_COP0_SR] = 0x401;
    const CPUState caller = cpu;
    psx_vsync_query_hle_configure(F, COUNTER, GPUSTAT_PTR, TIMER1_PTR, CACHE);
    // Each call from the same caller state and a cold instruction cache.
    auto one = [&](u32 due_in, bool native) {
        cpu = caller;
        psx_icache_reset();
        psx_write_word(SEEN_EPC, 0);
        psx_write_word(SEEN_COUNT, 0);
        i_stat = 0;
        i_mask = 1;
        g_irq_latches.post_exception_cooldown_until = 0; // the last run's delivery is past
        psx_devices_service_to_now();
        i_stat = 0;
        interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - due_in);
        psx_devices_recompute_deadline();
        const u64 t0 = now();
        if (native)
            EXPECT_EQ(psx_vsync_query_hle_try(&cpu, F), 1);
        else
            EXPECT_EQ(run(F, RET), RET);
        return Outcome{after(t0), psx_read_word(SEEN_EPC), psx_read_word(SEEN_COUNT)};
    };
    std::set<u32> places;
    for (u32 due = 1; due <= plain + 4; due++) {
        SCOPED_TRACE(due);
        const Outcome interpreted = one(due, false), native = one(due, true);
        EXPECT_EQ(native.count, interpreted.count);
        EXPECT_EQ(native.epc, interpreted.epc);
        EXPECT_EQ(native.a.cycles, interpreted.a.cycles);
        EXPECT_EQ(native.a.pc, RET);
        for (u32 i = 0; i < 32; i++)
            EXPECT_EQ(native.a.gpr[i], interpreted.a.gpr[i]) << "register " << i;
        places.insert(interpreted.count ? interpreted.epc : 0);
    }
    EXPECT_EQ(places, (std::set<u32>{0, F + 64, F + 304, RET}));
}

TEST_F(VsyncQueryHle, SiteListsHold48DistinctAddresses)
{
    psx_vsync_query_hle_add_event_horizon_site(0);
    for (u32 i = 0; i < 49; i++)
        psx_vsync_query_hle_add_event_horizon_site(0x80010000u + 8 * i);
    psx_vsync_query_hle_add_extra_event_horizon_site(0x80020000u);
    psx_vsync_query_hle_add_extra_event_horizon_site(0x80020000u);
    char buf[1024];
    const std::string json(buf, size_t(psx_vsync_query_hle_stats_json(buf, sizeof buf)));
    EXPECT_NE(json.find("\"horizon_sites\":48,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"extra_horizon_sites\":1,"), std::string::npos) << json;
    u64 hits = 1, cycles = 1;
    psx_vsync_query_hle_horizon_totals(&hits, nullptr);
    psx_vsync_query_hle_horizon_totals(nullptr, &cycles);
    EXPECT_EQ(hits, 0u);
    EXPECT_EQ(cycles, 0u);
}

} // namespace
