// The on-screen display's state and images (see host_osd.h). Every element is shown or
// hidden; expiry is noticed lazily by the image and needs-present calls. The *_dirty flags
// read "the image reflects this": 0 forces a rebuild. s_needs_clear holds one more present
// after the last element goes, so its picture leaves the screen even on a still frame.
#include "host/host_osd.h"

#include <algorithm>
#include <cstring>

#include "host/host_font8x8.h"
#include "platform/sdl/plat_sdl.h"
#include "runtime/snapshot/savestate.h"

namespace {

// Characters kept per text; the buffers add one for the terminator.
constexpr int k_text_max = 63;
constexpr int k_default_ms = 2000;
constexpr int k_cell = 16; // a glyph's cell: 8 pixels scaled by 2
constexpr int k_margin = 4; // panel border around the text
constexpr int k_lines_max = 3;
constexpr int k_columns_max = 64;
// The largest panel is 64 * 16 + 8 = 1032 by 3 * 16 + 8 = 56 pixels, which sizes the static s_img.
constexpr int k_img_w_max = k_columns_max * k_cell + 2 * k_margin;
constexpr int k_img_h_max = k_lines_max * k_cell + 2 * k_margin;
constexpr int k_vol_w = 32, k_vol_h = 240, k_vol_frame = 4;
constexpr int k_vol_rows = k_vol_h - 2 * k_vol_frame; // 232 interior rows
constexpr u32 k_panel = 0xFF202020, k_ink = 0xFFFFFFFF, k_vol_frame_colour = 0xFFE0E0E0;

u32 sdl_ticks_ms(void) { return u32(plat_sdl_ticks_ms()); }

} // namespace

// Never null, as host_osd_set_clock puts SDL's tick in place of a null, so callers need no check.
static u32 (*s_ticks_ms)(void) = sdl_ticks_ms;

static char s_msg[k_text_max + 1];
static u32 s_expire_ms;
static u8 s_active;
static char s_status_msg[k_text_max + 1];
static u8 s_status_active;
static u8 s_status_dirty;
static char s_diagnostic_msg[2][k_text_max + 1];
// One flag for both diagnostics lines, set while either has text.
static u32 s_diagnostic_active;
static u32 s_diagnostic_dirty;
// Toast, status and diagnostics share one image, so it is current only while this flag and the two
// above are all set.
static u8 s_img_dirty;
static u8 s_needs_clear;
static u32 s_vol_expire_ms;
static u8 s_vol_active;
static u32 s_vol_dirty;
// The percentage the bar draws, kept apart from s_volume: showing a bar does not change the output
// volume.
static s32 s_vol_pct = 100;
static s32 s_volume = 100;
static u32 s_img[k_img_w_max * k_img_h_max];
static s32 s_img_w, s_img_h;
static u32 s_vol_img[k_vol_w * k_vol_h];

namespace {

// The text as the font draws it (its stand-ins for typographic characters), cut to 63.
void copy_text(char* dst, const char* src)
{
    // Zeroing the whole buffer matters beyond the terminator: host_osd_set_diagnostics compares
    // all 64 bytes, and leftovers would make equal texts differ.
    std::memset(dst, 0, k_text_max + 1);
    font8x8_fold_text(src, dst, k_text_max + 1);
}

u32 expiry(int duration_ms) { return s_ticks_ms() + u32(duration_ms < 1 ? k_default_ms : duration_ms); }

// With expiry at 0x10 and now at 0xFFFFFFF0 the difference is -32, so the element still shows; it
// ends when the tick reaches 0x10. This holds while durations stay below 2^31 ms.
bool has_expired(u32 expire_ms) { return s32(s_ticks_ms() - expire_ms) >= 0; }

// Ends a toast or volume bar whose time is up; true when the volume bar ended now.
bool expire_elements(void)
{
    if (s_active && has_expired(s_expire_ms)) {
        s_active = 0;
        s_msg[0] = 0;
        s_needs_clear = 1;
        // The panel may live on with the status or diagnostics lines, so it must be redrawn
        // without the toast.
        s_img_dirty = 0;
    }
    if (s_vol_active && has_expired(s_vol_expire_ms)) {
        s_vol_active = 0;
        s_needs_clear = 1;
        s_vol_dirty = 0;
        return true;
    }
    return false;
}

bool text_showing(void) { return s_active || s_status_active || s_diagnostic_active; }

// The panel's lines: the toast or status line, then the diagnostics lines, "\n" between
// non-empty parts.
void panel_text(char* out, size_t size)
{
    // A toast only covers the status line; the status text stays stored and returns when the toast
    // ends.
    const char* first = s_active ? s_msg : s_status_active ? s_status_msg : "";
    const char* d1 = s_diagnostic_msg[0];
    const char* d2 = s_diagnostic_msg[1];
    size_t n = 0;
    auto put = [&](const char* s) {
        // Stops one short of size, leaving room for the terminator.
        while (*s && n + 1 < size)
            out[n++] = *s++;
    };
    put(first);
    if (first[0] && d1[0])
        put("\n");
    put(d1);
    // Looks at both earlier parts, so with the first diagnostics line empty "A" and "B" join as
    // "A\nB" with no blank row between.
    if (d2[0] && (first[0] || d1[0]))
        put("\n");
    put(d2);
    out[n] = 0;
}

void draw_glyph(int x0, int y0, u8 c)
{
    const u8* g = font8x8_glyph(c);
    for (int row = 0; row < 8; row++)
        for (int bit = 0; bit < 8; bit++) {
            // Bit 0 is the leftmost pixel of a glyph row, as x grows with the bit number.
            if (!(g[row] >> bit & 1))
                continue;
            for (int dy = 0; dy < 2; dy++)
                for (int dx = 0; dx < 2; dx++) {
                    const int x = x0 + 2 * bit + dx, y = y0 + 2 * row + dy;
                    if (x >= 0 && x < s_img_w && y >= 0 && y < s_img_h)
                        s_img[y * s_img_w + x] = k_ink;
                }
        }
}

void build_text_image(void)
{
    // Room for three full texts, the two separators and the terminator.
    char text[3 * (k_text_max + 1) + 3];
    panel_text(text, sizeof text);
    int lines = 1, longest = 0, len = 0;
    // Measures first, because the panel's width is also the row stride that draw_glyph uses. Texts
    // may hold line breaks of their own, so more than three lines can arrive; counting stops at
    // the fourth.
    for (const char* p = text; *p && lines <= k_lines_max; p++) {
        if (*p == '\n') {
            lines++;
            len = 0;
        } else if (len < k_columns_max) {
            longest = std::max(longest, ++len);
        }
    }
    // "Slot 3 is empty" has 15 characters, giving 15 * 16 + 8 = 248 pixels by 24 for its single
    // line.
    s_img_w = std::clamp(longest * k_cell + 2 * k_margin, 1, k_img_w_max);
    s_img_h = std::min(lines, k_lines_max) * k_cell + 2 * k_margin;
    std::fill(s_img, s_img + s_img_w * s_img_h, k_panel);
    int line = 0, column = 0;
    for (const char* p = text; *p; p++) {
        if (*p == '\n') {
            if (++line >= k_lines_max)
                break;
            column = 0;
            continue;
        }
        // Columns past the 64th are skipped but still counted, until a line break starts again at
        // 0.
        if (column < k_columns_max)
            draw_glyph(k_margin + k_cell * column, k_margin + k_cell * line, u8(*p));
        column++;
    }
    // The image now reflects all three sources, so all three flags are set together.
    s_img_dirty = 1;
    s_status_dirty = 1;
    s_diagnostic_dirty = 1;
}

void build_volume_image(void)
{
    for (int y = 0; y < k_vol_h; y++)
        for (int x = 0; x < k_vol_w; x++) {
            const bool frame
                = x < k_vol_frame || x >= k_vol_w - k_vol_frame || y < k_vol_frame || y >= k_vol_h - k_vol_frame;
            s_vol_img[y * k_vol_w + x] = frame ? k_vol_frame_colour : k_panel;
        }
    // 50 percent gives (50 * 232 + 50) / 100 = 116 rows, filled upwards from the bottom frame: y
    // 120 to 235. 100 percent gives exactly 232.
    const int n = (std::min(s_vol_pct, 100) * k_vol_rows + 50) / 100; // the nearest whole row
    if (s_vol_pct > 0)
        for (int y = k_vol_h - k_vol_frame - n; y < k_vol_h - k_vol_frame; y++)
            std::fill(s_vol_img + y * k_vol_w + k_vol_frame, s_vol_img + y * k_vol_w + k_vol_w - k_vol_frame, k_ink);
    s_vol_dirty = 1;
}

void no_image(const u32** pixels, int* width, int* height)
{
    *pixels = nullptr;
    *width = *height = 0;
}

} // namespace

void host_osd_set_clock(u32 (*ticks_ms)(void)) { s_ticks_ms = ticks_ms ? ticks_ms : sdl_ticks_ms; }

void host_osd_push(const char* text, int duration_ms)
{
    if (!text || !text[0])
        return;
    copy_text(s_msg, text);
    s_expire_ms = expiry(duration_ms);
    s_active = 1;
    // A showing element forces presents by itself, so a pending clear is no longer needed; expiry
    // asks for a new one.
    s_needs_clear = 0;
    s_img_dirty = 0;
}

void host_osd_set_status(const char* text)
{
    if (text && text[0]) {
        copy_text(s_status_msg, text);
        s_status_active = 1;
        s_status_dirty = 0;
        s_needs_clear = 0;
        return;
    }
    // Only a line that was showing needs clearing; removing an absent one must not force a
    // present.
    if (s_status_active)
        s_needs_clear = 1;
    s_status_msg[0] = 0;
    s_status_active = 0;
    s_status_dirty = 0;
}

int host_osd_set_diagnostics(const char* line1, const char* line2)
{
    char next[2][k_text_max + 1];
    copy_text(next[0], line1);
    copy_text(next[1], line2);
    // Lets a caller set the same lines every frame without causing a rebuild.
    if (std::memcmp(next, s_diagnostic_msg, sizeof next) == 0)
        return 0;
    std::memcpy(s_diagnostic_msg, next, sizeof next);
    const u32 active = next[0][0] || next[1][0];
    if (!active && s_diagnostic_active)
        s_needs_clear = 1;
    s_diagnostic_active = active;
    s_diagnostic_dirty = 0;
    // Also 0 when this call has just emptied the lines; the clearing present is then requested
    // through s_needs_clear.
    return int(active);
}

void host_osd_show_volume(int percent, int duration_ms)
{
    s_vol_pct = std::clamp(percent, 0, 100);
    s_vol_expire_ms = expiry(duration_ms);
    s_vol_active = 1;
    s_needs_clear = 0;
    s_vol_dirty = 0;
}

s32 host_volume_get(void) { return s_volume; }

// Leaves the bar alone, even one that is showing an older value.
void host_volume_set(s32 v) { s_volume = std::clamp(v, 0, 100); }

s32 host_volume_adjust(s32 delta)
{
    // In 64 bits: a delta near the type's limits must clamp, not wrap.
    s_volume = s32(std::clamp<int64_t>(int64_t(s_volume) + delta, 0, 100));
    host_osd_show_volume(s_volume, k_default_ms);
    return s_volume;
}

int host_osd_needs_present(void)
{
    // Returns before expiry is looked at, so toasts that run out meanwhile are ended by a later
    // call here or by the image calls.
    if (psx_rewind_needs_present() || psx_savestate_menu_needs_present())
        return 1;
    // Must run before the flags are read, or an element whose time is up would still count as
    // showing.
    const bool volume_ended = expire_elements();
    if (text_showing() || s_vol_active || volume_ended)
        return 1;
    // Stays 1 on every call until host_osd_present_done drops it or a new toast, status line or
    // volume bar takes over.
    return s_needs_clear;
}

int host_osd_image(const u32** pixels, int* width, int* height)
{
    // A toast can end between the needs-present call and this one, so expiry is checked again
    // before choosing what to draw.
    expire_elements();
    if (!text_showing()) {
        no_image(pixels, width, height);
        return 0;
    }
    // The pixels are the static buffer itself, which the next rebuild overwrites.
    if (!(s_img_dirty && s_status_dirty && s_diagnostic_dirty))
        build_text_image();
    *pixels = s_img;
    *width = s_img_w;
    *height = s_img_h;
    return 1;
}

int host_osd_volume_image(const u32** pixels, int* width, int* height)
{
    expire_elements();
    if (!s_vol_active) {
        no_image(pixels, width, height);
        return 0;
    }
    if (!s_vol_dirty)
        build_volume_image();
    *pixels = s_vol_img;
    *width = k_vol_w;
    *height = k_vol_h;
    return 1;
}

void host_osd_present_done(void)
{
    // While anything still shows, the request is kept, so a toast ending under a visible volume
    // bar still gets its clearing present after the bar goes.
    if (!text_showing() && !s_vol_active)
        s_needs_clear = 0;
}
