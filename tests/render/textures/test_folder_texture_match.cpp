// Matching draws against folder-layout packs whose entries are named after what lies in VRAM:
// the draw rectangle's refusals, source sizes, palettes near the row's end, the semi-mark
// preference, the order of parts, the part limit, ambiguous entries and the match cache.
#include <gtest/gtest.h>

#include "render/textures/folder_texture_pack_internal.h"
#include "tests/render/textures/folder_pack_fixture.h"

namespace {

// Builds a query on page row 0 with inclusive bounds, so 0 to 31 is 32 texels. It points into
// vram, which must outlive it.
HdTextureDrawQuery draw(const std::vector<u16>& vram, u16 page_x, u8 depth, u8 u0, u8 u1, u8 v0, u8 v1, u16 cx = 0,
                        u16 cy = 0)
{
    HdTextureDrawQuery q{};
    q.page_x = page_x;
    q.depth = depth;
    q.u_min = u0;
    q.u_max = u1;
    q.v_min = v0;
    q.v_max = v1;
    q.clut_x = cx;
    q.clut_y = cy;
    q.vram = vram.data();
    q.vram_words = vram.size();
    return q;
}

struct Parts {
    int result = 0;
    std::vector<FolderTextureMatch> list;
};

// Asks for up to 64 parts, the most one draw may have. count starts at 99 so that a call which
// fails to set it shows up as a list of the wrong length.
Parts match(FolderTexturePack* p, const HdTextureDrawQuery& q, int semi = 0)
{
    Parts out;
    out.list.resize(64);
    size_t count = 99;
    out.result = folder_texture_pack_match_parts(p, &q, semi, out.list.data(), out.list.size(), &count);
    out.list.resize(count);
    return out;
}

// Page sources are 256 texels wide, counted in words: 64 at 4 bits, 128 at 8 bits, 256 at 16 bits.
// The palette hash is left at 0, which suits format 2.
FolderTextureKey page_key(u8 format, u64 hash, u16 ox, u16 oy, u16 w, u16 h)
{
    FolderTextureKey k = upload_key(format, hash, 0, format == 2 ? 256 : format == 1 ? 128 : 64, 256, ox, oy, w, h);
    k.kind = FOLDER_TEXTURE_KIND_PAGE;
    return k;
}

// Entry ids are the index plus one, which leaves 0 for no entry. at() throws if the name was not
// loaded.
u64 m_entry(const FolderTexturePack* p, const FolderTextureKey& k) { return p->name_index.at(name_of(k)) + 1; }

TEST(FolderTextureMatch, OrderSizesSemiMarksAndTheCache)
{
    std::vector<u16> vram = patterned_vram();
    // An upload entry is named by the hash of the whole upload, even where its image covers a part
    // of it; a page entry is named by the hash of its own rectangle.
    const u64 up = folder_texture_hash_rect(vram.data(), vram.size(), 0, 0, 32, 32);
    const u64 corner = folder_texture_hash_rect(vram.data(), vram.size(), 0, 0, 8, 8);
    FolderTextureKey semi = upload_key(2, up, 0, 32, 32, 0, 16, 16, 16);
    semi.semi_transparent = 1;
    ScratchPack p("", {name_of(upload_key(2, up, 0, 32, 32, 0, 0, 16, 16)) + ".png",
                       name_of(upload_key(2, up, 0, 32, 32, 0, 0, 32, 32)) + ".png",
                       name_of(upload_key(2, up, 0, 31, 32, 0, 0, 31, 32)) + ".png", // wrong source width
                       name_of(page_key(2, corner, 0, 0, 8, 8)) + ".png",
                       name_of(upload_key(2, up, 0, 32, 32, 0, 16, 16, 16)) + ".png", name_of(semi) + ".png"});
    // The entry 31 wide has a valid name and is loaded; it drops out at matching, as the tracked
    // upload is 32 wide.
    ASSERT_EQ(p->entries.size(), 6u);
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 32, 32, vram.data(), vram.size()), 1);

    const HdTextureDrawQuery q = draw(vram, 0, 2, 0, 31, 0, 31);
    for (int semi_draw : {0, 1}) {
        const Parts m = match(p.get(), q, semi_draw);
        ASSERT_EQ(m.result, 1);
        // Of the six entries the wrong width goes, and so does one of the pair that differs only
        // in the semi mark.
        ASSERT_EQ(m.list.size(), 4u);
        EXPECT_EQ(m.list[0].key.kind, FOLDER_TEXTURE_KIND_PAGE); // a page first, then the larger area
        EXPECT_EQ(m.list[0].clip_width, 8);
        EXPECT_EQ(m.list[1].width, 32);
        EXPECT_EQ(m.list[2].width, 16);
        EXPECT_EQ(m.list[2].clip_v, 0);
        EXPECT_EQ(m.list[3].clip_v, 16);
        EXPECT_EQ(m.list[3].key.semi_transparent, semi_draw); // the mark that fits the draw
        EXPECT_EQ(m.list[3].origin_v, 16);
        EXPECT_EQ(m.list[3].clip_height, 16);
    }
    // Asked again: the remembered answer; an upload computes it afresh.
    ASSERT_EQ(p->match_cache.size(), 2u);
    EXPECT_EQ(match(p.get(), q).list.size(), 4u);
    EXPECT_EQ(p->match_cache.size(), 2u);
    // The single-image answer: the one part covering the whole draw, or 2 when several do.
    FolderTextureMatch whole{};
    EXPECT_EQ(folder_texture_pack_match(p.get(), &q, &whole), 1);
    EXPECT_EQ(whole.width, 32);
    EXPECT_EQ(whole.entry_id, m_entry(p.get(), upload_key(2, up, 0, 32, 32, 0, 0, 32, 32)));
    const HdTextureDrawQuery corner_draw = draw(vram, 0, 2, 0, 7, 0, 7);
    // Texels 0 to 7 lie inside the 8 x 8 page entry, the 32 x 32 image and the first 16 x 16 one,
    // so there is no single answer and entry_id is 0.
    EXPECT_EQ(folder_texture_pack_match_draw(p.get(), &corner_draw, 0, &whole), 2);
    EXPECT_EQ(whole.entry_id, 0u);
    // Word 5 lies in both the 32 x 32 upload and the 8 x 8 corner, so this one bit makes both
    // hashes miss.
    vram[5] ^= 1;
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 32, 32, vram.data(), vram.size()), 1);
    EXPECT_TRUE(p->match_cache.empty());
    EXPECT_EQ(match(p.get(), q).result, 0);

    // Refused draw rectangles: wrapping bounds, a page reaching out of VRAM, a short image.
    EXPECT_EQ(match(p.get(), draw(vram, 0, 2, 20, 10, 0, 31)).result, 0);
    // The whole page counts, not the texels drawn: 832 + 256 = 1088 passes column 1024, though the
    // draw needs just four columns.
    EXPECT_EQ(match(p.get(), draw(vram, 832, 2, 0, 3, 0, 3)).result, 0);
    HdTextureDrawQuery shorter = q;
    // One word less than 1024 * 512 = 524288.
    shorter.vram_words = 524287;
    EXPECT_EQ(match(p.get(), shorter).result, 0);
    size_t count = 5;
    EXPECT_EQ(folder_texture_pack_match_parts(p.get(), &q, 0, nullptr, 0, nullptr), -1);
    EXPECT_EQ(folder_texture_pack_match_parts(p.get(), &q, 0, nullptr, 3, &count), -1);
    // The refused call still sets count to 0, so a caller that ignores the result reads no parts.
    EXPECT_EQ(count, 0u);
}

TEST(FolderTextureMatch, PalettesNearTheEndOfTheirRow)
{
    const std::vector<u16> vram = patterned_vram(7);
    const u64 up = folder_texture_hash_rect(vram.data(), vram.size(), 640, 0, 64, 64);
    const u16* row = vram.data() + 500 * 1024;
    // From column 896 just 128 words are left in the row, so the range 0 to 255 is hashed over
    // those.
    const u64 full_896 = folder_texture_hash_words_le(row + 896, 128);
    // The range 4 to 130 is 130 - 4 + 1 = 127 words, hashed from the palette's first word.
    const u64 part_896 = folder_texture_hash_words_le(row + 896, 127);
    const u64 part_768 = folder_texture_hash_words_le(row + 768, 127);
    ScratchPack p("", {name_of(upload_key(1, up, full_896, 64, 64, 0, 0, 128, 64, 0, 255)) + ".png",
                       name_of(upload_key(1, up, part_896, 64, 64, 0, 0, 128, 32, 4, 130)) + ".png",
                       name_of(upload_key(1, up, part_768, 64, 64, 0, 32, 128, 32, 4, 130)) + ".png"});
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 640, 0, 64, 64, vram.data(), vram.size()), 1);
    const Parts at_896 = match(p.get(), draw(vram, 640, 1, 0, 127, 0, 63, 896, 500));
    ASSERT_EQ(at_896.result, 1);
    ASSERT_EQ(at_896.list.size(), 1u);
    EXPECT_EQ(at_896.list[0].key.palette_max, 255); // 4-130 reaches past column 1023
    // Here 768 + 130 = 898 stays within the row, so the range 4 to 130 may match.
    const Parts at_768 = match(p.get(), draw(vram, 640, 1, 0, 127, 0, 63, 768, 500));
    ASSERT_EQ(at_768.result, 1);
    ASSERT_EQ(at_768.list.size(), 1u);
    EXPECT_EQ(at_768.list[0].key.palette_min, 4);
    EXPECT_EQ(at_768.list[0].clip_v, 32);
    // A palette off the 16-word grid matches nothing.
    EXPECT_EQ(match(p.get(), draw(vram, 640, 1, 0, 127, 0, 63, 897, 500)).result, 0);
}

TEST(FolderTextureMatch, AWriteDropsTheRememberedDrawsOfItsPageOrPalette)
{
    const std::vector<u16> vram = patterned_vram();
    // A pack without entries will do: the answer that nothing matches is remembered as well.
    ScratchPack p;
    const HdTextureDrawQuery q = draw(vram, 640, 0, 0, 63, 0, 63, 32, 480);
    // The palette is words 32 to 47 of row 480, the page words 640 to 703 of rows 0 to 255. The
    // draw reads no further than word 655 and row 63, yet a write at (703, 255) drops it, because
    // the whole page counts.
    struct Case {
        u32 x, y;
        bool dropped;
    } cases[] = {{48, 480, false}, {31, 480, false}, {47, 480, true}, {32, 480, true},
                 {704, 0, false}, {640, 256, false}, {703, 255, true}, {32, 481, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        match(p.get(), q);
        ASSERT_EQ(p->match_cache.size(), 1u);
        folder_texture_pack_invalidate(p.get(), c.x, c.y, 1, 1);
        EXPECT_EQ(p->match_cache.empty(), c.dropped);
        // Empties the cache after the cases that keep the draw, so that the next one starts from
        // nothing.
        p->match_cache.clear();
    }
    // An 8-bit palette spans 256 words.
    const HdTextureDrawQuery q8 = draw(vram, 0, 1, 0, 7, 0, 7, 512, 400);
    // The palette starts at 512, so 767 is its last word and 768 the first outside it.
    for (u32 x : {767u, 768u}) {
        match(p.get(), q8);
        folder_texture_pack_invalidate(p.get(), x, 400, 1, 1);
        EXPECT_EQ(p->match_cache.empty(), x == 767) << x;
        p->match_cache.clear();
    }
}

TEST(FolderTextureMatch, PartLimitAndAmbiguousEntries)
{
    const std::vector<u16> vram = patterned_vram(3);
    const u64 up = folder_texture_hash_rect(vram.data(), vram.size(), 0, 0, 65, 1);
    std::vector<std::string> names;
    for (u16 i = 0; i < 65; i++)
        names.push_back(name_of(upload_key(2, up, 0, 65, 1, i, 0, 1, 1)) + ".png");
    ScratchPack p("", names);
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 65, 1, vram.data(), vram.size()), 1);
    // All 65 one-texel parts would match, one over the limit, and the draw is refused as a whole
    // rather than cut short.
    EXPECT_EQ(match(p.get(), draw(vram, 0, 2, 0, 64, 0, 0)).result, -1);
    const Parts first = match(p.get(), draw(vram, 0, 2, 0, 63, 0, 0));
    ASSERT_EQ(first.result, 1);
    ASSERT_EQ(first.list.size(), 64u);
    // Parts of the same kind and area come in the order of their entry ids.
    for (size_t i = 1; i < first.list.size(); i++)
        EXPECT_LT(first.list[i - 1].entry_id, first.list[i].entry_id);

    const std::string one = name_of(upload_key(2, up, 0, 65, 1, 0, 0, 65, 1));
    ScratchPack twice("", {one + ".png", one + ".webp"});
    ASSERT_EQ(folder_texture_pack_track_upload(twice.get(), 0, 0, 65, 1, vram.data(), vram.size()), 1);
    const Parts m = match(twice.get(), draw(vram, 0, 2, 0, 64, 0, 0));
    // Two files with one stem leave no way to choose, so the result is 2 with no parts, and
    // decoding by id is refused too.
    EXPECT_EQ(m.result, 2);
    EXPECT_TRUE(m.list.empty());
    EXPECT_EQ(folder_texture_pack_request_decode(twice.get(), 1), -1);
}

} // namespace
