// The user's choices for one package: the package-level switch, the pinned version, the
// legacy feature's option values, and per feature its switch, option values and chosen
// resource paths. Plain values owned by ModPackageManager::selections, saved in
// "state.toml", copied into a plan. The two reading rules over them (is a feature on, what
// is an option's value) are in mod_selection_rules.h.
#pragma once

#include <map>
#include <string>

namespace CorvaneV4 {

struct ModFeatureSelection {
    bool enabled = false;     // decides only while enabled_set is true
    bool enabled_set = false; // false: the feature's default_enabled applies
    std::map<std::string, std::string> values;    // option id -> canonical value text
    std::map<std::string, std::string> resources; // resource id -> UTF-8 path text
    bool operator==(const ModFeatureSelection&) const = default;
};

struct ModSelection {
    bool enabled = false; // the legacy feature's state
    std::string version;  // pinned version; empty: the highest installed one
    std::map<std::string, std::string> values; // the legacy feature's option values
    std::map<std::string, ModFeatureSelection> features;
    bool operator==(const ModSelection&) const = default;
};

using ModSelections = std::map<std::string, ModSelection>;

} // namespace CorvaneV4
