// The manifest reader on a large package: a 64 KB manifest.toml with 200 features and 200
// author links, read whole by read_manifest, beside toml11's own parse of the same file
// (the floor: the reader adds its text checks and the package rules to that parse). And a
// package of 20 overlays of 10 MB each (scans and installs hash every overlay while the
// manifest is read), beside its floor: SHA-256 over the same 200 MB in memory plus the parse.
#include <benchmark/benchmark.h>

#include <toml.hpp>

#include <string>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_values.h"
#include "runtime/core/util/psx_sha256.h"
#include "tests/support/files.h"

namespace {

constexpr size_t k_manifest_bytes = 64 * 1024;

std::string large_manifest()
{
    std::string t = "format_version = 10\nid = \"big.pack\"\nversion = \"3.2.1-beta.4\"\nname = \"Big pack\"\n"
                    "author = \"Someone\"\nlicense = \"MIT\"\nsource_url = \"https://example.org/big\"\n"
                    "channel = \"experimental\"\nconflicts = [\"old-big\", \"other.pack\"]\n";
    for (int i = 0; i < 200; ++i) {
        t += "[[author_link]]\nname = \"Link " + std::to_string(i) + "\"\nurl = \"https://example.org/people/"
            + std::to_string(i) + "\"\n";
    }
    t += "[[target]]\ngame_id = \"SLUS-00001\"\nexe_sha256 = \"" + std::string(64, 'a') + "\"\n";
    t += "[[dependency]]\nid = \"base\"\nversion = \">=1.0.0\"\n";
    for (int i = 0; i < 200; ++i) {
        const std::string n = std::to_string(i);
        t += "[[feature]]\nid = \"feature-" + n + "\"\nname = \"Feature number " + n
            + "\"\nauthor = \"Author " + n + "\"\ndescription = \"What feature " + n
            + " changes in the game, in a sentence or two of plain text.\"\ngroup = \"Group "
            + std::to_string(i % 7) + "\"\ndefault_enabled = " + (i % 2 ? "true" : "false") + "\nhidden = false\n";
    }
    // Fill to the size with a long package description in a comment-free multi-line string.
    std::string description = "description = \"\"\"\n";
    const size_t room = k_manifest_bytes > t.size() + 32 ? k_manifest_bytes - t.size() - 24 : 0;
    for (size_t i = 0; i < room; ++i)
        description += (i % 64 == 63) ? '\n' : char('a' + i % 26);
    description += "\"\"\"\n";
    return description + t;
}

const std::filesystem::path& manifest_path()
{
    static ScratchDir dir;
    static const std::filesystem::path p = [] {
        const std::filesystem::path file = dir / "big" / "manifest.toml";
        write_file(file, large_manifest());
        return file;
    }();
    return p;
}

void BM_ReadManifest64K(benchmark::State& state)
{
    const auto& path = manifest_path();
    std::string error;
    for (auto _ : state) {
        CorvaneV4::ModPackage package;
        if (!CorvaneV4::ModPackageManager::read_manifest(path, package, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(package.features.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void BM_Toml11Parse64K(benchmark::State& state)
{
    const auto& path = manifest_path();
    for (auto _ : state) {
        const toml::value v = toml::parse(path);
        benchmark::DoNotOptimize(&v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

constexpr int k_overlays = 20;
constexpr size_t k_overlay_bytes = 10 * 1000 * 1000;

// The overlay package and, for the floor, the same payload bytes in one buffer.
struct OverlayPackage {
    ScratchDir dir;
    std::filesystem::path manifest;
    std::vector<uint8_t> payloads;

    OverlayPackage()
        : manifest(dir / "overlays" / "manifest.toml")
        , payloads(size_t(k_overlays) * k_overlay_bytes)
    {
        uint32_t x = 0x9E3779B9u;
        for (uint8_t& b : payloads) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = uint8_t(x);
        }
        std::string t = "format_version = 10\nid = \"overlays\"\nversion = \"1.0.0\"\nname = \"Overlays\"\n"
                        "[[target]]\ngame_id = \"SLUS-00001\"\ndisc_sha256 = \""
            + std::string(64, 'a') + "\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n";
        for (int i = 0; i < k_overlays; ++i) {
            const uint8_t* bytes = payloads.data() + size_t(i) * k_overlay_bytes;
            const std::string name = "data/part" + std::to_string(i) + ".bin";
            write_file(dir / "overlays" / name, bytes, k_overlay_bytes);
            const std::string digest
                = CorvaneV4::fingerprint_text(std::string_view(reinterpret_cast<const char*>(bytes), k_overlay_bytes));
            t += "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = " + std::to_string(size_t(i) * k_overlay_bytes)
                + "\nfile = \"" + name + "\"\nsha256 = \"" + digest + "\"\n";
        }
        write_file(manifest, t);
    }
};

const OverlayPackage& overlay_package()
{
    static const OverlayPackage p;
    return p;
}

void BM_ReadManifest20Overlays(benchmark::State& state)
{
    const OverlayPackage& p = overlay_package();
    std::string error;
    for (auto _ : state) {
        CorvaneV4::ModPackage package;
        if (!CorvaneV4::ModPackageManager::read_manifest(p.manifest, package, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(package.overlays.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.payloads.size()));
}

// The floor: every payload byte hashed once from memory, and the manifest parsed.
void BM_Sha256AndParse200MB(benchmark::State& state)
{
    const OverlayPackage& p = overlay_package();
    for (auto _ : state) {
        for (int i = 0; i < k_overlays; ++i) {
            uint8_t digest[32];
            psx_sha256_compute(p.payloads.data() + size_t(i) * k_overlay_bytes, k_overlay_bytes, digest);
            benchmark::DoNotOptimize(digest);
        }
        const toml::value v = toml::parse(p.manifest);
        benchmark::DoNotOptimize(&v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.payloads.size()));
}

} // namespace

BENCHMARK(BM_Toml11Parse64K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManifest64K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256AndParse200MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadManifest20Overlays)->Unit(benchmark::kMillisecond);
