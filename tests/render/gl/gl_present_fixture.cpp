// The presentation test fixture (see gl_present_fixture.h).
#include "tests/render/gl/gl_present_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/pipeline/render_thread.h"
#include "tests/support/process_run.h"

// These settings, hooks and counters are globals that outlive the fixture object, so each goes
// back to a fixed value before the next test starts. The scratch folder is released last, after
// the base class has finished.
void GlPresentTest::TearDown()
{
    gl_renderer_set_display_aspect(4, 3);
    gl_renderer_set_post_gamma(1.0f);
    gl_renderer_set_scanlines(0, 0.5f);
    gl_renderer_set_post_aa(0);
    gl_renderer_set_fmv_filter(0);
    gl_renderer_set_fmv_chroma_smoothing(0);
    gl_renderer_note_present_depth24(0);
    gl_renderer_set_interpolation(0, 60.0, 0.0, 60.0, 0);
    gl_renderer_set_interpolation_source(0);
    gl_renderer_set_bezel(nullptr, 0, 0);
    // A hook left set would still be called while a later test is drawing.
    g_gl_test_shot_take = nullptr;
    g_gl_test_shot_done = nullptr;
    g_gl_test_vsync_owns_cadence = nullptr;
    g_gl_test_swapped = nullptr;
    g_gl_test_overlays = nullptr;
    s_fg_presenting = 0;
    s_fg_flips = 0;
    GlTest::TearDown();
    dir_.reset();
}

int GlPresentTest::open(int w, int h, int scale)
{
    // The old window goes first, so reopening within a test never holds two. If creation fails,
    // window_ stays null and w_ and h_ keep their former values.
    plat_sdl_window_destroy(window_);
    window_ = plat_sdl_window_create("gl present", w, h, PLAT_SDL_WINDOW_OPENGL);
    if (!window_)
        return 0;
    w_ = w;
    h_ = h;
    // Made once and kept over a reopen, so paths from scratch_file stay usable. grab, scratch_file
    // and expect_model all dereference dir_, so open must come before them.
    if (!dir_)
        dir_ = std::make_unique<ScratchDir>();
    return start(scale);
}

// grab checks its byte count against w_ and h_, and pixel uses w_ as the row length, so read a
// grab's pixels before resizing.
void GlPresentTest::resize(int w, int h)
{
    plat_sdl_window_set_size(window_, w, h);
    w_ = w;
    h_ = h;
}

std::vector<u8> GlPresentTest::grab(void)
{
    glFinish();
    plat_sdl_window_sync(window_); // the swapped picture reaches the X server before import asks
    const std::string out = (dir_->path() / "grab.rgb").string();
    // Raw RGB has no header, so the byte count is the only check on the size: 320 x 240 must give
    // 230400 bytes.
    const ProcessRun r = run_process(
        {"import", "-window", std::to_string(plat_sdl_window_x11_id(window_)), "-depth", "8", "rgb:" + out});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<u8> rgb = read_file_bytes(out);
    EXPECT_EQ(rgb.size(), size_t(w_) * h_ * 3) << "import read another size";
    return rgb.size() == size_t(w_) * h_ * 3 ? rgb : std::vector<u8>();
}

u32 GlPresentTest::pixel(const std::vector<u8>& rgb, int x, int y) const
{
    // With w_ 320, pixel (2, 1) starts at byte (320 + 2) * 3 = 966. The grab must not be empty and
    // the point must lie inside it.
    const u8* p = &rgb[(size_t(y) * w_ + x) * 3];
    return u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
}

std::string GlPresentTest::scratch_file(const std::string& name, const void* data, size_t size)
{
    const std::string path = (dir_->path() / name).string();
    write_file(path, data, size);
    return path;
}

void GlPresentTest::expect_model(const std::vector<std::string>& cases)
{
    // One line per case, so a single Python run checks them all.
    std::string text;
    for (const std::string& c : cases)
        text += c + "\n";
    const std::string list = scratch_file("cases.txt", text.data(), text.size());
    const ProcessRun r = run_process(
        {CORVANE_NUMPY_PYTHON, CORVANE_SOURCE_DIR "/tests/render/gl/present_model.py", list}, 240000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

std::vector<u32> soft_image(int w, int h, int seed)
{
    // A triangle wave of period 256: t = 0 gives 256, cut to 255, 64 gives 128 and 128 gives 0. It
    // moves 2 levels per unit of t, so red's x * 19 changes by at most 38 between columns.
    auto wave = [](int t) { return u32(std::abs(t % 256 - 128) * 2 > 255 ? 255 : std::abs(t % 256 - 128) * 2); };
    std::vector<u32> px(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            px[size_t(y) * w + x] = 0xFF000000u | wave(x * 19 + y * 3 + seed * 40) << 16 | wave(y * 17 + seed * 90) << 8
                                    | wave(x * 11 + y * 13 + seed);
    return px;
}

std::vector<u32> test_image(int w, int h, int seed)
{
    std::vector<u32> px(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The & 255 wraps instead of folding back, which makes the sharp jumps. Pixel (1, 0)
            // with seed 0 is 0xFF351D00.
            const u32 r = u32(x * 53 + y * 17 + seed * 31) & 255, g = u32((x ^ y) * 29 + seed) & 255;
            const u32 b = u32(x * y * 7 + seed * 3) & 255;
            px[size_t(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b; // B, G, R, A in memory
        }
    return px;
}

namespace {

int huge_osd(const u32** px, int* w, int* h)
{
    // Static, so the pointer handed out stays valid after the return. The 1025th row takes the
    // image 16384 bytes past 16 MiB.
    static const std::vector<u32> image(4096 * 1025, 0xFF204060u);
    *px = image.data();
    *w = 4096;
    *h = 1025;
    return 1;
}

} // namespace

const GlOverlayProviders k_gl_huge_osd = {huge_osd, nullptr, nullptr, nullptr, nullptr, nullptr};

std::string gl_newest_acquire(void)
{
    RtAcquireEvent ev[1];
    // ev is uninitialised until an event is written, so the reason is read only when the count is
    // 1.
    return rt_acquire_events(ev, 1) == 1 ? ev[0].reason : "";
}
