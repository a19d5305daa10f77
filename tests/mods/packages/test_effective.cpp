// Effective selections and the questions about one feature: cross-package requirements
// switched on (chains across three packages in either id order, a package's own
// requires_feature constraints followed) or reported (each reason once per call), version
// ranges, conditions, and the resource path in use (shared sources, user choices, defaults
// that must stay inside the package folder).
#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_selection_rules.h"

#include "tests/mods/packages/mods_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace CorvaneV4;
namespace fs = std::filesystem;

using Implicit = ModResolution::ImplicitFeature;

// Flattens each entry to "package/feature<-requiring package/requiring feature", for example
// b/turbo<-a/go. The list order is kept, so comparing the vector checks which features were
// switched on, by whom, and in what order.
std::vector<std::string> implicit_names(const std::vector<Implicit>& list)
{
    std::vector<std::string> out;
    for (const Implicit& i : list)
        out.push_back(i.package_id + "/" + i.feature_id + "<-" + i.required_by_package_id + "/" + i.required_by_feature_id);
    return out;
}

TEST(EffectiveSelections, UnmetRangeIsReportedOncePerCallAndChangesNothing)
{
    ModsFolder f;
    // Nothing is saved for a: f is on through its manifest default, which is enough for its
    // requirements to be examined.
    Json a = package_manifest("a", "1.0.0", { { "f", true } });
    // The same requirement stands here twice. Both entries fail for one reason, 1.1.0 being below
    // 1.2.0, and the pair must give one message.
    a["requirement"] = Json::array({ requirement("f", "b", ">=1.2.0", "turbo"), requirement("f", "b", ">=1.2.0", "turbo") });
    f.install({ a, package_manifest("b", "1.1.0", { { "turbo", false } }) });
    // The second pass must produce the same single message as the first. A manager that remembered
    // reported reasons between calls would fall silent here.
    for (int call = 0; call < 2; ++call) {
        std::vector<Implicit> implicit;
        std::vector<ModResolution::Diagnostic> diagnostics;
        std::vector<std::string> errors;
        const ModSelections result = f.manager.effective_selections(&implicit, &diagnostics, &errors);
        EXPECT_TRUE(implicit.empty());
        // The result starts from the saved selections, which are empty, and an unmet requirement
        // adds no entry for b.
        EXPECT_EQ(result.size(), 0u);
        const std::string message = "a/f requires b/turbo, but b 1.1.0 does not satisfy >=1.2.0";
        EXPECT_EQ(errors, std::vector<std::string> { message });
        ASSERT_EQ(diagnostics.size(), 1u);
        const ModResolution::Diagnostic& d = diagnostics[0];
        EXPECT_EQ(d.message, message);
        EXPECT_EQ(d.resource, "requirement:b/turbo");
        // The part before the bar is the requiring side (a, f), the part after it the required
        // side (b, turbo), so swapped sides would show.
        EXPECT_EQ(d.package_id + d.feature_id + "|" + d.other_package_id + d.other_feature_id, "af|bturbo");
    }
}

TEST(EffectiveSelections, EveryReason)
{
    ModsFolder f;
    Json a = package_manifest("a", "1.0.0", { { "f", true } });
    // Four requirements of one feature, stopped for four different reasons: unknown package,
    // selected version not installed, unknown feature, and a feature that cannot be switched on.
    // The errors are compared as a list, so they must also come in this order.
    a["requirement"] = Json::array({ requirement("f", "absent", "*", "x"), requirement("f", "pinned", "*", "x"),
        requirement("f", "b", "*", "nothing"), requirement("f", "b", "*", "needs-dev") });
    Json b = package_manifest("b", "2.0.0", { { "needs-dev", false } });
    // Added by hand because it carries a channel as well as an id and a name. needs-dev depends on
    // it through the constraint below, and following that constraint ends in the fourth message.
    b["feature"].push_back({ { "id", "dev" }, { "name", "Dev" }, { "channel", "developer" } });
    b["constraint"] = Json::array({ requires_constraint("needs-dev", "dev") });
    f.install({ a, b, package_manifest("pinned", "1.0.0", { { "x", false } }) });
    // The installed version is 1.0.0, so this pin leaves the package in the catalog with no
    // install that matches it. That separates the second message from the first, where the package
    // is not in the catalog at all.
    f.manager.selections["pinned"].version = "0.1.0";
    std::vector<std::string> errors;
    // The implicit list and the diagnostics may be null; the error texts are still collected.
    f.manager.effective_selections(nullptr, nullptr, &errors);
    EXPECT_EQ(errors, (std::vector<std::string> {
                          "a/f requires absent/x, but package absent is not in this build's mod catalog",
                          "a/f requires pinned/x, but the selected version of pinned is not installed",
                          "a/f requires b/nothing, but b 2.0.0 has no feature nothing",
                          "a/f requires b/needs-dev, but needs-dev: has an invalid feature requirement",
                      }));
}

TEST(EffectiveSelections, ChainsAcrossPackagesInEitherIdOrder)
{
    // a -> b -> c sorts forward (one pass); z -> m -> c2 backward (a pass per link).
    ModsFolder f;
    Json a = package_manifest("a", "1.0.0", { { "go", true } });
    a["requirement"] = Json::array({ requirement("go", "b", "^1.2.0", "turbo") });
    Json b = package_manifest("b", "1.9.0", { { "turbo", false }, { "core", false } });
    // Switching on b/turbo must also switch on b/core. That link stays inside one package, so
    // b/core is on in the result but missing from the implicit list.
    b["constraint"] = Json::array({ requires_constraint("turbo", "core") });
    b["requirement"] = Json::array({ requirement("turbo", "c", "1.0.0", "base") });
    Json z = package_manifest("z", "1.0.0", { { "go", false } });
    z["requirement"] = Json::array({ requirement("go", "m", "*", "mid") });
    Json m = package_manifest("m", "1.0.0", { { "mid", false } });
    m["requirement"] = Json::array({ requirement("mid", "c2", "*", "end") });
    f.install({ a, b, package_manifest("c", "1.0.0", { { "base", false } }), z, m,
        package_manifest("c2", "1.0.0", { { "end", false } }) });
    // go of z is off by default, so the second chain starts from a saved user choice, while the
    // chain from a starts from a manifest default.
    ASSERT_TRUE(f.manager.set_feature_enabled("z", "go", true, nullptr));

    std::vector<Implicit> implicit;
    std::vector<std::string> errors;
    const ModSelections result = f.manager.effective_selections(&implicit, nullptr, &errors);
    // The streamed part is evaluated only when the check fails, so errors.at(0) does not throw on
    // the empty list of a passing run.
    EXPECT_TRUE(errors.empty()) << errors.at(0);
    // In id order the first pass goes a (b/turbo), b (c/base), then m, whose mid is still off,
    // then z (m/mid). The next pass reaches m again and adds c2/end, which is why that entry comes
    // last.
    EXPECT_EQ(implicit_names(implicit),
        (std::vector<std::string> { "b/turbo<-a/go", "c/base<-b/turbo", "m/mid<-z/go", "c2/end<-m/mid" }));
    for (const auto& [p, feature] : std::vector<std::pair<const char*, const char*>> {
             { "b", "turbo" }, { "b", "core" }, { "c", "base" }, { "m", "mid" }, { "c2", "end" } }) {
        // at() throws for a missing package or feature, so a feature that was never switched on
        // fails the test instead of being created by the lookup.
        const ModFeatureSelection& s = result.at(p).features.at(feature);
        EXPECT_TRUE(s.enabled && s.enabled_set) << p << "/" << feature;
    }
    // A required package without a saved entry gets one: off, no pinned version.
    EXPECT_FALSE(result.at("b").enabled);
    // An empty version means that no version is pinned.
    EXPECT_EQ(result.at("b").version, "");
    // The saved selections are not touched.
    EXPECT_EQ(f.manager.selections.count("b"), 0u);

    // This query reports a feature that another package's requirement holds on. It has to work
    // from the effective selections, because the saved ones know nothing of b.
    EXPECT_TRUE(f.manager.feature_implicitly_enabled("b", "turbo"));
    EXPECT_TRUE(f.manager.feature_implicitly_enabled("c2", "end"));
    EXPECT_FALSE(f.manager.feature_implicitly_enabled("b", "core")); // on through its own package
    EXPECT_FALSE(f.manager.feature_implicitly_enabled("z", "go"));   // the user's
    // feature_enabled answers from the saved choice or the default and leaves requirements out:
    // b/turbo is off here although it is on in the effective result.
    EXPECT_FALSE(f.manager.feature_enabled("b", "turbo"));
    EXPECT_TRUE(f.manager.feature_enabled("z", "go"));
}

TEST(EffectiveSelections, ConditionsOfTheRequiringFeature)
{
    ModsFolder f;
    Json a = package_manifest("a", "1.0.0", { { "f", true } });
    a["option"] = Json::array({ choice_option("f", "mode", { "plain", "fancy" }, "plain") });
    Json r = requirement("f", "b", "*", "x");
    // The requirement counts while mode is fancy. The default is plain, so the first call below
    // must find nothing to switch on.
    r["when"] = { { "mode", "fancy" } };
    a["requirement"] = Json::array({ r });
    f.install({ a, package_manifest("b", "1.0.0", { { "x", false } }) });
    std::vector<Implicit> implicit;
    f.manager.effective_selections(&implicit);
    EXPECT_TRUE(implicit.empty());
    ASSERT_TRUE(f.manager.set_feature_option("a", "f", "mode", "fancy", nullptr));
    // The option change takes effect on the next call, with no other step between.
    f.manager.effective_selections(&implicit);
    EXPECT_EQ(implicit_names(implicit), std::vector<std::string> { "b/x<-a/f" });
    ModResolution plan;
    // The value is not among the declared choices and still comes back as it is: this overload
    // reads the plan's own selections and neither validates them nor falls back to the saved ones.
    plan.selections["a"].features["f"].values["mode"] = "plan-value";
    EXPECT_EQ(f.manager.feature_option_value(plan, "a", "f", "mode"), "plan-value");
    EXPECT_EQ(f.manager.feature_option_value("a", "f", "mode"), "fancy");
    // An unknown option, like an unknown package, gives an empty string and no error.
    EXPECT_EQ(f.manager.feature_option_value("a", "f", "none"), "");
    EXPECT_EQ(f.manager.feature_option_value("zz", "f", "mode"), "");
}

TEST(EffectiveSelections, VersionRanges)
{
    // A caret range wants the same major number and a version not below the bound, also for major
    // 0, so 0.9.0 meets ^0.2.0. Parts compare as numbers: 1.10.0 is above 1.9.0. Spaces are not
    // trimmed, and a version that is not numeric fails even against its own caret range.
    const struct {
        const char* version;
        const char* range;
        bool ok;
    } cases[] = {
        { "1.9.0", "^1.2.0", true }, { "2.0.0", "^1.2.0", false }, { "1.1.9", "^1.2.0", false },
        { "0.9.0", "^0.2.0", true }, { "0.1.0", "^0.2.0", false }, { "x", "^x", false },
        { "1.2.0", "1.2.0", true }, { "1.2.1", "1.2.0", false }, { "1.2.0", " 1.2.0", false },
        { "1.2.0", ">=1.2.0", true }, { "1.1.0", ">=1.2.0", false }, { "1.2.0", ">1.2.0", false },
        { "1.3.0", ">1.2.0", true }, { "1.2.0", "<=1.2.0", true }, { "1.2.1", "<=1.2.0", false },
        { "1.2.0", "<1.2.0", false }, { "1.10.0", ">1.9.0", true }, { "1.0.0", "", true }, { "1.0.0", "*", true },
        { "1.0.0", "**", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(version_satisfies(c.version, c.range), c.ok) << c.version << " " << c.range;
}

TEST(EffectiveSelections, ResourcePathsStayInsideThePackage)
{
    ScratchDir dir;
    const fs::path root = dir / "pkg";
    write_file(root / "data" / "in.bin", std::string("in"));
    // This file lies beside the package and does exist, so the climb, absolute and link-out cases
    // are refused for leaving the folder and not for a missing file.
    write_file(dir / "outside.bin", std::string("out"));
    fs::create_directories(root / "folder");
    // The link's own path is inside the package; the escape shows only once the link is resolved.
    fs::create_symlink(dir / "outside.bin", root / "link-out.bin");
    fs::create_symlink(root / "data" / "in.bin", root / "link-in.bin");
    ModPackage p;
    p.id = "p";
    p.version = "1.0.0";
    p.root = root;
    p.features.emplace_back();
    p.features[0].id = "f";
    const std::vector<std::pair<std::string, std::string>> defaults = {
        { "in", "data/in.bin" }, { "climb", "../outside.bin" }, { "link-out", "link-out.bin" },
        { "link-in", "link-in.bin" }, { "folder-for-file", "folder" }, { "absolute", (dir / "outside.bin").string() },
        { "missing", "data/none.bin" }, { "dir", "folder" }, { "dot-dot-in", "folder/../data/in.bin" },
    };
    for (const auto& [id, path] : defaults) {
        ModResource r;
        r.feature = "f";
        r.id = id;
        r.default_path = path;
        // folder-for-file and dir share one default path and differ in format alone, so the kind
        // of the file system entry must match the declared format.
        r.format = id == "dir" ? "folder" : "file";
        p.resources.push_back(r);
    }
    const ModSelection none;
    // An empty expected path means that the default was refused. Accepted paths come back joined
    // to the root as written: link-in is not replaced by its target and folder/../data/in.bin is
    // not shortened. The comparison of paths goes by their elements, so it would notice either.
    const struct {
        const char* id;
        fs::path expected;
    } cases[] = {
        { "in", root / "data/in.bin" }, { "climb", "" }, { "link-out", "" }, { "link-in", root / "link-in.bin" },
        { "folder-for-file", "" }, { "absolute", "" }, { "missing", "" }, { "dir", root / "folder" },
        { "dot-dot-in", root / "folder/../data/in.bin" }, { "undeclared", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(effective_resource_path(p, none, "f", c.id), c.expected) << c.id;
    // The user's choice wins, unchecked.
    ModSelection chosen;
    // climb is the resource whose default was refused above; the saved choice replaces it.
    chosen.features["f"].resources["climb"] = "/anywhere/x.bin";
    EXPECT_EQ(effective_resource_path(p, chosen, "f", "climb"), "/anywhere/x.bin");
    ModPackage rootless = p;
    // Without a root there is no folder to resolve the default in, so even the good default gives
    // nothing.
    rootless.root.clear();
    EXPECT_EQ(effective_resource_path(rootless, none, "f", "in"), "");
}

TEST(EffectiveSelections, SharedSourcesAndResourceQueries)
{
    ModsFolder f;
    // Gives a manifest two resources: src, fed by the shared source bios, and extra, which applies
    // while the option on is true. The prepare key is there because an input_only resource needs a
    // preparer, and shared_source needs input_only.
    const auto with_source = [](Json m, const std::string& feature) {
        m["prepare"] = "media.prep";
        Json conditional = { { "feature", feature }, { "id", "extra" }, { "label", "Extra" } };
        conditional["when"] = { { "on", "true" } };
        m["option"] = Json::array({ boolean_option(feature, "on", false) });
        m["resource"] = Json::array({ { { "feature", feature }, { "id", "src" }, { "label", "Source" },
                                          { "shared_source", "bios" }, { "input_only", true } },
            conditional });
        return m;
    };
    // The packages use different feature ids, so the name bios is what links their src resources.
    f.install({ with_source(package_manifest("one", "1.0.0", { { "f", false } }), "f"),
        with_source(package_manifest("two", "1.0.0", { { "g", false } }), "g") });
    write_file(f / "files" / "choice.bin", std::string("c"));
    write_file(f / "files" / "bound.bin", std::string("b"));
    EXPECT_EQ(f.manager.feature_resource_path("two", "g", "src"), "");
    // Unbound: another package's saved choice for the same source.
    f.manager.selections["one"].features["f"].resources["src"] = (f / "files" / "choice.bin").string();
    // two now has a saved entry that holds no choice, and the lookup must still go on to the
    // choice saved in one.
    f.manager.selections["two"] = {};
    EXPECT_EQ(f.manager.feature_resource_path("two", "g", "src"), f / "files" / "choice.bin");
    // A binding wins over every choice.
    ASSERT_TRUE(f.manager.set_feature_resource_path("two", "g", "src", f / "files" / "bound.bin", nullptr));
    // The binding was set through two, yet it answers for one as well and beats the choice.bin
    // that one has saved for itself.
    EXPECT_EQ(f.manager.feature_resource_path("one", "f", "src"), f / "files" / "bound.bin");
    EXPECT_EQ(f.manager.feature_resource_path("zz", "f", "src"), "");

    // on is false by default, so extra does not apply yet. src has no condition and is active,
    // while an undeclared id counts as inactive.
    EXPECT_FALSE(f.manager.feature_resource_active("one", "f", "extra"));
    EXPECT_TRUE(f.manager.feature_resource_active("one", "f", "src"));
    EXPECT_FALSE(f.manager.feature_resource_active("one", "f", "zz"));
    ASSERT_TRUE(f.manager.set_feature_option("one", "f", "on", "true", nullptr));
    EXPECT_TRUE(f.manager.feature_resource_active("one", "f", "extra"));
}

} // namespace
