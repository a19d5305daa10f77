// Fuzz target for the mod selection state reader: each input is written as state.toml in a
// private mods folder and loaded. No exception may leave the reader, a failed load's text
// must begin with the file path and ": ", and choices that load must survive a save and a
// second load (the writer's text is TOML its own reader takes back).
#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"

#include <cstdlib>
#include <string>

#include "fuzz/support/scratch_file.h"

namespace {

using namespace CorvaneV4;

// What survives a save with an empty catalogue: versions, feature entries, sources.
bool same_saved_choices(const ModPackageManager& a, const ModPackageManager& b)
{
    if (a.shared_sources != b.shared_sources || a.selections.size() != b.selections.size())
        return false;
    for (const auto& [id, s] : a.selections) {
        const auto it = b.selections.find(id);
        if (it == b.selections.end() || it->second.version != s.version || it->second.features.size() != s.features.size())
            return false;
        for (const auto& [f, fs] : s.features) {
            const auto g = it->second.features.find(f);
            if (g == it->second.features.end() || g->second.enabled != fs.enabled || g->second.values != fs.values
                || g->second.resources != fs.resources)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& path = fuzz_scratch_file("mod_state", "state.toml", data, size);
    static const std::string s_prefix = path.string() + ": ";
    static const std::filesystem::path s_copy_root = path.parent_path() / "copy";
    ModPackageManager m(path.parent_path());
    std::string error;
    bool ok = false;
    try {
        ok = m.load_state(&error);
    } catch (...) {
        std::abort();
    }
    if (!ok) {
        if (error.compare(0, s_prefix.size(), s_prefix) != 0)
            std::abort();
        return 0;
    }
    for (const auto& [id, s] : m.selections) {
        if (!valid_mod_id(id))
            std::abort();
        for (const auto& [f, fs] : s.features) {
            if (!valid_mod_id(f) || !fs.enabled_set)
                std::abort();
        }
    }
    ModPackageManager copy = m;
    copy.mods_root = s_copy_root;
    ModPackageManager back(s_copy_root);
    if (!copy.save_state(&error) || !back.load_state(&error) || !same_saved_choices(m, back))
        std::abort();
    return 0;
}
