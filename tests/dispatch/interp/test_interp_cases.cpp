// Hand-assembled sequences with the results the R3000A architecture rules give: branch
// delay slots, load delay slots (and the LWL/LWR forwarding exception to them), the
// absence of branch-likely, address errors, overflow traps, reserved instructions, and
// exceptions raised inside a delay slot (EPC at the branch, BD set).
#include <vector>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_irq_gate.h"
#include "tests/dispatch/interp/interp_fixture.h"

namespace {

using namespace mips;

struct RegWant {
    u32 reg;
    u32 value;
};

struct Case {
    const char* name;
    std::vector<u32> code;
    std::vector<RegWant> init;
    std::vector<RegWant> want;
    int exc = -1;          // expected cause code, -1: runs to the stop address
    u32 epc_index = 0;     // EPC as the index of the word in code
    bool bd = false;       // cause BD bit
    u32 badvaddr = 0;      // checked when non-zero
};

constexpr u32 D = 0x80180000u; // data: 0x44332211 0x88776655

const Case k_cases[] = {
    {"taken branch runs its delay slot, skips the next",
     {beq(zero, zero, 2), addiu(t0, zero, 1), addiu(t1, zero, 1), addiu(t2, zero, 1)},
     {}, {{t0, 1}, {t1, 0}, {t2, 1}}},
    {"untaken branch runs its delay slot and falls through",
     {bne(zero, zero, 2), addiu(t0, zero, 5), addiu(t1, zero, 7)},
     {}, {{t0, 5}, {t1, 7}}},
    {"bltzal links even when not taken",
     {bltzal(zero, 2), nop(), addiu(t0, zero, 1)},
     {}, {{ra, 0x80100008u}, {t0, 1}}},
    {"a load is not visible to the next instruction, only to the one after",
     {lw(t0, 0, s0), addu(t1, t0, zero), addu(t2, t0, zero)},
     {{s0, D}, {t0, 0x11}}, {{t1, 0x11}, {t2, 0x44332211u}}},
    {"lwl in a load delay slot merges with the value in flight",
     {lw(t0, 0, s0), lwl(t0, 5, s0), nop(), addu(t1, t0, zero)},
     {{s0, D}, {t0, 0xAAAAAAAAu}}, {{t1, 0x66552211u}}},
    // The delay-slot instruction's own write to the loaded register stands (the load is
    // dropped); what it reads there is still the old value.
    {"lui in a load delay slot: its value stands",
     {lw(v0, 0, s0), lui(v0, 0x8001), addu(t1, v0, zero), addu(t2, v0, zero)},
     {{s0, D}}, {{t1, 0x80010000u}, {t2, 0x80010000u}}},
    {"addiu in a load delay slot reads the old value and its result stands",
     {lw(t0, 0, s0), addiu(t0, t0, 1), nop(), addu(t1, t0, zero)},
     {{s0, D}, {t0, 0x11}}, {{t1, 0x12}}},
    {"or in a load delay slot: its value stands",
     {lw(t0, 0, s0), or_(t0, t3, zero), nop(), addu(t1, t0, zero)},
     {{s0, D}, {t3, 0x5A}}, {{t1, 0x5A}}},
    {"a second load to the register in the slot: only the second lands",
     {lw(t0, 0, s0), lw(t0, 4, s0), addu(t1, t0, zero), addu(t2, t0, zero)},
     {{s0, D}, {t0, 0x11}}, {{t1, 0x11}, {t2, 0x88776655u}}},
    {"lwr then lwl assemble an unaligned word",
     {lwr(t0, 1, s0), lwl(t0, 4, s0), nop(), addu(t1, t0, zero)},
     {{s0, D}}, {{t1, 0x55443322u}}},
    {"jr reads its target before the delay slot changes it",
     {jr(t3), addiu(t3, zero, 0), addiu(t0, zero, 9), addiu(t1, zero, 3)},
     {{t3, 0x8010000Cu}}, {{t0, 0}, {t1, 3}}},
    {"branch-likely does not exist: reserved instruction",
     {beql(zero, zero, 2), addiu(t0, zero, 1)},
     {}, {{t0, 0}}, 10, 0},
    {"word load from an odd address: address error, register untouched",
     {lw(t0, 1, s0)},
     {{s0, D}, {t0, 0x5A}}, {{t0, 0x5A}}, 4, 0, false, D + 1},
    {"halfword load from an odd address: address error",
     {lh(t0, 3, s0)},
     {{s0, D}}, {}, 4, 0, false, D + 3},
    {"word store to a misaligned address: store address error",
     {sw(t0, 2, s0)},
     {{s0, D}, {t0, 0x77}}, {}, 5, 0, false, D + 2},
    {"jump to a misaligned register: address error before the delay slot",
     {jr(t3), addiu(t0, zero, 1)},
     {{t3, 0x80100002u}}, {{t0, 0}}, 4, 0, false, 0x80100002u},
    {"a loop's jump turning misaligned on its third pass: address error at the jump",
     {addiu(a0, zero, 3),
      addiu(a0, a0, -1), sltiu(t0, a0, 1), sll(t0, t0, 1), lui(t3, 0x8010), ori(t3, t3, 4), addu(t3, t3, t0),
      addiu(t1, t1, 1), jr(t3), addiu(t2, t2, 1)},
     {}, {{t1, 3}, {t2, 2}}, 4, 8, false, 0x80100006u},
    {"add overflow traps and keeps the destination",
     {add(t0, t1, t2)},
     {{t0, 0x1234}, {t1, 0x7FFFFFFFu}, {t2, 1}}, {{t0, 0x1234}}, 12, 0},
    {"addi overflow traps",
     {addi(t0, t1, -1)},
     {{t1, 0x80000000u}}, {{t0, 0}}, 12, 0},
    {"sub overflow traps",
     {sub(t0, t1, t2)},
     {{t1, 0x80000000u}, {t2, 1}}, {{t0, 0}}, 12, 0},
    {"addu and subu wrap without a trap",
     {addu(t0, t1, t2), subu(t3, t2, t1)},
     {{t1, 0x7FFFFFFFu}, {t2, 1}}, {{t0, 0x80000000u}, {t3, 0x80000002u}}},
    {"jal runs the store in its delay slot before the callee, which links back past it",
     {nop(), jal(0x8010000Cu), sw(t1, 0, s0), lw(t2, 0, s0), nop()},
     {{s0, D}, {t1, 0x99}}, {{ra, 0x8010000Cu}, {t2, 0x99}}},
    {"jalr links the register it names and runs its delay slot",
     {nop(), jalr(t0, t3), addiu(t1, zero, 1), addiu(t2, zero, 1), nop()},
     {{t3, 0x80100010u}}, {{t0, 0x8010000Cu}, {t1, 1}, {t2, 0}, {ra, 0}}},
    {"jal links before its delay slot runs: a load there sees the new ra",
     {nop(), jal(0x80100010u), lh(t0, 1, ra), nop(), nop()},
     {{ra, D + 1}}, {}, 4, 1, true, 0x8010000Du},
    {"an exception in a delay slot reports the branch with BD set",
     {beq(zero, zero, 3), lw(t0, 1, s0), nop()},
     {{s0, D}}, {}, 4, 0, true, D + 1},
    {"an undefined SPECIAL function is a reserved instruction",
     {addiu(t0, zero, 1), r_type(0, 0, 0, 0, 1)},
     {}, {{t0, 1}}, 10, 1},
    {"a reserved word in a delay slot reports the branch with BD set",
     {j(0x80100010u), 0x4C000000u /* COP3 */},
     {}, {}, 10, 0, true},
    {"a call whose delay slot is reserved does not reach its callee",
     {jal(0x80100010u), 0xFC000000u, nop(), nop(), addiu(t0, zero, 1), jr(ra), nop()},
     {}, {{t0, 0}}, 10, 0, true},
    {"division by zero and the one overflowing quotient give the fixed results",
     {div_(t1, zero), mflo(t0), mfhi(t2), div_(t3, a0), mflo(a1), mfhi(v0), divu(t1, zero), mflo(at)},
     {{t1, u32(-5)}, {t3, 0x80000000u}, {a0, 0xFFFFFFFFu}},
     {{t0, 1}, {t2, u32(-5)}, {a1, 0x80000000u}, {v0, 0}, {at, 0xFFFFFFFFu}}},
};

class InterpCases : public InterpTest, public ::testing::WithParamInterface<Case> {};

TEST_P(InterpCases, FollowsTheArchitectureRules)
{
    const Case& c = GetParam();
    psx_write_word(D, 0x44332211u);
    psx_write_word(D + 4, 0x88776655u);
    for (const RegWant& r : c.init)
        cpu.gpr[r.reg] = r.value;
    u32 stop = CODE;
    for (u32 w : c.code) {
        psx_write_word(stop, w);
        stop += 4;
    }
    const u32 end = run(CODE, stop);
    if (c.exc < 0) {
        EXPECT_EQ(end, stop);
    } else {
        EXPECT_EQ(end, VECTOR);
        EXPECT_EQ(cause_code(), u32(c.exc));
        EXPECT_EQ(cpu.cop0[PSX_COP0_EPC], CODE + 4 * c.epc_index);
        EXPECT_EQ((cpu.cop0[PSX_COP0_CAUSE] >> 31) != 0, c.bd);
        if (c.badvaddr) {
            EXPECT_EQ(cpu.cop0[8], c.badvaddr);
        }
    }
    for (const RegWant& r : c.want)
        EXPECT_EQ(cpu.gpr[r.reg], r.value) << "r" << r.reg;
    if (c.exc == 5) {
        EXPECT_EQ(psx_read_word(D), 0x44332211u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InterpCases, ::testing::ValuesIn(k_cases), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; p++)
        n += std::isalnum(u8(*p)) ? *p : '_';
    return n;
});

TEST_F(InterpTest, ExceptionPushesTheModeStackAndBevSelectsTheRomVector)
{
    place({lw(t0, 1, s0)});
    cpu.gpr[s0] = D;
    cpu.cop0[PSX_COP0_SR] = (1u << 22) | 0x3; // BEV, KUc/IEc set
    g_psx_bios_rom[0x180] = 1;               // a handler word in ROM
    EXPECT_EQ(run(CODE, CODE + 4), 0xBFC00180u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 0x3F, 0xCu);
}

TEST_F(InterpTest, SyscallRecordsItsOwnAddressAndContinuesAfterIt)
{
    // Handler: store EPC at 0x80000200 and end (the trap resumes after the SYSCALL).
    place({mfc0(k0, 14), lui(k1, 0x8000), sw(k0, 0x200, k1), jr(zero), nop()}, VECTOR);
    const u32 stop = place({addiu(a0, zero, 0x10), syscall(), addiu(t0, zero, 7)});
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(psx_read_word(0x80000200u), CODE + 4);
    EXPECT_EQ(cause_code(), 8u);
    EXPECT_EQ(cpu.gpr[t0], 7u);
}

// Executed pcs are noted for the per-word caches of their page; a store to the page
// forgets them, and running the same (cached) code again notes them again.
TEST_F(InterpTest, ExecutedPcsAreNotedAgainAfterAStoreForgetsThem)
{
    const u32 stop = place({addiu(t0, zero, 1), addiu(t1, t0, 1), bne(t1, zero, 1), addu(t2, t1, t0), nop()});
    const u32 first = CODE & 0x1FFFFFFFu, slot = first + 12;
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_TRUE(dirty_ram_exec_pc_known(first));
    EXPECT_TRUE(dirty_ram_exec_pc_known(slot));
    psx_write_word(CODE + 0x800, 0); // same 4 KiB page as the code, past it
    EXPECT_FALSE(dirty_ram_exec_pc_known(first));
    EXPECT_FALSE(dirty_ram_exec_pc_known(slot));
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_TRUE(dirty_ram_exec_pc_known(first));
    EXPECT_TRUE(dirty_ram_exec_pc_known(slot));
    EXPECT_EQ(cpu.gpr[t2], 3u);
}

// A store in the middle of straight-line code that reaches the code's own page forgets the
// notes of everything run before it; what runs after it, up to the loop's branch and its
// slot, is noted again, also when the same code ran before without forgetting anything
// (its stores went elsewhere: the second pass stores into a page no code ran on).
TEST_F(InterpTest, ExecutedPcsAfterAStoreToTheirOwnPageAreNotedAgain)
{
    const u32 stop = place({lui(t0, 0x801F), ori(t0, t0, 0xF800), lui(v0, 0xFFF8), ori(v0, v0, 0x0800),
                            addiu(a0, zero, 3),
                            addiu(t1, t1, 1), // loop: stores at 0x801FF800, DATA, then CODE + 0x800
                            sw(t1, 0, t0), addiu(t2, t2, 1), addiu(t3, t3, 2), addu(t0, t0, v0), bne(t1, a0, -6),
                            addu(a1, t2, t3)});
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[a1], 9u);
    EXPECT_EQ(psx_read_word(CODE + 0x800), 3u);
    const u32 store = (CODE & 0x1FFFFFFFu) + 24;
    EXPECT_FALSE(dirty_ram_exec_pc_known(store - 4)); // forgotten by the last pass's store
    for (u32 pc = store + 4; pc <= store + 20; pc += 4)
        EXPECT_TRUE(dirty_ram_exec_pc_known(pc)) << std::hex << pc;
}

// Code the interpreter has found cached stays trusted only while no tag changes: a line
// invalidated by an isolated-cache store is fetched from memory again on the next pass,
// with the miss charged, and is cached after it.
TEST_F(InterpTest, AnInvalidatedCacheLineIsFetchedAgainByCodeRunBefore)
{
    ASSERT_EQ(psx_icache_enabled(), 1);
    const u32 stop = CODE + 0x40;
    place({addiu(t0, zero, 1), addiu(t1, t0, 1), addu(t2, t1, t0), addiu(t3, t2, 4), addiu(t0, t0, 2),
           j(stop), addu(t1, t1, t3)});
    auto pass = [&] {
        const u64 before = psx_cycle_count + g_psx_cyc_batch;
        EXPECT_EQ(run(CODE, stop), stop);
        return psx_cycle_count + g_psx_cyc_batch - before;
    };
    const u64 cold = pass();
    const u64 warm = pass();
    EXPECT_LT(warm, cold);
    EXPECT_EQ(pass(), warm);
    psx_icache_isc_store(0x804, CODE, 0); // the tag test mode's store of 0: the first line turns invalid
    const u32 line = (CODE & 0xFF0u) >> 2;
    ASSERT_EQ(g_psx_icache_tv[line], CODE | 2u);
    EXPECT_GT(pass(), warm);
    EXPECT_EQ(g_psx_icache_tv[line], CODE);
    EXPECT_EQ(pass(), warm);
    EXPECT_EQ(cpu.gpr[t1], 2u + 7u);
}

// A loop's branch and delay slot rewritten behind the bus (no store forgets the executed-pc
// notes, as when a loader copies code straight into RAM) run as they now read.
TEST_F(InterpTest, ALoopsBranchAndSlotRewrittenBehindTheBusRunAsTheyNowRead)
{
    const u32 stop = place({addiu(a0, zero, 3), addiu(a0, a0, -1), addiu(t1, t1, 1), bne(a0, zero, -3),
                            addiu(t2, t2, 1)});
    const u32 branch = (CODE & 0x1FFFFFFFu) + 12;
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[t2], 3u);
    write_ram_word(branch + 4, addiu(t2, t2, 10));
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[t1], 6u);
    EXPECT_EQ(cpu.gpr[t2], 33u);
    write_ram_word(branch, bne(a0, t3, -3)); // t3 is 1: two passes
    cpu.gpr[t3] = 1;
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[t1], 8u);
    EXPECT_EQ(cpu.gpr[t2], 53u);
}

// The op after a load, rewritten behind the bus into one that reads the load's register,
// still sees the register's old value (the load is in flight) on the pass that finds it
// changed, though the block's earlier passes wrote each load's value at once.
TEST_F(InterpTest, AnOpRewrittenBehindTheBusToReadTheLoadBeforeItSeesTheOldValue)
{
    for (u32 i = 0; i < 32; i++)
        psx_write_word(DATA + 4 * i, 1u << i);
    const u32 stop = place({lw(t2, 0, t0), addu(s0, s0, zero), addiu(a0, a0, -1), addu(t3, t3, t2), bne(a0, zero, -5),
                            addiu(t0, t0, 4), addu(v0, t3, zero)});
    cpu.gpr[t0] = DATA;
    cpu.gpr[a0] = 20;
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[t3], 0xFFFFFu);
    write_ram_word((CODE & 0x1FFFFFFFu) + 4, addu(t1, t1, t2));
    cpu.gpr[t0] = DATA;
    cpu.gpr[a0] = 3;
    cpu.gpr[t2] = 1000;
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[t1], 1000u + 1 + 2); // each pass adds the value loaded by the pass before
}

TEST_F(InterpTest, ControlTransferInADelaySlotIsReportedAndTheJumpCompletes)
{
    const u32 stop = place({j(0x80100010u), beq(zero, zero, 5), addiu(t0, zero, 1), nop(), addiu(t1, zero, 2)});
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[t0], 0u);
    EXPECT_EQ(cpu.gpr[t1], 2u);
    EXPECT_STREQ(g_dirty_ram_last_unsupported_reason, "control-transfer in delay slot");
}

using InterpDeath = InterpTest;

TEST_F(InterpDeath, ReservedInstructionWithoutAHandlerStopsWithTheCrashLine)
{
    psx_write_word(VECTOR, 0);
    place({addiu(t0, zero, 1), 0x7C000000u});
    EXPECT_EXIT(run(CODE, CODE + 8), ::testing::ExitedWithCode(1),
                "reserved instruction 0x7C000000 \\(primary opcode\\) at PC=0x80100004");
}

// The guest cycle profile's block: the interpreter names each block it enters, from the
// stretch's entry to the target of the last branch or jump (taken or not; straight code
// running on enters none), also for a loop its chains run.
TEST_F(InterpTest, EachBlockEnteredBecomesTheLastBlock)
{
    const u32 far = CODE + 0x100, loop = CODE + 0x200;
    struct Case {
        const char* name;
        std::vector<u32> code, at_far, at_loop;
        u32 stop, last;
        int passes;
    } cases[] = {
        {"straight line: the entry", {addiu(t0, zero, 1), addiu(t1, t0, 1)}, {}, {}, CODE + 8, CODE, 1},
        {"a jump, then on to the stop", {addiu(t0, zero, 1), j(far), nop()}, {addiu(t1, t0, 1), addiu(t2, t1, 1)}, {},
         far + 8, far, 1},
        {"a jump to the stop", {addiu(t0, zero, 1), j(far), nop()}, {}, {}, far, far, 1},
        {"a counted loop, run again from its notes: the block after its branch",
         {addiu(t0, zero, 40), j(loop), nop()},
         {},
         {addiu(t1, t1, 3), addiu(t0, t0, -1), bne(t0, zero, -3), nop()},
         loop + 16,
         loop + 16,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto put = [this](const std::vector<u32>& words, u32 at) {
            for (size_t i = 0; i < words.size(); i++)
                psx_write_word(at + 4 * u32(i), words[i]);
        };
        put(c.code, CODE);
        put(c.at_far, far);
        put(c.at_loop, loop);
        for (int pass = 0; pass < c.passes; pass++) {
            g_psx_last_block = 0xDEAD0000u;
            EXPECT_EQ(run(CODE, c.stop), c.stop);
            EXPECT_EQ(g_psx_last_block, c.last) << std::hex << g_psx_last_block << " pass " << pass;
        }
        TearDown();
    }
}

} // namespace
