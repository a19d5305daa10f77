// GP0 throughput of the GPU core over the renderer stand-in: words per second for a
// primitive-heavy stream (triangles, quads, sprites, lines, environment commands), and the
// time of a full-VRAM 1024 x 512 CPU-to-VRAM transfer including its commit; the 15-bit to
// RGBA8 conversion the GPU renderers' uploads share (one core; target under 1 ns a pixel).
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_upload.h"

namespace {

u32 V(int x, int y) { return (u32)(y & 0x7FF) << 16 | (u32)(x & 0x7FF); }

std::vector<u32> primitive_stream()
{
    std::vector<u32> s = {0xE3000000, 0xE4000000 | 511 << 10 | 1023, 0xE5000000};
    for (int i = 0; i < 64; i++) {
        int x = (i * 13) & 255, y = (i * 7) & 127;
        const u32 prims[] = {
            0x20112233, V(x, y), V(x + 30, y), V(x, y + 30),
            0x38112233, V(x, y), 0x445566, V(x + 40, y), 0x778899, V(x, y + 40), 0x112233,
            V(x + 40, y + 40),
            0x2C808080, V(x, y), 0x00100000, V(x + 16, y + 2), 0x01050010, V(x, y + 16),
            0x00001000, V(x + 16, y + 18), 0x00001010,
            0x74808080, V(x, y), 0x00100000,
            0x400000FF, V(x, y), V(x + 50, y + 20),
            0xE1000105, 0xE6000000,
        };
        s.insert(s.end(), std::begin(prims), std::end(prims));
    }
    return s;
}

void BM_Gp0PrimitiveStream(benchmark::State& state)
{
    gpu_init();
    const std::vector<u32> s = primitive_stream();
    for (auto _ : state)
        for (u32 w : s)
            gpu_write_gp0(w);
    state.SetItemsProcessed(state.iterations() * (int64_t)s.size());
}
BENCHMARK(BM_Gp0PrimitiveStream);

void BM_CpuToVramFull(benchmark::State& state)
{
    gpu_init();
    for (auto _ : state) {
        gpu_write_gp0(0xA0000000);
        gpu_write_gp0(0);
        gpu_write_gp0(0); // 0 x 0 means 1024 x 512
        for (u32 i = 0; i < 1024 * 512 / 2; i++)
            gpu_write_gp0(i * 0x00010001u);
    }
    state.SetItemsProcessed(state.iterations() * (1024 * 512 / 2 + 3));
}
BENCHMARK(BM_CpuToVramFull)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

void BM_ConvertRgba8(benchmark::State& state)
{
    std::vector<u16> src(1024 * 512);
    for (size_t i = 0; i < src.size(); i++)
        src[i] = u16(i * 2654435761u >> 16);
    std::vector<u32> out(1024 * 512);
    for (auto _ : state) {
        gpu_convert_rgba8(src.data(), 1024, 1024, 512, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 512);
}
BENCHMARK(BM_ConvertRgba8);

} // namespace
