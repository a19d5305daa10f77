// The controller and pak cards in a real window under Xvfb with Mesa's llvmpipe, read back with
// ImageMagick's import and measured in the pixels: the tab row (the selected tab a box in the
// accent colour, the others in the button colour, on one row) gone for one player and after
// the multitap goes off, a pad held by another player drawn without the normal text colour,
// and pak cards in two 342-pixel columns on a 700-pixel panel. Screenshots are kept where
// LAUNCHER_TEST_KEEP_SHOTS names.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "launcher/core/launcher_model_input.h"
#include "launcher/ui/launcher_controls.h"
#include "tests/launcher/ui/cards/card_window.h"
#include "tests/launcher/ui/controls/controls_cards.h"
#include "tests/launcher/ui/frame_boxes.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

const char k_twin[] = "03000000341200007856000011010000";
const char k_plain[] = "03000000341200009999000011010000";
const char k_remembered[] = "030000005e0400008e02000010010000";

class CardShots : public CardWindow<ControlsCardUi> {
protected:
    // Pixels of the colour inside an item's rectangle, and its brightest pixel's channel sum
    // (shot_colour.py).
    std::pair<int, int> measure(const std::string& png, const ImRect& r, const LauncherThemeColor& c)
    {
        const float k = float(p.pixel_width) / float(p.logical_width);
        const ProcessRun run = run_process(
            {CORVANE_IMAGE_PYTHON, LAUNCHER_UI_TEST_DIR "/controls/shot_colour.py", png, std::to_string(int(r.Min.x * k)),
             std::to_string(int(r.Min.y * k)), std::to_string(int(r.Max.x * k)), std::to_string(int(r.Max.y * k)),
             std::to_string(byte(c.r)), std::to_string(byte(c.g)), std::to_string(byte(c.b))});
        EXPECT_EQ(run.status, 0) << run.err;
        std::pair<int, int> out{-1, -1};
        std::sscanf(run.out.c_str(), "%d %d", &out.first, &out.second);
        return out;
    }
    int colour_in(const std::string& png, const ImRect& r, const LauncherThemeColor& c)
    {
        return measure(png, r, c).first;
    }
    // Where the reader found a label drawn: its pen position and one line of the font.
    ImRect line(const char* label)
    {
        const Run* r = run(label);
        EXPECT_NE(r, nullptr) << label << "\n" << text;
        const float h = ImGui::GetFontSize();
        return r ? ImRect(r->at.x, r->at.y, r->at.x + 4 * h, r->at.y + h) : ImRect();
    }
    int sum(const LauncherThemeColor& c) const { return byte(c.r) + byte(c.g) + byte(c.b); }
    // The [top, bottom) of each line of text inside the rectangle: rows lit past level.
    std::vector<std::pair<int, int>> lines(const std::string& png, const ImRect& r, int level)
    {
        const ProcessRun run =
            run_process({CORVANE_IMAGE_PYTHON, LAUNCHER_UI_TEST_DIR "/controls/shot_colour.py", "--lines", png,
                         std::to_string(int(r.Min.x)), std::to_string(int(r.Min.y)), std::to_string(int(r.Max.x)),
                         std::to_string(int(r.Max.y)), std::to_string(level)});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::pair<int, int>> out;
        const char* q = run.out.c_str() + 1;
        std::pair<int, int> l;
        while ((q = std::strchr(q, '[')) && std::sscanf(q, "[%d, %d]", &l.first, &l.second) == 2) {
            out.push_back(l);
            q++;
        }
        return out;
    }
    // Tab-sized boxes of the colour on the row of the first (buttons at least 40 wide, 16 high).
    static std::vector<Box> tabs(const std::vector<Box>& all)
    {
        std::vector<Box> out;
        for (const Box& b : all)
            if (b.w() >= 40 && b.w() < 300 && b.h() >= 16 && b.h() < 60)
                out.push_back(b);
        return out;
    }
};

TEST_F(CardShots, TabRowForSeveralPlayersOnlyAndResetWhenTheMultitapGoesOff)
{
    info_.max_players = 1;
    LauncherModel& one = load_binds();
    body = [&] { panel_controller_draw(&one, theme); };
    const std::string solo = shot("controls-one-player.png");
    ASSERT_NE(window("player0"), nullptr) << text;
    const ImRect heading_top = window("player0")->Rect();
    ASSERT_GT(heading_top.Min.y, 0);
    int solo_tabs = 0;
    for (const Box& b : tabs(boxes(solo, theme.accent)))
        solo_tabs += b.y1 <= heading_top.Min.y + 2;
    EXPECT_EQ(solo_tabs, 0) << "no tab row above the card for one player";
    // A keyboard player: Analog is drawn locked (dim), D-Pad selected.
    EXPECT_LT(measure(solo, line("Analog"), theme.text).second, (sum(theme.text) + sum(theme.bg)) / 2);
    EXPECT_GT(colour_in(solo, line("D-Pad"), theme.accent), 10);

    info_.max_players = 4;
    LauncherModel& m = load_binds();
    m.settings.multitap = 1;
    body = [&] { panel_controller_draw(&m, theme); };
    frame(2);
    press(id("page", {"PLAYER 4###ptab3"}));
    const std::string four = shot("controls-four-players.png");
    const ImRect t1 = rect("page", id("page", {"PLAYER 1###ptab0"}));
    const ImRect t4 = rect("page", id("page", {"PLAYER 4###ptab3"}));
    ASSERT_GT(t4.GetWidth(), 0);
    EXPECT_GT(colour_in(four, t4, theme.accent), t4.GetArea() / 3) << "tab 4 selected";
    EXPECT_GT(colour_in(four, t1, theme.frame), t1.GetArea() / 3) << "tab 1 a plain button";
    EXPECT_NEAR(t1.Min.y, t4.Min.y, 1) << "one row";

    m.settings.multitap = 0; // two players left: tab 4 goes, tab 1 is selected again
    const std::string two = shot("controls-multitap-off.png");
    EXPECT_LT(colour_in(two, t4, theme.accent), 4) << "no tab 4";
    EXPECT_GT(colour_in(two, t1, theme.accent), t1.GetArea() / 3) << "back on player 1";
}

TEST_F(CardShots, SourceListOneLineEachAndTheHeldPadGreyed)
{
    write_file(dir_ / "input.ini", std::string("[gamepads]\n") + k_remembered + " = Remembered Pad\n");
    LauncherModel& m = load_binds();
    g_pads[0] = listed_pad(5, "Twin", k_twin);
    g_pads[1] = listed_pad(6, "Twin", k_twin);
    g_pads[2] = listed_pad(7, "Gamepad", k_plain);
    g_pad_count = 3;
    launcher_model_set_source(&m, 1, 2, 6, "Twin", k_twin); // player 2 holds the second twin
    body = [&] { draw_source_selectables(&m, 0); };
    const std::string png = shot("controls-sources.png");
    const ImRect free_pad = line("Twin #1"), held_pad = line("Twin #2");
    ASSERT_GT(held_pad.Min.y, free_pad.Max.y - 1);
    // None, Keyboard, the remembered pad, the twins and the renamed "Gamepad": six lines of
    // text, one under the other, no label drawn twice or over another.
    const int bg_level = sum(theme.bg) + 90;
    const auto rows = lines(png, ImRect(4, 4, page_w - 8, page_h - 4), bg_level); // inside the page's border
    EXPECT_EQ(rows.size(), 6u) << text;
    for (const char* s : {"Remembered Pad (disconnected)", "Controller"})
        EXPECT_NE(run(s), nullptr) << s << "\n" << text;
    // Anti-aliased glyphs reach their colour only in their stems: the brightest pixel tells.
    const int text_sum = sum(theme.text), bg_sum = sum(theme.bg);
    const int free_max = measure(png, free_pad, theme.text).second;
    const int held_max = measure(png, held_pad, theme.text).second;
    EXPECT_GT(free_max, text_sum - 30) << "the free pad in the text colour";
    EXPECT_LT(held_max, bg_sum + (text_sum - bg_sum) * 3 / 4) << "the held pad greyed";
    EXPECT_GT(held_max, bg_sum + 60) << "but drawn";
}

TEST_F(CardShots, PakCardsInTwoColumnsOnSevenHundredPixels)
{
    LauncherModel& m = load_binds();
    m.system_profile = profile_by_id("n64");
    m.max_players = 4;
    m.pak_port_count = 4;
    for (int i = 0; i < 3; i++)
        m.settings.tpak_enabled[i] = 1;
    page_w = 700 + 2 * ImGui::GetStyle().WindowPadding.x;
    body = [&] { panel_tpak_draw(&m, theme); };
    const std::string png = shot("controls-paks.png");
    ImGuiWindow* pk0 = window("pk0");
    ASSERT_NE(pk0, nullptr) << text;
    // The cards' borders (their colour read at the first card's left edge): boxes 342 wide,
    // two on the first row and one below the first.
    const std::vector<Rgb> edge = pixel_column(png, int(pk0->Pos.x));
    ASSERT_GT(edge.size(), size_t(pk0->Pos.y + 20));
    const Rgb c = edge[size_t(pk0->Pos.y + 20)];
    const LauncherThemeColor border{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1};
    std::vector<Box> cards;
    for (const Box& b : boxes(png, border))
        if (std::abs(b.w() - 342) <= 2 && b.h() > 60)
            cards.push_back(b);
    std::sort(cards.begin(), cards.end(), [](const Box& a, const Box& b) { return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0; });
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_NEAR(cards[0].y0, cards[1].y0, 1);
    EXPECT_NEAR(cards[1].x0 - cards[0].x0, 342 + theme.space_m, 2);
    EXPECT_GT(cards[2].y0, cards[0].y1);
    EXPECT_NEAR(cards[2].x0, cards[0].x0, 1);
}

TEST_F(CardShots, LightSensorRowsForEachSource)
{
    LauncherModel& m = load_binds();
    m.has_solar_sensor = true;
    m.settings.solar_source = 0;
    body = [&] { panel_solar_draw(&m, theme); };
    const std::string live = shot("controls-solar-live.png");
    m.settings.solar_source = 1;
    m.settings.solar_manual_step = 3;
    const std::string manual = shot("controls-solar-manual.png");
    const int level = sum(theme.bg) + 90;
    const ImRect inside(14, 4, 300, page_h - 4); // the labels, inside the card's border
    const auto live_rows = lines(live, inside, level), manual_rows = lines(manual, inside, level);
    // Live: postal code, country and the reading below the source row; manual: one level row.
    EXPECT_GE(live_rows.size(), manual_rows.size() + 2) << "live " << live_rows.size() << ", manual " << manual_rows.size();
    ASSERT_FALSE(manual_rows.empty());
    EXPECT_GT(live_rows.back().second, manual_rows.back().second + 40) << "the live card is taller";
}

} // namespace
