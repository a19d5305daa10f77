// The package level of a manifest: its keys in the reader's order with their checks, the
// author links, targets, dependencies, conflicts and the features (or the legacy feature).
// The order of reads and checks is the order of the messages a manifest can get.
#include "mods/packages/manifest_steps.h"
#include "mods/packages/mod_values.h"

#include <filesystem>

namespace CorvaneV4 {

namespace {

// The newest format this reader accepts, equal to the highest of the version gates in
// manifest_keys.h. A gate with a higher number could not be reached until this is raised too.
constexpr int64_t k_format_version_max = 10;

// Shared by the package's channel and the per-feature channel, so both fail with the same text.
const char k_bad_channel[] = "channel must be stable, experimental or developer";

// Names must be unique by exact text, while two links may share a URL. Each link is compared with
// those already stored, which does not include itself.
void read_author_links(ManifestRead& read)
{
    for (const toml::value& entry : manifest_entries(read.doc, "author_link")) {
        ModAuthorLink link;
        link.name = manifest_required_string(entry, "name");
        link.url = manifest_required_string(entry, "url");
        bool repeated = false;
        for (const ModAuthorLink& earlier : read.out.author_links)
            repeated = repeated || earlier.name == link.name;
        if (link.name.empty() || repeated)
            manifest_fail("empty or duplicate author link name");
        if (!valid_web_url(link.url))
            manifest_fail("author link URL must use http or https");
        read.out.author_links.push_back(std::move(link));
    }
}

// Judges the values that manifest_read_package_keys has put into p. The version arrives separately
// as int64 because it must be checked before it is narrowed: 4294967297 cast to uint32_t would be
// 1 and look like a supported format.
void check_identity(const ModPackage& p, int64_t format_version)
{
    if (format_version < 1 || format_version > k_format_version_max)
        manifest_fail("unsupported format_version");
    if (!valid_mod_id(p.id))
        manifest_fail("invalid package id");
    if (!parse_semver(p.version).valid)
        manifest_fail("invalid semantic version");
    if (p.name.empty())
        manifest_fail("package name is empty");
    // "builtin:" has 8 characters, so this compares just the prefix of the resolver text.
    const bool builtin = p.resolver.size() >= 8 && p.resolver.compare(0, 8, "builtin:") == 0;
    if (p.resolver != "declarative" && !builtin)
        manifest_fail("resolver must be declarative or builtin:<id>");
    if (p.save_compatibility != "shared" && p.save_compatibility != "isolated")
        manifest_fail("save_compatibility must be shared or isolated");
}

// Both hashes may be absent and are stored as written; the overlay step later demands a proper
// disc hash where it needs one. A package without a target is refused.
void read_targets(ManifestRead& read)
{
    for (const toml::value& entry : manifest_entries(read.doc, "target")) {
        ModTarget t;
        t.game_id = manifest_required_string(entry, "game_id");
        t.exe_sha256 = manifest_optional_string(entry, "exe_sha256");
        t.disc_sha256 = manifest_optional_string(entry, "disc_sha256");
        if (t.game_id.empty())
            manifest_fail("target game_id is empty");
        read.out.targets.push_back(std::move(t));
    }
    if (read.out.targets.empty())
        manifest_fail("package has no [[target]] entries");
}

// An absent version means "*". Unlike in a [[requirement]], a version of the wrong type is an
// error here and does not fall back to "*".
void read_dependencies(ManifestRead& read)
{
    for (const toml::value& entry : manifest_entries(read.doc, "dependency")) {
        ModRequirement d;
        d.id = manifest_required_string(entry, "id");
        d.version = manifest_optional_string(entry, "version", "*");
        if (!valid_mod_id(d.id))
            manifest_fail("invalid dependency id");
        read.out.dependencies.push_back(std::move(d));
    }
}

void read_conflicts(ManifestRead& read)
{
    if (!manifest_key(read.doc, "conflicts"))
        return;
    // conflicts is a plain array of strings, not an array of tables; an element of another type
    // fails with the library's error.
    read.out.conflicts = toml::find<std::vector<std::string>>(read.doc, "conflicts");
    for (const std::string& id : read.out.conflicts) {
        if (!valid_mod_id(id))
            manifest_fail("invalid conflict id");
    }
}

// Reads one feature without judging its id or name, which manifest_read_features does before
// storing it. The package's channel must already be known, because the feature inherits it.
ModFeature read_feature(const ManifestRead& read, const toml::value& entry)
{
    ModFeature f;
    f.id = manifest_required_string(entry, "id");
    f.name = manifest_required_string(entry, "name");
    f.author = manifest_optional_string(entry, "author");
    f.description = manifest_optional_string(entry, "description");
    f.group = manifest_optional_string(entry, "group", "General");
    f.default_enabled = manifest_fallback_bool(entry, "default_enabled", false);
    f.hidden = manifest_fallback_bool(entry, "hidden", false);
    f.channel = read.out.channel;
    // The gate looks at the key, not at its value: in format 5 a feature that merely repeats the
    // package's channel fails as well.
    if (manifest_key(entry, "channel")) {
        if (read.out.format_version < k_feature_channel_format)
            manifest_fail("per-feature channel requires format_version 6");
        if (!mod_channel_from_name(manifest_optional_string(entry, "channel"), f.channel))
            manifest_fail(k_bad_channel);
    }
    return f;
}

} // namespace

// Must run before the other steps: they rely on p.format_version for their gates, on p.root for
// package files and on the targets. Moving a read or a check changes which error a manifest with
// several mistakes reports.
void manifest_read_package_keys(ManifestRead& read)
{
    ModPackage& p = read.out;
    const int64_t format_version = manifest_required_integer(read.doc, "format_version");
    p.id = manifest_required_string(read.doc, "id");
    p.version = manifest_required_string(read.doc, "version");
    p.name = manifest_required_string(read.doc, "name");

    p.author = manifest_optional_string(read.doc, "author");
    read_author_links(read);

    p.description = manifest_optional_string(read.doc, "description");
    p.license = manifest_optional_string(read.doc, "license");
    p.source_name = manifest_optional_string(read.doc, "source_name");
    p.source_url = manifest_optional_string(read.doc, "source_url");
    if (!p.source_url.empty()) {
        if (!valid_web_url(p.source_url))
            manifest_fail("source URL must use http or https");
        // The default name is filled in only when there is a URL for it to label; without one,
        // source_name stays as written.
        if (p.source_name.empty())
            p.source_name = "Project page";
    }

    p.resolver = manifest_optional_string(read.doc, "resolver", "declarative");
    p.save_compatibility = manifest_optional_string(read.doc, "save_compatibility", "shared");
    if (!mod_channel_from_name(manifest_optional_string(read.doc, "channel", "stable"), p.channel))
        manifest_fail(k_bad_channel);

    // The folder that holds the manifest is the package root, from which overlay and patch files
    // are resolved.
    p.root = read.manifest.parent_path();

    check_identity(p, format_version);
    // The cast loses nothing, since check_identity has just limited the value to 1 through 10.
    // Code that tests p.format_version belongs after this line.
    p.format_version = uint32_t(format_version);

    p.prepare = manifest_fallback_string(read.doc, "prepare");
    // Three conditions share one message: the id's length, the format gate and the id's form. An
    // empty prepare skips them, so older formats without the key pass.
    if (!p.prepare.empty()
        && (p.prepare.size() > MOD_ID_MAX_LENGTH || p.format_version < k_prepare_format || !valid_mod_id(p.prepare)))
        manifest_fail("media preparation requires format_version 9 and a valid provider id");

    read_targets(read);
    read_dependencies(read);
    read_conflicts(read);
}

// Sets explicit_features, which the later steps consult, so it has to run before them and after
// the package keys. Either way p.features holds at least one entry when it returns.
void manifest_read_features(ManifestRead& read)
{
    ModPackage& p = read.out;
    // Presence decides, not content: an empty feature array counts as explicit and then fails at
    // the end instead of falling back to the legacy feature.
    read.explicit_features = manifest_key(read.doc, "feature") != nullptr;
    if (!read.explicit_features) {
        // Stands in for the whole package under the fixed legacy id, so that items without a
        // feature key still find a feature. Its name, author, description and channel are copied
        // from the package, which must have been read by now.
        ModFeature legacy;
        legacy.id = MOD_LEGACY_FEATURE_ID;
        legacy.name = p.name;
        legacy.author = p.author;
        legacy.description = p.description;
        legacy.group.clear();
        legacy.channel = p.channel;
        legacy.legacy = true;
        p.features.push_back(std::move(legacy));
        return;
    }
    for (const toml::value& entry : manifest_entries(read.doc, "feature")) {
        ModFeature f = read_feature(read, entry);
        // Only the features accepted so far are searched, so the second of two equal ids is the
        // one that fails.
        if (!valid_mod_id(f.id) || manifest_find_feature(p, f.id))
            manifest_fail("invalid or duplicate feature id");
        if (f.name.empty())
            manifest_fail("feature name is empty");
        p.features.push_back(std::move(f));
    }
    if (p.features.empty())
        manifest_fail("package has no [[feature]] entries");
}

} // namespace CorvaneV4
