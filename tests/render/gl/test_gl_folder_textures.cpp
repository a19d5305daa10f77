// Folder-layout packs end to end: a translated guest program (folder_texture_draw) uploads two
// 4-bit textures and draws them every frame. With replacements on, the OpenGL renderer draws
// into a shown Xvfb/llvmpipe window that the test presents at every vblank; the pack
// (folder_texture_scene.py, names from python3-xxhash) covers texture A by a texupload image
// for its left half and a texpage image for its right half, and the window must come to show
// both where the numpy model puts them, and again after a snapshot load's VRAM restaging. With
// dumping on, through the software renderer and through OpenGL, the dumps folder must hold
// exactly the two PNGs the script expects (pngcheck, Pillow: names, RGBA and alpha classes,
// also with DumpTextureForceAlphaChannel).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_renderer.h"
#include "render/textures/gpu_hd_textures.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/render/gl/picture_compare.h"
#include "tests/support/files.h"
#include "tests/support/guest_runner.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

GUEST_TRANSLATION(folder_texture_draw)

namespace {

constexpr int kW = 320, kH = 240;
const char* const kScene = TEXTURE_TEST_SCRIPTS "/folder_texture_scene.py";

struct WindowRun {
    SDL_Window* window = nullptr;
    std::string dir;
    int frame = 0;
    int shown_at = -1; // the first frame whose picture showed both parts
    std::vector<u8> want;
    bool restage = false; // a snapshot load's VRAM restaging a few frames after that
    int restaged_at = -1, shown_again_at = -1;
};
WindowRun* s_run;

bool shows_want(const WindowRun& r)
{
    return picture_differences(xvfb_window_pixels(plat_sdl_window_x11_id(r.window), kW, kH, r.dir + "/window.rgb"),
                               r.want) == 0;
}

void on_vblank(void)
{
    WindowRun& r = *s_run;
    gl_renderer_present_vram(0, 0, kW, kH, 0, 0);
    r.frame++;
    if (r.shown_at < 0 && r.frame % 4 == 0 && shows_want(r))
        r.shown_at = r.frame;
    if (r.restage && r.shown_at > 0 && r.restaged_at < 0 && r.frame == r.shown_at + 4) {
        gl_renderer_restage_vram_after_savestate(); // what every slot and rewind load does
        r.restaged_at = r.frame;
    }
    if (r.restaged_at > 0 && r.shown_again_at < 0 && r.frame >= r.restaged_at + 4 && r.frame % 4 == 0 && shows_want(r))
        r.shown_again_at = r.frame;
}

class FolderTextureRun : public DispatchTest {
protected:
    ScratchDir scratch;
    WindowRun run_state;

    void start(bool opengl)
    {
        psx_switches_reset_for_tests();
        if (!opengl) {
            gr_set_backend(0);
            gpu_init();
            return;
        }
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::string error;
        if (xvfb_display(&error).empty())
            GTEST_SKIP() << "no Xvfb: " << error;
        ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
        ASSERT_TRUE(plat_sdl_gl_request_context(3, 3, PLAT_SDL_GL_CORE)) << plat_sdl_error();
        ASSERT_TRUE(plat_sdl_gl_request_framebuffer(1, 8)) << plat_sdl_error();
        run_state.window = plat_sdl_window_create("folder textures", kW, kH, PLAT_SDL_WINDOW_OPENGL);
        ASSERT_NE(run_state.window, nullptr) << plat_sdl_error();
        run_state.dir = scratch.path().string();
        glb_init(gpu_get_vram());
        glb_set_scale(1);
        ASSERT_EQ(gl_renderer_init_context(run_state.window), 1);
        gr_set_backend(1);
        gpu_init();
    }
    void TearDown() override
    {
        gpu_set_vblank_callback(nullptr);
        gpu_hd_textures_shutdown();
        gr_set_backend(0);
        gpu_init();
        if (run_state.window) {
            gl_renderer_shutdown();
            plat_sdl_window_destroy(run_state.window);
            plat_sdl_video_quit();
        }
        s_run = nullptr;
        DispatchTest::TearDown();
    }
    void run_program()
    {
        const GuestRun& r = run_guest("folder_texture_draw", &guest_folder_texture_draw::k_psx_game_tables);
        ASSERT_TRUE(r.exited);
        ASSERT_EQ(r.out, "textures drawn\n");
    }
    // The scene's pack opened with replacements on and the model's picture to wait for, then
    // the program run with the window presented at every vblank.
    void run_replaced()
    {
        const std::string pack = run_state.dir + "/pack";
        const ProcessRun made = run_process({CORVANE_IMAGE_PYTHON, kScene, "pack", pack}, 120000);
        ASSERT_EQ(made.status, 0) << made.err;
        const ProcessRun model =
            run_process({CORVANE_IMAGE_PYTHON, kScene, "picture", run_state.dir + "/want.rgb"}, 120000);
        ASSERT_EQ(model.status, 0) << model.err;
        run_state.want = read_file_bytes(run_state.dir + "/want.rgb");
        char error[256];
        ASSERT_EQ(gpu_hd_textures_configure(pack.c_str(), 1, 0, error, sizeof error), 1) << error;
        s_run = &run_state;
        gpu_set_vblank_callback(on_vblank);
        run_program();
        gpu_set_vblank_callback(nullptr);
        ASSERT_GT(run_state.shown_at, 0) << "the two parts never showed";
    }
};

TEST_F(FolderTextureRun, AnUploadPartAndAPagePartShowWhereTheModelPutsThem)
{
    ASSERT_NO_FATAL_FAILURE(start(true));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(run_replaced());
    EXPECT_LE(run_state.shown_at, 60) << "within a few frames";
    GpuHdTextureDiag d{};
    gpu_hd_textures_get_diag(&d);
    EXPECT_EQ(d.format, 2u);
    EXPECT_EQ(d.replacement_count, 2u);
    EXPECT_GE(d.matched_draws, 100u) << "sprite A matched in every frame";
    EXPECT_GE(d.composition_builds, 1u);
}

// The game uploads its textures once: after a snapshot load put VRAM back, the pack must still
// know them, or the replacements would be gone for the rest of the run.
TEST_F(FolderTextureRun, TheReplacementsComeBackAfterASnapshotLoad)
{
    ASSERT_NO_FATAL_FAILURE(start(true));
    if (IsSkipped())
        return;
    run_state.restage = true;
    ASSERT_NO_FATAL_FAILURE(run_replaced());
    ASSERT_GT(run_state.restaged_at, 0) << "the program ended before the restaging";
    EXPECT_GT(run_state.shown_again_at, 0) << "after the restaging the game's own textures stayed (frame "
                                           << run_state.frame << ")";
}

struct DumpCase {
    const char* renderer;
    const char* config;
    const char* check; // the script's argument after the folder
};

void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.renderer << (c.check[0] ? " " : "") << c.check; }

class FolderTextureDumpRun : public FolderTextureRun, public testing::WithParamInterface<DumpCase> {};

TEST_P(FolderTextureDumpRun, EveryDrawnTextureIsDumpedAsTheRulesGive)
{
    const DumpCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(std::string(c.renderer) == "opengl"));
    if (IsSkipped())
        return;
    const auto root = scratch / "pack";
    std::filesystem::create_directories(root);
    if (c.config[0])
        write_file(root / "config.yaml", c.config);
    char error[256];
    ASSERT_EQ(gpu_hd_textures_configure(root.c_str(), 0, 1, error, sizeof error), 1) << error;
    run_program();
    gpu_hd_textures_shutdown(); // writes what is still queued
    const ProcessRun r = run_process({CORVANE_IMAGE_PYTHON, kScene, "dumps", (root / "dumps").string(), c.check}, 120000);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
}

INSTANTIATE_TEST_SUITE_P(Renderers, FolderTextureDumpRun,
                         testing::Values(DumpCase{"software", "", ""}, DumpCase{"opengl", "", ""},
                                         DumpCase{"software", "DumpTextureForceAlphaChannel: true\n", "force"}),
                         [](const auto& info) {
                             return std::string(info.param.renderer) + (info.param.check[0] ? "_force" : "");
                         });

} // namespace
