// Mods folders for the tests (see mods_fixture.h).
#include "tests/mods/packages/mods_fixture.h"

#include "tests/support/process_run.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Describes packages as JSON, has a Python script turn them into manifest files, and scans the
// result with the package manager. The builder functions only compose values, so a test can change
// or extend the JSON before write_manifests or ModsFolder::install puts it on disk. Data crosses
// to the script in a spec file and comes back from tomllib_parse as JSON on standard output.
const char k_script[] = CORVANE_SOURCE_DIR "/tests/mods/packages/mods_folder.py";

} // namespace

Json package_manifest(const std::string& id, const std::string& version,
                      const std::vector<std::pair<std::string, bool>>& features)
{
    Json m = { { "format_version", 10 }, { "id", id }, { "version", version }, { "name", "Package " + id },
        { "target", Json::array({ { { "game_id", "SLUS-00001" } } }) } };
    // The first push_back creates the "feature" array. With no features the key is therefore
    // absent, not an empty array.
    for (const auto& [feature, on] : features) {
        m["feature"].push_back({ { "id", feature }, { "name", "Feature " + feature }, { "default_enabled", on } });
    }
    return m;
}

Json boolean_option(const std::string& feature, const std::string& id, bool fallback, const std::string& label)
{
    Json o = { { "id", id }, { "label", label.empty() ? id : label }, { "type", "boolean" }, { "default", fallback } };
    // An empty feature leaves the key out altogether instead of writing an empty string.
    if (!feature.empty())
        o["feature"] = feature;
    return o;
}

// The numbers go in unchecked, so a test can also describe a default outside min and max.
Json integer_option(const std::string& feature, const std::string& id, int64_t fallback, int64_t min, int64_t max,
                    int64_t step, const std::string& label)
{
    Json o = { { "id", id }, { "label", label.empty() ? id : label }, { "type", "integer" }, { "default", fallback },
        { "min", min }, { "max", max }, { "step", step } };
    if (!feature.empty())
        o["feature"] = feature;
    return o;
}

Json choice_option(const std::string& feature, const std::string& id, const std::vector<std::string>& values,
                   const std::string& fallback)
{
    // Starting from an explicit array makes an empty values list come out as [] and not null.
    Json choices = Json::array();
    for (const auto& v : values)
        choices.push_back({ { "value", v }, { "label", "Label " + v } });
    return { { "feature", feature }, { "id", id }, { "label", id }, { "type", "choice" }, { "default", fallback },
        { "choice", choices } };
}

Json requires_constraint(const std::string& feature, const std::string& required, const std::string& option,
                         const std::string& value)
{
    Json c = { { "feature", feature }, { "kind", "requires_feature" }, { "requires_feature", required } };
    // Without an option, both keys are left out and value is ignored.
    if (!option.empty()) {
        c["requires_option"] = option;
        c["requires_value"] = value;
    }
    return c;
}

Json requirement(const std::string& feature, const std::string& package, const std::string& version,
                 const std::string& required)
{
    return { { "feature", feature }, { "package", package }, { "version", version }, { "requires_feature", required } };
}

void write_manifests(const fs::path& root, const std::vector<std::pair<std::string, Json>>& packages)
{
    Json spec = Json::array();
    for (const auto& [folder, manifest] : packages)
        spec.push_back({ { "path", (root / folder).string() }, { "manifest", manifest } });
    // The spec sits in a scratch folder of its own, so it never appears under root. tmp must live
    // until the script has finished reading it.
    ScratchDir tmp;
    write_file(tmp / "spec.json", spec.dump());
    const ProcessRun r = run_process({ "python3", k_script, "manifests", (tmp / "spec.json").string() });
    // A failed ASSERT returns from this function only; the caller carries on.
    ASSERT_EQ(r.status, 0) << r.err;
}

std::vector<Json> tomllib_parse(const std::vector<fs::path>& files)
{
    std::vector<std::string> argv = { "python3", k_script, "parse" };
    // Callers match results to files by position, so the paths are passed in the order given.
    for (const auto& f : files)
        argv.push_back(f.string());
    const ProcessRun r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    // With exceptions turned off, bad output gives a discarded value, which is not an array. The
    // fallback then holds one error entry per file, so indexing by file still works.
    const Json doc = Json::parse(r.out, nullptr, false);
    if (!doc.is_array())
        return std::vector<Json>(files.size(), Json { { "tomllib_error", "no output" } });
    return doc.get<std::vector<Json>>();
}

void ModsFolder::install(const std::vector<Json>& manifests)
{
    std::vector<std::pair<std::string, Json>> packages;
    // The id and version choose the folder: "demo" at "1.0.0" goes to installed/demo/1.0.0. Two
    // manifests with the same pair would share one path.
    for (const Json& m : manifests)
        packages.emplace_back("installed/" + m["id"].get<std::string>() + "/" + m["version"].get<std::string>(), m);
    write_manifests(dir.path(), packages);
    std::string error;
    ASSERT_TRUE(manager.scan(&error)) << error;
    // Warnings do not make scan() fail, so each one is reported as a test failure here.
    for (const auto& w : manager.scan_warnings)
        ADD_FAILURE() << "scan warning: " << w;
}
