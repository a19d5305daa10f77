// The generated-code contract as the translations of the guest programs carry it:
// entry and resume through pc, the game-table accessors, the per-unit partial-word and
// division routines, the folded multiply-and-read, and the decoder's register masks that
// the cycle step receives.
#include <vector>

#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/mips_decode.h"
#include "runtime/dispatch/psx_game_run.h"
#include "runtime/dispatch/recomp_support.h"
#include "tests/support/guest_runner.h"

namespace guest_hello {
void func_80010000(CPUState* cpu);
}

namespace {

using Contract = DispatchTest;

// The start-up code at 0x80010000: sp set, .bss cleared, then jal main at 0x8001002C
// (return point 0x80010034) and jal guest_exit at 0x80010034 (return point 0x8001003C).
TEST_F(Contract, EntryAndResumeThroughPc)
{
    psx_game_tables_install(&guest_hello::k_psx_game_tables);
    load_exe(std::string(CORVANE_GUEST_DIR) + "/hello.exe");
    for (u32 pc : {0u, 0x80010004u}) { // 0x80010004 is no label: start at the entry
        cpu.pc = pc;
        cpu.gpr[29] = 0;
        guest_hello::func_80010000(&cpu);
        EXPECT_EQ(cpu.gpr[29], 0x801FFF00u);
        EXPECT_EQ(cpu.gpr[31], 0x80010034u);
        EXPECT_TRUE(psx_game_is_function_entry(cpu.pc)) << std::hex << cpu.pc; // main
        EXPECT_EQ(g_psx_last_fn_entry, 0x80010000u);
        EXPECT_EQ(g_psx_cyc_bb_defer, 0);
    }
    const u32 main_pc = cpu.pc;
    g_psx_last_fn_entry = 0;
    cpu.pc = 0x80010034u;
    cpu.gpr[2] = 7;
    cpu.gpr[29] = 0x1234;
    guest_hello::func_80010000(&cpu);
    EXPECT_EQ(cpu.gpr[29], 0x1234u); // resumed after the call, not from the entry
    EXPECT_EQ(cpu.gpr[4], 7u);       // a0 = main's result, in the delay slot
    EXPECT_EQ(cpu.gpr[31], 0x8001003Cu);
    EXPECT_NE(cpu.pc, main_pc);
    EXPECT_TRUE(psx_game_is_function_entry(cpu.pc));
    EXPECT_EQ(g_psx_last_fn_entry, 0u); // set at the entry only
}

TEST_F(Contract, GameAccessorsAcceptOnlyTheKseg0FormOfRows)
{
    const PsxGameTables& t = guest_hello::k_psx_game_tables;
    psx_game_tables_install(&t);
    load_exe(std::string(CORVANE_GUEST_DIR) + "/hello.exe");
    EXPECT_EQ(t.text_first, 0x80010000u);
    EXPECT_EQ(psx_game_row(0x80010000u), &t.rows[0]);
    EXPECT_EQ(t.rows[0].resume_pc, 0u);
    EXPECT_TRUE(psx_game_is_function_entry(0x80010034u)); // resume point
    EXPECT_EQ(psx_game_row(0x80010034u)->resume_pc, 0x80010034u);
    for (u32 a : {0xA0010000u, 0x00010000u, 0x80010002u, 0x80010004u, t.text_last + 4})
        EXPECT_EQ(psx_game_row(a), nullptr) << std::hex << a;
    EXPECT_EQ(psx_game_text_native_ok(0x80010004u), 0);
    EXPECT_EQ(psx_game_text_native_ok(0x80010000u), 1);
    EXPECT_EQ(psx_game_address_in_text(0x80010000u), 1);
    EXPECT_EQ(psx_game_address_in_text(t.text_last + 4), 1); // same 2 KiB page
    EXPECT_EQ(psx_game_address_in_text(0x8000F800u), 0);
    EXPECT_EQ(psx_game_address_in_text((t.text_last + 0x800) & ~0x7FFu), 0);
    psx_game_tables_install(nullptr);
    EXPECT_EQ(psx_game_row(0x80010000u), nullptr);
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80010000u), 0);
}

// The hand-off keeps a row's intact verdict; tables installed since have verdicts of their own.
TEST_F(Contract, AKeptVerdictBelongsToTheTablesItWasMadeFor)
{
    const PsxGameTables& t = guest_hello::k_psx_game_tables;
    psx_game_tables_install(&t);
    load_exe(std::string(CORVANE_GUEST_DIR) + "/hello.exe");
    ASSERT_EQ(psx_game_text_native_ok(0x80010000u), 1);
    ASSERT_EQ(psx_game_text_native_ok(0x80010000u), 1); // now from the kept verdict
    const std::vector<PsxCodeRange> kernel(t.range_count, PsxCodeRange{0x80000000u, 4}); // no game text
    PsxGameTables other = t;
    other.ranges = kernel.data();
    psx_game_tables_install(&other);
    EXPECT_EQ(psx_game_text_native_ok(0x80010000u), 0);
    EXPECT_EQ(psx_dispatch_game_compiled(&cpu, 0x80010000u), 0);
    psx_game_tables_install(&t);
    EXPECT_EQ(psx_game_text_native_ok(0x80010000u), 1);
    psx_game_tables_install(nullptr);
}

// The dispatcher's one look-up: the row comes back exactly where its translation may run,
// and running it enters at the row's resume point as a native game entry.
TEST_F(Contract, TheNativeRowIsFoundOnceAndRunsFromItsResumePoint)
{
    const PsxGameTables& t = guest_hello::k_psx_game_tables;
    psx_game_tables_install(&t);
    load_exe(std::string(CORVANE_GUEST_DIR) + "/hello.exe");
    for (u32 a : {0x80010000u, 0x80010034u, 0x80010004u, 0x80010002u, 0xA0010000u, t.text_last + 4}) {
        const PsxGameDispatchRow* row = psx_game_native_row(a);
        EXPECT_EQ(row != nullptr, psx_game_text_native_ok(a) == 1) << std::hex << a;
        if (row)
            EXPECT_EQ(row, psx_game_row(a)) << std::hex << a;
    }
    const u32 word = psx_read_word(0x80010000u);
    psx_write_word(0x80010000u, word ^ 0x10000u); // the entry's code changed
    EXPECT_EQ(psx_game_native_row(0x80010000u), nullptr);
    psx_write_word(0x80010000u, word);
    EXPECT_NE(psx_game_native_row(0x80010000u), nullptr); // intact again

    const PsxGameDispatchRow* resume = psx_game_native_row(0x80010034u);
    ASSERT_NE(resume, nullptr);
    const u64 entries = g_psx_exec_total.native_entries;
    cpu.pc = 0;
    cpu.gpr[2] = 7;
    cpu.gpr[29] = 0x1234;
    psx_game_run_row(&cpu, 0x80010034u, resume);
    EXPECT_EQ(cpu.gpr[29], 0x1234u); // resumed after main's call, not from the entry
    EXPECT_EQ(cpu.gpr[4], 7u);
    EXPECT_EQ(cpu.gpr[31], 0x8001003Cu);
    EXPECT_EQ(g_psx_exec_total.native_entries, entries + 1);

    // The interpreter's hand-off takes the same row: it ran (1), once; changed code is left to it (0).
    cpu.pc = 0;
    cpu.gpr[31] = 0;
    EXPECT_EQ(interp_enter_compiled(&cpu, 0x80010034u), 1);
    EXPECT_EQ(cpu.gpr[31], 0x8001003Cu);
    EXPECT_EQ(g_psx_exec_total.native_entries, entries + 2);
    psx_write_word(0x80010034u, psx_read_word(0x80010034u) ^ 0x10000u);
    EXPECT_EQ(interp_enter_compiled(&cpu, 0x80010034u), 0);
    EXPECT_EQ(g_psx_exec_total.native_entries, entries + 2);
    psx_game_tables_install(nullptr);
    EXPECT_EQ(psx_game_native_row(0x80010000u), nullptr);
}

// An entry row enters at the function's entry even where the entry is also one of its labels
// (loadchain's loop at 0x80010234 branches back to it): the entry's own bookkeeping runs.
TEST_F(Contract, AnEntryRowThatIsAlsoALabelRunsFromTheEntry)
{
    psx_game_tables_install(&guest_loadchain::k_psx_game_tables);
    load_exe(std::string(CORVANE_GUEST_DIR) + "/loadchain.exe");
    const PsxGameDispatchRow* row = psx_game_native_row(0x80010234u);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->resume_pc, 0u);
    write_ram_word(0x100004, 3); // the loop's divisor: no zero division
    cpu.gpr[16] = 0x80100000u;   // s0, s1, s2: the records it reads and writes
    cpu.gpr[17] = 0x80100100u;
    cpu.gpr[18] = 0x80100200u;
    cpu.gpr[22] = 1; // s6: one pass
    g_psx_last_fn_entry = 0;
    cpu.pc = 0;
    psx_game_run_row(&cpu, 0x80010234u, row);
    EXPECT_EQ(g_psx_last_fn_entry, 0x80010234u);
    EXPECT_EQ(cpu.gpr[22], 0u);
    EXPECT_EQ(cpu.pc, 0x800100B8u); // the call after the loop
    psx_game_tables_install(nullptr);
}

TEST_F(Contract, PartialWordLoadsAndStores)
{
    const u32 mem = 0x44332211u, reg = 0xDDCCBBAAu;
    struct Case {
        u32 offset, lwl, lwr, swl, swr;
    } cases[] = {
        {0, 0x11CCBBAAu, 0x44332211u, 0x443322DDu, 0xDDCCBBAAu},
        {1, 0x2211BBAAu, 0xDD443322u, 0x4433DDCCu, 0xCCBBAA11u},
        {2, 0x332211AAu, 0xDDCC4433u, 0x44DDCCBBu, 0xBBAA2211u},
        {3, 0x44332211u, 0xDDCCBB44u, 0xDDCCBBAAu, 0xAA332211u},
    };
    for (const Case& c : cases) {
        write_ram_word(0x100, mem);
        u32 local = 0;
        PsxUnitFast fast = psx_unit_fast();
        PsxUnitQ q = 0;
        EXPECT_EQ(psx_lwl<0>(&cpu, 0x80000100u + c.offset, reg, 2, local, fast, q), c.lwl) << c.offset;
        EXPECT_EQ(psx_lwr<0>(&cpu, 0x80000100u + c.offset, reg, 2, local, fast, q), c.lwr) << c.offset;
        EXPECT_EQ(local, 0u); // outside a translation every charge goes straight through
        psx_swl(&cpu, 0x80000100u + c.offset, reg);
        EXPECT_EQ(cpu.read_word(0x80000100u), c.swl) << c.offset;
        write_ram_word(0x100, mem);
        psx_swr(&cpu, 0x80000100u + c.offset, reg);
        EXPECT_EQ(cpu.read_word(0x80000100u), c.swr) << c.offset;
    }
}

TEST_F(Contract, DivisionNeverTraps)
{
    struct Case {
        bool is_signed;
        u32 n, d, lo, hi;
    } cases[] = {
        {false, 7, 0, 0xFFFFFFFFu, 7},
        {true, u32(-7), 0, 1, u32(-7)},
        {true, 7, 0, 0xFFFFFFFFu, 7},
        {true, 0x80000000u, u32(-1), 0x80000000u, 0},
        {true, u32(-7), 2, u32(-3), u32(-1)},
        {false, 0xFFFFFFFFu, 16, 0x0FFFFFFFu, 15},
    };
    for (const Case& c : cases) {
        if (c.is_signed)
            psx_div_result(&cpu, c.n, c.d);
        else
            psx_divu_result(&cpu, c.n, c.d);
        EXPECT_EQ(cpu.lo, c.lo) << c.n << "/" << c.d;
        EXPECT_EQ(cpu.hi, c.hi) << c.n << "/" << c.d;
    }
    psx_mult_result(&cpu, u32(-3), 5);
    EXPECT_EQ(cpu.lo, u32(-15));
    EXPECT_EQ(cpu.hi, 0xFFFFFFFFu);
    psx_multu_result(&cpu, 0xFFFFFFFFu, 2);
    EXPECT_EQ(cpu.lo, 0xFFFFFFFEu);
    EXPECT_EQ(cpu.hi, 1u);
}

// A multiply or divide with its result read by the next instruction, folded into one clock
// update from the quiet fast state: the same clock, batch, batch limit and busy time as the
// two steps, and a refusal that changes nothing whenever one of the two steps' deadline
// tests could fire.
TEST_F(Contract, MuldivPairMatchesItsTwoSteps)
{
    struct Clock {
        u64 cycle, ready;
        u32 batch, limit;
        bool operator==(const Clock&) const = default;
    };
    const auto now = [&] { return Clock{psx_cycle_count, cpu.muldiv_ready, g_psx_cyc_batch, g_psx_cyc_batch_limit}; };
    const u64 base = 100000;
    const auto start = [&](u32 batch, u64 deadline) {
        psx_cycle_count = base;
        psx_next_service_cycle = deadline;
        g_psx_cyc_batch = batch;
        g_psx_cyc_batch_limit = 9;
        cpu.muldiv_ready = 0;
    };
    // The quiet scoreboard: no credit anywhere, no load pending or just promoted.
    std::memset(cpu.load_credits, 0, sizeof cpu.load_credits);
    cpu.load_sink = u8(cpu.load_latency);
    cpu.load_active = 0;
    cpu.load_last = PSX_LOAD_NONE;
    cpu.load_pending = PSX_LOAD_NONE;
    g_psx_cyc_bb_defer++;
    ASSERT_TRUE(psx_unit_fast());
    ASSERT_TRUE(psx_scoreboard_quiet_inl(&cpu));
    for (const u32 n : {0u, 1u, 2u, 3u, 9u, 37u}) {
        for (const u32 batch : {0u, 4u}) {
            for (const u32 run : {0u, 3u}) {
                // The two steps, with the deadline out of reach.
                start(batch, base + 1000);
                u32 local = run;
                PsxUnitFast fast = 1;
                PsxUnitQ q = 1;
                psx_cyc_step_q<0>(&cpu, local, fast, q);
                psx_muldiv_set_q(&cpu, n, local, fast, q);
                psx_cyc_step_q<0>(&cpu, local, fast, q);
                psx_muldiv_stall_q(&cpu, local, fast, q);
                ASSERT_TRUE(q);
                ASSERT_EQ(local, 0u);
                const Clock two = now();
                // The fold: its clock just short of the deadline, then the deadline at it,
                // then the deadline due now.
                for (const u64 deadline : {two.cycle + 1, two.cycle, u64(0)}) {
                    start(batch, deadline);
                    const Clock before = now();
                    local = run;
                    const bool folded = psx_muldiv_pair_q(&cpu, n, local, true);
                    EXPECT_EQ(folded, deadline > two.cycle) << n << " " << batch << " " << run << " " << deadline;
                    EXPECT_TRUE(now() == (folded ? two : before)) << n << " " << batch << " " << run << " " << deadline;
                    EXPECT_EQ(local, folded ? 0u : run);
                }
            }
        }
    }
    u32 local = 0;
    start(0, base + 1000);
    EXPECT_FALSE(psx_muldiv_pair_q(&cpu, 5, local, false)); // not quiet: the two steps
    g_psx_cyc_bb_defer--;
    psx_cycles_reset_for_boot();
}

// The unit's cycle step and word load, their quiet shortcuts included, against the
// runtime's routines: one sequence of steps and loads (a load's destination named, loads
// back to back, a load's base in flight) leaves the same scoreboard and the same clock
// after every op. The unit reads its fast and quiet flags before each op, as a
// translation does after a load.
TEST_F(Contract, UnitStepAndLoadMatchTheRuntime)
{
    struct Op {
        bool load;
        u32 mask, rt;
    } const ops[] = {
        {false, 0x101, 0}, {false, 0, 0}, {true, 1u << 29, 9}, {false, 1u << 9, 0}, {false, 0, 0},
        {true, 1u << 29, 9}, {true, 1u << 29, 8}, {false, 0, 0}, {false, 0x300, 0}, {true, 1u << 8, 8},
        {false, 0, 0}, {false, 0, 0}, {false, 0, 0}, {false, 0, 0}, {false, 0, 0}, {false, 0, 0},
    };
    struct After {
        u8 scoreboard[offsetof(CPUState, load_latency) + 4 - offsetof(CPUState, load_credits)];
        u64 cycles;
        bool operator==(const After&) const = default;
    };
    const auto after = [&](u64 start) {
        After a;
        std::memcpy(a.scoreboard, cpu.load_credits, sizeof a.scoreboard);
        a.cycles = psx_get_cycle_count() - start;
        return a;
    };
    write_ram_word(0x100, 0x12345678u);
    g_psx_cyc_bb_defer++; // inside a translation: batched charges only add to the batch
    std::vector<After> runtime;
    psx_cpu_state_boot(&cpu);
    u64 start = psx_get_cycle_count();
    for (const Op& o : ops) {
        if (o.load)
            EXPECT_EQ(psx_cyc_load_word(&cpu, 0x80000100u, o.rt, o.mask), 0x12345678u);
        else
            psx_cyc_step(&cpu, o.mask);
        runtime.push_back(after(start));
    }
    psx_cpu_state_boot(&cpu);
    start = psx_get_cycle_count();
    u32 quiet_ops = 0;
    for (size_t i = 0; i < std::size(ops); i++) {
        const Op& o = ops[i];
        u32 local = 0;
        PsxUnitFast fast;
        PsxUnitQ q;
        psx_unit_resync(&cpu, fast, q);
        ASSERT_TRUE(fast);
        quiet_ops += q;
        // The masks as a translation's constants.
        const auto step = [&]<u32 M>() { psx_cyc_step_q<M>(&cpu, local, fast, q); };
        const auto load = [&]<u32 M>() { return psx_cyc_load_k<M, 4>(&cpu, 0x80000100u, o.rt, local, fast, q); };
        if (o.load)
            EXPECT_EQ(o.mask == 1u << 29 ? load.operator()<1u << 29>() : load.operator()<1u << 8>(), 0x12345678u);
        else if (o.mask == 0)
            step.operator()<0>();
        else
            o.mask == 0x101 ? step.operator()<0x101>() : o.mask == 0x200 ? step.operator()<0x200>() : step.operator()<0x300>();
        psx_unit_commit(local);
        EXPECT_TRUE(after(start) == runtime[i]) << "op " << i;
    }
    EXPECT_GT(quiet_ops, 2u); // the shortcuts were taken
    g_psx_cyc_bb_defer--;
    psx_cycles_reset_for_boot();
}

// A run's steps after its first (psx_cyc_step_k_next) against full steps, in the fast state:
// from the quiet state, a load just issued and a load promoted with its credit left; the
// same scoreboard and local count after every step.
TEST_F(Contract, RunStepsAfterTheFirstMatchFullSteps)
{
    constexpr size_t n = offsetof(CPUState, load_latency) + 4 - offsetof(CPUState, load_credits);
    const struct {
        const char* name;
        int loads, steps_before;
    } starts[] = {{"quiet", 0, 0}, {"load pending", 1, 0}, {"load promoted", 1, 1}, {"two loads", 2, 0}};
    write_ram_word(0x100, 0x12345678u);
    g_psx_cyc_bb_defer++; // inside a translation
    for (const auto& st : starts) {
        std::vector<std::vector<u8>> got[2];
        for (int way = 0; way < 2; way++) {
            psx_cpu_state_boot(&cpu);
            for (int i = 0; i < st.loads; i++)
                psx_cyc_load_word(&cpu, 0x80000100u, 9 - i, 0);
            for (int i = 0; i < st.steps_before; i++)
                psx_cyc_step(&cpu, 0);
            u32 local = 0;
            PsxUnitFast fast;
            PsxUnitQ q;
            psx_unit_resync(&cpu, fast, q);
            ASSERT_TRUE(fast);
            const auto note = [&] {
                std::vector<u8> v(reinterpret_cast<const u8*>(cpu.load_credits), reinterpret_cast<const u8*>(cpu.load_credits) + n);
                v.push_back(u8(local));
                got[way].push_back(v);
            };
            psx_cyc_step_k<0x4u>(&cpu, local, fast);
            note();
            if (way == 0) {
                psx_cyc_step_k<0x200u>(&cpu, local, fast), note();
                psx_cyc_step_k<0u>(&cpu, local, fast), note();
                psx_cyc_step_k<0x100u>(&cpu, local, fast), note();
            } else {
                psx_cyc_step_k_next<0x200u, 1>(&cpu, local, fast), note();
                psx_cyc_step_k_next<0u, 2>(&cpu, local, fast), note();
                psx_cyc_step_k_next<0x100u, 2>(&cpu, local, fast), note();
            }
        }
        EXPECT_EQ(got[0], got[1]) << st.name;
    }
    g_psx_cyc_bb_defer--;
    psx_cycles_reset_for_boot();
}

// The unit's multiply/divide issue and mfhi/mflo interlock in the fast state against the
// runtime's routines, from the quiet state and with a load still pending or its credit
// left (the interlock's wait shrinks that credit): the same scoreboard, clock and busy
// time after each, and the quiet flag as a fresh read of the state gives it.
TEST_F(Contract, UnitMuldivMatchesTheRuntimeQuietOrNot)
{
    struct After {
        u8 scoreboard[offsetof(CPUState, load_latency) + 4 - offsetof(CPUState, load_credits)];
        u64 cycles, ready;
        bool operator==(const After&) const = default;
    };
    const struct {
        const char* name;
        int loads, steps_before;
        u32 busy, steps_between;
    } starts[] = {{"quiet", 0, 0, 9, 1},         {"load pending", 1, 0, 9, 1},    {"load promoted", 1, 1, 9, 0},
                  {"two loads", 2, 0, 37, 1},    {"one cycle short", 1, 0, 3, 1}, {"unit done", 1, 0, 2, 3},
                  {"long wait", 1, 1, 37, 2}};
    write_ram_word(0x100, 0x12345678u);
    g_psx_cyc_bb_defer++; // inside a translation
    u32 inline_unquiet = 0;
    for (const auto& st : starts) {
        std::vector<After> got[2];
        for (int way = 0; way < 2; way++) {
            psx_cpu_state_boot(&cpu);
            psx_next_service_cycle = psx_cycle_count + 100000; // out of reach
            for (int i = 0; i < st.loads; i++)
                psx_cyc_load_word(&cpu, 0x80000100u, 9 - i, 0);
            for (int i = 0; i < st.steps_before; i++)
                psx_cyc_step(&cpu, 0);
            const u64 start = psx_get_cycle_count();
            const auto note = [&] {
                After a;
                std::memcpy(a.scoreboard, cpu.load_credits, sizeof a.scoreboard);
                a.cycles = psx_get_cycle_count() - start;
                a.ready = cpu.muldiv_ready - start;
                got[way].push_back(a);
            };
            if (way == 0) {
                psx_muldiv_set(&cpu, st.busy), note();
                for (u32 i = 0; i < st.steps_between; i++)
                    psx_cyc_step(&cpu, 0), note();
                psx_muldiv_stall(&cpu), note();
                continue;
            }
            u32 local = 0;
            PsxUnitFast fast;
            PsxUnitQ q;
            psx_unit_resync(&cpu, fast, q);
            ASSERT_TRUE(fast);
            inline_unquiet += !q;
            psx_muldiv_set_q(&cpu, st.busy, local, fast, q);
            EXPECT_EQ(local, 0u) << st.name;
            EXPECT_EQ(bool(q), psx_scoreboard_quiet_inl(&cpu)) << st.name;
            note();
            for (u32 i = 0; i < st.steps_between; i++) {
                psx_cyc_step_q<0>(&cpu, local, fast, q);
                psx_unit_commit(local);
                note();
            }
            psx_unit_requalify(&cpu, fast, q);
            psx_muldiv_stall_q(&cpu, local, fast, q);
            EXPECT_EQ(local, 0u) << st.name;
            EXPECT_EQ(bool(q), psx_scoreboard_quiet_inl(&cpu)) << st.name;
            EXPECT_EQ(fast & 1, 1) << st.name;
            note();
        }
        EXPECT_EQ(got[0], got[1]) << st.name;
    }
    EXPECT_GT(inline_unquiet, 3u);
    g_psx_cyc_bb_defer--;
    psx_cycles_reset_for_boot();
}

// The byte load's inline test follows PSX_POLL_PROOF as the switch reader keeps it: read on
// first use after a reset of the switches, then kept for the run until the next reset.
TEST_F(Contract, ByteLoadQuickTestFollowsThePollProofSwitch)
{
    const int delay = g_psx_load_delay;
    g_psx_load_delay = 1;
    const auto open = [] { return psx_byte_load_quick_open(0x80000100u, 0, 0); };
    const struct {
        const char* text; // null: unset
        bool open;
    } cases[] = {{nullptr, true}, {"5", false}, {"0", true}, {"1", false}, {"-3", true}, {"", true}};
    for (const auto& c : cases) {
        if (c.text)
            setenv("PSX_POLL_PROOF", c.text, 1);
        else
            unsetenv("PSX_POLL_PROOF");
        psx_switches_reset_for_tests();
        EXPECT_EQ(open(), c.open) << (c.text ? c.text : "unset");
        setenv("PSX_POLL_PROOF", c.open ? "9" : "0", 1); // changed without a reset: kept
        EXPECT_EQ(open(), c.open) << (c.text ? c.text : "unset");
    }
    unsetenv("PSX_POLL_PROOF");
    psx_switches_reset_for_tests();
    EXPECT_TRUE(open());
    g_psx_load_delay = delay;
}

// The unit's inline byte load against the general path a translation took before it (the
// local count committed, the runtime's timed byte load, the states read again): from the
// quiet state, a load of the same register pending, another register's credit left and
// the base in flight; RAM through every segment and the addresses that go to the bus;
// with a batch and a local count, and with the deadline out of reach or reached by the
// access itself. The same value, clock, batch, batch limit, scoreboard and flags.
TEST_F(Contract, UnitByteLoadMatchesTheRuntime)
{
    struct After {
        u8 scoreboard[offsetof(CPUState, load_latency) + 4 - offsetof(CPUState, load_credits)];
        u64 cycles;
        u32 batch, limit, value, local;
        PsxUnitFast fast;
        PsxUnitQ q;
        bool operator==(const After&) const = default;
    };
    enum Start { quiet, same_pending, other_credit, base_in_flight };
    constexpr u32 rt = 9, base_reg = 8;
    u8* ram = memory_get_ram_ptr();
    ram[0x101] = 0x85, ram[0x102] = 0x7F, ram[0x103] = 0x00;
    g_psx_cyc_bb_defer++;
    u64 clock = 200000;
    u32 shortcuts = 0, served = 0;
    const auto prepare = [&](Start st, u32 batch) {
        psx_cycle_count = clock;
        psx_next_service_cycle = clock + 100000;
        std::memset(cpu.load_credits, 0, sizeof cpu.load_credits);
        cpu.load_latency = 0;
        cpu.load_sink = 0;
        cpu.load_active = 0;
        cpu.load_last = PSX_LOAD_NONE;
        cpu.load_pending = PSX_LOAD_NONE;
        if (st != quiet)
            psx_cyc_load_word(&cpu, 0x80000100u, st == same_pending ? rt : base_reg, 0);
        if (st == other_credit || st == base_in_flight)
            psx_cyc_step(&cpu, 0);
        psx_cyc_batch_flush();
        g_psx_cyc_batch = batch;
        g_psx_cyc_batch_limit = 0;
    };
    const auto result = [&](u64 start, u32 v, u32 local, bool fast, PsxUnitQ q) {
        After a{};
        std::memcpy(a.scoreboard, cpu.load_credits, sizeof a.scoreboard);
        a.cycles = psx_cycle_count - start;
        a.batch = g_psx_cyc_batch, a.limit = g_psx_cyc_batch_limit, a.value = v, a.local = local;
        a.fast = fast, a.q = q;
        return a;
    };
    // One load from a fresh clock with the deadline at offset reach, the general path or the
    // unit's; the clock moves on past it.
    const auto load = [&](bool unit, u32 addr, Start st, u32 batch, u32 run, u64 reach, bool& ld) {
        prepare(st, batch);
        const u64 start = psx_cycle_count;
        psx_next_service_cycle = start + reach;
        u32 local = run, v;
        PsxUnitFast fast;
        PsxUnitQ q;
        psx_unit_resync(&cpu, fast, q);
        ld = false;
        if (!unit) {
            psx_unit_commit(local);
            v = psx_cyc_load_byte(&cpu, addr, rt, st == base_in_flight ? 1u << base_reg : 0u);
            psx_unit_resync(&cpu, fast, q);
        } else if (st == base_in_flight) {
            v = psx_cyc_load_bl<1u << base_reg>(&cpu, addr, rt, local, fast, q, ld);
        } else {
            v = psx_cyc_load_bl<0>(&cpu, addr, rt, local, fast, q, ld);
        }
        const After a = result(start, v, local, fast, q);
        served += unit && psx_next_service_cycle != start + reach; // the devices were served
        clock = psx_cycle_count + 1000;
        return a;
    };
    constexpr u64 far = 100000;
    for (const u32 addr : {0x80000101u, 0x00000102u, 0xA0000103u, 0x1F800004u, 0xBFC00000u, 0xC0000101u})
        for (const Start st : {quiet, same_pending, other_credit, base_in_flight})
            for (const u32 batch : {0u, 5u})
                for (const u32 run : {0u, 3u}) {
                    bool ld;
                    const After general = load(false, addr, st, batch, run, far, ld);
                    const u64 access_end = general.cycles; // the access's charge reaches the clock here
                    for (const u64 reach : {far, access_end}) {
                        const After want = reach == far ? general : load(false, addr, st, batch, run, reach, ld);
                        const After got = load(true, addr, st, batch, run, reach, ld);
                        EXPECT_TRUE(got == want) << std::hex << addr << std::dec << " start " << st << " batch "
                                                 << batch << " run " << run << " reach " << reach;
                        if (ld)
                            EXPECT_TRUE(st == quiet && reach == far);
                        shortcuts += ld;
                    }
                }
    EXPECT_EQ(shortcuts, 3u * 2 * 2); // the three RAM forms, quiet, out of reach
    EXPECT_GT(served, 0u);
    g_psx_cyc_bb_defer--;
    psx_cycles_reset_for_boot();
}

// The unit's multiply busy times (two compares) against the runtime's table, at every
// magnitude boundary.
TEST(UnitTiming, MultiplyBusyTimesMatchTheRuntime)
{
    for (u32 b = 0; b < 32; b++)
        for (const u32 v : {1u << b, (1u << b) - 1, (1u << b) + 1, ~(1u << b), 0u - (1u << b)}) {
            EXPECT_EQ(psx_mult_latency_s_inl(v), PSX_MULT_TAB24[__builtin_clz((v ^ u32(s32(v) >> 31)) | 0x400u)])
                << std::hex << v;
            EXPECT_EQ(psx_mult_latency_u_inl(v), PSX_MULT_TAB24[__builtin_clz(v | 0x400u)]) << std::hex << v;
            EXPECT_EQ(psx_mult_latency_s(v), psx_mult_latency_s_inl(v)) << std::hex << v;
        }
}

TEST(Decoder, RegisterMasksAndShapes)
{
    struct Case {
        u32 word;
        MipsOp op;
        u32 mask;
    } cases[] = {
        {0x3C080000u, MIPS_LUI, 0x100},          // lui t0
        {0x25080004u, MIPS_ADDIU, 0x100},        // addiu t0,t0,4
        {0x24080004u, MIPS_ADDIU, 0x101},        // addiu t0,zero,4
        {0x01000008u, MIPS_JR, 0x101},           // jr t0
        {0x00000000u, MIPS_SLL, 0x001},          // nop
        {0x08004000u, MIPS_J, 0},                // j
        {0x03E00008u, MIPS_JR, 0x80000001u},     // jr ra
        {0xAFB00018u, MIPS_SW, 0x20010000u},     // sw s0,24(sp)
        {0x00808021u, MIPS_ADDU, 0x10011u},      // addu s0,a0,zero
        {0x8FBF0010u, MIPS_LW, 0x20000000u},     // lw ra,16(sp): the base only
        {0x0C004000u, MIPS_JAL, 0x80000000u},    // jal
        {0x04110003u, MIPS_BGEZAL, 0x80000001u}, // bgezal zero
        {0x04130003u, MIPS_BGEZ, 0x1},           // rt 0x13: only 0x10/0x11 patterns link
        {0x04020003u, MIPS_BLTZ, 0x1},           // rt 0x02 is a plain bltz
        {0x42000010u, MIPS_RFE, 0},
        {0x43000010u, MIPS_RFE, 0},              // any rs with bit 4 set: the function decides
        {0x42000002u, MIPS_COP0, 0},             // tlbwi: no TLB, nothing to do
        {0x4210F801u, MIPS_COP0, 0},             // rt and rd fields name nothing
        {0x40411000u, MIPS_CFC0, 0x2},           // cfc0 at,$2
        {0x40C11000u, MIPS_CTC0, 0x2},           // ctc0 at,$2
        {0x40211000u, MIPS_INVALID, 0},          // rs 1
        {0x41011000u, MIPS_INVALID, 0},          // rs 8: bc0f
        {0x4A180001u, MIPS_COP2, 0},
        {0xFC000000u, MIPS_INVALID, 0},
        {0x0000003Fu, MIPS_INVALID, 0},
    };
    for (const Case& c : cases) {
        const MipsInsn in = mips_decode(c.word);
        EXPECT_EQ(in.op, c.op) << std::hex << c.word << " " << mips_op_name(in.op);
        EXPECT_EQ(in.reg_mask, c.mask) << std::hex << c.word;
    }
    EXPECT_EQ(mips_branch_target(mips_decode(0x0C004000u), 0x80010000u), 0x80010000u);
    EXPECT_EQ(mips_branch_target(mips_decode(0x1000FFFFu), 0x80010000u), 0x80010000u); // b .
    // The writes after which a software interrupt may fall due: MTC0 and CTC0 into SR or
    // CAUSE, nothing else.
    for (const auto& [word, writes] : std::vector<std::pair<u32, bool>>{
             {0x40806000u, true}, {0x40C16800u, true}, {0x40817000u, false}, {0x40016000u, false},
             {0x40416800u, false}, {0x42006000u, false}})
        EXPECT_EQ(mips_writes_sr_or_cause(word), writes) << std::hex << word;
    EXPECT_TRUE(mips_has_delay_slot(mips_decode(0x03E00008u)));
    EXPECT_FALSE(mips_has_delay_slot(mips_decode(0x0000000Cu))); // syscall
}

// A translation's stores in the fast state test the bus's set-up once: the stores after
// the first skip the store-wide tests until the state is read again (any call out), an
// SR write (the cache isolated) or a partial-word store. Each of those ends the skip, so
// the next store sees the bus as it now is.
TEST_F(Contract, StoresTestTheBusAgainAfterAnythingThatCanChangeIt)
{
    static std::vector<u32> s_taken;
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
    cpu.cop0[PSX_COP0_SR] = 0;
    u8* const ram = memory_get_ram_ptr();
    const auto word = [&](u32 off) {
        u32 w;
        std::memcpy(&w, ram + off, 4);
        return w;
    };
    std::memset(ram + 0x100000, 0, 64);
    g_psx_cyc_bb_defer++;
    u32 local = 0;
    PsxUnitFast fast;
    PsxUnitQ q;
    psx_unit_resync(&cpu, fast, q);
    ASSERT_EQ(fast, 1);
    psx_unit_store<4>(&cpu, 0x80100000u, 0x11111111u, local, fast, q);
    EXPECT_EQ(word(0x100000), 0x11111111u);
    EXPECT_EQ(fast, 1 | PSX_UNIT_STORE_OPEN);
    // The cache isolated by an SR write inside a run: the next store reaches no RAM.
    cpu.cop0[PSX_COP0_SR] = 0x10000u;
    psx_unit_sr_written(q, fast);
    psx_unit_store<4>(&cpu, 0x80100004u, 0x22222222u, local, fast, q);
    EXPECT_EQ(word(0x100004), 0u);
    cpu.cop0[PSX_COP0_SR] = 0;
    psx_unit_resync(&cpu, fast, q);
    // A bus routine replaced behind a call out: the store after the state is read again
    // goes to it.
    psx_unit_store<4>(&cpu, 0x80100014u, 0x66666666u, local, fast, q);
    const psx_write_fn plain = cpu.write_word;
    cpu.write_word = [](u32 a, u32 v) { s_taken.push_back(a), s_taken.push_back(v); };
    psx_unit_resync(&cpu, fast, q);
    psx_unit_store<4>(&cpu, 0x80100018u, 0x77777777u, local, fast, q);
    cpu.write_word = plain;
    EXPECT_EQ(s_taken, (std::vector<u32>{0x80100018u, 0x77777777u}));
    EXPECT_EQ(word(0x100018), 0u);
    g_psx_cyc_bb_defer--;
}

} // namespace
