// The fullscreen switch under Xvfb, read back with xwininfo: borderless covers the display
// (1920 x 1080), windowed puts the saved size back; the current mode again answers 0, mode 3
// and a missing window -1; the cursor shows only in windowed mode, as it was before.
#include <cstdlib>
#include <regex>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "tests/host/present/present_fixture.h"

namespace {

struct Geometry {
    int x = -1, y = -1, w = -1, h = -1;
};

Geometry xwininfo(void)
{
    const ProcessRun r = run_process({ "xwininfo", "-id", std::to_string(plat_sdl_window_x11_id(sdl_window)) });
    EXPECT_EQ(r.status, 0) << r.err;
    Geometry g;
    const struct {
        const char* key;
        int* out;
    } fields[] = { { "Absolute upper-left X", &g.x }, { "Absolute upper-left Y", &g.y }, { "Width", &g.w },
        { "Height", &g.h } };
    for (const auto& f : fields) {
        std::smatch m;
        if (std::regex_search(r.out, m, std::regex(std::string("\\n  ") + f.key + ":\\s+(-?\\d+)")))
            *f.out = std::atoi(m[1].str().c_str());
    }
    return g;
}

// Waits (up to 2 s) for the X server to show the geometry.
Geometry settle(int w, int h)
{
    Geometry g;
    for (int i = 0; i < 100; i++) {
        plat_sdl_window_sync(sdl_window);
        g = xwininfo();
        if (g.w == w && g.h == h)
            break;
    }
    return g;
}

TEST(PresentWindow, BorderlessAndBackToWindowed)
{
    std::string error;
    ASSERT_TRUE(present_window_open(640, 480, &error)) << error;
    EXPECT_EQ(psx_window_fullscreen_set(sdl_window, 0), 0); // already windowed
    EXPECT_EQ(psx_window_fullscreen_set(sdl_window, 3), -1);
    EXPECT_EQ(psx_window_fullscreen_set(nullptr, 1), -1);
    const Geometry windowed = settle(640, 480);
    ASSERT_EQ(windowed.w, 640);

    ASSERT_EQ(psx_window_fullscreen_set(sdl_window, 1), 0);
    EXPECT_EQ(psx_window_fullscreen_mode(), 1);
    const Geometry full = settle(1920, 1080);
    EXPECT_EQ(full.w, 1920);
    EXPECT_EQ(full.h, 1080);
    EXPECT_EQ(full.x, 0);
    EXPECT_EQ(full.y, 0);
    EXPECT_EQ(psx_window_fullscreen_set(sdl_window, 1), 0); // the current mode again
    EXPECT_EQ(plat_sdl_cursor_visible(), 0);

    ASSERT_EQ(psx_window_fullscreen_set(sdl_window, 0), 0);
    EXPECT_EQ(psx_window_fullscreen_mode(), 0);
    const Geometry back = settle(640, 480);
    EXPECT_EQ(back.w, 640);
    EXPECT_EQ(back.h, 480);
    EXPECT_EQ(back.x, windowed.x);
    EXPECT_EQ(back.y, windowed.y);
    EXPECT_EQ(plat_sdl_window_state(sdl_window) & PLAT_SDL_WSTATE_BORDERLESS, 0u);
    present_window_close();
}

TEST(PresentWindow, TheCursorShowsOnlyInWindowedMode)
{
    std::string error;
    ASSERT_TRUE(present_window_open(640, 480, &error)) << error;
    psx_window_fullscreen_reset();
    plat_sdl_cursor_show(1);
    const struct {
        int mode, cursor;
    } steps[] = { { 2, 0 }, { 0, 1 }, { 1, 0 }, { 2, 0 }, { 0, 1 } };
    for (const auto& s : steps) {
        ASSERT_EQ(psx_window_fullscreen_set(sdl_window, s.mode), 0) << s.mode;
        EXPECT_EQ(psx_window_fullscreen_mode(), s.mode);
        EXPECT_EQ(plat_sdl_cursor_visible(), s.cursor) << "mode " << s.mode;
    }
    // Hidden when windowed mode was left stays hidden on the way back.
    plat_sdl_cursor_show(0);
    ASSERT_EQ(psx_window_fullscreen_set(sdl_window, 2), 0);
    ASSERT_EQ(psx_window_fullscreen_set(sdl_window, 0), 0);
    EXPECT_EQ(plat_sdl_cursor_visible(), 0);
    plat_sdl_cursor_show(1);
    present_window_close();
}

} // namespace
