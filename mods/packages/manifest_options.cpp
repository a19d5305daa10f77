// The [[option]] entries of a manifest with their choices, bounds and defaults, then their
// disabled_by links once every option is known. An integer option's default is stored as
// its canonical decimal text, so every option's default_value is one of its valid values.
#include "mods/packages/manifest_steps.h"
#include "mods/packages/mod_values.h"

namespace CorvaneV4 {

namespace {

// toml11 and libstdc++ word a missing choice key differently; the format's text is this.
const char k_choice_key_missing[] = "unordered_map::at: key not found";

// Reads one text of a choice. It tests for the key itself instead of using
// manifest_required_string, so that a missing key gives the fixed message above; a value that is
// no string still gives the library's type error.
std::string choice_text(const toml::value& choice, const char* key)
{
    const toml::value* v = manifest_key(choice, key);
    if (!v)
        manifest_fail(k_choice_key_missing);
    return v->as_string().str;
}

void read_integer(const toml::value& entry, ModOption& o)
{
    o.type = ModOptionType::integer;
    o.min = manifest_required_integer(entry, "min");
    o.max = manifest_required_integer(entry, "max");
    o.step = manifest_fallback_integer(entry, "step", 1);
    const int64_t fallback = manifest_required_integer(entry, "default");
    // The default must lie on the grid that starts at min. With min -10, max 10 and step 5, a
    // default of 5 gives 15 % 5 = 0 and passes, while 3 gives 13 % 5 = 3 and fails. The
    // subtraction is unsigned because the distance between two int64 values can exceed the signed
    // range. The earlier terms must come first: they rule out a step of zero and a default below
    // min.
    if (o.min > o.max || o.step <= 0 || fallback < o.min || fallback > o.max
        || (uint64_t(fallback) - uint64_t(o.min)) % uint64_t(o.step) != 0)
        manifest_fail("invalid integer bounds/default");
    o.default_value = std::to_string(fallback);
}

// Reads the choices in manifest order and then checks that the default is the value, not the
// label, of one of them. An empty choice array therefore fails as well, since no default can
// match.
void read_choice(const toml::value& entry, ModOption& o)
{
    o.type = ModOptionType::choice;
    o.default_value = manifest_required_string(entry, "default");
    for (const toml::value& choice : toml::find(entry, "choice").as_array()) {
        ModChoice c;
        c.value = choice_text(choice, "value");
        c.label = choice_text(choice, "label");
        o.choices.push_back(std::move(c));
    }
    bool declared = false;
    for (const ModChoice& c : o.choices)
        declared = declared || c.value == o.default_value;
    if (!declared)
        manifest_fail("choice default is not declared");
}

// The default is kept as the text "true" or "false". A missing default, or one that is no string,
// becomes "false".
void read_boolean(const toml::value& entry, ModOption& o)
{
    o.type = ModOptionType::boolean;
    o.default_value = manifest_fallback_string(entry, "default", "false");
    if (o.default_value != "true" && o.default_value != "false")
        manifest_fail("boolean default must be true or false");
}

// Runs after the last option is stored, so an option may name one that stands later in the
// manifest. The search stays inside the option's own feature.
void check_disabled_by(const ModPackage& p)
{
    for (const ModOption& o : p.options) {
        if (o.disabled_by.empty())
            continue;
        if (o.disabled_by == o.id)
            manifest_fail("option disabled_by references itself");
        const ModOption* by = manifest_find_option(p, o.feature, o.disabled_by);
        if (!by || by->type != ModOptionType::boolean)
            manifest_fail("option disabled_by must name a boolean option in the same feature");
    }
}

} // namespace

void manifest_read_options(ManifestRead& read)
{
    ModPackage& p = read.out;
    for (const toml::value& entry : manifest_entries(read.doc, "option")) {
        ModOption o;
        o.feature = manifest_entry_feature(read, entry);
        o.id = manifest_required_string(entry, "id");
        o.label = manifest_required_string(entry, "label");
        o.description = manifest_optional_string(entry, "description");
        o.group = manifest_optional_string(entry, "group", "General");
        o.disabled_by = manifest_optional_string(entry, "disabled_by");
        const std::string type = manifest_required_string(entry, "type");
        if (!manifest_find_feature(p, o.feature))
            manifest_fail("option references unknown feature");
        // The new option is not yet in p.options, so it cannot meet itself here. Ids need to be
        // unique only within a feature: two features may each have an option "speed".
        if (!valid_mod_id(o.id) || manifest_find_option(p, o.feature, o.id))
            manifest_fail("invalid or duplicate option id");
        if (type == "integer")
            read_integer(entry, o);
        else if (type == "choice")
            read_choice(entry, o);
        else if (type == "boolean")
            read_boolean(entry, o);
        else
            manifest_fail("unknown option type");
        // Stored only after its type-specific checks, so later entries look up complete options.
        p.options.push_back(std::move(o));
    }
    check_disabled_by(p);
}

} // namespace CorvaneV4
