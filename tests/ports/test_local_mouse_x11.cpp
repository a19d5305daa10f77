// The local mouse module end to end: a test policy registered as a mod would, an SDL window on
// the test's own Xvfb display, clicks, motion, the hold button and Escape sent by xdotool, and
// the test playing the host frame (begin, the event drain, player 1's pad sampling).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <thread>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/ports/psx_keybinds.h"
#include "tests/ports/local_mouse_mod.h"
#include "tests/support/xvfb_display.h"

namespace {

// Plays the host's part around the local mouse module on a real X11 window and checks what the
// module captures, consumes and hands to the policy. Input sent by xdotool reaches the module
// through SDL's queue as frames run; the policy's events then collect in mod until take() returns
// their kinds and empties the list. A wait therefore needs a take() before it, or it may end on an
// old event. Held buttons, suppressed controls and relative mouse mode can outlive a test, so
// TearDown undoes them.
class LocalMouseWindowTest : public testing::Test {
protected:
    SDL_Window* window = nullptr;
    std::string window_id;
    TestMouseMod mod;
    u16 pad_buttons = 0xFFFF;
    u8 pad_rx = 0x80, pad_ry = 0x80; // player 1's right stick as sampled
    u8 out_rx = 0x80, out_ry = 0x80; // and after the policy
    int consumed = 0, passed = 0;    // drained key and button events

    void SetUp() override
    {
        std::string error;
        ASSERT_FALSE(xvfb_display(&error).empty()) << error;
        ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
        window = plat_sdl_window_create("mouse", 320, 240, 0);
        ASSERT_NE(window, nullptr) << plat_sdl_error();
        window_id = std::to_string(plat_sdl_window_x11_id(window));
        frames(5);
        // Key events go to the focused window, so Escape would not arrive without this; --sync
        // waits until the focus has changed.
        xdotool({"windowfocus", "--sync", window_id});
        xdotool({"mousemove", "--window", window_id, "160", "120"});
        psx_local_mouse_clear();
        psx_keybinds_reset_player(1);
        const ZUDIvaMousePolicy policy = mod.policy(1);
        ASSERT_EQ(psx_mod_set_local_mouse_policy(&policy), 1);
        frames(5);
        // Drops whatever registration and the first frames reported, so a test starts with an
        // empty event list.
        mod.take();
    }

    void TearDown() override
    {
        // Runs before the null check because gtest calls TearDown even when an ASSERT in SetUp
        // failed.
        psx_local_mouse_clear();
        if (!window)
            return;
        // Button and key state lives in the X server and would still be down for the next test. No
        // frame runs afterwards to drain these releases, so the suppressions are lifted by hand.
        xdotool({"mouseup", "1", "mouseup", "3", "keyup", "Escape"});
        for (int code : {int(SDL_SCANCODE_ESCAPE), PSX_KEYBINDS_MOUSE_FIRST, PSX_KEYBINDS_MOUSE_FIRST + 2})
            psx_keybinds_release_control(1, code);
        SDL_SetRelativeMouseMode(SDL_FALSE);
        plat_sdl_window_destroy(window);
        plat_sdl_video_quit();
    }


    // One host frame: begin, the drain, then player 1's pad.
    void frame()
    {
        psx_local_mouse_begin(window, true);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            const bool taken = psx_local_mouse_event(e);
            if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONDOWN ||
                e.type == SDL_MOUSEBUTTONUP)
                (taken ? consumed : passed)++;
        }
        // A fresh copy each frame: the module changes the sticks by reference, and last frame's
        // result must not come back as player 1's own deflection.
        out_rx = pad_rx, out_ry = pad_ry;
        psx_local_mouse_pad(true, true, pad_buttons, out_rx, out_ry);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; i++) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Sends the input and runs frames until the mod has seen kind (or 2 s pass).
    bool send_until(std::vector<std::string> args, u32 kind)
    {
        xdotool(std::move(args));
        for (int i = 0; i < 400; i++) {
            frame();
            for (const ZUDIvaMouseEvent& e : mod.events)
                if (e.kind == kind)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // For input that may produce no policy event: 20 frames of 5 ms give it at least 100 ms to
    // arrive.
    void send(std::vector<std::string> args)
    {
        xdotool(std::move(args));
        frames(20);
    }
    bool captured() const { return SDL_GetRelativeMouseMode() == SDL_TRUE; }
};

TEST_F(LocalMouseWindowTest, ClickCapturesMotionHoldStickAndEscape)
{
    ASSERT_TRUE(send_until({"mousedown", "1"}, ZUDIVA_MOUSE_CAPTURE));
    EXPECT_TRUE(captured());
    EXPECT_EQ(mod.take(), std::vector<u32>{ZUDIVA_MOUSE_CAPTURE});
    EXPECT_EQ(consumed, 1) << "the capturing click is not player 1's";
    EXPECT_TRUE(psx_keybinds_control_suppressed(1, PSX_KEYBINDS_MOUSE_FIRST));

    ASSERT_TRUE(send_until({"mousemove_relative", "--", "12", "7"}, ZUDIVA_MOUSE_MOTION));
    // One move may arrive as several events, so the deltas are summed and only their direction is
    // checked.
    double dx = 0, dy = 0;
    for (const ZUDIvaMouseEvent& e : mod.events) {
        ASSERT_EQ(e.kind, ZUDIVA_MOUSE_MOTION);
        EXPECT_GT(e.timestamp, 0u);
        dx += e.dx, dy += e.dy;
    }
    EXPECT_GT(dx, 0);
    EXPECT_GT(dy, 0);
    mod.take();

    ASSERT_TRUE(send_until({"mousedown", "3"}, ZUDIVA_MOUSE_HOLD_START));
    ASSERT_TRUE(send_until({"mouseup", "3"}, ZUDIVA_MOUSE_HOLD_END));
    EXPECT_EQ(mod.take(), (std::vector<u32>{ZUDIVA_MOUSE_HOLD_START, ZUDIVA_MOUSE_HOLD_END}));

    mod.sample = {16, 1, 0xF0, 0x10};
    frames(1);
    EXPECT_EQ(out_rx, 0xF0);
    EXPECT_EQ(out_ry, 0x10);
    EXPECT_EQ(mod.allowed_buttons, 0xFFFFu);

    // Motion stamped 300 ms ago (the drain passes SDL's event time) breaks the capture.
    SDL_Event stale = {};
    stale.type = SDL_MOUSEMOTION;
    stale.motion.windowID = SDL_GetWindowID(window);
    // Handed straight to the module, because SDL_PushEvent would stamp the event with the current
    // time.
    stale.motion.timestamp = SDL_GetTicks() - 300;
    stale.motion.xrel = 5;
    EXPECT_FALSE(psx_local_mouse_event(stale));
    EXPECT_FALSE(captured());
    EXPECT_EQ(mod.take(), std::vector<u32>{ZUDIVA_MOUSE_RESET});
    send({"mouseup", "1"});
    // The capturing press counted 1 and its release makes 2; the hold button's press and release
    // in between went to passed.
    EXPECT_EQ(consumed, 2) << "the suppressed button's release";
    EXPECT_FALSE(psx_keybinds_control_suppressed(1, PSX_KEYBINDS_MOUSE_FIRST));
    mod.take();

    // Escape ends a capture and stays consumed until released.
    ASSERT_TRUE(send_until({"mousedown", "1"}, ZUDIVA_MOUSE_CAPTURE));
    mod.take();
    consumed = passed = 0;
    ASSERT_TRUE(send_until({"keydown", "Escape"}, ZUDIVA_MOUSE_RESET));
    EXPECT_FALSE(captured());
    EXPECT_TRUE(psx_keybinds_control_suppressed(1, SDL_SCANCODE_ESCAPE));
    u8 host_keys[512];
    psx_keybinds_host_keys(plat_sdl_keyboard_state(), host_keys);
    EXPECT_EQ(host_keys[SDL_SCANCODE_ESCAPE], 0) << "held, but no hotkey sees it";
    send({"keyup", "Escape"});
    EXPECT_FALSE(psx_keybinds_control_suppressed(1, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(passed, 0) << "Escape's press and release both consumed";
    send({"mouseup", "1"});
    send({"key", "Escape"});
    // passed was not reset since the capture: 2 is this press and release alone, so the mouse
    // release before it was consumed.
    EXPECT_EQ(passed, 2) << "without a capture Escape is the game's";
}

TEST_F(LocalMouseWindowTest, ClicksDoNotCaptureWithStartHeldOrTheStickDeflected)
{
    const struct {
        const char* what;
        // Active low: 0xFFF7 has only bit 3, Start, pressed.
        u16 buttons;
        u8 rx;
    } cases[] = {{"Start held", 0xFFF7, 0x80}, {"right stick deflected", 0xFFFF, 0xC0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pad_buttons = c.buttons;
        pad_rx = c.rx;
        // frame() drains events before it samples the pad, so the module must see the new pad
        // state in frames before the click.
        frames(2);
        send({"mousedown", "1"});
        EXPECT_FALSE(captured());
        EXPECT_EQ(out_rx, c.rx) << "the stick stays player 1's";
        for (u32 k : mod.take())
            EXPECT_EQ(k, ZUDIVA_MOUSE_RESET);
        send({"mouseup", "1"});
    }
    pad_buttons = 0xFFFF;
    pad_rx = 0x80;
    frames(2);
    // The same click with a neutral pad does capture, so the refusals above came from the pad
    // state.
    ASSERT_TRUE(send_until({"mousedown", "1"}, ZUDIVA_MOUSE_CAPTURE));
    mod.take();
    ASSERT_TRUE(send_until({"mouseup", "1"}, ZUDIVA_MOUSE_RESET)) << "releasing the button ends the capture";
    EXPECT_FALSE(captured());
}

} // namespace
