// CPU writes of VRAM on their way to the GPU: the slot bodies that write the CPU copy first
// (fills, pixel writes, transfers) and read it (after making it current), the upload queue of
// up to 64 merged rectangles, the 24-bit display rule that keeps movie pictures off the GPU,
// and the upload itself: raw words into the raw mirror, converted pixels into the upload
// image, then one blit pass that puts them and their mask bits into the scaled image and its
// stencil. The blit-set ring and the staging release list live here too.
#include <cstring>

#include "render/vulkan/vk_internal.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_upload.h"
#include "runtime/gpu/sw/sw_renderer.h"

VkUploadRect s_up_q[VK_UP_MAX];
int s_up_n;
int s_d24;
VkBox s_d24_skipped;

namespace {

void append(int x0, int y0, int x1, int y1) { s_up_q[s_up_n++] = { 1, x0, y0, x1, y1 }; }

u32 rect_pixels(const VkUploadRect& r) { return (u32(r.x1 - r.x0 + 1) * u32(r.y1 - r.y0 + 1) + 1) & ~1u; }

struct Staging {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
};

// Both staging buffers of an upload, or neither.
bool take_staging(u64 pixels, Staging* raw, Staging* colour)
{
    if (!make_staging(2 * pixels, &raw->buffer, &raw->memory, &raw->mapped))
        return false;
    if (make_staging(4 * pixels, &colour->buffer, &colour->memory, &colour->mapped))
        return true;
    staging_release(raw->buffer, raw->memory);
    return false;
}

void fill_staging(const VkUploadRect* rects, int n, const Staging& raw, const Staging& colour,
    VkBufferImageCopy* raw_regions, VkBufferImageCopy* colour_regions)
{
    u64 d = 0;
    for (int i = 0; i < n; i++) {
        const VkUploadRect& r = rects[i];
        const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
        const u16* src = s_vk_vram + size_t(r.y0) * 1024 + size_t(r.x0);
        u16* words = static_cast<u16*>(raw.mapped) + d;
        for (int y = 0; y < h; y++)
            std::memcpy(words + size_t(y) * size_t(w), src + size_t(y) * 1024, size_t(w) * 2);
        gpu_convert_rgba8(src, 1024, w, h, static_cast<u32*>(colour.mapped) + d);
        VkBufferImageCopy region = {};
        region.imageSubresource = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1 };
        region.imageOffset = { r.x0, r.y0, 0 };
        region.imageExtent = { u32(w), u32(h), 1 };
        region.bufferOffset = 2 * d;
        raw_regions[i] = region;
        region.bufferOffset = 4 * d;
        colour_regions[i] = region;
        d += rect_pixels(r);
    }
}

// Steps 6 to 8: the blit pass that carries the upload image into the scaled image, each
// rectangle twice so the stencil takes the mask bits.
void blit_uploads(const VkUploadRect* rects, int n)
{
    const VkDescriptorSet set = vk_next_blit_set(s_up_view);
    VkCommandBuffer cb = begin_oneshot();
    if (!cb)
        return;
    const int s = s_scale;
    img_to(cb, s_up_img, &s_up_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    vk_attachment_barriers(cb, s_vram_img, s_ds_img);
    vk_begin_pass(cb, s_fbo, 1024u * u32(s), 512u * u32(s));
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_blit, 0, 1, &set, 0, nullptr);
    if (const VkPipeline pipe = get_pipeline(VK_KIND_BLIT, VK_BLEND_OPAQUE, VK_STENCIL_REPLACE, 0)) {
        p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
        for (int i = 0; i < n; i++) {
            const VkUploadRect& r = rects[i];
            vk_set_scissor(cb, r.x0 * s, r.y0 * s, (r.x1 - r.x0 + 1) * s, (r.y1 - r.y0 + 1) * s);
            s_perf_cur.blit++;
            VkBlitBlock block = { vk_shift(), 1, 0, s, { 0, 0 }, { 0, 0 }, { r.x0, r.y0, r.x1 + 1, r.y1 + 1 } };
            for (int pass = 1; pass <= 2; pass++) {
                block.pass = pass;
                p_vkCmdPushConstants(
                    cb, s_pl_blit, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof block, &block);
                p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, u32(pass - 1));
                p_vkCmdDraw(cb, 6, 1, 0, 0);
            }
        }
    }
    p_vkCmdEndRenderPass(cb);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
    s_gpu_newer = 1;
}

// The 24-bit display rule's first step, on every pixel write and transfer: entering or
// leaving 24-bit mode uploads what is queued (nothing written before the switch is lost to
// the GPU images); leaving also uploads the band of the pictures kept off the GPU meanwhile,
// so the GPU images and a later read-back hold what the guest wrote there.
void depth24_follow(void)
{
    const int d24 = gpu_display_is_depth24();
    if (d24 && !s_d24) {
        vk_flush_cpu_upload();
        s_d24_skipped.valid = 0;
    } else if (!d24 && s_d24) {
        if (s_d24_skipped.valid)
            vk_up_add(s_d24_skipped.x0, s_d24_skipped.y0, s_d24_skipped.x1, s_d24_skipped.y1);
        s_d24_skipped.valid = 0;
        vk_flush_cpu_upload();
        gpu_depth24_upload_span_reset();
    }
    s_d24 = d24;
}

} // namespace

void vk_up_add(int x0, int y0, int x1, int y1)
{
    x1 = x1 > 1023 ? 1023 : x1;
    y1 = y1 > 511 ? 511 : y1;
    if (x1 < x0 || y1 < y0)
        return;
    for (int i = 0; i < s_up_n; i++)
        if (gpu_upload_absorb(s_up_q[i], x0, y0, x1, y1))
            return;
    if (s_up_n < VK_UP_MAX) {
        append(x0, y0, x1, y1);
        return;
    }
    if (s_ready)
        vk_flush_cpu_upload();
    if (s_up_n < VK_UP_MAX) {
        append(x0, y0, x1, y1);
    } else {
        // Before start-up, or when the flush had to keep the queue: one rectangle over all.
        const GpuBounds b = gpu_upload_cover(s_up_q, s_up_n, { x0, y0, x1, y1 });
        s_up_n = 0;
        append(b.x0, b.y0, b.x1, b.y1);
    }
}

void vk_up_add_transfer(int x, int y, int w, int h)
{
    GpuBounds pieces[4];
    const int n = gpu_transfer_pieces(x, y, w, h, pieces);
    for (int i = 0; i < n; i++)
        vk_up_add(pieces[i].x0, pieces[i].y0, pieces[i].x1, pieces[i].y1);
}

void vk_flush_cpu_upload(void)
{
    if (!s_up_n || !s_ready || !s_vk_vram)
        return;
    VkUploadRect rects[VK_UP_MAX];
    const int n = s_up_n;
    std::memcpy(rects, s_up_q, sizeof(VkUploadRect) * size_t(n));
    s_up_n = 0;
    flush_tex_batch();
    flush_geometry();
    s_perf_cur.upload++;
    u64 pixels = 0;
    for (int i = 0; i < n; i++)
        pixels += rect_pixels(rects[i]);
    Staging raw, colour;
    if (!take_staging(pixels, &raw, &colour)) {
        // Synchronising releases the staging of recorded work; without a second chance the
        // rectangles stay queued, so the GPU images never lose these CPU writes.
        vk_gpu_sync_internal();
        if (!take_staging(pixels, &raw, &colour)) {
            std::memcpy(s_up_q, rects, sizeof(VkUploadRect) * size_t(n));
            s_up_n = n;
            return;
        }
    }
    VkBufferImageCopy raw_regions[VK_UP_MAX], colour_regions[VK_UP_MAX];
    fill_staging(rects, n, raw, colour, raw_regions, colour_regions);
    VkCommandBuffer cb = begin_oneshot();
    if (!cb) {
        staging_release(raw.buffer, raw.memory);
        staging_release(colour.buffer, colour.memory);
        std::memcpy(s_up_q, rects, sizeof(VkUploadRect) * size_t(n));
        s_up_n = n;
        return;
    }
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    p_vkCmdCopyBufferToImage(cb, raw.buffer, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, u32(n), raw_regions);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_up_img, &s_up_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    p_vkCmdCopyBufferToImage(cb, colour.buffer, s_up_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, u32(n), colour_regions);
    s_work_pending = 1;
    vk_release_after_sync(raw.buffer, raw.memory);
    vk_release_after_sync(colour.buffer, colour.memory);
    blit_uploads(rects, n);
}

VkDescriptorSet vk_next_blit_set(VkImageView view)
{
    if (s_ds_blit_idx >= VK_BLIT_SETS)
        vk_gpu_sync_internal();
    const VkDescriptorSet set = s_ds_blit_ring[s_ds_blit_idx++];
    const VkDescriptorImageInfo image = { s_samp, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL };
    VkWriteDescriptorSet w = {};
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = set;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &image;
    p_vkUpdateDescriptorSets(s_dev, 1, &w, 0, nullptr);
    return set;
}

void vk_release_after_sync(VkBuffer buffer, VkDeviceMemory memory)
{
    if (s_pending_n >= VK_PENDING_MAX)
        vk_gpu_sync_internal();
    s_pending_buf[s_pending_n] = buffer;
    s_pending_mem[s_pending_n] = memory;
    s_pending_n++;
}

void vk_bind_cpu_vram(u16* vram)
{
    s_vk_vram = vram;
    sw_renderer_init(vram);
}

void vk_fill_rect(int x, int y, int w, int h, u16 colour)
{
    sw_fill_rect(x, y, w, h, colour);
    if (s_ctx_ok)
        vk_up_add_transfer(x, y, w, h);
}

void vk_vram_write(int x, int y, u16 pixel)
{
    sw_vram_write(x, y, pixel);
    if (!s_ctx_ok)
        return;
    depth24_follow();
    vk_up_add(x & 1023, y & 511, x & 1023, y & 511);
}

void vk_vram_transfer_in(int x, int y, int w, int h, const u16* pixels)
{
    sw_vram_transfer_in(x, y, w, h, pixels);
    if (!s_ctx_ok)
        return;
    depth24_follow();
    if (s_d24 && vk_depth24_skips(x, y, w, h)) {
        GpuBounds pieces[4];
        const int n = gpu_transfer_pieces(x, y, w, h, pieces);
        for (int i = 0; i < n; i++)
            gpu_box_add(s_d24_skipped, pieces[i].x0, pieces[i].y0, pieces[i].x1, pieces[i].y1);
        return;
    }
    vk_up_add_transfer(x, y, w, h);
}

int vk_depth24_skips(int x, int y, int w, int h)
{
    if (w >= 1024 && h >= 512)
        return 0;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    return gpu_depth24_frame_like(gpu_depth24_band(d), x & 1023, y & 511, w, h);
}

u16 vk_vram_read(int x, int y)
{
    vk_ensure_cpu();
    return s_vk_vram ? sw_vram_read(x, y) : 0;
}

void vk_vram_transfer_out(int x, int y, int w, int h, u16* out)
{
    vk_ensure_cpu();
    if (w < 1 || h < 1)
        return;
    if (s_vk_vram)
        sw_vram_transfer_out(x, y, w, h, out);
    else
        std::memset(out, 0, sizeof(u16) * size_t(w) * size_t(h));
}
