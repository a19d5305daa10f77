// Resolution of selections into a plan, over mods folders of real manifests: which packages
// are active, every check of the active ones with its exact text, the dependency order, and
// the failed plan that keeps only its reports.
#include "mods/packages/mod_package_manager.h"
#include "mods/runtime/mod_registry.h"

#include "tests/mods/packages/mods_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace CorvaneV4;

// Has the length of a SHA-256 digest in hex. The same text serves as the target's hash and as the
// disc passed to resolve, so a match is plain equality.
const std::string k_disc(64, 'd');

// Replaces whatever targets the manifest had with this single one, so a row's target alone decides
// whether the package fits the game.
Json with_target(Json m, const Json& target)
{
    m["target"] = Json::array({ target });
    return m;
}

// Adds to the dependencies already there, so calls can be nested: depends(depends(on("a"), "c"),
// "b") lists c first and b second.
Json depends(Json m, const std::string& id, const std::string& version = "*")
{
    m["dependency"].push_back({ { "id", id }, { "version", version } });
    return m;
}

// A package whose single feature f is on by default, hence active without any stored selection.
Json on(const std::string& id, const std::string& version = "1.0.0")
{
    return package_manifest(id, version, { { "f", true } });
}

// Sets both fields, since enabled counts as the user's choice only together with enabled_set;
// otherwise the manifest's default applies.
void turn(ModSelections& s, const std::string& id, const std::string& feature, bool enabled)
{
    s[id].features[feature].enabled = enabled;
    s[id].features[feature].enabled_set = true;
}

// Keeps the plan's own order, so comparing this list checks the dependency order as well as which
// packages are active.
std::vector<std::string> ids(const ModResolution& plan)
{
    std::vector<std::string> out;
    for (const ModPackage* p : plan.packages)
        out.push_back(p->id + "@" + p->version);
    return out;
}

// Flattens each diagnostic to message|resource|package/feature|other package/other feature, so one
// string comparison covers all of its fields. The last row of the table shows a full example.
std::vector<std::string> diagnostics(const ModResolution& plan)
{
    std::vector<std::string> out;
    for (const auto& d : plan.diagnostics)
        out.push_back(d.message + "|" + d.resource + "|" + d.package_id + "/" + d.feature_id + "|"
                      + d.other_package_id + "/" + d.other_feature_id);
    return out;
}

// Written as "enabled feature<-feature that required it": "b/turbo<-a/f" means that a/f switched
// on b/turbo.
std::vector<std::string> implicit(const ModResolution& plan)
{
    std::vector<std::string> out;
    for (const auto& i : plan.implicit_features)
        out.push_back(i.package_id + "/" + i.feature_id + "<-" + i.required_by_package_id + "/" + i.required_by_feature_id);
    return out;
}

// One folder of packages, the edits made to its selections and the plan expected from it. Errors
// are compared as a whole list, so their text, number and order all count.
struct Case {
    const char* name;
    std::vector<Json> packages;
    std::function<void(ModSelections&)> select;
    std::string disc;
    std::vector<std::string> errors;
    std::vector<std::string> active; // the plan's packages when it succeeds
    // Empty by default, and still compared: a row that leaves this out asserts that its errors
    // produce no diagnostics.
    std::vector<std::string> diagnostics = {};
    std::vector<std::string> implicit = {};
};

// Leaves the selections empty, so the manifests' defaults alone decide what is on.
const auto k_nothing = [](ModSelections&) {};

TEST(Resolution, EdgeCases)
{
    Json constrained = package_manifest("a", "1.0.0", { { "x", false }, { "y", false } });
    // x needs y, and both start off. Turning on x alone breaks the constraint, while turning on y
    // alone does not, because a constraint is checked only while the feature that states it is on.
    constrained["constraint"] = Json::array({ requires_constraint("x", "y") });
    Json valued = package_manifest("a", "1.0.0", { { "f", true }, { "g", false } });
    // Both options take 0 to 10, one under a feature that is on and one under a feature that is
    // off. The value 11 for n is therefore an error, while "junk" for m is ignored.
    valued["option"] = Json::array({ integer_option("f", "n", 1, 0, 10), integer_option("g", "m", 1, 0, 10) });
    Json builtin = on("a");
    builtin["resolver"] = "builtin:absent";
    Json needs_turbo = on("a");
    // The first requirement can be met and turns b/turbo on. The second cannot, as c is 1.0.0 and
    // 2.0.0 or later is asked for. The failed plan then has something to keep from each: an
    // implicit feature and a diagnostic.
    needs_turbo["requirement"] = Json::array({ requirement("f", "b", "*", "turbo"), requirement("f", "c", ">=2.0.0", "x") });
    // Declaring no features makes this a legacy package: it is switched as a whole and its checks
    // name the feature "legacy".
    Json legacy = package_manifest("l", "1.0.0");
    Json legacy_valued = legacy;
    // An empty feature name ties the option to the package itself, so its value is read from the
    // package selection.
    legacy_valued["option"] = Json::array({ integer_option("", "n", 1, 0, 10) });

    // In the dependency order row a needs c and b, and b needs d. The result d, b, c, a follows
    // from going down from a into b, then d, and afterwards c. Picking the smallest id that is
    // ready would put c first. a lists c before b, so the order of the manifest's list does not
    // decide either. The cycle rows depend on the same walk: from a through b it comes back to a,
    // which is the name reported.
    const std::vector<Case> cases = {
        { "every feature off, even targeting another game",
            { with_target(package_manifest("a", "1.0.0", { { "f", false } }), { { "game_id", "OTHER" } }) }, k_nothing,
            "", {}, {} },
        { "star target with empty hashes matches", { with_target(on("a"), { { "game_id", "*" } }) }, k_nothing, "", {},
            { "a@1.0.0" } },
        { "exe hash must match", { with_target(on("a"), { { "game_id", "*" }, { "exe_sha256", std::string(64, 'e') } }) },
            k_nothing, "", { "package does not target this game/image: a" }, {} },
        { "disc hash never matches the empty disc text",
            { with_target(on("a"), { { "game_id", "SLUS-00001" }, { "disc_sha256", k_disc } }) }, k_nothing, "",
            { "package does not target this game/image: a" }, {} },
        { "disc hash matches its disc", { with_target(on("a"), { { "game_id", "SLUS-00001" }, { "disc_sha256", k_disc } }) },
            k_nothing, k_disc, {}, { "a@1.0.0" } },
        { "legacy package follows its switch", { legacy }, [](ModSelections& s) { s["l"].enabled = true; }, "", {},
            { "l@1.0.0" } },
        { "dependency installed but off", { depends(on("a"), "b"), package_manifest("b", "1.0.0", { { "f", false } }) },
            k_nothing, "", { "a requires enabled package b" }, {} },
        { "dependency not installed", { depends(on("a"), "b") }, k_nothing, "", { "a requires enabled package b" }, {} },
        { "dependency of the wrong version", { depends(on("a"), "b", ">=2.0.0"), on("b", "1.5.0") }, k_nothing, "",
            { "a requires b >=2.0.0" }, {} },
        { "dependency order: after what it needs, ties by id",
            { depends(depends(on("a"), "c"), "b"), depends(on("b"), "d", "^1.0.0"), on("c"), on("d") }, k_nothing, "",
            {}, { "d@1.0.0", "b@1.0.0", "c@1.0.0", "a@1.0.0" } },
        { "conflict listed by one side", { [] { Json a = on("a"); a["conflicts"] = { "b" }; return a; }(), on("b") },
            k_nothing, "", { "a conflicts with b" }, {} },
        { "conflict listed by both sides",
            { [] { Json a = on("a"); a["conflicts"] = { "b" }; return a; }(),
                [] { Json b = on("b"); b["conflicts"] = { "a" }; return b; }() },
            k_nothing, "", { "a conflicts with b", "b conflicts with a" }, {} },
        { "conflict with an inactive package", { [] { Json a = on("a"); a["conflicts"] = { "b" }; return a; }() },
            k_nothing, "", {}, { "a@1.0.0" } },
        { "constraint of a feature that is on", { constrained }, [](ModSelections& s) { turn(s, "a", "x", true); }, "",
            { "a/x: requires Feature y to be enabled" }, {} },
        { "constraint of a feature that is off", { constrained }, [](ModSelections& s) { turn(s, "a", "y", true); }, "",
            {}, { "a@1.0.0" } },
        { "stored value of a feature that is on", { valued },
            [](ModSelections& s) { s["a"].features["f"].values["n"] = "11"; }, "", { "a/f: invalid value for n" }, {} },
        { "stored value of a feature that is off", { valued },
            [](ModSelections& s) { s["a"].features["g"].values["m"] = "junk"; }, "", {}, { "a@1.0.0" } },
        { "stored value of the legacy feature is the package selection's", { legacy_valued },
            [](ModSelections& s) {
                // A legacy package is switched by this flag alone; without it l would be inactive
                // and its value never checked.
                s["l"].enabled = true;
                // One past the maximum of 10, so it is refused once it is read.
                s["l"].values["n"] = "11";
            },
            "", { "l/legacy: invalid value for n" }, {} },
        { "a legacy value under a feature entry is not read", { legacy_valued },
            [](ModSelections& s) {
                s["l"].enabled = true;
                // The same bad value as in the row before, but stored where a legacy package's
                // values are not looked up, so the plan succeeds.
                s["l"].features["legacy"].values["n"] = "11";
            },
            "", {}, { "l@1.0.0" } },
        { "package selection values of a feature-style package are not read", { valued },
            [](ModSelections& s) { s["a"].values["n"] = "11"; }, "", {}, { "a@1.0.0" } },
        { "missing built-in resolver", { builtin }, k_nothing, "", { "a: built-in resolver is unavailable: absent" }, {} },
        { "cycle names the first package re-entered", { depends(on("a"), "b"), depends(on("b"), "a") }, k_nothing, "",
            { "dependency cycle includes a" }, {} },
        { "dormant selection", { on("a") }, [](ModSelections& s) { s["ghost"].enabled = true; }, "", {}, { "a@1.0.0" } },
        { "pinned version not installed, package off", { package_manifest("a", "1.0.0", { { "f", false } }) },
            [](ModSelections& s) { s["a"].version = "9.9.9"; }, "", { "selected package/version is not installed: a" },
            {} },
        { "every check runs after early errors",
            { with_target(on("a"), { { "game_id", "OTHER" } }), depends(on("b"), "a"), depends(on("c"), "d"),
                depends(on("d"), "c") },
            k_nothing, "",
            { "package does not target this game/image: a", "b requires enabled package a",
                "dependency cycle includes c" },
            {} },
        { "failed plan keeps its diagnostics and implicit features",
            { needs_turbo, package_manifest("b", "1.0.0", { { "turbo", false } }),
                package_manifest("c", "1.0.0", { { "x", false } }) },
            k_nothing, "", { "a/f requires c/x, but c 1.0.0 does not satisfy >=2.0.0" }, {},
            { "a/f requires c/x, but c 1.0.0 does not satisfy >=2.0.0|requirement:c/x|a/f|c/x" },
            { "b/turbo<-a/f" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModsFolder f;
        f.install(c.packages);
        c.select(f.manager.selections);
        // Resolving must not edit the selections. Features switched on by a requirement appear in
        // the plan's implicit list and are not written back.
        const ModSelections before = f.manager.selections;
        // The second argument is the image hash. Its x's can never equal the e's of the "exe hash
        // must match" row, while targets without that hash are unaffected.
        const ModResolution plan = f.manager.resolve("SLUS-00001", std::string(64, 'x'), c.disc, false);
        EXPECT_EQ(f.manager.selections, before);
        EXPECT_EQ(plan.errors, c.errors);
        EXPECT_EQ(diagnostics(plan), c.diagnostics);
        EXPECT_EQ(implicit(plan), c.implicit);
        EXPECT_EQ(plan.ok, plan.errors.empty());
        // On failure this list is empty as well: even packages that passed their checks are not
        // reported as active.
        EXPECT_EQ(ids(plan), c.active);
        if (!plan.ok) {
            // A failed plan must hold nothing a caller could apply by mistake. Errors, diagnostics
            // and implicit features are what remains.
            EXPECT_TRUE(plan.fingerprint.empty());
            EXPECT_TRUE(plan.selections.empty());
            EXPECT_TRUE(plan.writes.empty() && plan.overlays.empty() && plan.derived_discs.empty()
                        && plan.plugins.empty() && plan.resources.empty());
        } else {
            // Holds even when no package is active: the "every feature off" row is a success with
            // an empty package list and still gets a fingerprint.
            EXPECT_EQ(plan.fingerprint.size(), 64u);
            EXPECT_EQ(plan.selections.size(), f.manager.effective_selections().size());
        }
    }
}

} // namespace
