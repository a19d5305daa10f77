// The Mods page's frame and its installed packages view over the fake provider: the ROM patch
// box alone, the views a provider's entries allow, the failed packages' header, a refused
// switch, the version combo, the Remove modal, the search that matches nothing and the
// package options.
#include "launcher/core/launcher_model.h"
#include "tests/launcher/ui/mods/mods_ui.h"

namespace {

using ModsPage = ModsUi;

TEST_F(ModsPage, RomPatchBoxAloneWithoutAProviderAndNothingWithoutEither)
{
    LauncherModel& m = page();
    m.mod_provider = nullptr;
    frame();
    EXPECT_EQ(text, "") << "no provider and no patch: an empty page";

    m.has_rom_patch = true;
    frame(2);
    EXPECT_TRUE(shows("Enable ROM patch"));
    EXPECT_TRUE(shows("No patch selected"));
    EXPECT_TRUE(shows("Browse..."));
    EXPECT_FALSE(shows("Install")) << text;
    EXPECT_FALSE(shows("Features"));
    ImGuiWindow* box = window("##rom_patch");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Size.y, 170);

    // Browse asks for a patch; the chosen one shows its path and enables Clear.
    const std::string patch = file("fix.ips");
    press("##rom_patch", {"Browse..."});
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select ROM patch");
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.ips", "*.ips32", "*.bps"}));
    builtin_picker_finish(patch.c_str());
    frame(2);
    EXPECT_TRUE(shows("fix.ips")) << text;
    press("##rom_patch", {"Clear"});
    EXPECT_TRUE(shows("No patch selected"));
}

TEST_F(ModsPage, AProviderWithoutAFeatureEntryShowsTheInstalledPackagesOnly)
{
    mods.add_package("alpha", "Alpha");
    mods.add_feature("alpha", "f1");
    LauncherModel& m = page();
    frame(2);
    EXPECT_TRUE(shows("Features")) << "all five entries: the view choice";
    EXPECT_TRUE(shows("Disable all")) << "the Features view first";

    // Each of the five entries missing in turn: no view choice, the packages view forced.
    for (int slot = 0; slot < 5; slot++) {
        SkiffLauncherCModProvider t = mods.table;
        switch (slot) {
        case 0: t.feature_count = nullptr; break;
        case 1: t.feature_get = nullptr; break;
        case 2: t.feature_option_get = nullptr; break;
        case 3: t.feature_enable = nullptr; break;
        default: t.feature_set_option = nullptr; break;
        }
        m.mod_provider = &t;
        m.mod_view_packages = false;
        frame(2);
        EXPECT_FALSE(shows("Features")) << slot;
        EXPECT_FALSE(shows("Disable all")) << slot;
        EXPECT_TRUE(shows("Install .corvmod")) << slot;
        EXPECT_TRUE(shows("[disabled]")) << slot << " the switch state in the row without features";
        EXPECT_TRUE(m.mod_view_packages) << slot;
        m.mod_provider = &mods.table;
    }
}

TEST_F(ModsPage, FailedPackagesHeaderCountsInTheRightNumber)
{
    mods.offer_all();
    mods.add_package("alpha", "Alpha");
    LauncherModel& m = page();
    m.mod_view_packages = true;
    SkiffLauncherCModDiagnostic d{};
    std::snprintf(d.message, sizeof d.message, "broken-pack");
    std::snprintf(d.resource, sizeof d.resource, "manifest.toml: no id");
    mods.failed.push_back(d);
    frame(2);
    EXPECT_TRUE(shows("1 mod package could not be loaded")) << text;
    EXPECT_TRUE(shows("corvmod validate <path>"));
    ASSERT_FALSE(find("broken-pack").empty());
    EXPECT_EQ(find("broken-pack")[0].col, launcher_u32(theme.warn));
    EXPECT_TRUE(shows("manifest.toml: no id"));
    mods.failed.push_back(d);
    frame(2);
    EXPECT_TRUE(shows("2 mod packages could not be loaded")) << text;
    EXPECT_FALSE(shows("1 mod package"));
}

class PackagesView : public ModsUi {
protected:
    LauncherModel* m = nullptr;
    void SetUp() override
    {
        ModsUi::SetUp();
        FakeModPackage& a = mods.add_package("alpha", "Alpha Pack", "1.0.0");
        SkiffLauncherCModVersion v{};
        std::snprintf(v.version, sizeof v.version, "2.0.0");
        a.versions.push_back(v);
        SkiffLauncherCModOption o{};
        std::snprintf(o.id, sizeof o.id, "fast");
        std::snprintf(o.label, sizeof o.label, "Fast mode");
        std::snprintf(o.group, sizeof o.group, "Speed");
        std::snprintf(o.value, sizeof o.value, "True");
        o.kind = 0;
        a.options.push_back(o);
        a.record.option_count = 1;
        mods.add_package("beta", "Beta Pack");
        // No feature interface: the package switches and options are the page's.
        mods.table.feature_count = nullptr;
        m = &page();
        frame(2);
    }
};

TEST_F(PackagesView, ARefusedSwitchShowsTheProvidersTextAndStaysOff)
{
    ASSERT_TRUE(shows("Alpha Pack"));
    mods.mutator_result = 0;
    mods.error_text = "alpha conflicts with beta";
    press("##mod_detail", {"Enabled"});
    EXPECT_TRUE(log_has("enable(alpha,1)"));
    EXPECT_STREQ(m->mod_status, "alpha conflicts with beta");
    EXPECT_TRUE(shows("alpha conflicts with beta"));
    EXPECT_TRUE(shows("[disabled]"));
    const ImGuiID box = id("##mod_detail", {"Enabled"});
    // The box draws the package's flag again: pressing it asks to switch on once more.
    mods.calls.clear();
    press(box);
    EXPECT_EQ(mods.calls, (std::vector<std::string>{"enable(alpha,1)"}));
    // Without an error text the general one.
    mods.error_text.clear();
    press(box);
    EXPECT_STREQ(m->mod_status, "The mod operation failed.");
}

TEST_F(PackagesView, ASwitchOptionStoredAsCapitalTrueShowsUnticked)
{
    EXPECT_TRUE(shows("Speed"));
    EXPECT_TRUE(shows("Fast mode"));
    press("##mod_detail", {"fast", "Fast mode"});
    EXPECT_TRUE(log_has("set_option(alpha,fast,true)")) << "unticked, so the press ticks it";
    std::snprintf(mods.packages[0].options[0].value, 128, "true");
    mods.calls.clear();
    press("##mod_detail", {"fast", "Fast mode"});
    EXPECT_TRUE(log_has("set_option(alpha,fast,false)"));
}

TEST_F(PackagesView, VersionComboListsBothAndSelects)
{
    const ImGuiID combo = id("##mod_detail", {"##mod_version"});
    EXPECT_NE(hover("##mod_detail", combo).find("Select an installed version (rollback)"), std::string::npos);
    const std::string popup = open_combo(combo);
    EXPECT_TRUE(shows("2.0.0")) << text;
    press(id(popup, 1, "2.0.0"));
    EXPECT_TRUE(log_has("select(alpha,2.0.0)"));
    // A refused choice reaches the status line.
    mods.mutator_result = 0;
    mods.error_text = "not installed";
    press(id(open_combo(combo), 0, "1.0.0"));
    EXPECT_STREQ(m->mod_status, "not installed");

    // One version: no combo (whose preview is the version a second time).
    auto versions_shown = [&] {
        int n = 0;
        for (const Run& r : runs)
            n += r.text == "1.0.0";
        return n;
    };
    frame(2);
    EXPECT_EQ(versions_shown(), 2);
    mods.packages[0].versions.resize(1);
    frame(2);
    EXPECT_EQ(versions_shown(), 1);
}

TEST_F(PackagesView, RemoveAtIndexZeroKeepsTheSelectionAndOneMovesUp)
{
    press("##mod_detail", {"Remove"});
    EXPECT_TRUE(shows("Remove Alpha Pack 1.0.0 from this installation?")) << text;
    press("Remove mod package?", {"Cancel"});
    EXPECT_TRUE(mods.calls.empty());
    EXPECT_FALSE(shows("from this installation?"));

    press("##mod_detail", {"Remove"});
    // One frame only: the removal itself leaves the selection at 0 (not only the list's repair).
    ImGui::ActivateItem(id("Remove mod package?", {"Remove"}));
    frame();
    EXPECT_EQ(mods.calls, (std::vector<std::string>{"remove(alpha,1.0.0)"}));
    EXPECT_EQ(m->mod_selected, 0);
    frame();
    EXPECT_FALSE(shows("from this installation?")) << "the modal closes";

    m->mod_selected = 1;
    frame(2);
    EXPECT_TRUE(shows("Beta Pack"));
    press("##mod_detail", {"Remove"});
    press("Remove mod package?", {"Remove"});
    EXPECT_TRUE(log_has("remove(beta,1.0.0)"));
    EXPECT_EQ(m->mod_selected, 0);

    // A refusal closes the modal too and says why.
    mods.mutator_result = 0;
    mods.error_text = "in use";
    press("##mod_detail", {"Remove"});
    press("Remove mod package?", {"Remove"});
    EXPECT_STREQ(m->mod_status, "in use");
    EXPECT_FALSE(shows("from this installation?"));
}

TEST_F(PackagesView, ASearchMatchingNothingKeepsTheDetailPane)
{
    m->mod_selected = 1;
    std::snprintf(m->mod_search, sizeof m->mod_search, "zzz-nothing");
    frame(2);
    EXPECT_TRUE(shows("No matching packages."));
    EXPECT_TRUE(shows("Beta Pack")) << "the selected package's details stay";
    EXPECT_EQ(m->mod_selected, 1);
    // A search on an option's group shows the package and that option only.
    m->mod_selected = 0;
    std::snprintf(m->mod_search, sizeof m->mod_search, "SPEED");
    frame(2);
    EXPECT_TRUE(shows("Fast mode"));
    std::snprintf(m->mod_search, sizeof m->mod_search, "pack");
    frame(2);
    EXPECT_TRUE(shows("Alpha Pack"));
    EXPECT_FALSE(shows("Fast mode")) << "the option's texts stand for the package's name and description";
    // A package whose every feature is hidden is left out while hidden features are concealed.
    mods.table.feature_count = [](void* u) { return int32_t(static_cast<FakeModProvider*>(u)->features.size()); };
    mods.add_feature("alpha", "secret", true);
    mods.table.conceal_hidden = 1;
    m->mod_search[0] = 0;
    frame(2);
    EXPECT_FALSE(shows("Alpha Pack")) << text;
    EXPECT_TRUE(shows("Beta Pack"));
    mods.table.conceal_hidden = 0;
    // A selection outside the list moves to the first listed package.
    m->mod_search[0] = 0;
    m->mod_selected = 7;
    frame(2);
    EXPECT_EQ(m->mod_selected, 0);
}

} // namespace
