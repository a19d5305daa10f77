// Native overlay modules: validating a candidate over 64 KiB of guest code (the CRC-32 of its
// ranges and the delay-slot rule, as every registration and revalidation does) and a scan of
// a cache tree of 4,096 module files whose manifests name 65,536 entries, markers present.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_lazy_index.h"
#include "runtime/overlay/overlay_scan.h"
#include "tests/support/files.h"
#include "tests/support/mips_encode.h"

namespace fs = std::filesystem;

namespace {

constexpr u32 k_code = 0x10000, k_code_bytes = 64 * 1024;

// Straight-line ALU work with a jump and its plain delay slot every 16 words, ending in jr ra.
void fill_code()
{
    std::mt19937 rng(3);
    for (u32 i = 0; i < k_code_bytes / 4; ++i) {
        u32 w = mips::addiu(mips::t0 + (rng() & 7), mips::t0 + (rng() & 7), s32(rng() & 0x7FFF));
        if (i % 16 == 14)
            w = mips::i_type(mips::O_BNE, mips::t0, mips::t1, 1);
        std::memcpy(g_psx_ram + k_code + 4 * i, &w, 4);
    }
    const u32 jr = mips::r_type(mips::ra, 0, 0, 0, mips::F_JR), nop = 0;
    std::memcpy(g_psx_ram + k_code + k_code_bytes - 8, &jr, 4);
    std::memcpy(g_psx_ram + k_code + k_code_bytes - 4, &nop, 4);
}

void BM_CandidateValidation64KiB(benchmark::State& state)
{
    fill_code();
    const u32 start = 0x80000000u | k_code, len = k_code_bytes;
    for (auto _ : state) {
        u32 crc = 0;
        benchmark::DoNotOptimize(overlay_ranges_crc(&start, &len, 1, &crc));
        benchmark::DoNotOptimize(crc);
        benchmark::DoNotOptimize(ranges_delay_slots_hashed(&start, &len, 1));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k_code_bytes);
}
BENCHMARK(BM_CandidateValidation64KiB);

// 4,096 modules of 16 entries each across both tiers, every folder vouched for.
struct Tree {
    ScratchDir dir;
    Tree()
    {
        overlay_scan_configure(dir.path().c_str(), "BENCH", 0);
        for (const char* tier : {"gcc", "tcc"}) {
            char version[768];
            overlay_cache_version_dir(version, sizeof version, dir.path().c_str(), "BENCH", tier, 0);
            fs::create_directories(version);
            write_file(fs::path(version) / ".abi_0000001e.ok", std::string());
            for (const char* seg : {"seg-kuseg", "seg-kseg1"}) {
                fs::create_directories(fs::path(version) / seg);
                write_file(fs::path(version) / seg / ".abi_0000001e.ok", std::string());
            }
            for (int m = 0; m < CACHE_IDX_CAP / 2; ++m) {
                const u32 base = 0x80010000u + u32(m) * 0x400u;
                char name[32];
                std::snprintf(name, sizeof name, "%08X_%08X", base & 0x1FFFFFFF, u32(m));
                std::string manifest;
                for (int e = 0; e < 16; ++e) {
                    char line[64];
                    std::snprintf(line, sizeof line, "F %08X 0\nR %08X 40\n", base + u32(e) * 0x40u,
                                  base + u32(e) * 0x40u);
                    manifest += line;
                }
                write_file(fs::path(version) / (std::string(name) + ".so"), std::string());
                write_file(fs::path(version) / (std::string(name) + ".ranges"), manifest);
            }
        }
    }
};

void BM_ScanOf4096ModulesWith65536Entries(benchmark::State& state)
{
    static Tree tree;
    for (auto _ : state) {
        overlay_cache_index_clear();
        scan_cache_dir();
        benchmark::DoNotOptimize(overlay_lazy_count());
    }
    if (overlay_cache_index_count() != CACHE_IDX_CAP || overlay_lazy_count() != OVERLAY_LAZY_CAP)
        state.SkipWithError("the tree did not index as built");
}
BENCHMARK(BM_ScanOf4096ModulesWith65536Entries)->Unit(benchmark::kMillisecond);

} // namespace
