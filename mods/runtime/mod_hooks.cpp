// The active plugins' hooks in the running guest: activation at every session start builds
// three tables sorted by physical address (function entries, synthetic guest functions,
// instruction sites) from the registry; the dispatch entry points binary-search them. Every
// callback runs inside a plugin context (plugin, CPU, finish flag) saved and put back around
// it, so nested guest calls and interrupts inside a hook find their caller's context again.
// The game's own netplay hooks belong to no plugin and survive activation.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/diag/host_launch_timing.h"
#include "mods/runtime/mod_hooks.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_registry.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/session/netplay.h"
#include "render/pipeline/render_pass.h"
#include "render/textures/gpu_hd_textures.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gte/gte_host_settings.h"

// Connects the running guest to callbacks registered by plugins and by the game. Activation runs
// the plan's plugins, then copies their registered hooks into sorted tables and sets the counts
// that callers test first. At dispatch an address is reduced to its physical form, first_at finds
// the first row for it, and plugin callbacks run between enter and leave. Rows and saved contexts
// hold raw pointers into the plan's plugin list, so that list must stay in place while they are in
// use. The netplay rows carry no plugin and are filled by registration alone.
u32 g_psx_mod_guest_functions;
u32 g_psx_mod_instruction_hooks;
u32 g_psx_mod_function_entry_hooks;
// One byte per 4 KiB page: 0x80012345 is physical 0x12345 and falls under byte 0x12.
u8 g_psx_mod_instruction_pages[0x800];

namespace CorvaneV4 {
namespace {

using mod_live::RuntimeMods;
using mod_live::runtime_mods;

struct Tables {
    std::vector<ActiveFunctionEntryHook> entries;
    std::vector<ActiveFunctionEntryHook> guest_functions;
    std::vector<ActiveInstructionHook> instructions;
    std::vector<GameNetplayHook> netplay;
};

Tables& tables()
{
    // Built at the first call, so even a registration made during static initialisation would find
    // constructed vectors.
    static Tables t;
    return t;
}

// Raised only around the plugin callbacks in psx_mod_function_entry; netplay, instruction, vblank
// and synthetic function callbacks leave it alone.
int s_depth;         // function-entry or filter callbacks running
// -1 means the switch has not been read yet.
int s_offline_probe = -1;

// Drops the segment bits, so 0x80010000, 0xA0010000 and 0x00010000 all become 0x00010000 and match
// the same rows.
constexpr u32 phys(u32 address) { return address & 0x1FFFFFFFu; }

// Needs a table sorted by address. The result may be end() or a row of a higher address, so
// callers test both before using it; rows of one address follow each other from here.
template <class T> auto first_at(const std::vector<T>& v, u32 address)
{
    return std::lower_bound(v.begin(), v.end(), address, [](const T& h, u32 a) { return h.address < a; });
}

// The plan's hooks run only outside a netplay own-view plan, or while its local view renders.
bool hooks_silenced(const RuntimeMods& m) { return m.own_view_plan && !psx_mod_local_view_scope(); }

struct SavedContext {
    const ModResolution::Plugin* plugin;
    CPUState* cpu;
    bool finish;
};

// The finish flag starts false so that a request made in an outer callback does not count for the
// nested one. Every enter needs a leave with its own result, innermost first.
SavedContext enter(const ModResolution::Plugin* plugin, CPUState* cpu)
{
    RuntimeMods& m = runtime_mods();
    const SavedContext saved{m.current_plugin, m.current_cpu, m.current_finish};
    m.current_plugin = plugin;
    m.current_cpu = cpu;
    m.current_finish = false;
    return saved;
}

void leave(const SavedContext& saved)
{
    RuntimeMods& m = runtime_mods();
    m.current_plugin = saved.plugin;
    m.current_cpu = saved.cpu;
    m.current_finish = saved.finish;
}

bool plan_live(const RuntimeMods& m) { return m.initialized && m.plan.ok; }

// Text of 64 bytes comes back as its first 63 with cut set. The flag is never cleared here, so one
// flag can cover several labels.
std::string label(const std::string& s, bool& cut)
{
    if (s.size() <= 63)
        return s;
    cut = true;
    return s.substr(0, 63);
}

// No plugin context is entered and the finish flag is not read, so only a non-zero filter result
// takes the function. Callbacks get the address as it was called, not the physical one.
int run_netplay_hooks(CPUState* cpu, u32 address)
{
    const std::vector<GameNetplayHook>& hooks = tables().netplay;
    if (hooks.empty())
        return 0;
    if (!psx_netplay_active() && mod_offline_probe() != 1)
        return 0;
    const u32 p = phys(address);
    for (auto it = first_at(hooks, p); it != hooks.end() && it->address == p; ++it) {
        if (it->entry)
            it->entry(cpu, address);
        if (it->filter && it->filter(cpu, address) != 0) {
            // Register 31 holds the return address, so the guest goes on as if the function had
            // already returned.
            cpu->pc = cpu->gpr[31];
            return 1;
        }
    }
    return 0;
}

int add_netplay_hook(u32 address, PsxModHookFn entry, PsxModFilterFn filter)
{
    if (address == 0 || (!entry && !filter))
        return 0;
    std::vector<GameNetplayHook>& hooks = tables().netplay;
    const GameNetplayHook hook{phys(address), entry, filter};
    // The comparison uses the physical address, so the same callback at 0x80012340 and 0xA0012340
    // is one hook. A repeat still answers 1, as the hook is in place.
    for (const GameNetplayHook& h : hooks)
        if (h.address == hook.address && h.entry == entry && h.filter == filter)
            return 1;
    // upper_bound puts the new row behind those of the same address, which keeps registration
    // order. The insert can move the rows, so no walk over this table may be under way.
    hooks.insert(std::upper_bound(hooks.begin(), hooks.end(), hook.address,
                                  [](u32 a, const GameNetplayHook& h) { return a < h.address; }),
                 hook);
    // Both tables share this count: three plugin rows and a first netplay row give 4. Leaving the
    // netplay rows out could make psx_mod_function_entry return before it reaches them.
    g_psx_mod_function_entry_hooks = u32(tables().entries.size() + hooks.size());
    return 1;
}

} // namespace

const std::vector<ActiveFunctionEntryHook>& active_function_entry_hooks() { return tables().entries; }
const std::vector<ActiveFunctionEntryHook>& active_guest_functions() { return tables().guest_functions; }
const std::vector<ActiveInstructionHook>& active_instruction_hooks() { return tables().instructions; }
const std::vector<GameNetplayHook>& game_netplay_entry_hooks() { return tables().netplay; }

int mod_offline_probe(void)
{
    if (s_offline_probe < 0) {
        const char* v = psx_switch_text("PSX_GAME_FILTER_OFFLINE_PROBE");
        s_offline_probe = v && std::strcmp(v, "1") == 0 ? 1 : 0;
    }
    return s_offline_probe;
}

void mod_hooks_forget_offline_probe_for_tests(void)
{
    // Both caches have to go: with only s_offline_probe reset, the next probe would ask a switch
    // store that may still hold the old text.
    psx_switches_reset_for_tests();
    s_offline_probe = -1;
}

void mod_hooks_clear_netplay_for_tests(void)
{
    tables().netplay.clear();
    g_psx_mod_function_entry_hooks = u32(tables().entries.size());
}

void clear_function_entry_hooks(void)
{
    // The rows point at plugins of the plan, so they must be gone before that plan's plugin list
    // is replaced or freed.
    Tables& t = tables();
    t.entries.clear();
    t.guest_functions.clear();
    t.instructions.clear();
    g_psx_mod_function_entry_hooks = u32(t.netplay.size());
    g_psx_mod_guest_functions = 0;
    g_psx_mod_instruction_hooks = 0;
    std::memset(g_psx_mod_instruction_pages, 0, sizeof g_psx_mod_instruction_pages);
}

// The service resets come before the callbacks, because a later reset would discard what a plugin
// has just configured. The registry is read only after every callback has run, so hooks registered
// during activation enter the tables as well.
void mod_runtime_activate_plugins(void)
{
    mod_reset_plugin_sessions();
    HostLaunchTimingScope activation(HOST_LAUNCH_PLUGIN_ACTIVATION, nullptr, nullptr);
    psx_projection_reset_session();
    gpu_ws_set_native_scene_predicate(nullptr);
    psx_ram_reset_size_request();
    gpu_hd_textures_shutdown();

    RuntimeMods& m = runtime_mods();
    const bool live = plan_live(m);
    if (live) {
        // Emptied before the callbacks, which may append again while activating is true.
        mod_live::clear_disc_items(m);
        m.activating = true;
        for (const ModResolution::Plugin& p : m.plan.plugins) {
            bool cut = false;
            const std::string package = label(p.package_id, cut), feature = label(p.feature_id, cut);
            HostLaunchTimingScope scope(HOST_LAUNCH_PLUGIN_CALLBACK, package.c_str(), feature.c_str());
            // With no CPU in the context, psx_mod_finish_function refuses any request made during
            // activation.
            const SavedContext saved = enter(&p, nullptr);
            mod_invoke_activation_plugin(p.id);
            leave(saved);
            scope.ok = 1;
        }
        m.activating = false;
    }

    // Runs without a live plan too, so that hooks of the previous session do not stay active.
    clear_function_entry_hooks();
    if (live) {
        Tables& t = tables();
        const auto by_address = [](const auto& a, const auto& b) { return a.address < b.address; };
        for (const ModResolution::Plugin& p : m.plan.plugins)
            for (const ModFunctionEntryHook& h : mod_function_entry_hooks(p.id))
                t.entries.push_back({phys(h.address), h.entry, h.filter, &p});
        // The stable sort keeps plan order, then registration order, within one address: A at
        // 0x1000, B at 0x2000 and C at 0x1000 become A, C, B.
        std::stable_sort(t.entries.begin(), t.entries.end(), by_address);
        g_psx_mod_function_entry_hooks = u32(t.entries.size() + t.netplay.size());
        // These rows have no filter, and the dispatcher calls entry without a null test, so the
        // registry must supply one.
        for (const ModResolution::Plugin& p : m.plan.plugins)
            for (const ModFunctionEntryHook& h : mod_guest_functions(p.id))
                t.guest_functions.push_back({phys(h.address), h.entry, nullptr, &p});
        std::stable_sort(t.guest_functions.begin(), t.guest_functions.end(), by_address);
        g_psx_mod_guest_functions = u32(t.guest_functions.size());
        for (const ModResolution::Plugin& p : m.plan.plugins)
            for (const ModInstructionHook& h : mod_instruction_hooks(p.id))
                t.instructions.push_back({phys(h.address), h.expected, h.callback, &p});
        std::stable_sort(t.instructions.begin(), t.instructions.end(), by_address);
        // Hooks at 0x12340 and 0x12FF0 both set byte 0x12. The byte tells that a page has a hook,
        // not how many, so one hook cannot be taken out by clearing it.
        for (const ActiveInstructionHook& h : t.instructions)
            g_psx_mod_instruction_pages[h.address >> 12] = 1; // registered below 8 MiB only
        g_psx_mod_instruction_hooks = u32(t.instructions.size());
    }
    activation.ok = 1;
}

} // namespace CorvaneV4

using namespace CorvaneV4;

// Plugin rows come first, then the game's netplay rows. The first callback to take the function
// ends the walk, so later rows and the netplay hooks do not see that call; 0 means the guest
// function runs as usual.
int psx_mod_function_entry(CPUState* cpu, u32 address)
{
    if (!cpu || g_psx_mod_function_entry_hooks == 0)
        return 0;
    RuntimeMods& m = runtime_mods();
    // Silencing covers the plugins' rows only; the netplay hooks below still run.
    if (!hooks_silenced(m)) {
        const std::vector<ActiveFunctionEntryHook>& hooks = tables().entries;
        const u32 p = phys(address);
        for (auto it = first_at(hooks, p); it != hooks.end() && it->address == p; ++it) {
            const SavedContext saved = enter(it->plugin, cpu);
            s_depth++;
            bool finish = false;
            if (it->entry) {
                it->entry(cpu, address);
                // Read before the filter is tried: a finish request from entry skips this row's
                // filter, while a filter decides by its return value alone.
                finish = m.current_finish;
            }
            if (!finish && it->filter)
                finish = it->filter(cpu, address) != 0;
            s_depth--;
            if (finish) {
                cpu->pc = cpu->gpr[31];
                leave(saved);
                return 1;
            }
            leave(saved);
        }
    }
    return run_netplay_hooks(cpu, address);
}

// Accepted only for the CPU of the running callback. Instruction, vblank and activation callbacks
// run with a null CPU in their context, so the request fails there and answers 0.
int psx_mod_finish_function(CPUState* cpu)
{
    RuntimeMods& m = runtime_mods();
    if (!cpu || cpu != m.current_cpu || !m.current_plugin)
        return 0;
    m.current_finish = true;
    return 1;
}

void psx_mod_instruction(CPUState* cpu, u32 address, u32 word)
{
    // Higher addresses would alias RAM once masked: 0xC0010000 would become 0x00010000 and match a
    // hook that is not meant for it.
    if (address > 0xBFFFFFFFu || !cpu || g_psx_mod_instruction_hooks == 0)
        return;
    if (hooks_silenced(runtime_mods()))
        return;
    const std::vector<ActiveInstructionHook>& hooks = tables().instructions;
    const u32 p = phys(address);
    for (auto it = first_at(hooks, p); it != hooks.end() && it->address == p; ++it) {
        // Both the word being executed and the word now in memory must be the expected one, so a
        // hook stays quiet when other code occupies its address.
        if (word != it->expected || psx_read_word(address) != it->expected)
            continue;
        const SavedContext saved = enter(it->plugin, nullptr);
        const u32 pc = cpu->pc;
        it->callback(cpu, address);
        // Instruction hooks may not redirect the guest. The caller gets no result that could
        // report a new pc, so a change ends the process.
        if (cpu->pc != pc) {
            std::fprintf(stderr, "corvane: instruction hook at 0x%08x changed pc to 0x%08x\n", address, cpu->pc);
            std::abort();
        }
        // Register 0 always reads as zero on this CPU, and the callback could have written to its
        // slot.
        cpu->gpr[0] = 0;
        leave(saved);
    }
}

int psx_mod_dispatch_guest_function(CPUState* cpu, u32 address)
{
    if (address > 0xBFFFFFFFu || !cpu || g_psx_mod_guest_functions == 0 || hooks_silenced(runtime_mods()))
        return 0;
    const std::vector<ActiveFunctionEntryHook>& fns = tables().guest_functions;
    const u32 p = phys(address);
    // Only the first row of an address runs; a second synthetic function there is not reached.
    const auto it = first_at(fns, p);
    if (it == fns.end() || it->address != p)
        return 0;
    const SavedContext saved = enter(it->plugin, cpu);
    it->entry(cpu, address);
    // Register 31 is read after the callback, so a change the callback makes to it decides where
    // the guest continues.
    cpu->pc = cpu->gpr[31];
    leave(saved);
    return 1;
}

void mod_runtime_on_vblank(void)
{
    g_mod_vblanks++;
    RuntimeMods& m = runtime_mods();
    // The count above rises even without a live plan. An own-view plan gets no vblank callbacks at
    // all, not even while its local view renders, unlike the hooks tested by hooks_silenced.
    if (!plan_live(m) || m.own_view_plan)
        return;
    for (const ModResolution::Plugin& p : m.plan.plugins) {
        const SavedContext saved = enter(&p, nullptr);
        mod_invoke_vblank_plugin(p.id);
        leave(saved);
    }
}

int psx_mod_function_entry_active(void) { return s_depth > 0; }

// Only the size of the struct is written, not the rest of the record. The plugin is kept as a bare
// pointer, so a record must not outlive the plan it was taken under.
void mod_runtime_function_entry_context_save(u8 record[32])
{
    const RuntimeMods& m = runtime_mods();
    const ModFunctionEntryContext c{u32(s_depth), m.current_plugin, m.current_cpu, u32(m.current_finish)};
    std::memcpy(record, &c, sizeof c);
}

void mod_runtime_function_entry_context_restore(const u8 record[32])
{
    ModFunctionEntryContext c;
    std::memcpy(&c, record, sizeof c);
    RuntimeMods& m = runtime_mods();
    // The depth returns with the context, so a callback left by an escape that skips its decrement
    // does not keep the count raised.
    s_depth = int(c.depth);
    m.current_plugin = static_cast<const ModResolution::Plugin*>(c.plugin);
    m.current_cpu = c.cpu;
    m.current_finish = c.finish != 0;
}

int psx_game_register_netplay_function_entry(u32 address, PsxModHookFn entry)
{
    return entry ? add_netplay_hook(address, entry, nullptr) : 0;
}

// An entry and a filter for one address become two rows and run in the order they were registered.
int psx_game_register_netplay_function_filter(u32 address, PsxModFilterFn filter)
{
    return filter ? add_netplay_hook(address, nullptr, filter) : 0;
}
