// PS1 primitives as the vertices of the two batches: untextured triangles, line quads and
// flat rectangles; textured triangles and rectangles with the sampling limits that keep the
// GPU's interpolated coordinates inside the texels the console would read; and the
// VRAM-to-VRAM copy through the scratch image, which wraps at VRAM's edges as the console's
// copy does.
#include <cmath>
#include <cstring>

#include "render/vulkan/vk_internal.h"
#include "runtime/gpu/gpu_upload.h"

// Turns draw calls into batched vertices: the vkb_ functions convert integer corners and packed
// colours to floats and pass them to the vk_ functions, which reserve room in a batch, fill it and
// commit it. s_vk_next carries extras for the coming triangle, namely precise corners and a w for
// each, and the triangle slots clear it after use so that it reaches one triangle. A copy does not
// wait in a batch: it sends queued uploads and drawing ahead, then runs on the GPU image and
// separately on the CPU copy.
VkNextTriangle s_vk_next;

namespace {

using ll = long long;

int min3(const int a[3]) { return a[0] < a[1] ? (a[0] < a[2] ? a[0] : a[2]) : (a[1] < a[2] ? a[1] : a[2]); }
int max3(const int a[3]) { return a[0] > a[1] ? (a[0] > a[2] ? a[0] : a[2]) : (a[1] > a[2] ? a[1] : a[2]); }

// The gradient direction of one coordinate across the triangle: its sign along the one screen
// axis it changes on (0 when it changes along both or the triangle is flat).
long long axis_direction(const int x[3], const int y[3], const int c[3], long long area)
{
    if (area == 0)
        return 0;
    // gx and gy are the slopes of c along x and y, multiplied by twice the signed area. For
    // corners (0,0), (8,0), (0,8) with c = 8, 0, 8, gx is -64, gy is 0 and area is 64, so the
    // result is negative: c falls to the right.
    const long long gx = ll(c[0]) * (y[1] - y[2]) + ll(c[1]) * (y[2] - y[0]) + ll(c[2]) * (y[0] - y[1]);
    const long long gy = ll(c[0]) * (x[2] - x[1]) + ll(c[1]) * (x[0] - x[2]) + ll(c[2]) * (x[1] - x[0]);
    long long h = gy == 0 ? gx : gx == 0 ? gy : 0;
    // The winding sets the sign of area and so flips both slopes; this takes it out again.
    return area < 0 ? -h : h;
}

void block_limits(int lo, int hi, int* out_lo, int* out_hi)
{
    // True when the ends lie in different blocks of 256, so the range wraps in 8 bits and every
    // texel must be allowed. 250 to 260 gives 0..255, while 256 to 263 gives 0..7.
    if ((lo ^ hi) > 255) {
        *out_lo = 0;
        *out_hi = 255;
    } else {
        *out_lo = lo & 255;
        *out_hi = hi & 255;
    }
}

// A 5-bit channel k is 8k in the 8-bit surface, as uploads and texels put it there, so
// opaque colours pack back exactly and blends meet the console's 5-bit arithmetic.
void colour15(u16 c, float out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = float(((c >> (5 * i)) & 31) * 8) / 255.0f;
}

// Modulation colours (0..255, 128 neutral): the textured shader doubles them, so 128 must
// give exactly 0.5.
float modulation(int m) { return float(m) / 256.0f; }

// The lowest byte goes to out[0]. A corner of 0x808080 becomes 0.5 in each channel, which the
// shader's doubling makes neutral.
void colour24(u32 c, float out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = modulation(int((c >> (8 * i)) & 255));
}

// -1 stands for opaque drawing; otherwise this is the blend mode in force at the time of the call.
int current_semi(void) { return s_vk_state.semi_on ? s_vk_state.semi_mode : -1; }

} // namespace

// Writes limits as lowest u, lowest v, highest u, highest v, and may also move u and v themselves,
// so callers must pass arrays they can spare. With perspective the corners stay as they are and
// the limits are simply their range.
void vk_triangle_uv_limits(const int x[3], const int y[3], int u[3], int v[3], int perspective, int limits[4])
{
    int ulo = min3(u), uhi = max3(u), vlo = min3(v), vhi = max3(v);
    if (!perspective) {
        const long long area = ll(x[1] - x[0]) * (y[2] - y[0]) - ll(x[2] - x[0]) * (y[1] - y[0]);
        const long long hu = axis_direction(x, y, u, area), hv = axis_direction(x, y, v, area);
        // The end corner's texel lies just past the last pixel. With u rising from 0 to 8 over 8
        // pixels, texels 0 to 7 are read, so uhi drops to 7; with u falling from 8 to 0, texels 8
        // to 1 are read, so ulo rises to 1.
        if (hu > 0 && ulo < uhi)
            uhi--;
        if (hu < 0 && ulo < uhi)
            ulo++;
        if (hv > 0 && vlo < vhi)
            vhi--;
        if (hv < 0 && vlo < vhi)
            vlo++;
        // A falling coordinate moves up by one to suit sampling at pixel centres. From 8 to 0 over
        // 8 pixels the centres would give 7.5 down to 0.5; from 9 to 1 they give 8.5 down to 1.5,
        // whose whole parts are the texels 8 to 1 allowed above.
        for (int i = 0; i < 3 && area != 0; i++) {
            u[i] += hu < 0;
            v[i] += hv < 0;
        }
    }
    block_limits(ulo, uhi, &limits[0], &limits[2]);
    block_limits(vlo, vhi, &limits[1], &limits[3]);
}

// The same rule for one axis of a rectangle, where c1 is the end just past the last texel. 0 to 8
// keeps its ends and allows 0..7; 8 to 0 becomes 9 to 1 and allows 1..8. Equal ends allow that
// single texel.
void vk_rect_axis_limits(int* c0, int* c1, int* lo, int* hi)
{
    int a, b;
    if (*c1 > *c0) {
        a = *c0;
        b = *c1 - 1;
    } else if (*c1 < *c0) {
        a = *c1 + 1;
        b = *c0;
        ++*c0;
        ++*c1;
    } else {
        a = b = *c0;
    }
    block_limits(a, b, lo, hi);
}

void vk_tri3(const float x[3], const float y[3], const float rgb[3][3])
{
    // Room for the whole triangle is taken at once; if there is none, it is dropped and nothing is
    // committed.
    VkGeoVertex* out = vk_geo_reserve(3);
    if (!out)
        return;
    const float mask = s_geo_mask ? 1.0f : 0.0f;
    for (int i = 0; i < 3; i++)
        out[i] = { x[i], y[i], rgb[i][0], rgb[i][1], rgb[i][2], mask };
    vk_geo_commit(3);
}

// Draws the line as a quad one unit wide, by moving both ends half a unit to either side at right
// angles. For (0,0) to (10,0), k is 0.05 and the offset (0, 0.5), so the quad spans y from -0.5 to
// 0.5.
void vk_line_quad(float x0, float y0, float x1, float y1, const float c0[3], const float c1[3])
{
    const float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    float nx = 0.5f, ny = 0.5f;
    if (len2 > 0.0001f) {
        const float k = 0.5f / std::sqrt(len2);
        nx = -dy * k;
        ny = dx * k;
    }
    VkGeoVertex* out = vk_geo_reserve(6);
    if (!out)
        return;
    const float m = s_geo_mask ? 1.0f : 0.0f;
    const VkGeoVertex a_plus = { x0 + nx, y0 + ny, c0[0], c0[1], c0[2], m };
    const VkGeoVertex b_plus = { x1 + nx, y1 + ny, c1[0], c1[1], c1[2], m };
    const VkGeoVertex b_minus = { x1 - nx, y1 - ny, c1[0], c1[1], c1[2], m };
    const VkGeoVertex a_minus = { x0 - nx, y0 - ny, c0[0], c0[1], c0[2], m };
    // Two triangles sharing the diagonal from a_plus to b_minus. Each end keeps its own colour, so
    // a shaded line blends along its length.
    const VkGeoVertex quad[6] = { a_plus, b_plus, b_minus, a_plus, b_minus, a_minus };
    std::memcpy(out, quad, sizeof quad);
    vk_geo_commit(6);
}

// With limits null, they are worked out here and mirrored coordinates are shifted. A caller that
// passes limits must have adjusted u and v already, as vk_textured_rect does.
void vk_textured_triangle(const int x[3], const int y[3], const int u[3], const int v[3], const float rgb[3][3],
    u16 texpage, int clut_x, int clut_y, int raw, int semi, const int* limits)
{
    if (!s_ready)
        return;
    // Copies, because vk_triangle_uv_limits may shift the coordinates in place.
    int us[3] = { u[0], u[1], u[2] }, vs[3] = { v[0], v[1], v[2] }, lim[4];
    if (limits)
        std::memcpy(lim, limits, sizeof lim);
    else
        vk_triangle_uv_limits(x, y, us, vs, s_vk_next.persp, lim);
    VkTexVertex* out = vk_tex_reserve(texpage, clut_x, clut_y, semi);
    if (!out)
        return;
    // Texpage 0x0115 gives depth 2, page_x 5 * 64 = 320 and page_y 256. A depth of 3 is drawn as 2
    // further down.
    const int depth = (texpage >> 7) & 3;
    const float page_x = float((texpage & 15) * 64), page_y = (texpage & 16) ? 256.0f : 0.0f;
    for (int i = 0; i < 3; i++) {
        // Precise corners replace the integer ones in the vertex alone; the texture limits and the
        // bounds given to vk_tex_commit still come from the integers.
        const float px = s_vk_next.precise ? s_vk_next.px[i] : float(x[i]);
        const float py = s_vk_next.precise ? s_vk_next.py[i] : float(y[i]);
        out[i] = { px, py, float(us[i]), float(vs[i]), rgb[i][0], rgb[i][1], rgb[i][2], 1.0f, page_x, page_y,
            float(clut_x), float(clut_y), float(depth == 3 ? 2 : depth), raw ? 1.0f : 0.0f, float(lim[0]),
            float(lim[1]), float(lim[2]), float(lim[3]), s_vk_next.persp ? s_vk_next.w[i] : 0.0f };
    }
    vk_tex_commit(3, min3(x), min3(y), max3(x), max3(y));
}

void vk_textured_rect(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x, int clut_y, u16 texpage,
    int semi)
{
    if (w < 1 || h < 1)
        return;
    int lim[4];
    // Done once for the whole rectangle and before the corners are built, since the ends may move.
    // Both halves then share the same limits and agree along their common edge.
    vk_rect_axis_limits(&u0, &u1, &lim[0], &lim[2]);
    vk_rect_axis_limits(&v0, &v1, &lim[1], &lim[3]);
    const float c[3] = { modulation(s_vk_state.mod_r), modulation(s_vk_state.mod_g), modulation(s_vk_state.mod_b) };
    const float rgb[3][3] = { { c[0], c[1], c[2] }, { c[0], c[1], c[2] }, { c[0], c[1], c[2] } };
    // vk_textured_triangle would take precise corners or w from s_vk_next and misplace the
    // rectangle, so it is emptied for both halves and put back for the triangle it was meant for.
    const VkNextTriangle next = s_vk_next;
    s_vk_next = {}; // a rectangle's corners are its own
    const int xa[3] = { x, x + w, x }, ya[3] = { y, y, y + h }, ua[3] = { u0, u1, u0 }, va[3] = { v0, v0, v1 };
    vk_textured_triangle(xa, ya, ua, va, rgb, texpage, clut_x, clut_y, s_vk_state.raw, semi, lim);
    const int xb[3] = { x + w, x, x + w }, yb[3] = { y, y + h, y + h }, ub[3] = { u1, u0, u1 }, vb[3] = { v0, v1, v1 };
    vk_textured_triangle(xb, yb, ub, vb, rgb, texpage, clut_x, clut_y, s_vk_state.raw, semi, lim);
    s_vk_next = next;
}

void vk_flat_rect(int x, int y, int w, int h, u16 colour)
{
    float c[3];
    colour15(colour, c);
    const float rgb[3][3] = { { c[0], c[1], c[2] }, { c[0], c[1], c[2] }, { c[0], c[1], c[2] } };
    const float x0 = float(x), y0 = float(y), x1 = float(x + w), y1 = float(y + h);
    const int full = vk_wide_full_width(x, w);
    if (full) {
        // Earlier drawing goes out first, so that the suppress flag set below does not touch it.
        flush_tex_batch();
        flush_geometry();
        s_geo_mirror_suppress = 1;
    }
    const float xa[3] = { x0, x1, x1 }, ya[3] = { y0, y0, y1 };
    vk_tri3(xa, ya, rgb);
    const float xb[3] = { x0, x1, x0 }, yb[3] = { y0, y1, y1 };
    vk_tri3(xb, yb, rgb);
    if (full) {
        flush_geometry(); // the VRAM part only
        vk_wide_fill(y, h, c);
    }
}

namespace {

// The GPU half of the copy on the scaled image and its stencil (mask rules as for drawing).
void gpu_copy(int sx, int sy, int dx, int dy, int w, int h)
{
    s_perf_cur.copy++;
    GpuBounds src[4], dst[4];
    // Up to four pieces each, as a rectangle may wrap on both axes. Their bounds are inclusive,
    // hence the + 1 in the sizes below.
    const int ns = gpu_transfer_pieces(sx, sy, w, h, src), nd = gpu_transfer_pieces(dx, dy, w, h, dst);
    VkCommandBuffer cb = begin_oneshot();
    if (!cb)
        return;
    const int s = s_scale;
    // The whole source first, unwrapped at the scratch image's origin, so an overlapping copy
    // reads the old pixels and a wrapped source is one rectangle there.
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    img_to(cb, s_scratch_img, &s_scratch_layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageCopy regions[4];
    for (int i = 0; i < ns; i++) {
        const GpuBounds& p = src[i];
        VkImageCopy& r = regions[i];
        r = {};
        r.srcSubresource = r.dstSubresource = { VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1 };
        r.srcOffset = { p.x0 * s, p.y0 * s, 0 };
        // Puts a piece at its place within the unwrapped source. With sx = 1000 and w = 48, the
        // piece starting at column 0 lands at (0 - 1000) & 1023 = 24, right after the 24 columns
        // 1000..1023.
        r.dstOffset = { ((p.x0 - sx) & 1023) * s, ((p.y0 - sy) & 511) * s, 0 };
        r.extent = { u32((p.x1 - p.x0 + 1) * s), u32((p.y1 - p.y0 + 1) * s), 1 };
    }
    p_vkCmdCopyImage(cb, s_vram_img, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s_scratch_img,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, u32(ns), regions);
    s_work_pending = 1;
    s_perf_cur.blit++;
    const VkDescriptorSet set = vk_next_blit_set(s_scratch_view);
    // Fetched anew, because a sync since the first fetch would have submitted that buffer;
    // s_work_pending is set before this so that such a sync would wait.
    cb = begin_oneshot();
    if (!cb)
        return;
    img_to(cb, s_scratch_img, &s_scratch_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    vk_attachment_barriers(cb, s_vram_img, s_ds_img);
    vk_begin_pass(cb, s_fbo, 1024u * u32(s), 512u * u32(s));
    p_vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s_pl_blit, 0, 1, &set, 0, nullptr);
    const int mask_set = s_vk_state.mask_set, check = s_vk_state.mask_check;
    const VkPipeline pass1 = get_pipeline(VK_KIND_BLIT, VK_BLEND_OPAQUE, vk_stencil_mode(mask_set, check), 0);
    const VkPipeline pass2 = get_pipeline(
        VK_KIND_BLIT, VK_BLEND_OPAQUE, check ? VK_STENCIL_TEST_INVERT : VK_STENCIL_REPLACE, 0);
    for (int i = 0; i < nd; i++) {
        const GpuBounds& p = dst[i];
        // The piece's place within the copy, from which the block gets the step from VRAM to
        // scratch pixels. With dx = 1000 and w = 48, the piece at column 0 has ox = 24 and so
        // reads from scratch column 24 on.
        const int ox = (p.x0 - dx) & 1023, oy = (p.y0 - dy) & 511;
        vk_set_scissor(cb, p.x0 * s, p.y0 * s, (p.x1 - p.x0 + 1) * s, (p.y1 - p.y0 + 1) * s);
        VkBlitBlock block = { vk_shift(), 1, mask_set, 1, { (ox - p.x0) * s, (oy - p.y0) * s }, { 0, 0 },
            { p.x0, p.y0, p.x1 + 1, p.y1 + 1 } };
        const VkPipeline pipes[2] = { pass1, pass2 };
        const u32 refs[2] = { u32(vk_stencil_ref(mask_set, check)), check ? 0u : 1u };
        // Both passes cover the same piece and differ in block.pass, pipeline and stencil
        // reference. A pipeline that could not be had skips its own pass only.
        for (int k = 0; k < 2; k++) {
            if (!pipes[k])
                continue;
            block.pass = k + 1;
            p_vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipes[k]);
            p_vkCmdPushConstants(
                cb, s_pl_blit, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof block, &block);
            p_vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_AND_BACK, refs[k]);
            p_vkCmdDraw(cb, 6, 1, 0, 0);
        }
        // Lets the next vk_pack_flush carry these pixels into the raw mirror.
        gpu_box_add(s_pack_rect, p.x0, p.y0, p.x1, p.y1);
    }
    p_vkCmdEndRenderPass(cb);
    img_to(cb, s_vram_img, &s_vram_layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    s_work_pending = 1;
    // Makes vk_ensure_cpu read VRAM back before the CPU next relies on it.
    s_gpu_newer = 1;
}

} // namespace

void vk_copy_rect(int sx, int sy, int dx, int dy, int w, int h)
{
    if (w < 1 || h < 1)
        return;
    // Wraps the corners into VRAM, negative ones included: -8 becomes column 1016. With the sizes
    // capped below, a copy never goes round an axis more than once, which also keeps it within
    // four pieces.
    sx &= 1023, sy &= 511, dx &= 1023, dy &= 511;
    w = w < 1024 ? w : 1024;
    h = h < 512 ? h : 512;
    // The GPU half needs a running renderer; the CPU copy below is updated either way.
    if (s_ctx_ok && s_ready) {
        // Queued CPU writes reach the GPU before the copy reads it, and before the CPU copy
        // below changes what they would carry.
        vk_flush_cpu_upload();
        // Drawing still held in the batches may touch the source or the destination, so it must
        // land before the copy.
        flush_tex_batch();
        flush_geometry();
        gpu_copy(sx, sy, dx, dy, w, h);
    }
    if (s_vk_vram) {
        // Row by row, each from left to right, reading the rows before they are written: a
        // copy moving down repeats rows as the console's does.
        for (int r = 0; r < h; r++) {
            // Rows wrap at 512 and columns at 1024, so row 515 is row 3.
            u16* dst = s_vk_vram + size_t((dy + r) & 511) * 1024;
            const u16* src = s_vk_vram + size_t((sy + r) & 511) * 1024;
            for (int c = 0; c < w; c++)
                dst[(dx + c) & 1023] = src[(sx + c) & 1023];
        }
    }
}

// ---- Slot bodies that turn the front end's arguments into the primitives above ---------------

namespace {

void triangle_positions(const int x[3], const int y[3], float fx[3], float fy[3])
{
    for (int i = 0; i < 3; i++) {
        fx[i] = s_vk_next.precise ? s_vk_next.px[i] : float(x[i]);
        fy[i] = s_vk_next.precise ? s_vk_next.py[i] : float(y[i]);
    }
}

} // namespace

void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 colour)
{
    const int x[3] = { x0, x1, x2 }, y[3] = { y0, y1, y2 };
    float fx[3], fy[3], c[3];
    triangle_positions(x, y, fx, fy);
    colour15(colour, c);
    const float rgb[3][3] = { { c[0], c[1], c[2] }, { c[0], c[1], c[2] }, { c[0], c[1], c[2] } };
    vk_tri3(fx, fy, rgb);
    // Cleared even if the batch had no room, or the next triangle would take over this one's
    // corners.
    s_vk_next = {};
}

void vkb_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2)
{
    const int x[3] = { x0, x1, x2 }, y[3] = { y0, y1, y2 };
    float fx[3], fy[3], rgb[3][3];
    triangle_positions(x, y, fx, fy);
    colour15(c0, rgb[0]);
    colour15(c1, rgb[1]);
    colour15(c2, rgb[2]);
    vk_tri3(fx, fy, rgb);
    s_vk_next = {};
}

void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
    int v2, u16 clut_x, u16 clut_y, u16 texpage)
{
    const int x[3] = { x0, x1, x2 }, y[3] = { y0, y1, y2 }, u[3] = { u0, u1, u2 }, v[3] = { v0, v1, v2 };
    const float c[3] = { modulation(s_vk_state.mod_r), modulation(s_vk_state.mod_g), modulation(s_vk_state.mod_b) };
    const float rgb[3][3] = { { c[0], c[1], c[2] }, { c[0], c[1], c[2] }, { c[0], c[1], c[2] } };
    // Null limits leave the texture range to be worked out from the corners. The colour is the
    // same at all three, taken from the current modulation state.
    vk_textured_triangle(x, y, u, v, rgb, texpage, clut_x, clut_y, s_vk_state.raw, current_semi(), nullptr);
    s_vk_next = {};
}

void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1, u32 c1,
    int x2, int y2, int u2, int v2, u32 c2, u16 clut_x, u16 clut_y, u16 texpage, int raw)
{
    const int x[3] = { x0, x1, x2 }, y[3] = { y0, y1, y2 }, u[3] = { u0, u1, u2 }, v[3] = { v0, v1, v2 };
    float rgb[3][3];
    colour24(c0, rgb[0]);
    colour24(c1, rgb[1]);
    colour24(c2, rgb[2]);
    // Unlike the slot above, raw comes from the argument and the colours from the corners, not
    // from s_vk_state.
    vk_textured_triangle(x, y, u, v, rgb, texpage, clut_x, clut_y, raw, current_semi(), nullptr);
    s_vk_next = {};
}

void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y, u16 texpage)
{
    // One texel per pixel, with the far ends just past the last texel: u = 16 and w = 8 pass 16
    // and 24, which allow texels 16..23.
    vk_textured_rect(x, y, w, h, u, v, u + w, v + h, clut_x, clut_y, texpage, current_semi());
}

void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 clut_x, u16 clut_y,
    u16 texpage)
{
    // The texture ends are free of the size here, so the image may be stretched, and an end below
    // its start mirrors it.
    vk_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage, current_semi());
}

void vkb_draw_line(int x0, int y0, int x1, int y1, u16 colour)
{
    float c[3];
    colour15(colour, c);
    // Lines use their integer ends and leave s_vk_next alone, so extras waiting for a triangle
    // survive them.
    vk_line_quad(float(x0), float(y0), float(x1), float(y1), c, c);
}

void vkb_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1)
{
    float a[3], b[3];
    colour15(c0, a);
    colour15(c1, b);
    vk_line_quad(float(x0), float(y0), float(x1), float(y1), a, b);
}
