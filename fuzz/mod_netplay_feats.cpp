// Fuzz target for the netplay feature text, which comes from a lobby peer: each input is a
// host's feature text applied to a test manager (package p: features hud, extra and mode,
// integer, boolean and choice options), feature by feature, as the host plan does. Nothing
// may throw; a refusal says why; what the text sets is a valid value of
// a feature the text names, and a refusal keeps what was applied before it.
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/support/scratch_file.h"
#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "mods/runtime/mod_netplay.h"

namespace {

using namespace CorvaneV4;

const char k_manifest[] = R"(format_version = 10
id = "p"
version = "1.0.0"
name = "P"

[[target]]
game_id = "*"

[[feature]]
id = "hud"
name = "Hud"

[[feature]]
id = "extra"
name = "Extra"

[[feature]]
id = "mode"
name = "Mode"

[[option]]
feature = "hud"
id = "scale"
label = "Scale"
type = "integer"
default = 1
min = 0
max = 9

[[option]]
feature = "hud"
id = "on"
label = "On"
type = "boolean"
default = false

[[option]]
feature = "mode"
id = "kind"
label = "Kind"
type = "choice"
default = "lo"
choice = [{ value = "lo", label = "Low" }, { value = "hi", label = "High" }]
)";

const ModPackageManager& test_manager()
{
    static const ModPackageManager manager = [] {
        const std::filesystem::path& file = fuzz_scratch_file("mod_netplay_feats", "manifest.toml",
                                                              reinterpret_cast<const uint8_t*>(k_manifest),
                                                              sizeof k_manifest - 1);
        const std::filesystem::path root = file.parent_path() / "mods";
        std::filesystem::create_directories(root / "installed" / "p" / "1.0.0");
        std::filesystem::copy_file(file, root / "installed" / "p" / "1.0.0" / "manifest.toml",
                                   std::filesystem::copy_options::overwrite_existing);
        ModPackageManager m(root);
        if (!m.scan() || !m.selected_package("p"))
            std::abort();
        return m;
    }();
    return manager;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ModPackageManager& base = test_manager();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string feats = text.substr(0, text.find('\0')); // the lobby's texts end at a NUL
    const ModPackage& package = *base.selected_package("p");
    for (const ModFeature& f : package.features) {
        ModPackageManager m = base;
        std::string error;
        const bool ok = feat_csv_apply_options(m, "p", f.id, feats.c_str(), &error);
        // A refusal says why: its own text names the package and feature, the manager's its reason.
        if (!ok && (error.empty() || (error.find("malformed") != std::string::npos &&
                                      error != "p/" + f.id + ": malformed option in netplay mod plan")))
            std::abort();
        for (const ModOption& o : package.options) {
            const std::string value = m.feature_option_value("p", o.feature, o.id);
            if (!valid_option_value(o, value))
                std::abort();
            // Only the named feature's options change, and only when the text names it.
            const bool changed = value != base.feature_option_value("p", o.feature, o.id);
            if (changed && (o.feature != f.id || !feat_csv_wants(feats.c_str(), f.id)))
                std::abort();
        }
    }
    std::string feature, options;
    feat_token_split(feats, feature, options);
    if (feature.size() + (options.empty() && feats.find('=') == std::string::npos ? 0 : options.size() + 1) !=
        feats.size())
        std::abort();
    return 0;
}
