// Presentation: one guest frame per call on one of two frame slots. The source (the displayed
// VRAM rectangle, a widescreen surface, a picture the host made, or nothing) is letterboxed
// into the acquired swapchain image by a small present pass, or by an image blit when that
// pass cannot be built; the host's overlay pictures are copied on top; the frame is
// submitted, presented and its performance record closed. An out-of-date swapchain is built
// again and that frame skipped.
#include <cstring>

#include <initializer_list>

#include "host/host_osd.h"
#include "platform/plat_clock.h"
#include "render/vulkan/vk_internal.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/snapshot/savestate.h"

// Each present entry point first flushes pending GPU work, then acquire_present waits for the
// slot's fence, takes a swapchain image and starts a command buffer. The picture is recorded next,
// by pp_draw or blit_to_swapchain, and both leave the image in TRANSFER_DST layout. That shared
// layout lets finish_present copy the overlays, move the image to its present layout, submit and
// advance s_frame_idx, whose low bit picks the slot. A failed acquisition leaves s_frame_idx
// alone, so the next call uses the same slot. Objects tied to the swapchain are dropped by
// pp_release_swapchain and built again on demand.
int s_vk_aspect_num = 4, s_vk_aspect_den = 3;
// Set by build_pass when the pass cannot be made, so later frames go straight to the blit instead
// of trying again; vk_present_destroy clears it.
int s_pp_failed;
// Asked whenever build_pass has to build something; a non-zero answer takes the same path as a
// real build failure.
int (*g_vk_test_fail_present_pass)(void);
// When set, it replaces k_host_overlays as a whole, so a null entry here means that overlay is
// absent, not that the host's is used.
const VkOverlaySources* g_vk_test_overlays;

namespace {

// The present pass: built on first use, kept until shutdown; its render pass, pipeline and
// per-image views and framebuffers follow the swapchain.
VkShaderModule s_pp_vs, s_pp_fs;
VkSampler s_pp_near, s_pp_lin;
VkDescriptorSetLayout s_pp_dsl;
VkDescriptorPool s_pp_pool;
// One set per frame slot, so rewriting the set of the current slot does not touch the one the
// other slot's frame may still be reading.
VkDescriptorSet s_pp_ds[2];
VkPipelineLayout s_pp_pl;
VkRenderPass s_pp_rp;
VkPipeline s_pp_pipe;
// Indexed by swapchain image, not by frame slot, and filled the first time pp_draw meets each
// image.
VkImageView s_pp_views[VK_MAX_SC_IMAGES];
VkFramebuffer s_pp_fbs[VK_MAX_SC_IMAGES];

// The host's picture on its way to the swapchain, made again only when its size changes.
VkImage s_cpres_img;
VkDeviceMemory s_cpres_mem;
VkImageLayout s_cpres_layout;
VkBuffer s_cpres_buf;
VkDeviceMemory s_cpres_buf_mem;
void* s_cpres_map;
int s_cpres_w, s_cpres_h;

// Carries a suboptimal result from one acquisition to the next call of acquire_present, which
// rebuilds before acquiring anything.
int s_sc_suboptimal;

// Staging buffer shared by the overlay pictures and kept mapped; it grows to the largest total
// needed and does not shrink until vk_present_destroy.
VkBuffer s_ov_buf;
VkDeviceMemory s_ov_mem;
void* s_ov_map;
u64 s_ov_cap;

// Filled by position, so the order here must follow the fields of VkOverlaySources.
const VkOverlaySources k_host_overlays = { host_osd_image, host_osd_volume_image, psx_rewind_overlay_image,
    psx_rewind_slide, psx_savestate_menu_overlay_image, host_osd_present_done };

const VkOverlaySources& overlays(void) { return g_vk_test_overlays ? *g_vk_test_overlays : k_host_overlays; }

// What one frame's recording needs, valid only after acquire_present returned 1. The index names
// the swapchain image, the slot names the fence, semaphores, command buffer and descriptor set;
// the two numbers are unrelated.
struct Frame {
    VkCommandBuffer cb;
    VkImage image;
    u32 index;
    int slot;
};

u32 micros_since(u64 t0) { return u32((plat_mono_ns() - t0) / 1000); }

// A swapchain that no longer matches its surface, built again; the frame is skipped.
void rebuild_swapchain(void)
{
    // Frames in flight may still use the old images, views and framebuffers, so the device must be
    // idle before they go.
    p_vkDeviceWaitIdle(s_dev);
    // The views and framebuffers refer to the swapchain's images, so they are destroyed before the
    // swapchain itself.
    pp_release_swapchain();
    vk_destroy_swapchain();
    create_swapchain();
    s_sc_suboptimal = 0;
}

// Returns 1 with the slot's command buffer open for recording, or 0 when this frame is to be
// skipped. After a 1 the caller must reach finish_present, because the fence has been reset and
// the image is held.
int acquire_present(Frame* f)
{
    if (!s_swapchain)
        return 0;
    if (s_sc_suboptimal) {
        rebuild_swapchain();
        return 0;
    }
    const int slot = int(s_frame_idx & 1);
    // Once this fence signals, the GPU has finished the slot's previous frame, and its command
    // buffer and descriptor set may be written again.
    p_vkWaitForFences(s_dev, 1, &s_fence[slot], VK_TRUE, UINT64_MAX);
    u32 index = 0;
    const u64 t0 = plat_mono_ns();
    const VkResult r = p_vkAcquireNextImageKHR(s_dev, s_swapchain, UINT64_MAX, s_sem_acquire[slot], VK_NULL_HANDLE,
        &index);
    s_perf_cur.acquire_us += micros_since(t0);
    if (r == VK_ERROR_OUT_OF_DATE_KHR) {
        rebuild_swapchain();
        return 0;
    }
    if ((r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) || index >= s_sc_count)
        return 0;
    // Some drivers (lavapipe on X11) only ever call a resized window's swapchain suboptimal:
    // this frame still goes out on it (its image is acquired), the next one rebuilds.
    s_sc_suboptimal = r == VK_SUBOPTIMAL_KHR;
    // Reset only now that a submission is certain to follow. Had it been reset before one of the
    // early returns, nothing would signal it and the next wait on this slot would never end.
    p_vkResetFences(s_dev, 1, &s_fence[slot]);
    VkCommandBuffer cb = s_frame_cb[slot];
    p_vkResetCommandBuffer(cb, 0);
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    p_vkBeginCommandBuffer(cb, &begin);
    *f = { cb, s_sc_images[index], index, slot };
    return 1;
}

// Clamping to the edge keeps linear filtering at the border of the source from mixing in texels of
// the opposite side.
VkSampler make_sampler(VkFilter filter)
{
    VkSamplerCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = info.minFilter = filter;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    VkSampler s = VK_NULL_HANDLE;
    return vk_made(p_vkCreateSampler(s_dev, &info, nullptr, &s), &s) ? s : VK_NULL_HANDLE;
}

// What does not depend on the swapchain: modules, samplers, set layout, pool, sets, layout.
int build_pass_base(void)
{
    // The pipeline layout is made last, so its presence proves that everything before it exists.
    // The other steps test their own handle and skip what is already there.
    if (s_pp_pl)
        return 1;
    if ((!s_pp_vs && !vk_shader_module(k_vk_spv_present_vert, &s_pp_vs))
        || (!s_pp_fs && !vk_shader_module(k_vk_spv_present_frag, &s_pp_fs)))
        return 0;
    if (!s_pp_near && !(s_pp_near = make_sampler(VK_FILTER_NEAREST)))
        return 0;
    if (!s_pp_lin && !(s_pp_lin = make_sampler(VK_FILTER_LINEAR)))
        return 0;
    if (!s_pp_dsl) {
        VkDescriptorSetLayoutBinding b = {};
        b.binding = 0;
        b.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        b.descriptorCount = 1;
        b.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        VkDescriptorSetLayoutCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        info.bindingCount = 1;
        info.pBindings = &b;
        if (!vk_made(p_vkCreateDescriptorSetLayout(s_dev, &info, nullptr, &s_pp_dsl), &s_pp_dsl))
            return 0;
    }
    if (!s_pp_pool) {
        const VkDescriptorPoolSize size = { VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 };
        VkDescriptorPoolCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        info.maxSets = 2;
        info.poolSizeCount = 1;
        info.pPoolSizes = &size;
        if (!vk_made(p_vkCreateDescriptorPool(s_dev, &info, nullptr, &s_pp_pool), &s_pp_pool))
            return 0;
        const VkDescriptorSetLayout layouts[2] = { s_pp_dsl, s_pp_dsl };
        VkDescriptorSetAllocateInfo alloc = {};
        alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        alloc.descriptorPool = s_pp_pool;
        alloc.descriptorSetCount = 2;
        alloc.pSetLayouts = layouts;
        if (p_vkAllocateDescriptorSets(s_dev, &alloc, s_pp_ds) != VK_SUCCESS) {
            s_pp_ds[0] = s_pp_ds[1] = VK_NULL_HANDLE;
            return 0;
        }
    }
    // 16 bytes are the four floats of the source rectangle that pp_draw pushes.
    const VkPushConstantRange push = { VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16 };
    VkPipelineLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = 1;
    info.pSetLayouts = &s_pp_dsl;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &push;
    return vk_made(p_vkCreatePipelineLayout(s_dev, &info, nullptr, &s_pp_pl), &s_pp_pl);
}

// Depends on the swapchain's format, which is why it is released and built again with the
// swapchain.
int build_render_pass(void)
{
    VkAttachmentDescription att = {};
    att.format = s_sc_format.format;
    att.samples = VK_SAMPLE_COUNT_1_BIT;
    att.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    att.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The clear replaces the old contents, so the image's previous layout does not matter and may
    // be discarded.
    att.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Ends in the layout that the blit path leaves too, so finish_present need not know which path
    // drew the frame.
    att.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    const VkAttachmentReference ref = { 0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL };
    VkSubpassDescription sub = {};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &ref;
    VkSubpassDependency deps[2] = {};
    // The colour output stage is also one of the stages finish_present makes the acquire semaphore
    // block, so the layout change waits until the image is really available.
    deps[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    deps[0].dstSubpass = 0;
    deps[0].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    deps[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    deps[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // Makes the drawn picture visible to the transfer stage, where the overlay copies write over
    // it.
    deps[1].srcSubpass = 0;
    deps[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    deps[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    deps[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    deps[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    deps[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &att;
    info.subpassCount = 1;
    info.pSubpasses = &sub;
    info.dependencyCount = 2;
    info.pDependencies = deps;
    return vk_made(p_vkCreateRenderPass(s_dev, &info, nullptr, &s_pp_rp), &s_pp_rp);
}

int build_pipeline(void)
{
    VkPipelineVertexInputStateCreateInfo input = {};
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    // Blending stays off in this zeroed state, so the source overwrites the cleared pixels, alpha
    // included.
    VkPipelineColorBlendAttachmentState blend = {};
    blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT
        | VK_COLOR_COMPONENT_A_BIT;
    s_pp_pipe = vk_graphics_pipeline(s_pp_vs, s_pp_fs, input, nullptr, blend, 0.0f, s_pp_pl, s_pp_rp);
    return s_pp_pipe != VK_NULL_HANDLE;
}

int build_pass(void)
{
    // The pipeline is the last object built, so having it means the whole pass is ready. After a
    // swapchain rebuild only the render pass and pipeline are missing and the base is reused.
    if (s_pp_pipe)
        return 1;
    const bool refused = g_vk_test_fail_present_pass && g_vk_test_fail_present_pass();
    if (refused || !build_pass_base() || (!s_pp_rp && !build_render_pass()) || !build_pipeline()) {
        s_pp_failed = 1;
        vk_die("present pass unavailable, using blit");
        return 0;
    }
    return 1;
}

// The letterboxed source drawn by the present pass; 0 when it cannot be (the caller blits).
int pp_draw(const Frame& f, VkImageView source, int linear, const int dst[4], const float rect[4])
{
    if (s_pp_failed || !build_pass())
        return 0;
    // The index addresses the fixed arrays below, so a swapchain with more images than they hold
    // falls back to the blit for the extra ones.
    if (f.index >= VK_MAX_SC_IMAGES || f.index >= s_sc_count)
        return 0;
    VkImageView& view = s_pp_views[f.index];
    VkFramebuffer& fb = s_pp_fbs[f.index];
    // A failure here or at the framebuffer returns before any command is recorded, so the caller
    // can still blit into the same command buffer. It does not set s_pp_failed, and a later frame
    // tries again.
    if (!view) {
        VkImageViewCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = f.image;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = s_sc_format.format;
        info.subresourceRange = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1 };
        if (!vk_made(p_vkCreateImageView(s_dev, &info, nullptr, &view), &view))
            return 0;
    }
    if (!fb) {
        VkFramebufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = s_pp_rp;
        info.attachmentCount = 1;
        info.pAttachments = &view;
        info.width = s_sc_extent.width;
        info.height = s_sc_extent.height;
        info.layers = 1;
        if (!vk_made(p_vkCreateFramebuffer(s_dev, &info, nullptr, &fb), &fb))
            return 0;
    }
    const VkDescriptorImageInfo image = { linear ? s_pp_lin : s_pp_near, source,
        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL };
    VkWriteDescriptorSet w = {};
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = s_pp_ds[f.slot];
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &image;
    // Allowed only because acquire_present waited for this slot's fence: a set must not be changed
    // while a submitted command buffer uses it.
    p_vkUpdateDescriptorSets(s_dev, 1, &w, 0, nullptr);
    VkClearValue black = {};
    black.color.float32[3] = 1.0f;
    VkRenderPassBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = s_pp_rp;
    begin.framebuffer = fb;
    // The render area is the whole image although the viewport is only dst, so the clear paints
    // the letterbox bars black.
    begin.renderArea = { { 0, 0 }, s_sc_extent };
    begin.clearValueCount = 1;
    begin.pClearValues = &black;
    p_vkCmdBeginRenderPass(f.cb, &begin, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport vp = { float(dst[0]), float(dst[1]), float(dst[2] - dst[0]), float(dst[3] - dst[1]), 0.0f, 1.0f };
    p_vkCmdSetViewport(f.cb, 0, 1, &vp);
    vk_set_scissor(f.cb, dst[0], dst[1], dst[2] - dst[0], dst[3] - dst[1]);
    p_vkCmdBindPipeline(f.cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pp_pipe);
    p_vkCmdBindDescriptorSets(f.cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pp_pl, 0, 1, &s_pp_ds[f.slot], 0, nullptr);
    // rect holds left, top, right and bottom of the source in normalised texture coordinates, not
    // texels.
    p_vkCmdPushConstants(f.cb, s_pp_pl, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16, rect);
    // Three vertices with no vertex buffer bound; the viewport and scissor confine the result to
    // dst.
    p_vkCmdDraw(f.cb, 3, 1, 0, 0);
    p_vkCmdEndRenderPass(f.cb);
    return 1;
}

// The swapchain image from UNDEFINED to TRANSFER_DST, cleared to opaque black.
void clear_swapchain_image(const Frame& f)
{
    vk_image_barrier(f.cb, f.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
        VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    VkClearColorValue black = {};
    black.float32[3] = 1.0f;
    const VkImageSubresourceRange range = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1 };
    p_vkCmdClearColorImage(f.cb, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
}

// Transfer writes into the swapchain image seen by the next transfer into it.
void after_transfer_write(const Frame& f)
{
    vk_image_barrier(f.cb, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
        VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
        VK_ACCESS_TRANSFER_WRITE_BIT);
}

// The cleared swapchain image with the source's corners (s0, s1) blitted onto the rectangle.
void blit_to_swapchain(const Frame& f, VkImage source, const int s0[2], const int s1[2], const int dst[4], int linear)
{
    clear_swapchain_image(f);
    // The clear and the blit both write the image; without this barrier their order would be
    // undefined and the clear could land on top of the picture.
    after_transfer_write(f);
    VkImageBlit region = {};
    region.srcSubresource = region.dstSubresource = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1 };
    region.srcOffsets[0] = { s0[0], s0[1], 0 };
    region.srcOffsets[1] = { s1[0], s1[1], 1 };
    region.dstOffsets[0] = { dst[0], dst[1], 0 };
    region.dstOffsets[1] = { dst[2], dst[3], 1 };
    // The source must already be in TRANSFER_SRC layout; the callers move it there before calling.
    p_vkCmdBlitImage(f.cb, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
        1, &region, linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
}

struct Picture {
    const u32* pixels;
    int w, h;
};

// The host's overlays copied into the swapchain image (B8G8R8A8 swapchains only).
void draw_overlays(const Frame& f)
{
    const VkOverlaySources& src = overlays();
    Picture pics[4] = {};
    // The position in this array is the overlay's kind: the same number indexes pics and selects
    // the case in vk_overlay_place.
    int (*const get[4])(const u32**, int*, int*) = { src.osd, src.volume, src.rewind, src.menu };
    u64 total = 0;
    for (int k = 0; k < 4; k++) {
        Picture& p = pics[k];
        // A missing getter, a zero result, a null pointer or an empty size all reset the entry,
        // which then adds no bytes and is passed over below.
        if (!get[k] || !get[k](&p.pixels, &p.w, &p.h) || !p.pixels || p.w < 1 || p.h < 1)
            p = {};
        total += u64(p.w) * u64(p.h) * 4;
    }
    // The pixels are copied raw, with no format conversion, so another channel order would show
    // wrong colours; on such swapchains the overlays are left out.
    const VkFormat fmt = s_sc_format.format;
    if (!total || (fmt != VK_FORMAT_B8G8R8A8_UNORM && fmt != VK_FORMAT_B8G8R8A8_SRGB))
        return;
    // An earlier frame may still be reading the old buffer, so the queue is drained before it is
    // freed. If the new one cannot be made the capacity stays 0, and the next frame with overlays
    // tries again.
    if (total > s_ov_cap) {
        p_vkQueueWaitIdle(s_queue);
        vk_free_buffer(&s_ov_buf, &s_ov_mem);
        s_ov_map = nullptr;
        s_ov_cap = 0;
        if (!vk_host_buffer(total, &s_ov_buf, &s_ov_mem, &s_ov_map))
            return;
        s_ov_cap = total;
    }
    const int W = int(s_sc_extent.width), H = int(s_sc_extent.height);
    const float slide = src.slide ? src.slide() : 0.0f;
    u64 offset = 0;
    // The menu first: it covers the picture, and the toasts it causes go over it.
    for (const int k : { 3, 0, 1, 2 }) {
        const Picture& p = pics[k];
        if (!p.pixels)
            continue;
        const u64 bytes = u64(p.w) * u64(p.h) * 4;
        // Pictures lie one behind the other in the buffer: a 256x32 one takes 32768 bytes, so the
        // next starts at offset 32768.
        std::memcpy(static_cast<u8*>(s_ov_map) + offset, p.pixels, bytes);
        const VkOverlayPlace at = vk_overlay_place(k, W, H, p.w, p.h, slide);
        // Vulkan does not allow a copy with an empty extent, and a strip that has not slid in yet
        // has height 0.
        if (at.w > 0 && at.h > 0) {
            VkBufferImageCopy region = {};
            region.bufferOffset = offset;
            // The row length is the full picture width while the extent may be smaller, so a
            // picture too large for the window loses its right and bottom parts instead of being
            // skewed.
            region.bufferRowLength = u32(p.w);
            region.imageSubresource = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1 };
            region.imageOffset = { at.x, at.y, 0 };
            region.imageExtent = { u32(at.w), u32(at.h), 1 };
            p_vkCmdCopyBufferToImage(f.cb, s_ov_buf, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        }
        offset += bytes;
    }
}

// Expects the image in TRANSFER_DST layout with the picture already recorded. It closes the
// command buffer, submits, presents and moves on to the other slot.
void finish_present(const Frame& f)
{
    after_transfer_write(f);
    draw_overlays(f);
    // Called once per presented frame, even when no overlay was drawn. The pixels have been copied
    // to the staging buffer by now.
    if (overlays().done)
        overlays().done();
    vk_image_barrier(f.cb, f.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
        VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
    p_vkEndCommandBuffer(f.cb);
    // The image is first touched by a transfer on the blit and blank paths and by colour output on
    // the pass path, so the semaphore has to hold back both stages.
    const VkPipelineStageFlags wait = VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &s_sem_acquire[f.slot];
    submit.pWaitDstStageMask = &wait;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &f.cb;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &s_sem_render[f.slot];
    // The fence signals when this frame is done, which is what acquire_present waits for when the
    // slot comes round again.
    p_vkQueueSubmit(s_queue, 1, &submit, s_fence[f.slot]);
    VkPresentInfoKHR present = {};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &s_sem_render[f.slot];
    present.swapchainCount = 1;
    present.pSwapchains = &s_swapchain;
    present.pImageIndices = &f.index;
    const u64 t0 = plat_mono_ns();
    p_vkQueuePresentKHR(s_queue, &present); // out of date is noticed at the next acquisition
    s_perf_cur.present_us += micros_since(t0);
    // Advanced only after a submission, so a skipped frame does not change the slot.
    s_frame_idx++;
}

// Uploads and both batches recorded and the work buffer waited for: the frame shows all of it.
void settle_work(void)
{
    vk_flush_cpu_upload();
    flush_tex_batch();
    flush_geometry();
    vk_gpu_sync_internal();
}

// Does not wait for the GPU; the caller makes sure it has finished with the image and buffer. The
// layout goes back to UNDEFINED because a newly made image starts there.
void release_cpu_image(void)
{
    vk_free_image(&s_cpres_img, &s_cpres_mem, nullptr);
    vk_free_buffer(&s_cpres_buf, &s_cpres_buf_mem);
    s_cpres_map = nullptr;
    s_cpres_w = s_cpres_h = 0;
    s_cpres_layout = VK_IMAGE_LAYOUT_UNDEFINED;
}

int ensure_cpu_image(int w, int h)
{
    if (s_cpres_img && w == s_cpres_w && h == s_cpres_h)
        return 1;
    // The size differs or nothing exists yet; the queue is drained because the old image and
    // buffer are about to be freed.
    p_vkQueueWaitIdle(s_queue);
    release_cpu_image();
    // If either allocation fails both are released, so image and buffer exist together or not at
    // all, and the next call starts afresh.
    if (!vk_host_buffer(VkDeviceSize(w) * VkDeviceSize(h) * 4, &s_cpres_buf, &s_cpres_buf_mem, &s_cpres_map)
        || !make_image(VK_FORMAT_B8G8R8A8_UNORM, u32(w), u32(h),
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_ASPECT_COLOR_BIT, &s_cpres_img,
            &s_cpres_mem, nullptr)) {
        release_cpu_image();
        return 0;
    }
    s_cpres_w = w;
    s_cpres_h = h;
    return 1;
}

} // namespace

// Fits the largest num:den rectangle into w x h, trying full width first and full height if that
// is too tall. For 1920x1080 at 4:3 the height would be 1440, so it becomes 1440x1080 and out is
// 240, 0, 1680, 1080 as left, top, right, bottom.
void vk_letterbox(int w, int h, int num, int den, int out[4])
{
    long long bw = w, bh = (long long)w * den / num;
    if (h < bh) {
        bh = h;
        bw = (long long)h * num / den;
    }
    out[0] = int((w - bw) / 2);
    out[1] = int((h - bh) / 2);
    out[2] = out[0] + int(bw);
    out[3] = out[1] + int(bh);
}

// Here ws is the surface width and m the extra columns on each side. The middle ws - 2m columns
// are given a 4:3 shape and the whole surface widens in proportion. With ws 400 and m 40 the
// middle is 320; in 1280x720 full width would need height 768, so the result is 1200x720 at 40, 0,
// 1240, 720.
void vk_letterbox_wide(int w, int h, int ws, int m, int out[4])
{
    long long e = ws - 2LL * m;
    // Margins that leave no middle are ignored, and the whole surface is then shown at 4:3.
    if (e < 1)
        e = ws;
    long long bw = w, bh = (long long)w * 3 * e / (4LL * ws);
    if (h < bh) {
        bh = h;
        bw = 4LL * ws * h / (3 * e);
    }
    out[0] = int((w - bw) / 2);
    out[1] = int((h - bh) / 2);
    out[2] = out[0] + int(bw);
    out[3] = out[1] + int(bh);
}

// Returns where a pw x ph picture goes in a w x h image and how much of it is shown. Sizes are cut
// to fit, never scaled, since the result feeds a plain buffer copy.
VkOverlayPlace vk_overlay_place(int kind, int w, int h, int pw, int ph, float slide)
{
    // A picture larger than the image starts at 0 and is cut to the image's size; a smaller one is
    // shown whole with equal space on both sides.
    auto centred = [](int size, int pic, int* at, int* shown) {
        *at = pic > size ? 0 : (size - pic) / 2;
        *shown = pic < size ? pic : size;
    };
    VkOverlayPlace p = {};
    switch (kind) {
    case 0:
        p = { 8, 8, pw < w - 8 ? pw : w - 8, ph < h - 8 ? ph : h - 8 };
        break;
    case 1:
        // Keeps 8 pixels from the right edge: in a 1280 wide image a 40 wide picture starts at
        // 1232. One too wide for that starts at 8 and is cut.
        p.x = pw + 8 < w ? w - pw - 8 : 8;
        p.w = pw < w - p.x ? pw : w - p.x;
        p.y = ph < h ? (h - ph) / 2 : 8;
        p.h = ph < h - p.y ? ph : h - p.y;
        break;
    case 2: {
        centred(w, pw, &p.x, &p.w);
        // Rows risen above the bottom edge. With slide 0.5, ph 100 and h 720, s is 50, so the
        // strip's upper 50 rows show from y 670.
        int s = int(slide * float(ph) + 0.5f);
        s = s < 0 ? 0 : s > h ? h : s; // a strip taller than the image slides in no further than its top
        p.y = h - s;
        p.h = s < ph ? s : ph;
        break;
    }
    default:
        centred(w, pw, &p.x, &p.w);
        centred(h, ph, &p.y, &p.h);
        break;
    }
    // In an image smaller than the 8 pixel margin the sizes go negative; zeroing both makes
    // draw_overlays skip the copy.
    if (p.w < 0 || p.h < 0)
        p.w = p.h = 0;
    return p;
}

// Also called on each swapchain rebuild, so it keeps the shaders, samplers, sets and layout.
// Handles are nulled so that pp_draw and build_pass make them again; the GPU must be done with
// them first.
void pp_release_swapchain(void)
{
    for (int i = 0; i < VK_MAX_SC_IMAGES; i++) {
        if (s_pp_fbs[i])
            p_vkDestroyFramebuffer(s_dev, s_pp_fbs[i], nullptr);
        if (s_pp_views[i])
            p_vkDestroyImageView(s_dev, s_pp_views[i], nullptr);
        s_pp_fbs[i] = VK_NULL_HANDLE;
        s_pp_views[i] = VK_NULL_HANDLE;
    }
    if (s_pp_pipe)
        p_vkDestroyPipeline(s_dev, s_pp_pipe, nullptr);
    if (s_pp_rp)
        p_vkDestroyRenderPass(s_dev, s_pp_rp, nullptr);
    s_pp_pipe = VK_NULL_HANDLE;
    s_pp_rp = VK_NULL_HANDLE;
}

// Waits for nothing itself, so the GPU must have finished with all these objects before the call.
// Every handle is reset, which lets a later first use build the pass from scratch.
void vk_present_destroy(void)
{
    pp_release_swapchain();
    if (s_pp_pool)
        p_vkDestroyDescriptorPool(s_dev, s_pp_pool, nullptr);
    if (s_pp_pl)
        p_vkDestroyPipelineLayout(s_dev, s_pp_pl, nullptr);
    if (s_pp_dsl)
        p_vkDestroyDescriptorSetLayout(s_dev, s_pp_dsl, nullptr);
    for (VkShaderModule m : { s_pp_vs, s_pp_fs })
        if (m)
            p_vkDestroyShaderModule(s_dev, m, nullptr);
    for (VkSampler s : { s_pp_near, s_pp_lin })
        if (s)
            p_vkDestroySampler(s_dev, s, nullptr);
    s_pp_pool = VK_NULL_HANDLE;
    // The sets were freed along with their pool, so only the handles need clearing.
    s_pp_ds[0] = s_pp_ds[1] = VK_NULL_HANDLE;
    s_pp_pl = VK_NULL_HANDLE;
    s_pp_dsl = VK_NULL_HANDLE;
    s_pp_vs = s_pp_fs = VK_NULL_HANDLE;
    s_pp_near = s_pp_lin = VK_NULL_HANDLE;
    s_pp_failed = 0;
    release_cpu_image();
    vk_free_buffer(&s_ov_buf, &s_ov_mem);
    s_ov_map = nullptr;
    s_ov_cap = 0;
}

void vk_renderer_set_display_aspect(int num, int den)
{
    // Both values must be positive; if either is not, the pair falls back to 4:3, which also keeps
    // vk_letterbox from dividing by zero.
    if (num > 0 && den > 0) {
        s_vk_aspect_num = num;
        s_vk_aspect_den = den;
    } else {
        s_vk_aspect_num = 4;
        s_vk_aspect_den = 3;
    }
}

// Returns 0 only when there is no context. A frame skipped for a swapchain rebuild still returns
// 1, and its performance record is not closed here.
int vk_renderer_present_vram(int x, int y, int w, int h, int linear, int force_4_3)
{
    if (!s_ctx_ok)
        return 0;
    settle_work();
    Frame f;
    if (!acquire_present(&f))
        return 1;
    int dst[4];
    vk_letterbox(int(s_sc_extent.width), int(s_sc_extent.height), force_4_3 ? 4 : s_vk_aspect_num,
        force_4_3 ? 3 : s_vk_aspect_den, dst);
    img_to(f.cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // VRAM is addressed as 1024x512 whatever the scale, so x 320 and w 320 give 0.3125 to 0.625.
    const float rect[4] = { float(x) / 1024.0f, float(y) / 512.0f, float(x + w) / 1024.0f, float(y + h) / 512.0f };
    const int drawn = pp_draw(f, s_vram_view, linear, dst, rect);
    // Done whether or not the pass drew, so VRAM ends in TRANSFER_SRC layout on both paths and is
    // ready for the blit if needed.
    img_to(f.cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    if (!drawn) {
        // A blit takes texels, so guest coordinates are multiplied by the scale: at scale 2, x 320
        // with w 320 becomes 640 to 1280.
        const int s = s_scale, s0[2] = { x * s, y * s }, s1[2] = { (x + w) * s, (y + h) * s };
        blit_to_swapchain(f, s_vram_img, s0, s1, dst, linear);
    }
    finish_present(f);
    vk_perf_close();
    return 1;
}

// Shows the widescreen surface whose base matches. Returns 0 when there is none, before any work
// is flushed or an image acquired, so the caller can still present another way.
int vk_renderer_present_wide(int base, int y, int h, int linear)
{
    if (!s_ctx_ok || !s_ready || s_wide_w <= 0)
        return 0;
    int slot = -1;
    for (int i = 0; i < VK_WIDE_SLOTS && slot < 0; i++)
        if (s_wide_img[i] && s_vk_wide_base[i] == base)
            slot = i;
    if (slot < 0)
        return 0;
    settle_work();
    Frame f;
    if (!acquire_present(&f))
        return 1;
    int dst[4];
    vk_letterbox_wide(int(s_sc_extent.width), int(s_sc_extent.height), s_wide_w, s_wide_offset, dst);
    img_to(f.cb, s_wide_img[slot], &s_wide_layout[slot], VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The full width of the surface is shown, margins included; only the rows are selected.
    const float rect[4] = { 0.0f, float(y) / 512.0f, 1.0f, float(y + h) / 512.0f };
    if (!pp_draw(f, s_wide_view[slot], linear, dst, rect)) {
        img_to(f.cb, s_wide_img[slot], &s_wide_layout[slot], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        // Blit offsets must lie inside the source image, so the rows are limited to 0 to 512 times
        // the scale; the pass instead relies on its clamping sampler.
        const int s = s_scale, y0 = y * s > 0 ? y * s : 0, y1 = (y + h) * s < 512 * s ? (y + h) * s : 512 * s;
        const int s0[2] = { 0, y0 }, s1[2] = { s_wide_w * s, y1 };
        blit_to_swapchain(f, s_wide_img[slot], s0, s1, dst, linear);
    }
    // Returned to the colour attachment layout after either path.
    img_to(f.cb, s_wide_img[slot], &s_wide_layout[slot], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    finish_present(f);
    vk_perf_close();
    return 1;
}

// Goes through the blit without trying the present pass: the image is made with transfer usage
// only and has no view to sample. Unusable input or a failed allocation gives a blank frame
// instead.
void vk_renderer_present_cpu(const u32* pixels, int w, int h, int linear, int force_4_3)
{
    if (!pixels || w < 1 || h < 1 || !s_ctx_ok) {
        vk_renderer_present_blank();
        return;
    }
    flush_tex_batch();
    flush_geometry();
    vk_gpu_sync_internal();
    if (!ensure_cpu_image(w, h)) {
        vk_renderer_present_blank();
        return;
    }
    // Written before the acquisition, so if the frame is then skipped the copied pixels are simply
    // overwritten by the next call.
    std::memcpy(s_cpres_map, pixels, size_t(w) * size_t(h) * 4);
    Frame f;
    if (!acquire_present(&f))
        return;
    img_to(f.cb, s_cpres_img, &s_cpres_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy region = {};
    region.imageSubresource = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1 };
    region.imageExtent = { u32(w), u32(h), 1 };
    p_vkCmdCopyBufferToImage(f.cb, s_cpres_buf, s_cpres_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    img_to(f.cb, s_cpres_img, &s_cpres_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    int dst[4];
    vk_letterbox(int(s_sc_extent.width), int(s_sc_extent.height), force_4_3 ? 4 : s_vk_aspect_num,
        force_4_3 ? 3 : s_vk_aspect_den, dst);
    if (h < 240) {
        // A short picture keeps its rows' height: centred in the letterbox, not stretched.
        const int full = dst[3] - dst[1];
        // 240 rows fill the letterbox. With a box 1080 high and h 224, dh is 1008, and the picture
        // moves down by 36 to leave equal bars above and below.
        int dh = int((long long)h * full / 240);
        dh = dh > 1 ? dh : 1;
        dst[1] += (full - dh) / 2;
        dst[3] = dst[1] + dh;
    }
    const int s0[2] = { 0, 0 }, s1[2] = { w, h };
    blit_to_swapchain(f, s_cpres_img, s0, s1, dst, linear);
    finish_present(f);
    p_vkQueueWaitIdle(s_queue); // the staging buffer is written again next frame
    vk_perf_close();
}

// Closes the performance record without touching the swapchain; the present functions close it
// themselves once they have submitted a frame.
void vk_renderer_frame_end(void)
{
    if (s_ctx_ok)
        vk_perf_close();
}

// Clears to black but still passes through finish_present, so the overlays remain visible with no
// picture behind them.
void vk_renderer_present_blank(void)
{
    if (!s_ctx_ok)
        return;
    flush_tex_batch();
    flush_geometry();
    vk_gpu_sync_internal();
    Frame f;
    if (!acquire_present(&f))
        return;
    clear_swapchain_image(f);
    finish_present(f);
    vk_perf_close();
}
