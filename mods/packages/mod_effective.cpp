// Effective selections and the read-only questions about one feature: the saved selections
// plus every feature a cross-package requirement switches on (unmet requirements reported,
// never fatal), and whether a feature is on, its option values, whether a resource is
// active and which file or folder it uses.
#include "mods/packages/mod_package_manager.h"

#include "mods/packages/mod_selection_rules.h"
#include "mods/packages/mod_values.h"

#include <set>
#include <tuple>

namespace CorvaneV4 {

namespace fs = std::filesystem;

namespace {

using Handled = std::set<std::tuple<std::string, std::string, std::string, std::string>>;

// Both sinks are borrowed and optional: a null one is skipped, so callers that only want the
// selections pay for no reports.
struct Reports {
    std::vector<ModResolution::Diagnostic>* diagnostics;
    std::vector<std::string>* errors;

    // For feature f of package p that needs g of q the text reads "p/f requires q/g, but ...",
    // with reason finishing the sentence. The diagnostic's second field names only the required
    // side, so two features that need the same target share it.
    void requirement(const std::string& package_id, const ModFeatureRequirement& r, const std::string& reason) const
    {
        const std::string message = package_id + "/" + r.feature + " requires " + r.package + "/"
            + r.requires_feature + ", but " + reason;
        if (errors)
            errors->push_back(message);
        if (diagnostics) {
            diagnostics->push_back({ message, "requirement:" + r.package + "/" + r.requires_feature, package_id,
                r.feature, r.package, r.requires_feature });
        }
    }
};

// Handles requirement r of package_id once: switched on in result, or reported. True when
// something was switched on.
bool handle_requirement(const ModCatalogue& catalogue, ModSelections& result, const std::string& package_id,
                        const ModFeatureRequirement& r, const Reports& reports,
                        std::vector<ModResolution::ImplicitFeature>* implicit)
{
    // The checks below run from package to version to feature, and each failure returns before
    // result is touched, so an unmet requirement leaves the selections as they were.
    const auto installed = catalogue.find(r.package);
    if (installed == catalogue.end() || installed->second.empty()) {
        reports.requirement(package_id, r, "package " + r.package + " is not in this build's mod catalog");
        return false;
    }
    const ModSelection& current = entry_or_default(result, r.package);
    const ModPackage* target = ModPackageManager::find_selected(catalogue, r.package, current);
    if (!target) {
        reports.requirement(package_id, r, "the selected version of " + r.package + " is not installed");
        return false;
    }
    if (!version_satisfies(target->version, r.version)) {
        reports.requirement(package_id, r, r.package + " " + target->version + " does not satisfy " + r.version);
        return false;
    }
    const ModFeature* required = find_feature(target->features, r.requires_feature);
    // A legacy feature cannot meet a requirement; it is reported just like one that does not
    // exist.
    if (!required || required->legacy) {
        reports.requirement(package_id, r, r.package + " " + target->version + " has no feature " + r.requires_feature);
        return false;
    }
    // Already on, so there is nothing to change, record or report. False here means "no change",
    // not failure.
    if (feature_effectively_enabled(*target, current, r.requires_feature))
        return false;
    // The switch is made on a copy because apply_feature_requirements can still fail after the
    // entry is enabled; result then keeps its old entry.
    ModSelection copy = current;
    ModFeatureSelection& entry = copy.features[r.requires_feature];
    entry.enabled = true;
    entry.enabled_set = true;
    std::set<std::string> visiting;
    std::string message;
    if (!apply_feature_requirements(*target, copy, r.requires_feature, visiting, &message)) {
        reports.requirement(package_id, r, message);
        return false;
    }
    // The whole copy replaces the entry, with whatever apply_feature_requirements changed in it,
    // while implicit gets a single record: the required feature and the feature that asked for it.
    result[r.package] = std::move(copy);
    if (implicit)
        implicit->push_back({ r.package, r.requires_feature, package_id, r.feature });
    return true;
}

} // namespace

ModSelections ModPackageManager::effective_selections(std::vector<ModResolution::ImplicitFeature>* implicit,
                                                      std::vector<ModResolution::Diagnostic>* diagnostics,
                                                      std::vector<std::string>* errors) const
{
    // Works on a copy, so the saved selections stay as they are.
    ModSelections result = selections;
    Handled handled;
    const Reports reports { diagnostics, errors };
    // Repeats until a pass switches nothing on. If packages come in the order a, b, c and c
    // switches on a feature of b, that feature's own requirement on a is only seen in the next
    // pass. The loop ends because a change needs a key new to handled, and the catalogue has
    // finitely many requirements.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [package_id, versions] : catalogue) {
            const ModPackage* package = find_selected(catalogue, package_id, entry_or_default(result, package_id));
            if (!package)
                continue;
            for (const ModFeatureRequirement& r : package->requirements) {
                // Re-read each time: an earlier requirement may have switched this package's
                // features on (a package may require its own features through another).
                const ModSelection& s = entry_or_default(result, package_id);
                // This test must come before the key is recorded: a requirement whose feature is
                // still off, or whose conditions do not match yet, stays open for a later pass.
                if (!feature_effectively_enabled(*package, s, r.feature)
                    || !conditions_match(*package, s, r.feature, r.conditions))
                    continue;
                // The key is recorded whatever the outcome, so an unmet requirement is reported
                // once and not again in each pass.
                if (!handled.emplace(package_id, r.feature, r.package, r.requires_feature).second)
                    continue;
                if (handle_requirement(catalogue, result, package_id, r, reports, implicit))
                    changed = true;
            }
        }
    }
    return result;
}

bool ModPackageManager::feature_implicitly_enabled(const std::string& package_id,
                                                   const std::string& feature_id) const
{
    // A feature that is on in the saved selections does not count as implicit, even if another
    // package requires it too.
    if (feature_enabled(package_id, feature_id))
        return false;
    std::vector<ModResolution::ImplicitFeature> implicit;
    // The full set is worked out again on each call, without collecting diagnostics or errors.
    effective_selections(&implicit);
    for (const auto& f : implicit) {
        if (f.package_id == package_id && f.feature_id == feature_id)
            return true;
    }
    return false;
}

// Reads the saved selections, not the effective ones: a feature that is on only through another
// package's requirement is answered by feature_implicitly_enabled instead.
bool ModPackageManager::feature_enabled(const std::string& package_id, const std::string& feature_id) const
{
    const ModPackage* package = selected_package(package_id);
    return package && feature_effectively_enabled(*package, entry_or_default(selections, package_id), feature_id);
}

std::string ModPackageManager::feature_option_value(const std::string& package_id, const std::string& feature_id,
                                                    const std::string& option_id) const
{
    const ModPackage* package = selected_package(package_id);
    // An empty string also stands for "no selected package".
    if (!package)
        return {};
    return effective_option_value(*package, entry_or_default(selections, package_id), feature_id, option_id);
}

std::string ModPackageManager::feature_option_value(const ModResolution& plan, const std::string& package_id,
                                                    const std::string& feature_id,
                                                    const std::string& option_id) const
{
    const ModPackage* package = selected_package(package_id);
    if (!package)
        return {};
    // Only the option values come from the plan; the package itself is still the one
    // selected_package gives.
    return effective_option_value(*package, entry_or_default(plan.selections, package_id), feature_id, option_id);
}

bool ModPackageManager::feature_resource_active(const std::string& package_id, const std::string& feature_id,
                                                const std::string& resource_id) const
{
    const ModPackage* package = selected_package(package_id);
    if (!package)
        return false;
    for (const ModResource& r : package->resources) {
        // The first resource with both ids decides by its conditions; no separate test is made
        // here of whether the feature is on.
        if (r.feature == feature_id && r.id == resource_id)
            return conditions_match(*package, entry_or_default(selections, package_id), feature_id, r.conditions);
    }
    return false;
}

fs::path ModPackageManager::feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                                  const std::string& resource_id) const
{
    const ModPackage* package = selected_package(package_id);
    if (!package)
        return {};
    const ModResource* resource = nullptr;
    for (const ModResource& r : package->resources) {
        if (r.feature == feature_id && r.id == resource_id) {
            resource = &r;
            break;
        }
    }
    // A resource that is not declared takes this route too, leaving the answer to
    // effective_resource_path. Only a resource with a shared source goes further.
    if (!resource || resource->shared_source.empty())
        return effective_resource_path(*package, entry_or_default(selections, package_id), feature_id, resource_id);
    // A binding wins over any file a package chose or ships, and is returned without checking that
    // the path exists.
    const auto bound = shared_sources.find(resource->shared_source);
    if (bound != shared_sources.end())
        return bound->second;
    // Unbound: the first package that chose (or ships) a file for the same source.
    for (const auto& [id, saved] : selections) {
        const ModPackage* other = find_selected(catalogue, id, saved);
        if (!other)
            continue;
        for (const ModResource& r : other->resources) {
            if (r.shared_source != resource->shared_source)
                continue;
            // Uses the other package's own feature and resource ids, since only the shared source
            // has to agree. An empty path moves the search on: if the first match has no file and
            // the second has one, the second is returned.
            fs::path p = effective_resource_path(*other, saved, r.feature, r.id);
            if (!p.empty())
                return p;
        }
    }
    return {};
}

} // namespace CorvaneV4
