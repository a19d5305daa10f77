// The mod listing filters (see launcher_mod_listing.h). Each walk fetches every feature into
// a record cleared before the call, as the provider contract asks; a getter that fails skips
// its index.
#include "launcher/core/launcher_mod_listing.h"

#include <cstring>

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

// The package id of a record ends within its array even when a provider filled it to the
// last byte without a terminator.
bool same_package(const SkiffLauncherCModFeature& f, const char* id)
{
    const size_t n = strnlen(f.package_id, sizeof f.package_id);
    return std::strlen(id) == n && std::memcmp(f.package_id, id, n) == 0;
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

int launcher_mod_package_listed(const SkiffLauncherCModProvider* provider, const char* package_id)
{
    if (!feature_walk_offered(provider) || !package_id || !provider->conceal_hidden)
        return 1;
    bool hidden_seen = false;
    const int count = provider->feature_count(provider->user);
    SkiffLauncherCModFeature f;
    for (int i = 0; i < count; i++) {
        if (!fetch_feature(provider, i, &f) || !same_package(f, package_id))
            continue;
        if (!f.hidden)
            return 1;
        hidden_seen = true;
    }
    return hidden_seen ? 0 : 1;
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
