// CRC-32 and SHA-256 throughput on 64 MiB of random bytes (the whole-file SHA-256 of a
// 700 MB file through the platform hash is in bench_media_disc).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_sha256.h"

namespace {

const std::vector<uint8_t>& data()
{
    // Built on the first call and then shared by both benchmarks, so the fill runs once.
    static const std::vector<uint8_t> d = [] {
        std::vector<uint8_t> v(64u << 20);
        // The fixed seed yields the same bytes on every run, keeping results comparable.
        std::mt19937_64 rng(7);
        // Each draw fills eight bytes, so the size must stay a multiple of 8 (64 << 20 is
        // 67,108,864) or the last write overruns.
        for (size_t i = 0; i < v.size(); i += 8) {
            const uint64_t r = rng();
            for (int k = 0; k < 8; k++)
                v[i + k] = uint8_t(r >> (8 * k));
        }
        return v;
    }();
    return d;
}

void BM_Crc32_64MiB(benchmark::State& state)
{
    // Fetched before the loop, which leaves the first call's fill untimed.
    const auto& d = data();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_compute(d.data(), d.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void BM_Sha256_64MiB(benchmark::State& state)
{
    const auto& d = data();
    uint8_t out[32];
    for (auto _ : state) {
        psx_sha256_compute(d.data(), d.size(), out);
        // Using a digest byte keeps the compiler from dropping the hash as unused.
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

BENCHMARK(BM_Crc32_64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256_64MiB)->Unit(benchmark::kMillisecond);

} // namespace
