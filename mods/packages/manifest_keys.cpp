// Key lookups of the manifest reader (see manifest_keys.h). Type and missing-key errors
// come from toml11's find, whose texts point at the file and line.
#include "mods/packages/manifest_keys.h"

#include "mods/packages/mod_values.h"

namespace CorvaneV4 {

// Does not return, and callers lean on that: after "if (!o) manifest_fail(...)" they dereference o
// without an else branch.
void manifest_fail(const std::string& message)
{
    throw ManifestFailure(message);
}

namespace {

thread_local ManifestRead* s_read; // the read in progress on this thread

} // namespace

// Keeps references to all three arguments, so they must outlive this object. Registering it as the
// thread's current read is what lets the find functions use its index although they are handed
// only the package.
ManifestRead::ManifestRead(const std::filesystem::path& m, const toml::value& d, ModPackage& o)
    : manifest(m), doc(d), out(o)
{
    s_read = this;
}

ManifestRead::~ManifestRead()
{
    // If a second read was started on this thread meanwhile, s_read points to that one and must
    // stay. The displaced read still works, since its lookups fall back to the plain search.
    if (s_read == this)
        s_read = nullptr;
}

const ModFeature* manifest_find_feature(const ModPackage& p, const std::string& id)
{
    ManifestRead* r = s_read;
    // The index is valid only for the very package object being read, so addresses are compared,
    // not ids. A count above the vector's size means entries were removed, and the stored
    // positions can no longer be used.
    if (!r || &r->out != &p || r->features_indexed > p.features.size())
        return find_feature(p.features, id);
    // Catches up with the features appended since the last lookup; each position is visited once
    // over the whole read.
    for (; r->features_indexed < p.features.size(); r->features_indexed++)
        r->feature_at.emplace(p.features[r->features_indexed].id, r->features_indexed); // the first one stays
    const auto it = r->feature_at.find(id);
    // The pointer leads into the vector, so the next push_back to p.features may invalidate it.
    // Use it at once and do not store it.
    return it == r->feature_at.end() ? nullptr : &p.features[it->second];
}

const ModOption* manifest_find_option(const ModPackage& p, const std::string& feature, const std::string& id)
{
    ManifestRead* r = s_read;
    if (!r || &r->out != &p || r->options_indexed > p.options.size())
        return find_option(p.options, feature, id);
    for (; r->options_indexed < p.options.size(); r->options_indexed++) {
        const ModOption& o = p.options[r->options_indexed];
        // The line break separates the two parts of the key. Without it, feature "ab" with option
        // "c" and feature "a" with option "bc" would both become "abc".
        r->option_at.emplace(o.feature + '\n' + o.id, r->options_indexed);
    }
    const auto it = r->option_at.find(feature + '\n' + id);
    return it == r->option_at.end() ? nullptr : &p.options[it->second];
}

const toml::value* manifest_key(const toml::value& table, const char* key)
{
    const toml::table& t = table.as_table();
    const auto it = t.find(key);
    return it == t.end() ? nullptr : &it->second;
}

std::string manifest_required_string(const toml::value& table, const char* key)
{
    return toml::find<std::string>(table, key);
}

int64_t manifest_required_integer(const toml::value& table, const char* key)
{
    return toml::find<toml::integer>(table, key);
}

bool manifest_required_bool(const toml::value& table, const char* key)
{
    return toml::find<toml::boolean>(table, key);
}

std::string manifest_optional_string(const toml::value& table, const char* key, const char* fallback)
{
    const toml::value* v = manifest_key(table, key);
    // as_string throws when the key exists with another type, so the fallback covers absence
    // alone.
    return v ? v->as_string().str : std::string(fallback);
}

bool manifest_fallback_bool(const toml::value& table, const char* key, bool fallback)
{
    const toml::value* v = manifest_key(table, key);
    return v && v->is_boolean() ? v->as_boolean() : fallback;
}

std::string manifest_fallback_string(const toml::value& table, const char* key, const char* fallback)
{
    const toml::value* v = manifest_key(table, key);
    return v && v->is_string() ? v->as_string().str : std::string(fallback);
}

int64_t manifest_fallback_integer(const toml::value& table, const char* key, int64_t fallback)
{
    const toml::value* v = manifest_key(table, key);
    return v && v->is_integer() ? int64_t(v->as_integer()) : fallback;
}

const toml::array& manifest_entries(const toml::value& table, const char* key)
{
    // One shared empty array, static so that a reference to it can be returned. Otherwise the
    // reference points into the document and lives as long as it does.
    static const toml::array k_none;
    const toml::value* v = manifest_key(table, key);
    return v ? v->as_array() : k_none;
}

std::string manifest_entry_feature(const ManifestRead& read, const toml::value& entry)
{
    return read.explicit_features ? manifest_required_string(entry, "feature") : std::string(MOD_LEGACY_FEATURE_ID);
}

const std::string* manifest_unknown_key(const toml::value& table, std::initializer_list<const char*> allowed)
{
    // toml11's tables are unordered: the value's place in the file orders the keys (the
    // key text breaks a tie, as two keys of one inline table on one line would not).
    const std::string* first = nullptr;
    // Line and column compare as a pair, line first: (5, 20) comes before (9, 1). With "zeta" at
    // the first place and "alpha" at the second, "zeta" is reported although "alpha" sorts lower.
    // The initial value is not compared, because first is still null then.
    std::pair<uint32_t, uint32_t> first_place;
    for (const auto& [key, value] : table.as_table()) {
        bool known = false;
        for (const char* name : allowed)
            known = known || key == name;
        if (known)
            continue;
        const toml::source_location at = value.location();
        const std::pair<uint32_t, uint32_t> place { at.line(), at.column() };
        if (!first || place < first_place || (place == first_place && key < *first)) {
            first = &key;
            first_place = place;
        }
    }
    // Points to the key stored in the table itself, so it is valid only while the table is.
    return first;
}

} // namespace CorvaneV4
