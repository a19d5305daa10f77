// Installing package archives and removing installed versions. An archive is judged whole
// in memory before anything is written; it is extracted into a staging folder named by its
// CRC-32, then every file and folder is flushed to the disk (all written first: the flushes
// then share journal commits), and the folder is published by a move that never replaces an
// existing version, so a crash leaves a version absent or complete.
#include "mods/packages/mod_package_manager.h"

#include "mods/packages/mod_archive.h"
#include "mods/packages/mod_errors.h"
#include "mods/packages/mod_files.h"
#include "mods/packages/mod_selection_rules.h"
#include "platform/plat_dir.h"
#include "platform/plat_file.h"
#include "runtime/core/util/psx_crc32.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace CorvaneV4 {

namespace fs = std::filesystem;

namespace {

std::string system_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// Whether nothing at all is at p (a dangling link is something).
bool nothing_at(const fs::path& p)
{
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

// Deletes the staging folder with everything in it unless the install published it.
struct StagingFolder {
    fs::path path;
    bool published = false;
    ~StagingFolder()
    {
        std::error_code ec;
        if (!published)
            fs::remove_all(path, ec);
    }
};

// Flushes every file and folder of the extracted tree, so content and names are on the disk
// before the tree is published. False with the system's error number.
bool sync_tree(const fs::path& root, int& err)
{
    std::vector<fs::path> files, folders { root };
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_type type = it->symlink_status(ec).type();
        (type == fs::file_type::directory ? folders : files).push_back(it->path());
    }
    if (ec) {
        err = ec.value();
        return false;
    }
    for (const fs::path& file : files) {
        if (!plat_file_start_writeback(file.c_str())) {
            err = errno;
            return false;
        }
    }
    for (const fs::path& file : files) {
        if (!plat_file_sync(file.c_str())) {
            err = errno;
            return false;
        }
    }
    for (const fs::path& folder : folders) {
        if (!plat_file_sync(folder.c_str())) {
            err = errno;
            return false;
        }
    }
    return true;
}

bool extract_entries(const std::vector<uint8_t>& archive, const std::vector<ZipEntry>& entries,
                     const fs::path& staging, std::string* error)
{
    std::vector<uint8_t> buffer;
    std::error_code ec;
    for (const ZipEntry& entry : entries) {
        const fs::path target = mod_package_file(staging, entry.name).lexically_normal();
        if (entry.directory) {
            fs::create_directories(target, ec);
            if (ec)
                return mod_fail(error, "cannot create archive directory: " + ec.message());
            continue;
        }
        const uint8_t* bytes = nullptr;
        if (!zip_entry_bytes(archive.data(), archive.size(), entry, buffer, &bytes, error))
            return false;
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            return mod_fail(error, "cannot create archive parent directory: " + ec.message());
        if (!plat_file_write_whole(target.c_str(), bytes, entry.uncompressed_size))
            return mod_fail(error, "cannot extract archive entry: " + entry.name);
    }
    return true;
}

// The package read from the staging folder now lives at destination.
void move_package_paths(ModPackage& package, const fs::path& staging, const fs::path& destination)
{
    const auto moved = [&](fs::path& p) {
        const fs::path relative = p.lexically_relative(staging);
        if (!relative.empty() && *relative.begin() != "..")
            p = destination / relative;
    };
    for (ModOverlay& overlay : package.overlays)
        moved(overlay.file);
    for (ModDerivedDisc& disc : package.derived_discs)
        moved(disc.patch);
    package.root = destination;
}

// The staging folder is deleted when the install fails: an error that names a file in it
// names the user's archive and the file's place in it instead.
void name_the_archive(std::string* error, const fs::path& staging, const fs::path& archive)
{
    if (!error)
        return;
    const std::string inside = staging.string() + "/", instead = archive.string() + ": ";
    for (size_t at = error->find(inside); at != std::string::npos; at = error->find(inside, at + instead.size()))
        error->replace(at, inside.size(), instead);
}

} // namespace

bool ModPackageManager::install_archive(const fs::path& archive_path, std::string* id, std::string* version,
                                        std::string* error)
{
    std::vector<uint8_t> archive;
    if (!read_file(archive_path, archive, error))
        return false;
    std::vector<ZipEntry> entries;
    if (!read_zip_directory(archive.data(), archive.size(), entries, error))
        return false;

    std::error_code ec;
    const fs::path staging_root = mods_root / ".staging";
    fs::create_directories(staging_root, ec);
    if (ec)
        return mod_fail(error, "cannot create install staging root: " + ec.message());
    // The same archive always stages into the same folder, so one left behind by an
    // interrupted install is found again and never taken over.
    const fs::path staging_path =
        staging_root / ("install-" + std::to_string(crc32_compute(archive.data(), archive.size())));
    const std::string blocked = "install staging path already exists; remove " + staging_path.string();
    if (!nothing_at(staging_path))
        return mod_fail(error, blocked);
    if (!fs::create_directory(staging_path, ec))
        return mod_fail(error, ec ? "cannot create staging directory: " + ec.message() : blocked);
    StagingFolder staging { staging_path };

    if (!extract_entries(archive, entries, staging.path, error))
        return false;
    ModPackage package;
    if (!read_manifest(staging.path / "manifest.toml", package, error)) {
        name_the_archive(error, staging.path, archive_path);
        return false;
    }
    if (!allow_developer_features && !strip_developer_features(package))
        return mod_fail(error,
            "this package contains only developer-channel features, which are not available in this build");
    // The version names one folder; a NUL would cut the name the folder is published under.
    if (package.version.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return mod_fail(error, "invalid semantic version");
    const fs::path package_folder = installed_root() / package.id, destination = package_folder / package.version;
    if (!nothing_at(destination))
        return mod_fail(error, "package version is already installed");
    fs::create_directories(package_folder, ec);
    if (ec)
        return mod_fail(error, "cannot create package directory: " + ec.message());
    int err = 0;
    if (!sync_tree(staging.path, err))
        return mod_fail(error, "cannot publish installed package: " + system_text(err));
    const int moved = plat_rename_noreplace(staging.path.c_str(), destination.c_str());
    if (moved == 0)
        return mod_fail(error, "package version is already installed");
    if (moved < 0)
        return mod_fail(error, "cannot publish installed package: " + system_text(errno));
    staging.published = true;
    // Best effort: the move is made; these make it and the package folder durable.
    plat_file_sync(package_folder.c_str());
    plat_file_sync(installed_root().c_str());
    plat_file_sync(staging_root.c_str());

    move_package_paths(package, staging.path, destination);
    package.origin = ModPackageOrigin::installed;
    package.bundled_copy = has_bundled_version(catalogue, package.id);
    if (id)
        *id = package.id;
    if (version)
        *version = package.version;
    const std::string package_id = package.id, package_version = package.version;
    catalogue[package_id][package_version] = std::move(package);
    return true;
}

bool ModPackageManager::remove_version(const std::string& package_id, const std::string& version,
                                       std::string* error)
{
    std::vector<ModResolution::ImplicitFeature> implicit;
    const ModSelections effective = effective_selections(&implicit);
    const auto any_feature_on = [](const ModPackage& package, const ModSelection& selection) {
        return std::any_of(package.features.begin(), package.features.end(),
            [&](const ModFeature& f) { return feature_effectively_enabled(package, selection, f.id); });
    };

    const ModSelection& own = entry_or_default(effective, package_id);
    const ModPackage* selected = find_selected(catalogue, package_id, own);
    if (selected && selected->version == version && any_feature_on(*selected, own)) {
        for (const ModResolution::ImplicitFeature& f : implicit)
            if (f.package_id == package_id)
                return mod_fail(error,
                    "cannot remove a version required by " + f.required_by_package_id + "/" + f.required_by_feature_id);
        return mod_fail(error, "cannot remove an active package version");
    }
    for (const auto& [other_id, versions] : catalogue) {
        if (other_id == package_id)
            continue;
        const ModSelection& selection = entry_or_default(effective, other_id);
        const ModPackage* other = find_selected(catalogue, other_id, selection);
        if (!other || !any_feature_on(*other, selection))
            continue;
        for (const ModRequirement& dependency : other->dependencies)
            if (dependency.id == package_id && version_satisfies(version, dependency.version))
                return mod_fail(error, "cannot remove a version required by " + other_id);
    }

    const auto package = catalogue.find(package_id);
    if (package == catalogue.end() || package->second.count(version) == 0)
        return mod_fail(error, "package version is not installed");
    const auto entry = package->second.find(version);
    if (entry->second.origin == ModPackageOrigin::bundled)
        return mod_fail(error, "cannot remove a bundled package; it ships with the game");
    std::error_code ec;
    fs::remove_all(entry->second.root, ec);
    if (ec)
        return mod_fail(error, "cannot remove package version: " + ec.message());
    plat_file_sync(entry->second.root.parent_path().c_str());
    package->second.erase(entry);
    if (package->second.empty())
        catalogue.erase(package);
    return true;
}

} // namespace CorvaneV4
