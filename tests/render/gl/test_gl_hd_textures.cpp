// Texture replacement end to end on Xvfb/llvmpipe: a translated guest program uploads a 64 x
// 64 4-bit texture and its palette and draws it every frame through the OpenGL renderer into
// a shown window, which the test presents at every vblank; the Hashes.ini pack in a scratch
// folder holds one PNG made by Pillow, named by Python's zlib.crc32 of the upload's and the
// palette's words. ImageMagick's import of the window shows the game's texture first and,
// within a few frames, the replacement where the numpy model of the placement puts it
// (hd_texture_scene.py); the diagnostics count the draws asked, matched, ready and applied.
// The same with the render thread on. psx-run's --texture-pack on the same program: its
// diagnostics line, and its screenshot read from what OpenGL drew (the replacement, nearer
// the model's replaced picture than the game's); with the software renderer it says that only
// OpenGL draws replacement images.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_renderer.h"
#include "render/pipeline/render_thread.h"
#include "render/textures/gpu_hd_textures.h"
#include "render/textures/hd_texture_pack.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/render/gl/picture_compare.h"
#include "tests/support/files.h"
#include "tests/support/guest_runner.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

GUEST_TRANSLATION(hd_texture_draw)

namespace {

constexpr int kW = 320, kH = 240;

struct WindowRun {
    SDL_Window* window = nullptr;
    std::string dir;
    bool render_thread = false;
    int frame = 0;
    int replaced_at = -1; // the first frame whose picture showed the replacement
    std::vector<u32> game, replaced;
    std::vector<u8> want_game, want_replaced;
};
WindowRun* s_run;

std::vector<u32> window_now(WindowRun& r)
{
    if (r.render_thread)
        rt_drain();
    return xvfb_window_pixels(plat_sdl_window_x11_id(r.window), kW, kH, r.dir + "/window.rgb");
}

// Every vblank: the display presented; the first frame kept as the game's picture (decodes
// held until then, so no scheduling can have the image ready for the first draws), then the
// window looked at until it shows the replacement.
void on_vblank(void)
{
    WindowRun& r = *s_run;
    gl_renderer_present_vram(0, 0, kW, kH, 0, 0);
    if (r.render_thread)
        gl_renderer_render_thread_frame_boundary();
    r.frame++;
    if (r.frame == 1) {
        r.game = window_now(r);
        hd_texture_pack_hold_decodes_for_tests(0);
    } else if (r.replaced_at < 0 && r.frame % 4 == 0) {
        std::vector<u32> now = window_now(r);
        if (picture_differences(now, r.want_replaced) == 0) {
            r.replaced_at = r.frame;
            r.replaced = std::move(now);
        }
    }
}

class HdTextureWindow : public DispatchTest, public testing::WithParamInterface<bool> {
protected:
    ScratchDir scratch;
    WindowRun run_state;

    void SetUp() override
    {
        DispatchTest::SetUp();
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::string error;
        if (xvfb_display(&error).empty())
            GTEST_SKIP() << "no Xvfb: " << error;
        ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
        ASSERT_TRUE(plat_sdl_gl_request_context(3, 3, PLAT_SDL_GL_CORE)) << plat_sdl_error();
        ASSERT_TRUE(plat_sdl_gl_request_framebuffer(1, 8)) << plat_sdl_error();
        run_state.window = plat_sdl_window_create("hd textures", kW, kH, PLAT_SDL_WINDOW_OPENGL);
        ASSERT_NE(run_state.window, nullptr) << plat_sdl_error();
        run_state.dir = scratch.path().string();
        psx_switches_reset_for_tests();
        glb_init(gpu_get_vram());
        glb_set_scale(1);
        ASSERT_EQ(gl_renderer_init_context(run_state.window), 1);
        gr_set_backend(1);
        gpu_init();
    }
    void TearDown() override
    {
        gpu_set_vblank_callback(nullptr);
        hd_texture_pack_hold_decodes_for_tests(0);
        gl_renderer_render_thread_stop();
        gpu_hd_textures_shutdown();
        gr_set_backend(0);
        gpu_init();
        gl_renderer_shutdown();
        if (run_state.window)
            plat_sdl_window_destroy(run_state.window);
        plat_sdl_video_quit();
        s_run = nullptr;
        DispatchTest::TearDown();
    }
    std::vector<u8> model(const char* kind)
    {
        const std::string out = run_state.dir + "/" + kind + ".rgb";
        const ProcessRun r = run_process(
            {CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/hd_texture_scene.py", "picture", kind, out}, 120000);
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file_bytes(out);
    }
};

TEST_P(HdTextureWindow, TheReplacementShowsAFewFramesAfterTheGameTexture)
{
    const std::string pack = run_state.dir + "/pack";
    const ProcessRun made =
        run_process({CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/hd_texture_scene.py", "pack", pack}, 120000);
    ASSERT_EQ(made.status, 0) << made.err;
    run_state.want_game = model("game");
    run_state.want_replaced = model("replaced");
    char error[256];
    ASSERT_EQ(gpu_hd_textures_configure(pack.c_str(), 1, 0, error, sizeof error), 1) << error;
    run_state.render_thread = GetParam();
    if (run_state.render_thread)
        ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    s_run = &run_state;
    hd_texture_pack_hold_decodes_for_tests(1);
    gpu_set_vblank_callback(on_vblank);

    const GuestRun& r = run_guest("hd_texture_draw", &guest_hd_texture_draw::k_psx_game_tables);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.out, "texture drawn\n");
    gpu_set_vblank_callback(nullptr);
    if (run_state.render_thread)
        EXPECT_EQ(gl_renderer_render_thread_active(), 1) << "the render thread drew the frames";
    EXPECT_EQ(picture_differences(run_state.game, run_state.want_game), 0u) << "the game's texture first";
    ASSERT_GT(run_state.replaced_at, 0) << "the replacement never showed";
    std::printf("replacement shown at frame %d\n", run_state.replaced_at);
    EXPECT_LE(run_state.replaced_at, 60) << "within a few frames";
    GpuHdTextureDiag d{};
    gpu_hd_textures_get_diag(&d);
    EXPECT_GE(d.draw_queries, 200u);
    EXPECT_EQ(d.matched_draws, d.draw_queries) << "every draw matched";
    EXPECT_GE(d.ready_draws, 100u);
    EXPECT_LT(d.ready_draws, d.matched_draws) << "the first draws came before the decode";
    EXPECT_EQ(d.applied_draws, d.ready_draws);
    EXPECT_EQ(d.gl_uploads, 1u);
}

INSTANTIATE_TEST_SUITE_P(RenderThread, HdTextureWindow, testing::Bool(),
                         [](const auto& info) { return info.param ? "on" : "off"; });

TEST(PsxRunTexturePack, TheDiagnosticsCountTheReplacedDraws)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // Mesa's unloaded drivers leak
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    ScratchDir dir;
    const std::string pack = (dir / "pack").string();
    const ProcessRun made = run_process({CORVANE_IMAGE_PYTHON, TEXTURE_TEST_SCRIPTS "/hd_texture_scene.py", "pack", pack});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string runner = CORVANE_BINARY_DIR "/app/psx-run";
    const std::string program = CORVANE_GUEST_DIR "/hd_texture_draw.exe";
    const std::string shot = (dir / "shot.png").string();
    const ProcessRun r =
        run_process({runner, "--renderer", "opengl", "--texture-pack", pack, "--screenshot", shot, program}, 300000);
    ASSERT_EQ(r.status, 0) << r.err;
    // The screenshot is the picture OpenGL drew, with the replacement, not VRAM's game texture.
    const ProcessRun near = run_process(
        {CORVANE_IMAGE_PYTHON, "-c",
         "import subprocess, sys, numpy as np\n"
         "from PIL import Image\n"
         "got = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int32)\n"
         "def model(kind):\n"
         "    out = sys.argv[1] + '.' + kind\n"
         "    subprocess.run([sys.executable, sys.argv[2], 'picture', kind, out], check=True)\n"
         "    whole = np.fromfile(out, dtype=np.uint8).reshape(240, 320, 3).astype(np.int32)\n"
         "    return whole[:got.shape[0], :got.shape[1]]  # the display shows its left part\n"
         "err = {k: int(np.abs(got - model(k)).sum()) for k in ('game', 'replaced')}\n"
         "print(min(err, key=err.get), err)\n",
         shot, TEXTURE_TEST_SCRIPTS "/hd_texture_scene.py"});
    EXPECT_EQ(near.out.substr(0, 9), "replaced ") << near.out << near.err;
    EXPECT_EQ(r.out.find("replacement images are drawn by the OpenGL renderer only"), std::string::npos) << r.out;
    const ProcessRun soft =
        run_process({runner, "--renderer", "software", "--texture-pack", pack, program}, 300000);
    EXPECT_NE(soft.out.find("corvane: HD textures: replacement images are drawn by the OpenGL renderer only; the "
                            "software renderer draws the game's own textures\n"),
              std::string::npos)
        << soft.out << soft.err;
    EXPECT_NE(r.out.find("corvane: texture pack '" + pack + "': 1 replacements, 0 ambiguous, 0 ignored"),
              std::string::npos)
        << r.out;
    unsigned long long queries = 0, matched = 0, ready = 0, applied = 0;
    const size_t at = r.err.find("psx-run: textures: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "psx-run: textures: %llu queries, %llu matched, %llu ready, %llu applied",
                          &queries, &matched, &ready, &applied),
              4);
    EXPECT_GE(queries, 240u);
    EXPECT_EQ(matched, queries);
    EXPECT_GT(ready, 0u);
    EXPECT_LT(ready, matched);
    EXPECT_EQ(applied, ready);

    // A folder that is no pack ends the run at once with the session's message.
    const ProcessRun bad = run_process(
        {runner, "--renderer", "opengl", "--texture-pack", (dir / "x-texture-replacements").string(), program}, 60000);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("psx-run: texture pack "), std::string::npos) << bad.err;
}

} // namespace
