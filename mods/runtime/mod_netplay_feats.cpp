// Vanilla clearing for netplay and the feature text a lobby host's features travel in.
#include <cstdio>
#include <cstring>

#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_netplay.h"
#include "mods/runtime/mod_registry.h"

namespace CorvaneV4 {

using namespace mod_live;

// The active flag and the options identity are reset even when the mods were never initialized;
// only the committed plan depends on that. A caller's error text is emptied, so an old message
// does not outlive the call.
bool mod_runtime_clear_for_netplay(std::string* error)
{
    mod_reset_plugin_sessions();
    psx_mod_netplay_set_active(0);
    psx_mod_netplay_set_options_identity("");
    RuntimeMods& m = runtime_mods();
    if (m.initialized) {
        clear_committed_plan(m);
        std::printf("corvane: mods cleared for netplay (vanilla session)\n");
    }
    if (error)
        error->clear();
    return true;
}

void feat_token_split(const std::string& token, std::string& feature, std::string& options)
{
    // Only the first "=" splits, so "hud=size~2+side~left" gives "hud" and "size~2+side~left".
    // Without one, substr takes the whole token and the options are empty.
    const size_t eq = token.find('=');
    feature = token.substr(0, eq);
    options = eq == std::string::npos ? std::string() : token.substr(eq + 1);
}

namespace {

// The first token of the text whose feature part is the feature; false without one.
bool find_token(const char* feats, const std::string& feature, std::string& options)
{
    if (!feats)
        return false;
    const char* p = feats;
    while (*p) {
        const char* end = std::strchr(p, ',');
        const size_t len = end ? size_t(end - p) : std::strlen(p);
        std::string name;
        feat_token_split(std::string(p, len), name, options);
        // Names are compared whole, so "hud" does not match a token "hud2". options is overwritten
        // by each token passed over and means something only when true is returned.
        if (name == feature)
            return true;
        if (!end)
            break;
        p = end + 1;
    }
    return false;
}

} // namespace

bool feat_csv_wants(const char* feats, const std::string& feature)
{
    std::string options;
    return find_token(feats, feature, options);
}

bool feat_csv_apply_options(ModPackageManager& manager, const std::string& package_id, const std::string& feature_id,
                            const char* feats, std::string* error)
{
    std::string options;
    if (!feats || !*feats || !find_token(feats, feature_id, options))
        return true;
    const std::string owner = package_id + "/" + feature_id;
    size_t start = 0;
    // Each part needs a "~" with a name before it. "a~1+b~" sets a to 1 and b to an empty value,
    // while "a~1++b~2" fails on the empty part in the middle.
    while (start < options.size()) {
        size_t end = options.find('+', start);
        if (end == std::string::npos)
            end = options.size();
        const std::string part = options.substr(start, end - start);
        const size_t tilde = part.find('~');
        if (tilde == std::string::npos || tilde == 0) {
            if (error)
                *error = owner + ": malformed option in netplay mod plan";
            return false;
        }
        const std::string option = part.substr(0, tilde);
        std::string why;
        // Options set before a failing one stay set; mod_runtime_commit_for_netplay_with undoes
        // them by putting its copy of the manager back.
        if (!manager.set_feature_option(package_id, feature_id, option, part.substr(tilde + 1), &why)) {
            if (error)
                *error = why.empty() ? owner + ": unsupported netplay option " + option : why;
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace CorvaneV4
