// The package plans of a netplay match: the lobby host's mods applied to the local
// catalogue and proved by the plan fingerprint, the LAN plan with a verified fingerprint,
// the own-view plan, and the return to the offline selections when the match ends. The
// offline selections are backed up by the first successful host or LAN plan of a run of
// matches and never saved while a match runs.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_netplay.h"
#include "mods/runtime/mod_netplay_caps.h"
#include "runtime/media/disc/disc_content.h"

namespace CorvaneV4 {

using namespace mod_live;

namespace {

bool s_content_negotiation = false;

// Such a package is switched as a whole through set_enabled, and the feature names in the host's
// text are not consulted for it.
bool legacy_only(const ModPackage& package)
{
    return package.features.size() == 1 && package.features[0].legacy;
}

// The result points into caps and lives no longer than they do. The first entry with the id wins.
const PsxLobbyModPkg* caps_mod(const PsxLobbyMatchCaps& caps, const std::string& id)
{
    for (int i = 0; i < caps_mod_count(caps); i++)
        if (caps_text(caps.mods[i].id) == id)
            return &caps.mods[i];
    return nullptr;
}

// One agreement pass over the catalogue: packages the host does not use end with every
// feature off, the others with exactly the features the host's text names. false with
// error set when a feature cannot be switched on.
bool agreement_pass(ModPackageManager& manager, const PsxLobbyMatchCaps& caps, bool& changed, std::string& error)
{
    for (const auto& entry : manager.catalogue) {
        const std::string& id = entry.first;
        const ModPackage* package = manager.selected_package(id);
        if (!package)
            continue;
        const PsxLobbyModPkg* mod = caps_mod(caps, id);
        if (legacy_only(*package)) {
            const bool want = mod != nullptr;
            if (package_has_enabled_feature(*package) == want)
                continue;
            std::string why;
            const bool switched = manager.set_enabled(id, want, &why);
            // Only a failure to switch on is an error. A package that cannot be switched off is
            // left to the later steps.
            if (want && !switched) {
                error = why;
                return false;
            }
            // An attempt to switch off counts as a change even when it failed, so the next pass
            // tries again; the caller's limit on passes ends this.
            changed = changed || switched || !want;
            continue;
        }
        const std::string feats = mod ? caps_text(mod->feats) : std::string();
        for (const ModFeature& f : package->features) {
            // A package missing from the caps has no mod, so want is false for each of its
            // features.
            const bool want = mod && feat_csv_wants(feats.c_str(), f.id);
            if (manager.feature_enabled(id, f.id) == want)
                continue;
            std::string why;
            const bool switched = manager.set_feature_enabled(id, f.id, want, &why);
            if (want && !switched) {
                error = why;
                return false;
            }
            changed = changed || switched;
        }
    }
    return true;
}

// The host's features and options, mod by mod in caps order.
bool apply_host_mods(ModPackageManager& manager, const PsxLobbyMatchCaps& caps, std::string& error)
{
    for (int i = 0; i < caps_mod_count(caps); i++) {
        const std::string id = caps_text(caps.mods[i].id);
        if (id.empty())
            continue;
        const ModPackage* package = manager.selected_package(id);
        if (!package) {
            error = id + " is not installed";
            return false;
        }
        if (legacy_only(*package)) {
            if (!manager.set_enabled(id, true, &error))
                return false;
            continue;
        }
        const std::string feats = caps_text(caps.mods[i].feats);
        size_t start = 0;
        // The names are all checked before any feature of this package is switched, so a feature
        // unknown here stops the plan instead of being skipped. "a,b" ends after b with start at
        // 4, past the size of 3; "a," still yields an empty last token, which is looked up like
        // any other name.
        while (!feats.empty() && start <= feats.size()) {
            size_t end = feats.find(',', start);
            if (end == std::string::npos)
                end = feats.size();
            std::string feature, options;
            feat_token_split(feats.substr(start, end - start), feature, options);
            bool known = false;
            for (const ModFeature& f : package->features)
                known = known || f.id == feature;
            if (!known) {
                error = id + ": unknown netplay feature " + feature;
                return false;
            }
            start = end + 1;
        }
        for (const ModFeature& f : package->features) {
            // Features the text does not name are switched off, and a failure to do so is ignored.
            // Options are applied only after their feature has been switched on.
            const bool want = feat_csv_wants(feats.c_str(), f.id);
            std::string why;
            if (!manager.set_feature_enabled(id, f.id, want, &why) && want) {
                error = why;
                return false;
            }
            if (want && !feat_csv_apply_options(manager, id, f.id, feats.c_str(), &error))
                return false;
        }
    }
    return true;
}

bool apply_host_plan(ModPackageManager& manager, const PsxLobbyMatchCaps& caps, std::string& error)
{
    // Versions come first, because the later steps read the features of whichever package version
    // is selected. An entry without a version keeps the local choice.
    for (int i = 0; i < caps_mod_count(caps); i++) {
        const std::string id = caps_text(caps.mods[i].id);
        const std::string ver = caps_text(caps.mods[i].ver);
        if (id.empty() || ver.empty())
            continue;
        std::string why;
        if (!manager.select_version(id, ver, &why)) {
            error = why.empty() ? id + " " + ver + " is not installed" : why;
            return false;
        }
    }
    bool changed = true;
    // One switch may follow another, so passes repeat until one changes nothing, eight at most.
    // The last step then sets the host's features once more, whether or not the passes settled.
    for (int pass = 0; pass < 8 && changed; pass++) {
        changed = false;
        if (!agreement_pass(manager, caps, changed, error))
            return false;
    }
    return apply_host_mods(manager, caps, error);
}

// Only the first backup is kept. In a rematch the manager already holds the previous match's
// selections, and storing those would lose the player's offline ones. The argument is moved from
// only when it is stored, so callers must not use it afterwards.
void keep_offline_backup(ModPackageManager& backup)
{
    std::optional<ModPackageManager>& offline = offline_manager_before_netplay();
    if (!offline)
        offline = std::move(backup);
}

} // namespace

void mod_runtime_set_netplay_content_negotiation(bool on) { s_content_negotiation = on; }

bool mod_runtime_netplay_content_negotiation(void) { return s_content_negotiation; }

bool mod_runtime_commit_for_netplay(const std::filesystem::path& disc, std::string* error)
{
    return mod_runtime_commit_for_netplay_with(psx_lobby_match_caps(), disc, error);
}

bool mod_runtime_commit_for_netplay_with(const PsxLobbyMatchCaps* caps, const std::filesystem::path& disc,
                                         std::string* error)
{
    // The order of the cases matters: a registered title profile overrides the caps, absent or
    // zero-version caps mean a LAN match, and caps without mods mean a vanilla session. Only what
    // is left needs the host's fingerprint.
    if (psx_mod_netplay_profile())
        return mod_runtime_commit_netplay_with(caps, disc, error);
    if (!caps || caps->v == 0)
        return mod_runtime_commit_for_direct_netplay(disc, error);
    if (caps_mod_count(*caps) == 0) {
        // The fingerprint of an earlier match must not stay behind in a vanilla session. No backup
        // is stored on this path.
        mod_runtime_set_session_plan_fp("");
        return mod_runtime_clear_for_netplay(error);
    }
    const std::string host_fp = caps_text(caps->mod_plan_fp);
    if (host_fp.empty())
        return fail(error, "Netplay mod plan is missing its fingerprint.");
    RuntimeMods& m = runtime_mods();
    // The host's plan is applied directly to the live manager, so a full copy is taken before the
    // first change.
    ModPackageManager backup = m.manager;
    const std::string saved_fp = mod_runtime_session_plan_fp();
    // Set before the commit, so that the commit runs with the host's fingerprint as the session's.
    mod_runtime_set_session_plan_fp(host_fp);
    std::string why;
    bool ok = !m.initialized || apply_host_plan(m.manager, *caps, why);
    if (!ok)
        fail(error, why);
    ok = ok && mod_runtime_commit(disc, error, false);
    // The selections and the session fingerprint go back together; restoring just one would leave
    // a fingerprint that does not belong to the selections.
    if (!ok) {
        m.manager = std::move(backup);
        mod_runtime_set_session_plan_fp(saved_fp);
        return false;
    }
    // Reached only after a successful commit, so a failed attempt never leaves a backup for
    // mod_runtime_end_netplay to restore.
    keep_offline_backup(backup);
    return true;
}

bool mod_runtime_commit_for_direct_netplay(const std::filesystem::path& disc, std::string* error)
{
    if (psx_mod_netplay_profile())
        return mod_runtime_commit_netplay(disc, error);
    RuntimeMods& m = runtime_mods();
    // Without an initialized mod runtime there is nothing to commit or to prove, so the call
    // succeeds with an empty fingerprint.
    if (!m.initialized) {
        mod_runtime_set_session_plan_fp("");
        return true;
    }
    ModPackageManager backup = m.manager;
    const std::string saved_fp = mod_runtime_session_plan_fp();
    // The commit runs without a session fingerprint, because the portable one is asked for only
    // once the plan is committed.
    mod_runtime_set_session_plan_fp("");
    if (mod_runtime_commit(disc, error, false)) {
        const std::string portable = mod_runtime_plan_fingerprint_portable();
        // Only a result of 64 characters is accepted. Any other length falls through to the same
        // restoring steps as a failed commit.
        if (portable.size() == 64) {
            mod_runtime_set_session_plan_fp(portable);
            keep_offline_backup(backup);
            return true;
        }
        fail(error, "LAN mods did not produce a verified content fingerprint.");
    }
    m.manager = std::move(backup);
    mod_runtime_set_session_plan_fp(saved_fp);
    return false;
}

std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution& plan)
{
    std::map<std::string, bool> keys;
    for (const ModResolution::Plugin& p : plan.plugins) {
        const std::string key = p.package_id + "/" + p.feature_id;
        const bool own = p.netplay_local_view || p.netplay_input;
        const auto found = keys.find(key);
        // A feature stays eligible only while each of its plugins is marked for view or input; one
        // unmarked plugin turns the key false for good.
        keys[key] = found == keys.end() ? own : found->second && own;
    }
    for (const ModResolution::Write& w : plan.writes)
        keys[w.package_id + "/" + w.feature_id] = false;
    for (const ModResolution::Overlay& o : plan.overlays)
        keys[o.package_id + "/" + o.feature_id] = false;
    for (const ModResolution::DerivedDisc& d : plan.derived_discs)
        keys[d.package_id + "/*"] = false;
    std::vector<std::string> out;
    for (const auto& [key, own] : keys) {
        if (!own)
            continue;
        // The package id is taken up to the first "/", so this relies on ids that hold no slash
        // themselves. The map is ordered, so the result comes out sorted by key.
        const std::string package = key.substr(0, key.find('/'));
        if (!keys.count(package + "/*"))
            out.push_back(key);
    }
    return out;
}

bool mod_runtime_commit_netplay_view(const std::filesystem::path& disc, std::string* error)
{
    if (psx_mod_netplay_profile())
        return mod_runtime_commit_netplay(disc, error);
    // Cleared first, so that the early returns below leave a vanilla session. Without a title
    // profile this function reports success even when no own-view mod can run.
    mod_runtime_clear_for_netplay(nullptr);
    RuntimeMods& m = runtime_mods();
    if (!m.initialized)
        return true;
    // Comes before both resolve calls, which take the disc hash as input.
    hash_disc_if_new(m, disc);
    ModResolution plan = m.manager.resolve(m.game_id, m.exe_sha256, m.disc_sha256, false);
    const std::vector<std::string> own = mod_runtime_netplay_view_features(plan);
    if (!plan.ok || own.empty())
        return true;
    // The features to drop are switched off in a copy, so the player's own selections are never
    // edited.
    ModSelections filtered = m.manager.selections;
    for (const auto& entry : m.manager.catalogue) {
        const ModPackage* package = m.manager.selected_package(entry.first);
        if (!package)
            continue;
        for (const ModFeature& f : package->features) {
            if (f.legacy)
                continue;
            const std::string key = entry.first + "/" + f.id;
            if (std::find(own.begin(), own.end(), key) != own.end())
                continue;
            ModFeatureSelection& selection = filtered[entry.first].features[f.id];
            selection.enabled = false;
            selection.enabled_set = true;
        }
    }
    // resolve reads the manager's selections, so the filtered ones stand in for this one call and
    // the local ones return right after. A return between the two swaps would leave the filtered
    // set in place.
    std::swap(m.manager.selections, filtered);
    ModResolution view = m.manager.resolve(m.game_id, m.exe_sha256, m.disc_sha256, false);
    std::swap(m.manager.selections, filtered);
    std::string why;
    if (!install_plan(std::move(view), false, false, &why)) {
        std::fprintf(stderr, "corvane: netplay own-view mods unavailable (%s)\n", why.c_str());
        mod_runtime_clear_for_netplay(nullptr);
        return true;
    }
    // Set only once the plan is installed. The view and input queries below both depend on it and
    // answer false for a host or LAN plan, where it is not set here.
    m.own_view_plan = true;
    for (const std::string& key : own)
        std::printf("corvane: netplay keeps %s for this player's own view only\n", key.c_str());
    if (error)
        error->clear();
    return true;
}

bool mod_runtime_netplay_view_active(void)
{
    const RuntimeMods& m = runtime_mods();
    return m.plan.ok && m.own_view_plan && !m.plan.plugins.empty();
}

bool mod_runtime_netplay_input_active(void)
{
    const RuntimeMods& m = runtime_mods();
    if (!m.own_view_plan || !m.plan.ok)
        return false;
    for (const ModResolution::Plugin& p : m.plan.plugins)
        if (p.netplay_input)
            return true;
    return false;
}

void mod_runtime_end_netplay(void)
{
    if (psx_mod_netplay_is_active())
        mod_runtime_clear_for_netplay(nullptr);
    std::optional<ModPackageManager>& offline = offline_manager_before_netplay();
    // Own-view and vanilla sessions store no backup, so for them the selections stay as they are.
    if (!offline)
        return;
    mod_runtime_clear_for_netplay(nullptr);
    RuntimeMods& m = runtime_mods();
    m.manager = std::move(*offline);
    // Moving the manager out leaves the optional engaged. Without the reset, keep_offline_backup
    // would refuse the next match's backup and the next end would restore the moved-from manager.
    offline.reset();
    mod_runtime_set_session_plan_fp("");
    // The offline plan is only resolved here, for last_resolution; this function does not commit
    // it.
    m.last_resolution = m.manager.resolve(m.game_id, m.exe_sha256, m.disc_sha256, true);
}

} // namespace CorvaneV4
