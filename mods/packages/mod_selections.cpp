// The selection side of ModPackageManager: what a selection designates, and every edit of
// the selections with its checks. Edits that must be all-or-nothing work on a copy of the
// package's entry and store it only when every rule holds. Nothing here writes state.toml.
#include "mods/packages/mod_package_manager.h"

#include "mods/packages/mod_errors.h"
#include "mods/packages/mod_selection_rules.h"
#include "mods/packages/mod_values.h"
#include "runtime/config/toml/toml_precheck.h"

#include <system_error>

namespace CorvaneV4 {

namespace fs = std::filesystem;

namespace {

// A package made of its legacy feature alone.
bool legacy_only(const ModPackage& package)
{
    // The size test runs first, so features[0] is never read on an empty list. A legacy feature
    // that sits beside declared ones does not count.
    return package.features.size() == 1 && package.features[0].legacy;
}

// Both keys must match, because two features of one package may each have a resource with the same
// id. The result points into package.resources, so it must not outlive the package.
const ModResource* find_resource(const ModPackage& package, const std::string& feature, const std::string& id)
{
    for (const ModResource& r : package.resources) {
        if (r.feature == feature && r.id == id)
            return &r;
    }
    return nullptr;
}

// The declared, non-legacy feature of the selected version, or null.
const ModFeature* editable_feature(const ModPackage* package, const std::string& feature_id)
{
    // A null package gives null here, so callers can pass the result of selected_package on
    // without testing it first.
    const ModFeature* f = package ? find_feature(package->features, feature_id) : nullptr;
    return f && !f->legacy ? f : nullptr;
}

// The rest of a feature edit on the working copy: the package's constraints checked, then
// the copy stored as the package's entry.
bool commit_checked(const std::string& package_id, const std::string& feature_id, const ModPackage& package,
                    ModSelection& working, ModSelection& entry, std::string* error)
{
    // failing stays empty when the check names no feature; the message then blames the feature
    // being edited, as in "pack/feature: reason".
    std::string failing, message;
    if (!package_constraints_satisfied(package, working, &failing, &message))
        return mod_fail(error, package_id + "/" + (failing.empty() ? feature_id : failing) + ": " + message);
    // entry refers to the element inside selections, so this move is the moment the edit takes
    // effect. Until here a refusal leaves the stored choices as they were.
    entry = std::move(working);
    return true;
}

} // namespace

const ModPackage* ModPackageManager::selected_package(const std::string& package_id) const
{
    // A lookup with find, not operator[], so that asking about a package creates no entry for it.
    // A package without an entry is resolved as if its selection were a default one.
    const auto it = selections.find(package_id);
    return find_selected(catalogue, package_id, it == selections.end() ? ModSelection {} : it->second);
}

// Resolves through selected_package, so the answer belongs to the version now selected. Unlike
// editable_feature, it returns the legacy feature too.
const ModFeature* ModPackageManager::selected_feature(const std::string& package_id,
                                                      const std::string& feature_id) const
{
    const ModPackage* package = selected_package(package_id);
    return package ? find_feature(package->features, feature_id) : nullptr;
}

std::vector<std::string> ModPackageManager::dormant_selections() const
{
    std::vector<std::string> out;
    for (const auto& [id, selection] : selections) {
        const auto it = catalogue.find(id);
        // Only a package with no installed version at all is listed. One whose pinned version is
        // gone while another is installed is not, although state_text writes its entry as dormant
        // as well.
        if (it == catalogue.end() || it->second.empty())
            out.push_back(id);
    }
    return out;
}

bool ModPackageManager::set_enabled(const std::string& package_id, bool enabled, std::string* error)
{
    // Two separate refusals: first an id the catalogue does not hold, then a selection that
    // resolves to no package. Both come before selections[package_id], which would create an
    // entry.
    if (catalogue.find(package_id) == catalogue.end())
        return mod_fail(error, "package is not installed");
    const ModPackage* package = selected_package(package_id);
    if (!package)
        return mod_fail(error, "package/version is not installed");
    if (!legacy_only(*package))
        return mod_fail(error, "feature-style packages must be enabled per feature");
    // This is the package-level switch, which state_text writes for legacy-only packages.
    // Feature-style packages keep their switches in features and are refused above.
    selections[package_id].enabled = enabled;
    return true;
}

bool ModPackageManager::select_version(const std::string& package_id, const std::string& version,
                                       std::string* error)
{
    // The version is matched by its exact text as a key of the catalogue entry, not by semantic
    // version order.
    const auto it = catalogue.find(package_id);
    if (it == catalogue.end() || it->second.find(version) == it->second.end())
        return mod_fail(error, "package/version is not installed");
    // Only the pin changes. Option values and feature choices already in the entry stay as they
    // are.
    selections[package_id].version = version;
    return true;
}

bool ModPackageManager::set_option(const std::string& package_id, const std::string& option_id,
                                   const std::string& value, std::string* error)
{
    const ModPackage* package = selected_package(package_id);
    if (!package)
        return mod_fail(error, "package/version is not installed");
    if (!legacy_only(*package))
        return mod_fail(error, "feature-style package options must name a feature");
    // Options of a legacy-only package are filed under the reserved legacy feature id, so the
    // caller gives only the option id.
    const ModOption* option = find_option(package->options, MOD_LEGACY_FEATURE_ID, option_id);
    if (!option)
        return mod_fail(error, "unknown package option");
    if (!valid_option_value(*option, value))
        return mod_fail(error, "invalid option value");
    // The value is stored as text in the package's own map, not under a feature; state_text writes
    // that map as [package.values].
    selections[package_id].values[option_id] = value;
    return true;
}

bool ModPackageManager::set_feature_enabled(const std::string& package_id, const std::string& feature_id,
                                            bool enabled, std::string* error)
{
    const ModPackage* package = selected_package(package_id);
    // editable_feature returns null for a null package too, so this one test is what makes the
    // later *package dereferences valid.
    if (!editable_feature(package, feature_id))
        return mod_fail(error, "unknown package feature");
    // entry is the stored selection and working a full copy of it. The requirement, switch and
    // cascade steps change only the copy, and commit_checked moves it back at the end.
    ModSelection& entry = selections[package_id];
    ModSelection working = entry;
    // Enabling handles what the feature requires before its own switch is set. A refusal returns
    // here with the partly changed copy dropped.
    if (enabled) {
        std::set<std::string> visiting;
        if (!apply_feature_requirements(*package, working, feature_id, visiting, error))
            return false;
    }
    ModFeatureSelection& feature = working.features[feature_id];
    feature.enabled = enabled;
    // Marks the switch as the user's choice. For a feature declared on by default and turned off
    // here, state_text would write "enabled = true" without this flag, because it falls back to
    // the declared default.
    feature.enabled_set = true;
    // Switching a feature off can leave others without what they require, so the cascade runs
    // after the switch is set, on the same copy.
    if (!enabled)
        cascade_unsatisfied_feature_requirements(*package, working);
    return commit_checked(package_id, feature_id, *package, working, entry, error);
}

bool ModPackageManager::set_feature_option(const std::string& package_id, const std::string& feature_id,
                                           const std::string& option_id, const std::string& value,
                                           std::string* error)
{
    const ModPackage* package = selected_package(package_id);
    // The option must belong to this very feature; the same option id under another feature does
    // not match.
    const ModOption* option = package ? find_option(package->options, feature_id, option_id) : nullptr;
    if (!editable_feature(package, feature_id) || !option)
        return mod_fail(error, "unknown feature option");
    if (!valid_option_value(*option, value))
        return mod_fail(error, "invalid feature option value");
    ModSelection& entry = selections[package_id];
    ModSelection working = entry;
    working.features[feature_id].values[option_id] = value;
    // A feature requirement may depend on an option's value, so the new value goes in first and
    // the cascade follows. If the constraints then fail, value and cascade are dropped together.
    cascade_unsatisfied_feature_requirements(*package, working);
    return commit_checked(package_id, feature_id, *package, working, entry, error);
}

bool ModPackageManager::set_feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                                  const std::string& resource_id, const fs::path& path,
                                                  std::string* error)
{
    const ModPackage* package = selected_package(package_id);
    const ModResource* resource = package ? find_resource(*package, feature_id, resource_id) : nullptr;
    if (!editable_feature(package, feature_id) || !resource)
        return mod_fail(error, "unknown feature resource");
    if (path.empty())
        return mod_fail(error, "resource path is empty");
    // Both format names mean a directory; any other format expects a regular file.
    const bool folder = resource->format == "folder" || resource->format == "directory";
    std::error_code ec;
    // fs::status follows links, so a link to a file of the right type is accepted. A path that
    // does not exist fails the type test below.
    const fs::file_type type = fs::status(path, ec).type();
    if (ec || type != (folder ? fs::file_type::directory : fs::file_type::regular))
        return mod_fail(error, folder ? "selected resource path is not a directory" : "selected resource path is not a file");
    // The text goes into state.toml, which must stay valid TOML to be read at the next start.
    const std::string text = path.string();
    if (toml_invalid_utf8_offset(text) != std::string::npos)
        return mod_fail(error, "selected resource path is not valid UTF-8");
    // A shared source is bound once under its source id, outside this package's selection, so the
    // binding applies to each resource that names the source. Nothing is stored under the feature
    // in that case.
    if (!resource->shared_source.empty()) {
        shared_sources[resource->shared_source] = path;
        return true;
    }
    // May create the feature's entry, but leaves enabled and enabled_set alone, so choosing a path
    // does not count as switching the feature on or off.
    selections[package_id].features[feature_id].resources[resource_id] = text;
    return true;
}

} // namespace CorvaneV4
