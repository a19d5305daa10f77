// The upload rules the GPU renderers share (see gpu_upload.h). Built with loop vectorization
// (CMakeLists.txt) for the conversion.
#include "runtime/gpu/gpu_upload.h"

// Converts 15-bit VRAM words to RGBA8 and does the rectangle arithmetic for CPU transfers, keeping
// no state between calls. gpu_transfer_pieces splits a transfer that wraps at the VRAM edges,
// while gpu_depth24_frame_like measures one against a band such as gpu_depth24_band returns. The
// conversion's source and output must not overlap, since both pointers are __restrict.
void gpu_convert_rgba8(const u16* __restrict src, int stride, int w, int h, u32* __restrict out)
{
    for (int y = 0; y < h; y++) {
        const u16* __restrict row = src + size_t(y) * size_t(stride);
        u32* __restrict dst = out + size_t(y) * size_t(w);
        for (int x = 0; x < w; x++) {
            const u32 p = row[x];
            dst[x] = (p & 0x1Fu) << 3 | (p & 0x3E0u) << 6 | (p & 0x7C00u) << 9 | ((p & 0x8000u) ? 0xFF000000u : 0u);
        }
    }
}

int gpu_transfer_pieces(int x, int y, int w, int h, GpuBounds out[4])
{
    if (w <= 0 || h <= 0)
        return 0;
    x &= 1023;
    y &= 511;
    w = w < 1024 ? w : 1024;
    h = h < 512 ? h : 512;
    // With x = 1000 and w = 100, main_w is 24 and wrap_w 76, giving columns 1000 to 1023 and 0 to
    // 75.
    const int main_w = w < 1024 - x ? w : 1024 - x;
    const int main_h = h < 512 - y ? h : 512 - y;
    const int wrap_w = w - main_w, wrap_h = h - main_h; // columns and rows past the edges
    int n = 0;
    out[n++] = { x, y, x + main_w - 1, y + main_h - 1 };
    if (wrap_w > 0)
        out[n++] = { 0, y, wrap_w - 1, y + main_h - 1 };
    if (wrap_h > 0)
        out[n++] = { x, 0, x + main_w - 1, wrap_h - 1 };
    if (wrap_w > 0 && wrap_h > 0)
        out[n++] = { 0, 0, wrap_w - 1, wrap_h - 1 };
    return n;
}

GpuBounds gpu_depth24_band(const GpuDisplayInfo& d)
{
    const int x = d.vram_x & 1023, y = d.vram_y & 511;
    // Three bytes a pixel in two-byte words, rounded up: width 320 gives 480 words.
    const int w_words = (3 * d.width + 1) / 2;
    const int w = w_words > 8 ? w_words : 8;
    const int h = d.height > 1 ? d.height : 1;
    return { x, y, x + w - 1, y + h - 1 };
}

int gpu_depth24_frame_like(const GpuBounds& band, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0 || (w <= 256 && h <= 256))
        return 0;
    const int bw = band.x1 - band.x0 + 1, bh = band.y1 - band.y0 + 1;
    if (x > band.x1 || x + w <= band.x0 || y > band.y1 || y + h <= band.y0)
        return 0;
    // For a 480 x 240 band this takes heights 232 to 256 from width 360 up.
    const bool frame_shape = h >= bh - 8 && h <= bh + 16 && 4 * w >= 3 * bw;
    return frame_shape || 2 * u64(w) * u64(h) >= u64(bw) * u64(bh);
}
