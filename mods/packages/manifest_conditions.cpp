// The conditions of an entry (when_option, when_value and the when table): read into one
// map of option id to required value, then checked against the options of the entry's
// feature. Resources, requirements, patches, overlays, plugins and derived discs read
// theirs here; the messages begin with the entry's name.
#include "mods/packages/manifest_steps.h"
#include "mods/packages/mod_values.h"

#include <algorithm>
#include <vector>

namespace CorvaneV4 {

ModConditions manifest_read_conditions(const ManifestRead& read, const toml::value& entry, const char* name,
                                       const std::string& feature)
{
    const std::string n = name;
    ModConditions conditions;
    const std::string option = manifest_optional_string(entry, "when_option");
    const std::string value = manifest_optional_string(entry, "when_value");
    if (option.empty() != value.empty())
        manifest_fail(n + " condition requires both when_option and when_value");
    if (!option.empty())
        conditions[option] = value;

    if (const toml::value* when = manifest_key(entry, "when")) {
        // The whole table as strings first (the first other type in key order fails), then
        // its pairs in key order, whatever order toml11's table keeps.
        std::vector<std::pair<const std::string*, const toml::value*>> pairs;
        for (const auto& [key, v] : when->as_table())
            pairs.emplace_back(&key, &v);
        std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        for (const auto& pair : pairs)
            (void)pair.second->as_string();
        for (const auto& [key, v] : pairs) {
            const std::string& text = v->as_string().str;
            const auto it = conditions.find(*key);
            if (it == conditions.end())
                conditions.emplace(*key, text);
            else if (it->second != text)
                manifest_fail(n + " has conflicting conditions for " + *key);
        }
    }

    for (const auto& [key, required] : conditions) {
        const ModOption* o = manifest_find_option(read.out, feature, key);
        if (!o)
            manifest_fail(n + " references unknown option");
        if (!valid_option_value(*o, required))
            manifest_fail(n + " condition has invalid option value");
    }
    return conditions;
}

void manifest_first_condition(const ModConditions& conditions, std::string& option, std::string& value)
{
    option.clear();
    value.clear();
    if (!conditions.empty()) {
        option = conditions.begin()->first;
        value = conditions.begin()->second;
    }
}

} // namespace CorvaneV4
