// The small Settings cards over the fake host's model: the SYSTEM card's built-in BIOS shown
// muted with its disabled Use button and tooltip, the named-BIOS status colour after a refused
// pick, the FMV optimisation button's reasons, the HOTKEYS card's columns at 600 and 900
// pixels and the console's hotkeys, the capture prompt, the ONLINE name stored at once, and the
// INPUT switches calling their toggles only on a click.
#include <algorithm>
#include <cmath>
#include <set>

#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_profiles.h"
#include "tests/launcher/ui/settings/settings_ui.h"

namespace {

// Tests draw one card each through body and then read back the recorded text runs, tooltips and
// item states. A change made directly to the model shows up only after the next frame() call, so
// most edits below are followed by frame(2) before anything is checked.
class SystemCards : public SettingsUi {
protected:
    // Gives a theme colour in the packed form a recorded run carries, so that the two can be
    // compared for equality.
    ImU32 u32(const LauncherThemeColor& c) const { return launcher_u32(c); }
    // The card's own window holds its items.
    ImGuiID in_card(const char* card, std::initializer_list<const char*> path) const { return id(card, path); }
};

TEST_F(SystemCards, BuiltInBiosIsMutedAndItsUseButtonDisabled)
{
    LauncherModel& m = init();
    m.bios_file_name = nullptr; // the generic form
    // With no path stored the built-in BIOS is already the active one, which is why the button is
    // expected to be disabled and the tooltip to say so.
    m.settings.bios_path[0] = 0;
    body = [&m, this] { panel_system_draw(&m, theme); };
    frame(2);
    const Run* value = run("BIOS OpenBIOS"); // the label and the value in the same colour
    ASSERT_NE(value, nullptr) << text;
    EXPECT_EQ(value->col, u32(theme.text_dim));
    EXPECT_TRUE(disabled("Use OpenBIOS"));
    const std::string tip = hover("system", in_card("system", {"Use OpenBIOS"}), 0.6f);
    EXPECT_NE(tip.find("OpenBIOS is already selected."), std::string::npos) << tip;

    const std::string bios = file("bios/chosen.bin", 512 * 1024);
    // The path is written straight into the settings without a picker, so the card has to work out
    // the button's state from the stored path on each draw. Pressing the button then empties the
    // path again.
    std::snprintf(m.settings.bios_path, sizeof m.settings.bios_path, "%s", bios.c_str());
    frame(2);
    EXPECT_FALSE(disabled("Use OpenBIOS"));
    const std::string with_path = hover("system", in_card("system", {"Use OpenBIOS"}), 0.6f);
    EXPECT_NE(with_path.find("Switch to bundled OpenBIOS (no rebuild)."), std::string::npos) << with_path;
    press(in_card("system", {"Use OpenBIOS"}));
    EXPECT_STREQ(m.settings.bios_path, "");

    // Other consoles offer Clear on the second line only with a path.
    m.system_profile = profile_by_id("genesis");
    // The press above left bios_path empty, so this checks the case without a path: neither Use
    // OpenBIOS nor Clear may be drawn.
    frame(2);
    EXPECT_EQ(run("Use OpenBIOS"), nullptr);
    EXPECT_EQ(run("Clear"), nullptr);
}

TEST_F(SystemCards, NamedBiosStatusStaysWarnAfterARefusedPick)
{
    LauncherModel& m = init();
    // The card has a generic form for a null bios_file_name, so the cases below mean something
    // only while the model names a BIOS.
    ASSERT_TRUE(m.bios_file_name && *m.bios_file_name);
    body = [&m, this] { panel_system_draw(&m, theme); };
    // The line is good only for ready without rejected. In the third case ready is still true, yet
    // the refusal's message replaces the OK text and takes the warn colour.
    struct Case {
        bool ready, rejected;
        const char* message;
        const char* line;
        bool good;
    } cases[] = {
        {true, false, "", "SCPH1001.BIN OK", true},
        {false, false, "", "SCPH1001.BIN required", false},
        {true, true, "That file is not a usable BIOS.", "That file is not a usable BIOS.", false},
    };
    for (const Case& c : cases) {
        m.bios_ready = c.ready;
        m.bios_rejected = c.rejected;
        // Copied for every case, so an empty message also wipes what an earlier case left behind.
        std::snprintf(m.bios_message, sizeof m.bios_message, "%s", c.message);
        frame(2);
        const Run* line = run(c.line);
        ASSERT_NE(line, nullptr) << c.line << "\n" << text;
        EXPECT_EQ(line->col, u32(c.good ? theme.good : theme.warn)) << c.line;
    }
    press(in_card("system", {"Select BIOS..."}));
    EXPECT_STREQ(named_bios_picker_title, "Select SCPH1001.BIN");
    EXPECT_TRUE(g_picker.open) << "the built-in browser answers without a desktop";
    EXPECT_STREQ(g_picker.title, "Select SCPH1001.BIN");
}

TEST_F(SystemCards, OptimizeButtonWaitsForAReadableImageAndNoJob)
{
    LauncherModel& m = init();
    m.bios_file_name = nullptr;
    // Only the presence of this callback matters here, since the test reads the button's state and
    // tooltip but never presses it. It captures nothing, so it converts to a plain function
    // pointer.
    m.pgo_optimize = [](const char*, char*, size_t, char*, size_t, SkiffLauncherCProgressFn, void*) { return 0; };
    body = [&m, this] { panel_system_draw(&m, theme); };
    frame(2);
    EXPECT_TRUE(disabled("Optimize FMV Playback"));
    std::string tip = hover("system", in_card("system", {"Optimize FMV Playback"}), 0.6f);
    EXPECT_NE(tip.find("Select a disc image first."), std::string::npos) << tip;
    launcher_model_set_rom(&m, file("discs/Game (Disc 1).cue").c_str());
    frame(2);
    ASSERT_TRUE(m.rom_loaded);
    EXPECT_FALSE(disabled("Optimize FMV Playback"));
    // Only the size text changes and no image is unloaded, so the button has to look at this text
    // as well as at rom_loaded.
    std::snprintf(m.rom_size_text, sizeof m.rom_size_text, "--"); // an image that cannot be read
    frame(2);
    EXPECT_TRUE(disabled("Optimize FMV Playback"));
    // The size text is still "--" here, so two reasons for a disabled button hold at once, and the
    // running job must be the one the tooltip gives.
    m.job_running = true;
    tip = hover("system", in_card("system", {"Optimize FMV Playback"}), 0.6f);
    EXPECT_NE(tip.find("A build job is already running."), std::string::npos) << tip;
}

TEST_F(SystemCards, HotkeysInColumnsByWidthWithTheConsolesSet)
{
    LauncherModel& m = init();
    body = [&m, this] { panel_hotkeys_draw(&m, theme); };
    // Counts columns by drawing the card at the given width and collecting the distinct x
    // positions of the hotkey names, rounded to whole pixels. Hotkeys that are not drawn have no
    // run and add nothing. Both window paddings are added because card_w is the width inside them.
    auto columns = [&](float card_w) {
        page_w = card_w + 2 * ImGui::GetStyle().WindowPadding.x;
        frame(3);
        std::set<int> xs;
        for (int i = 0; i < 18; i++)
            if (const Run* r = run(launcher_hotkey_name(i)))
                xs.insert(int(std::lround(r->at.x)));
        return xs.size();
    };
    EXPECT_EQ(columns(600), 2u);
    EXPECT_EQ(columns(900), 3u);
    EXPECT_EQ(columns(250), 1u);
    // Bits 0, 4, 7, 8, 9, 14, 15 and 17 are set, eight hotkeys in all. The indexes 0, 4, 7 and 9
    // used further down are among them.
    EXPECT_EQ(settings_hotkeys_visible(&m), 0x2C391u) << "fullscreen, fast-forward, volume, FPS, rewind, states";
    for (const char* hidden : {"Reset", "Pause", "Window bigger", "Open launcher"})
        EXPECT_EQ(run(hidden), nullptr) << hidden;

    m.system_profile = nullptr;
    // Without a profile the mask falls back to bits 0 to 10. The two flags set next add bits 11 to
    // 13 and bit 16, which makes 0x13FFF, while bits 14, 15 and 17 stay off.
    EXPECT_EQ(settings_hotkeys_visible(&m), 0x7FFu);
    m.has_solar_sensor = true;
    m.offers_launcher_hotkey = true;
    EXPECT_EQ(settings_hotkeys_visible(&m), 0x7FFu | 0x3800u | 0x10000u);

    // The buttons of one column line up; only the captured one asks for a key.
    m.system_profile = profile_by_id("psx");
    m.hotkey_capturing = true;
    m.hotkey_index = 4;
    // Called for its effect, not its result: the last width drawn was 250, where all names share
    // one column, and the alignment checks need the layout of 600.
    columns(600);
    EXPECT_EQ(runs_of("[ press... ]"), 1) << text;
    // Dear ImGui hashes the whole label, including the part after ##, so the caption must match
    // the drawn one exactly. The index in the suffix keeps two unbound hotkeys apart.
    auto button = [&](int i) {
        const std::string caption = std::string(m.hotkey_labels[i][0] ? m.hotkey_labels[i] : "(unbound)") + "##hk" +
                                    std::to_string(i);
        return in_card("hotkeys", {"hk", caption.c_str()}); // inside the table's scope
    };
    const ImRect a = rect("hotkeys", button(0)), b = rect("hotkeys", button(7));
    ASSERT_GT(a.GetWidth(), 0);
    EXPECT_FLOAT_EQ(a.GetWidth(), 130);
    EXPECT_NEAR(a.Min.x, b.Min.x, 0.5f) << "hotkeys 0 and 7 share the first column";
    // The button's left edge is measured against the width of "Volume down" although it stands
    // beside "Fullscreen", so the name column must be sized for all its rows and not for each row
    // alone.
    EXPECT_GT(a.Min.x, run("Fullscreen")->at.x + ImGui::CalcTextSize("Volume down").x + 15) << "past the widest name";
    m.hotkey_capturing = false;
    // Capturing is switched off first, so the press itself has to turn it on again and move the
    // index from 4 to 9.
    press(button(9));
    EXPECT_TRUE(m.hotkey_capturing);
    EXPECT_EQ(m.hotkey_index, 9);
}

TEST_F(SystemCards, OnlineNameIsStoredAtOnce)
{
    info_.offers_identity = 1;
    LauncherModel& m = init();
    m.settings.identity_name[0] = 0;
    m.identity_note = "Shown to the room.";
    body = [&m, this] { panel_identity_draw(&m, theme); };
    frame(2);
    EXPECT_NE(run("console default"), nullptr) << "the hint of an empty field\n" << text;
    EXPECT_NE(run("Shown to the room."), nullptr);
    edit(in_card("identity", {"##identity_name"}));
    // The field is active by now, and the three characters wait in ImGui's queue until the single
    // frame below takes them in.
    for (char c : std::string("Ana"))
        ImGui::GetIO().AddInputCharacter((unsigned)c);
    frame();
    EXPECT_STREQ(m.settings.identity_name, "Ana") << "no Enter needed";
}

TEST_F(SystemCards, InputSwitchesToggleOnlyOnAClick)
{
    info_.max_players = 4;
    LauncherModel& m = init();
    m.has_virtual_stylus = true;
    m.settings.multitap = 1;
    m.settings.multitap_analog = 0;
    m.settings.virtual_stylus = 0; // unset counts as on
    body = [&m, this] { panel_input_draw(&m, theme); };
    // Ten frames without a click catch a switch that writes its value back while drawing, for
    // example one that turns the unset 0 of the stylus into an explicit value.
    frame(10);
    EXPECT_EQ(m.settings.multitap, 1);
    EXPECT_EQ(m.settings.multitap_analog, 0);
    EXPECT_EQ(m.settings.virtual_stylus, 0) << "drawing changes nothing";
    press(in_card("input", {"Multitap"}));
    EXPECT_FALSE(launcher_model_multitap_enabled(&m));
    press(in_card("input", {"Multitap"}));
    EXPECT_TRUE(launcher_model_multitap_enabled(&m));
    press(in_card("input", {"Multitap analog (hack)"}));
    EXPECT_TRUE(launcher_model_multitap_analog_enabled(&m));
    press(in_card("input", {"Virtual Stylus"}));
    // The unset 0 was shown as on, so the first click means off and is stored as -1. Storing 0
    // would read as on again.
    EXPECT_EQ(m.settings.virtual_stylus, -1);
    frame(5);
    EXPECT_EQ(m.settings.virtual_stylus, -1);
    EXPECT_TRUE(launcher_model_multitap_analog_enabled(&m));
}

} // namespace
