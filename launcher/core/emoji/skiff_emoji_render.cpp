// Rendering one emoji sequence (see skiff_emoji.h): a flag the sheet holds comes from the sheet,
// anything else from the colour font. The colour font is Noto Color Emoji through FreeType: its
// bitmap strike is loaded with FT_LOAD_COLOR, HarfBuzz shapes the text so that joiner
// sequences, flags, keycaps and skin tones become the font's single glyphs, the glyphs are
// composed premultiplied at the strike's size and box-filtered down to the height asked. The
// font is opened on the first render and kept for the process; a failed open is final.
#include "launcher/core/emoji/skiff_emoji.h"

#include "launcher/core/emoji/skiff_emoji_box.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// skiff_emoji_render tries the flag sheet first and turns to the font when the sheet has no match.
// The font path goes over the glyphs twice, first to measure pen positions and then to draw them
// on a canvas, which is averaged down into the output bitmap. Each load overwrites the face's
// single glyph slot, so a glyph has to be drawn before the next is loaded. The open font and the
// probe result are kept in globals that remember failure as well as success.
const char k_emoji_font_path[] = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
constexpr int k_max_box = 1024;
// The font size is the box height over this, as the platform layouts size their line box.
constexpr float k_line_ratio = 1.33f;

// Users go by ok and not by the pointers, since an open that fails halfway can leave some of them
// set.
struct FontState {
    bool tried = false;
    bool ok = false;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
};
FontState g;

bool g_probed = false;
bool g_backend = false;

bool open_font()
{
    if (g.tried)
        return g.ok;
    // Set before the first attempt, so each early return below also counts as the final answer.
    g.tried = true;
    if (FT_Init_FreeType(&g.lib) != 0)
        return false;
    if (FT_New_Face(g.lib, k_emoji_font_path, 0, &g.face) != 0)
        return false;
    // A bitmap font offers fixed strikes; the one with the largest y_ppem is taken so that
    // ordinary sizes are reached by shrinking. A scalable font is set to 128 pixels instead.
    if (FT_HAS_FIXED_SIZES(g.face)) {
        int best = 0;
        for (int i = 1; i < g.face->num_fixed_sizes; i++)
            if (g.face->available_sizes[i].y_ppem > g.face->available_sizes[best].y_ppem)
                best = i;
        if (FT_Select_Size(g.face, best) != 0)
            return false;
    } else if (FT_Set_Pixel_Sizes(g.face, 0, 128) != 0) {
        return false;
    }
    // Created after the size is selected, because HarfBuzz takes its scale from the face's current
    // size.
    g.font = hb_ft_font_create_referenced(g.face);
    g.ok = g.font != nullptr && g.face->size->metrics.y_ppem > 0;
    return g.ok;
}

// A premultiplied BGRA canvas at the strike's size.
struct Canvas {
    int w, h;
    std::vector<float> px; // B, G, R, A in 0..1, premultiplied

    // Source-over for premultiplied colour: the new value plus what shows through. Half-covered
    // white over opaque black gives 0.5 colour and 0.5 + 1 * 0.5 = 1 alpha. Pixels outside the
    // canvas are dropped, so glyphs may overhang it.
    void over(int x, int y, float b, float gr, float r, float a)
    {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0)
            return;
        float* d = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        const float k = 1.0f - a;
        d[0] = b + d[0] * k;
        d[1] = gr + d[1] * k;
        d[2] = r + d[2] * k;
        d[3] = a + d[3] * k;
    }
};

void draw_glyph(Canvas& cv, const FT_GlyphSlot slot, float pen_x, float baseline)
{
    const FT_Bitmap& bm = slot->bitmap;
    const int left = int(std::lround(pen_x)) + slot->bitmap_left;
    // bitmap_top counts upwards from the baseline while canvas rows count downwards, hence the
    // subtraction.
    const int top = int(std::lround(baseline)) - slot->bitmap_top;
    for (unsigned row = 0; row < bm.rows; row++) {
        const unsigned char* line =
            bm.pitch >= 0 ? bm.buffer + size_t(row) * size_t(bm.pitch)
                          : bm.buffer + size_t(bm.rows - 1 - row) * size_t(-bm.pitch);
        for (unsigned col = 0; col < bm.width; col++) {
            // FreeType's BGRA pixels are already premultiplied and go in unchanged. Grey coverage
            // becomes white by using the same value in all four channels; other pixel modes draw
            // nothing.
            if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
                const unsigned char* s = line + size_t(col) * 4;
                cv.over(left + int(col), top + int(row), s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f);
            } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                const float a = line[col] / 255.0f; // white text
                cv.over(left + int(col), top + int(row), a, a, a, a);
            }
        }
    }
}


} // namespace

int skiff_emoji_render_freetype(const char* text, uint64_t len, int32_t size, EmojiBitmap* out)
{
    if (size <= 0 || !text || len == 0 || !out || len > 0x7FFFFFFF)
        return 0;
    *out = EmojiBitmap{};
    if (size > k_max_box || !open_font())
        return 0;

    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text, int(len), 0, int(len));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(g.font, buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    std::vector<FT_UInt> glyphs;
    std::vector<float> pens;
    float advance = 0;
    for (unsigned i = 0; i < count; i++) {
        // After shaping, codepoint holds a glyph index and no longer a character. A glyph that
        // fails to load is left out of both vectors, which keeps them parallel, and adds no
        // advance.
        if (FT_Load_Glyph(g.face, info[i].codepoint, FT_LOAD_COLOR) != 0)
            continue;
        glyphs.push_back(info[i].codepoint);
        pens.push_back(advance);
        // Advances are in 64ths of a pixel.
        advance += float(g.face->glyph->advance.x) / 64.0f;
    }
    hb_buffer_destroy(buf);

    const float strike = float(g.face->size->metrics.y_ppem);
    // Converts strike pixels to output pixels. With a strike of 109 and size 32 the scale is about
    // 0.2207, so an advance of 136 gives 30.02, rounded up to a width of 31.
    const float scale = float(size) / k_line_ratio / strike;
    const float wf = std::ceil(advance * scale);
    // Written as a negation so that NaN fails too; a text with no loadable glyph has advance 0 and
    // stops here.
    if (!(wf >= 1) || wf > float(k_max_box))
        return 0;
    const int width = int(wf), height = size;

    Canvas cv;
    cv.w = int(std::ceil(advance));
    // Tall enough in strike pixels to cover the whole output height: 32 / 0.2207 rounds up to 145.
    cv.h = int(std::ceil(float(height) / scale));
    cv.px.assign(size_t(cv.w) * size_t(cv.h) * 4, 0.0f);
    const float asc = float(g.face->size->metrics.ascender) / 64.0f;
    const float desc = -float(g.face->size->metrics.descender) / 64.0f;
    // Centres the line vertically. With a canvas of 145, ascent 101 and descent 27, the baseline
    // is (145 - 128) / 2 + 101 = 109.5. FreeType's descender is negative below the baseline, so it
    // was negated above.
    const float baseline = (float(cv.h) - (asc + desc)) / 2.0f + asc;
    for (size_t i = 0; i < glyphs.size(); i++) {
        // Loaded again because the slot holds just the last glyph of the measuring pass.
        if (FT_Load_Glyph(g.face, glyphs[i], FT_LOAD_COLOR) != 0)
            continue;
        // Bitmap glyphs are ready to draw; an outline has to be rasterised into grey coverage
        // first.
        if (g.face->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Render_Glyph(g.face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        draw_glyph(cv, g.face->glyph, pens[i], baseline);
    }

    // From malloc because skiff_emoji_free releases it with free.
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size_t(width) * size_t(height) * 4));
    if (!pixels)
        return 0;
    const float step = 1.0f / scale;
    for (int y = 0; y < height; y++) {
        int y0 = 0, y1 = 0;
        skiff_emoji_box_span(y, step, cv.h, &y0, &y1);
        for (int x = 0; x < width; x++) {
            int x0 = 0, x1 = 0;
            skiff_emoji_box_span(x, step, cv.w, &x0, &x1);
            // Averaging happens while colour is still premultiplied, so clear pixels add no colour
            // of their own.
            float sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; sy++)
                for (int sx = x0; sx < x1; sx++)
                    for (int c = 0; c < 4; c++)
                        sum[c] += cv.px[(size_t(sy) * size_t(cv.w) + size_t(sx)) * 4 + size_t(c)];
            const float n = float((y1 - y0) * (x1 - x0));
            uint8_t bgra[4];
            for (int c = 0; c < 4; c++) {
                const float v = std::round(sum[c] / n * 255.0f);
                bgra[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
            // Premultiplied to straight alpha, then B and R swapped into R, G, B, A.
            const unsigned a = bgra[3];
            // Alpha 0 would divide by zero and 255 needs no change. In between, a channel of 64 at
            // alpha 128 becomes 64 * 255 / 128 = 127.
            if (a >= 1 && a <= 254)
                for (int c = 0; c < 3; c++) {
                    const unsigned v = unsigned(bgra[c]) * 255u / a;
                    bgra[c] = uint8_t(v > 255 ? 255 : v);
                }
            uint8_t* d = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
            d[0] = bgra[2];
            d[1] = bgra[1];
            d[2] = bgra[0];
            d[3] = bgra[3];
        }
    }
    out->width = width;
    out->height = height;
    out->pixels = pixels;
    return 1;
}

// Reports that the font opened, without the trial render that skiff_emoji_backend_name relies on.
const char* skiff_emoji_freetype_name(void) { return open_font() ? "freetype" : "none"; }

// Renders one emoji at size 16 and throws the bitmap away. The flag is set first, so a failed
// trial is not repeated.
static void probe(void)
{
    if (g_probed)
        return;
    g_probed = true;
    EmojiBitmap test{};
    if (skiff_emoji_render_freetype("\xF0\x9F\x98\x80", 4, 16, &test)) {
        g_backend = true;
        skiff_emoji_free(&test);
    }
}

const char* skiff_emoji_backend_name(void)
{
    probe();
    return g_backend ? "freetype" : "none";
}

int skiff_emoji_backend_available(void)
{
    probe();
    return g_backend ? 1 : 0;
}

int skiff_emoji_render(const char* text, uint64_t len, int32_t size, EmojiBitmap* out)
{
    if (!out)
        return 0;
    *out = EmojiBitmap{};
    if (!text || len == 0 || size <= 0)
        return 0;
    char first = 0, second = 0;
    // A flag found in the sheet returns before the probe, so it works without the colour font. A
    // pair the sheet lacks goes on to the font like other text.
    if (skiff_emoji_flags_code(text, len, &first, &second) && skiff_emoji_flags_has(first, second))
        return skiff_emoji_flags_render(first, second, size, out);
    probe();
    if (!g_backend)
        return 0;
    return skiff_emoji_render_freetype(text, len, size, out);
}

// The record is zeroed after the free, so a second call on it frees null and does no harm.
void skiff_emoji_free(EmojiBitmap* bitmap)
{
    if (!bitmap)
        return;
    std::free(bitmap->pixels);
    *bitmap = EmojiBitmap{};
}
