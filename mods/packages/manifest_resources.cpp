// The [[resource]] entries: files and folders a feature asks the user for, media the package
// verifies by size and SHA-256, and the inputs of the package's media preparer. Nothing is
// opened here; the chosen paths are the selections' and the preparers' business.
#include "mods/packages/manifest_steps.h"
#include "mods/packages/mod_files.h"
#include "mods/packages/mod_values.h"

namespace CorvaneV4 {

namespace {

// 450,000 sectors of 2,336 bytes for Mode 2 images; 512 MiB for every other medium.
constexpr int64_t k_mode2_media_max = 450000LL * 2336;
constexpr int64_t k_media_max = 512LL * 1024 * 1024;

bool is_one_of(const std::string& text, std::initializer_list<const char*> words)
{
    for (const char* w : words) {
        if (text == w)
            return true;
    }
    return false;
}

void read_verified_media(const ModPackage& p, const toml::value& entry, ModResource& r)
{
    const bool media_format = is_one_of(r.format, { "psx-mode2", "psx-disc", "n64-rom" });
    if (!manifest_key(entry, "size") && !manifest_key(entry, "sha256") && !media_format)
        return;
    if (p.format_version < k_verified_media_format)
        manifest_fail("verified media requires format_version 8");
    r.size = manifest_required_integer(entry, "size");
    r.sha256 = manifest_required_string(entry, "sha256");
    const int64_t limit = r.format == "psx-mode2" ? k_mode2_media_max : k_media_max;
    if (r.size < 1 || r.size > limit || !is_lower_sha256_text(r.sha256)
        || !is_one_of(r.format, { "file", "n64-rom", "psx-disc", "psx-mode2" }))
        manifest_fail("invalid verified media identity or format");
}

ModResource read_resource(const ManifestRead& read, const toml::value& entry)
{
    const ModPackage& p = read.out;
    ModResource r;
    r.feature = manifest_entry_feature(read, entry);
    r.id = manifest_required_string(entry, "id");
    r.label = manifest_required_string(entry, "label");
    r.description = manifest_fallback_string(entry, "description");
    r.file_patterns = manifest_fallback_string(entry, "file_patterns");
    r.file_description = manifest_fallback_string(entry, "file_description");
    r.format = manifest_fallback_string(entry, "format", "file");
    r.required = manifest_fallback_bool(entry, "required", false);

    r.conditions = manifest_read_conditions(read, entry, "resource", r.feature);
    if (!r.conditions.empty() && p.format_version < k_resource_conditions_format)
        manifest_fail("conditional resources require format_version 10");
    read_verified_media(p, entry, r);

    r.shared_source = manifest_fallback_string(entry, "shared_source");
    r.input_only = manifest_fallback_bool(entry, "input_only", false);
    r.hidden = manifest_fallback_bool(entry, "hidden", false);
    r.default_path = manifest_fallback_string(entry, "default");
    if (!r.default_path.empty()
        && (!safe_archive_name(r.default_path) || r.input_only || !r.shared_source.empty()
            || !is_one_of(r.format, { "file", "directory", "folder" })))
        manifest_fail("resource default must be a safe package-relative file or folder");
    if ((r.input_only || r.hidden || !r.shared_source.empty()) && p.format_version < k_source_binding_format)
        manifest_fail("source bindings require format_version 9");
    if (!r.shared_source.empty() && (!r.input_only || !valid_mod_id(r.shared_source)))
        manifest_fail("shared_source requires an input resource and valid id");
    if (r.input_only && p.prepare.empty())
        manifest_fail("source inputs require a trusted preparer");

    if (!manifest_find_feature(p, r.feature))
        manifest_fail("resource references unknown feature");
    const bool repeated = read.resource_keys.count(r.feature + '\n' + r.id) != 0;
    if (!valid_mod_id(r.id) || repeated)
        manifest_fail("invalid or duplicate resource id");
    if (r.label.empty())
        manifest_fail("resource label is empty");
    if (!is_one_of(r.format, { "file", "folder", "directory", "n64-rom", "psx-disc", "psx-mode2" }))
        manifest_fail("unsupported resource format");
    return r;
}

} // namespace

void manifest_read_resources(ManifestRead& read)
{
    if (!manifest_key(read.doc, "resource"))
        return;
    if (read.out.format_version < k_resource_format)
        manifest_fail("resources require format_version 5");
    for (const toml::value& entry : manifest_entries(read.doc, "resource")) {
        ModResource r = read_resource(read, entry);
        read.resource_keys.insert(r.feature + '\n' + r.id);
        read.out.resources.push_back(std::move(r));
    }
}

} // namespace CorvaneV4
