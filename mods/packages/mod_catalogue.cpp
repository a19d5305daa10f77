// The catalogue side of ModPackageManager: the mods folder's layout, the scan of its
// "bundled" and "installed" folders, the one-time move of an older release's "packages"
// folder, the removal of developer-channel features, and the version a selection names.
#include "mods/packages/mod_package_manager.h"

#include "mods/packages/mod_values.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace CorvaneV4 {

namespace fs = std::filesystem;

namespace {

const char k_manifest_name[] = "manifest.toml";

bool scan_fail(std::string* error, const std::error_code& ec)
{
    if (error)
        *error = "cannot scan packages: " + ec.message();
    return false;
}

// Whether nothing at all is at p (a dangling link is something).
bool nothing_at(const fs::path& p)
{
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

// The directories in folder (links followed), by name. False with ec on a listing error; an
// entry that vanished or is a dangling link is not a directory.
bool list_folders(const fs::path& folder, std::vector<std::string>& names, std::error_code& ec)
{
    names.clear();
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code status_ec;
        const fs::file_status st = it->status(status_ec);
        if (status_ec && st.type() != fs::file_type::not_found) {
            ec = status_ec;
            return false;
        }
        if (st.type() == fs::file_type::directory)
            names.push_back(it->path().filename().string());
    }
    if (ec)
        return false;
    std::sort(names.begin(), names.end());
    return true;
}

template <typename Item>
void drop_owned(std::vector<Item>& items, const std::set<std::string>& features)
{
    items.erase(std::remove_if(items.begin(), items.end(),
                    [&](const Item& item) { return features.count(item.feature) != 0; }),
        items.end());
}

} // namespace

ModPackageManager::ModPackageManager(fs::path root) : mods_root(std::move(root)) { }

bool ModPackageManager::has_bundled_version(const ModCatalogue& catalogue, const std::string& id)
{
    const auto it = catalogue.find(id);
    if (it == catalogue.end())
        return false;
    return std::any_of(it->second.begin(), it->second.end(),
        [](const auto& v) { return v.second.origin == ModPackageOrigin::bundled; });
}

void ModPackageManager::set_root(const fs::path& root)
{
    mods_root = root;
    catalogue.clear();
    selections.clear();
    shared_sources.clear();
}

fs::path ModPackageManager::installed_root() const { return mods_root / "installed"; }

fs::path ModPackageManager::bundled_root() const { return mods_root / "bundled"; }

bool ModPackageManager::scan(std::string* error)
{
    catalogue.clear();
    scan_warnings.clear();
    migrate_legacy_root();
    if (!scan_root(bundled_root(), ModPackageOrigin::bundled, error))
        return false;
    return scan_root(installed_root(), ModPackageOrigin::installed, error);
}

bool ModPackageManager::scan_root(const fs::path& folder, ModPackageOrigin origin, std::string* error)
{
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (ec || !fs::exists(st))
        return true;
    std::vector<std::string> ids, versions;
    if (!list_folders(folder, ids, ec))
        return scan_fail(error, ec);
    for (const std::string& id : ids) {
        if (!list_folders(folder / id, versions, ec))
            return scan_fail(error, ec);
        for (const std::string& version : versions) {
            const fs::path manifest = folder / id / version / k_manifest_name;
            if (nothing_at(manifest))
                continue;
            ModPackage package;
            std::string message;
            if (!read_manifest(manifest, package, &message)) {
                // The reader's text already begins with the manifest path.
                scan_warnings.push_back(message);
                continue;
            }
            if (package.id != id || package.version != version) {
                scan_warnings.push_back(manifest.string() + ": package path does not match manifest id/version");
                continue;
            }
            if (!allow_developer_features && !strip_developer_features(package))
                continue;
            package.origin = origin;
            if (origin == ModPackageOrigin::installed && has_bundled_version(catalogue, id))
                package.bundled_copy = true;
            catalogue[id][version] = std::move(package);
        }
    }
    return true;
}

void ModPackageManager::migrate_legacy_root()
{
    const fs::path legacy = mods_root / "packages";
    std::error_code ec;
    const fs::file_status st = fs::status(legacy, ec);
    if (ec || !fs::exists(st))
        return;
    unsigned failures = 0;
    bool listed = true;
    std::vector<std::string> ids, versions;
    if (!list_folders(legacy, ids, ec))
        listed = false;
    for (const std::string& id : ids) {
        if (!list_folders(legacy / id, versions, ec)) {
            listed = false;
            continue;
        }
        for (const std::string& version : versions) {
            const fs::path from = legacy / id / version;
            const fs::path to = installed_root() / id / version;
            if (!nothing_at(bundled_root() / id / version) || !nothing_at(to)) {
                fs::remove_all(from, ec);
                continue;
            }
            fs::create_directories(installed_root() / id, ec);
            if (ec) {
                ++failures;
                continue;
            }
            fs::rename(from, to, ec);
            if (!ec)
                continue;
            // Another file system: copy, and delete the old copy only once the new one is whole.
            fs::copy(from, to, fs::copy_options::recursive, ec);
            if (!ec) {
                fs::remove_all(from, ec);
                continue;
            }
            fs::remove_all(to, ec);
            ++failures;
        }
    }
    if (failures == 0 && listed) {
        fs::remove_all(legacy, ec);
        return;
    }
    scan_warnings.push_back(legacy.string() + ": could not migrate " + std::to_string(failures)
        + " package version(s) to " + installed_root().string() + "; the old catalog was left in place");
}

bool ModPackageManager::strip_developer_features(ModPackage& package)
{
    std::set<std::string> developer;
    for (const ModFeature& f : package.features) {
        if (f.channel == ModChannel::developer)
            developer.insert(f.id);
    }
    if (!developer.empty()) {
        package.features.erase(std::remove_if(package.features.begin(), package.features.end(),
                                   [&](const ModFeature& f) { return developer.count(f.id) != 0; }),
            package.features.end());
        drop_owned(package.options, developer);
        drop_owned(package.constraints, developer);
        drop_owned(package.requirements, developer);
        drop_owned(package.patches, developer);
        drop_owned(package.overlays, developer);
        drop_owned(package.plugins, developer);
        drop_owned(package.resources, developer);
    }
    return !package.features.empty();
}

const ModPackage* ModPackageManager::find_selected(const ModCatalogue& catalogue, const std::string& id,
                                                   const ModSelection& selection)
{
    const auto it = catalogue.find(id);
    if (it == catalogue.end() || it->second.empty())
        return nullptr;
    const auto& versions = it->second;
    if (!selection.version.empty()) {
        const auto v = versions.find(selection.version);
        return v == versions.end() ? nullptr : &v->second;
    }
    // Byte order visits equal versions first-first, so only a strictly greater one replaces.
    auto best = versions.begin();
    for (auto v = std::next(best); v != versions.end(); ++v) {
        if (compare_semver(v->first, best->first) > 0)
            best = v;
    }
    return &best->second;
}

} // namespace CorvaneV4
