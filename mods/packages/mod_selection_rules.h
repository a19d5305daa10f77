// The rules over one package and one selection that editing, effective selections, removal
// checks, media preparation and resolution share: the two reading rules, the switching on
// of required features and the switching off of those whose requirement went away, the
// constraint checks, version ranges, item conditions and a resource's effective path.
// Pure over their arguments but for the file-system checks of resource paths. Internal to
// mods/packages/.
#pragma once

#include "mods/packages/mod_package.h"
#include "mods/packages/mod_selection.h"

#include <filesystem>
#include <set>
#include <string>

namespace CorvaneV4 {

// The package's entry in selections, or an empty selection when it has none.
const ModSelection& entry_or_default(const ModSelections& selections, const std::string& package_id);
// The selection entry of a declared, non-legacy feature, or null.
const ModFeatureSelection* find_feature_selection(const ModPackage& package, const ModSelection& selection,
                                                  const std::string& feature_id);
// Reading rule 1: the legacy feature follows the package switch; another follows its entry
// while enabled_set, else its default. An undeclared feature is never on.
bool feature_effectively_enabled(const ModPackage& package, const ModSelection& selection,
                                 const std::string& feature_id);
// Reading rule 2: the selection's value, else the declared default, else "".
std::string effective_option_value(const ModPackage& package, const ModSelection& selection,
                                   const std::string& feature_id, const std::string& option_id);

// Switches on, inside the package, every feature feature_id requires (and sets the option
// values those requirements name), following chains; visiting holds the current chain so a
// cycle stops. False with "<feature>: has an invalid feature requirement" in *error.
bool apply_feature_requirements(const ModPackage& package, ModSelection& selection, const std::string& feature_id,
                                std::set<std::string>& visiting, std::string* error);
// Switches off, in passes until nothing changes, every enabled feature whose
// requires_feature constraint no longer holds.
void cascade_unsatisfied_feature_requirements(const ModPackage& package, ModSelection& selection);
// Every constraint in manifest order; on the first failure its feature and message.
bool package_constraints_satisfied(const ModPackage& package, const ModSelection& selection,
                                   std::string* failing_feature, std::string* message);
// One constraint; it binds only while its feature is on.
bool runtime_constraint_satisfied(const ModPackage& package, const ModSelection& selection,
                                  const ModConstraint& constraint, std::string* message);

// A version against one range: "" or "*", >=, <=, >, <, ^ (same major, not lower), else the
// exact text.
bool version_satisfies(const std::string& version, const std::string& range);
// Every condition equals the feature's effective option value.
bool conditions_match(const ModPackage& package, const ModSelection& selection, const std::string& feature_id,
                      const ModConditions& conditions);
// The user's choice for the resource, else its default inside the package folder (of the
// resource's kind, not escaping the folder by "..", a link or an absolute path), else empty.
std::filesystem::path effective_resource_path(const ModPackage& package, const ModSelection& selection,
                                              const std::string& feature_id, const std::string& resource_id);

} // namespace CorvaneV4
