// Key lookups of the manifest reader (see manifest_keys.h). Type and missing-key errors
// come from toml11's find, whose texts point at the file and line.
#include "mods/packages/manifest_keys.h"

namespace CorvaneV4 {

void manifest_fail(const std::string& message)
{
    throw ManifestFailure(message);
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

std::string manifest_optional_string(const toml::value& table, const char* key, const char* fallback)
{
    const toml::value* v = manifest_key(table, key);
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

const toml::array& manifest_entries(const toml::value& table, const char* key)
{
    static const toml::array k_none;
    const toml::value* v = manifest_key(table, key);
    return v ? v->as_array() : k_none;
}

} // namespace CorvaneV4
