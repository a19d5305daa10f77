// What the render-pass tests of the OpenGL renderer share: the machine with the render_pass
// guest program loaded (its GP0 drawing functions run in the interpreter from pass
// callbacks) and the OpenGL renderer drawing for the GPU core in a window on the Xvfb
// server; the three VRAM forms read back whole for byte comparisons.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl/gl_pass_internal.h"
#include "render/pipeline/render_pass_internal.h"
#include "tests/support/guest_runner.h"

struct SDL_Window;

// The CPU image, the raw-word surface and the scaled surface, each whole.
struct GlVramForms {
    std::vector<u16> cpu, raw;
    std::vector<u8> scaled;
};
GlVramForms gl_read_vram_forms(void);
// The first difference between two readings ("" when equal).
std::string gl_vram_forms_diff(const GlVramForms& a, const GlVramForms& b);
// The texture's RGBA bytes (rows as GL stores them).
std::vector<u8> gl_texture_rgba(GLuint tex, int w, int h);

class GlPassMachine : public DispatchTest {
public:
    // GP0 calls the callbacks make: a flat rectangle or a fill, in VRAM pixels.
    struct Draw {
        u32 fn;
        int x, y, w, h;
        u32 colour; // 0xBBGGRR
    };

protected:
    u32 rect_fn = 0, fill_fn = 0, ret = 0;
    SDL_Window* window = nullptr;
    std::string stderr_text;

    void SetUp() override;
    void TearDown() override;
    // The renderer started at the scale in a w x h window (the context before any other).
    void start(int scale, int w = 320, int h = 240);
    void stop();
    // A pass of the kind (psx_mod_render_local_pair, _stereo, _local_view) whose callback
    // makes the draws; its result.
    int run(int (*entry)(CPUState*, const ZUDIvaRenderRect*, RenderPassCallback, void*), int x, int y, int w, int h,
            const std::vector<Draw>& draws, u32 word = 1);
    Draw rect(int x, int y, int w, int h, u32 colour) const { return {rect_fn, x, y, w, h, colour}; }
    Draw fill(int x, int y, int w, int h, u32 colour) const { return {fill_fn, x, y, w, h, colour}; }
    // Puts a pattern in VRAM through the renderer (CPU upload) and a GPU-only rectangle.
    void seed_vram();
};
