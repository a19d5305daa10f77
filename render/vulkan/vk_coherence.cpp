// GPU pixels back to the CPU: the pack rectangle (what the GPU drew since the last pack), the
// pack dispatch that writes it into the raw mirror, the read-back that copies the raw mirror
// over the CPU copy when VRAM is read after GPU drawing (never during a netplay match), and
// the one synchronisation point that submits the work buffer, waits, releases the staging of
// recorded transfers and rewinds the vertex buffers. Also the re-upload after a loaded state.
#include <cstring>

#include "netplay/session/netplay.h"
#include "platform/plat_clock.h"
#include "render/vulkan/vk_internal.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_upload.h"

VkBox s_pack_rect;
int s_gpu_newer;
VkBuffer s_pending_buf[VK_PENDING_MAX];
VkDeviceMemory s_pending_mem[VK_PENDING_MAX];
int s_pending_n;

int vk_pack_overlaps(int x0, int y0, int x1, int y1)
{
    const VkBox& p = s_pack_rect;
    return p.valid && x0 <= p.x1 && x1 >= p.x0 && y0 <= p.y1 && y1 >= p.y0;
}

void vk_pack_flush(void)
{
    if (!s_ready || !s_pack_rect.valid)
        return;
    s_perf_cur.pack++;
    const VkBox r = s_pack_rect;
    s_pack_rect.valid = 0;
    VkCommandBuffer cb = begin_oneshot();
    if (!cb)
        return;
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_GENERAL);
    p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, s_pipe_pack);
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, s_pl_pack, 0, 1, &s_ds_pack, 0, nullptr);
    const VkPackBlock block = { s_scale, r.x0, r.y0 };
    p_vkCmdPushConstants(cb, s_pl_pack, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof block, &block);
    p_vkCmdDispatch(cb, u32(r.x1 - r.x0 + 8) / 8, u32(r.y1 - r.y0 + 8) / 8, 1);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
}

void vk_ensure_cpu(void)
{
    if (!s_ready || !s_gpu_newer || !s_vk_vram)
        return;
    if (psx_netplay_active()) {
        // A match keeps the CPU copy as the software rasteriser left it: both sides must see
        // the same VRAM, which GPU pixels would not give.
        s_gpu_newer = 0;
        return;
    }
    vk_flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    if (s_up_n)
        return; // CPU writes still wait for the GPU: reading back now would overwrite them
    gpu_box_add(s_pack_rect, 0, 0, 1023, 511);
    vk_pack_flush();
    VkBuffer buffer;
    VkDeviceMemory memory;
    void* mapped;
    if (!make_staging(1024 * 512 * 2, &buffer, &memory, &mapped))
        return;
    VkCommandBuffer cb = begin_oneshot();
    if (!cb) {
        staging_release(buffer, memory);
        return;
    }
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy region = {};
    region.imageSubresource = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1 };
    region.imageExtent = { 1024, 512, 1 };
    p_vkCmdCopyImageToBuffer(cb, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    s_work_pending = 1;
    vk_gpu_sync_internal();
    std::memcpy(s_vk_vram, mapped, 1024 * 512 * 2);
    staging_release(buffer, memory);
    s_gpu_newer = 0;
}

void vk_gpu_sync_internal(void)
{
    s_perf_cur.sync++;
    if (s_work_cb) {
        p_vkEndCommandBuffer(s_work_cb);
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &s_work_cb;
        p_vkQueueSubmit(s_queue, 1, &submit, VK_NULL_HANDLE);
        s_perf_cur.submit++;
        s_work_cb = VK_NULL_HANDLE;
        // The submitted buffer is used again after the pool reset below, which must wait for
        // it: an open buffer always holds recorded work.
        s_work_pending = 1;
    }
    if (s_work_pending) {
        const u64 t0 = plat_mono_ns();
        p_vkQueueWaitIdle(s_queue);
        s_perf_cur.wait_us += u32((plat_mono_ns() - t0) / 1000);
        p_vkResetCommandPool(s_dev, s_work_pool, VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
        s_work_cb_used = 0;
        s_work_pending = 0;
    }
    for (int i = 0; i < s_pending_n; i++)
        staging_release(s_pending_buf[i], s_pending_mem[i]);
    s_pending_n = 0;
    s_ds_blit_idx = 0;
    if (s_vmap && s_vbase) {
        std::memmove(s_vmap, static_cast<VkGeoVertex*>(s_vmap) + s_vbase, sizeof(VkGeoVertex) * s_vcount);
        s_vbase = 0;
    }
    if (s_tmap && s_tbase) {
        std::memmove(s_tmap, static_cast<VkTexVertex*>(s_tmap) + s_tbase, sizeof(VkTexVertex) * s_tcount);
        s_tbase = 0;
    }
}

void vk_core_restage_vram(void)
{
    if (!s_ctx_ok || !s_vk_vram)
        return;
    s_up_n = 0;
    s_d24 = 0;
    vk_up_add(0, 0, 1023, 511);
    vk_flush_cpu_upload();
    if (gpu_display_is_depth24())
        s_d24 = 1;
}

void vk_core_sync_cpu(void)
{
    if (s_ctx_ok)
        vk_ensure_cpu();
}
