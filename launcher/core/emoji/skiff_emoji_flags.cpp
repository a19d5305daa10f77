// The flag sheet (see skiff_emoji.h): loaded from a PNG through stb_image, its 26 x 26 presence
// table, and flags scaled to a pixel height by an alpha-weighted box filter. The sheet's pixels
// are owned here and live until a later successful load replaces them.
#include "launcher/core/emoji/skiff_emoji.h"

#include "launcher/core/emoji/skiff_emoji_box.h"

#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Keeps one decoded RGBA sheet and a table of its filled cells, so later lookups and renders need
// no file access or decoding. A load replaces the sheet, the cell sizes and the table together. A
// render turns two letters into a row and column, refuses an empty cell, and averages a box of the
// cell's pixels for each output pixel. Until a load has succeeded, lookups and renders return 0.
constexpr int k_letters = 26;
const uint8_t k_png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint8_t* g_sheet = nullptr;
int g_sheet_w = 0;
int g_cell_w = 0;
int g_cell_h = 0;
// Indexed [first letter][second letter] and rebuilt from the alpha channel on each successful
// load.
uint8_t g_present[k_letters][k_letters];

// The letter's index, upper case taken for lower; -1 outside A to Z.
int letter_index(char c)
{
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

// Rounds halves up, then limits to a byte: 127.5 becomes 128.
uint8_t clamp_byte(float v)
{
    const float r = std::trunc(v + 0.5f);
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}


} // namespace

int skiff_emoji_flags_load(const char* path)
{
    if (!path || !path[0])
        return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The upper limit is there because stb_image takes the length as an int. The signature test
    // keeps out the other formats stb_image could decode.
    if (bytes.size() < sizeof k_png_signature || bytes.size() > 0x7FFFFFFF ||
        std::memcmp(bytes.data(), k_png_signature, sizeof k_png_signature) != 0)
        return 0;
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    if (!px)
        return 0;
    // Cells must be whole pixels: 2600x1820 gives cells of 100x70, while a width of 2601 is
    // refused.
    if (w < k_letters || h < k_letters || w % k_letters || h % k_letters) {
        stbi_image_free(px);
        return 0;
    }
    // The old sheet is freed once the new one has passed all checks; on the first load it is null,
    // which is allowed.
    stbi_image_free(g_sheet);
    g_sheet = px;
    g_sheet_w = w;
    g_cell_w = w / k_letters;
    g_cell_h = h / k_letters;
    std::memset(g_present, 0, sizeof g_present);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3])
                g_present[y / g_cell_h][x / g_cell_w] = 1;
    return 1;
}

int skiff_emoji_flags_available(void) { return g_sheet != nullptr; }

int skiff_emoji_flags_has(char first, char second)
{
    const int r = letter_index(first), c = letter_index(second);
    return g_sheet && r >= 0 && c >= 0 && g_present[r][c];
}

int skiff_emoji_flags_render(char first, char second, int32_t size, EmojiBitmap* out)
{
    if (!out)
        return 0;
    *out = EmojiBitmap{};
    const int r = letter_index(first), c = letter_index(second);
    if (r < 0 || c < 0 || !g_sheet || size <= 0 || !g_present[r][c])
        return 0;
    // The width follows the cell's shape: a 100x70 cell at size 32 gives 45.7, rounded to 46.
    const float fw = std::trunc(float(size) * float(g_cell_w) / float(g_cell_h) + 0.5f);
    // Tested as a float, before the conversion to int; a narrow cell at a small size can round to
    // 0.
    if (!(fw > 0) || fw > 1e6f)
        return 0;
    const int ow = int(fw);
    const float sx = float(g_cell_w) / float(ow), sy = float(g_cell_h) / float(size);
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size_t(ow) * size_t(size) * 4));
    if (!pixels)
        return 0;
    const size_t ox = size_t(c) * size_t(g_cell_w), oy = size_t(r) * size_t(g_cell_h);
    for (int y = 0; y < size; y++) {
        int y0 = 0, y1 = 0;
        skiff_emoji_box_span(y, sy, g_cell_h, &y0, &y1);
        for (int x = 0; x < ow; x++) {
            int x0 = 0, x1 = 0;
            skiff_emoji_box_span(x, sx, g_cell_w, &x0, &x1);
            float sum_r = 0, sum_g = 0, sum_b = 0, sum_a = 0;
            for (int sy_i = y0; sy_i < y1; sy_i++)
                for (int sx_i = x0; sx_i < x1; sx_i++) {
                    const uint8_t* s = g_sheet + ((oy + size_t(sy_i)) * size_t(g_sheet_w) + ox + size_t(sx_i)) * 4;
                    // Colour is weighted by alpha so that clear pixels do not tint the edges. One
                    // opaque red and one clear pixel average to red 255 with alpha 128.
                    const float a = float(s[3]) / 255.0f;
                    sum_r += float(s[0]) * a;
                    sum_g += float(s[1]) * a;
                    sum_b += float(s[2]) * a;
                    sum_a += a;
                }
            uint8_t* d = pixels + (size_t(y) * size_t(ow) + size_t(x)) * 4;
            // A fully clear box has no weight to divide by, so it becomes transparent black.
            if (sum_a <= 0) {
                std::memset(d, 0, 4);
                continue;
            }
            const float count = float((y1 - y0) * (x1 - x0));
            d[0] = clamp_byte(sum_r / sum_a);
            d[1] = clamp_byte(sum_g / sum_a);
            d[2] = clamp_byte(sum_b / sum_a);
            d[3] = clamp_byte(255.0f * sum_a / count);
        }
    }
    out->width = ow;
    out->height = size;
    out->pixels = pixels;
    return 1;
}
