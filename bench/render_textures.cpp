// Texture replacement's hot paths: a VRAM write that touches no tracked upload (the common
// case every fill and upload meets), one that cuts a tracked upload, tracking a 64 x 64 upload,
// and the folder-layout hash of a 256 x 256 texture page beside xxHash's one-shot hash of the
// same bytes; the session's draw acquisition with a ready Hashes.ini image and for a draw that
// matches nothing, a composition cache hit and building a 128 x 128 composition; for
// folder-layout packs an unseen draw against 10,000 entries and a repeated one, writing dump
// PNGs to a tmpfs and opening a pack of 100,000 files. Run by hand,
// pinned to one core (taskset -c N build/bench/bench_render_textures).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "host/host_png.h"
#include "render/textures/folder_texture_names.h"
#include "render/textures/folder_texture_pack_internal.h"
#include "render/textures/folder_texture_png.h"
#include "render/textures/gpu_hd_textures_internal.h"
#include "render/textures/hd_texture_pack_internal.h"

namespace {

// 8,192 uploads of 4 x 2 pixels packed into the top-left 512 x 128 pixels.
void track_packed(HdTexturePack& pack)
{
    const u16 px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (u32 i = 0; i < 8192; i++)
        hd_texture_pack_track_upload(&pack, (i % 128) * 4, (i / 128) * 2, 4, 2, px, 8, nullptr);
}

// 8,192 uploads of 4 x 4 pixels every 8 pixels across all of VRAM, gaps between them.
void track_spread(HdTexturePack& pack)
{
    const u16 px[16] = {};
    for (u32 i = 0; i < 8192; i++)
        hd_texture_pack_track_upload(&pack, (i % 128) * 8, (i / 128) * 8, 4, 4, px, 16, nullptr);
}

void BM_InvalidateOutsideEveryUpload(benchmark::State& state)
{
    HdTexturePack pack;
    track_packed(pack);
    for (auto _ : state) {
        hd_texture_pack_invalidate(&pack, 600, 300, 16, 16);
        benchmark::ClobberMemory();
    }
    if (pack.uploads.size() != 8192)
        state.SkipWithError("an upload was cut");
}
BENCHMARK(BM_InvalidateOutsideEveryUpload);

// Inside the uploads' bounds, in a gap: the cells are searched and nothing is cut.
void BM_InvalidateInAGapBetweenUploads(benchmark::State& state)
{
    HdTexturePack pack;
    track_spread(pack);
    for (auto _ : state) {
        hd_texture_pack_invalidate(&pack, 516, 260, 4, 4);
        benchmark::ClobberMemory();
    }
    if (pack.uploads.size() != 8192)
        state.SkipWithError("an upload was cut");
}
BENCHMARK(BM_InvalidateInAGapBetweenUploads);

// A pack of track_packed's uploads, made again (outside the timing) when a benchmark has used
// it up.
struct PackedPack {
    std::unique_ptr<HdTexturePack> pack;
    PackedPack() { renew(); }
    void renew()
    {
        pack = std::make_unique<HdTexturePack>();
        track_packed(*pack);
    }
    void renew(benchmark::State& state)
    {
        state.PauseTiming();
        renew();
        state.ResumeTiming();
    }
};

// One pixel cut out of one upload among 8,192: it survives in pieces. Each round cuts one
// pixel of every upload; seven rounds leave each with one pixel, then the pack is made again.
void BM_InvalidateCuttingOneUpload(benchmark::State& state)
{
    PackedPack p;
    u32 i = 0, round = 0;
    for (auto _ : state) {
        const u32 x = (i % 128) * 4 + round % 4, y = (i / 128) * 2 + round / 4;
        hd_texture_pack_invalidate(p.pack.get(), x, y, 1, 1);
        if (++i == 8192) {
            i = 0;
            if (++round == 7) {
                round = 0;
                p.renew(state);
            }
        }
    }
}
BENCHMARK(BM_InvalidateCuttingOneUpload);

// A write over all of one upload among 8,192: it is forgotten and the younger ones move down.
void BM_InvalidateForgettingOneUpload(benchmark::State& state)
{
    PackedPack p;
    u32 i = 0;
    for (auto _ : state) {
        hd_texture_pack_invalidate(p.pack.get(), (i % 128) * 4, (i / 128) * 2, 4, 2);
        if (++i == 8192) {
            i = 0;
            p.renew(state);
        }
    }
}
BENCHMARK(BM_InvalidateForgettingOneUpload);

// The same 64 x 64 rectangle uploaded again and again (each upload replaces the last), with
// range(0) other uploads tracked elsewhere.
void BM_TrackUpload64x64(benchmark::State& state)
{
    HdTexturePack pack;
    const u16 one = 1;
    for (s64 i = 0; i < state.range(0); i++)
        hd_texture_pack_track_upload(&pack, 512 + u32(i % 256) * 2, 256 + u32(i / 256) * 2, 1, 1, &one, 1, nullptr);
    std::vector<u16> px(64 * 64);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = u16(i * 37);
    for (auto _ : state) {
        u32 crc = 0;
        hd_texture_pack_track_upload(&pack, 128, 64, 64, 64, px.data(), px.size(), &crc);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(s64(state.iterations()) * 64 * 64 * 2);
}
BENCHMARK(BM_TrackUpload64x64)->Arg(0)->Arg(1024)->Arg(8191);

std::vector<u16> page_vram()
{
    std::vector<u16> vram(1024 * 512);
    for (size_t i = 0; i < vram.size(); i++)
        vram[i] = u16(i * 2654435761u >> 7);
    return vram;
}

void BM_HashRectPage256(benchmark::State& state)
{
    const std::vector<u16> vram = page_vram();
    for (auto _ : state)
        benchmark::DoNotOptimize(folder_texture_hash_rect(vram.data(), vram.size(), 512, 256, 256, 256));
    state.SetBytesProcessed(s64(state.iterations()) * 256 * 256 * 2);
}
BENCHMARK(BM_HashRectPage256);

// The same 128 KiB contiguous, hashed in one call: the floor the rectangle hash is held to.
void BM_Xxh3OneShotPage256(benchmark::State& state)
{
    const std::vector<u16> vram = page_vram();
    std::vector<u16> page;
    for (u32 y = 256; y < 512; y++)
        page.insert(page.end(), vram.begin() + y * 1024 + 512, vram.begin() + y * 1024 + 768);
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH3_64bits(page.data(), page.size() * 2));
    state.SetBytesProcessed(s64(state.iterations()) * 256 * 256 * 2);
}
BENCHMARK(BM_Xxh3OneShotPage256);

// ---- Session draws ---------------------------------------------------------------------

// A session on a one-image Hashes.ini pack whose 64 x 64 4-bit texture (16 x 64 pixels at
// column 64) with its palette is tracked and decoded; closed with the benchmark.
struct DrawSession {
    std::vector<u16> vram = std::vector<u16>(1024 * 512);
    std::string dir;
    bool ok = false;
    DrawSession()
    {
        for (size_t i = 0; i < vram.size(); i++)
            vram[i] = u16(i * 2654435761u >> 11);
        char tmpl[] = "/tmp/bench_hd_session_XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<u16> upload(16 * 64);
        for (u32 y = 0; y < 64; y++)
            for (u32 x = 0; x < 16; x++)
                upload[y * 16 + x] = vram[y * 1024 + 64 + x];
        const u32 crc = hd_texture_crc32_words_le(upload.data(), upload.size());
        const u32 pal = hd_texture_hash_clut(vram.data(), vram.size(), 0, 500, 0);
        char name[64];
        std::snprintf(name, sizeof name, "/%08X-%08X.png", crc, pal);
        const std::vector<u8> rgb(256 * 256 * 3, 200);
        png_write_rgb_file((dir + name).c_str(), rgb.data(), 256, 256);
        gpu_hd_textures_set_vram(vram.data());
        char error[256];
        if (!gpu_hd_textures_configure(dir.c_str(), 1, 0, error, sizeof error))
            return;
        gpu_hd_textures_track_upload(64, 0, 16, 64);
        const int uv[4] = {0, 0, 63, 63};
        GpuHdTextureImage image{};
        for (int i = 0; i < 100000 && !ok; i++) {
            ok = gpu_hd_textures_acquire_gl_draw(1, 0, 500, uv, 0, 0, &image) == 1;
            gpu_hd_textures_release_image(&image);
            if (!ok)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~DrawSession()
    {
        gpu_hd_textures_shutdown();
        gpu_hd_textures_set_vram(nullptr);
        std::filesystem::remove_all(dir);
    }
};

void acquire_loop(benchmark::State& state, const int uv[4], u16 texpage, int want)
{
    DrawSession s;
    if (!s.ok) {
        state.SkipWithError("no session or the image never decoded");
        return;
    }
    GpuHdTextureImage image{};
    for (auto _ : state) {
        const int got = gpu_hd_textures_acquire_gl_draw(texpage, 0, 500, uv, 0, 0, &image);
        gpu_hd_textures_release_image(&image);
        if (got != want) {
            state.SkipWithError("unexpected answer");
            break;
        }
    }
}

void BM_AcquireWithAReadyImage(benchmark::State& state)
{
    const int uv[4] = {4, 4, 59, 59};
    acquire_loop(state, uv, 1, 1);
}
BENCHMARK(BM_AcquireWithAReadyImage);

// A draw on another page, where no upload lies.
void BM_AcquireMatchingNothing(benchmark::State& state)
{
    const int uv[4] = {4, 4, 59, 59};
    acquire_loop(state, uv, 5, 0);
}
BENCHMARK(BM_AcquireMatchingNothing);

// Two parts over a 64 x 64-texel 15-bit draw, one 64 x 128 image and one 32 x 64 image.
struct TwoHalves {
    std::vector<u16> vram = std::vector<u16>(1024 * 512, 0x1234);
    HdTextureDrawQuery q{};
    FolderTextureMatch parts[2] = {};
    std::vector<u8> left = std::vector<u8>(64 * 128 * 4, 200), right = std::vector<u8>(32 * 64 * 4, 100);
    FolderTexturePixels decoded[2];
    TwoHalves()
    {
        q.page_x = 128, q.depth = 2, q.u_max = 63, q.v_max = 63, q.vram = vram.data(), q.vram_words = vram.size();
        for (int k = 0; k < 2; k++) {
            parts[k].entry_id = u64(k + 1);
            parts[k].origin_u = parts[k].clip_u = 32 * k;
            parts[k].width = parts[k].clip_width = 32;
            parts[k].height = parts[k].clip_height = 64;
        }
        decoded[0] = {left.data(), 64, 128, 256, nullptr};
        decoded[1] = {right.data(), 32, 64, 128, nullptr};
    }
};

void BM_CompositionCacheHit(benchmark::State& state)
{
    TwoHalves t;
    HdCompositionCache cache;
    std::vector<u16> palette;
    hd_compose(cache, t.q, t.parts, t.decoded, 2, hd_composition_signature(t.q, t.parts, 2, false, palette), palette,
               false);
    for (auto _ : state) {
        const std::vector<u64> sig = hd_composition_signature(t.q, t.parts, 2, false, palette);
        benchmark::DoNotOptimize(hd_composition_find(cache, sig, 3));
    }
}
BENCHMARK(BM_CompositionCacheHit);

void BM_ComposeTwoHalvesInto128x128(benchmark::State& state)
{
    TwoHalves t;
    HdCompositionCache cache;
    std::vector<u16> palette;
    const std::vector<u64> sig = hd_composition_signature(t.q, t.parts, 2, false, palette);
    for (auto _ : state) {
        hd_composition_clear(cache);
        benchmark::DoNotOptimize(hd_compose(cache, t.q, t.parts, t.decoded, 2, sig, palette, false));
    }
    state.SetItemsProcessed(s64(state.iterations()) * 128 * 128);
}
BENCHMARK(BM_ComposeTwoHalvesInto128x128);

// A folder-layout pack of n empty image files under a fresh folder of dir; every name a
// 15-bit texupload key of the 64 x 64 source at (0, 0) when it is one of the first matching,
// else of a hash nothing has.
std::filesystem::path folder_pack_tree(const std::filesystem::path& dir, u32 n, u32 matching, u64 source_hash)
{
    const std::filesystem::path root = dir / ("pack-" + std::to_string(n));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "replacements");
    for (u32 i = 0; i < n; i++) {
        FolderTextureKey k{};
        k.kind = FOLDER_TEXTURE_KIND_UPLOAD;
        k.format = FOLDER_TEXTURE_C16;
        k.texture_hash = i < matching ? source_hash : 0x9E3779B97F4A7C15ull * (i + 1);
        k.source_width = 64;
        k.source_height = 64;
        k.offset_x = u16(i < matching ? i % 56 : 0);
        k.offset_y = u16(i < matching ? i / 56 % 56 : 0);
        k.width = u16(i < 3136 ? 8 : 4); // 56 x 56 offsets, then the same with another size
        k.height = 8;
        FILE* f = std::fopen((root / "replacements" / (folder_texture_stem(k) + ".png")).c_str(), "wb");
        if (f)
            std::fclose(f);
    }
    return root;
}

struct FolderMatchScene {
    std::vector<u16> vram = std::vector<u16>(1024 * 512);
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("corvane-bench-" + std::to_string(getpid()));
    FolderTexturePack* pack = nullptr;
    HdTextureDrawQuery q{};
    FolderMatchScene()
    {
        for (size_t i = 0; i < vram.size(); i++)
            vram[i] = u16(i * 40503u);
        const u64 hash = folder_texture_hash_rect(vram.data(), vram.size(), 0, 0, 64, 64);
        // 4,000 entries on the draw's source, 6,000 elsewhere: the one-texel draw checks the
        // 4,000 and two of them supply it.
        const std::filesystem::path root = folder_pack_tree(dir, 10000, 4000, hash);
        char error[256] = "";
        folder_texture_pack_create(root.c_str(), &pack, error, sizeof error);
        folder_texture_pack_track_upload(pack, 0, 0, 64, 64, vram.data(), vram.size());
        q.depth = 2;
        q.vram = vram.data();
        q.vram_words = vram.size();
    }
    ~FolderMatchScene()
    {
        folder_texture_pack_destroy(pack);
        std::filesystem::remove_all(dir);
    }
};

void BM_FolderMatchUnseenDrawOf10000Entries(benchmark::State& state)
{
    FolderMatchScene s;
    FolderTextureMatch parts[64];
    size_t count = 0;
    for (auto _ : state) {
        s.pack->match_cache.clear();
        benchmark::DoNotOptimize(folder_texture_pack_match_parts(s.pack, &s.q, 0, parts, 64, &count));
    }
    state.counters["parts"] = double(count);
}
BENCHMARK(BM_FolderMatchUnseenDrawOf10000Entries)->Unit(benchmark::kMicrosecond);

void BM_FolderMatchRepeatedDraw(benchmark::State& state)
{
    FolderMatchScene s;
    FolderTextureMatch parts[64];
    size_t count = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(folder_texture_pack_match_parts(s.pack, &s.q, 0, parts, 64, &count));
    state.counters["parts"] = double(count);
}
BENCHMARK(BM_FolderMatchRepeatedDraw);

// One 256 x 256 dump PNG after another into /dev/shm (a tmpfs), replacing the last.
void BM_FolderDumpPngToTmpfs(benchmark::State& state)
{
    const u32 side = u32(state.range(0));
    std::vector<u8> rgba(size_t(side) * side * 4);
    for (size_t i = 0; i < rgba.size(); i++)
        rgba[i] = u8(i * 31);
    const std::string path = "/dev/shm/corvane-bench-dump-" + std::to_string(getpid()) + ".png";
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        benchmark::DoNotOptimize(folder_texture_png_write(f, rgba.data(), side, side));
        std::fclose(f);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(s64(state.iterations()) * s64(rgba.size()));
}
BENCHMARK(BM_FolderDumpPngToTmpfs)->Arg(256)->Arg(1024);

void BM_FolderPackCreate100000Files(benchmark::State& state)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("corvane-bench-create-" + std::to_string(getpid()));
    const std::filesystem::path root = folder_pack_tree(dir, 100000, 0, 0);
    for (auto _ : state) {
        FolderTexturePack* pack = nullptr;
        char error[256] = "";
        folder_texture_pack_create(root.c_str(), &pack, error, sizeof error);
        folder_texture_pack_destroy(pack);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FolderPackCreate100000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
