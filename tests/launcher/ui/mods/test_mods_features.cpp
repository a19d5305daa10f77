// The Mods page's Features view over the fake provider: the list order, the search with the
// channel's word, headers forced open while searching, hidden features, "Disable all" undone
// when a switch-off fails, the picker a switched-on feature's missing file opens, the Files
// section (status colours, Clear selection, Open folder through a stand-in xdg-open) and the
// links of a manifest, of which only web addresses reach the opener.
#include <algorithm>

#include "launcher/core/launcher_mod_prep.h"
#include "launcher/core/launcher_model.h"
#include "tests/launcher/ui/mods/mods_ui.h"

namespace {

// Fills only the four fields the ordering tests compare; the rest of the record stays zero. The
// index stands for the feature's place in the provider's list, so a sorted vector can be checked
// as a short row of numbers.
ModFeatureListItem item(const char* group, const char* name, const char* pkg, const char* id, int index)
{
    ModFeatureListItem it{};
    it.index = index;
    std::snprintf(it.feature.group, sizeof it.feature.group, "%s", group);
    std::snprintf(it.feature.name, sizeof it.feature.name, "%s", name);
    std::snprintf(it.feature.package_id, sizeof it.feature.package_id, "%s", pkg);
    std::snprintf(it.feature.id, sizeof it.feature.id, "%s", id);
    return it;
}

TEST(ModFeatureOrder, GroupThenNameThenPackageThenIdBytewise)
{
    // Each pair settles one level of the ordering. Items 2 and 1 share group and name, so package
    // "aaa" goes before "bbb" even though the id "z" alone would sort before "z2". Items 3 and 2
    // then differ only by id, "z1" before "z2".
    std::vector<ModFeatureListItem> v = {
        item("Debug", "Probe", "aaa", "d", 0),   item("Camera", "Zoom", "bbb", "z", 1),
        item("Camera", "Zoom", "aaa", "z2", 2),  item("Camera", "Zoom", "aaa", "z1", 3),
        item("Camera", "Angle", "ccc", "a", 4),  item("", "Last?", "aaa", "g", 5),
        item("camera", "Alpha", "aaa", "l", 6),  item("Camera", "Zoom", "aaa", "z1", 7),
    };
    // Items 3 and 7 are equal in all four keys, so the comparison cannot separate them. The stable
    // sort keeps them as 3, 7; with std::sort their order would be unspecified and the expected
    // list could not be relied on.
    std::stable_sort(v.begin(), v.end(), mod_feature_less);
    std::vector<int> order;
    for (const ModFeatureListItem& it : v)
        order.push_back(it.index);
    // The empty group first, capitals before lower case, equal items in provider order.
    EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 7, 2, 1, 0, 6}));
}

TEST(ModFeatureSearch, EveryFieldAndTheChannelWordInAnyCase)
{
    SkiffLauncherCModFeature f{};
    std::snprintf(f.name, sizeof f.name, "Widescreen");
    std::snprintf(f.diagnostic, sizeof f.diagnostic, "Needs the Japanese disc");
    std::snprintf(f.package_id, sizeof f.package_id, "wide.pack");
    EXPECT_TRUE(mod_feature_matches("", f));
    EXPECT_TRUE(mod_feature_matches("JAPANESE", f));
    // The query is cut from the middle of "wide.pack", so a match may start inside a word and span
    // punctuation.
    EXPECT_TRUE(mod_feature_matches("e.pa", f));
    EXPECT_TRUE(mod_feature_matches("screen needs", f) == false) << "fields are joined by one space";
    // With channel 0 nothing in the record holds "devel". This makes the matches after the channel
    // becomes 2 attributable to the channel's word alone.
    EXPECT_FALSE(mod_feature_matches("devel", f));
    f.channel = 2;
    for (const char* q : {"devel", "DEVELOPER", "dEvElOp", "loper"})
        EXPECT_TRUE(mod_feature_matches(q, f)) << q;
    EXPECT_FALSE(mod_feature_matches("experimental", f));
    f.channel = 1;
    EXPECT_TRUE(mod_feature_matches("Experimental", f));
}

// Fixture with the page drawn over four features from two packages. Provider indexes follow the
// order of registration: Zoom 0, Probe 1, Angle 2, Plain 3. The model's selection and the fake's
// failing index use these numbers, not the row on screen, so adding or moving a feature in SetUp
// shifts what the tests below refer to.
class FeaturesView : public ModsUi {
protected:
    LauncherModel* m = nullptr;
    void SetUp() override
    {
        ModsUi::SetUp();
        feature("aaa", "z2", "Camera", "Zoom");
        feature("aaa", "d1", "Debug", "Probe", 2);
        feature("aaa", "e1", "Camera", "Angle", 1);
        feature("bbb", "b1", "", "Plain");
        m = &page();
        // The tests read what the last frame drew, so the page has to be drawn before the first
        // check.
        frame(2);
    }
    // The feature names as the list drew them, top to bottom.
    std::vector<std::string> listed()
    {
        std::vector<std::string> out;
        // When the list window is not found the result is an empty vector, so the caller's
        // comparison fails with a readable message instead of a null access.
        ImGuiWindow* w = window("##mod_feature_list");
        // Feature names are told apart by place, colour and text: inside the list's rectangle, in
        // the normal text colour, and neither a package line nor a known group header. A test that
        // adds another group must add its header here, and a feature named like a header or
        // starting with "Package " would be dropped.
        for (const Run& r : runs)
            if (w && w->Rect().Contains(r.at) && r.col == ImGui::GetColorU32(ImGuiCol_Text) &&
                r.text.rfind("Package ", 0) != 0 && r.text != "Camera" && r.text != "Debug" && r.text != "General")
                out.push_back(r.text);
        return out;
    }
};

TEST_F(FeaturesView, ListSortedGroupedAndTaggedByChannel)
{
    // The empty group brings Plain first, then Camera gives Angle before Zoom although Zoom was
    // registered earlier, and Debug ends with Probe.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Plain", "Angle", "Zoom", "Probe"})) << text;
    EXPECT_TRUE(shows("General")) << "the empty group's header";
    // Has to be a fatal check, because the next line indexes the first hit and would read past an
    // empty vector.
    ASSERT_FALSE(find("EXP").empty());
    EXPECT_EQ(find("EXP")[0].col, launcher_u32(theme.warn));
    ASSERT_FALSE(find("DEV").empty());
    EXPECT_EQ(find("DEV")[0].col, launcher_u32(theme.link));
    EXPECT_TRUE(shows("Package aaa 1.0.0")) << "name and version under the feature";
}

TEST_F(FeaturesView, SearchMatchesTheChannelWordAndOpensCollapsedGroups)
{
    // The query goes straight into the model's buffer, without the keyboard; the frames that
    // follow filter the list by it.
    std::snprintf(m->mod_search, sizeof m->mod_search, "dEvElOpEr");
    frame(2);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Probe"}));
    std::snprintf(m->mod_search, sizeof m->mod_search, "nothing-at-all");
    frame(2);
    EXPECT_TRUE(shows("No matching features."));
    m->mod_search[0] = 0;
    frame(2);

    // The user folds Camera; a search opens it; clearing the search folds it again.
    click_text("Camera");
    EXPECT_EQ(listed(), (std::vector<std::string>{"Plain", "Probe"}));
    std::snprintf(m->mod_search, sizeof m->mod_search, "zoom");
    frame(2);
    // Angle sits in the same reopened group but does not match, so only Zoom is listed.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Zoom"}));
    m->mod_search[0] = 0;
    frame(2);
    // The fold is back without another click, which shows that a search opens the group only for
    // as long as it lasts and leaves the user's own state untouched.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Plain", "Probe"}));
}

TEST_F(FeaturesView, AHiddenFeatureThatIsOnStaysListedUntilSwitchedOff)
{
    // Secret is hidden but on, Unseen is hidden and off. Only the first is expected in the list,
    // in its sorted place between Angle and Zoom.
    FakeModFeature& h = feature("ccc", "h1", "Camera", "Secret", 0, true);
    h.record.hidden = 1;
    feature("ccc", "h2", "Camera", "Unseen").record.hidden = 1;
    frame(2);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Plain", "Angle", "Secret", "Zoom", "Probe"}));
    press("##mod_feature_list", {"ccc", "h1", "##enabled"});
    EXPECT_TRUE(log_has("feature_enable(ccc,h1,0)"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"Plain", "Angle", "Zoom", "Probe"}));
    // Concealed hidden features never show, on or not.
    mods.feature("ccc", "h1")->record.enabled = 1;
    mods.table.conceal_hidden = 1;
    frame(2);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Plain", "Angle", "Zoom", "Probe"}));
}

TEST_F(FeaturesView, ARefusedSwitchShowsTheTextAndTheBoxStays)
{
    // A result of 0 makes the provider's changing calls report failure, and the page is expected
    // to show the error text set beside it.
    mods.mutator_result = 0;
    mods.error_text = "Probe needs a debug build";
    press("##mod_feature_list", {"aaa", "d1", "##enabled"});
    EXPECT_STREQ(m->mod_status, "Probe needs a debug build");
    // Probe is the fourth row but was registered second, so the expected selection is provider
    // index 1.
    EXPECT_EQ(m->mod_feature_selected, 1) << "the toggled feature is selected";
    EXPECT_EQ(mods.feature("aaa", "d1")->record.enabled, 0);
    ASSERT_FALSE(find("Probe needs a debug build").empty());
    EXPECT_EQ(find("Probe needs a debug build")[0].col, launcher_u32(theme.warn));
}

TEST_F(FeaturesView, DisableAllUndoesEverythingWhenOneSwitchOffFails)
{
    // Writes the records directly, so that switching everything on leaves no entries in the call
    // log compared below.
    for (FakeModFeature& f : mods.features)
        f.record.enabled = 1;
    mods.feature("bbb", "b1")->record.enabled = 0;
    FakeModFeature& h = feature("ccc", "h", "Camera", "Concealed", 0, true);
    h.record.hidden = 1;
    mods.table.conceal_hidden = 1;
    // Refusal goes by the exact call text, so only switching Angle off fails; switching it on, or
    // any other feature, still works.
    mods.refuse = {"feature_enable(aaa,e1,0)"};
    mods.error_text = "Angle is locked";
    press("page", {"Disable all"});
    // Calls go out in provider order, not list order: Zoom, Probe, then Angle, which is refused.
    // The undo runs backwards over the two that succeeded, Probe and then Zoom. Angle never
    // changed and needs no undo, Plain was already off, and the concealed feature gets no call.
    EXPECT_EQ(mods.calls, (std::vector<std::string>{"feature_enable(aaa,z2,0)", "feature_enable(aaa,d1,0)",
                                                    "feature_enable(aaa,e1,0)", "feature_enable(aaa,d1,1)",
                                                    "feature_enable(aaa,z2,1)"}));
    EXPECT_STREQ(m->mod_status, "Angle is locked");
    for (const char* id : {"z2", "d1", "e1"})
        EXPECT_EQ(mods.feature("aaa", id)->record.enabled, 1) << id;

    // Without a refusal every listed feature goes off; the concealed one is left alone.
    mods.refuse.clear();
    mods.calls.clear();
    press("page", {"Disable all"});
    // Zoom, Probe and Angle make the three calls; Plain is off already and the concealed feature
    // is skipped.
    EXPECT_EQ(mods.calls.size(), 3u);
    EXPECT_STREQ(m->mod_status, "All mod features disabled. Changes apply on PLAY.");
    EXPECT_EQ(h.record.enabled, 1);

    // A feature that cannot be read stops it before any change.
    mods.feature("aaa", "z2")->record.enabled = 1;
    // Index 3 is Plain, which comes after the enabled Zoom. An empty call log therefore shows that
    // the features are all read before the first one is switched off; switching while reading
    // would already have sent a call for Zoom.
    mods.fail_feature_index = 3;
    mods.error_text = "catalogue changed";
    mods.calls.clear();
    press("page", {"Disable all"});
    EXPECT_TRUE(mods.calls.empty());
    EXPECT_STREQ(m->mod_status, "catalogue changed");
}

// The defaults describe a file that was never selected: no path, not present and no status text.
// Tests pass only what differs from that.
SkiffLauncherCModResource resource(const char* id, const char* label, bool required, const char* path = "",
                                   const char* format = "file", bool present = false, const char* status = "")
{
    SkiffLauncherCModResource r{};
    std::snprintf(r.id, sizeof r.id, "%s", id);
    std::snprintf(r.label, sizeof r.label, "%s", label);
    std::snprintf(r.path, sizeof r.path, "%s", path);
    std::snprintf(r.format, sizeof r.format, "%s", format);
    std::snprintf(r.status, sizeof r.status, "%s", status);
    // The doubled comma leaves an empty piece between the two patterns, which the picker test
    // expects to be dropped.
    std::snprintf(r.file_patterns, sizeof r.file_patterns, "*.bin,,*.iso");
    std::snprintf(r.file_description, sizeof r.file_description, "Disc images");
    r.required = required;
    r.present = present;
    return r;
}

TEST_F(FeaturesView, SwitchingOnWithAMissingRequiredFileOpensItsPickerAtOnce)
{
    FakeModFeature* z = mods.feature("aaa", "z2");
    // The optional file is missing too and comes first, so the picker opening for "Donor disc"
    // shows that optional files are passed over rather than merely reached later.
    z->resources.push_back(resource("opt", "Extras", false));
    z->resources.push_back(resource("rom", "Donor disc", true));
    press("##mod_feature_list", {"aaa", "z2", "##enabled"});
    ASSERT_TRUE(g_picker.open) << "the missing required file is asked for on the same press";
    EXPECT_STREQ(g_picker.title, "Donor disc");
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.bin", "*.iso"})) << "empty pieces dropped";
    EXPECT_EQ(g_picker.filter_label, "Disc images");
    const std::string disc = file("donor.bin");
    builtin_picker_finish(disc.c_str());
    EXPECT_TRUE(log_has("feature_resource_set_path(aaa,z2,rom," + disc + ")"));
    EXPECT_STREQ(m->mod_status, "Donor disc verified. Changes apply on PLAY.");
    EXPECT_FALSE(g_picker.open) << "nothing else missing";
}

TEST_F(FeaturesView, FilesSectionColoursClearAndOpenFolder)
{
    // Must come before the first press of Open folder, since the opener is looked up through PATH
    // and the desktop's own would be started otherwise.
    fake_opener();
    const std::string folder = (dir_ / "saves dir").string();
    std::filesystem::create_directories(folder);
    FakeModFeature* z = mods.feature("aaa", "z2");
    // One entry for each state of a row: present; required without a path; optional without a
    // path; a path with the provider's own status text; and a path without any status. Entry d is
    // marked as not present although its directory exists on disk, so its colour comes from the
    // flag while Open folder still has something to open.
    z->resources = {resource("a", "Found file", true, "/data/found.bin", "file", true, "Selected"),
                    resource("b", "Needed file", true),
                    resource("c", "Extra file", false),
                    resource("d", "Save folder", false, folder.c_str(), "folder", false, "Selected path is missing"),
                    resource("e", "Gone folder", false, "/no/such/folder", "directory")};
    m->mod_feature_selected = 0; // Zoom
    frame(2);
    ASSERT_TRUE(shows("Files")) << text;
    // Gives 0 when the text was not drawn, so a missing label fails the comparison instead of
    // indexing an empty vector.
    auto colour_of = [&](const std::string& s) { return find(s).empty() ? 0u : find(s)[0].col; };
    EXPECT_EQ(colour_of("Selected"), launcher_u32(theme.link)) << "present";
    EXPECT_EQ(colour_of("Selected path is missing"), launcher_u32(theme.warn)) << "a path set but not there";
    EXPECT_TRUE(shows("Extra file (optional)"));
    EXPECT_TRUE(shows("found.bin"));
    std::vector<ImU32> not_selected;
    for (const Run& r : find("Not selected"))
        not_selected.push_back(r.col);
    // Needed (required, warn), Extra (optional, muted), Gone folder's status is "" too but has a path.
    EXPECT_EQ(not_selected, (std::vector<ImU32>{launcher_u32(theme.warn), launcher_u32(theme.text_dim),
                                                 launcher_u32(theme.warn)}));
    EXPECT_TRUE(shows("Change file"));
    EXPECT_TRUE(shows("Select file"));
    EXPECT_TRUE(shows("Change folder"));

    // Clearing is not a call of its own: it stores an empty path, hence the nothing after the last
    // comma in the expected call.
    press("##mod_feature_detail", {"d", "Clear selection"});
    EXPECT_TRUE(log_has("feature_resource_set_path(aaa,z2,d,)"));
    EXPECT_STREQ(m->mod_status, "Save folder selection cleared. Changes apply on PLAY.");
    // Sets the path again after the clear, so that Open folder has the existing directory to hand
    // over.
    std::snprintf(z->resources[3].path, sizeof z->resources[3].path, "%s", folder.c_str());
    frame(2);

    press("##mod_feature_detail", {"d", "Open folder"});
    EXPECT_STREQ(m->mod_status, "Save folder opened.");
    const std::vector<std::string> starts = opened(1);
    ASSERT_EQ(starts.size(), 1u);
    // The first line is the argument count. A 1 shows that the space in "saves dir" did not split
    // the address into two arguments.
    EXPECT_EQ(starts[0], "1\n" + launcher_directory_path_url(folder) + "\n")
        << "one argument";
    // The check above builds its expected value with the launcher's own conversion, so it would
    // pass even if the space were left as it is. This one states the escaped form outright.
    EXPECT_NE(starts[0].find("saves%20dir"), std::string::npos);

    press("##mod_feature_detail", {"e", "Open folder"});
    EXPECT_EQ(std::string(m->mod_status).rfind("Could not open folder: ", 0), 0u) << m->mod_status;
    // Asks for two starts while expecting one, so the wait runs its full 300 ms and a wrongly
    // started opener has time to leave its file. The one counted is the earlier start.
    EXPECT_EQ(opened(2, 300).size(), 1u) << "a missing folder is not handed on";

    mods.mutator_result = 0;
    mods.error_text = "state.toml is read-only";
    press("##mod_feature_detail", {"d", "Clear selection"});
    EXPECT_STREQ(m->mod_status, "state.toml is read-only");
}

TEST_F(FeaturesView, OnlyWebAddressesFromAManifestReachTheOpener)
{
    fake_opener();
    SkiffLauncherCModFeature& f = mods.feature("aaa", "z2")->record;
    std::snprintf(f.author, sizeof f.author, "Ann, Bob, Cy and Dee");
    // Three schemes that must not be opened and one web address. The space in the last has to
    // reach the opener unchanged and within a single argument.
    const char* links[][2] = {{"Ann", "javascript:alert(1)"},
                              {"Bob", "file:///etc/passwd"},
                              {"Cy", "data:text/html,<b>x</b>"},
                              {"Dee", "https://dee.example/a b"}};
    for (const auto& l : links) {
        SkiffLauncherCModAuthorLink& a = f.author_links[f.author_link_count++];
        std::snprintf(a.name, sizeof a.name, "%s", l[0]);
        std::snprintf(a.url, sizeof a.url, "%s", l[1]);
    }
    std::snprintf(f.source_name, sizeof f.source_name, "Repository");
    std::snprintf(f.source_url, sizeof f.source_url, "http://src.example/x");
    m->mod_feature_selected = 0;
    frame(2);
    ASSERT_TRUE(shows("Repository")) << text;
    ASSERT_FALSE(find("Source:").empty());
    EXPECT_FLOAT_EQ(find("Repository")[0].at.x, find("Source:")[0].at.x + ImGui::CalcTextSize("Source: ").x)
        << "the link directly after its caption";
    for (const char* name : {"Ann", "Bob", "Cy"}) {
        ASSERT_FALSE(find(name).empty()) << name;
        EXPECT_EQ(find(name)[0].col, launcher_u32(theme.text_dim)) << name << " is plain text";
    }
    for (const char* name : {"Ann", "Bob", "Cy", "Dee", "Repository"})
        click_text(name);
    const std::vector<std::string> starts = opened(2);
    ASSERT_EQ(starts.size(), 2u) << ::testing::PrintToString(starts);
    // The starts are sorted by text, not by click. "http:" comes before "https:" because the colon
    // sorts below the letter s, so the source link is first although it was clicked last.
    EXPECT_EQ(starts[0], "1\nhttp://src.example/x\n");
    EXPECT_EQ(starts[1], "1\nhttps://dee.example/a b\n");

    // A javascript: source is plain text as well.
    std::snprintf(f.source_url, sizeof f.source_url, "javascript:alert(2)");
    frame(2);
    click_text("Repository");
    // The two files from the earlier clicks are still there, so an unchanged count after the full
    // wait means this click started nothing.
    EXPECT_EQ(opened(3, 300).size(), 2u);
}

} // namespace

// Stands after the unnamed namespace has closed; FeaturesView can still be used because its names
// stay visible in the rest of the same source file.
TEST_F(FeaturesView, CameraSectionPointsAnEnabledFeatureAtItsBindings)
{
    m->mod_feature_selected = 0; // Zoom
    frame(2);
    EXPECT_FALSE(shows("3D camera controls")) << "a feature without camera bindings";
    FakeModFeature* z = mods.feature("aaa", "z2");
    z->record.camera_binds = 1;
    z->record.enabled = 0;
    frame(2);
    ASSERT_TRUE(shows("3D camera controls")) << text;
    ASSERT_FALSE(find("3D camera controls").empty());
    EXPECT_EQ(find("3D camera controls")[0].col, launcher_u32(theme.accent));
    EXPECT_TRUE(shows("Enable this feature to expose its camera bindings on the Controller page."));
    EXPECT_FALSE(shows("Review Camera Bindings"));
    z->record.enabled = 1;
    // Any player other than the first will do: the 0 expected at the end then has to come from the
    // click and not from the starting value.
    m->player = 3;
    frame(2);
    EXPECT_TRUE(shows("This mod adds live camera input. Review the current right-stick and keyboard bindings before "
                      "playing."));
    click_text("Review Camera Bindings");
    EXPECT_EQ(m->view, unsigned(LAUNCHER_VIEW_CONTROLLER));
    EXPECT_EQ(m->player, 0);
}
