// The swap and what surrounds it: overlays from test providers placed by the window height
// (1080 and 2160 rows), screenshots and bursts checked by pngcheck and decoded with Python's
// zlib against the window, shots that cannot be written, the hold re-presented in a window
// of another shape without overlays, and skipping unchanged presents with the forced ones.
#include <cstdio>
#include <filesystem>

#include "runtime/core/util/psx_switches.h"
#include "tests/render/gl/gl_present_fixture.h"
#include "tests/support/process_run.h"

namespace {

namespace fs = std::filesystem;

// Solid overlay images of test providers (colours 0xAARRGGBB).
struct Overlay {
    std::vector<u32> px;
    int w = 0, h = 0;
    void fill(int width, int height, u32 colour)
    {
        w = width;
        h = height;
        px.assign(size_t(w) * h, colour);
    }
};
Overlay s_osd, s_volume, s_rewind;
float s_slide;
int s_show = 1;

int give(const Overlay& o, const u32** p, int* w, int* h)
{
    if (!s_show || o.px.empty())
        return 0;
    *p = o.px.data();
    *w = o.w;
    *h = o.h;
    return 1;
}
int osd_image(const u32** p, int* w, int* h) { return give(s_osd, p, w, h); }
int volume_image(const u32** p, int* w, int* h) { return give(s_volume, p, w, h); }
int rewind_image(const u32** p, int* w, int* h) { return give(s_rewind, p, w, h); }
float rewind_slide(void) { return s_slide; }
int no_image(const u32**, int*, int*) { return 0; }
int overlays_need_present(void) { return s_show; }
const GlOverlayProviders k_test_overlays = {osd_image,    volume_image, rewind_image,
                                            rewind_slide, no_image,     overlays_need_present};

// The shot interface: one pending path at a time, results recorded.
std::string s_pending;
std::vector<int> s_results;
int take(char* buffer, int size)
{
    if (s_pending.empty())
        return 0;
    std::snprintf(buffer, size_t(size), "%s", s_pending.c_str());
    s_pending.clear();
    return 1;
}
void done(int ok) { s_results.push_back(ok); }

class GlSwapTest : public GlPresentTest {
protected:
    void SetUp() override
    {
        GlPresentTest::SetUp();
        g_gl_test_overlays = &k_test_overlays;
        g_gl_test_shot_take = take;
        g_gl_test_shot_done = done;
        s_results.clear();
        s_pending.clear();
        s_show = 1;
        s_osd = s_volume = s_rewind = Overlay();
    }
    void TearDown() override
    {
        set_switch("PSX_PRESENT_SHOT_BURST", nullptr);
        GlPresentTest::TearDown();
    }
    // pngcheck -v passes and Python's zlib decodes the file to exactly these RGB rows.
    void expect_png(const std::string& path, const std::vector<u8>& rgb, int w, int h)
    {
        const ProcessRun check = run_process({"pngcheck", "-v", path});
        EXPECT_EQ(check.status, 0) << check.out;
        const std::string raw = path + ".raw";
        const ProcessRun dec = run_process({CORVANE_NUMPY_PYTHON, CORVANE_SOURCE_DIR "/tests/render/gl/png_rows.py",
                                            path, raw});
        ASSERT_EQ(dec.status, 0) << dec.err;
        EXPECT_EQ(dec.out, std::to_string(w) + "x" + std::to_string(h) + "\n");
        EXPECT_TRUE(read_file_bytes(raw) == rgb) << path << " differs from the window";
    }
    // The decoded rows of a shot (empty when it cannot be decoded).
    std::vector<u8> decode(const std::string& path)
    {
        const ProcessRun dec = run_process(
            {CORVANE_NUMPY_PYTHON, CORVANE_SOURCE_DIR "/tests/render/gl/png_rows.py", path, path + ".raw"});
        EXPECT_EQ(dec.status, 0) << dec.err;
        return read_file_bytes(path + ".raw");
    }
    static u32 at(const std::vector<u8>& rgb, int W, int x, int y)
    {
        const u8* p = &rgb[(size_t(y) * W + x) * 3];
        return u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
    }
};

// Inside and just outside the rectangles the overlays must cover (top-left origin).
void expect_overlays(const std::vector<u8>& rgb, int W, int H)
{
    int k = H / 480;
    k = k < 1 ? 1 : (k > 8 ? 8 : k);
    const int m = 8 * k;
    auto at = [&](int x, int y) {
        const u8* p = &rgb[(size_t(y) * W + x) * 3];
        return u32(p[0]) << 16 | u32(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(at(m, m), 0xFF0000u) << "OSD top left at (" << m << ", " << m << ")";
    EXPECT_EQ(at(m + 300 * k - 1, m + 40 * k - 1), 0xFF0000u) << "OSD " << 300 * k << "x" << 40 * k;
    EXPECT_EQ(at(m + 300 * k, m), 0u);
    EXPECT_EQ(at(m, m + 40 * k), 0u);
    EXPECT_EQ(at(m - 1, m - 1), 0u);
    const int vx = W - (32 * k + m), vy = (H - 240 * k) / 2;
    EXPECT_EQ(at(vx, vy), 0x00FF00u) << "volume bar";
    EXPECT_EQ(at(vx + 32 * k - 1, vy + 240 * k - 1), 0x00FF00u);
    EXPECT_EQ(at(vx - 1, vy), 0u);
    const int d = 96 * H / 480, top = H - int(0.5 * d + 0.5);
    EXPECT_EQ(at(0, top), 0x0000FFu) << "rewind strip top at " << top;
    EXPECT_EQ(at(W - 1, H - 1), 0x0000FFu);
    EXPECT_EQ(at(0, top - 1), 0u);
}

TEST_F(GlSwapTest, OverlaysLandByWindowHeightAndShotsShowThem)
{
    ASSERT_TRUE(open(1920, 1080, 1));
    s_osd.fill(300, 40, 0xFFFF0000u);
    s_volume.fill(32, 240, 0xFF00FF00u);
    s_rewind.fill(640, 96, 0xFF0000FFu);
    s_slide = 0.5f;
    const std::string shot = (dir_->path() / "shot.png").string();
    s_pending = shot;
    gl_renderer_present_blank();
    const std::vector<u8> window = grab();
    ASSERT_FALSE(window.empty());
    expect_overlays(window, 1920, 1080);
    ASSERT_EQ(s_results, std::vector<int>{1});
    expect_png(shot, window, 1920, 1080);

    // The hold is taken before the overlays: shown again without providers, none are there.
    s_show = 0;
    ASSERT_EQ(gl_renderer_present_hold_last(), 1);
    const std::vector<u8> held = grab();
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(pixel(held, 16, 16), 0u);
    EXPECT_EQ(pixel(held, 1900, 1070), 0u);

    // 2160 rows: k = 4 (read through a shot, the window being taller than the screen).
    s_show = 1;
    resize(1280, 2160);
    s_pending = shot;
    gl_renderer_present_blank();
    ASSERT_EQ(s_results.size(), 2u);
    EXPECT_EQ(s_results[1], 1);
    const std::vector<u8> tall = decode(shot);
    ASSERT_EQ(tall.size(), size_t(1280) * 2160 * 3);
    expect_overlays(tall, 1280, 2160);
}

TEST_F(GlSwapTest, BurstsAndShotsThatCannotBeWritten)
{
    ASSERT_TRUE(open(64, 48, 1));
    const std::vector<u32> img = test_image(64, 48, 5);
    set_switch("PSX_PRESENT_SHOT_BURST", "3");
    const std::string base = (dir_->path() / "burst.png").string();
    s_pending = base;
    s_fg_flips = 1234;
    std::vector<std::vector<u8>> frames;
    for (int i = 0; i < 3; i++) {
        s_fg_presenting = i == 1; // the middle frame counts as generated
        gl_renderer_present(img.data(), 64, 48, 0, 0, 0);
        frames.push_back(grab());
    }
    ASSERT_EQ(s_results, std::vector<int>{1});
    const char* names[] = {"burst.png_00_r_f1234.png", "burst.png_01_g_f1234.png", "burst.png_02_r_f1234.png"};
    for (int i = 0; i < 3; i++)
        expect_png((dir_->path() / names[i]).string(), frames[size_t(i)], 64, 48);

    set_switch("PSX_PRESENT_SHOT_BURST", "500");
    EXPECT_EQ(psx_switch_int("PSX_PRESENT_SHOT_BURST"), 240);
    resize(16, 16);
    s_pending = (dir_->path() / "long.png").string();
    for (int i = 0; i < 240; i++)
        gl_renderer_present_blank();
    ASSERT_EQ(s_results.size(), 2u);
    EXPECT_EQ(s_results[1], 1);
    EXPECT_TRUE(fs::exists(dir_->path() / "long.png_239_r_f1234.png"));
    EXPECT_FALSE(fs::exists(dir_->path() / "long.png_240_r_f1234.png"));

    // A burst name that does not fit its buffer fails the shot and writes nothing.
    set_switch("PSX_PRESENT_SHOT_BURST", "1");
    s_pending = (dir_->path() / std::string(500 - dir_->path().string().size(), 'n')).string();
    gl_renderer_present_blank();
    ASSERT_EQ(s_results.size(), 3u);
    EXPECT_EQ(s_results[2], 0);

    // An unwritable single shot reports failure and leaves no file, nor its temporary.
    set_switch("PSX_PRESENT_SHOT_BURST", nullptr);
    const fs::path missing = dir_->path() / "no such folder" / "x.png";
    s_pending = missing.string();
    gl_renderer_present_blank();
    ASSERT_EQ(s_results.size(), 4u);
    EXPECT_EQ(s_results[3], 0);
    EXPECT_FALSE(fs::exists(missing));
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_->path()))
        files += e.path().filename().string().rfind("nnn", 0) == 0;
    EXPECT_EQ(files, 0) << "no file of the failed burst";
}

TEST_F(GlSwapTest, HoldKeepsItsProportionsInAnotherWindow)
{
    ASSERT_TRUE(open(1920, 1080, 1));
    s_show = 0;
    std::vector<u32> white(64 * 240, 0xFFFFFFFFu);
    gl_renderer_set_display_aspect(16, 9); // the picture fills the 1920x1080 window
    gl_renderer_present(white.data(), 64, 240, 0, 0, 0);
    resize(1080, 1080);
    ASSERT_EQ(gl_renderer_present_hold_last(), 1);
    const std::vector<u8> got = grab();
    ASSERT_FALSE(got.empty());
    // 1080 wide, 1080 * 1080 / 1920 = 607 high, centred: rows 236 .. 842 (top-left origin).
    const int top = 1080 - 236 - 607;
    EXPECT_EQ(pixel(got, 540, top - 1), 0u);
    EXPECT_EQ(pixel(got, 540, top), 0xFFFFFFu);
    EXPECT_EQ(pixel(got, 540, top + 606), 0xFFFFFFu);
    EXPECT_EQ(pixel(got, 540, top + 607), 0u);
    EXPECT_EQ(pixel(got, 0, 540), 0xFFFFFFu);
}

TEST_F(GlSwapTest, UnchangedPresentsAreSkippedUnlessForced)
{
    ASSERT_TRUE(open(64, 48, 1));
    s_show = 0;
    const GpuBackend& gl = *gl_backend_get();
    auto present = [] { gl_renderer_present_vram(0, 0, 320, 240, 0, 0); };
    auto take_counts = [](u64* skips, u64* swaps) { gl_renderer_present_probe_take(skips, swaps, nullptr, nullptr); };
    gl_renderer_present_probe_reset();
    present();
    present();
    u64 skips = 0, swaps = 0;
    take_counts(&skips, &swaps);
    EXPECT_EQ(swaps, 1u);
    EXPECT_EQ(skips, 1u) << "the same rectangle, nothing dirty";

    const struct {
        const char* why;
        void (*force)(void);
        u64 forced;
    } forcing[] = {
        {"gamma change", [] { gl_renderer_set_post_gamma(1.5f); }, 2},
        {"invalidation", [] { gl_renderer_invalidate_present(); }, 8},
    };
    for (const auto& f : forcing) {
        f.force();
        for (u64 i = 0; i < f.forced + 1; i++)
            present();
        take_counts(&skips, &swaps);
        EXPECT_EQ(swaps, f.forced) << f.why;
        EXPECT_EQ(skips, 1u) << f.why;
    }

    // A fill marks its tiles: the rectangle query and the next present see them.
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 320, 240), 0);
    gl.fill_rect(100, 40, 16, 16, 0x7FFF);
    EXPECT_EQ(gl_renderer_present_rect_dirty(80, 32, 16, 8), 0) << "the tile left of the fill";
    EXPECT_EQ(gl_renderer_present_rect_dirty(112, 48, 1, 1), 1);
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 0, 240), 0);
    present();
    present();
    take_counts(&skips, &swaps);
    EXPECT_EQ(swaps, 1u);
    EXPECT_EQ(skips, 1u);
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 320, 240), 0) << "a present clears what it showed";

    // An overlay that needs presenting and a VSync cadence owner each prevent the skip.
    s_show = 1;
    present();
    s_show = 0;
    g_gl_test_vsync_owns_cadence = [] { return 1; };
    present();
    g_gl_test_vsync_owns_cadence = nullptr;
    take_counts(&skips, &swaps);
    EXPECT_EQ(swaps, 2u);
    EXPECT_EQ(skips, 0u);
    u64 none = 0;
    gl_renderer_present_probe_take(nullptr, nullptr, nullptr, nullptr);
    gl_renderer_present_probe_take(&none, nullptr, nullptr, nullptr);
    EXPECT_EQ(none, 0u);
}

} // namespace
