// Builds the display colour table of color_lut.h: screen-primaries RGB through CIE XYZ into the
// output primaries (same D65 white on both sides, so no adaptation), with each model's gamma,
// gain and black lift, then sRGB-encoded. 32,768 entries, built once per model change.
#include "runtime/gpu/color_lut.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// Fills a table once so that turning a 15-bit pixel into screen colours costs one indexed read.
// color_lut_create takes either plain bit expansion or a modelled screen, and color_lut_map555
// reads back three bytes. Both sides rely on one index layout, red in bits 0-4, green in 5-9 and
// blue in 10-14. The caller holds the table until color_lut_destroy.
struct ColorLut {
    u8 rgb[32768 * 3];
    u8 passthrough;
};
static_assert(sizeof(ColorLut) == 98305, "table layout");

namespace {

struct Model {
    double prim[3][2]; // red, green, blue chromaticities
    double gain, lift, gamma_base, gamma_span, default_strength;
};

// Indexed by kind, in the order of kNames. Entry 0 stays empty because kind 0 takes the plain
// expansion path.
const Model kModels[4] = {
    {},
    {{{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}}, 0.92, 0.004, 2.4, 0.4, 0.0},
    {{{0.63, 0.34}, {0.31, 0.595}, {0.155, 0.07}}, 0.9, 0.012, 2.4, 0.4, 0.25},
    {{{0.625, 0.34}, {0.28, 0.595}, {0.155, 0.07}}, 0.95, 0.002, 2.35, 0.0, 0.0},
};
const double kSrgb[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
const double kP3[3][2] = {{0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}};
const double kWhite[2] = {0.3127, 0.329};

typedef double Mat[3][3];

bool invert(const Mat m, Mat out)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (det == 0)
        return false;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            // Cyclic indices give each cofactor its sign without a separate factor, and taking
            // rows from c and columns from r transposes the result.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return true;
}

// Linear RGB in the given primaries to XYZ: the primaries' XYZ columns (Y = 1) scaled so that
// RGB (1, 1, 1) is the white point.
void rgb_to_xyz(const double prim[3][2], Mat out)
{
    Mat p;
    for (int k = 0; k < 3; k++) {
        const double x = prim[k][0], y = prim[k][1];
        p[0][k] = x / y;
        p[1][k] = 1.0;
        p[2][k] = (1 - x - y) / y;
    }
    const double w[3] = {kWhite[0] / kWhite[1], 1.0, (1 - kWhite[0] - kWhite[1]) / kWhite[1]};
    Mat inv;
    // Solves p * s = w, so the scaled columns add up to the white point.
    invert(p, inv);
    double s[3];
    for (int r = 0; r < 3; r++)
        s[r] = inv[r][0] * w[0] + inv[r][1] * w[1] + inv[r][2] * w[2];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[r][c] = p[r][c] * s[c];
}

u8 encode(double c)
{
    // The sRGB curve is linear near black and a power law above; 0.5 encodes to about 0.7354,
    // stored as 188.
    c = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    const int v = (int)(std::fmin(c, 1.0) * 255 + 0.5);
    return (u8)(v < 0 ? 0 : v);
}

} // namespace

// On a null argument or an unknown name, returns 0 and leaves *kind untouched.
int screen_kind_from_name(const char* name, int* kind)
{
    static const char* const kNames[4] = {"raw", "crt", "composite", "trinitron"};
    if (!name || !kind)
        return 0;
    for (int k = 0; k < 4; k++)
        if (std::strcmp(name, kNames[k]) == 0) {
            *kind = k;
            return 1;
        }
    return 0;
}

ColorLut* color_lut_create(const ColorLutConfig* config)
{
    ColorLut* lut = new (std::nothrow) ColorLut;
    if (!lut)
        return nullptr;
    const int kind = config ? config->kind : 0;
    // A null config counts as kind 0, so config is non-null past this block.
    if (kind < 1 || kind > 3) {
        for (u32 i = 0; i < 32768; i++)
            for (int ch = 0; ch < 3; ch++) {
                const u32 v = i >> (5 * ch) & 31;
                // Repeating the top bits in the low ones reaches both ends of the range: 31 gives
                // 255, 16 gives 132, 0 gives 0.
                lut->rgb[i * 3 + ch] = (u8)(v << 3 | v >> 2);
            }
        lut->passthrough = 1;
        return lut;
    }
    const Model& m = kModels[kind];
    const double strength = config->strength < 0 ? m.default_strength : config->strength;
    // Composite at its default strength 0.25 gets 2.4 + 0.4 * 0.25 = 2.5.
    const double gamma = m.gamma_base + m.gamma_span * std::fmin(strength, 1.0);
    Mat to_xyz, out_to_xyz, from_xyz, conv;
    rgb_to_xyz(m.prim, to_xyz);
    rgb_to_xyz(config->gamut == 1 ? kP3 : kSrgb, out_to_xyz);
    invert(out_to_xyz, from_xyz);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            conv[r][c] = from_xyz[r][0] * to_xyz[0][c] + from_xyz[r][1] * to_xyz[1][c] +
                         from_xyz[r][2] * to_xyz[2][c];
    double level[32];
    for (int v = 0; v < 32; v++)
        level[v] = std::fmin(std::pow(v / 31.0, gamma) * m.gain, 1.0);
    for (u32 i = 0; i < 32768; i++) {
        const double lin[3] = {level[i & 31], level[i >> 5 & 31], level[i >> 10 & 31]};
        for (int r = 0; r < 3; r++) {
            double c = conv[r][0] * lin[0] + conv[r][1] * lin[1] + conv[r][2] * lin[2];
            // Colours outside the output gamut leave 0..1 here. Clamping before the lift puts
            // black exactly on the lift: 0.012 for composite, stored as 29.
            c = c < 0 ? 0 : c > 1 ? 1 : c;
            lut->rgb[i * 3 + r] = encode(c * (1 - m.lift) + m.lift);
        }
    }
    lut->passthrough = 0;
    return lut;
}

void color_lut_destroy(ColorLut* lut) { delete lut; }

int color_lut_is_passthrough(const ColorLut* lut) { return lut ? lut->passthrough : 0; }

void color_lut_map555(const ColorLut* lut, u32 pixel, u8* red, u8* green, u8* blue)
{
    // The mask drops bit 15, keeping the index inside the table. lut must not be null.
    const u8* e = lut->rgb + (pixel & 0x7FFF) * 3;
    *red = e[0], *green = e[1], *blue = e[2];
}
