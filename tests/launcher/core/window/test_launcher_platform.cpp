// The launcher's window on a real X server (Xvfb) with Mesa's llvmpipe: the context, the
// sizing read back with xwininfo, the forced scale, SDL kept for the host, a driver without
// OpenGL, and images and textures against Pillow's decoding of the same files.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "launcher/core/window/launcher_platform.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "platform/sdl/plat_sdl_present.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

// Kept outside the fixture because the driver calls a plain function that has no test object.
int s_debug_messages;
// GLAPIENTRY gives the function the calling convention the driver uses for it, which the pointer
// type in the test below has to match.
void GLAPIENTRY on_debug(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* msg, const void*)
{
    // Notifications are remarks by the driver and not problems, so they are neither counted nor
    // printed.
    if (severity != 0x826B) { // GL_DEBUG_SEVERITY_NOTIFICATION
        s_debug_messages++;
        std::fprintf(stderr, "GL debug: %s\n", msg);
    }
}

void set_env(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Shares one X server between the tests, while each test has its own platform object. TearDown
// closes the window and stops SDL, so a test that fails halfway does not leave them to the next.
class LauncherWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Mesa reads this when it loads its driver, so it has to be set before the first window
        // opens.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::string error;
        ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    }
    void TearDown() override
    {
        if (p_.window)
            launcher_platform_close(&p_);
        // A test may have asked to keep SDL running. The setting outlives the platform object, so
        // it is put back here.
        launcher_platform_set_quit_sdl(1);
        plat_sdl_quit_all();
        for (const char* v : {"DUV_FORCE_USABLE_BOUNDS", "DUV_FORCE_SCALE", "SDL_VIDEODRIVER", "DUV_TEST_HIDDEN"})
            unsetenv(v);
    }
    void open(int w, int h)
    {
        ASSERT_TRUE(launcher_platform_open(&p_, "launcher window test", w, h));
        // Let the X server see the last resize and move before anyone reads them.
        for (int i = 0; i < 3; i++) {
            plat_sdl_pump_events();
            launcher_platform_present(&p_);
        }
    }
    // Width, height and upper-left corner as xwininfo reads them from the server.
    std::vector<int> xwininfo()
    {
        // Asks the X server itself, through a separate program, so the sizes do not rest on what
        // SDL believes it has set.
        const ProcessRun r = run_process({"xwininfo", "-id", std::to_string(plat_sdl_window_x11_id(p_.window))});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<int> out;
        // The order matches the wanted lists of the placement test: width, height, x, y.
        for (const char* key : {"Width", "Height", "Absolute upper-left X", "Absolute upper-left Y"}) {
            std::smatch m;
            // Accepts a minus sign, as a window can lie partly left of or above the screen. A line
            // that is not found gives -1.
            const std::regex re(std::string(key) + ": +(-?[0-9]+)");
            out.push_back(std::regex_search(r.out, m, re) ? std::stoi(m[1]) : -1);
        }
        return out;
    }
    // Starts zeroed, and a null window is what marks it as closed for TearDown.
    LauncherPlatform p_{};
};

TEST_F(LauncherWindow, OpensACoreContextOfThreePointThreeWithCleanDebugOutput)
{
    open(640, 480);
    GLint major = 0, minor = 0, mask = 0;
    glGetIntegerv(0x821B, &major); // GL_MAJOR_VERSION
    glGetIntegerv(0x821C, &minor);
    glGetIntegerv(0x9126, &mask); // GL_CONTEXT_PROFILE_MASK
    // Joins the two parts into one number: 3.3 gives 33 and 4.5 gives 45.
    EXPECT_GE(major * 10 + minor, 33) << "Mesa gives its newest core version for a 3.3 request";
    // The lowest bit of the mask is the core profile's.
    EXPECT_TRUE(mask & 1) << "not a core profile";
    using Callback = void(GLAPIENTRY*)(decltype(&on_debug), const void*);
    // Debug output came to OpenGL after 3.3, so its entry point is looked up at run time and has
    // to be checked for null before use.
    auto callback = reinterpret_cast<Callback>(plat_sdl_gl_get_proc_address("glDebugMessageCallback"));
    ASSERT_NE(callback, nullptr);
    glEnable(0x92E0); // GL_DEBUG_OUTPUT
    // In synchronous mode the callback runs inside the call that caused the message, on the same
    // thread. The counter is then complete when it is read and needs no lock.
    glEnable(0x8242); // GL_DEBUG_OUTPUT_SYNCHRONOUS
    callback(on_debug, nullptr);
    s_debug_messages = 0;
    LauncherTexture t{};
    ScratchDir dir;
    // Loading a file that does not exist must not cause an OpenGL error or message either.
    launcher_texture_load(&t, (dir / "missing.png").c_str());
    launcher_platform_present(&p_);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(s_debug_messages, 0);
    EXPECT_EQ(p_.pixel_width, 640);
    EXPECT_EQ(p_.logical_width, 640);
    EXPECT_FLOAT_EQ(p_.ui_scale, 1.0f);
    EXPECT_FLOAT_EQ(p_.coord_scale, 1.0f);
}

TEST_F(LauncherWindow, FirstSizeShrinksToTheUsableBounds)
{
    // 64 comes off both bounds and the size shrinks by the tighter ratio, keeping its shape. For
    // 1000x700 that leaves 936x636: 636/880 turns 1100 into 795, which is raised to 820. For
    // 880x660 it leaves 816x596 and gives 745x596, where 820 would not fit. 2000x1000 halves to
    // 1000x500, and the height then goes up to 600.
    struct Case {
        int bw, bh, w, h, want_w, want_h;
    } cases[] = {
        {1000, 700, 1100, 880, 820, 636}, // 795 raised to 820
        {880, 660, 1100, 880, 745, 596},  // too small for the raise
        {1000, 700, 800, 600, 800, 600},  // fits within 64
        {64, 64, 1100, 880, 1100, 880},   // bounds too small to matter
        {1064, 1064, 2000, 1000, 1000, 600}, // halved, the height raised to 600
    };
    for (const Case& c : cases) {
        // Copies, since the call changes the size in place and the messages still need the wanted
        // one.
        int w = c.w, h = c.h;
        launcher_platform_fit_size(c.bw, c.bh, &w, &h);
        EXPECT_EQ(w, c.want_w) << c.bw << "x" << c.bh << " wanted " << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.bw << "x" << c.bh << " wanted " << c.w << "x" << c.h;
    }
}

TEST_F(LauncherWindow, FinalPlacementSizesToTheFreeAreaAndCentres)
{
    // Unlike the first size, the final one does not keep its shape: 1000x700 less 16 on both sides
    // is 968x668, taken whole. A window that fits is centred, so 800x600 starts at (1000 - 800) /
    // 2 = 100 and (700 - 600) / 2 = 50.
    struct Case {
        const char* bounds;
        int w, h;
        std::vector<int> want; // width, height, x, y
    } cases[] = {
        // Too large for the free area (bounds less the 2 x 16 margin): the free area.
        {"1000x700", 1100, 880, {968, 668, 16, 16}},
        {"880x660", 1100, 880, {848, 628, 16, 16}},
        // Fits: the wanted size, centred in the bounds.
        {"1000x700", 800, 600, {800, 600, 100, 50}},
    };
    for (const Case& c : cases) {
        setenv("DUV_FORCE_USABLE_BOUNDS", c.bounds, 1);
        open(c.w, c.h);
        EXPECT_EQ(xwininfo(), c.want) << c.bounds << " wanted " << c.w << "x" << c.h;
        // The bounds are set before opening, so the window is closed here and the next case opens
        // a new one under its own.
        launcher_platform_close(&p_);
    }
}

TEST_F(LauncherWindow, ForcedScaleGivesLogicalUnitsWhereTheWindowSystemDoesNotScale)
{
    // The logical size is the pixel size divided by the scale: 1500 / 1.5 = 1000 wide and 900 /
    // 1.5 = 600 high. A scale of 5 and an empty one are not taken and leave 1.
    struct Case {
        const char* scale;
        int logical;
        float coord;
    } cases[] = {{"1.5", 1000, 1.5f}, {"1", 1500, 1.0f}, {"5", 1500, 1.0f}, {"", 1500, 1.0f}};
    for (const Case& c : cases) {
        setenv("DUV_FORCE_SCALE", c.scale, 1);
        open(1000, 600);
        // Resized behind the platform object's back, so the refresh below has to read the new size
        // from the window and not repeat the one given at opening.
        plat_sdl_window_set_size(p_.window, 1500, 900);
        launcher_platform_refresh_metrics(&p_);
        EXPECT_EQ(p_.pixel_width, 1500) << c.scale;
        EXPECT_EQ(p_.logical_width, c.logical) << c.scale;
        EXPECT_EQ(p_.logical_height, c.logical * 900 / 1500) << c.scale;
        EXPECT_FLOAT_EQ(p_.coord_scale, c.coord) << c.scale;
        EXPECT_FLOAT_EQ(p_.ui_scale, c.coord) << c.scale;
        launcher_platform_close(&p_);
    }
}

TEST_F(LauncherWindow, ClosingKeepsSdlOnlyWhenTheHostAsks)
{
    launcher_platform_set_quit_sdl(0);
    open(320, 240);
    launcher_platform_close(&p_);
    // Closing clears both pointers, which lets later calls see that the window has gone.
    EXPECT_EQ(p_.window, nullptr);
    EXPECT_EQ(p_.gl_context, nullptr);
    // A value no refresh would produce here, so it stays only if the calls on a closed window do
    // nothing.
    p_.logical_width = 77;
    launcher_platform_refresh_metrics(&p_); // closed: nothing changes
    launcher_platform_refresh_metrics(nullptr);
    launcher_platform_present(&p_);
    EXPECT_EQ(p_.logical_width, 77);
    // The window has gone, but SDL's video part still runs for the host.
    EXPECT_TRUE(plat_sdl_video_running());
    launcher_platform_set_quit_sdl(1);
    // Opening again while SDL is still running must work too. This time closing also shuts SDL
    // down.
    open(320, 240);
    launcher_platform_close(&p_);
    EXPECT_FALSE(plat_sdl_video_running());
}

TEST_F(LauncherWindow, ADriverWithoutOpenGlFailsWithItsLine)
{
    // SDL's dummy driver starts up but has no OpenGL, so the failure comes after SDL is already
    // running.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    testing::internal::CaptureStderr();
    const bool opened = launcher_platform_open(&p_, "x", 320, 240);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_EQ(p_.window, nullptr);
    // The version line is printed on the way to a failure as well, which helps when reading a
    // user's log.
    EXPECT_NE(err.find("[launcher] SDL runtime 2."), std::string::npos) << err;
    // Either step may be the one that fails, depending on the SDL version, so both lines are
    // accepted.
    EXPECT_TRUE(err.find("[launcher] SDL_CreateWindow failed: ") != std::string::npos ||
                err.find("[launcher] SDL_GL_CreateContext failed: ") != std::string::npos)
        << err;
    // A failed open must stop the SDL it started, as the caller has no window left to close.
    EXPECT_FALSE(plat_sdl_video_running());
}

// Reads the texture back from the driver as tightly packed RGBA, four bytes a pixel, so the tests
// check what was really uploaded. It needs the window's context to be current and leaves no
// texture bound.
std::vector<uint8_t> texture_pixels(const LauncherTexture& t)
{
    std::vector<uint8_t> px(size_t(t.width) * size_t(t.height) * 4);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
}

TEST_F(LauncherWindow, TexturesHoldWhatPillowDecodes)
{
    open(320, 240);
    ScratchDir dir;
    // The script writes the pictures into the scratch directory, with Pillow's decoded pixels
    // beside each under the same name plus ".rgba".
    const ProcessRun r = run_process({CORVANE_IMAGE_PYTHON, LAUNCHER_WINDOW_TEST_DIR "/images.py", dir.path().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"rgba.png", "rgb24.tga", "rgb24_rle.tga", "rgba32.tga"}) {
        const std::vector<u8> want = read_file_bytes(dir / (std::string(name) + ".rgba"));
        LauncherTexture t{};
        launcher_texture_load(&t, (dir / name).c_str());
        ASSERT_NE(t.id, 0u) << name;
        // Seven pixels of three bytes make rows of 21 bytes, not a multiple of four, so a loader
        // that pads or skips at row ends gives wrong pixels.
        EXPECT_EQ(t.width, 7) << name;
        EXPECT_EQ(t.height, 5) << name;
        EXPECT_EQ(texture_pixels(t), std::vector<uint8_t>(want.begin(), want.end())) << name;
        launcher_texture_free(&t);
        // Freeing sets the id to 0, the same state as a texture that failed to load, and freeing
        // that is allowed.
        EXPECT_EQ(t.id, 0u);
    }
    LauncherTexture missing{};
    launcher_texture_load(&missing, (dir / "none.tga").c_str());
    EXPECT_EQ(missing.id, 0u);
    EXPECT_EQ(missing.width, 0);
    launcher_texture_free(&missing); // nothing to delete
    write_file(dir / "junk.png", std::string("not an image"));
    // Content that cannot be decoded ends like a missing file, with no texture.
    launcher_texture_load(&missing, (dir / "junk.png").c_str());
    EXPECT_EQ(missing.id, 0u);
    // Values no image has, so the 0 below must come from the failed call.
    int w = -1, h = -1;
    EXPECT_EQ(launcher_image_load_rgba("", &w, &h), nullptr);
    EXPECT_EQ(w, 0);
    launcher_platform_set_icon(&p_, (dir / "rgba.png").c_str()); // a real icon, then the ignored cases
    launcher_platform_set_icon(&p_, (dir / "none.png").c_str());
    launcher_platform_set_icon(&p_, "");
    // OpenGL keeps an error flag until it is asked for, so this one check covers the loads, frees
    // and icon calls above.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LauncherWindow, ColourKeyClearsColoursWithinTheTolerance)
{
    // The second pixel differs from the key colour by 20 in each channel. A tolerance of 19 keeps
    // it and 20 clears it, so the limit itself is included, and a negative tolerance acts like 0,
    // clearing only the exact colour.
    struct Case {
        int tolerance;
        uint8_t alpha0, alpha1;
    } cases[] = {{24, 0, 0}, {0, 0, 255}, {-5, 0, 255}, {19, 0, 255}, {20, 0, 0}};
    open(320, 240);
    ScratchDir dir;
    // A 2 x 1 uncompressed 24-bit TGA, bottom-up, BGR: (10, 10, 10) then (30, 30, 30).
    const uint8_t tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 10, 10, 10, 30, 30, 30};
    write_file(dir / "key.tga", std::string(reinterpret_cast<const char*>(tga), sizeof tga));
    for (const Case& c : cases) {
        LauncherTexture t{};
        launcher_texture_load_colorkey(&t, (dir / "key.tga").c_str(), c.tolerance);
        ASSERT_EQ(t.width, 2);
        const std::vector<uint8_t> px = texture_pixels(t);
        // Bytes 3 and 7 are the alpha of the two pixels. Byte 4 is the second one's red, which
        // stays 30 even where the pixel is cleared, since keying changes only the alpha.
        EXPECT_EQ(px[3], c.alpha0) << "tolerance " << c.tolerance;
        EXPECT_EQ(px[7], c.alpha1) << "tolerance " << c.tolerance;
        EXPECT_EQ(px[4], 30);
        launcher_texture_free(&t);
    }
    LauncherTexture plain{};
    launcher_texture_load(&plain, (dir / "key.tga").c_str());
    EXPECT_EQ(texture_pixels(plain)[3], 255) << "plain loading keys nothing";
    launcher_texture_free(&plain);
}

TEST_F(LauncherWindow, TheStandInPicturesLoadAndThePadLosesItsBackground)
{
    open(320, 240);
    for (const char* name : {"boxart.tga", "pad.tga", "pad_analog.tga", "pad_digital.tga", "brand_psx.tga",
                             "brand_mark.tga", "verdict_ok.tga", "verdict_warn.tga", "verdict_bad.tga",
                             "verdict_none.tga", "memcard.tga"}) {
        LauncherTexture t{};
        launcher_texture_load(&t, (std::string(LAUNCHER_IMAGES_DIR "/") + name).c_str());
        EXPECT_NE(t.id, 0u) << name;
        // Pictures the launcher draws as they are show nothing around them.
        const std::string n = name;
        // The box art and the plain pad may have an opaque corner, so they are left out. The id is
        // checked as well, because a picture that failed to load has no pixels to read.
        if (n != "boxart.tga" && n != "pad.tga" && t.id)
            EXPECT_EQ(texture_pixels(t)[3], 0) << name << " keeps its background";
        launcher_texture_free(&t);
    }
    // The pad art is keyed by its top-left colour: the background goes, the pad's body stays.
    LauncherTexture pad{};
    // Loaded with its background colour as the key, the corner turns transparent while the middle
    // of the picture has to differ from it by more than 24.
    launcher_texture_load_colorkey(&pad, LAUNCHER_IMAGES_DIR "/pad.tga", 24);
    ASSERT_NE(pad.id, 0u);
    const std::vector<uint8_t> px = texture_pixels(pad);
    // Rows follow each other without gaps, so the pixel's index is y times the width plus x, four
    // bytes each, with alpha last. In a picture 7 wide, (0, 1) is byte 31.
    const auto alpha = [&](int x, int y) { return px[(size_t(y) * size_t(pad.width) + size_t(x)) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(pad.width / 2, pad.height / 2), 255);
    launcher_texture_free(&pad);
}

} // namespace
