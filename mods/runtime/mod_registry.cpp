// The plugin registry's tables and their rules (mod_registry.h), and the plain functions of
// psx_mod_plugin.h that plugins call, which copy the id and hand over.
#include "mods/runtime/mod_registry.h"

#include "mods/packages/mod_values.h"

namespace CorvaneV4 {

namespace {

// Keeps three tables keyed by id, for plugins, media preparers and built-in resolvers, and serves
// both the C++ calls and the C entry points from them. Registrations check their arguments and
// look for a duplicate before they touch a table, so a refusal does not leave an empty entry
// behind. A plugin's entry is made by its first accepted registration and grows with later ones.
// Queries hand out copies of the hook lists or pointers into the tables, and the invoke functions
// call a slot if it is filled.
constexpr uint32_t k_physical_mask = 0x1FFFFFFF;
constexpr uint32_t k_highest_hook_address = 0xBFFFFFFF; // KSEG2 holds no guest code
// Synthetic guest functions live in this physical range. It lies above the limit for instruction
// hooks, so the two kinds cannot share an address.
constexpr uint32_t k_guest_function_first = 0x0F000000;
constexpr uint32_t k_guest_function_last = 0x0FFFFFFF;
constexpr uint32_t k_instruction_hook_limit = 0x00800000; // the largest RAM's end

// Function-local so that registrations from static initialisers of any file find it made.
std::map<std::string, RegisteredPlugin>& registered_plugins()
{
    static std::map<std::string, RegisteredPlugin> table;
    return table;
}

std::map<std::string, ModMediaPreparer>& media_preparers()
{
    static std::map<std::string, ModMediaPreparer> table;
    return table;
}

std::map<std::string, ModBuiltinResolverFn>& builtin_resolvers()
{
    static std::map<std::string, ModBuiltinResolverFn> table;
    return table;
}

// The pointer stays good while other plugins register, because std::map does not move its nodes;
// clearing the table ends it.
const RegisteredPlugin* find_plugin(const std::string& id)
{
    const auto it = registered_plugins().find(id);
    return it == registered_plugins().end() ? nullptr : &it->second;
}

// The member pointer picks which of the callback slots to fill, so one rule serves them all: one
// callback per slot and id. After a vblank callback, the same id may still add an activation
// callback, but a second vblank callback is refused.
bool set_callback(const std::string& id, PsxModPluginFn callback, PsxModPluginFn RegisteredPlugin::*slot)
{
    if (!valid_mod_id(id) || !callback)
        return false;
    const auto it = registered_plugins().find(id);
    if (it != registered_plugins().end() && it->second.*slot)
        return false;
    // Indexing creates the entry when the id is new, which is why it comes after the refusals.
    registered_plugins()[id].*slot = callback;
    return true;
}

bool hooks_physical_address(const std::string& id, uint32_t physical)
{
    const RegisteredPlugin* plugin = find_plugin(id);
    if (!plugin)
        return false;
    // Segment bits are masked off before comparing, so 0x80012340 and 0xA0012340 both become
    // 0x00012340 and count as one site.
    for (const ModFunctionEntryHook& h : plugin->function_hooks)
        if ((h.address & k_physical_mask) == physical)
            return true;
    return false;
}

// Entries and filters share this list, so a filter is refused where the same plugin already has an
// entry hook, and the reverse. Other plugins may hook the same site. The address is kept with its
// segment bits, unlike in the two lists that store physical addresses.
bool add_function_hook(const std::string& id, const ModFunctionEntryHook& hook)
{
    if (!valid_mod_id(id) || hook.address == 0 || hooks_physical_address(id, hook.address & k_physical_mask))
        return false;
    registered_plugins()[id].function_hooks.push_back(hook);
    return true;
}

// An unknown id or an empty slot is silently skipped, so callers need not ask first.
void invoke(const std::string& id, PsxModPluginFn RegisteredPlugin::*slot)
{
    const RegisteredPlugin* plugin = find_plugin(id);
    if (plugin && plugin->*slot)
        (plugin->*slot)();
}

} // namespace

bool mod_register_savestate_plugin(const std::string& id, PsxModPluginFn callback)
{
    return set_callback(id, callback, &RegisteredPlugin::savestate);
}

bool mod_register_activation_plugin(const std::string& id, PsxModPluginFn callback)
{
    return set_callback(id, callback, &RegisteredPlugin::activation);
}

bool mod_register_session_reset_plugin(const std::string& id, PsxModPluginFn callback)
{
    return set_callback(id, callback, &RegisteredPlugin::session_reset);
}

bool mod_register_vblank_plugin(const std::string& id, PsxModPluginFn callback)
{
    return set_callback(id, callback, &RegisteredPlugin::vblank);
}

bool mod_register_function_entry_plugin(const std::string& id, uint32_t address, PsxModHookFn entry)
{
    return entry && add_function_hook(id, ModFunctionEntryHook{address, entry, nullptr});
}

bool mod_register_function_filter_plugin(const std::string& id, uint32_t address, PsxModFilterFn filter)
{
    return filter && add_function_hook(id, ModFunctionEntryHook{address, nullptr, filter});
}

bool mod_register_guest_function_plugin(const std::string& id, uint32_t address, PsxModHookFn callback)
{
    const uint32_t physical = address & k_physical_mask;
    // 0x8F000010 passes, as its physical address is 0x0F000010; 0x8F000012 fails on alignment and
    // 0x80012340 lies outside the range.
    if (!valid_mod_id(id) || !callback || address > k_highest_hook_address || (address & 3) != 0 ||
        physical < k_guest_function_first || physical > k_guest_function_last)
        return false;
    // Searches every plugin, the caller's own included, because a synthetic address can lead to
    // only one function.
    for (const auto& [other, plugin] : registered_plugins())
        for (const ModFunctionEntryHook& h : plugin.guest_functions)
            if (h.address == physical)
                return false;
    registered_plugins()[id].guest_functions.push_back(ModFunctionEntryHook{physical, callback, nullptr});
    return true;
}

bool mod_register_instruction_plugin(const std::string& id, uint32_t address, uint32_t expected,
                                     PsxModHookFn callback)
{
    const uint32_t physical = address & k_physical_mask;
    // The physical limit itself is excluded: 0x807FFFFC is the last word accepted through that
    // segment, and 0x80800000 is refused.
    if (!valid_mod_id(id) || !callback || address > k_highest_hook_address || (address & 3) != 0 ||
        physical >= k_instruction_hook_limit)
        return false;
    // Only this plugin's hooks are searched, so two plugins may register the same instruction
    // address. The expected word is stored without being compared here.
    if (const RegisteredPlugin* plugin = find_plugin(id))
        for (const ModInstructionHook& h : plugin->instruction_hooks)
            if (h.address == physical)
                return false;
    registered_plugins()[id].instruction_hooks.push_back(ModInstructionHook{physical, expected, callback});
    return true;
}

bool mod_register_media_preparer(const std::string& id, ModMediaPrepareFn prepare, ModMediaPrepareFn second)
{
    // Only the first function is required; second is stored even when empty, so a user of the
    // entry must test it before calling.
    if (!valid_mod_id(id) || !prepare || media_preparers().count(id))
        return false;
    media_preparers()[id] = ModMediaPreparer{std::move(prepare), std::move(second)};
    return true;
}

bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolverFn resolver)
{
    // The first resolver under an id stays; a later one is refused, not swapped in.
    if (!valid_mod_id(id) || !resolver || builtin_resolvers().count(id))
        return false;
    builtin_resolvers()[id] = std::move(resolver);
    return true;
}

// An entry can exist with nothing but a session-reset callback, so finding the id is not enough.
// The title netplay commit uses this test for its simulation and renderer plugins.
bool mod_plugin_registered(const std::string& id)
{
    const RegisteredPlugin* p = find_plugin(id);
    return p && (p->savestate || p->activation || p->vblank || !p->function_hooks.empty() ||
                 !p->guest_functions.empty() || !p->instruction_hooks.empty());
}

std::vector<std::string> mod_registered_plugin_ids(void)
{
    std::vector<std::string> ids;
    // Narrower than mod_plugin_registered: an id with only a savestate callback or instruction
    // hooks is left out, so the audit does not report it as undeclared.
    for (const auto& [id, p] : registered_plugins())
        if (p.activation || p.vblank || !p.function_hooks.empty() || !p.guest_functions.empty())
            ids.push_back(id);
    return ids;
}

// Returns a copy, empty for an unknown id, so the caller's list is not affected by later
// registrations or a clear.
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string& id)
{
    const RegisteredPlugin* p = find_plugin(id);
    return p ? p->function_hooks : std::vector<ModFunctionEntryHook>{};
}

std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string& id)
{
    const RegisteredPlugin* p = find_plugin(id);
    return p ? p->guest_functions : std::vector<ModFunctionEntryHook>{};
}

std::vector<ModInstructionHook> mod_instruction_hooks(const std::string& id)
{
    const RegisteredPlugin* p = find_plugin(id);
    return p ? p->instruction_hooks : std::vector<ModInstructionHook>{};
}

void mod_invoke_savestate_plugin(const std::string& id) { invoke(id, &RegisteredPlugin::savestate); }
void mod_invoke_activation_plugin(const std::string& id) { invoke(id, &RegisteredPlugin::activation); }
void mod_invoke_vblank_plugin(const std::string& id) { invoke(id, &RegisteredPlugin::vblank); }

void mod_reset_plugin_sessions(void)
{
    // The callbacks run while the table is being walked, so none of them may clear it.
    for (const auto& [id, p] : registered_plugins())
        if (p.session_reset)
            p.session_reset();
}

// The pointer refers to the table's own entry, which later registrations neither move nor replace.
const ModMediaPreparer* mod_find_media_preparer(const std::string& id)
{
    const auto it = media_preparers().find(id);
    return it == media_preparers().end() ? nullptr : &it->second;
}

const ModBuiltinResolverFn* mod_find_builtin_resolver(const std::string& id)
{
    const auto it = builtin_resolvers().find(id);
    return it == builtin_resolvers().end() ? nullptr : &it->second;
}

// Ends any pointer into the plugin table. Media preparers and resolvers are kept, so their ids
// stay taken.
void mod_clear_plugins_for_tests(void) { registered_plugins().clear(); }
// Pointers from mod_find_builtin_resolver must not be used after this.
void mod_clear_builtin_resolvers_for_tests(void) { builtin_resolvers().clear(); }

} // namespace CorvaneV4

using namespace CorvaneV4;

extern "C" {

// The null test must come first: building a std::string from a null pointer is undefined, and the
// && stops before that conversion. The result is 1 when accepted and 0 when refused.
int psx_mod_register_vblank_plugin(const char* id, PsxModPluginFn callback)
{
    return id && mod_register_vblank_plugin(id, callback);
}

int psx_mod_register_activation_plugin(const char* id, PsxModPluginFn callback)
{
    return id && mod_register_activation_plugin(id, callback);
}

int psx_mod_register_session_reset_plugin(const char* id, PsxModPluginFn callback)
{
    return id && mod_register_session_reset_plugin(id, callback);
}

int psx_mod_register_savestate_plugin(const char* id, PsxModPluginFn callback)
{
    return id && mod_register_savestate_plugin(id, callback);
}

int psx_mod_register_function_entry_plugin(const char* id, uint32_t address, PsxModHookFn callback)
{
    return id && address && callback && mod_register_function_entry_plugin(id, address, callback);
}

int psx_mod_register_function_filter_plugin(const char* id, uint32_t address, PsxModFilterFn callback)
{
    return id && address && callback && mod_register_function_filter_plugin(id, address, callback);
}

// Only the id is tested here; the callback, alignment and range checks are left to the C++
// function.
int psx_mod_register_guest_function_plugin(const char* id, uint32_t address, PsxModHookFn callback)
{
    return id && mod_register_guest_function_plugin(id, address, callback);
}

int psx_mod_register_instruction_plugin(const char* id, uint32_t address, uint32_t expected, PsxModHookFn callback)
{
    return id && mod_register_instruction_plugin(id, address, expected, callback);
}

} // extern "C"
