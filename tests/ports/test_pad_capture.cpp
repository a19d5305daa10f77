// Pad sampling's rules: how many players are sampled, PSX_HOLD_PADS, PSX_DEV_INPUT over every
// connected gamepad, the self-check's override word, the save-state guard's neutral pad, the
// mod controller policy (its query and refused answers), keyboard keys in the offline and the
// netplay capture, and the mod pad extension's host callbacks (a source's state and release,
// the mode override, the trigger scaling of the host extras and a debug client's forced
// triggers in their place, the host pad).
#include "tests/ports/input_fixture.h"

#include "debug/debug_internal.h"
#include "debug/debug_trace_state.h"
#include "tests/support/child_process.h"

namespace {

// Feeds keyboard keys, virtual gamepads, mod callbacks and debug requests into the pad capture and
// checks the result, either as a PsxNetPad or as what the emulated port holds. Button words are
// active low: 0xFFFF is nothing pressed, and X alone gives 0xBFFF. Mode 1 is analog and mode 2
// digital, while a pad's type is 1 for analog and 0 for digital. The policy and source callbacks
// are plain functions without a test object, so they exchange data with the tests through
// file-level variables, which SetUp resets before each test.
constexpr int KEY_X = 27, KEY_UP = 82, KEY_LEFT = 80;
constexpr int BTN_A = 0;

ZUDIvaControllerPolicyQuery s_query;
int s_policy_calls;
u32 s_policy_answer;
// Plays a mod's policy: copies the query, so that a test can read it after the capture has
// returned, and gives the answer the test chose. 1 and 2 are accepted modes; the tests also send 0
// and 3.
u32 policy(const ZUDIvaControllerPolicyQuery* q)
{
    s_query = *q;
    s_policy_calls++;
    return s_policy_answer;
}

ZUDIvaControllerState s_source_state;
s32 s_source_release;
int s_guard;

class CaptureTest : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        s_query = {};
        s_policy_calls = 0;
        s_policy_answer = 1;
        s_source_state = {};
        s_source_release = 0;
        s_guard = 0;
        sio_connect_pad(0);
        sio_connect_pad(1);
    }
    // The answer is one variable for both players: installing a policy for one also changes what
    // the other's would answer.
    static void install_policy(int p, u32 answer, s32 initial_mode = 1, s32 config_capable = 1)
    {
        s_policy_answer = answer;
        g_mod_controller_policy[p] = {policy, initial_mode, config_capable};
    }
    static void refresh()
    {
        // Swallows what the refresh prints. gtest allows one stdout capture at a time, so
        // refresh() must not be called inside another one.
        testing::internal::CaptureStdout();
        refresh_player_devices();
        testing::internal::GetCapturedStdout();
    }
    // The host table with a mod source (when sampled is set) and the guard as the test says.
    static PadExtHostCallbacks table(bool sampled)
    {
        PadExtHostCallbacks t;
        pad_ext_host_callbacks(&t);
        t.guard_active = [](void*) { return s_guard; };
        if (sampled)
            t.source_sample = [](void*, s32, ZUDIvaControllerState* out, s32* release) {
                *out = s_source_state;
                *release = s_source_release;
                return 1;
            };
        return t;
    }
    static PsxNetPad resolve(const PadExtHostCallbacks& t, u32 p = 0)
    {
        PsxNetPad pad = {};
        EXPECT_TRUE(pad_ext_resolve(&t, p, &pad));
        return pad;
    }
};

TEST_F(CaptureTest, OfflinePadCountChoosesThePlayersSampled)
{
    slot(0, PSX_PLAYER_KEYBOARD, 2);
    slot(1, PSX_PLAYER_KEYBOARD, 2);
    refresh();
    hold_key(KEY_X);
    // 0 and 1 both sample player 1 alone, 2 and 3 both players. 0x1234 is a word this input cannot
    // produce, so finding it again shows that the port was not written.
    for (int count : {0, 1, 2, 3}) {
        g_offline_pad_count = count;
        sio_set_pad_state_slot(0, 0x1234);
        sio_set_pad_state_slot(1, 0x1234);
        sample_pad_into_sio();
        EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xBFFF) << count;
        EXPECT_EQ(sio_get_pad_buttons_slot(1), count >= 2 ? 0xBFFF : 0x1234) << count;
    }
    // A slot without a device gives no pad: the port keeps what it held.
    slot(1, PSX_PLAYER_NONE, 2);
    sio_set_pad_state_slot(1, 0x1234);
    sample_pad_into_sio();
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0x1234);
}

TEST_F(CaptureTest, HoldPadsReplacesTheButtonWordsAfterSampling)
{
    const struct {
        const char* value;
        // Expected standard output over both frames, so the message must come once and not per
        // frame.
        const char* said;
        u16 port0, port1;
        bool port1_plugged;
    } cases[] = {
        {"7FFF", "corvane: PSX_HOLD_PADS 1 port(s)\n", 0x7FFF, 0xBFFF, false},
        {"FFFF,BFFF", "corvane: PSX_HOLD_PADS 2 port(s)\n", 0xFFFF, 0xBFFF, true},
        {"nothing", "", 0xBFFF, 0xBFFF, false},
    };
    for (const auto& c : cases) {
        // The switch is read once per process.
        const int ok = in_child(
            [&] {
                set_env("PSX_HOLD_PADS", c.value);
                slot(0, PSX_PLAYER_KEYBOARD, 2);
                slot(1, PSX_PLAYER_KEYBOARD, 2);
                refresh();
                sio_set_pad_connected(1, 0);
                hold_key(KEY_X);
                // Only player 1 is sampled, so port 2 keeps the preset 0xBFFF unless the switch
                // writes it. Unplugged above, it is plugged in only by a value that names a second
                // port.
                g_offline_pad_count = 1;
                sio_set_pad_state_slot(1, 0xBFFF);
                testing::internal::CaptureStdout();
                // Sampling writes X's 0xBFFF to the first port on each frame, so the hold has to
                // be applied again after it; the second frame shows that it is.
                for (int frame = 0; frame < 2; frame++) {
                    sample_pad_into_sio();
                    env_pad_hold_apply();
                }
                const std::string said = testing::internal::GetCapturedStdout();
                const bool good = said == c.said && sio_get_pad_buttons_slot(0) == c.port0 &&
                                  sio_get_pad_buttons_slot(1) == c.port1 &&
                                  bool(sio_get_pad_connected(1)) == c.port1_plugged;
                // A failed EXPECT in the child would not fail the parent's test, so the details go
                // to stderr and the verdict is returned.
                if (!good)
                    std::fprintf(stderr, "said \"%s\", ports %04X %04X, port 2 plugged %d\n", said.c_str(),
                                 sio_get_pad_buttons_slot(0), sio_get_pad_buttons_slot(1), sio_get_pad_connected(1));
                return good;
            },
            false);
        EXPECT_EQ(ok, 1) << c.value;
    }
}

TEST_F(CaptureTest, DevInputDrivesPlayerOneFromEveryGamepad)
{
    const struct {
        const char* value;
        bool on;
    } words[] = {{"1", true}, {" On ", true}, {"YES", true}, {"true", true}, {"2", false}, {"y", false}, {"", false}};
    // Blanks around the word and its case do not matter, but an abbreviation does not count: "y"
    // is off although "YES" is on.
    for (const auto& w : words) {
        set_env("PSX_DEV_INPUT", w.value);
        EXPECT_EQ(dev_any_input_enabled(), w.on) << "'" << w.value << "'";
    }
    set_env("PSX_DEV_INPUT", nullptr);
    EXPECT_FALSE(dev_any_input_enabled());

    VirtualGamepad pads[4] = {{"Dev 1", 0x6001, 1}, {"Dev 2", 0x6002, 2}, {"Dev 3", 0x6003, 3}, {"Dev 4", 0x6004, 4}};
    PsxNetPad pad;
    EXPECT_FALSE(capture_pad_slot_view(0, &pad, false, false)) << "no device and no PSX_DEV_INPUT";
    set_env("PSX_DEV_INPUT", "on");
    pads[2].button(BTN_A, true);
    pads[3].axis(PSX_AXIS_LEFTX, -32768);
    ASSERT_TRUE(capture_pad_slot_view(0, &pad, false, false));
    // Cross from the third pad clears bit 14 and left from the fourth clears bit 7: 0xFFFF -
    // 0x4000 - 0x0080 = 0xBF7F.
    EXPECT_EQ(pad.buttons, 0xBF7F) << "digital: the fourth pad's stick presses d-pad left";
    EXPECT_EQ(pad.type, 0);
    EXPECT_FALSE(capture_pad_slot_view(1, &pad, false, false)) << "player 2 is not driven";

    g_players[0].mode = 1;
    pads[1].axis(PSX_AXIS_RIGHTY, 32767);
    ASSERT_TRUE(capture_pad_slot_view(0, &pad, false, false));
    EXPECT_EQ(pad.buttons, 0xBFFF) << "analog: sticks stay sticks";
    EXPECT_EQ(pad.type, 1);
    EXPECT_EQ(pad.lx, 0x00);
    EXPECT_EQ(pad.ry, 0xFF);
    u8 sticks[4];
    // Bytes are in the order lx, ly, rx, ry. Player 2 has no device and index 2 is no player, so
    // both give 0.
    EXPECT_EQ(psx_mod_read_local_pad_sticks(0, sticks), 1);
    EXPECT_EQ(sticks[0], 0x00);
    EXPECT_EQ(sticks[3], 0xFF);
    EXPECT_EQ(psx_mod_read_local_pad_sticks(1, sticks), 0);
    EXPECT_EQ(psx_mod_read_local_pad_sticks(2, sticks), 0);
}

TEST_F(CaptureTest, OverrideWordDrivesTheLeftStickInModeOne)
{
    const struct {
        s32 mode;
        u16 word;
        u8 lx, ly, id;
    } cases[] = {
        {1, 0xFFDF, 0xFF, 0x80, GUEST_ANALOG}, {1, 0xFF5F, 0xFF, 0x80, GUEST_ANALOG},
        {1, 0xFF7F, 0x00, 0x80, GUEST_ANALOG}, {1, 0xFFAF, 0x80, 0xFF, GUEST_ANALOG},
        {1, 0xFFEF, 0x80, 0x00, GUEST_ANALOG}, {2, 0xFFDF, 0x80, 0x80, GUEST_DIGITAL},
        {0, 0xFFDF, 0x80, 0x80, GUEST_DIGITAL},
    };
    // The d-pad bits are up 4, right 5, down 6, left 7, and a cleared bit is pressed. 0xFF5F
    // presses left and right and gives lx 0xFF, so right wins; 0xFFAF presses up and down and
    // gives ly 0xFF, so down wins.
    for (const auto& c : cases) {
        slot(0, PSX_PLAYER_KEYBOARD, c.mode);
        apply_input_override_to_sio(c.word);
        u8 sticks[4];
        sio_get_pad_sticks(0, sticks);
        EXPECT_EQ(sticks[0], c.lx) << std::hex << c.word << " mode " << c.mode;
        EXPECT_EQ(sticks[1], c.ly) << std::hex << c.word << " mode " << c.mode;
        const GuestPad g = guest(0);
        EXPECT_EQ(g.id, c.id) << std::hex << c.word;
        EXPECT_EQ(g.buttons, c.word);
    }
    // A policy's answer replaces the mode; its query sees the d-pad of the word.
    install_policy(0, 2);
    slot(0, PSX_PLAYER_KEYBOARD, 1);
    // 0xFFDF is d-pad right. The query still carries the slot's mode 1, and the answer 2 turns the
    // pad digital.
    apply_input_override_to_sio(0xFFDF);
    EXPECT_EQ(s_query.dpad_active, 1u);
    EXPECT_EQ(s_query.default_mode, 1u);
    EXPECT_EQ(guest(0).id, GUEST_DIGITAL);
}

TEST_F(CaptureTest, GuardGivesANeutralPadOfTheKindComputed)
{
    slot(0, PSX_PLAYER_KEYBOARD, 1);
    hold_key(KEY_X);
    // On an analog slot this key clears bit 7 and also puts the left stick at 0x00, so the guard
    // has both to neutralise.
    hold_key(KEY_LEFT);
    s_guard = 1;
    const PsxNetPad guarded = resolve(table(false));
    EXPECT_EQ(guarded.buttons, 0xFFFF);
    EXPECT_EQ(guarded.lx, 0x80);
    EXPECT_EQ(guarded.type, 1) << "the kind stays";
    EXPECT_EQ(guarded.valid, 1);
    s_guard = 0;
    const PsxNetPad live = resolve(table(false));
    EXPECT_EQ(live.buttons, 0xBF7F);
    EXPECT_EQ(live.lx, 0x00);

    // With a source, the guard also releases the source's buttons and sticks.
    s_guard = 1;
    s_source_state = {28, 0x0000, 0x10, 0x20, 0x30, 0x40, 1};
    // The source's word 0x0000 presses every button; its lx of 0x10 and the keyboard's 0x00 must
    // both give way to 0x80.
    const PsxNetPad sourced = resolve(table(true));
    EXPECT_EQ(sourced.buttons, 0xFFFF);
    EXPECT_EQ(sourced.lx, 0x80);
}

TEST_F(CaptureTest, PolicyQueryAndRefusedAnswers)
{
    VirtualGamepad a("Policy Pad", 0x7001, 1);
    slot(0, PSX_PLAYER_GAMEPAD, 1);
    refresh();
    // About a third of full travel: enough to move the stick byte off centre and, read digitally,
    // to press d-pad right.
    a.axis(PSX_AXIS_LEFTX, 10000);
    a.button(11, true); // d-pad up
    for (u32 answer : {0u, 3u}) {
        install_policy(0, answer);
        testing::internal::CaptureStderr();
        PsxNetPad pad;
        ASSERT_TRUE(capture_pad_slot_view(0, &pad, false, false));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "corvane: mod controller policy returned invalid mode " + std::to_string(answer) + " (player 1)\n");
        EXPECT_EQ(pad.type, 1) << "the slot's own mode stands";
        EXPECT_NE(pad.lx, 0x80);
    }
    // The query of the last refused call. player counts from 1, player_index from 0; the word
    // shows only d-pad up, bit 4, because on an analog pad the stick presses nothing.
    EXPECT_EQ(s_query.struct_size, 48u);
    EXPECT_EQ(s_query.player, 1u);
    EXPECT_EQ(s_query.player_index, 0u);
    EXPECT_EQ(s_query.default_mode, 1u);
    EXPECT_EQ(s_query.current_mode, 1u);
    EXPECT_EQ(s_query.stick_moved, 1u);
    EXPECT_EQ(s_query.dpad_active, 1u);
    EXPECT_EQ(s_query.buttons, 0xFFEFu);
    EXPECT_GT(s_query.sticks[0], 0x80u);

    install_policy(0, 2);
    PsxNetPad pad;
    ASSERT_TRUE(capture_pad_slot_view(0, &pad, false, false));
    EXPECT_EQ(pad.type, 0) << "the policy made the pad digital";
    EXPECT_EQ(pad.lx, 0x80);
    EXPECT_EQ(pad.buttons, 0xFFCF) << "read digitally, the stick presses d-pad right";
}

TEST_F(CaptureTest, KeyboardKeysCountOfflineButNotInTheNetplayCapture)
{
    VirtualGamepad a("Net Pad", 0x7002, 1);
    slot(0, PSX_PLAYER_GAMEPAD, 2);
    refresh();
    hold_key(KEY_X);
    a.button(1, true); // circle
    PsxNetPad view, exclusive;
    ASSERT_TRUE(capture_pad_slot_view(0, &view, false, false));
    ASSERT_TRUE(capture_pad_slot_exclusive(0, &exclusive, -1));
    // Cross 0x4000 from the keyboard plus circle 0x2000 from the gamepad: 0xFFFF - 0x6000 =
    // 0x9FFF.
    EXPECT_EQ(view.buttons, 0x9FFF);
    EXPECT_EQ(exclusive.buttons, 0xDFFF) << "only the slot's own device";
    EXPECT_EQ(exclusive.valid, 1);

    slot(1, PSX_PLAYER_KEYBOARD, 1);
    hold_key(KEY_UP);
    ASSERT_TRUE(capture_pad_slot_exclusive(1, &exclusive, 1));
    EXPECT_EQ(exclusive.buttons, 0xBFEF) << "a keyboard slot's own device is the keyboard";
    EXPECT_EQ(exclusive.ly, 0x00);
    EXPECT_EQ(exclusive.type, 1);
    slot(1, PSX_PLAYER_NONE, 1);
    EXPECT_FALSE(capture_pad_slot_exclusive(1, &exclusive, 1));
    EXPECT_FALSE(capture_pad_slot_exclusive(0, nullptr, 0));

    // The claimed hotkey-chord buttons of player 1 press nothing.
    hold_key(KEY_UP, false);
    // The mask counts gamepad button numbers, not bits of the pad word: button 1 is the circle
    // still held, so 0x9FFF loses its circle and only the keyboard's cross remains.
    g_p1_claimed_buttons = 1u << 1;
    ASSERT_TRUE(capture_pad_slot_view(0, &view, false, false));
    EXPECT_EQ(view.buttons, 0xBFFF);
}

TEST_F(CaptureTest, ModSourceStatesAndRelease)
{
    slot(0, PSX_PLAYER_KEYBOARD, 1);
    hold_key(KEY_X);
    install_policy(0, 1);

    // analog 0 on an analog slot: digital with centred sticks, the policy asked for mode 2.
    s_source_state = {28, 0xFFFE, 0x10, 0x20, 0x30, 0x40, 0};
    PsxNetPad pad = resolve(table(true));
    // Digital although the policy answers 1 and the slot is analog: the source's analog 0
    // prevails.
    EXPECT_EQ(pad.type, 0);
    EXPECT_EQ(pad.lx, 0x80);
    EXPECT_EQ(pad.ry, 0x80);
    EXPECT_EQ(pad.buttons, 0xBFFE) << "the source's word ANDed with the local capture's";
    EXPECT_EQ(s_query.default_mode, 2u);

    s_source_state.analog = 1;
    pad = resolve(table(true));
    EXPECT_EQ(pad.type, 1);
    EXPECT_EQ(pad.lx, 0x10);
    EXPECT_EQ(pad.ry, 0x40);

    // A mode override of 1 makes a digital-only slot's source analog.
    g_mod_controller_policy[0] = {};
    // With the policy gone the slot's digital mode decides, even though the source still says
    // analog 1.
    slot(0, PSX_PLAYER_KEYBOARD, 2);
    pad = resolve(table(true));
    EXPECT_EQ(pad.type, 0);
    g_mod_controller_mode_override[0] = 1;
    pad = resolve(table(true));
    EXPECT_EQ(pad.type, 1);
    EXPECT_EQ(pad.lx, 0x10);
    EXPECT_TRUE(sio_get_pad_connected(0));

    // A release presents the policy's initial mode, nothing pressed, centred.
    install_policy(0, 2, 1, 0);
    // Set opposite to the policy's flag, so the 0 found at the end must have been written by the
    // release.
    sio_set_pad_config_capable(0, 1);
    s_source_release = 1;
    pad = resolve(table(true));
    // The initial mode 1, not the policy's answer 2. The source's word and X, still held, are
    // dropped as well.
    EXPECT_EQ(pad.type, 1);
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(pad.lx, 0x80);
    EXPECT_EQ(pad.valid, 1);
    EXPECT_EQ(pad_supports_config[0], 0) << "the policy's configuration flag";
}

TEST_F(CaptureTest, HostExtrasScaleTheTriggers)
{
    VirtualGamepad full("Trigger Pad", 0x7003, 1), bare("Bare Pad", 0x7004, 2, 4);
    slot(0, PSX_PLAYER_GAMEPAD, 1);
    slot(1, PSX_PLAYER_GAMEPAD, 1);
    refresh();
    // Makes sure player 2 got the pad without triggers; the flag checks below would mean nothing
    // with the other one.
    ASSERT_EQ(g_players[1].instance_id, bare.id());
    const struct {
        s16 left, right;
        u32 left_byte, right_byte;
    } cases[] = {{64, 65, 0, 1}, {16384, 32767, 128, 255}, {0, 32766, 0, 255}};
    // The expected bytes are axis * 255 / 32767 rounded to nearest: 64 gives 0.498 and so 0, 65
    // gives 0.506 and so 1, 16384 gives 127.504 and so 128.
    for (const auto& c : cases) {
        full.trigger(PSX_AXIS_TRIGGER_LEFT, c.left);
        full.trigger(PSX_AXIS_TRIGGER_RIGHT, c.right);
        ASSERT_EQ(plat_sdl_gamepad_axis(g_players[0].gamepad, PSX_AXIS_TRIGGER_LEFT), c.left);
        ASSERT_EQ(plat_sdl_gamepad_axis(g_players[0].gamepad, PSX_AXIS_TRIGGER_RIGHT), c.right);
        u32 flags, left, right;
        pad_ext_host_extras(nullptr, 0, &flags, &left, &right);
        EXPECT_EQ(flags, 7u);
        EXPECT_EQ(left, c.left_byte) << c.left;
        EXPECT_EQ(right, c.right_byte) << c.right;
    }
    u32 flags = 9, left = 9, right = 9;
    pad_ext_host_extras(nullptr, 1, &flags, &left, &right);
    EXPECT_EQ(flags, 1u) << "a gamepad without trigger axes";
    EXPECT_EQ(left + right, 0u);
    slot(1, PSX_PLAYER_KEYBOARD, 1);
    pad_ext_host_extras(nullptr, 1, &flags, &left, &right);
    EXPECT_EQ(flags + left + right, 0u) << "a keyboard slot";
    pad_ext_host_extras(nullptr, 2, &flags, &left, &right);
    EXPECT_EQ(flags, 0u);

    // A debug client's forced triggers stand for port 1's: the override (clamped), else the
    // host layer's; port 2 keeps its own.
    full.trigger(PSX_AXIS_TRIGGER_LEFT, 16384);
    const auto request = [](const char* line) {
        u64 n = 0;
        debug_server_execute(line, &n);
    };
    request(R"({"cmd":"set_input","id":1,"layer":"host","lt":40,"rt":50})");
    pad_ext_host_extras(nullptr, 0, &flags, &left, &right);
    EXPECT_EQ(flags, 7u);
    EXPECT_EQ(left, 40u);
    EXPECT_EQ(right, 50u);
    // No layer is named, so this sets the override. 300 does not fit a byte and is clamped to 255,
    // where cutting off the high bits would give 44.
    request(R"({"cmd":"set_input","id":2,"buttons":"FFFF","lt":300,"rt":7})");
    pad_ext_host_extras(nullptr, 0, &flags, &left, &right);
    EXPECT_EQ(left, 255u) << "the override wins over the host layer";
    EXPECT_EQ(right, 7u);
    slot(1, PSX_PLAYER_GAMEPAD, 1);
    pad_ext_host_extras(nullptr, 1, &flags, &left, &right);
    EXPECT_EQ(flags, 1u) << "port 2 is not forced";
    // Drops the override and the host layer together; with the layer left in place 40 would show
    // again.
    debug_input_reset();
    pad_ext_host_extras(nullptr, 0, &flags, &left, &right);
    EXPECT_EQ(left, 128u) << "the gamepad's own again";
    slot(1, PSX_PLAYER_KEYBOARD, 1);

    // The host pad gives a mod transform the sticks even of a digital pad.
    slot(1, PSX_PLAYER_KEYBOARD, 2);
    hold_key(KEY_LEFT);
    PadExtHostCallbacks t;
    pad_ext_host_callbacks(&t);
    u16 buttons = 0;
    u8 sticks[4] = {};
    ASSERT_EQ(t.host_pad(nullptr, 1, &buttons, sticks), 1);
    // The key presses d-pad left, bit 7, and the left stick's 0x00 is passed along too, where the
    // capture of a digital pad reports 0x80.
    EXPECT_EQ(buttons, 0xFF7F);
    EXPECT_EQ(sticks[0], 0x00);
    EXPECT_EQ(t.host_pad(nullptr, 2, &buttons, sticks), 0);
}

} // namespace
