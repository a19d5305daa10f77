// The ordered_integer check (see mod_constraints.h).
#include "mods/packages/mod_constraints.h"

#include "mods/packages/mod_values.h"

namespace CorvaneV4 {

namespace {

// Stores the text only when the caller passed a pointer and returns false either way, so a failing
// check can report and return in one statement.
bool say(std::string* message, std::string text)
{
    if (message)
        *message = std::move(text);
    return false;
}

std::string option_text(const ModPackage& package, const std::string& feature, const std::string& id)
{
    const ModOption* o = find_option(package.options, feature, id);
    return o ? o->label : id;
}

} // namespace

bool constraint_satisfied(const ModPackage& package, const ModConstraint& constraint, const ModOptionLookup& lookup,
                          std::string* message)
{
    if (constraint.kind != ModConstraintKind::ordered_integer)
        return false;
    const bool up = constraint.direction == ModOrderDirection::nondecreasing;
    // Comparing neighbours is enough because both orders are transitive. For nondecreasing values
    // 1, 3, 2 the pair 1, 3 passes and the pair 3, 2 fails, naming those two options. Equal
    // neighbours pass in either direction, and a list of zero or one option never enters the loop.
    for (size_t i = 1; i < constraint.options.size(); ++i) {
        const std::string& a = constraint.options[i - 1];
        const std::string& b = constraint.options[i];
        int64_t va = 0, vb = 0;
        if (!parse_canonical_int64(lookup(a), va) || !parse_canonical_int64(lookup(b), vb))
            return say(message, "constraint references a non-integer value");
        if (up ? va <= vb : va >= vb)
            continue;
        return say(message,
            option_text(package, constraint.feature, a)
                + (up ? " must be less than or equal to " : " must be greater than or equal to ")
                + option_text(package, constraint.feature, b));
    }
    return true;
}

} // namespace CorvaneV4
