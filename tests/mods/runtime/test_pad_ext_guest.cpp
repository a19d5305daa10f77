// Mod controller sources and pad transforms through the whole input path: an SDL virtual
// gamepad in player 1's slot and the keyboard in player 2's, the pad sampler run once a frame
// after the mod frame begins (as the host frame does), and the translated guest program
// sio_driver polling both ports through SIO0's registers between frames. A source drives the
// pad (ANDed with the gamepad), its removal gives one neutral frame, an invalid state is
// logged on the 1st and 601st frame, a transform's invalid output is neutral, a NeGcon's
// values land where the guest reads them, and a bad transform record leaves the pad alone.
#include "tests/ports/input_fixture.h"

#include <memory>

#include "mods/runtime/pad_ext.h"
#include "tests/mods/runtime/pad_ext_fixture.h"
#include "tests/support/guest_runner.h"

namespace {

using Bytes = std::vector<u8>;

constexpr u32 k_jobs = 0x100000, k_results = 0x180000;
constexpr int BTN_A = 0;

class PadExtGuest : public DispatchTest {
protected:
    ScratchDir dir;
    std::unique_ptr<VirtualGamepad> pad;

    void SetUp() override
    {
        DispatchTest::SetUp();
        sio_test_reset();
        std::string error;
        ASSERT_TRUE(virtual_gamepads_init(&error)) << error;
        unsetenv("PSX_DEV_INPUT");
        input_reset((dir / "input.ini").string());
        std::fill(keys(), keys() + 512, u8(0));
        pad_ext_remove_all();
        pad = std::make_unique<VirtualGamepad>("Mod Pad", 0x6A01, 0x0001);
        set_slot(0, PSX_PLAYER_GAMEPAD, 1);
        set_slot(1, PSX_PLAYER_KEYBOARD, 2);
        testing::internal::CaptureStdout();
        refresh_player_devices();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(g_players[0].instance_id, pad->id());
        // Player 1 holds Cross and pushes the left stick fully left.
        pad->button(BTN_A, true);
        pad->axis(PSX_AXIS_LEFTX, -32768);
        s_state = {28, 0xFFFE, 0x10, 0x20, 0x30, 0x40, 1};
        s_source_calls = 0;
        s_seen = {};
        s_answer = {};
    }
    void TearDown() override
    {
        pad_ext_remove_all();
        close_controller();
        pad.reset();
        memcard_init_slots(nullptr, nullptr);
        DispatchTest::TearDown();
    }

    static u8* keys() { return const_cast<u8*>(plat_sdl_keyboard_state()); }
    static void set_slot(int p, s32 kind, s32 mode)
    {
        g_players[p].kind = kind;
        g_players[p].mode = mode;
        g_players[p].guid[0] = 0;
        g_players[p].preferred_instance_id = -1;
    }
    // One host frame's pad sampling.
    static void frame()
    {
        mod_controller_source_begin_frame();
        sample_pad_into_sio();
    }

    // The guest polls port 0 then port 1 (0x01 0x42 and seven more bytes each): the replies up
    // to the first byte the pad did not acknowledge.
    std::vector<Bytes> poll()
    {
        std::vector<u32> words = {2};
        for (u32 port = 0; port < 2; ++port)
            words.insert(words.end(), {1, port, 9, 0x00004201u, 0, 0});
        std::memcpy(memory_get_ram_ptr() + k_jobs, words.data(), words.size() * 4);
        std::memset(memory_get_ram_ptr() + k_results, 0xEE, 0x100);
        cpu.cop0[PSX_COP0_SR] = 0;
        run = GuestRun{};
        run_guest_from_run_loop("sio_driver", &guest_sio_driver::k_psx_game_tables);
        EXPECT_TRUE(run.exited) << run.out;
        EXPECT_EQ(run.exit_code, 0) << run.out;
        std::vector<Bytes> out;
        const u8* r = memory_get_ram_ptr() + k_results;
        for (u32 port = 0; port < 2; ++port) {
            u32 n;
            std::memcpy(&n, r, 4);
            EXPECT_EQ(n, 9u);
            const u8* reply = r + 8;
            Bytes b;
            for (u32 i = 0; i < n; ++i) {
                b.push_back(reply[i]);
                if (!reply[n + i])
                    break;
            }
            out.push_back(b);
            r += 8 + (2 * n + 3) / 4 * 4;
        }
        return out;
    }
    // Port 0 as the guest reads it after one more frame.
    Bytes next_port0()
    {
        frame();
        return poll()[0];
    }
};

const Bytes k_keyboard_port = {0xFF, 0x41, 0x5A, 0xFF, 0xFF};          // player 2: nothing held
const Bytes k_local = {0xFF, 0x73, 0x5A, 0xFF, 0xBF, 0x80, 0x80, 0x00, 0x80}; // Cross, stick left
const Bytes k_neutral = {0xFF, 0x73, 0x5A, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80};

} // namespace

TEST_F(PadExtGuest, ASourceDrivesThePadAndItsRemovalGivesOneNeutralFrame)
{
    frame();
    EXPECT_EQ(poll(), (std::vector<Bytes>{k_local, k_keyboard_port})) << "no mod: the devices";

    ASSERT_EQ(psx_mod_set_controller_source(0, source_fixed), 1);
    frame();
    // Select from the source, Cross from the gamepad; the source's sticks, not the gamepad's.
    EXPECT_EQ(poll(), (std::vector<Bytes>{{0xFF, 0x73, 0x5A, 0xFE, 0xBF, 0x30, 0x40, 0x10, 0x20}, k_keyboard_port}));
    EXPECT_EQ(s_source_calls, 1) << "sampled once a frame";

    // analog 0: a digital pad, however the sticks were set.
    s_state = {28, 0xFFF7, 200, 200, 200, 200, 0};
    EXPECT_EQ(next_port0(), (Bytes{0xFF, 0x41, 0x5A, 0xF7, 0xBF}));

    ASSERT_EQ(psx_mod_set_controller_source(0, nullptr), 1);
    EXPECT_EQ(next_port0(), k_neutral) << "the release frame: nothing held, though Cross is";
    EXPECT_EQ(next_port0(), k_local) << "then the gamepad again";
    EXPECT_EQ(next_port0(), k_local);
    EXPECT_EQ(s_source_calls, 2);
}

TEST_F(PadExtGuest, AnInvalidStateIsLoggedOnTheFirstAndSixHundredAndFirstFrame)
{
    s_state = {32, 0xFFFE, 0x10, 0x20, 0x30, 0x40, 1};
    ASSERT_EQ(psx_mod_set_controller_source(0, source_fixed), 1);
    const std::string line = "corvane: mod controller source (player 0) returned an invalid state (struct_size 32, "
                             "expected 28; buttons 0xfffe lx 16 ly 32 rx 48 ry 64 analog 1); delivering neutral (";
    std::vector<int> logged;
    for (int f = 1; f <= 1201; ++f) {
        testing::internal::CaptureStderr();
        frame();
        const std::string err = testing::internal::GetCapturedStderr();
        if (err.empty())
            continue;
        logged.push_back(f);
        EXPECT_EQ(err, line + std::to_string(f) + " so far)\n");
        // The neutral state ANDed with the gamepad: Cross, centred sticks.
        EXPECT_EQ(poll()[0], (Bytes{0xFF, 0x73, 0x5A, 0xFF, 0xBF, 0x80, 0x80, 0x80, 0x80})) << f;
    }
    EXPECT_EQ(logged, (std::vector<int>{1, 601, 1201}));
}

TEST_F(PadExtGuest, TransformsReachTheGuestOrGiveTheNeutralPad)
{
    // A transform allowed only type 1 that answers type 0: the neutral pad, with its line.
    ZUDIvaPadTransform record = {24, 0x2, 1, 0, transform_fixed};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &record), 1);
    s_answer = {40, 0xFFFE, 0, 0x10, 0x20, 0x30, 0x40, 0, 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(next_port0(), k_neutral);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "corvane: mod pad transform (player 0) returned an invalid frame (struct_size 40, type 0, buttons "
              "0xfffe); delivering neutral (1 so far)\n");
    EXPECT_EQ(s_seen.buttons, 0xBFFFu) << "the transform saw the gamepad";
    EXPECT_EQ(s_seen.lx, 0x00u);
    EXPECT_EQ(s_seen.type, 1u);
    EXPECT_EQ(s_seen.extras, 7u) << "a gamepad with both trigger axes";

    // The same answer as type 1 is taken as it stands.
    s_answer.type = 1;
    EXPECT_EQ(next_port0(), (Bytes{0xFF, 0x73, 0x5A, 0xFE, 0xFF, 0x30, 0x40, 0x10, 0x20}));

    // A NeGcon: the stick's twist, then the three analog values in the order the guest reads.
    record = {24, 0x8, 3, 0, transform_fixed};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &record), 1);
    EXPECT_EQ(mod_pad_transform_initial_type(0), 3u);
    s_answer = {40, 0xFFDF, 3, 0x11, 0x99, 0x99, 0x99, 0x22, 0x33, 0x44};
    EXPECT_EQ(next_port0(), (Bytes{0xFF, 0x23, 0x5A, 0xDF, 0xFF, 0x11, 0x22, 0x33, 0x44}));

    // A bad record is refused with its line; the NeGcon transform stays.
    const ZUDIvaPadTransform bad = {20, 0x2, 1, 0, transform_fixed};
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_pad_transform(0, &bad), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "corvane: mod pad transform (player 0) rejected: struct_size 20 (expected 24), callback set, "
              "allowed_types 0x2, initial_type 1\n");
    EXPECT_EQ(next_port0()[1], 0x23);

    // Removed: one neutral frame of the pad's own kind, then the gamepad again.
    ASSERT_EQ(psx_mod_set_pad_transform(0, nullptr), 1);
    EXPECT_EQ(next_port0(), k_neutral);
    EXPECT_EQ(next_port0(), k_local);
    EXPECT_EQ(poll()[1], k_keyboard_port) << "player 2 never touched";
}
