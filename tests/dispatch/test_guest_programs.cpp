// Guest test programs run translated through the dispatcher: the C programs print what
// their host builds print, the assembly programs what their expected files hold, and no
// guest call or return nests a host frame; an exception handler left by a longjmp ends
// its delivery.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/core/irq/psx_irq_internal.h"
#include "tests/support/guest_runner.h"

#define BIOS_TRANSLATION(name)                                                                                     \
    namespace bios_##name {                                                                                        \
    extern const PsxBiosDispatchRow dispatch_table[];                                                              \
    extern const u32 dispatch_table_rows;                                                                          \
    }
BIOS_TRANSLATION(hello)
BIOS_TRANSLATION(memops)
BIOS_TRANSLATION(loadslot)
BIOS_TRANSLATION(irqjump)

namespace {

struct Program {
    const char* name;
    const PsxGameTables* tables;
    bool plain_c; // reference is the host build, else the .expected file
};

const Program k_programs[] = {
    {"hello", &guest_hello::k_psx_game_tables, true},
    {"arith", &guest_arith::k_psx_game_tables, true},
    {"recursion", &guest_recursion::k_psx_game_tables, true},
    {"jumptable", &guest_jumptable::k_psx_game_tables, true},
    {"unaligned", &guest_unaligned::k_psx_game_tables, true},
    {"memops", &guest_memops::k_psx_game_tables, false},
    {"divzero", &guest_divzero::k_psx_game_tables, false},
    {"loadslot", &guest_loadslot::k_psx_game_tables, false},
    {"loadchain", &guest_loadchain::k_psx_game_tables, false},
    {"gte_cop2", &guest_gte_cop2::k_psx_game_tables, false},
    {"cop0_ops", &guest_cop0_ops::k_psx_game_tables, false},
    {"aliasstub", &guest_aliasstub::k_psx_game_tables, true},
    {"spinwait", &guest_spinwait::k_psx_game_tables, false},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class GuestPrograms : public DispatchTest, public ::testing::WithParamInterface<Program> {};

TEST_P(GuestPrograms, TranslatedRunMatchesReference)
{
    const Program& p = GetParam();
    const GuestRun& r = run_guest(p.name, p.tables);
    expect_guest_output(r, p.name, p.plain_c);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    EXPECT_GT(psx_get_cycle_count(), u64(r.out.size()));
    // Every putchar, whatever the guest call depth, runs in the same host frame at
    // dispatcher depth 1.
    for (size_t i = 0; i < r.putc_frames.size(); i++) {
        ASSERT_EQ(r.putc_frames[i], r.putc_frames[0]) << "putchar " << i;
        ASSERT_EQ(r.putc_depths[i], 1) << "putchar " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(All, GuestPrograms, ::testing::ValuesIn(k_programs),
                         [](const auto& info) { return std::string(info.param.name); });

// aliasstub's tables: the call into mix's second half made an alias entry (a start row
// inside the code range of another function, whose resume rows enter through that entry's
// wrapper, while its start row keeps its own translation), and scale_k, listed but not
// translated, is the one stretch of text in no code range, right where scaled ends.
TEST(GuestTables, AliasEntryAndUntranslatedEntry)
{
    const PsxGameTables& t = guest_aliasstub::k_psx_game_tables;
    const PsxGameDispatchRow* alias = nullptr;
    for (u32 i = 0; i < t.row_count; i++) {
        const PsxGameDispatchRow& r = t.rows[i];
        if (r.resume_pc == 0 && t.ranges[r.first_range].start != r.pc) {
            EXPECT_EQ(alias, nullptr) << "one alias entry";
            alias = &r;
        }
    }
    ASSERT_NE(alias, nullptr);
    const PsxCodeRange span = t.ranges[alias->first_range];
    EXPECT_LT(alias->pc - span.start, span.length);
    int resumes = 0;
    for (u32 i = 0; i < t.row_count; i++) {
        const PsxGameDispatchRow& r = t.rows[i];
        if (r.pc == span.start)
            EXPECT_NE(r.fn, alias->fn) << "the start row runs the function's own translation";
        else if (r.pc - span.start < span.length && r.resume_pc != 0) {
            EXPECT_EQ(r.fn, alias->fn) << std::hex << r.pc;
            resumes++;
        }
    }
    EXPECT_GT(resumes, 0);
    std::vector<u32> uncovered;
    for (u32 a = t.text_first; a <= t.text_last; a += 4) {
        bool in_range = false;
        for (u32 i = 0; i < t.range_count; i++)
            in_range |= a - t.ranges[i].start < t.ranges[i].length;
        if (!in_range)
            uncovered.push_back(a);
    }
    ASSERT_EQ(uncovered.size(), 5u) << "the five words of scale_k";
    EXPECT_EQ(uncovered.back() - uncovered.front(), 16u);
    bool ends_there = false;
    for (u32 i = 0; i < t.range_count; i++)
        ends_there |= t.ranges[i].start + t.ranges[i].length == uncovered.front();
    EXPECT_TRUE(ends_there);
}

// The same programs translated in the BIOS flavour run from the BIOS dispatch table
// (merged with the test's putchar row), with no game tables at all.
struct BiosProgram {
    const char* name;
    const PsxBiosDispatchRow* table;
    const u32* rows;
    bool plain_c;
};

void PrintTo(const BiosProgram& p, std::ostream* os) { *os << p.name; }

const BiosProgram k_bios_programs[] = {
    {"hello", bios_hello::dispatch_table, &bios_hello::dispatch_table_rows, true},
    {"memops", bios_memops::dispatch_table, &bios_memops::dispatch_table_rows, false},
    {"loadslot", bios_loadslot::dispatch_table, &bios_loadslot::dispatch_table_rows, false},
};

class BiosFlavour : public DispatchTest, public ::testing::WithParamInterface<BiosProgram> {};

TEST_P(BiosFlavour, RunMatchesReference)
{
    const BiosProgram& p = GetParam();
    std::vector<PsxBiosDispatchRow> merged(p.table, p.table + *p.rows);
    merged.push_back({0x5C4, 0, &bios_a0});
    std::sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    set_rows(merged);
    const GuestRun& r = run_guest(p.name, nullptr);
    EXPECT_EQ(r.out, guest_reference(p.name, p.plain_c));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(g_psx_cyc_bb_defer, 0);
}

// A handler that leaves by a longjmp through a register-state restore of the BIOS's form
// ends its delivery there (the translation escapes at the restore's jump): every later
// vblank is delivered again, each as an outermost delivery, and none is left running.
TEST_F(DispatchTest, HandlerLeftByLongjmpEndsItsDelivery)
{
    std::vector<PsxBiosDispatchRow> merged(bios_irqjump::dispatch_table,
                                           bios_irqjump::dispatch_table + bios_irqjump::dispatch_table_rows);
    merged.push_back({0x5C4, 0, &bios_a0});
    std::sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    set_rows(merged);
    const u64 delivered = g_irq_counters.g_irq_deliver_count;
    const GuestRun& r = run_guest_from_run_loop("irqjump", nullptr);
    expect_irqjump_run(r, delivered);
}

INSTANTIATE_TEST_SUITE_P(All, BiosFlavour, ::testing::ValuesIn(k_bios_programs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
