// What every Vulkan renderer test shares: one Xvfb server per test process, Mesa's lavapipe
// chosen through VK_ICD_FILENAMES, the Khronos validation layer enabled from outside
// (VK_INSTANCE_LAYERS; the renderer asks for no layer) with its errors and warnings written
// to a log file that every test must leave empty, `vulkaninfo --summary` logged once, a real
// SDL window made with the Vulkan flag, and the GPU core's VRAM bound as the CPU copy. Tests
// call the renderer's internal routines (vk_internal.h) directly; the helpers read and write
// the GPU images around them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/vulkan/vk_internal.h"

class VkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // s_scale = scale, then the start-up; its printed lines in *lines when given. Every test
    // begins with the drawing state of a reset: all of VRAM as the draw area, no mask bits,
    // opaque, no filter or texture window, neutral modulation, nothing queued.
    int start(int scale, std::string* lines = nullptr);

    // The scaled image (1024·scale x 512·scale RGBA8 words, red in the low byte) and the raw
    // mirror as they are after everything queued so far (uploads and batches flushed).
    static std::vector<u32> scaled_image(void);
    static std::vector<u16> raw_mirror(void);
    // Writes RGBA8 words over the whole scaled image.
    static void write_scaled_image(const std::vector<u32>& pixels);
    // Packs all of VRAM into the raw mirror.
    static void force_pack(void);
    // A flat quad over VRAM pixels x0..x1-1, y0..y1-1 in the geometry batch with the colour
    // (channels 0..1; the fourth component is the current mask-set flag).
    static void geo_quad(float x0, float y0, float x1, float y1, float r, float g, float b);
    // A textured quad one texel per pixel: screen (x, y) to (x + w, y + h), texels from
    // (u, v), through the page word and CLUT, semi -1 or a mode.
    static void tex_quad(int x, int y, int w, int h, int u, int v, u16 texpage, int clut_x, int clut_y, int semi);

    // The validation layer's log of this process, and the part written since SetUp.
    static std::string validation_log_since(size_t offset);
    static size_t validation_log_size(void);

    SDL_Window* window_ = nullptr;
    u16* vram_ = nullptr; // the GPU core's VRAM, the renderer's CPU copy
    size_t log_offset_ = 0;
};

// Python (with numpy) and the folder of this test's scripts, for the reference models.
extern const char* const k_vk_python;
std::string vk_script(const char* name);
