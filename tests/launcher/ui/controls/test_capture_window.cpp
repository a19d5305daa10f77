// Capture routing in a real launcher window under Xvfb: keys and clicks sent by xdotool reach
// try_capture through SDL's own event queue, as the front end drains it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/window/launcher_platform.h"
#include "launcher/ui/launcher_capture.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "tests/launcher/ui/launcher_window_fixture.h"
#include "tests/support/xvfb_display.h"

namespace {

class CaptureWindow : public LauncherWindowTest {
protected:
    CaptureWindow() : LauncherWindowTest("Capture", 640, 400) {}
    void SetUp() override
    {
        LauncherWindowTest::SetUp();
        m_ = &init();
        launcher_binds_load(m_, config_.c_str(), keybinds_.c_str());
        drain();
        xdotool({"windowfocus", "--sync", window()});
        drain();
    }
    // Every queued event offered to the capture, as the front end does.
    void drain()
    {
        plat_sdl_pump_events();
        PlatSdlInputEvent e;
        const union SDL_Event* raw = nullptr;
        while (plat_sdl_poll_event(&e, &raw))
            consumed_ += try_capture(m_, raw) ? 1 : 0;
    }
    // Drains while xdotool runs, then until done holds or the wait has passed.
    void with_xdotool(const std::vector<std::string>& args, const std::function<bool()>& done,
                      std::chrono::milliseconds wait = std::chrono::seconds(3))
    {
        std::atomic<bool> finished{false};
        std::thread t([&] {
            xdotool(args);
            finished = true;
        });
        while (!finished)
            drain();
        t.join();
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!done() && std::chrono::steady_clock::now() < until) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::string window() const { return std::to_string(plat_sdl_window_x11_id(p_.window)); }
    LauncherModel* m_ = nullptr;
    // The binding model keeps the paths.
    const std::string config_ = (dir_ / "config.ini").string();
    const std::string keybinds_ = (dir_ / "keybinds.ini").string();
    int consumed_ = 0;
};

TEST_F(CaptureWindow, RealKeysAndClicksEndClearAndBind)
{
    LauncherModel& m = *m_;
    // Escape ends a hotkey capture.
    launcher_model_begin_hk_capture(&m, 2);
    with_xdotool({"key", "Escape"}, [&] { return !m.hotkey_capturing; });
    EXPECT_FALSE(m.hotkey_capturing);
    // Backspace clears the key being captured and ends the capture.
    launcher_model_begin_capture_slot(&m, 6, 0);
    with_xdotool({"key", "BackSpace"}, [&] { return !m.capturing; });
    EXPECT_FALSE(m.capturing);
    EXPECT_STREQ(m.key_labels[0][6], "(unbound)");
    // A key binds; a right click binds mouse button 3 into the alternate slot.
    launcher_model_begin_capture_slot(&m, 6, 0);
    with_xdotool({"key", "g"}, [&] { return !m.capturing; });
    EXPECT_STREQ(m.key_labels[0][6], "G");
    launcher_model_begin_capture_slot(&m, 6, 1);
    with_xdotool({"mousemove", "--window", window(), "100", "100", "click", "3"}, [&] { return !m.capturing; });
    EXPECT_FALSE(m.capturing);
    EXPECT_STREQ(m.key_alt_labels[0][6], "Mouse3");
    // A camera capture ends at Escape as well, and with nothing armed nothing is consumed.
    m.camera_capturing = true;
    with_xdotool({"key", "Escape"}, [&] { return !m.camera_capturing; });
    EXPECT_FALSE(m.camera_capturing);
    const int before = consumed_;
    with_xdotool({"key", "h"}, [] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(consumed_, before);
    EXPECT_STREQ(m.key_labels[0][6], "G");
}

} // namespace
