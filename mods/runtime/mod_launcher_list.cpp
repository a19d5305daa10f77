// The launcher provider's listing side: packages, versions, features, options, choices,
// diagnostics and resources of the live catalogue and selections, each filled into a zeroed
// record with bounded copies.
#include <cstring>
#include <system_error>

#include "mods/runtime/mod_launcher_provider.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"

namespace CorvaneV4::mod_provider {

namespace fs = std::filesystem;
using mod_live::runtime_mods;
using mod_live::RuntimeMods;

// The size must be at least 1, since size - 1 would wrap around at 0. The result is always
// terminated, and text that does not fit is cut without notice.
void copy_text(char* field, size_t size, const std::string& text)
{
    // With size 8 and six ASCII letters followed by a two-byte character, n starts at 7. Byte 7 is
    // a continuation byte, so n drops to 6, where the lead byte ends the loop, and six bytes are
    // copied. The test looks at the first byte left out, so it is needed only when text is cut.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n < text.size())
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) // never half a character
            n--;
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// The size is deduced from the array, so a field can be resized without touching the callers, and
// a plain pointer does not compile.
template <size_t N>
void put(char (&field)[N], const std::string& text)
{
    copy_text(field, N, text);
}

// The index is a position in the catalogue, counting packages rather than versions. The result can
// still be null for a valid index when the package has no selected version, and id is filled in
// even then.
const ModPackage* package_at(int32_t index, std::string* id)
{
    const ModPackageManager& manager = runtime_mods().manager;
    if (index < 0 || size_t(index) >= manager.catalogue.size())
        return nullptr;
    auto it = manager.catalogue.begin();
    std::advance(it, index);
    if (id)
        *id = it->first;
    return manager.selected_package(it->first);
}

// Features enabled implicitly count too, so a package can be in use without the player having
// switched on any of its features. The removable flags depend on this.
bool package_in_use(const ModPackage& package)
{
    const ModPackageManager& manager = runtime_mods().manager;
    for (const ModFeature& f : package.features)
        if (manager.feature_enabled(package.id, f.id) || manager.feature_implicitly_enabled(package.id, f.id))
            return true;
    return false;
}

// Reads the package-wide value, keyed by option id alone, and falls back to the manifest default
// when nothing is stored. Values of declared features are read through feature_option_value
// instead.
std::string selected_value(const ModPackage& package, const ModOption& option)
{
    const ModSelections& selections = runtime_mods().manager.selections;
    const auto s = selections.find(package.id);
    if (s != selections.end()) {
        const auto v = s->second.values.find(option.id);
        if (v != s->second.values.end())
            return v->second;
    }
    return option.default_value;
}

// Only an option of the same feature can act as the switch. A disabled_by id that matches none
// gives null, which leaves the option enabled.
const ModOption* disabling_option(const ModPackage& package, const ModOption& option)
{
    if (option.disabled_by.empty())
        return nullptr;
    for (const ModOption& o : package.options)
        if (o.feature == option.feature && o.id == option.disabled_by)
            return &o;
    return nullptr;
}

// Only the exact text "true" disables; any other value of the switch leaves the option enabled.
bool option_is_disabled(const ModPackage& package, const ModOption& option)
{
    const ModOption* by = disabling_option(package, option);
    return by && selected_value(package, *by) == "true";
}

// The pointers refer into package.options, so use them before the package can change. Manifest
// order is kept, and a position in this list is the index provider_feature_option_get takes.
std::vector<const ModOption*> provider_feature_options(const ModPackage& package, const std::string& feature_id)
{
    std::vector<const ModOption*> out;
    for (const ModOption& o : package.options)
        if (o.feature == feature_id)
            out.push_back(&o);
    return out;
}

// A diagnostic may name two features, and it belongs to both. Package and feature must match on
// the same side: one between a/x and b/y matches (a, x) and (b, y) but not (a, y).
bool diagnostic_matches(const ModResolution::Diagnostic& d, const std::string& package_id,
                        const std::string& feature_id)
{
    return (d.package_id == package_id && d.feature_id == feature_id) ||
           (d.other_package_id == package_id && d.other_feature_id == feature_id);
}

// Links past the eighth are dropped and count gives the slots filled, so ten links yield 8. Unused
// slots are not cleared here; the callers zero the record first.
void fill_links(SkiffLauncherCModAuthorLink (&links)[8], const std::vector<ModAuthorLink>& from, int32_t& count)
{
    count = 0;
    for (const ModAuthorLink& l : from) {
        if (count == 8)
            break;
        put(links[count].name, l.name);
        put(links[count].url, l.url);
        count++;
    }
}

// The value and disabled state come from the caller because package options and feature options
// look them up in different places.
void fill_option(SkiffLauncherCModOption& out, const ModOption& o, const std::string& value, bool disabled)
{
    std::memset(&out, 0, sizeof out);
    put(out.id, o.id);
    put(out.label, o.label);
    put(out.description, o.description);
    put(out.group, o.group);
    put(out.value, value);
    put(out.default_value, o.default_value);
    // The enum's number goes out unchanged, so renumbering the option types changes what the
    // launcher reads.
    out.kind = int32_t(o.type);
    out.min = o.min;
    out.max = o.max;
    out.step = o.step;
    out.choice_count = int32_t(o.choices.size());
    out.disabled = disabled ? 1 : 0;
}

// On a bad index the record is left untouched. The caller must have checked out for null.
bool fill_choice(SkiffLauncherCModChoice* out, const ModOption* option, int32_t index)
{
    if (!option || index < 0 || size_t(index) >= option->choices.size())
        return false;
    std::memset(out, 0, sizeof *out);
    put(out->value, option->choices[size_t(index)].value);
    put(out->label, option->choices[size_t(index)].label);
    return true;
}

// Catches a null package id, so callers can test the returned package alone.
const ModPackage* selected(const char* package_id)
{
    return package_id ? runtime_mods().manager.selected_package(package_id) : nullptr;
}

// The index-th feature over the packages in id order, each in manifest order.
const ModFeature* feature_at(int32_t index, const ModPackage** owner)
{
    if (index < 0)
        return nullptr;
    // With packages of 2, 0 and 3 features, index 3 becomes 1 after the first, stays 1 after the
    // second and lands on the third package's second feature. Packages without a selected version
    // are skipped just as in provider_feature_count, so index and count agree. The owner is
    // written only on a hit.
    const ModPackageManager& manager = runtime_mods().manager;
    int32_t left = index;
    for (const auto& entry : manager.catalogue) {
        const ModPackage* package = manager.selected_package(entry.first);
        if (!package)
            continue;
        if (size_t(left) < package->features.size()) {
            *owner = package;
            return &package->features[size_t(left)];
        }
        left -= int32_t(package->features.size());
    }
    return nullptr;
}

// Both resource callbacks use this list, so their counts and indexes agree. An edit that changes
// which resources are active can shift the indexes, so the count should be read again afterwards.
std::vector<const ModResource*> listed_resources(const ModPackage& package, const std::string& feature_id)
{
    const ModPackageManager& manager = runtime_mods().manager;
    std::vector<const ModResource*> out;
    for (const ModResource& r : package.resources)
        if (r.feature == feature_id && !r.hidden && manager.feature_resource_active(package.id, feature_id, r.id))
            out.push_back(&r);
    return out;
}

} // namespace CorvaneV4::mod_provider

using namespace CorvaneV4;
using namespace CorvaneV4::mod_provider;
using CorvaneV4::mod_live::RuntimeMods;

extern "C" {

// Counts every catalogue entry, including one with no selected version, for which
// provider_package_get returns 0.
int32_t provider_package_count(void*) { return int32_t(runtime_mods().manager.catalogue.size()); }

int32_t provider_package_get(void*, int32_t index, SkiffLauncherCModPackage* out)
{
    const ModPackage* p = out ? package_at(index, nullptr) : nullptr;
    if (!p)
        return 0;
    std::memset(out, 0, sizeof *out);
    put(out->id, p->id);
    put(out->version, p->version);
    put(out->name, p->name);
    put(out->author, p->author);
    fill_links(out->author_links, p->author_links, out->author_link_count);
    put(out->description, p->description);
    put(out->license, p->license);
    put(out->source_name, p->source_name);
    put(out->source_url, p->source_url);
    out->enabled = package_has_enabled_feature(*p) ? 1 : 0;
    out->option_count = int32_t(p->options.size());
    // Only an installed package can be removed, and only while none of its features is enabled,
    // explicitly or implicitly.
    out->removable = p->origin == ModPackageOrigin::installed && !package_in_use(*p) ? 1 : 0;
    return 1;
}

int32_t provider_version_count(void*, const char* package_id)
{
    if (!package_id)
        return 0;
    const ModCatalogue& catalogue = runtime_mods().manager.catalogue;
    const auto it = catalogue.find(package_id);
    return it == catalogue.end() ? 0 : int32_t(it->second.size());
}

int32_t provider_version_get(void*, const char* package_id, int32_t index, SkiffLauncherCModVersion* out)
{
    if (!package_id || !out || index < 0)
        return 0;
    const ModCatalogue& catalogue = runtime_mods().manager.catalogue;
    const auto it = catalogue.find(package_id);
    if (it == catalogue.end() || size_t(index) >= it->second.size())
        return 0;
    auto v = it->second.begin();
    std::advance(v, index);
    const ModPackage* current = selected(package_id);
    // The versions come from the catalogue, while the current one comes from the selection, so
    // they are matched by version text.
    const bool is_current = current && current->version == v->first;
    std::memset(out, 0, sizeof *out);
    put(out->version, v->first);
    out->current = is_current ? 1 : 0;
    // Use blocks removal of the selected version only. With 1.0 and 1.1 installed and 1.1 selected
    // and in use, 1.0 is removable and 1.1 is not. is_current is tested first, so current is never
    // null where it is dereferenced.
    out->removable =
        v->second.origin == ModPackageOrigin::installed && !(is_current && package_in_use(*current)) ? 1 : 0;
    return 1;
}

int32_t provider_option_get(void*, const char* package_id, int32_t index, SkiffLauncherCModOption* out)
{
    const ModPackage* p = out ? selected(package_id) : nullptr;
    if (!p || index < 0 || size_t(index) >= p->options.size())
        return 0;
    // The index runs over all the package's options whatever their feature, unlike in
    // provider_feature_option_get.
    const ModOption& o = p->options[size_t(index)];
    fill_option(*out, o, selected_value(*p, o), option_is_disabled(*p, o));
    return 1;
}

int32_t provider_choice_get(void*, const char* package_id, const char* option_id, int32_t index,
                            SkiffLauncherCModChoice* out)
{
    const ModPackage* p = out && option_id ? selected(package_id) : nullptr;
    if (!p)
        return 0;
    // The first option with this id decides, whichever feature it belongs to.
    // provider_feature_choice_get also matches the feature, which tells apart equal ids in
    // different features.
    for (const ModOption& o : p->options)
        if (o.id == option_id)
            return fill_choice(out, &o, index) ? 1 : 0;
    return 0;
}

int32_t provider_feature_count(void*)
{
    const ModPackageManager& manager = runtime_mods().manager;
    int32_t count = 0;
    // Must skip the same packages as feature_at, or the last indexes would point at nothing.
    for (const auto& entry : manager.catalogue)
        if (const ModPackage* p = manager.selected_package(entry.first))
            count += int32_t(p->features.size());
    return count;
}

int32_t provider_feature_get(void*, int32_t index, SkiffLauncherCModFeature* out)
{
    const ModPackage* p = nullptr;
    const ModFeature* f = out ? feature_at(index, &p) : nullptr;
    if (!f)
        return 0;
    const RuntimeMods& m = runtime_mods();
    std::memset(out, 0, sizeof *out);
    put(out->id, f->id);
    put(out->package_id, p->id);
    put(out->package_version, p->version);
    put(out->package_name, p->name);
    put(out->name, f->name);
    // A feature without its own author shows the package's; the links always come from the
    // package.
    put(out->author, f->author.empty() ? p->author : f->author);
    fill_links(out->author_links, p->author_links, out->author_link_count);
    put(out->description, f->description);
    put(out->source_name, p->source_name);
    put(out->source_url, p->source_url);
    put(out->group, f->group);
    // Only the first matching message fits in the record; provider_diagnostic_get gives the rest.
    // The diagnostics date from the last resolution, not from this call.
    for (const ModResolution::Diagnostic& d : m.last_resolution.diagnostics)
        if (diagnostic_matches(d, p->id, f->id)) {
            put(out->diagnostic, d.message);
            out->has_diagnostic = 1;
            break;
        }
    out->enabled = m.manager.feature_enabled(p->id, f->id) ? 1 : 0;
    // Uses the same filter as provider_feature_option_get, so the count bounds its index.
    out->option_count = int32_t(provider_feature_options(*p, f->id).size());
    out->hidden = f->hidden ? 1 : 0;
    out->channel = int32_t(f->channel);
    return 1;
}

int32_t provider_feature_option_get(void*, const char* package_id, const char* feature_id, int32_t index,
                                    SkiffLauncherCModOption* out)
{
    const ModPackage* p = out && feature_id ? selected(package_id) : nullptr;
    if (!p || index < 0)
        return 0;
    const std::vector<const ModOption*> options = provider_feature_options(*p, feature_id);
    if (size_t(index) >= options.size())
        return 0;
    const ModOption& o = *options[size_t(index)];
    const ModPackageManager& manager = runtime_mods().manager;
    const ModFeature* feature = manager.selected_feature(p->id, feature_id);
    // A declared feature keeps its values per feature: its disabling switch is read there.
    bool disabled = option_is_disabled(*p, o);
    // A legacy or unknown feature keeps the package-wide answer computed above.
    if (feature && !feature->legacy) {
        const ModOption* by = disabling_option(*p, o);
        disabled = by && manager.feature_option_value(p->id, feature_id, by->id) == "true";
    }
    fill_option(*out, o, manager.feature_option_value(p->id, feature_id, o.id), disabled);
    return 1;
}

int32_t provider_feature_choice_get(void*, const char* package_id, const char* feature_id, const char* option_id,
                                    int32_t index, SkiffLauncherCModChoice* out)
{
    const ModPackage* p = out && feature_id && option_id ? selected(package_id) : nullptr;
    if (!p)
        return 0;
    for (const ModOption& o : p->options)
        if (o.feature == feature_id && o.id == option_id)
            return fill_choice(out, &o, index) ? 1 : 0;
    return 0;
}

int32_t provider_diagnostic_count(void*, const char* package_id, const char* feature_id)
{
    if (!package_id || !feature_id)
        return 0;
    int32_t count = 0;
    // Uses the same list and match as provider_diagnostic_get, so indexes below this count find an
    // entry.
    for (const ModResolution::Diagnostic& d : runtime_mods().last_resolution.diagnostics)
        count += diagnostic_matches(d, package_id, feature_id) ? 1 : 0;
    return count;
}

int32_t provider_diagnostic_get(void*, const char* package_id, const char* feature_id, int32_t index,
                                SkiffLauncherCModDiagnostic* out)
{
    if (!package_id || !feature_id || !out || index < 0)
        return 0;
    for (const ModResolution::Diagnostic& d : runtime_mods().last_resolution.diagnostics) {
        // The index is decremented only for matching entries, because a mismatch ends the test
        // first. With index 1 and the entries match, other, match, the first match lowers it to 0,
        // the other is passed over, and the third entry is returned.
        if (!diagnostic_matches(d, package_id, feature_id) || index-- > 0)
            continue;
        std::memset(out, 0, sizeof *out);
        out->severity = 2;
        put(out->resource, d.resource);
        put(out->message, d.message);
        // The record names the opposite side of the conflict. If the asked feature is the
        // diagnostic's second one, the first is reported as the other.
        const bool asked_first = d.package_id == package_id && d.feature_id == feature_id;
        put(out->other_package, asked_first ? d.other_package_id : d.package_id);
        put(out->other_feature, asked_first ? d.other_feature_id : d.feature_id);
        return 1;
    }
    return 0;
}

int32_t provider_feature_resource_count(void*, const char* package_id, const char* feature_id)
{
    const ModPackage* p = feature_id ? selected(package_id) : nullptr;
    return p ? int32_t(listed_resources(*p, feature_id).size()) : 0;
}

int32_t provider_feature_resource_get(void*, const char* package_id, const char* feature_id, int32_t index,
                                      SkiffLauncherCModResource* out)
{
    const ModPackage* p = out && feature_id ? selected(package_id) : nullptr;
    if (!p || index < 0)
        return 0;
    const std::vector<const ModResource*> listed = listed_resources(*p, feature_id);
    if (size_t(index) >= listed.size())
        return 0;
    const ModResource& r = *listed[size_t(index)];
    const fs::path path = runtime_mods().manager.feature_resource_path(p->id, feature_id, r.id);
    std::string status = "Not selected";
    // An empty path keeps "Not selected". Otherwise the disk is checked on every call, so a file
    // deleted after it was chosen shows as missing.
    if (!path.empty()) {
        std::error_code ec;
        // The error_code form does not throw on a file system error. The code itself is not read,
        // because a failed query gives a status that is neither a folder nor a regular file and so
        // ends up as missing.
        const fs::file_status st = fs::status(path, ec);
        const bool folder = r.format == "folder" || r.format == "directory";
        // The kind must fit the format: a file chosen for a folder resource is reported as missing
        // even though it exists.
        status = (folder ? fs::is_directory(st) : fs::is_regular_file(st)) ? "Selected" : "Selected path is missing";
    }
    std::memset(out, 0, sizeof *out);
    put(out->id, r.id);
    put(out->label, r.label);
    put(out->description, r.description);
    put(out->path, path.string());
    put(out->status, status);
    put(out->file_patterns, r.file_patterns);
    put(out->file_description, r.file_description);
    out->required = r.required ? 1 : 0;
    // Derived from the status text, so rewording "Selected" above means changing it here too.
    out->present = status == "Selected" ? 1 : 0;
    put(out->format, r.format);
    return 1;
}

// The pointer refers to last_error's own buffer, so copy the text before the next edit or commit.
// It is empty after a success, but callbacks that return 0 for a null argument leave the earlier
// message in place.
const char* provider_error(void*) { return runtime_mods().last_error.c_str(); }

} // extern "C"
