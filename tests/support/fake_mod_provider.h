// A fake mod provider for the launcher's tests: packages, features with their options,
// choices, diagnostics and resources held as the records the getters hand out, a table whose
// entries are those this program's provider fills (and the rest, for tests that offer them),
// scripted mutator results with their error text (also refusals of chosen calls), and a log of
// the mutator calls.
#pragma once

#include "launcher/core/skiff_launcher_c.h"

#include <string>
#include <vector>

struct FakeModFeature {
    SkiffLauncherCModFeature record;
    std::vector<SkiffLauncherCModOption> options;
    std::vector<SkiffLauncherCModChoice> choices; // of every choice option together
    std::vector<std::string> choice_option;       // the option id of each entry of choices
    std::vector<SkiffLauncherCModDiagnostic> diagnostics;
    std::vector<SkiffLauncherCModResource> resources;
};

struct FakeModPackage {
    SkiffLauncherCModPackage record;
    std::vector<SkiffLauncherCModVersion> versions; // ascending byte order of the texts
    std::vector<SkiffLauncherCModOption> options;
    std::vector<SkiffLauncherCModChoice> choices;
    std::vector<std::string> choice_option;
};

class FakeModProvider {
  public:
    // The table starts as this program's: entries 22, 23, 28, 29, 31 and 32 null and both
    // flags 0. offer_all() fills those too.
    FakeModProvider();
    FakeModProvider(const FakeModProvider&) = delete;
    FakeModProvider& operator=(const FakeModProvider&) = delete;

    void offer_all();

    // A package (its current version) and a feature of it; packages stay in byte order of
    // their ids and features in package order, as the provider contract has them.
    FakeModPackage& add_package(const std::string& id, const std::string& name, const std::string& version = "1.0.0");
    FakeModFeature& add_feature(const std::string& package_id, const std::string& id, bool hidden = false,
                                bool enabled = false);

    SkiffLauncherCModProvider table{};
    std::vector<FakeModPackage> packages;
    std::vector<FakeModFeature> features;
    std::vector<SkiffLauncherCModDiagnostic> failed;
    int fail_feature_index = -1; // feature_get answers 0 for this index
    int mutator_result = 1;      // what install, remove, enable, ... and commit return
    std::vector<std::string> refuse; // calls (as logged) that answer 0 whatever mutator_result is
    int prepare_result = 1;
    uint64_t token = 1;          // plan_token; every successful selection change adds 1
    std::string error_text;      // what error returns
    std::vector<std::string> calls; // "feature_enable(pkg,feat,1)" and so on, in order
    long long feature_get_calls = 0;

    FakeModPackage* package(const char* id);
    FakeModFeature* feature(const char* package_id, const char* feature_id);
    int mutated(const std::string& call); // logs the call, returns mutator_result
};
