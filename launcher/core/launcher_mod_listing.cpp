// The mod listing filters (see launcher_mod_listing.h). Each walk fetches every feature into
// a record cleared before the call, as the provider contract asks; a getter that fails skips
// its index. The package filter's walk is kept for the frame (interface thread only).
#include "launcher/core/launcher_mod_listing.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

bool feature_walk_offered(const SkiffLauncherCModProvider* p)
{
    return p && p->feature_count && p->feature_get;
}

bool fetch_feature(const SkiffLauncherCModProvider* p, int index, SkiffLauncherCModFeature* out)
{
    std::memset(out, 0, sizeof *out);
    return p->feature_get(p->user, index, out) != 0;
}

} // namespace

int launcher_mod_feature_concealed(const SkiffLauncherCModProvider* provider, const SkiffLauncherCModFeature* feature)
{
    return provider && feature && feature->hidden && provider->conceal_hidden ? 1 : 0;
}

int launcher_mod_feature_listed(const SkiffLauncherCModProvider* provider, const SkiffLauncherCModFeature* feature)
{
    if (!feature)
        return 0;
    if (!feature->hidden)
        return 1;
    if (provider && provider->conceal_hidden)
        return 0;
    return feature->enabled ? 1 : 0;
}

namespace {

// What one walk of the features found, per package id: a visible feature, or only hidden ones.
struct PackageWalk {
    const SkiffLauncherCModProvider* provider = nullptr;
    int feature_count = -1;
    bool valid = false;
    std::unordered_map<std::string, bool> visible; // package id -> has a visible feature
};

PackageWalk s_walk;

void walk_features(const SkiffLauncherCModProvider* provider, int count)
{
    s_walk.visible.clear();
    SkiffLauncherCModFeature f;
    for (int i = 0; i < count; i++) {
        if (!fetch_feature(provider, i, &f))
            continue;
        bool& shown = s_walk.visible[std::string(f.package_id, strnlen(f.package_id, sizeof f.package_id))];
        shown = shown || !f.hidden;
    }
    s_walk.provider = provider;
    s_walk.feature_count = count;
    s_walk.valid = true;
}

} // namespace

void launcher_mod_listing_new_frame(void) { s_walk.valid = false; }

int launcher_mod_package_listed(const SkiffLauncherCModProvider* provider, const char* package_id)
{
    if (!feature_walk_offered(provider) || !package_id || !provider->conceal_hidden)
        return 1;
    const int count = provider->feature_count(provider->user);
    if (!s_walk.valid || s_walk.provider != provider || s_walk.feature_count != count)
        walk_features(provider, count);
    const auto it = s_walk.visible.find(package_id);
    return it == s_walk.visible.end() || it->second ? 1 : 0;
}

int launcher_mod_listed_feature_count(const SkiffLauncherCModProvider* provider)
{
    if (!feature_walk_offered(provider))
        return 0;
    const int count = provider->feature_count(provider->user);
    int listed = 0;
    SkiffLauncherCModFeature f;
    for (int i = 0; i < count; i++)
        if (fetch_feature(provider, i, &f) && launcher_mod_feature_listed(provider, &f))
            listed++;
    return listed;
}
