// Real key presses and mouse buttons: an SDL window on an Xvfb display of the test's own, keys
// and buttons sent by xdotool through the X server, sampled into both pads from a keybinds.ini
// of the test's: player 1's and player 2's words, both bindings of a row, Mouse1-Mouse5 and
// the suppression of a key the local mouse policy consumed.
#include "tests/ports/input_fixture.h"

#include "platform/sdl/plat_sdl.h"
#include "tests/support/xvfb_display.h"

#include <chrono>
#include <thread>

namespace {

class KeyboardTest : public InputTest {
protected:
    SDL_Window* window = nullptr;
    std::string window_id;

    void SetUp() override
    {
        InputTest::SetUp();
        std::string error;
        ASSERT_FALSE(xvfb_display(&error).empty()) << error;
        ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
        window = plat_sdl_window_create("keys", 320, 240, 0);
        ASSERT_NE(window, nullptr) << plat_sdl_error();
        window_id = std::to_string(plat_sdl_window_x11_id(window));
        for (int i = 0; i < 10; i++)
            pump();
        xdotool({"windowfocus", "--sync", window_id});
        xdotool({"mousemove", "--window", window_id, "20", "20"});
    }

    void TearDown() override
    {
        if (window) {
            // Nothing stays held for the next case.
            xdotool({"keyup", "x", "z", "c", "s", "Shift_R", "Return"});
            plat_sdl_window_destroy(window);
            plat_sdl_video_quit();
        }
        InputTest::TearDown();
    }

    static void pump()
    {
        plat_sdl_pump_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Pumps SDL's events until the keyboard or mouse state satisfies done (3 s at most).
    template <class Done>
    static bool wait_for(Done done)
    {
        for (int i = 0; i < 1500; i++) {
            pump();
            if (done())
                return true;
        }
        return false;
    }
    static bool key_is(int scancode, bool down) { return (plat_sdl_keyboard_state()[scancode] != 0) == down; }
    static bool mouse_is(int button, bool down) { return bool(plat_sdl_mouse_buttons() & (1u << (button - 1))) == down; }

    static std::pair<u16, u16> sampled()
    {
        sample_pad_into_sio();
        return {sio_get_pad_buttons_slot(0), sio_get_pad_buttons_slot(1)};
    }
};

constexpr int SC_X = 27, SC_Z = 29, SC_C = 6, SC_S = 22, SC_RSHIFT = 229;

TEST_F(KeyboardTest, KeysAndMouseButtonsGiveBothPlayersWords)
{
    write_file(dir / "keybinds.ini", "[player1]\n"
                                     "cross = X, Mouse1\n"
                                     "l1 = Mouse2\n"
                                     "r1 = Mouse3\n"
                                     "l2 = Mouse4\n"
                                     "r2 = Mouse5\n"
                                     "[player2]\n"
                                     "cross = Z, C\n"
                                     "square = S\n");
    testing::internal::CaptureStdout();
    psx_keybinds_init((dir / "psx-run").string().c_str());
    testing::internal::GetCapturedStdout();
    slot(0, PSX_PLAYER_KEYBOARD, 2);
    slot(1, PSX_PLAYER_KEYBOARD, 2);
    testing::internal::CaptureStdout();
    refresh_player_devices();
    testing::internal::GetCapturedStdout();

    const struct {
        const char* key; // xdotool's name
        int scancode;
        u16 p1, p2;
    } keys[] = {
        {"x", SC_X, 0xBFFF, 0xFFFF},          // player 1's primary
        {"z", SC_Z, 0x7FFF, 0xBFFF},          // player 2's cross, player 1's default square
        {"c", SC_C, 0xFFFF, 0xBFFF},          // player 2's alternate
        {"s", SC_S, 0xDFFF, 0x5FFF},          // both players' default circle, player 2's square too
        {"Shift_R", SC_RSHIFT, 0xFFFE, 0xFFFE}, // select, both players' default
    };
    for (const auto& k : keys) {
        xdotool({"keydown", k.key});
        ASSERT_TRUE(wait_for([&] { return key_is(k.scancode, true); })) << k.key;
        const auto words = sampled();
        EXPECT_EQ(words.first, k.p1) << k.key;
        EXPECT_EQ(words.second, k.p2) << k.key;
        xdotool({"keyup", k.key});
        ASSERT_TRUE(wait_for([&] { return key_is(k.scancode, false); })) << k.key;
        EXPECT_EQ(sampled(), std::make_pair(u16(0xFFFF), u16(0xFFFF))) << k.key;
    }

    // Both bindings of a row held together still press it once.
    xdotool({"keydown", "z", "keydown", "c"});
    ASSERT_TRUE(wait_for([] { return key_is(SC_Z, true) && key_is(SC_C, true); }));
    EXPECT_EQ(sampled().second, 0xBFFF);
    xdotool({"keyup", "z", "keyup", "c"});
    ASSERT_TRUE(wait_for([] { return key_is(SC_Z, false) && key_is(SC_C, false); }));

    const struct {
        int x_button; // X's button number; SDL's side buttons are X's 8 and 9
        int sdl_button;
        u16 p1;
    } buttons[] = {{1, 1, 0xBFFF}, {2, 2, 0xFBFF}, {3, 3, 0xF7FF}, {8, 4, 0xFEFF}, {9, 5, 0xFDFF}};
    for (const auto& b : buttons) {
        xdotool({"mousedown", std::to_string(b.x_button)});
        ASSERT_TRUE(wait_for([&] { return mouse_is(b.sdl_button, true); })) << b.x_button;
        EXPECT_EQ(sampled(), std::make_pair(b.p1, u16(0xFFFF))) << "Mouse" << b.sdl_button;
        xdotool({"mouseup", std::to_string(b.x_button)});
        ASSERT_TRUE(wait_for([&] { return mouse_is(b.sdl_button, false); })) << b.x_button;
    }
    EXPECT_EQ(sampled(), std::make_pair(u16(0xFFFF), u16(0xFFFF)));
}

TEST_F(KeyboardTest, SuppressedKeyWorksAgainAfterAFrameReleased)
{
    testing::internal::CaptureStdout();
    psx_keybinds_init((dir / "psx-run").string().c_str());
    testing::internal::GetCapturedStdout();
    slot(0, PSX_PLAYER_KEYBOARD, 2);
    g_offline_pad_count = 1;

    xdotool({"keydown", "x"});
    ASSERT_TRUE(wait_for([] { return key_is(SC_X, true); }));
    psx_keybinds_suppress_control(1, SC_X);
    EXPECT_TRUE(psx_keybinds_control_suppressed(1, SC_X));
    u8 host[512];
    psx_keybinds_host_keys(plat_sdl_keyboard_state(), host);
    EXPECT_EQ(host[SC_X], 0) << "no host hotkey sees it";
    EXPECT_EQ(sampled().first, 0xFFFF) << "nor does player 1's pad";
    EXPECT_EQ(psx_keybinds_pad_word(plat_sdl_keyboard_state(), 2), 0xBFFF) << "player 2 is not suppressed";
    EXPECT_EQ(sampled().first, 0xFFFF) << "still held: still suppressed";

    xdotool({"keyup", "x"});
    ASSERT_TRUE(wait_for([] { return key_is(SC_X, false); }));
    EXPECT_EQ(sampled().first, 0xFFFF);
    EXPECT_FALSE(psx_keybinds_control_suppressed(1, SC_X)) << "seen released once";
    xdotool({"keydown", "x"});
    ASSERT_TRUE(wait_for([] { return key_is(SC_X, true); }));
    EXPECT_EQ(sampled().first, 0xBFFF);
    psx_keybinds_host_keys(plat_sdl_keyboard_state(), host);
    EXPECT_EQ(host[SC_X], 1);
    psx_keybinds_host_keys(nullptr, host);
    EXPECT_EQ(host[SC_X], 0);
}

} // namespace
