// Composing folder-layout parts into one image per draw (see hd_composition.h). The image is
// as many pixels per texel as the finest decoded part needs; the draw's texels from VRAM are
// its base, and the parts, in order, overwrite the pixels whose centres fall in their clip
// rectangles, keeping the renderer's alpha classes (opaque, half for semi-transparent texels,
// transparent) so that blending still follows the game's rules.
#include "render/textures/hd_composition.h"

#include <algorithm>
#include <cmath>

namespace {

// Serial of composed images, never reset, so a key is never reused within a process.
u64 s_composition_serial;

// Rounds to nearest, the 15 being half of 31: 16 gives 4095 / 31 = 132, and 31 gives exactly 255.
u8 expand5(u32 c5) { return u8((c5 * 255 + 15) / 31); }

// The renderer's texel classes of a marked part.
enum Class { TRANSPARENT, HALF, OPAQUE };

// The order of the tests matters: an all-zero texel has to be caught first, since its alpha of 0
// would otherwise make it HALF.
Class marked_class(const u8* t)
{
    if (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0)
        return TRANSPARENT;
    if (t[3] < 243)
        return HALF;
    // Black at alpha 243 or more counts as transparent; black with alpha 1 to 242 has already
    // returned HALF.
    return t[0] || t[1] || t[2] ? OPAQUE : TRANSPARENT;
}

s64 clamp_to(s64 v, s64 hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// Fills the whole image by nearest sampling, so pixels that no part covers still show the draw's
// own texels.
void draw_base(HdComposition& c, const HdTextureDrawQuery& q, const std::vector<u16>& palette, u32 W, u32 H)
{
    const u32 shift = hd_texture_depth_shift(q.depth);
    for (u32 y = 0; y < c.height; y++) {
        // The centre of row y measured in texels, in whole numbers so nothing drifts: H = 2 over 4
        // rows gives 2/8, 6/8, 10/8 and 14/8, so rows 0, 0, 1, 1. The quotient stays below H,
        // which keeps v within v_max.
        const u32 v = q.v_min + u32((u64(2 * y + 1) * H) / (u64(2) * c.height));
        const u16* row = q.vram + size_t(q.page_y + v) * 1024;
        u8* out = c.rgba.data() + size_t(y) * c.width * 4;
        for (u32 x = 0; x < c.width; x++, out += 4) {
            const u32 u = q.u_min + u32((u64(2 * x + 1) * W) / (u64(2) * c.width));
            u16 word = row[q.page_x + (u >> shift)];
            // Indexes are packed from the low bits up: at depth 0, u = 6 takes bits 8 to 11 of its
            // word. At depth 2 the word is the colour itself.
            if (q.depth == 0)
                word = palette[(word >> ((u & 3) * 4)) & 15];
            else if (q.depth == 1)
                word = palette[(word >> ((u & 1) * 8)) & 255];
            out[0] = expand5(word & 31);
            out[1] = expand5((word >> 5) & 31);
            out[2] = expand5((word >> 10) & 31);
            // The same three alpha values that draw_part writes. Word 0x8000 is black but not
            // zero, so it stays visible as half.
            out[3] = word == 0 ? 0 : (word & 0x8000) ? 128 : 255;
        }
    }
}

// The nearest texel alone decides a pixel's class; linear filtering then only smooths the colour
// inside that class, so alpha never takes a value between the three.
void draw_part(HdComposition& c, const HdTextureDrawQuery& q, const FolderTextureMatch& part,
               const FolderTexturePixels& image, u32 W, u32 H, bool linear)
{
    const s64 iw = image.width, ih = image.height;
    const double ow = c.width, oh = c.height;
    // Floor and ceil make these bounds at most slightly too wide; the centre tests in the loops
    // decide exactly. A clip that starts before u_min gives a negative value, clamped to 0.
    const s64 x0 = clamp_to(s64(std::floor(double(part.clip_u - s64(q.u_min)) * ow / W)), c.width);
    const s64 x1 = clamp_to(s64(std::ceil(double(part.clip_u - s64(q.u_min) + part.clip_width) * ow / W)), c.width);
    const s64 y0 = clamp_to(s64(std::floor(double(part.clip_v - s64(q.v_min)) * oh / H)), c.height);
    const s64 y1 = clamp_to(s64(std::ceil(double(part.clip_v - s64(q.v_min) + part.clip_height) * oh / H)), c.height);
    const bool marked = part.key.semi_transparent != 0;
    // Clamping repeats the border texels, which the 2 x 2 filter needs when it reaches column -1
    // or iw.
    auto texel = [&](s64 col, s64 row) {
        return image.pixels + size_t(clamp_to(row, ih - 1)) * image.stride + size_t(clamp_to(col, iw - 1)) * 4;
    };
    for (s64 y = y0; y < y1; y++) {
        const double sv = q.v_min + (double(y) + 0.5) * H / oh;
        // The interval is half open, so a centre on the edge shared by two adjoining parts belongs
        // to just one of them.
        if (sv < part.clip_v || sv >= double(part.clip_v) + part.clip_height)
            continue;
        // Measured from the part's origin and full height, not from its clip, so a clipped part
        // shows the matching piece of its image instead of being squeezed: 8.25 texels down a
        // 32-texel part with a 64-pixel image is 16.5.
        const double py = double(ih) * (sv - part.origin_v) / part.height;
        for (s64 x = x0; x < x1; x++) {
            const double su = q.u_min + (double(x) + 0.5) * W / ow;
            if (su < part.clip_u || su >= double(part.clip_u) + part.clip_width)
                continue;
            const double px = double(iw) * (su - part.origin_u) / part.width;
            const u8* nearest = texel(s64(std::floor(px)), s64(std::floor(py)));
            u8* out = c.rgba.data() + (size_t(y) * c.width + size_t(x)) * 4;
            Class cls;
            if (!marked)
                cls = nearest[3] >= 128 ? OPAQUE : TRANSPARENT;
            else
                cls = marked_class(nearest);
            if (cls == TRANSPARENT) {
                // A transparent texel also erases the base and earlier parts beneath it.
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            out[3] = cls == HALF ? 128 : 255;
            if (!linear) {
                out[0] = nearest[0], out[1] = nearest[1], out[2] = nearest[2];
                continue;
            }
            // Texel centres lie at halves: px = 10.25 gives fx0 = 9 and fx = 0.75, so column 9
            // weighs 0.25 and column 10 weighs 0.75.
            const double fx0 = std::floor(px - 0.5), fy0 = std::floor(py - 0.5);
            const double fx = px - 0.5 - fx0, fy = py - 0.5 - fy0;
            double sum[3] = {0, 0, 0}, total = 0;
            for (int j = 0; j < 2; j++)
                for (int i = 0; i < 2; i++) {
                    const u8* t = texel(s64(fx0) + i, s64(fy0) + j);
                    // Neighbours of another class are left out, so the colour of transparent
                    // texels does not bleed into visible edges.
                    const bool same = marked ? marked_class(t) == cls : t[3] >= 128;
                    if (!same)
                        continue;
                    const double w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
                    for (int k = 0; k < 3; k++)
                        sum[k] += w * t[k];
                    total += w;
                }
            // Dividing by the weight actually used makes up for skipped neighbours: a sum of 150
            // at total 0.75 gives 200.
            for (int k = 0; k < 3; k++)
                out[k] = total > 0 ? u8(std::clamp(std::floor(sum[k] / total + 0.5), 0.0, 255.0)) : nearest[k];
        }
    }
}

} // namespace

// Texels and palette enter as hashes of their contents, so a VRAM change under the draw leads to a
// new composition. Parts enter in order, because later ones overwrite earlier ones.
std::vector<u64> hd_composition_signature(const HdTextureDrawQuery& q, const FolderTextureMatch* parts, size_t count,
                                          bool linear, std::vector<u16>& palette)
{
    const size_t n = q.depth == 0 ? 16 : q.depth == 1 ? 256 : 0;
    palette.assign(n, 0);
    const u16* row = q.vram + size_t(q.clut_y % 512) * 1024;
    // Columns wrap within the row: 16 entries from clut_x 1020 come from 1020 to 1023, then 0 to
    // 11.
    for (size_t i = 0; i < n; i++)
        palette[i] = row[(q.clut_x + i) % 1024];
    const u32 shift = hd_texture_depth_shift(q.depth);
    std::vector<u64> sig;
    sig.reserve(5 + 10 * count);
    sig.push_back((u64(q.depth) << 32) | q.page_x | (u64(q.page_y) << 16));
    sig.push_back(u64(q.u_min) | (u64(q.v_min) << 8) | (u64(q.u_max) << 16) | (u64(q.v_max) << 24));
    // The width is counted in VRAM words, from the first word touched to the last: with a shift of
    // 2, u 3 to 4 spans two words.
    sig.push_back(folder_texture_hash_rect(q.vram, FOLDER_TEXTURE_VRAM_WORDS, q.page_x + (q.u_min >> shift),
                                           q.page_y + q.v_min, (q.u_max >> shift) - (q.u_min >> shift) + 1,
                                           u32(q.v_max) - q.v_min + 1));
    sig.push_back(folder_texture_hash_words_le(palette.data(), n));
    sig.push_back(linear ? 1 : 0);
    for (size_t k = 0; k < count; k++) {
        const FolderTextureMatch& p = parts[k];
        for (const u64 w : {p.entry_id, u64(u32(p.origin_u)), u64(u32(p.origin_v)), u64(p.width), u64(p.height),
                            u64(u32(p.clip_u)), u64(u32(p.clip_v)), u64(p.clip_width), u64(p.clip_height),
                            u64(p.key.semi_transparent ? 1 : 0)})
            sig.push_back(w);
    }
    return sig;
}

std::shared_ptr<HdComposition> hd_composition_find(HdCompositionCache& cache, const std::vector<u64>& signature,
                                                   u64 mask)
{
    // The signature lists the parts whether decoded or not, so the mask must match too; otherwise
    // an image made before a part was ready would keep being returned.
    for (const auto& c : cache.compositions)
        if (c->mask == mask && c->signature == signature) {
            cache.hits++;
            c->stamp = ++cache.lru_clock;
            return c;
        }
    return nullptr;
}

// The signature and palette must come from hd_composition_signature for this same draw, parts and
// filter, since a cached image is chosen by signature and mask alone.
std::shared_ptr<HdComposition> hd_compose(HdCompositionCache& cache, const HdTextureDrawQuery& q,
                                          const FolderTextureMatch* parts, const FolderTexturePixels* decoded,
                                          size_t count, const std::vector<u64>& signature,
                                          const std::vector<u16>& palette, bool linear)
{
    const u32 shift = hd_texture_depth_shift(q.depth);
    // These limits keep draw_base inside the 1024 x 512 words; ranges that wrap (max below min)
    // are refused.
    if (!q.vram || q.vram_words < FOLDER_TEXTURE_VRAM_WORDS || q.u_max < q.u_min || q.v_max < q.v_min ||
        q.page_x + (q.u_max >> shift) > 1023 || q.page_y + q.v_max > 511)
        return nullptr;
    u64 mask = 0;
    double sx = 1.0, sy = 1.0;
    // The mask has 64 bits, so parts beyond the first 64 are not drawn.
    for (size_t k = 0; k < count && k < 64; k++) {
        const FolderTexturePixels& d = decoded[k];
        const FolderTextureMatch& p = parts[k];
        if (!d.pixels || d.width <= 0 || d.height <= 0 || p.width == 0 || p.height == 0)
            continue;
        mask |= u64(1) << k;
        // Each axis takes its own largest scale, never below 1: a 128-pixel image on a 32-texel
        // part gives 4, so a 64-texel draw becomes 256 pixels wide.
        sx = std::max(sx, double(d.width) / p.width);
        sy = std::max(sy, double(d.height) / p.height);
    }
    if (mask == 0)
        return nullptr;
    if (auto hit = hd_composition_find(cache, signature, mask))
        return hit;
    const u32 W = u32(q.u_max) - q.u_min + 1, H = u32(q.v_max) - q.v_min + 1;
    // The limits are checked on the doubles, before a huge scale could overflow the conversion to
    // u32.
    const double fw = std::ceil(sx * W), fh = std::ceil(sy * H);
    if (fw > HD_COMPOSITION_MAX_SIDE || fh > HD_COMPOSITION_MAX_SIDE)
        return nullptr;
    const u32 out_w = u32(fw), out_h = u32(fh);
    const u64 bytes = u64(out_w) * out_h * 4;
    if (bytes > HD_COMPOSITION_MAX_BYTES)
        return nullptr;
    // Room is made before allocating. The new image alone fits the byte limit, so the loop ends at
    // the latest with an empty cache.
    while (!cache.compositions.empty() &&
           (cache.compositions.size() >= HD_COMPOSITION_MAX_ENTRIES || cache.bytes + bytes > HD_COMPOSITION_MAX_BYTES)) {
        auto victim = cache.compositions.begin();
        for (auto it = cache.compositions.begin(); it != cache.compositions.end(); ++it)
            if ((*it)->stamp < (*victim)->stamp)
                victim = it;
        cache.bytes -= (*victim)->rgba.size();
        // Only the cache's reference goes; a caller still holding the shared pointer keeps the
        // pixels.
        cache.compositions.erase(victim);
    }
    cache.builds++;
    cache.pixels += u64(out_w) * out_h;
    auto c = std::make_shared<HdComposition>();
    c->signature = signature;
    c->mask = mask;
    c->width = out_w;
    c->height = out_h;
    c->rgba.assign(size_t(bytes), 0);
    draw_base(*c, q, palette, W, H);
    for (size_t k = 0; k < count && k < 64; k++)
        if (mask & (u64(1) << k))
            draw_part(*c, q, parts[k], decoded[k], W, H, linear);
    // Each build takes a new key, even when it remakes an evicted image with the same signature.
    c->key = ++s_composition_serial | (u64(1) << 63);
    c->stamp = ++cache.lru_clock;
    cache.compositions.push_back(c);
    // Counted after push_back, so an exception there leaves the byte total matching the list.
    cache.bytes += bytes;
    return c;
}

void hd_composition_clear(HdCompositionCache& cache)
{
    // The clock and the counters run on; only the images and their byte total are reset.
    cache.compositions.clear();
    cache.bytes = 0;
}
