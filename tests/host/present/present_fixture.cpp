// The present tests' shared set-up (present_fixture.h).
#include "tests/host/present/present_fixture.h"

#include <cstdlib>
#include <fstream>

#include "platform/sdl/plat_sdl.h"
#include "tests/support/xvfb_display.h"

// On failure nothing is left for the caller to undo: each exit after video init quits it again, so
// present_window_close belongs to a successful open only.
bool present_window_open(int w, int h, std::string* error)
{
    if (xvfb_display(error).empty())
        return false;
    // Set before video init, when SDL picks its driver; the capture needs an X11 window id.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!plat_sdl_video_init()) {
        *error = plat_sdl_error();
        return false;
    }
    sdl_window = plat_sdl_window_create("corvane present test", w, h, 0);
    if (!sdl_window) {
        *error = plat_sdl_error();
        // The error text is copied out first, before SDL shuts down.
        plat_sdl_video_quit();
        return false;
    }
    return true;
}

void present_window_close(void)
{
    present_sdl_path_release();
    plat_sdl_window_destroy(sdl_window);
    // Cleared because FramePresent's TearDown closes any window still set.
    sdl_window = nullptr;
    plat_sdl_video_quit();
}

std::vector<u32> present_window_capture(int w, int h, const std::filesystem::path& scratch)
{
    return xvfb_window_pixels(plat_sdl_window_x11_id(sdl_window), w, h, scratch / "window.rgb");
}

ProcessRun run_present_model(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = { PYTHON3, std::string(CORVANE_SOURCE_DIR) + "/tests/host/present/present_model.py" };
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
}

void write_pixels(const std::filesystem::path& path, const std::vector<u32>& px)
{
    // Appends, so one call per frame builds a file of consecutive frames; an existing file grows.
    std::ofstream f(path, std::ios::binary | std::ios::app);
    for (u32 p : px) {
        const char b[4] = { char(p), char(p >> 8), char(p >> 16), char(p >> 24) };
        f.write(b, 4);
    }
}
