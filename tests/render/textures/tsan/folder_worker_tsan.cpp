// The folder-layout pack's worker under ThreadSanitizer: the drawing thread tracks uploads,
// records draws, checkpoints and flushes while the worker writes dumps, and asks for decodes
// and takes the images while the worker decodes them under a budget that evicts; packs are
// destroyed with dumps still queued. Its own build of the pack's files (not beside ASan).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "render/textures/folder_texture_pack.h"
#include "tests/render/textures/png_write.h"

namespace {

// Each test fills a temporary pack folder, drives a pack from the test's own thread, destroys the
// pack and then counts the .png files under dumps. Every draw follows a change to one VRAM word
// and a tracked upload, so it is expected to leave a dump file of its own. The folder has to
// outlive each pack opened on it, because its destructor removes the whole tree, dumps included.
struct Folder {
    std::string path;
    Folder()
    {
        // mkdtemp fills in the X characters in place, so the template must be a writable array.
        char tmpl[] = "/tmp/folder_worker_tsan_XXXXXX";
        path = mkdtemp(tmpl);
        std::filesystem::create_directories(path + "/replacements");
        write("/config.yaml", "DumpC16Textures: true\nDumpTextureWidthThreshold: 1\nDumpTextureHeightThreshold: 1\n");
        for (u32 k = 1; k <= 16; k++) {
            FolderTextureKey key{};
            key.format = FOLDER_TEXTURE_C16;
            key.texture_hash = k;
            key.source_width = key.source_height = key.width = key.height = 16;
            const std::vector<u8> png = png_pattern(8 + k, 8, u8(k));
            write("/replacements/" + folder_texture_stem(key) + ".png", std::string(png.begin(), png.end()));
        }
    }
    void write(const std::string& name, const std::string& bytes) const
    {
        FILE* f = std::fopen((path + name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// The caller owns the pack and must destroy it. A failed open is recorded without ending the test.
FolderTexturePack* open(const Folder& folder)
{
    FolderTexturePack* pack = nullptr;
    char error[256];
    EXPECT_EQ(folder_texture_pack_create(folder.path.c_str(), &pack, error, sizeof error), 1) << error;
    return pack;
}

// The query only points into vram, so the vector must stay alive and keep its size while the query
// is in use.
HdTextureDrawQuery draw_of(const std::vector<u16>& vram, u16 x, u16 y)
{
    HdTextureDrawQuery q{};
    q.depth = 2;
    q.page_x = x;
    q.page_y = y;
    q.u_max = 7;
    q.v_max = 7;
    q.vram = vram.data();
    q.vram_words = vram.size();
    return q;
}

TEST(FolderWorkerTsan, DumpsAndDecodesBesideTheDrawingThread)
{
    Folder folder;
    FolderTexturePack* pack = open(folder);
    std::vector<u16> vram(1024 * 512);
    u64 handed = 0;
    for (u32 round = 0; round < 200; round++) {
        // Round 13 gives (64, 256), and round 24 is back at (0, 0), where the word 25 replaces
        // round 0's 1. The largest x is 704, so a 256-column page ends at 960.
        const u16 x = u16(64 * (round % 12)), y = u16(256 * (round / 12 % 2)); // 15-bit pages inside VRAM
        vram[size_t(y) * 1024 + x] = u16(round + 1); // a texture of its own every round
        ASSERT_EQ(folder_texture_pack_track_upload(pack, x, y, 8, 8, vram.data(), vram.size()), 1);
        const HdTextureDrawQuery q = draw_of(vram, x, y);
        char message[128] = "";
        ASSERT_GE(folder_texture_pack_dump_draw(pack, &q, 0, message, sizeof message), 0) << message;
        if (round % 16 == 0)
            ASSERT_EQ(folder_texture_pack_checkpoint_dumps(pack, message, sizeof message), 1) << message;
        if (round % 50 == 49)
            ASSERT_EQ(folder_texture_pack_flush_dumps(pack, message, sizeof message), 1) << message;
        const u64 id = 1 + round % 16;
        folder_texture_pack_request_decode(pack, id);
        FolderTexturePixels px{};
        if (folder_texture_pack_acquire_decoded(pack, id, &px) == 1) {
            // Reading the first and last byte touches both ends of the image while it is held, so
            // it must come before the release. The separate increment counts the hand-out even if
            // both bytes are zero.
            handed += px.pixels[0] + px.pixels[px.stride * u32(px.height) - 1];
            handed++;
        }
        folder_texture_pixels_release(&px);
        // Rounds 0, 80 and 160 set 640 bytes, one 20 x 8 image at four bytes a pixel; rounds 40
        // and 120 set 64 MiB.
        if (round % 40 == 0)
            folder_texture_pack_set_decode_budget(pack, round % 80 == 0 ? 20 * 8 * 4 : 64u << 20);
    }
    // The worker writes dumps before it decodes: wait for one hand-out at the end.
    folder_texture_pack_set_decode_budget(pack, 64u << 20);
    // Skipped if the rounds already got an image. The bound makes a worker that never delivers
    // fail the check below instead of hanging the test.
    for (int i = 0; i < 1000000 && handed == 0; i++) {
        FolderTexturePixels px{};
        if (folder_texture_pack_request_decode(pack, 2) == 1 && folder_texture_pack_acquire_decoded(pack, 2, &px) == 1)
            handed += 1 + px.pixels[0];
        folder_texture_pixels_release(&px);
        std::this_thread::yield();
    }
    folder_texture_pack_destroy(pack);
    EXPECT_GT(handed, 0u);
    size_t dumps = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.path + "/dumps"))
        dumps += e.path().extension() == ".png";
    EXPECT_EQ(dumps, 200u);
}

TEST(FolderWorkerTsan, PacksDestroyedWithDumpsQueued)
{
    Folder folder;
    std::vector<u16> vram(1024 * 512);
    for (int round = 0; round < 10; round++) {
        FolderTexturePack* pack = open(folder);
        for (u32 i = 0; i < 12; i++) {
            // Words never repeat across packs, which share one dumps folder: round 3, i 4 writes
            // 305, and i + 1 stays below 100.
            vram[64 * i] = u16(round * 100 + i + 1);
            folder_texture_pack_track_upload(pack, 64 * i, 0, 8, 8, vram.data(), vram.size());
            const HdTextureDrawQuery q = draw_of(vram, u16(64 * i), 0);
            folder_texture_pack_dump_draw(pack, &q, 0, nullptr, 0);
        }
        folder_texture_pack_request_decode(pack, 1);
        // The strip of 8 rows covers all twelve uploads, and destroying the pack right after
        // leaves the worker little time to empty its queue.
        folder_texture_pack_invalidate(pack, 0, 0, 1024, 8); // queues the dumps
        folder_texture_pack_destroy(pack);
    }
    size_t dumps = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.path + "/dumps"))
        dumps += e.path().extension() == ".png";
    // Ten packs with twelve draws each: no flush is called, so this count relies on destroy
    // finishing the queued dumps.
    EXPECT_EQ(dumps, 120u);
}

} // namespace
