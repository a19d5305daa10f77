// The mods a modded room plays with (the caps' fingerprint and package list, from the title
// profile's settings feature or from every enabled feature) and the mods this player offers.
#include "netplay/lobby/np_match.h"

#include "host/host_settings.h"
#include "host/startup/startup_disc.h"
#include "mods/runtime/mod_launcher_provider.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_netplay.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Builds the mod part of a room's caps and the list of mods this player can offer, both read
// through the launcher's mod provider. For the caps, a title profile comes first and yields at
// most one package with its settings feature; without a profile, the enabled features are grouped
// by package and the runtime supplies the fingerprint. A failed build leaves its reason in
// g_lnch_mod_plan_error, which each new build clears. The offer ignores what is enabled and lists
// installed packages, version by version where the provider can.
constexpr size_t k_feats_max = 383; // characters of a package's feature text
// Bounds both the plan and the offer. np_mod_status.cpp clamps the room's mod count with a literal
// 12, so the two must change together.
constexpr int k_caps_mods = 12;

// Cuts the text to the field and always terminates it; null gives an empty field. The size comes
// from the array type, so a plain pointer does not compile here.
template <size_t N> void put(char (&field)[N], const char* text) { std::snprintf(field, N, "%s", text ? text : ""); }

bool has_package_ops(const SkiffLauncherCModProvider* p) { return p && p->package_count && p->package_get; }
bool has_version_ops(const SkiffLauncherCModProvider* p) { return p && p->version_count && p->version_get; }
bool has_feature_ops(const SkiffLauncherCModProvider* p) { return p && p->feature_count && p->feature_get; }

// "feature[=option~value+option~value]"; the options all go when one of them does not fit.
std::string feature_text(const SkiffLauncherCModProvider* p, const char* package_id, const char* feature_id)
{
    std::string text = feature_id;
    if (!p->feature_option_get)
        return text;
    bool first = true;
    // There is no option count to ask for: the first index the provider refuses ends the list. An
    // option without an id is skipped and does not end it. Two options give, for example,
    // "video=scale~2+filter~on".
    for (int i = 0;; i++) {
        SkiffLauncherCModOption o{};
        if (!p->feature_option_get(p->user, package_id, feature_id, i, &o))
            break;
        if (!o.id[0])
            continue;
        text += first ? "=" : "+";
        text += std::string(o.id) + "~" + o.value;
        first = false;
        if (text.size() > k_feats_max)
            return feature_id;
    }
    return text;
}

void fill_entry(PsxLobbyModPkg& e, const SkiffLauncherCModPackage& pkg)
{
    // Resets the whole record, feature text included, so anything specific to the caller must be
    // written after this call.
    e = PsxLobbyModPkg{};
    put(e.id, pkg.id);
    put(e.ver, pkg.version);
    put(e.name, pkg.name);
    e.builtin = pkg.removable ? 0 : 1;
    e.size = 0;
}

bool fail(const std::string& why)
{
    // Returns false so that a caller can record the reason and leave in one statement; in
    // ae_np_fill_caps_mod_plan that false becomes 0.
    g_lnch_mod_plan_error = why;
    return false;
}

bool copy_fingerprint(PsxLobbyMatchCaps* caps, const std::string& fp)
{
    put(caps->mod_plan_fp, fp.substr(0, 71).c_str());
    return true;
}

bool profile_plan(const ZUDIvaNetplayProfile& profile, const SkiffLauncherCModProvider* p, PsxLobbyMatchCaps* caps)
{
    // A profile that names no settings package is a success with the empty plan the caller has
    // prepared.
    if (!profile.options_package || !*profile.options_package)
        return true;
    const char* unavailable = "Title netplay settings package is unavailable";
    SkiffLauncherCModPackage pkg{};
    if (!has_package_ops(p) || !has_feature_ops(p) || !ae_np_find_mod_package(p, profile.options_package, &pkg))
        return fail(unavailable);
    bool found = false;
    const int n = p->feature_count(p->user);
    for (int i = 0; i < n && !found; i++) {
        SkiffLauncherCModFeature f{};
        // A profile without a feature name never matches, which also keeps the null pointer away
        // from feature_text below.
        found = p->feature_get(p->user, i, &f) && std::strcmp(f.package_id, profile.options_package) == 0 &&
                profile.options_feature && std::strcmp(f.id, profile.options_feature) == 0;
    }
    if (!found)
        return fail("Title netplay settings feature is unavailable");
    caps->mod_count = 1;
    fill_entry(caps->mods[0], pkg);
    put(caps->mods[0].feats, feature_text(p, pkg.id, profile.options_feature).c_str());
    std::string fp, error;
    if (!CorvaneV4::mod_runtime_netplay_settings_fingerprint(caps, fp, &error))
        return fail(error.empty() ? "Title netplay settings fingerprint failed" : error);
    return copy_fingerprint(caps, fp);
}

// Appends one enabled feature to its package's entry; false for a thirteenth package.
bool add_feature(const SkiffLauncherCModProvider* p, const SkiffLauncherCModFeature& f, PsxLobbyMatchCaps* caps)
{
    SkiffLauncherCModPackage pkg{};
    if (!ae_np_find_mod_package(p, f.package_id, &pkg))
        return true;
    // Features of one package share an entry, so the limit counts packages: twenty features spread
    // over three packages take three entries. An unknown package was passed over above as a
    // success, not a refusal.
    PsxLobbyModPkg* entry = nullptr;
    for (int i = 0; i < caps->mod_count && !entry; i++)
        if (std::strcmp(caps->mods[i].id, pkg.id) == 0)
            entry = &caps->mods[i];
    if (!entry) {
        if (caps->mod_count >= k_caps_mods)
            return false;
        entry = &caps->mods[caps->mod_count++];
        fill_entry(*entry, pkg);
    }
    std::string feats = entry->feats;
    if (feats.size() > k_feats_max - 1)
        return true;
    if (!feats.empty())
        feats += ",";
    feats += feature_text(p, pkg.id, f.id);
    put(entry->feats, feats.substr(0, k_feats_max).c_str());
    return true;
}

} // namespace

bool ae_np_find_mod_package(const SkiffLauncherCModProvider* p, const char* id, SkiffLauncherCModPackage* out)
{
    // On false, out may hold the last package tried, so its content counts only after true.
    if (!has_package_ops(p) || !id)
        return false;
    const int n = p->package_count(p->user);
    for (int i = 0; i < n; i++) {
        *out = SkiffLauncherCModPackage{};
        if (p->package_get(p->user, i, out) && std::strcmp(out->id, id) == 0)
            return true;
    }
    return false;
}

int ae_np_fill_caps_mod_plan(PsxLobbyMatchCaps* caps)
{
    if (!caps)
        return 0;
    // Everything is emptied before the first exit that reports success, so a result of 1 without
    // mods leaves no earlier fingerprint or package behind.
    g_lnch_mod_plan_error.clear();
    caps->mod_plan_fp[0] = 0;
    caps->mod_count = 0;
    std::memset(caps->mods, 0, sizeof caps->mods);
    const SkiffLauncherCModProvider* p = mod_runtime_launcher_provider();
    // A title profile decides alone: with one present, the enabled mods are not looked at.
    if (const ZUDIvaNetplayProfile* profile = psx_mod_netplay_profile())
        return profile_plan(*profile, p, caps) ? 1 : 0;
    std::string error;
    if (!CorvaneV4::mod_runtime_prepare_resources(g_launcher_disc_path, &error))
        return fail(error.empty() ? "mod resources could not be prepared" : error);
    if (!has_package_ops(p))
        return 1;
    if (has_feature_ops(p)) {
        const int n = p->feature_count(p->user);
        for (int i = 0; i < n; i++) {
            SkiffLauncherCModFeature f{};
            if (p->feature_get(p->user, i, &f) && f.enabled && !add_feature(p, f, caps)) {
                // Empties the plan again, so a refusal does not leave the first twelve packages
                // looking like a complete list.
                caps->mod_count = 0;
                std::memset(caps->mods, 0, sizeof caps->mods);
                return fail("too many enabled mods for lobby caps");
            }
        }
    } else {
        // Without feature operations the enabled packages themselves are listed, and their entries
        // carry no feature text.
        const int n = p->package_count(p->user);
        for (int i = 0; i < n && caps->mod_count < k_caps_mods; i++) {
            SkiffLauncherCModPackage pkg{};
            if (p->package_get(p->user, i, &pkg) && pkg.enabled)
                fill_entry(caps->mods[caps->mod_count++], pkg);
        }
    }
    if (caps->mod_count == 0)
        return 1;
    // This fingerprint comes from the mod runtime, not from the entries listed above. With mods
    // listed, an empty one refuses the plan.
    const std::string fp = CorvaneV4::mod_runtime_plan_fingerprint_portable();
    if (fp.empty())
        return fail("enabled mods did not produce a portable netplay fingerprint");
    return copy_fingerprint(caps, fp) ? 1 : 0;
}

void ae_np_refresh_mod_offer(void)
{
    // With negotiation off the client's offer is left as it is, whereas a provider without package
    // operations withdraws it by passing null.
    if (!g_netplay_content_negotiation)
        return;
    const SkiffLauncherCModProvider* p = mod_runtime_launcher_provider();
    if (!has_package_ops(p)) {
        psx_lobby_set_mod_offer(nullptr);
        return;
    }
    PsxLobbyModOffer offer{};
    // Stays valid even when no package gets listed, which keeps an empty offer distinct from none.
    offer.valid = 1;
    const int n = p->package_count(p->user);
    for (int i = 0; i < n && offer.count < k_caps_mods; i++) {
        SkiffLauncherCModPackage pkg{};
        if (!p->package_get(p->user, i, &pkg) || !pkg.id[0])
            continue;
        if (!has_version_ops(p)) {
            fill_entry(offer.pkgs[offer.count++], pkg);
            continue;
        }
        const int versions = p->version_count(p->user, pkg.id);
        // Each version takes a place of its own: a package with versions 1.0 and 1.1 uses two of
        // the twelve. A package for which the provider lists no versions adds nothing.
        for (int v = 0; v < versions && offer.count < k_caps_mods; v++) {
            SkiffLauncherCModVersion ver{};
            if (!p->version_get(p->user, pkg.id, v, &ver) || !ver.version[0])
                continue;
            PsxLobbyModPkg& e = offer.pkgs[offer.count++];
            fill_entry(e, pkg);
            // Must follow fill_entry, which has just written the package's current version and its
            // built-in mark; both are replaced by this version's.
            put(e.ver, ver.version);
            e.builtin = ver.removable ? 0 : 1;
        }
    }
    psx_lobby_set_mod_offer(&offer);
}
