// The launcher's mod listing filters and text hook: which features and packages the Mods page
// shows with hidden features concealed or not, through the fake provider, with null
// providers, records, ids and getters, and a getter failing for one index; the listed count
// against an independent count in Python over the same features.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/core/launcher_mod_listing.h"
#include "launcher/core/launcher_text.h"
#include "tests/support/fake_mod_provider.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

SkiffLauncherCModFeature feature(bool hidden, bool enabled)
{
    SkiffLauncherCModFeature f{};
    f.hidden = hidden;
    f.enabled = enabled;
    return f;
}

} // namespace

TEST(LauncherModListing, FeatureConcealedAndListed)
{
    FakeModProvider fake;
    struct Case {
        const char* what;
        bool provider, conceal, record, hidden, enabled;
        int concealed, listed;
    } cases[] = {
        {"a visible feature", true, true, true, false, false, 0, 1},
        {"a visible feature, not concealing", true, false, true, false, true, 0, 1},
        {"hidden and off, not concealing", true, false, true, true, false, 0, 0},
        {"hidden and on, not concealing: kept so it can be switched off", true, false, true, true, true, 0, 1},
        {"hidden and on, concealing", true, true, true, true, true, 1, 0},
        {"hidden and off, concealing", true, true, true, true, false, 1, 0},
        {"hidden and on, no provider", false, false, true, true, true, 0, 1},
        {"hidden and off, no provider", false, false, true, true, false, 0, 0},
        {"no record", true, true, false, true, true, 0, 0},
        {"no record, no provider", false, false, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.table.conceal_hidden = c.conceal;
        const SkiffLauncherCModProvider* p = c.provider ? &fake.table : nullptr;
        const SkiffLauncherCModFeature f = feature(c.hidden, c.enabled);
        EXPECT_EQ(launcher_mod_feature_concealed(p, c.record ? &f : nullptr), c.concealed);
        EXPECT_EQ(launcher_mod_feature_listed(p, c.record ? &f : nullptr), c.listed);
    }
}

TEST(LauncherModListing, PackageListed)
{
    FakeModProvider fake;
    for (const char* id : {"all", "all-hidden", "mixed", "empty", "visible"})
        fake.add_package(id, id);
    fake.add_feature("all-hidden", "a", true, false);
    fake.add_feature("all-hidden", "b", true, true);
    fake.add_feature("mixed", "secret", true, false);
    fake.add_feature("mixed", "shown", false, false);
    fake.add_feature("visible", "v", false, true);
    auto index_of = [&](const char* package, const char* id) {
        for (size_t i = 0; i < fake.features.size(); i++)
            if (!std::strcmp(fake.features[i].record.package_id, package) && !std::strcmp(fake.features[i].record.id, id))
                return int(i);
        return -1;
    };
    enum Change { none, no_provider, no_count, no_getter, fail_mixed_shown, fail_all_hidden_a };
    struct Case {
        const char* what;
        bool conceal;
        const char* id;
        Change change;
        int listed;
    } cases[] = {
        {"every feature hidden, not concealing", false, "all-hidden", none, 1},
        {"every feature hidden, concealing: gone", true, "all-hidden", none, 0},
        {"a hidden and a visible feature", true, "mixed", none, 1},
        {"no features at all", true, "empty", none, 1},
        {"visible features only", true, "visible", none, 1},
        {"an id that only begins another's: its own features count", true, "all", none, 1},
        {"an unknown id", true, "nobody", none, 1},
        {"an unknown id as long as another's", true, "xll-hidden", none, 1},
        {"a null id", true, nullptr, none, 1},
        {"no provider", true, "all-hidden", no_provider, 1},
        {"no feature_count", true, "all-hidden", no_count, 1},
        {"no feature_get", true, "all-hidden", no_getter, 1},
        {"the visible feature's getter fails: only hidden ones are seen", true, "mixed", fail_mixed_shown, 0},
        {"one hidden feature's getter fails: the other still hides it", true, "all-hidden", fail_all_hidden_a, 0},
        {"a failing getter, not concealing", false, "mixed", fail_mixed_shown, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkiffLauncherCModProvider table = fake.table;
        table.conceal_hidden = c.conceal;
        fake.fail_feature_index = c.change == fail_mixed_shown    ? index_of("mixed", "shown")
                                  : c.change == fail_all_hidden_a ? index_of("all-hidden", "a")
                                                                  : -1;
        if (c.change == no_count)
            table.feature_count = nullptr;
        if (c.change == no_getter)
            table.feature_get = nullptr;
        launcher_mod_listing_new_frame(); // each case is a frame of its own
        EXPECT_EQ(launcher_mod_package_listed(c.change == no_provider ? nullptr : &table, c.id), c.listed);
    }
    // A frame walks the features once, for every package, asking for each feature once and
    // for no index past the last.
    fake.fail_feature_index = -1;
    fake.table.conceal_hidden = 1;
    fake.feature_get_calls = 0;
    launcher_mod_listing_new_frame();
    EXPECT_EQ(launcher_mod_package_listed(&fake.table, "all-hidden"), 0);
    for (const char* id : {"all", "mixed", "empty", "visible"})
        EXPECT_EQ(launcher_mod_package_listed(&fake.table, id), 1) << id;
    EXPECT_EQ(fake.feature_get_calls, (long long)fake.features.size());
    // A feature added since shows at once (another count), and a change of the same count
    // at the next frame.
    fake.add_feature("all-hidden", "c", false, false);
    EXPECT_EQ(launcher_mod_package_listed(&fake.table, "all-hidden"), 1);
    const int added = index_of("all-hidden", "c");
    ASSERT_GE(added, 0);
    fake.features[size_t(added)].record.hidden = 1;
    EXPECT_EQ(launcher_mod_package_listed(&fake.table, "all-hidden"), 1) << "the frame's walk";
    launcher_mod_listing_new_frame();
    EXPECT_EQ(launcher_mod_package_listed(&fake.table, "all-hidden"), 0);
    fake.features.erase(fake.features.begin() + added);
    fake.feature_get_calls = 0;
    EXPECT_EQ(launcher_mod_listed_feature_count(&fake.table), 2) << "the two visible features";
    EXPECT_EQ(fake.feature_get_calls, (long long)fake.features.size());
}

TEST(LauncherModListing, EveryFetchGetsAClearedRecord)
{
    // A provider that fills only what it knows leaves the rest as the caller cleared it, so
    // a record left over from the previous feature must not leak into the next.
    static int s_calls;
    SkiffLauncherCModProvider table{};
    table.conceal_hidden = 1;
    table.feature_count = [](void*) { return 2; };
    table.feature_get = [](void*, int32_t i, SkiffLauncherCModFeature* out) {
        s_calls++;
        if (out->hidden || out->package_id[0])
            return 0; // stale bytes from the previous fetch: this feature is not reported
        std::strcpy(out->package_id, "p");
        out->hidden = i == 0;
        return 1;
    };
    s_calls = 0;
    launcher_mod_listing_new_frame();
    EXPECT_EQ(launcher_mod_package_listed(&table, "p"), 1) << "its second feature is visible";
    EXPECT_EQ(s_calls, 2);
    EXPECT_EQ(launcher_mod_listed_feature_count(&table), 1);
}

TEST(LauncherModListing, ListedCountAgreesWithPython)
{
    FakeModProvider fake;
    std::string hidden, enabled;
    unsigned seed = 12345;
    for (int i = 0; i < 300; i++) {
        seed = seed * 1103515245u + 12345u;
        const bool h = (seed >> 16) % 3 == 0, e = (seed >> 20) % 2 == 0;
        const std::string package = "pkg" + std::to_string(i % 17);
        if (!fake.package(package.c_str()))
            fake.add_package(package, package);
        fake.add_feature(package, "f" + std::to_string(i), h, e);
    }
    for (const FakeModFeature& f : fake.features) { // in the provider's order
        hidden += f.record.hidden ? '1' : '0';
        enabled += f.record.enabled ? '1' : '0';
    }
    fake.fail_feature_index = 37;
    ScratchDir dir;
    write_file(dir / "features.txt", hidden + "\n" + enabled + "\n37\n");
    // A feature is shown when it is not hidden, or hidden while it is on and hidden features
    // are not concealed; the index whose getter fails is not counted.
    const char* count = "import sys\n"
                        "hidden, enabled, fail = open(sys.argv[1]).read().split()\n"
                        "conceal = sys.argv[2] == '1'\n"
                        "print(sum(1 for i, (h, e) in enumerate(zip(hidden, enabled)) if i != int(fail) and\n"
                        "          (h == '0' or (not conceal and e == '1'))))\n";
    for (const int conceal : {0, 1}) {
        SCOPED_TRACE(conceal);
        fake.table.conceal_hidden = conceal;
        const ProcessRun r = run_process({"python3", "-c", count, (dir / "features.txt").string(), std::to_string(conceal)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(launcher_mod_listed_feature_count(&fake.table), std::stoi(r.out));
    }
    EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
    SkiffLauncherCModProvider table = fake.table;
    table.feature_get = nullptr;
    EXPECT_EQ(launcher_mod_listed_feature_count(&table), 0);
    table = fake.table;
    table.feature_count = nullptr;
    EXPECT_EQ(launcher_mod_listed_feature_count(&table), 0);
}

TEST(LauncherText, EnglishTextsPassUnchanged)
{
    EXPECT_STREQ(launcher_i18n_language(), "en");
    const char* text = "Mods";
    EXPECT_EQ(launcher_i18n_text(text), text);
    ASSERT_NE(launcher_i18n_text(nullptr), nullptr);
    EXPECT_STREQ(launcher_i18n_text(nullptr), "");
}
