// Plugins' hooks in the running guest, interpreted and translated: the plugin is C
// (hooks_plugin.c) built by the system compiler as a shared object with the addresses
// mipsel-linux-gnu-nm names in the guest program mod_hooks and the words objdump shows, and
// loaded before the plan is committed. The translation is made with the program's hooked
// functions and instructions as a game.toml lists them (mod_hooks_toml.py, tools/ws_sites).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "mods/runtime/mod_hooks.h"
#include "mods/runtime/mod_registry.h"
#include "platform/plat_dynlib.h"
#include "runtime/core/cpu/psx_clock.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/guest_runner.h"
#include "tests/support/process_run.h"

GUEST_TRANSLATION(mod_hooks_hooked)

using namespace CorvaneV4;

namespace {

const char* const k_elf = CORVANE_GUEST_DIR "/mod_hooks.elf";

u32 symbol(const std::string& nm, const std::string& name)
{
    std::smatch m;
    EXPECT_TRUE(std::regex_search(nm, m, std::regex("([0-9a-f]{8}) T " + name + "\n"))) << name;
    return m.empty() ? 0 : u32(std::stoul(m[1], nullptr, 16));
}

// The instruction word objdump shows at address.
u32 word_at(const std::string& dump, u32 address)
{
    char at[16];
    std::snprintf(at, sizeof at, "%08x:", address);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(dump, m, std::regex(std::string(at) + "\\s+([0-9a-f]{8})\\s"))) << at;
    return m.empty() ? 0 : u32(std::stoul(m[1], nullptr, 16));
}

struct Plugin {
    ScratchDir dir;
    void* lib = nullptr;
    u32 add = 0, triple = 0, site = 0, helper = 0, site_word = 0, slot_word = 0;
    int (*register_scenario)(int) = nullptr;
    const char* log = nullptr;
    int* finish_answer = nullptr;
    int* vblanks = nullptr;
    int* replace_slot = nullptr;
    const u32 *outer_result = nullptr, *inner_result = nullptr;
    const int *outer_kept = nullptr, *inner_kept = nullptr;

    template <class T> void bind(T& out, const char* name)
    {
        out = reinterpret_cast<T>(plat_dynlib_symbol(lib, name));
        EXPECT_NE(out, nullptr) << name;
    }

    Plugin()
    {
        const ProcessRun nm = run_process({"mipsel-linux-gnu-nm", k_elf});
        const ProcessRun dump = run_process({"mipsel-linux-gnu-objdump", "-d", k_elf});
        EXPECT_EQ(nm.status | dump.status, 0) << nm.err << dump.err;
        add = symbol(nm.out, "hook_add");
        triple = symbol(nm.out, "hook_triple");
        site = symbol(nm.out, "hook_site");
        helper = symbol(nm.out, "hook_helper");
        site_word = word_at(dump.out, site);
        slot_word = word_at(dump.out, site + 4);
        const auto def = [](const char* name, u32 v) { return "-D" + std::string(name) + "=" + std::to_string(v) + "u"; };
        const std::string so = (dir / "hooks_plugin.so").string();
        const ProcessRun cc = run_process({"cc", "-std=c99", "-pedantic-errors", "-Wall", "-Wextra", "-Werror",
                                           "-shared", "-fPIC", "-I", CORVANE_SOURCE_DIR, def("HOOK_ADD", add),
                                           def("HOOK_TRIPLE", triple), def("HOOK_SITE", site),
                                           def("HOOK_HELPER", helper), def("SITE_WORD", site_word),
                                           def("SLOT_WORD", slot_word), "-o", so,
                                           CORVANE_SOURCE_DIR "/tests/mods/runtime/hooks_plugin.c"});
        EXPECT_EQ(cc.status, 0) << cc.out << cc.err;
        std::string error;
        lib = plat_dynlib_open(so.c_str(), &error);
        EXPECT_NE(lib, nullptr) << error;
        if (!lib)
            return;
        bind(register_scenario, "hooks_plugin_register");
        bind(log, "hooks_plugin_log");
        bind(finish_answer, "hooks_plugin_finish_answer");
        bind(vblanks, "hooks_plugin_vblanks");
        bind(replace_slot, "hooks_plugin_replace_slot");
        bind(outer_result, "hooks_plugin_outer_result");
        bind(inner_result, "hooks_plugin_inner_result");
        bind(outer_kept, "hooks_plugin_outer_kept");
        bind(inner_kept, "hooks_plugin_inner_kept");
    }
    void reset() const
    {
        const_cast<char*>(log)[0] = 0;
        *finish_answer = -1;
        *vblanks = 0;
        *replace_slot = 0;
    }
};

// The game's netplay hook notes itself in the plugin's log, so the order shows.
char* s_plugin_log;
void game_netplay_entry(CPUState*, u32) { std::strcat(s_plugin_log, "N"); }

class ModHooksGuest : public GuestBothWays<DispatchTest> {
protected:
    static inline std::unique_ptr<Plugin> s_plugin;
    static void SetUpTestSuite() { s_plugin = std::make_unique<Plugin>(); }
    static void TearDownTestSuite()
    {
        mod_clear_plugins_for_tests(); // before the plugin's code goes
        if (s_plugin->lib)
            plat_dynlib_close(s_plugin->lib);
        s_plugin.reset();
    }

    const Plugin& p = *s_plugin;
    std::unique_ptr<LiveDisc> live;
    int plugin_scenario = -1;

    // The registry holds only the plugin's scenario when the plan is committed.
    void SetUp() override
    {
        GuestBothWays<DispatchTest>::SetUp();
        ASSERT_NE(p.lib, nullptr);
        mod_clear_plugins_for_tests();
        mod_hooks_clear_netplay_for_tests();
        p.reset();
        s_plugin_log = const_cast<char*>(p.log);
    }
    void TearDown() override
    {
        live.reset();
        mod_clear_plugins_for_tests();
        mod_hooks_clear_netplay_for_tests();
        clear_function_entry_hooks();
        unsetenv("PSX_GAME_FILTER_OFFLINE_PROBE");
        mod_hooks_forget_offline_probe_for_tests();
        GuestBothWays<DispatchTest>::TearDown();
    }

    // scenario -1: only what the test registered itself.
    void activate(int scenario)
    {
        plugin_scenario = scenario;
        if (scenario >= 0) {
            ASSERT_EQ(p.register_scenario(scenario), 0);
        }
        ModResolution plan = plan_of({});
        plan.plugins.push_back({"t-a", "p", "fa", false, false});
        plan.plugins.push_back({"t-b", "p", "fb", false, false});
        live = std::make_unique<LiveDisc>("");
        ASSERT_TRUE(live->install(std::move(plan)));
        mod_runtime_activate_plugins();
    }
    std::string program()
    {
        run = GuestRun{};
        const u64 vblanks = g_mod_vblanks;
        const std::string out = run_both_ways("mod_hooks", &guest_mod_hooks_hooked::k_psx_game_tables).out;
        if (plugin_scenario >= 0) {
            EXPECT_EQ(u64(*p.vblanks), g_mod_vblanks - vblanks) << "one callback per guest vblank";
        }
        EXPECT_GE(g_mod_vblanks - vblanks, 2u);
        return out;
    }
};

TEST_P(ModHooksGuest, EveryKindOfHookRunsInPlanOrder)
{
    // The game's netplay hook on hook_add runs offline with the probe, after the plugins'.
    setenv("PSX_GAME_FILTER_OFFLINE_PROBE", "1", 1);
    mod_hooks_forget_offline_probe_for_tests();
    ASSERT_EQ(psx_game_register_netplay_function_entry(p.add, game_netplay_entry), 1);
    activate(0);
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 6u);
    EXPECT_EQ(g_psx_mod_instruction_hooks, 2u);
    // triple: finished with 99, the later hook not run; site: a0 changed to 2 at the delay
    // slot (2 ^ 0x55); helper: the filter's 7; add through KSEG1 hooked too.
    EXPECT_EQ(program(), "add 5\ntriple 99\nsite 87\nadd1 9\nsynthetic 60\nhelper 7\nvblanks\n");
    EXPECT_STREQ(p.log, "ABNFIJABNH") << "the game's hook after the plugins' at hook_add";
    EXPECT_EQ(*p.finish_answer, 0) << "finish is refused to an instruction callback";
    EXPECT_EQ(psx_mod_function_entry_active(), 0);
    EXPECT_EQ(LiveDisc::mods().current_plugin, nullptr);
}

TEST_P(ModHooksGuest, AnInstructionHookIsSilentOnceTheWordInRamIsReplaced)
{
    activate(0);
    *p.replace_slot = 1;
    // The new word (xori 0x66) runs, and its hook, keyed to the old word, does not.
    EXPECT_EQ(program(), "add 5\ntriple 99\nsite 103\nadd1 9\nsynthetic 60\nhelper 7\nvblanks\n");
    EXPECT_STREQ(p.log, "ABFIABH");
}

TEST_P(ModHooksGuest, NestedGuestCallsFromHooksKeepEveryRegister)
{
    activate(1);
    EXPECT_EQ(program(), "add 5\ntriple 21\nsite 84\nadd1 9\nsynthetic 60\nhelper 1234\nvblanks\n");
    EXPECT_EQ(*p.outer_result, 15u) << "hook_triple(5)";
    EXPECT_EQ(*p.inner_result, 1234u) << "hook_helper(1, 2, 3, 4) from inside it";
    EXPECT_EQ(*p.outer_kept, 1);
    EXPECT_EQ(*p.inner_kept, 1);
    EXPECT_EQ(psx_mod_function_entry_active(), 0);
}

// Uncharged guest calls of hook_spin (long enough to meet the device deadlines) from
// hook_add's entry: without a limit the clock stands where it stood and the stretch counted
// the call's cycles; with a budget of 1,000 cycles they are charged.
struct Uncharged {
    u32 spin = 0;
    u32 results[2] = {};
    int charged[2] = {-1, -1};
    u64 counted[2] = {}, moved[2] = {};
    int calls = 0;
} s_uncharged;

void add_calls_uncharged(CPUState* cpu, u32)
{
    Uncharged& u = s_uncharged;
    if (u.calls++)
        return;
    for (int i = 0; i < 2; i++) {
        const u64 before = psx_get_cycle_count();
        u.results[i] = psx_mod_call_guest_uncharged_counted(cpu, u.spin, cpu->gpr[31], 20000, 0, 0, 0,
                                                            i == 0 ? 0 : 1000, &u.charged[i], &u.counted[i]);
        u.moved[i] = psx_get_cycle_count() - before;
    }
}

TEST_P(ModHooksGuest, AnUnchargedCallLeavesTheClockUnlessItsBudgetIsPassed)
{
    s_uncharged = Uncharged{};
    s_uncharged.spin = symbol(run_process({"mipsel-linux-gnu-nm", k_elf}).out, "hook_spin");
    ASSERT_TRUE(mod_register_guest_function_plugin("t-a", 0x8F000000u, [](CPUState* cpu, u32) { cpu->gpr[2] = 60; }));
    ASSERT_TRUE(mod_register_function_entry_plugin("t-a", p.add, add_calls_uncharged));
    activate(-1);
    program();
    const Uncharged& u = s_uncharged;
    u32 want = 1;
    for (u32 i = 0; i < 20000; i++)
        want = want * 33 + i;
    EXPECT_EQ(u.results[0], want);
    EXPECT_EQ(u.results[1], want);
    EXPECT_EQ(u.charged[0], 0);
    EXPECT_EQ(u.moved[0], 0u) << "a clean stretch is not charged";
    EXPECT_GT(u.counted[0], 5u * 20000) << "five instructions a round at least";
    EXPECT_EQ(u.charged[1], 1);
    EXPECT_GT(u.moved[1], 1000u) << "charged once past the budget";
    EXPECT_LE(u.moved[1], u.counted[1] + 100);
}

INSTANTIATE_TEST_SUITE_P(BothWays, ModHooksGuest, ::testing::Bool(), guest_way_name);

} // namespace
