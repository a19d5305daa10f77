// The two batches GPU drawing is collected in: untextured vertices in the mapped geometry
// buffer under one key (blending, mask set, mask check), textured vertices in the mapped
// textured buffer under another (adding the filter and the texture window; semi-transparent
// textured primitives always alone), with the room checks, the pack before a textured draw
// samples what the GPU drew, and the flushes that record each batch into the work buffer.
// The drawing slots reserve vertices here and write them; the upload, presenters and copies
// flush the batches to keep the guest's order.
#include <cmath>

#include "render/vulkan/vk_internal.h"
#include "runtime/gpu/gpu_upload.h"

VkDrawState s_vk_state = { 0, 0, 0, 0, 0, { 0, 0, 0, 0 }, 128, 128, 128, 0 };
int s_da_x1 = 0, s_da_y1 = 0, s_da_x2 = 1023, s_da_y2 = 511;

u32 s_vbase, s_vcount, s_tbase, s_tcount;
int s_geo_semi = -1, s_geo_mask, s_geo_check, s_geo_mirror_suppress;
VkBox s_geo_bbox;
VkTexKey s_tex_key = { -1, 0, 0, 0, { 0, 0, 0, 0 } };

namespace {

const u32 k_tex_room = VK_TEX_VERTICES - 2; // three more vertices would not fit

int current_semi(void) { return s_vk_state.semi_on ? s_vk_state.semi_mode : -1; }

VkTexKey current_tex_key(int semi)
{
    VkTexKey k = { semi, s_vk_state.mask_set, s_vk_state.mask_check, s_vk_state.tex_filter, {} };
    for (int i = 0; i < 4; i++)
        k.window[i] = s_vk_state.window[i];
    return k;
}

bool same_tex_state(const VkTexKey& a, const VkTexKey& b)
{
    return a.mask_set == b.mask_set && a.mask_check == b.mask_check && a.filter == b.filter
        && a.window[0] == b.window[0] && a.window[1] == b.window[1] && a.window[2] == b.window[2]
        && a.window[3] == b.window[3];
}

// The draw area's scissor at the scale, and the box a batch's drawing is clipped to.
void draw_area_scissor(VkCommandBuffer cb)
{
    const int s = s_scale;
    const int x1 = s_da_x1 > 0 ? s_da_x1 : 0, y1 = s_da_y1 > 0 ? s_da_y1 : 0;
    const int x2 = s_da_x2 < 1023 ? s_da_x2 : 1023, y2 = s_da_y2 < 511 ? s_da_y2 : 511;
    vk_set_scissor(cb, x1 * s, y1 * s, (x2 - x1 + 1) * s, (y2 - y1 + 1) * s);
}

void pack_box_clipped(int x0, int y0, int x1, int y1)
{
    x0 = x0 > s_da_x1 ? x0 : s_da_x1;
    y0 = y0 > s_da_y1 ? y0 : s_da_y1;
    x1 = x1 < s_da_x2 ? x1 : s_da_x2;
    y1 = y1 < s_da_y2 ? y1 : s_da_y2;
    gpu_box_add(s_pack_rect, x0, y0, x1, y1);
}

// Begins a pass into the scaled image with the draw area's scissor.
VkCommandBuffer begin_vram_pass(void)
{
    VkCommandBuffer cb = begin_oneshot();
    if (!cb)
        return VK_NULL_HANDLE;
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    vk_attachment_barriers(cb, s_vram_img, s_ds_img);
    vk_begin_pass(cb, s_fbo, 1024u * u32(s_scale), 512u * u32(s_scale));
    draw_area_scissor(cb);
    return cb;
}

void draw(VkCommandBuffer cb, VkPipeline pipe, u32 reference, u32 first, u32 count)
{
    if (!pipe)
        return; // a pipeline that cannot be built skips its draw
    p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
    p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, reference);
    p_vkCmdDraw(cb, count, 1, first, 0);
}

// Pages and palettes wrap at VRAM's right edge, so a read range is split there.
int overlaps_columns(int x0, int x1, int y0, int y1)
{
    if (x1 <= 1023)
        return vk_pack_overlaps(x0, y0, x1, y1);
    return vk_pack_overlaps(x0, y0, 1023, y1) || vk_pack_overlaps(0, y0, x1 - 1024, y1);
}

// What a textured primitive of the page word and CLUT reads: its texture page and, for 4-bit
// and 8-bit textures, its palette row.
int reads_packed_pixels(u16 texpage, int clut_x, int clut_y)
{
    const int depth = (texpage >> 7) & 3;
    const int px = (texpage & 15) * 64, py = (texpage & 16) ? 256 : 0;
    const int width = depth == 0 ? 64 : depth == 1 ? 128 : 256;
    if (overlaps_columns(px, px + width - 1, py, py + 255))
        return 1;
    if (depth >= 2)
        return 0;
    const int cx = clut_x & 1023, cy = clut_y & 511;
    return overlaps_columns(cx, cx + (depth == 0 ? 15 : 255), cy, cy);
}

} // namespace

int vk_stencil_mode(int mask_set, int mask_check)
{
    return mask_check ? (mask_set ? VK_STENCIL_TEST_INVERT : VK_STENCIL_TEST) : VK_STENCIL_REPLACE;
}

int vk_stencil_ref(int mask_set, int mask_check) { return mask_check ? 0 : (mask_set ? 1 : 0); }

VkGeoVertex* vk_geo_reserve(u32 n)
{
    if (!s_ready)
        return nullptr;
    vk_flush_cpu_upload();
    flush_tex_batch();
    const int semi = current_semi();
    if (s_vcount && (semi != s_geo_semi || s_vk_state.mask_set != s_geo_mask || s_vk_state.mask_check != s_geo_check))
        flush_geometry();
    if (!s_vcount) {
        s_geo_semi = semi;
        s_geo_mask = s_vk_state.mask_set;
        s_geo_check = s_vk_state.mask_check;
    }
    if (s_vbase + s_vcount + n > VK_GEO_VERTICES) {
        flush_geometry();
        if (VK_GEO_VERTICES - s_vbase < n)
            vk_gpu_sync_internal();
    }
    return static_cast<VkGeoVertex*>(s_vmap) + s_vbase + s_vcount;
}

void vk_geo_commit(u32 n)
{
    const VkGeoVertex* v = static_cast<const VkGeoVertex*>(s_vmap) + s_vbase + s_vcount;
    for (u32 i = 0; i < n; i++)
        gpu_box_union(s_geo_bbox, int(std::floor(v[i].x)), int(std::floor(v[i].y)), int(std::ceil(v[i].x)),
            int(std::ceil(v[i].y)));
    s_vcount += n;
    s_gpu_newer = 1; // as for textured primitives: a read must flush and read back queued drawing
}

VkTexVertex* vk_tex_reserve(u16 texpage, int clut_x, int clut_y, int semi)
{
    if (!s_ready)
        return nullptr;
    flush_geometry();
    vk_flush_cpu_upload();
    if (s_pack_rect.valid && reads_packed_pixels(texpage, clut_x, clut_y)) {
        flush_tex_batch();
        vk_pack_flush();
    }
    const VkTexKey key = current_tex_key(semi);
    if (s_tcount && (semi >= 0 || s_tex_key.semi >= 0 || !same_tex_state(key, s_tex_key)))
        flush_tex_batch();
    if (s_tbase + s_tcount >= k_tex_room) {
        flush_tex_batch();
        if (s_tbase >= k_tex_room)
            vk_gpu_sync_internal();
    }
    if (!s_tcount)
        s_tex_key = key;
    return static_cast<VkTexVertex*>(s_tmap) + s_tbase + s_tcount;
}

void vk_tex_commit(u32 n, int x0, int y0, int x1, int y1)
{
    s_tcount += n;
    pack_box_clipped(x0, y0, x1, y1);
    s_gpu_newer = 1;
}

void flush_geometry(void)
{
    if (!s_vcount || !s_ready)
        return;
    s_perf_cur.geo++;
    const u32 first = s_vbase, count = s_vcount;
    s_vbase += count;
    s_vcount = 0;
    if (VkCommandBuffer cb = begin_vram_pass()) {
        vk_geo_draws(cb, first, count, 0.0f, 512.0f);
        p_vkCmdEndRenderPass(cb);
        if (s_wide_cur >= 0 && !s_geo_mirror_suppress) {
            float x_offset;
            wide_pass_begin(cb, &x_offset);
            vk_geo_draws(cb, first, count, x_offset, float(s_wide_w) / 2.0f);
            p_vkCmdEndRenderPass(cb);
        }
        s_geo_mirror_suppress = 0;
        img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        s_work_pending = 1;
    }
    if (s_geo_bbox.valid)
        pack_box_clipped(s_geo_bbox.x0, s_geo_bbox.y0, s_geo_bbox.x1, s_geo_bbox.y1);
    s_geo_bbox.valid = 0;
    s_gpu_newer = 1;
}

void vk_geo_draws(VkCommandBuffer cb, u32 first, u32 count, float x_offset, float half_width)
{
    const int blend = s_geo_semi >= 0 ? s_geo_semi + 1 : VK_BLEND_OPAQUE;
    const VkPipeline pipe = get_pipeline(VK_KIND_GEO, blend, vk_stencil_mode(s_geo_mask, s_geo_check), 0);
    const VkGeoBlock block = { vk_shift(), x_offset, half_width };
    p_vkCmdPushConstants(cb, s_pl_geo, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof block, &block);
    const VkDeviceSize offset = 0;
    p_vkCmdBindVertexBuffers(cb, 0, 1, &s_vbuf, &offset);
    draw(cb, pipe, u32(vk_stencil_ref(s_geo_mask, s_geo_check)), first, count);
}

void flush_tex_batch(void)
{
    if (!s_tcount || !s_ready)
        return;
    s_perf_cur.tex++;
    const u32 first = s_tbase, count = s_tcount;
    s_tbase += count;
    s_tcount = 0;
    VkCommandBuffer cb = begin_oneshot();
    if (!cb)
        return;
    img_to(cb, s_raw_img, &s_raw_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    begin_vram_pass();
    vk_tex_draws(cb, first, count, 0.0f, 512.0f);
    p_vkCmdEndRenderPass(cb);
    if (s_wide_cur >= 0) {
        float x_offset;
        wide_pass_begin(cb, &x_offset);
        vk_tex_draws(cb, first, count, x_offset, float(s_wide_w) / 2.0f);
        p_vkCmdEndRenderPass(cb);
    }
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
    s_gpu_newer = 1;
}

void vk_tex_draws(VkCommandBuffer cb, u32 first, u32 count, float x_offset, float half_width)
{
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_tex, 0, 1, &s_ds_tex, 0, nullptr);
    const VkDeviceSize offset = 0;
    p_vkCmdBindVertexBuffers(cb, 0, 1, &s_tbuf, &offset);
    const VkTexKey& k = s_tex_key;
    VkTexBlock block = { vk_shift(), x_offset, half_width, 0, k.mask_set, k.filter, { 0, 0 },
        { k.window[0], k.window[1], k.window[2], k.window[3] } };
    const int stencil = vk_stencil_mode(k.mask_set, k.mask_check);
    const u32 reference = u32(vk_stencil_ref(k.mask_set, k.mask_check));
    // The second draw handles the texels with bit 15: they set the stencil like a mask bit.
    const int stencil2 = k.mask_check ? VK_STENCIL_TEST_INVERT : VK_STENCIL_REPLACE;
    const u32 reference2 = k.mask_check ? 0 : 1;
    auto pass = [&](int semi_pass, int blend, int stencil_mode, int no_colour, u32 ref) {
        block.semi_pass = semi_pass;
        p_vkCmdPushConstants(
            cb, s_pl_tex, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof block, &block);
        draw(cb, get_pipeline(VK_KIND_TEX, blend, stencil_mode, no_colour), ref, first, count);
    };
    if (k.semi < 0) {
        pass(0, VK_BLEND_OPAQUE, stencil, 0, reference);
        pass(2, VK_BLEND_OPAQUE, stencil2, 1, reference2);
    } else {
        pass(1, VK_BLEND_OPAQUE, stencil, 0, reference);
        pass(2, k.semi + 1, stencil2, 0, reference2);
    }
}
