// The steps of one manifest read, in the order read_manifest runs them; each fails through
// manifest_fail or the TOML library's exceptions. Internal to mods/packages/.
#pragma once

#include "mods/packages/manifest_keys.h"

namespace CorvaneV4 {

// The package keys with their checks, author links, targets, dependencies and conflicts.
void manifest_read_package_keys(ManifestRead& read);
// The [[feature]] entries, or the legacy feature when the top level has no feature key.
void manifest_read_features(ManifestRead& read);
// The [[option]] entries, then their disabled_by links.
void manifest_read_options(ManifestRead& read);
// The [[resource]] entries.
void manifest_read_resources(ManifestRead& read);
// The [[constraint]] entries, then the [[requirement]] entries.
void manifest_read_constraints(ManifestRead& read);
void manifest_read_requirements(ManifestRead& read);
// The [[patch]] entries.
void manifest_read_patches(ManifestRead& read);
// The [[overlay]], [[plugin]] and [[derived_disc]] entries.
void manifest_read_overlays(ManifestRead& read);
void manifest_read_plugins(ManifestRead& read);
void manifest_read_derived_discs(ManifestRead& read);

// An entry's conditions over the options of feature (when_option with when_value, and the
// when table), checked; name begins the messages ("patch", "overlay", ...).
ModConditions manifest_read_conditions(const ManifestRead& read, const toml::value& entry, const char* name,
                                       const std::string& feature);
// The first pair of conditions, in key order (both empty when there is none): the single
// when_option/when_value that patches and derived discs keep beside the map.
void manifest_first_condition(const ModConditions& conditions, std::string& option, std::string& value);

} // namespace CorvaneV4
