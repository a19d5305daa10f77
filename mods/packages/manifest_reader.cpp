// ModPackageManager::read_manifest: the manifest's text checked before toml11 sees it (the
// library reads past its buffer on some invalid UTF-8 and recurses once per nesting level),
// parsed, then read step by step into a fresh package. Every exception of the steps and
// of the library ends here as the false result with "<manifest path>: " before its text.
#include "mods/packages/mod_package_manager.h"

#include "mods/packages/manifest_steps.h"
#include "runtime/config/toml/toml_precheck.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace CorvaneV4 {

namespace {

std::string manifest_text(const std::filesystem::path& manifest)
{
    std::ifstream in(manifest, std::ios::binary);
    if (!in)
        throw std::runtime_error("toml::parse: file open error -> " + manifest.string()); // toml11's words
    std::string text;
    try {
        // libstdc++ reports a failed read(2) (a folder, an I/O error) by throwing here.
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        in.setstate(std::ios::badbit);
    }
    if (in.bad())
        manifest_fail("cannot read " + manifest.string());
    return text;
}

toml::value parse_manifest(const std::filesystem::path& manifest)
{
    const std::string text = manifest_text(manifest);
    const size_t bad_byte = toml_invalid_utf8_offset(text);
    if (bad_byte != std::string::npos)
        manifest_fail("invalid UTF-8 at byte " + std::to_string(bad_byte));
    if (toml_nesting_depth(text) > k_toml_max_nesting)
        manifest_fail("nested more than " + std::to_string(k_toml_max_nesting) + " levels deep");
    std::istringstream source(text);
    return toml::parse(source, manifest.string());
}

void read_package(const std::filesystem::path& manifest, ModPackage& out)
{
    const toml::value doc = parse_manifest(manifest);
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
