// ModPackageManager::read_manifest: the manifest's text checked and parsed
// (mod_parse_toml_file), then read step by step into a fresh package. Every exception of
// the steps and of the library ends here as the false result with "<manifest path>: "
// before its text.
#include "mods/packages/mod_package_manager.h"

#include "mods/packages/manifest_steps.h"
#include "mods/packages/mod_toml_file.h"

namespace CorvaneV4 {

namespace {

void read_package(const std::filesystem::path& manifest, ModPackage& out)
{
    const toml::value doc = mod_parse_toml_file(manifest);
    out = ModPackage {};
    ManifestRead read { manifest, doc, out };
    manifest_read_package_keys(read);
    manifest_read_features(read);
    manifest_read_options(read);
    manifest_read_resources(read);
    manifest_read_constraints(read);
    manifest_read_requirements(read);
    manifest_read_patches(read);
    manifest_read_overlays(read);
    manifest_read_plugins(read);
    manifest_read_derived_discs(read);
}

} // namespace

bool ModPackageManager::read_manifest(const std::filesystem::path& manifest, ModPackage& out, std::string* error)
{
    std::string message;
    try {
        read_package(manifest, out);
        return true;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unexpected failure";
    }
    if (error) {
        try {
            *error = manifest.string() + ": " + message;
        } catch (...) {
            error->clear();
        }
    }
    return false;
}

} // namespace CorvaneV4
