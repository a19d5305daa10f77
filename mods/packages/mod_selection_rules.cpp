// The rules shared over one package and one selection (see mod_selection_rules.h).
#include "mods/packages/mod_selection_rules.h"

#include "mods/packages/mod_constraints.h"
#include "mods/packages/mod_values.h"

#include <system_error>

namespace CorvaneV4 {

// The shared empty selection lets callers read without a null check. Otherwise the reference
// points into the given map, so it must not outlive that map or the entry.
const ModSelection& entry_or_default(const ModSelections& selections, const std::string& package_id)
{
    static const ModSelection k_none;
    const auto it = selections.find(package_id);
    return it == selections.end() ? k_none : it->second;
}

namespace fs = std::filesystem;

namespace {

// Accepts null, so the result of find_feature can be passed straight in.
bool is_legacy(const ModFeature* f)
{
    return f && f->legacy;
}

bool say(std::string* message, std::string text)
{
    if (message)
        *message = std::move(text);
    return false;
}

// Other formats are taken to be a regular file when the default path's type is checked.
bool kind_is_folder(const std::string& format)
{
    return format == "folder" || format == "directory";
}

// Expects the result of lexically_relative. Empty means no relative path exists, for example
// between two drives. From "/m/p", "/m/q/x" gives "../q/x" and escapes, while a file named "..x"
// inside the folder does not, as the whole first component is compared.
bool escapes(const fs::path& relative)
{
    if (relative.empty())
        return true;
    const std::string name = relative.root_name().string();
    const bool drive_root = name.size() == 2 && name[1] == ':' && relative.has_root_directory();
    const bool network_root = name.size() >= 2 && (name[0] == '/' || name[0] == '\\') && (name[1] == '/' || name[1] == '\\');
    return drive_root || network_root || relative.is_absolute() || *relative.begin() == "..";
}

} // namespace

// Null for the legacy feature even if the map holds an entry under its id, because its state and
// values live on the ModSelection itself.
const ModFeatureSelection* find_feature_selection(const ModPackage& package, const ModSelection& selection,
                                                  const std::string& feature_id)
{
    const ModFeature* f = find_feature(package.features, feature_id);
    if (!f || f->legacy)
        return nullptr;
    const auto it = selection.features.find(feature_id);
    return it == selection.features.end() ? nullptr : &it->second;
}

bool feature_effectively_enabled(const ModPackage& package, const ModSelection& selection,
                                 const std::string& feature_id)
{
    const ModFeature* f = find_feature(package.features, feature_id);
    if (!f)
        return false;
    if (f->legacy)
        return selection.enabled;
    const ModFeatureSelection* s = find_feature_selection(package, selection, feature_id);
    // enabled counts only with enabled_set: an entry that merely stores an option value or a
    // resource path leaves default_enabled in force.
    return s && s->enabled_set ? s->enabled : f->default_enabled;
}

// A stored value wins even when it is an empty string; the default is used only when no value is
// stored.
std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   const std::string& feature_id, const std::string& option_id)
{
    const ModFeature* f = find_feature(package.features, feature_id);
    if (is_legacy(f)) {
        const auto v = selection.values.find(option_id);
        if (v != selection.values.end())
            return v->second;
    } else if (const ModFeatureSelection* s = find_feature_selection(package, selection, feature_id)) {
        const auto v = s->values.find(option_id);
        if (v != s->values.end())
            return v->second;
    }
    const ModOption* o = find_option(package.options, feature_id, option_id);
    return o ? o->default_value : std::string();
}

// Edits selection as it goes, so on false the features switched on before the failure stay on; a
// caller that needs all or nothing must pass a copy. The visiting set holds only the current
// chain, so a feature reached by two separate paths is processed for each.
bool apply_feature_requirements(const ModPackage& package, ModSelection& selection, const std::string& feature_id,
                                std::set<std::string>& visiting, std::string* error)
{
    // Already on the chain: its requirements are being handled further up. For A and B requiring
    // each other, both are switched on and the second visit to A ends here.
    if (!visiting.insert(feature_id).second)
        return true;
    for (const ModConstraint& c : package.constraints) {
        if (c.kind != ModConstraintKind::requires_feature || c.feature != feature_id)
            continue;
        const ModFeature* required = find_feature(package.features, c.requires_feature);
        // The legacy feature cannot be required, because the entry written below would have no
        // effect on it.
        if (!required || required->legacy) {
            visiting.erase(feature_id);
            return say(error, feature_id + ": has an invalid feature requirement");
        }
        // Overrides an explicit "off" by the user. When two requirements set the same option, the
        // one applied last wins.
        ModFeatureSelection& entry = selection.features[c.requires_feature];
        entry.enabled = true;
        entry.enabled_set = true;
        if (!c.requires_option.empty())
            entry.values[c.requires_option] = c.requires_value;
        if (!apply_feature_requirements(package, selection, c.requires_feature, visiting, error)) {
            visiting.erase(feature_id);
            return false;
        }
    }
    visiting.erase(feature_id);
    return true;
}

// Only switches are changed; stored option values and resource paths stay for when the feature is
// turned on again. It ends because a pass can only turn features off, and each at most once.
void cascade_unsatisfied_feature_requirements(const ModPackage& package, ModSelection& selection)
{
    // One pass may not be enough. If A requires B, B requires C and C is off, with the constraints
    // listed in that order, pass one still finds B on and turns off B, pass two turns off A, and
    // pass three changes nothing.
    for (bool changed = !package.constraints.empty(); changed;) {
        changed = false;
        for (const ModConstraint& c : package.constraints) {
            if (c.kind != ModConstraintKind::requires_feature)
                continue;
            const ModFeature* owner = find_feature(package.features, c.feature);
            // A legacy owner is skipped, since clearing a feature entry would not turn it off and
            // changed would be set in every pass.
            if (!owner || owner->legacy || !feature_effectively_enabled(package, selection, c.feature)
                || runtime_constraint_satisfied(package, selection, c, nullptr))
                continue;
            ModFeatureSelection& entry = selection.features[c.feature];
            entry.enabled = false;
            entry.enabled_set = true;
            changed = true;
        }
    }
}

bool package_constraints_satisfied(const ModPackage& package, const ModSelection& selection,
                                   std::string* failing_feature, std::string* message)
{
    for (const ModConstraint& c : package.constraints) {
        if (!runtime_constraint_satisfied(package, selection, c, message)) {
            if (failing_feature)
                *failing_feature = c.feature;
            return false;
        }
    }
    return true;
}

// A constraint whose feature is off or undeclared holds, so the cascade can settle a broken
// requirement by turning its owner off.
bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* message)
{
    if (!find_feature(package.features, constraint.feature)
        || !feature_effectively_enabled(package, selection, constraint.feature))
        return true;
    if (constraint.kind == ModConstraintKind::ordered_integer) {
        // The lambda supplies effective values, so an option the user never touched is compared by
        // its default.
        return constraint_satisfied(package, constraint,
            [&](const std::string& option) {
                return effective_option_value(package, selection, constraint.feature, option);
            },
            message);
    }
    if (constraint.kind != ModConstraintKind::requires_feature)
        return say(message, "unsupported constraint kind");
    const ModFeature* required = find_feature(package.features, constraint.requires_feature);
    // Messages prefer the display name and fall back to the id, which is all there is when the
    // required feature is undeclared.
    const std::string shown = required && !required->name.empty() ? required->name : constraint.requires_feature;
    if (!required || !feature_effectively_enabled(package, selection, constraint.requires_feature))
        return say(message, "requires " + shown + " to be enabled");
    if (constraint.requires_option.empty()
        || effective_option_value(package, selection, constraint.requires_feature, constraint.requires_option)
            == constraint.requires_value)
        return true;
    const ModOption* o = find_option(package.options, constraint.requires_feature, constraint.requires_option);
    const std::string option = o && !o->label.empty() ? o->label : constraint.requires_option;
    return say(message, "requires " + shown + " " + option + " = " + constraint.requires_value);
}

bool version_satisfies(const std::string& version, const std::string& range)
{
    if (range.empty() || range == "*")
        return true;
    // The two-character operators must be tried before ">" and "<"; otherwise ">=1.2.0" would
    // match ">" and be compared with "=1.2.0".
    const auto starts = [&](const char* prefix) { return range.rfind(prefix, 0) == 0; };
    if (starts(">="))
        return compare_semver(version, range.substr(2)) >= 0;
    if (starts("<="))
        return compare_semver(version, range.substr(2)) <= 0;
    if (starts(">"))
        return compare_semver(version, range.substr(1)) > 0;
    if (starts("<"))
        return compare_semver(version, range.substr(1)) < 0;
    if (starts("^")) {
        const std::string base_text = range.substr(1);
        const SemanticVersion v = parse_semver(version), base = parse_semver(base_text);
        // "^1.2.0" accepts 1.9.0 but not 2.0.0 or 1.1.9. Only the major number is held, so
        // "^0.2.0" accepts 0.3.0 too.
        return v.valid && base.valid && v.major == base.major && compare_semver(version, base_text) >= 0;
    }
    return version == range;
}

// All conditions must match as exact text; an empty set matches, so a resource without conditions
// applies whenever its feature is considered.
bool conditions_match(const ModPackage& package, const ModSelection& selection, const std::string& feature_id,
                      const ModConditions& conditions)
{
    for (const auto& [option, value] : conditions) {
        if (effective_option_value(package, selection, feature_id, option) != value)
            return false;
    }
    return true;
}

// A user's choice is returned as stored, without touching the disk. Only the package default is
// checked for existence, kind and location, and a failed check gives an empty path rather than an
// error.
fs::path effective_resource_path(const ModPackage& package, const ModSelection& selection,
                                 const std::string& feature_id, const std::string& resource_id)
{
    const ModFeature* f = find_feature(package.features, feature_id);
    if (!f || f->legacy)
        return {};
    if (const ModFeatureSelection* s = find_feature_selection(package, selection, feature_id)) {
        const auto chosen = s->resources.find(resource_id);
        if (chosen != s->resources.end() && !chosen->second.empty())
            return fs::path(chosen->second);
    }
    const ModResource* resource = nullptr;
    for (const ModResource& r : package.resources) {
        if (r.feature == feature_id && r.id == resource_id) {
            resource = &r;
            break;
        }
    }
    // With an empty root, the default would be looked up relative to the working directory.
    if (!resource || resource->default_path.empty() || package.root.empty())
        return {};
    const fs::path candidate = package.root / fs::path(resource->default_path);
    std::error_code ec;
    const fs::file_type type = fs::status(candidate, ec).type();
    // status follows links, so a link to a file counts as a file; the location test below then
    // judges where it really leads.
    if (ec || type != (kind_is_folder(resource->format) ? fs::file_type::directory : fs::file_type::regular))
        return {};
    // Both paths are made canonical so that links and ".." are resolved before the purely textual
    // comparison. An absolute default_path replaces the root when joined, and is caught here if it
    // lies outside.
    const fs::path real_root = fs::canonical(package.root, ec);
    if (ec)
        return {};
    const fs::path real_candidate = fs::canonical(candidate, ec);
    if (ec)
        return {};
    // The real path serves only for the test; the caller gets the path as joined from root and
    // default_path.
    return escapes(real_candidate.lexically_relative(real_root)) ? fs::path() : candidate;
}

} // namespace CorvaneV4
