// The check of an ordered_integer constraint over option values, shared by the manifest
// reader (on the options' defaults) and the selection rules (on the values a selection
// gives). Pure: the values come through the caller's lookup.
#pragma once

#include "mods/packages/mod_package.h"

#include <functional>
#include <string>

namespace CorvaneV4 {

// The value text of an option of the constraint's feature, by option id.
using ModOptionLookup = std::function<std::string(const std::string& option_id)>;

// Whether the values of an ordered_integer constraint's options, in list order, never
// decrease (nondecreasing) or never increase (nonincreasing). Another kind is false, fewer
// than two options true. On false, *message (when not null) says why: "constraint
// references a non-integer value", or the earlier option's text, " must be less than or
// equal to " (or " must be greater than or equal to ") and the later one's, an option's text
// being its label when package declares it (even an empty label), else its id.
bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint, const ModOptionLookup& lookup,
                          std::string* message);

} // namespace CorvaneV4
