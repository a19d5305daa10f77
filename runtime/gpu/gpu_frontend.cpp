// The renderer front end: forwards every drawing call, VRAM transfer and display read of the
// GPU core to the active table `g_b`, chooses that table, and reports VRAM changes and sampled
// texture rectangles to texture replacement (through the table's note slot when it has one,
// so a recording renderer keeps them in order). Main thread only; no allocation, no locks.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "render/gl/gl_renderer.h"
#include "render/textures/gpu_hd_textures.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/sw/sw_renderer.h"

// Sends each call through one table of function pointers, which starts as the software renderer
// and is replaced by gr_set_backend. Drawing calls go to the table first and then report the
// touched rectangle, clipped to the drawing area, as an invalidation; textured ones also report
// the texels they sample before drawing. The setters keep copies of the texture window, blending
// and perspective state for those reports. State must therefore be set before the draw it belongs
// to, and the perspective flag lasts for a single triangle.
const GpuBackend* g_b = &SW_BACKEND;
// The renderer in use, not the one asked for: 0 software, 1 OpenGL, 2 Vulkan. A failed request
// leaves 0 here.
int g_effective;
static u32 g_hd_texture_window;
static int g_hd_semi;
// Describes the next triangle only. Every triangle call clears it, untextured ones included, so it
// cannot leak into a later draw.
static int g_hd_perspective;

// ---- Texture-replacement notes -------------------------------------------------------------

static void note(int kind, int a, int b, int c, int d, int e, int f)
{
    if (!gpu_hd_textures_active())
        return;
    // A table with this slot receives the note itself; otherwise the note takes effect
    // immediately.
    if (g_b->hd_texture_note) {
        g_b->hd_texture_note(kind, a, b, c, d, e, f);
        return;
    }
    gr_hd_note_apply(kind, a, b, c, d, e, f);
}

void gr_hd_note_apply(int kind, int a, int b, int c, int d, int e, int f)
{
    switch (kind) {
    case GPU_HD_NOTE_TRACK_UPLOAD: gpu_hd_textures_track_upload(a, b, c, d); break;
    case GPU_HD_NOTE_BEGIN_UPLOAD: gpu_hd_textures_begin_upload(a, b, c, d); break;
    // Copy notes carry the destination in a to d and the source in e and f, while the callee takes
    // the source first.
    case GPU_HD_NOTE_BEGIN_COPY: gpu_hd_textures_begin_copy(e, f, a, b, c, d); break;
    case GPU_HD_NOTE_END_COPY: gpu_hd_textures_end_copy(); break;
    // Any kind not listed above is treated as an invalidation.
    default: gpu_hd_textures_invalidate(a, b, c, d); break;
    }
}

// Takes inclusive corners and clips them to the drawing area held by the renderer, since a draw
// cannot change VRAM outside it. With an area of 0 to 319, columns 10 to 400 become 10 to 319,
// reported as a width of 310. A draw wholly outside reports nothing.
void hd_invalidate_draw(int x0, int y0, int x1, int y1)
{
    if (!gpu_hd_textures_active())
        return;
    int left, top, right, bottom;
    g_b->get_draw_area(&left, &top, &right, &bottom);
    x0 = std::max(x0, left);
    x1 = std::min(x1, right);
    y0 = std::max(y0, top);
    y1 = std::min(y1, bottom);
    if (x1 < x0 || y1 < y0)
        return;
    note(GPU_HD_NOTE_INVALIDATE, x0, y0, x1 - x0 + 1, y1 - y0 + 1, 0, 0);
}

// The bounding box may cover more than the triangle's pixels, which only invalidates too much,
// never too little.
static void invalidate_bbox3(int x0, int y0, int x1, int y1, int x2, int y2)
{
    hd_invalidate_draw(std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}),
                       std::max({y0, y1, y2}));
}

// a + b, held inside int (rectangle ends of sizes the GPU core never sends).
static int sat_add(int a, s64 b)
{
    // Added in 64 bits because signed int overflow is undefined, then clamped.
    const s64 v = (s64)a + b;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

static void invalidate_rect(int x, int y, int w, int h)
{
    // Turns a size into an inclusive end: x 100 with width 16 ends at 115. Empty or negative sizes
    // touch nothing.
    if (w >= 1 && h >= 1)
        hd_invalidate_draw(x, y, sat_add(x, (s64)w - 1), sat_add(y, (s64)h - 1));
}

// ---- Texture observation while dumping ------------------------------------------------------

static int observing(void)
{
    // Under OpenGL no draw is observed, even with dumping enabled.
    if (g_effective == 1 || !gpu_hd_textures_dump_enabled())
        return 0;
    if (g_effective == 2)
        (void)g_b->vram_read(0, 0); // Vulkan brings its CPU copy of VRAM up to date on a read
    return 1;
}

// A range that leaves one 256-texel page covers the whole page.
static void page_wrap(int* lo, int* hi)
{
    // Texels 250 to 260 cross a page boundary and become 0 to 255, while 260 to 270 stay within
    // one page and become 4 to 14.
    if ((*lo ^ *hi) > 255) {
        *lo = 0, *hi = 255;
    } else {
        *lo &= 255, *hi &= 255;
    }
}

static void rect_axis(int t0, int t1, int* lo, int* hi)
{
    *lo = std::min(t0, t1), *hi = std::max(t0, t1);
    // The end coordinate t1 is exclusive. Going from 0 to 16 samples 0 to 15; mirrored, from 16 to
    // 0, it samples 16 down to 1, so the low end moves up instead. Equal ends leave a single
    // texel.
    if (t1 > t0)
        (*hi)--;
    if (t1 < t0 && *hi > *lo)
        (*lo)++;
    page_wrap(lo, hi);
}

void hd_observe_rect(int u0, int v0, int u1, int v1, u16 clut_x, u16 clut_y, u16 texpage)
{
    if (!observing())
        return;
    int uv[4]; // first column, first row, last column, last row
    rect_axis(u0, u1, &uv[0], &uv[2]);
    rect_axis(v0, v1, &uv[1], &uv[3]);
    gpu_hd_textures_observe_draw(texpage, clut_x, clut_y, uv, g_hd_texture_window, g_hd_semi);
}

// Finds the texel range of one coordinate over a triangle. Its extremes are the vertex values, but
// when the coordinate runs along a single screen axis, the far end is dropped as in rect_axis.
static void tri_axis(const int* x, const int* y, const int* t, int* lo, int* hi)
{
    *lo = std::min({t[0], t[1], t[2]}), *hi = std::max({t[0], t[1], t[2]});
    // The gradients below hold for affine mapping; with perspective the full vertex range is kept.
    if (!g_hd_perspective) {
        // a is twice the signed area, and dx and dy are the horizontal and vertical gradients
        // multiplied by a. The 64-bit products avoid int overflow.
        const s64 a = ((s64)x[1] - x[0]) * ((s64)y[2] - y[0]) - ((s64)x[2] - x[0]) * ((s64)y[1] - y[0]);
        const s64 dx = t[0] * ((s64)y[1] - y[2]) + t[1] * ((s64)y[2] - y[0]) + t[2] * ((s64)y[0] - y[1]);
        const s64 dy = t[0] * ((s64)x[2] - x[1]) + t[1] * ((s64)x[0] - x[2]) + t[2] * ((s64)x[1] - x[0]);
        // Keeps a gradient only if exactly one axis has one; a degenerate or slanted mapping gives
        // 0 and trims nothing. Vertices (0,0), (16,0), (0,16) with t of 0, 16, 0 give a = 256, dx
        // = 256 and dy = 0, so the range becomes 0 to 15.
        s64 g = a == 0 ? 0 : dx == 0 ? dy : dy != 0 ? 0 : dx;
        // The scaled gradient carries the sign of the winding, so a reversed triangle needs it
        // flipped back to the true screen direction.
        if (a < 0)
            g = -g;
        if (g > 0 && *hi > *lo)
            (*hi)--;
        if (g < 0 && *hi > *lo)
            (*lo)++;
    }
    page_wrap(lo, hi);
}

void hd_observe_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                         int y2, int u2, int v2, u16 clut_x, u16 clut_y, u16 texpage)
{
    if (!observing())
        return;
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2},
              vs[3] = {v0, v1, v2};
    int uv[4]; // first column, first row, last column, last row
    tri_axis(xs, ys, us, &uv[0], &uv[2]);
    tri_axis(xs, ys, vs, &uv[1], &uv[3]);
    gpu_hd_textures_observe_draw(texpage, clut_x, clut_y, uv, g_hd_texture_window, g_hd_semi);
}

// ---- Renderer choice ------------------------------------------------------------------------

void gr_set_backend(int id)
{
    const GpuBackend* table = id == 1 ? gl_backend_get() : id == 2 ? vk_backend_get() : nullptr;
    if (id == 1 || id == 2) {
        const char* what = id == 1 ? "opengl" : "vulkan";
        if (table) {
            g_b = table;
            g_effective = id;
            std::printf("corvane: renderer = %s (%s)\n", what, table->name);
            return;
        }
        // Reached when the requested renderer offers no table; control then falls through to the
        // software table below.
        std::printf("corvane: renderer = %s requested but unavailable \u2014 falling back to "
                    "software\n", what);
    }
    g_b = &SW_BACKEND;
    g_effective = 0;
}

int gr_backend(void) { return g_effective; }

void gr_refresh_backend(void)
{
    if (g_effective != 1)
        return;
    // Fetches the OpenGL table again. If none is returned the current one stays, so g_b never
    // becomes null.
    if (const GpuBackend* table = gl_backend_get())
        g_b = table;
}

// Initialises whichever table is active now, so the renderer has to be chosen first. The state
// copies are reset with it, so reports do not describe the state of an earlier session.
void gr_init(u16* vram)
{
    gpu_hd_textures_set_vram(vram);
    g_b->init(vram);
    g_hd_texture_window = 0;
    g_hd_semi = 0;
    g_hd_perspective = 0;
}

// ---- Forwarders ----------------------------------------------------------------------------

void gr_set_scale(int n) { g_b->set_scale(n); }
int gr_scale(void) { return g_b->scale(); }
void gr_set_texture_filter(unsigned mode) { g_b->set_texture_filter(mode); }
unsigned gr_texture_filter(void) { return g_b->texture_filter(); }

void gr_set_semi_transparency(int enabled, int mode)
{
    g_b->set_semi_transparency(enabled, mode);
    g_hd_semi = enabled;
}

void gr_set_mask_bits(int set_mask, int check_mask) { g_b->set_mask_bits(set_mask, check_mask); }

void gr_set_texture_window(u32 raw)
{
    g_b->set_texture_window(raw);
    g_hd_texture_window = raw;
}

void gr_set_color_modulation(int r, int g, int b, int raw) { g_b->set_color_modulation(r, g, b, raw); }

void gr_set_precise_triangle(int valid, int x0, int y0, int x1, int y1, int x2, int y2)
{
    // An optional slot: a renderer without it ignores the call.
    if (g_b->set_precise_triangle)
        g_b->set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}

void gr_set_perspective_triangle(int valid, float q0, float q1, float q2)
{
    // Counts as perspective only when all three q values are positive. The renderer still receives
    // the arguments unchanged and applies its own test.
    g_hd_perspective = valid != 0 && q0 > 0 && q1 > 0 && q2 > 0;
    if (g_b->set_perspective_triangle)
        g_b->set_perspective_triangle(valid, q0, q1, q2);
}

void gr_set_depth_triangle(int valid, float z0, float z1, float z2)
{
    if (g_b->set_depth_triangle)
        g_b->set_depth_triangle(valid, z0, z1, z2);
}

void gr_fill_rect(int x, int y, int w, int h, u16 colour)
{
    g_b->fill_rect(x, y, w, h, colour);
    // Reported without clipping, because a VRAM fill ignores the drawing area.
    note(GPU_HD_NOTE_INVALIDATE, x, y, w, h, 0, 0);
}

void gr_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h)
{
    if (!gpu_hd_textures_active()) {
        g_b->copy_rect(src_x, src_y, dst_x, dst_y, w, h);
        return;
    }
    // The begin and end notes go through the same slot on either side of the copy, so a renderer
    // that queues its work can keep all three in order.
    if (g_b->hd_texture_note) {
        g_b->hd_texture_note(GPU_HD_NOTE_BEGIN_COPY, dst_x, dst_y, w, h, src_x, src_y);
        g_b->copy_rect(src_x, src_y, dst_x, dst_y, w, h);
        g_b->hd_texture_note(GPU_HD_NOTE_END_COPY, 0, 0, 0, 0, 0, 0);
        return;
    }
    // Reading one pixel refreshes Vulkan's CPU copy of VRAM, so the begin call sees the contents
    // before the copy. The second read does the same for the end call, which needs the result.
    if (g_effective == 2)
        (void)g_b->vram_read(0, 0);
    gpu_hd_textures_begin_copy(src_x, src_y, dst_x, dst_y, w, h);
    g_b->copy_rect(src_x, src_y, dst_x, dst_y, w, h);
    if (g_effective == 2)
        (void)g_b->vram_read(0, 0);
    gpu_hd_textures_end_copy();
}

void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 colour)
{
    g_b->draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour);
    invalidate_bbox3(x0, y0, x1, y1, x2, y2);
    g_hd_perspective = 0;
}

void gr_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2,
                              u16 c2)
{
    g_b->draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
    invalidate_bbox3(x0, y0, x1, y1, x2, y2);
    g_hd_perspective = 0;
}

void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                               int x2, int y2, int u2, int v2, u16 clut_x, u16 clut_y,
                               u16 texpage)
{
    // Observed before drawing, while VRAM still holds the texels and palette this triangle
    // samples; its own output could overwrite them.
    hd_observe_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
    g_b->draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y,
                                texpage);
    invalidate_bbox3(x0, y0, x1, y1, x2, y2);
    g_hd_perspective = 0;
}

void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1,
                                      int u1, int v1, u32 c1, int x2, int y2, int u2, int v2,
                                      u32 c2, u16 clut_x, u16 clut_y, u16 texpage, int raw)
{
    hd_observe_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
    g_b->draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2,
                                       clut_x, clut_y, texpage, raw);
    invalidate_bbox3(x0, y0, x1, y1, x2, y2);
    g_hd_perspective = 0;
}

void gr_draw_flat_rect(int x, int y, int w, int h, u16 colour)
{
    g_b->draw_flat_rect(x, y, w, h, colour);
    invalidate_rect(x, y, w, h);
}

void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 clut_x, u16 clut_y,
                           u16 texpage)
{
    // The ends passed on are exclusive: u 16 with width 16 gives 16 and 32, observed as texels 16
    // to 31. The sums are clamped so that extreme sizes cannot overflow.
    hd_observe_rect(u, v, sat_add(u, w), sat_add(v, h), clut_x, clut_y, texpage);
    g_b->draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage);
    invalidate_rect(x, y, w, h);
}

void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                  u16 clut_x, u16 clut_y, u16 texpage)
{
    // Here the texture ends come from the caller, and u1 below u0 describes a mirrored rectangle,
    // which rect_axis handles.
    hd_observe_rect(u0, v0, u1, v1, clut_x, clut_y, texpage);
    g_b->draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
    invalidate_rect(x, y, w, h);
}

void gr_draw_line(int x0, int y0, int x1, int y1, u16 colour)
{
    g_b->draw_line(x0, y0, x1, y1, colour);
    // Both endpoints belong to the line, so the box is inclusive and needs no size adjustment.
    hd_invalidate_draw(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

void gr_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1)
{
    g_b->draw_shaded_line(x0, y0, c0, x1, y1, c1);
    hd_invalidate_draw(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

int gr_render_display(u32* out, int stride, int x, int y, int w, int h)
{
    return g_b->render_display(out, stride, x, y, w, h);
}

int gr_render_display_hires(u32* out, int stride, int x, int y, int w, int h)
{
    return g_b->render_display_hires(out, stride, x, y, w, h);
}

void gr_vram_write(int x, int y, u16 pixel)
{
    g_b->vram_write(x, y, pixel);
    // Each single-pixel write is reported as a 1 by 1 change, again without drawing-area clipping.
    note(GPU_HD_NOTE_INVALIDATE, x, y, 1, 1, 0, 0);
}

u16 gr_vram_read(int x, int y) { return g_b->vram_read(x, y); }

void gr_vram_transfer_in(int x, int y, int w, int h, const u16* pixels)
{
    g_b->vram_transfer_in(x, y, w, h, pixels);
    // Sent after the transfer, so the tracked rectangle already holds the new pixels.
    note(GPU_HD_NOTE_TRACK_UPLOAD, x, y, w, h, 0, 0);
}

void gr_vram_transfer_out(int x, int y, int w, int h, u16* out) { g_b->vram_transfer_out(x, y, w, h, out); }

// Opens an upload whose pixels arrive later through gr_vram_upload_commit, which closes it again.
// The renderer is told first, so the begin note falls inside the open period.
void gr_vram_upload_begin(int x, int y, int w, int h)
{
    if (g_b->vram_upload_open)
        g_b->vram_upload_open(1);
    note(GPU_HD_NOTE_BEGIN_UPLOAD, x, y, w, h, 0, 0);
}

void gr_vram_upload_commit(int x, int y, int w, int h, const u16* pixels)
{
    g_b->vram_transfer_in(x, y, w, h, pixels);
    note(GPU_HD_NOTE_TRACK_UPLOAD, x, y, w, h, 0, 0);
    // Closed last, so that the transfer and its note still belong to the open upload.
    if (g_b->vram_upload_open)
        g_b->vram_upload_open(0);
}

// Changes only the renderer's open state and sends no texture note. Any nonzero value is passed on
// as 1.
void gr_vram_upload_set_open(int open)
{
    if (g_b->vram_upload_open)
        g_b->vram_upload_open(open ? 1 : 0);
}

void gr_set_draw_area(int x1, int y1, int x2, int y2) { g_b->set_draw_area(x1, y1, x2, y2); }
void gr_get_draw_area(int* x1, int* y1, int* x2, int* y2) { g_b->get_draw_area(x1, y1, x2, y2); }
void gr_set_draw_offset(int x, int y) { g_b->set_draw_offset(x, y); }

// ---- Wide surfaces (optional slots) ----------------------------------------------------------

int gr_wide_supported(void) { return g_b->render_wide_display != nullptr; }

// This and the wide setters below do nothing on a renderer that lacks the slot, so callers need
// not check for support first.
void gr_wide_configure(int width, int offset)
{
    if (g_b->wide_configure)
        g_b->wide_configure(width, offset);
}

void gr_wide_set_view(int enabled, int shift, int pad_left, int pad_right)
{
    if (g_b->wide_set_view)
        g_b->wide_set_view(enabled, shift, pad_left, pad_right);
}

void gr_wide_set_target(int target)
{
    if (g_b->wide_set_target)
        g_b->wide_set_target(target);
}

void gr_wide_disable_target(void)
{
    if (g_b->wide_disable_target)
        g_b->wide_disable_target();
}

void gr_wide_clear(int target, int y, int h, u16 colour)
{
    if (g_b->wide_clear)
        g_b->wide_clear(target, y, h, colour);
}

void gr_wide_clear_margins(int target, int y, int h, u16 colour, int sides)
{
    if (g_b->wide_clear_margins)
        g_b->wide_clear_margins(target, y, h, colour, sides);
}

int gr_render_wide_display(u32* out, int stride, int target, int y, int h)
{
    // Returns 0 and leaves out untouched when the renderer has no wide surface.
    return g_b->render_wide_display ? g_b->render_wide_display(out, stride, target, y, h) : 0;
}

int gr_wide_dump_full(u32* out, int capacity, u32* width, u32* height, int target)
{
    // Without the slot width and height are not written either, so they may be read only after a
    // nonzero result.
    return g_b->wide_dump_full ? g_b->wide_dump_full(out, capacity, width, height, target) : 0;
}
