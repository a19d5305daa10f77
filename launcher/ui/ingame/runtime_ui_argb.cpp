// The in-game menu drawn straight into a host's 0xAARRGGBB buffer, for hosts that present
// frames without a GPU interface: three clipped primitives (blended rectangle, frame, 5 x 7
// bitmap text) in the theme's colours, everything scaled by the whole number of 224-line
// steps in the buffer's height. Geometry is worked in 64 bits: a tall buffer's scale times the
// layout's constants passes 32 bits. Allocates nothing.
#include <emmintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "launcher/ui/ingame/runtime_ui.h"
#include "launcher/ui/ingame/runtime_ui_values.h"
#include "launcher/ui/launcher_theme.h"

namespace {

// Paints back to front: skiff_runtime_ui_render_argb8888 checks the buffer, wraps it in a Canvas,
// picks the scale, then hands over to render_menu or, with the menu closed, to render_toast_argb.
// Each shape and glyph pixel ends in rect, the one place that clips, so the layout code may pass
// coordinates outside the buffer. Nothing is kept between calls; the scroll position is worked out
// anew from the menu's cursor. The one field written here is status_frames, which counts down per
// drawn menu, so a host should render once per frame.
typedef int64_t i64;

// Rows top to bottom of the glyphs for 32 (space) to 95 (underscore); 16 is the leftmost
// pixel. Characters without a drawing of their own carry the replacement glyph (k_missing).
#define MISSING {14, 17, 2, 4, 4, 0, 4}
// Also drawn for codes outside the table: control bytes, 96 and 123 to 127.
const uint8_t k_missing[7] = MISSING;
// Indexed by character minus 32, after draw_text has folded lower case to upper. 'A' is 65, so
// entry 33; its first row 14 is binary 01110, which lights the middle three of five columns.
const uint8_t k_font[64][7] = {
    {0, 0, 0, 0, 0, 0, 0},       {4, 4, 4, 4, 4, 0, 4},      MISSING,
    {10, 31, 10, 10, 31, 10, 0}, MISSING,                    {17, 2, 4, 4, 8, 16, 17},
    MISSING,                     {4, 4, 2, 0, 0, 0, 0},      {2, 4, 8, 8, 8, 4, 2},
    {8, 4, 2, 2, 2, 4, 8},       MISSING,                    {0, 4, 4, 31, 4, 4, 0},
    {0, 0, 0, 0, 6, 6, 4},       {0, 0, 0, 31, 0, 0, 0},     {0, 0, 0, 0, 0, 6, 6},
    {1, 2, 2, 4, 8, 8, 16},      {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},
    {14, 17, 1, 2, 4, 8, 31},    {30, 1, 1, 14, 1, 1, 30},   {2, 6, 10, 18, 31, 2, 2},
    {31, 16, 16, 30, 1, 1, 30},  {14, 16, 16, 30, 17, 17, 14}, {31, 1, 2, 4, 8, 8, 8},
    {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 1, 14}, {0, 4, 4, 0, 4, 4, 0},
    MISSING,                     {2, 4, 8, 16, 8, 4, 2},     {0, 0, 31, 0, 31, 0, 0},
    {8, 4, 2, 1, 2, 4, 8},       {14, 17, 1, 2, 4, 0, 4},    MISSING,
    {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},
    {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
    {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},
    {7, 2, 2, 2, 18, 18, 12},    {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},
    {17, 27, 21, 21, 17, 17, 17}, {17, 25, 21, 19, 17, 17, 17}, {14, 17, 17, 17, 17, 17, 14},
    {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
    {15, 16, 16, 14, 1, 1, 30},  {31, 4, 4, 4, 4, 4, 4},     {17, 17, 17, 17, 17, 17, 14},
    {17, 17, 17, 17, 17, 10, 4}, {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},
    {17, 17, 10, 4, 4, 4, 4},    {31, 1, 2, 4, 8, 16, 31},   {14, 8, 8, 8, 8, 8, 14},
    MISSING,                     {14, 2, 2, 2, 2, 2, 14},    MISSING,
    {0, 0, 0, 0, 0, 0, 31},
};
#undef MISSING

const char k_hint[] = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
// The title counts as one of these, so a titled toast shows at most seven lines of body; further
// lines are dropped.
const int k_toast_lines = 8;

// A borrowed view of the host's buffer. Width and height are in pixels, stride is in bytes.
struct Canvas {
    uint32_t* pixels;
    i64 w, h, stride;

    // Steps in bytes because the stride need not be a multiple of 4. Rows may then be unaligned,
    // which is why pixels are read and written through memcpy or unaligned loads. y must already
    // be clipped to 0..h-1.
    uint32_t* row(i64 y) const
    {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(pixels) + size_t(y) * size_t(stride));
    }
};

// Leaves the top byte zero; rect and blend_span add the opaque alpha. Channels must lie in 0..1,
// as nothing is clamped, and fractions are cut off: 0.5 gives 127.
uint32_t rgb(const LauncherThemeColor& c)
{
    return uint32_t(int(c.r * 255)) << 16 | uint32_t(int(c.g * 255)) << 8 | uint32_t(int(c.b * 255));
}

// p[0..n) := (alpha x colour + (255 - alpha) x old) / 255 per channel, opaque. The division
// is exact as (x + 1 + (x >> 8)) >> 8 for every x up to 255 x 255.
void blend_span(uint32_t* p, size_t n, uint32_t color, uint32_t alpha)
{
    // The two weights add up to 255, so alpha must not exceed 255 or this wraps around.
    const uint32_t na = 255 - alpha;
    const uint32_t cr = color >> 16 & 0xFF, cg = color >> 8 & 0xFF, cb = color & 0xFF;
    size_t i = 0;
    // The sums fit unsigned 16-bit lanes: at most 255 x 255 = 65025, and the division adds 1 + 254
    // to reach 65280. The casts to short only carry the bits.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const __m128i keep = _mm_set1_epi16(short(na));
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    // alpha x colour per 16-bit lane of two pixels (B, G, R, A order in memory).
    const __m128i base = _mm_setr_epi16(short(alpha * cb), short(alpha * cg), short(alpha * cr), 0,
                                        short(alpha * cb), short(alpha * cg), short(alpha * cr), 0);
    for (; i + 4 <= n; i += 4) {
        __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i halves[2] = {_mm_unpacklo_epi8(old, zero), _mm_unpackhi_epi8(old, zero)};
        for (__m128i& x : halves) {
            // With alpha 128, colour 255 and old 100 the sum is 32640 + 12700 = 45340; adding 1
            // and 177, then shifting by 8, gives 177, the same as 45340 / 255 rounded down.
            x = _mm_add_epi16(base, _mm_mullo_epi16(x, keep));
            x = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
        }
        // The fourth lane holds a scaled-down old alpha, which the OR replaces with 255.
        __m128i out = _mm_or_si128(_mm_packus_epi16(halves[0], halves[1]), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), out);
    }
    // The last zero to three pixels. Plain division rounds down exactly as the vector path does,
    // so no seam shows where the two meet.
    for (; i < n; ++i) {
        uint32_t old;
        std::memcpy(&old, p + i, 4);
        uint32_t r = (alpha * cr + na * (old >> 16 & 0xFF)) / 255;
        uint32_t g = (alpha * cg + na * (old >> 8 & 0xFF)) / 255;
        uint32_t b = (alpha * cb + na * (old & 0xFF)) / 255;
        uint32_t out = 0xFF000000u | r << 16 | g << 8 | b;
        std::memcpy(p + i, &out, 4);
    }
}

// Fills the part of the rectangle inside the canvas; an empty or negative size draws nothing.
// Alpha 255 and above writes the colour directly, negative alpha counts as 0, and alpha 0 keeps
// the old colour but still makes the pixel opaque.
void rect(const Canvas& cv, i64 x, i64 y, i64 w, i64 h, uint32_t color, int alpha)
{
    // The far edges come from the unclipped x and y, so a rectangle at -3 with width 10 covers
    // columns 0 to 6 rather than 0 to 9.
    i64 x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    i64 x1 = x + w > cv.w ? cv.w : x + w, y1 = y + h > cv.h ? cv.h : y + h;
    if (x0 >= x1 || y0 >= y1)
        return;
    const uint32_t solid = 0xFF000000u | color;
    const uint32_t a = uint32_t(alpha < 0 ? 0 : alpha);
    for (i64 yy = y0; yy < y1; ++yy) {
        uint32_t* p = cv.row(yy) + x0;
        if (a >= 255) {
            for (i64 xx = x0; xx < x1; ++xx, ++p)
                std::memcpy(p, &solid, 4);
        } else {
            blend_span(p, size_t(x1 - x0), color, a);
        }
    }
}

// The frame lies inside the rectangle, t pixels thick. Corners are painted twice, which is
// harmless only because the strips are opaque.
void outline(const Canvas& cv, i64 x, i64 y, i64 w, i64 h, i64 t, uint32_t color)
{
    rect(cv, x, y, w, t, color, 255);
    rect(cv, x, y + h - t, w, t, color, 255);
    rect(cv, x, y, t, h, color, 255);
    rect(cv, x + w - t, y, t, h, color, 255);
}

// Six units per character, the gap after the last one included: "ON" at scale 2 is 24. It must
// skip the same bytes as draw_text, or right-aligned text would land off its mark.
i64 text_width(const char* text, i64 scale)
{
    i64 n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 128)
            ++n;
    return n * 6 * scale;
}

// Draws until a whole character no longer fits before `right`, an exclusive pixel column; there is
// no wrapping. At scale 2 from x = 0 with right = 22, characters at 0 and 12 fit and the third is
// dropped.
void draw_text(const Canvas& cv, i64 x, i64 y, i64 scale, uint32_t color, const char* text, i64 right)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p >= 128)
            continue;
        // Tests five units, not six, since the trailing gap may pass the limit.
        if (x + 5 * scale > right)
            return;
        int c = *p >= 'a' && *p <= 'z' ? *p - 32 : *p;
        // Control bytes below the space have no drawing either.
        const uint8_t* glyph = c >= 32 && c - 32 < 64 ? k_font[c - 32] : k_missing;
        // Each set bit becomes a scale x scale square.
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if (glyph[r] & (16 >> col))
                    rect(cv, x + col * scale, y + r * scale, scale, scale, color, 255);
        x += 6 * scale;
    }
}

// Draws the toast centred near the top, d being the layout unit. Lines are split at newlines only,
// and one too long for the box is cut.
void render_toast_argb(const SkiffRuntimeUi* ui, const Canvas& cv, const LauncherTheme& th, i64 d)
{
    // The copy below does no length check: toast_text with its terminator must fit in
    // SKIFF_RUNTIME_UI_TOAST_BODY_BYTES.
    char lines[k_toast_lines][SKIFF_RUNTIME_UI_TOAST_BODY_BYTES];
    int count = 0;
    bool first_is_title = false;
    if (ui->toast_title[0]) {
        std::snprintf(lines[count++], sizeof lines[0], "%s", ui->toast_title);
        first_is_title = true;
    }
    const char* rest = ui->toast_text;
    // An empty line between two newlines takes up a row, but a newline at the very end adds none:
    // "A\n\nB" gives three lines, "A\n" one.
    while (*rest && count < k_toast_lines) {
        const char* end = std::strchr(rest, '\n');
        size_t n = end ? size_t(end - rest) : std::strlen(rest);
        std::memcpy(lines[count], rest, n);
        lines[count++][n] = 0;
        rest = end ? end + 1 : rest + n;
    }
    i64 longest = 0;
    for (int i = 0; i < count; ++i) {
        i64 w = text_width(lines[i], d);
        longest = w > longest ? w : longest;
    }
    // Four units of padding on each side, capped so that at least one unit of canvas stays free
    // left and right.
    i64 tw = longest + 8 * d < cv.w - 2 * d ? longest + 8 * d : cv.w - 2 * d;
    // Rows are 9 units apart and glyphs 7 high, so this leaves 4 units above the first line and
    // below the last.
    i64 th_ = 6 * d + 9 * d * count;
    i64 x = (cv.w - tw) / 2, y = 4 * d;
    rect(cv, x, y, tw, th_, rgb(th.panel), int(ui->panel_opacity * 230));
    // Half a unit thick, but never under one pixel: d = 1 gives 1, d = 5 gives 2.
    i64 ring = (d > 2 ? d : 2) / 2;
    outline(cv, x, y, tw, th_, ring, rgb(th.link));
    for (int i = 0; i < count; ++i) {
        uint32_t color = i == 0 && first_is_title ? rgb(th.link) : rgb(th.text);
        draw_text(cv, x + 4 * d, 8 * d + 9 * d * i, d, color, lines[i], x + tw - 4 * d);
    }
}

// The value shown at the right of an item row.
void value_text(const SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* it, char* out, size_t cap)
{
    if (it->kind == SKIFF_RUNTIME_UI_ACTION) {
        std::snprintf(out, cap, ">");
        return;
    }
    rui_value_text(ui, it, "?", out, cap);
}

// Lays out the whole menu in units of S and draws it over the game. It also uses up one frame of
// the status message.
void render_menu(SkiffRuntimeUi* ui, const Canvas& cv, i64 S)
{
    LauncherTheme th;
    launcher_theme_by_name(&th, ui->theme_name);
    const i64 W = cv.w, H = cv.h;

    // The backdrop is black laid over the game at alpha A.
    int A = int(ui->backdrop_dim * 130.0f / 0.5882353f);
    // A dim of 0.5882353 comes out at about 130 of 255, and 1.0 at about 221.
    rect(cv, 0, 0, W, H, 0, A);

    // The panel is at most 244 units wide and keeps 6 units free on each side. A 320 x 224 buffer
    // has S = 1, PW = 244, PX = 38 and B = 218.
    i64 PW = 244 * S < W - 12 * S ? 244 * S : W - 12 * S;
    i64 PX = (W - PW) / 2, PH = H - 12 * S, B = H - 6 * S;
    rect(cv, PX, 6 * S, PW, PH, rgb(th.panel), int(ui->panel_opacity * 238));
    outline(cv, PX, 6 * S, PW, PH, S, rgb(th.link));
    i64 L = PX + 8 * S, R = PX + PW - 8 * S;

    const char* title = ui->menu_title ? ui->menu_title : "Settings";
    draw_text(cv, L, 14 * S, S, rgb(th.link), title, R);
    // Extra height for a second heading row. At PW = 244 there are 228 units for text: a title of
    // 20 characters and a subtitle of 18 need 120 + 108 + 4 = 232, so the subtitle and all rows
    // move down 10 units.
    i64 O = 0;
    if (ui->menu_subtitle && ui->menu_subtitle[0]) {
        i64 sw = text_width(ui->menu_subtitle, S);
        if (text_width(title, S) + sw + 4 * S > PW - 16 * S)
            O = 10 * S;
        // A subtitle wider than the panel starts at the left edge and loses its end.
        draw_text(cv, R - sw > L ? R - sw : L, 14 * S + O, S, rgb(th.text_dim), ui->menu_subtitle, R);
    }
    rect(cv, L, 30 * S + O, R - L, S, rgb(th.border), 255);

    i64 y0 = 38 * S + O, row_h = 15 * S;
    // For a 224-line buffer this is (218 - 28 - 38) / 15 = 10 rows. At least one is kept so that a
    // short buffer still shows the cursor's row.
    i64 visible = (B - 28 * S - y0) / row_h;
    if (visible < 1)
        visible = 1;
    // Sections and items share the loop below; these two values select which list it walks.
    i64 rows = ui->in_section ? skiff_runtime_ui_section_item_count(ui, ui->section) : ui->section_count;
    i64 cursor = ui->in_section ? ui->item : ui->section;
    // Once the cursor passes the window it stays on the bottom row: with 10 visible rows and
    // cursor 12, rows 3 to 12 show.
    i64 first = cursor < visible ? 0 : cursor - visible + 1;
    for (i64 pos = 0; pos < visible && first + pos < rows; ++pos) {
        i64 index = first + pos, y = y0 + row_h * pos;
        bool at_cursor = index == cursor;
        // Drawn before the text so that the text lies on top.
        if (at_cursor)
            rect(cv, PX + 4 * S, y - 3 * S, PW - 8 * S, row_h, rgb(th.frame_hover), 255);
        if (!ui->in_section) {
            draw_text(cv, L, y, S, rgb(at_cursor ? th.text : th.text_dim), ui->section_names[index], R - 12 * S);
            draw_text(cv, R - 5 * S, y, S, rgb(at_cursor ? th.link : th.text_dim), ">", R);
            continue;
        }
        const SkiffRuntimeUiItem* it = skiff_runtime_ui_section_item(ui, ui->section, uint32_t(index));
        // The row stays blank but keeps its place, so positions still match the cursor.
        if (!it)
            continue;
        char value[64];
        value_text(ui, it, value, sizeof value);
        // A disabled item under the cursor gets the highlight bar but keeps dim text.
        bool lit = at_cursor && skiff_runtime_ui_item_enabled(ui, it);
        // The value is measured first; the label gets what is left, less 8 units.
        i64 vw = text_width(value, S);
        draw_text(cv, L, y, S, rgb(lit ? th.text : th.text_dim), it->label ? it->label : "", R - vw - 8 * S);
        draw_text(cv, R - vw, y, S, rgb(lit ? th.link : th.text_dim), value, R);
    }

    // Comes after the rows because the highlight of the last one can reach this line.
    rect(cv, L, B - 32 * S, R - L, S, rgb(th.border), 255);
    const char* footer = k_hint;
    if (ui->in_section) {
        const SkiffRuntimeUiItem* it = skiff_runtime_ui_section_item(ui, ui->section, ui->item);
        if (it && it->help && it->help[0])
            footer = it->help;
    }
    draw_text(cv, L, B - 25 * S, S, rgb(th.text_dim), footer, R);
    // Counts calls that draw the menu, not time.
    if (ui->status_frames > 0) {
        draw_text(cv, R - text_width(ui->status_message, S), B - 12 * S, S, rgb(th.link), ui->status_message, R);
        --ui->status_frames;
    }
    // Last, so that the toast covers the menu.
    if (skiff_runtime_ui_toast_visible(ui))
        render_toast_argb(ui, cv, th, S);
}

} // namespace

extern "C" void skiff_runtime_ui_render_argb8888(SkiffRuntimeUi* ui, uint32_t* pixels, int width, int height,
                                                 int stride)
{
    // Stride is in bytes, and the comparison is in 64 bits because 4 x width can overflow an int.
    if (!ui || !pixels || width <= 0 || height <= 0 || i64(stride) < 4 * i64(width))
        return;
    if (uint64_t(width) * uint64_t(height) > UINT32_MAX)
        return;
    Canvas cv{pixels, width, height, stride};
    // Rounded down: 1080 lines give 4, and anything below 448 gives 1.
    i64 S = height / 224 < 1 ? 1 : height / 224;
    // render_menu draws the toast itself, hence the else. With the menu closed and no toast the
    // buffer is left untouched.
    if (ui->open) {
        render_menu(ui, cv, S);
    } else if (skiff_runtime_ui_toast_visible(ui)) {
        LauncherTheme th;
        launcher_theme_by_name(&th, ui->theme_name);
        render_toast_argb(ui, cv, th, S);
    }
}
