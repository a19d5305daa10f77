// The title netplay plan: the profile's simulation plugin, optionally its renderer plugin,
// and the settings of its options feature, which each peer rebuilds from the host's offer
// and proves by the settings fingerprint. All settings work happens on a copy of the
// manager; the live selections and the state file are never touched.
#include <cstdio>
#include <map>

#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_netplay.h"
#include "mods/runtime/mod_netplay_caps.h"
#include "mods/runtime/mod_registry.h"
#include "runtime/core/util/psx_sha256.h"

namespace CorvaneV4 {

using namespace mod_live;

namespace {

// Turns a fixed netplay profile into the running plan. The commit path clears the earlier plan,
// has prepare_profile_settings work out the option values and hash them, compares that hash with
// the host's, and only then moves the finished plan into the shared runtime state. The fingerprint
// query runs the same preparation with a throwaway plan, so both paths hash identical text. An
// offer counts as present when its version and its mod count are both nonzero; without one, the
// local option values are used.
bool offer_present(const PsxLobbyMatchCaps* caps) { return caps && caps->v != 0 && caps->mod_count != 0; }

bool failed(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

std::string sha256_hex(const std::string& text)
{
    uint8_t digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    static const char k_hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += k_hex[b >> 4];
        out += k_hex[b & 15];
    }
    return out;
}

} // namespace

// Fills the plan's selection and the fingerprint for the profile's one options feature. True with
// an empty fingerprint means the profile has no options package; commit relies on that emptiness
// when it picks the plan's fingerprint.
bool prepare_profile_settings(const ZUDIvaNetplayProfile& profile, const PsxLobbyMatchCaps* caps,
                              ModResolution& plan, std::string& fingerprint, std::string* error)
{
    const RuntimeMods& m = runtime_mods();
    if (!m.initialized)
        return failed(error, "Title netplay settings catalog is not initialized");
    fingerprint.clear();
    if (!profile.options_package)
        return true;
    const std::string package_id = profile.options_package;
    const std::string feature_id = profile.options_feature;
    const ModPackage* package = m.manager.selected_package(package_id);
    if (!package || !m.manager.selected_feature(package_id, feature_id))
        return failed(error, "Title netplay settings feature is not installed");
    ModPackageManager copy = m.manager;
    if (!copy.set_feature_enabled(package_id, feature_id, true, error))
        return false;
    const bool offer = offer_present(caps);
    std::string feats;
    if (offer) {
        // Reading entry 0 ahead of the count check is fine because offer_present has already ruled
        // out a count of zero.
        const PsxLobbyModPkg& mod = caps->mods[0];
        if (caps->mod_count != 1 || caps_text(mod.id) != package_id || caps_text(mod.ver) != package->version)
            return failed(error, "Title netplay profile accepts only its declared settings package");
        feats = caps_text(mod.feats);
        // The text must name this one feature, alone or followed by "=" and its options. For a
        // feature "opts", both "opts" and "opts=x" pass, while "opts=x,more" matches up to the "="
        // and is then refused for its comma.
        if (feats.substr(0, feats.find('=')) != feature_id || feats.find(',') != std::string::npos)
            return failed(error, "Title netplay profile accepts only its declared settings feature");
    }
    for (const ModOption& o : package->options) {
        if (o.feature != feature_id)
            continue;
        // With an offer, each option starts from the package's declared default and not from the
        // local choice. An option the offer leaves out therefore has the same value on peers that
        // hold the same package version.
        const std::string value = offer ? o.default_value : m.manager.feature_option_value(package_id, feature_id, o.id);
        if (!copy.set_feature_option(package_id, feature_id, o.id, value, error))
            return false;
    }
    // Must follow the loop above: run earlier, the offered values would be overwritten by the
    // defaults.
    if (offer && !feat_csv_apply_options(copy, package_id, feature_id, feats.c_str(), error))
        return false;
    ModSelection selection;
    selection.version = package->version;
    ModFeatureSelection& feature = selection.features[feature_id];
    feature.enabled = feature.enabled_set = true;
    // The values are read back from the copy, so the selection and the hash hold what the manager
    // kept, not what was asked for.
    for (const ModOption& o : package->options)
        if (o.feature == feature_id)
            feature.values[o.id] = copy.feature_option_value(package_id, feature_id, o.id);
    // The exact bytes matter, since peers compare only the hash. Package "pkg", version "1.0",
    // feature "opts" and options b=2, a=1 give the header line, then pkg, 1.0, opts, a=1 and b=2,
    // each ended by a newline. Changing the layout changes every fingerprint.
    std::string text = "psx-trusted-settings-v1\n" + package_id + "\n" + package->version + "\n" + feature_id + "\n";
    for (const auto& [option, value] : feature.values) // std::map: ascending byte order
        text += option + "=" + value + "\n";
    // The move comes after the text is built because feature refers into selection. The plan is
    // written only here, so a failure above leaves it as the caller passed it.
    plan.selections[package_id] = std::move(selection);
    fingerprint = sha256_hex(text);
    return true;
}

bool mod_runtime_netplay_settings_fingerprint(const PsxLobbyMatchCaps* caps, std::string& fingerprint,
                                              std::string* error)
{
    fingerprint.clear();
    const ZUDIvaNetplayProfile* profile = psx_mod_netplay_profile();
    // Requiring an options package here keeps the early return of prepare_profile_settings from
    // being reported as success with an empty fingerprint.
    if (profile && profile->options_package && caps && caps->v != 0 && caps->mod_count == 1) {
        ModResolution scratch;
        return prepare_profile_settings(*profile, caps, scratch, fingerprint, error);
    }
    return failed(error, "Title netplay settings offer is missing");
}

bool mod_runtime_commit_netplay(const std::filesystem::path& disc, std::string* error)
{
    return mod_runtime_commit_netplay_with(psx_lobby_match_caps(), disc, error);
}

// Without an active profile this clears and returns true with no title plan. Each refusal below
// returns before m.plan is assigned, so a half-built plan is never committed.
bool mod_runtime_commit_netplay_with(const PsxLobbyMatchCaps* caps, const std::filesystem::path& disc,
                                     std::string* error)
{
    mod_runtime_clear_for_netplay(error);
    const ZUDIvaNetplayProfile* profile = psx_mod_netplay_profile();
    if (!profile)
        return true;
    RuntimeMods& m = runtime_mods();
    if (!m.initialized || !mod_plugin_registered(profile->id))
        return fail(error, "Title netplay simulation plugin is not registered");
    ModResolution plan;
    std::string settings_fp;
    std::string why;
    if (!prepare_profile_settings(*profile, caps, plan, settings_fp, &why))
        return fail(error, why);
    const bool offer = offer_present(caps);
    // Compared only when there is an offer, as a peer that works from its own values has no host
    // hash to match.
    if (profile->options_package && offer && settings_fp != caps_text(caps->mod_plan_fp))
        return fail(error, "Title netplay settings fingerprint does not match the host offer");
    bool pinned = false;
    // Read from the plan just built, so the choice of renderer follows the agreed settings and not
    // the live selections.
    if (profile->pinned_option)
        pinned = m.manager.feature_option_value(plan, profile->options_package, profile->options_feature,
                                                profile->pinned_option) == profile->pinned_value;
    // The renderer joins for a nonzero aspect or a matching pinned value, and only if the profile
    // names one. With aspect 0 and no match, an unregistered renderer is no error.
    const bool renderer = (psx_mod_netplay_aspect() != 0 || pinned) && profile->renderer_plugin;
    if (renderer && !mod_plugin_registered(profile->renderer_plugin))
        return fail(error, "Title netplay renderer plugin is not registered");
    // The preparation returns early for a profile without options and never looks at the offer, so
    // the refusal has to happen here.
    if (!profile->options_package && offer)
        return fail(error, "Title netplay profile does not accept package mod plans");
    if (!psx_mod_netplay_set_options_identity(settings_fp.c_str()))
        return fail(error, "Title netplay settings identity is invalid");
    plan.ok = true;
    // The profile's version stands as the fingerprint unless there are settings; then an identity
    // derived from their hash replaces it.
    plan.fingerprint = profile->version;
    if (!settings_fp.empty()) {
        char identity[65];
        if (!psx_mod_netplay_content_identity(settings_fp.c_str(), identity))
            return false;
        plan.fingerprint = identity;
    }
    ModResolution::Plugin simulation;
    simulation.id = profile->id;
    if (profile->options_package) {
        simulation.package_id = profile->options_package;
        simulation.feature_id = profile->options_feature;
    }
    // The simulation plugin goes in first and the renderer, if needed, second. The renderer's
    // entry carries no package or feature id.
    plan.plugins.push_back(simulation);
    if (renderer) {
        ModResolution::Plugin drawn;
        drawn.id = profile->renderer_plugin;
        plan.plugins.push_back(drawn);
    }
    // The disc's hash follows its path, so a later commit of this disc does not take the hash
    // of the one before.
    hash_disc_if_new(m, disc);
    m.plan = std::move(plan);
    mod_runtime_set_session_plan_fp("");
    psx_mod_netplay_set_active(1);
    std::printf("corvane: title netplay profile %s (%s)\n", profile->version, profile->id);
    // The clearing call at the start was given the same pointer, so text it may have left is
    // removed on success.
    if (error)
        error->clear();
    return true;
}

} // namespace CorvaneV4
