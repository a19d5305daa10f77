// The local pair on screen: the stand-in game coop_view_game under "local_cameras" "split" with
// the OpenGL renderer drawing in a window on the Xvfb server (Mesa's llvmpipe); the window, as
// ImageMagick's `import` reads it, against psx-run's software picture of the same scene from
// each seat's camera.
#include <GL/gl.h>

#include <fstream>

#include "game/coop/coop_split.h"
#include "host/host_settings.h"
#include "host/host_video_timing.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_present.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/guest_program.h"
#include "tests/support/xvfb_display.h"

namespace {

// Guest RAM addresses the test picks itself: the record is built at the first and its address is
// then stored in the word at 0x80142F80.
constexpr u32 k_record = 0x80150800u;
constexpr u32 k_params = 0x801C0000u;
// The two cameras must differ, or the halves would match and the last check would fail. The same
// values go into both the patched references and the live block.
constexpr s16 k_seat_x[2] = {32, -64}, k_seat_y[2] = {16, 32};

// Holds the one window a test opens. `start` must come before `grab`, while `reference` needs no
// window because it runs psx-run as a separate process.
class CoopLocalWindow : public CoopTest {
protected:
    SDL_Window* window = nullptr;

    void SetUp() override
    {
        // Set before any GL context exists, because Mesa reads it while it loads its driver.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        CoopTest::SetUp();
        std::string error;
        ASSERT_FALSE(xvfb_display(&error).empty()) << error;
        g_psx_vblank_cycles = 564480;
        render_pass_reset_session();
    }
    void TearDown() override
    {
        // Also runs when SetUp or `start` failed early. A null window means no renderer was
        // brought up, so there is nothing to undo.
        if (window) {
            // Backend 0 is selected before the GL renderer shuts down, and the window goes last
            // because the GL context belongs to it.
            gr_set_backend(0);
            gpu_init();
            gl_renderer_shutdown();
            plat_sdl_window_destroy(window);
            plat_sdl_video_quit();
        }
        render_pass_reset_session();
        CoopTest::TearDown();
    }
    // A 640 x 240 window: the pair's 8:3 area fills it, each eye one window pixel a VRAM pixel.
    void start()
    {
        ASSERT_TRUE(plat_sdl_video_init()) << plat_sdl_error();
        // SDL applies GL attributes when it creates the window, so both requests have to precede
        // it.
        ASSERT_TRUE(plat_sdl_gl_request_context(3, 3, PLAT_SDL_GL_CORE)) << plat_sdl_error();
        ASSERT_TRUE(plat_sdl_gl_request_framebuffer(1, 8)) << plat_sdl_error();
        window = plat_sdl_window_create("coop pair", 640, 240, PLAT_SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << plat_sdl_error();
        psx_switches_reset_for_tests();
        glb_init(gpu_get_vram());
        glb_set_scale(1);
        ASSERT_EQ(gl_renderer_init_context(window), 1);
        gr_set_backend(1);
        gpu_init();
    }
    // The window's RGB rows as the X server shows them.
    std::vector<u8> grab()
    {
        // `import` is another process and sees only what has reached the X server, so drawing is
        // finished and the window synced first.
        glFinish();
        plat_sdl_window_sync(window);
        const std::string out = (dir / "window.rgb").string();
        // `rgb:` output has no header, just three bytes a pixel at depth 8: 640 * 240 * 3 =
        // 460,800 bytes.
        const ProcessRun r =
            run_process({"import", "-window", std::to_string(plat_sdl_window_x11_id(window)), "-depth", "8", "rgb:" + out});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file_bytes(out);
    }
    // psx-run's screenshot of the stand-in showing the world from the camera (x, y), the camera
    // patched into its executable.
    std::string reference(int seat)
    {
        const std::string exe = std::string(CORVANE_GUEST_DIR) + "/coop_view_game.exe";
        std::vector<u8> bytes = read_file_bytes(exe);
        const u32 at_ref = guest_symbol("coop_view_game", "view_reference");
        // A PS-X EXE has a 2048-byte header before its image, taken here to load at 0x80010000. A
        // symbol at 0x80010100 is thus at file offset 2048 + 256 = 2304.
        const size_t off = 2048 + (at_ref - 0x80010000u);
        EXPECT_LT(off + 12, bytes.size());
        // Widening through s32 keeps the sign: -64 is stored as 0xFFFFFFC0.
        const u32 words[3] = {0x57454956u, u32(s32(k_seat_x[seat])), u32(s32(k_seat_y[seat]))};
        std::memcpy(bytes.data() + off, words, sizeof words);
        // Each seat gets its own patched copy in the scratch folder, so the built executable stays
        // unchanged.
        const std::string patched = (dir / ("seat" + std::to_string(seat) + ".exe")).string();
        write_file(patched, bytes.data(), bytes.size());
        const std::string png = (dir / ("seat" + std::to_string(seat) + ".png")).string();
        const ProcessRun r = run_process({std::string(CORVANE_BINARY_DIR) + "/app/psx-run", "--screenshot", png, patched});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("views done"), std::string::npos) << r.out;
        return png;
    }
};

} // namespace

TEST_F(CoopLocalWindow, EachHalfOfTheWindowIsThatSeatsViewAsTheSoftwareRendererDrawsIt)
{
    const std::string left = reference(0), right = reference(1);
    // A failed ASSERT inside `start` only returns from `start`; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(start());
    CoopPlan plan;
    plan.options = {{"local_cameras", "split"}};
    enrolled_partner(plan);
    EXPECT_EQ(g_velk_coop.local_split, 1u);
    // One number checks both terms: 4 * 100 + 3 = 403. Each 320 x 240 half is 4:3, though the
    // window is 8:3.
    EXPECT_EQ(g_video_aspect_num * 100 + g_video_aspect_den, 403) << "the display aspect is fixed at 4:3";
    const u32 block = velk_coop_split_block();
    ASSERT_NE(block, 0u);
    std::memset(at(0x801419B0), 0, 252);
    poke_word(block, 1);
    for (int s = 0; s < 2; s++) {
        // Seat entries start 16 bytes into the block, 252 bytes apart, with x at +10 and y at +14.
        // Seat 1's x is therefore at block + 278, where -64 is written as 0xFFC0.
        psx_mod_write_half(block + 16 + 252 * u32(s) + 10, u16(k_seat_x[s]));
        psx_mod_write_half(block + 16 + 252 * u32(s) + 14, u16(k_seat_y[s]));
    }
    std::memset(at(k_record), 0, 160);
    poke_word(0x80142F80, k_record);
    psx_mod_write_half(k_record + 24, 320);
    psx_mod_write_half(k_record + 26, 240);
    poke(k_record + 45, 0x10);
    poke(k_record + 46, 0x20);
    poke(k_record + 47, 0x30);
    std::memset(at(k_params), 0, 16);
    poke_word(k_params, 1);
    // Read before the run so that only the increase counts, whatever the counter already held.
    const uint64_t committed = coop_counter("velk.coop.local-pair-committed");
    run = GuestRun{};
    run_guest("coop_view_game", nullptr);
    ASSERT_TRUE(run.exited) << run.out;
    ASSERT_EQ(coop_counter("velk.coop.local-pair-committed") - committed, 1u);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    const std::vector<u8> shown = grab();
    // The script's reshape to 240 x 640 x 3 needs exactly this many bytes.
    ASSERT_EQ(shown.size(), size_t(640 * 240 * 3));
    write_file(dir / "window.bin", shown.data(), shown.size());
    // Each half against its seat's picture; a channel may differ by the 5-to-8-bit expansion.
    const ProcessRun py = run_process(
        {CORVANE_IMAGE_PYTHON, "-c",
         "import sys, numpy as np\n"
         "from PIL import Image\n"
         "w = np.frombuffer(open(sys.argv[1], 'rb').read(), np.uint8).reshape(240, 640, 3).astype(int)\n"
         "for half, png in ((0, sys.argv[2]), (1, sys.argv[3])):\n"
         "    ref = np.asarray(Image.open(png).convert('RGB')).astype(int)\n"
         "    assert ref.shape == (240, 320, 3), ref.shape\n"
         "    d = np.abs(w[:, 320 * half:320 * half + 320] - ref).max(axis=2)\n"
         "    bad = np.argwhere(d > 8)\n"
         "    if len(bad):\n"
         "        y, x = bad[0]\n"
         "        print('half', half, len(bad), 'pixels differ, first at', x, y, w[y, 320 * half + x], ref[y, x])\n"
         "        sys.exit(1)\n"
         "a = np.abs(w[:, :320] - w[:, 320:]).max()\n"
         "print('halves differ' if a > 8 else 'halves alike')\n"
         "sys.exit(0 if a > 8 else 1)\n",
         (dir / "window.bin").string(), left, right});
    // The script exits 0 only if each pixel is within 8 of its reference in every channel and the
    // halves differ somewhere by more than 8. Expanding 5-bit 31 gives 248 by shifting alone or
    // 255 with the high bits repeated, a gap of 7 that passes.
    EXPECT_EQ(py.status, 0) << py.out << py.err;
}
