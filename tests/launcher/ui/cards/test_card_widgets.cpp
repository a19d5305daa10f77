// The widgets every card shares and the availability of the optional panels: the left
// ellipsis measured with the context's own font, the mark's advance, the auto-sized card
// keeping the height its content took, the text link handing only web addresses to a
// stand-in xdg-open first on PATH, and the save, pak, input and other rules.
#include <algorithm>
#include <chrono>
#include <thread>

#include "launcher/core/launcher_model_saves.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "tests/launcher/ui/cards/card_ui.h"

namespace {

// The UTF-8 bytes of U+2026: one glyph but three bytes, which is why the check below compares
// three.
constexpr const char* k_ellipsis = "\xE2\x80\xA6";

using CardWidgets = CardUi;

TEST_F(CardWidgets, ElideLeftKeepsTheEndThatFits)
{
    // Filled inside the frame, where the font to measure with is current, and checked after it.
    std::string seen[6];
    body = [&] {
        char out[64];
        auto w = [](const std::string& t) { return ImGui::CalcTextSize(t.c_str()).x; };
        const std::string dots = k_ellipsis;
        seen[0] = elide_left("abcdef", w("abcdef"), out, sizeof out);
        // Half a pixel either way keeps rounding from deciding: here the ellipsis and "ef" just
        // fit, while on the next line not even "f" does.
        seen[1] = elide_left("abcdef", w(dots + "ef") + 0.5f, out, sizeof out);
        seen[2] = elide_left("abcdef", w(dots + "f") - 0.5f, out, sizeof out);
        seen[3] = elide_left("a", w("a") - 0.5f, out, sizeof out);
        seen[4] = elide_left("abcdef", w(dots) - 0.5f, out, sizeof out);
        // Four bytes hold three letters and the terminator, so "abcdef" becomes "abc" although the
        // width would allow it all.
        char small[4];
        seen[5] = elide_left("abcdef", w("abcdef"), small, sizeof small);
    };
    frame();
    EXPECT_EQ(seen[0], "abcdef");
    EXPECT_EQ(seen[1], std::string(k_ellipsis) + "ef");
    EXPECT_EQ(seen[2], k_ellipsis) << "narrower than the ellipsis and one letter";
    EXPECT_EQ(seen[3], k_ellipsis) << "a one-byte text that does not fit";
    EXPECT_EQ(seen[4], k_ellipsis);
    EXPECT_EQ(seen[5], "abc") << "cut to the buffer";

    // A path longer than any scratch buffer still shows its end.
    std::string tail;
    // The path is 419 bytes and fits in out, but the width allows only about 340 letters, so the
    // start must go.
    body = [&] {
        const std::string path = "/" + std::string(400, 'd') + "/Game (Disc 1).cue";
        char out[512];
        tail = elide_left(path.c_str(), ImGui::CalcTextSize(std::string(340, 'd').c_str()).x, out, sizeof out);
    };
    frame();
    // Stops the test before the substr below, whose start would wrap round on a text shorter than
    // 17 bytes.
    ASSERT_GT(tail.size(), 20u);
    EXPECT_EQ(tail.compare(0, 3, k_ellipsis), 0);
    EXPECT_EQ(tail.substr(tail.size() - 17), "Game (Disc 1).cue");
}

TEST_F(CardWidgets, StateMarkAdvancesOneLineBothWays)
{
    ImVec2 start[2], after_line[2], after_same[2];
    float line = 0, spacing_y = 0;
    body = [&] {
        line = ImGui::GetTextLineHeight();
        spacing_y = ImGui::GetStyle().ItemSpacing.y;
        for (int ok = 0; ok < 2; ok++) {
            start[ok] = ImGui::GetCursorScreenPos();
            state_mark(ok != 0, theme);
            // With no spacing, SameLine leaves the cursor at the mark's right edge, so the
            // difference in x is the mark's width.
            ImGui::SameLine(0, 0);
            after_same[ok] = ImGui::GetCursorScreenPos();
            ImGui::NewLine();
            // Draws the mark again from the same place, this time without SameLine, to measure the
            // step down. That step includes the style's item spacing.
            ImGui::SetCursorScreenPos(start[ok]);
            state_mark(ok != 0, theme);
            after_line[ok] = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(1, 1));
        }
    };
    frame();
    for (int ok = 0; ok < 2; ok++) {
        EXPECT_FLOAT_EQ(after_same[ok].x - start[ok].x, line) << ok;
        EXPECT_FLOAT_EQ(after_line[ok].y - start[ok].y, line + spacing_y) << ok;
    }
}

TEST_F(CardWidgets, AutoSizedCardTakesItsContentHeightOnTheNextFrame)
{
    int rows = 3;
    float height = 0, line = 0;
    body = [&] {
        line = ImGui::GetTextLineHeightWithSpacing();
        if (launcher_card_begin("probe"))
            for (int i = 0; i < rows; i++)
                ImGui::Text("row %d", i);
        // Called whatever launcher_card_begin returned. The card is then the last item, so its
        // size can be read.
        launcher_card_end();
        height = ImGui::GetItemRectSize().y;
    };
    // One frame measures the content and the next uses that height, so the size is read after two.
    frame(2);
    const float three = height;
    rows = 6;
    frame(2);
    // Going from three rows to six must add three line heights.
    EXPECT_NEAR(height - three, 3 * line, 0.5f);
    EXPECT_NE(window("probe"), nullptr);
}

TEST_F(CardWidgets, LinksReachTheOpenerOnlyForWebAddresses)
{
    const std::string log = (dir_ / "opened").string();
    // The script writes each argument on a line of its own, so the address with a space would show
    // as two lines if it were split.
    write_file(dir_ / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + log + "\"\n");
    std::filesystem::permissions(dir_ / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    const std::string saved = std::getenv("PATH");
    setenv("PATH", ((dir_ / "bin").string() + ":" + saved).c_str(), 1);
    const char* urls[] = {"https://example.org/a b", "HTTP://example.org/up", "file:///etc/passwd", "javascript:x",
                          "https://", "-http://x"};
    for (const char* url : urls) {
        body = [&] { setup_url_link("link", url); };
        frame();
        // Click the link's text at the top left of the page.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(ImGui::GetStyle().WindowPadding.x + 4, ImGui::GetStyle().WindowPadding.y + 4);
        frame();
        io.MouseDown[0] = true;
        frame();
        // The tooltip is expected for refused addresses too, so the user can see what the link
        // holds.
        EXPECT_TRUE(shows(url)) << "the address as the tooltip";
        io.MouseDown[0] = false;
        frame();
        // Moves the mouse off the link, so that the next address starts without hover or tooltip.
        io.MousePos = ImVec2(-1, -1);
        frame();
    }
    // Each opener runs on its own, so the two lines may land in either order.
    std::string text;
    // Waits at most five seconds (100 times 50 ms) and stops early once two lines are there.
    for (int i = 0; i < 100 && std::count(text.begin(), text.end(), '\n') < 2; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = read_file_text(log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // nothing else arrives
    setenv("PATH", saved.c_str(), 1);
    text = read_file_text(log);
    const std::string forward = "https://example.org/a b\nHTTP://example.org/up\n";
    const std::string backward = "HTTP://example.org/up\nhttps://example.org/a b\n";
    EXPECT_TRUE(text == forward || text == backward) << text;
}

TEST_F(CardWidgets, PanelAvailability)
{
    LauncherModel& m = init();
    // A copy, so that changing save_kind leaves the profile the model came with untouched.
    LauncherSystemProfile prof = *m.system_profile;
    m.system_profile = &prof;
    // Kind 2 has the panel without has_sram, kind 1 only with it, and kinds 0 and 3 not even then.
    struct Case {
        int save_kind;
        bool sram;
        bool want;
    } cases[] = {{2, false, true}, {1, false, false}, {1, true, true}, {0, true, false}, {3, true, false}};
    for (const Case& c : cases) {
        prof.save_kind = c.save_kind;
        m.has_sram = c.sram;
        EXPECT_EQ(avail_save(&m), c.want) << c.save_kind << " " << c.sram;
        // The panel looked up by name must agree with the direct call.
        EXPECT_EQ(launcher_panel_available(launcher_panel_find("save"), &m), c.want);
    }
    m.system_profile = nullptr;
    EXPECT_FALSE(avail_save(&m)) << "no profile";
    EXPECT_TRUE(launcher_panel_available(launcher_panel_find("game"), &m));
    m.system_profile = &prof;

    // The pak cards: only where the host offers paks, then when one port has its pak on.
    m.pak_port_count = 2;
    // Index 1 is the second port; -1 below switches its pak off again.
    m.settings.tpak_enabled[1] = 1;
    m.has_transfer_pak = false;
    EXPECT_FALSE(avail_tpak(&m)) << "pak cards off, a pak switched on";
    m.has_transfer_pak = true;
    EXPECT_EQ(avail_tpak(&m), launcher_model_pak_ports(&m) > 1);
    m.settings.tpak_enabled[1] = -1;
    EXPECT_FALSE(avail_tpak(&m));

    EXPECT_EQ(avail_input(&m), launcher_model_multitap_available(&m) || launcher_model_multitap_analog_available(&m) ||
                                   launcher_model_virtual_stylus_available(&m));
    m.offers_identity = true;
    EXPECT_TRUE(avail_identity(&m));
    m.has_solar_sensor = false;
    EXPECT_FALSE(avail_solar(&m));
    EXPECT_FALSE(avail_save(nullptr));
    EXPECT_FALSE(avail_tpak(nullptr));
    EXPECT_FALSE(launcher_panel_available(nullptr, &m));
}

TEST_F(CardWidgets, DelayedTooltipWaitsFortyHundredths)
{
    bool shown_early = false, shown_late = false;
    float hovered_for = 0;
    body = [&] {
        ImGui::Button("target", ImVec2(200, 40));
        launcher_tooltip_delayed("the tip");
        // Counts hover time as a sixtieth of a second a frame, so 40 frames reach about 0.67 s,
        // well past the delay.
        if (ImGui::IsItemHovered())
            hovered_for += 1.0f / 60.0f;
    };
    frame();
    ImGui::GetIO().MousePos = ImVec2(40, 20);
    for (int i = 0; i < 40; i++) {
        frame();
        const bool tip = shows("the tip");
        // Between 0.38 and 0.45 s nothing is checked, so a frame's rounding around 0.40 cannot
        // fail the test.
        if (hovered_for < 0.38f)
            shown_early |= tip;
        if (hovered_for > 0.45f)
            shown_late |= tip;
    }
    EXPECT_FALSE(shown_early);
    EXPECT_TRUE(shown_late);
}

} // namespace
