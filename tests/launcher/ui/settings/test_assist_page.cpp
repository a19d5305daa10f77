// The Assist Tools and Credits pages over the fake host's model: the fast-forward slider only
// over a range, the controller column on a PlayStation only for player 1's connected gamepad
// (by instance or GUID) with the notes of each case, "select + " before one-button codes there
// and chords without it, the capture prompt on the captured row only, and the credits text
// (drawn whole however long) or its fallback.
#include <cstring>

#include "launcher/core/launcher_profiles.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_pad_labels.h"
#include "platform/sdl/plat_sdl_input.h"
#include "launcher/ui/launcher_settings.h"
#include "tests/launcher/ui/controls/controls_cards.h"

namespace {

constexpr const char k_guid[] = "03000000341200007856000011010000";

class AssistPage : public ControlsCardUi { // empties the front end's pad list after each test
protected:
    LauncherModel& page()
    {
        LauncherModel& m = init();
        body = [&m, this] { page_assist_draw(&m, theme); };
        return m;
    }
    static std::string pad_text(int code)
    {
        char out[96];
        settings_pad_label(code, out, sizeof out);
        return out;
    }
};

TEST_F(AssistPage, FastForwardSliderOnlyOverARange)
{
    LauncherModel& m = page();
    m.fast_forward_min = m.fast_forward_max = 2;
    frame(2);
    EXPECT_FALSE(shows("FAST-FORWARD SPEED")) << text;
    m.fast_forward_min = 2;
    m.fast_forward_max = 8;
    m.settings.fast_forward_speed = 4;
    frame(2);
    EXPECT_TRUE(shows("FAST-FORWARD SPEED"));
    EXPECT_NE(run("4x"), nullptr) << text;
    press(id("assist_tools_page", {"Enable Assist Tools / Cheats"}));
    EXPECT_EQ(m.settings.assist_enabled, 1);
    EXPECT_TRUE(shows("This optional host mode")) << "the fallback note";
}

TEST_F(AssistPage, ControllerColumnFollowsPlayerOnesGamepad)
{
    LauncherModel& m = page();
    ASSERT_TRUE(launcher_model_console_is(&m, "psx"));
    m.settings.player_source[0] = 1;
    frame(2);
    EXPECT_NE(run("Action Keyboard"), nullptr) << "two columns\n" << text;
    EXPECT_TRUE(shows("Controller shortcuts hidden: set Player 1's input source to a gamepad."));

    m.settings.player_source[0] = 2;
    m.player_pad_instance[0] = 41;
    std::snprintf(m.settings.player_pad_guid[0], sizeof m.settings.player_pad_guid[0], "%s", k_guid);
    frame(2);
    EXPECT_TRUE(shows("Controller shortcuts hidden: Player 1's gamepad is not connected.")) << text;

    g_pads[0].instance_id = 7; // another instance of the same pad
    std::snprintf(g_pads[0].guid, sizeof g_pads[0].guid, "%s", k_guid);
    g_pad_count = 1;
    frame(2);
    EXPECT_NE(run("Action Keyboard Controller"), nullptr) << "matched by GUID\n" << text;
    EXPECT_FALSE(shows("Controller shortcuts hidden"));
    g_pads[0].guid[0] = 0;
    g_pads[0].instance_id = 41;
    EXPECT_TRUE(assist_controller_column_shown(&m)) << "matched by instance";
    m.player_pad_instance[0] = 0;
    g_pads[0].instance_id = 0;
    EXPECT_FALSE(assist_controller_column_shown(&m)) << "instance 0 matches nothing";

    m.system_profile = profile_by_id("genesis");
    m.settings.player_source[0] = 1;
    EXPECT_TRUE(assist_controller_column_shown(&m)) << "other consoles always show it";
}

TEST_F(AssistPage, SelectBeforeOneButtonCodesOnTheConsoleOnly)
{
    LauncherModel& m = page();
    m.settings.player_source[0] = 2;
    m.player_pad_instance[0] = 3;
    g_pads[0].instance_id = 3;
    g_pad_count = 1;
    const int chord = 1000 + (1 << 0) + (1 << 1); // two face buttons, no select
    m.settings.assist_buttons[0] = 5;
    m.settings.assist_buttons[1] = chord;
    m.settings.assist_buttons[2] = m.settings.assist_buttons[3] = 0;
    frame(2);
    EXPECT_NE(run("select + " + pad_text(5)), nullptr) << text;
    EXPECT_NE(run(pad_text(chord)), nullptr) << "a chord reads its label alone\n" << text;
    EXPECT_EQ(run("select + " + pad_text(chord)), nullptr);
    EXPECT_TRUE(shows("Single-button shortcuts fire with Select held"));

    m.settings.assist_buttons[0] = 0;
    frame(2);
    EXPECT_FALSE(shows("Single-button shortcuts")) << "only with a one-button binding";

    m.system_profile = profile_by_id("genesis");
    m.settings.assist_buttons[0] = 5;
    frame(2);
    EXPECT_NE(run(pad_text(5)), nullptr);
    EXPECT_FALSE(shows("select + ")) << text;
}

TEST_F(AssistPage, OnlyTheCapturedRowAsksForAKey)
{
    LauncherModel& m = page();
    m.capturing = m.assist_capturing = true;
    m.capture_pad = false;
    m.capture_button = 2;
    frame(2);
    EXPECT_EQ(runs_of("[ press a key... ]"), 1) << text;
    EXPECT_TRUE(shows("Listening... (Esc cancels, Backspace unbinds)"));
    // The prompt sits on the third action's row.
    const Run* prompt = run("[ press a key... ]");
    const Run* action = run(m.assist_labels[2]);
    ASSERT_TRUE(prompt && action) << text;
    EXPECT_NEAR(prompt->at.y, action->at.y, 1);

    m.capturing = m.assist_capturing = false;
    const int row = 1;
    m.settings.assist_keys[1] = 10; // G
    const std::string caption = std::string(plat_sdl_scancode_name(10)) + "##key";
    frame(2);
    press(ImHashStr(caption.c_str(), 0, ImHashData(&row, sizeof row, id("assist_tools_page", {"assist_binds"}))));
    EXPECT_TRUE(m.capturing && m.assist_capturing) << caption;
    EXPECT_EQ(m.capture_button, 1);
    EXPECT_FALSE(m.capture_pad);
}

TEST_F(AssistPage, CreditsTextOrItsFallback)
{
    LauncherModel& m = init();
    body = [&m, this] { page_credits_draw(&m, theme); };
    m.credits_text = nullptr;
    frame(2);
    EXPECT_TRUE(shows("Credits have not been supplied for this title.")) << text;
    std::string credits; // past Dear ImGui's 3 KiB formatting buffer, still on the page
    for (int i = 0; i < 700; i++)
        credits += "word ";
    credits += "THE END";
    m.credits_text = credits.c_str();
    frame(2);
    EXPECT_FALSE(shows("Credits have not been supplied"));
    EXPECT_TRUE(shows("THE END")) << "drawn whole, however long";
}

} // namespace
