// Overlays, plugins and resources of a plan: feature tests against other packages, payloads
// verified again at every resolution, only registered plugins trusted, and resources with and
// without verified media (prepared ones left out of previews).
#include "mods/packages/mod_values.h"
#include "mods/runtime/mod_registry.h"

#include "tests/mods/packages/plan_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace CorvaneV4;

void callback() { }

// The first part resolves one overlay per row and checks whether its feature test lets it through.
// The second part puts several overlays into one package and checks which remain, and in what
// order.
TEST(PlanItems, OverlaysFollowFeatureTestsConditionsAndOrder)
{
    struct Row {
        std::string package; // what when_feature names
        std::string feature;
        bool enabled;
        bool passes;
    };
    // A test for "on" needs an active package with that feature on. Everything else counts as off:
    // a feature switched off, an unknown feature, a package with no feature on, or a package that
    // does not exist. A test for "off" passes in all those cases.
    const std::vector<Row> rows = {
        { "b", "x", true, true },    // active, on
        { "b", "x", false, false },
        { "b", "y", true, false },   // active, off
        { "b", "y", false, true },
        { "b", "none", false, true }, // no such feature: off
        { "c", "x", true, false },   // not active
        { "c", "x", false, true },
        { "ghost", "x", false, true },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.package + "/" + r.feature + (r.enabled ? " on" : " off"));
        PlanFolder f;
        ModPackage& a = f.add("a", { { "f", true } });
        f.add("b", { { "x", true }, { "y", false } });
        f.add("c", { { "x", false } });
        // The reference a is used after two more packages were added, so f.add must not move the
        // packages it already holds.
        ModOverlay& o = f.overlay(a, "f", 0x100, hex("01"));
        o.has_when_feature = true;
        o.when_feature_package = r.package;
        o.when_feature_feature = r.feature;
        o.when_feature_enabled = r.enabled;
        EXPECT_EQ(f.resolve().overlays.size(), r.passes ? 1u : 0u);
    }

    PlanFolder f;
    ModPackage& a = f.add("a", { { "f", true }, { "off", false } });
    a.options.push_back(choice("f", "mode", "one", { "one", "two" }));
    f.overlay(a, "f", 0x10, hex("01"));
    // The order is negative, so this overlay comes before the one declared ahead of it.
    f.overlay(a, "f", 0x20, hex("02")).order = -4;
    f.overlay(a, "off", 0x30, hex("03"));
    // The option mode stays at its default "one", so this condition fails and the overlay is left
    // out.
    f.overlay(a, "f", 0x40, hex("04")).conditions = { { "mode", "two" } };
    f.overlay(a, "f", 0x50, hex("05"), ModPatchTarget::disc_raw).expected_sha256 = std::string(64, 'c');
    const ModResolution plan = f.resolve();
    ASSERT_TRUE(plan.ok);
    std::string seen;
    for (const auto& o : plan.overlays)
        seen += hex_bytes(o.payload) + "@" + std::to_string(o.offset) + (o.expected_sha256.empty() ? "" : "!") + " ";
    // Offsets are in decimal here: 0x20 is 32, 0x10 is 16 and 0x50 is 80. The exclamation mark
    // shows that the expected hash reached the plan.
    EXPECT_EQ(seen, "02@32 01@16 05@80! ");
    EXPECT_EQ(plan.overlays.back().sha256, a.overlays.back().sha256);
    EXPECT_EQ(plan.overlays.back().target, ModPatchTarget::disc_raw);
}

TEST(PlanItems, AnOverlayEditedAfterInstallationFailsEveryResolution)
{
    PlanFolder f;
    ModPackage& a = f.add("a", { { "f", true } });
    const ModOverlay& o = f.overlay(a, "f", 0x100, hex("01020304"));
    const std::string changed = "a/f: overlay payload changed after installation";
    // One byte changed at the same length, one byte added, and an empty file. All three give the
    // same message.
    for (const char* edit : { "01020305", "0102030405", "" }) {
        write_file(o.file, hex(edit));
        EXPECT_EQ(f.resolve().errors, std::vector<std::string> { changed }) << edit;
        // The second resolution must fail like the first; a failed check must not be taken as
        // done.
        EXPECT_EQ(f.resolve().errors, std::vector<std::string> { changed }) << edit;
    }
    std::filesystem::remove(o.file);
    EXPECT_EQ(f.resolve().errors, std::vector<std::string> { "a/f: cannot open " + o.file.string() });
    // With the original bytes back the plan succeeds, so no earlier failure is remembered either.
    write_file(o.file, hex("01020304"));
    EXPECT_TRUE(f.resolve().ok);
}

TEST(PlanItems, OnlyRegisteredPluginsAreTrusted)
{
    ASSERT_TRUE(mod_register_activation_plugin("items.active", callback) || mod_plugin_registered("items.active"));
    // Registers a session reset callback and nothing else under this name, which is not enough for
    // a package to use it as a plugin.
    mod_register_session_reset_plugin("items.reset-only", callback);
    PlanFolder f;
    ModPackage& a = f.add("a", { { "f", true }, { "extra", false } });
    // Both entries name the same plugin for the same feature. The later one has the lower order, 1
    // against 3, and it is kept with its own netplay flags; the flags of the two are not merged.
    a.plugins.push_back(plugin("f", "items.active", 3, true, false));
    a.plugins.push_back(plugin("f", "items.active", 1, false, true));
    // The feature extra starts switched off, so its two unavailable plugins do not disturb the
    // first resolution.
    a.plugins.push_back(plugin("extra", "items.reset-only"));
    a.plugins.push_back(plugin("extra", "items.unknown"));
    ModResolution plan = f.resolve();
    ASSERT_TRUE(plan.ok);
    ASSERT_EQ(plan.plugins.size(), 1u); // the same feature twice: kept once
    EXPECT_FALSE(plan.plugins[0].netplay_local_view);
    EXPECT_TRUE(plan.plugins[0].netplay_input); // the one of the lower order came first
    EXPECT_EQ(plan.plugins[0].package_id + "/" + plan.plugins[0].feature_id, "a/f");

    // Switching on the optional feature names plugins the program does not have.
    f.set_feature("a", "extra", true);
    plan = f.resolve();
    // Both plugins are reported in one resolution; the first failure does not hide the second.
    EXPECT_EQ(plan.errors, (std::vector<std::string> { "a/extra: trusted plugin is unavailable: items.reset-only",
                               "a/extra: trusted plugin is unavailable: items.unknown" }));
}

TEST(PlanItems, ResourcesWithAndWithoutMedia)
{
    PlanFolder f;
    ModPackage& a = f.add("a", { { "f", true }, { "off", false } });
    // Finish with the returned reference before the next call: adding another resource may move
    // the ones already stored.
    const auto add = [&](const std::string& id, const std::string& feature = "f") -> ModResource& {
        a.resources.push_back(resource(feature, id));
        return a.resources.back();
    };
    const std::vector<uint8_t> media = hex("00112233445566778899");
    write_file(f.dir / "media.bin", media);
    write_file(f.dir / "plain.txt", std::string("text"));
    add("plain").default_path = "../../../plain.txt"; // a default outside the package is not used
    f.select("a").features["f"].resources["plain"] = (f.dir / "plain.txt").string();
    ModResource& verified = add("verified");
    verified.sha256 = fingerprint_text({ reinterpret_cast<const char*>(media.data()), media.size() });
    verified.size = int64_t(media.size());
    f.select("a").features["f"].resources["verified"] = (f.dir / "media.bin").string();
    // Neither required nor selected, so it gives no entry and no error.
    add("optional");
    ModResource& input = add("input");
    // An input-only resource is left out of the plan, and though it is required, having no
    // selection for it is no error.
    input.input_only = true;
    input.required = true;
    // A requirement counts only while its feature is on.
    add("elsewhere", "off").required = true;
    ModResolution plan = f.resolve();
    ASSERT_TRUE(plan.ok) << plan.errors[0];
    ASSERT_EQ(plan.resources.size(), 2u);
    EXPECT_EQ(plan.resources[0].resource_id, "plain");
    EXPECT_EQ(plan.resources[0].path, f.dir / "plain.txt");
    // This resource declares no hash, so the plan carries its path but no loaded bytes. The
    // verified one below carries the file's contents in memory.
    EXPECT_EQ(plan.resources[0].media, nullptr);
    EXPECT_EQ(plan.resources[1].format, "file");
    ASSERT_NE(plan.resources[1].media, nullptr);
    EXPECT_EQ(*plan.resources[1].media, media);

    // A missing verified file fails with the loader's text after the resource id.
    std::filesystem::remove(f.dir / "media.bin");
    plan = f.resolve();
    ASSERT_EQ(plan.errors.size(), 1u);
    // A result of 0 from rfind with start 0 means the message begins with this prefix. The
    // loader's own words are left open, but the next check requires that there are some.
    EXPECT_EQ(plan.errors[0].rfind("a/f: verified: ", 0), 0u) << plan.errors[0];
    EXPECT_GT(plan.errors[0].size(), std::string("a/f: verified: ").size());

    // A required resource of a package with a preparer exists only after preparation.
    write_file(f.dir / "media.bin", media);
    add("prepared").required = true;
    EXPECT_EQ(f.resolve().errors, std::vector<std::string> { "a/f: required resource not selected: prepared" });
    // A preparer alone does not excuse the missing resource; an ordinary resolution still reports
    // it.
    a.prepare = "maker";
    EXPECT_EQ(f.resolve().errors, std::vector<std::string> { "a/f: required resource not selected: prepared" });
    // With true as the second argument the missing resource is no error. The package's resources
    // are then left out altogether, including plain and verified, whose files are both in place.
    plan = f.resolve("", true);
    EXPECT_TRUE(plan.ok);
    EXPECT_TRUE(plan.resources.empty());
}

} // namespace
