// The present image ring (see present_image_ring.h).
#include "host/diag/present_image_ring.h"

#include <cstdlib>

#include "runtime/core/util/psx_switches.h"

namespace {

// Keeps a circular history of small 16-bit images in static slots that all point into one lazily
// allocated block. Both pushes check that the ring accepts, claim the next slot, then pack pixels
// into it; the getters search the slots linearly and hand a match to fetch, which expands it into
// a fresh buffer. The write position, sequence counter and the frozen and disabled flags are
// shared by all of them, so pushes and fetches see the same state without synchronisation.
constexpr size_t k_block_pixels = size_t(k_present_image_ring_max_width) * k_present_image_ring_rows;

// Rows are packed at the slot's own width, so row r starts at pixels + r * width even though each
// slot has room for the maximum width.
struct Slot {
    s32 frame;
    s32 sequence;
    u16 width;
    u8 valid;
    u16* pixels;
};

Slot s_slots[k_present_image_ring_slots];
u16* s_storage;
int s_write;
s32 s_sequence;
int s_frozen;
int s_disabled; // switched off, or the storage could not be had
int s_enable_read; // the switch is read once, at the first push or query

bool enabled(void)
{
    // The flag is set before the switch is consulted, so later calls use the cached answer until
    // the test reset clears it.
    if (!s_enable_read) {
        s_enable_read = 1;
        s_disabled = !psx_switch_on("PSX_PRESENT_IMAGE_RING");
    }
    return !s_disabled;
}

bool ensure_storage(void)
{
    if (s_storage)
        return true;
    s_storage = static_cast<u16*>(std::calloc(k_block_pixels * k_present_image_ring_slots, sizeof(u16)));
    if (!s_storage) {
        // A failed allocation disables the ring, so later pushes stop at enabled() instead of
        // trying the large allocation again.
        s_disabled = 1;
        return false;
    }
    // Pixel pointers are assigned once here; take_slot changes the other fields only, so a reused
    // slot keeps its part of the block.
    for (int i = 0; i < k_present_image_ring_slots; i++)
        s_slots[i].pixels = s_storage + size_t(i) * k_block_pixels;
    return true;
}

Slot& take_slot(s32 frame, int width)
{
    Slot& s = s_slots[s_write];
    s_write = (s_write + 1) % k_present_image_ring_slots;
    s.frame = frame;
    // Incremented before use, so the first image gets sequence 1 and 0 can mean an empty ring.
    s.sequence = ++s_sequence;
    s.width = u16(width);
    s.valid = 1;
    return s;
}

int fetch(const Slot& s, u8** out_pixels, int* out_width, int* out_height)
{
    const size_t n = size_t(s.width) * k_present_image_ring_rows;
    u8* rgb = static_cast<u8*>(std::malloc(n * 3));
    if (!rgb)
        return 0;
    for (size_t i = 0; i < n; i++) {
        const u16 p = s.pixels[i];
        // The low bits lost in packing come back as zero: a full red of 31 becomes 248 and a full
        // green of 63 becomes 252.
        rgb[i * 3 + 0] = u8((p >> 11) << 3);
        rgb[i * 3 + 1] = u8(((p >> 5) & 63) << 2);
        rgb[i * 3 + 2] = u8((p & 31) << 3);
    }
    *out_pixels = rgb;
    if (out_width)
        *out_width = s.width;
    if (out_height)
        *out_height = k_present_image_ring_rows;
    return 1;
}

// The smallest and largest value of one field over the valid slots (both 0 when none);
// returns how many slots are valid. Null out-pointers are skipped.
int held_range(s32 Slot::*field, s32* lowest, s32* highest)
{
    int n = 0;
    s32 lo = 0, hi = 0;
    for (const Slot& s : s_slots) {
        if (!s.valid)
            continue;
        // The first valid slot seeds both bounds, so the initial zeros never count as held values.
        if (!n || s.*field < lo)
            lo = s.*field;
        if (!n || s.*field > hi)
            hi = s.*field;
        n++;
    }
    if (lowest)
        *lowest = lo;
    if (highest)
        *highest = hi;
    return n;
}

// The source rows (or columns) [lo, hi) that output row (or column) index of count
// averages: at least one, cut at the source's size.
void source_box(long long size, int index, int count, long long* lo, long long* hi)
{
    *lo = size * index / count;
    *hi = size * (index + 1) / count;
    // Needed when the source is smaller than the output: with 60 rows for 120, row 0 gives [0, 0)
    // and is widened to [0, 1).
    if (*hi < *lo + 1)
        *hi = *lo + 1;
    if (*hi > size)
        *hi = size;
}

} // namespace

int present_image_ring_thumb_w(int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    // Adding half the height rounds to nearest: 640x480 gives (76800 + 240) / 480 = 160.
    const long long w = (long long)width * k_present_image_ring_rows + height / 2;
    const long long t = w / height;
    return t < 1 ? 1 : t > k_present_image_ring_max_width ? k_present_image_ring_max_width : int(t);
}

// The frozen test comes first, so a frozen ring neither reads the switch nor allocates.
int present_image_ring_accepting(void) { return !s_frozen && enabled() && ensure_storage(); }

void present_image_ring_push(s32 frame, const u8* pixels, int width, int stride_bytes, int bottom_up)
{
    // The width limit protects the slot's fixed block, and it is tested before accepting so that a
    // rejected image does not trigger the allocation.
    if (!pixels || width < 1 || width > k_present_image_ring_max_width || !present_image_ring_accepting())
        return;
    Slot& s = take_slot(frame, width);
    for (int row = 0; row < k_present_image_ring_rows; row++) {
        const int src_row = bottom_up ? k_present_image_ring_rows - 1 - row : row;
        const u8* src = pixels + (long long)src_row * stride_bytes;
        u16* dst = s.pixels + size_t(row) * width;
        for (int x = 0; x < width; x++) {
            const u8* p = src + x * 4;
            dst[x] = u16((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
        }
    }
}

void present_image_ring_push_argb(s32 frame, const u32* pixels, int width, int height, int stride_pixels)
{
    if (!pixels || width < 1 || height < 1 || !present_image_ring_accepting())
        return;
    const int w = present_image_ring_thumb_w(width, height);
    Slot& s = take_slot(frame, w);
    for (int i = 0; i < k_present_image_ring_rows; i++) {
        u16* dst = s.pixels + size_t(i) * w;
        long long y0, y1;
        source_box(height, i, k_present_image_ring_rows, &y0, &y1);
        for (int j = 0; j < w; j++) {
            long long x0, x1;
            source_box(width, j, w, &x0, &x1);
            u64 r = 0, g = 0, b = 0, n = 0;
            for (long long y = y0; y < y1; y++)
                for (long long x = x0; x < x1; x++) {
                    const u32 p = pixels[y * stride_pixels + x];
                    b += p & 0xFF;
                    g += (p >> 8) & 0xFF;
                    r += (p >> 16) & 0xFF;
                    n++;
                }
            if (!n) {
                dst[j] = 0;
                continue;
            }
            r /= n;
            g /= n;
            b /= n;
            // Each 8-bit average keeps its top 5, 6 or 5 bits: red 200 (0xC8) becomes 0xC800.
            dst[j] = u16(((r << 8) & 0xF800) | ((g << 3) & 0x07E0) | (b >> 3));
        }
    }
}

void present_image_ring_set_frozen(int frozen) { s_frozen = frozen != 0; }
int present_image_ring_frozen(void) { return s_frozen; }

int present_image_ring_span(s32* oldest_frame, s32* newest_frame, int* count)
{
    const int n = held_range(&Slot::frame, oldest_frame, newest_frame);
    if (count)
        *count = n;
    return n;
}

s32 present_image_ring_sequence_span(s32* oldest, s32* newest)
{
    s32 hi = 0;
    held_range(&Slot::sequence, oldest, &hi);
    if (newest)
        *newest = hi;
    return hi;
}

int present_image_ring_get_rgb(s32 frame, u8** out_pixels, int* out_width, int* out_height)
{
    if (!out_pixels || !s_storage)
        return 0;
    // If a frame was pushed more than once, the lowest slot index wins, which need not be the
    // latest image; the sequence getter tells them apart.
    for (const Slot& s : s_slots)
        if (s.valid && s.frame == frame)
            return fetch(s, out_pixels, out_width, out_height);
    return 0;
}

int present_image_ring_get_sequence_rgb(s32 sequence, u8** out_pixels, int* out_width, int* out_height, s32* out_frame)
{
    if (!out_pixels || !s_storage)
        return 0;
    for (const Slot& s : s_slots)
        if (s.valid && s.sequence == sequence) {
            if (out_frame)
                *out_frame = s.frame;
            return fetch(s, out_pixels, out_width, out_height);
        }
    return 0;
}

void present_image_ring_reset_for_tests(void)
{
    std::free(s_storage);
    s_storage = nullptr;
    // This also clears the pixel pointers into the freed block; ensure_storage assigns them again.
    for (Slot& s : s_slots)
        s = {};
    s_write = 0;
    s_sequence = 0;
    s_frozen = 0;
    s_disabled = 0;
    s_enable_read = 0;
}
