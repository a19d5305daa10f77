// The hook dispatch entry points called directly, at hook_add's address in the guest
// program mod_hooks (test_hooks_guest.cpp runs the program itself): the game's netplay
// hooks and the offline probe, activation without a plan, vblank callbacks in plan order,
// the plugin context across an interrupt's save and restore, and the abort when an
// instruction callback moves pc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "mods/runtime/mod_hooks.h"
#include "mods/runtime/mod_registry.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/guest_runner.h"
#include "tests/support/process_run.h"

using namespace CorvaneV4;

namespace {

// Takes the address from the nm line for name, such as "80010000 T hook_add". The T limits it to
// global code symbols, and the newline closing the pattern keeps a longer name with the same
// beginning from matching.
u32 symbol(const std::string& name)
{
    const ProcessRun r = run_process({"mipsel-linux-gnu-nm", CORVANE_GUEST_DIR "/mod_hooks.elf"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::smatch m;
    const std::regex line("([0-9a-f]{8}) T " + name + "\n");
    EXPECT_TRUE(std::regex_search(r.out, m, line)) << name;
    return u32(std::stoul(m[1], nullptr, 16));
}

// What the callbacks saw, in order.
std::string s_log;
// Activation callbacks take no arguments, so a test points this at the fixture's CPU before it
// activates the plan.
CPUState* s_cpu;
int s_finish_answer = -1;
void entry_a(CPUState*, u32) { s_log += "A"; }

class ModHooks : public DispatchTest {
protected:
    // A fixture object is built for each test, so nm runs before each SetUp and the address
    // follows the guest program as it was last built.
    const u32 add = symbol("hook_add");

    void SetUp() override
    {
        setenv("PSX_FORCE_INTERP", "1", 1); // read by the machine fixture
        DispatchTest::SetUp();
        // Registrations outlive a test. The hook counts checked below are exact, so anything left
        // from an earlier test would change them.
        mod_clear_plugins_for_tests();
        mod_hooks_clear_netplay_for_tests();
        s_log.clear();
        s_finish_answer = -1;
    }
    // Plugins, netplay hooks and installed entry hooks are dropped before the machine goes. The
    // interpreter switch is the last to be undone.
    void TearDown() override
    {
        mod_clear_plugins_for_tests();
        mod_hooks_clear_netplay_for_tests();
        clear_function_entry_hooks();
        DispatchTest::TearDown();
        unsetenv("PSX_FORCE_INTERP");
    }

    // The order of the two entries is the plan order the tests look for: t-a runs before t-b
    // whatever each of them registers.
    static ModResolution two_plugins()
    {
        ModResolution plan = plan_of({});
        plan.plugins.push_back({"t-a", "p", "fa", false, false});
        plan.plugins.push_back({"t-b", "p", "fb", false, false});
        return plan;
    }
};

int s_netplay_calls;
void netplay_entry(CPUState*, u32) { s_log += "N"; }
// Answering 1 tells the dispatcher that the function is done. It then sends pc to the return
// address in gpr[31] instead of letting the guest body run.
int netplay_filter(CPUState* cpu, u32)
{
    s_netplay_calls++;
    cpu->gpr[2] = 5;
    return 1;
}

TEST_F(ModHooks, GameNetplayHooksAfterThePluginsOfflineOnlyWithTheProbe)
{
    // Address 0 and a null callback are both refused with 0.
    EXPECT_EQ(psx_game_register_netplay_function_entry(0, netplay_entry), 0);
    EXPECT_EQ(psx_game_register_netplay_function_entry(add, nullptr), 0);
    // Setting 0x20000000 turns a KSEG0 address into its KSEG1 alias, for example 0x80010000 into
    // 0xA0010000. Both name the same function, so the next registration finds this one already
    // there, and the list ends with one entry hook and one filter.
    ASSERT_EQ(psx_game_register_netplay_function_entry(add | 0x20000000u, netplay_entry), 1);
    ASSERT_EQ(psx_game_register_netplay_function_entry(add, netplay_entry), 1); // the same: kept once
    ASSERT_EQ(psx_game_register_netplay_function_filter(add, netplay_filter), 1);
    EXPECT_EQ(game_netplay_entry_hooks().size(), 2u);
    // With no plan the counter counts the netplay hooks alone.
    mod_runtime_activate_plugins();
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 2u);
    ASSERT_TRUE(mod_register_function_entry_plugin("t-a", add, entry_a));
    LiveDisc live("");
    ASSERT_TRUE(live.install(two_plugins()));
    mod_runtime_activate_plugins();
    // The two netplay hooks and entry_a. t-b is in the plan but registered nothing, so it adds
    // none.
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 3u);

    // Only the exact text "1" turns the probe on. "10" shows that a matching first character is
    // not enough.
    const struct {
        const char* value;
        bool runs;
    } cases[] = {{"1", true}, {"10", false}, {"true", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("PSX_GAME_FILTER_OFFLINE_PROBE", c.value, 1);
        else
            unsetenv("PSX_GAME_FILTER_OFFLINE_PROBE");
        // The answer has to be forgotten after each change of the variable, or the next dispatch
        // could still use the one from the round before.
        mod_hooks_forget_offline_probe_for_tests();
        s_log.clear();
        // Both registers are set again each round, because a finished call leaves pc at the return
        // address.
        cpu.gpr[31] = 0x80010000;
        cpu.pc = add;
        // With the probe on, the plugin logs A, the netplay entry logs N and the filter finishes
        // the function, giving 1 and pc at gpr[31]. With it off only A is logged, and the result
        // is 0 with pc unmoved.
        EXPECT_EQ(psx_mod_function_entry(&cpu, add), c.runs ? 1 : 0) << (c.value ? c.value : "unset");
        EXPECT_EQ(s_log, c.runs ? "AN" : "A") << (c.value ? c.value : "unset");
        EXPECT_EQ(cpu.pc, c.runs ? 0x80010000u : add);
    }
    unsetenv("PSX_GAME_FILTER_OFFLINE_PROBE");
    mod_hooks_forget_offline_probe_for_tests();
}

int s_resets;
int s_activations;
std::string s_vblank_order;
void count_reset() { s_resets++; }
// Tries to finish a function while no hook is being dispatched. The answer starts at -1, so a 0
// afterwards proves that this ran and was refused.
void count_activation()
{
    s_activations++;
    s_finish_answer = psx_mod_finish_function(s_cpu);
}
void vblank_a() { s_vblank_order += "a"; }
void vblank_b() { s_vblank_order += "b"; }

TEST_F(ModHooks, ActivationAndVblanksFollowThePlan)
{
    // t-r is in no plan here, yet its reset runs at both activations: session resets do not depend
    // on the plan.
    ASSERT_TRUE(mod_register_session_reset_plugin("t-r", count_reset));
    ASSERT_TRUE(mod_register_activation_plugin("t-a", count_activation));
    ASSERT_TRUE(mod_register_vblank_plugin("t-a", vblank_a));
    ASSERT_TRUE(mod_register_vblank_plugin("t-b", vblank_b));
    ASSERT_TRUE(mod_register_function_entry_plugin("t-a", add, entry_a));
    s_resets = s_activations = 0;
    s_cpu = &cpu;
    // No plan: the resets run, nothing activates, no table fills.
    mod_runtime_activate_plugins();
    EXPECT_EQ(s_resets, 1);
    EXPECT_EQ(s_activations, 0);
    EXPECT_EQ(g_psx_mod_function_entry_hooks + g_psx_mod_guest_functions + g_psx_mod_instruction_hooks, 0u);
    s_vblank_order.clear();
    // The vblank counter is not cleared between tests, so it is compared with its value here. It
    // advances even when no callback runs.
    const u64 vblanks = g_mod_vblanks;
    mod_runtime_on_vblank();
    EXPECT_EQ(s_vblank_order, "");
    EXPECT_EQ(g_mod_vblanks, vblanks + 1);

    LiveDisc live("");
    ASSERT_TRUE(live.install(two_plugins()));
    mod_runtime_activate_plugins();
    EXPECT_EQ(s_resets, 2);
    EXPECT_EQ(s_activations, 1);
    EXPECT_EQ(s_finish_answer, 0) << "no CPU is current during activation";
    EXPECT_FALSE(LiveDisc::mods().activating);
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 1u);
    for (int i = 0; i < 3; i++)
        mod_runtime_on_vblank();
    EXPECT_EQ(s_vblank_order, "ababab");
    // One vblank before the plan was installed and three after it.
    EXPECT_EQ(g_mod_vblanks, vblanks + 4);
    // An own-view plan outside a local view: no vblank callback, no hook.
    LiveDisc::mods().own_view_plan = true;
    mod_runtime_on_vblank();
    cpu.gpr[31] = 0x80010000;
    s_log.clear();
    // The hook is still registered and counted. The own-view flag alone makes the dispatcher pass
    // over it and answer 0.
    EXPECT_EQ(psx_mod_function_entry(&cpu, add), 0);
    EXPECT_EQ(s_log, "");
    LiveDisc::mods().own_view_plan = false;
    EXPECT_EQ(s_vblank_order, "ababab");
}

// Inside an entry callback, as interrupt delivery does: the context is saved, a handler
// runs with none, and the saved one comes back (finish is accepted again).
int s_inner_finish, s_outer_finish, s_depth_in;
// Saving only copies the context, so the depth read after it is still 1. Restoring the zeroed
// buffer leaves no hook current and finish answers 0. Restoring the saved bytes makes the outer
// hook current again and finish answers 1.
void interrupted(CPUState* cpu, u32)
{
    u8 saved[32], empty[32] = {};
    mod_runtime_function_entry_context_save(saved);
    s_depth_in = psx_mod_function_entry_active();
    mod_runtime_function_entry_context_restore(empty);
    s_inner_finish = psx_mod_finish_function(cpu);
    mod_runtime_function_entry_context_restore(saved);
    s_outer_finish = psx_mod_finish_function(cpu);
}

TEST_F(ModHooks, AnInterruptInsideAHookKeepsThePluginContext)
{
    ASSERT_TRUE(mod_register_function_entry_plugin("t-b", add, interrupted));
    LiveDisc live("");
    ASSERT_TRUE(live.install(two_plugins()));
    mod_runtime_activate_plugins();
    cpu.gpr[31] = 0x80010000;
    // The second finish request, made after the context came back, is the one that counts: the
    // call reports 1 and pc goes to the return address.
    EXPECT_EQ(psx_mod_function_entry(&cpu, add), 1);
    EXPECT_EQ(s_depth_in, 1);
    EXPECT_EQ(s_inner_finish, 0);
    EXPECT_EQ(s_outer_finish, 1);
    EXPECT_EQ(cpu.pc, 0x80010000u);
    EXPECT_EQ(psx_mod_function_entry_active(), 0);
}

// An instruction callback may not redirect the guest, so even a step of one instruction is enough
// to abort.
void moves_pc(CPUState* cpu, u32) { cpu->pc += 4; }

TEST_F(ModHooks, AnInstructionCallbackThatMovesPcAbortsTheProcess)
{
    ASSERT_TRUE(mod_register_instruction_plugin("t-a", 0x80020000u, 0x24020011u, moves_pc));
    LiveDisc live("");
    ASSERT_TRUE(live.install(two_plugins()));
    mod_runtime_activate_plugins();
    // RAM offset 0x20000 is guest address 0x80020000. The word stored here, the one registered and
    // the one passed to the dispatcher are the same, so the hook matches and its callback is
    // reached.
    write_ram_word(0x20000, 0x24020011u);
    cpu.pc = 0x80020000u;
    // The call runs in a child process, so the abort does not end the test program. The pattern is
    // matched against what the child wrote to standard error.
    EXPECT_DEATH(psx_mod_instruction(&cpu, 0x80020000u, 0x24020011u), "instruction hook at 0x80020000 changed pc");
}

} // namespace
