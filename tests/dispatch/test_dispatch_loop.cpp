// The dispatcher loop over a hand-made BIOS table: trampolines, key folding of RAM
// mirrors, the kernel's ROM copy and the shell's RAM copy, subroutine calls that end on
// the entry stack or go on from a deeper one, call bails, the BIOS hook, no backend,
// and the last-resort reports for unknown and misaligned targets.
#include "runtime/core/irq/psx_irq_gate.h"
#include "tests/support/guest_runner.h"

namespace {

std::vector<u32> s_ran;             // dispatch targets seen by the row functions, in order

constexpr u32 k_sp = 0x801FFF00u;
constexpr u32 k_ret = 0x80002000u;

void row_c0(CPUState* cpu) { s_ran.push_back(0xC0); }
void row_540(CPUState* cpu) { s_ran.push_back(0x540); }
void row_5c4(CPUState* cpu) { s_ran.push_back(0x5C4); }
void row_shell(CPUState* cpu) { s_ran.push_back(0x1FC0A500); }

// A subroutine that returns to k_ret from a deeper stack; row 0x2000 then pops it.
void row_deeper(CPUState* cpu)
{
    s_ran.push_back(0x1000);
    cpu->gpr[29] -= 16;
    cpu->pc = k_ret;
}
void row_ret(CPUState* cpu)
{
    s_ran.push_back(0x2000);
    cpu->gpr[29] += 16;
    cpu->pc = k_ret;
}

// Calls 0x3000 as a nested subroutine on its own stack; the callee comes back with pc 0
// on the caller's stack and ra = k_ret, so the inner call bails out to this activation.
void row_nesting(CPUState* cpu)
{
    s_ran.push_back(0x1100);
    cpu->gpr[29] = k_sp - 64;
    psx_dispatch_call(cpu, 0x80003000u, 0x80003100u);
    s_ran.push_back(0x1101);
}
void row_foreign_return(CPUState* cpu)
{
    s_ran.push_back(0x3000);
    cpu->gpr[29] = k_sp;
    cpu->gpr[31] = k_ret;
    cpu->pc = 0;
}
void row_end(CPUState* cpu) { s_ran.push_back(0x2100); }

class DispatchLoop : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        s_ran.clear();
        set_rows({{0xC0, 0, row_c0},
                  {0x540, 0, row_540},
                  {0x5C4, 0, row_5c4},
                  {0x1000, 0, row_deeper},
                  {0x1100, 0, row_nesting},
                  {0x2000, 0, row_ret},
                  {0x2100, 0, row_end},
                  {0x3000, 0, row_foreign_return},
                  {0x1FC0A500, 0, row_shell}});
        cpu.gpr[29] = k_sp;
    }
};

TEST_F(DispatchLoop, TableSearchFindsEveryRowAndNothingElse)
{
    for (const PsxBiosDispatchRow& r : rows)
        EXPECT_EQ(psx_dispatch_table_find(rows.data(), u32(rows.size()), r.key), &r);
    for (u32 key : {0u, 0xBFu, 0xC1u, 0x1FC0A501u, 0xFFFFFFFFu})
        EXPECT_EQ(psx_dispatch_table_find(rows.data(), u32(rows.size()), key), nullptr);
    EXPECT_EQ(psx_dispatch_table_find(nullptr, 0, 0x540), nullptr);
}

// The search starts where the one before ended (a row or the gap between two), in this
// table or another: after every earlier search of every probe, in the fixture's table and
// in a two-row one, each probe still gives the row with its key or none.
TEST_F(DispatchLoop, TableSearchAnswersAlikeWhereverTheSearchBeforeEnded)
{
    const std::vector<PsxBiosDispatchRow> small = {{0x2000, 0, row_ret}, {0x1FC0A500, 0, row_shell}};
    std::vector<u32> probes = {0, 0xFFFFFFFFu};
    for (const PsxBiosDispatchRow& r : rows)
        probes.insert(probes.end(), {r.key - 1, r.key, r.key + 1});
    const auto expected = [](const std::vector<PsxBiosDispatchRow>& t, u32 key) -> const PsxBiosDispatchRow* {
        for (const PsxBiosDispatchRow& r : t)
            if (r.key == key)
                return &r;
        return nullptr;
    };
    const std::vector<PsxBiosDispatchRow>* tables[] = {&rows, &small};
    for (const auto* before : tables)
        for (u32 first : probes)
            for (const auto* t : tables)
                for (u32 key : probes) {
                    psx_dispatch_table_find(before->data(), u32(before->size()), first);
                    ASSERT_EQ(psx_dispatch_table_find(t->data(), u32(t->size()), key), expected(*t, key))
                        << std::hex << "key 0x" << key << " after 0x" << first;
                }
    EXPECT_EQ(psx_dispatch_table_find(nullptr, 0, 0x540), nullptr);
    ASSERT_EQ(psx_dispatch_table_find(small.data(), 2, 0x1FC0A500), &small[1]);
    EXPECT_EQ(psx_dispatch_table_find(small.data(), 1, 0x1FC0A500), nullptr); // only the rows given count
}

// Form A (lui/addiu/jr/nop) and form B (addiu/jr/nop/nop) at the three vectors set t0
// and go on at the destination without a table search for the vector; other words at a
// vector are dispatched like any address.
TEST_F(DispatchLoop, TrampolinesResolveThroughT0)
{
    struct Case {
        u32 vec, w[4], dest;
        u64 insns;
    } cases[] = {
        {0xA0, {0x3C080000u, 0x250805C4u, 0x01000008u, 0}, 0x5C4, 4},
        {0xB0, {0x24080540u, 0x01000008u, 0, 0}, 0x540, 3},
        {0xC0, {0x3C080000u, 0x25080540u, 0x01000008u, 0}, 0x540, 4},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; i++)
            write_ram_word(c.vec + 4 * i, c.w[i]);
        s_ran.clear();
        const u64 hits = g_dispatch_static_hits;
        const u64 before = now();
        psx_dispatch(&cpu, c.vec);
        EXPECT_EQ(s_ran, std::vector<u32>{c.dest}) << std::hex << c.vec;
        EXPECT_EQ(cpu.gpr[8], c.dest);
        EXPECT_EQ(g_dispatch_static_hits, hits + 1);
        EXPECT_GE(now() - before, c.insns); // one step per trampoline instruction at least
    }
    write_ram_word(0xC0, 0x12345678u);
    s_ran.clear();
    psx_dispatch(&cpu, 0xC0);
    EXPECT_EQ(s_ran, std::vector<u32>{0xC0});
}

TEST_F(DispatchLoop, KeysFoldMirrorsAndBiosCopies)
{
    struct Case {
        u32 target, ran;
    } cases[] = {
        {0x80200540u, 0x540},               // second 2 MiB mirror of kernel RAM
        {0xA0000000u | (0x1FC1E4D4u + 0x40), 0x540}, // kernel's ROM copy through KSEG1
        {0x80030000u, 0x1FC0A500},          // shell's RAM copy before the game starts
        {0xBFC0A500u, 0x1FC0A500},          // shell in ROM
    };
    for (const Case& c : cases) {
        s_ran.clear();
        psx_dispatch(&cpu, c.target);
        EXPECT_EQ(s_ran, std::vector<u32>{c.ran}) << std::hex << c.target;
        EXPECT_EQ(g_debug_current_func_addr, c.ran);
    }
}

// Each row the dispatcher runs sees the address it was dispatched at as the block the guest
// entered last (rows that go on set pc alone, with no exit check of their own).
u32 s_entered[2];

TEST_F(DispatchLoop, ADispatchedTargetIsTheBlockEnteredLast)
{
    set_rows({{0x1000, 0, [](CPUState* c) {
                   s_entered[0] = g_psx_last_block;
                   c->pc = 0xA0002000u;
               }},
              {0x2000, 0, [](CPUState* c) {
                   s_entered[1] = g_psx_last_block;
                   c->pc = 0;
               }}});
    g_psx_last_block = 0;
    psx_dispatch(&cpu, 0x80201000u);
    EXPECT_EQ(s_entered[0], 0x80201000u) << "the address as dispatched, mirror and all";
    EXPECT_EQ(s_entered[1], 0xA0002000u);
}

TEST_F(DispatchLoop, CallEndsOnEntryStackAndGoesOnFromADeeperOne)
{
    // 0x1000 reaches the return address on a deeper stack: the loop goes on there.
    cpu.gpr[31] = 0;
    psx_dispatch_call(&cpu, 0x80001000u, k_ret);
    EXPECT_EQ(s_ran, (std::vector<u32>{0x1000, 0x2000}));
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.gpr[29], k_sp);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
}

TEST_F(DispatchLoop, CallAcrossScratchpadStackEndsWhenRaMatches)
{
    cpu.gpr[29] = 0x1F8003F0u; // a routine that runs on the scratchpad stack
    cpu.gpr[31] = k_ret;
    set_rows({{0x1000, 0, [](CPUState* c) {
                   s_ran.push_back(0x1000);
                   c->gpr[29] = k_sp; // back on the RAM stack
                   c->pc = k_ret;
               }},
              {0x2000, 0, row_ret}});
    psx_dispatch_call(&cpu, 0x80001000u, k_ret);
    EXPECT_EQ(s_ran, std::vector<u32>{0x1000});
    EXPECT_EQ(cpu.pc, 0u);
}

TEST_F(DispatchLoop, BailUnwindsToTheMatchingActivation)
{
    const u64 first = g_psx_bail_first, resolved = g_psx_bail_resolved;
    psx_dispatch_call(&cpu, 0x80001100u, k_ret);
    // The inner activation hands the bail back to its caller's host code (0x1101), and
    // the outer activation, whose return address and stack match, ends the call.
    EXPECT_EQ(s_ran, (std::vector<u32>{0x1100, 0x3000, 0x1101}));
    EXPECT_EQ(g_psx_bail_first, first + 1);
    EXPECT_EQ(g_psx_bail_resolved, resolved + 1);
    EXPECT_EQ(g_psx_call_bail, 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
    EXPECT_EQ(cpu.pc, 0u);
}

TEST_F(DispatchLoop, UnmatchedBailIsFlattenedAtTheOutermostActivation)
{
    const u64 flattened = g_psx_bail_flattened;
    set_rows({{0x1100, 0, row_nesting}, {0x2000, 0, [](CPUState* c) {
                                              s_ran.push_back(0x2000);
                                              c->pc = 0;
                                          }},
              {0x3000, 0, row_foreign_return}});
    psx_dispatch(&cpu, 0x80001100u);
    // No activation matches: the guest simply continues at the old ra (k_ret).
    EXPECT_EQ(s_ran, (std::vector<u32>{0x1100, 0x3000, 0x1101, 0x2000}));
    EXPECT_EQ(g_psx_bail_flattened, flattened + 1);
    EXPECT_EQ(g_psx_call_bail, 0);
    EXPECT_EQ(g_psx_dispatch_depth, 0);
}

TEST_F(DispatchLoop, BiosHookServesAndContinuesAtRa)
{
    g_psx_bios_hle_hook = [](CPUState* c, u32 phys) {
        if (phys != 0x540)
            return 0;
        c->gpr[31] = 0x80002100u;
        return 1;
    };
    psx_dispatch(&cpu, 0x80000540u);
    EXPECT_EQ(s_ran, std::vector<u32>{0x2100});
}

TEST_F(DispatchLoop, NoActiveBackendReturnsAtOnce)
{
    psx_bios_active = nullptr;
    cpu.pc = 0x1234;
    psx_dispatch(&cpu, 0x80000540u);
    psx_dispatch_call(&cpu, 0x80000540u, k_ret);
    EXPECT_TRUE(s_ran.empty());
    EXPECT_EQ(cpu.pc, 0x1234u);
}

using DispatchLoopDeath = DispatchLoop;

TEST_F(DispatchLoopDeath, UnknownTargetStopsWithReport)
{
    EXPECT_EXIT(psx_dispatch(&cpu, 0x80004444u), ::testing::ExitedWithCode(1),
                "FAIL-FAST unknown dispatch: addr=0x80004444 phys=0x00004444");
}

TEST_F(DispatchLoopDeath, MisalignedTargetStopsWithReport)
{
    EXPECT_EXIT(psx_dispatch(&cpu, 0x80004446u), ::testing::ExitedWithCode(1),
                "DISPATCH FATAL: misaligned target 0x80004446\n  aligned form: +0x80004444");
}

} // namespace
