// MDEC decode time: one 320x240 24-bit frame (300 macroblocks of movie-like coefficient
// density: about ten AC values in a luma block, four in a chroma block, small runs and
// values) fed through the DMA burst port, the decode running on its last word; reading the
// frame's 57,600 output words back; and the boot self-check of the vector kernels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "runtime/media/mdec/mdec.h"
#include "runtime/media/mdec/mdec_internal.h"

namespace {

constexpr u32 k_macroblocks = 300;

struct Rng {
    u32 s = 0x12345678u;
    u32 next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

void block(std::vector<u16>& out, Rng& rng, int acs)
{
    out.push_back(u16(2 << 10 | (((rng.next() % 400) - 200) & 0x3FF))); // quantiser 2
    int k = 0;
    for (int i = 0; i < acs; i++) {
        const int run = int(rng.next() % 4);
        if (k + run + 1 > 63)
            break;
        k += run + 1;
        int v = int(rng.next() % 24) - 12;
        if (v == 0)
            v = 1;
        out.push_back(u16(run << 10 | (v & 0x3FF)));
    }
    out.push_back(0xFE00);
}

// The frame's words: the decode command, then the stream padded to whole words.
std::vector<u32> frame_words(void)
{
    Rng rng;
    std::vector<u16> h;
    for (u32 m = 0; m < k_macroblocks; m++)
        for (int b = 0; b < 6; b++)
            block(h, rng, b < 2 ? int(2 + rng.next() % 5) : int(6 + rng.next() % 9));
    if (h.size() % 2)
        h.push_back(0xFE00);
    std::vector<u32> w = { 1u << 29 | 2u << 27 | u32(h.size() / 2) };
    for (size_t i = 0; i < h.size(); i += 2)
        w.push_back(h[i] | u32(h[i + 1]) << 16);
    return w;
}

void setup(void)
{
    mdec_init();
    mdec_write(0x1F801820u, 0x40000001u);
    for (int i = 0; i < 32; i++)
        mdec_write(0x1F801820u, 0x10101010u);
    mdec_write(0x1F801820u, 0x60000000u);
    for (int i = 0; i < 64; i += 2) {
        u32 w = 0;
        for (int j = 0; j < 2; j++) {
            const int k = (i + j) / 8, n = (i + j) % 8;
            const double a = (k ? 0.5 : std::sqrt(0.125)) * std::cos((2 * n + 1) * k * M_PI / 16);
            w |= u32(u16(s16(std::lround(a * 65536)))) << (16 * j);
        }
        mdec_write(0x1F801820u, w);
    }
}

void BM_DecodeFrame24(benchmark::State& state)
{
    setup();
    const std::vector<u32> words = frame_words();
    for (auto _ : state) {
        mdec_write(0x1F801824u, 0x80000000u); // drops the last frame's output, keeps the tables
        if (mdec_dma_write_words(words.data(), u32(words.size())) != words.size())
            state.SkipWithError("the decoder did not take the frame");
    }
    if (mdec.units_decoded != k_macroblocks)
        state.SkipWithError("not every macroblock decoded");
    state.counters["halfwords/macroblock"] = double(words.size() - 1) * 2 / k_macroblocks;
    mdec_init();
}

void BM_ReadFrame24(benchmark::State& state)
{
    setup();
    const std::vector<u32> words = frame_words();
    std::vector<u32> out(k_macroblocks * 192);
    for (auto _ : state) {
        state.PauseTiming();
        mdec_write(0x1F801824u, 0x80000000u);
        mdec_dma_write_words(words.data(), u32(words.size()));
        state.ResumeTiming();
        benchmark::DoNotOptimize(mdec_dma_read_words(out.data(), u32(out.size())));
    }
    mdec_init();
}

void BM_BootSelfCheck(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(mdec_self_check());
}

BENCHMARK(BM_DecodeFrame24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFrame24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BootSelfCheck)->Unit(benchmark::kMicrosecond);

} // namespace
