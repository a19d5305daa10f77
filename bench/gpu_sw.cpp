// Software renderer throughput: Mpixel/s for 4-bit textured, Gouraud-textured and
// semi-transparent triangles at internal scales 1 and 4 (pixels counted on every surface drawn),
// and the time of one frame of 3,000 small textured triangles plus 300 sprites at scales 1
// and 4. Primitives go through the front end as the GPU core would send them.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"

namespace {

const u16 kPage4 = 5;       // 4-bit page at x 320
const u16 kClutX = 0, kClutY = 480;

void setup(int scale)
{
    gr_set_backend(0);
    gpu_init();
    gr_set_scale(scale);
    gr_set_draw_area(0, 0, 1023, 511);
    std::vector<u16> tex(64 * 256);
    for (size_t k = 0; k < tex.size(); k++)
        tex[k] = (u16)(k * 0x9E37u);
    gr_vram_transfer_in(320, 0, 64, 256, tex.data());
    std::vector<u16> clut(16);
    for (int k = 0; k < 16; k++)
        clut[k] = (u16)(0x1234 + k * 0x0421);
    gr_vram_transfer_in(kClutX, kClutY, 16, 1, clut.data());
}

enum Kind { TEXTURED4, GOURAUD_TEXTURED, SEMI };

// A right triangle with 64-pixel legs covers 64 * 65 / 2 = 2080 VRAM pixels.
constexpr int kLeg = 64;
constexpr int kTrianglePixels = kLeg * (kLeg + 1) / 2;

void BM_Triangles(benchmark::State& state)
{
    const int kind = (int)state.range(0), scale = (int)state.range(1);
    setup(scale);
    gr_set_color_modulation(128, 128, 128, 0);
    gr_set_semi_transparency(kind == SEMI, 1);
    int i = 0;
    for (auto _ : state) {
        const int x = (i * 37) & 511, y = (i * 11) & 255;
        i++;
        if (kind == GOURAUD_TEXTURED)
            gr_draw_shaded_textured_triangle(x, y, 0, 0, 0x2040FF, x + kLeg, y, 63, 0, 0x808080,
                                             x, y + kLeg, 0, 63, 0xFF8040, kClutX, kClutY, kPage4, 0);
        else if (kind == SEMI)
            gr_draw_gouraud_triangle(x, y, 0x001F, x + kLeg, y, 0x03E0, x, y + kLeg, 0x7C00);
        else
            gr_draw_textured_triangle(x, y, 0, 0, x + kLeg, y, 63, 0, x, y + kLeg, 0, 63, kClutX,
                                      kClutY, kPage4);
    }
    const double pixels = (double)state.iterations() * kTrianglePixels * (1 + scale * scale * (scale > 1));
    state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
    gr_set_scale(1);
}
BENCHMARK(BM_Triangles)
    ->ArgsProduct({{TEXTURED4, GOURAUD_TEXTURED, SEMI}, {1, 4}})
    ->ArgNames({"kind", "scale"});

// One frame of a busy game: 3,000 small textured triangles (12-pixel legs) and 300 16 x 16
// sprites over a 320 x 240 picture.
void BM_Frame(benchmark::State& state)
{
    const int scale = (int)state.range(0);
    setup(scale);
    gr_set_draw_area(0, 0, 319, 239);
    gr_set_color_modulation(128, 128, 128, 0);
    gr_set_semi_transparency(0, 0);
    for (auto _ : state) {
        for (int t = 0; t < 3000; t++) {
            const int x = (t * 53) % 300, y = (t * 29) % 220;
            gr_draw_textured_triangle(x, y, 0, 0, x + 12, y + 3, 12, 0, x + 2, y + 12, 0, 12,
                                      kClutX, kClutY, kPage4);
        }
        for (int s = 0; s < 300; s++)
            gr_draw_textured_rect((s * 41) % 304, (s * 17) % 224, 16, 16, 16, 16, kClutX, kClutY,
                                  kPage4);
    }
    gr_set_scale(1);
}
BENCHMARK(BM_Frame)->Arg(1)->Arg(4)->ArgName("scale")->Unit(benchmark::kMillisecond);

} // namespace
