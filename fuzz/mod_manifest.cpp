// Fuzz target for the mod manifest reader: each input is written as manifest.toml into a
// private scratch folder and read. No exception may leave the reader, and a failed read's
// text must begin with the manifest path and ": ".
#include "mods/packages/mod_package_manager.h"

#include <cstdlib>
#include <string>

#include "fuzz/support/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& path = fuzz_scratch_file("mod_manifest", "manifest.toml", data, size);
    static const std::string s_prefix = path.string() + ": ";
    CorvaneV4::ModPackage package;
    std::string error;
    bool ok = false;
    try {
        ok = CorvaneV4::ModPackageManager::read_manifest(path, package, &error);
    } catch (...) {
        std::abort();
    }
    if (!ok && error.compare(0, s_prefix.size(), s_prefix) != 0)
        std::abort();
    if (ok && (package.targets.empty() || package.features.empty()))
        std::abort();
    return 0;
}
