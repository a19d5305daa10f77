// ModPackageManager::prepare_resources: the registered media preparers build, from the
// user's disc and the inputs the user chose, the verified media some features need; their
// outputs become the features' resource paths for resolution to verify. A run is all or
// nothing: outputs are collected in a copy of the selections that replaces them only at the
// end. Called by the live mod state during a commit.
#include "mods/packages/mod_package_manager.h"

#include <exception>

#include "host/diag/host_launch_timing.h"
#include "mods/packages/mod_selection_rules.h"
#include "mods/runtime/mod_registry.h"

namespace fs = std::filesystem;

namespace CorvaneV4 {

namespace {

// The constant false lets a caller set the message and leave in one statement; a null error just
// drops the text.
bool fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

// One matching target is enough, and "*" matches any game. Executable and disc digests are left to
// resolution, which compares them in target_matches.
bool targets_game(const ModPackage& package, const std::string& game_id)
{
    for (const ModTarget& t : package.targets)
        if (t.game_id == "*" || t.game_id == game_id)
            return true;
    return false;
}

// Ids are matched within one feature, so two features may use the same resource id. The result
// points into package.resources.
const ModResource* find_resource(const ModPackage& package, const std::string& feature_id, const std::string& id)
{
    for (const ModResource& r : package.resources)
        if (r.feature == feature_id && r.id == id)
            return &r;
    return nullptr;
}

// The folder that holds the mods folder.
fs::path mods_parent(const fs::path& mods_root)
{
    // A trailing separator makes has_filename() false: "/a/mods/" first becomes "/a/mods", then
    // "/a". With a single parent_path() it would yield the mods folder itself.
    const fs::path root = mods_root.has_filename() ? mods_root : mods_root.parent_path();
    return root.parent_path();
}

} // namespace

bool ModPackageManager::prepare_resources(const std::string& game_id, const fs::path& disc, const fs::path& imports_root,
                                          std::string* error, bool use_second)
{
    try {
        // The effective selections decide what is on, so a feature switched on only by a
        // requirement is prepared too. Outputs go into a copy of the saved selections instead,
        // which keeps those implied switches from being stored as user choices.
        const ModSelections effective = effective_selections();
        ModSelections working = selections;
        for (const auto& [package_id, versions] : catalogue) {
            const ModPackage* package = selected_package(package_id);
            if (!package || package->prepare.empty() || !targets_game(*package, game_id))
                continue;
            const ModSelection& selection = entry_or_default(effective, package_id);
            for (const ModFeature& feature : package->features) {
                if (!feature_effectively_enabled(*package, selection, feature.id))
                    continue;
                // Looked up only once a feature is known to be on, so a missing preparer does not
                // fail the run for a package whose features are all off.
                const ModMediaPreparer* preparer = mod_find_media_preparer(package->prepare);
                if (!preparer)
                    return fail(error, package->name + ": media preparer is not installed");
                ModPrepareContext context;
                context.package = package;
                context.feature_id = feature.id;
                context.disc = disc;
                context.imports_root = imports_root;
                context.mods_root = mods_parent(mods_root);
                // Applied to inputs and outputs alike: a resource whose conditions do not match
                // the current option values is neither asked for nor accepted.
                const auto holds = [&](const ModResource& r) {
                    return r.feature == feature.id && conditions_match(*package, selection, feature.id, r.conditions);
                };
                for (const ModResource& r : package->resources) {
                    if (!r.input_only || !holds(r))
                        continue;
                    // The saved choices, so one preparer's outputs never feed another in the same run.
                    fs::path chosen = feature_resource_path(package_id, feature.id, r.id);
                    if (chosen.empty() && r.required)
                        return fail(error, package->name + ": select " + r.label);
                    // An optional input without a path is still entered, so the preparer can find
                    // an empty path under its id.
                    context.inputs[r.id] = std::move(chosen);
                }
                std::map<std::string, fs::path> outputs;
                std::string preparer_error;
                {
                    HostLaunchTimingScope scope(HOST_LAUNCH_MEDIA_PROVIDER, package_id.c_str(), feature.id.c_str());
                    const ModMediaPrepareFn& run = use_second ? preparer->second : preparer->prepare;
                    if (!run || !run(context, outputs, preparer_error))
                        return fail(error, package->name + ": " + preparer_error);
                    scope.ok = 1;
                }
                ModFeatureSelection* stored = nullptr;
                for (const auto& [output_id, path] : outputs) {
                    const ModResource* r = find_resource(*package, feature.id, output_id);
                    // An output must be declared for this feature, not be an input, carry a digest
                    // and apply under the current options. Without a declared digest there would
                    // be nothing to verify the file against.
                    if (!r || r->input_only || r->sha256.empty() || !holds(*r))
                        return fail(error, "preparer returned an undeclared or unverified output");
                    // The entry is created at the first output, so a preparer that returns none
                    // adds no empty feature entry to the selections.
                    if (!stored)
                        stored = &working[package_id].features[feature.id];
                    stored->resources[output_id] = path.string();
                }
                // The loop above rejects outputs that should not exist; this one finds required
                // outputs that are missing.
                for (const ModResource& r : package->resources)
                    if (!r.input_only && r.required && holds(r) && !outputs.count(r.id))
                        return fail(error, package->name + ": preparer omitted " + r.label);
            }
        }
        // The earlier returns and exceptions leave selections untouched, because only working was
        // edited.
        selections = std::move(working);
        return true;
    } catch (const std::exception& e) {
        return fail(error, e.what());
    } catch (...) {
        return fail(error, "media preparation failed");
    }
}

} // namespace CorvaneV4
