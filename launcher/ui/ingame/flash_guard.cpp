// The photosensitivity limiter (see flash_guard.h). Means sample one pixel in eight (every
// fourth of every second row). A limited pixel's colour bytes become
// h + floor(f x (c - h) / 256); the 128-bit path gets that floor exactly from the high half
// of the 16-bit product ((c - h) << 7) x (f << 1).
#include "launcher/ui/ingame/flash_guard.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "launcher/ui/ingame/frame_buffer.h"

namespace {

// Each frame's channel means are compared twice. Against the previous input they reveal reversals
// of brightness direction, which arm the flicker hold; against the previous output they decide
// whether the rows are blended toward the history. On both outcomes the history and its means end
// up describing the picture as it left, so the next call measures from what was shown. The first
// frame after creation, a reset or a size change is only stored.
void channel_means(const uint32_t* pixels, int width, int height, int stride, int out[3])
{
    uint64_t sum[3] = {0, 0, 0}, samples = 0;
    for (int y = 0; y < height; y += 2) {
        const uint32_t* row = rui_frame_row(const_cast<uint32_t*>(pixels), stride, y);
        for (int x = 0; x < width; x += 4) {
            uint32_t p;
            std::memcpy(&p, row + x, 4);
            sum[0] += p & 0xFF;
            sum[1] += p >> 8 & 0xFF;
            sum[2] += p >> 16 & 0xFF;
            ++samples;
        }
    }
    // Positive sizes always sample pixel (0, 0); this keeps the division defined for empty ones.
    if (samples == 0)
        samples = 1;
    for (int c = 0; c < 3; ++c)
        out[c] = int(sum[c] / samples);
}

// The right shift of a negative product rounds down, not toward zero. With c = 10, h = 20, f =
// 128: -1280 >> 8 = -5, giving 15. For f from 1 to 255 the result stays between h and c, so no
// byte spills into its neighbour.
inline uint32_t limit_pixel(uint32_t c, uint32_t h, int f)
{
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        int cb = int(c >> shift & 0xFF), hb = int(h >> shift & 0xFF);
        int v = hb + ((f * (cb - hb)) >> 8);
        out |= uint32_t(v) << shift;
    }
    return out;
}

// Four pixels' 8 colour-and-alpha bytes as 16-bit lanes: h + floor(f (c - h) / 256) each.
inline __m128i limit_half(__m128i c16, __m128i h16, __m128i f2)
{
    // A difference of at most 255 times 128 is 32640, which still fits a signed lane; a shift by 8
    // would not.
    __m128i diff = _mm_slli_epi16(_mm_sub_epi16(c16, h16), 7);
    return _mm_add_epi16(h16, _mm_mulhi_epi16(diff, f2));
}

// row and stored := the limited row.
void limit_row(uint32_t* row, uint32_t* stored, size_t n, int f)
{
    size_t i = 0;
    // When the ranges share memory, i stays 0 and the scalar loop takes the whole row pixel by
    // pixel. Otherwise it only finishes the last n % 4 pixels.
    if (!rui_overlaps(row, stored, n * 4)) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i f2 = _mm_set1_epi16(short(f << 1));
        const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
        for (; i + 4 <= n; i += 4) {
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + i));
            __m128i lo = limit_half(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(h, zero), f2);
            __m128i hi = limit_half(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(h, zero), f2);
            __m128i out = _mm_packus_epi16(lo, hi);
            // The lanes blended alpha along with the colours, so the incoming alpha is put back
            // here.
            out = _mm_or_si128(_mm_andnot_si128(alpha, out), _mm_and_si128(alpha, c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), out);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(stored + i), out);
        }
    }
    for (; i < n; ++i) {
        uint32_t c, h;
        std::memcpy(&c, row + i, 4);
        std::memcpy(&h, stored + i, 4);
        uint32_t out = limit_pixel(c, h, f);
        std::memcpy(row + i, &out, 4);
        std::memcpy(stored + i, &out, 4);
    }
}

void store_frame(SkiffFlashGuard* g, uint32_t* pixels, int width, int height, int stride, const int means[3])
{
    for (int y = 0; y < height; ++y)
        std::memmove(g->history + size_t(y) * size_t(width), rui_frame_row(pixels, stride, y), size_t(width) * 4);
    std::memcpy(g->history_means, means, sizeof g->history_means);
}

int largest_difference(const int a[3], const int b[3])
{
    int d = 0;
    // The largest channel decides, so a jump in red alone counts in full.
    for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(a[c] - b[c]));
    return d;
}

} // namespace

extern "C" {

SkiffFlashGuard* skiff_flash_guard_create(void)
{
    // Zeroed memory means no history, no hold and empty statistics.
    SkiffFlashGuard* g = static_cast<SkiffFlashGuard*>(std::calloc(1, sizeof(SkiffFlashGuard)));
    if (g)
        g->limit = SKIFF_FLASH_GUARD_DEFAULT_LIMIT;
    return g;
}

void skiff_flash_guard_destroy(SkiffFlashGuard* guard)
{
    if (!guard)
        return;
    std::free(guard->history);
    std::free(guard);
}

void skiff_flash_guard_set_limit(SkiffFlashGuard* guard, int limit)
{
    if (guard)
        guard->limit = limit < 1 ? 0 : limit > 255 ? 255 : limit;
}

int skiff_flash_guard_get_limit(const SkiffFlashGuard* guard)
{
    return guard ? guard->limit : 0;
}

void skiff_flash_guard_reset(SkiffFlashGuard* guard)
{
    if (!guard)
        return;
    // The buffer stays allocated for reuse. last_means needs no clearing because it is read only
    // while has_history is set.
    guard->has_history = 0;
    guard->consecutive = 0;
    guard->last_direction = 0;
    guard->hold = 0;
}

int skiff_flash_guard_apply(SkiffFlashGuard* g, uint32_t* pixels, int width, int height, int stride)
{
    if (!g || g->limit == 0 || !rui_frame_acceptable(pixels, width, height, stride))
        return 0;
    if (!g->has_history || g->width != uint32_t(width) || g->height != uint32_t(height)) {
        // On failure the recorded size and state are unchanged, the frame passes as it came, and
        // the next call tries again.
        if (!rui_history_reserve(&g->history, &g->capacity, size_t(width) * size_t(height)))
            return 0;
        g->width = uint32_t(width);
        g->height = uint32_t(height);
        skiff_flash_guard_reset(g);
    }
    ++g->frames;
    int m[3];
    channel_means(pixels, width, height, stride, m);

    if (g->has_history) {
        int d = largest_difference(m, g->last_means);
        // The signed sum gives the direction. Red +20 with green -20 sums to 0: a large change,
        // but no direction.
        int s = (m[0] - g->last_means[0]) + (m[1] - g->last_means[1]) + (m[2] - g->last_means[2]);
        g->largest_change = std::max(g->largest_change, d);
        if (d >= g->limit && s != 0) {
            int direction = s > 0 ? 1 : -1;
            if (g->last_direction != 0 && g->last_direction != direction) {
                // Reversals during a running hold only restart it, so continuous flashing counts
                // as one event.
                if (g->hold == 0)
                    ++g->flicker_events;
                g->hold = SKIFF_FLASH_GUARD_HOLD_FRAMES;
            }
            g->last_direction = direction;
        }
    }
    // Runs before the limiting test, so the frame that arms the hold already uses up one count.
    if (g->hold > 0)
        --g->hold;
    // Taken before any blending, so the game's own flashing is still detected while the output is
    // damped.
    std::memcpy(g->last_means, m, sizeof g->last_means);

    if (!g->has_history) {
        store_frame(g, pixels, width, height, stride, m);
        g->has_history = 1;
        g->consecutive = 0;
        return 0;
    }
    int big = largest_difference(m, g->history_means);
    // A uniform step from 0 to 100 with limit 12 and no hold comes out as 11, then 22, then 100:
    // the third frame finds consecutive at 2 and passes.
    if (big > g->limit && (g->consecutive < 2 || g->hold > 0)) {
        // For limit 12 and a jump of 100, f = 3072 / 100 = 30, so about 30/256 of the way is kept,
        // or 11.
        int f = int(int64_t(g->limit) * 256 / big);
        f = f < 1 ? 1 : f > 255 ? 255 : f;
        for (int y = 0; y < height; ++y)
            limit_row(rui_frame_row(pixels, stride, y), g->history + size_t(y) * size_t(width), size_t(width), f);
        // Measured again from the blended rows, since rounding down makes the real means differ
        // slightly from the calculated ones.
        channel_means(pixels, width, height, stride, g->history_means);
        ++g->consecutive;
        ++g->limited;
        return 1;
    }
    g->consecutive = 0;
    store_frame(g, pixels, width, height, stride, m);
    return 0;
}

void skiff_flash_guard_get_stats(const SkiffFlashGuard* guard, SkiffFlashGuardStats* out)
{
    if (!out)
        return;
    // Zeroed first, so a null guard reports all zeros.
    std::memset(out, 0, sizeof *out);
    if (!guard)
        return;
    out->frames = guard->frames;
    out->limited = guard->limited;
    out->flicker_events = guard->flicker_events;
    out->largest_change = guard->largest_change;
    out->holding = guard->hold > 0 ? 1 : 0;
}

} // extern "C"
