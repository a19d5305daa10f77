// Mods folders for the catalogue, selection and state-file tests: package manifests
// described as JSON and written by tests/mods/packages/mods_folder.py (so the manifest text
// comes from an independent TOML writer that tomllib checks), and files parsed back by
// tomllib. Packages: a legacy one (no features) or one with features, options, constraints,
// requirements and resources added as JSON tables.
#pragma once

#include "mods/packages/mod_package_manager.h"

#include "tests/support/files.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using Json = nlohmann::json;

// A manifest of format 10 with one target; features as {id, default_enabled} pairs (none:
// a legacy package).
Json package_manifest(const std::string& id, const std::string& version,
                      const std::vector<std::pair<std::string, bool>>& features = {});
// Options of feature "" belong to a legacy package's one feature.
Json boolean_option(const std::string& feature, const std::string& id, bool fallback, const std::string& label = "");
Json integer_option(const std::string& feature, const std::string& id, int64_t fallback, int64_t min, int64_t max,
                    int64_t step = 1, const std::string& label = "");
Json choice_option(const std::string& feature, const std::string& id, const std::vector<std::string>& values,
                   const std::string& fallback);
Json requires_constraint(const std::string& feature, const std::string& required, const std::string& option = "",
                         const std::string& value = "");
Json requirement(const std::string& feature, const std::string& package, const std::string& version,
                 const std::string& required);

// Writes each (folder under root, manifest) as folder/manifest.toml.
void write_manifests(const std::filesystem::path& root, const std::vector<std::pair<std::string, Json>>& packages);

// tomllib's document of each file, or {"tomllib_error": text}.
std::vector<Json> tomllib_parse(const std::vector<std::filesystem::path>& files);

// A scratch mods root with a manager pointed at it.
struct ModsFolder {
    ScratchDir dir;
    CorvaneV4::ModPackageManager manager { dir.path() };
    std::filesystem::path operator/(const std::string& name) const { return dir / name; }
    // Writes the packages under "installed" and scans; every test expects a clean scan.
    void install(const std::vector<Json>& manifests);
};
