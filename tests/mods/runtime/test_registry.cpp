// The plugin registry: the id rule for every kind of registration, the address rules of the
// three hook lists (segments, windows, collisions per plugin), which entries count as
// registered and listed, and a plugin written in C that registers from its constructor.
#include <gtest/gtest.h>

#include "mods/runtime/mod_registry.h"
#include "platform/plat_dynlib.h"
#include "tests/mods/runtime/c_plugin.h"
#include "tests/support/files.h"

using namespace CorvaneV4;

namespace {

// One counter for each callback below: first counts in slot 0, fourth in slot 3. A test tells
// which registration ran by the slot that moved.
int s_calls[4];
void first() { s_calls[0]++; }
void second() { s_calls[1]++; }
void third() { s_calls[2]++; }
void fourth() { s_calls[3]++; }
// The hook and filter stubs have no effect because these tests look only at what registration
// answers and what the lists hold.
void hook(CPUState*, uint32_t) {}
int filter(CPUState*, uint32_t) { return 1; }
bool prepare(const ModPrepareContext&, std::map<std::string, std::filesystem::path>&, std::string&) { return true; }
bool resolve(const ModPackage&, const ModSelection&, const ModBuiltinResolverContext&,
             std::vector<ModResolution::Write>&, std::vector<std::string>&)
{
    return true;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registrations outlive a test, so both stores are emptied before each one. Builtin
        // resolvers have a clear function of their own and need the second call.
        mod_clear_plugins_for_tests();
        mod_clear_builtin_resolvers_for_tests();
        std::fill(std::begin(s_calls), std::end(s_calls), 0);
    }
    // The same clearing runs afterwards, so other tests in this executable do not inherit these
    // entries.
    void TearDown() override { SetUp(); }
};

} // namespace

// Every registration takes the same ids: 1 to 96 of a-z 0-9 - . _, no dot at either end.
TEST_F(Registry, IdRuleForEveryKind)
{
    // The pair of 96 and 97 letters brackets the length limit, and the dot is tried inside, in
    // front and behind. The last id holds a letter outside ASCII.
    const struct {
        std::string id;
        bool ok;
    } ids[] = {
        {std::string(96, 'a'), true}, {std::string(97, 'a'), false}, {"a.b", true},   {".ab", false},
        {"ab.", false},               {"Ab", false},                 {"a b", false}, {"", false},
        {"z-9_x.y", true},            {"a/b", false},                {"é", false},
    };
    int n = 0;
    // Addresses step by 4 from 0x1000, so the second id gets 0x1004. The filter is moved up by
    // 0x100000 because an entry hook and a filter of one plugin may not share an address, and the
    // guest function is moved into its window at 0x0F000000. The instruction hook reuses the entry
    // hook's address and is still accepted, as the two do not collide.
    for (const auto& c : ids) {
        // A different address each time, so only the id decides.
        const uint32_t at = 0x1000u + 4u * uint32_t(n++);
        const std::string name = std::to_string(n);
        EXPECT_EQ(mod_register_activation_plugin(c.id, first), c.ok) << c.id;
        EXPECT_EQ(mod_register_savestate_plugin(c.id, first), c.ok) << c.id;
        EXPECT_EQ(mod_register_session_reset_plugin(c.id, first), c.ok) << c.id;
        EXPECT_EQ(mod_register_vblank_plugin(c.id, first), c.ok) << c.id;
        EXPECT_EQ(mod_register_function_entry_plugin(c.id, at, hook), c.ok) << c.id;
        EXPECT_EQ(mod_register_function_filter_plugin(c.id, at + 0x100000, filter), c.ok) << c.id;
        EXPECT_EQ(mod_register_guest_function_plugin(c.id, 0x0F000000u + at, hook), c.ok) << c.id;
        EXPECT_EQ(mod_register_instruction_plugin(c.id, at, 0, hook), c.ok) << c.id;
        EXPECT_EQ(mod_register_media_preparer(c.id, prepare), c.ok) << c.id;
        EXPECT_EQ(mod_register_builtin_resolver(c.id, resolve), c.ok) << c.id;
        // This is 0 for both kinds of id: a good one already has first as its activation callback,
        // and a bad one fails the id rule again.
        EXPECT_EQ(psx_mod_register_activation_plugin(c.id.c_str(), second), 0) << "taken above, or refused";
        EXPECT_EQ(mod_plugin_registered(c.id), c.ok) << c.id;
    }
    // The plain functions: a null id or callback, and address 0 for the function hooks.
    EXPECT_EQ(psx_mod_register_vblank_plugin(nullptr, first), 0);
    // Each call has a single thing wrong with it, so a 0 can be traced to that one argument. The
    // guest call, for instance, uses an address inside the window and lacks only the id.
    EXPECT_EQ(psx_mod_register_activation_plugin("fresh", nullptr), 0);
    EXPECT_EQ(psx_mod_register_function_entry_plugin("fresh", 0, hook), 0);
    EXPECT_EQ(psx_mod_register_function_filter_plugin("fresh", 0x80010000u, nullptr), 0);
    EXPECT_EQ(psx_mod_register_guest_function_plugin(nullptr, 0x8F000100u, hook), 0);
    EXPECT_EQ(psx_mod_register_instruction_plugin("fresh", 0x100, 0, nullptr), 0);
    // Refused calls must leave no entry behind. The accepted call that follows shows that the id
    // itself was good all along.
    EXPECT_FALSE(mod_plugin_registered("fresh"));
    EXPECT_EQ(psx_mod_register_instruction_plugin("fresh", 0x100, 7, hook), 1);
    EXPECT_FALSE(mod_register_media_preparer("fresh", {}, prepare)) << "the first operation is required";
    EXPECT_FALSE(mod_register_builtin_resolver("fresh", {}));
}

// One registry, registrations in this order: what each answers and what is stored.
TEST_F(Registry, HookAddresses)
{
    enum Kind { entry, filt, guest, insn };
    // The rows depend on each other, so their order matters. Addresses are compared in physical
    // form: 0x80012340, 0x00012340 and 0xA0012340 are all physical 0x00012340. Entry hooks and
    // filters collide only within one plugin, and so do instruction hooks, while a guest address
    // taken by p1 is refused to p2 as well. The guest window runs from 0x0F000000 to 0x0FFFFFFC,
    // so 0x90000000, physical 0x10000000, falls just above it. Instruction hooks stop below
    // 0x00800000.
    const struct {
        const char* plugin;
        Kind kind;
        uint32_t address;
        bool ok;
    } steps[] = {
        {"p1", entry, 0x80012340, true},  {"p1", entry, 0x00012340, false}, // same physical address
        {"p1", filt, 0xA0012340, false},  {"p2", entry, 0x00012340, true},  // another plugin may
        {"p1", filt, 0x80012344, true},   {"p1", entry, 0, false},
        {"p1", guest, 0x8F000000, true},  {"p1", guest, 0x8EFFFFFC, false}, // just below the window
        {"p1", guest, 0xCF000000, false}, {"p1", guest, 0x8F000002, false}, // KSEG2; unaligned
        {"p2", guest, 0x0F000000, false}, {"p2", guest, 0xAFFFFFFC, true},  // taken; top through KSEG1
        {"p2", guest, 0x90000000, false}, {"p1", guest, 0x0F000010, true},
        {"p1", insn, 0x007FFFFC, true},   {"p1", insn, 0x00800000, false},
        {"p1", insn, 0x807FFFFC, false},  {"p2", insn, 0x807FFFFC, true},
        {"p1", insn, 0x00000002, false},  {"p1", insn, 0xC0000000, false}, // unaligned; KSEG2
        {"p1", insn, 0xBFFFFFFC, false},  // physical 0x1FFFFFFC
    };
    for (const auto& s : steps) {
        bool got = false;
        switch (s.kind) {
        case entry: got = mod_register_function_entry_plugin(s.plugin, s.address, hook); break;
        case filt: got = mod_register_function_filter_plugin(s.plugin, s.address, filter); break;
        case guest: got = mod_register_guest_function_plugin(s.plugin, s.address, hook); break;
        case insn: got = mod_register_instruction_plugin(s.plugin, s.address, 0x1234, hook); break;
        }
        // The kind is printed before std::hex takes effect, as its position in the enum: 0 for
        // entry, 3 for insn.
        EXPECT_EQ(got, s.ok) << s.plugin << " " << int(s.kind) << " " << std::hex << s.address;
    }
    // Entry hooks and filters come back in one list, in the order they were registered. Of p1's
    // five attempts of these two kinds, only the first and the filter at 0x80012344 remain.
    const std::vector<ModFunctionEntryHook> hooks = mod_function_entry_hooks("p1");
    ASSERT_EQ(hooks.size(), 2u);
    EXPECT_EQ(hooks[0].address, 0x80012340u) << "kept as registered";
    // An element carries either an entry callback or a filter, and the other one is left empty.
    EXPECT_TRUE(hooks[0].entry && !hooks[0].filter);
    EXPECT_EQ(hooks[1].address, 0x80012344u);
    EXPECT_TRUE(hooks[1].filter && !hooks[1].entry);
    // Unlike the entry hooks above, guest functions lose their segment bits when stored, so
    // 0x8F000000 reads back as 0x0F000000.
    const std::vector<ModFunctionEntryHook> guests = mod_guest_functions("p1");
    ASSERT_EQ(guests.size(), 2u);
    EXPECT_EQ(guests[0].address, 0x0F000000u) << "stored physical";
    EXPECT_EQ(guests[1].address, 0x0F000010u);
    ASSERT_EQ(mod_guest_functions("p2").size(), 1u);
    // Registered as 0xAFFFFFFC, the last aligned word of the window.
    EXPECT_EQ(mod_guest_functions("p2")[0].address, 0x0FFFFFFCu);
    const std::vector<ModInstructionHook> sites = mod_instruction_hooks("p2");
    ASSERT_EQ(sites.size(), 1u);
    // Registered as 0x807FFFFC: instruction hooks are stored physical too, and the word passed
    // with them comes back in expected.
    EXPECT_EQ(sites[0].address, 0x007FFFFCu);
    EXPECT_EQ(sites[0].expected, 0x1234u);
    // Asking for a plugin without an entry gives an empty list rather than an error.
    EXPECT_TRUE(mod_function_entry_hooks("unknown").empty());
    EXPECT_TRUE(mod_instruction_hooks("unknown").empty());
}

// Which entries count: listed ids can run from a manifest; savestate and instruction hooks
// alone are registered but not listed; a session reset alone is neither, yet is reset.
TEST_F(Registry, CallbacksQueriesAndResets)
{
    // The counters are shared on purpose: second is both the refused activation callback and
    // reset-only's reset, and third is both vbl's vblank callback and act's reset. The counts
    // checked below follow from that.
    ASSERT_TRUE(mod_register_activation_plugin("act", first));
    EXPECT_FALSE(mod_register_activation_plugin("act", second)) << "a second activation callback";
    ASSERT_TRUE(mod_register_vblank_plugin("vbl", third));
    ASSERT_TRUE(mod_register_savestate_plugin("save-only", fourth));
    ASSERT_TRUE(mod_register_instruction_plugin("insn-only", 0x80010000, 0, hook));
    ASSERT_TRUE(mod_register_session_reset_plugin("reset-only", second));
    ASSERT_TRUE(mod_register_session_reset_plugin("act", third));
    ASSERT_TRUE(mod_register_guest_function_plugin("guest", 0x8F000000, hook));
    ASSERT_TRUE(mod_register_function_filter_plugin("filter", 0x80010000, filter));
    // The ids come back sorted, not in the order of registration, where vbl came second and guest
    // came before filter.
    EXPECT_EQ(mod_registered_plugin_ids(), (std::vector<std::string>{"act", "filter", "guest", "vbl"}));
    for (const char* id : {"act", "vbl", "save-only", "insn-only", "guest", "filter"})
        EXPECT_TRUE(mod_plugin_registered(id)) << id;
    EXPECT_FALSE(mod_plugin_registered("reset-only"));
    EXPECT_FALSE(mod_plugin_registered("unknown"));

    // Had the refused registration replaced the callback, slot 1 would move here instead of slot
    // 0.
    mod_invoke_activation_plugin("act");
    EXPECT_EQ(s_calls[0], 1) << "the first activation callback stays";
    EXPECT_EQ(s_calls[1], 0);
    mod_invoke_vblank_plugin("vbl");
    mod_invoke_savestate_plugin("save-only");
    // Invoking a callback the plugin lacks, or an id without an entry, does nothing. Slot 2
    // therefore stays at the 1 that vbl left.
    mod_invoke_vblank_plugin("act");       // has none
    mod_invoke_activation_plugin("unknown"); // no entry
    EXPECT_EQ(s_calls[2], 1);
    EXPECT_EQ(s_calls[3], 1);
    // One call reaches the reset callbacks of both plugins: slot 1 goes from 0 to 1 through
    // reset-only and slot 2 from 1 to 2 through act. Activation callbacks are not run again, so
    // slot 0 stays at 1.
    mod_reset_plugin_sessions();
    EXPECT_EQ(s_calls[1], 1) << "reset-only is reset";
    EXPECT_EQ(s_calls[2], 2) << "and so is act's reset callback";
    EXPECT_EQ(s_calls[0], 1);

    mod_clear_plugins_for_tests();
    EXPECT_TRUE(mod_registered_plugin_ids().empty());
    EXPECT_FALSE(mod_plugin_registered("act"));
}

TEST_F(Registry, PreparersAndResolvers)
{
    int used = 0;
    // The lambda writes to a local through a reference, so it may be called only while this test
    // body runs. The one call, through p->prepare, does.
    ASSERT_TRUE(mod_register_media_preparer("prep", [&](const ModPrepareContext&, auto&, std::string&) {
        used = 1;
        return true;
    }));
    // The refused call offers a different function. That used becomes 1 later shows the first
    // preparer was kept.
    EXPECT_FALSE(mod_register_media_preparer("prep", prepare)) << "the id is taken";
    ASSERT_TRUE(mod_register_builtin_resolver("res", resolve));
    EXPECT_FALSE(mod_register_builtin_resolver("res", resolve));
    const ModMediaPreparer* p = mod_find_media_preparer("prep");
    ASSERT_NE(p, nullptr);
    // The second operation is optional and tests false when left out, so a caller has to check it
    // before calling it.
    EXPECT_FALSE(p->second) << "no second operation";
    std::map<std::string, std::filesystem::path> outputs;
    std::string error;
    EXPECT_TRUE(p->prepare(ModPrepareContext{}, outputs, error));
    EXPECT_EQ(used, 1);
    EXPECT_EQ(mod_find_media_preparer("other"), nullptr);
    EXPECT_NE(mod_find_builtin_resolver("res"), nullptr);
    mod_clear_builtin_resolvers_for_tests();
    EXPECT_EQ(mod_find_builtin_resolver("res"), nullptr);
    // Clearing also frees the id, so the registration refused as a duplicate above now succeeds.
    EXPECT_TRUE(mod_register_builtin_resolver("res", resolve));
}

// A plugin in C, built by the system compiler against the plugin header only, loaded at
// run time: its constructor registers through the functions this executable exports.
TEST_F(Registry, CPluginRegistersFromItsConstructor)
{
    ScratchDir dir;
    const std::filesystem::path so = build_c_plugin(dir.path());
    std::string error;
    // Opening the library runs its constructor, so every registration has been made by the time
    // this returns.
    void* lib = plat_dynlib_open(so.string().c_str(), &error);
    ASSERT_NE(lib, nullptr) << error;
    // These point at variables inside the library. They show the counts as later calls change
    // them, and they must not be read once the library is closed.
    const int* answers = static_cast<const int*>(plat_dynlib_symbol(lib, "c_plugin_answers"));
    const int* activations = static_cast<const int*>(plat_dynlib_symbol(lib, "c_plugin_activations"));
    const int* seconds = static_cast<const int*>(plat_dynlib_symbol(lib, "c_plugin_second_activations"));
    const int* resets = static_cast<const int*>(plat_dynlib_symbol(lib, "c_plugin_resets"));
    ASSERT_TRUE(answers && activations && seconds && resets);
    // activation, a second activation, reset only, entry, a filter at the same physical
    // address, a guest function, an instruction hook, a null id.
    EXPECT_EQ(std::vector<int>(answers, answers + 8), (std::vector<int>{1, 0, 1, 1, 0, 1, 1, 0}));
    EXPECT_EQ(mod_registered_plugin_ids(), (std::vector<std::string>{"c-hooks", "c-plugin"}));
    // Its registration was accepted, the third answer being 1, but a session reset alone does not
    // make a plugin count as registered.
    EXPECT_FALSE(mod_plugin_registered("c-reset-only"));
    ASSERT_EQ(mod_instruction_hooks("c-hooks").size(), 1u);
    EXPECT_EQ(mod_instruction_hooks("c-hooks")[0].address, 0x007FFFFCu);
    EXPECT_EQ(mod_instruction_hooks("c-hooks")[0].expected, 0x03E00008u);
    mod_invoke_activation_plugin("c-plugin");
    EXPECT_EQ(*activations, 1);
    EXPECT_EQ(*seconds, 0) << "the refused second callback never runs";
    mod_reset_plugin_sessions();
    EXPECT_EQ(*resets, 1);
    // TearDown clears the registry as well, but only after the close below, when the callbacks
    // would already point into unloaded code.
    mod_clear_plugins_for_tests(); // before the plugin's code goes
    plat_dynlib_close(lib);
}
