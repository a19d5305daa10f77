// The shared mod widgets: the integer editor's grid (a table against exact arithmetic, the
// 64-bit limits included, and values typed and stepped in the field), the text editor keeping
// what is typed while the stored value changes, the choice preview, the author line's links
// in text order, and the chain of pickers for a feature's missing files.
#include <cstdint>

#include "launcher/core/launcher_model.h"
#include "tests/launcher/ui/mods/mods_ui.h"

namespace {

TEST(ModIntegerSnap, ClampsThenSnapsDownToTheGridFromTheMinimum)
{
    struct Case {
        int64_t v, lo, hi, step, want;
    } cases[] = {
        {99, 10, 100, 25, 85},  {5, 10, 100, 25, 10},   {100, 10, 100, 25, 85}, {60, 10, 100, 25, 60},
        {37, 0, 100, 0, 37},    {37, 0, 100, 1, 37},    {37, 0, 100, -4, 37},   {-7, -10, 10, 4, -10},
        {500, 0, 9, 2, 8},      {3, 5, 1, 2, 5}, // a maximum below the minimum: the minimum
        // v - minimum is 2^64 - 1 (divisible by 3), 2^63 (remainder 2) and 2^64 - 2 (remainder 2).
        {INT64_MAX, INT64_MIN, INT64_MAX, 3, INT64_MAX},
        {0, INT64_MIN, INT64_MAX, 3, -2},
        {INT64_MAX - 1, INT64_MIN, INT64_MAX, 3, INT64_MAX - 3},
        {INT64_MIN, INT64_MIN, INT64_MAX, 3, INT64_MIN},
        {-1, INT64_MIN, INT64_MAX, INT64_MAX, -1},
        {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MAX, INT64_MAX - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mod_integer_snap(c.v, c.lo, c.hi, c.step), c.want) << c.v << " in [" << c.lo << ", " << c.hi
                                                                         << "] step " << c.step;
}

SkiffLauncherCModOption option(const char* id, int kind, const char* value)
{
    SkiffLauncherCModOption o{};
    std::snprintf(o.id, sizeof o.id, "%s", id);
    std::snprintf(o.label, sizeof o.label, "Label %s", id);
    std::snprintf(o.value, sizeof o.value, "%s", value);
    o.kind = kind;
    return o;
}

class Widgets : public ModsUi {
protected:
    LauncherModel* m = nullptr;
    FakeModFeature* f = nullptr;
    void SetUp() override
    {
        ModsUi::SetUp();
        f = &feature("pk", "ft", "G", "Feat");
        m = &page();
        m->mod_feature_selected = 0;
    }
    SkiffLauncherCModOption& add(const SkiffLauncherCModOption& o)
    {
        f->options.push_back(o);
        f->record.option_count = int32_t(f->options.size());
        return f->options.back();
    }
    ImGuiID field(const char* option, const char* label) { return id("##mod_feature_detail", {option, label}); }
};

TEST_F(Widgets, IntegerFieldStoresTypedValuesOnTheGridAndStepsByTheStep)
{
    SkiffLauncherCModOption o = option("n", 2, "10");
    o.min = 10, o.max = 100, o.step = 25;
    add(o);
    o = option("one", 2, "junk");
    o.min = 3, o.max = 9, o.step = 0;
    add(o);
    const SkiffLauncherCModOption& n = f->options[0];
    frame(2);
    EXPECT_TRUE(shows("Label n"));
    EXPECT_TRUE(shows("3")) << "an unreadable value shows the minimum";

    edit(field("n", "##integer"));
    type("99");
    EXPECT_TRUE(log_has("feature_set_option(pk,ft,n,85)")) << ::testing::PrintToString(mods.calls);
    edit(field("n", "##integer"));
    type("5");
    EXPECT_TRUE(log_has("feature_set_option(pk,ft,n,10)"));
    EXPECT_EQ(std::string(n.value), "10");

    // A step button commits at once: 10 + 25.
    mods.calls.clear();
    press(id("##mod_feature_detail", {"n", "+"}));
    EXPECT_EQ(mods.calls, (std::vector<std::string>{"feature_set_option(pk,ft,n,35)"}));
    // Step 0 behaves as 1: from the minimum 3 to 4.
    mods.calls.clear();
    press(id("##mod_feature_detail", {"one", "+"}));
    EXPECT_EQ(mods.calls, (std::vector<std::string>{"feature_set_option(pk,ft,one,4)"}));

    // A refused value snaps back to the stored one and says why.
    mods.mutator_result = 0;
    mods.error_text = "out of range";
    edit(field("n", "##integer"));
    type("60");
    EXPECT_STREQ(m->mod_status, "out of range");
    EXPECT_EQ(std::string(n.value), "35");
    frame(2);
    EXPECT_TRUE(shows("35"));
}

TEST_F(Widgets, TypingKeepsTheTextWhileTheProviderChangesTheStoredValue)
{
    add(option("name", 3, "stored"));
    add(option("other", 3, "second"));
    SkiffLauncherCModOption& t = f->options[0];
    frame(2);
    EXPECT_TRUE(shows("stored"));
    edit(field("name", "##text"));
    type("typed", false);
    std::snprintf(t.value, sizeof t.value, "changed-by-provider");
    frame(3);
    EXPECT_TRUE(shows("typed")) << text;
    EXPECT_FALSE(shows("changed-by-provider"));
    EXPECT_TRUE(mods.calls.empty()) << "nothing goes out while typing";
    // The field letting go hands the typed text over whole; then it follows the store again.
    const std::function<void()> page_body = body;
    body = [&] {
        ImGui::ClearActiveID(); // as a click elsewhere does, within the frame
        page_body();
    };
    frame();
    body = page_body;
    frame(2);
    EXPECT_EQ(mods.calls, (std::vector<std::string>{"feature_set_option(pk,ft,name,typed)"}));
    std::snprintf(t.value, sizeof t.value, "later");
    frame(2);
    EXPECT_TRUE(shows("later"));
    EXPECT_TRUE(shows("second"));
}

TEST_F(Widgets, ChoicePreviewFollowsTheStoredValue)
{
    add(option("c", 1, "hi")).choice_count = 2;
    add(option("raw", 1, "custom-42")).choice_count = 2;
    add(option("nolabel", 1, "lo")).choice_count = 2;
    add(option("b", 0, "TRUE"));
    for (const char* opt : {"c", "raw", "nolabel"})
        for (auto [value, label] : {std::pair{"lo", "Low"}, std::pair{"hi", ""}}) {
            SkiffLauncherCModChoice ch{};
            std::snprintf(ch.value, sizeof ch.value, "%s", value);
            std::snprintf(ch.label, sizeof ch.label, "%s", std::string(opt) == "nolabel" ? "" : label);
            f->choices.push_back(ch);
            f->choice_option.push_back(opt);
        }
    frame(2);
    EXPECT_TRUE(shows("hi")) << "a matching choice without a label shows its value";
    EXPECT_TRUE(shows("custom-42")) << "no choice matches: the raw value";
    EXPECT_TRUE(shows("lo"));
    press(field("b", "Label b"));
    EXPECT_TRUE(log_has("feature_set_option(pk,ft,b,true)")) << "only lower-case true is ticked";
    // Picking a choice stores its value.
    press(id(open_combo(field("c", "##choice")), 0, "Low"));
    EXPECT_TRUE(log_has("feature_set_option(pk,ft,c,lo)"));
}

TEST_F(Widgets, DisabledOptionsNeverCommit)
{
    add(option("b", 0, "false")).disabled = 1;
    frame(2);
    press(field("b", "Label b"));
    EXPECT_TRUE(mods.calls.empty());
}

TEST_F(Widgets, AuthorNamesLinkedInTextOrderWithTheJoiningWordPlain)
{
    // Listed against the text's order; "Anna" and "Ann" start at the same place, where the
    // first listed wins; Cy's link has no address; Z is one letter long.
    const char* links_in[][2] = {{"Bob", "https://bob.example"}, {"Ann", "https://ann.example"},
                                 {"Anna", "https://anna.example"}, {"Cy", ""}, {"Z", "https://z.example"}};
    SkiffLauncherCModAuthorLink links[5] = {};
    for (int i = 0; i < 5; i++) {
        std::snprintf(links[i].name, 64, "%s", links_in[i][0]);
        std::snprintf(links[i].url, 256, "%s", links_in[i][1]);
    }
    body = [&] { draw_linkified_mod_author("Anna and Bob with Cy, Z", links, 5, theme); };
    frame(2);
    // Spaces draw no glyph, so each run starts and ends at a letter.
    const ImU32 muted = launcher_u32(theme.text_dim);
    std::vector<std::string> seen;
    std::vector<bool> plain;
    for (const Run& r : runs) {
        seen.push_back(r.text);
        plain.push_back(r.col == muted);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"by:", "Ann", "a and", "Bob", "with Cy,", "Z"})) << text;
    EXPECT_EQ(plain, (std::vector<bool>{true, false, true, false, true, false}));
    // The pieces join without spacing: each starts where the text before it ends.
    ASSERT_GE(runs.size(), 2u);
    EXPECT_FLOAT_EQ(runs[1].at.x, runs[0].at.x + ImGui::CalcTextSize("by: ").x);
    body = [&] { draw_linkified_mod_author("", links, 5, theme); };
    frame();
    EXPECT_EQ(text, "");
}

TEST_F(Widgets, CancellingTheSecondOfThreeMissingFilesLeavesTheThird)
{
    for (const char* id : {"one", "two", "three"}) {
        SkiffLauncherCModResource r{};
        std::snprintf(r.id, sizeof r.id, "%s", id);
        std::snprintf(r.label, sizeof r.label, "File %s", id);
        r.required = 1;
        f->resources.push_back(r);
    }
    std::snprintf(f->resources[2].format, sizeof f->resources[2].format, "folder");
    frame(2);
    prompt_missing_mod_resources(m, "pk", "ft", 0);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "File one");
    builtin_picker_finish("/picked/one.bin");
    ASSERT_TRUE(g_picker.open) << "led on to the next missing file";
    EXPECT_STREQ(g_picker.title, "File two");
    builtin_picker_finish(nullptr);
    EXPECT_FALSE(g_picker.open) << "the third is not asked for";
    EXPECT_STREQ(m->mod_status, "File two not selected. Select it under Files before PLAY.");
    EXPECT_EQ(mods.calls, (std::vector<std::string>{"feature_resource_set_path(pk,ft,one,/picked/one.bin)"}));
    EXPECT_EQ(std::string(f->resources[2].path), "");

    // From the second on again: the folder resource is asked for with the folder picker.
    prompt_missing_mod_resources(m, "pk", "ft", 2);
    ASSERT_TRUE(g_picker.open);
    EXPECT_EQ(g_picker.kind, 2);
    // A refused store ends the chain with the provider's text.
    mods.mutator_result = 0;
    mods.error_text = "not a folder";
    builtin_picker_finish("/picked");
    EXPECT_FALSE(g_picker.open);
    EXPECT_STREQ(m->mod_status, "not a folder");
}

} // namespace
