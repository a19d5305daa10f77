// What the GPU renderers share about carrying CPU writes of VRAM to their GPU copies: the
// 15-bit to RGBA8 conversion of uploaded words, the pieces a transfer wrapping at the right
// and bottom edges of VRAM falls into, the merge and collapse rules of an upload queue, the
// union of dirty boxes, and the displayed band of a 24-bit (movie) display with the test for
// transfers that look like its pictures.
// Pure functions; the OpenGL and Vulkan renderers keep their own queues around them.
#pragma once

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_bounds.h"

// 15-bit words to RGBA8 pixels (red, green and blue = 5-bit value << 3, alpha 255 with bit
// 15): w x h words from rows stride words apart, tightly packed into out (gpu_upload.cpp,
// vectorized: a whole-VRAM upload is dominated by it).
void gpu_convert_rgba8(const u16* src, int stride, int w, int h, u32* out);

// The inclusive rectangles of a transfer at (x, y) of w x h, x taken modulo 1024 and y modulo
// 512, w and h limited to 1024 and 512: the part inside VRAM, then the part wrapped past the
// right edge, the part wrapped past the bottom and the wrapped corner, as far as they exist.
// Returns how many were written (0 for an empty transfer).
int gpu_transfer_pieces(int x, int y, int w, int h, GpuBounds out[4]);

// An upload queue's merge rule for a new inclusive rectangle against a queued one q (any
// record with x0, y0, x1, y1): true when q takes it (inside q, or q inside it, or the same rows
// touching or overlapping horizontally, or the same columns touching or overlapping
// vertically; q grows to the union), false when it must be compared further or appended.
template <class Rect> bool gpu_upload_absorb(Rect& q, int x0, int y0, int x1, int y1)
{
    if (x0 >= q.x0 && y0 >= q.y0 && x1 <= q.x1 && y1 <= q.y1)
        return true;
    if (x0 <= q.x0 && y0 <= q.y0 && x1 >= q.x1 && y1 >= q.y1) {
        q.x0 = x0, q.y0 = y0, q.x1 = x1, q.y1 = y1;
        return true;
    }
    if (y0 == q.y0 && y1 == q.y1 && x1 + 1 >= q.x0 && q.x1 >= x0 - 1) {
        q.x0 = x0 < q.x0 ? x0 : q.x0;
        q.x1 = x1 > q.x1 ? x1 : q.x1;
        return true;
    }
    if (x0 == q.x0 && x1 == q.x1 && y1 + 1 >= q.y0 && q.y1 >= y0 - 1) {
        q.y0 = y0 < q.y0 ? y0 : q.y0;
        q.y1 = y1 > q.y1 ? y1 : q.y1;
        return true;
    }
    return false;
}

// The box of the n queued rectangles and b (inclusive): what a full queue collapses into when
// it cannot be uploaded.
template <class Rect> GpuBounds gpu_upload_cover(const Rect* q, int n, GpuBounds b)
{
    for (int i = 0; i < n; i++) {
        b.x0 = q[i].x0 < b.x0 ? q[i].x0 : b.x0;
        b.y0 = q[i].y0 < b.y0 ? q[i].y0 : b.y0;
        b.x1 = q[i].x1 > b.x1 ? q[i].x1 : b.x1;
        b.y1 = q[i].y1 > b.y1 ? q[i].y1 : b.y1;
    }
    return b;
}

// Grows a box record (valid, x0, y0, x1, y1) to its union with an inclusive rectangle; an
// invalid box becomes the rectangle. gpu_box_add clips the rectangle to VRAM first and leaves
// the box as it is when nothing remains (the renderers' dirty and pack rectangles).
template <class Box> void gpu_box_union(Box& b, int x0, int y0, int x1, int y1)
{
    if (!b.valid) {
        b.valid = 1;
        b.x0 = x0, b.y0 = y0, b.x1 = x1, b.y1 = y1;
        return;
    }
    b.x0 = x0 < b.x0 ? x0 : b.x0;
    b.y0 = y0 < b.y0 ? y0 : b.y0;
    b.x1 = x1 > b.x1 ? x1 : b.x1;
    b.y1 = y1 > b.y1 ? y1 : b.y1;
}
template <class Box> void gpu_box_add(Box& b, int x0, int y0, int x1, int y1)
{
    x0 = x0 > 0 ? x0 : 0;
    y0 = y0 > 0 ? y0 : 0;
    x1 = x1 < 1023 ? x1 : 1023;
    y1 = y1 < 511 ? y1 : 511;
    if (x1 >= x0 && y1 >= y0)
        gpu_box_union(b, x0, y0, x1, y1);
}

// The displayed band of a 24-bit display (inclusive VRAM words): from the display's VRAM
// position, max(8, (width·3 + 1) / 2) columns and max(1, height) rows.
GpuBounds gpu_depth24_band(const GpuDisplayInfo& display);
// 1 when a transfer looks like a picture for the band: wider or taller than 256, overlapping
// the band, and of its shape (height within band height - 8 .. + 16 and at least three
// quarters of its width) or covering at least half of its area.
int gpu_depth24_frame_like(const GpuBounds& band, int x, int y, int w, int h);
