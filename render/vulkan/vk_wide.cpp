// Widescreen surfaces: off-VRAM colour images as tall as VRAM and as wide as the widened
// picture, one per display buffer (at most four), each with its own depth-stencil image for
// the mask bits. While one is current every batch drawn into VRAM is drawn again into it,
// shifted so VRAM column x lands at x - base + margin + view shift. The host presents a
// surface in place of the VRAM rectangle; the widescreen engine clears and reads its rows.
#include "render/vulkan/vk_internal.h"

// Both are in unscaled pixels and are multiplied by s_scale where images, scissors and clears need
// real pixels. Both are 0 while widescreen is off, and s_wide_w <= 0 is the test for that.
int s_wide_w, s_wide_offset;
// s_wide_cur is a slot index, or -1 when batches go to VRAM only. The base is stored even when no
// surface could be made, so test s_wide_cur before using it.
int s_wide_cur = -1, s_wide_cur_base;
int s_vk_wide_base[VK_WIDE_SLOTS] = { -1, -1, -1, -1 };
VkImage s_wide_img[VK_WIDE_SLOTS];
VkImageView s_wide_view[VK_WIDE_SLOTS];
VkImageLayout s_wide_layout[VK_WIDE_SLOTS];

namespace {

VkDeviceMemory s_wide_mem[VK_WIDE_SLOTS];
VkImage s_wide_ds[VK_WIDE_SLOTS];
VkImageView s_wide_ds_view[VK_WIDE_SLOTS];
VkDeviceMemory s_wide_ds_mem[VK_WIDE_SLOTS];
VkFramebuffer s_wide_fb[VK_WIDE_SLOTS];

// View state from vk_wide_set_view, in unscaled pixels and all zero while the view is off.
// wide_pass_begin reads it when a batch is flushed, not when it is queued.
int s_view_on, s_view_shift, s_pad_left, s_pad_right;

// Also runs on empty and half-made slots, so handles may be null here. The framebuffer goes before
// the image views it refers to.
void free_slot(int i)
{
    if (s_wide_fb[i])
        p_vkDestroyFramebuffer(s_dev, s_wide_fb[i], nullptr);
    s_wide_fb[i] = VK_NULL_HANDLE;
    vk_free_image(&s_wide_img[i], &s_wide_mem[i], &s_wide_view[i]);
    vk_free_image(&s_wide_ds[i], &s_wide_ds_mem[i], &s_wide_ds_view[i]);
    s_wide_layout[i] = VK_IMAGE_LAYOUT_UNDEFINED;
    s_vk_wide_base[i] = -1;
}

// Looks up only and never creates, so presenting an unknown base fails instead of allocating a
// surface.
int find(int base)
{
    for (int i = 0; i < VK_WIDE_SLOTS; i++)
        if (s_wide_img[i] && s_vk_wide_base[i] == base)
            return i;
    return -1;
}

// Returns 1 with both images and the framebuffer made, or 0 with the slot emptied again. The
// pixels are still undefined and the base still -1: vk_wide_surf_for clears the images and then
// sets the base.
int make_slot(int i)
{
    // VRAM has 512 rows. A width of 428 at scale 2 gives an 856 by 1024 image.
    const u32 w = u32(s_wide_w * s_scale), h = 512u * u32(s_scale);
    if (!make_image(VK_FORMAT_R8G8B8A8_UNORM, w, h,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT
                | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
            VK_IMAGE_ASPECT_COLOR_BIT, &s_wide_img[i], &s_wide_mem[i], &s_wide_view[i])
        || !make_image(s_ds_format, w, h,
            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
            VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT, &s_wide_ds[i], &s_wide_ds_mem[i],
            &s_wide_ds_view[i])) {
        free_slot(i);
        return 0;
    }
    // The order must match the attachments of s_rpass: colour is 0, depth-stencil is 1.
    const VkImageView views[2] = { s_wide_view[i], s_wide_ds_view[i] };
    VkFramebufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = s_rpass;
    info.attachmentCount = 2;
    info.pAttachments = views;
    info.width = w;
    info.height = h;
    info.layers = 1;
    if (!vk_made(p_vkCreateFramebuffer(s_dev, &info, nullptr, &s_wide_fb[i]), &s_wide_fb[i])) {
        free_slot(i);
        return 0;
    }
    s_wide_layout[i] = VK_IMAGE_LAYOUT_UNDEFINED;
    return 1;
}

// Must run before the target, view or margins change: queued batches read those globals when
// flushed and would otherwise be drawn with the new values.
void flush_both(void)
{
    flush_tex_batch();
    flush_geometry();
}

// A render pass on the slot's framebuffer over the whole surface, after the barriers every
// pass into it needs.
void begin_surface_pass(VkCommandBuffer cb, int slot)
{
    img_to(cb, s_wide_img[slot], &s_wide_layout[slot], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    vk_attachment_barriers(cb, s_wide_img[slot], s_wide_ds[slot]);
    vk_begin_pass(cb, s_wide_fb[slot], u32(s_wide_w * s_scale), 512u * u32(s_scale));
}

} // namespace

// Returns the slot for this base, making and clearing one if needed. The result is -1 when
// widescreen is off, the renderer is not ready, all slots are taken or creation fails, so callers
// must check it.
int vk_wide_surf_for(int base)
{
    if (s_wide_w <= 0 || !s_ready)
        return -1;
    const int found = find(base);
    if (found >= 0)
        return found;
    int slot = -1;
    for (int i = 0; i < VK_WIDE_SLOTS && slot < 0; i++)
        if (!s_wide_img[i])
            slot = i;
    if (slot < 0 || !make_slot(slot))
        return -1; // surfaces are never evicted: a new width frees them all
    VkCommandBuffer cb = begin_oneshot();
    // Without a command buffer the new images cannot be cleared, so the slot is given back rather
    // than kept with undefined contents.
    if (!cb) {
        free_slot(slot);
        return -1;
    }
    img_to(cb, s_wide_img[slot], &s_wide_layout[slot], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkClearColorValue zero = {};
    const VkImageSubresourceRange range = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1 };
    p_vkCmdClearColorImage(cb, s_wide_img[slot], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    img_to(cb, s_wide_img[slot], &s_wide_layout[slot], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    vk_clear_depth_stencil(cb, s_wide_ds[slot]);
    s_work_pending = 1;
    // Set last, so find can match a slot only once its clears have been recorded.
    s_vk_wide_base[slot] = base;
    return slot;
}

void vk_wide_free_all(void)
{
    bool any = false;
    for (int i = 0; i < VK_WIDE_SLOTS; i++)
        any |= s_wide_img[i] != VK_NULL_HANDLE;
    // Recorded but unsubmitted work may still draw into a surface: it is submitted and
    // finished before the surfaces go.
    if (any)
        vk_gpu_sync_internal();
    for (int i = 0; i < VK_WIDE_SLOTS; i++)
        free_slot(i);
    s_wide_cur = -1;
}

// Needs s_wide_cur >= 0. Leaves the render pass open for the caller to draw in and end. With
// margin 54, base 320 and no shift, x_offset is -266, so VRAM column 320 lands at column 54.
void wide_pass_begin(VkCommandBuffer cb, float* x_offset)
{
    s_perf_cur.wide++;
    const int slot = s_wide_cur, s = s_scale;
    begin_surface_pass(cb, slot);
    // Only the rows of the drawing area are kept, clamped to 0..511. Its left and right limits are
    // not applied, since they would cut off the margins; the pads bound the columns instead.
    const int y1 = s_da_y1 > 0 ? s_da_y1 : 0, y2 = s_da_y2 < 511 ? s_da_y2 : 511;
    vk_set_scissor(cb, s_pad_left * s, y1 * s, (s_wide_w - s_pad_left - s_pad_right) * s, (y2 - y1 + 1) * s);
    *x_offset = float(s_view_shift + s_wide_offset - s_wide_cur_base);
}

int vk_wide_full_width(int x, int w)
{
    // The unwidened picture is s_wide_w minus both margins. With width 428 and margin 54 that is
    // 320 columns, so at base 320 a span with x = 320 and w = 320 passes and w = 319 does not. The
    // second test rules out margins that leave no picture.
    return s_wide_cur >= 0 && 2 * s_wide_offset < s_wide_w && x <= s_wide_cur_base
        && x + w - s_wide_cur_base >= s_wide_w - 2 * s_wide_offset;
}

void vk_wide_fill(int y, int h, const float rgb[3])
{
    VkGeoVertex* v = vk_geo_reserve(6);
    if (!v || s_wide_cur < 0)
        return;
    const float m = s_geo_mask ? 1.0f : 0.0f, x1 = float(s_wide_w), y0 = float(y), y1 = float(y + h);
    // Two triangles over the full width: top left, top right, bottom right, then top left, bottom
    // right, bottom left.
    const float xs[6] = { 0.0f, x1, x1, 0.0f, x1, 0.0f }, ys[6] = { y0, y0, y1, y0, y1, y1 };
    for (int i = 0; i < 6; i++)
        v[i] = { xs[i], ys[i], rgb[0], rgb[1], rgb[2], m };
    // The six vertices lie behind those already queued, so the draw must start past s_vcount.
    const u32 first = s_vbase + s_vcount;
    VkCommandBuffer cb = begin_oneshot();
    if (!cb)
        return;
    // The vertices are already in surface columns, so the VRAM shift is not wanted.
    float unused;
    wide_pass_begin(cb, &unused);
    vk_geo_draws(cb, first, 6, 0.0f, float(s_wide_w) / 2.0f);
    p_vkCmdEndRenderPass(cb);
    s_vbase = first + 6; // drawn here: they count as flushed
    s_work_pending = 1;
}

// A width below 1 turns widescreen off. A new width frees every surface because the images are
// sized by it; a new margin alone keeps them.
void vk_wide_configure(int width, int margin)
{
    if (!s_ready || (width == s_wide_w && margin == s_wide_offset))
        return;
    flush_both();
    if (width < 1) {
        vk_wide_free_all();
        s_wide_w = s_wide_offset = 0;
        return;
    }
    if (width != s_wide_w)
        vk_wide_free_all();
    s_wide_w = width;
    s_wide_offset = margin;
}

void vk_wide_set_view(int enabled, int shift, int pad_left, int pad_right)
{
    // Reduced to 0 or 1, and the other values to 0 when off, so that equal states compare equal
    // below and a repeated call costs no flush.
    enabled = enabled != 0;
    if (!enabled)
        shift = pad_left = pad_right = 0;
    if (enabled == s_view_on && shift == s_view_shift && pad_left == s_pad_left && pad_right == s_pad_right)
        return;
    flush_both();
    s_view_on = enabled;
    s_view_shift = shift;
    s_pad_left = pad_left;
    s_pad_right = pad_right;
}

void vk_wide_set_target(int base)
{
    if (!s_ready) {
        s_wide_cur = -1;
        return;
    }
    // Flushes while the old target is still current, so queued batches land in the surface they
    // were meant for. The -1 test comes first because it guards the array index.
    if (s_wide_cur < 0 || s_vk_wide_base[s_wide_cur] != base) {
        flush_both();
        s_wide_cur = vk_wide_surf_for(base);
    }
    s_wide_cur_base = base;
}

// The surface itself stays allocated with its pixels, and vk_wide_set_target finds it again by its
// base.
void vk_wide_disable_target(void)
{
    if (s_wide_cur < 0)
        return;
    flush_both();
    s_wide_cur = -1;
}

namespace {

// Clears rows r0..r1 of the columns [x, x + w) of each rectangle of the surface to the
// 15-bit colour, its mask bit into the stencil.
void clear_rects(int slot, const VkClearRect* rects, u32 n, u16 colour)
{
    VkCommandBuffer cb = begin_oneshot();
    if (!cb)
        return;
    begin_surface_pass(cb, slot);
    VkClearAttachment att[2] = {};
    att[0].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    att[0].colorAttachment = 0;
    // Red is in the low five bits, then green, then blue. Colour 0x801F gives red 1.0, green and
    // blue 0, and the mask bit as alpha 1.0 and stencil 1.
    for (int i = 0; i < 3; i++)
        att[0].clearValue.color.float32[i] = float((colour >> (5 * i)) & 31) / 31.0f;
    att[0].clearValue.color.float32[3] = (colour & 0x8000) ? 1.0f : 0.0f;
    att[1].aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
    att[1].clearValue.depthStencil.stencil = (colour & 0x8000) ? 1u : 0u;
    // This clear must be inside a render pass and ignores the scissor, so neither the drawing area
    // nor the pads limit it.
    p_vkCmdClearAttachments(cb, 2, att, n, rects);
    p_vkCmdEndRenderPass(cb);
    s_work_pending = 1;
}

// The surface of a clear (made when missing) and its scaled rows, or -1.
int clear_target(int base, int y, int h, int* r0, int* r1)
{
    // Earlier draws go first, or they would be flushed later and appear on top of the clear.
    flush_both();
    const int slot = vk_wide_surf_for(base);
    if (slot < 0)
        return -1;
    s_perf_cur.wclr++;
    const int s = s_scale;
    *r0 = y * s > 0 ? y * s : 0;
    *r1 = (y + h) * s < 512 * s ? (y + h) * s : 512 * s;
    // Rows are clipped to the surface: y = 500 and h = 20 at scale 2 give 1000..1024. An empty
    // range returns -1, as Vulkan forbids clear rectangles of zero height.
    return *r0 < *r1 ? slot : -1;
}

VkClearRect clear_rect(int x, int y, int w, int h) { return { { { x, y }, { u32(w), u32(h) } }, 0, 1 }; }

} // namespace

void vk_wide_clear(int base, int y, int h, u16 colour)
{
    // Checked here as well so that a clear with widescreen off does not flush the batches.
    if (!s_ready || s_wide_w <= 0)
        return;
    int r0, r1;
    const int slot = clear_target(base, y, h, &r0, &r1);
    if (slot < 0)
        return;
    const VkClearRect r = clear_rect(0, r0, s_wide_w * s_scale, r1 - r0);
    clear_rects(slot, &r, 1, colour);
}

// Bit 0 of flags picks the left margin and bit 1 the right; the picture between them is kept.
void vk_wide_clear_margins(int base, int y, int h, u16 colour, int flags)
{
    if (!s_ready || s_wide_w <= 0 || s_wide_offset <= 0)
        return;
    int r0, r1;
    const int slot = clear_target(base, y, h, &r0, &r1);
    if (slot < 0)
        return;
    // With margin 54, width 428 and scale 2, l is 108 and g is 856: columns 0..107 and 748..855
    // are cleared. Margins that meet or overlap clear nothing.
    const int l = s_wide_offset * s_scale, g = s_wide_w * s_scale;
    if (2 * l >= g)
        return;
    VkClearRect rects[2];
    u32 n = 0;
    if (flags & 1)
        rects[n++] = clear_rect(0, r0, l, r1 - r0);
    if (flags & 2)
        rects[n++] = clear_rect(g - l, r0, l, r1 - r0);
    if (n)
        clear_rects(slot, rects, n, colour);
}

// Copies rows of a surface into out and returns the number of pixels written, or 0 on failure. The
// stride is in bytes and must hold s_wide_w * s_scale pixels of four bytes. Waits for the GPU.
int vk_render_wide_display(u32* out, int stride, int base, int y, int h)
{
    if (!s_ready || s_wide_w <= 0 || !out)
        return 0;
    const int slot = find(base);
    if (slot < 0)
        return 0;
    vk_flush_cpu_upload();
    flush_both();
    const int s = s_scale, r0 = y * s > 0 ? y * s : 0;
    const int rows = h * s < 512 * s - r0 ? h * s : 512 * s - r0;
    if (rows <= 0)
        return 0;
    const int W = s_wide_w * s;
    VkBuffer buffer;
    VkDeviceMemory memory;
    void* mapped;
    if (!make_staging(VkDeviceSize(W) * VkDeviceSize(rows) * 4, &buffer, &memory, &mapped))
        return 0;
    VkCommandBuffer cb = begin_oneshot();
    if (!cb) {
        staging_release(buffer, memory);
        return 0;
    }
    img_to(cb, s_wide_img[slot], &s_wide_layout[slot], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The buffer row length stays 0, meaning tightly packed rows, which the index r * W + x below
    // relies on.
    VkBufferImageCopy region = {};
    region.imageSubresource = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1 };
    region.imageOffset = { 0, r0, 0 };
    region.imageExtent = { u32(W), u32(rows), 1 };
    p_vkCmdCopyImageToBuffer(cb, s_wide_img[slot], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    img_to(cb, s_wide_img[slot], &s_wide_layout[slot], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    s_work_pending = 1;
    // The copy must have finished on the GPU before mapped is read or the staging buffer released.
    vk_gpu_sync_internal();
    const u32* px = static_cast<const u32*>(mapped);
    for (int r = 0; r < rows; r++) {
        u32* row = reinterpret_cast<u32*>(reinterpret_cast<u8*>(out) + size_t(r) * size_t(stride));
        for (int x = 0; x < W; x++) {
            const u32 p = px[size_t(r) * size_t(W) + size_t(x)]; // R, G, B, A bytes
            // Swaps red and blue and forces alpha to opaque, since the surface's alpha carries the
            // mask bit. 0x80332211 becomes 0xFF112233.
            row[x] = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
        }
    }
    staging_release(buffer, memory);
    return W * rows;
}
