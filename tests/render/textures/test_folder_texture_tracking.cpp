// Upload tracking of folder-layout packs: uploads at VRAM's edges, invalidation in wrapped
// pieces, splits, coalescing, the snapshot budget and record limit, copies followed with and
// without ConvertCopiesToWrites, and tracking carried into a reloaded pack.
#include <gtest/gtest.h>

#include "render/textures/folder_texture_pack_internal.h"
#include "tests/render/textures/folder_pack_fixture.h"

namespace {

using folder_pack::Rect;

// Looks for a record with exactly this rectangle; one that merely covers the area does not count.
// That lets the tests tell a cut piece from the upload it came from.
bool tracked(const FolderTexturePack* p, u32 x, u32 y, u32 w, u32 h)
{
    for (const folder_pack::Upload& u : p->uploads)
        if (u.rect.x == x && u.rect.y == y && u.rect.width == w && u.rect.height == h)
            return true;
    return false;
}

TEST(FolderTextureTracking, EdgesAndWrappedInvalidation)
{
    ScratchPack p;
    const std::vector<u16> vram = patterned_vram();
    // 1010 + 14 is exactly 1024, so this upload touches the right edge without crossing it.
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 1010, 0, 14, 16, vram.data(), vram.size()), 1);
    // Crossing column 1024: not tracked, and what it covers is invalidated.
    EXPECT_EQ(folder_texture_pack_track_upload(p.get(), 1020, 0, 16, 16, vram.data(), vram.size()), 0);
    EXPECT_TRUE(p->uploads.empty());
    EXPECT_TRUE(p->sources.empty());
    // VRAM is 1024 x 512 = 524288 words. A buffer one word short is refused, even though the 4 x 4
    // rectangle itself would fit in it.
    EXPECT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 4, 4, vram.data(), 524287), 0);

    // The area cut below covers columns 1020 to 1023 and 0 to 11, and rows 510, 511 and 0 to 13.
    // The first four cells lie one in each of its wrapped pieces; the last four lie just outside,
    // to its left, right, top and bottom.
    const u32 cells[][2] = {{1020, 510}, {0, 510}, {1020, 0}, {11, 13}, {1019, 510}, {12, 0}, {1020, 509}, {0, 14}};
    for (const auto& c : cells)
        ASSERT_EQ(folder_texture_pack_track_upload(p.get(), c[0], c[1], 1, 1, vram.data(), vram.size()), 1);
    const u64 before = folder_texture_pack_revision(p.get());
    folder_texture_pack_invalidate(p.get(), 1020, 510, 16, 0); // empty: nothing, not even a revision
    EXPECT_EQ(folder_texture_pack_revision(p.get()), before);
    folder_texture_pack_invalidate(p.get(), 1020, 510, 16, 16);
    EXPECT_GT(folder_texture_pack_revision(p.get()), before);
    ASSERT_EQ(p->uploads.size(), 4u);
    for (int i = 4; i < 8; i++)
        EXPECT_TRUE(tracked(p.get(), cells[i][0], cells[i][1], 1, 1)) << i;
    EXPECT_EQ(p->sources.size(), 4u); // the dropped uploads' sources were retired
    // Four sources of one 16-bit word each are left, two bytes apiece.
    EXPECT_EQ(p->snapshot_bytes, 8u);

    // The area is one row high, yet the uploads left on rows 14, 509 and 510 must go as well.
    folder_texture_pack_invalidate(p.get(), 0, 0, 1025, 1); // wider than VRAM: a reset
    EXPECT_TRUE(p->uploads.empty());
    EXPECT_EQ(p->snapshot_bytes, 0u);
}

TEST(FolderTextureTracking, SplitsAndCoalescing)
{
    const std::vector<u16> vram = patterned_vram();
    // With no splits allowed, a single hit drops the whole record. With one, the record may be cut
    // once into the pieces around the hole.
    for (u16 splits : {0, 1}) {
        ScratchPack p("MaxVRAMWriteSplits: " + std::to_string(splits) + "\n");
        ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 64, 64, 64, 64, vram.data(), vram.size()), 1);
        folder_texture_pack_invalidate(p.get(), 80, 90, 1, 1);
        if (splits == 0) {
            EXPECT_TRUE(p->uploads.empty());
            continue;
        }
        // The hole at (80, 90) in columns and rows 64 to 127 leaves 26 full rows above, 37 full
        // rows below, and on row 90 itself 16 words to the left and 47 to the right.
        ASSERT_EQ(p->uploads.size(), 4u);
        EXPECT_TRUE(tracked(p.get(), 64, 64, 64, 26));
        EXPECT_TRUE(tracked(p.get(), 64, 91, 64, 37));
        EXPECT_TRUE(tracked(p.get(), 64, 90, 16, 1));
        EXPECT_TRUE(tracked(p.get(), 81, 90, 47, 1));
        folder_texture_pack_invalidate(p.get(), 70, 100, 1, 1); // a second cut drops that record
        EXPECT_EQ(p->uploads.size(), 3u);
        EXPECT_FALSE(tracked(p.get(), 64, 91, 64, 37));
        // The three remaining pieces still share the one source, so it stays.
        EXPECT_EQ(p->sources.size(), 1u);
    }

    ScratchPack c("MaxVRAMWriteCoalesceWidth: 16\n");
    ASSERT_EQ(folder_texture_pack_track_upload(c.get(), 0, 0, 16, 64, vram.data(), vram.size()), 1);
    ASSERT_EQ(folder_texture_pack_track_upload(c.get(), 16, 0, 16, 64, vram.data(), vram.size()), 1);
    ASSERT_EQ(c->uploads.size(), 1u);
    EXPECT_TRUE(tracked(c.get(), 0, 0, 32, 64));
    // The merged source must hash like a single upload of 32 x 64, not like either strip.
    EXPECT_EQ(c->uploads[0].source->hash, folder_texture_hash_rect(vram.data(), vram.size(), 0, 0, 32, 64));
    EXPECT_EQ(c->sources.size(), 1u);
    ASSERT_EQ(folder_texture_pack_track_upload(c.get(), 48, 0, 16, 64, vram.data(), vram.size()), 1);
    EXPECT_EQ(c->uploads.size(), 2u); // not adjacent: a source of its own
    // Once a draw has observed the last source, an adjacent upload stays apart.
    HdTextureDrawQuery q{};
    // Columns 48 to 50 and rows 0 to 3 fall within the upload made last, at column 48.
    q.page_x = 0;
    q.depth = 2;
    q.u_min = 48;
    q.u_max = 50;
    q.v_max = 3;
    q.vram = vram.data();
    q.vram_words = vram.size();
    size_t count = 0;
    // Called only for its effect on the source; there is no output array to fill. The next upload
    // starts at 48 + 16 = 64 and would otherwise be adjacent and join it.
    folder_texture_pack_match_parts(c.get(), &q, 0, nullptr, 0, &count);
    ASSERT_EQ(folder_texture_pack_track_upload(c.get(), 64, 0, 16, 64, vram.data(), vram.size()), 1);
    EXPECT_EQ(c->uploads.size(), 3u);
}

TEST(FolderTextureTracking, SnapshotBudgetAndRecordLimit)
{
    const std::vector<u16> vram = patterned_vram();
    ScratchPack none("MaxHashCacheVRAMUsageMB: 0\n");
    // With a budget of zero even the two bytes of a single word are too many.
    EXPECT_EQ(folder_texture_pack_track_upload(none.get(), 0, 0, 1, 1, vram.data(), vram.size()), 0);
    EXPECT_EQ(none->authoring_error, "upload snapshot exceeds bounded authoring budget");

    // A budget of 1 MiB holds the whole of VRAM, and nothing beside it.
    ScratchPack one("MaxHashCacheVRAMUsageMB: 1\n");
    // 1024 x 512 words of two bytes are 1048576 bytes, exactly the budget, so the bound is
    // inclusive.
    ASSERT_EQ(folder_texture_pack_track_upload(one.get(), 0, 0, 1024, 512, vram.data(), vram.size()), 1);
    EXPECT_EQ(one->snapshot_bytes, 1048576u);
    ASSERT_EQ(folder_texture_pack_track_upload(one.get(), 0, 0, 1, 1, vram.data(), vram.size()), 1);
    EXPECT_EQ(one->sources.size(), 1u);
    // The small upload overlaps the large one, whose record and source go, leaving two bytes.
    EXPECT_EQ(one->snapshot_bytes, 2u);

    ScratchPack p;
    // Single words fill rows 0 to 7 without overlapping, so nothing is dropped on the way to 8192.
    for (u32 i = 0; i < 8192; i++)
        ASSERT_EQ(folder_texture_pack_track_upload(p.get(), i % 1024, i / 1024, 1, 1, vram.data(), vram.size()), 1);
    EXPECT_EQ(p->sources.size(), 8192u);
    // Row 100 touches no earlier upload, so whatever disappears now does so because of the limit
    // and not through overlap.
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 100, 1, 1, vram.data(), vram.size()), 1);
    EXPECT_EQ(p->sources.size(), 8192u);
    EXPECT_EQ(p->uploads.size(), 8192u);
    EXPECT_FALSE(tracked(p.get(), 0, 0, 1, 1)); // the oldest went with its source
    EXPECT_TRUE(tracked(p.get(), 1, 0, 1, 1));
    EXPECT_EQ(p->snapshot_bytes, 8192u * 2);

    // Uploads cut into four records each reach the 8,192-record bound with 2,048 sources:
    // one more upload first evicts the oldest source with its four records.
    ScratchPack cut("MaxVRAMWriteSplits: 1\n");
    // The 3 x 3 uploads stand 4 apart, so none overlaps another. Removing the middle word leaves a
    // top and a bottom strip of 3 x 1 and one word on each side: 2048 x 4 = 8192 records.
    for (u32 i = 0; i < 2048; i++) {
        const u32 x = i % 256 * 4, y = i / 256 * 4;
        ASSERT_EQ(folder_texture_pack_track_upload(cut.get(), x, y, 3, 3, vram.data(), vram.size()), 1);
        folder_texture_pack_invalidate(cut.get(), x + 1, y + 1, 1, 1);
    }
    ASSERT_EQ(cut->uploads.size(), 8192u);
    ASSERT_EQ(folder_texture_pack_track_upload(cut.get(), 0, 100, 1, 1, vram.data(), vram.size()), 1);
    // 8192 - 4 + 1 = 8189 records, while the sources lose one and gain one.
    EXPECT_EQ(cut->uploads.size(), 8189u);
    EXPECT_EQ(cut->sources.size(), 2048u);
    EXPECT_FALSE(tracked(cut.get(), 0, 0, 3, 1));
}

TEST(FolderTextureTracking, CopiesWithAndWithoutConversion)
{
    for (bool convert : {false, true}) {
        SCOPED_TRACE(convert);
        ScratchPack p(convert ? "ConvertCopiesToWrites: true\n" : "");
        // A copy of its own for each pass, because the test changes it below.
        std::vector<u16> vram = patterned_vram();
        ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 64, 64, vram.data(), vram.size()), 1);
        const u64 old_hash = p->uploads[0].source->hash;
        // The begin and end calls must enclose the change to VRAM: the first is given the words
        // before the copy, the second the words after it. The test moves the words itself in
        // between.
        ASSERT_EQ(folder_texture_pack_begin_copy(p.get(), 512, 0, 8, 8, 4, 4, vram.data(), vram.size()), 1);
        for (u32 y = 0; y < 4; y++)
            for (u32 x = 0; x < 4; x++)
                vram[(8 + y) * 1024 + 8 + x] = vram[y * 1024 + 512 + x];
        folder_texture_pack_end_copy(p.get(), vram.data(), vram.size());
        if (!convert) {
            // The destination lies inside the tracked upload, so without conversion the record is
            // lost.
            EXPECT_TRUE(p->uploads.empty());
            continue;
        }
        ASSERT_EQ(p->uploads.size(), 1u);
        EXPECT_TRUE(tracked(p.get(), 0, 0, 64, 64));
        // The upload keeps its rectangle but gets a new hash, which must equal that of the whole
        // area as it stands after the copy.
        EXPECT_NE(p->uploads[0].source->hash, old_hash);
        EXPECT_EQ(p->uploads[0].source->hash, folder_texture_hash_rect(vram.data(), vram.size(), 0, 0, 64, 64));
    }
    // A copy leaving VRAM is not followed and invalidates its destination.
    ScratchPack p;
    const std::vector<u16> vram = patterned_vram();
    ASSERT_EQ(folder_texture_pack_track_upload(p.get(), 0, 0, 64, 64, vram.data(), vram.size()), 1);
    // The source columns would run from 1000 to 1029, past 1023. No end call follows a refused
    // copy, so the destination must already be invalidated here.
    EXPECT_EQ(folder_texture_pack_begin_copy(p.get(), 1000, 0, 0, 0, 30, 4, vram.data(), vram.size()), 0);
    EXPECT_TRUE(p->uploads.empty());
}

TEST(FolderTextureTracking, CarriedIntoAReloadedPackWithinItsBudget)
{
    const std::vector<u16> vram = patterned_vram();
    ScratchPack old;
    ASSERT_EQ(folder_texture_pack_track_upload(old.get(), 0, 0, 512, 512, vram.data(), vram.size()), 1);
    ASSERT_EQ(folder_texture_pack_track_upload(old.get(), 512, 0, 16, 16, vram.data(), vram.size()), 1);
    ScratchPack small("MaxHashCacheVRAMUsageMB: 0\n");
    // The two snapshots need 524288 + 512 bytes. The refusal is complete: no part of the tracking
    // is carried over.
    EXPECT_EQ(folder_texture_pack_copy_tracking(small.get(), old.get()), 0);
    EXPECT_TRUE(small->uploads.empty());
    ScratchPack fresh;
    ASSERT_EQ(folder_texture_pack_copy_tracking(fresh.get(), old.get()), 1);
    ASSERT_EQ(fresh->uploads.size(), 2u);
    // The new pack gets sources of its own that point back to it, so it does not depend on the old
    // pack's objects.
    EXPECT_NE(fresh->uploads[0].source, old->uploads[0].source);
    EXPECT_EQ(fresh->uploads[0].source->pack, fresh.get());
    EXPECT_EQ(fresh->uploads[1].source->hash, old->uploads[1].source->hash);
    EXPECT_EQ(fresh->snapshot_bytes, old->snapshot_bytes);
    // Copying a pack's tracking onto itself counts as success.
    EXPECT_EQ(folder_texture_pack_copy_tracking(fresh.get(), fresh.get()), 1);
}

} // namespace
