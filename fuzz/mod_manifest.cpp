// Fuzz target for the mod manifest reader: each input is written as manifest.toml into a
// private scratch folder and read. Beside it lie an overlay payload ("o.bin", whose digest
// the dictionary mod_manifest.dict holds), a derived-disc patch ("d.vcdiff") and a folder
// ("dir"), so overlays and derived discs are read through. No exception may leave the
// reader, a failed read's text must begin with the manifest path and ": ", and a package
// that reads must keep the rules the later steps rely on.
#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/support/scratch_file.h"

namespace {

using namespace CorvaneV4;

// The files a manifest may name, made once beside the scratch manifest.
void write_package_files(const std::filesystem::path& root)
{
    std::ofstream(root / "o.bin", std::ios::binary) << "corvane overlay payload";
    std::ofstream(root / "d.vcdiff", std::ios::binary) << "VCD";
    std::filesystem::create_directories(root / "dir");
}

bool conditions_hold_rules(const ModPackage& p, const std::string& feature, const ModConditions& conditions)
{
    for (const auto& [id, value] : conditions) {
        const ModOption* o = find_option(p.options, feature, id);
        if (!o || !valid_option_value(*o, value))
            return false;
    }
    return true;
}

bool package_keeps_rules(const ModPackage& p)
{
    if (p.targets.empty() || p.features.empty())
        return false;
    for (const ModOption& o : p.options) {
        if (!find_feature(p.features, o.feature) || !valid_option_value(o, o.default_value))
            return false;
    }
    for (const ModPatch& patch : p.patches) {
        const int sources = int(!patch.replace.empty()) + int(!patch.replace_from_option.empty()) + int(!patch.fields.empty());
        if (patch.expected.empty() || sources != 1 || !conditions_hold_rules(p, patch.feature, patch.conditions))
            return false;
        if (!patch.replace.empty() && patch.replace.size() != patch.expected.size())
            return false;
    }
    for (const ModOverlay& o : p.overlays) {
        if (o.size == 0 || o.sha256.size() != 64 || !conditions_hold_rules(p, o.feature, o.conditions))
            return false;
    }
    for (const ModDerivedDisc& d : p.derived_discs) {
        if (d.output_size <= 0 || !conditions_hold_rules(p, MOD_LEGACY_FEATURE_ID, d.conditions))
            return false;
    }
    for (const ModResource& r : p.resources) {
        if (r.label.empty() || !conditions_hold_rules(p, r.feature, r.conditions))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& path = fuzz_scratch_file("mod_manifest", "manifest.toml", data, size);
    static const std::string s_prefix = path.string() + ": ";
    static const bool s_files = (write_package_files(path.parent_path()), true);
    (void)s_files;
    ModPackage package;
    std::string error;
    bool ok = false;
    try {
        ok = ModPackageManager::read_manifest(path, package, &error);
    } catch (...) {
        std::abort();
    }
    if (!ok && error.compare(0, s_prefix.size(), s_prefix) != 0)
        std::abort();
    if (ok && !package_keeps_rules(package))
        std::abort();
    return 0;
}
