// Hashes.ini matching and the decode cache: draws against tracked uploads (wrapping spans, two
// covering uploads, an ambiguous entry, one column outside, the 15-bit palette), the worker's
// queue limit (held busy on a pipe), the budget (an image over it, budget 0, eviction while a
// hand-out lives) and the file size limit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "render/textures/hd_texture_pack.h"
#include "render/textures/hd_texture_pack_internal.h"
#include "tests/render/textures/png_write.h"
#include "tests/render/textures/session_fixture.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

std::string key_name(u32 t, u32 p)
{
    char b[32];
    std::snprintf(b, sizeof b, "%08X-%X.png", t, p);
    return b;
}

struct Pack {
    ScratchDir dir;
    HdTexturePack* pack = nullptr;
    ~Pack() { hd_texture_pack_destroy(pack); }
    void add(u32 t, u32 p, const std::vector<u8>& png) { write_file(dir / key_name(t, p), png); }
    void open()
    {
        char error[256];
        ASSERT_EQ(hd_texture_pack_create(dir.path().c_str(), &pack, error, sizeof error), 1) << error;
    }
    fs::path file(u32 t, u32 p) { return dir / key_name(t, p); }
};

std::vector<u16> pixels(size_t n, u16 seed)
{
    std::vector<u16> p(n);
    for (size_t i = 0; i < n; i++)
        p[i] = u16(seed * 977 + i * 13 + 1);
    return p;
}

// Tracks an upload of seeded pixels, writing them into vram too; its CRC.
u32 upload(HdTexturePack* pack, std::vector<u16>& vram, u32 x, u32 y, u16 w, u16 h, u16 seed)
{
    const std::vector<u16> p = pixels(size_t(w) * h, seed);
    for (u32 i = 0; i < h; i++)
        for (u32 j = 0; j < w; j++)
            vram[((y + i) % 512) * 1024 + (x + j) % 1024] = p[size_t(i) * w + j];
    u32 crc = 0;
    EXPECT_EQ(hd_texture_pack_track_upload(pack, x, y, w, h, p.data(), p.size(), &crc), 1);
    return crc;
}

HdTextureDrawQuery query(const std::vector<u16>& vram, u16 page_x, u16 page_y, u8 depth, u8 u0, u8 u1, u8 v0, u8 v1,
                         u16 clut_x = 0, u16 clut_y = 480)
{
    HdTextureDrawQuery q{};
    q.page_x = page_x, q.page_y = page_y, q.depth = depth;
    q.u_min = u0, q.u_max = u1, q.v_min = v0, q.v_max = v1;
    q.clut_x = clut_x, q.clut_y = clut_y;
    q.vram = vram.data();
    q.vram_words = vram.size();
    return q;
}

// The upload CRCs of the tests are known only once tracked, so the pack is filled in two steps:
// upload into a scratch pack for the CRC, then open the real one with that key.
u32 crc_of(u16 w, u16 h, u16 seed)
{
    const std::vector<u16> p = pixels(size_t(w) * h, seed);
    return hd_texture_crc32_words_le(p.data(), p.size());
}

int wait_decoded(HdTexturePack* pack, u32 t, u32 p)
{
    int r = 0;
    hd_wait_for([&] { return (r = hd_texture_pack_request_decode(pack, t, p)) != 0; });
    return r;
}

TEST(HdTextureMatch, DrawsAgainstTrackedUploads)
{
    std::vector<u16> vram(1024 * 512, 0);
    // A palette at (0, 480) for the indexed draws.
    for (u32 i = 0; i < 256; i++)
        vram[480 * 1024 + i] = u16(0x1234 + i * 3);
    const u32 pal4 = hd_texture_hash_clut(vram.data(), vram.size(), 0, 480, 0);
    const u32 a = crc_of(64, 32, 1), b = crc_of(64, 32, 2), c = crc_of(16, 16, 3), d = crc_of(16, 16, 4);
    Pack pk;
    pk.add(a, pal4, png_pattern(4, 4, 1));
    pk.add(b, pal4, png_pattern(4, 4, 2));
    pk.add(c, 0, png_pattern(4, 4, 3));
    // Two spellings of one key: ambiguous.
    pk.add(d, 0, png_pattern(4, 4, 4));
    char other[32];
    std::snprintf(other, sizeof other, "%x-00.png", d);
    write_file(pk.dir / other, png_pattern(4, 4, 5));
    pk.open();
    HdTexturePack* pack = pk.pack;

    // A 4-bit upload of 64 x 32 pixels at the page origin (256 texels wide).
    EXPECT_EQ(upload(pack, vram, 0, 0, 64, 32, 1), a);
    HdTextureMatch m{};
    // u wrapping: 250..255 then 0..5, both spans inside the upload.
    HdTextureDrawQuery q = query(vram, 0, 0, 0, 250, 5, 0, 7);
    ASSERT_EQ(hd_texture_pack_match(pack, &q, &m), 1);
    EXPECT_EQ(m.texture_hash, a);
    EXPECT_EQ(m.palette_hash, pal4);
    EXPECT_EQ(m.upload_width, 64);
    EXPECT_EQ(m.upload_height, 32);
    EXPECT_EQ(m.offset_x, 62); // the first texel's column 250 >> 2
    EXPECT_EQ(m.offset_y, 0);
    EXPECT_STREQ(m.path, (pk.dir / key_name(a, pal4)).c_str());
    // v wrapping leaves the upload (rows 250.. are not in it).
    q = query(vram, 0, 0, 0, 0, 7, 30, 2);
    EXPECT_EQ(hd_texture_pack_match(pack, &q, &m), 0);
    q = query(vram, 0, 0, 0, 0, 255, 0, 31);
    EXPECT_EQ(hd_texture_pack_match(pack, &q, &m), 1);
    q = query(vram, 0, 0, 0, 0, 255, 0, 32); // one row below
    EXPECT_EQ(hd_texture_pack_match(pack, &q, &m), 0);
    // A hole cut into the upload: draws over it no longer match, draws beside it do.
    hd_texture_pack_invalidate(pack, 10, 4, 1, 1);
    q = query(vram, 0, 0, 0, 40, 43, 4, 4);
    EXPECT_EQ(hd_texture_pack_match(pack, &q, &m), 0);
    q = query(vram, 0, 0, 0, 44, 60, 2, 9);
    ASSERT_EQ(hd_texture_pack_match(pack, &q, &m), 1);
    EXPECT_EQ(m.offset_x, 11);
    EXPECT_EQ(m.offset_y, 2);

    // A 15-bit draw hashes no palette: the key with palette 0 matches whatever is at the CLUT.
    EXPECT_EQ(upload(pack, vram, 512, 100, 16, 16, 3), c);
    q = query(vram, 512, 0, 2, 0, 15, 100, 115, 0, 480);
    ASSERT_EQ(hd_texture_pack_match(pack, &q, &m), 1);
    EXPECT_EQ(m.palette_hash, 0u);
    EXPECT_EQ(m.offset_y, 0);
    q.clut_x = 512, q.clut_y = 100;
    EXPECT_EQ(hd_texture_pack_match(pack, &q, &m), 1);
    // One column right of the upload, or one row above it: no match.
    q = query(vram, 512, 0, 2, 0, 16, 100, 115);
    EXPECT_EQ(hd_texture_pack_match(pack, &q, &m), 0);
    q = query(vram, 512, 0, 2, 0, 15, 99, 115);
    EXPECT_EQ(hd_texture_pack_match(pack, &q, &m), 0);
    EXPECT_EQ(hd_texture_pack_match_draw(pack, 8 | (2 << 7), 0, 0, 0, 15, 100, 115, vram.data(), vram.size(), &m), 1);
    EXPECT_EQ(hd_texture_pack_match_draw(pack, 8 | (3 << 7), 0, 0, 0, 15, 100, 115, vram.data(), vram.size(), &m), -1);

    // The only covering upload's entry is ambiguous: 2, out stays zero.
    EXPECT_EQ(upload(pack, vram, 640, 0, 16, 16, 4), d);
    q = query(vram, 640, 0, 2, 0, 15, 0, 15);
    m.upload_id = 99;
    EXPECT_EQ(hd_texture_pack_match(pack, &q, &m), 2);
    EXPECT_EQ(m.upload_id, 0u);
    EXPECT_EQ(m.path, nullptr);

    // Without a record the answer alone.
    q = query(vram, 512, 0, 2, 0, 15, 100, 115);
    EXPECT_EQ(hd_texture_pack_match(pack, &q, nullptr), 1);

    // An upload wrapping past column 1023: a draw on page 0 lies in its second piece, whose
    // pixels came 24 columns into the upload.
    const u32 e = upload(pack, vram, 1000, 200, 48, 8, 6);
    Pack pk2;
    pk2.add(e, 0, png_pattern(2, 2, 6));
    pk2.open();
    EXPECT_EQ(upload(pk2.pack, vram, 1000, 200, 48, 8, 6), e);
    q = query(vram, 0, 0, 2, 3, 20, 202, 205);
    ASSERT_EQ(hd_texture_pack_match(pk2.pack, &q, &m), 1);
    EXPECT_EQ(m.offset_x, 27);
    EXPECT_EQ(m.offset_y, 2);

    // Bad arguments.
    EXPECT_EQ(hd_texture_pack_match(nullptr, &q, &m), -1);
    q.depth = 3;
    EXPECT_EQ(hd_texture_pack_match(pack, &q, &m), -1);
    q = query(vram, 640, 0, 2, 0, 15, 0, 15);
    q.vram_words = 524287;
    EXPECT_EQ(hd_texture_pack_match(pack, &q, &m), -1);
}

TEST(HdTextureMatch, TwoCoveringUploadsWithEntriesAreAmbiguous)
{
    // Tracking never leaves two uploads over one place, but a loaded state may: the matcher must
    // not pick one of them.
    std::vector<u16> vram(1024 * 512, 0);
    const u32 a = crc_of(16, 16, 7), b = crc_of(16, 16, 8);
    Pack pk;
    pk.add(a, 0, png_pattern(2, 2, 1));
    pk.add(b, 0, png_pattern(2, 2, 2));
    pk.open();
    HdTexturePack& pack = *pk.pack;
    for (const u32 crc : {a, b}) {
        HdTexturePack::Upload u{};
        u.id = pack.next_upload_id++;
        u.texture_crc = crc;
        u.width = u.height = 16;
        u.fragments.push_back({100, 100, 16, 16, 0, 0});
        u.bbox = {100, 100, 16, 16};
        pack.uploads.push_back(u);
    }
    upload_index_rebuild(pack);
    HdTextureDrawQuery q = query(vram, 64, 0, 2, 36, 51, 100, 115);
    HdTextureMatch m{};
    EXPECT_EQ(hd_texture_pack_match(&pack, &q, &m), 2);
    pack.uploads.pop_back();
    upload_index_rebuild(pack);
    EXPECT_EQ(hd_texture_pack_match(&pack, &q, &m), 1);
    EXPECT_EQ(m.texture_hash, a);
}

TEST(HdTextureDecode, ReadyFailedAndTheBudget)
{
    Pack pk;
    pk.add(1, 0, png_pattern(4, 4, 9));   // 64 bytes
    pk.add(2, 0, png_pattern(8, 8, 10));  // 256 bytes
    pk.add(3, 0, png_pattern(2, 2, 11));  // 16 bytes
    pk.add(4, 0, {1, 2, 3});              // not an image
    pk.open();
    HdTexturePack* pack = pk.pack;
    EXPECT_FALSE(pack->decode_cache.started) << "no request, no thread";
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 9, 0), -1) << "no entry";
    HdTexturePixels px{};
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 1, 0, &px), 0) << "not requested";

    hd_texture_pack_set_decode_budget(pack, 128);
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 1, 0), 0);
    EXPECT_EQ(wait_decoded(pack, 1, 0), 1);
    ASSERT_EQ(hd_texture_pack_acquire_decoded(pack, 1, 0, &px), 1);
    EXPECT_EQ(px.width, 4);
    EXPECT_EQ(px.height, 4);
    EXPECT_EQ(px.stride, 16u);
    EXPECT_EQ(px.pixels[4 * 5 + 0], 9 + 1); // (1, 1): red x + seed
    EXPECT_EQ(px.pixels[4 * 5 + 1], 1);
    hd_texture_pixels_release(&px);
    EXPECT_EQ(px.holder, nullptr);

    // 256 bytes never fit 128: failed without evicting the ready image, and stays failed.
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 2, 0), 0);
    EXPECT_EQ(wait_decoded(pack, 2, 0), -1);
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 2, 0), -1);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 2, 0, &px), -1);
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 1, 0), 1);
    // Undecodable bytes fail the same way.
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 4, 0), 0);
    EXPECT_EQ(wait_decoded(pack, 4, 0), -1);

    // Budget 0: ready images go at once (a live hand-out keeps its pixels), new keys are refused.
    ASSERT_EQ(hd_texture_pack_acquire_decoded(pack, 1, 0, &px), 1);
    const auto* holder = static_cast<std::shared_ptr<const HdTexturePack::DecodedImage>*>(px.holder);
    EXPECT_EQ(holder->use_count(), 2);
    hd_texture_pack_set_decode_budget(pack, 0);
    EXPECT_EQ(holder->use_count(), 1) << "the cache let go, the hand-out holds the last reference";
    EXPECT_EQ(px.pixels[0], 9);
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 3, 0), -1);
    hd_texture_pixels_release(&px);
    HdTexturePixels zero{};
    hd_texture_pixels_release(&zero);
    hd_texture_pixels_release(nullptr);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 1, 0, &px), 0) << "evicted";

    // A ready key still answers 1 at budget 0 (nothing to evict it for).
    hd_texture_pack_set_decode_budget(pack, 64);
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 1, 0), 0);
    EXPECT_EQ(wait_decoded(pack, 1, 0), 1);
    {
        std::lock_guard<std::mutex> lock(pack->decode_cache.mutex);
        pack->decode_cache.budget = 0; // what set_decode_budget would evict at once is kept here
    }
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 1, 0), 1);
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 3, 0), -1);
}

TEST(HdTextureDecode, LeastRecentlyUsedGoesFirst)
{
    Pack pk;
    for (u32 k = 1; k <= 3; k++)
        pk.add(k, 0, png_pattern(4, 4, u8(k)));
    pk.open();
    HdTexturePack* pack = pk.pack;
    hd_texture_pack_set_decode_budget(pack, 128); // two 64-byte images
    for (u32 k = 1; k <= 2; k++) {
        hd_texture_pack_request_decode(pack, k, 0);
        ASSERT_EQ(wait_decoded(pack, k, 0), 1);
    }
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 1, 0), 1); // 1 is now the newer use
    hd_texture_pack_request_decode(pack, 3, 0);
    ASSERT_EQ(wait_decoded(pack, 3, 0), 1);
    HdTexturePixels px{};
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 1, 0, &px), 1);
    hd_texture_pixels_release(&px);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 2, 0, &px), 0) << "the older use was evicted";
    EXPECT_EQ(pack->decode_cache.bytes_in_use, 128u);
}

TEST(HdTextureDecode, FilesOfSixtyFourMebibytesAreReadOneByteMoreIsNot)
{
    Pack pk;
    std::vector<u8> png = png_pattern(2, 2, 1);
    for (const u32 k : {1u, 2u}) {
        std::vector<u8> file = png;
        file.resize(67108864 + (k - 1), 0); // trailing bytes after IEND
        pk.add(k, 0, file);
    }
    pk.open();
    hd_texture_pack_request_decode(pk.pack, 1, 0);
    EXPECT_EQ(wait_decoded(pk.pack, 1, 0), 1);
    hd_texture_pack_request_decode(pk.pack, 2, 0);
    EXPECT_EQ(wait_decoded(pk.pack, 2, 0), -1);
}

TEST(HdTextureDecode, TheThirtyThirdWaitingKeyIsAskedForAgainLater)
{
    Pack pk;
    for (u32 k = 0; k < 34; k++)
        pk.add(0x100 + k, 0, png_pattern(2, 2, u8(k)));
    pk.open();
    HdTexturePack* pack = pk.pack;
    // The first key's file becomes a pipe: the worker waits in it until the test opens it for
    // writing, and then fails it: a pipe has no size.
    const fs::path fifo = pk.file(0x100, 0);
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 0x100, 0), 0);
    auto state_of = [&](u32 t) {
        std::lock_guard<std::mutex> lock(pack->decode_cache.mutex);
        const auto it = pack->decode_cache.items.find(hd_texture_key(t, 0));
        return it == pack->decode_cache.items.end() ? -1 : it->second.state;
    };
    ASSERT_TRUE(hd_wait_for([&] { return state_of(0x100) == HdTexturePack::DECODE_DECODING; }));
    for (u32 k = 1; k <= 32; k++)
        EXPECT_EQ(hd_texture_pack_request_decode(pack, 0x100 + k, 0), 0);
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 0x100 + 33, 0), 0);
    EXPECT_EQ(state_of(0x100 + 33), -1) << "no item for the key beyond the queue";
    HdTexturePixels waiting{};
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 0x100 + 1, 0, &waiting), 0) << "queued, not ready";
    EXPECT_EQ(waiting.pixels, nullptr);
    EXPECT_EQ(hd_texture_pack_request_decode(nullptr, 0x100, 0), -1);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(nullptr, 0x100, 0, &waiting), -1);
    EXPECT_EQ(hd_texture_pack_acquire_decoded(pack, 0x100, 0, nullptr), -1);
    {
        std::lock_guard<std::mutex> lock(pack->decode_cache.mutex);
        EXPECT_EQ(pack->decode_cache.queue.size(), 32u);
    }
    // Opened and closed without a byte: the worker's open returns (a write could meet a reader
    // already gone).
    { std::ofstream out(fifo, std::ios::binary); }
    ASSERT_TRUE(hd_wait_for([&] { return state_of(0x100) == HdTexturePack::DECODE_FAILED; }));
    ASSERT_TRUE(hd_wait_for([&] {
        std::lock_guard<std::mutex> lock(pack->decode_cache.mutex);
        return pack->decode_cache.queue.size() < 32;
    }));
    EXPECT_EQ(hd_texture_pack_request_decode(pack, 0x100 + 33, 0), 0);
    EXPECT_NE(state_of(0x100 + 33), -1) << "queued now";
    EXPECT_EQ(wait_decoded(pack, 0x100 + 33, 0), 1);
}

} // namespace
