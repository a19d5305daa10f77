// The session's draws (see gpu_hd_textures.h): a textured draw becomes a query (its page,
// depth, palette and texel box after the texture window), is offered for dumping, and, while
// replacements are on, is matched in the pack. A Hashes.ini match or a single folder-layout
// part covering the whole draw hands out its decoded image; several parts, or one covering a
// piece, hand out a composition. Nothing here waits for a file: until the image is decoded the
// draw gets 0 and shows the game's texture.
#include "render/textures/gpu_hd_textures_internal.h"

#include <new>

#include "render/gl/gl_draw.h"

namespace {

// Turns a draw's page, palette and window words into a pack query and answers with a leased image
// or with nothing. Both acquire entries run the same path: zero the record, count the draw, build
// the query, offer it for dumping, then fill the record from the Hashes.ini pack if the session
// has one, else from the folder pack. A failed fill releases the lease and zeroes the record
// again. A successful one must be paired with gpu_hd_textures_release_image, which frees the
// pixels' owner. Observed draws share the query and dump steps but are never matched.
constexpr size_t k_max_parts = 64;

// The extremes of the windowed values of first..last.
void windowed_range(int first, int last, u32 mask, u32 offset, u8& lo, u8& hi)
{
    // No masked bits means the offset has no effect and the ends are the extremes.
    if (mask == 0) {
        lo = u8(first), hi = u8(last);
        return;
    }
    u32 mn = 255, mx = 0;
    // Masking can fold the range, so each value is visited. Mask 1, offset 0 and 6..9 give 6, 7,
    // 0, 1: the extremes are 0 and 7, which neither end shows.
    for (int u = first; u <= last; u++) {
        const u32 w = (u32(u) & ~(mask * 8)) | ((offset & mask) * 8);
        mn = w < mn ? w : mn;
        mx = w > mx ? w : mx;
    }
    lo = u8(mn), hi = u8(mx);
}

} // namespace

bool hd_session_build_query(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 window, HdTextureDrawQuery& q)
{
    if (!g_hd.session || !g_hd.native_vram || !uv || ((texpage >> 7) & 3) == 3)
        return false;
    // Bounds are inclusive and within 0..255, so the narrowing to u8 in windowed_range loses
    // nothing.
    if (uv[0] < 0 || uv[1] < 0 || uv[2] > 255 || uv[3] > 255 || uv[2] < uv[0] || uv[3] < uv[1])
        return false;
    q = HdTextureDrawQuery{};
    // Texpage 0x95, for example, gives page_x 320, page_y 256 and depth 1.
    q.page_x = u16((texpage & 15) * 64);
    q.page_y = u16(texpage & 0x10 ? 256 : 0);
    q.depth = u8((texpage >> 7) & 3);
    // Five bits each, from bit 0 up: u mask, v mask, u offset, v offset.
    windowed_range(uv[0], uv[2], window & 31, (window >> 10) & 31, q.u_min, q.u_max);
    windowed_range(uv[1], uv[3], (window >> 5) & 31, (window >> 15) & 31, q.v_min, q.v_max);
    q.clut_x = clut_x;
    q.clut_y = clut_y;
    q.vram = g_hd.native_vram;
    q.vram_words = HD_SESSION_VRAM_WORDS;
    return true;
}

namespace {

void dump(HdSession& s, const HdTextureDrawQuery& q, int semi)
{
    if (!s.dumps || s.dump_failed || g_hd.dumps_suppressed.load(std::memory_order_acquire))
        return;
    char message[256] = "";
    // Only a negative result is a failure. One is enough to stop dumping, so a broken target is
    // not retried on every draw.
    if (folder_texture_pack_dump_draw(s.folder_pack, &q, semi, message, sizeof message) < 0) {
        s.dump_failed = true;
        s.last_error = message;
    }
}

bool fill_hd(HdSession& s, const HdTextureDrawQuery& q, GpuHdTextureImage& out)
{
    HdTextureMatch m{};
    if (hd_texture_pack_match(s.hd_pack, &q, &m) != 1)
        return false;
    s.matched_draws++;
    // The request comes first, so a draw that finds no decoded image still gets the work going for
    // later ones. Such draws count as matched but not as ready.
    hd_texture_pack_request_decode(s.hd_pack, m.texture_hash, m.palette_hash);
    HdTexturePixels& px = out.lease->hd_pixels;
    if (hd_texture_pack_acquire_decoded(s.hd_pack, m.texture_hash, m.palette_hash, &px) != 1)
        return false;
    // Texels per 16-bit VRAM word: 4, 2 or 1 for depths 0, 1 and 2. It converts the match's widths
    // and horizontal offsets, which are in words.
    const s32 t = 4 >> q.depth;
    out.pixels = px.pixels;
    out.width = px.width;
    out.height = px.height;
    out.stride = px.stride;
    out.span_u = u32(t) * m.upload_width;
    out.span_v = m.upload_height;
    // Rounds u_min down to its word, then steps back to the upload's left edge. At depth 0, u_min
    // 37 and offset_x 3 give 36 - 12 = 24. An upload starting left of the page gives a negative
    // origin.
    out.origin_u = q.u_min / t * t - t * m.offset_x;
    out.origin_v = s32(q.v_min) - m.offset_y;
    // The palette is part of the key, so one texture under two palettes is cached as two images.
    out.key = (u64(m.texture_hash) << 32) | m.palette_hash;
    out.kind = 1;
    return true;
}

bool holds_draw(const FolderTextureMatch& p, const HdTextureDrawQuery& q)
{
    // The clip box excludes its far edge while the query includes its own: clip_u 0 with width 64
    // holds u_max 63 but not 64.
    return p.clip_u <= q.u_min && p.clip_v <= q.v_min && q.u_max < p.clip_u + p.clip_width &&
           q.v_max < p.clip_v + p.clip_height;
}

// The 64 decoded parts of one composition, released when it is made.
struct DecodedParts {
    FolderTexturePixels parts[k_max_parts] = {};
    ~DecodedParts()
    {
        for (FolderTexturePixels& p : parts)
            folder_texture_pixels_release(&p);
    }
};

bool fill_folder(HdSession& s, const HdTextureDrawQuery& q, int semi, bool gl, GpuHdTextureImage& out)
{
    FolderTextureMatch parts[k_max_parts];
    size_t count = 0;
    if (folder_texture_pack_match_parts(s.folder_pack, &q, semi, parts, k_max_parts, &count) != 1 || count < 1 ||
        count > k_max_parts)
        return false;
    s.matched_draws++;
    if (count == 1 && holds_draw(parts[0], q)) {
        const FolderTextureMatch& p = parts[0];
        int w = 0, h = 0;
        // The renderer already holds this entry under the current generation, so only its size is
        // needed: nothing is decoded and the lease stays empty.
        if (gl && gl_renderer_hd_texture_cached(p.entry_id, g_hd.generation, &w, &h)) {
            out.pixels = nullptr;
            out.width = w;
            out.height = h;
            out.stride = u32(w) * 4;
        } else {
            folder_texture_pack_request_decode(s.folder_pack, p.entry_id);
            FolderTexturePixels& px = out.lease->folder_pixels;
            if (folder_texture_pack_acquire_decoded(s.folder_pack, p.entry_id, &px) != 1)
                return false;
            out.pixels = px.pixels;
            out.width = px.width;
            out.height = px.height;
            out.stride = px.stride;
        }
        out.origin_u = p.origin_u;
        out.origin_v = p.origin_v;
        out.span_u = p.width;
        out.span_v = p.height;
        out.key = p.entry_id;
        out.kind = p.key.semi_transparent ? 3 : 2;
        return true;
    }
    const bool linear = folder_texture_pack_linear_filter(s.folder_pack) != 0;
    std::vector<u16> palette;
    const std::vector<u64> signature = hd_composition_signature(q, parts, count, linear, palette);
    // One bit per part, so 3 parts give 7. Shifting a u64 by 64 is undefined, hence the separate
    // case; k_max_parts must not outgrow this mask.
    const u64 full = count >= 64 ? ~u64(0) : (u64(1) << count) - 1;
    std::shared_ptr<HdComposition> c = hd_composition_find(s.compositions, signature, full);
    if (!c) {
        DecodedParts decoded;
        bool any = false;
        for (size_t k = 0; k < count; k++) {
            folder_texture_pack_request_decode(s.folder_pack, parts[k].entry_id);
            // The |= does not short-circuit, so every part is requested and tried. A single
            // decoded part is enough to compose.
            any |= folder_texture_pack_acquire_decoded(s.folder_pack, parts[k].entry_id, &decoded.parts[k]) == 1;
        }
        if (!any)
            return false;
        c = hd_compose(s.compositions, q, parts, decoded.parts, count, signature, palette, linear);
        if (!c)
            return false;
    }
    out.pixels = c->rgba.data();
    out.width = s32(c->width);
    out.height = s32(c->height);
    out.stride = c->width * 4;
    // A composition covers just the draw's own box: u 16..47 gives origin 16 and span 32.
    out.origin_u = q.u_min;
    out.origin_v = q.v_min;
    out.span_u = u32(q.u_max) - q.u_min + 1;
    out.span_v = u32(q.v_max) - q.v_min + 1;
    out.key = c->key;
    out.kind = 4;
    // Done last because the fields above read through c. The lease's share keeps the rgba buffer
    // alive even if the cache drops the composition.
    out.lease->composition = std::move(c);
    return true;
}

int acquire(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 window, int semi, bool gl,
            GpuHdTextureImage* out)
{
    if (!out)
        return 0;
    *out = GpuHdTextureImage{};
    HdSession* s = g_hd.session.get();
    if (!s)
        return 0;
    s->draw_queries++;
    HdTextureDrawQuery q;
    if (!hd_session_build_query(texpage, clut_x, clut_y, uv, window, q))
        return 0;
    // Before the replacements test, so dumping works with replacements off.
    dump(*s, q, semi);
    if (!s->replacements)
        return 0;
    out->lease = new (std::nothrow) GpuHdTextureLease{};
    if (!out->lease)
        return 0;
    bool ok = false;
    // An allocation failure while matching or composing only costs this draw its replacement.
    try {
        ok = s->hd_pack ? fill_hd(*s, q, *out) : fill_folder(*s, q, semi, gl, *out);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // Also frees pixels a fill had acquired before it failed.
        gpu_hd_textures_release_image(out);
        return 0;
    }
    out->generation = g_hd.generation;
    s->ready_draws++;
    return 1;
}

} // namespace

int gpu_hd_textures_acquire_gl_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 texture_window,
                                    int semi, GpuHdTextureImage* out)
{
    return acquire(texpage, clut_x, clut_y, uv, texture_window, semi, true, out);
}

int gpu_hd_textures_acquire_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 texture_window, int semi,
                                 GpuHdTextureImage* out)
{
    return acquire(texpage, clut_x, clut_y, uv, texture_window, semi, false, out);
}

void gpu_hd_textures_release_image(GpuHdTextureImage* image)
{
    if (!image)
        return;
    // Zeroing the record afterwards makes a second release of it harmless; a copy of the record
    // would still hold the deleted lease, so only one may be released.
    if (GpuHdTextureLease* lease = image->lease) {
        hd_texture_pixels_release(&lease->hd_pixels);
        folder_texture_pixels_release(&lease->folder_pixels);
        lease->composition.reset();
        delete lease;
    }
    *image = GpuHdTextureImage{};
}

void gpu_hd_textures_observe_draw(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 texture_window, int semi)
{
    HdSession* s = g_hd.session.get();
    // The same test as in dump(), made early so that no query is built or draw counted when
    // nothing would be dumped.
    if (!s || !s->dumps || s->dump_failed || g_hd.dumps_suppressed.load(std::memory_order_acquire))
        return;
    HdTextureDrawQuery q;
    if (!hd_session_build_query(texpage, clut_x, clut_y, uv, texture_window, q))
        return;
    s->draw_queries++;
    dump(*s, q, semi);
}
