// Presentation on lavapipe under Xvfb, the window's picture read back with ImageMagick's
// import: the letterbox at 4:3 and 16:9 on 1920 x 1080 and at 4:3 on 1280 x 1024, a short
// CPU picture kept at its rows' height, a widescreen surface, the host's overlays at their
// places, the blit that stands in for a present pass that cannot be built, a resized window
// (one frame skipped, then the new size); the performance ring's JSON read by Python's json.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/vulkan/vk_renderer.h"
#include "tests/render/vulkan/vk_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

// Opens real windows, presents pictures through the renderer and checks where the pixels land by
// reading the window back. A test calls open(), presents, then calls expect_picture_at(), which
// grabs the window and compares the non-black area with the expected rectangle. The grab takes its
// size from w_ and h_, so these must follow a resize. The tests also read the renderer's own
// state: s_perf_head goes up by one for a frame that is presented and stays put for a skipped one.
class VkPresent : public VkTest {
protected:
    // A visible w x h window with the renderer started on it (immediate presents), VRAM
    // black with a white 320 x 240 display area at (0, 0).
    void open(int w, int h)
    {
        // The old window goes first, so a renderer still running on it must be shut down before
        // open() is called again.
        plat_sdl_window_destroy(window_);
        window_ = plat_sdl_window_create("vk present", w, h, PLAT_SDL_WINDOW_VULKAN);
        ASSERT_NE(window_, nullptr) << plat_sdl_error();
        w_ = w;
        h_ = h;
        s_present_mode_req = 0;
        ASSERT_EQ(start(1), 1);
        std::memset(vram_, 0, 1024 * 512 * 2);
        vk_fill_rect(0, 0, 320, 240, 0x7FFF);
    }

    std::vector<u32> grab(void)
    {
        p_vkQueueWaitIdle(s_queue);
        plat_sdl_window_sync(window_);
        const std::vector<u32> px
            = xvfb_window_pixels(plat_sdl_window_x11_id(window_), w_, h_, scratch_ / "grab.rgb");
        // A grab of the wrong size fails the test but does not stop it; the black picture of the
        // right size returned instead keeps the callers' indexing in range.
        EXPECT_EQ(px.size(), size_t(w_) * size_t(h_));
        return px.size() == size_t(w_) * size_t(h_) ? px : std::vector<u32>(size_t(w_) * size_t(h_));
    }

    // The picture's rectangle: the first and last columns of row y and rows of column x
    // that are not black.
    static void extent(const std::vector<u32>& px, int w, int h, int x, int y, int out[4])
    {
        // Edges are half open: the first non-black pixel and one past the last, so a full
        // 640-pixel row gives 0 and 640. A pair stays -1 where its row or column is all black.
        // Black gaps inside the picture go unnoticed.
        out[0] = out[1] = -1;
        out[2] = out[3] = -1;
        for (int i = 0; i < w; i++)
            if ((px[size_t(y) * size_t(w) + size_t(i)] & 0xFFFFFF) != 0) {
                out[0] = out[0] < 0 ? i : out[0];
                out[2] = i + 1;
            }
        for (int j = 0; j < h; j++)
            if ((px[size_t(j) * size_t(w) + size_t(x)] & 0xFFFFFF) != 0) {
                out[1] = out[1] < 0 ? j : out[1];
                out[3] = j + 1;
            }
    }

    void expect_picture_at(int x0, int y0, int x1, int y1, const char* what)
    {
        const std::vector<u32> px = grab();
        int got[4];
        // The probe lines cross at the middle of the expected rectangle, for 240, 0, 1680, 1080 at
        // column 960 and row 540; a picture elsewhere gives other edges or -1.
        extent(px, w_, h_, (x0 + x1) / 2, (y0 + y1) / 2, got);
        EXPECT_EQ(std::vector<int>(got, got + 4), (std::vector<int> { x0, y0, x1, y1 })) << what;
    }

    int w_ = 0, h_ = 0;
    ScratchDir scratch_;
};

TEST(VkLetterbox, RectanglesOfThePresenters)
{
    int r[4];
    vk_letterbox(1920, 1080, 4, 3, r);
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int> { 240, 0, 1680, 1080 }));
    vk_letterbox(1920, 1080, 16, 9, r);
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int> { 0, 0, 1920, 1080 }));
    vk_letterbox(1280, 1024, 4, 3, r);
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int> { 0, 32, 1280, 992 }));
    // The surface's 4:3 part is 426 - 2 * 53 = 320 columns.
    vk_letterbox_wide(1920, 1080, 426, 53, r);
    // Those 320 columns take 1440 pixels, 4.5 each, so 426 take 1917; half of the 3 spare pixels
    // rounds down to 1, and 1 + 1917 is 1918.
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int> { 1, 0, 1918, 1080 }));
    // A zero or negative term must give 4:3. The ratio is compared by cross-multiplying, so an
    // unreduced pair such as 8:6 would pass too.
    vk_renderer_set_display_aspect(0, 3);
    EXPECT_EQ(s_vk_aspect_num * 3, s_vk_aspect_den * 4);
    vk_renderer_set_display_aspect(-16, 9);
    EXPECT_EQ(s_vk_aspect_num * 3, s_vk_aspect_den * 4);

    // Kind 0 sits 8 pixels in from the top left and is cut to 632 x 472. Kind 1 sits 8 from the
    // right edge, centred in height: 640 - 50 - 8 = 582 and (480 - 100) / 2 = 190. Kind 2 is
    // centred at the bottom and shows slide times its height, so 60 rows at 0.5 are 30 from row
    // 450. Kind 3 is centred and cut to the whole window.
    struct Case {
        int kind, w, h, pw, ph;
        float slide;
        VkOverlayPlace want;
    } cases[] = {
        { 0, 640, 480, 100, 20, 0, { 8, 8, 100, 20 } },
        { 0, 640, 480, 700, 500, 0, { 8, 8, 632, 472 } },
        { 1, 640, 480, 50, 100, 0, { 582, 190, 50, 100 } },
        { 1, 640, 480, 640, 600, 0, { 8, 8, 632, 472 } },
        { 1, 640, 480, 632, 100, 0, { 8, 190, 632, 100 } }, // no room for the right margin
        { 2, 640, 480, 600, 60, 0.5f, { 20, 450, 600, 30 } },
        { 2, 640, 480, 800, 60, 1.0f, { 0, 420, 640, 60 } },
        { 2, 640, 480, 600, 60, 0.0f, { 20, 480, 600, 0 } },
        { 3, 640, 480, 200, 100, 0, { 220, 190, 200, 100 } },
        { 3, 640, 480, 700, 500, 0, { 0, 0, 640, 480 } },
    };
    for (const Case& c : cases) {
        const VkOverlayPlace p = vk_overlay_place(c.kind, c.w, c.h, c.pw, c.ph, c.slide);
        EXPECT_EQ((std::vector<int> { p.x, p.y, p.w, p.h }), (std::vector<int> { c.want.x, c.want.y, c.want.w, c.want.h }))
            << "kind " << c.kind << ", " << c.pw << " x " << c.ph;
    }
}

TEST_F(VkPresent, LetterboxAt43And169On1920x1080)
{
    open(1920, 1080);
    const u64 head = s_perf_head; // the count of every present of the process
    ASSERT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 0), 1);
    expect_picture_at(240, 0, 1680, 1080, "4:3");
    vk_renderer_set_display_aspect(16, 9);
    vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
    expect_picture_at(0, 0, 1920, 1080, "16:9");
    vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
    expect_picture_at(240, 0, 1680, 1080, "forced 4:3");
    EXPECT_EQ(s_perf_head - head, 3u);
}

TEST_F(VkPresent, LetterboxOn1280x1024AndAShortCpuPicture)
{
    open(1280, 1024);
    vk_renderer_present_vram(0, 0, 320, 240, 1, 0);
    expect_picture_at(0, 32, 1280, 992, "1280 x 1024");
    // The renderer goes before the window its surface belongs to, and window_ is cleared because
    // open() destroys whatever it holds.
    vk_renderer_shutdown();
    plat_sdl_window_destroy(window_);
    window_ = nullptr;
    open(1440, 1080);
    const std::vector<u32> picture(320 * 224, 0xFF3080C0u);
    vk_renderer_present_cpu(picture.data(), 320, 224, 0, 1);
    const std::vector<u32> px = grab();
    int got[4];
    extent(px, 1440, 1080, 720, 540, got);
    // At 4:3 the window is filled by 240 rows, 4.5 pixels each; 224 rows take 1008 and the 72 left
    // over are split into 36 above and 36 below.
    EXPECT_EQ(std::vector<int>(got, got + 4), (std::vector<int> { 0, 36, 1440, 1044 })) << "1008 rows from row 36";
    EXPECT_EQ(px[size_t(540) * 1440 + 720] & 0xFFFFFF, 0x3080C0u);
}

TEST_F(VkPresent, WidescreenSurfacePresentsInPlaceOfVram)
{
    open(1920, 1080);
    const GpuBackend* b = vk_backend_get();
    // The surface needs a width and then a target for its base before it can be presented; both
    // refusals are checked on the way.
    EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 0) << "no width configured";
    b->wide_configure(426, 53);
    EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 0) << "no surface for the base";
    b->wide_set_target(0);
    b->wide_clear(0, 0, 240, 0x7FFF);
    ASSERT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 1);
    // The VRAM picture would span 240 to 1680 at 4:3, so these edges can only come from the wide
    // surface.
    expect_picture_at(1, 0, 1918, 1080, "426 columns of which 320 are 4:3");
}

const u32 k_red = 0xFFFF0000u, k_green = 0xFF00FF00u, k_blue = 0xFF0000FFu, k_yellow = 0xFFFFFF00u;
int s_done_calls;

template <int W, int H, u32 C> int solid(const u32** px, int* w, int* h)
{
    static const std::vector<u32> image(static_cast<size_t>(W * H), C);
    *px = image.data();
    *w = W;
    *h = H;
    return 1;
}

float half_in(void) { return 0.5f; }
void count_done(void) { s_done_calls++; }

TEST_F(VkPresent, OverlaysAtTheirPlacesOverEveryPresenter)
{
    // The order matches the kinds of vk_overlay_place: 0, 1 and 2, the slide of kind 2, then kind
    // 3 and the callback counted below. The renderer is given a pointer, so the struct has to live
    // through both presents.
    const VkOverlaySources sources = { solid<100, 20, k_red>, solid<50, 100, k_green>, solid<600, 60, k_blue>, half_in,
        solid<200, 100, k_yellow>, count_done };
    g_vk_test_overlays = &sources;
    s_done_calls = 0;
    open(640, 480);
    vk_renderer_present_blank();
    std::vector<u32> px = grab();
    auto at = [&](int x, int y) { return px[size_t(y) * 640 + size_t(x)] | 0xFF000000u; };
    EXPECT_EQ(at(8, 8), k_red);
    EXPECT_EQ(at(107, 27), k_red);
    EXPECT_EQ(at(108, 8), 0xFF000000u);
    EXPECT_EQ(at(582, 190), k_green);
    EXPECT_EQ(at(631, 289), k_green);
    EXPECT_EQ(at(581, 190), 0xFF000000u);
    EXPECT_EQ(at(20, 450), k_blue) << "half the strip slid in";
    EXPECT_EQ(at(619, 479), k_blue);
    EXPECT_EQ(at(20, 449), 0xFF000000u);
    EXPECT_EQ(at(220, 190), k_yellow);
    EXPECT_EQ(at(419, 289), k_yellow);
    EXPECT_EQ(at(420, 289), 0xFF000000u);
    vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
    px = grab();
    EXPECT_EQ(at(8, 8), k_red) << "over the VRAM picture";
    EXPECT_EQ(at(320, 100), 0xFFF8F8F8u) << "white VRAM: 31 is 248 in the surface";
    EXPECT_EQ(s_done_calls, 2);
}

TEST_F(VkPresent, UnbuildablePresentPassGivesItsLineAndTheBlit)
{
    g_vk_test_fail_present_pass = [] { return 1; };
    open(1920, 1080);
    // Capture begins after open(), which keeps start-up's lines out. Two presents give one line,
    // as the failure is kept in s_pp_failed.
    testing::internal::CaptureStdout();
    vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
    vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "corvane: vulkan: present pass unavailable, using blit\n");
    EXPECT_EQ(s_pp_failed, 1);
    expect_picture_at(240, 0, 1680, 1080, "blitted");
}

// Lavapipe calls the resized window's swapchain suboptimal: that frame still goes out, the
// next is skipped while the swapchain is built again, the one after has the new size.
TEST_F(VkPresent, ResizedWindowSkipsOneFrameThenPresentsAtTheNewSize)
{
    open(640, 480);
    vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
    expect_picture_at(0, 0, 640, 480, "640 x 480");
    plat_sdl_window_set_size(window_, 800, 480);
    plat_sdl_window_sync(window_);
    w_ = 800;
    const u64 head = s_perf_head;
    vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(s_perf_head, head + 1);
    // The return value is 1 for the skipped frame too, so the head is what tells that nothing went
    // out.
    EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 0), 1);
    EXPECT_EQ(s_perf_head, head + 1) << "the frame that rebuilds the swapchain is skipped";
    EXPECT_EQ(s_sc_extent.width, 800u);
    vk_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(s_perf_head, head + 2);
    expect_picture_at(80, 0, 720, 480, "800 x 480");
}

// Python's json reads the text back: its records, their keys in order and their values.
std::string json_check(const std::string& text, const std::string& expr)
{
    // expr is Python source pasted into the script, with the parsed text as d. Its output comes
    // back with print's newline, so the expected strings end in one. Text that json cannot parse
    // gives a non-zero status.
    ScratchDir dir;
    const std::string file = (dir / "perf.json").string();
    write_file(file, text.data(), text.size());
    const ProcessRun r = run_process({ "python3", "-c",
        "import json,sys; d=json.load(open(sys.argv[1])); print(" + expr + ")", file });
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST_F(VkPresent, PerformanceRingAsJson)
{
    open(320, 240);
    s_perf_head = 0;
    s_present_count = 0;
    std::vector<char> buffer(49152);
    ASSERT_EQ(vk_perf_json(buffer.data(), int(buffer.size()), 60), 2);
    EXPECT_STREQ(buffer.data(), "[]");
    vk_renderer_present_blank();
    vk_perf_json(buffer.data(), int(buffer.size()), 60);
    EXPECT_EQ(json_check(buffer.data(), "list(d[0].keys()), d[0]['f'], d[0]['sync'] >= 1"),
        "['f', 'qpc', 'wait_us', 'acquire_us', 'present_us', 'alloc', 'alloc_kb', 'oneshot', 'submit', 'sync', "
        "'pack', 'blit', 'upload', 'copy', 'geo', 'tex', 'wide', 'wclr'] 0 True\n");
    // Frames 1 to 999 are closed without presenting, which brings the head to 1000; a ring of 256
    // then holds 1000 - 256 = 744 to 999, and the 300 asked for shrink to that.
    for (int i = 1; i < 1000; i++)
        vk_perf_close();
    std::vector<char> large(1 << 20);
    const int n = vk_perf_json(large.data(), int(large.size()), 300);
    EXPECT_EQ(n, int(std::strlen(large.data())));
    EXPECT_EQ(json_check(large.data(), "len(d), d[0]['f'], d[-1]['f']"), "256 744 999\n");
    vk_perf_json(buffer.data(), int(buffer.size()), 1);
    EXPECT_EQ(json_check(buffer.data(), "len(d), d[0]['f']"), "1 999\n");
    ASSERT_GT(vk_perf_json(buffer.data(), int(buffer.size()), 60), 0);
    EXPECT_EQ(json_check(buffer.data(), "len(d), d[-1]['f']"), "60 999\n");
    const int full = vk_perf_json(buffer.data(), int(buffer.size()), 300);
    EXPECT_LT(full, 49152);
    EXPECT_EQ(buffer[size_t(full) - 1], ']');
    EXPECT_EQ(json_check(buffer.data(), "len(d) < 256"), "True\n") << "the debug server's buffer stops early";
    // A record of the largest counters is longer than the 256 bytes kept free: the second one
    // does not fit in 700 bytes and is left out rather than written past the end.
    for (VkPerfRecord& r : s_perf_ring)
        std::memset(&r, 0xFF, sizeof r);
    // The 64 bytes past the stated size are a guard: an overrun would change the x at index 700.
    std::vector<char> small(700 + 64, 'x');
    const int k = vk_perf_json(small.data(), 700, 256);
    EXPECT_LT(k, 700);
    EXPECT_EQ(small[700], 'x');
    EXPECT_EQ(json_check(small.data(), "len(d)"), "1\n");
    EXPECT_EQ(vk_perf_json(small.data(), 511, 10), 0);
}

} // namespace
