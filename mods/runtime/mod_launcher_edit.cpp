// The launcher provider's editing and committing side, and the table itself. An edit runs
// one manager operation, saves "state.toml" and re-resolves the plan the launcher shows; the
// committed plan changes only through the two commits.
#include <functional>

#include "host/diag/host_launch_timing.h"
#include "mods/runtime/mod_launcher_provider.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_netplay.h"
#include "runtime/media/disc/disc_content.h"

using namespace CorvaneV4;
using CorvaneV4::mod_live::RuntimeMods;
using CorvaneV4::mod_live::runtime_mods;

namespace {

// Entries are positional, so each callback must stay at the place of its field in the struct, and
// the nullptr and 0 entries hold the places of fields left unset. The table is not const because
// mod_runtime_set_hide_hidden_features writes to it. The callbacks ignore their context argument
// and reach their state through runtime_mods().
SkiffLauncherCModProvider provider = {
    nullptr, provider_package_count, provider_package_get, provider_option_get, provider_choice_get,
    provider_version_count, provider_version_get, provider_install, provider_remove, provider_enable,
    provider_select, provider_set_option, provider_commit, provider_error, provider_feature_count,
    provider_feature_get, provider_feature_option_get, provider_feature_choice_get, provider_feature_enable,
    provider_feature_set_option, provider_diagnostic_count, provider_diagnostic_get, nullptr, nullptr,
    provider_commit_netplay, provider_feature_resource_count, provider_feature_resource_get,
    provider_feature_resource_set_path, nullptr, nullptr, 0, 0, nullptr, nullptr,
};

// Every editing callback below goes through here. On failure the reason is kept in last_error for
// provider_error, and last_resolution stays as it was.
int32_t edit(const std::function<bool(ModPackageManager&, std::string*)>& operation)
{
    RuntimeMods& m = runtime_mods();
    std::string error;
    // The short circuit keeps a refused operation from being saved. Both steps write to the same
    // error string, so whichever one failed supplies the message.
    if (!operation(m.manager, &error) || !m.manager.save_state(&error)) {
        m.last_error = error;
        return 0;
    }
    // Without a hashed disc there is nothing to resolve against, so an empty resolution replaces
    // the old one and its diagnostics disappear from the listing.
    m.last_resolution =
        m.hashed_disc_path.empty() ? ModResolution() : m.manager.resolve(m.game_id, m.exe_sha256, m.disc_sha256, true);
    // The edit counts as a success even when the new resolution carries diagnostics; those reach
    // the launcher through the diagnostic callbacks, not through last_error.
    m.last_error.clear();
    return 1;
}

// A legacy feature keeps its switch and option values on the package, so callers use this to pick
// the package-wide call. An unknown feature gives false and takes the per-feature call, which then
// judges the ids.
bool legacy_feature(const ModPackageManager& manager, const char* package_id, const char* feature_id)
{
    const ModFeature* f = manager.selected_feature(package_id, feature_id);
    return f && f->legacy;
}

// Shared ending of both commits. The stage belongs to the caller and must still be open here,
// since its ok mark is set only on success.
int32_t committed(HostLaunchTimingScope& stage, bool ok, const std::string& error)
{
    RuntimeMods& m = runtime_mods();
    if (!ok) {
        m.last_error = error;
        return 0;
    }
    m.last_error.clear();
    stage.ok = 1;
    return 1;
}

} // namespace

const SkiffLauncherCModProvider* mod_runtime_launcher_provider(void) { return &provider; }

namespace CorvaneV4 {

// Changes the one shared table, so a launcher already holding the pointer sees the new value.
// provider_feature_get still returns hidden features and marks them as hidden.
void mod_runtime_set_hide_hidden_features(bool on) { provider.conceal_hidden = on ? 1 : 0; }

} // namespace CorvaneV4

extern "C" {

int32_t provider_install(void*, const char* archive_path)
{
    if (!archive_path)
        return 0;
    // The lambda captures by reference, which holds because edit runs it before returning.
    return edit([&](ModPackageManager& manager, std::string* error) {
        // install_archive fills in id and version, the scan refreshes the catalogue, and only then
        // can that version be selected. The chain stops at the first failure.
        std::string id, version;
        return manager.install_archive(archive_path, &id, &version, error) && manager.scan(error) &&
               manager.select_version(id, version, error);
    });
}

int32_t provider_remove(void*, const char* package_id, const char* version)
{
    if (!package_id || !version)
        return 0;
    return edit([&](ModPackageManager& manager, std::string* error) {
        return manager.remove_version(package_id, version, error);
    });
}

int32_t provider_enable(void*, const char* package_id, int32_t on)
{
    if (!package_id)
        return 0;
    return edit([&](ModPackageManager& manager, std::string* error) {
        return manager.set_enabled(package_id, on != 0, error);
    });
}

int32_t provider_select(void*, const char* package_id, const char* version)
{
    if (!package_id || !version)
        return 0;
    return edit([&](ModPackageManager& manager, std::string* error) {
        return manager.select_version(package_id, version, error);
    });
}

int32_t provider_set_option(void*, const char* package_id, const char* option_id, const char* value)
{
    if (!package_id || !option_id || !value)
        return 0;
    return edit([&](ModPackageManager& manager, std::string* error) {
        return manager.set_option(package_id, option_id, value, error);
    });
}

int32_t provider_feature_enable(void*, const char* package_id, const char* feature_id, int32_t on)
{
    if (!package_id || !feature_id)
        return 0;
    // Switching a legacy feature switches its whole package.
    return edit([&](ModPackageManager& manager, std::string* error) {
        if (legacy_feature(manager, package_id, feature_id))
            return manager.set_enabled(package_id, on != 0, error);
        return manager.set_feature_enabled(package_id, feature_id, on != 0, error);
    });
}

int32_t provider_feature_set_option(void*, const char* package_id, const char* feature_id, const char* option_id,
                                    const char* value)
{
    if (!package_id || !feature_id || !option_id || !value)
        return 0;
    return edit([&](ModPackageManager& manager, std::string* error) {
        if (legacy_feature(manager, package_id, feature_id))
            return manager.set_option(package_id, option_id, value, error);
        return manager.set_feature_option(package_id, feature_id, option_id, value, error);
    });
}

int32_t provider_feature_resource_set_path(void*, const char* package_id, const char* feature_id,
                                           const char* resource_id, const char* path)
{
    if (!package_id || !feature_id || !resource_id || !path)
        return 0;
    // The path is not checked for existence here; provider_feature_resource_get tests it each time
    // the resource is listed.
    return edit([&](ModPackageManager& manager, std::string* error) {
        return manager.set_feature_resource_path(package_id, feature_id, resource_id,
                                                 std::filesystem::path(std::string(path)), error);
    });
}

int32_t provider_commit(void*, const char* disc_path)
{
    HostLaunchTimingScope stage(HOST_LAUNCH_PROVIDER_COMMIT, nullptr, nullptr);
    std::string error;
    // A null path is passed on as an empty one, whereas the netplay commit refuses null.
    const bool ok = mod_runtime_commit(disc_path ? disc_path : "", &error, true);
    return committed(stage, ok, error);
}

int32_t provider_commit_netplay(void*, const char* disc_path)
{
    // This refusal comes before the timing stage opens and leaves last_error unchanged.
    if (!disc_path)
        return 0;
    HostLaunchTimingScope stage(HOST_LAUNCH_PROVIDER_NETPLAY_COMMIT, nullptr, nullptr);
    const std::filesystem::path disc = disc_path;
    std::string error;
    // The disc must match the required content before any plan is touched. On a mismatch all three
    // branches below are skipped and the committed plan stays as it was.
    bool ok = required_disc_content_matches(disc, required_disc_sha256(), &error, required_disc_fps());
    // With a netplay profile the profile's commit runs. Without one, the plan is cleared if
    // content negotiation is off, and ok stays true, so a matching disc still returns 1. With
    // negotiation on, the plan is committed for netplay and may fail.
    if (ok && psx_mod_netplay_profile())
        ok = mod_runtime_commit_netplay(disc, &error);
    else if (ok && !mod_runtime_netplay_content_negotiation())
        mod_runtime_clear_for_netplay(nullptr);
    else if (ok)
        ok = mod_runtime_commit_for_netplay(disc, &error);
    return committed(stage, ok, error);
}

} // extern "C"
