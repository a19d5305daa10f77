// What the renderer draws with: the GPU images that mirror VRAM (scaled colour, raw 16-bit
// mirror, depth-stencil, copy scratch, upload landing image), the render pass and
// framebuffer, the sampler and descriptor sets, the mapped vertex buffers, the staging cache,
// the work command buffer and the one layout-transition rule every recording follows.
// Start-up creates them (create_vram_image, create_render_targets); shutdown destroys them.
#include <cstring>

#include <initializer_list>

#include "render/vulkan/vk_internal.h"

// The scaled images (s_vram_img, s_ds_img, s_scratch_img) are 1024 by 512 times s_scale; s_raw_img
// and s_up_img stay at 1024 by 512. A null handle means not made, which is what the destroy
// functions test.
VkImage s_vram_img, s_raw_img, s_ds_img, s_scratch_img, s_up_img;
// One allocation per image, bound at offset 0, so an image and its memory are always freed
// together.
VkDeviceMemory s_vram_mem, s_raw_mem, s_ds_mem, s_scratch_mem, s_up_mem;
VkImageView s_vram_view, s_raw_view, s_ds_view, s_scratch_view, s_up_view;
// The layout each image will have once the commands recorded so far have run, not what the GPU
// holds at this moment. img_to reads and updates it, so a transition recorded by other means must
// update it too. The depth-stencil image has no entry because vk_clear_depth_stencil leaves it in
// its attachment layout.
VkImageLayout s_vram_layout, s_raw_layout, s_scratch_layout, s_up_layout;
// Set in create_render_targets before the image, its view and the render pass are made, since all
// three must agree on it.
VkFormat s_ds_format;
u16* s_vk_vram;

// vk_begin_pass uses this pass for whatever framebuffer it is given, so other framebuffers must be
// compatible with its two attachments.
VkRenderPass s_rpass;
VkFramebuffer s_fbo;
VkSampler s_samp;
VkDescriptorSetLayout s_dsl_tex, s_dsl_blit, s_dsl_pack;
VkDescriptorPool s_dpool;
// s_ds_tex and s_ds_pack are written once at start-up. The ring's sets are allocated there but not
// written, so each needs an image written to it before it is bound.
VkDescriptorSet s_ds_tex, s_ds_pack, s_ds_blit_ring[VK_BLIT_SETS];
int s_ds_blit_idx;

VkBuffer s_vbuf, s_tbuf;
VkDeviceMemory s_vmem, s_tmem;
// Null exactly when the buffer is not mapped; vk_destroy_render_targets uses that to decide
// whether to unmap.
void *s_vmap, *s_tmap;

// A slot with a null buffer is empty. A filled slot keeps its buffer mapped between uses until
// staging_destroy clears it.
VkStagingEntry s_staging_cache[VK_STAGING_CACHE];
// Test hook for make_staging: a positive value fails that many calls and counts down, a negative
// one fails each call, 0 is off. With 2, two calls fail and the third goes through.
int g_vk_test_fail_staging;

// The work command buffer now being recorded, or null when none is open.
VkCommandBuffer s_work_cb;
// Set to 1 by code that has recorded something into the work buffer; begin_oneshot does not set
// it.
int s_work_pending;
VkCommandBuffer s_work_cbs[VK_WORK_CBS];
// Entries below s_work_cb_used have been handed out; those from there up to s_work_cb_count are
// allocated and waiting for reuse.
int s_work_cb_count, s_work_cb_used;

namespace {

// The scaled colour image is cleared and copied both ways, sampled by the pack step's compute
// shader and drawn into by the render pass. Each use needs its own bit at creation.
const VkImageUsageFlags k_scaled_usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT
    | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;

// What a barrier must wait for, or hold back, for an image in a given layout.
struct LayoutRow {
    VkAccessFlags access;
    VkPipelineStageFlags stage;
};

// One row serves both sides of a transition: for the old layout it names the work to finish, for
// the new layout the work that has to wait.
LayoutRow layout_row(VkImageLayout layout)
{
    switch (layout) {
    case VK_IMAGE_LAYOUT_GENERAL:
        // The general layout is the one in which the compute shader writes the raw mirror as a
        // storage image, so both reads and writes are covered.
        return { VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT };
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
        return { VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT };
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
        // Fragment shaders sample the raw mirror and a compute shader samples the colour image, so
        // the stage is not narrowed to one of them.
        return { VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT };
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
        return { VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT };
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
        return { VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT };
    default: // undefined, the depth-stencil layouts and anything else
        // As a source this waits for nothing, which fits an image whose old contents don't matter.
        // As a destination it would hold nothing back, so the depth-stencil transitions spell out
        // their own stages and accesses.
        return { 0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT };
    }
}

// Equal from and to layouts are allowed and give a pure memory dependency, as
// vk_attachment_barriers uses.
VkImageMemoryBarrier image_barrier(VkImage image, VkImageAspectFlags aspect, VkImageLayout from, VkImageLayout to,
    VkAccessFlags src, VkAccessFlags dst)
{
    VkImageMemoryBarrier b = {};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = src;
    b.dstAccessMask = dst;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    // One mip level and one array layer, matching what create_image makes.
    b.subresourceRange = { aspect, 0, 1, 0, 1 };
    return b;
}

// Record it outside a render pass: s_rpass declares no subpass self-dependency, which Vulkan
// requires for a barrier inside one.
void barrier(VkCommandBuffer cb, VkPipelineStageFlags src, VkPipelineStageFlags dst, const VkImageMemoryBarrier& b)
{
    p_vkCmdPipelineBarrier(cb, src, dst, 0, 0, nullptr, 0, nullptr, 1, &b);
}

int create_image(VkFormat format, u32 width, u32 height, VkImageUsageFlags usage, VkImage* image)
{
    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = { width, height, 1 };
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The reason the tracked layouts are set to undefined whenever images are made.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return vk_made(p_vkCreateImage(s_dev, &info, nullptr, image), image);
}

// Device-local memory for the image, bound: 1; 0 with no type (*memory stays null) or a
// failed allocation (the caller tells the two apart by *no_type).
int bind_device_local(VkImage image, VkDeviceMemory* memory, int* no_type)
{
    VkMemoryRequirements req;
    p_vkGetImageMemoryRequirements(s_dev, image, &req);
    // An index into the device's memory types, or -1 when no type the image accepts is
    // device-local.
    const int type = vk_memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    *no_type = type < 0;
    if (type < 0)
        return 0;
    VkMemoryAllocateInfo alloc = {};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = u32(type);
    if (p_vkAllocateMemory(s_dev, &alloc, nullptr, memory) != VK_SUCCESS) {
        *memory = VK_NULL_HANDLE;
        return 0;
    }
    p_vkBindImageMemory(s_dev, image, *memory, 0);
    return 1;
}

// The aspect must suit the format: colour for the colour images, depth and stencil together for
// the attachment view.
int create_view(VkImage image, VkFormat format, VkImageAspectFlags aspect, VkImageView* view)
{
    VkImageViewCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.subresourceRange = { aspect, 0, 1, 0, 1 };
    return vk_made(p_vkCreateImageView(s_dev, &info, nullptr, view), view);
}

// A buffer in the first host-visible, host-coherent memory type, mapped whole: 1, or 0 with
// what was made destroyed again (*failed_memory tells a memory failure from a buffer one).
int create_host_buffer(VkDeviceSize size, VkBufferUsageFlags usage, VkBuffer* buffer, VkDeviceMemory* memory,
    void** mapped, int* failed_memory)
{
    *buffer = VK_NULL_HANDLE;
    *memory = VK_NULL_HANDLE;
    *mapped = nullptr;
    *failed_memory = 0;
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (p_vkCreateBuffer(s_dev, &info, nullptr, buffer) != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return 0;
    }
    *failed_memory = 1;
    // The flag has just been set, so any failure from here on, binding and mapping included, is
    // reported as a memory failure.
    VkMemoryRequirements req;
    p_vkGetBufferMemoryRequirements(s_dev, *buffer, &req);
    // Coherent memory lets the CPU write through the mapping without flushing ranges before the
    // GPU reads them.
    const int type = vk_memory_type(
        req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkMemoryAllocateInfo alloc = {};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = u32(type);
    // The type is tested first, so the index cast from -1 never reaches the allocation.
    if (type < 0 || p_vkAllocateMemory(s_dev, &alloc, nullptr, memory) != VK_SUCCESS) {
        *memory = VK_NULL_HANDLE;
        p_vkDestroyBuffer(s_dev, *buffer, nullptr);
        *buffer = VK_NULL_HANDLE;
        return 0;
    }
    // If binding fails the mapping is not tried. Either way nothing is mapped here, so the memory
    // is freed without an unmap.
    if (p_vkBindBufferMemory(s_dev, *buffer, *memory, 0) != VK_SUCCESS
        || p_vkMapMemory(s_dev, *memory, 0, VK_WHOLE_SIZE, 0, mapped) != VK_SUCCESS) {
        *mapped = nullptr;
        p_vkDestroyBuffer(s_dev, *buffer, nullptr);
        p_vkFreeMemory(s_dev, *memory, nullptr);
        *buffer = VK_NULL_HANDLE;
        *memory = VK_NULL_HANDLE;
        return 0;
    }
    return 1;
}

// Null handles are skipped and view may itself be null, so this also cleans up a half-made image.
// The view goes before its image and the image before its memory. The GPU must be done with all of
// them.
void destroy_image(VkImage* image, VkDeviceMemory* memory, VkImageView* view)
{
    if (view && *view)
        p_vkDestroyImageView(s_dev, *view, nullptr);
    if (*image)
        p_vkDestroyImage(s_dev, *image, nullptr);
    if (*memory)
        p_vkFreeMemory(s_dev, *memory, nullptr);
    if (view)
        *view = VK_NULL_HANDLE;
    *image = VK_NULL_HANDLE;
    *memory = VK_NULL_HANDLE;
}

// Mapped says whether the memory is currently mapped, as unmapping memory that isn't is an error
// in Vulkan. The handles end up null, so a second call does nothing.
void destroy_buffer(VkBuffer* buffer, VkDeviceMemory* memory, bool mapped)
{
    if (mapped && *memory)
        p_vkUnmapMemory(s_dev, *memory);
    if (*buffer)
        p_vkDestroyBuffer(s_dev, *buffer, nullptr);
    if (*memory)
        p_vkFreeMemory(s_dev, *memory, nullptr);
    *buffer = VK_NULL_HANDLE;
    *memory = VK_NULL_HANDLE;
}

// Both attachments load earlier contents and name the attachment layout as their initial one, so
// the images must already be in those layouts when a pass begins. The pass itself makes no
// transition for them.
int create_render_pass(void)
{
    // The colour carries between passes; of the depth-stencil image only the stencil does.
    const VkAttachmentDescription att[2] = {
        { 0, VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
            VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL },
        { 0, s_ds_format, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
            VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
            VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL },
    };
    // The leading number is the attachment's index in att, and so also its position in the
    // framebuffer's view list.
    const VkAttachmentReference colour = { 0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL };
    const VkAttachmentReference depth = { 1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL };
    VkSubpassDescription sub = {};
    sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &colour;
    sub.pDepthStencilAttachment = &depth;
    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 2;
    info.pAttachments = att;
    info.subpassCount = 1;
    info.pSubpasses = &sub;
    return vk_made(p_vkCreateRenderPass(s_dev, &info, nullptr, &s_rpass), &s_rpass);
}

// Needs s_rpass and both views. The views stand in the order of the pass's attachments: colour,
// then depth-stencil.
int create_framebuffer(void)
{
    const VkImageView views[2] = { s_vram_view, s_ds_view };
    VkFramebufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = s_rpass;
    info.attachmentCount = 2;
    info.pAttachments = views;
    // With s_scale 2 this gives 2048 by 1024, the same size as the colour and depth-stencil
    // images.
    info.width = 1024u * u32(s_scale);
    info.height = 512u * u32(s_scale);
    info.layers = 1;
    return vk_made(p_vkCreateFramebuffer(s_dev, &info, nullptr, &s_fbo), &s_fbo);
}

int create_sampler(void)
{
    VkSamplerCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // The raw mirror has an integer format, which Vulkan can't filter linearly, and this sampler
    // is used for it as well as for the colour image.
    info.magFilter = info.minFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    return vk_made(p_vkCreateSampler(s_dev, &info, nullptr, &s_samp), &s_samp);
}

// Binding 0 is a sampled image and binding 1 a storage image. Both are filled in, but binding 1
// counts only when with_storage raises bindingCount to 2.
int create_set_layout(VkShaderStageFlags stage, int with_storage, VkDescriptorSetLayout* out)
{
    VkDescriptorSetLayoutBinding b[2] = {};
    b[0].binding = 0;
    b[0].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    b[0].descriptorCount = 1;
    b[0].stageFlags = stage;
    b[1].binding = 1;
    b[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    b[1].descriptorCount = 1;
    b[1].stageFlags = stage;
    VkDescriptorSetLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = with_storage ? 2 : 1;
    info.pBindings = b;
    return vk_made(p_vkCreateDescriptorSetLayout(s_dev, &info, nullptr, out), out);
}

// Runs after the sampler and the image views exist, since the sets written at the end refer to
// them. On failure it leaves what it made to vk_destroy_render_targets.
int create_descriptors(void)
{
    const struct {
        VkShaderStageFlags stage;
        int with_storage;
        VkDescriptorSetLayout* out;
        const char* failure;
    } layouts[] = {
        { VK_SHADER_STAGE_FRAGMENT_BIT, 0, &s_dsl_tex, "dsl tex" },
        { VK_SHADER_STAGE_FRAGMENT_BIT, 0, &s_dsl_blit, "dsl blit" },
        { VK_SHADER_STAGE_COMPUTE_BIT, 1, &s_dsl_pack, "dsl pack" },
    };
    for (const auto& l : layouts)
        if (!create_set_layout(l.stage, l.with_storage, l.out)) {
            vk_die(l.failure);
            return 0;
        }
    // One sampled image for s_ds_tex, one for s_ds_pack and one per ring set, plus the single
    // storage image of s_ds_pack. The pool's set count follows the same sum, so an added set must
    // raise both.
    const VkDescriptorPoolSize sizes[2]
        = { { VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 + VK_BLIT_SETS }, { VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1 } };
    VkDescriptorPoolCreateInfo pool = {};
    pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool.maxSets = 2 + VK_BLIT_SETS;
    pool.poolSizeCount = 2;
    pool.pPoolSizes = sizes;
    if (p_vkCreateDescriptorPool(s_dev, &pool, nullptr, &s_dpool) != VK_SUCCESS) {
        s_dpool = VK_NULL_HANDLE;
        vk_die("desc pool");
        return 0;
    }
    VkDescriptorSetAllocateInfo alloc = {};
    alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    alloc.descriptorPool = s_dpool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &s_dsl_tex;
    int ok = p_vkAllocateDescriptorSets(s_dev, &alloc, &s_ds_tex) == VK_SUCCESS;
    alloc.pSetLayouts = &s_dsl_pack;
    ok = ok && p_vkAllocateDescriptorSets(s_dev, &alloc, &s_ds_pack) == VK_SUCCESS;
    if (!ok) {
        vk_die("desc set alloc");
        return 0;
    }
    // Vulkan wants one layout per set allocated, so the same layout is repeated for the whole
    // ring.
    VkDescriptorSetLayout blit_layouts[VK_BLIT_SETS];
    for (VkDescriptorSetLayout& l : blit_layouts)
        l = s_dsl_blit;
    alloc.descriptorSetCount = VK_BLIT_SETS;
    alloc.pSetLayouts = blit_layouts;
    if (p_vkAllocateDescriptorSets(s_dev, &alloc, s_ds_blit_ring) != VK_SUCCESS) {
        vk_die("blit set alloc");
        return 0;
    }
    s_ds_blit_idx = 0;
    // The layouts named here are promises: when a set is used, each image must be in the layout
    // its descriptor states. Before the pack step that means the colour image is shader-read-only
    // and the raw mirror general.
    const VkDescriptorImageInfo raw_sampled = { s_samp, s_raw_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL };
    const VkDescriptorImageInfo vram_sampled = { s_samp, s_vram_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL };
    const VkDescriptorImageInfo raw_storage = { VK_NULL_HANDLE, s_raw_view, VK_IMAGE_LAYOUT_GENERAL };
    VkWriteDescriptorSet w[3] = {};
    for (VkWriteDescriptorSet& x : w) {
        x.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        x.descriptorCount = 1;
        x.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    }
    // Binding 0 comes from the zero initialisation; only the third write, the storage image, sets
    // its binding.
    w[0].dstSet = s_ds_tex;
    w[0].pImageInfo = &raw_sampled;
    w[1].dstSet = s_ds_pack;
    w[1].pImageInfo = &vram_sampled;
    w[2].dstSet = s_ds_pack;
    w[2].dstBinding = 1;
    w[2].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    w[2].pImageInfo = &raw_storage;
    p_vkUpdateDescriptorSets(s_dev, 3, w, 0, nullptr);
    return 1;
}

// Step 5 of the render targets: the raw mirror cleared to 0, the depth-stencil image to
// depth 0 and stencil 0, left where drawing expects them.
void clear_render_targets(VkCommandBuffer cb)
{
    // Clearing needs the transfer-destination layout, and drawing then samples the mirror, hence a
    // transition on each side of the clear.
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearColorValue zero = {};
    const VkImageSubresourceRange colour = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1 };
    p_vkCmdClearColorImage(cb, s_raw_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &colour);
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    vk_clear_depth_stencil(cb, s_ds_img);
    // Marks the work buffer as holding commands that still have to be submitted.
    s_work_pending = 1;
}

} // namespace

// Starts from the undefined layout, so the old contents are dropped and the image may be in any
// layout before. The first barrier waits for no earlier work, so the caller must make sure none is
// still using the image.
void vk_clear_depth_stencil(VkCommandBuffer cb, VkImage image)
{
    const VkImageAspectFlags ds = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    barrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
        image_barrier(image, ds, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
            VK_ACCESS_TRANSFER_WRITE_BIT));
    const VkClearDepthStencilValue ds_zero = { 0.0f, 0 };
    const VkImageSubresourceRange ds_range = { ds, 0, 1, 0, 1 };
    p_vkCmdClearDepthStencilImage(cb, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &ds_zero, 1, &ds_range);
    // Depth and stencil are first touched in the early fragment tests, so that is where later
    // passes wait for the clear.
    barrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT,
        image_barrier(image, ds, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
            VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT));
}

// For colour images whose stages the caller knows. It does not touch a tracked layout, so a caller
// using it on an image img_to also handles must update that variable itself.
void vk_image_barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to,
    VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage, VkAccessFlags dst_access)
{
    barrier(cb, src_stage, dst_stage, image_barrier(image, VK_IMAGE_ASPECT_COLOR_BIT, from, to, src_access, dst_access));
}

// Makes a buffer outside the staging cache, usable as copy source and destination. It prints
// nothing on failure, and the caller frees it with vk_free_buffer.
int vk_host_buffer(VkDeviceSize size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped)
{
    int failed_memory = 0;
    return create_host_buffer(
        size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, buffer, memory, mapped, &failed_memory);
}

void vk_free_buffer(VkBuffer* buffer, VkDeviceMemory* memory) { destroy_buffer(buffer, memory, true); }

void vk_free_image(VkImage* image, VkDeviceMemory* memory, VkImageView* view) { destroy_image(image, memory, view); }

// Bit i of allowed_bits admits type i, and the first type with all wanted flags wins. For
// allowed_bits 10 (binary 1010) types 1 and 3 are looked at; if type 1 lacks a flag the answer is
// 3. With no match it is -1, which callers must test before using it as an index.
int vk_memory_type(u32 allowed_bits, VkMemoryPropertyFlags flags)
{
    for (u32 i = 0; i < s_memprops.memoryTypeCount; i++)
        if ((allowed_bits & (1u << i)) && (s_memprops.memoryTypes[i].propertyFlags & flags) == flags)
            return int(i);
    return -1;
}

// The 24-bit format wins when both can be attachments. When only the second argument has the
// attachment bit the answer is the 32-bit float format, and with neither it is the 24-bit one
// again.
VkFormat vk_choose_ds_format(VkFormatFeatureFlags d24_optimal, VkFormatFeatureFlags d32s8_optimal)
{
    if (d24_optimal & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
        return VK_FORMAT_D24_UNORM_S8_UINT;
    if (d32s8_optimal & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
        return VK_FORMAT_D32_SFLOAT_S8_UINT;
    return VK_FORMAT_D24_UNORM_S8_UINT;
}

// Makes image, memory and, if view is not null, a view. A failure in memory or view destroys what
// came before, so the caller has nothing to clean up. The image starts in the undefined layout
// with undefined contents.
int make_image(VkFormat format, u32 width, u32 height, VkImageUsageFlags usage, VkImageAspectFlags aspect,
    VkImage* image, VkDeviceMemory* memory, VkImageView* view)
{
    *memory = VK_NULL_HANDLE;
    // Nulled before anything can fail, so destroy_image never sees a stale handle.
    if (view)
        *view = VK_NULL_HANDLE;
    if (!create_image(format, width, height, usage, image)) {
        vk_die("image create failed");
        return 0;
    }
    int no_type = 0;
    if (!bind_device_local(*image, memory, &no_type)) {
        vk_die("image memory alloc failed");
        destroy_image(image, memory, view);
        return 0;
    }
    if (view && !create_view(*image, format, aspect, view)) {
        vk_die("image view failed");
        destroy_image(image, memory, view);
        return 0;
    }
    return 1;
}

// Vertex buffers come straight from create_host_buffer, bypass the staging cache and stay mapped
// until destroyed.
int create_buffer_mapped(VkDeviceSize size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped)
{
    int failed_memory = 0;
    if (create_host_buffer(size, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, buffer, memory, mapped, &failed_memory))
        return 1;
    vk_die(failed_memory ? "vertex buffer memory failed" : "vertex buffer failed");
    return 0;
}

// Hands out a mapped buffer of at least size bytes, from the cache if one fits, else newly made. A
// reused buffer may be larger and still holds old data. Give it back with staging_release, or
// remove it with staging_destroy.
int make_staging(VkDeviceSize size, VkBuffer* buffer, VkDeviceMemory* memory, void** mapped)
{
    // Returns before the outputs are written, so a caller must not read them after a 0.
    if (g_vk_test_fail_staging) {
        if (g_vk_test_fail_staging > 0)
            g_vk_test_fail_staging--;
        return 0;
    }
    int best = -1;
    for (int i = 0; i < VK_STAGING_CACHE; i++) {
        const VkStagingEntry& e = s_staging_cache[i];
        // Best fit: the smallest idle buffer that is large enough. With idle buffers of 64, 256
        // and 128 KB, a request for 100 KB takes the 128 KB one. Of equal sizes the first is kept.
        if (e.buffer && !e.in_use && e.size >= size && (best < 0 || e.size < s_staging_cache[best].size))
            best = i;
    }
    if (best >= 0) {
        VkStagingEntry& e = s_staging_cache[best];
        e.in_use = 1;
        *buffer = e.buffer;
        *memory = e.memory;
        *mapped = e.mapped;
        return 1;
    }
    int failed_memory = 0;
    if (!create_host_buffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, buffer, memory,
            mapped, &failed_memory))
        return 0;
    s_perf_cur.alloc++;
    // Whole kilobytes, rounded down: 1536 bytes add 1, and anything under 1024 adds 0.
    s_perf_cur.alloc_kb += u32(size / 1024);
    for (VkStagingEntry& e : s_staging_cache)
        if (!e.buffer) {
            // Takes the first empty slot, already marked in use. When no slot is empty the buffer
            // is still returned, just not cached, and staging_release will then destroy it.
            e = { *buffer, *memory, size, *mapped, 1 };
            break;
        }
    return 1;
}

// Call it once the GPU has finished with the buffer, because the next make_staging may hand the
// same memory to the CPU for writing.
void staging_release(VkBuffer buffer, VkDeviceMemory memory)
{
    for (VkStagingEntry& e : s_staging_cache)
        if (e.buffer == buffer) {
            // The buffer keeps its memory and mapping; only the mark changes.
            e.in_use = 0;
            return;
        }
    staging_destroy(buffer, memory);
}

// The handles are passed by value, so the caller's copies keep their old values and must not be
// used again.
void staging_destroy(VkBuffer buffer, VkDeviceMemory memory)
{
    // The slot is emptied first, so make_staging can't find a destroyed buffer in it.
    for (VkStagingEntry& e : s_staging_cache)
        if (e.buffer == buffer)
            e = {};
    destroy_buffer(&buffer, &memory, true); // staging memory is mapped for its whole life
}

// Returns the open work buffer if there is one, so successive callers append to the same recording
// in call order. Otherwise it opens the next one. It returns null without a pool, with all
// VK_WORK_CBS buffers used, or when Vulkan fails, so callers must test the result.
VkCommandBuffer begin_oneshot(void)
{
    // Counts requests, including those answered with the buffer already open.
    s_perf_cur.oneshot++;
    if (s_work_cb)
        return s_work_cb;
    if (!s_work_pool)
        return VK_NULL_HANDLE;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    // With 3 allocated and 2 used, entry 2 is taken again; a new one is allocated only when all
    // existing ones are used.
    if (s_work_cb_used < s_work_cb_count) {
        cb = s_work_cbs[s_work_cb_used];
    } else if (s_work_cb_count < VK_WORK_CBS) {
        VkCommandBufferAllocateInfo alloc = {};
        alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        alloc.commandPool = s_work_pool;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        if (p_vkAllocateCommandBuffers(s_dev, &alloc, &cb) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        // Stored before recording begins, so if beginning fails the buffer isn't lost:
        // s_work_cb_used has not moved and the next call tries the same entry.
        s_work_cbs[s_work_cb_count++] = cb;
    } else {
        return VK_NULL_HANDLE;
    }
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (p_vkBeginCommandBuffer(cb, &begin) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    s_work_cb_used++;
    s_work_cb = cb;
    return cb;
}

// Records a colour image's move to a new layout and notes it in tracked. Calls must follow
// recording order, since each barrier's old layout is what the previous call left.
void img_to(VkCommandBuffer cb, VkImage image, VkImageLayout* tracked, VkImageLayout layout)
{
    // No barrier at all when the layout already matches, so this does not order two writes made in
    // the same layout; that takes vk_image_barrier.
    if (*tracked == layout)
        return;
    // From transfer destination to shader-read-only, for instance, transfer writes must finish
    // before shader reads in later commands.
    const LayoutRow from = layout_row(*tracked), to = layout_row(layout);
    barrier(cb, from.stage, to.stage,
        image_barrier(image, VK_IMAGE_ASPECT_COLOR_BIT, *tracked, layout, from.access, to.access));
    *tracked = layout;
}

// Makes one pass's attachment writes visible to the next, which loads them, without changing
// layouts. Record it between passes, with both images in their attachment layouts.
void vk_attachment_barriers(VkCommandBuffer cb, VkImage colour, VkImage depth_stencil)
{
    // Stencil results are stored in the late tests and loaded again in the early ones, so the wait
    // covers both.
    barrier(cb, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
        image_barrier(depth_stencil, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT,
            VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT));
    // The colour read access covers the load of old contents and blending in the next pass.
    barrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
        image_barrier(colour, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
            VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT));
}

// Sets the viewport to the whole target but no scissor, which the caller sets with vk_set_scissor.
// The caller also ends the pass.
void vk_begin_pass(VkCommandBuffer cb, VkFramebuffer fb, u32 width, u32 height)
{
    VkRenderPassBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = s_rpass;
    begin.framebuffer = fb;
    begin.renderArea = { { 0, 0 }, { width, height } };
    p_vkCmdBeginRenderPass(cb, &begin, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport viewport = { 0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f };
    p_vkCmdSetViewport(cb, 0, 1, &viewport);
}

// Each value is raised to 0 on its own: Vulkan rejects negative offsets, and a negative size cast
// to unsigned would become huge. A width of -5 gives 0, so nothing is drawn.
void vk_set_scissor(VkCommandBuffer cb, int x, int y, int w, int h)
{
    const VkRect2D r = { { x > 0 ? x : 0, y > 0 ? y : 0 }, { u32(w > 0 ? w : 0), u32(h > 0 ? h : 0) } };
    p_vkCmdSetScissor(cb, 0, 1, &r);
}

// Runs before create_render_targets, which adds the view. On failure the handles made so far stay
// set for vk_destroy_render_targets.
int create_vram_image(void)
{
    const u32 w = 1024u * u32(s_scale), h = 512u * u32(s_scale);
    s_vram_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (!create_image(VK_FORMAT_R8G8B8A8_UNORM, w, h, k_scaled_usage, &s_vram_img)) {
        vk_die("vram image create failed");
        return 0;
    }
    int no_type = 0;
    if (!bind_device_local(s_vram_img, &s_vram_mem, &no_type)) {
        vk_die(no_type ? "no device-local memory" : "vram memory alloc failed");
        return 0;
    }
    VkCommandBuffer cb = begin_oneshot();
    // Without a command buffer the image still counts as made. It is not cleared, and its tracked
    // layout stays undefined for the next img_to.
    if (!cb)
        return 1;
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearColorValue zero = {};
    const VkImageSubresourceRange range = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1 };
    p_vkCmdClearColorImage(cb, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
    return 1;
}

// The order follows the dependencies: images and views, render pass, framebuffer, sampler,
// descriptors, pipelines, vertex buffers. A 0 can leave part of this standing, which
// vk_destroy_render_targets handles.
int create_render_targets(void)
{
    const u32 w = 1024u * u32(s_scale), h = 512u * u32(s_scale);
    if (!create_view(s_vram_img, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT, &s_vram_view)) {
        vk_die("vram image view failed");
        return 0;
    }
    s_raw_layout = s_scratch_layout = s_up_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Always 1024 by 512, whatever the scale, with one 16-bit value per VRAM pixel. The storage
    // bit is for the pack shader's writes, the sampled bit for fragment shaders.
    if (!make_image(VK_FORMAT_R16_UINT, 1024, 512,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT
                | VK_IMAGE_USAGE_STORAGE_BIT,
            VK_IMAGE_ASPECT_COLOR_BIT, &s_raw_img, &s_raw_mem, &s_raw_view))
        return 0;
    VkFormatProperties d24, d32s8;
    p_vkGetPhysicalDeviceFormatProperties(s_phys, VK_FORMAT_D24_UNORM_S8_UINT, &d24);
    p_vkGetPhysicalDeviceFormatProperties(s_phys, VK_FORMAT_D32_SFLOAT_S8_UINT, &d32s8);
    s_ds_format = vk_choose_ds_format(d24.optimalTilingFeatures, d32s8.optimalTilingFeatures);
    if (!make_image(s_ds_format, w, h, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
            VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, &s_ds_img, &s_ds_mem, &s_ds_view))
        return 0;
    // These two images are copied into and then sampled, never drawn to, so they need no
    // attachment bit.
    const VkImageUsageFlags sampled_dst = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, w, h, sampled_dst, VK_IMAGE_ASPECT_COLOR_BIT, &s_scratch_img,
            &s_scratch_mem, &s_scratch_view)
        || !make_image(VK_FORMAT_R8G8B8A8_UNORM, 1024, 512, sampled_dst, VK_IMAGE_ASPECT_COLOR_BIT, &s_up_img,
            &s_up_mem, &s_up_view))
        return 0;
    if (VkCommandBuffer cb = begin_oneshot())
        clear_render_targets(cb);
    if (!create_render_pass()) {
        vk_die("render pass failed");
        return 0;
    }
    if (!create_framebuffer()) {
        vk_die("framebuffer failed");
        return 0;
    }
    if (!create_sampler()) {
        vk_die("sampler failed");
        return 0;
    }
    if (!create_descriptors() || !vk_pipelines_create())
        return 0;
    if (!create_buffer_mapped(VkDeviceSize(VK_GEO_VERTICES) * sizeof(VkGeoVertex), &s_vbuf, &s_vmem, &s_vmap)
        || !create_buffer_mapped(VkDeviceSize(VK_TEX_VERTICES) * sizeof(VkTexVertex), &s_tbuf, &s_tmem, &s_tmap))
        return 0;
    vk_gpu_sync_internal();
    s_ready = 1;
    // The corners are inclusive, so this is the whole 1024 by 512 area, flushed at once by the
    // next call.
    vk_up_add(0, 0, 1023, 511);
    vk_flush_cpu_upload();
    return 1;
}

// Skips whatever was not made, so it can follow a start-up that failed half way. The GPU must be
// idle. Pipelines, the staging cache and the work command buffers are not released here.
void vk_destroy_render_targets(void)
{
    if (s_dpool)
        p_vkDestroyDescriptorPool(s_dev, s_dpool, nullptr); // frees its sets
    s_dpool = VK_NULL_HANDLE;
    // The sets died with their pool, so their handles are only forgotten, not freed one by one.
    s_ds_tex = s_ds_pack = VK_NULL_HANDLE;
    for (VkDescriptorSet& set : s_ds_blit_ring)
        set = VK_NULL_HANDLE;
    for (VkDescriptorSetLayout* l : { &s_dsl_tex, &s_dsl_blit, &s_dsl_pack }) {
        if (*l)
            p_vkDestroyDescriptorSetLayout(s_dev, *l, nullptr);
        *l = VK_NULL_HANDLE;
    }
    // The framebuffer goes before the image views it refers to, which are destroyed further down.
    if (s_samp)
        p_vkDestroySampler(s_dev, s_samp, nullptr);
    if (s_fbo)
        p_vkDestroyFramebuffer(s_dev, s_fbo, nullptr);
    if (s_rpass)
        p_vkDestroyRenderPass(s_dev, s_rpass, nullptr);
    s_samp = VK_NULL_HANDLE;
    s_fbo = VK_NULL_HANDLE;
    s_rpass = VK_NULL_HANDLE;
    destroy_buffer(&s_vbuf, &s_vmem, s_vmap != nullptr);
    destroy_buffer(&s_tbuf, &s_tmem, s_tmap != nullptr);
    // Cleared after the two calls above, which read these pointers to know whether to unmap.
    s_vmap = s_tmap = nullptr;
    destroy_image(&s_vram_img, &s_vram_mem, &s_vram_view);
    destroy_image(&s_raw_img, &s_raw_mem, &s_raw_view);
    destroy_image(&s_ds_img, &s_ds_mem, &s_ds_view);
    destroy_image(&s_scratch_img, &s_scratch_mem, &s_scratch_view);
    destroy_image(&s_up_img, &s_up_mem, &s_up_view);
    // New images start undefined, so a later start-up must not inherit the old layouts.
    s_vram_layout = s_raw_layout = s_scratch_layout = s_up_layout = VK_IMAGE_LAYOUT_UNDEFINED;
}
