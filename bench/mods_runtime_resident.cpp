// The resident pack over a disc of 500 files totalling 200 MB (xorriso, made in a scratch
// folder on first use) under a committed plan: a cold prepare (no cache file: every file read
// through the effective disc and hashed, then the cache file written and published) against a
// warm one (the cache file loaded and verified), per prepare; and psx_resident_find_lba at
// sectors spread over the files, per call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/resident/mod_resident.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t k_files = 500, k_file_bytes = 400 * 1024; // 500 x 400 KiB = 200 MB

// Holds pointers into itself: request.files points at specs, and each spec points into a string in
// names. A copy would still point into the source object, so the one instance stays in place
// behind disc().
struct ResidentDisc {
    const ScratchDir dir;
    std::vector<std::string> names;
    std::vector<PSXResidentFileSpec> specs;
    PSXResidentRequest request{};
    ResidentDisc()
    {
        std::mt19937_64 rng(89);
        std::vector<uint8_t> bytes(k_file_bytes);
        for (uint32_t i = 0; i < k_files; i++) {
            // The step of 8 needs a size divisible by 8, or the last memcpy would run past the
            // buffer: 409,600 / 8 = 51,200 whole words.
            for (size_t k = 0; k < bytes.size(); k += 8) {
                const uint64_t w = rng();
                std::memcpy(&bytes[k], &w, 8);
            }
            char name[32];
            // Fifty files to a folder: i = 499 gives D09/F499.BIN, whose first three characters
            // name the folder to create.
            std::snprintf(name, sizeof name, "D%02u/F%03u.BIN", i / 50, i);
            fs::create_directories(dir / "tree" / (name + std::string()).substr(0, 3));
            write_file(dir / "tree" / name, bytes);
            names.push_back(name);
        }
        run_process({"xorriso", "-as", "mkisofs", "-quiet", "-iso-level", "1", "-o", (dir / "disc.iso").string(),
                     (dir / "tree").string()},
                    600000);
        fs::remove_all(dir / "tree");
        std::string error;
        CorvaneV4::mod_runtime_initialize(dir / "mods", "BENCH", 0x80010000, "", error);
        CorvaneV4::mod_live::runtime_mods().hashed_disc_path = dir / "disc.iso";
        CorvaneV4::ModResolution plan;
        plan.ok = true;
        plan.fingerprint = std::string(64, 'c');
        CorvaneV4::mod_live::install_plan(std::move(plan), false, false, &error);
        // Runs only once names is complete: a growing vector moves its strings, and names this
        // short may be stored inside the string objects, so a pointer taken earlier could dangle.
        // Likewise specs.data() is read after the last push_back.
        for (const std::string& n : names)
            specs.push_back({n.c_str(), 0, nullptr});
        request.struct_size = sizeof request;
        request.title = "Bench";
        request.format = "bench";
        request.files = specs.data();
        request.file_count = k_files;
        // The 1 replaces an inherited value, so the prepares use the folder that drop_cache
        // deletes.
        setenv("PSX_RESIDENT_CACHE", (dir / "cache").c_str(), 1);
    }
    void drop_cache() const
    {
        std::error_code ec;
        fs::remove_all(dir / "cache", ec);
    }
};

// Built on the first call and shared by the three benchmarks, so the disc is made once per
// process, outside their timed loops.
ResidentDisc& disc()
{
    static ResidentDisc d;
    return d;
}

void cold_build(benchmark::State& state)
{
    ResidentDisc& d = disc();
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, iterations after the first would find the cache file written by the one
        // before.
        d.drop_cache();
        state.ResumeTiming();
        if (!psx_resident_prepare(&d.request)) {
            state.SkipWithError("prepare failed");
            break;
        }
    }
    // The cast comes first so that the product is 64-bit: at 204,800,000 bytes per iteration, 32
    // bits would overflow at the 21st.
    state.SetBytesProcessed(int64_t(state.iterations()) * k_files * k_file_bytes);
}
BENCHMARK(cold_build)->Name("ResidentPrepare/cold_build_500_files_200MB")->Unit(benchmark::kMillisecond)->Iterations(3);

void warm_load(benchmark::State& state)
{
    ResidentDisc& d = disc();
    // Starting without a cache makes the untimed prepare write it afresh, whichever benchmark ran
    // before.
    d.drop_cache();
    psx_resident_prepare(&d.request); // writes the cache file
    for (auto _ : state)
        if (!psx_resident_prepare(&d.request)) {
            state.SkipWithError("prepare failed");
            break;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * k_files * k_file_bytes);
}
BENCHMARK(warm_load)->Name("ResidentPrepare/warm_verified_load_500_files_200MB")->Unit(benchmark::kMillisecond)->Iterations(5);

void find_lba(benchmark::State& state)
{
    ResidentDisc& d = disc();
    const PSXResidentPack* pack = psx_resident_prepare(&d.request);
    if (!pack) {
        state.SkipWithError("prepare failed");
        return;
    }
    std::mt19937 rng(7);
    std::vector<uint32_t> lbas(4096);
    for (uint32_t& l : lbas) {
        const uint32_t f = rng() % k_files;
        // A file spans 409,600 / 2048 = 200 sectors, so the offset runs from 0 to 199 and stays
        // inside file f.
        l = psx_resident_file_lba(pack, f) + rng() % (k_file_bytes / 2048);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(psx_resident_find_lba(pack, lbas[i], 2048, nullptr));
        // The mask wraps 4096 to 0, which needs a table length that is a power of two.
        i = (i + 1) & 4095;
    }
}
BENCHMARK(find_lba)->Name("ResidentFindLba/500_files");

} // namespace
