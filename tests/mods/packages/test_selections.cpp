// Selection edits: one table of edit sequences on one mods folder (a legacy package in two
// versions, feature-style packages with requirement constraints, cycles, cascades, an
// ordered pair of options and resources of every kind), each row giving the last edit's
// message or the selection it leaves; a failed edit stores nothing.
#include "mods/packages/mod_package_manager.h"

#include "tests/mods/packages/mods_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace CorvaneV4;
namespace fs = std::filesystem;

// The folder shared by all rows. Most expected values follow from the defaults, ranges and
// constraints set here, so a change to one of them can affect several rows.
std::vector<Json> packages()
{
    Json classic1 = package_manifest("classic", "1.0.0");
    // speed starts at 0 and goes from 0 to 10 in steps of 5, so 0, 5 and 10 are accepted; 3 is off
    // the grid and 15 is past the maximum.
    classic1["option"] = Json::array({ integer_option("", "speed", 0, 0, 10, 5), boolean_option("", "fast", false) });
    Json classic2 = classic1;
    // Same id, second version: the rows can pin 1.0.0 while a newer one is installed.
    classic2["version"] = "2.0.0";

    Json feat = package_manifest("feat", "1.0.0",
        { { "a", false }, { "b", false }, { "c", false }, { "loop1", false }, { "loop2", false }, { "x", false },
            { "needs-dev", false }, { "chain-dev", false }, { "d", true } });
    feat["prepare"] = "media.prep";
    // Rows below expect this developer feature to be gone from the catalogue, so a constraint that
    // points at it is invalid once needs-dev is switched on.
    feat["feature"].push_back({ { "id", "dev" }, { "name", "Dev" }, { "channel", "developer" } });
    feat["feature"][1]["name"] = "Bee";
    // With their defaults lo is 1 and hi is 5, which is in order. Setting lo to 6 while hi keeps
    // its default is enough to break the ordered constraint.
    feat["option"] = Json::array({ integer_option("b", "level", 0, 0, 5, 1, "Level"),
        integer_option("x", "lo", 1, 0, 10, 1, "Low"), integer_option("x", "hi", 5, 0, 10, 1, "High"),
        choice_option("a", "mode", { "one", "two" }, "one") });
    // c needs a, and a needs b with level at exactly 2, which gives a chain of three. loop1 and
    // loop2 need each other, so following requirements has to stop at features already handled.
    // chain-dev reaches the missing dev feature through needs-dev, which is why the message names
    // needs-dev and not the feature that was switched.
    feat["constraint"] = Json::array({ requires_constraint("c", "a"), requires_constraint("a", "b", "level", "2"),
        requires_constraint("loop1", "loop2"), requires_constraint("loop2", "loop1"),
        { { "feature", "x" }, { "kind", "ordered_integer" }, { "options", { "lo", "hi" } },
            { "direction", "nondecreasing" } },
        requires_constraint("needs-dev", "dev"), requires_constraint("chain-dev", "needs-dev") });
    // One resource for each kind of path check: a disc must be a file, a folder must be a
    // directory, and a shared source is stored with the manager and not with the feature.
    feat["resource"] = Json::array({
        { { "feature", "d" }, { "id", "disc" }, { "label", "Disc" }, { "format", "psx-disc" }, { "size", 2352 },
            { "sha256", std::string(64, 'a') } },
        { { "feature", "d" }, { "id", "dir" }, { "label", "Folder" }, { "format", "folder" } },
        { { "feature", "d" }, { "id", "src" }, { "label", "Source" }, { "shared_source", "bios" }, { "input_only", true } },
    });
    // "one" has a single feature and "two" has several, to show that declaring any feature at all
    // rules out switching the whole package.
    return { classic1, classic2, feat, package_manifest("one", "1.0.0", { { "only", false } }),
        package_manifest("two", "1.0.0", { { "p", false }, { "q", true } }) };
}

using Edit = std::function<bool(ModPackageManager&, std::string*)>;

// These helpers capture their arguments by value, since the edit runs long after the call that
// built it. The manager and the error pointer come in only when it runs, so the same edit can be
// applied to several copies.
Edit enable(std::string p, std::string f, bool on = true)
{
    return [=](ModPackageManager& m, std::string* e) { return m.set_feature_enabled(p, f, on, e); };
}
Edit feature_option(std::string p, std::string f, std::string o, std::string v)
{
    return [=](ModPackageManager& m, std::string* e) { return m.set_feature_option(p, f, o, v, e); };
}
// Names no feature, so it reaches the options of legacy packages; on a feature-style package it is
// refused.
Edit option(std::string p, std::string o, std::string v)
{
    return [=](ModPackageManager& m, std::string* e) { return m.set_option(p, o, v, e); };
}
// Switches the package as a whole, which works for legacy packages only.
Edit package_on(std::string p, bool on = true)
{
    return [=](ModPackageManager& m, std::string* e) { return m.set_enabled(p, on, e); };
}
// Pins a version. One that is not installed is refused, so a row that needs a missing pin writes
// the field directly.
Edit version(std::string p, std::string v)
{
    return [=](ModPackageManager& m, std::string* e) { return m.select_version(p, v, e); };
}
Edit resource(std::string p, std::string f, std::string r, std::string path)
{
    return [=](ModPackageManager& m, std::string* e) { return m.set_feature_resource_path(p, f, r, path, e); };
}

// Describes one edit and its outcome. The check, when given, also runs after a refused edit, and
// this is how rows show that a failure stored nothing.
struct Row {
    const char* name;
    std::vector<Edit> before; // each must succeed
    Edit edit;
    std::string message; // empty: the edit succeeds
    std::function<void(const ModPackageManager&)> check = nullptr;
};

// Asks for the effective state, which takes in the manifest's default, and works whether or not
// the feature has a stored entry.
bool on(const ModPackageManager& m, const char* f)
{
    return m.feature_enabled("feat", f);
}

// Reads the stored entry alone. at() throws if there is none, so using this also demands that the
// edit created one. The reference points into the manager and must not outlive it.
const ModFeatureSelection& entry(const ModPackageManager& m, const char* f)
{
    return m.selections.at("feat").features.at(f);
}

// Takes the folder that holds the sample files, whose paths go into the resource rows. The checks
// copy those strings, since they run after this function has returned.
std::vector<Row> rows(const fs::path& files)
{
    const std::string file = (files / "disc.bin").string(), folder = files.string();
    return {
        // Legacy packages.
        { "legacy switch", {}, package_on("classic"), "",
            [](const ModPackageManager& m) { EXPECT_TRUE(m.selections.at("classic").enabled); } },
        { "unknown package", {}, package_on("nope"), "package is not installed" },
        { "pinned version missing", { version("classic", "1.0.0") }, version("classic", "3.0.0"),
            "package/version is not installed" },
        { "version of another package", {}, version("classic", "1.0.0-other"), "package/version is not installed" },
        { "feature-style package switched whole", {}, package_on("two"),
            "feature-style packages must be enabled per feature" },
        { "one declared feature is still feature-style", {}, package_on("one"),
            "feature-style packages must be enabled per feature" },
        { "legacy options on the grid", { option("classic", "speed", "0"), option("classic", "speed", "5") },
            option("classic", "speed", "10"), "",
            [](const ModPackageManager& m) { EXPECT_EQ(m.selections.at("classic").values.at("speed"), "10"); } },
        { "legacy option off the grid", {}, option("classic", "speed", "3"), "invalid option value" },
        { "legacy option with a leading zero", {}, option("classic", "speed", "05"), "invalid option value" },
        { "legacy option with a plus", {}, option("classic", "speed", "+5"), "invalid option value" },
        { "legacy option past max", {}, option("classic", "speed", "15"), "invalid option value" },
        { "boolean capitalised", {}, option("classic", "fast", "True"), "invalid option value" },
        { "boolean as 1", {}, option("classic", "fast", "1"), "invalid option value" },
        { "unknown legacy option", {}, option("classic", "slow", "1"), "unknown package option" },
        { "option of a feature-style package", {}, option("feat", "level", "1"),
            "feature-style package options must name a feature" },
        { "option of a missing package", {}, option("nope", "level", "1"), "package/version is not installed" },
        { "version kept with values", { option("classic", "speed", "5") }, version("classic", "1.0.0"), "",
            [](const ModPackageManager& m) {
                EXPECT_EQ(m.selections.at("classic").version, "1.0.0");
                // Pinning the older version must not discard the value set before it.
                EXPECT_EQ(m.selections.at("classic").values.at("speed"), "5");
            } },

        // Feature switches and their requirements.
        { "legacy feature by name", {}, enable("classic", "legacy"), "unknown package feature" },
        { "undeclared feature", {}, enable("feat", "zz"), "unknown package feature" },
        { "feature of a missing pinned version", { version("feat", "1.0.0") },
            [](ModPackageManager& m, std::string* e) {
                // Written straight into the selections because select_version would refuse a
                // version that is not installed; a saved state can still name one.
                m.selections["feat"].version = "9.0.0";
                return m.set_feature_enabled("feat", "a", true, e);
            },
            "unknown package feature" },
        { "a requirement sets another feature's option, over the user's off",
            { enable("feat", "b", false), feature_option("feat", "b", "level", "4") }, enable("feat", "a"), "",
            [](const ModPackageManager& m) {
                // The user had switched b off and set level to 4. Turning on a needs b on with
                // level 2, and the newer request wins on both.
                EXPECT_TRUE(on(m, "a") && on(m, "b"));
                EXPECT_TRUE(entry(m, "b").enabled_set);
                // The required value replaces the user's 4; the old value is not kept in the
                // entry.
                EXPECT_EQ(entry(m, "b").values.at("level"), "2");
            } },
        { "a chain: c needs a needs b", {}, enable("feat", "c"), "",
            [](const ModPackageManager& m) { EXPECT_TRUE(on(m, "c") && on(m, "a") && on(m, "b")); } },
        { "two features requiring each other", {}, enable("feat", "loop1"), "",
            [](const ModPackageManager& m) { EXPECT_TRUE(on(m, "loop1") && on(m, "loop2")); } },
        { "a requirement on a stripped developer feature", {}, enable("feat", "needs-dev"),
            "needs-dev: has an invalid feature requirement",
            [](const ModPackageManager& m) { EXPECT_TRUE(m.selections.at("feat").features.empty()); } },
        { "a chain ending in a stripped developer feature", {}, enable("feat", "chain-dev"),
            "needs-dev: has an invalid feature requirement",
            [](const ModPackageManager& m) { EXPECT_TRUE(m.selections.at("feat").features.empty()); } },
        { "switching b off cascades over passes", { enable("feat", "c") }, enable("feat", "b", false), "",
            [](const ModPackageManager& m) {
                // One pass is not enough: b going off breaks a, and only after a is off is c
                // broken, because c depends on a and not on b directly.
                EXPECT_FALSE(on(m, "a") || on(m, "b") || on(m, "c"));
                // The features switched off along the way are stored as explicit choices, exactly
                // as if the user had turned them off.
                EXPECT_TRUE(entry(m, "c").enabled_set && entry(m, "a").enabled_set);
            } },
        { "an option change away from a required value switches the dependent off", { enable("feat", "a") },
            feature_option("feat", "b", "level", "3"), "",
            [](const ModPackageManager& m) {
                // a requires level 2 and the user now chooses 3. The newest edit stands, so a goes
                // off, while b stays on because nothing it needs has changed.
                EXPECT_FALSE(on(m, "a"));
                EXPECT_TRUE(on(m, "b"));
            } },
        { "an option edit leaves the feature's switch alone", {}, feature_option("feat", "a", "mode", "two"), "",
            [](const ModPackageManager& m) {
                // The entry now exists because it holds the mode, so the switch in it has to stay
                // unset; otherwise changing an option would freeze the feature at its current
                // state.
                EXPECT_FALSE(entry(m, "a").enabled_set);
                EXPECT_EQ(m.feature_option_value("feat", "a", "mode"), "two");
            } },
        { "ordered options refused while their feature is on", { enable("feat", "x") },
            feature_option("feat", "x", "lo", "6"), "feat/x: Low must be less than or equal to High",
            [](const ModPackageManager& m) { EXPECT_EQ(entry(m, "x").values.count("lo"), 0u); } },
        { "ordered options accepted while it is off", {}, feature_option("feat", "x", "lo", "6"), "",
            [](const ModPackageManager& m) { EXPECT_EQ(entry(m, "x").values.at("lo"), "6"); } },
        { "switching on a feature whose ordered options are wrong", { feature_option("feat", "x", "lo", "6") },
            enable("feat", "x"), "feat/x: Low must be less than or equal to High",
            [](const ModPackageManager& m) { EXPECT_FALSE(on(m, "x")); } },
        { "a refused edit leaves a default entry behind for a package that had none", {},
            [](ModPackageManager& m, std::string* e) {
                m.selections["feat"].features["x"].values["lo"] = "9"; // past hi, as a stale file may hold
                // With no entry for the package beforehand, the check can tell whether a refused
                // edit adds one; looking a key up with operator[] would be enough to do so.
                m.selections.erase("two");
                return m.set_feature_option("two", "p", "nothing", "1", e);
            },
            "unknown feature option",
            [](const ModPackageManager& m) { EXPECT_EQ(m.selections.count("two"), 0u); } },
        { "unknown feature option", {}, feature_option("feat", "a", "level", "1"), "unknown feature option" },
        { "feature option off its grid", {}, feature_option("feat", "b", "level", "6"), "invalid feature option value" },
        { "option of the legacy feature by name", {}, feature_option("classic", "legacy", "speed", "5"),
            "unknown feature option" },

        // Resources.
        { "a file for a disc", {}, resource("feat", "d", "disc", file), "",
            [file](const ModPackageManager& m) { EXPECT_EQ(entry(m, "d").resources.at("disc"), file); } },
        { "a folder for a disc", {}, resource("feat", "d", "disc", folder), "selected resource path is not a file" },
        { "a missing path", {}, resource("feat", "d", "disc", folder + "/none"), "selected resource path is not a file" },
        { "a file for a folder", {}, resource("feat", "d", "dir", file), "selected resource path is not a directory" },
        { "an empty path", {}, resource("feat", "d", "dir", ""), "resource path is empty" },
        { "an unknown resource", {}, resource("feat", "d", "zz", file), "unknown feature resource" },
        { "a path that is not UTF-8", {}, resource("feat", "d", "dir", folder + "/\xff\xfe"),
            "selected resource path is not valid UTF-8" },
        { "a shared source binds the manager's sources only", {}, resource("feat", "d", "src", file), "",
            [file](const ModPackageManager& m) {
                // The binding belongs to the manager under the name "bios", and feat gets no
                // selection entry at all.
                EXPECT_EQ(m.shared_sources.at("bios"), file);
                EXPECT_EQ(m.selections.count("feat"), 0u);
            } },
    };
}

TEST(Selections, EditsAndTheirMessages)
{
    ModsFolder f;
    f.install(packages());
    // Exactly the 2352 bytes the disc resource declares. The content is all zeros and cannot have
    // the declared digest, so choosing a path does not check the digest.
    write_file(f / "files" / "disc.bin", std::string(2352, '\0'));
    // The folder with the invalid name really exists, so that row is refused for its encoding and
    // not because the path is missing.
    fs::create_directories(f / "files" / "\xff\xfe");
    // Scanned once and then copied for each row, which keeps the rows independent without
    // installing the packages again.
    const ModPackageManager clean = f.manager;
    for (const Row& row : rows(f / "files")) {
        ModPackageManager m = clean;
        for (const Edit& e : row.before) {
            std::string error;
            // Stops the test at once, because a row whose set-up failed would report a misleading
            // result.
            ASSERT_TRUE(e(m, &error)) << row.name << ": set-up edit failed: " << error;
        }
        const ModSelections before = m.selections;
        const auto sources = m.shared_sources;
        // A successful edit must leave the message alone, so callers have to go by the returned
        // value and not by whether the string is empty.
        std::string error = "untouched";
        const bool ok = row.edit(m, &error);
        if (row.message.empty()) {
            EXPECT_TRUE(ok) << row.name << ": " << error;
            EXPECT_EQ(error, "untouched") << row.name;
        } else {
            EXPECT_FALSE(ok) << row.name;
            EXPECT_EQ(error, row.message) << row.name;
            // A refused edit must not leave a shared source bound either; these live outside the
            // selections.
            EXPECT_EQ(m.shared_sources, sources) << row.name;
        }
        if (row.check)
            row.check(m);
        // Null error pointers are allowed everywhere.
        ModPackageManager again = clean;
        for (const Edit& e : row.before)
            e(again, nullptr);
        // Run again from a clean copy without a place for the message: it must not crash, and has
        // to give the same result as the first run.
        EXPECT_EQ(row.edit(again, nullptr), ok) << row.name;
    }
}

TEST(Selections, DormantSelectionsKeepTheirValues)
{
    ModsFolder f;
    f.install(packages());
    ASSERT_TRUE(f.manager.set_option("classic", "speed", "5", nullptr));
    ASSERT_TRUE(f.manager.set_feature_enabled("feat", "a", true, nullptr));
    // Saved while classic is still installed, so its value is in the file before the package
    // disappears.
    ASSERT_TRUE(f.manager.save_state(nullptr));
    // Removes the folder named after the package; the checks below rely on no version of classic
    // being found afterwards.
    fs::remove_all(f / "installed" / "classic");
    // The scan comes before the load, so the state is read against a catalogue that no longer has
    // classic.
    ASSERT_TRUE(f.manager.scan(nullptr));
    ASSERT_TRUE(f.manager.load_state(nullptr));
    EXPECT_EQ(f.manager.dormant_selections(), std::vector<std::string> { "classic" });
    // Saved with its values while it was installed, the legacy entry comes back with them.
    EXPECT_EQ(f.manager.selections.at("classic").values.at("speed"), "5");
    f.manager.selections["gone"].version = "1.0.0";
    // operator[] adds an id with no versions under it, a second way to be dormant: the catalogue
    // knows the package but has nothing to select.
    f.manager.catalogue["empty"];
    f.manager.selections["empty"] = {};
    // Three causes side by side: classic was removed, empty has no versions and gone was never
    // installed. feat is installed and therefore absent, and the ids come sorted.
    EXPECT_EQ(f.manager.dormant_selections(), (std::vector<std::string> { "classic", "empty", "gone" }));
    // The stored selection still exists, but lookup gives null for a dormant package, so callers
    // must test the pointer before using it.
    EXPECT_EQ(f.manager.selected_package("classic"), nullptr);
    EXPECT_EQ(f.manager.selected_feature("feat", "zz"), nullptr);
    // Has to be an ASSERT, as the next line dereferences the pointer.
    ASSERT_NE(f.manager.selected_feature("feat", "a"), nullptr);
    EXPECT_EQ(f.manager.selected_feature("feat", "a")->id, "a");
}

} // namespace
