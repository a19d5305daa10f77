// The overlays in a real SDL window under Xvfb, captured with ImageMagick's import: at
// output heights 480 and 1080 the toast sits at the margin and the volume bar centred on
// the right edge, each scaled by whole steps with nearest sampling, pixel for pixel; on an
// output taller than the screen (read back from the renderer) the scale stops at 8.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/host_osd.h"
#include "host/host_osd_sdl.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

// The expected window: black, with each image scaled by s at its place.
struct Picture {
    int w, h;
    std::vector<u32> px;
    void put(const u32* img, int iw, int ih, int x0, int y0, int s)
    {
        for (int y = 0; y < ih * s; y++)
            for (int x = 0; x < iw * s; x++)
                px[size_t(y0 + y) * size_t(w) + size_t(x0 + x)] = img[(y / s) * iw + x / s];
    }
};

TEST(HostOsdWindow, ToastAndVolumeBarWhereTheyBelong)
{
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(plat_sdl_video_init(), 1) << plat_sdl_error();
    ScratchDir dir;
    const struct {
        int w, h, scale;
    } outputs[] = { { 640, 480, 1 }, { 1440, 1080, 2 } };
    for (const auto& o : outputs) {
        SDL_Window* window = plat_sdl_window_create("corvane osd test", o.w, o.h, 0);
        ASSERT_NE(window, nullptr) << plat_sdl_error();
        SDL_Renderer* renderer = plat_sdl_renderer_create(window, 1);
        ASSERT_NE(renderer, nullptr) << plat_sdl_error();
        host_osd_push("Fast forward: off", 60000);
        host_osd_show_volume(25, 60000);

        Picture want { o.w, o.h, std::vector<u32>(size_t(o.w) * size_t(o.h), 0xFF000000u) };
        const u32* px;
        int iw, ih;
        const int m = 8 * o.scale;
        ASSERT_EQ(host_osd_image(&px, &iw, &ih), 1);
        want.put(px, iw, ih, m, m, o.scale);
        ASSERT_EQ(host_osd_volume_image(&px, &iw, &ih), 1);
        want.put(px, iw, ih, o.w - m - 32 * o.scale, (o.h - 240 * o.scale) / 2, o.scale);

        // The X server may show the window a moment after the first present: draw until
        // the capture holds the picture.
        std::vector<u32> got;
        for (int attempt = 0; attempt < 50 && got != want.px; attempt++) {
            ASSERT_EQ(plat_sdl_render_clear(renderer, 0xFF000000u), 1);
            host_osd_draw_sdl(renderer);
            plat_sdl_render_present(renderer);
            got = xvfb_window_pixels(plat_sdl_window_x11_id(window), o.w, o.h, dir / "window.rgb");
            if (got != want.px)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_EQ(got.size(), want.px.size()) << o.h;
        size_t bad = 0;
        for (size_t k = 0; k < got.size(); k++)
            if (got[k] != want.px[k] && bad++ < 5)
                ADD_FAILURE() << "output " << o.h << ": pixel (" << k % size_t(o.w) << ", " << k / size_t(o.w)
                              << ") is " << std::hex << got[k] << ", expected " << want.px[k];
        EXPECT_EQ(bad, 0u) << "pixels differ at output height " << o.h;

        host_osd_sdl_release(); // before the renderer goes: its textures go with it
        plat_sdl_renderer_destroy(renderer);
        plat_sdl_window_destroy(window);
    }
    plat_sdl_video_quit();
}

// 4320 lines would give scale 9: the ceiling keeps it at 8 (margin 64). The window is taller
// than the X screen, so the software renderer's output is read back before the present.
TEST(HostOsdWindow, ScaleStopsAtEight)
{
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(plat_sdl_video_init(), 1) << plat_sdl_error();
    const int w = 720, h = 4320, s = 8, m = 8 * s;
    SDL_Window* window = plat_sdl_window_create("corvane osd test", w, h, 0);
    ASSERT_NE(window, nullptr) << plat_sdl_error();
    SDL_Renderer* renderer = plat_sdl_renderer_create(window, 1);
    ASSERT_NE(renderer, nullptr) << plat_sdl_error();
    host_osd_push("OK", 60000); // 40 pixels wide: 320 at scale 8
    host_osd_show_volume(60, 60000);

    Picture want { w, h, std::vector<u32>(size_t(w) * size_t(h), 0xFF000000u) };
    const u32* px;
    int iw, ih;
    ASSERT_EQ(host_osd_image(&px, &iw, &ih), 1);
    want.put(px, iw, ih, m, m, s);
    ASSERT_EQ(host_osd_volume_image(&px, &iw, &ih), 1);
    want.put(px, iw, ih, w - m - 32 * s, (h - 240 * s) / 2, s);

    ASSERT_EQ(plat_sdl_render_clear(renderer, 0xFF000000u), 1);
    host_osd_draw_sdl(renderer);
    std::vector<u8> rgb(size_t(w) * size_t(h) * 3);
    ASSERT_EQ(plat_sdl_render_read_output_rgb(renderer, rgb.data(), w, h), 1) << plat_sdl_error();
    size_t bad = 0;
    for (size_t k = 0; k < want.px.size(); k++) {
        const u32 got = 0xFF000000u | u32(rgb[3 * k]) << 16 | u32(rgb[3 * k + 1]) << 8 | rgb[3 * k + 2];
        if (got != want.px[k] && bad++ < 5)
            ADD_FAILURE() << "pixel (" << k % size_t(w) << ", " << k / size_t(w) << ") is " << std::hex << got
                          << ", expected " << want.px[k];
    }
    EXPECT_EQ(bad, 0u);
    host_osd_sdl_release();
    plat_sdl_renderer_destroy(renderer);
    plat_sdl_window_destroy(window);
    plat_sdl_video_quit();
}

} // namespace
