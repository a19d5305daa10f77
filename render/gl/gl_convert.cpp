// The conversion of 15-bit VRAM words to the RGBA8 bytes of the upload staging texture, on
// every CPU upload (gl_upload.cpp). Built with loop vectorization (render/gl/CMakeLists.txt):
// the per-pixel shifts and masks vectorize and the whole-VRAM upload is dominated by them.
#include "render/gl/gl_internal.h"

void gl_convert_rgba8(const u16* __restrict src, int stride, int w, int h, u8* __restrict out)
{
    for (int y = 0; y < h; y++) {
        const u16* __restrict row = src + size_t(y) * size_t(stride);
        u32* __restrict dst = reinterpret_cast<u32*>(out) + size_t(y) * size_t(w);
        for (int x = 0; x < w; x++) {
            const u32 p = row[x];
            dst[x] = (p & 0x1Fu) << 3 | (p & 0x3E0u) << 6 | (p & 0x7C00u) << 9 | ((p & 0x8000u) ? 0xFF000000u : 0u);
        }
    }
}
