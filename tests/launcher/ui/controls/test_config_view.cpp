// The Controller page's configuration view and binding grids drawn in a Dear ImGui context
// without a window: profile buttons and the rename dialog, the deadzone slider's ranges, the
// cards only player 1 has, the gyro meter from an injected pad list, the shortcut table's
// columns and notes, the camera card of a mod feature, double key bindings with their
// tooltips, right-click clearing, the ordered grid and the automatic mapping; and the text of
// pad codes against SDL2's own names.
#include "tests/launcher/ui/controls/controls_cards.h"

#include <SDL.h>

#include <cstring>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_profiles.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_capture.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_controls.h"
#include "launcher/ui/launcher_pad_labels.h"
#include "tests/support/fake_mod_provider.h"

namespace {

const char k_guid[] = "03000000341200007856000011010000";

class ConfigView : public ControlsCardUi {
protected:
    LauncherModel& load()
    {
        LauncherModel& m = load_binds();
        body = [&m, this] { draw_controller_config_view(&m, theme); };
        page_w = k_w;
        return m;
    }
    void on_pad(LauncherModel& m, int p, float gyro = 0, bool has_gyro = false)
    {
        LauncherPad& pad = g_pads[0];
        pad = LauncherPad{};
        pad.instance_id = 4;
        std::snprintf(pad.name, sizeof pad.name, "Motion Pad");
        std::snprintf(pad.guid, sizeof pad.guid, "%s", k_guid);
        pad.gyro_valid = has_gyro;
        pad.gyro_z = gyro;
        g_pad_count = 1;
        launcher_model_set_source(&m, p, 2, 4, "Motion Pad", k_guid);
    }
    ImGuiTable* table(const std::string& win, const char* name)
    {
        ImGuiWindow* w = window(win);
        return w ? ImGui::TableFindByID(ImHashStr(name, 0, w->ID)) : nullptr;
    }
    // Holds the left button at the right end of the item for a frame.
    void click_right_end(const std::string& win, ImGuiID item)
    {
        const ImRect r = rect(win, item);
        ASSERT_GT(r.GetWidth(), 0);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(r.Max.x - 1, r.GetCenter().y);
        frame();
        io.MouseDown[0] = true;
        frame(2);
        io.MouseDown[0] = false;
        frame();
        io.MousePos = ImVec2(-1, -1);
    }
};

TEST(PadLabels, CodesReadAsSdlNamesTheConsolesWordsAxesAndChords)
{
    auto button = [](int b) { return std::string(SDL_GameControllerGetStringForButton(SDL_GameControllerButton(b))); };
    auto axis = [](int a) { return std::string(SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(a))); };
    const struct {
        int code;
        std::string text;
    } rows[] = {
        {0, "(unbound)"}, {-5, "(unbound)"}, {1000, "(unbound)"},
        {1, button(0)}, {5, "select"}, {10, "l1"}, {11, "r1"}, {8, "l3"}, {9, "r3"}, {13, button(12)},
        {101, axis(0) + "+"}, {100, axis(0) + "-"}, {111, axis(5) + "+"}, {998, "axis-"},
        {1003, button(0) + " + " + button(1)}, {1000 + (1 << 4) + (1 << 9), "select + l1"},
        {1000 + (1 << 30), "button"},
    };
    for (const auto& r : rows) {
        char out[96];
        const int n = settings_pad_label(r.code, out, sizeof out);
        EXPECT_EQ(out, r.text) << r.code;
        EXPECT_EQ(n, int(r.text.size())) << r.code;
    }
    char small[4];
    EXPECT_EQ(settings_pad_label(101, small, sizeof small), int(axis(0).size()) + 1);
    EXPECT_EQ(std::string(small), (axis(0) + "+").substr(0, 3));
    EXPECT_TRUE(settings_pad_button_is_select(4));
    EXPECT_FALSE(settings_pad_button_is_select(6));
    // Every button of a full chord fits or the text ends before the one that does not.
    char full[96];
    settings_pad_label(INT32_MAX, full, sizeof full); // many buttons held at once
    EXPECT_LT(std::strlen(full), 96u);
    EXPECT_NE(std::string(full).substr(std::strlen(full) - 1), "+");
}

TEST_F(ConfigView, ProfileButtonsNeedAPadAndRenameNeedsAName)
{
    LauncherModel& m = load();
    frame(3);
    EXPECT_TRUE(disabled("Rename Gamepad")) << "a keyboard player";
    EXPECT_TRUE(disabled("Delete Gamepad"));
    on_pad(m, 0);
    m.player_pad_name[0][0] = 0; // the dialog starts from the pad's name: empty here
    frame(3);
    EXPECT_FALSE(disabled("Rename Gamepad"));
    EXPECT_STREQ(m.player_pad_name[0], "Controller \xE2\x80\xA6" "11010000") << "a missing name is filled";
    press(id("cfg_src", {"Rename Gamepad"}));
    EXPECT_TRUE(shows("Display name for this gamepad:")) << text;
    ImGuiWindow* modal = window("Rename Gamepad");
    ASSERT_NE(modal, nullptr);
    EXPECT_FALSE(disabled("OK")) << "the pad's name to start from";
    // Emptied: OK is disabled and Enter renames nothing.
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_A] = 4;
    io.KeyMap[ImGuiKey_Backspace] = 42;
    io.KeyMap[ImGuiKey_Enter] = 40;
    edit(ImHashStr("##rename_pad", 0, modal->ID));
    auto key = [&](int k, bool ctrl = false) {
        io.KeyCtrl = ctrl;
        io.KeysDown[k] = true;
        frame();
        io.KeysDown[k] = false;
        io.KeyCtrl = false;
        frame();
    };
    key(4, true);
    key(42);
    EXPECT_TRUE(disabled("OK")) << text;
    key(40);
    EXPECT_STREQ(m.player_pad_name[0], "Controller \xE2\x80\xA6" "11010000") << "nothing renamed";
    EXPECT_TRUE(shows("Display name for this gamepad:")) << "the dialog stays";
    press(ImHashStr("Cancel", 0, modal->ID));
    EXPECT_FALSE(shows("Display name for this gamepad:"));
}

TEST_F(ConfigView, DeadzoneSliderRangeFollowsTheValue)
{
    LauncherModel& m = load();
    m.settings.player_deadzone[0] = 70;
    frame(3);
    EXPECT_TRUE(shows("70%")) << text;
    click_right_end("cfg_src", id("cfg_src", {"##dz"}));
    EXPECT_EQ(m.settings.player_deadzone[0], 100) << "0-100 while above 50";
    m.settings.player_deadzone[0] = 50;
    frame(2);
    click_right_end("cfg_src", id("cfg_src", {"##dz"}));
    EXPECT_EQ(m.settings.player_deadzone[0], 50) << "0-50 from 50";
}

TEST_F(ConfigView, MotionMeterReadsTheInjectedPadsGyroAndOnlyPlayerOneHasIt)
{
    LauncherModel& m = load();
    m.offers_gyro = true;
    m.settings.gyro_sensitivity = 1.0f;
    on_pad(m, 0, 20.0f, true);
    frame(3);
    EXPECT_TRUE(shows("Output -1536 / 1536 Sensor +20.00 rad/s")) << text;
    EXPECT_TRUE(shows("Motion Pad"));
    // The needle sits at the meter's left edge in the ok colour.
    ImGuiWindow* card = window("cfg_motion");
    ASSERT_NE(card, nullptr);
    const ImRect meter = rect("cfg_motion", id("cfg_motion", {"##gyro_meter"}));
    ASSERT_GT(meter.GetWidth(), 0);
    auto needle_x = [&](const LauncherThemeColor& c) {
        float x = -1;
        for (const ImDrawVert& v : card->DrawList->VtxBuffer)
            if (v.col == launcher_u32(c) && v.pos.y <= meter.Min.y + 4)
                x = v.pos.x;
        return x;
    };
    EXPECT_NEAR(needle_x(theme.good), meter.Min.x, 2.0f);
    // A pad without a reading: centre, warn, +0.
    on_pad(m, 0, 20.0f, false);
    frame(2);
    EXPECT_TRUE(shows("Selected controller has no gyro sensor")) << text;
    EXPECT_TRUE(shows("Output +0 / 1536 Sensor +0.00 rad/s"));
    EXPECT_NEAR(needle_x(theme.warn), meter.GetCenter().x, 2.0f);
    m.player = 1;
    frame(2);
    EXPECT_EQ(text.find("M O T I O N"), std::string::npos) << "player 2 has no motion card";
}

TEST_F(ConfigView, ShortcutTableColumnsAndNotesFollowPlayerOnesPad)
{
    LauncherModel& m = load();
    m.settings.assist_buttons[0] = 1; // a single button
    frame(3);
    ImGuiTable* t = table("cfg_assist_binds", "controller_assist_binds");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ColumnsCount, 2);
    EXPECT_TRUE(shows("Controller shortcuts hidden: set Player 1's input source to a gamepad.")) << text;
    m.settings.player_source[0] = 2;
    frame(2);
    EXPECT_TRUE(shows("Controller shortcuts hidden: Player 1's gamepad is not connected.")) << text;
    on_pad(m, 0);
    frame(2);
    t = table("cfg_assist_binds", "controller_assist_binds");
    EXPECT_EQ(t->ColumnsCount, 3);
    char chord[48];
    settings_pad_label(m.settings.assist_buttons[1], chord, sizeof chord);
    EXPECT_TRUE(shows("select + a")) << text;
    EXPECT_TRUE(shows(chord)) << "a chord without the prefix";
    EXPECT_FALSE(shows(std::string("select + ") + chord));
    EXPECT_TRUE(shows("Single-button shortcuts fire with Select held; capture two buttons together for a chord without Select."));
}

TEST_F(ConfigView, TheCameraCardNeedsAnEnabledFeatureWithCameraBindings)
{
    FakeModProvider mods;
    mods.add_package("voxel", "Voxel");
    FakeModFeature& f = mods.add_feature("voxel", "camera", false, true);
    LauncherModel& m = load();
    m.mod_provider = &mods.table;
    frame(2);
    EXPECT_FALSE(shows("Look up"));
    f.record.camera_binds = 1;
    frame(3);
    EXPECT_TRUE(shows("Look up")) << text;
    EXPECT_TRUE(shows("Right stick up"));
    EXPECT_TRUE(shows("Toggle Voxel 3D"));
    m.player = 1;
    frame(2);
    EXPECT_FALSE(shows("Look up")) << "player 1 only";
}

TEST_F(ConfigView, DoubleKeysAreMarkedAndNamedAndRightClickClearsOnlyOutsideACapture)
{
    LauncherModel& m = load();
    launcher_binds_set_button_slot(&m, 1, 8, 1, 27); // X on L1's alternate, as on Cross's primary
    frame(3);
    const std::vector<Run> xs = [&] {
        std::vector<Run> out;
        for (const Run& r : runs)
            if (r.text == "X")
                out.push_back(r);
        return out;
    }();
    ASSERT_EQ(xs.size(), 2u) << text;
    for (const Run& r : xs)
        EXPECT_EQ(r.col, launcher_u32(theme.warn));
    const ImGuiID grid = ImHashStr("psx_key_binds", 0, window("cfg_binds")->ID);
    const ImGuiID cross = nested("cfg_binds", {6, 0}, "X", grid);
    const ImGuiID l1_alt = nested("cfg_binds", {8, 1}, "X", grid);
    EXPECT_NE(hover("cfg_binds", cross).find("Primary bind: X\nAlso bound to: L1"), std::string::npos);
    EXPECT_NE(hover("cfg_binds", l1_alt).find("Alternate bind: X\nAlso bound to: Cross"), std::string::npos);
    const Run* dash = run("-");
    ASSERT_NE(dash, nullptr) << "an unbound alternate";
    EXPECT_EQ(dash->col, launcher_u32(theme.text_dim));
    // Right-click during a capture keeps the key; without one it clears it.
    auto right_click = [&](ImGuiID item) {
        const ImRect r = rect("cfg_binds", item);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = r.GetCenter();
        frame();
        io.MouseDown[1] = true;
        frame();
        io.MouseDown[1] = false;
        frame();
        io.MousePos = ImVec2(-1, -1);
        frame();
    };
    launcher_model_begin_capture_slot(&m, 0, 0);
    right_click(l1_alt);
    EXPECT_STREQ(m.key_alt_labels[0][8], "X");
    launcher_model_cancel_capture(&m);
    right_click(l1_alt);
    EXPECT_STREQ(m.key_alt_labels[0][8], "(unbound)");
}

// The default keys: the arrow keys serve each d-pad direction and its left-stick twin, which
// is one binding, not a key bound twice; a third control on an arrow key is. On the page
// width of the launcher's window the keyboard grid's third column ends inside its card.
TEST_F(ConfigView, DefaultArrowKeysAreNotDoubleAndTheKeyGridFitsItsCard)
{
    LauncherModel& m = load();
    page_w = 1052; // the page of the launcher's 1100-wide window
    frame(3);
    const auto runs_of = [&](const char* key) {
        std::vector<Run> out;
        for (const Run& r : runs)
            if (r.text == key)
                out.push_back(r);
        return out;
    };
    for (const char* key : {"Up", "Down", "Left", "Right"}) {
        SCOPED_TRACE(key);
        const std::vector<Run> found = runs_of(key);
        ASSERT_GE(found.size(), 2u) << text; // the d-pad's and the stick's slots (labels besides)
        for (const Run& r : found)
            EXPECT_NE(r.col, launcher_u32(theme.warn));
    }
    ImGuiWindow* card = window("cfg_binds");
    ASSERT_NE(card, nullptr);
    const ImGuiID grid = ImHashStr("psx_key_binds", 0, card->ID);
    const ImRect r3_alt = rect("cfg_binds", nested("cfg_binds", {13, 1}, "-", grid));
    ASSERT_GT(r3_alt.GetWidth(), 0) << "R3's alternate slot, the grid's last cell";
    EXPECT_LE(r3_alt.Max.x, card->InnerRect.Max.x) << "the third column is cut off";

    launcher_binds_set_button_slot(&m, 1, 6, 0, 82); // the Up arrow on Cross too
    frame(3);
    int warned = 0;
    for (const Run& r : runs_of("Up"))
        warned += r.col == launcher_u32(theme.warn);
    EXPECT_EQ(warned, 3) << "Up, L-Stick Up and Cross\n" << text;
    const ImGuiID stick_up = nested("cfg_binds", {16, 0}, "Up", grid);
    EXPECT_NE(hover("cfg_binds", stick_up).find("Also bound to: Up, Cross"), std::string::npos);
}

TEST_F(ConfigView, TheOrderedGridNeedsItsButtonCountAndAutoMapEndsAfterTheLastCell)
{
    LauncherModel& m = load();
    LauncherSystemProfile snes = *profile_by_id("snes");
    m.system_profile = &snes;
    launcher_binds_load(&m, config_.c_str(), keybinds_.c_str());
    m.binds_in_settings = false;
    m.settings.player_source[0] = 1;
    frame(3);
    ImGuiTable* t = table("cfg_binds", "binds");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ColumnsCount, 3) << "twelve buttons in three columns of four";
    const LauncherPadMode short_mode[1] = {{5, "Short", 10}};
    snes.pad_modes = short_mode;
    snes.pad_mode_count = 1;
    m.settings.pad_mode[0] = 5;
    frame(2);
    t = table("cfg_binds", "binds");
    EXPECT_NE(t->ColumnsCount, 3) << "ten buttons: the plain layout";
    EXPECT_LE(t->ColumnsCount, 4);
    snes.pad_mode_count = 0;
    // Auto map: each cell in order until the last, then idle.
    press(id("cfg_binds", {"Auto Map All"}));
    int captures = 0;
    for (int guard = 0; guard < 40 && launcher_pad_mapping_running(); guard++) {
        frame();
        if (m.capturing) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = SDL_Scancode(SDL_SCANCODE_A + captures);
            EXPECT_TRUE(try_capture(&m, &e));
            captures++;
        }
    }
    EXPECT_FALSE(launcher_pad_mapping_running());
    EXPECT_EQ(captures, 12);
    // Escape stops it at once.
    press(id("cfg_binds", {"Auto Map All"}));
    ASSERT_TRUE(launcher_pad_mapping_running());
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = 41;
    launcher_model_cancel_capture(&m);
    io.KeysDown[41] = true;
    frame();
    io.KeysDown[41] = false;
    frame();
    EXPECT_FALSE(launcher_pad_mapping_running());
}

} // namespace
