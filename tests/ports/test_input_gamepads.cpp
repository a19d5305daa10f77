// Host gamepads (SDL2 virtual joysticks) in the player slots: assignment by GUID, preferred
// instance and order, with hot-plug through the gamepad events; wheels presented as JogCons;
// the radial stick conversion against a Python model over a grid; and a table of inputs
// sampled through the whole path into SIO, read back by a guest poll, for keyboard-only,
// gamepad-only and mixed players in modes 1, 2 and 0.
#include "tests/ports/input_fixture.h"

#include <sstream>

namespace {

// Button numbers handed to VirtualGamepad::button(). The guest's word is active low, and the rows
// of the last test show where each lands: A clears bit 14 (0xBFFF), B bit 13, Start bit 3 and
// d-pad up bit 4.
constexpr int BTN_A = 0, BTN_B = 1, BTN_START = 6, BTN_DPUP = 11;

class GamepadTest : public InputTest {
protected:
    // Plays the host frame's event drain: an added gamepad refreshes the slots; a removed one
    // held by a slot closes both and refreshes.
    static void drain_gamepad_events()
    {
        int added;
        s32 id;
        while (plat_sdl_next_gamepad_event(&added, &id)) {
            if (added)
                refresh_player_devices();
            else if (id == g_players[0].instance_id || id == g_players[1].instance_id) {
                // close_controller() closes both slots, not just the one whose device went, so the
                // refresh must follow to reopen a gamepad that is still attached. Removal of a
                // gamepad held by neither slot changes nothing.
                close_controller();
                refresh_player_devices();
            }
        }
    }
    static std::string refresh_said()
    {
        testing::internal::CaptureStdout();
        refresh_player_devices();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(GamepadTest, SlotsTakeGamepadsByPreferenceGuidAndOrder)
{
    VirtualGamepad first("Pad One", 0x1111, 0x0001), second("Pad Two", 0x2222, 0x0002);
    ASSERT_TRUE(first.attached() && second.attached());
    EXPECT_NE(first.id(), 0);
    EXPECT_NE(first.guid(), second.guid());

    // Player 2 prefers the first gamepad, so player 1 (no preference) takes the second.
    slot(0, PSX_PLAYER_GAMEPAD, 1);
    slot(1, PSX_PLAYER_GAMEPAD, 1, "", first.id());
    const std::string said = refresh_said();
    // Slot order alone would give player 1 the first gamepad. A preference in the later slot has
    // to keep that device away from the earlier one.
    EXPECT_EQ(g_players[0].instance_id, second.id());
    EXPECT_EQ(g_players[1].instance_id, first.id());
    EXPECT_STREQ(g_players[0].guid, second.guid().c_str()) << "the open device's GUID";
    EXPECT_EQ(g_players[0].preferred_instance_id, second.id());
    EXPECT_NE(said.find("corvane runtime: opened controller for slot 1 (instance " + std::to_string(second.id()) +
                        "): Pad Two\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("opened controller for slot 2 (instance " + std::to_string(first.id()) + "): Pad One\n"),
              std::string::npos);

    // A wanted GUID wins over order; an absent one takes the first eligible gamepad.
    close_controller();
    slot(0, PSX_PLAYER_GAMEPAD, 1, second.guid().c_str());
    slot(1, PSX_PLAYER_GAMEPAD, 1, "0300ffffffff0000ffff000000000000");
    refresh_said();
    EXPECT_EQ(g_players[0].instance_id, second.id());
    EXPECT_EQ(g_players[1].instance_id, first.id());
    EXPECT_STREQ(g_players[1].guid, first.guid().c_str());

    // An open gamepad whose GUID is no longer the wanted one is dropped and chosen again.
    std::snprintf(g_players[0].guid, sizeof g_players[0].guid, "%s", "0300eeeeeeee0000eeee000000000000");
    // Player 2's gamepad stays open until the next refresh. Player 1 looks for a replacement while
    // the first gamepad is still taken, and its wanted GUID matches nothing attached, so it ends
    // up with the second again.
    g_players[1].kind = PSX_PLAYER_NONE;
    refresh_said();
    EXPECT_EQ(g_players[1].gamepad, nullptr) << "a slot that is no gamepad slot closes its gamepad";
    EXPECT_EQ(g_players[0].instance_id, second.id()) << "player 2 still held the first gamepad";
    EXPECT_FALSE(sio_get_pad_connected(1));
    EXPECT_TRUE(sio_get_pad_connected(0));
}

TEST_F(GamepadTest, HotPlugAddAndRemove)
{
    slot(0, PSX_PLAYER_GAMEPAD, 1);
    refresh_said();
    EXPECT_EQ(g_players[0].gamepad, nullptr);
    EXPECT_TRUE(sio_get_pad_connected(0)) << "a gamepad slot is plugged in with or without its device";
    {
        // The pad lives for this block. It is detached at the closing brace, which queues the
        // removal that the drain after the block handles.
        VirtualGamepad pad("Late Pad", 0x3333, 0x0003);
        testing::internal::CaptureStdout();
        drain_gamepad_events();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(g_players[0].gamepad, nullptr);
        EXPECT_EQ(g_players[0].instance_id, pad.id());
        pad.button(BTN_A, true);
        sample_pad_into_sio();
        EXPECT_EQ(guest(0).buttons, 0xBFFF);
        pad.button(BTN_A, false);
    }
    drain_gamepad_events();
    EXPECT_EQ(g_players[0].gamepad, nullptr);
    // -1 marks a slot with no open device. The next sample must then read 0xFFFF, with nothing
    // left over from the lost pad.
    EXPECT_EQ(g_players[0].instance_id, -1);
    sample_pad_into_sio();
    EXPECT_EQ(guest(0).buttons, 0xFFFF);

    // The same name and numbers describe the same device, so the instance is what tells the
    // reattached pad from the stale one.
    VirtualGamepad again("Late Pad", 0x3333, 0x0003);
    testing::internal::CaptureStdout();
    drain_gamepad_events();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_players[0].instance_id, again.id()) << "a new instance of the same device is taken";
}

TEST_F(GamepadTest, WheelsPresentAsJogCon)
{
    // The match ignores case and finds the model anywhere in the name, even inside a word as in
    // xg29x. G2 9 fails because the space splits the model.
    const struct {
        const char* name;
        bool wheel;
    } names[] = {{"Logitech G29 Driving Force Racing Wheel", true}, {"logitech g29", true}, {"xg29x", true},
                 {"Thrustmaster T300RS", true},                     {"MOZA R5 Base", true}, {"Pad", false},
                 {"G2 9", false},                                    {"", false}};
    for (const auto& n : names)
        EXPECT_EQ(psx_controller_name_is_wheel(n.name), n.wheel) << n.name;
    EXPECT_FALSE(psx_controller_name_is_wheel(nullptr));

    VirtualGamepad wheel("Logitech G29 Racing Wheel", 0x046D, 0xC24F);
    slot(0, PSX_PLAYER_GAMEPAD, 2); // digital only: a wheel is a JogCon whatever the mode
    const std::string said = refresh_said();
    EXPECT_NE(said.find("corvane runtime: steering wheel detected for slot 1; using JogCon SIO input\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(g_players[0].is_wheel, 1);
    // The id is already right before the first sample, so the refresh itself tells SIO what kind
    // of pad is plugged in.
    EXPECT_EQ(guest(0).id, GUEST_JOGCON);
    // Full right, 32767, becomes the byte 0xFF. An ordinary gamepad in mode 2 turns its stick into
    // d-pad presses instead, as the sampled rows show.
    wheel.axis(PSX_AXIS_LEFTX, 32767);
    PsxNetPad pad;
    ASSERT_TRUE(capture_pad_slot_view(0, &pad, false, false));
    EXPECT_EQ(pad.type, 2);
    EXPECT_EQ(pad.lx, 0xFF) << "a wheel keeps its stick bytes";
    EXPECT_EQ(pad.buttons, 0xFFFF) << "and its stick does not press the d-pad";
    sample_pad_into_sio();
    EXPECT_EQ(guest(0).id, GUEST_JOGCON);
    close_controller();
    EXPECT_EQ(g_players[0].is_wheel, 0);
}

TEST_F(GamepadTest, StickConversionAgreesWithThePythonModel)
{
    // The grid has points on both sides of the 3277 deadzone, both ends of the signed 16-bit
    // range, and 23170, which is 32767 / sqrt(2), the value on each axis of a full diagonal push.
    const int values[] = {-32768, -32767, -30000, -20000, -8000, -3278, -3277, -1000, -1, 0,
                          1,      1000,   3276,   3277,   3278,  8000,  16384, 23170, 32767};
    const int deadzones[] = {-5, 0, 3277, 32766, 32767, 40000};
    const int antis[] = {-1, 0, 8000, 32767, 40000};
    // Inputs and results are written in the same order, one line per point, 19 * 19 * 6 * 5 =
    // 10830 in all. The model must print its pairs in that order and format, since the two texts
    // are compared whole.
    std::ostringstream in, mine;
    for (int x : values)
        for (int y : values)
            for (int dz : deadzones)
                for (int anti : antis) {
                    in << x << " " << y << " " << dz << " " << anti << "\n";
                    u8 ox, oy;
                    psx_stick_to_dualshock(x, y, dz, anti, &ox, &oy);
                    mine << int(ox) << " " << int(oy) << "\n";
                }
    write_file(dir / "sticks.txt", in.str());
    const ProcessRun r =
        run_process({"python3", CORVANE_SOURCE_DIR "/tests/ports/stick_model.py", (dir / "sticks.txt").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, mine.str());

    // Fixed points that do not depend on the model. A reading equal to the deadzone, 3277, is
    // still centered; 3278 is just outside and jumps to the anti value of 8000, and (8000 + 32768)
    // / 256 is 159, or 0x9F. A deadzone of 32767 centers even a full corner push.
    const struct {
        int x, y, dz, anti;
        u8 ox, oy;
    } cases[] = {
        {32767, 32767, 32767, 0, 0x80, 0x80}, {32767, 0, 0, 0, 0xFF, 0x80},   {-32768, 0, 0, 0, 0x00, 0x80},
        {3278, 0, 3277, 8000, 0x9F, 0x80},    {3277, 0, 3277, 8000, 0x80, 0x80}, {0, -32768, 3277, 0, 0x80, 0x00},
    };
    for (const auto& c : cases) {
        u8 ox, oy;
        psx_stick_to_dualshock(c.x, c.y, c.dz, c.anti, &ox, &oy);
        EXPECT_EQ(ox, c.ox) << c.x << "," << c.y << " dz " << c.dz << " anti " << c.anti;
        EXPECT_EQ(oy, c.oy) << c.x << "," << c.y << " dz " << c.dz << " anti " << c.anti;
    }
}

// One row: both slots' devices and modes, what is held, and what the guest reads on each port.
struct SampleCase {
    const char* name;
    s32 kind[2], mode[2];
    // The arguments are the two pads, not the two players: where just player 2 has a gamepad slot,
    // its inputs go to the first argument.
    std::function<void(VirtualGamepad&, VirtualGamepad&)> hold;
    std::vector<int> keys;
    GuestPad want[2];
};

// 0xFFFF is nothing pressed and 0x80 a centered stick byte. The bytes run left X, left Y, right X,
// right Y.
GuestPad gp(u8 id, u16 buttons, u8 lx = 0x80, u8 ly = 0x80, u8 rx = 0x80, u8 ry = 0x80)
{
    GuestPad g;
    g.id = id, g.buttons = buttons;
    g.sticks[0] = lx, g.sticks[1] = ly, g.sticks[2] = rx, g.sticks[3] = ry;
    return g;
}

TEST_F(GamepadTest, SampledInputsReachTheGuest)
{
    constexpr s32 KB = PSX_PLAYER_KEYBOARD, PAD = PSX_PLAYER_GAMEPAD, NONE = PSX_PLAYER_NONE;
    constexpr int KEY_X = 27, KEY_Z = 29, KEY_LEFT = 80, KEY_UP = 82, KEY_RETURN = 40;
    auto nothing = [](VirtualGamepad&, VirtualGamepad&) {};
    // In the analog keyboard row Left and Up clear bits 7 and 4, 0xFFFF - 0x80 - 0x10 = 0xFF6F,
    // and also push both left stick bytes to 0x00. Modes 0 and 2 give the digital id, mode 1 the
    // analog one.
    const SampleCase cases[] = {
        {"keyboard digital, both players share the default keys", {KB, KB}, {2, 2}, nothing, {KEY_X},
         {gp(GUEST_DIGITAL, 0xBFFF), gp(GUEST_DIGITAL, 0xBFFF)}},
        {"keyboard analog: stick keys push the stick, and the d-pad bit", {KB, NONE}, {1, 0}, nothing, {KEY_LEFT, KEY_UP},
         {gp(GUEST_ANALOG, 0xFF6F, 0x00, 0x00), GuestPad{}}}, // no device: port 2 unplugged
        {"keyboard mode 0 starts digital", {KB, KB}, {0, 0}, nothing, {KEY_RETURN},
         {gp(GUEST_DIGITAL, 0xFFF7), gp(GUEST_DIGITAL, 0xFFF7)}},
        {"gamepad digital reads the stick as the d-pad", {PAD, PAD}, {2, 2},
         [](VirtualGamepad& a, VirtualGamepad& b) {
             a.axis(PSX_AXIS_LEFTX, -20000);
             // Down is positive Y and clears bit 6; with Start's bit 3 the word is 0xFFFF - 0x40 -
             // 0x08 = 0xFFB7.
             b.axis(PSX_AXIS_LEFTY, 20000);
             b.button(BTN_START, true);
         },
         {}, {gp(GUEST_DIGITAL, 0xFF7F), gp(GUEST_DIGITAL, 0xFFB7)}},
        {"gamepad analog keeps the stick analog", {PAD, PAD}, {1, 1},
         [](VirtualGamepad& a, VirtualGamepad& b) {
             a.axis(PSX_AXIS_LEFTX, -32768);
             // The trigger is an axis on the host but a button for the guest: 20000 is far enough
             // to count as L2, bit 8.
             a.trigger(PSX_AXIS_TRIGGER_LEFT, 20000);
             // A diagonal of full length keeps its values: (23170 + 32768) / 256 = 218 = 0xDA, and
             // (-23170 + 32768) / 256 = 37 = 0x25.
             b.axis(PSX_AXIS_RIGHTX, 23170);
             b.axis(PSX_AXIS_RIGHTY, -23170);
             b.button(BTN_A, true);
         },
         {}, {gp(GUEST_ANALOG, 0xFEFF, 0x00, 0x80), gp(GUEST_ANALOG, 0xBFFF, 0x80, 0x80, 0xDA, 0x25)}},
        {"gamepad mode 0 reads digitally", {PAD, PAD}, {0, 0},
         [](VirtualGamepad& a, VirtualGamepad&) {
             a.axis(PSX_AXIS_LEFTY, -20000);
             a.button(BTN_B, true);
         },
         {}, {gp(GUEST_DIGITAL, 0xDFEF), gp(GUEST_DIGITAL, 0xFFFF)}},
        {"mixed: keyboard keys also count for the gamepad slot", {KB, PAD}, {2, 1},
         [](VirtualGamepad& a, VirtualGamepad&) { a.button(BTN_DPUP, true); }, {KEY_Z},
         {gp(GUEST_DIGITAL, 0x7FFF), gp(GUEST_ANALOG, 0x7FEF)}}, // player 2 takes the first pad
        {"mixed: a gamepad slot and a keyboard slot", {PAD, KB}, {1, 2},
         [](VirtualGamepad& a, VirtualGamepad&) {
             a.axis(PSX_AXIS_LEFTX, 32767);
             a.button(BTN_DPUP, true);
         },
         {}, {gp(GUEST_ANALOG, 0xFFEF, 0xFF, 0x80), gp(GUEST_DIGITAL, 0xFFFF)}},
    };
    VirtualGamepad a("Pad A", 0x4444, 0x0001), b("Pad B", 0x5555, 0x0002);
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        sio_test_reset();
        for (int p = 0; p < 2; p++)
            slot(p, c.kind[p], c.mode[p]);
        testing::internal::CaptureStdout();
        refresh_player_devices();
        testing::internal::GetCapturedStdout();
        if (c.kind[0] == PAD) {
            EXPECT_EQ(g_players[0].instance_id, a.id());
        }
        if (c.kind[1] == PAD) {
            // Pads go to gamepad slots in order, so player 2 gets pad b only when player 1 has a
            // gamepad slot too.
            EXPECT_EQ(g_players[1].instance_id, c.kind[0] == PAD ? b.id() : a.id());
        }
        // Both pads and the keyboard serve the whole table, so what the previous row held is let
        // go first. The row's own inputs must be in place before the sample, which takes the state
        // as it stands.
        a.release_all();
        b.release_all();
        release_keys();
        c.hold(a, b);
        for (int k : c.keys)
            hold_key(k);
        sample_pad_into_sio();
        for (u32 port = 0; port < 2; port++) {
            const GuestPad g = guest(port);
            EXPECT_EQ(g.id, c.want[port].id) << "port " << port;
            EXPECT_EQ(g.buttons, c.want[port].buttons) << "port " << port;
            for (int s = 0; s < 4; s++)
                EXPECT_EQ(g.sticks[s], c.want[port].sticks[s]) << "port " << port << " stick byte " << s;
        }
        // Frees both gamepads so the next row assigns them from the start.
        close_controller();
    }
}

} // namespace
