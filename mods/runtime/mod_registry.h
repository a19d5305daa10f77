// The plugin registry: the process-wide table of what each plugin compiled into the program
// offers (four session callbacks and three lists of guest hooks, per plugin id), the media
// preparers and built-in resolvers the package manager looks up while it prepares and
// resolves a plan, and the audit of --audit-mod-plugins (declared ids against registered
// ones). Plugins register through psx_mod_plugin.h, from static initialisers; the tables are
// function-local statics, so they exist whichever initialiser runs first. Main thread only;
// nothing takes a lock. A refused registration returns false and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mods/packages/mod_package.h"
#include "mods/packages/mod_resolution.h"
#include "mods/packages/mod_selection.h"
#include "mods/runtime/psx_mod_plugin.h"

namespace CorvaneV4 {

// One hook on a guest function's entry: exactly one of entry and filter is set. For a
// synthetic guest function address is the physical address and entry the function.
struct ModFunctionEntryHook {
    uint32_t address = 0; // as registered, any segment
    PsxModHookFn entry = nullptr;
    PsxModFilterFn filter = nullptr;
};

struct ModInstructionHook {
    uint32_t address = 0;  // physical, below 0x00800000, a multiple of 4
    uint32_t expected = 0; // the instruction word that must be at the site
    PsxModHookFn callback = nullptr;
};

struct RegisteredPlugin {
    PsxModPluginFn savestate = nullptr;
    PsxModPluginFn activation = nullptr;
    PsxModPluginFn session_reset = nullptr;
    PsxModPluginFn vblank = nullptr;
    std::vector<ModFunctionEntryHook> function_hooks; // registration order
    std::vector<ModFunctionEntryHook> guest_functions;
    std::vector<ModInstructionHook> instruction_hooks;
};

// What a media preparer is given for one enabled feature (filled by prepare_resources).
struct ModPrepareContext {
    const ModPackage* package = nullptr;
    std::string feature_id;
    std::filesystem::path disc;         // the user's disc image
    std::filesystem::path imports_root; // where prepared media go
    std::filesystem::path mods_root;    // the folder that holds the mods folder
    std::map<std::string, std::filesystem::path> inputs; // input resource id -> chosen path ("" none)
};

// Fills outputs (resource id -> produced file) or sets error and returns false.
using ModMediaPrepareFn = std::function<bool(const ModPrepareContext& context,
                                             std::map<std::string, std::filesystem::path>& outputs,
                                             std::string& error)>;

struct ModMediaPreparer {
    ModMediaPrepareFn prepare; // always set
    ModMediaPrepareFn second;  // may be empty
};

// What a built-in resolver sees of the plan being resolved.
struct ModBuiltinResolverContext {
    const std::map<std::string, const ModPackage*>* packages = nullptr; // package id -> active version
    const ModSelections* selections = nullptr;                   // package id -> effective selection
};

// Appends the package's writes and error texts; false when it could not resolve it.
using ModBuiltinResolverFn =
    std::function<bool(const ModPackage& package, const ModSelection& selection,
                       const ModBuiltinResolverContext& context, std::vector<ModResolution::Write>& writes,
                       std::vector<std::string>& errors)>;

// --- Registrations (false: refused, nothing changed) ---

bool mod_register_savestate_plugin(const std::string& id, PsxModPluginFn callback);
bool mod_register_activation_plugin(const std::string& id, PsxModPluginFn callback);
bool mod_register_session_reset_plugin(const std::string& id, PsxModPluginFn callback);
bool mod_register_vblank_plugin(const std::string& id, PsxModPluginFn callback);
// Address not 0; one entry or filter per physical address and plugin.
bool mod_register_function_entry_plugin(const std::string& id, uint32_t address, PsxModHookFn entry);
bool mod_register_function_filter_plugin(const std::string& id, uint32_t address, PsxModFilterFn filter);
// Word-aligned, not above 0xBFFFFFFF, physical address in 0x0F000000-0x0FFFFFFF, taken by no
// plugin yet; the physical address is stored.
bool mod_register_guest_function_plugin(const std::string& id, uint32_t address, PsxModHookFn callback);
// Word-aligned, not above 0xBFFFFFFF, physical address below 0x00800000, one per physical
// address and plugin; the physical address is stored.
bool mod_register_instruction_plugin(const std::string& id, uint32_t address, uint32_t expected,
                                     PsxModHookFn callback);
bool mod_register_media_preparer(const std::string& id, ModMediaPrepareFn prepare, ModMediaPrepareFn second = {});
bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolverFn resolver);

// --- Queries ---

// An entry with a savestate, activation or vblank callback or any hook (a session-reset
// callback alone does not count).
bool mod_plugin_registered(const std::string& id);
// In id order: entries with an activation or vblank callback, a function hook or a guest
// function (the ids a manifest can make run).
std::vector<std::string> mod_registered_plugin_ids(void);
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string& id);
std::vector<ModFunctionEntryHook> mod_guest_functions(const std::string& id);
std::vector<ModInstructionHook> mod_instruction_hooks(const std::string& id);
void mod_invoke_savestate_plugin(const std::string& id);
void mod_invoke_activation_plugin(const std::string& id);
void mod_invoke_vblank_plugin(const std::string& id);
// Every session-reset callback, in id order, active plugin or not.
void mod_reset_plugin_sessions(void);
// Null when none is registered under the id.
const ModMediaPreparer* mod_find_media_preparer(const std::string& id);
const ModBuiltinResolverFn* mod_find_builtin_resolver(const std::string& id);

void mod_clear_plugins_for_tests(void);
void mod_clear_builtin_resolvers_for_tests(void);

// --- The audit of --audit-mod-plugins ---

struct ModPluginAudit {
    std::vector<std::string> undeclared; // registered, declared by no manifest, in id order
    std::vector<std::string> declared;   // distinct declared ids, sorted
    std::vector<std::string> errors;     // one line per folder or manifest that failed
    size_t manifests = 0;                // manifests read
};
// Walks each folder for files named "manifest.toml" (links followed to files, not into
// folders; each folder's entries in name order) and reads them with the manifest reader.
ModPluginAudit mod_audit_registered_plugins(const std::vector<std::string>& folders);

} // namespace CorvaneV4
