// The [[overlay]] entries (package files laid over a disc stream, each read whole and checked
// against its SHA-256 while the manifest is read; only its length is kept), the [[plugin]]
// entries (registered plugins a feature activates; whether the id is registered is the
// plugin registry's question) and the [[derived_disc]] entries of legacy packages (a vcdiff
// patch, which must be a regular file of the package).
#include "mods/packages/manifest_steps.h"
#include "mods/packages/mod_files.h"
#include "mods/packages/mod_values.h"

#include <system_error>

namespace CorvaneV4 {

namespace {

// Checks the payload file and fills file, hashes and size. o.offset must be set before the call,
// because the range check at the end uses it.
void read_overlay_payload(const toml::value& entry, const ModPackage& p, ModOverlay& o)
{
    const std::string name = manifest_required_string(entry, "file");
    // The name comes from the manifest, so it is checked before it is joined to the package root.
    if (!safe_archive_name(name))
        manifest_fail("overlay file path is unsafe");
    o.file = mod_package_file(p.root, name);
    o.sha256 = manifest_required_string(entry, "sha256");
    o.expected_sha256 = manifest_optional_string(entry, "expected_sha256");
    // The digest is compared as text below, so one fixed spelling is required. expected_sha256 may
    // be left out, and the empty text then means that none was given.
    if (!is_lower_sha256_text(o.sha256) || (!o.expected_sha256.empty() && !is_lower_sha256_text(o.expected_sha256)))
        manifest_fail("overlay hashes must be lowercase SHA-256");
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_file(o.file, bytes, &error))
        manifest_fail(error);
    // Besides refusing a pointless overlay, this keeps size - 1 in the range check from wrapping
    // round to a huge number.
    if (bytes.empty())
        manifest_fail("overlay payload is empty");
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (fingerprint_text(text) != o.sha256)
        manifest_fail("overlay payload checksum failed");
    o.size = bytes.size();
    // The range ends at most at 2^64: size may not pass what is left above offset.
    if (o.offset != 0 && o.size - 1 > ~o.offset)
        manifest_fail("overlay range overflows");
}

// Reads the optional condition on a feature of some package. Only the form of the two ids is
// checked, not whether they exist. "enabled" has no default, so the manifest must say which state
// it means.
void read_when_feature(const ModPackage& p, const toml::value& table, ModOverlay& o)
{
    if (p.format_version < k_when_feature_format)
        manifest_fail("overlay when_feature requires format_version 4");
    if (const std::string* key = manifest_unknown_key(table, { "package", "feature", "enabled" }))
        manifest_fail("overlay when_feature has unknown field: " + *key);
    // Records that the condition is present, so that enabled = false can be told apart from an
    // overlay without the condition.
    o.has_when_feature = true;
    o.when_feature_package = manifest_required_string(table, "package");
    o.when_feature_feature = manifest_required_string(table, "feature");
    o.when_feature_enabled = manifest_required_bool(table, "enabled");
    if (!valid_mod_id(o.when_feature_package) || !valid_mod_id(o.when_feature_feature))
        manifest_fail("overlay when_feature references an invalid id");
}

// Builds one overlay and stores nothing in the package; the caller appends it once every check has
// passed. position is the entry's index among the overlays.
ModOverlay read_overlay(const ManifestRead& read, const toml::value& entry, int64_t position)
{
    const ModPackage& p = read.out;
    ModOverlay o;
    o.feature = manifest_required_string(entry, "feature");
    if (!manifest_find_feature(p, o.feature))
        manifest_fail("overlay references unknown feature");
    const std::string target = manifest_required_string(entry, "target");
    if (target == "disc_raw")
        o.target = ModPatchTarget::disc_raw;
    else if (target == "disc_user")
        o.target = ModPatchTarget::disc_user;
    else
        manifest_fail("overlay target must be disc_raw or disc_user");
    const int64_t offset = manifest_required_integer(entry, "offset");
    // TOML integers are signed, so the sign is tested before the cast; -1 would otherwise become
    // 2^64 - 1.
    if (offset < 0)
        manifest_fail("overlay offset is negative");
    o.offset = uint64_t(offset);
    read_overlay_payload(entry, p, o);
    // Without an order the index is used. Of three entries where only the second has order = 10,
    // the orders are 0, 10 and 2: an explicit order does not shift the others.
    o.order = manifest_fallback_integer(entry, "order", position);
    o.conditions = manifest_read_conditions(read, entry, "overlay", o.feature);
    if (const toml::value* when_feature = manifest_key(entry, "when_feature"))
        read_when_feature(p, *when_feature, o);
    return o;
}

// Builds one plugin entry, with the same default for order as overlays have. The feature must be
// declared in this package, while the id is checked for its form alone.
ModPlugin read_plugin(const ManifestRead& read, const toml::value& entry, int64_t position)
{
    ModPlugin plugin;
    plugin.feature = manifest_required_string(entry, "feature");
    if (!manifest_find_feature(read.out, plugin.feature))
        manifest_fail("plugin references unknown feature");
    plugin.id = manifest_required_string(entry, "id");
    if (!valid_mod_id(plugin.id))
        manifest_fail("invalid plugin id");
    plugin.order = manifest_fallback_integer(entry, "order", position);
    // At most one of the two netplay flags is set here. A missing key, or one that is no string,
    // sets neither, but an unknown word is an error.
    const std::string netplay = manifest_fallback_string(entry, "netplay");
    if (netplay == "local_view")
        plugin.netplay_local_view = true;
    else if (netplay == "input")
        plugin.netplay_input = true;
    else if (!netplay.empty())
        manifest_fail("plugin netplay must be \"local_view\" or \"input\"");
    plugin.conditions = manifest_read_conditions(read, entry, "plugin", plugin.feature);
    return plugin;
}

// Builds one derived disc. All required keys are read before the values are judged, so a missing
// key is reported ahead of a bad value. The two hashes are checked for their form only; the patch
// is not opened here.
ModDerivedDisc read_derived_disc(const ManifestRead& read, const toml::value& entry)
{
    ModDerivedDisc d;
    d.kind = manifest_fallback_string(entry, "kind", "vcdiff");
    const std::string patch = manifest_required_string(entry, "patch");
    d.patch_sha256 = manifest_required_string(entry, "patch_sha256");
    d.output_size = manifest_required_integer(entry, "output_size");
    d.output_sha256 = manifest_required_string(entry, "output_sha256");
    if (d.kind != "vcdiff")
        manifest_fail("derived_disc kind must be vcdiff");
    if (!safe_archive_name(patch))
        manifest_fail("derived_disc patch path is unsafe");
    if (!is_lower_sha256_text(d.patch_sha256) || !is_lower_sha256_text(d.output_sha256))
        manifest_fail("derived_disc hashes must be lowercase SHA-256");
    if (d.output_size <= 0)
        manifest_fail("derived_disc output_size must be positive");
    // These entries exist only in packages without declared features, so their conditions refer to
    // options of the legacy feature.
    d.conditions = manifest_read_conditions(read, entry, "derived_disc", MOD_LEGACY_FEATURE_ID);
    manifest_first_condition(d.conditions, d.when_option, d.when_value);
    d.patch = mod_package_file(read.out.root, patch);
    std::error_code ec;
    // The error_code overload does not throw: a file whose state cannot be read gives false and
    // the same message as a missing one.
    if (!std::filesystem::is_regular_file(d.patch, ec))
        manifest_fail("derived_disc patch asset is missing: " + patch);
    return d;
}

} // namespace

void manifest_read_overlays(ManifestRead& read)
{
    ModPackage& p = read.out;
    if (!manifest_key(read.doc, "overlay"))
        return;
    if (!read.explicit_features)
        manifest_fail("disc overlays require explicit [[feature]] ownership");
    int64_t position = 0;
    for (const toml::value& entry : manifest_entries(read.doc, "overlay")) {
        ModOverlay o = read_overlay(read, entry, position++);
        p.overlays.push_back(std::move(o));
    }
    // An empty overlay array adds nothing, so it puts no demand on the targets.
    if (p.overlays.empty())
        return;
    // Targets may leave out disc_sha256 in general, but overlays write at fixed offsets of one
    // particular disc. A single target without the hash fails the whole package. The targets must
    // already have been read, or this loop would check nothing.
    for (const ModTarget& t : p.targets) {
        if (!is_lower_sha256_text(t.disc_sha256))
            manifest_fail("feature disc overlays require an exact disc_sha256 on every [[target]]");
    }
}

void manifest_read_plugins(ManifestRead& read)
{
    if (!manifest_key(read.doc, "plugin"))
        return;
    // Both gates depend on the key being there, so an empty plugin array is held to them too.
    if (!read.explicit_features)
        manifest_fail("plugins require explicit [[feature]] ownership");
    if (read.out.format_version < k_plugin_format)
        manifest_fail("plugins require format_version 5");
    int64_t position = 0;
    for (const toml::value& entry : manifest_entries(read.doc, "plugin")) {
        ModPlugin plugin = read_plugin(read, entry, position++);
        read.out.plugins.push_back(std::move(plugin));
    }
}

void manifest_read_derived_discs(ManifestRead& read)
{
    if (!manifest_key(read.doc, "derived_disc"))
        return;
    // The reverse of the rule for overlays and plugins: having declared features excludes this
    // key.
    if (read.explicit_features)
        manifest_fail("derived_disc is a legacy conversion artifact and may not be used by feature-style packages");
    for (const toml::value& entry : manifest_entries(read.doc, "derived_disc")) {
        ModDerivedDisc d = read_derived_disc(read, entry);
        read.out.derived_discs.push_back(std::move(d));
    }
}

} // namespace CorvaneV4
