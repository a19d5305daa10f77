// The Controller page's model operations: sources with the automatic pad mode, pad modes,
// claims, the mouse rows, and the capture state machine (ranges, the pad-capture upgrade,
// map-all's order and end, stored values, assist values, hotkey and camera captures).
#include "tests/launcher/core/launcher_model_fixture.h"

#include <cstring>
#include <vector>

#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_profiles.h"

namespace {

// Finds a profile by its id in the launcher's own table and returns a pointer into it, or null for
// an unknown id. The std::string makes the comparison one of text; two plain char pointers would
// compare addresses.
const LauncherSystemProfile* profile(const char* id)
{
    int count = 0;
    const LauncherSystemProfile* all = launcher_system_profiles(&count);
    for (int i = 0; i < count; i++)
        if (std::string(all[i].console_id) == id)
            return &all[i];
    return nullptr;
}

class ModelInputTest : public LauncherModelTest {
protected:
    // Initialises a PlayStation model with pad modes, analog pads and, through the multitap, four
    // shown players. The fields are set before init(), which fits the settings to them. Each call
    // starts a newly initialised model, so a test may call it again for a fresh start.
    LauncherModel& psx()
    {
        info_.offers_pad_mode = 1;
        info_.offers_analog = 1;
        info_.max_players = 4;
        settings_.multitap = 1;
        LauncherModel& m = init();
        EXPECT_STREQ(m.system_profile->console_id, "psx");
        return m;
    }
};

TEST_F(ModelInputTest, SourcesAndPadModes)
{
    LauncherModel& m = psx();
    launcher_model_set_source(&m, 1, 2, 7, nullptr, nullptr);
    EXPECT_EQ(m.settings.player_source[1], 2);
    EXPECT_STREQ(m.player_pad_name[1], "Gamepad");
    EXPECT_STREQ(m.settings.player_pad_guid[1], "");
    // The instance is stored plus one, so 7 becomes 8 and 0 is left to mean that no pad is bound.
    EXPECT_EQ(m.settings.player_pad_bound[1], 8);
    EXPECT_EQ(m.settings.pad_mode[1], 1) << "a gamepad gives the analog mode";
    launcher_model_set_source(&m, 9, 2, 3, "Pad\n", "0123456789abcdef0123456789abcdef0123456789");
    EXPECT_EQ(std::strlen(m.settings.player_pad_guid[7]), 39u) << "player clamped to 7, GUID cut";
    // A name and a GUID are passed on purpose: for a keyboard they must be ignored and the
    // previous pad's data cleared. The pad mode goes back to 2.
    launcher_model_set_source(&m, 1, 1, 7, "x", "y");
    EXPECT_EQ(m.settings.pad_mode[1], 2);
    EXPECT_EQ(m.settings.player_pad_bound[1], 0);
    EXPECT_STREQ(m.player_pad_name[1], "");
    launcher_model_set_source(&m, 1, 5, 0, nullptr, nullptr);
    EXPECT_EQ(m.settings.player_source[1], 2) << "clamped, but no pad kept for a source other than exactly 2";
    EXPECT_EQ(m.settings.player_pad_bound[1], 0);

    m.settings.player_source[0] = 0;
    // The sources run 0, 1, 2 and back to 0, and the pad mode follows as with a direct choice. The
    // return value is the clamped player, here 0 for -3.
    EXPECT_EQ(launcher_model_cycle_player_src(&m, -3), 0);
    EXPECT_EQ(m.settings.player_source[0], 1);
    EXPECT_EQ(m.settings.pad_mode[0], 2);
    launcher_model_cycle_player_src(&m, 0);
    EXPECT_EQ(m.settings.player_source[0], 2);
    launcher_model_cycle_player_src(&m, 0);
    EXPECT_EQ(m.settings.player_source[0], 0);

    // A keyboard player is refused the analog mode; a gamepad player is not. Players 2-8
    // share one slot.
    launcher_model_set_source(&m, 0, 1, 0, nullptr, nullptr);
    launcher_model_set_pad_mode(&m, 0, 1);
    EXPECT_EQ(m.settings.pad_mode[0], 2);
    launcher_model_set_source(&m, 0, 2, 0, "P", "g");
    // Choosing the gamepad has already set mode 1, so 2 is put back by hand; otherwise the next
    // call's effect could not be seen.
    m.settings.pad_mode[0] = 2;
    launcher_model_set_pad_mode(&m, 0, 0);
    EXPECT_EQ(m.settings.pad_mode[0], 1);
    // Player 5 writes to slot 1, the shared one, and mode 7 is cut to 2.
    launcher_model_set_pad_mode(&m, 5, 7);
    EXPECT_EQ(m.settings.pad_mode[1], 2);
    EXPECT_EQ(launcher_model_active_button_count(&m, 5), 24);

    // Claims among the shown players.
    launcher_model_set_source(&m, 2, 2, 4, "P", "guid-a");
    EXPECT_EQ(launcher_model_gamepad_claimed(&m, 3, "guid-a"), 1);
    // A player's own pad does not count as claimed, or it could not be chosen again.
    EXPECT_EQ(launcher_model_gamepad_claimed(&m, 2, "guid-a"), 0);
    EXPECT_EQ(launcher_model_gamepad_instance_claimed(&m, 3, 4), 1);
    // An empty GUID identifies no pad, so it must not match the players who have none.
    EXPECT_EQ(launcher_model_gamepad_claimed(&m, 3, ""), 0);
    launcher_model_set_source(&m, 6, 2, 9, "P", "guid-b");
    EXPECT_EQ(launcher_model_gamepad_claimed(&m, 3, "guid-b"), 0) << "player 7 is not shown";
    m.allow_shared_gamepads = true;
    EXPECT_EQ(launcher_model_gamepad_claimed(&m, 3, "guid-a"), 0);
    EXPECT_EQ(launcher_model_gamepad_instance_claimed(&m, 3, 4), 0);

    EXPECT_EQ(launcher_model_deadzone_delta(&m, 0, 500), 100);
    launcher_model_set_deadzone(&m, 0, -4);
    EXPECT_EQ(m.settings.player_deadzone[0], 0);
}

TEST_F(ModelInputTest, MouseAndGyroRows)
{
    info_.offers_mouse_source = 1;
    info_.offers_gyro = 1;
    LauncherModel& m = psx();
    launcher_model_set_source(&m, 0, 2, 3, "P", "g");
    // The mouse goes with the keyboard, so switching it on takes player 1 off the gamepad and
    // forgets that pad's GUID.
    launcher_model_set_mouse_source(&m, 1);
    EXPECT_EQ(m.settings.player_source[0], 1);
    EXPECT_STREQ(m.settings.player_pad_guid[0], "");
    EXPECT_EQ(m.settings.mouse_source, 1);
    launcher_model_set_mouse_sensitivity(&m, 9.f);
    EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, 0.5f);
    launcher_model_set_mouse_bind(&m, 2, -7);
    EXPECT_EQ(m.settings.mouse_binds[2], -1);
    launcher_model_set_mouse_bind(&m, 3, 5);
    launcher_model_set_gyro_sensitivity(&m, 0.f);
    // A value set on the page is raised to the minimum of 0.25, whereas initialisation replaces a
    // stored -1 with 1.0.
    EXPECT_FLOAT_EQ(m.settings.gyro_sensitivity, 0.25f);
    const int32_t x = m.settings.mouse_invert_x;
    launcher_model_toggle_mouse_invert_x(&m);
    EXPECT_EQ(m.settings.mouse_invert_x, !x);
}

TEST_F(ModelInputTest, CaptureRangesAndStores)
{
    LauncherModel& m = psx();
    // The return value is the number of buttons, given even when the index is refused. Without a
    // profile it falls back to 12, so the 12 tried below is out of range as well.
    EXPECT_EQ(launcher_model_begin_capture(&m, 24), 24);
    EXPECT_FALSE(m.capturing) << "button 24 is out of range";
    m.system_profile = nullptr;
    EXPECT_EQ(launcher_model_begin_capture(&m, 12), 12);
    EXPECT_FALSE(m.capturing);
    // The profile must be put back before going on, since button 5 and the count of 24 below
    // depend on it.
    m.system_profile = profile("psx");

    // At most one kind of capture may be armed, or a single key press could be stored twice.
    // Starting a button capture has to end the other two.
    m.hotkey_capturing = m.camera_capturing = true;
    EXPECT_EQ(launcher_model_begin_capture_slot(&m, 5, 1), 24);
    EXPECT_TRUE(m.capturing && m.capture_mouse_allowed);
    EXPECT_FALSE(m.hotkey_capturing || m.camera_capturing || m.capture_pad);
    EXPECT_EQ(m.capture_slot, 1);
    EXPECT_EQ(m.capture_button, 5);
    // A capture has no player of its own; the value goes to the player shown on the page, hence to
    // row 1 of the bindings.
    m.player = 1;
    launcher_model_set_captured_key(&m, 44);
    EXPECT_EQ(m.settings.key_binds[1][5], 44);
    EXPECT_TRUE(m.capturing) << "stays armed";
    launcher_model_set_captured_pad(&m, 3);
    EXPECT_NE(m.settings.pad_binds[1][5], 3) << "a key capture takes no pad value";

    launcher_model_begin_pad_capture(&m, 30);
    EXPECT_TRUE(m.capture_pad) << "out of range while armed: the key capture becomes a pad capture";
    EXPECT_EQ(m.capture_button, 5);
    launcher_model_set_captured_pad(&m, 3);
    EXPECT_EQ(m.settings.pad_binds[1][5], 3);
    launcher_model_cancel_capture(&m);
    EXPECT_FALSE(m.capturing || m.capture_pad);
    launcher_model_begin_pad_capture(&m, 30);
    EXPECT_FALSE(m.capture_pad) << "nothing armed, nothing upgraded";

    // Assist captures need the bindings in the settings record.
    m.assist_count = 2;
    m.binds_in_settings = false;
    launcher_model_begin_assist_capture(&m, 1, 0);
    EXPECT_FALSE(m.capturing);
    m.binds_in_settings = true;
    launcher_model_begin_assist_capture(&m, 1, 1);
    EXPECT_TRUE(m.capturing && m.assist_capturing && m.capture_pad);
    launcher_model_set_captured_pad(&m, 1008);
    EXPECT_EQ(m.settings.assist_buttons[1], 1008);
    // A refused index leaves the earlier capture armed, so binding 1 remains the target.
    launcher_model_begin_assist_capture(&m, 2, 1);
    EXPECT_EQ(m.capture_button, 1) << "index 2 is past the count";
    launcher_model_begin_assist_capture(&m, 0, 0);
    launcher_model_set_captured_key(&m, 45);
    launcher_model_set_captured_pad(&m, 46);
    EXPECT_EQ(m.settings.assist_keys[0], 45);
    EXPECT_NE(m.settings.assist_buttons[0], 46) << "a key capture";

    // Two encodings share one integer. An ordinary binding is the button plus one, so 3 gives 4
    // and 0 stays free for none. The capture index instead uses 1000 plus a bit mask: button 3
    // gives 1000 + 8 = 1008. Button 31 is the last bit; 32 has no bit left and gives 0.
    m.assist_pad_capture_index = 1;
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(&m, 0, 3), 4);
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(&m, 1, 3), 1008);
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(&m, 1, 31), 1000 + (int32_t)(1u << 31));
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(&m, 0, 32), 0);

    launcher_model_begin_hk_capture(&m, 17);
    EXPECT_TRUE(m.hotkey_capturing);
    EXPECT_FALSE(m.capturing);
    // 18 is past the last hotkey and is ignored, so the capture for 17 goes on.
    launcher_model_begin_hk_capture(&m, 18);
    EXPECT_EQ(m.hotkey_index, 17);
    launcher_model_begin_camera_capture(&m, 11);
    EXPECT_TRUE(m.camera_capturing);
    EXPECT_FALSE(m.hotkey_capturing);
    launcher_model_cancel_camera_capture(&m);
    EXPECT_FALSE(m.camera_capturing);

    m.has_default_settings = true;
    m.default_settings.key_binds[1][5] = 99;
    launcher_model_reset_player_bindings(&m, 1);
    EXPECT_EQ(m.settings.key_binds[1][5], 99);
    m.assist_default_buttons[1] = 6;
    launcher_model_reset_assist_bindings(&m);
    EXPECT_EQ(m.settings.assist_buttons[1], 6);
}

// Map-all arms one button after another until all 24 are done. No value is stored on the way, so
// the test covers the order and the flags only. It runs once for the keyboard and once for a
// gamepad.
TEST_F(ModelInputTest, MapAllWalksTheButtonOrderAndEnds)
{
    const char* const order[24] = {"Up", "Down", "Left", "Right", "L-Stick Up"};
    for (const bool pad : {false, true}) {
        LauncherModel& m = psx();
        m.player = 0;
        if (pad)
            launcher_model_set_source(&m, 0, 2, 1, "P", "guid");
        else
            launcher_model_set_source(&m, 0, 1, 0, nullptr, nullptr);
        launcher_model_begin_map_all(&m);
        std::vector<int> armed;
        for (int step = 0; step < 24; step++) {
            // Asserted, because once the walk has stopped the button recorded next would mean
            // nothing.
            ASSERT_TRUE(m.map_all_active && m.capturing) << step;
            EXPECT_EQ(m.capture_pad, pad) << step;
            // From the second step on, a gamepad has to wait for a release; otherwise the button
            // still held from the previous step would be taken for the next one. The keyboard pass
            // does without it.
            EXPECT_EQ(m.capture_wait_release, pad && step > 0) << step;
            armed.push_back(m.capture_button);
            launcher_model_map_all_advance(&m);
        }
        EXPECT_FALSE(m.map_all_active || m.capturing || m.capture_pad || m.capture_wait_release);
        EXPECT_EQ(m.map_all_step, 0);
        EXPECT_EQ(armed, std::vector<int>(kPsxGamepadBindOrder, kPsxGamepadBindOrder + 24));
        // The comparison above fixes the indexes; this one fixes what the first five mean on
        // screen, so a reordered button table fails too.
        for (int i = 0; i < 5; i++)
            EXPECT_STREQ(m.system_profile->buttons[armed[i]].name, order[i]) << i;
        launcher_model_map_all_advance(&m);
        EXPECT_FALSE(m.capturing) << "nothing after the end";
    }
    LauncherModel& m = psx();
    launcher_model_set_source(&m, 0, 2, 1, "P", "guid");
    launcher_model_begin_map_all(&m);
    // One step is needed first, because the wait for release is not set at step 0 and the cancel
    // could not be seen to clear it.
    launcher_model_map_all_advance(&m);
    ASSERT_TRUE(m.capture_wait_release);
    launcher_model_cancel_capture(&m);
    EXPECT_FALSE(m.map_all_active || m.capture_wait_release || m.capturing);
    EXPECT_EQ(m.map_all_step, 0);
    m.system_profile = profile("snes");
    launcher_model_begin_map_all(&m);
    EXPECT_FALSE(m.map_all_active) << "the console's buttons only";
}

// No fixture is needed, as no model exists. Calls without a result only have to return; the others
// give fixed answers that still clamp or encode their arguments: player 9 becomes 7, and pad
// button 3 gives 4. The button count is 12, but beginning a capture returns 0, unlike a model
// without a profile, which answers 12.
TEST(ModelInputNull, EveryOperationTakesANullModel)
{
    launcher_model_set_source(nullptr, 0, 2, 1, "P", "g");
    EXPECT_EQ(launcher_model_cycle_player_src(nullptr, 9), 7);
    launcher_model_set_pad_mode(nullptr, 0, 1);
    EXPECT_EQ(launcher_model_active_button_count(nullptr, 0), 12);
    EXPECT_EQ(launcher_model_deadzone_delta(nullptr, 0, 5), 0);
    launcher_model_set_deadzone(nullptr, 0, 5);
    EXPECT_EQ(launcher_model_gamepad_instance_claimed(nullptr, 0, 1), 0);
    EXPECT_EQ(launcher_model_gamepad_claimed(nullptr, 0, "g"), 0);
    launcher_model_set_mouse_source(nullptr, 1);
    launcher_model_set_mouse_sensitivity(nullptr, 0.1f);
    launcher_model_toggle_mouse_invert_x(nullptr);
    launcher_model_toggle_mouse_invert_y(nullptr);
    launcher_model_set_mouse_bind(nullptr, 0, 1);
    launcher_model_set_gyro_sensitivity(nullptr, 1.f);
    EXPECT_EQ(launcher_model_begin_capture(nullptr, 0), 0);
    EXPECT_EQ(launcher_model_begin_capture_slot(nullptr, 0, 1), 0);
    EXPECT_EQ(launcher_model_begin_pad_capture(nullptr, 0), 0);
    launcher_model_begin_assist_capture(nullptr, 0, 0);
    launcher_model_begin_map_all(nullptr);
    launcher_model_map_all_advance(nullptr);
    launcher_model_set_captured_key(nullptr, 4);
    launcher_model_set_captured_pad(nullptr, 4);
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(nullptr, 0, 3), 4);
    launcher_model_cancel_capture(nullptr);
    launcher_model_begin_hk_capture(nullptr, 3);
    launcher_model_cancel_hk_capture(nullptr);
    launcher_model_begin_camera_capture(nullptr, 3);
    launcher_model_cancel_camera_capture(nullptr);
    launcher_model_reset_player_bindings(nullptr, 0);
    launcher_model_reset_assist_bindings(nullptr);
}

} // namespace
