// The blend with the previous frame (see frame_blend.h). The average is per byte and
// rounds down, four bytes at a time as (a AND b) + ((a XOR b) >> 1 AND 0x7F7F7F7F); rows run
// sixteen bytes at a time when the frame and the history are apart.
#include "launcher/ui/ingame/frame_blend.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>

#include "launcher/ui/ingame/frame_buffer.h"

namespace {

inline uint32_t average(uint32_t a, uint32_t b)
{
    return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

inline __m128i average4(__m128i a, __m128i b)
{
    const __m128i low7 = _mm_set1_epi8(0x7F);
    return _mm_add_epi8(_mm_and_si128(a, b), _mm_and_si128(_mm_srli_epi32(_mm_xor_si128(a, b), 1), low7));
}

// row := average(row, stored); with `keep` false, stored := the row as it came.
void blend_row(uint32_t* row, uint32_t* stored, size_t n, bool keep)
{
    size_t i = 0;
    if (!rui_overlaps(row, stored, n * 4)) {
        for (; i + 4 <= n; i += 4) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), average4(a, b));
            if (!keep)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(stored + i), a);
        }
    }
    for (; i < n; ++i) {
        uint32_t a, b;
        std::memcpy(&a, row + i, 4);
        std::memcpy(&b, stored + i, 4);
        uint32_t out = average(a, b);
        std::memcpy(row + i, &out, 4);
        if (!keep)
            std::memcpy(stored + i, &a, 4);
    }
}

// Step 2 of both entries: a new size (or no frame yet) drops the history, growing it first.
bool take_size(SkiffFrameBlend* b, int width, int height)
{
    if (b->history && b->has_history && b->width == uint32_t(width) && b->height == uint32_t(height))
        return true;
    if (!rui_history_reserve(&b->history, &b->capacity, size_t(width) * size_t(height)))
        return false;
    b->width = uint32_t(width);
    b->height = uint32_t(height);
    b->has_history = 0;
    return true;
}

} // namespace

extern "C" {

SkiffFrameBlend* skiff_frame_blend_create(void)
{
    return static_cast<SkiffFrameBlend*>(std::calloc(1, sizeof(SkiffFrameBlend)));
}

void skiff_frame_blend_destroy(SkiffFrameBlend* blend)
{
    if (!blend)
        return;
    std::free(blend->history);
    std::free(blend);
}

void skiff_frame_blend_reset(SkiffFrameBlend* blend)
{
    if (blend)
        blend->has_history = 0;
}

int skiff_frame_blend_apply(SkiffFrameBlend* blend, uint32_t* pixels, int width, int height, int stride)
{
    if (!blend || !rui_frame_acceptable(pixels, width, height, stride))
        return 0;
    if (!take_size(blend, width, height))
        return 0;
    int had = blend->has_history;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = rui_frame_row(pixels, stride, y);
        uint32_t* stored = blend->history + size_t(y) * size_t(width);
        if (had)
            blend_row(row, stored, size_t(width), false);
        else
            std::memmove(stored, row, size_t(width) * 4);
    }
    blend->has_history = 1;
    return had;
}

int skiff_frame_blend_apply_holding(SkiffFrameBlend* blend, uint32_t* pixels, int width, int height, int stride)
{
    if (!blend || !rui_frame_acceptable(pixels, width, height, stride))
        return 0;
    bool same = blend->history && blend->width == uint32_t(width) && blend->height == uint32_t(height);
    if (!same) {
        if (rui_history_reserve(&blend->history, &blend->capacity, size_t(width) * size_t(height))) {
            blend->width = uint32_t(width);
            blend->height = uint32_t(height);
            blend->has_history = 0;
        }
        return 0;
    }
    if (!blend->has_history)
        return 0;
    for (int y = 0; y < height; ++y)
        blend_row(rui_frame_row(pixels, stride, y), blend->history + size_t(y) * size_t(width), size_t(width), true);
    return 1;
}

} // extern "C"
