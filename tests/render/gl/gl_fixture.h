// What every OpenGL renderer test shares: one Xvfb server per test process (Mesa's llvmpipe,
// LIBGL_ALWAYS_SOFTWARE=1; glxinfo -B logged once), a real SDL window with a double-buffered
// OpenGL 3.3 core debug context and an 8-bit stencil, a GL debug-output callback that counts
// errors (every test ends with none), and the GPU core's VRAM bound to the renderer's init
// slot. Tests call the renderer's slots and entry points directly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl/gl_internal.h"

struct SDL_Window;

class GlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // glb_set_scale(scale) then the context start; its printed lines in *lines when given.
    int start(int scale, std::string* lines = nullptr);
    // start(scale), then the drawing state every drawing test begins from: the whole of VRAM as
    // the draw area, no mask bits, opaque, no texture window, neutral modulation.
    int start_drawing(int scale);
    // Sets (or with null unsets) an environment switch and forgets the cached switches.
    static void set_switch(const char* name, const char* value);
    // GPU-only drawing as a drawing slot leaves it: the VRAM rectangle (inclusive) of the
    // scaled surface cleared to the colour (channels 0..1), marked for packing and readback.
    static void draw_on_gpu(int x0, int y0, int x1, int y1, float r, float g, float b, float a);
    // The number of words in which the GPU's VRAM differs from the CPU image (-1 when the
    // compare cannot run).
    static long vram_differences(void);
    // A framebuffer's w x h pixels as 15-bit words (mask bit from alpha), every step-th
    // pixel of every step-th row: the nearest downsample to VRAM pixels at that scale.
    static std::vector<u16> fbo_words(GLuint fbo, int w, int h, int step);
    // The stencil bytes of a framebuffer's w x h pixels, bottom row first.
    static std::vector<u8> fbo_stencil(GLuint fbo, int w, int h);

    SDL_Window* window_ = nullptr;
    u16* vram_ = nullptr; // the GPU core's CPU image
};

// Errors the debug output reported since the process started.
int gl_test_debug_errors(void);

// The start of a native-wide scene through either renderer's table: the whole of VRAM as the
// draw area, opaque and neutral, the texels (w x h) at VRAM x 640, a 426-wide target of base 0
// with 53-pixel margins, the 4:3 picture and the wide surface cleared to the fill colour.
void gl_wide_scene_begin(const GpuBackend& b, const std::vector<u16>& texels, int w, int h, u16 fill);
// The 15 colour bits of a pixel read back from a surface as 32-bit words (B, G, R bytes).
u16 gl_pixel_rgb15(u32 p);
// The pixels whose 15 colour bits differ between two 426-wide surfaces (rows listed in skip_rows
// left out), the first of them described in *first.
long gl_wide_differences(const std::vector<u32>& got, const std::vector<u32>& want, std::string* first,
                         const std::vector<int>& skip_rows = {});
