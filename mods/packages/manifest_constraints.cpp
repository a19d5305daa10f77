// The [[constraint]] entries (ordered integer options, features that need other features of
// the package) and the [[requirement]] entries (features that need features of other
// packages). Both come after the options, whose defaults must already satisfy the ordered
// constraints.
#include "mods/packages/manifest_steps.h"
#include "mods/packages/mod_constraints.h"
#include "mods/packages/mod_values.h"

#include <algorithm>

namespace CorvaneV4 {

namespace {

// Reads the part of a constraint entry that is specific to kind "ordered_integer" into c. The
// caller must have set c.feature first, since each option is looked up under that feature. By the
// time the defaults are tested, the ids are known to exist, to be integers and to differ from each
// other.
void read_ordered_integer(const ModPackage& p, const toml::value& entry, ModConstraint& c)
{
    c.kind = ModConstraintKind::ordered_integer;
    const std::string direction = manifest_required_string(entry, "direction");
    c.options = toml::find<std::vector<std::string>>(entry, "options");
    if (direction == "nondecreasing")
        c.direction = ModOrderDirection::nondecreasing;
    else if (direction == "nonincreasing")
        c.direction = ModOrderDirection::nonincreasing;
    else
        manifest_fail("ordered_integer direction must be nondecreasing or nonincreasing");
    // An order needs a pair to compare, so an empty or one-entry list is refused rather than kept
    // as a rule that holds trivially.
    if (c.options.size() < 2)
        manifest_fail("ordered_integer requires at least two options");
    for (size_t i = 0; i < c.options.size(); ++i) {
        const ModOption* o = manifest_find_option(p, c.feature, c.options[i]);
        if (!o || o->type != ModOptionType::integer)
            manifest_fail("ordered_integer must reference same-feature integer options");
        // Searches just the entries before i; reaching begin + i means no earlier match. With
        // ["low", "mid", "low"], i = 2 finds "low" at index 0, which is not begin + 2, so the
        // entry fails.
        if (std::find(c.options.begin(), c.options.begin() + ptrdiff_t(i), c.options[i]) != c.options.begin() + ptrdiff_t(i))
            manifest_fail("ordered_integer contains a duplicate option");
    }
    // Feeds the declared defaults to the same test that judges chosen values. The loop above has
    // already found each id of c.options, so for those the empty-text branch is not taken.
    const ModOptionLookup defaults = [&](const std::string& id) {
        const ModOption* o = manifest_find_option(p, c.feature, id);
        return o ? o->default_value : std::string();
    };
    std::string why;
    // A package whose untouched defaults break its own rule is refused here, with the reason from
    // the check appended to the message.
    if (!constraint_satisfied(p, c, defaults, &why))
        manifest_fail("constraint defaults are invalid: " + why);
}

// Reads the part specific to kind "requires_feature": the needed feature and, optionally, a value
// one of its options must have. This kind came a format later than constraints as such, hence a
// second version gate after the one in manifest_read_constraints.
void read_requires_feature(const ModPackage& p, const toml::value& entry, ModConstraint& c)
{
    c.kind = ModConstraintKind::requires_feature;
    if (p.format_version < k_requires_feature_format)
        manifest_fail("requires_feature constraints require format_version 4");
    c.requires_feature = manifest_required_string(entry, "requires_feature");
    if (!manifest_find_feature(p, c.requires_feature))
        manifest_fail("requires_feature references unknown feature");
    c.requires_option = manifest_fallback_string(entry, "requires_option");
    c.requires_value = manifest_fallback_string(entry, "requires_value");
    // Both keys or neither. A fallback string turns an absent key, a wrong type and "" into the
    // same empty text, so requires_option = "mode" with requires_value = 3 (a number) ends here,
    // as if the value were missing.
    if (c.requires_option.empty() != c.requires_value.empty())
        manifest_fail("requires_feature option constraint requires both requires_option and requires_value");
    if (c.requires_option.empty())
        return;
    // The option is looked up under the required feature, not under c.feature, the feature that
    // carries the constraint.
    const ModOption* o = manifest_find_option(p, c.requires_feature, c.requires_option);
    if (!o)
        manifest_fail("requires_feature references unknown option");
    // Checked while reading, because a value the option cannot take would make a constraint that
    // no choice could meet.
    if (!valid_option_value(*o, c.requires_value))
        manifest_fail("requires_feature references invalid option value");
}

} // namespace

void manifest_read_constraints(ManifestRead& read)
{
    ModPackage& p = read.out;
    // Leaving before the version gate lets older formats load as long as they do not use the key.
    // The key's presence is what counts: an empty constraint array in format 2 still fails.
    if (!manifest_key(read.doc, "constraint"))
        return;
    if (p.format_version < k_constraint_format)
        manifest_fail("constraints require format_version 3");
    for (const toml::value& entry : manifest_entries(read.doc, "constraint")) {
        ModConstraint c;
        // Read even without declared features: such a constraint names "legacy".
        c.feature = manifest_required_string(entry, "feature");
        const std::string kind = manifest_required_string(entry, "kind");
        if (!manifest_find_feature(p, c.feature))
            manifest_fail("constraint references unknown feature");
        if (kind == "ordered_integer")
            read_ordered_integer(p, entry, c);
        else if (kind == "requires_feature")
            read_requires_feature(p, entry, c);
        else
            manifest_fail("unknown constraint kind");
        p.constraints.push_back(std::move(c));
    }
}

void manifest_read_requirements(ManifestRead& read)
{
    ModPackage& p = read.out;
    if (!manifest_key(read.doc, "requirement"))
        return;
    // Tested before the format version, so a manifest that breaks both rules gets this message.
    if (!read.explicit_features)
        manifest_fail("requirements require explicit [[feature]] ownership");
    if (p.format_version < k_requirement_format)
        manifest_fail("requirements require format_version 7");
    for (const toml::value& entry : manifest_entries(read.doc, "requirement")) {
        // Requirement entries are a closed table: a misspelled key such as "when_valu" stops the
        // read instead of being ignored and leaving the requirement broader than written.
        if (const std::string* key = manifest_unknown_key(entry,
                { "feature", "package", "version", "requires_feature", "when", "when_option", "when_value" }))
            manifest_fail("requirement has unknown field: " + *key);
        ModFeatureRequirement r;
        r.feature = manifest_required_string(entry, "feature");
        if (!manifest_find_feature(p, r.feature))
            manifest_fail("requirement references unknown feature");
        r.package = manifest_required_string(entry, "package");
        r.requires_feature = manifest_required_string(entry, "requires_feature");
        // A missing version, or one that is no string, becomes "*". An explicit "" stays empty and
        // is refused below.
        r.version = manifest_fallback_string(entry, "version", "*");
        // Only the form of the two ids is checked, as they name things in another package, which
        // this read does not have.
        if (!valid_mod_id(r.package) || !valid_mod_id(r.requires_feature))
            manifest_fail("requirement references an invalid id");
        if (r.package == p.id)
            manifest_fail("requirement names its own package; use a requires_feature [[constraint]] instead");
        if (r.version.empty())
            manifest_fail("requirement version is empty");
        r.conditions = manifest_read_conditions(read, entry, "requirement", r.feature);
        p.requirements.push_back(std::move(r));
    }
}

} // namespace CorvaneV4
