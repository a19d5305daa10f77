// "state.toml": the user's choices (selections and shared source bindings) written as plain
// TOML text in a fixed order and published whole, and read back through
// mod_parse_toml_file. The file holds choices only, so choices for packages that are gone
// from the catalogue (their legacy switch and option values included) survive in it unchanged.
#include "mods/packages/mod_package_manager.h"

#include "mods/packages/mod_errors.h"
#include "mods/packages/mod_toml_file.h"
#include "mods/packages/mod_values.h"
#include "platform/plat_file.h"
#include "platform/plat_file_handle.h"


#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace CorvaneV4 {

namespace fs = std::filesystem;

namespace {

// Both names are joined to mods_root, so the temporary file lies beside the target and the final
// rename stays within one directory.
const char k_state_name[] = "state.toml";
const char k_state_tmp_name[] = "state.toml.tmp";

bool bare_key(const std::string& key)
{
    // TOML has no empty bare key; an empty one has to be written as "".
    if (key.empty())
        return false;
    for (const char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::string key_text(const std::string& key)
{
    // A dot is not a bare character, which matters because ids may contain one. Unquoted,
    // gfx.scale = "2" would be a dotted key, a table gfx holding scale; quoted, it stays one key.
    return bare_key(key) ? key : ModPackageManager::quote_toml(key);
}

void put_map(std::string& out, const char* header, const std::map<std::string, std::string>& entries)
{
    // No header is written for an empty map. The reader takes a missing table as an empty map, so
    // nothing is lost.
    if (entries.empty())
        return;
    out += header;
    out += '\n';
    for (const auto& [key, value] : entries)
        out += key_text(key) + " = " + ModPackageManager::quote_toml(value) + "\n";
}

const char* bool_text(bool b)
{
    return b ? "true" : "false";
}

bool legacy_only(const ModPackage* package)
{
    // Null gives false, which lets state_text tell three cases apart: legacy-only, not resolved,
    // and an installed feature-style package.
    return package && package->features.size() == 1 && package->features[0].legacy;
}

std::string state_text(const ModPackageManager& m)
{
    // The result must depend on the choices and catalogue alone, since save_state_if_changed
    // compares it byte for byte with the file. format_version comes before the first table header,
    // because a key after a header would belong to that table.
    std::string out = "format_version = 2\n";
    if (!m.shared_sources.empty()) {
        out += "\n[sources]\n";
        for (const auto& [id, path] : m.shared_sources)
            out += ModPackageManager::quote_toml(id) + " = " + ModPackageManager::quote_toml(path.string()) + "\n";
    }
    for (const auto& [id, s] : m.selections) {
        out += "\n[[package]]\nid = " + ModPackageManager::quote_toml(id) + "\n";
        // An empty version means no pin. The key is left out, and read_state then leaves the field
        // empty again.
        if (!s.version.empty())
            out += "version = " + ModPackageManager::quote_toml(s.version) + "\n";
        const ModPackage* v = ModPackageManager::find_selected(m.catalogue, id, s);
        // The plain keys must come before put_map, whose header opens a sub-table: an "enabled"
        // written after [package.values] would be read as an option value.
        if (legacy_only(v)) {
            out += std::string("enabled = ") + bool_text(s.enabled) + "\n";
            put_map(out, "[package.values]", s.values);
        } else if (!v) {
            // A dormant selection (its package or pinned version not installed now) keeps
            // what it holds, so the package finds its choices again when it comes back. The
            // file's default (off, no values) is left unwritten.
            if (s.enabled)
                out += "enabled = true\n";
            put_map(out, "[package.values]", s.values);
        }
    }
    for (const auto& [id, s] : m.selections) {
        const ModPackage* v = ModPackageManager::find_selected(m.catalogue, id, s);
        for (const auto& [feature_id, f] : s.features) {
            bool enabled = f.enabled;
            // A feature entry can exist without a chosen switch, for example after only an option
            // was set. The declared default is written then: default on gives "enabled = true"
            // although f.enabled is false. With no resolved package or no such declared feature,
            // f.enabled is written as it is.
            if (!f.enabled_set && v) {
                if (const ModFeature* declared = find_feature(v->features, feature_id))
                    enabled = declared->default_enabled;
            }
            out += "\n[[feature]]\npackage_id = " + ModPackageManager::quote_toml(id)
                + "\nid = " + ModPackageManager::quote_toml(feature_id) + "\nenabled = " + bool_text(enabled) + "\n";
            // Both headers attach to the [[feature]] element just opened, so they must directly
            // follow its own keys.
            put_map(out, "[feature.values]", f.values);
            put_map(out, "[feature.resources]", f.resources);
        }
    }
    return out;
}

// A load stops at the first fault with this text (after "<path>: ").
[[noreturn]] void state_fail(const std::string& message)
{
    throw std::runtime_error(message);
}

std::string scalar_text(const toml::value& v, const char* message)
{
    // Option values are held as text, so a hand-written 5 and "5" load alike, as do true and
    // "true". Floats, dates, arrays and tables reach the failure below.
    if (v.is_boolean())
        return bool_text(v.as_boolean());
    if (v.is_integer())
        return std::to_string(v.as_integer());
    if (v.is_string())
        return v.as_string().str;
    state_fail(message);
}

std::map<std::string, std::string> read_values(const toml::value& entry, const char* message)
{
    std::map<std::string, std::string> out;
    // The keys and values are not checked against any declared option here, since the package may
    // not be installed while its choices are kept.
    if (!entry.contains("values"))
        return out;
    for (const auto& [key, value] : toml::find(entry, "values").as_table())
        out[key] = scalar_text(value, message);
    return out;
}

void read_state(const fs::path& path, ModSelections& selections, std::map<std::string, fs::path>& sources)
{
    const toml::value doc = mod_parse_toml_file(path);

    // toml::find throws when the key is missing or is not an integer; load_state turns that into
    // its error text.
    const int64_t format_version = toml::find<int64_t>(doc, "format_version");
    if (format_version != 1 && format_version != 2)
        state_fail("unsupported state format_version");

    if (doc.contains("sources")) {
        for (const auto& [id, value] : toml::find(doc, "sources").as_table()) {
            if (!valid_mod_id(id) || !value.is_string())
                state_fail("invalid shared source binding");
            sources[id] = fs::path(value.as_string().str);
        }
    }

    if (doc.contains("package")) {
        for (const toml::value& entry : toml::find(doc, "package").as_array()) {
            (void)entry.as_table(); // the library's type error for an element that is no table
            const std::string id = toml::find<std::string>(entry, "id");
            if (!valid_mod_id(id))
                state_fail("invalid state package id");
            ModSelection s;
            // A wrongly typed "enabled" or "version" is passed over and the default kept. The
            // feature tables are stricter: line by line they need a boolean "enabled", or the load
            // fails.
            if (entry.contains("enabled") && toml::find(entry, "enabled").is_boolean())
                s.enabled = toml::find(entry, "enabled").as_boolean();
            if (entry.contains("version") && toml::find(entry, "version").is_string())
                s.version = toml::find(entry, "version").as_string().str;
            s.values = read_values(entry, "state option values must be scalar");
            // Assigns the whole entry, so the last of two tables with one id wins. This has to run
            // before the feature pass, which adds to these entries; afterwards it would wipe their
            // features.
            selections[id] = std::move(s);
        }
    }

    // A version-1 file's feature tables do not count.
    if (format_version != 2 || !doc.contains("feature"))
        return;
    for (const toml::value& entry : toml::find(doc, "feature").as_array()) {
        (void)entry.as_table();
        const std::string package_id = toml::find<std::string>(entry, "package_id");
        const std::string id = toml::find<std::string>(entry, "id");
        if (!valid_mod_id(package_id) || !valid_mod_id(id))
            state_fail("invalid state feature identity");
        ModFeatureSelection f;
        f.enabled = toml::find<bool>(entry, "enabled");
        // A switch read from the file counts as chosen, so a later change of the declared default
        // does not alter it.
        f.enabled_set = true;
        f.values = read_values(entry, "state feature option values must be scalar");
        if (entry.contains("resources")) {
            for (const auto& [resource, value] : toml::find(entry, "resources").as_table()) {
                if (!valid_mod_id(resource))
                    state_fail("invalid state feature resource id");
                if (!value.is_string())
                    state_fail("state feature resource paths must be strings");
                f.resources[resource] = value.as_string().str;
            }
        }
        // operator[] creates the package entry when the file has feature tables but no [[package]]
        // table for it. A repeated feature of one package replaces the earlier one.
        selections[package_id].features[id] = std::move(f);
    }
}

} // namespace

std::string ModPackageManager::quote_toml(const std::string& text)
{
    static const char k_hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char ch : text) {
        // Plain char may be signed. Without the cast, the bytes of a UTF-8 sequence would be
        // negative, pass the c < 0x20 test and be escaped one by one.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            out += "\\u00";
            out += k_hex[c >> 4];
            out += k_hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

bool ModPackageManager::save_state(std::string* error) const
{
    try {
        std::error_code ec;
        // A directory that already exists is no error here; ec reports only a real failure.
        fs::create_directories(mods_root, ec);
        if (ec)
            return mod_fail(error, "cannot create mods directory: " + ec.message());
        // The whole text is built before any file is opened, so an exception while building it
        // leaves the current state file untouched.
        const std::string text = state_text(*this);
        const fs::path target = mods_root / k_state_name, tmp = mods_root / k_state_tmp_name;
        switch (plat_file_publish_via(target.c_str(), tmp.c_str(), text.data(), text.size())) {
        case PLAT_PUBLISHED:
            return true;
        case PLAT_PUBLISH_OPEN_FAILED:
            return mod_fail(error, "cannot write " + tmp.string());
        case PLAT_PUBLISH_WRITE_FAILED:
            return mod_fail(error, "cannot finish " + tmp.string());
        case PLAT_PUBLISH_RENAME_FAILED:
            return mod_fail(error, "cannot publish state: " + std::system_category().message(errno));
        }
        // Reached only if the result is none of the values handled above.
        return mod_fail(error, "cannot publish state: unexpected failure");
    } catch (const std::exception& e) {
        return mod_fail(error, std::string("cannot publish state: ") + e.what());
    }
}

bool ModPackageManager::save_state_if_changed(std::string* error) const
{
    try {
        const fs::path target = mods_root / k_state_name;
        std::error_code ec;
        // No file and no choices means there is nothing to record, so no empty state file is
        // created. If the existence test itself fails, the read below decides.
        if (!fs::exists(target, ec) && !ec) {
            if (selections.empty() && shared_sources.empty())
                return true;
        } else {
            std::string old;
            // A read that does not succeed counts as a change, so the file is written again by
            // save_state, which reports its own errors.
            if (plat_read_regular_file(target.c_str(), 0, old) == PLAT_READ_OK && old == state_text(*this))
                return true;
        }
    } catch (const std::exception&) {
        // not known to be unchanged: written below
    }
    return save_state(error);
}

bool ModPackageManager::load_state(std::string* error)
{
    // Cleared before anything is read, so choices from an earlier load do not mix with the file's,
    // and a missing file means no choices.
    selections.clear();
    shared_sources.clear();
    const fs::path path = mods_root / k_state_name;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st))
        return true;
    std::string message;
    try {
        read_state(path, selections, shared_sources);
        return true;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unexpected failure";
    }
    // Joining the path and message allocates and can throw as well; the second try turns that into
    // a plain false, so no exception leaves this method.
    try {
        return mod_fail(error, path.string() + ": " + message);
    } catch (...) {
        return false;
    }
}

} // namespace CorvaneV4
