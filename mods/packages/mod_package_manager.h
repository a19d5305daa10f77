// The mod package manager: the one object that knows which package versions exist under
// the mods folder (the catalogue, filled by scan) and what the user chose (the selections
// and shared source bindings, kept in "state.toml"). The live mod state owns one; the
// launcher edits it through its operations. A plain value: copied and moved field by field.
// No operation throws: each fallible one returns bool and gives its error text through an
// optional trailing pointer. No locks: one thread at a time.
//
// Mods folder: "installed"/id/version/ (user-installed), "bundled"/id/version/ (shipped,
// never written), "state.toml" (choices), ".staging"/ (archives being installed),
// "packages"/id/version/ (an older release's catalogue, moved into "installed" by scan).
#pragma once

#include "mods/packages/mod_package.h"
#include "mods/packages/mod_resolution.h"
#include "mods/packages/mod_selection.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace CorvaneV4 {

// package id -> version text -> the package version.
using ModCatalogue = std::map<std::string, std::map<std::string, ModPackage>>;

class ModPackageManager {
public:
    std::filesystem::path mods_root;
    bool allow_developer_features = false; // keep developer-channel features; nothing sets it
    std::vector<std::string> scan_warnings; // of the last scan, in the order found
    ModCatalogue catalogue;
    ModSelections selections; // also for packages not in the catalogue (dormant)
    std::map<std::string, std::filesystem::path> shared_sources; // source id -> path

    explicit ModPackageManager(std::filesystem::path root = {});

    // Reads manifest (a manifest.toml) into out, checking every rule of the format. False on
    // the first failure, with "<manifest path>: <message>" in *error when error is not null
    // (the TOML library's own text for syntax errors, missing keys and wrong types); out is
    // then partly filled and to be discarded.
    static bool read_manifest(const std::filesystem::path& manifest, ModPackage& out, std::string* error);

    // --- The catalogue and the mods folder ---

    // A new root: catalogue, selections and shared sources emptied; warnings kept.
    void set_root(const std::filesystem::path& root);
    std::filesystem::path installed_root() const;
    std::filesystem::path bundled_root() const;
    // Rebuilds the catalogue: the legacy migration, then "bundled", then "installed" (an
    // installed version shadows a bundled one of the same id and version). Unreadable
    // manifests become scan_warnings; false only when a folder cannot be listed, with
    // "cannot scan packages: " and the system's text.
    bool scan(std::string* error = nullptr);
    // Reads one origin folder into the catalogue; an absent folder is an empty one.
    bool scan_root(const std::filesystem::path& folder, ModPackageOrigin origin, std::string* error = nullptr);
    // Moves "packages"/id/version into "installed" and removes "packages"; failures become
    // one warning with their count.
    void migrate_legacy_root();
    // The version the selection designates: the pinned one (null when it is not there), else
    // the highest by compare_semver, the first in byte order among equal ones.
    static const ModPackage* find_selected(const ModCatalogue& catalogue, const std::string& id,
                                           const ModSelection& selection);
    // Removes developer-channel features and every item they own; false when none is left.
    static bool strip_developer_features(ModPackage& package);
    // Whether the catalogue holds a bundled version of the package.
    static bool has_bundled_version(const ModCatalogue& catalogue, const std::string& id);

    // --- Package archives ---

    // Checks a ".corvmod" archive whole, extracts it into mods root/".staging"/"install-"
    // and the archive's CRC-32, reads its manifest and moves the folder to
    // installed/id/version, which must not exist yet (an installed version is never
    // replaced). On success the version is in the catalogue and id and version (when not
    // null) are the manifest's. On failure nothing installed changes and, once extraction
    // began, the staging folder is gone again; a staging folder left by an interrupted
    // install blocks the same archive until it is removed. Neither call saves "state.toml".
    bool install_archive(const std::filesystem::path& archive, std::string* id, std::string* version,
                         std::string* error = nullptr);
    // Deletes an installed version unless it is bundled, it is the selected version of a
    // package with a feature on, or an active package depends on it. Selections stay as
    // they are.
    bool remove_version(const std::string& package_id, const std::string& version, std::string* error = nullptr);

    // --- Selections and their editing (in memory only; the caller saves) ---

    const ModPackage* selected_package(const std::string& package_id) const;
    const ModFeature* selected_feature(const std::string& package_id, const std::string& feature_id) const;
    // Ids of selections, in order, whose package has no installed version.
    std::vector<std::string> dormant_selections() const;
    bool set_enabled(const std::string& package_id, bool enabled, std::string* error = nullptr);
    bool select_version(const std::string& package_id, const std::string& version, std::string* error = nullptr);
    bool set_option(const std::string& package_id, const std::string& option_id, const std::string& value,
                    std::string* error = nullptr);
    // Switching on also switches on what the feature requires; switching off, what required
    // it. Refused (nothing stored) when a constraint of the package would not hold.
    bool set_feature_enabled(const std::string& package_id, const std::string& feature_id, bool enabled,
                             std::string* error = nullptr);
    bool set_feature_option(const std::string& package_id, const std::string& feature_id,
                            const std::string& option_id, const std::string& value, std::string* error = nullptr);
    // The path must be of the resource's kind (folder or file) and valid UTF-8; a resource
    // bound to a shared source stores it in shared_sources instead.
    bool set_feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                   const std::string& resource_id, const std::filesystem::path& path,
                                   std::string* error = nullptr);

    // --- Effective selections and the questions about one feature ---

    // The selections plus every feature that cross-package requirements switch on; unmet
    // requirements are appended as diagnostics and error texts (any list may be null).
    ModSelections effective_selections(std::vector<ModResolution::ImplicitFeature>* implicit = nullptr,
                                       std::vector<ModResolution::Diagnostic>* diagnostics = nullptr,
                                       std::vector<std::string>* errors = nullptr) const;
    // On only because another enabled feature requires it.
    bool feature_implicitly_enabled(const std::string& package_id, const std::string& feature_id) const;
    bool feature_enabled(const std::string& package_id, const std::string& feature_id) const;
    std::string feature_option_value(const std::string& package_id, const std::string& feature_id,
                                     const std::string& option_id) const;
    std::string feature_option_value(const ModResolution& plan, const std::string& package_id,
                                     const std::string& feature_id, const std::string& option_id) const;
    bool feature_resource_active(const std::string& package_id, const std::string& feature_id,
                                 const std::string& resource_id) const;
    // The file or folder in use: a shared source, the user's choice, or a default that stays
    // inside the package folder; empty when none.
    std::filesystem::path feature_resource_path(const std::string& package_id, const std::string& feature_id,
                                                const std::string& resource_id) const;

    // --- The mod plan ---

    // Resolves the selections into the plan for one game executable and one source disc:
    // the active packages in dependency order, their writes, overlays, derived disc, plugins
    // and resources, the conflicts between owners settled, and the fingerprint. Never throws
    // and changes nothing here; every problem is a text in errors, and a plan with any error
    // is emptied but for its errors, diagnostics and implicit features. disc_sha256 is empty
    // for the portable fingerprint (no target naming a disc then matches);
    // skip_prepared_resources leaves out the resources of packages with a media preparer.
    ModResolution resolve(const std::string& game_id, const std::string& exe_sha256, const std::string& disc_sha256,
                          bool skip_prepared_resources) const;

    // --- Media preparation (before a plan is resolved) ---

    // Runs the registered media preparer of every enabled feature of every package that
    // names one and targets game_id ("*": any game): its first operation, or its second with
    // use_second. Each produced file becomes the feature's resource path, but only when the
    // whole run succeeds; on any failure selections stay as they were and *error says why.
    // imports_root is passed through to the preparers. Nothing is saved.
    bool prepare_resources(const std::string& game_id, const std::filesystem::path& disc,
                           const std::filesystem::path& imports_root, std::string* error = nullptr,
                           bool use_second = false);

    // --- "state.toml" ---

    // Publishes the selections and shared sources: "state.toml.tmp" written and synced, then
    // renamed over "state.toml", so the file is always either the old or the new whole text.
    bool save_state(std::string* error = nullptr) const;
    // Replaces selections and shared sources with the file's; no file is no choices. On
    // failure "<path>: <message>", and what was read before the fault stays.
    bool load_state(std::string* error = nullptr);
    // save_state only when the file's text would change; with no file, only when there is
    // a selection or a source (so a mods folder that cannot be written costs nothing when
    // there is nothing new to keep).
    bool save_state_if_changed(std::string* error = nullptr) const;
    // The text as a TOML basic string, quotes included.
    static std::string quote_toml(const std::string& text);
};

} // namespace CorvaneV4
