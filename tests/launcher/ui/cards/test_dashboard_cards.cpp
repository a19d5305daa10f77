// The Dashboard's game and save cards drawn over the fake host's model: the art's height and
// aspect, Browse and its disc number, the disc checklist for each verdict with the Tracks row
// and the note under netplay, the built-in browser's button without a desktop dialog, the
// memory-card slots at two column widths with their block strips, a switched-off slot at
// 40 %, New through a save request, the password row and a battery save not made yet.
#include "launcher/core/launcher_model_setup.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_layouts.h"
#include "tests/launcher/ui/cards/card_ui.h"

namespace {

constexpr const char* k_dash = "\xE2\x80\x94";

class DashboardCards : public CardUi {
protected:
    void SetUp() override
    {
        CardUi::SetUp();
        g_boxart = LauncherTexture{};
        g_memcard = LauncherTexture{};
        g_game_fill_h = g_save_fill_h = false;
    }
    void TearDown() override
    {
        g_boxart = LauncherTexture{};
        CardUi::TearDown();
    }
    LauncherModel& game(int verdict = 1, bool netplay = false)
    {
        g_fake_launcher_host_calls.disc_verdict = verdict;
        LauncherModel& m = init();
        m.netplay_enabled = netplay;
        body = [&m, this] { panel_game_draw(&m, theme); };
        return m;
    }
    void choose(LauncherModel& m, const char* name = "Game (Disc 1).cue")
    {
        launcher_model_set_rom(&m, file(std::string("discs/") + name).c_str());
    }
};

TEST_F(DashboardCards, ArtHeightIsClampedAndBoxArtKeepsItsAspect)
{
    LauncherModel& m = game();
    ASSERT_EQ(launcher_model_disc_count(&m), 2);
    EXPECT_EQ(launcher_game_art_height(&m, 300), 248) << "checklist and two discs leave less than the minimum";
    EXPECT_EQ(launcher_game_art_height(&m, 5000), 368);
    EXPECT_EQ(launcher_game_art_height(&m, 380 + 300), 300);

    g_boxart = LauncherTexture{7, 100, 100};
    page_h = 400;
    frame(2);
    // (the rounded image's smoothed edge adds half a pixel on each side)
    EXPECT_NEAR(texture_rect(7).GetHeight(), 248 + 1, 0.01f);
    page_h = k_h;
    frame(2);
    EXPECT_NEAR(texture_rect(7).GetHeight(), 368 + 1, 0.01f);
    EXPECT_NEAR(texture_rect(7).GetWidth(), 368 + 1, 0.01f);

    // Wider than the card: the card's width, the height scaled with it.
    g_boxart = LauncherTexture{7, 900, 300};
    frame(2);
    const ImRect r = texture_rect(7);
    ImGuiWindow* card = window("game");
    ASSERT_NE(card, nullptr);
    EXPECT_NEAR(r.GetWidth() - 1, card->ContentRegionRect.GetWidth(), 0.01f);
    EXPECT_NEAR(r.GetHeight() - 1, (r.GetWidth() - 1) / 3, 0.01f);
}

TEST_F(DashboardCards, BrowseNamesTheDiscOfASetAndIs34High)
{
    info_.disc_count = 0;
    game();
    frame(2);
    EXPECT_TRUE(shows("Browse For Disc\n")) << "one disc: no number" << text;
    EXPECT_FALSE(shows("Disc Selection"));
    EXPECT_FLOAT_EQ(rect("game", id("game", {"###browse"})).GetHeight(), 34);
    info_.disc_count = FAKE_LAUNCHER_HOST_DISCS;
    LauncherModel& m = game();
    choose(m, "Game (Disc 2).cue");
    frame(2);
    // The combo lists the set; choosing the second disc selects it.
    press("game", {"##disc_selection"});
    press(id("##Combo_00", 1, "Disc 2"));
    EXPECT_EQ(launcher_model_disc_selected(&m), 1);
    frame(2);
    EXPECT_TRUE(shows("Browse For Disc 2")) << text;
    EXPECT_TRUE(shows("Disc Selection"));
    // No desktop dialog here: the built-in browser is offered and opens with the patterns.
    EXPECT_TRUE(shows("No desktop file picker (zenity/kdialog) found."));
    press("game", {"###browse_builtin"});
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select Disc");
    EXPECT_FALSE(g_picker.patterns.empty());
}

TEST_F(DashboardCards, ChecklistRowsForEachVerdict)
{
    {
        LauncherModel& m = game();
        (void)m;
        frame(2);
        EXPECT_TRUE(shows("No disc selected"));
        int dashes = 0;
        for (const Run& r : runs)
            dashes += r.text == k_dash;
        EXPECT_EQ(dashes, 3) << text;
        EXPECT_FALSE(shows("Tracks"));
    }
    struct Case {
        int verdict;
        const char* line;
        ImU32 colour;
    } cases[] = {{1, "Disc verified", launcher_u32(theme.good)},
                 {2, "Disc verified (warnings)", launcher_u32(theme.warn)},
                 {3, "Disc verification failed", ImGui::GetColorU32(ImVec4(0.945f, 0.322f, 0.322f, 1.0f))},
                 {7, "Disc not recognized", launcher_u32(theme.warn)}};
    for (const Case& c : cases) {
        LauncherModel& m = game(c.verdict, true);
        choose(m);
        frame(2);
        const auto found = find(c.line);
        ASSERT_FALSE(found.empty()) << c.verdict << text;
        EXPECT_EQ(found[0].text, c.line);
        EXPECT_EQ(found[0].col, c.colour) << c.verdict;
        EXPECT_TRUE(shows("SCUS-94900"));
        EXPECT_TRUE(shows("NTSC-U"));
        EXPECT_TRUE(shows("Tracks\n2\n")) << text;
        EXPECT_EQ(shows("This is not the disc the game expects."), c.verdict != 1) << "the note under netplay";
    }
    // A check that counted no tracks but left a note: "—" with the note below.
    LauncherModel& m = game(3, true);
    choose(m);
    m.disc_check.track_count = 0;
    frame(2);
    EXPECT_TRUE(shows(std::string("Tracks\n") + k_dash)) << text;
    m.disc_check.note[0] = 0;
    frame(2);
    EXPECT_FALSE(shows("Tracks"));
    // Without netplay neither the row nor the note.
    LauncherModel& solo = game(2, false);
    choose(solo);
    frame(2);
    EXPECT_FALSE(shows("Tracks"));
    EXPECT_FALSE(shows("This is not the disc the game expects."));
}

class SaveCard : public DashboardCards {
protected:
    LauncherModel& cards()
    {
        LauncherModel& m = init();
        body = [&m, this] { panel_save_draw(&m, theme); };
        return m;
    }
    ImRect win(const char* name)
    {
        ImGuiWindow* w = window(name);
        return w ? ImRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)) : ImRect();
    }
};

TEST_F(SaveCard, SlotsAtTwoColumnWidths)
{
    LauncherModel& m = cards();
    m.settings.memcard_path[0][0] = m.settings.memcard_path[1][0] = 0;
    const float pad = ImGui::GetStyle().WindowPadding.x * 2;
    page_w = 250 + pad;
    frame(3);
    ImRect a = win("mcc0"), b = win("mcc1");
    EXPECT_FLOAT_EQ(a.GetWidth(), 250);
    EXPECT_FLOAT_EQ(b.GetWidth(), 250);
    EXPECT_GT(b.Min.y, a.Max.y) << "one card per row";
    page_w = 620 + pad;
    frame(3);
    a = win("mcc0");
    b = win("mcc1");
    EXPECT_FLOAT_EQ(a.GetWidth(), 300);
    EXPECT_FLOAT_EQ(b.Min.y, a.Min.y) << "side by side";
    EXPECT_FLOAT_EQ(b.Min.x - a.Max.x, theme.space_s);
    EXPECT_TRUE(shows("Memory Card 1"));
    EXPECT_TRUE(shows("Memory Card 2"));
}

TEST_F(SaveCard, FullCardAndASwitchedOffSlot)
{
    LauncherModel& m = cards();
    m.memcard_inspected[0] = m.memcard_inspected[1] = true;
    m.memcard_block_mask[0] = 0x7FFF;
    m.memcard_block_mask[1] = 0x0005;
    m.settings.memcard_enabled[0] = 1;
    m.settings.memcard_enabled[1] = 0;
    frame(3);
    EXPECT_TRUE(shows("15 / 15"));
    EXPECT_TRUE(shows("2 / 15"));
    // Accent squares: fifteen on the full card, two at 40 % on the switched-off one.
    const ImU32 on = launcher_u32(theme.accent), off = launcher_u32(theme.accent, 0.4f);
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    int full = 0, dim = 0;
    ImDrawData* dd = ImGui::GetDrawData();
    for (int l = 0; l < dd->CmdListsCount; l++) {
        const ImVector<ImDrawVert>& v = dd->CmdLists[l]->VtxBuffer;
        for (int i = 0; i < v.Size; i++) {
            if (v[i].uv.x != white.x || v[i].uv.y != white.y)
                continue; // a glyph (the card's name is drawn in the accent colour)
            full += v[i].col == on;
            dim += v[i].col == off;
        }
    }
    // A filled rounded square takes the same number of vertices each; count in squares.
    ASSERT_GT(full, 0);
    EXPECT_EQ(full % 15, 0) << full;
    EXPECT_EQ(dim * 15, full * 2) << "two dimmed squares against fifteen";
    const auto browse = find("Browse");
    ASSERT_EQ(browse.size(), 2u);
    EXPECT_EQ(browse[0].col >> IM_COL32_A_SHIFT, 255u);
    EXPECT_NEAR(double(browse[1].col >> IM_COL32_A_SHIFT), 0.4 * 255, 1.5) << "the off slot's buttons at 40 %";
    // They still work: New asks where to save a new card.
    press(id("mcp1", 1, "New"));
    ASSERT_TRUE(g_picker.open);
    EXPECT_EQ(g_picker.kind, 1);
    EXPECT_STREQ(g_picker.title, "Create new memory card");
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.mcd", "*.mcr", "*.mc"}));
    EXPECT_EQ(g_picker.filter_label, "PS1 memory card (.mcd)");
    const std::string target = (dir_ / "new.mcd").string();
    builtin_picker_finish(target.c_str());
    EXPECT_STREQ(m.settings.memcard_path[1], target.c_str());
    EXPECT_EQ(std::filesystem::file_size(target), 131072u);
}

TEST_F(SaveCard, PasswordRowAndABatterySaveNotMadeYet)
{
    LauncherSystemProfile prof = *init().system_profile;
    prof.save_kind = 1;
    LauncherModel& m = cards();
    m.system_profile = &prof;
    const std::string pw = file("password.txt", 0);
    m.password_text_path = pw.c_str();
    m.has_sram = true;
    const std::string sram = (dir_ / "game.srm").string();
    m.sram_path = sram.c_str();
    frame(2);
    EXPECT_TRUE(shows("SAVES") || shows("S A V E S")) << text;
    EXPECT_TRUE(shows("Password"));
    EXPECT_TRUE(shows("(Not set)"));
    EXPECT_TRUE(shows("no save yet"));
    const auto clear = find("Clear");
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_LT(clear[0].col >> IM_COL32_A_SHIFT, 200u) << "Clear is disabled";
    press("save", {"Edit##pwedit_btn"});
    ASSERT_NE(id("save", {"##pwedit"}), 0u);
    edit(id("save", {"##pwedit"}));
    for (char c : std::string("1234-5678-1234"))
        ImGui::GetIO().AddInputCharacter((unsigned)c);
    frame();
    press("save", {"Save##pwsave"});
    EXPECT_NE(read_file_text(pw).find("1234-5678-1234"), std::string::npos) << read_file_text(pw);
    frame(2);
    EXPECT_FALSE(shows("(Not set)"));

    // With the save there: its name, and Clear enabled.
    write_file(sram, std::string(64, 's'));
    frame(2);
    EXPECT_TRUE(shows("game.srm"));
    EXPECT_EQ(find("Clear")[0].col >> IM_COL32_A_SHIFT, 255u);
}

} // namespace
