// Mod instruction hooks in the interpreter: only a hooked word's own page leaves the fast
// runs, so a hook must still see every execution of its word however the run reaches it
// (a transfer from a page without hooks, a delay slot across a page's end, its own page),
// and the guest's registers and clock come out as they do with no hook armed.
#include <vector>

#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/core/cpu/psx_clock.h"
#include "tests/dispatch/interp/interp_fixture.h"

namespace {

using namespace mips;

std::vector<u32> s_seen; // the address of every hook call

void count_hook(CPUState*, u32 address) { s_seen.push_back(address); }

class InterpHooks : public InterpTest {
protected:
    void TearDown() override
    {
        arm({});
        InterpTest::TearDown();
    }
    // A committed plan with one plugin whose hooks sit at the given words (none: disarmed).
    static void arm(const std::vector<std::pair<u32, u32>>& sites)
    {
        using namespace CorvaneV4;
        mod_clear_plugins_for_tests();
        mod_live::RuntimeMods& m = mod_live::runtime_mods();
        m.initialized = !sites.empty();
        m.plan = ModResolution();
        m.plan.ok = true;
        m.plan.plugins.push_back({"interp-hook", "p", "f", false, false});
        for (const auto& [address, word] : sites)
            ASSERT_TRUE(mod_register_instruction_plugin("interp-hook", address, word, count_hook));
        mod_runtime_activate_plugins();
        ASSERT_EQ(g_psx_mod_instruction_hooks, u32(sites.size()));
    }
    struct Outcome {
        u32 t0, t1, t2;
        u64 cycles;
    };
    Outcome run_loop(u32 start, u32 stop, u32 rounds)
    {
        cpu.gpr[t0] = rounds;
        cpu.gpr[t1] = cpu.gpr[t2] = 0;
        const u64 before = psx_get_cycle_count();
        EXPECT_EQ(run(start, stop, 100000), stop);
        return {cpu.gpr[t0], cpu.gpr[t1], cpu.gpr[t2], psx_get_cycle_count() - before};
    }
};

TEST_F(InterpHooks, EveryExecutionOfAHookedWordIsSeenHoweverTheRunReachesIt)
{
    constexpr u32 A = CODE, B = CODE + 0x1000, rounds = 300;
    // Page A: a plain step, then a jump to page B. Page B: the counted word, the loop's
    // count and its branch back to A. The same loop with the jump in A's last word, so its
    // delay slot is B's first word.
    place({addiu(t1, t1, 1), j(B), nop()}, A);
    const u32 stop = place({addiu(t2, t2, 1), addiu(t0, t0, -1), bne(t0, zero, s32(A - (B + 12)) / 4), nop()}, B);
    constexpr u32 A2 = CODE + 0x2FF8, B2 = CODE + 0x3000; // j at 0x...2FFC, its slot at 0x...3000
    place({addiu(t1, t1, 1), j(B2 + 4)}, A2);
    const u32 stop2 = place({addiu(t2, t2, 1), addiu(t0, t0, -1), bne(t0, zero, s32(A2 - (B2 + 12)) / 4), nop()}, B2);

    struct Case {
        const char* name;
        u32 start, stop;
        std::vector<std::pair<u32, u32>> sites;
    } cases[] = {
        {"hook on the page a transfer enters", A, stop, {{B, addiu(t2, t2, 1)}}},
        {"hook on the page the loop starts in", A, stop, {{A, addiu(t1, t1, 1)}}},
        {"hooks on both pages", A, stop, {{A, addiu(t1, t1, 1)}, {B, addiu(t2, t2, 1)}}},
        {"hook in a delay slot past its page's end", A2, stop2, {{B2, addiu(t2, t2, 1)}}},
        {"hook on another page only", A, stop, {{CODE + 0x8000, nop()}}},
    };
    arm({});
    run_loop(A, stop, rounds); // the cache's lines as every later run finds them
    run_loop(A2, stop2, rounds);
    const Outcome plain = run_loop(A, stop, rounds);
    const Outcome plain2 = run_loop(A2, stop2, rounds);
    ASSERT_EQ(plain.t1, rounds);
    ASSERT_EQ(plain2.t2, rounds);
    for (const Case& c : cases) {
        arm(c.sites);
        s_seen.clear();
        const Outcome o = run_loop(c.start, c.stop, rounds);
        const Outcome& want = c.start == A ? plain : plain2;
        EXPECT_EQ(o.t0, want.t0) << c.name;
        EXPECT_EQ(o.t1, want.t1) << c.name;
        EXPECT_EQ(o.t2, want.t2) << c.name;
        EXPECT_EQ(o.cycles, want.cycles) << c.name << ": a hook takes no guest time";
        for (const auto& [address, word] : c.sites) {
            size_t n = 0;
            for (u32 seen : s_seen)
                n += seen == address;
            const bool run = address != CODE + 0x8000;
            EXPECT_EQ(n, run ? rounds : 0u) << c.name << " at " << std::hex << address;
        }
    }
}

} // namespace
