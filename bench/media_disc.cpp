// Disc benchmarks: sequential raw-sector reads through the image reader from a BIN, from
// a CHD of the same data track (chdman's default codecs) and from a CHD of its user data
// as a Mode 1 track (raw sectors built around the stored data), and the whole-file
// SHA-256 of a 700 MB image through the platform hash. The images are made in a scratch
// folder on first use (chdman must be installed) and removed at exit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/util/psx_sha256.h"
#include "runtime/media/disc/cd_sector.h"
#include "runtime/media/disc/iso_reader.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSectors = 40000; // about 94 MB, a good part of a real data track
constexpr uint64_t kHashBytes = 700ull << 20;

struct Images {
    const ScratchDir dir;
    fs::path bin, chd, mode1_chd, big;
    Images()
    {
        bin = dir / "track.bin";
        chd = dir / "track.chd";
        mode1_chd = dir / "mode1.chd";
        big = dir / "big.img";
        // Sectors that compress about as well as game data: text-like runs, tables and noise.
        std::mt19937 rng(7);
        std::ofstream out(bin, std::ios::binary), iso(dir / "track.iso", std::ios::binary);
        const uint8_t sub[4] = { 0, 0, 8, 0 };
        uint8_t user[2048], raw[2352];
        for (uint32_t lba = 0; lba < kSectors; ++lba) {
            const uint32_t kind = lba % 4;
            for (int i = 0; i < 2048; ++i)
                user[i] = kind == 0 ? uint8_t(rng())
                    : kind == 1     ? uint8_t("ABCDEFGH "[i % 9] ^ (lba & 3))
                    : kind == 2     ? uint8_t(i * lba)
                                    : uint8_t((rng() & 7) + i / 64);
            PS1::cd_build_mode2_form1(raw, lba, user, sub);
            out.write(reinterpret_cast<const char*>(raw), sizeof raw);
            iso.write(reinterpret_cast<const char*>(user), sizeof user);
        }
        out.close();
        iso.close();
        make_chd("track.cue", "FILE \"track.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", chd);
        make_chd("mode1.cue", "FILE \"track.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n", mode1_chd);
    }
    void make_chd(const char* cue, const char* sheet, fs::path& out)
    {
        std::ofstream(dir / cue) << sheet;
        const ProcessRun made
            = run_process({"chdman", "createcd", "-f", "-i", (dir / cue).string(), "-o", out.string()}, 600000);
        if (made.status != 0)
            out.clear();
    }
    void make_big()
    {
        if (fs::exists(big))
            return;
        std::ofstream out(big, std::ios::binary);
        std::vector<uint64_t> chunk((1u << 20) / 8);
        std::mt19937_64 rng(9);
        for (uint64_t done = 0; done < kHashBytes; done += 1u << 20) {
            for (auto& w : chunk)
                w = rng();
            out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size() * 8));
        }
    }
};

Images& images()
{
    static Images s;
    return s;
}

void sequential_reads(benchmark::State& state, const fs::path& path)
{
    PS1::ISOReader reader;
    if (path.empty() || !reader.Open(path.string())) {
        state.SkipWithError("image could not be made or opened");
        return;
    }
    uint8_t raw[2352];
    uint32_t lba = 0;
    const uint32_t count = reader.GetSectorCount();
    for (auto _ : state) {
        if (!reader.ReadRawSector(lba, raw)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(raw[100]);
        if (++lba == count)
            lba = 0;
    }
    state.counters["sectors_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * 2352);
}

void BM_BinSequentialRawReads(benchmark::State& state) { sequential_reads(state, images().bin); }
void BM_ChdSequentialRawReads(benchmark::State& state) { sequential_reads(state, images().chd); }
void BM_ChdMode1SequentialRawReads(benchmark::State& state) { sequential_reads(state, images().mode1_chd); }

void BM_Sha256File700MB(benchmark::State& state)
{
    images().make_big();
    uint8_t out[32];
    for (auto _ : state) {
        if (psx_sha256_file(images().big.c_str(), out) != 0) {
            state.SkipWithError("hash failed");
            return;
        }
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHashBytes));
}

BENCHMARK(BM_BinSequentialRawReads)->UseRealTime();
BENCHMARK(BM_ChdSequentialRawReads)->UseRealTime();
BENCHMARK(BM_ChdMode1SequentialRawReads)->UseRealTime();
BENCHMARK(BM_Sha256File700MB)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
