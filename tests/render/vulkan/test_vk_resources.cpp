// The staging cache (best fit, the lowest entry among equals, new buffers counted, a 17th
// buffer handed out uncached and destroyed on release), the work buffer (the uploads, packs,
// batches and clears of a frame in one submission at the synchronisation, which releases the
// staging and rewinds the vertex buffers; its command buffers used again, not allocated per
// frame) and the layout rule.
#include <string>
#include <vector>

#include "tests/render/vulkan/vk_fixture.h"

namespace {

using VkResources = VkTest;

struct Buf {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
};

Buf take(u64 size)
{
    Buf b;
    EXPECT_TRUE(make_staging(size, &b.buffer, &b.memory, &b.mapped)) << size;
    EXPECT_NE(b.mapped, nullptr);
    return b;
}

int cache_index(VkBuffer buffer)
{
    for (int i = 0; i < VK_STAGING_CACHE; i++)
        if (s_staging_cache[i].buffer == buffer)
            return i;
    return -1;
}

// An empty cache: what start-up's upload left is released and destroyed.
void empty_cache(void)
{
    vk_gpu_sync_internal();
    for (VkStagingEntry& e : s_staging_cache)
        if (e.buffer)
            staging_destroy(e.buffer, e.memory);
}

TEST_F(VkResources, StagingCacheGivesTheBestFitAndHandsTheSeventeenthOutUncached)
{
    ASSERT_EQ(start(1), 1);
    empty_cache();
    s_perf_cur = {};
    // The best fit first, a worse one after it, then one as good as the first.
    Buf mid = take(2048), big = take(4096), also_mid = take(2048);
    EXPECT_EQ(s_perf_cur.alloc, 3u);
    EXPECT_EQ(s_perf_cur.alloc_kb, 8u);
    EXPECT_EQ(cache_index(mid.buffer), 0);
    EXPECT_EQ(cache_index(big.buffer), 1);
    EXPECT_EQ(cache_index(also_mid.buffer), 2);
    staging_release(big.buffer, big.memory);
    staging_release(also_mid.buffer, also_mid.memory);
    staging_release(mid.buffer, mid.memory);
    // 1,000 bytes: the smallest free buffer that holds them, the lowest entry among equals.
    Buf got = take(1000);
    EXPECT_EQ(got.buffer, mid.buffer);
    EXPECT_EQ(s_staging_cache[0].in_use, 1);
    Buf next = take(1000);
    EXPECT_EQ(next.buffer, also_mid.buffer);
    Buf third = take(1000);
    EXPECT_EQ(third.buffer, big.buffer);
    EXPECT_EQ(s_perf_cur.alloc, 3u) << "all three from the cache";
    Buf fourth = take(1000); // none free: a new one
    EXPECT_EQ(s_perf_cur.alloc, 4u);
    EXPECT_EQ(cache_index(fourth.buffer), 3);
    EXPECT_EQ(s_staging_cache[3].size, 1000u);

    // Fill the cache, then one more: handed out uncached, destroyed on release.
    std::vector<Buf> held;
    for (int i = 4; i < VK_STAGING_CACHE; i++)
        held.push_back(take(u64(512 + i)));
    for (const VkStagingEntry& e : s_staging_cache)
        EXPECT_NE(e.buffer, VK_NULL_HANDLE);
    Buf seventeenth = take(300);
    EXPECT_EQ(cache_index(seventeenth.buffer), -1);
    staging_release(seventeenth.buffer, seventeenth.memory);
    EXPECT_EQ(cache_index(seventeenth.buffer), -1);
    const u32 allocs = s_perf_cur.alloc;
    staging_release(held[0].buffer, held[0].memory);
    Buf again = take(300);
    EXPECT_EQ(again.buffer, held[0].buffer);
    EXPECT_EQ(s_perf_cur.alloc, allocs);
    for (Buf* b : { &got, &next, &third, &fourth, &again })
        staging_release(b->buffer, b->memory);
    for (size_t i = 1; i < held.size(); i++)
        staging_release(held[i].buffer, held[i].memory);
    for (const VkStagingEntry& e : s_staging_cache)
        EXPECT_EQ(e.in_use, 0);
}

TEST_F(VkResources, StartUpClearsGoOutInOneSubmission)
{
    ASSERT_EQ(start(2), 1);
    // The images' clears were submitted by the start-up's one synchronisation; the upload of
    // all of VRAM after it waits in the work buffer for the next one.
    EXPECT_EQ(s_perf_cur.sync, 1u);
    EXPECT_EQ(s_perf_cur.submit, 1u);
    EXPECT_EQ(s_perf_cur.upload, 1u);
    EXPECT_NE(s_work_cb, VK_NULL_HANDLE);
    EXPECT_EQ(s_work_pending, 1);
}

TEST_F(VkResources, FrameWorkGoesOutInOneSubmissionThatReleasesAndRewinds)
{
    ASSERT_EQ(start(1), 1);
    vk_gpu_sync_internal();
    s_perf_cur = {};
    const std::vector<u16> words(32 * 32, 0x4210);
    vk_vram_transfer_in(0, 0, 32, 32, words.data());
    vk_fill_rect(100, 0, 16, 16, 0x0010);
    vk_flush_cpu_upload();
    geo_quad(200, 0, 210, 10, 1.0f, 0.0f, 0.0f);
    flush_geometry();
    force_pack();
    vk_vram_write(300, 0, 0x7FFF);
    vk_flush_cpu_upload();
    geo_quad(400, 0, 404, 4, 0.0f, 1.0f, 0.0f); // queued, not flushed
    EXPECT_EQ(s_perf_cur.submit, 0u);
    EXPECT_EQ(s_perf_cur.sync, 0u);
    EXPECT_NE(s_work_cb, VK_NULL_HANDLE);
    EXPECT_EQ(s_pending_n, 4) << "two uploads' staging";
    EXPECT_EQ(s_vbase, 6u);
    EXPECT_EQ(s_vcount, 6u);
    const u32 oneshots = s_perf_cur.oneshot;
    EXPECT_GE(oneshots, 4u);
    const VkGeoVertex queued = static_cast<VkGeoVertex*>(s_vmap)[6];

    vk_gpu_sync_internal();
    EXPECT_EQ(s_perf_cur.sync, 1u);
    EXPECT_EQ(s_perf_cur.submit, 1u);
    EXPECT_EQ(s_perf_cur.oneshot, oneshots) << "the synchronisation opens nothing";
    EXPECT_EQ(s_work_cb, VK_NULL_HANDLE);
    EXPECT_EQ(s_work_pending, 0);
    EXPECT_EQ(s_pending_n, 0);
    for (const VkStagingEntry& e : s_staging_cache)
        EXPECT_EQ(e.in_use, 0);
    EXPECT_EQ(s_ds_blit_idx, 0);
    EXPECT_EQ(s_vbase, 0u);
    EXPECT_EQ(s_vcount, 6u);
    const VkGeoVertex moved = static_cast<VkGeoVertex*>(s_vmap)[0];
    EXPECT_EQ(moved.x, queued.x);
    EXPECT_EQ(moved.g, queued.g);
    // A second synchronisation with nothing recorded submits nothing.
    vk_gpu_sync_internal();
    EXPECT_EQ(s_perf_cur.submit, 1u);
    // The moved vertices still draw where they were queued.
    EXPECT_EQ(vk_vram_read(401, 1), 0x03E0);
    EXPECT_EQ(vk_vram_read(205, 5), 0x001F);
    EXPECT_EQ(vk_vram_read(300, 0), 0x7FFF);
    EXPECT_EQ(vk_vram_read(31, 31), 0x4210);
}

TEST_F(VkResources, WorkCommandBuffersAreUsedAgainAfterEachSynchronisation)
{
    ASSERT_EQ(start(1), 1);
    for (int frame = 0; frame < 50; frame++) {
        vk_vram_write(frame, 0, u16(frame));
        vk_flush_cpu_upload();
        vk_gpu_sync_internal();
    }
    EXPECT_EQ(s_work_cb_count, 1);
    EXPECT_EQ(vk_vram_read(0, 1), 0);
    EXPECT_EQ(vk_vram_read(49, 0), 49);
}

TEST_F(VkResources, LayoutRuleRecordsOnlyChanges)
{
    ASSERT_EQ(start(1), 1);
    VkImageLayout layout = s_raw_layout;
    ASSERT_EQ(layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    VkCommandBuffer cb = begin_oneshot();
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    for (VkImageLayout to : { VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL }) {
        img_to(cb, s_raw_img, &s_raw_layout, to);
        EXPECT_EQ(s_raw_layout, to);
    }
    s_work_pending = 1;
    vk_gpu_sync_internal(); // the validation layer checks the recorded layouts at submission
}

// The empty log every test ends with means something only while the layer is in the chain:
// a barrier from a layout the image is not in is reported at submission.
TEST_F(VkResources, ValidationLayerReportsAWrongOldLayout)
{
    ASSERT_EQ(start(1), 1);
    vk_gpu_sync_internal();
    ASSERT_EQ(s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    s_raw_layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL; // the image is not in this layout
    img_to(begin_oneshot(), s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    s_work_pending = 1;
    vk_gpu_sync_internal();
    const std::string log = validation_log_since(log_offset_);
    EXPECT_NE(log.find("TRANSFER_DST_OPTIMAL"), std::string::npos) << log;
    log_offset_ = validation_log_size(); // the planted error is not this test's failure
}

} // namespace
