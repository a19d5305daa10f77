// The feature text a lobby host's features travel in, applied to a manager, and the vanilla
// clearing every netplay plan starts from.
#include <gtest/gtest.h>

#include "mods/runtime/mod_registry.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "tests/mods/runtime/netplay_fixture.h"

using namespace CorvaneV4;
using namespace netplay_test;

namespace {

// Package p with the feature hud (integer options scale and x, y) and the feature extra.
struct FeatsManager {
    // dir must stay above manager: members are built in order, and the manager's path is made from
    // dir.
    ScratchDir dir;
    ModPackageManager manager { dir / "mods" };
    FeatsManager()
    {
        // The package must be on disk before scan() reads the folder. The last number of each
        // option is its default, so an untouched manager reads scale 1, x 0, y 0.
        write_package(dir / "mods", { "p", "1.0.0",
            feature("hud") + feature("extra") + int_option("hud", "scale", 1) + int_option("hud", "x", 0) +
                int_option("hud", "y", 0) });
        std::string error;
        EXPECT_TRUE(manager.scan(&error)) << error;
        EXPECT_TRUE(manager.scan_warnings.empty());
    }
    std::string value(const std::string& option) const { return manager.feature_option_value("p", "hud", option); }
};

// The reset callback takes no argument, so it can count only in a variable at file level. The test
// using it sets it to 0 first.
int s_resets;
void count_reset(void) { s_resets++; }

} // namespace

TEST(NetplayFeats, TokensSplitAtTheFirstEquals)
{
    std::string feature, options;
    feat_token_split("hud=scale~2+mode~wide", feature, options);
    EXPECT_EQ(feature, "hud");
    EXPECT_EQ(options, "scale~2+mode~wide");
    feat_token_split("extra", feature, options);
    EXPECT_EQ(feature, "extra");
    EXPECT_EQ(options, "");
    // Only the first equals sign separates; later ones stay in the options.
    feat_token_split("a=b=c", feature, options);
    EXPECT_EQ(feature, "a");
    EXPECT_EQ(options, "b=c");
}

TEST(NetplayFeats, WantsNamesWholeFeatureIds)
{
    EXPECT_FALSE(feat_csv_wants("", "hud"));
    EXPECT_FALSE(feat_csv_wants(nullptr, "hud"));
    EXPECT_TRUE(feat_csv_wants("a,b,hud=x~1", "hud"));
    EXPECT_TRUE(feat_csv_wants("a,b,hud=x~1", "a"));
    // Neither a prefix of an id nor an option's name counts as a feature.
    EXPECT_FALSE(feat_csv_wants("a,b,hud=x~1", "hu"));
    EXPECT_FALSE(feat_csv_wants("a,b,hud=x~1", "x"));
}

TEST(NetplayFeats, OptionsOfTheFirstTokenAreApplied)
{
    struct Case {
        const char* feats;
        bool ok;
        std::string error; // "=set" : the manager's own text for scale ""
        const char* scale;
        const char* x;
        const char* y;
    };
    // Options are applied from left to right and not rolled back: "hud=x~7+scale" fails at scale,
    // yet x stays 7. In "hud=x~1,hud=y~2" only the first hud token counts, so y stays 0. A
    // trailing plus sign is accepted, and options of another feature are ignored.
    const Case cases[] = {
        { "hud=scale~2", true, "", "2", "0", "0" },
        { "extra,hud=scale~3+x~4+", true, "", "3", "4", "0" },
        { "hud=x~1,hud=y~2", true, "", "1", "1", "0" },
        { "extra=scale~5", true, "", "1", "0", "0" },
        { "hud", true, "", "1", "0", "0" },
        { "", true, "", "1", "0", "0" },
        { "hud=scale", false, "p/hud: malformed option in netplay mod plan", "1", "0", "0" },
        { "hud=~2", false, "p/hud: malformed option in netplay mod plan", "1", "0", "0" },
        { "hud=x~7+scale", false, "p/hud: malformed option in netplay mod plan", "1", "7", "0" },
        { "hud=scale~", false, "=set", "1", "0", "0" },
        { "hud=scale~10", false, "=set10", "1", "0", "0" },
        { "hud=nope~1", false, "=nope", "1", "0", "0" },
    };
    for (const Case& c : cases) {
        // A new manager for each case, so values set by one can't reach the next.
        FeatsManager f;
        std::string expected = c.error;
        // For errors worded by the manager itself, the same bad value is set on a second manager
        // and its message becomes the expectation, so the table does not repeat that wording.
        if (expected == "=set" || expected == "=set10") {
            FeatsManager probe;
            EXPECT_FALSE(probe.manager.set_feature_option("p", "hud", "scale", expected == "=set" ? "" : "10", &expected));
            EXPECT_FALSE(expected.empty());
        } else if (expected == "=nope") {
            FeatsManager probe;
            std::string why;
            EXPECT_FALSE(probe.manager.set_feature_option("p", "hud", "nope", "1", &why));
            // If the manager refuses without a message, the text is expected to name the feature
            // and option.
            expected = why.empty() ? "p/hud: unsupported netplay option nope" : why;
        }
        std::string error;
        EXPECT_EQ(feat_csv_apply_options(f.manager, "p", "hud", c.feats, &error), c.ok) << c.feats;
        EXPECT_EQ(error, expected) << c.feats;
        EXPECT_EQ(f.value("scale"), c.scale) << c.feats;
        EXPECT_EQ(f.value("x"), c.x) << c.feats;
        EXPECT_EQ(f.value("y"), c.y) << c.feats;
    }
    FeatsManager f;
    // A null feature text counts as no options, and the error pointer may be null.
    EXPECT_TRUE(feat_csv_apply_options(f.manager, "p", "hud", nullptr, nullptr));
}

TEST(NetplayFeats, ClearingResetsPluginSessionsAndSpeaksOnlyOnceInitialised)
{
    // Empties the plugin registry first, so only the counting plugin is registered.
    mod_clear_plugins_for_tests();
    ASSERT_EQ(psx_mod_register_session_reset_plugin("test.reset", count_reset), 1);
    // Without initialised mods the plugins are still reset and the old error cleared, but nothing
    // is printed.
    live().initialized = false;
    s_resets = 0;
    testing::internal::CaptureStdout();
    std::string error = "old";
    EXPECT_TRUE(mod_runtime_clear_for_netplay(&error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(error, "");
    EXPECT_EQ(s_resets, 1);

    ScratchDir dir;
    init_mods(dir / "mods");
    // Sets the state a modded session leaves behind, so each check after the call shows that
    // something was really cleared.
    live().plan.ok = true;
    live().plan.fingerprint = "fp";
    live().own_view_plan = live().main_writes_decided = live().disc_patches_enabled = true;
    live().effective_disc_path = "derived.bin";
    live().last_error = "stale";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mod_runtime_clear_for_netplay(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "corvane: mods cleared for netplay (vanilla session)\n");
    EXPECT_FALSE(live().plan.ok);
    EXPECT_EQ(mod_runtime_fingerprint(), "");
    EXPECT_FALSE(live().own_view_plan || live().main_writes_decided || live().disc_patches_enabled);
    EXPECT_EQ(live().effective_disc_path, "");
    EXPECT_EQ(live().last_error, "");
    // One reset for each of the two clear calls.
    EXPECT_EQ(s_resets, 2);
    // The runtime state and plugin registry are shared by the whole process, so both are put back
    // for later tests.
    live().initialized = false;
    mod_clear_plugins_for_tests();
}
