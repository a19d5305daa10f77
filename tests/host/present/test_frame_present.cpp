// Frame presentation on the software path in a real SDL window under Xvfb: a guest program's
// frame drawn by the software renderer reaches the window letterboxed or at the logical width,
// at scales 1 and 2, a 224-line native 4:3 picture 448 lines high and centred; the shot
// passes pngcheck and decodes (Python's zlib) to that picture, and import shows it too.
// Also: a 24-bit display read at 1x and shown 4:3 at video scale 2, a wide present that
// falls back marked in the present ring, one blank frame per disabled stretch and one more
// after a load, slow presents turning vsync off, PSX_FRAME_BLEND against the Python model,
// and the shot's refusals and failures.
#include <chrono>
#include <cstdlib>
#include <thread>

#include <nlohmann/json.hpp>

#include "debug/debug_internal.h"
#include "host/host_settings.h"
#include "host/present/host_frontend.h"
#include "host/present/present_stage.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "tests/host/present/present_fixture.h"
#include "tests/support/guest_runner.h"

GUEST_TRANSLATION(gpu_picture)

namespace {

class FramePresent : public DispatchTest {
protected:
    ScratchDir dir;
    void SetUp() override
    {
        DispatchTest::SetUp();
        g_video_scale = 1;
        g_video_aa = 0;
        g_video_aspect_num = 4;
        g_video_aspect_den = 3;
        g_ws_native_wide = 1;
        g_ws_engaged = 0;
        g_headless = false;
        present_shot_set_folder(dir.path().c_str());
    }
    void TearDown() override
    {
        present_shot_set_folder(nullptr);
        gr_set_scale(1);
        g_ws_engaged = 0;
        g_video_scale = 1;
        g_video_aspect_num = 4;
        g_video_aspect_den = 3;
        g_ws_native_wide = 1;
        g_present_test_delay = nullptr;
        unsetenv("PSX_FRAME_BLEND");
        psx_switches_reset_for_tests();
        if (sdl_window)
            present_window_close();
        DispatchTest::TearDown();
    }
    void open(int w, int h)
    {
        std::string error;
        ASSERT_TRUE(present_window_open(w, h, &error)) << error;
    }
    // A 320 x 240 15-bit display at the top left of VRAM, on.
    static void show_display(void)
    {
        gpu_write_gp1(0x03000000u);
        gpu_write_gp1(0x05000000u);
        gpu_write_gp1(0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12);
        gpu_write_gp1(0x07000000u | 16u | (16u + 240u) << 10);
        gpu_write_gp1(0x08000001u);
    }
    // Presents one frame with a shot named name: 1 when it was written.
    int present_with_shot(const char* name)
    {
        const u32 seq = present_shot_seq();
        EXPECT_EQ(present_shot_request(name), 1) << name;
        EXPECT_EQ(host_present_frame(), 1);
        EXPECT_EQ(present_shot_seq(), seq + 1);
        return present_shot_ok();
    }
};

// The display read-out the software present builds: pixel by pixel at scale 1, the
// renderer's high-resolution read-out above.
struct Picture {
    int w, h;
    std::vector<u32> px;
};
Picture display_readout(int scale)
{
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    Picture p { info.width * scale, info.height * scale, {} };
    p.px.resize(size_t(p.w) * size_t(p.h));
    if (scale >= 2) {
        gr_render_display_hires(p.px.data(), p.w * 4, info.vram_x, info.vram_y, info.width, info.height);
    } else {
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++)
                p.px[size_t(y) * size_t(p.w) + size_t(x)] = gpu_display_pixel_argb(&info, u32(x), u32(y));
    }
    return p;
}

// The window as the software present draws it: black, the picture scaled into dst by
// nearest sampling. A sample exactly between two source pixels may take either.
struct Expected {
    int w, h;
    std::vector<u32> px, alt;
};
Expected expected_window(int w, int h, const PlatRect& dst, const Picture& pic)
{
    Expected e { w, h, std::vector<u32>(size_t(w) * size_t(h), 0xFF000000u), {} };
    e.alt = e.px;
    for (int y = 0; y < dst.h; y++)
        for (int x = 0; x < dst.w; x++) {
            const s64 nx = (2 * s64(x) + 1) * pic.w, ny = (2 * s64(y) + 1) * pic.h;
            const s64 sx = nx / (2 * dst.w), sy = ny / (2 * dst.h);
            const s64 ax = nx % (2 * dst.w) == 0 && sx > 0 ? sx - 1 : sx;
            const s64 ay = ny % (2 * dst.h) == 0 && sy > 0 ? sy - 1 : sy;
            const size_t at = size_t(dst.y + y) * size_t(w) + size_t(dst.x + x);
            e.px[at] = pic.px[size_t(sy) * size_t(pic.w) + size_t(sx)];
            e.alt[at] = pic.px[size_t(ay) * size_t(pic.w) + size_t(ax)];
        }
    return e;
}

// Pixels that match neither form (0: the picture is as expected).
size_t mismatches(const Expected& e, const std::vector<u32>& got)
{
    if (got.size() != e.px.size())
        return e.px.size() + 1;
    size_t n = 0;
    for (size_t i = 0; i < got.size(); i++)
        n += got[i] != e.px[i] && got[i] != e.alt[i];
    return n;
}

// The shot decoded by Python as RGB pixels (0xFFRRGGBB), through the PNG checker's reader.
std::vector<u32> decode_shot(const std::filesystem::path& png, const std::filesystem::path& raw)
{
    const ProcessRun r = run_process({ PYTHON3, "-c",
        "import sys; sys.path.insert(0, sys.argv[1]); from png_check import decode_png; "
        "w, h, rows = decode_png(sys.argv[2]); open(sys.argv[3], 'wb').write(b''.join(rows)); print(w, h)",
        std::string(CORVANE_SOURCE_DIR) + "/tests/gpu/sw", png.string(), raw.string() });
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<u8> rgb = read_file_bytes(raw);
    std::vector<u32> px(rgb.size() / 3);
    for (size_t k = 0; k < px.size(); k++)
        px[k] = 0xFF000000u | u32(rgb[3 * k]) << 16 | u32(rgb[3 * k + 1]) << 8 | rgb[3 * k + 2];
    return px;
}

TEST_F(FramePresent, GuestFrameReachesTheWindowPlacedAsDrawn)
{
    // Drawn at internal scale 2 as well, so the scale-2 presents read the high-resolution
    // surface, as a run at video scale 2 draws.
    gr_set_scale(2);
    const GuestRun& r = run_guest("gpu_picture", &guest_gpu_picture::k_psx_game_tables);
    ASSERT_TRUE(r.exited) << r.out;
    ASSERT_EQ(r.out, "picture drawn\n");
    const struct {
        const char* name;
        int scale, lines, engaged, native_wide, aspect_num, aspect_den;
        PlatRect dst; // at scale 1
        int w;        // logical width at scale 1
    } cases[] = {
        { "letterbox", 1, 240, 0, 1, 4, 3, { 0, 0, 640, 480 }, 640 },
        { "letterbox", 2, 240, 0, 1, 4, 3, { 0, 0, 640, 480 }, 640 },
        { "native43", 1, 224, 1, 1, 4, 3, { 0, 16, 640, 448 }, 640 },
        { "native43", 2, 224, 1, 1, 4, 3, { 0, 16, 640, 448 }, 640 },
        { "logical", 1, 240, 0, 0, 16, 9, { 0, 0, 853, 480 }, 853 },
        { "logical", 2, 240, 0, 0, 16, 9, { 0, 0, 853, 480 }, 853 },
    };
    for (const auto& c : cases) {
        const std::string tag = std::string(c.name) + "_x" + std::to_string(c.scale);
        SCOPED_TRACE(tag);
        g_video_scale = c.scale;
        g_ws_engaged = u8(c.engaged);
        g_ws_native_wide = c.native_wide;
        g_video_aspect_num = c.aspect_num;
        g_video_aspect_den = c.aspect_den;
        gpu_write_gp1(0x07000000u | 16u | (16u + u32(c.lines)) << 10);
        const int s = c.scale;
        const int w = (c.aspect_num * 480 * s) / c.aspect_den, h = 480 * s;
        open(w, h);
        const std::string name = tag + ".png";
        ASSERT_EQ(present_with_shot(name.c_str()), 1);
        ASSERT_EQ(g_logical_w, w);
        const PlatRect dst = c.dst.w == 853 ? PlatRect { 0, 0, w, h }
                                             : PlatRect { c.dst.x * s, c.dst.y * s, c.dst.w * s, c.dst.h * s };
        EXPECT_EQ(s_sw_hold_dst.x, dst.x);
        EXPECT_EQ(s_sw_hold_dst.y, dst.y);
        EXPECT_EQ(s_sw_hold_dst.w, dst.w);
        EXPECT_EQ(s_sw_hold_dst.h, dst.h);
        const Expected want = expected_window(w, h, dst, display_readout(s));

        const auto png = dir.path() / name;
        const ProcessRun pc = run_process({ "pngcheck", png.string() });
        EXPECT_EQ(pc.status, 0) << pc.out << pc.err;
        EXPECT_EQ(mismatches(want, decode_shot(png, dir.path() / (tag + ".rgb"))), 0u);

        // The X server may map the window a moment after the first present.
        std::vector<u32> got;
        for (int attempt = 0; attempt < 50 && mismatches(want, got) != 0; attempt++) {
            host_present_frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            got = present_window_capture(w, h, dir.path());
        }
        EXPECT_EQ(mismatches(want, got), 0u) << "import of the window";
        present_window_close();
    }
}

// A 24-bit display at video scale 2 (drawn at internal scale 2 too): read through the 24-bit
// path at 1x, not the high-resolution read-out, recorded as native 4:3 and letterboxed to
// 4:3 in a 16:9 logical width.
TEST_F(FramePresent, TwentyFourBitDisplayIsReadAt1xAndPresented4To3)
{
    gr_set_scale(2);
    g_video_scale = 2;
    g_video_aspect_num = 16;
    g_video_aspect_den = 9;
    open(1706, 960);
    show_display();
    gpu_write_gp1(0x08000011u); // 320 wide, 24-bit
    const int margin = g_video_depth24_trailing_margin;
    g_video_depth24_trailing_margin = 0; // no trailing columns blanked: the whole decode shows
    u16* vram = gpu_get_vram();
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 480; x++)
            vram[y * 1024 + x] = u16((x * 37 + y * 11) ^ (x << 7));
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    ASSERT_EQ(info.depth24, 1);
    ASSERT_EQ(info.width, 320);
    ASSERT_EQ(host_present_frame(), 1);
    PresentRingRecord rec;
    ASSERT_EQ(present_ring_get(present_ring_total() - 1, &rec), 1);
    EXPECT_EQ(rec.path, PRESENT_PATH_NATIVE43);
    EXPECT_EQ(rec.width, 320);
    EXPECT_EQ(rec.height, 240);
    EXPECT_EQ(rec.scanout_width, 320);
    EXPECT_EQ(s_sw_hold_src.w, 320) << "read at 1x";
    EXPECT_EQ(s_sw_hold_src.h, 240);
    ASSERT_EQ(g_logical_w, 1706);
    EXPECT_EQ(s_sw_hold_dst.x, (1706 - 1280) / 2);
    EXPECT_EQ(s_sw_hold_dst.w, 1280) << "4:3 at scale 2";
    EXPECT_EQ(s_sw_hold_dst.h, 960);
    size_t differ = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            differ += sdl_pixel_buf[size_t(y) * 320 + size_t(x)] != gpu_display_pixel_argb(&info, u32(x), u32(y));
    EXPECT_EQ(differ, 0u) << "the picture is the 24-bit decode";
    g_video_depth24_trailing_margin = margin;
}

// Native-wide output the software renderer cannot give (no wide surface of that base): the
// present falls back to the normal picture, and its ring record says so with the 4:3 width.
TEST_F(FramePresent, AWideFallbackIsMarkedInThePresentRing)
{
    open(640, 480);
    show_display();
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_full_2d(1); // every frame a game frame that wants the wide picture
    ASSERT_EQ(ws_native_wide_active(), 1);
    ASSERT_GT(ws_nw_extra(), 0);
    const u64 total = present_ring_total();
    EXPECT_EQ(host_present_frame(), 1);
    gpu_ws_set_full_2d(0);
    gpu_ws_configure(4, 3, 0, 0, 0);
    ASSERT_EQ(present_ring_total(), total + 1);
    PresentRingRecord rec;
    ASSERT_EQ(present_ring_get(total, &rec), 1);
    EXPECT_EQ(rec.path, PRESENT_PATH_NORMAL);
    EXPECT_EQ(rec.fallback, 1);
    EXPECT_EQ(rec.width, 320);
    EXPECT_EQ(rec.scanout_width, 320);
    EXPECT_EQ(s_sw_hold_src.w, 320) << "the 4:3 picture was shown";
}

TEST_F(FramePresent, OneBlankFramePerDisabledStretchAndOneMoreAfterALoad)
{
    open(640, 480);
    show_display();
    gpu_write_gp1(0x03000001u); // display off
    const u64 before = g_present_blank_count;
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(host_present_frame(), 1);
    EXPECT_EQ(g_present_blank_count, before + 1);
    psx_frontend_on_savestate_loaded();
    host_present_frame();
    host_present_frame();
    EXPECT_EQ(g_present_blank_count, before + 2);
    PresentRingRecord rec;
    ASSERT_EQ(present_ring_get(present_ring_total() - 1, &rec), 1);
    EXPECT_EQ(rec.path, PRESENT_PATH_BLANK);
    EXPECT_EQ(rec.scanout_width, 0);
    // The display back, then off again: a new stretch, a new blank frame.
    gpu_write_gp1(0x03000000u);
    host_present_frame();
    gpu_write_gp1(0x03000001u);
    host_present_frame();
    EXPECT_EQ(g_present_blank_count, before + 3);
}

void slow_present(void) { std::this_thread::sleep_for(std::chrono::milliseconds(260)); }

TEST_F(FramePresent, ThreeSlowPresentsTurnVsyncOffAndTwoDoNot)
{
    open(640, 480);
    show_display();
    g_present_slow_count = 0;
    g_present_vsync_disabled = 0;
    g_present_test_delay = slow_present;
    host_present_frame();
    host_present_frame();
    EXPECT_EQ(g_present_slow_count, 2u);
    EXPECT_EQ(g_present_vsync_disabled, 0);
    g_present_test_delay = nullptr;
    host_present_frame(); // a quick one between: the count is over the run, not in a row
    EXPECT_EQ(g_present_slow_count, 2u);
    g_present_test_delay = slow_present;
    host_present_frame();
    EXPECT_EQ(g_present_slow_count, 3u);
    EXPECT_EQ(g_present_vsync_disabled, 1);
    g_present_vsync_disabled = 0;
    g_present_slow_count = 0;
}

TEST_F(FramePresent, FrameBlendAgainstThePythonModel)
{
    setenv("PSX_FRAME_BLEND", "1", 1);
    psx_switches_reset_for_tests();
    present_frame_blend_reset();
    open(640, 480);
    show_display();
    const auto in = dir.path() / "blend.in", out = dir.path() / "blend.out";
    for (int f = 0; f < 3; f++) {
        u16* vram = gpu_get_vram();
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                vram[y * 1024 + x] = u16((x * (f + 1) + y * 7 * f) & 0x7FFF);
        GpuDisplayInfo info;
        gpu_get_display_info(&info);
        std::vector<u32> frame(320 * 240);
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                frame[size_t(y) * 320 + size_t(x)] = gpu_display_pixel_argb(&info, u32(x), u32(y));
        host_present_frame();
        write_pixels(in, frame);
        write_pixels(out, std::vector<u32>(sdl_pixel_buf, sdl_pixel_buf + 320 * 240));
    }
    const ProcessRun r = run_present_model({ "blend", in.string(), out.string(), "320", "240" });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(FramePresent, ShotNamesOutsideTheFolderAreRefused)
{
    const struct {
        const char* name;
        int accepted;
    } cases[] = { { "/tmp/shot.png", 0 }, { "../shot.png", 0 }, { "a/../../shot.png", 0 }, { "..", 0 },
        { "C:\\shot.png", 0 }, { "\\shot.png", 0 }, { "", 0 }, { "a/b/shot.png", 1 }, { "..shot.png", 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(present_shot_request(c.name), c.accepted) << c.name;
    EXPECT_EQ(present_shot_request(nullptr), 0);
    char taken[512];
    ASSERT_EQ(present_shot_take(taken, sizeof taken), 1);
    EXPECT_STREQ(taken, "..shot.png"); // the later request replaced the pending one
    EXPECT_EQ(present_shot_take(taken, sizeof taken), 0);
    g_headless = true;
    EXPECT_EQ(present_shot_request("shot.png"), 0);
    g_headless = false;
}

TEST_F(FramePresent, AShotThatCannotBeWrittenSaysSoAndStillCounts)
{
    open(640, 480);
    show_display();
    // The folder is a file: nothing can be made inside it.
    const auto blocked = dir.path() / "not_a_folder";
    write_file(blocked, "x");
    present_shot_set_folder(blocked.c_str());
    EXPECT_EQ(present_with_shot("shot.png"), 0);
    // In a folder of its own, below the screenshots folder, it is written whole.
    present_shot_set_folder(dir.path().c_str());
    EXPECT_EQ(present_with_shot("sub/shot.png"), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "sub" / "shot.png"));
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "sub"))
        EXPECT_EQ(e.path().filename(), "shot.png") << "no temporary file is left";
}

// The debug server's shot commands through this presenter: the request is staged with the
// sequence number it will follow, and after the next present the sequence says it was written.
TEST_F(FramePresent, DebugPresentShotIsWrittenByTheNextPresent)
{
    open(640, 480);
    show_display();
    const auto run = [](const char* line) {
        u64 n = 0;
        const char* text = debug_server_execute(line, &n);
        return nlohmann::json::parse(std::string(text, size_t(n)));
    };
    const nlohmann::json staged = run(R"({"cmd":"present_shot","id":3,"path":"dbg/shot.png"})");
    ASSERT_EQ(staged["staged"], true) << staged.dump();
    EXPECT_EQ(staged["path"], "dbg/shot.png");
    EXPECT_EQ(host_present_frame(), 1);
    const nlohmann::json seq = run(R"({"cmd":"present_shot_seq","id":4})");
    EXPECT_EQ(seq, nlohmann::json({ { "id", 4 }, { "ok", true }, { "seq", staged["seq"].get<u32>() + 1 }, { "wrote", true } }));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "dbg" / "shot.png"));
    EXPECT_EQ(run(R"({"cmd":"present_shot","id":5,"path":"../up.png"})")["error"],
        "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
}

} // namespace
