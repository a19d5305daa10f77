// Binding capture routing with SDL2 events built here and fed to try_capture: Escape and
// Backspace, the console's d-pad and stick rules, the stick threshold, assist chords from a
// virtual pad's held buttons, which pads a player captures from, mouse buttons in key slots,
// and the per-frame step that completes a d-pad capture from button state alone.
#include "tests/launcher/ui/controls/controls_fixture.h"

#include <memory>

#include "launcher/core/launcher_psx_binds.h"
#include "launcher/ui/launcher_capture.h"

namespace {

// The listed pad and the player's source share this GUID, so the pad can be found by it when no
// instance matches.
const char k_guid[] = "03000000341200007856000011010000";

// Two results have to be kept apart in these tests. feed() tells whether the event was consumed,
// while m.capturing tells whether the capture still waits. Most refused input is consumed and
// leaves the capture armed, so a true from feed() does not mean that anything was bound.
class CaptureTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        std::string error;
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without
        // the virtual pads.
        ASSERT_TRUE(virtual_gamepads_init(&error)) << error;
    }
    // The event is taken by value so that a temporary from key_event() and the like has an address
    // to pass on.
    bool feed(LauncherModel& m, SDL_Event e) { return try_capture(&m, &e); }
    // Player 1 on a listed pad (not opened) with the GUID.
    LauncherModel& on_listed_pad(int32_t id = 7)
    {
        LauncherModel& m = load();
        // The pad exists only in the front end's list; SDL has no such device. That is enough for
        // captures decided by events, but not for those that read held buttons, which use a
        // VirtualGamepad.
        g_pads[0] = listed_pad(uint32_t(id), "Pad", k_guid);
        g_pad_count = 1;
        // Source 2 is a gamepad. The player is tied to this id, and the events built for the same
        // id match it.
        launcher_model_set_source(&m, 0, 2, id, "Pad", k_guid);
        return m;
    }
};

TEST_F(CaptureTest, NothingArmedConsumesNothingAndEscapeEndsAllThree)
{
    LauncherModel& m = load();
    // With nothing armed, even Escape is left for the rest of the launcher.
    EXPECT_FALSE(feed(m, key_event(SDL_SCANCODE_ESCAPE)));
    EXPECT_FALSE(feed(m, key_event(SDL_SCANCODE_A)));
    // Each capture alone, and all three at once.
    for (int armed = 1; armed <= 7; armed++) {
        // The three low bits of armed choose the captures: 5, for example, arms the binding and
        // camera captures but not the hotkey one. The loop starts at 1 because 0 is the unarmed
        // case checked above.
        m.capturing = armed & 1;
        m.hotkey_capturing = armed & 2;
        m.camera_capturing = armed & 4;
        m.capture_button = 6;
        m.hotkey_index = 2;
        EXPECT_TRUE(feed(m, key_event(SDL_SCANCODE_ESCAPE))) << armed;
        EXPECT_FALSE(m.capturing || m.hotkey_capturing || m.camera_capturing) << armed;
    }
    // Slot 6 was the target in every round, so a key bound by mistake would show here in place of
    // its default.
    EXPECT_STREQ(m.key_labels[0][6], "X") << "Escape binds nothing";
}

TEST_F(CaptureTest, BackspaceClearsOnceAndItsRepeatsAreSwallowed)
{
    LauncherModel& m = load();
    launcher_model_begin_map_all(&m); // keyboard player: up, down, ... by key
    ASSERT_TRUE(m.capturing);
    ASSERT_EQ(m.capture_button, 0);
    EXPECT_TRUE(feed(m, key_event(SDL_SCANCODE_BACKSPACE)));
    EXPECT_STREQ(m.key_labels[0][0], "(unbound)");
    EXPECT_EQ(m.capture_button, 1) << "map-all moved on to down";
    // A held Backspace keeps sending repeats. If they counted as presses, one long press would
    // clear slot after slot during map-all.
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(feed(m, key_event(SDL_SCANCODE_BACKSPACE, true, true)));
    EXPECT_STREQ(m.key_labels[0][1], "Down") << "the repeats clear nothing";
    EXPECT_EQ(m.capture_button, 1);
    // A key binds the next one; a repeat of a key during map-all binds nothing.
    EXPECT_TRUE(feed(m, key_event(SDL_SCANCODE_G, true, true)));
    EXPECT_EQ(m.capture_button, 1);
    EXPECT_TRUE(feed(m, key_event(SDL_SCANCODE_G)));
    EXPECT_STREQ(m.key_labels[0][1], "G");
    EXPECT_EQ(m.capture_button, 2);
    // The hotkey and camera captures clear theirs and end.
    launcher_model_cancel_capture(&m);
    // Map-all was still waiting on slot 2, so it is cancelled first and only the hotkey capture is
    // left to receive the Backspace.
    launcher_model_begin_hk_capture(&m, 1);
    EXPECT_TRUE(feed(m, key_event(SDL_SCANCODE_BACKSPACE)));
    EXPECT_FALSE(m.hotkey_capturing);
    EXPECT_STREQ(m.hotkey_labels[1], "(unbound)");
}

TEST_F(CaptureTest, HotkeysIgnoreModifiersAloneAndTakeTheKeyWithItsModifiers)
{
    LauncherModel& m = load();
    launcher_model_begin_hk_capture(&m, 3);
    // A modifier may be the start of a combination, so it is consumed but neither binds nor ends
    // the capture.
    for (SDL_Scancode sc : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_RGUI})
        EXPECT_TRUE(feed(m, key_event(sc)));
    EXPECT_TRUE(m.hotkey_capturing);
    SDL_Event e = key_event(SDL_SCANCODE_K);
    e.key.keysym.sym = SDLK_k; // SDL's keymap needs the video subsystem, not started here
    // The modifier comes from this event's own state. The Shift, Alt and GUI presses fed before
    // leave no trace in the label.
    e.key.keysym.mod = KMOD_LCTRL;
    EXPECT_TRUE(feed(m, e));
    EXPECT_FALSE(m.hotkey_capturing);
    EXPECT_STREQ(m.hotkey_labels[3], "Ctrl+K");
}

TEST_F(CaptureTest, TheConsolesDpadSlotsTakeOnlyTheirOwnButton)
{
    LauncherModel& m = on_listed_pad();
    // The binding call counts players from 1, while pad_labels counts them from 0: player 1, slot
    // 0 here is pad_labels[0][0] below.
    launcher_binds_set_pad_button(&m, 1, 0, 1, 0, 0); // up on "a" first, to see it come back
    launcher_model_begin_pad_capture(&m, 0);
    // SDL numbers the d-pad 11 up, 12 down, 13 left and 14 right, and the slots 0 to 3 keep that
    // order. Slot 0 therefore takes 11 and slot 3 takes 14; button 0 is "a".
    for (int b : {12, 13, 14, 0})
        EXPECT_TRUE(feed(m, pad_button_event(7, b)));
    EXPECT_TRUE(m.capturing) << "slot 0 ignores every button but d-pad up";
    EXPECT_STREQ(m.pad_labels[0][0], "a");
    EXPECT_TRUE(feed(m, pad_button_event(7, 11)));
    EXPECT_FALSE(m.capturing);
    EXPECT_STREQ(m.pad_labels[0][0], "dpup");
    // The last d-pad slot (right) takes its own button too.
    launcher_binds_set_pad_button(&m, 1, 3, 1, 0, 0);
    launcher_model_begin_pad_capture(&m, 3);
    EXPECT_TRUE(feed(m, pad_button_event(7, 13)));
    EXPECT_TRUE(m.capturing);
    EXPECT_TRUE(feed(m, pad_button_event(7, 14)));
    EXPECT_FALSE(m.capturing);
    EXPECT_STREQ(m.pad_labels[0][3], "dpright");
    // Slot 5 (circle) refuses all four d-pad buttons and takes a face button.
    launcher_model_begin_pad_capture(&m, 5);
    for (int b = 11; b <= 14; b++)
        EXPECT_TRUE(feed(m, pad_button_event(7, b)));
    EXPECT_TRUE(m.capturing);
    EXPECT_TRUE(feed(m, key_event(SDL_SCANCODE_Q))) << "keys are swallowed in pad mode";
    // The player is tied to pad 7, so pad 8 cannot bind although button 3 is one that this slot
    // accepts.
    EXPECT_TRUE(feed(m, pad_button_event(8, 3))) << "another pad's press is swallowed";
    EXPECT_TRUE(m.capturing);
    EXPECT_TRUE(feed(m, pad_button_event(7, 3)));
    EXPECT_FALSE(m.capturing);
    EXPECT_STREQ(m.pad_labels[0][5], "y");
}

TEST_F(CaptureTest, SticksBindFromTwentyThousandAndOnlyIntoStickSlots)
{
    LauncherModel& m = on_listed_pad();
    launcher_model_begin_pad_capture(&m, 16);
    // Axis 0 is SDL's left stick X and axis 1 its Y. The slot starts as "lefty-", so a binding
    // made too early would change the label.
    EXPECT_TRUE(feed(m, pad_axis_event(7, 0, 19999)));
    EXPECT_TRUE(feed(m, pad_axis_event(7, 0, -19999)));
    EXPECT_TRUE(m.capturing) << "within -19999..19999 binds nothing";
    EXPECT_STREQ(m.pad_labels[0][16], "lefty-");
    // The sign of the value picks the direction: -20000 on axis 0 gives "leftx-", and 20000 on
    // axis 1 gives "lefty+" below.
    EXPECT_TRUE(feed(m, pad_axis_event(7, 0, -20000)));
    EXPECT_FALSE(m.capturing);
    EXPECT_STREQ(m.pad_labels[0][16], "leftx-");
    launcher_model_begin_pad_capture(&m, 17);
    EXPECT_TRUE(feed(m, pad_axis_event(7, 1, 20000)));
    EXPECT_FALSE(m.capturing) << "20000 binds";
    EXPECT_STREQ(m.pad_labels[0][17], "lefty+");
    // A stick is refused for a button slot (Select, just below the stick slots, too); a
    // trigger is taken there.
    launcher_model_begin_pad_capture(&m, 15);
    EXPECT_TRUE(feed(m, pad_axis_event(7, 0, 32767)));
    EXPECT_TRUE(m.capturing);
    // This arms slot 5 over the capture still waiting on slot 15, with no cancel between them.
    launcher_model_begin_pad_capture(&m, 5);
    EXPECT_TRUE(feed(m, pad_axis_event(7, 3, 32767)));
    EXPECT_TRUE(m.capturing);
    // Axis 5 is the right trigger, which a button slot accepts, while axis 3 is the right stick's
    // Y and was refused just above.
    EXPECT_TRUE(feed(m, pad_axis_event(7, 5, 32767)));
    EXPECT_FALSE(m.capturing);
    // rfind() with position 0 tests only how the label starts, so any ending after the trigger's
    // name is accepted.
    EXPECT_EQ(std::string(m.pad_labels[0][5]).rfind("righttrigger", 0), 0u) << m.pad_labels[0][5];
}

TEST_F(CaptureTest, AssistCaptureStoresChordsOfHeldButtonsAndSkipsSelectAlone)
{
    LauncherModel& m = load();
    ASSERT_TRUE(m.binds_in_settings);
    // A chord is read from the buttons the pad holds down, which an event built by hand does not
    // change. This test therefore needs a pad that SDL knows, and poll_pads() to list and open it.
    VirtualGamepad pad("Assist Pad", 0x1234, 0x0301);
    ASSERT_TRUE(pad.attached());
    poll_pads();
    launcher_model_begin_assist_capture(&m, 0, 1);
    EXPECT_TRUE(feed(m, pad_button_event(pad.id(), 4)));
    EXPECT_TRUE(m.capturing) << "Select alone is the chord's modifier, not a binding";
    // The buttons are held and SDL's state is updated before the event is fed, because the capture
    // looks at the held buttons when the event arrives.
    pad.button(2, true);
    pad.button(9, true);
    virtual_gamepads_update();
    EXPECT_TRUE(feed(m, pad_button_event(pad.id(), 9)));
    EXPECT_FALSE(m.capturing);
    // A chord is stored as 1000 plus one bit for each held button: 1000 + 4 + 512 = 1516 for
    // buttons 2 and 9.
    EXPECT_EQ(m.settings.assist_buttons[0], 1000 + (1 << 2) + (1 << 9));
    // Buttons left held would turn the single-button capture further down into a chord.
    pad.release_all();
    virtual_gamepads_update();
    launcher_model_begin_assist_capture(&m, 1, 1);
    EXPECT_TRUE(feed(m, pad_axis_event(pad.id(), 3, 25000)));
    // An axis is stored as 100 plus twice its number, plus 1 for the positive direction, so axis 3
    // pushed to 25000 gives 107.
    EXPECT_EQ(m.settings.assist_buttons[1], 100 + 2 * 3 + 1);
    launcher_model_begin_assist_capture(&m, 2, 1);
    EXPECT_TRUE(feed(m, pad_button_event(pad.id(), 0)));
    EXPECT_EQ(m.settings.assist_buttons[2], launcher_model_assist_pad_button_capture_binding(&m, 2, 0));
}

TEST_F(CaptureTest, APlayerWithoutAPadTakesAnyPadOnlyOffTheAnalogConsoles)
{
    LauncherModel& m = load();
    m.settings.player_source[0] = 2; // a gamepad player with no particular pad
    // The result has three values: 1 for a pad that was found, -1 for none to capture from, and 0
    // for a gamepad player tied to no particular pad. The caller decides what 0 allows, and the
    // pointer for the id may be null.
    EXPECT_EQ(launcher_pad_capture_resolve(&m, g_pads, g_pad_count, nullptr), 0);
    launcher_model_begin_pad_capture(&m, 5);
    EXPECT_TRUE(feed(m, pad_button_event(3, 2)));
    EXPECT_TRUE(m.capturing) << "the console's analog pad: no pad binds";
    const LauncherSystemProfile* other = profile_by_id("genesis");
    ASSERT_NE(other, nullptr);
    m.system_profile = other;
    // The bindings are loaded again because slots and labels depend on the system profile. The
    // source is then set once more, so the test does not rely on what the load leaves in it.
    launcher_binds_load(&m, config_.c_str(), keybinds_.c_str());
    m.settings.player_source[0] = 2;
    launcher_model_begin_pad_capture(&m, 1);
    ASSERT_TRUE(m.capturing);
    EXPECT_TRUE(feed(m, pad_button_event(3, 2)));
    EXPECT_FALSE(m.capturing) << "any pad binds";
    EXPECT_STREQ(m.pad_labels[0][1], "x");
}

TEST_F(CaptureTest, PadResolutionFollowsInstanceThenGuid)
{
    LauncherModel& m = load();
    int32_t got = -5;
    EXPECT_EQ(launcher_pad_capture_resolve(&m, g_pads, 0, &got), -1) << "a keyboard player";
    launcher_model_set_source(&m, 0, 2, 9, "Pad", k_guid);
    EXPECT_EQ(launcher_pad_capture_resolve(&m, g_pads, 0, &got), -1) << "not connected";
    // Pads 5 and 9 share the GUID and 5 comes first. A match by instance gives 9 and a match by
    // GUID gives 5, so the answer shows which rule was used.
    const LauncherPad pads[3] = {listed_pad(4, "Other", "0300000000000000"), listed_pad(5, "Pad", k_guid),
                                 listed_pad(9, "Pad", k_guid)};
    EXPECT_EQ(launcher_pad_capture_resolve(&m, pads, 3, &got), 1);
    EXPECT_EQ(got, 9) << "the bound instance before the first of the GUID";
    // Both the bound flag and the instance are cleared, which leaves only the GUID to go by.
    m.settings.player_pad_bound[0] = 0;
    m.player_pad_instance[0] = 0;
    EXPECT_EQ(launcher_pad_capture_resolve(&m, pads, 3, &got), 1);
    EXPECT_EQ(got, 5) << "unbound: the first pad of the GUID";
    // Player 2 now holds pad 5, so player 1's search by GUID has to pass over it and take 9.
    // Otherwise two players with the same model of pad would share one.
    launcher_model_set_source(&m, 1, 2, 5, "Pad", k_guid);
    EXPECT_EQ(launcher_pad_capture_resolve(&m, pads, 3, &got), 1);
    EXPECT_EQ(got, 9) << "player 2 holds the first";
    // The current player decides whose source is looked up. Index 8 gives -1 although the list
    // still holds pads with the GUID.
    m.player = 8;
    EXPECT_EQ(launcher_pad_capture_resolve(&m, pads, 3, &got), -1);
}

TEST_F(CaptureTest, MouseButtonsBindOnlyIntoTwoKeySlots)
{
    LauncherModel& m = load();
    // The last argument picks the key slot: 1 is the alternate key, so the result shows in
    // key_alt_labels and not in key_labels.
    launcher_model_begin_capture_slot(&m, 6, 1);
    EXPECT_TRUE(feed(m, mouse_button_event(6)));
    EXPECT_TRUE(m.capturing) << "buttons 1-5 only";
    EXPECT_TRUE(feed(m, mouse_button_event(3)));
    EXPECT_FALSE(m.capturing);
    EXPECT_STREQ(m.key_alt_labels[0][6], "Mouse3");
    // A mouse button is stored as 0x200 plus its number, 0x203 here. Reading it back through the
    // file's path shows that the capture has already saved it.
    EXPECT_EQ(skf_psx_binds_get_slot(keybinds_.c_str(), 0, 6, 1), 0x200 + 3);
    // One key slot: the click is swallowed and the capture goes on.
    int n = 0;
    const LauncherSystemProfile* all = launcher_system_profiles(&n);
    const LauncherSystemProfile* single = nullptr;
    for (int i = 0; i < n && !single; i++)
        if (all[i].key_slots < 2 && std::strcmp(all[i].console_id, "genesis") == 0)
            single = &all[i];
    ASSERT_NE(single, nullptr);
    m.system_profile = single;
    launcher_binds_load(&m, config_.c_str(), keybinds_.c_str());
    launcher_model_begin_capture(&m, 1);
    EXPECT_TRUE(feed(m, mouse_button_event(1)));
    EXPECT_TRUE(m.capturing);
}

TEST_F(CaptureTest, TheFrameStepCompletesADpadCaptureFromHeldButtons)
{
    LauncherModel& m = load();
    VirtualGamepad pad("Step Pad", 0x1234, 0x0302);
    ASSERT_TRUE(pad.attached());
    poll_pads();
    launcher_model_set_source(&m, 0, 2, pad.id(), "Step Pad", pad.guid().c_str());
    // The down slot is put on "a" first, so that the change to "dpdown" can be seen at the end.
    launcher_binds_set_pad_button(&m, 1, 1, 1, 0, 0);
    ASSERT_STREQ(m.pad_labels[0][1], "a");
    launcher_model_begin_pad_capture(&m, 1);
    // Held: the release wait goes on; at rest it ends.
    m.capture_wait_release = true;
    pad.button(0, true);
    virtual_gamepads_update();
    launcher_pad_capture_step(&m, g_pads, g_pad_count);
    EXPECT_TRUE(m.capture_wait_release);
    pad.button(0, false);
    virtual_gamepads_update();
    launcher_pad_capture_step(&m, g_pads, g_pad_count);
    EXPECT_FALSE(m.capture_wait_release);
    // Letting go ends the wait, not the capture: the slot is still to be filled.
    EXPECT_TRUE(m.capturing);
    // D-pad up held does not complete the down slot; d-pad down does, with no event at all.
    pad.button(11, true);
    virtual_gamepads_update();
    launcher_pad_capture_step(&m, g_pads, g_pad_count);
    EXPECT_TRUE(m.capturing);
    // D-pad up is still held at this point. The step looks for the slot's own button among those
    // held, so the extra one does not get in the way.
    pad.button(12, true);
    virtual_gamepads_update();
    launcher_pad_capture_step(&m, g_pads, g_pad_count);
    EXPECT_FALSE(m.capturing);
    EXPECT_STREQ(m.pad_labels[0][1], "dpdown");
}

} // namespace
