// Guest clock totals of the translated test programs, pinned: the translator's output may
// get faster, but every program must charge exactly the cycles and leave exactly the
// load-delay scoreboard it did, in the plain timing state and in the states that take the
// charging slow paths (a guest cycle scale, load timing off), among them programs that mix
// loads in and out of delay slots with stores into RAM, into their own text and into device
// registers, and take interrupts (vblank), and programs that spin on RAM until an interrupt
// handler changes it. A program of load chains, whose scoreboard a translation follows from
// step to step, must leave the clock and scoreboard its interpreted run leaves.
#include "runtime/core/irq/psx_irq_internal.h"
#include "tests/support/guest_runner.h"

namespace {

enum Mode { PLAIN, SCALE3, NO_LOAD_DELAY };

struct Case {
    const char* name;
    const PsxGameTables* tables;
    Mode mode;
    u64 cycles;     // clock at exit
    u64 checks;     // interrupt checks made
    u32 scoreboard; // FNV-1a of the scoreboard bytes and the unit-ready times at exit
};

#define T(n) &guest_##n::k_psx_game_tables
const Case k_cases[] = {
    {"hello", T(hello), PLAIN, 716269u, 51049u, 0xD847DC9Cu},
    {"arith", T(arith), PLAIN, 2051914u, 60594u, 0x1F90290Cu},
    {"recursion", T(recursion), PLAIN, 177037u, 13465u, 0x50DE73BBu},
    {"jumptable", T(jumptable), PLAIN, 41018u, 3783u, 0xFF584E8Du},
    {"unaligned", T(unaligned), PLAIN, 96311u, 10452u, 0xFA082D95u},
    {"memops", T(memops), PLAIN, 3274u, 730u, 0xFA082D95u},
    {"divzero", T(divzero), PLAIN, 3152u, 682u, 0x284DDCF0u},
    {"loadslot", T(loadslot), PLAIN, 997u, 202u, 0xFA082D95u},
    {"selfmod", T(selfmod), PLAIN, 347u, 72u, 0xFA082D95u},
    {"gpu_vblank", T(gpu_vblank), PLAIN, 3726072u, 677366u, 0xF3B19A4Au},
    {"spinwait", T(spinwait), PLAIN, 2427613u, 277135u, 0xFA082D95u},
    {"hello", T(hello), SCALE3, 238736u, 51049u, 0x0134FB23u},
    {"arith", T(arith), SCALE3, 683844u, 60594u, 0x301DC9C7u},
    {"memops", T(memops), SCALE3, 1091u, 730u, 0xFA082D95u},
    {"hello", T(hello), NO_LOAD_DELAY, 327070u, 51049u, 0x7964F946u},
    {"memops", T(memops), NO_LOAD_DELAY, 2353u, 730u, 0x2D2222A5u},
};
#undef T

const char* const k_mode_names[] = {"Plain", "Scale3", "NoLoadDelay"};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << "/" << k_mode_names[c.mode]; }

u32 fnv(u32 h, const void* p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        h = (h ^ static_cast<const u8*>(p)[i]) * 16777619u;
    return h;
}

u32 scoreboard_hash(const CPUState& cpu)
{
    u32 h = fnv(2166136261u, cpu.load_credits, 33 + 3);
    h = fnv(h, &cpu.load_latency, 4);
    h = fnv(h, &cpu.muldiv_ready, 8);
    return fnv(h, &cpu.gte_ready, 8);
}

class GuestTiming : public DispatchTest, public ::testing::WithParamInterface<Case> {};

TEST_P(GuestTiming, ClockAndScoreboardAtExitArePinned)
{
    const Case& c = GetParam();
    if (c.mode == SCALE3)
        psx_guest_cycle_scale_set(3);
    if (c.mode == NO_LOAD_DELAY)
        g_psx_load_delay = 0;
    const u64 checks0 = g_irq_fast.s_irq_path_entry;
    const GuestRun& r = run_guest(c.name, c.tables);
    const u64 checks = g_irq_fast.s_irq_path_entry - checks0;
    psx_guest_cycle_scale_set(1);
    g_psx_load_delay = 1;
    ASSERT_TRUE(r.exited);
    const u64 cycles = psx_get_cycle_count();
    EXPECT_EQ(cycles, c.cycles);
    EXPECT_EQ(checks, c.checks);
    EXPECT_EQ(scoreboard_hash(cpu), c.scoreboard);
}

// The program of load chains, translated and interpreted: the same clock and scoreboard.
class LoadChainTiming : public GuestBothWays<DispatchTest> {};

TEST_P(LoadChainTiming, TranslatedAndInterpretedLeaveTheSameClockAndScoreboard)
{
    const GuestRun& r = run_both_ways("loadchain", &guest_loadchain::k_psx_game_tables);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(psx_get_cycle_count(), 1363u);
    EXPECT_EQ(scoreboard_hash(cpu), 0x1B7D5211u);
}

INSTANTIATE_TEST_SUITE_P(Both, LoadChainTiming, ::testing::Bool(), guest_way_name);

INSTANTIATE_TEST_SUITE_P(All, GuestTiming, ::testing::ValuesIn(k_cases), [](const auto& info) {
    return std::string(info.param.name) + k_mode_names[info.param.mode];
});

} // namespace
