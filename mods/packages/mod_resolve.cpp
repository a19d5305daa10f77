// Resolution of the selections into a mod plan (see mod_package_manager.h): which packages
// are active, their checks against the game, each other, their constraints and stored values,
// the dependency order, then the item steps of mod_plan_steps.h. Every check runs even after
// earlier errors so the launcher can show them all at once.
#include "mods/packages/mod_package_manager.h"

#include "mods/packages/mod_plan_steps.h"
#include "mods/packages/mod_selection_rules.h"
#include "mods/packages/mod_values.h"
#include "mods/runtime/mod_registry.h"

#include <algorithm>

namespace CorvaneV4 {

namespace {

// An empty digest in the target means any image. A target with game "*", an exe digest and no disc
// digest therefore accepts that executable with whatever disc is given.
bool target_matches(const ModTarget& t, const std::string& game_id, const std::string& exe_sha256,
                    const std::string& disc_sha256)
{
    return (t.game_id == "*" || t.game_id == game_id) && (t.exe_sha256.empty() || t.exe_sha256 == exe_sha256)
        && (t.disc_sha256.empty() || t.disc_sha256 == disc_sha256);
}

// A package counts as active when at least one feature is on, whether by the user's switch, a
// default or a requirement.
bool any_feature_on(const ModPackage& package, const ModSelection& selection)
{
    for (const ModFeature& f : package.features) {
        if (feature_effectively_enabled(package, selection, f.id))
            return true;
    }
    return false;
}

// The stored values that reading rule 2 would use, each checked against its option.
void check_stored_values(const ModPackage& package, const ModSelection& selection, std::vector<std::string>& errors)
{
    for (const ModOption& option : package.options) {
        const ModFeature* feature = find_feature(package.features, option.feature);
        if (!feature)
            continue;
        // Stays null while the feature is off, so a bad value left behind in a disabled feature
        // does not block the plan. The legacy feature keeps its values on the package selection,
        // other features in their own entry.
        const std::map<std::string, std::string>* values = nullptr;
        if (feature->legacy) {
            if (selection.enabled)
                values = &selection.values;
        } else if (feature_effectively_enabled(package, selection, feature->id)) {
            if (const ModFeatureSelection* s = find_feature_selection(package, selection, feature->id))
                values = &s->values;
        }
        if (!values)
            continue;
        const auto stored = values->find(option.id);
        if (stored != values->end() && !valid_option_value(option, stored->second))
            errors.push_back(package.id + "/" + feature->id + ": invalid value for " + option.id);
    }
}

// Needs the complete active set, since dependencies and conflicts are looked up in it. A
// dependency that is installed but has no feature on is reported as not enabled.
void check_package(const ModPackage& package, const ModSelections& effective, const ModActivePackages& active,
                   std::vector<std::string>& errors)
{
    const std::string& p = package.id;
    for (const ModRequirement& d : package.dependencies) {
        const auto dep = active.find(d.id);
        if (dep == active.end())
            errors.push_back(p + " requires enabled package " + d.id);
        else if (!version_satisfies(dep->second->version, d.version))
            errors.push_back(p + " requires " + d.id + " " + d.version);
    }
    // Only this package's own list is read. If two active packages name each other, both report
    // the conflict.
    for (const std::string& x : package.conflicts) {
        if (active.count(x))
            errors.push_back(p + " conflicts with " + x);
    }
    const ModSelection& selection = entry_or_default(effective, p);
    std::string feature, message;
    if (!package_constraints_satisfied(package, selection, &feature, &message))
        errors.push_back(p + "/" + feature + ": " + message);
    if (effective.count(p))
        check_stored_values(package, selection, errors);
    std::string resolver;
    if (mod_builtin_resolver_id(package, resolver) && !mod_find_builtin_resolver(resolver))
        errors.push_back(p + ": built-in resolver is unavailable: " + resolver);
}

// "visiting" marks packages on the current recursion path, "done" those already placed in the
// order; meeting the former again means a cycle.
enum class Visit { unvisited, visiting, done };

// Depth-first post-order: each package after the active packages it depends on, ties by id.
void visit(const std::string& id, const ModActivePackages& active, std::map<std::string, Visit>& state,
           ModResolution& plan)
{
    // A std::map reference stays valid while the recursive calls insert further states. A new id
    // starts as unvisited, the enum's zero value.
    Visit& s = state[id];
    if (s == Visit::visiting) {
        // With A requiring B and B requiring A, the walk from A reaches A again below B and
        // reports "includes A". Returning here ends the recursion; the recorded error later
        // empties the package order.
        plan.errors.push_back("dependency cycle includes " + id);
        return;
    }
    if (s == Visit::done)
        return;
    s = Visit::visiting;
    const ModPackage* package = active.at(id);
    std::vector<std::string> deps;
    // Inactive dependencies are left out because active.at would throw for them; check_package has
    // already reported them.
    for (const ModRequirement& d : package->dependencies) {
        if (active.count(d.id))
            deps.push_back(d.id);
    }
    // Sorting makes the order independent of how the manifest lists its dependencies.
    std::sort(deps.begin(), deps.end());
    for (const std::string& d : deps)
        visit(d, active, state, plan);
    state[id] = Visit::done;
    plan.packages.push_back(package);
}

// Clears what the runtime would apply but keeps errors, diagnostics and implicit features, which
// still explain a failed plan.
void empty_items(ModResolution& plan)
{
    plan.packages.clear();
    plan.writes.clear();
    plan.overlays.clear();
    plan.derived_discs.clear();
    plan.plugins.clear();
    plan.resources.clear();
}

} // namespace

ModResolution ModPackageManager::resolve(const std::string& game_id, const std::string& exe_sha256,
                                         const std::string& disc_sha256, bool skip_prepared_resources) const
{
    ModResolution plan;
    // This call also receives the error list, so problems found while working out the effective
    // selections block the plan like those found below.
    const ModSelections effective = effective_selections(&plan.implicit_features, &plan.diagnostics, &plan.errors);

    ModActivePackages active;
    for (const auto& [id, versions] : catalogue) {
        const ModSelection& selection = entry_or_default(effective, id);
        const ModPackage* package = find_selected(catalogue, id, selection);
        if (!package) {
            // A null package matters only if the selections mention it. This comes before the
            // feature test, so a missing pinned version is an error even with its features off.
            if (effective.count(id))
                plan.errors.push_back("selected package/version is not installed: " + id);
            continue;
        }
        // Tested before the targets, so a switched-off package for another game causes no error.
        if (!any_feature_on(*package, selection))
            continue;
        const bool targeted = std::any_of(package->targets.begin(), package->targets.end(), [&](const ModTarget& t) {
            return target_matches(t, game_id, exe_sha256, disc_sha256);
        });
        if (targeted)
            active.emplace(id, package);
        else
            plan.errors.push_back("package does not target this game/image: " + id);
    }

    // A separate loop, because each check needs the active map to be complete.
    for (const auto& [id, package] : active)
        check_package(*package, effective, active, plan.errors);

    std::map<std::string, Visit> state;
    for (const auto& [id, package] : active)
        visit(id, active, state, plan);

    // Item steps run only on an error-free set, where the order has no cycle and active
    // dependencies precede their dependents.
    if (plan.errors.empty()) {
        const ModPlanInputs in { &active, &effective, skip_prepared_resources };
        for (const ModPackage* package : plan.packages) {
            plan_package_writes(*package, in, plan);
            plan_package_items(*package, in, plan);
        }
        // Runs after the loop, when the items of all packages are in the plan.
        settle_plan_conflicts(plan);
    }
    // Tested again because the item steps receive the plan and can add errors of their own.
    if (!plan.errors.empty()) {
        empty_items(plan);
        return plan;
    }
    plan.fingerprint = fingerprint_text(mod_plan_text(plan, disc_sha256, effective));
    plan.selections = effective;
    plan.ok = true;
    return plan;
}

} // namespace CorvaneV4
